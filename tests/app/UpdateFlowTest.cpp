// The update flow of the data module: a found update starts one updater with
// this run's key and the control server's port, and the version the account
// server publishes is asked about once per run.

#include "ControlTestSupport.h"
#include "DataModuleFixture.h"
#include "masks/KTV.App.Messages.h"
#include "core/KTV.Paths.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using S = QString;
using B = QByteArray;

// SetUp writes this same constant into the language file and Asked() compares against it, so the
// two cannot drift apart.
const S NewerVersionText = S::fromUtf8("Test 45: Eine neue Version ist da. Jetzt aktualisieren?");

// Tests drive the module by emitting the signals of its update handler and its server handling.
// They read the outcome from the fake launcher, the recorded dialogs and the state of
// UpdateFlow().
class UpdateFlow : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    Launcher = std::make_shared<TFakeLauncher>();
    Launcher->StartAnswer = true;
    TPlatformServices::SetProcessLauncher(Launcher);
    // Entry 45 is the question itself; with a text of its own it can be told from other
    // confirmations.
    WriteTestFile(ResourcesDir() + S("/lang/Deutsch.lng"),
                  (S("[msg]\n45=") + NewerVersionText + S("\n1=Angemeldet.\n")).toUtf8());
  }
  void TearDown() override {
    // The module goes before the base fixture is torn down. The table test has already destroyed
    // its last module by then, so this call must also cope with there being none.
    Destroy();
    TDataModuleTest::TearDown();
  }

  // Every text differs from the others, so two swapped arguments show up in the comparison.
  // FullUrl is filled in but expected nowhere in the updater's arguments.
  static TUpdateInfo Sample() {
    TUpdateInfo I;
    I.LocalVersion = S("0.1.0");
    I.NewVersion = S("0.2.0");
    I.Required = true;
    I.DownloadURL = S("https://dl.example/u.zip");
    I.ChangelogURL = S("https://dl.example/changes");
    I.MinOSVer = S("11.0");
    I.MinVer = S("0.0.9");
    I.FullUrl = S("https://dl.example/full.zip");
    I.DownloadURLNew = S("https://dl.example/new.zip");
    return I;
  }
  // The update check's report, through the handler's signal.
  void Found(const TUpdateInfo& AInfo) { emit DM().UpdateHandler()->UpdateFound(AInfo); }
  // The account server's report, through its signal.
  void Published(const S& AVersion) { emit DM().ServerHandling()->UpdateInfo(AVersion); }
  // The question dialogs shown so far.
  int Asked() const {
    // Counts since the start of the test, not since the last Create(); a test with several modules
    // has to compare before and after.
    int N = 0;
    for (const TShownDialog& D : Dialogs.Shown())
      if (D.Kind == TDialogKind::Confirmation && D.Text == NewerVersionText) ++N;
    return N;
  }

  // Shared with TPlatformServices, so the test can read the starts recorded there.
  std::shared_ptr<TFakeLauncher> Launcher;
};

TEST_F(UpdateFlow, AFoundUpdateStartsTheUpdaterWithTheKeyInItsEnvironmentAndThePort) {
  TDMMain& M = Create();
  Found(Sample());
  ASSERT_TRUE(M.UpdateFlow().ControlServerActive());
  // Stops the test here, because front() on an empty list is undefined.
  ASSERT_EQ(Launcher->Starts().size(), 1u);
  const TFakeLauncher::TStart Start = Launcher->Starts().front();
  const S ExeDir = IncludeTrailingPathDelimiter(GetExecutableDirPath());
  EXPECT_EQ(Start.Program, ExeDir + S("AutoUpdate.app"));
  const TUpdateInfo I = Sample();
  // The updater reads its arguments by position: ten in all, the sixth empty, the port at index 6.
  const QStringList Expected{
      I.NewVersion, I.LocalVersion, I.DownloadURL,   I.ChangelogURL, ExeDir, S(), S::number(M.UpdateFlow().ControlServerPort()),
      I.MinOSVer,   I.MinVer,       I.DownloadURLNew};
  EXPECT_EQ(Start.Arguments, Expected);
  EXPECT_EQ(Start.Environment.value(S("VARNOK_UPDATE_AUTHKEY")), M.UpdateFlow().ControlServerAuthKey());
  // Command lines can be read by other processes. The check looks for the key inside each
  // argument, so a key embedded in a longer text fails as well.
  for (const S& A : Start.Arguments) EXPECT_FALSE(A.contains(M.UpdateFlow().ControlServerAuthKey())) << A.toStdString();

  // The updater, as it would: greeting, then shut-down with the key it got.
  TControlClient Updater(Start.Arguments.at(6).toUShort());
  Updater.Send("hello controlserver\n");
  EXPECT_EQ(Updater.Expect("ok\r\n"), B("ok\r\n"));
  Updater.Send("{\"authkey\": \"" + Start.Environment.value(S("VARNOK_UPDATE_AUTHKEY")).toUtf8() +
               "\", \"command\": \"shutdown\"}\n");
  EXPECT_EQ(Updater.Expect("10: ok\r\n"), B("10: ok\r\n"));
  // The reply can arrive before the server has closed, so events are served until it has.
  ASSERT_TRUE(ServeEventsUntil([&] { return !M.UpdateFlow().ControlServerActive(); }));
  EXPECT_TRUE(M.ForcedClose());
  EXPECT_EQ(Shell.CallCount(S("CloseMainWindow")), 1);
}

