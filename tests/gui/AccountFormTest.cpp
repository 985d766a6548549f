// The sign-in form: what it fills in from the stored settings, when it
// confirms by itself, what confirming, Return, "Schließen", the language
// combo and the settings button do, what reaches the credential store and
// the settings file, and pictures of the form inside the main window.
// Waits are shrunk: a stored second lasts 10 ms.

#include "FakeCredentialStore.h"
#include "app/KTV.App.LoginTarget.h"
#include "masks/KTV.App.Messages.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "app/KTV.GUI.Translation.h"
#include "components/KTV.GUI.Utils.h"
#include "core/KTV.IniFile.h"
#include "gui/KTV.OSX.GUI.Forms.Login.h"
#include "core/KTV.Paths.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"
#include "main/main.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <thread>

namespace {

// The data module as the form sees it: records the calls.
class TRecordingTarget final : public ILoginTarget {
public:
  // Calls are kept as plain text, so one comparison with a string list checks which calls came,
  // their order, their number and their arguments.
  void LoginOk(const QString& AUser, const QString& APassword) override {
    Calls << QStringLiteral("LoginOk(%1, %2)").arg(AUser, APassword);
  }
  void DoHalt() override { Calls << QStringLiteral("DoHalt()"); }
  // The conditional takes in the whole rest of the line: a set Dark is the answer, an empty one
  // asks the data module, and without a data module the answer is false.
  bool IsDarkMode() const override { return Dark ? *Dark : DMMain() && DMMain()->IsDarkMode(); }
  QStringList Calls;
  // Starts as a set false, not as empty, so the form is light unless a test resets this to let the
  // data module decide.
  std::optional<bool> Dark = false;
};

// SetUp writes these four texts into the language files, the checking ones as message 12 and the
// accepted ones as message 1. Seeing them in the form therefore shows which file was read.
const QString Checking = QStringLiteral("Zugangsdaten werden geprüft");
const QString Accepted = QStringLiteral("Angemeldet, Varnok Zuro startet");
const QString CheckingEn = QStringLiteral("Checking your account");
const QString AcceptedEn = QStringLiteral("Signed in, starting");

class AccountForm : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    // The run login is static and shared by every TPropertiesHandling, so one left by an earlier
    // test would replace the stored password here.
    TPropertiesHandling::ClearRunLogin();
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() +
                   QStringLiteral("\n120=%s Fahrzeuge in der Liste\n1=") + Accepted + QStringLiteral("\n12=") +
                   Checking + QStringLiteral("\n"))
                      .toUtf8());
    // English has only messages 1 and 12, the two that confirming shows. That is enough for the
    // language test, and the file's presence gives the combo its second entry.
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/English.lng"),
                  (QStringLiteral("[msg]\n1=") + AcceptedEn + QStringLiteral("\n12=") + CheckingEn + QStringLiteral("\n"))
                      .toUtf8());
    Timings.ShowDelay = 5;
    Timings.FadeIn = 5;
    Timings.StatusWait = 20;
    Timings.FadeOut = 5;
    Timings.HideDelay = 10;
    Timings.SecondLength = 10;
  }
  // The form goes first, while the recorder, the credential store and the base fixture it works
  // with still exist. The opener is cleared because a test's lambda may refer to a local variable
  // that has ended with the test.
  void TearDown() override {
    Form.reset();
    TFormLogin::SetSettingsOpener(nullptr);
    TPropertiesHandling::ClearRunLogin();
    Credentials.reset();
    TMainWindowTest::TearDown();
  }

  static QString Config() { return GetKTVDirPath() + QStringLiteral("config.ini"); }
  void WriteConfigText(const QString& AText) { WriteTestFile(Config(), AText.toUtf8()); }
  QString Stored(const QString& ASection, const QString& AKey) const {
    return TKTVIniFile(Config()).ReadString(ASection, AKey, QStringLiteral("<none>"));
  }
  // No entry gives nullopt, while a stored empty password would give an empty string. The tests
  // rely on this to tell removing from emptying.
  std::optional<QString> StoredPassword() {
    const QMap<QString, QString> Entries = Credentials->Store().Entries();
    if (!Entries.contains(CredentialAccountPassword)) return std::nullopt;
    return Entries.value(CredentialAccountPassword);
  }

  // The form shown on its own and started, its show-time work done.
  TFormLogin& Open() {
    // The assignment builds the new form before it deletes an old one. Tests that open several
    // forms therefore reset Form first, so that two never live side by side.
    Form = std::make_unique<TFormLogin>(Target, Timings);
    // Statuses is not emptied here. The texts of several forms in one test would add up, so only
    // tests with a single form compare the list.
    QObject::connect(Form.get(), &TFormLogin::StatusChanged, [this](const QString& AText) { Statuses << AText; });
    // Connected before the form is shown, so a timeout that comes while the show-time work is
    // still awaited is counted too.
    CountLoginTimer();
    Form->show();
    Form->DoInit();
    EXPECT_FALSE(Form->AlreadyShown()) << "the show-time work waits";
    EXPECT_TRUE(ServeEventsUntil([this] { return Form->AlreadyShown(); }, 20000));
    return *Form;
  }
  // The form shown with its show-time work done at once and no event served
  // after it: however slow the machine, the auto-login timer has not fired.
  TFormLogin& OpenAtOnce() {
    Form = std::make_unique<TFormLogin>(Target, Timings);
    CountLoginTimer();
    Form->show();
    Form->FormShow();
    return *Form;
  }
  // Counts the timeouts of the form's auto-login timer in LoginTimerFired.
  void CountLoginTimer() {
    LoginTimerFired = 0;
    // The form is the context object, so the connection ends with it and the count belongs to the
    // current form alone.
    QObject::connect(&Form->tmrDoLogin(), &QTimer::timeout, Form.get(), [this] { ++LoginTimerFired; });
  }
  // One stored auto-login interval of 5 seconds, shrunk.
  int Interval() const { return 5 * Timings.SecondLength; }
  // Returns as soon as ACount calls are there and does not rule out more. Tests compare the whole
  // list afterwards, and some serve events a while longer to catch a second call.
  bool WaitForCalls(int ACount) {
    return ServeEventsUntil([&] { return Target.Calls.size() >= ACount; }, 20000);
  }

  TLoginTimings Timings;
  TRecordingTarget Target;
  // Target is handed to the form by reference and is called after the waits, so it has to outlive
  // the form. It is declared earlier and is thus destroyed later.
  std::unique_ptr<TFormLogin> Form;
  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  // Shared with the platform services, so a test can read the recorded addresses after the form
  // has used the launcher.
  std::shared_ptr<TFakeLauncher> Launcher;
  QStringList Statuses;
  int LoginTimerFired = 0;
};

