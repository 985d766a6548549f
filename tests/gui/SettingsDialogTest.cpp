// The settings dialog: loading every control from config.ini and writing it
// back on every way of closing, settings it does not show left alone, the
// special settings (language, call application, marketplaces, auto-login),
// the spin ranges, the enabling rules, the page heights, both openers, and
// pictures of every page. Offscreen, animations off, own home, a fake
// credential store and a language folder with "Deutsch" and "English".

#include "FakeCredentialStore.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.DialogFactory.h"
#include "app/KTV.GUI.Translation.h"
#include "core/KTV.IniFile.h"
#include "gui/KTV.OSX.GUI.Forms.Login.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "core/KTV.SysUtils.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>

#include <cstring>

namespace {

// Stands in for a present notification centre: it reports itself available and drops each message
// and click handler, so a test chooses "centre" or "no centre" by installing this object or a null
// pointer.
class TFakeNotifier final : public INotifier {
public:
  bool IsAvailable() override { return true; }
  void Notify(const QString&, const QString&) override {}
  void SetOnClicked(std::function<void(const QString&)>) override {}
};

// Owns the store and translation that the dialog refers to through plain pointers. Tests follow
// one cycle: write config.ini, call Open(), change controls, close, read the file with Stored(),
// then delete the dialog before opening the next one.
class SettingsDialog : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    // One message is enough here. Open() loads Deutsch.lng and the language test expects exactly
    // two entries in the folder, so this file adds the second one.
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/English.lng"), "[msg]\n1=Signed in.\n");
    // With length 0 a page change is complete as soon as it is requested, so tests can compare
    // heights right after it. The animation test sets its own length afterwards.
    TfrProperties::SetAnimationLength(0);
  }
  void TearDown() override {
    // Must come before the resets below, because the dialog still points at Translation and Store.
    // A test that already deleted its dialog leaves the QPointer null, and deleting null does
    // nothing.
    delete Dialog.data();
    // The hook, the opener and the animation length are static and outlive a test. The hooks set
    // here capture a counter on the test's stack, so one left installed would write to a dead
    // variable.
    TfrProperties::SetNotifyQRCodeHook(nullptr);
    TFormLogin::SetSettingsOpener(nullptr);
    TfrProperties::SetAnimationLength(300);
    Translation.reset();
    Store.reset();
    Credentials.reset();
    TMainWindowTest::TearDown();
  }

  // The data module, with or without a notification centre.
  void MakeDataModule(bool ANotifier = true) {
    // Installed before Create(), so the data module comes to life with the notifier in place. With
    // false nothing is cleared, so a caller that needs "no centre" must first set the notifier to
    // null itself.
    if (ANotifier) TPlatformServices::SetDesktopNotifier(std::make_shared<TFakeNotifier>());
    Create();
  }
  // The dialog on a store and translation of its own, shown.
  TfrProperties& Open(bool ALogin = false) {
    // Assigning destroys the previous store, and the next line does the same to the translation. A
    // dialog from an earlier Open() would be left with dangling pointers, hence the delete at the
    // end of each loop pass.
    Store = std::make_unique<TPropertiesHandling>();
    Translation = std::make_unique<TTranslationHandling>(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    // Created without a parent and held only by a QPointer, so nothing frees it automatically: the
    // test or TearDown() has to delete it.
    Dialog = new TfrProperties;
    // The services and both sign-in flags are set before open(), so they are in place when the
    // dialog is shown.
    Dialog->fTranslationHandling = Translation.get();
    Dialog->fPropertiesHandling = Store.get();
    Dialog->FIsLogin = ALogin;
    Dialog->FFromStart = ALogin;
    // open() returns at once instead of blocking as exec() would, which lets the test go on to
    // operate the controls. The events processed next let the showing finish.
    Dialog->open();
    QCoreApplication::processEvents();
    return *Dialog;
  }
  // Closes it with "Ok" and waits until it has finished.
  void CloseWithOk() {
    QTest::mouseClick(Dialog->cmdOk(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The object has to survive its own closing here. Tests also read result() and other state
    // afterwards and delete it themselves.
    EXPECT_FALSE(Dialog->isVisible());
  }
  QString Stored(const QString& ASection, const QString& AKey) const {
    return TKTVIniFile(ConfigFile()).ReadString(ASection, AKey, QStringLiteral("<none>"));
  }
  template <typename T>
  T* C(const char* AName) {
    // Looks the control up by name and type. A wrong name is reported but null is still returned,
    // since ASSERT_NE cannot be used in a function that returns a value; a caller that
    // dereferences the result then crashes after the message.
    T* Control = Dialog->Ctl<T>(AName);
    EXPECT_NE(Control, nullptr) << AName;
    return Control;
  }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  std::unique_ptr<TPropertiesHandling> Store;
  std::unique_ptr<TTranslationHandling> Translation;
  // Becomes null by itself when the dialog is deleted, also when an opener or the factory created
  // it and the test merely took it from Current().
  QPointer<TfrProperties> Dialog;
};

// A stored value unlike the default of each control-table row, as the
// control can show it.
QString NonDefault(const TPropertyBinding& B, const TSettingDescriptor& D) {
  // The result is compared with the stored text after a round trip, so each branch returns a value
  // the control reproduces exactly. A value equal to the default would hide a setting that was
  // lost and replaced by its default.
  const QString Default = QLatin1String(D.Default);
  switch (B.Kind) {
    case TBindingKind::CheckBox:
    case TBindingKind::Radio:
    // Flags flip: default "1" gives "0", and any other default gives "1".
    case TBindingKind::Country: return Default == u"1" ? QStringLiteral("0") : QStringLiteral("1");
    case TBindingKind::IntegerText: return QStringLiteral("8080");
    case TBindingKind::ComboIndex: {
      const int Count = static_cast<QComboBox*>(B.Control)->count();
      // Takes the next entry and wraps at the end: with 3 entries and default 2, (2 + 1) % 3 gives
      // 0. The box must already be filled, as a count of 0 would divide by zero, and it needs at
      // least two entries to leave the default.
      return QString::number((Default.toInt() + 1) % Count);
    }
    case TBindingKind::Spin: {
      const auto* Spin = static_cast<QSpinBox*>(B.Control);
      // One above the minimum, or two above if that is the default. A minimum of 30 gives 31, but
      // 32 when the default is 31. Staying off the minimum also shows up a value that was clamped.
      const int Value = Spin->minimum() + 1 == Default.toInt() ? Spin->minimum() + 2 : Spin->minimum() + 1;
      return QString::number(Value);
    }
    case TBindingKind::Text:
      // The coordinate rows get numbers with a decimal comma instead of the generic text. Other
      // text rows get their own key, for example "t-city", so two swapped rows do not go
      // unnoticed.
      if (std::strcmp(D.Key, "userlat") == 0) return QStringLiteral("52,5");
      if (std::strcmp(D.Key, "userlon") == 0) return QStringLiteral("13,4");
      return QStringLiteral("t-") + QLatin1String(D.Key);
  }
  return {};
}

TEST_F(SettingsDialog, OpenAndCloseKeepsEverySettingShownOrNot) {
  MakeDataModule();
  // The rows' keys come from the dialog's own table, so a row added later is
  // covered as well.
  TfrProperties Probe;
  // The same values are kept twice: Written is the flat list to check at the end, Sections groups
  // the "key=value" lines so that each section heading appears once in the file. Probe is never
  // opened, so its combo entries and spin limits must exist after construction alone.
  QMap<QString, QString> Written;  // "section/key" -> value
  QString Ini;
  QMap<QString, QStringList> Sections;
  for (const TPropertyBinding& B : Probe.Bindings()) {
    // A binding knows just the property name; the descriptor adds section, key, default and rule.
    // A row without a descriptor stops the test here, before the pointer is used.
    const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(B.Property));
    ASSERT_NE(D, nullptr) << B.Property;
    // Protected settings are not put into the file. The proxy password is covered through the
    // credential store instead, written before opening and compared after closing.
    if (D->Rule == TSettingRule::Protected) continue;
    // Always stored as 0: the proxy comes from the system (its own test).
    if (std::strcmp(D->Key, "useproxyserver") == 0) continue;
    const QString Value = NonDefault(B, *D);
    Sections[QLatin1String(D->Section)] << QLatin1String(D->Key) + QLatin1Char('=') + Value;
    Written.insert(QLatin1String(D->Section) + QLatin1Char('/') + QLatin1String(D->Key), Value);
  }
  // The settings handled on their own, and some the dialog does not show.
  const QStringList Extra{
      "general/language=English", "general/logintimer=0",      "general/logintimertime=9",
      "telecom/usedefault=0",     "telecom/usefacetime=1",     "telecom/individualcallapppath=/opt/dial/dialer",
      "misc/foo=bar",             "misc/lastbackup=1700000000", "dat/name=Dat Name",
      "misc/topoffersdistance=250"};
  for (const QString& E : Extra) {
    const QString Section = E.section(QLatin1Char('/'), 0, 0);
    // section() from field 1 keeps all the rest, including further separators.
    // "telecom/individualcallapppath=/opt/dial/dialer" therefore splits into "telecom" and
    // "individualcallapppath=/opt/dial/dialer", with the slashes of the path intact.
    const QString Pair = E.section(QLatin1Char('/'), 1);
    Sections[Section] << Pair;
    Written.insert(Section + QLatin1Char('/') + Pair.section(QLatin1Char('='), 0, 0), Pair.section(QLatin1Char('='), 1));
  }
  for (int Id = 0; Id < UsedMarketplaceCount; ++Id) {
    // Switches 0, 3, 6 and so on are off, the others on. The uneven pattern reveals rows shifted
    // by one, which alternating or equal values could miss.
    const QString Value = Id % 3 == 0 ? QStringLiteral("0") : QStringLiteral("1");
    Sections[QStringLiteral("marketplaces")] << QString::number(Id) + QLatin1Char('=') + Value;
    Written.insert(QStringLiteral("marketplaces/%1").arg(Id), Value);
  }
  for (auto It = Sections.cbegin(); It != Sections.cend(); ++It)
    Ini += QLatin1Char('[') + It.key() + QStringLiteral("]\n") + It.value().join(QLatin1Char('\n')) + QLatin1Char('\n');
  WriteTestFile(ConfigFile(), Ini.toUtf8());
  Credentials->Store().Write(CredentialProxyPassword, QStringLiteral("proxy-secret"));

  TfrProperties& D = Open();
  // Row i shows switch i.
  for (int Id = 0; Id < UsedMarketplaceCount; ++Id)
    EXPECT_EQ(D.lbMarketplaces()->item(Id)->checkState() == Qt::Checked, Id % 3 != 0) << Id;
  // Follows from usedefault=0 and usefacetime=1 in the extra settings.
  EXPECT_EQ(D.rgCallApp()->checkedId(), 6);
  EXPECT_EQ(D.pcboLanguage()->currentText(), u"English");
  CloseWithOk();

  // Splits each "section/key" again and reads the file after the save. No control was touched, so
  // each value has to come back exactly as it was written.
  for (auto It = Written.cbegin(); It != Written.cend(); ++It)
    EXPECT_EQ(Stored(It.key().section(QLatin1Char('/'), 0, 0), It.key().section(QLatin1Char('/'), 1)), It.value())
        << It.key().toStdString();
  EXPECT_EQ(Credentials->Store().Entries().value(CredentialProxyPassword), u"proxy-secret");
}

TEST_F(SettingsDialog, EachKindOfControlIsStored) {
  MakeDataModule();
  // Each case holds one change to an open dialog and the place in config.ini where it must arrive.
  // The name doubles as the failure label and, for "check box", as the marker used in the second
  // check below.
  const struct {
    const char* Name;
    std::function<void(TfrProperties&)> Change;
    const char* Section;
    const char* Key;
    const char* Expected;
  } Cases[] = {
      {"check box", [](TfrProperties& D) { D.Ctl<QCheckBox>("pchkWinStart")->setChecked(false); }, "general",
       "startwithwindows", "0"},
      {"combo index", [](TfrProperties& D) { D.Ctl<QComboBox>("pcboSoundMode")->setCurrentIndex(2); }, "general",
       "soundmode", "2"},
      {"text", [](TfrProperties& D) { D.Ctl<QLineEdit>("peCity")->setText(QStringLiteral("Köln")); }, "general",
       "city", "Köln"},
      {"spin", [](TfrProperties& D) { D.Ctl<QSpinBox>("pseMaxThreadsBG")->setValue(4); }, "advanced", "maxthreadsbg",
       "4"},
      {"integer text", [](TfrProperties& D) { D.Ctl<QLineEdit>("peProxyPort")->setText(QStringLiteral("3128")); },
       "internet", "proxyport", "3128"},
      {"country", [](TfrProperties& D) { D.Ctl<QComboBox>("cboLocationCountry")->setCurrentIndex(1); }, "location",
       "userisinde", "0"},
      {"radio", [](TfrProperties& D) { D.Ctl<QAbstractButton>("pchkUserSound")->setChecked(true); }, "general",
       "useusersound", "1"},
      {"marketplace row", [](TfrProperties& D) { D.lbMarketplaces()->item(11)->setCheckState(Qt::Unchecked); },
       "marketplaces", "11", "0"},
  };
  for (const auto& Case : Cases) {
    // Rewriting the file in each pass keeps a change from one case out of the next.
    // startwithwindows=1 serves as a witness: only the "check box" case may turn it into 0.
    WriteTestFile(ConfigFile(), "[general]\nstartwithwindows=1\n");
    TfrProperties& D = Open();
    Case.Change(D);
    CloseWithOk();
    EXPECT_EQ(Stored(QLatin1String(Case.Section), QLatin1String(Case.Key)), QString::fromUtf8(Case.Expected))
        << Case.Name;
    EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("startwithwindows")),
              QLatin1String(std::strcmp(Case.Name, "check box") == 0 ? "0" : "1"))
        << Case.Name << ": only the changed control's setting changes";
    delete Dialog.data();
  }
}