TEST_F(UpdateFlow, OneUpdaterAtATime) {
  TDMMain& M = Create();
  Found(Sample());
  const int Port = M.UpdateFlow().ControlServerPort();
  // The updater has not sent its command yet: no second one.
  Found(Sample());
  EXPECT_EQ(Launcher->Starts().size(), 1u);
  // The first updater was told this port, so the second report must leave it as it is.
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), Port);
  // Once it has ("quit"), the next report starts one again.
  TControlClient Updater{quint16(Port)};
  Updater.Send("{\"authkey\":\"" + M.UpdateFlow().ControlServerAuthKey().toUtf8() + "\",\"command\":\"quit\"}\n");
  EXPECT_EQ(Updater.Expect("10: ok\r\n"), B("10: ok\r\n"));
  // A report that came while the server was still active would start nothing, as shown above.
  ASSERT_TRUE(ServeEventsUntil([&] { return !M.UpdateFlow().ControlServerActive(); }));
  Found(Sample());
  ASSERT_EQ(Launcher->Starts().size(), 2u);
  EXPECT_TRUE(M.UpdateFlow().ControlServerActive());
  EXPECT_EQ(Launcher->Starts().back().Arguments.at(6), S::number(M.UpdateFlow().ControlServerPort()));
  // Unlike "shutdown" in the test before, "quit" ends the server without closing the program.
  EXPECT_FALSE(M.ForcedClose());
}

TEST_F(UpdateFlow, WithoutAListeningServerNoUpdaterStarts) {
  // Port 0 lets the system pick a free port; Taken then holds it until the test ends, so the
  // module's server cannot listen there.
  QTcpServer Taken;
  ASSERT_TRUE(Taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
  ControlServerPort = Taken.serverPort();
  TDMMain& M = Create();
  Found(Sample());
  EXPECT_FALSE(M.UpdateFlow().ControlServerActive());
  EXPECT_TRUE(Launcher->Starts().empty());
}

TEST_F(UpdateFlow, ANewerPublishedVersionIsAskedAboutWhenBothMajorsAreAboveZero) {
  struct TCase {
    const char* Published;
    const char* Local;
    bool Asks;
  };
  const TCase Cases[] = {
      {"2.0.0.0", "1.9.9.9 (Linux64)", true},
      {"1.9.9.10", "1.9.9.9", true},
      {"1.10", "1.9.9.9", true},
      {"1.9.10.0 (Linux64)", "1.9.9.9", true},
      {"1.9.9.9", "1.9.9.9 (Linux64)", false},
      {"1.9.9.8", "1.9.9.9", false},
      {"1.8.99.99", "1.9.0.0", false},
      // A major 0 on either side: never asked.
      {"0.2.0.0", "0.1.0.0", false},
      {"1.0.0.0", "0.1.0", false},
      {"2211", "1.0.0.0", false},
      {"neu", "1.0.0.0", false},
      {"", "1.0.0.0", false},
  };
  for (const TCase& C : Cases) {
    const S What = S::fromUtf8(C.Published) + S(" / ") + S::fromUtf8(C.Local);
    const S Local = S::fromUtf8(C.Local);
    // Captured by value, since the function stays in the fixture after this row's Local is gone.
    LocalVersion = [Local] { return Local; };
    // Queued just for rows that ask, so no answer is left over for a later row.
    if (C.Asks) Dialogs.QueueAnswer(TDialogButton::No);
    const int Before = Asked();
    // A fresh module for each row, because one that has asked does not ask again.
    TDMMain& M = Create();
    Published(S::fromUtf8(C.Published));
    RunQueued();
    EXPECT_EQ(Asked() - Before, C.Asks ? 1 : 0) << What.toStdString();
    // Being asked is what sets this, not the answer: it is true here even after a No.
    EXPECT_EQ(M.UpdateFlow().UpdateShowed(), C.Asks) << What.toStdString();
    EXPECT_FALSE(M.UpdateFlow().WinEnd()) << What.toStdString();
    Destroy();
  }
}

TEST_F(UpdateFlow, TheQuestionComesOncePerRunAndYesSetsWinEnd) {
  LocalVersion = [] { return S("1.9.9.9 (Linux64)"); };
  TDMMain& M = Create();
  // Queued before the report, because the dialog is already shown when Published() returns.
  Dialogs.QueueAnswer(TDialogButton::Yes);
  Published(S("2.0.0.0"));
  ASSERT_EQ(Asked(), 1);
  const TShownDialog D = Dialogs.Shown().back();
  EXPECT_EQ(D.Buttons, TDialogButtons(TDialogButton::Yes | TDialogButton::No));
  // The answer comes later.
  EXPECT_FALSE(M.UpdateFlow().WinEnd());
  ASSERT_TRUE(ServeEventsUntil([&] { return M.UpdateFlow().WinEnd(); }));
  // Asked: later reports of any version ask nothing.
  for (const char* V : {"2.0.0.0", "3.0.0.0", "2211"}) Published(S::fromUtf8(V));
  // Gives a wrongly queued question the chance to appear before the count.
  RunQueued();
  EXPECT_EQ(Asked(), 1);
}

TEST_F(UpdateFlow, AnUnreadableAnswerIsLoggedAndAsksNothing) {
  TLogLines Log;
  LocalVersion = [] { return S("1.0.0.0"); };
  TDMMain& M = Create();
  Published(S("2211"));
  RunQueued();
  EXPECT_TRUE(Log.Text().contains(S("Server encryption Error")));
  EXPECT_EQ(Asked(), 0);
  // An unreadable version must not use up the run's one question.
  EXPECT_FALSE(M.UpdateFlow().UpdateShowed());
  // The question is still to come.
  Dialogs.QueueAnswer(TDialogButton::No);
  Published(S("1.0.0.1"));
  RunQueued();
  EXPECT_EQ(Asked(), 1);
}

}  // namespace