TEST_F(AccountForm, StartStatesFromTheStoredSettings) {
  const struct {
    const char* Name;
    const char* Config;  // nullptr: no config.ini
    const char* Password;  // in the credential store; nullptr: none
    const char* User;
    const char* Pass;
    // True expects the focus on the user name field, false on the login button, which is where it
    // belongs once both fields are filled.
    bool FocusOnUser;
    bool LoginEnabled;
    bool TimerArmed;
    QStringList Calls;  // after three intervals
  } Cases[] = {
      {"defaults", nullptr, nullptr, "", "", true, false, true, {}},
      {"savepassword off", "[userdata]\nusername=max\nsavepassword=0\n", "secret", "", "", true, false, true, {}},
      {"auto login with timer",
       "[userdata]\nusername=max\nsavepassword=1\n[general]\nautologin=1\nlogintimer=1\nlogintimertime=5\n",
       "secret", "max", "secret", false, true, true, {QStringLiteral("LoginOk(max, secret)")}},
      {"auto login without timer",
       "[userdata]\nusername=max\nsavepassword=1\n[general]\nautologin=1\nlogintimer=0\nlogintimertime=5\n",
       "secret", "max", "secret", false, true, false, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The previous form goes before its settings file and store are replaced, so no timer of the
    // last case can run into the next one.
    Form.reset();
    Target.Calls.clear();
    QFile::remove(Config());
    Credentials.reset();  // before the next one: its end unregisters the store
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    if (C.Config) WriteConfigText(QString::fromUtf8(C.Config));
    if (C.Password) Credentials->Store().Write(CredentialAccountPassword, QString::fromUtf8(C.Password));

    // Started before the form exists and so before its timer. The elapsed time can only be longer
    // than the timer's own, which makes the lower bound below hold on a slow machine as well.
    QElapsedTimer Clock;
    Clock.start();
    TFormLogin& F = Open();
    // With savepassword=0 both fields stay empty, although the file names max and the store holds
    // a password.
    EXPECT_EQ(F.peUserName()->text(), QString::fromUtf8(C.User));
    EXPECT_EQ(F.pePassword()->text(), QString::fromUtf8(C.Pass));
    // focusWidget() names the child that has the focus within the form, so the check does not
    // depend on the window system making the window active.
    EXPECT_EQ(F.focusWidget(), C.FocusOnUser ? static_cast<QWidget*>(F.peUserName()) : F.pcmdLogin());
    EXPECT_EQ(F.pcmdLogin()->isEnabled(), C.LoginEnabled);
    // Armed: still running, or (on a slow machine) already fired.
    EXPECT_EQ(F.tmrDoLogin().isActive() || LoginTimerFired > 0, C.TimerArmed);
    // The interval is 5 stored seconds of 10 ms, 50 ms. The case without config.ini expects the
    // same, so 5 seconds is also the default.
    if (C.TimerArmed) { EXPECT_EQ(F.tmrDoLogin().interval(), Interval()); }
    // None of the cases contains autologin=0, so true is expected in each one. A null Config makes
    // an empty byte array, which contains nothing.
    EXPECT_EQ(F.DoAutoLogin(), !QByteArray(C.Config).contains("autologin=0"))
        << "auto login is on by default";
    if (!C.Calls.isEmpty()) {
      ASSERT_TRUE(WaitForCalls(1));
      EXPECT_GE(Clock.elapsed(), Interval()) << "not before the interval";
    }
    // An empty list of calls does not tell whether the timer has fired. With the default settings
    // it does fire but finds empty fields and confirms nothing, so the timeout itself is awaited.
    if (C.TimerArmed) { ASSERT_TRUE(ServeEventsUntil([this] { return LoginTimerFired > 0; }, 20000)); }
    // Another 150 ms, room for three more timeouts if the timer were repeating.
    ServeEventsFor(3 * Interval());
    EXPECT_EQ(Target.Calls, C.Calls);
    EXPECT_FALSE(F.tmrDoLogin().isActive()) << "the timer fires at most once";
    EXPECT_EQ(LoginTimerFired, C.TimerArmed ? 1 : 0) << "the timer fires at most once";
  }
}

TEST_F(AccountForm, ConfirmingShowsTheMessagesLocksAllButTheTaggedControlsThenHandsTheDataOver) {
  TFormLogin& F = Open();
  F.peUserName()->setText(QStringLiteral("max"));
  F.pePassword()->setText(QStringLiteral("pw 1"));
  ASSERT_TRUE(F.pcmdLogin()->isEnabled());
  QTest::mouseClick(F.pcmdLogin(), Qt::LeftButton);
  // Both texts are there when the click returns, without any event served in between. Only the
  // hand-over to the target waits.
  EXPECT_EQ(Statuses, (QStringList{Checking, Accepted}));
  EXPECT_EQ(F.lblStatus()->text(), Accepted);
  int Tagged = 0, Locked = 0;
  // The search goes through all levels. Tagged widgets must stay enabled and plain ones must be
  // locked, while untagged containers are left out: in Qt, disabling a container would disable the
  // tagged widgets inside it too.
  for (QWidget* W : F.Rectangle1()->findChildren<QWidget*>()) {
    if (TGUIUtils::Tag(W) == 1) {
      ++Tagged;
      EXPECT_TRUE(W->isEnabled()) << W->objectName().toStdString();
    } else if (!TGUIUtils::IsContainer(W)) {
      ++Locked;
      EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
    }
  }
  EXPECT_EQ(Tagged, 5) << "lMain, pMain, StatusBar, lblStatus, lblVersion";
  EXPECT_GT(Locked, 10);
  EXPECT_TRUE(Target.Calls.isEmpty()) << "after the wait";
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(Target.Calls, QStringList{QStringLiteral("LoginOk(max, pw 1)")});
  EXPECT_TRUE(F.LoginResult());
  ServeEventsFor(100);
  EXPECT_EQ(Target.Calls.size(), 1);
}

TEST_F(AccountForm, ReturnConfirmsOnlyWithBothFieldsAndIsConsumedEitherWay) {
  TFormLogin& F = Open();
  F.peUserName()->setText(QStringLiteral("max"));
  // The empty password comes first, because the confirm with both fields locks the controls and
  // leaves a call behind.
  for (const bool Filled : {false, true}) {
    SCOPED_TRACE(Filled);
    F.pePassword()->setText(Filled ? QStringLiteral("secret") : QString());
    QKeyEvent Return(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&F, &Return);
    // A Qt event starts out accepted and the default key handler of a widget ignores it. The
    // letter key at the end shows that difference.
    EXPECT_TRUE(Return.isAccepted());
    if (!Filled) {
      // The 100 ms also cover the default auto-login interval of 50 ms, so the timer must not
      // confirm without a password either.
      ServeEventsFor(100);
      EXPECT_TRUE(Target.Calls.isEmpty());
      EXPECT_TRUE(Statuses.isEmpty());
      EXPECT_TRUE(F.peUserName()->isEnabled());
    }
  }
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(Target.Calls, QStringList{QStringLiteral("LoginOk(max, secret)")});
  ServeEventsFor(100);
  EXPECT_EQ(Target.Calls.size(), 1) << "one confirm";
  // Another key goes on to the parent.
  QKeyEvent Other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(&F, &Other);
  EXPECT_FALSE(Other.isAccepted());
}

TEST_F(AccountForm, ReturnInThePasswordFieldReachesTheForm) {
  TFormLogin& F = Open();
  F.peUserName()->setText(QStringLiteral("max"));
  F.pePassword()->setText(QStringLiteral("secret"));
  // The key goes to the field here, not straight to the form as in the test before, so it has to
  // find its way from the child to the form.
  QTest::keyClick(F.pePassword(), Qt::Key_Return);
  EXPECT_EQ(Statuses, (QStringList{Checking, Accepted}));
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(Target.Calls, QStringList{QStringLiteral("LoginOk(max, secret)")});
}

TEST_F(AccountForm, TheChosenLanguageServesTheStatusTextsAndIsNotStored) {
  // autologin=0 keeps the timer from confirming while the test is still changing the language and
  // filling in the fields.
  WriteConfigText(QStringLiteral("[general]\nlanguage=Deutsch\nautologin=0\n"));
  TFormLogin& F = Open();
  ASSERT_EQ(F.pcboLanguage()->count(), 2);
  EXPECT_EQ(F.pcboLanguage()->itemText(0), QStringLiteral("Deutsch"));
  EXPECT_EQ(F.pcboLanguage()->itemText(1), QStringLiteral("English"));
  EXPECT_EQ(F.pcboLanguage()->currentText(), QStringLiteral("Deutsch"));
  F.pcboLanguage()->setCurrentIndex(1);
  F.peUserName()->setText(QStringLiteral("max"));
  F.pePassword()->setText(QStringLiteral("secret"));
  F.pcmdLoginClick();
  // The language is chosen after the form has opened in German, so the texts must be looked up at
  // confirming, not kept from the start.
  EXPECT_EQ(Statuses, (QStringList{CheckingEn, AcceptedEn}));
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("language")), QStringLiteral("Deutsch"));
}