// The spin boxes offer exactly the values the settings keep: every value
// they allow survives, none is replaced by the setting's default.
TEST_F(SettingsDialog, SpinRangesAreTheRangesTheSettingsKeep) {
  MakeDataModule();
  // Min and Max are the limits expected on the spin box; Key is the name of its setting in the
  // [advanced] section.
  const struct {
    const char* Spin;
    const char* Key;
    int Min;
    int Max;
    int Typed;  // a value inside that the old ranges refused or lost
  } Cases[] = {
      {"pseMaxCars", "maxcars", 250, 3000, 3000},
      {"pseMaxParking", "maxcarsparking", 100, 500, 150},
      {"pseMaxThreadsPKW", "maxthreadspkw", 1, 10, 4},
      {"pseMaxThreadsElse", "maxthreadsother", 1, 5, 2},
      {"pseMaxThreadsBG", "maxthreadsbg", 1, 5, 2},
      {"pseMaxCacheVehicles", "maxcachedvehicles", 30, 100, 77},
  };
  for (const auto& Case : Cases) {
    // Three rounds per box. For pseMaxCars they show and store 3000, then 250 (0 raised to the
    // minimum), then 3000 (1048576 lowered to the maximum).
    for (const int Value : {Case.Typed, 0, 1 << 20}) {
      Open();
      auto* Spin = C<QSpinBox>(Case.Spin);
      EXPECT_EQ(Spin->minimum(), Case.Min) << Case.Spin;
      EXPECT_EQ(Spin->maximum(), Case.Max) << Case.Spin;
      Spin->setValue(Value);  // 0 and 2^20 end at the bounds
      // Read back before closing, because setValue() clamps. The file is compared with what the
      // box really showed, not with the number passed in.
      const int Shown = Spin->value();
      CloseWithOk();
      EXPECT_EQ(Stored(QStringLiteral("advanced"), QLatin1String(Case.Key)), QString::number(Shown))
          << Case.Spin << " " << Value;
      delete Dialog.data();
    }
  }
}

