// The e-mail and push queues on a real data module: the fake clock, fake
// senders (which record what they were given, answer from a script and can
// be held inside a send) and the data module's real background pool. The
// ticks are called by hand, except in the test of the timers themselves;
// serving the inbox runs no timer.

#include "DataModuleFixture.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.NotifyQueues.h"
#include "storage/KTV.Data.Properties.h"
#include "WarningCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// A push item of the test: a small JSON object that names itself.
QString Item(const QString& AName) {
  // Contains neither a blank nor a comma, so the comma count further down sees just the body's
  // own.
  return QStringLiteral("{\"id\":\"%1\"}").arg(AName);
}

// The first name becomes the oldest item, as if the names had been queued in this order.
_TObjectlist<TKTVAppNotifyDataset> Items(const QStringList& ANames) {
  _TObjectlist<TKTVAppNotifyDataset> List;
  for (const QString& N : ANames) List.Add(std::make_unique<TKTVAppNotifyDataset>(Item(N), sePKW));
  return List;
}

// ---------------------------------------------------------------------------
// The push body

TEST(PushQueueBody, NewestFirstBetweenTheFixedPieces) {
  const struct {
    const char* Name;
    QString User;
    QStringList Items;
    QString Body;
  } Cases[] = {
      {"three items", QStringLiteral("max"), {"A", "B", "C"},
       QStringLiteral("{\"userid\":\"max\",\"data\": [") + Item("C") + "," + Item("B") + "," + Item("A") + "]}"},
      {"quote and backslash", QStringLiteral("a\"b\\c"), {"A"},
       QStringLiteral("{\"userid\":\"a\\\"b\\\\c\",\"data\": [") + Item("A") + "]}"},
      {"control characters", QStringLiteral("x\ny\tz") + QChar(1), {"A"},
       QStringLiteral("{\"userid\":\"x\\ny\\tz\\u0001\",\"data\": [") + Item("A") + "]}"},
      {"slash and umlaut stay", QStringLiteral("Müller/GmbH"), {"A", "B"},
       QStringLiteral("{\"userid\":\"Müller/GmbH\",\"data\": [") + Item("B") + "," + Item("A") + "]}"},
      {"nothing queued", QStringLiteral("max"), {}, QString()},
  };
  for (const auto& C : Cases) EXPECT_EQ(BuildPushBody(C.User, Items(C.Items)), C.Body) << C.Name;
}

TEST(PushQueueBody, ItemsGoInVerbatimAndTheOnlyOwnBlankFollowsData) {
  // Items with blanks and an unusual key order: never re-serialised.
  _TObjectlist<TKTVAppNotifyDataset> List;
  const QString First = QStringLiteral("{\"z\": 1, \"a\": \"zwei Wörter\"}");
  // Added last and therefore the newer one, so it has to come first in the body.
  const QString Second = QStringLiteral("{\"b\":[1, 2],\"a\":null}");
  List.Add(std::make_unique<TKTVAppNotifyDataset>(First, sePKW));
  List.Add(std::make_unique<TKTVAppNotifyDataset>(Second, seBike));
  const QString Body = BuildPushBody(QStringLiteral("max"), List);
  EXPECT_EQ(Body, QStringLiteral("{\"userid\":\"max\",\"data\": [") + Second + "," + First + "]}");
  // Without the items' own blanks exactly one is left, after "data":.
  QString Own = Body;
  // What remains is {"userid":"max","data": [,]}, the pieces the function adds itself.
  Own.remove(First).remove(Second);
  EXPECT_EQ(Own.count(QLatin1Char(' ')), 1);
  EXPECT_TRUE(Own.contains(QLatin1String("\"data\": [")));
  // One item: no comma of our own.
  EXPECT_EQ(BuildPushBody(QStringLiteral("max"), Items({"A"})).count(QLatin1Char(',')), 1);
  // The umlaut leaves as UTF-8.
  EXPECT_TRUE(BuildPushBody(QStringLiteral("Müller"), Items({"A"})).toUtf8().contains("M\xc3\xbcller"));
}

// ---------------------------------------------------------------------------
// Fake senders

// What both senders share with the test. Answers are taken in order; when
// none is left a send succeeds. While Held, a send waits inside the sender.
struct TSendState {
  // Guards the fields below: sends run on pool threads while the test reads the records on its
  // own.
  std::mutex Lock;
  // Used in both directions: a sender signals that it has arrived, Release that Held is off. Since
  // waiters of both kinds may be parked on it, notify_all is needed.
  std::condition_variable Wake;
  bool Held = false;
  int Waiting = 0;
  std::deque<bool> PushAnswers;
  std::deque<bool> MailAnswers;
  QStringList PushBodies;
  QList<QStringList> MailBatches;
  QStringList MailArguments;  // receiver, user, password of the last mail

  // With Lock held by AGuard: waits while Held, then the next answer.
  bool Take(std::unique_lock<std::mutex>& AGuard, std::deque<bool>& AAnswers) {
    // Counted and announced before the wait, otherwise WaitForHeldSend could never see a held
    // send. The woken test gets Lock once the wait below gives it up.
    ++Waiting;
    Wake.notify_all();
    // The wait gives up Lock while it is parked, so the test can still count sends and read bodies
    // during a held send.
    Wake.wait(AGuard, [this] { return !Held; });
    --Waiting;
    bool Answer = true;
    if (!AAnswers.empty()) {
      Answer = AAnswers.front();
      AAnswers.pop_front();
    }
    return Answer;
  }
};

