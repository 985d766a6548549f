// The close sequence on the data module with fakes: the question and its No,
// the order of the reports and stops, the 86401 s backup rule with the
// settings written after the backup only, the forced close, the account
// server's answer awaited at most 2 s, and a main thread that never stands
// still meanwhile.

#include "BlockedTime.h"
#include "DataModuleFixture.h"
#include "Heartbeat.h"
#include "app/KTV.App.CloseSequence.h"
#include "app/KTV.App.NotifyQueues.h"
#include "masks/KTV.App.Messages.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Paths.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.ResultIntake.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Records calls in one log shared with the stream fake, so the test sees
// their order. AnswerMs < 0: never answers.
class TOrderLog {
public:
  QStringList Lines;
};

class TFakeAccount final : public IAccountServer {
public:
  TFakeAccount(TOrderLog& ALog, int AAnswerMs) : FLog(ALog), FAnswerMs(AAnswerMs) {}
  void SetUserVersion(const QString&, const QString&) override {}
  void SetUserLang(const QString&, const QString&) override {}
  void SetUserPlatformsCount(const QString& AUser, const QString& AText, std::function<void()> ADone) override {
    FLog.Lines << QStringLiteral("report %1").arg(AUser);
    Text = AText;
    if (FAnswerMs < 0) return;
    QTimer::singleShot(FAnswerMs, this, [this, ADone] {
      FLog.Lines << QStringLiteral("report answered");
      if (ADone) ADone();
    });
  }
  QString Text;

private:
  TOrderLog& FLog;
  int FAnswerMs;
};

class TAccountServices final : public TNullOnlineServices {
public:
  TAccountServices(TOrderLog& ALog, int AAnswerMs) : FLog(ALog), FAnswerMs(AAnswerMs) {}
  std::unique_ptr<IAccountServer> CreateAccountServer(TServiceJobs& /*AJobs*/) override {
    auto A = std::make_unique<TFakeAccount>(FLog, FAnswerMs);
    Account = A.get();
    return A;
  }
  TFakeAccount* Account = nullptr;

private:
  TOrderLog& FLog;
  int FAnswerMs;
};

class TStreamLog final : public IStreamControl {
public:
  explicit TStreamLog(TOrderLog& ALog) : FLog(ALog) {}
  bool IsRunning() override { return Running; }
  void Start(TStopMode) override {
    Running = true;
    FLog.Lines << QStringLiteral("start");
  }
  void Stop(TStopMode AMode) override {
    Running = false;
    FLog.Lines << QStringLiteral("stop %1").arg(int(AMode));
  }
  bool Running = true;

private:
  TOrderLog& FLog;
};

class CloseSequence : public TDataModuleTest {
protected:
  // Makes the data module with an account server that answers after AAnswerMs.
  void Make(int AAnswerMs = 0) {
    Services = std::make_unique<TAccountServices>(Log, AAnswerMs);
    ServicesSeam = Services.get();
    StreamSeam = &Stream;
    Create();
    Seq = std::make_unique<TCloseSequence>(DM(), [this] { ++Closed; });
  }
  // Asks to close and serves the loop until the sequence is over (closed or
  // given up); answers whether the window closed.
  bool CloseAndWait(int AMs = 20000) {
    EXPECT_FALSE(Seq->CloseQuery());
    EXPECT_TRUE(ServeEventsUntil([&] { return !Seq->Running(); }, AMs));
    return Closed > 0;
  }
  QString BackupFile() const { return GetKTVBackupDirPath() + QStringLiteral("backup.pdb"); }
  qint64 StoredLastBackup() const { return ReadConfig()->LastBackup; }

  void TearDown() override {
    Seq.reset();
    TDataModuleTest::TearDown();
  }

  TOrderLog Log;
  TStreamLog Stream{Log};
  std::unique_ptr<TAccountServices> Services;
  std::unique_ptr<TCloseSequence> Seq;
  int Closed = 0;
};

TEST_F(CloseSequence, NoKeepsTheWindowAndChangesNothing) {
  Make();
  Seq->OnLeaving = [this] { Log.Lines << QStringLiteral("leaving"); };
  DM().NotifyQueues()->tmrMailNotify().start(30000);
  Dialogs.QueueAnswer(TDialogButton::No);
  const QByteArray ConfigBefore = ReadTestFile(ConfigFile());
  EXPECT_FALSE(CloseAndWait());
  ServeEventsFor(50);
  EXPECT_EQ(Closed, 0);
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Text, DM().GetMSG(KTVMsg::CloseProgram));
  EXPECT_TRUE(DM().NotifyQueues()->tmrMailNotify().isActive());
  EXPECT_TRUE(Stream.Running);
  EXPECT_TRUE(Log.Lines.isEmpty()) << Log.Lines.join(u'|').toStdString();
  EXPECT_FALSE(QFileInfo::exists(BackupFile()));
  EXPECT_EQ(ReadTestFile(ConfigFile()), ConfigBefore);

  // A later close asks again and, with Yes, closes.
  Dialogs.QueueAnswer(TDialogButton::Yes);
  EXPECT_TRUE(CloseAndWait());
  EXPECT_TRUE(Seq->CloseQuery()) << "the window's own close after the sequence goes through";
  // Once decided, the window hears of it before anything stops.
  EXPECT_EQ(Log.Lines.count(QStringLiteral("leaving")), 1);
  EXPECT_EQ(Log.Lines.value(0), QStringLiteral("leaving")) << Log.Lines.join(u'|').toStdString();
}