TEST_F(SettingsDialog, AutoLoginPopupChangesOnlyThroughItsOk) {
  MakeDataModule();
  WriteTestFile(ConfigFile(), "[general]\nautologin=1\nlogintimer=1\nlogintimertime=5\n");
  TfrProperties& D = Open();
  EXPECT_TRUE(C<QWidget>("pcmdAutoMore")->isEnabled());
  // Opens the popup by calling the click handler directly. Values pass through two stages: the
  // popup's own "Ok" hands them to the dialog, and closing the dialog writes them to the file.
  D.pcmdAutoMoreClick();
  EXPECT_TRUE(D.popAutoLoginExt()->isVisible());
  EXPECT_EQ(C<QSpinBox>("pseTimer")->value(), 5);
  C<QSpinBox>("pseTimer")->setValue(7);
  C<QCheckBox>("pchkEnableTimer")->setChecked(false);
  QTest::mouseClick(C<QPushButton>("sbAdvancedOk"), Qt::LeftButton);
  EXPECT_FALSE(D.popAutoLoginExt()->isVisible());
  CloseWithOk();
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("logintimertime")), u"7");
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("logintimer")), u"0");
  delete Dialog.data();

  // Closed without "Ok": nothing changes.
  TfrProperties& Again = Open();
  // The file is not rewritten before this second opening, so the 7 found in the popup proves that
  // the first save is loaded again.
  Again.pcmdAutoMoreClick();
  EXPECT_EQ(C<QSpinBox>("pseTimer")->value(), 7);
  C<QSpinBox>("pseTimer")->setValue(30);
  C<QCheckBox>("pchkEnableTimer")->setChecked(true);
  // Hiding the popup skips its "Ok", so 30 and the checked timer must be dropped even though the
  // dialog itself is closed with "Ok" and saves.
  Again.popAutoLoginExt()->hide();
  CloseWithOk();
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("logintimertime")), u"7");
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("logintimer")), u"0");
}