TEST_F(AccountForm, ThePasswordIsStoredOnlyWhenTickedAndServesTheRunEitherWay) {
  const struct {
    bool Confirm;
    bool Ticked;
  } Cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "confirm " << C.Confirm << ", ticked " << C.Ticked);
    Form.reset();
    Target.Calls.clear();
    TPropertiesHandling::ClearRunLogin();
    WriteConfigText(QStringLiteral("[general]\nautologin=0\n"));
    Credentials.reset();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    // An entry from before makes the unticked cases meaningful: the old password has to be
    // removed, not merely left unchanged.
    Credentials->Store().Write(CredentialAccountPassword, QStringLiteral("old"));
    TFormLogin& F = Open();
    F.peUserName()->setText(QStringLiteral("max"));
    F.pePassword()->setText(QStringLiteral("new secret"));
    F.pchkSavePassword()->setChecked(C.Ticked);
    if (C.Confirm) F.pcmdLoginClick();
    else QTest::mouseClick(F.pcmdClose(), Qt::LeftButton);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(Target.Calls, QStringList{C.Confirm ? QStringLiteral("LoginOk(max, new secret)") : QStringLiteral("DoHalt()")});
    EXPECT_EQ(StoredPassword(), C.Ticked ? std::optional<QString>(QStringLiteral("new secret")) : std::nullopt);
    EXPECT_EQ(Stored(QStringLiteral("userdata"), QStringLiteral("username")), QStringLiteral("max"));
    EXPECT_EQ(Stored(QStringLiteral("userdata"), QStringLiteral("savepassword")), C.Ticked ? QStringLiteral("1") : QStringLiteral("0"));
    // Looks for "secret", a part of the password typed above, so the file must not hold it as
    // plain text under any key.
    EXPECT_FALSE(QFile(Config()).open(QIODevice::ReadOnly) && ReadTestFile(Config()).contains("secret"));
    // Every reader of the settings sees the password for this run after a confirm.
    TPropertiesHandling Reader;
    TLoginData Login;
    ASSERT_TRUE(Reader.GetLoginData(Login));
    // After a confirm without the tick the password can only come from the run login, as the store
    // is empty by then. Closing without the tick leaves neither, so the result is empty.
    EXPECT_EQ(Login.Password, C.Confirm || C.Ticked ? QStringLiteral("new secret") : QString());
  }
}