class TFakePush final : public IPushClient {
public:
  explicit TFakePush(std::shared_ptr<TSendState> AState) : FState(std::move(AState)) {}
  bool SendData(const QString& ABody) override {
    std::unique_lock<std::mutex> Guard(FState->Lock);
    // Recorded before Take can block or answer, so held and refused sends count in PushSends as
    // well.
    FState->PushBodies << ABody;
    return FState->Take(Guard, FState->PushAnswers);
  }

private:
  std::shared_ptr<TSendState> FState;
};

class TFakeRelay final : public IMailRelay {
public:
  explicit TFakeRelay(std::shared_ptr<TSendState> AState) : FState(std::move(AState)) {}
  bool Send(const TEMailNotifyList& ABatch, const QString& AReciever, const QString& AUserName,
            const QString& APassword) override {
    // Copies the texts, because the batch belongs to the caller and the records are read after the
    // send has ended.
    QStringList Texts;
    for (const auto& D : ABatch) Texts << D->Text();
    std::unique_lock<std::mutex> Guard(FState->Lock);
    FState->MailBatches << Texts;
    FState->MailArguments = {AReciever, AUserName, APassword};
    return FState->Take(Guard, FState->MailAnswers);
  }

private:
  std::shared_ptr<TSendState> FState;
};

class TQueueServices final : public TNullOnlineServices {
public:
  // Shared with each sender created here, so the records outlive the senders. They also carry over
  // when a test opens a second data module, which is why tests with several rounds clear them.
  std::shared_ptr<TSendState> State = std::make_shared<TSendState>();
  std::unique_ptr<IPushClient> CreatePushClient() override { return std::make_unique<TFakePush>(State); }
  std::unique_ptr<IMailRelay> CreateMailRelay() override { return std::make_unique<TFakeRelay>(State); }
};

class NotifyQueues : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    // Gives message 161 a known text, which MailSwitchNeedsAReceiver compares with the warning it
    // gets. Written before a test opens the data module.
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n161=") + NoReceiverText() + QStringLiteral("\n")).toUtf8());
    ServicesSeam = &Services;
  }
  void TearDown() override {
    // Must come first: a test that stopped at a failed ASSERT may leave a send held, and the
    // shut-down of the data module waits for running sends, so the teardown would hang.
    Release();
    TDataModuleTest::TearDown();
  }
  static QString NoReceiverText() { return QStringLiteral("Test 161: keine Empfängeradresse"); }

  // The data module with a receiver address and the e-mail interval choice.
  TDMMain& Open(int AMailInterval = 3, const QString& AReceiver = QStringLiteral("haendler@example.de")) {
    // Written before Create, so that the new module starts with this interval and receiver.
    WriteConfig(QStringLiteral("[view]\nmailnotifyinterval=%1\nmailnotifyreciever=%2\n")
                    .arg(AMailInterval)
                    .arg(AReceiver)
                    .toUtf8());
    Create();
    // "max" is the user id that Body() expects in each push body.
    DM().Session().SetUserData(QStringLiteral("max"), 0, QString());
    return DM();
  }
  // A fresh data module (and send log) with push or e-mail switched on.
  void OpenWithChannelOn(bool APush) {
    // The old module ends first, and its sends with it, so the records can be cleared without
    // Lock. Scripted answers are not cleared: each round has to use up its own, or they would
    // spill into the next.
    if (FDM) Destroy();
    S().PushBodies.clear();
    S().MailBatches.clear();
    Open();
    if (APush) DM().NotifyQueues()->SetAppNotifyStatus(true);
    else DM().NotifyQueues()->SetMailStatus(true);
  }
  TNotifyQueues& Q() { return *DM().NotifyQueues(); }
  TSendState& S() { return *Services.State; }

  // Uses the module's own handler, so items offered while push is off are dropped here just as in
  // the program.
  void QueuePush(const QStringList& ANames) {
    for (const QString& N : ANames) DM().UMAPP_NOTIFY_ADD(std::make_unique<TKTVAppNotifyDataset>(Item(N), sePKW));
  }
  // AFrom lets later calls go on with the numbering, so a block's number also tells its age.
  void QueueMail(int AFrom, int ACount) {
    for (int I = AFrom; I < AFrom + ACount; ++I)
      DM().UMEMAIL_NOTIFY_ADD(std::make_unique<TEMailNotifyDataset>(QStringLiteral("Block %1").arg(I)));
  }
  // Oldest first. Items of a send under way are not in the list; they reappear at its head if the
  // send fails.
  QStringList PushQueue() {
    QStringList Data;
    for (const auto& D : *DM().AppNotifyList()) Data << D->Data();
    return Data;
  }
  QStringList MailQueue() {
    QStringList Texts;
    for (const auto& D : *DM().MailNotifyList()) Texts << D->Text();
    return Texts;
  }
  // Counts sends that have begun, whatever their answer, including one that is still held.
  int PushSends() {
    std::lock_guard<std::mutex> Guard(S().Lock);
    return int(S().PushBodies.size());
  }
  int MailSends() {
    std::lock_guard<std::mutex> Guard(S().Lock);
    return int(S().MailBatches.size());
  }
  QString LastBody() {
    std::lock_guard<std::mutex> Guard(S().Lock);
    return S().PushBodies.isEmpty() ? QString() : S().PushBodies.last();
  }
  // One tick of a channel and, when it sent, the wait for its report.
  void PushTick() {
    // A tick that sends nothing leaves PushSending false and the wait ends at once. Not for use
    // after Hold: the send could not finish and the wait would fail.
    DM().NotifyQueues()->tmrAppNotifyTimer();
    ASSERT_TRUE(Serve([this] { return !Q().PushSending(); }));
  }
  void MailTick() {
    DM().NotifyQueues()->tmrMailNotifyTimer();
    ASSERT_TRUE(Serve([this] { return !Q().MailSending(); }));
  }
  void Hold() {
    std::lock_guard<std::mutex> Guard(S().Lock);
    S().Held = true;
  }
  // Both a push and an e-mail send may be parked, and notify_all lets them go together. Lock is
  // given up first, so the woken threads need not wait for it.
  void Release() {
    {
      std::lock_guard<std::mutex> Guard(S().Lock);
      S().Held = false;
    }
    S().Wake.notify_all();
  }
  // After true the worker is inside the sender, so the test can look at the state in the middle of
  // a send. The limit keeps a send that never starts from blocking the run.
  bool WaitForHeldSend() {
    std::unique_lock<std::mutex> Guard(S().Lock);
    return S().Wake.wait_for(Guard, std::chrono::seconds(10), [this] { return S().Waiting > 0; });
  }
  // Takes the names in the order of the body, the reverse of the order in which they were queued:
  // items A, B, C need Body({"C", "B", "A"}).
  static QString Body(const QStringList& ANewestFirst) {
    QStringList Parts;
    for (const QString& N : ANewestFirst) Parts << Item(N);
    return QStringLiteral("{\"userid\":\"max\",\"data\": [") + Parts.join(QLatin1Char(',')) + QStringLiteral("]}");
  }

  TQueueServices Services;
};