TEST_F(SettingsDialog, OneCallApplicationFlagIsLeft) {
  MakeDataModule();
  // Four flags are on at once. FaceTime decides the radio, while xlite, usephoner and usecallto do
  // not; they are here to show that saving clears them too.
  WriteTestFile(ConfigFile(), "[telecom]\nusedefault=0\nusefacetime=1\nxlite=1\nusephoner=1\nusecallto=1\n");
  TfrProperties& D = Open();
  EXPECT_EQ(D.rgCallApp()->checkedId(), 6) << "FaceTime";
  EXPECT_FALSE(C<QWidget>("peElseCallApp")->isEnabled());
  // Checking button 1 unchecks the former choice through the group. The flag that belongs to id 1
  // is useskype, the only one expected as 1 below.
  D.rgCallApp()->button(1)->setChecked(true);
  CloseWithOk();
  const QStringList Flags{"usedefault", "usephoner", "useskype", "usecallto", "useindividual",
                          "usektvremotedial", "usefrizzix", "usetelephone", "usefacetime", "xlite"};
  for (const QString& Flag : Flags)
    EXPECT_EQ(Stored(QStringLiteral("telecom"), Flag), Flag == u"useskype" ? u"1" : u"0") << Flag.toStdString();
}

TEST_F(SettingsDialog, TheCallApplicationRadioTakesTheFirstSetFlag) {
  MakeDataModule();
  // With no flag set the choice is 0. If several are set the lower id wins: usefacetime has id 6
  // and loses to useindividual with id 5, and usedefault with id 0 wins over useskype with id 1.
  const struct {
    const char* Telecom;
    int Expected;
  } Cases[] = {
      {"usedefault=0\n", 0},
      {"usedefault=0\nusefacetime=1\nuseindividual=1\n", 5},
      {"usedefault=0\nusetelephone=1\nusefrizzix=1\n", 2},
      {"usedefault=1\nuseskype=1\n", 0},
      {"usedefault=0\nusektvremotedial=1\nusefacetime=1\n", 3},
  };
  for (const auto& Case : Cases) {
    WriteTestFile(ConfigFile(), QByteArray("[telecom]\n") + Case.Telecom);
    EXPECT_EQ(Open().rgCallApp()->checkedId(), Case.Expected) << Case.Telecom;
    // The field for an own call program is usable only with id 5, so each case also checks that
    // loading applied this rule.
    EXPECT_EQ(C<QWidget>("peElseCallApp")->isEnabled(), Case.Expected == 5) << Case.Telecom;
    delete Dialog.data();
  }
}

TEST_F(SettingsDialog, LanguageIsMatchedExactlyAndReloadedOnClose) {
  MakeDataModule();
  // An unknown name and one that differs only in case both fall back to row 0, and closing stores
  // "Deutsch". With an empty folder nothing is selected (-1), the stored "English" stays and the
  // translation keeps the language it was created with. That case must stay last, because the
  // removed files are not put back.
  const struct {
    const char* Stored;
    bool EmptyFolder;
    int Selected;
    const char* After;
    const char* Loaded;  // the translation's language after closing
  } Cases[] = {
      {"Français", false, 0, "Deutsch", "Deutsch"},
      {"english", false, 0, "Deutsch", "Deutsch"},
      {"English", false, 1, "English", "English"},
      {"English", true, -1, "English", "Deutsch"},
  };
  for (const auto& Case : Cases) {
    // The files go before Open(), since the dialog fills its language list from the folder.
    if (Case.EmptyFolder) {
      QFile::remove(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
      QFile::remove(ResourcesDir() + QStringLiteral("/lang/English.lng"));
    }
    WriteTestFile(ConfigFile(), QByteArray("[general]\nlanguage=") + Case.Stored + "\n");
    TfrProperties& D = Open();
    EXPECT_EQ(D.pcboLanguage()->count(), Case.EmptyFolder ? 0 : 2);
    if (!Case.EmptyFolder) {
      EXPECT_EQ(D.pcboLanguage()->itemText(0), u"Deutsch") << "sorted by name";
    }
    EXPECT_EQ(D.pcboLanguage()->currentIndex(), Case.Selected) << Case.Stored;
    CloseWithOk();
    EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("language")), QString::fromUtf8(Case.After))
        << Case.Stored;
    EXPECT_EQ(Translation->CurrentLang(), QString::fromUtf8(Case.Loaded)) << Case.Stored;
    delete Dialog.data();
  }
}

TEST_F(SettingsDialog, EveryWayOfClosingSaves) {
  MakeDataModule();
  // Each entry takes another route out of the dialog, including calls that normally mean "cancel".
  // All of them have to save in the same way.
  const struct {
    const char* Name;
    std::function<void(TfrProperties&)> Close;
  } Cases[] = {
      {"Ok", [](TfrProperties& D) { QTest::mouseClick(D.cmdOk(), Qt::LeftButton); }},
      {"Escape", [](TfrProperties& D) { QTest::keyClick(&D, Qt::Key_Escape); }},
      {"close button", [](TfrProperties& D) { D.close(); }},
      {"reject", [](TfrProperties& D) { D.reject(); }},
      {"done", [](TfrProperties& D) { D.done(QDialog::Rejected); }},
  };
  for (const auto& Case : Cases) {
    // Puts the old values back in each pass; otherwise the values saved by the first route would
    // let the later ones pass without saving anything.
    WriteTestFile(ConfigFile(), "[report]\nusereportlogo=0\n[general]\ncompany=Alt\n");
    TfrProperties& D = Open();
    int Finished = 0;
    QObject::connect(&D, &QDialog::finished, [&Finished](int) { ++Finished; });
    C<QCheckBox>("pchkUseLogo")->setChecked(true);
    C<QLineEdit>("peCompany")->setText(QStringLiteral("Neu GmbH"));
    Case.Close(D);
    QCoreApplication::processEvents();
    EXPECT_FALSE(D.isVisible()) << Case.Name;
    // Exactly one finished signal: a route that passes through several of these functions must not
    // end the dialog twice.
    EXPECT_EQ(Finished, 1) << Case.Name;
    // Accepted is expected even for reject() and done(Rejected), so the result code cannot be used
    // to tell how the dialog was closed.
    EXPECT_EQ(D.result(), QDialog::Accepted) << Case.Name;
    EXPECT_EQ(Stored(QStringLiteral("report"), QStringLiteral("usereportlogo")), u"1") << Case.Name;
    EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("company")), u"Neu GmbH") << Case.Name;
    delete Dialog.data();
  }
}