TEST_F(AccountForm, TheRunPasswordServesOnlyItsOwnUser) {
  WriteConfigText(QStringLiteral("[userdata]\nusername=anna\n"));
  Credentials->Store().Write(CredentialAccountPassword, QStringLiteral("stored"));
  // The settings name anna, so a run login for max is passed over and the stored password is
  // returned. The same run password set for anna comes first.
  TPropertiesHandling::SetRunLogin(QStringLiteral("max"), QStringLiteral("run"));
  TLoginData Login;
  ASSERT_TRUE(TPropertiesHandling().GetLoginData(Login));
  EXPECT_EQ(Login.Password, QStringLiteral("stored"));
  TPropertiesHandling::SetRunLogin(QStringLiteral("anna"), QStringLiteral("run"));
  ASSERT_TRUE(TPropertiesHandling().GetLoginData(Login));
  EXPECT_EQ(Login.Password, QStringLiteral("run"));
  // A worker thread with its own store reads it as well.
  QString FromWorker;
  std::thread Worker([&FromWorker] {
    TLoginData L;
    if (TPropertiesHandling().GetLoginData(L)) FromWorker = L.Password;
  });
  // The join comes before FromWorker is read, so the two threads need no lock for it.
  Worker.join();
  EXPECT_EQ(FromWorker, QStringLiteral("run"));
  // With the run login cleared the stored password is back, so the run password never overwrote
  // the entry in the store.
  TPropertiesHandling::ClearRunLogin();
  ASSERT_TRUE(TPropertiesHandling().GetLoginData(Login));
  EXPECT_EQ(Login.Password, QStringLiteral("stored"));
}