TEST_F(NotifyQueues, PushTickSendsOneBodyWhileItsTimerRestsAndLaterItemsGoNext) {
  Open();
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  ASSERT_TRUE(DM().NotifyQueues()->tmrAppNotify().isActive());
  EXPECT_EQ(DM().NotifyQueues()->tmrAppNotify().interval(), 5000);
  QueuePush({"A", "B", "C"});
  // Held before the tick; otherwise the send could be over before the checks on its running state.
  Hold();
  DM().NotifyQueues()->tmrAppNotifyTimer();
  ASSERT_TRUE(WaitForHeldSend());
  // The send is under way: the timer rests, the queue is empty for new items.
  EXPECT_FALSE(DM().NotifyQueues()->tmrAppNotify().isActive());
  EXPECT_TRUE(Q().PushSending());
  EXPECT_EQ(DM().AppNotifyList()->Count(), 0);
  // D arrives after the tick has taken its items, so it stays out of the running request and waits
  // for the next one.
  QueuePush({"D"});
  DM().NotifyQueues()->tmrAppNotifyTimer();  // a tick now sends nothing more
  Release();
  ASSERT_TRUE(Serve([this] { return !Q().PushSending(); }));
  EXPECT_EQ(PushSends(), 1);
  // One request although the tick came twice: the second found a send under way and left D in the
  // queue.
  EXPECT_EQ(LastBody(), Body({"C", "B", "A"}));
  EXPECT_TRUE(DM().NotifyQueues()->tmrAppNotify().isActive());
  EXPECT_EQ(PushQueue(), QStringList{Item("D")});
  PushTick();
  EXPECT_EQ(PushSends(), 2);
  EXPECT_EQ(LastBody(), Body({"D"}));
  EXPECT_EQ(DM().AppNotifyList()->Count(), 0);
  // An empty queue: no request.
  PushTick();
  EXPECT_EQ(PushSends(), 2);
}