TEST_F(CloseSequence, YesReportsBeforeStopBacksUpByThe86401SecondRuleAndWritesTheSettingsAfter) {
  struct TCase {
    const char* Name;
    qint64 Age;  // seconds since the last backup; -1: none yet (0 stored)
    bool Backup;
  };
  for (const TCase& C : {TCase{"never", -1, true}, TCase{"86400 s", 86400, false}, TCase{"86401 s", 86401, true}}) {
    SCOPED_TRACE(C.Name);
    // The account server answers after 400 ms through this thread's event
    // loop: a wait that held the thread would never see the answer (the
    // report would count as unanswered).
    Make(400);
    const qint64 Now = BackupClockSeconds(Clock);
    const qint64 Last = C.Age < 0 ? 0 : Now - C.Age;
    DM().CurrentPropertiesRef().LastBackup = Last;
    DM().NotifyQueues()->tmrMailNotify().start(30000);
    Dialogs.QueueAnswer(TDialogButton::Yes);
    EXPECT_TRUE(CloseAndWait());
    EXPECT_EQ(Closed, 1);
    EXPECT_FALSE(DM().NotifyQueues()->tmrMailNotify().isActive());
    EXPECT_EQ(Log.Lines, (QStringList{QStringLiteral("report "), QStringLiteral("report answered"),
                                      QStringLiteral("stop %1").arg(int(smAll))}));
    EXPECT_TRUE(Seq->ReportAnswered()) << "the answer did not get through: was the main thread held?";
    EXPECT_EQ(QFileInfo::exists(BackupFile()), C.Backup);
    EXPECT_EQ(DM().CurrentProperties().LastBackup, C.Backup ? Now : Last);
    // The settings are written after a backup only.
    EXPECT_EQ(StoredLastBackup(), C.Backup ? Now : 0);

    Seq.reset();
    Destroy();
    QFile::remove(BackupFile());
    QFile::remove(ConfigFile());
    Log.Lines.clear();
    Closed = 0;
    Stream.Running = true;
  }
}

TEST_F(CloseSequence, ForcedSkipsQuestionAndBackupButReportsAndStops) {
  Make();
  DM().SetForcedClose(true);
  EXPECT_TRUE(CloseAndWait());
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_EQ(Log.Lines, (QStringList{QStringLiteral("report "), QStringLiteral("report answered"),
                                    QStringLiteral("stop %1").arg(int(smAll))}));
  EXPECT_FALSE(QFileInfo::exists(BackupFile()));
  EXPECT_EQ(StoredLastBackup(), 0);
  EXPECT_FALSE(Seq->Trace().contains(QStringLiteral("confirm")));
}

TEST_F(CloseSequence, ALateAnswerOfTheAccountServerIsAwaitedBeforeTheStreamStops) {
  Make(1000);  // later than the 500 ms wait before the stop
  DM().SetForcedClose(true);
  EXPECT_TRUE(CloseAndWait());
  EXPECT_TRUE(Seq->ReportAnswered());
  EXPECT_EQ(Log.Lines, (QStringList{QStringLiteral("report "), QStringLiteral("report answered"),
                                    QStringLiteral("stop %1").arg(int(smAll))}));
}

TEST_F(CloseSequence, AnAccountServerThatNeverAnswersHoldsTheCloseTwoSecondsAtMost) {
  Make(-1);
  DM().SetForcedClose(true);
  // The close waits on this thread's timers alone: the time it takes, less
  // what the machine kept this thread waiting for a processor, is what it
  // takes on an idle machine.
  TBlockedWatch Blocked;
  THeartbeat Beat;
  Beat.OnTick = [&](qint64) { Blocked.Mark(); };
  QElapsedTimer Took;
  Took.start();
  const TThreadTimes Times;
  EXPECT_TRUE(CloseAndWait());
  const qint64 Ms = Took.elapsed();
  const qint64 OwnMs = Times.OwnMs();
  EXPECT_GE(Ms, 2000);
  // The 2 s bound and the 500 ms wait before the stop, and nothing of that
  // size besides; without the bound the close never ends.
  EXPECT_LT(OwnMs, 4000);
  EXPECT_FALSE(Seq->ReportAnswered());
  EXPECT_EQ(Log.Lines, (QStringList{QStringLiteral("report "), QStringLiteral("stop %1").arg(int(smAll))}));
  // A wait that held the thread would block it for the whole 2 s; between two
  // ticks of the heartbeat the event loop rests a few milliseconds.
  EXPECT_LT(Blocked.LongestMs, 500) << "the main thread stood still";
}