TEST_F(AccountForm, SchliessenEndsTheProgramAndWritesOnlyTheUserData) {
  WriteConfigText(QStringLiteral("[general]\nautologin=1\nlogintimer=1\nlogintimertime=7\nlanguage=Deutsch\n"));
  TFormLogin& F = Open();
  F.peUserName()->setText(QStringLiteral("max"));
  F.pchkSavePassword()->setChecked(true);
  QTest::mouseClick(F.pcmdClose(), Qt::LeftButton);
  EXPECT_EQ(Target.Calls, QStringList{QStringLiteral("DoHalt()")});
  // 500 ms, well past the 70 ms that the 7 stored seconds last here.
  ServeEventsFor(10 * Interval());
  EXPECT_EQ(Target.Calls, QStringList{QStringLiteral("DoHalt()")}) << "the auto login is gone with the form";
  EXPECT_EQ(Stored(QStringLiteral("userdata"), QStringLiteral("username")), QStringLiteral("max"));
  EXPECT_EQ(Stored(QStringLiteral("userdata"), QStringLiteral("savepassword")), QStringLiteral("1"));
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("logintimertime")), QStringLiteral("7"));
  // The box is ticked but the password field was left empty, and this leaves no entry in the
  // store.
  EXPECT_EQ(StoredPassword(), std::nullopt);
}