// What another store wrote while the dialog was open stays when the dialog
// did not change that setting.
TEST_F(SettingsDialog, SettingsWrittenMeanwhileByOthersStay) {
  MakeDataModule();
  WriteTestFile(ConfigFile(), "[view]\nmailnotifyreciever=alt@example.org\n[general]\ncity=Alt\n");
  Open();
  {
    // A second store on the same config.ini, used while the dialog still holds the values it
    // loaded earlier. It reads the full set, changes two settings and saves.
    TPropertiesHandling Other;
    TProperties P;
    Other.GetProperties(P, true);
    P.MailNotifyReciever = QStringLiteral("neu@example.org");
    P.LastBackup = 1234;
    ASSERT_TRUE(Other.SetProperties(P));
  }
  C<QLineEdit>("peCity")->setText(QStringLiteral("Bonn"));
  CloseWithOk();
  EXPECT_EQ(Stored(QStringLiteral("view"), QStringLiteral("mailnotifyreciever")), u"neu@example.org");
  EXPECT_EQ(Stored(QStringLiteral("misc"), QStringLiteral("lastbackup")), u"1234");
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("city")), u"Bonn");
}

TEST_F(SettingsDialog, ProxyStaysOffButItsRulesWork) {
  MakeDataModule();
  // The file says the proxy is on, yet the dialog must show it off and locked. The server name and
  // the sign-in flag are still loaded from the file.
  WriteTestFile(ConfigFile(), "[internet]\nuseproxyserver=1\nuseproxyauth=1\nproxyserver=proxy.local\n");
  Open();
  auto* Proxy = C<QCheckBox>("pchkUseProxyServer");
  auto* Auth = C<QCheckBox>("pchkUseAuth");
  EXPECT_FALSE(Proxy->isChecked());
  EXPECT_FALSE(Proxy->isEnabled());
  EXPECT_FALSE(C<QLabel>("panProxyInfo")->isHidden());
  EXPECT_TRUE(C<QLabel>("panProxyInfo")->text().startsWith(u"Proxy Einstellungen sind deaktiviert."));
  EXPECT_EQ(C<QLineEdit>("peProxyServer")->text(), u"proxy.local");
  for (const char* Name : {"peProxyServer", "peProxyPort", "pchkUseAuth", "peProxyUserName", "peProxyPassword"})
    EXPECT_FALSE(C<QWidget>(Name)->isEnabled()) << Name;
  EXPECT_TRUE(Auth->isChecked()) << "loading keeps the stored flag";

  // A disabled check box ignores the user but not setChecked(), so the test can still switch it
  // and exercise the rules behind it.
  Proxy->setChecked(true);
  for (const char* Name : {"peProxyServer", "peProxyPort", "lblProxyServer", "lblProxyPort", "pchkUseAuth",
                           "peProxyUserName", "peProxyPassword"})
    EXPECT_TRUE(C<QWidget>(Name)->isEnabled()) << Name;
  Auth->setChecked(false);
  EXPECT_FALSE(C<QWidget>("peProxyUserName")->isEnabled());
  Auth->setChecked(true);
  EXPECT_TRUE(C<QWidget>("peProxyPassword")->isEnabled());

  // Switching the proxy off also clears the sign-in flag, unlike loading, which kept it checked
  // while the proxy was off.
  Proxy->setChecked(false);
  EXPECT_FALSE(Auth->isChecked());
  for (const char* Name : {"peProxyServer", "pchkUseAuth", "peProxyUserName", "peProxyPassword", "lblProxyUserName"})
    EXPECT_FALSE(C<QWidget>(Name)->isEnabled()) << Name;
  CloseWithOk();
  // Closing turned the stored 1 into 0.
  EXPECT_EQ(Stored(QStringLiteral("internet"), QStringLiteral("useproxyserver")), u"0");
}

TEST_F(SettingsDialog, EnablingRulesFollowTheirSources) {
  MakeDataModule();
  // Each row pairs a source with one control it enables. A source with two targets appears twice,
  // as pchkUseLogo does for the file field and the delete button.
  const struct {
    const char* Source;
    const char* Target;
    const char* Off = nullptr;  // a radio is unchecked by checking this one
  } Checks[] = {
      {"pchkAutoLogin", "pcmdAutoMore"},          {"pchkEnableHotKeys", "sbHotKeyInfo"},
      {"chkEnableAutoGeoLocation", "cmdLocationInfo"}, {"pchkUserSound", "cmdUserSoundFile", "pchkDefaultSound"},
      {"pchkShowNotifications", "pchkShowDetailPageOnNotifyClick"},
      {"pchkShowNotifications", "pchkDontShowDuringVisible"}, {"pchkDUN", "peDUN"},
      {"pchkUseLogo", "peLogoFile"},              {"pchkUseLogo", "sbDelLogo"},
      {"pchkUseSign", "peSignFile"},              {"pchkUseSign", "sbCreateSignature"},
  };
  // Loaded on and off: the rules ran for what loading set.
  for (const bool On : {true, false}) {
    // Writes the same value for each source, except usedefaultsound, which gets the opposite
    // because it and useusersound are two radios of one choice.
    const QByteArray V = On ? "1" : "0";
    WriteTestFile(ConfigFile(), "[general]\nautologin=" + V + "\nenablehotkeys=" + V + "\nuseusersound=" + V +
                                    "\nusedefaultsound=" + (On ? "0" : "1") + "\nshownotifications=" + V +
                                    "\n[locaiton]\nenableautogeolocation=" + V + "\n[telecom]\nusedun=" + V +
                                    "\n[report]\nusereportlogo=" + V + "\nusesignlogo=" + V + "\n");
    Open();
    for (const auto& Check : Checks) {
      EXPECT_EQ(C<QWidget>(Check.Target)->isEnabled(), On) << Check.Target << " loaded " << On;
      // And each change flips it.
      auto Set = [&](bool AOn) {
        // A checked radio in an exclusive group cannot be unchecked directly, so "off" means
        // checking its counterpart. Plain check boxes take the value as it is.
        if (!AOn && Check.Off) C<QAbstractButton>(Check.Off)->setChecked(true);
        else C<QAbstractButton>(Check.Source)->setChecked(AOn);
      };
      Set(!On);
      EXPECT_EQ(C<QWidget>(Check.Target)->isEnabled(), !On) << Check.Target << " changed";
      // Returns to the loaded state, because the next row may have the same source, as the two
      // pchkShowNotifications rows do, and first checks the target as loaded.
      Set(On);
    }
    delete Dialog.data();
  }
}