TEST_F(CloseSequence, ASecondCloseWhileRunningIsRefusedAndIgnored) {
  Make(300);
  DM().SetForcedClose(true);
  EXPECT_FALSE(Seq->CloseQuery());
  ASSERT_TRUE(ServeEventsUntil([&] { return !Log.Lines.isEmpty(); }));
  EXPECT_FALSE(Seq->CloseQuery());  // the window manager asks again
  EXPECT_FALSE(Seq->CloseQuery());
  ASSERT_TRUE(ServeEventsUntil([&] { return !Seq->Running(); }));
  EXPECT_EQ(Closed, 1);
  EXPECT_EQ(Log.Lines.count(QStringLiteral("report ")), 1);
  EXPECT_EQ(Log.Lines.filter(QStringLiteral("stop")).size(), 1);
}

TEST_F(CloseSequence, TheWindowGoesOnlyAfterTheBackgroundPoolsRunningTasksEnded) {
  Make();
  DM().SetForcedClose(true);
  // A task of the pool (a picture download, say) still runs when the close
  // starts; the rows it would fill go with the window. It ends only once the
  // main thread has served its event loop a few times while the close waits
  // for the pool: a close that held the thread until the task ended would
  // never let it end, and the task gives up after 20 s. (Shared with the
  // task, which may outlive a failed test's frame.)
  struct TTask {
    std::atomic<int> TicksWhileWaiting{0};
    std::atomic<bool> Ended{false};
    std::atomic<bool> GaveUp{false};
  };
  auto Task = std::make_shared<TTask>();
  DM().BackgroundWorker()->WorkerThread()->start([Task] {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Task->TicksWhileWaiting < 3 && std::chrono::steady_clock::now() < End)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Task->GaveUp = Task->TicksWhileWaiting < 3;
    Task->Ended = true;
  });
  bool ClosedBeforeTaskEnded = false;
  Seq = std::make_unique<TCloseSequence>(DM(), [&] {
    ++Closed;
    if (!Task->Ended) ClosedBeforeTaskEnded = true;
  });
  Seq->PoolWaitMs = 60000;  // the close waits as long as the task runs
  THeartbeat Beat;
  Beat.OnTick = [&](qint64) {
    if (Seq && Seq->Running() && Seq->Trace().endsWith(QStringLiteral("pictures"))) ++Task->TicksWhileWaiting;
  };
  EXPECT_TRUE(CloseAndWait(40000));
  EXPECT_TRUE(Task->Ended);
  EXPECT_FALSE(Task->GaveUp) << "the main thread stood still while the close waited for the pool";
  EXPECT_FALSE(ClosedBeforeTaskEnded);
  // The stream stops only after the pool is quiet.
  EXPECT_EQ(Log.Lines.last(), QStringLiteral("stop %1").arg(int(smAll)));
}

TEST_F(CloseSequence, ResultsAreTakenWhileItRunsAndDroppedOnceTheWindowGoes) {
  Make();
  DM().SetForcedClose(true);
  TKTVDataListModel& Cars = *DM().ListModels().List(lgVehicles, int(sePKW));
  // One car as a result thread hands it over.
  auto Take = [&](const QString& AIntID) {
    _TObjectlist<TParserData> Batch;
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->IntID = AIntID;
    Ad->ID = 1;
    Ad->CarLabel = QStringLiteral("Golf");
    TDataThreadNotify Notify;
    Notify.VehicleType = sePKW;
    Batch.Add(std::make_unique<TParserData>(std::move(Ad), Notify));
    DM().UMNEW_DATA_ENTRY(Batch);
    EXPECT_TRUE(ServeEventsUntil([&] { return DM().Intake()->PendingJobs() == 0; }));
  };
  // While the sequence runs results still count.
  bool TerminatingWhileRunning = false;
  bool TerminatingAsTheWindowGoes = false;
  bool ProcessEndingAsTheWindowGoes = false;
  THeartbeat Beat;
  Beat.OnTick = [&](qint64) {
    if (Seq && Seq->Running() && (DM().Terminating() || KTV::Process::ApplicationTerminated.load()))
      TerminatingWhileRunning = true;
  };
  Seq = std::make_unique<TCloseSequence>(DM(), [&] {
    ++Closed;
    TerminatingAsTheWindowGoes = DM().Terminating();
    ProcessEndingAsTheWindowGoes = KTV::Process::ApplicationTerminated.load();
  });
  Take(QStringLiteral("before"));
  ASSERT_EQ(Cars.RowCount(), 1);
  EXPECT_TRUE(CloseAndWait());
  EXPECT_FALSE(TerminatingWhileRunning);
  EXPECT_TRUE(TerminatingAsTheWindowGoes);
  EXPECT_TRUE(ProcessEndingAsTheWindowGoes);
  // A batch still queued to the main thread when the window went is dropped.
  Take(QStringLiteral("after"));
  EXPECT_EQ(Cars.RowCount(), 1);
  EXPECT_LT(Cars.GetNodeByIntID(QStringLiteral("after")), 0);
}

}  // namespace