TEST_F(AccountForm, TheSettingsButtonCallsTheOpenerOnceAndDisarmsTheAutoLogin) {
  WriteConfigText(
      QStringLiteral("[userdata]\nusername=max\nsavepassword=1\n[general]\nautologin=1\nlogintimer=1\nlogintimertime=5\n"));
  Credentials->Store().Write(CredentialAccountPassword, QStringLiteral("secret"));
  int Opened = 0;
  TFormLogin::SetSettingsOpener([&Opened](TFormLogin&) { ++Opened; });
  // The click comes before the timer's first chance to fire.
  TFormLogin& F = OpenAtOnce();
  ASSERT_TRUE(F.tmrDoLogin().isActive());
  QTest::mouseClick(F.pcmdProperties(), Qt::LeftButton);
  EXPECT_EQ(Opened, 1);
  EXPECT_FALSE(F.DoAutoLogin());
  EXPECT_FALSE(F.tmrDoLogin().isActive());
  // Three times the stored interval of 50 ms. User, password and auto login are all set, so a
  // timer still running would have signed in by now.
  ServeEventsFor(3 * Interval());
  EXPECT_TRUE(Target.Calls.isEmpty());
  EXPECT_EQ(LoginTimerFired, 0);
  // Without an opener the button only disarms.
  TFormLogin::SetSettingsOpener(nullptr);
  // Sets the flag again, since the first click has cleared it and the second would otherwise have
  // nothing to change.
  F.SetDoAutoLogin(true);
  F.pcmdPropertiesClick();
  EXPECT_FALSE(F.DoAutoLogin());
  EXPECT_EQ(Opened, 1);
}

TEST_F(AccountForm, TheSupportAddressGlowsUnderTheMouseAndOpensAMail) {
  TFormLogin& F = Open();
  auto* Glow = qobject_cast<QGraphicsDropShadowEffect*>(F.Label5()->graphicsEffect());
  ASSERT_NE(Glow, nullptr);
  // The value is in the order alpha, red, green, blue: FF is fully opaque, and B5EE86 is a light
  // green.
  EXPECT_EQ(Glow->color().rgba(), 0xFFB5EE86u);
  EXPECT_FALSE(Glow->isEnabled());
  QEvent Enter(QEvent::Enter);
  QCoreApplication::sendEvent(F.Label5(), &Enter);
  EXPECT_TRUE(Glow->isEnabled());
  QEvent Leave(QEvent::Leave);
  QCoreApplication::sendEvent(F.Label5(), &Leave);
  EXPECT_FALSE(Glow->isEnabled());
  QTest::mouseClick(F.Label5(), Qt::LeftButton);
  // The fake launcher only records the address, so no mail program is started by the test.
  EXPECT_EQ(Launcher->URLs(), QStringList{QStringLiteral("mailto:support@varnok.invalid")});
}