TEST_F(SettingsDialog, CountryChoosesThePositionPanel) {
  MakeDataModule();
  // The index runs opposite to the flag: userisinde=1 selects entry 0 and the first panel,
  // userisinde=0 selects entry 1 and the second panel with latitude and longitude.
  WriteTestFile(ConfigFile(), "[location]\nuserisinde=1\nuserzip=10115\n");
  Open();
  auto* Country = C<QComboBox>("cboLocationCountry");
  EXPECT_EQ(Country->currentIndex(), 0);
  EXPECT_TRUE(C<QWidget>("pLocationSelect1")->isVisible());
  EXPECT_FALSE(C<QWidget>("pLocationSelect2")->isVisible());
  Country->setCurrentIndex(1);
  EXPECT_FALSE(C<QWidget>("pLocationSelect1")->isVisible());
  EXPECT_TRUE(C<QWidget>("pLocationSelect2")->isVisible());
  // Deleted without closing, and the file is then written anew, so the second half tests loading
  // alone and not the change made above.
  delete Dialog.data();

  WriteTestFile(ConfigFile(), "[location]\nuserisinde=0\nuserlat=48,1\nuserlon=11,5\n");
  Open();
  EXPECT_EQ(C<QComboBox>("cboLocationCountry")->currentIndex(), 1);
  EXPECT_TRUE(C<QWidget>("pLocationSelect2")->isVisible());
  EXPECT_EQ(C<QLineEdit>("txtLocationLat")->text(), u"48,1");
}

TEST_F(SettingsDialog, WithoutNotificationCentreTheChoiceIsShownButFixed) {
  for (const bool Centre : {true, false}) {
    for (const bool StoredOn : {true, false}) {
      // The data module of the previous pass has to go first, since the notifier must be in place
      // before a new one is created.
      if (FDM) Destroy();
      // MakeDataModule(false) does not touch the notifier, so the one from an earlier pass would
      // otherwise still count as a centre.
      TPlatformServices::SetDesktopNotifier(nullptr);
      MakeDataModule(Centre);
      WriteTestFile(ConfigFile(), StoredOn ? "[general]\nshownotifications=1\n" : "[general]\nshownotifications=0\n");
      Open();
      auto* Show = C<QCheckBox>("pchkShowNotifications");
      // The centre decides only whether the box can be used. In all four combinations the check
      // mark follows the file, and closing writes the same value back.
      EXPECT_EQ(Show->isEnabled(), Centre) << Centre << StoredOn;
      EXPECT_EQ(Show->isChecked(), StoredOn) << Centre << StoredOn;
      CloseWithOk();
      EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("shownotifications")), StoredOn ? u"1" : u"0");
      delete Dialog.data();
    }
  }
}

TEST_F(SettingsDialog, PagesSetTheirHeights) {
  MakeDataModule();
  TfrProperties& D = Open();
  EXPECT_EQ(D.windowTitle(), u"Varnok Zuro - Einstellungen");
  EXPECT_EQ(D.size(), QSize(648, 446));
  // Minimum and maximum share the width 648, so only the height can change. The upper limit 526 is
  // the height of the tallest page, number 3.
  EXPECT_EQ(D.minimumSize(), QSize(648, 246));
  EXPECT_EQ(D.maximumSize(), QSize(648, 526));
  EXPECT_EQ(D.CurrentPage(), int(TfrProperties::tiGeneral));
  const QList<QAction*> Items = D.ntMain()->actions();
  QStringList Texts;
  // Only checkable actions are pages; others in the toolbar are skipped. The loop below uses
  // Items.at(Page), so the page actions must also come first and in page order.
  for (QAction* A : Items)
    if (A->isCheckable()) Texts << A->text();
  EXPECT_EQ(Texts, (QStringList{"Allgemein", "Darstellung", "Benachrichtigungen", "Telefonie & Internet", "Reporting",
                                "Erweitert"}));
  const int Heights[] = {446, 405, 392, 526, 446, 386};
  // Page 0 comes last because it is already current at the start. The order moves both up and
  // down, so heights grow and shrink: 526, 386, 405, 446, 392, 446.
  for (const int Page : {3, 5, 1, 4, 2, 0}) {
    Items.at(Page)->trigger();
    EXPECT_EQ(D.CurrentPage(), Page);
    EXPECT_EQ(D.HeightTarget(), Heights[Page]) << Page;
    EXPECT_EQ(D.height(), Heights[Page]) << Page;
    EXPECT_TRUE(Items.at(Page)->isChecked());
  }
  // A number past the last page, which is 5, gets a height of its own instead of failing.
  EXPECT_EQ(TfrProperties::PageHeight(6), 550);
}

