// A start never waits for the dealer before its window is up: on a fresh
// home (no position stored) the window shows first and the position question
// then comes window-modal over it; the sign-in form and the result stream
// wait for its answer (or its cancel). The database's full integrity check
// runs on the background pool once the window has shown, and a damaged file
// still gets its message on the main thread.

#include "app/KTV.App.Dialogs.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Database.Helper.h"
#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "core/KTV.ServiceConfig.h"
#include "ProgramRunTestSupport.h"
#include "main/main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fresh start's settings: in Germany, no postal code, never asked.
constexpr const char* FreshPosition = "[location]\nuserisinde=1\nuserzip=\n[misc]\nplzselected=0\n";

// Records when the window asks for the sign-in form, and what the data
// module knew of the position then. Shows nothing.
class TRecordingSignIn final : public ISignInSheet {
public:
  QWidget* CreateSignInForm() override {
    ++Created;
    if (TDMMain* DM = DMMain()) {
      PendingAtSignIn = DM->OwnPosition().UserPositionPending();
      LatAtSignIn = DM->CurrentProperties().UserLat;
    }
    return nullptr;
  }
  void DoInit(QWidget*, TStandEntry*) override {}
  int Created = 0;
  bool PendingAtSignIn = true;
  double LatAtSignIn = -1;
};

// Keeps the question open until the test answers it.
class THeldPostalCodeDialog final : public IPostalCodeDialog {
public:
  void DoSelect(TSelectPLZCallback ACallback) override {
    ++Asked;
    Callback = std::move(ACallback);
  }
  void Answer(const TSelectPLZResult& AResult) {
    TSelectPLZCallback C = std::move(Callback);
    Callback = {};
    if (C) C(AResult);
  }
  int Asked = 0;
  TSelectPLZCallback Callback;
};

TMain* ShownMainWindow() {
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (auto* Window = qobject_cast<TMain*>(Top); Window && Window->isVisible()) return Window;
  return nullptr;
}

class FirstStartNoWait : public TProgramRunTest {};