// The main routine as the program runs it (fakes for the desktop): the
// window shows the form, which confirms by itself after the stored second.
TEST_F(AccountForm, TheProgramStartsIntoTheFormWhichConfirmsByItself) {
  WriteConfigText(QStringLiteral(
      "[userdata]\nusername=max\nsavepassword=1\n[general]\nautologin=1\nlogintimer=1\nlogintimertime=1\n"));
  Credentials->Store().Write(CredentialAccountPassword, QStringLiteral("secret"));
  TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(false));
  TRunMainDeps D;
  D.Startup = [] {};
  D.IsKTVRunning = [] { return false; };
  D.LoadServiceConfig = [] {};
  D.IsStartFromDMG = [] { return false; };
  D.Dialogs = &Dialogs;
  D.AdjustDataModule = [this](TDMMainDeps& ADM) {
    ADM.Clock = &Clock;
    ADM.PostalCodeDialog = &PostalCodeDialog;
    // An exit asked for by the data module is noted instead of ending the test process. The last
    // check of the test expects that none was asked for.
    ADM.Exit = [this](int ACode) { ExitCodes << ACode; };
    ADM.IPv6Probe = Probe.Function();
  };
  D.AdjustWindow = [](TMainDeps& AWindow) {
    AWindow.CheckIntegrity = [] { return true; };
    AWindow.StartRemoteTool = [] { return false; };
  };
  QElapsedTimer Elapsed;
  // Stands in for the program's event loop: everything that needs the running window is checked in
  // here, before RunMain returns.
  D.Exec = [&Elapsed] {
    Elapsed.start();
    // A QPointer turns null when the form is deleted. The last wait uses this to see that the form
    // goes away after the sign-in.
    QPointer<TFormLogin> Form;
    EXPECT_TRUE(ServeEventsUntil([&] {
      Form = Main()->findChild<TFormLogin*>();
      return Form && Form->AlreadyShown();
    }));
    if (!Form) return 1;
    EXPECT_EQ(Form->FI ? Form->FI->Stand() : nullptr, Main()->SheetStand());
    EXPECT_EQ(Form->peUserName()->text(), QStringLiteral("max"));
    EXPECT_TRUE(DMMain()->Session().TUsername().isEmpty());
    EXPECT_TRUE(ServeEventsUntil([] { return DMMain()->Session().TUsername() == QStringLiteral("max"); }, 20000));
    // A real second this time: the shrunk Timings of the fixture are not passed to the program, so
    // logintimertime=1 means 1000 ms.
    EXPECT_GE(Elapsed.elapsed(), 1000) << "one stored second";
    EXPECT_TRUE(ServeEventsUntil([&] {
      // Qt holds back a deleteLater() until control returns to the event loop it was called from,
      // so these deletions are sent by hand. Otherwise the form could stay alive for the whole
      // wait.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return Form.isNull();
    }));
    return 0;
  };
  EXPECT_EQ(RunMain({QStringLiteral("varnok")}, D), 0);
  EXPECT_TRUE(ExitCodes.isEmpty());
}

// The form as the program shows it: in the main window's sheet stand.
TEST_F(AccountForm, Screenshot) {
  // With autologin=0 the filled form stays open for as long as the pictures take.
  WriteConfigText(QStringLiteral("[userdata]\nusername=max.mustermann\nsavepassword=1\n[general]\nautologin=0\n"));
  Credentials->Store().Write(CredentialAccountPassword, QStringLiteral("secret"));
  // Left empty, Dark lets the form follow the data module, so it matches the window that each pass
  // makes.
  Target.Dark.reset();
  for (const bool Dark : {false, true}) {
    // The window gets only a raw pointer to this sheet, and the sheet ends with the loop pass.
    // That is why the window is reset as the last step of the pass, while the sheet still exists.
    const std::unique_ptr<ISignInSheet> Sheet = CreateLoginSheet(Target, Timings);
    TMainDeps Deps;
    Deps.SignIn = Sheet.get();
    Remake(Dark, Deps);
    W().resize(1000, 650);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    TFormLogin* F = nullptr;
    ASSERT_TRUE(ServeEventsUntil([&] {
      F = W().findChild<TFormLogin*>();
      return F && F->AlreadyShown();
    }));
    // Faded in, the form paints itself without its opacity effect.
    ASSERT_TRUE(ServeEventsUntil([&] { return !F->Rectangle1()->graphicsEffect(); }));
    // The fade and the sliding in are separate, so both are awaited. A picture taken earlier could
    // show the sheet on its way.
    ASSERT_TRUE(WaitForSettledWindow()) << "the sheet did not finish sliding in";
    EXPECT_EQ(F->peUserName()->text(), QStringLiteral("max.mustermann"));
    TScreenshot::Save(W(), Dark ? QStringLiteral("dark") : QStringLiteral("light"));
    TScreenshot::Save(*F, Dark ? QStringLiteral("form-dark") : QStringLiteral("form-light"));
    FWindow.reset();
  }
}

}  // namespace