TEST_F(SettingsDialog, ThePageSlidesAndTheHeightMovesWithAnimations) {
  MakeDataModule();
  // Replaces the 0 from SetUp(), so that the states between start and end can be observed.
  // TearDown() sets the length again.
  TfrProperties::SetAnimationLength(60);
  TfrProperties& D = Open();
  D.SelectPage(TfrProperties::tiTelecommunication);
  EXPECT_EQ(D.HeightTarget(), 526);
  // Checked before any events run, so the movement from 446 towards 526 cannot have finished yet.
  EXPECT_LT(D.height(), 526) << "the height moves, it does not jump";
  EXPECT_GT(D.tcMain()->widget(3)->x(), 0) << "a higher page comes in from the right";
  EXPECT_TRUE(ServeEventsUntil([&] { return D.height() == 526 && D.CurrentPage() == 3; }, 20000));
  D.SelectPage(TfrProperties::tiViewSettings);
  EXPECT_LT(D.tcMain()->widget(1)->x(), 0) << "a lower page comes in from the left";
  EXPECT_TRUE(ServeEventsUntil([&] { return D.height() == 405 && D.CurrentPage() == 1; }, 20000));
  // Both the page that arrived and the one that left must be back at the origin, or a page could
  // appear shifted when it is shown again.
  EXPECT_EQ(D.tcMain()->widget(1)->pos(), QPoint(0, 0));
  EXPECT_EQ(D.tcMain()->widget(3)->pos(), QPoint(0, 0));
}

TEST_F(SettingsDialog, UniqueIdIsTheDataModulesCurrentOne) {
  MakeDataModule();
  TfrProperties& D = Open();
  const QString Id = DM().CurrentProperties().UniqueID;
  // An empty ID would let the label comparison below pass without proving anything.
  ASSERT_FALSE(Id.isEmpty());
  EXPECT_EQ(D.Ctl<QLabel>("httxtUniqueID")->text(), QStringLiteral("<b>Unique-ID:</b> ") + Id);
}

TEST_F(SettingsDialog, BeforeSignInTheNotifyGroupStaysOffAndNoCodeIsMade) {
  MakeDataModule();
  int Codes = 0;
  // Counts how often the dialog asks for a code. The hook is static, so TearDown() removes it
  // before the next test.
  TfrProperties::SetNotifyQRCodeHook([&Codes](TfrProperties&) { ++Codes; });
  for (const bool Login : {false, true}) {
    Codes = 0;
    TfrProperties& D = Open(Login);
    // Login sets both FIsLogin and FFromStart in Open(). The group is then disabled but not
    // hidden, and the code count stays 0 instead of 1.
    EXPECT_EQ(C<QWidget>("grpKTVNotify")->isEnabled(), !Login);
    EXPECT_FALSE(C<QWidget>("grpKTVNotify")->isHidden());
    EXPECT_EQ(Codes, Login ? 0 : 1);
    // The other pages work.
    D.SelectPage(TfrProperties::tiMisc);
    // Flips whatever is stored rather than setting a fixed value. The second pass starts from the
    // file the first one saved, so a fixed value might change nothing.
    C<QCheckBox>("chkEnableIPv6")->setChecked(!C<QCheckBox>("chkEnableIPv6")->isChecked());
    const QString Expected = C<QCheckBox>("chkEnableIPv6")->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    CloseWithOk();
    EXPECT_EQ(Stored(QStringLiteral("advanced"), QStringLiteral("enableipv6")), Expected);
    delete Dialog.data();
  }
}

TEST_F(SettingsDialog, TheSignInFormOpensItOnItsOwnServices) {
  MakeDataModule();
  int Codes = 0;
  TfrProperties::SetNotifyQRCodeHook([&Codes](TfrProperties&) { ++Codes; });
  // Connects the sign-in form's settings button to this dialog; TearDown() disconnects it with a
  // null opener.
  TfrProperties::RegisterLoginOpener();
  TFormLogin Form(DM());
  Form.show();
  // "Einloggen" takes the focus only while it can be pressed.
  Form.peUserName()->setText(QStringLiteral("max"));
  Form.pePassword()->setText(QStringLiteral("pw"));
  Form.pcmdPropertiesClick();
  QCoreApplication::processEvents();
  // The form created this dialog, so the fixture's Store and Translation stay empty. The pointer
  // checks below prove that it works on the form's own objects.
  Dialog = TfrProperties::Current();
  ASSERT_NE(Dialog, nullptr);
  EXPECT_TRUE(Dialog->FIsLogin);
  EXPECT_TRUE(Dialog->FFromStart);
  EXPECT_EQ(Dialog->fTranslationHandling, &Form.Translation());
  EXPECT_EQ(Dialog->fPropertiesHandling, &Form.PropertiesHandling());
  EXPECT_EQ(Dialog->fPlgHandling, nullptr);
  EXPECT_FALSE(C<QWidget>("grpKTVNotify")->isEnabled());
  EXPECT_EQ(Codes, 0);
  Form.pcmdPropertiesClick();
  EXPECT_EQ(TfrProperties::Current(), Dialog.data()) << "one at a time";

  C<QComboBox>("pcboLanguage")->setCurrentText(QStringLiteral("English"));
  // Moves the focus away from the sign-in button first, so the last check can pass only if closing
  // the dialog puts it there.
  Form.peUserName()->setFocus();
  Dialog->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(TfrProperties::Current(), nullptr);
  EXPECT_EQ(Form.Translation().CurrentLang(), u"English") << "the form's own translation";
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("language")), u"English");
  EXPECT_EQ(Form.focusWidget(), Form.pcmdLogin());
}