// The program's main routine on a fresh home, with the program's question
// and dialogs: window first, then the question over it, then the sign-in.
TEST_F(FirstStartNoWait, TheWindowShowsFirstAndTheQuestionComesWindowModalOverIt) {
  struct {
    const char* Name;
    bool Confirm;
    double Lat;
    const char* Selected;
  } const Cases[] = {{"answered", true, 52.53, "plzselected=1"}, {"cancelled", false, 0, "plzselected=0"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    QFile::remove(ConfigFile());
    TRecordingSignIn SignIn;
    // A question that opens with no window shown is recorded and cancelled,
    // so that the run goes on.
    bool QuestionBeforeWindow = false;
    QTimer Look;
    QObject::connect(&Look, &QTimer::timeout, [&] {
      TSelectPLZ* Question = TSelectPLZ::Current();
      if (!Question || !Question->isVisible() || ShownMainWindow()) return;
      QuestionBeforeWindow = true;
      Question->done(QDialog::Rejected);
    });
    Look.start(10);

    TRunMainDeps D;
    D.Startup = [] {};
    D.IsKTVRunning = [] { return false; };
    D.LoadServiceConfig = [] {};
    D.IsStartFromDMG = [] { return false; };
    D.WebEngineCanStart = [] { return false; };
    D.AdjustDataModule = [this](TDMMainDeps& ADM) {
      ADM.Clock = &Clock;
      ADM.Exit = [this](int ACode) { ExitCodes << ACode; };
      ADM.IPv6Probe = Probe.Function();
      ADM.ControlServerPort = 0;
    };
    D.AdjustWindow = [&SignIn](TMainDeps& AWindow) {
      AWindow.SignIn = &SignIn;
      AWindow.CheckIntegrity = [] { return true; };
      AWindow.StartRemoteTool = [] { return false; };
    };
    D.Exec = [&] {
      // The window is up and the loop has not turned yet: nothing asked.
      TMain* Window = ShownMainWindow();
      EXPECT_NE(Window, nullptr);
      EXPECT_EQ(TSelectPLZ::Current(), nullptr) << "asked before the window was up";
      EXPECT_TRUE(DMMain()->OwnPosition().UserPositionPending());
      const bool Opened = ServeEventsUntil([] { return TSelectPLZ::Current() && TSelectPLZ::Current()->isVisible(); });
      EXPECT_TRUE(Opened) << "the question did not open after the window";
      if (Opened && Window) {
        QPointer<TSelectPLZ> Question = TSelectPLZ::Current();
        EXPECT_EQ(Question->parentWidget(), Window);
        EXPECT_EQ(Question->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(Window->isVisible());
        // Past the sign-in's own wait: the sign-in still waits for the answer.
        QTest::qWait(400);
        EXPECT_EQ(SignIn.Created, 0) << "the sign-in came before the position";
        if (C.Confirm) {
          QTest::keyClicks(Question->txtLocationPLZ(), u"10115"_s);
          Question->pCMDOk()->click();
        } else {
          Question->pCMDAbort()->click();
        }
        EXPECT_TRUE(ServeEventsUntil([&] { return SignIn.Created == 1; })) << "no sign-in after the answer";
        EXPECT_FALSE(SignIn.PendingAtSignIn);
        EXPECT_DOUBLE_EQ(SignIn.LatAtSignIn, C.Lat);
        EXPECT_DOUBLE_EQ(DMMain()->DataHandling()->SearchQueryData().UserLat, C.Lat);
      }
      QTimer::singleShot(0, [] {
        if (TDMMain* DM = DMMain()) DM->DoHalt();
      });
      return QCoreApplication::exec();
    };
    const int Code = RunMain({u"varnok"_s}, D);
    EXPECT_FALSE(QuestionBeforeWindow) << "the question opened before the window";
    EXPECT_EQ(Code, 0);
    EXPECT_TRUE(ExitCodes.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(ReadTestFile(ConfigFile())).contains(QLatin1String(C.Selected)));
  }
}

// The data module asks nothing while it is made; a stream start while the
// question is open waits for the answer and then runs on the new position.
TEST_F(FirstStartNoWait, TheStreamStartsOnlyOnceThePositionIsSettled) {
  struct {
    const char* Name;
    bool Confirm;
    bool StopBefore;
    double Lat;
    bool Runs;
  } const Cases[] = {{"answered", true, false, 52.53, true},
                     {"cancelled", false, false, 0, true},
                     {"stopped before the answer", true, true, 52.53, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteConfig(FreshPosition);
    WriteTestFile(TServerDataHandling::ServerIniFileName(), "[serverdata]\nserver=127.0.0.1:1\n");
    THeldPostalCodeDialog Question;
    PostalCodeDialogOverride = &Question;
    TDMMain& M = Create();
    EXPECT_EQ(Question.Asked, 0) << "asked while the data module was made";
    ASSERT_TRUE(M.OwnPosition().UserPositionPending());
    int Done = 0;
    M.OwnPosition().AskUserPosition([&Done] { ++Done; });
    M.OwnPosition().AskUserPosition([&Done] { ++Done; });
    EXPECT_EQ(Question.Asked, 1);
    M.Stream().Start(smAll);
    EXPECT_FALSE(M.DataHandling()->IsRunning()) << "started before the position was known";
    if (C.StopBefore) M.Stream().Stop(smAll);
    EXPECT_EQ(Done, 0);
    TSelectPLZResult Answer;
    Answer.Ok = C.Confirm;
    Answer.UserIsInDE = C.Confirm;
    if (C.Confirm) Answer.UserZIP = u"10115"_s;
    Question.Answer(Answer);
    EXPECT_EQ(Done, 2);
    EXPECT_FALSE(M.OwnPosition().UserPositionPending());
    EXPECT_DOUBLE_EQ(M.CurrentProperties().UserLat, C.Lat);
    EXPECT_EQ(M.DataHandling()->IsRunning(), C.Runs);
    EXPECT_DOUBLE_EQ(M.DataHandling()->SearchQueryData().UserLat, C.Lat);
    // Settled: a later caller goes on at once, nothing asked again.
    M.OwnPosition().AskUserPosition([&Done] { ++Done; });
    EXPECT_EQ(Done, 3);
    EXPECT_EQ(Question.Asked, 1);
    if (M.DataHandling()->IsRunning()) M.DataHandling()->Stop(smAll);
    Destroy();
    PostalCodeDialogOverride = nullptr;
  }
}

// The program itself, offscreen in the test's own home, with no position
// stored: the window comes up, the question follows it, and --quit-after
// ends the program with 0 while the question is open. The quit counts from
// the program's start: its time is what the window and the question may
// take to open (well under a second on an idle machine), given so that it
// holds with every processor busy several times over.
TEST_F(FirstStartNoWait, QuitAfterOnAFreshHomeShowsTheWindowAndEndsWithZero) {
  constexpr int QuitAfterMs = 15000;
  QProcessEnvironment Env = ProgramEnvironment();
  Env.insert(u"VARNOK_TEST_MARKERS"_s, u"1"_s);
  Program.setProcessEnvironment(Env);
  const QString Config = HomePath(u".local/share/varnok-zuro/zozodadivi/config.ini"_s);
  ASSERT_FALSE(QFileInfo::exists(Config));
  Program.start(QStringLiteral(VARNOK_PROGRAM), {u"--quit-after"_s, QString::number(QuitAfterMs)});
  ASSERT_TRUE(Program.waitForStarted(10000));
  // The quit's time (counted from the application object), and a margin for
  // the process's start before it and the close after it on a loaded machine.
  EXPECT_TRUE(Program.waitForFinished(QuitAfterMs + 60000)) << "still running";
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 0) << Program.readAllStandardError().toStdString();
  const QByteArray Out = Program.readAllStandardOutput();
  const qsizetype Ready = Out.indexOf("WINDOW READY\n");
  const qsizetype Asked = Out.indexOf("POSITION QUESTION\n");
  EXPECT_GE(Ready, 0) << Out.toStdString();
  EXPECT_GT(Asked, Ready) << "the question must follow the window\n" << Out.toStdString();
  // The quit cancelled the question: it will be asked again.
  EXPECT_TRUE(QString::fromUtf8(ReadTestFile(Config)).contains(u"plzselected=0"_s));
}

TEST_F(FirstStartNoWait, TheIntegrityCheckRunsOnTheBackgroundPoolOnceTheWindowShows) {
  std::atomic<QThread*> Thread{nullptr};
  TMainDeps Deps;
  Deps.CheckIntegrity = [&Thread] {
    Thread = QThread::currentThread();
    return true;
  };
  Make(false, Deps);
  EXPECT_EQ(Thread.load(), nullptr) << "checked while the window was made";
  EXPECT_FALSE(W().IntegrityReported());
  W().show();
  ASSERT_TRUE(ServeEventsUntil([&] { return W().IntegrityReported(); }));
  ASSERT_NE(Thread.load(), nullptr);
  EXPECT_NE(Thread.load(), QThread::currentThread());
  EXPECT_NE(Thread.load(), QCoreApplication::instance()->thread());
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

// The window's own check, on the real file, damaged behind the data
// module's back: the message after the window, as before, and its answer.
TEST_F(FirstStartNoWait, ADamagedFileStillGetsItsMessage) {
  struct {
    TDialogButton Answer;
    bool Exits;
  } const Cases[] = {{TDialogButton::Ignore, false}, {TDialogButton::Abort, true}, {TDialogButton::Help, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(DialogButtonName(C.Answer).toStdString());
    FWindow.reset();
    Destroy();
    for (const char* Suffix : {"", "-wal", "-shm"}) QFile::remove(DatabaseFile() + QLatin1String(Suffix));
    ExitCodes.clear();
    RemoteToolStarts = 0;
    TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(false));
    Create();
    {
      // An index whose stored order no longer matches its definition.
      TLiteDB Other(DatabaseFile(), u"CreateUTF16"_s);
      Other.Exec(u"CREATE TABLE damaged (a INTEGER)"_s);
      Other.Exec(u"CREATE INDEX ix_damaged ON damaged (a)"_s);
      for (int I = 0; I < 20; ++I) Other.Exec(u"INSERT INTO damaged VALUES (?)"_s, {I});
      Other.Exec(u"PRAGMA writable_schema = ON"_s);
      Other.Exec(u"UPDATE sqlite_master SET sql = 'CREATE INDEX ix_damaged ON damaged (a DESC)' "
                 u"WHERE name = 'ix_damaged'"_s);
    }
    Dialogs.QueueAnswer(C.Answer);
    TMainDeps Deps;
    Deps.StartRemoteTool = [this] {
      ++RemoteToolStarts;
      return true;
    };
    const qsizetype Before = Dialogs.Shown().size();
    FWindow = std::make_unique<TMain>(Deps);
    EXPECT_EQ(Dialogs.Shown().size(), Before) << "asked while the window was made";
    W().show();
    ASSERT_TRUE(ServeEventsUntil([&] { return Dialogs.Shown().size() > Before; }));
    const TShownDialog& Shown = Dialogs.Shown().last();
    EXPECT_EQ(Shown.Kind, TDialogKind::Warning);
    EXPECT_EQ(Shown.Text, TMain::DamagedDatabaseText());
    EXPECT_EQ(Shown.Buttons, TDialogButton::Abort | TDialogButton::Ignore | TDialogButton::Help);
    EXPECT_FALSE(Shown.Modal) << "the loop runs: the answer comes through the callback";
    ASSERT_TRUE(ServeEventsUntil([&] { return !ExitCodes.isEmpty() || W().IntegrityReported(); }));
    EXPECT_EQ(ExitCodes, C.Exits ? QList<int>{1} : QList<int>{});
    EXPECT_EQ(RemoteToolStarts, C.Answer == TDialogButton::Help ? 1 : 0);
    EXPECT_EQ(W().IntegrityReported(), !C.Exits);
  }
}

}  // namespace