TEST_F(NotifyQueues, TheTimersDriveTheSends) {
  Open();
  TNotifyQueueTimes Times;
  Times.MailIntervalMs = 20;
  Times.PushIntervalMs = 20;
  // Real timers do not follow the fake clock, so their intervals are cut to 20 ms; the normal ones
  // are 5 s for push and 30 s for e-mail.
  Q().SetTimes(Times);
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  DM().NotifyQueues()->SetMailStatus(true);
  // No events run between these calls, so the first shot of each timer finds its whole queue and
  // sends it in one request.
  QueuePush({"A", "B"});
  QueueMail(0, 3);
  QElapsedTimer Wait;
  Wait.start();
  while ((PushSends() < 1 || MailSends() < 1) && Wait.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Exactly one each: shots that meet an empty queue send nothing.
  ASSERT_EQ(PushSends(), 1);
  ASSERT_EQ(MailSends(), 1);
  QueuePush({"C"});
  Wait.restart();
  while (PushSends() < 2 && Wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(LastBody(), Body({"C"}));
  // Taken only now, because PushSends, MailSends and LastBody lock the same mutex themselves and
  // it is not recursive.
  std::lock_guard<std::mutex> Guard(S().Lock);
  EXPECT_EQ(S().PushBodies.first(), Body({"B", "A"}));
  EXPECT_EQ(S().MailBatches.first(), (QStringList{"Block 0", "Block 1", "Block 2"}));
}

TEST_F(NotifyQueues, AFailedSendKeepsItsItemsAtTheHeadBeforeNewerOnesAndWaitsItsPause) {
  const struct {
    const char* Name;
    bool Push;
    qint64 PauseMs;
  } Cases[] = {{"push", true, 10000}, {"e-mail", false, 60000}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenWithChannelOn(C.Push);
    // Fetched anew in each round, since OpenWithChannelOn replaces the data module and its timers.
    QTimer& Timer = C.Push ? DM().NotifyQueues()->tmrAppNotify() : DM().NotifyQueues()->tmrMailNotify();
    auto Queue = [&](int AIndex) { C.Push ? QueuePush({QString::number(AIndex)}) : QueueMail(AIndex, 1); };
    auto Tick = [&] { C.Push ? PushTick() : MailTick(); };
    auto Sends = [&] { return C.Push ? PushSends() : MailSends(); };
    auto Queued = [&] { return C.Push ? PushQueue() : MailQueue(); };
    auto Expected = [&](std::initializer_list<int> AIndexes) {
      QStringList Texts;
      for (int I : AIndexes) Texts << (C.Push ? Item(QString::number(I)) : QStringLiteral("Block %1").arg(I));
      return Texts;
    };
    Queue(0);
    Queue(1);
    (C.Push ? S().PushAnswers : S().MailAnswers) = {false};
    Hold();
    C.Push ? DM().NotifyQueues()->tmrAppNotifyTimer() : DM().NotifyQueues()->tmrMailNotifyTimer();
    ASSERT_TRUE(WaitForHeldSend());
    EXPECT_FALSE(Timer.isActive());
    Queue(2);  // arrives while the failing send runs
    Release();
    ASSERT_TRUE(Serve([&] { return !(C.Push ? Q().PushSending() : Q().MailSending()); }));
    // 0 and 1 left the queue with the failed send and return in front of 2, so the order of age
    // survives the failure.
    EXPECT_EQ(Queued(), Expected({0, 1, 2}));
    EXPECT_TRUE(Timer.isActive());
    // Tests the edge exactly: for push a tick after 9999 ms sends nothing, and one more
    // millisecond lets it through. The timer itself keeps running during the pause; the tick does
    // the holding back.
    Clock.Advance(C.PauseMs - 1);
    Tick();
    EXPECT_EQ(Sends(), 1);
    Clock.Advance(1);
    Tick();
    ASSERT_EQ(Sends(), 2);
    if (C.Push) {
      // The same three items in both channels, but a push body lists the newest first while an
      // e-mail batch keeps the queue's order.
      EXPECT_EQ(LastBody(), Body({"2", "1", "0"}));
    } else {
      std::lock_guard<std::mutex> Guard(S().Lock);
      EXPECT_EQ(S().MailBatches.last(), Expected({0, 1, 2}));
    }
    EXPECT_TRUE(Queued().isEmpty());
  }
}

TEST_F(NotifyQueues, RepeatedFailuresDoubleThePauseUpToItsCapAndASuccessEndsIt) {
  const struct {
    const char* Name;
    bool Push;
    // Each pause is twice the last until the cap: push would go from 160 to 320 s and stops at
    // 300, e-mail from 480 to 960 s and stops at 900.
    QList<qint64> PausesS;
  } Cases[] = {
      {"push", true, {10, 20, 40, 80, 160, 300, 300}},
      {"e-mail", false, {60, 120, 240, 480, 900, 900}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenWithChannelOn(C.Push);
    auto Tick = [&] { C.Push ? PushTick() : MailTick(); };
    auto Sends = [&] { return C.Push ? PushSends() : MailSends(); };
    if (C.Push) QueuePush({"A"});
    else QueueMail(0, 1);
    std::deque<bool>& Answers = C.Push ? S().PushAnswers : S().MailAnswers;
    // One refusal for each pause. For push the first tick uses the first of seven and the loop the
    // other six; the loop's last send finds the script empty and succeeds.
    Answers.assign(size_t(C.PausesS.size()), false);
    Tick();  // the first failure
    ASSERT_EQ(Sends(), 1);
    for (int I = 0; I < C.PausesS.size(); ++I) {
      const qint64 PauseMs = C.PausesS[I] * 1000;
      EXPECT_EQ((C.Push ? Q().PushRetry() : Q().MailRetry()).PauseMs(), PauseMs) << I;
      Clock.Advance(PauseMs - 1);
      Tick();
      EXPECT_EQ(Sends(), I + 1) << "sent inside pause " << I;
      Clock.Advance(1);
      Tick();
      EXPECT_EQ(Sends(), I + 2) << "not sent after pause " << I;
    }
    // The last send succeeded: nothing waits any more.
    EXPECT_EQ((C.Push ? Q().PushRetry() : Q().MailRetry()).PauseMs(), 0);
    if (C.Push) QueuePush({"B"});
    else QueueMail(1, 1);
    Tick();
    // For push that is 7 + 2 = 9 sends: eight up to the success and one for the new item, which
    // leaves without the clock moving because no pause is left.
    EXPECT_EQ(Sends(), int(C.PausesS.size()) + 2);
    EXPECT_EQ(C.Push ? DM().AppNotifyList()->Count() : DM().MailNotifyList()->Count(), 0);
  }
}

TEST_F(NotifyQueues, ABacklogLeavesInCappedRequestsOldestFirstWithoutLossOrRepeat) {
  Open();
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  QStringList Names;
  for (int I = 0; I < 600; ++I) Names << QString::number(I);
  QueuePush(Names);
  // The oldest hundred are refused twice, with pauses of 10 s and then 20 s, to show that repeated
  // returns to the queue neither lose nor reorder items.
  S().PushAnswers = {false, false};
  PushTick();
  Clock.Advance(10000);
  PushTick();
  EXPECT_EQ(PushSends(), 2);
  ASSERT_EQ(DM().AppNotifyList()->Count(), 600);
  EXPECT_EQ(DM().AppNotifyList()->First()->Data(), Item("0"));
  EXPECT_EQ(DM().AppNotifyList()->Last()->Data(), Item("599"));
  Clock.Advance(20000);
  // One tick more than the six requests needed for 600 items; the last finds nothing to send.
  for (int T = 0; T < 7; ++T) PushTick();
  QStringList Bodies;
  {
    std::lock_guard<std::mutex> Guard(S().Lock);
    // Leaves out the two refused requests, whose items are sent again in the third.
    Bodies = S().PushBodies.mid(2);
  }
  ASSERT_EQ(Bodies.size(), 6);
  const QRegularExpression Id(QStringLiteral("\"id\":\"(\\d+)\""));
  QList<int> Seen;
  for (int B = 0; B < Bodies.size(); ++B) {
    QList<int> InBody;
    // Collects the ids in the order of the body: the first runs from 99 down to 0, the last from
    // 599 down to 500.
    for (auto M = Id.globalMatch(Bodies[B]); M.hasNext();) InBody << M.next().captured(1).toInt();
    ASSERT_EQ(InBody.size(), 100) << B;
    // Each body: the next hundred in age, newest first.
    EXPECT_EQ(InBody.first(), 100 * B + 99) << B;
    EXPECT_EQ(InBody.last(), 100 * B) << B;
    Seen += InBody;
  }
  std::sort(Seen.begin(), Seen.end());
  QList<int> All;
  for (int I = 0; I < 600; ++I) All << I;
  // Comparing the sorted ids with 0 to 599 catches a lost item and a repeated one alike.
  EXPECT_EQ(Seen, All);
  EXPECT_EQ(DM().AppNotifyList()->Count(), 0);
}

TEST_F(NotifyQueues, EMailBlocksLeaveInMessagesOfAtMost200) {
  Open();
  DM().NotifyQueues()->SetMailStatus(true);
  // 250 blocks make one full message of 200 and one of 50, both oldest first; the third tick finds
  // the queue empty and sends nothing.
  QueueMail(0, 250);
  MailTick();
  MailTick();
  MailTick();
  std::lock_guard<std::mutex> Guard(S().Lock);
  ASSERT_EQ(S().MailBatches.size(), 2);
  EXPECT_EQ(S().MailBatches[0].size(), 200);
  EXPECT_EQ(S().MailBatches[0].first(), QStringLiteral("Block 0"));
  EXPECT_EQ(S().MailBatches[0].last(), QStringLiteral("Block 199"));
  EXPECT_EQ(S().MailBatches[1].size(), 50);
  EXPECT_EQ(S().MailBatches[1].first(), QStringLiteral("Block 200"));
  EXPECT_EQ(S().MailBatches[1].last(), QStringLiteral("Block 249"));
}

TEST_F(NotifyQueues, TheRelayGetsReceiverUserAndPassword) {
  Open(3, QStringLiteral("team@example.de"));
  // Supplies the password the relay must get; the receiver comes from the config file that Open
  // writes.
  DM().LoginOk(QStringLiteral("max"), QStringLiteral("geheim"));
  DM().NotifyQueues()->SetMailStatus(true);
  QueueMail(0, 1);
  MailTick();
  std::lock_guard<std::mutex> Guard(S().Lock);
  EXPECT_EQ(S().MailArguments, (QStringList{"team@example.de", "max", "geheim"}));
}

TEST_F(NotifyQueues, PushOffStopsItsTimerDropsNewItemsAndKeepsQueuedOnes) {
  Open();
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  QueuePush({"A", "B"});
  DM().NotifyQueues()->SetAppNotifyStatus(false);
  EXPECT_FALSE(DM().Session().EnableAppNotify());
  EXPECT_FALSE(DM().NotifyQueues()->tmrAppNotify().isActive());
  // Offered while push is off, so C is dropped for good; A and B were queued earlier and wait
  // until push is on again.
  QueuePush({"C"});
  EXPECT_EQ(PushQueue(), (QStringList{Item("A"), Item("B")}));
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  EXPECT_TRUE(DM().NotifyQueues()->tmrAppNotify().isActive());
  PushTick();
  EXPECT_EQ(PushSends(), 1);
  EXPECT_EQ(LastBody(), Body({"B", "A"}));
}

TEST_F(NotifyQueues, PushSwitchedOffDuringAFailedSendKeepsTheItemsAndTheTimerOff) {
  Open();
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  QueuePush({"A"});
  S().PushAnswers = {false};
  Hold();
  DM().NotifyQueues()->tmrAppNotifyTimer();
  ASSERT_TRUE(WaitForHeldSend());
  // The end of a send normally starts the timer again, and here it must not, since push went off
  // in the meantime. The refused item returns to the queue all the same: being off drops new
  // items, not returning ones.
  DM().NotifyQueues()->SetAppNotifyStatus(false);
  Release();
  ASSERT_TRUE(Serve([this] { return !Q().PushSending(); }));
  EXPECT_FALSE(DM().NotifyQueues()->tmrAppNotify().isActive());
  EXPECT_EQ(PushQueue(), QStringList{Item("A")});
}

TEST_F(NotifyQueues, MailIntervalSixSendsAtMostOncePerMinute) {
  // With interval 6 a tick 30.5 s after the last send is held back, while the next test shows that
  // 45 s are enough. As the timer ticks every 30 s, every second tick sends, one message a minute.
  // Intervals 3 and 0 send at each of these ticks.
  const struct {
    int Interval;
    QList<int> SendsAfterTicks;  // at t0, t0 + 30.5 s, t0 + 60.5 s
  } Cases[] = {{6, {1, 1, 2}}, {3, {1, 2, 3}}, {0, {1, 2, 3}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Interval);
    if (FDM) Destroy();
    // The records outlive the module, so they are emptied for the counts to start at zero in each
    // round.
    S().MailBatches.clear();
    Open(C.Interval);
    DM().NotifyQueues()->SetMailStatus(true);
    // The first tick after creation: more than 30 s after the creation.
    Clock.Advance(31000);
    const qint64 Steps[] = {0, 30500, 30000};  // t0 (the task ends at once), t0 + 30.5 s, t0 + 60.5 s
    for (int T = 0; T < 3; ++T) {
      Clock.Advance(Steps[T]);
      // A fresh block before each tick, so a tick without a send can be due only to the interval
      // and not to an empty queue.
      QueueMail(T, 1);
      MailTick();
      EXPECT_EQ(MailSends(), C.SendsAfterTicks[T]) << T;
    }
  }
}

TEST_F(NotifyQueues, AnEmptyMailTickLeavesTheLastSendTime) {
  Open(6);
  DM().NotifyQueues()->SetMailStatus(true);
  Clock.Advance(31000);
  QueueMail(0, 1);
  MailTick();
  ASSERT_EQ(MailSends(), 1);
  Clock.Advance(45000);
  MailTick();  // empty: the last send stays at t0
  QueueMail(1, 1);
  MailTick();  // 45 s after t0
  // Had the empty tick counted as a send, this block would have been held back, as no time has
  // passed since then.
  EXPECT_EQ(MailSends(), 2);
}

TEST_F(NotifyQueues, MailSwitchNeedsAReceiver) {
  const struct {
    const char* Name;
    QString Receiver;
    bool On;
  } Cases[] = {{"no receiver", QString(), false}, {"receiver", QStringLiteral("haendler@example.de"), true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (FDM) Destroy();
    // The dialog records go on through the rounds, so each round compares with the count it
    // started from.
    const int Shown = Dialogs.Shown().size();
    // Queued before the switch is used, because the missing receiver brings up a warning that
    // needs an answer.
    if (!C.On) Dialogs.QueueAnswer(TDialogButton::Ok);
    Open(3, C.Receiver);
    DM().NotifyQueues()->SetMailStatus(true);
    // Without a receiver the request to switch on has no effect: neither the session's flag nor
    // the timer changes to on.
    EXPECT_EQ(DM().Session().EnableMails(), C.On);
    EXPECT_EQ(DM().NotifyQueues()->tmrMailNotify().isActive(), C.On);
    EXPECT_EQ(DM().NotifyQueues()->tmrMailNotify().interval(), 30000);
    ASSERT_EQ(Dialogs.Shown().size(), Shown + (C.On ? 0 : 1));
    if (!C.On) {
      EXPECT_EQ(Dialogs.Shown().last().Kind, TDialogKind::Warning);
      EXPECT_EQ(Dialogs.Shown().last().Text, NoReceiverText());
      EXPECT_EQ(Dialogs.Shown().last().Buttons, TDialogButtons(TDialogButton::Ok));
      QCoreApplication::processEvents();  // the fake's answer arrives
    }
    DM().NotifyQueues()->SetMailStatus(false);
    EXPECT_FALSE(DM().Session().EnableMails());
    EXPECT_FALSE(DM().NotifyQueues()->tmrMailNotify().isActive());
  }
}

TEST_F(NotifyQueues, SendsUnderWayAtShutDownEndWithTheDataModule) {
  Open();
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  DM().NotifyQueues()->SetMailStatus(true);
  QueuePush({"A"});
  QueueMail(0, 1);
  S().PushAnswers = {false};
  S().MailAnswers = {false};
  Hold();
  DM().NotifyQueues()->tmrAppNotifyTimer();
  DM().NotifyQueues()->tmrMailNotifyTimer();
  {
    std::unique_lock<std::mutex> Guard(S().Lock);
    // WaitForHeldSend would be content with one send; here both must be parked at the same time
    // before the shut-down starts.
    ASSERT_TRUE(S().Wake.wait_for(Guard, std::chrono::seconds(10), [this] { return S().Waiting == 2; }));
  }
  // The shut-down waits for both sends; their late failures are dropped.
  std::thread Releaser([this] {
    // The release has to come from another thread, because Destroy blocks this one until both
    // sends have ended. The delay lets Destroy begin its wait while they are still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Release();
  });
  Destroy();
  // Joined before the checks and before the thread object goes, since destroying a joinable
  // std::thread ends the program.
  Releaser.join();
  EXPECT_EQ(DMMain(), nullptr);
  // Still one send each: after the late refusals nothing is sent again.
  EXPECT_EQ(PushSends(), 1);
  EXPECT_EQ(MailSends(), 1);
}

TEST_F(NotifyQueues, TheNullSendersTakeEverything) {
  // Set before Open, so that the module is created without the fake services and falls back to its
  // own.
  ServicesSeam = nullptr;  // the data module's own null services
  Open();
  DM().NotifyQueues()->SetAppNotifyStatus(true);
  DM().NotifyQueues()->SetMailStatus(true);
  QueuePush({"A"});
  QueueMail(0, 1);
  PushTick();
  MailTick();
  EXPECT_EQ(DM().AppNotifyList()->Count(), 0);
  EXPECT_EQ(DM().MailNotifyList()->Count(), 0);
  // The null senders answer as if each send went through, so the queues empty and no pause starts.
  EXPECT_EQ(Q().PushRetry().Failures(), 0);
  EXPECT_EQ(Q().MailRetry().Failures(), 0);
}

// ---------------------------------------------------------------------------
// The bound of both queues while their service refuses

class QueueBounds : public NotifyQueues {
protected:
  // The text of item AId, exactly ALength characters long when ALength is
  // more than its own part (padded with "x").
  static QString Text(bool APush, int AId, int ALength) {
    const QString Own = APush ? QStringLiteral("{\"id\":\"%1\",\"p\":\"").arg(AId) : QStringLiteral("Block %1\n").arg(AId);
    const QString End = APush ? QStringLiteral("\"}") : QString();
    // Push item 5 with length 20 has 15 characters before and 2 after the padding, so 3 are added.
    // Length 0 gives a negative number, which becomes 0 and leaves the text short.
    const int Pad = std::max(0, ALength - int(Own.size() + End.size()));
    return Own + QString(Pad, QLatin1Char('x')) + End;
  }
  void Queue(bool APush, int AFrom, int ACount, int ALength) {
    for (int I = AFrom; I < AFrom + ACount; ++I) {
      if (APush) DM().UMAPP_NOTIFY_ADD(std::make_unique<TKTVAppNotifyDataset>(Text(true, I, ALength), sePKW));
      else DM().UMEMAIL_NOTIFY_ADD(std::make_unique<TEMailNotifyDataset>(Text(false, I, ALength)));
    }
  }
  // The ids of the queued items, oldest first.
  QList<int> QueuedIds(bool APush) {
    QList<int> Ids;
    // Anchored at the start, and the newline after a block's number marks its end, so the padding
    // cannot become part of an id.
    const QRegularExpression Id(APush ? QStringLiteral("^\\{\"id\":\"(\\d+)\"") : QStringLiteral("^Block (\\d+)\\n"));
    for (const QString& T : APush ? PushQueue() : MailQueue()) Ids << Id.match(T).captured(1).toInt();
    return Ids;
  }
  // The ids of the items of every request from the AFirst-th on, in the
  // order of their age (a push body lists its items newest first).
  QList<int> SentIds(bool APush, int AFirst) {
    QList<int> Ids;
    std::lock_guard<std::mutex> Guard(S().Lock);
    if (APush) {
      // The opening brace belongs to the pattern, so the body's own {"userid" is not taken for an
      // item.
      const QRegularExpression Id(QStringLiteral("\\{\"id\":\"(\\d+)\""));
      for (const QString& B : S().PushBodies.mid(AFirst)) {
        QList<int> InBody;
        // Prepending turns the newest-first order of each body round, so ids of several requests
        // join up in order of age.
        for (auto M = Id.globalMatch(B); M.hasNext();) InBody.prepend(M.next().captured(1).toInt());
        Ids += InBody;
      }
    } else {
      const QRegularExpression Id(QStringLiteral("^Block (\\d+)\\n"));
      for (const QStringList& Batch : S().MailBatches.mid(AFirst))
        for (const QString& T : Batch) Ids << Id.match(T).captured(1).toInt();
    }
    return Ids;
  }
  // Half open, ATo is left out: Range(200, 1200) holds 1000 ids.
  static QList<int> Range(int AFrom, int ATo) {
    QList<int> R;
    for (int I = AFrom; I < ATo; ++I) R << I;
    return R;
  }
  static bool Logged(const QStringList& ALines, const QString& AStart) {
    return std::any_of(ALines.begin(), ALines.end(), [&](const QString& L) { return L.startsWith(AStart); });
  }
};

TEST_F(QueueBounds, WhileSendsFailOnlyTheNewestStayAndTheyLeaveOldestFirstOnceTheServiceTakesThem) {
  // 1000 items at most, and at most 10 MiB of text: twenty items of
  // 256 Ki characters (two bytes each) fill it exactly.
  const struct {
    // Short items reach the count limit: 1200 lose 200, and 50 more push out another 50. Long ones
    // reach the size limit: 25 items of 512 KiB are 12.5 MiB, so 5 go, and 3 later ones push out
    // 3.
    const char* Name;
    bool Push;
    int Length;   // characters per item; 0: short items
    int First;    // queued before the first (failing) send
    int More;     // queued during the pause after it
    int Kept;     // what the bound leaves
  } Cases[] = {
      {"push, count", true, 0, 1200, 50, 1000},
      {"push, bytes", true, 256 * 1024, 25, 3, 20},
      {"e-mail, count", false, 0, 1200, 50, 1000},
      {"e-mail, bytes", false, 256 * 1024, 25, 3, 20},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenWithChannelOn(C.Push);
    const QString Channel = C.Push ? QStringLiteral("Push") : QStringLiteral("E-mail");
    const qint64 PauseMs = C.Push ? 10000 : 60000;
    auto Tick = [&] { C.Push ? PushTick() : MailTick(); };
    auto Sends = [&] { return C.Push ? PushSends() : MailSends(); };
    TWarningCapture Log;
    (C.Push ? S().PushAnswers : S().MailAnswers) = {false};

    Queue(C.Push, 0, C.First, C.Length);
    Tick();  // the relay refuses
    ASSERT_EQ(Sends(), 1);
    // The oldest are the ones given up: for the short items 0 to 199 go and 200 to 1199 stay,
    // counting those that came back from the refused request.
    EXPECT_EQ(QueuedIds(C.Push), Range(C.First - C.Kept, C.First));
    EXPECT_TRUE(Logged(Log.Taken(), Channel + QStringLiteral(" queue: dropped the %1 oldest items").arg(C.First - C.Kept)))
        << Log.Taken().join(QLatin1Char('\n')).toStdString();

    // More arrive while the channel waits to try again: the next tick keeps
    // the bound, and sends nothing yet.
    Clock.Advance(1000);
    Queue(C.Push, C.First, C.More, C.Length);
    Tick();
    EXPECT_EQ(Sends(), 1);
    const int Total = C.First + C.More;
    // The bound holds during the pause too: the short items are now 250 to 1249, although this
    // tick sent nothing.
    EXPECT_EQ(QueuedIds(C.Push), Range(Total - C.Kept, Total));
    EXPECT_TRUE(Logged(Log.Taken(), Channel + QStringLiteral(" queue: dropped the %1 oldest items").arg(C.More)))
        << Log.Taken().join(QLatin1Char('\n')).toStdString();

    // The service takes requests again: the kept items leave, oldest first,
    // none lost, none twice.
    Clock.Advance(PauseMs);
    // The limit of 20 ticks ends the loop should the queue never empty. 1000 short items need 10
    // push requests of 100 or 5 messages of 200.
    for (int T = 0; T < 20 && !(C.Push ? PushQueue() : MailQueue()).isEmpty(); ++T) Tick();
    EXPECT_TRUE((C.Push ? PushQueue() : MailQueue()).isEmpty());
    // Starts at request 1 to leave out the refused one, whose surviving items are sent again
    // later.
    EXPECT_EQ(SentIds(C.Push, 1), Range(Total - C.Kept, Total));
  }
}

TEST_F(QueueBounds, TheSwitchTipSaysNothingGoesOutWhileSendsFailUntilOneGoesThrough) {
  const struct {
    const char* Name;
    bool Push;
    int Item;  // the switch's toolbar item
    TNotifySwitch Switch;
    qint64 PauseMs;
  } Cases[] = {{"push", true, 7, nsAppNotify, 10000}, {"e-mail", false, 8, nsEMail, 60000}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenWithChannelOn(C.Push);
    // Drops the calls made while the module was opened and those of the round before, so Tips()
    // starts empty.
    Shell.ClearCalls();
    auto Tick = [&] { C.Push ? PushTick() : MailTick(); };
    auto Failing = [&] { return C.Push ? Q().PushFailing() : Q().MailFailing(); };
    auto Tips = [&] {
      QStringList Lines;
      for (const QString& L : Shell.Calls())
        if (L.startsWith(QLatin1String("SetToolbarTip("))) Lines << L;
      return Lines;
    };
    // An empty text would make the checks below worthless, since a tip that is not set is empty as
    // well.
    ASSERT_FALSE(NotifyFailingTip(C.Switch).isEmpty());
    // A send that goes through says nothing.
    Queue(C.Push, 0, 1, 0);
    Tick();
    EXPECT_TRUE(Tips().isEmpty());
    // The first failure puts the tip up, a second one leaves it.
    (C.Push ? S().PushAnswers : S().MailAnswers) = {false, false};
    Queue(C.Push, 1, 1, 0);
    Tick();
    EXPECT_TRUE(Failing());
    EXPECT_EQ(Shell.ToolbarTip(C.Item), NotifyFailingTip(C.Switch));
    Clock.Advance(C.PauseMs);
    Tick();
    EXPECT_TRUE(Failing());
    // Still a single call after two failures: the tip is set when the channel starts failing, not
    // at each refusal.
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("SetToolbarTip(%1, %2)").arg(C.Item).arg(NotifyFailingTip(C.Switch))});
    // The next send that goes through takes it back.
    Clock.Advance(2 * C.PauseMs);
    // The second failure has doubled the pause, so twice PauseMs had to pass, 20 s for push and
    // 120 s for e-mail, before this tick could send.
    Tick();
    EXPECT_FALSE(Failing());
    EXPECT_EQ(Shell.ToolbarTip(C.Item), QString());
    EXPECT_EQ(Tips(), (QStringList{QStringLiteral("SetToolbarTip(%1, %2)").arg(C.Item).arg(NotifyFailingTip(C.Switch)),
                                   QStringLiteral("SetToolbarTip(%1, )").arg(C.Item)}));
    // Item 0 went through at once; item 1 was refused twice and taken the third time, so it
    // appears in three requests.
    EXPECT_EQ(SentIds(C.Push, 0), (QList<int>{0, 1, 1, 1}));
  }
}

}  // namespace