TEST_F(SettingsDialog, TheMainWindowOpensOneAndReloadsAfterIt) {
  Make();
  ShowSignedIn();
  // The setting has to start off; otherwise switching it on below would not show whether the data
  // module read the file again.
  ASSERT_FALSE(DM().CurrentProperties().EnableIPv6);
  auto* Command = W().findChild<QAction*>(QStringLiteral("acShowProperties"));
  Command->trigger();
  QCoreApplication::processEvents();
  Dialog = TfrProperties::Current();
  ASSERT_NE(Dialog, nullptr);
  EXPECT_EQ(Dialog->parentWidget(), &W());
  EXPECT_EQ(Dialog->fPropertiesHandling, DM().PropertiesHandling());
  EXPECT_EQ(Dialog->windowModality(), Qt::WindowModal);
  // A second trigger while the dialog is open must not create another child dialog of the window.
  Command->trigger();
  EXPECT_EQ(W().findChildren<TfrProperties*>().size(), 1);
  C<QCheckBox>("chkEnableIPv6")->setChecked(true);
  Dialog->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(W().SettingsOpen());
  EXPECT_TRUE(DM().CurrentProperties().EnableIPv6) << "the data module read the settings again";
  // The dialog may outlive its closing for a moment. The factory refuses to open another while one
  // exists, so the test waits for it to be gone.
  EXPECT_TRUE(ServeEventsUntil([] { return TfrProperties::Current() == nullptr; }, 20000));

  // The factory's closing callback runs once; a second opening while one is
  // open opens nothing.
  TProgramDialogFactory Factory;
  int Closed = 0;
  int Never = 0;
  ASSERT_TRUE(Factory.ShowSettings(&W(), [&Closed] { ++Closed; }));
  // The refused call returns false, and its callback must never run, not even when the first
  // dialog closes.
  EXPECT_FALSE(Factory.ShowSettings(&W(), [&Never] { ++Never; }));
  Dialog = TfrProperties::Current();
  Dialog->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(Closed, 1);
  EXPECT_EQ(Never, 0);
}

TEST_F(SettingsDialog, CalloutsShowWhileTheirButtonIsHovered) {
  MakeDataModule();
  // Both buttons are enabled only while their setting is on, so the hot keys and the automatic
  // location have to be switched on first.
  WriteTestFile(ConfigFile(), "[general]\nenablehotkeys=1\n[locaiton]\nenableautogeolocation=1\n");
  TfrProperties& D = Open();
  const struct {
    const char* Button;
    QFrame* Callout;
    const char* Text;
  } Cases[] = {{"sbHotKeyInfo", D.cpanHotKeyInfo(), "Inserat parken."},
               {"cmdLocationInfo", D.cpanLocationInfo(), "Entfernungsanzeige"}};
  for (const auto& Case : Cases) {
    QWidget* Button = C<QWidget>(Case.Button);
    EXPECT_FALSE(Case.Callout->isVisible());
    // There is no real mouse offscreen, so the hover is imitated. sendEvent() delivers before it
    // returns, which is why visibility can be checked without processing events.
    QEvent Enter(QEvent::Enter);
    QCoreApplication::sendEvent(Button, &Enter);
    EXPECT_TRUE(Case.Callout->isVisible()) << Case.Button;
    EXPECT_TRUE(Case.Callout->findChild<QLabel*>()->text().contains(QLatin1String(Case.Text)));
    // The callout has to lie completely within the dialog, so that no part of its text is cut off
    // at the edge.
    EXPECT_TRUE(D.rect().contains(Case.Callout->geometry())) << Case.Button;
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(Button, &Leave);
    EXPECT_FALSE(Case.Callout->isVisible()) << Case.Button;
  }
}

TEST_F(SettingsDialog, AutoLoginDataCopiesBothValues) {
  TAutoLoginExtData Source;
  Source.fTimerEnabled = true;
  Source.fTimerTime = 12;
  TAutoLoginExtData Copy;
  Copy.Assign(&Source);
  EXPECT_TRUE(Copy.fTimerEnabled);
  EXPECT_EQ(Copy.fTimerTime, 12);
  // A source of another class must be refused with an exception instead of being copied in part.
  TUsedMarketplace Other(1, true);
  EXPECT_THROW(Copy.Assign(&Other), EConvertError);
}

TEST_F(SettingsDialog, Screenshot) {
  for (const bool Dark : {false, true}) {
    // Set again in each pass and before the window is made, so both colour schemes show the
    // notification settings as usable.
    TPlatformServices::SetDesktopNotifier(std::make_shared<TFakeNotifier>());
    // The first pass finds no window and makes a light one; the second rebuilds the existing one
    // in dark.
    if (FWindow) Remake(Dark);
    else Make(Dark);
    WriteTestFile(ConfigFile(),
                  "[general]\nautologin=1\nenablehotkeys=1\ncompany=Autohaus Muster GmbH\ncity=Berlin\n"
                  "[location]\nuserzip=10115\n[locaiton]\nenableautogeolocation=1\n"
                  "[view]\nmailnotifyreciever=haendler@example.org\n[telecom]\nusedefault=0\nuseskype=1\n");
    TfrProperties& D = Open();
    D.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
    // Indexed by page number, so the order must match the pages and there must be a name for each
    // one up to PageCount.
    const char* Names[] = {"general", "view", "notifications", "telecom", "reporting", "advanced"};
    for (int Page = 0; Page < TfrProperties::PageCount; ++Page) {
      // The dark pass pictures only pages 0 and 3; the light pass covers all of them.
      if (Dark && Page != 0 && Page != 3) continue;
      D.SelectPage(Page);
      QCoreApplication::processEvents();
      TScreenshot::Save(D, QString::fromLatin1(Names[Page]) + (Dark ? QStringLiteral("-dark") : QString()));
    }
    // The popup and callout pictures are taken in the light pass only. Leaving here skips the
    // delete at the end, so TearDown() removes the dark dialog.
    if (Dark) break;
    D.SelectPage(TfrProperties::tiGeneral);
    QCoreApplication::processEvents();
    D.pcmdAutoMoreClick();
    QCoreApplication::processEvents();
    // The popup is saved as a widget of its own, while the callout below appears within the
    // picture of the whole dialog. The popup is hidden in between to keep it out of that one.
    TScreenshot::Save(*D.popAutoLoginExt(), QStringLiteral("autologin-popup"));
    D.popAutoLoginExt()->hide();
    QEvent Enter(QEvent::Enter);
    QCoreApplication::sendEvent(C<QWidget>("sbHotKeyInfo"), &Enter);
    QCoreApplication::processEvents();
    TScreenshot::Save(D, QStringLiteral("hotkey-callout"));
    delete Dialog.data();
  }
}

}  // namespace
