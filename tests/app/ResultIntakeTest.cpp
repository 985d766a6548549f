// The result intake on a real data module: a temporary main database, the
// data module's list models, the fake clock, a recording sound player,
// recording alerts and a fake picture download. Batches are handed over as
// the result threads hand them over and then handled by the intake's timer
// slices (the tests run the event loop until no job is left).

#include "DataModuleFixture.h"
#include "app/KTV.App.NotifyQueues.h"
#include "app/KTV.App.ResultIntake.h"
#include "storage/KTV.Database.WalCheckpoint.h"
#include "components/base/KTV.DataList.Model.h"
#include "storage/KTV.Data.Properties.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.VehicleTypes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <sqlite3.h>

namespace {

// FPlayed is touched only under FLock, so a sound may be started from another thread while the
// test reads the list.
class TRecordingPlayer final : public ISoundPlayer {
public:
  void Play(const QString& AFileName) override {
    std::lock_guard<std::mutex> Guard(FLock);
    FPlayed << AFileName;
  }
  // Returns a copy made under the lock, so a test can compare it or take its last entry without
  // holding the lock.
  QStringList Played() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FPlayed;
  }

private:
  mutable std::mutex FLock;
  QStringList FPlayed;
};

class TRecordingAlerts final : public IAlerts {
public:
  void ShowAlert(const TDataEntry& AEntry) override {
    // The id is cleared before the throw, which makes the failure a single shot. The throw also
    // comes before the append, so the failing ad is missing from Alerts.
    if (ThrowOnIntID == AEntry.IntID) {
      ThrowOnIntID.clear();
      throw std::runtime_error("alert failed");
    }
    Alerts << AEntry.IntID;
  }
  // Keeps the row's address, not a copy, so that a test can check that the very row in the list
  // was passed. The pointer is good only while that row exists.
  void DirectCall(TKTVDataEntry& ARow) override { Calls << &ARow; }
  // Joins text and kind with a bar so that one string comparison checks both: a full-list notice
  // of kind 2 reads "Die Fahrzeuglisten sind voll.|2".
  void ShowInternNotification(const QString& AText, int AKind) override {
    Notices << QStringLiteral("%1|%2").arg(AText).arg(AKind);
  }

  QStringList Alerts;
  QList<TKTVDataEntry*> Calls;
  QStringList Notices;
  // ShowAlert throws once for the ad with this listing id.
  QString ThrowOnIntID;
};

// The picture download: records the addresses and answers the bytes set for
// them; while held, every download waits until it is released.
class TFakeFetcher final : public IPictureFetcher {
public:
  // State shared by the test and the fetchers. CreatePictureFetcher makes a new fetcher at every
  // call, so the records must live outside the fetcher, and the shared pointer keeps them alive
  // for whichever side finishes last.
  struct TState {
    std::mutex Lock;
    std::condition_variable Wake;
    QStringList URLs;
    QHash<QString, QByteArray> Replies;
    bool Held = false;
    int Waiting = 0;
    int Done = 0;
  };
  explicit TFakeFetcher(std::shared_ptr<TState> AState) : FState(std::move(AState)) {}
  // Counts a download in three steps: the address is noted at the start, Waiting is raised while
  // it is held, and Done rises after the release. The wait gives up the lock, so the test can read
  // the state or clear Held meanwhile; after clearing it the test must call notify_all. An address
  // without a set reply gets empty bytes.
  QByteArray Fetch(const QString& AURL, bool, const TKTVProxySetting&) override {
    std::unique_lock<std::mutex> Guard(FState->Lock);
    FState->URLs << AURL;
    ++FState->Waiting;
    // When nothing is held the wait returns at once with the lock still taken, so others see
    // Waiting above 0 only while downloads are really held.
    FState->Wake.wait(Guard, [this] { return !FState->Held; });
    --FState->Waiting;
    ++FState->Done;
    return FState->Replies.value(AURL);
  }

private:
  std::shared_ptr<TState> FState;
};

// Replaces only the mail items and the picture download; the other services come from the null
// implementation. Fetches is public because the tests set replies and hold downloads through it.
class TIntakeServices final : public IOnlineServices {
public:
  std::shared_ptr<TFakeFetcher::TState> Fetches = std::make_shared<TFakeFetcher::TState>();

  std::unique_ptr<IPriceRankingPoller> CreatePriceRanking(IOfferTables& ATables) override {
    return FNull.CreatePriceRanking(ATables);
  }
  std::unique_ptr<ITopOffersPoller> CreateTopOffers(IOfferTables& ATables) override { return FNull.CreateTopOffers(ATables); }
  std::unique_ptr<IPushClient> CreatePushClient() override { return FNull.CreatePushClient(); }
  std::unique_ptr<IAccountServer> CreateAccountServer(TServiceJobs& AJobs) override { return FNull.CreateAccountServer(AJobs); }
  std::unique_ptr<IPluginLoader> CreatePluginLoader() override { return FNull.CreatePluginLoader(); }
  std::unique_ptr<IUpdateHandler> CreateUpdateHandler(TServiceJobs& AJobs) override { return FNull.CreateUpdateHandler(AJobs); }
  // Puts the listing id into the text, so that a test can tell from the queued mail which ad it
  // belongs to, such as "Mail m0".
  std::unique_ptr<TEMailNotifyDataset> NewMailDataset(TDataEntry& AEntry) override {
    return std::make_unique<TEMailNotifyDataset>(QStringLiteral("Mail ") + AEntry.IntID);
  }
  std::unique_ptr<IPictureFetcher> CreatePictureFetcher() override { return std::make_unique<TFakeFetcher>(Fetches); }

private:
  TNullOnlineServices FNull;
};

// What a test wants to say about one ad. The defaults describe an ordinary ad: a label that is no
// placeholder and no picture address.
struct TAdSpec {
  QString IntID;
  int ServerID = 0;
  QString Label = QStringLiteral("BMW 320d");
  QString PicURL;
  TDataThreadNotify Notify;
};

TAdSpec Car(const QString& AIntID, int AServerID) {
  TAdSpec S;
  S.IntID = AIntID;
  S.ServerID = AServerID;
  return S;
}

// Builds a batch in the order of AAds. The order matters to the tests, because the intake works
// from the front and puts each ad on top, so the last one ends up first in the list.
std::unique_ptr<_TObjectlist<TParserData>> MakeBatch(TSearchEntryType AType, const QList<TAdSpec>& AAds) {
  auto Batch = std::make_unique<_TObjectlist<TParserData>>();
  for (const TAdSpec& S : AAds) {
    // The visitor hands in the traits of AType, and their TData is the concrete class created
    // here. The ad thus has the data class that belongs to its vehicle type, though the caller
    // sees only TDataEntry.
    std::unique_ptr<TDataEntry> Ad = VisitVehicleType(AType, [](auto ATraits) -> std::unique_ptr<TDataEntry> {
      return std::make_unique<typename decltype(ATraits)::TData>();
    });
    Ad->IntID = S.IntID;
    Ad->ID = S.ServerID;
    Ad->CarLabel = S.Label;
    Ad->PicURL = S.PicURL;
    TDataThreadNotify N = S.Notify;
    // The batch's type wins over whatever the spec's Notify holds, so a spec can be used for any
    // vehicle type without setting it there.
    N.VehicleType = AType;
    Batch->Add(std::make_unique<TParserData>(std::move(Ad), N));
  }
  return Batch;
}

// Numbers listing ids and server ids together: Cars("a", 600) gives a0 to a599 with the server ids
// 1000 to 1599. Batches that must not share server ids need their own first number.
QList<TAdSpec> Cars(const QString& APrefix, int ACount, int AFirstServerID = 1000) {
  QList<TAdSpec> Ads;
  for (int I = 0; I < ACount; ++I) Ads << Car(APrefix + QString::number(I), AFirstServerID + I);
  return Ads;
}

// Common ground of the intake tests: sets up the files and the fakes before the data module is
// created, and offers the helpers that hand batches over, run the event loop and read lists and
// markers back.
class ResultIntakeBase : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    // The language file must exist before Create(). Text 120 is the count label with its number
    // for %s, and 121 is the notice of the list limit; the tests compare both literally.
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() +
                   QStringLiteral("\n1=Angemeldet.\n120=%s Fahrzeuge\n121=Die Fahrzeuglisten sind voll.\n"))
                      .toUtf8());
    WriteTestFile(ResourcesDir() + QStringLiteral("/Sounds/Alert.mp3"), QByteArray(64, 'm'));
    // The fixture keeps its own reference to the player, so the tests can still read what was
    // played after handing it to the platform services.
    Player = std::make_shared<TRecordingPlayer>();
    TPlatformServices::SetSoundPlayer(Player);
    ServicesSeam = &Services;
    AlertsSeam = &Alerts;
    // Last chance for a derived fixture to change files or seams, since the data module is created
    // right after it.
    BeforeCreate();
    Create();
    // Past the sound window that starts with the data module.
    Clock.Advance(5000);
  }
  void TearDown() override {
    // The flag belongs to the process, not to the fixture. A test that leaves it set would
    // otherwise make the intake of the next test refuse its batches.
    KTV::Process::ApplicationTerminated = false;
    TDataModuleTest::TearDown();
  }

  virtual void BeforeCreate() {}
  TProperties& P() { return DM().CurrentPropertiesRef(); }
  TResultIntake& Intake() { return *DM().Intake(); }
  // The vehicle lists are indexed by the number of the entry type, so each type has its own list.
  TKTVDataListModel& Vehicles(TSearchEntryType AType) { return *DM().ListModels().List(lgVehicles, int(AType)); }

  // Hands a batch over as a result thread does and frees it at once: the
  // intake must keep nothing of it.
  void HandOver(TSearchEntryType AType, const QList<TAdSpec>& AAds) {
    std::unique_ptr<_TObjectlist<TParserData>> Batch = MakeBatch(AType, AAds);
    // The batch goes over by reference and dies when this method returns, before the event loop
    // runs a slice. A later read of the batch's own objects would therefore be a read of freed
    // memory.
    DM().UMNEW_DATA_ENTRY(*Batch);
  }
  // Runs the event loop (the intake's timer, the inbox) until no job is left.
  void Settle() {
    // The time limit turns a stuck job into a failed test instead of an endless loop.
    QElapsedTimer T;
    T.start();
    while (Intake().PendingJobs() > 0 && T.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A failed ASSERT in a helper leaves only the helper: the test is marked as failed but goes on
    // with its next line.
    ASSERT_EQ(Intake().PendingJobs(), 0);
  }
  void Take(TSearchEntryType AType, const QList<TAdSpec>& AAds) {
    HandOver(AType, AAds);
    Settle();
  }
  // Listing ids from the top row down, which is the reverse of the order in which the ads were
  // taken in.
  static QStringList IntIDs(const TKTVDataListModel& AList) {
    QStringList R;
    for (int I = 0; I < AList.Items().Count(); ++I) R << AList.Items()[I]->TagObject()->CarsData()->IntID;
    return R;
  }
  // The reference points into the row itself and is good only until the row is deleted or the list
  // is cleared.
  static TDataEntry& AdAt(const TKTVDataListModel& AList, int AIndex) {
    return *AList.Items()[AIndex]->TagObject()->CarsData();
  }
  // The marker rows of a listing id.
  QStringList Markers(const QString& AIntID, TSearchEntryType AType = sePKW) {
    QStringList Ids;
    // A table name cannot be bound as a parameter, so it is put into the text from the type table;
    // the listing id is bound. One id can have several rows, because with the filter off an ad is
    // marked again.
    DM().DBHandling()->DB->GetResultsAsStrings(
        QStringLiteral("SELECT \"ID\" FROM \"%1\" WHERE \"IntID\" = ?").arg(QLatin1String(VehicleTypeInfos[AType].DataTable)),
        Ids, {AIntID});
    return Ids;
  }
  // Fills a list directly, past the intake: no markers are written, no sounds or alerts follow and
  // the list limit is not asked. New rows go on top, so Fill(2, "old") leaves old1 above old0.
  static void Fill(TKTVDataListModel& AList, int ACount, const QString& APrefix) {
    for (int I = 0; I < ACount; ++I) {
      std::unique_ptr<TDataEntry> Ad = VisitVehicleType(AList.DataType(), [](auto ATraits) -> std::unique_ptr<TDataEntry> {
        return std::make_unique<typename decltype(ATraits)::TData>();
      });
      Ad->IntID = APrefix + QString::number(I);
      Ad->ID = I + 1;
      AList.AddDataEntry(std::move(Ad), dmCars, true);
    }
  }
  // Runs the event loop until the predicate holds. The predicate is evaluated once more after the
  // loop, so it must stay true once it has become true.
  void ServeUntil(const std::function<bool()>& APredicate) {
    QElapsedTimer T;
    T.start();
    while (!APredicate() && T.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(APredicate());
  }

  std::shared_ptr<TRecordingPlayer> Player;
  TRecordingAlerts Alerts;
  TIntakeServices Services;
};

class ResultIntake : public ResultIntakeBase {};

TEST_F(ResultIntake, ABatchLandsAtTheTopLastItemFirstWithMarkerIdsAndServerIds) {
  Fill(Vehicles(sePKW), 2, QStringLiteral("old"));
  Take(sePKW, {Car(QStringLiteral("a"), 501), Car(QStringLiteral("b"), 502), Car(QStringLiteral("c"), 503)});
  TKTVDataListModel& L = Vehicles(sePKW);
  ASSERT_EQ(IntIDs(L), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"),
                                    QStringLiteral("old1"), QStringLiteral("old0")}));
  for (int I = 0; I < 3; ++I) {
    const TDataEntry& Ad = AdAt(L, I);
    SCOPED_TRACE(Ad.IntID.toStdString());
    // Row 0 is c with the server id 503 and row 2 is a with 501, hence 503 - I. The server's id
    // moves to RankedID, because ID takes the number of the marker row.
    EXPECT_EQ(Ad.RankedID, 503 - I);
    const QStringList Ids = Markers(Ad.IntID);
    ASSERT_EQ(Ids.size(), 1);
    EXPECT_EQ(Ad.ID, Ids[0].toInt());
    // The server ids lie far above the first row numbers of a fresh database, so a mix-up of the
    // two ids would show here.
    EXPECT_NE(Ad.ID, Ad.RankedID);
  }
  // Each marker row is new, in batch order.
  EXPECT_LT(AdAt(L, 2).ID, AdAt(L, 1).ID);
  EXPECT_LT(AdAt(L, 1).ID, AdAt(L, 0).ID);
  // Other types' lists stay empty; a trailer batch goes to the trailer list.
  Take(seTrailer, {Car(QStringLiteral("t"), 7)});
  EXPECT_EQ(IntIDs(Vehicles(seTrailer)), QStringList{QStringLiteral("t")});
  EXPECT_EQ(Markers(QStringLiteral("t"), seTrailer).size(), 1);
  EXPECT_EQ(Markers(QStringLiteral("t"), sePKW).size(), 0);
  EXPECT_EQ(Vehicles(seTumbril).RowCount(), 0);
}

TEST_F(ResultIntake, TheDuplicateFilterDropsKnownAdsOnlyWhenItIsOn) {
  // MarkersOfKnown counts the marker the test writes itself through AddIntID. With the filter on
  // it stays the only one; with the filter off the ad is listed and marked a second time.
  struct TCase {
    bool Filter;
    bool KnownListed;
    int MarkersOfKnown;
  };
  const TCase Cases[] = {{true, false, 1}, {false, true, 2}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Filter);
    Vehicles(sePKW).ClearAll();
    // ClearAll empties the list but not the database, so each case needs listing ids that the case
    // before it has not marked.
    const QString Known = QStringLiteral("known-%1").arg(C.Filter);
    const QString New = QStringLiteral("new-%1").arg(C.Filter);
    int Id = 0;
    ASSERT_TRUE(DM().DBHandling()->AddIntID(Known, Id, sePKW));
    P().EnableDuplicateFilter = C.Filter;
    Take(sePKW, {Car(Known, 1), Car(New, 2)});
    EXPECT_EQ(IntIDs(Vehicles(sePKW)), (C.KnownListed ? QStringList{New, Known} : QStringList{New}));
    EXPECT_EQ(Markers(Known).size(), C.MarkersOfKnown);
    EXPECT_EQ(Markers(New).size(), 1);
  }
}

// The placeholder label is matched with its capital letters: "ihre fahrzeugsuche" counts as an
// ordinary label and is listed.
TEST_F(ResultIntake, PlaceholderLabelsAreMarkedSeenButNeverListed) {
  TAdSpec Placeholder = Car(QStringLiteral("p"), 1);
  Placeholder.Label = QStringLiteral("Ihre Fahrzeugsuche bei uns");
  TAdSpec Lower = Car(QStringLiteral("l"), 2);
  Lower.Label = QStringLiteral("ihre fahrzeugsuche");
  Take(sePKW, {Placeholder, Lower});
  EXPECT_EQ(IntIDs(Vehicles(sePKW)), QStringList{QStringLiteral("l")});
  EXPECT_EQ(Markers(QStringLiteral("p")).size(), 1);
  // Seen: with the filter on it stays away.
  P().EnableDuplicateFilter = true;
  // This copy of p carries the ordinary default label, so only its marker can keep it out of the
  // list.
  Take(sePKW, {Car(QStringLiteral("p"), 1)});
  EXPECT_EQ(IntIDs(Vehicles(sePKW)), QStringList{QStringLiteral("l")});
}

// The limit counts the vehicle lists together, not each list by itself: 200 trailers and 49 cars
// make 249 of 250, which leaves room for exactly one more ad.
TEST_F(ResultIntake, TheListLimitDropsTheRestUnmarkedAndShowsItsNoticeAtMostEveryFiveMinutes) {
  P().SetMaxCars(250);
  ASSERT_EQ(P().MaxCars(), 250);
  P().EnableDuplicateFilter = true;
  Fill(Vehicles(seTrailer), 200, QStringLiteral("tr"));
  Fill(Vehicles(sePKW), 49, QStringLiteral("car"));
  // With a current list set, a complete batch would redraw the count label. The checks for zero
  // calls below thus show that a batch cut short by the limit leaves the label alone.
  DM().ListModels().SetCarsActiveList(&Vehicles(sePKW));
  const QString Notice = QStringLiteral("Die Fahrzeuglisten sind voll.|2");

  Take(sePKW, {Car(QStringLiteral("x0"), 1), Car(QStringLiteral("x1"), 2), Car(QStringLiteral("x2"), 3)});
  EXPECT_EQ(Vehicles(sePKW).RowCount(), 50);
  // The batch is worked off from its front, so x0 gets the last free place and x1 and x2 are
  // dropped.
  EXPECT_EQ(IntIDs(Vehicles(sePKW)).first(), QStringLiteral("x0"));
  // The dropped ads are still new: no marker.
  EXPECT_EQ(Markers(QStringLiteral("x0")).size(), 1);
  EXPECT_EQ(Markers(QStringLiteral("x1")).size(), 0);
  EXPECT_EQ(Markers(QStringLiteral("x2")).size(), 0);
  EXPECT_EQ(Alerts.Notices, QStringList{Notice});
  EXPECT_EQ(Shell.CallCount(QStringLiteral("SetCarsCountLabel")), 0);

  // 299 seconds after the first notice the limit is met again, but the five minutes are not over,
  // so no second notice appears.
  Clock.Advance(299000);
  Take(sePKW, {Car(QStringLiteral("x1"), 2)});
  EXPECT_EQ(Alerts.Notices.size(), 1);
  EXPECT_EQ(Markers(QStringLiteral("x1")).size(), 0);

  // Now 301 seconds after the first notice. That it shows again proves that the suppressed notice
  // at 299 seconds did not start the five minutes anew.
  Clock.Advance(2000);
  Take(sePKW, {Car(QStringLiteral("x1"), 2)});
  EXPECT_EQ(Alerts.Notices, (QStringList{Notice, Notice}));
  EXPECT_EQ(Shell.CallCount(QStringLiteral("SetCarsCountLabel")), 0);

  // Room again: the ad the limit dropped is listed now, the filter lets it through.
  Vehicles(seTrailer).ClearAll();
  Take(sePKW, {Car(QStringLiteral("x1"), 2)});
  EXPECT_EQ(IntIDs(Vehicles(sePKW)).first(), QStringLiteral("x1"));
}

// On the fake clock, counted from the first batch: a and b share one sound at 0 ms, c at 1000 is
// too early, d at 4000 is silent by its mode, e at 6000 is too early after d, f at 9000 is silent
// by the switch, g at 11000 is too early after f, and h at 13600 plays the second sound.
TEST_F(ResultIntake, OneSoundPerWindowWhichRestartsAlsoWhenNothingPlayed) {
  const QString Default = ResourcesDir() + QStringLiteral("/Sounds/Alert.mp3");
  Take(sePKW, {Car(QStringLiteral("a"), 1), Car(QStringLiteral("b"), 2)});
  Clock.Advance(1000);
  Take(sePKW, {Car(QStringLiteral("c"), 3)});
  EXPECT_EQ(Player->Played(), QStringList{QFileInfo(Default).absoluteFilePath()});

  Clock.Advance(3000);
  // The window has passed, so the mode alone keeps this car silent. The window still starts again
  // here.
  P().SoundMode = smOnlyParking;
  Take(sePKW, {Car(QStringLiteral("d"), 4)});
  Clock.Advance(2000);
  P().SoundMode = smGeneral;
  Take(sePKW, {Car(QStringLiteral("e"), 5)});
  // 6000 ms have passed since the last sound but only 2000 since the silent batch d. Had d not
  // restarted the window, e would have played.
  EXPECT_EQ(Player->Played().size(), 1);

  // The sounds switch off: nothing, but the window restarts as well.
  Clock.Advance(3000);
  DM().Session().SetSoundsStatus(false);
  Take(sePKW, {Car(QStringLiteral("f"), 6)});
  DM().Session().SetSoundsStatus(true);
  Clock.Advance(2000);
  Take(sePKW, {Car(QStringLiteral("g"), 7)});
  EXPECT_EQ(Player->Played().size(), 1);
  Clock.Advance(2600);
  // The mode for cars lets a car ad play, so the second sound shows that it is the kind of ad that
  // decides, not only the general mode.
  P().SoundMode = smOnlyCars;
  Take(sePKW, {Car(QStringLiteral("h"), 8)});
  EXPECT_EQ(Player->Played().size(), 2);
}

// The user's file is played only when the default is not asked for and the file exists. A missing
// file and an empty path both fall back to the default sound.
TEST_F(ResultIntake, TheUsersSoundFilePlaysByItsPathWhenItExists) {
  const QString Default = QFileInfo(ResourcesDir() + QStringLiteral("/Sounds/Alert.mp3")).absoluteFilePath();
  const QString Own = HomePath(QStringLiteral("own/ding.wav"));
  WriteTestFile(Own, QByteArray(32, 'w'));
  struct TCase {
    bool UseDefault;
    QString File;
    QString Played;
  };
  const TCase Cases[] = {{false, Own, QFileInfo(Own).absoluteFilePath()},
                         {false, HomePath(QStringLiteral("own/missing.wav")), Default},
                         {false, QString(), Default},
                         {true, Own, Default}};
  int N = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File.toStdString());
    P().UseDefaultSound = C.UseDefault;
    P().UserSoundFile = C.File;
    // Just past the sound window, so every case plays exactly one sound and the count of sounds
    // equals the number of cases so far.
    Clock.Advance(2501);
    ++N;
    Take(sePKW, {Car(QStringLiteral("s") + QString::number(N), N)});
    // An ASSERT, because the next line looks at the last sound, which belongs to this case only if
    // the count is right.
    ASSERT_EQ(Player->Played().size(), N);
    EXPECT_EQ(Player->Played().last(), C.Played);
  }
}

// Wish and channel must both be on: of the four combinations only the first gives one item in each
// queue, the other three give none.
TEST_F(ResultIntake, PushAndMailItemsNeedTheItemsWishAndTheChannel) {
  struct TCase {
    bool Wish, Channel;
  };
  const TCase Cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  int N = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "wish " << C.Wish << ", channel " << C.Channel);
    DM().AppNotifyList()->Clear();
    DM().MailNotifyList()->Clear();
    DM().NotifyQueues()->SetAppNotifyStatus(C.Channel);
    DM().Session().SetMailsStatus(C.Channel);
    TAdSpec Ad = Car(QStringLiteral("m") + QString::number(N++), 42);
    Ad.Notify.DoAppNotify = C.Wish;
    Ad.Notify.DoMailNotify = C.Wish;
    Take(sePKW, {Ad});
    const int Expected = C.Wish && C.Channel ? 1 : 0;
    ASSERT_EQ(DM().AppNotifyList()->Count(), Expected);
    ASSERT_EQ(DM().MailNotifyList()->Count(), Expected);
    if (Expected) {
      TDataEntry& Listed = AdAt(Vehicles(sePKW), 0);
      // Compared with the JSON of the ad in the list, not of the batch's ad, so the item must
      // describe the ad as it stands there, with the ids the intake gave it.
      EXPECT_EQ(DM().AppNotifyList()->Items(0)->Data(), Listed.AsKTVNotifyJSON());
      EXPECT_TRUE(DM().AppNotifyList()->Items(0)->Data().contains(Ad.IntID));
      EXPECT_EQ(DM().AppNotifyList()->Items(0)->DataType(), sePKW);
      EXPECT_EQ(DM().MailNotifyList()->Items(0)->Text(), QStringLiteral("Mail ") + Ad.IntID);
    }
  }
  // The queues' own entry points refuse while their channel is off.
  DM().NotifyQueues()->SetAppNotifyStatus(false);
  DM().Session().SetMailsStatus(false);
  DM().AppNotifyList()->Clear();
  DM().MailNotifyList()->Clear();
  DM().UMAPP_NOTIFY_ADD(std::make_unique<TKTVAppNotifyDataset>(QStringLiteral("{}"), seBike));
  DM().UMEMAIL_NOTIFY_ADD(std::make_unique<TEMailNotifyDataset>(QStringLiteral("x")));
  EXPECT_EQ(DM().AppNotifyList()->Count(), 0);
  EXPECT_EQ(DM().MailNotifyList()->Count(), 0);
}

// Four states in turn: window visible and alerts held back gives none, minimised gives one,
// visible without holding back gives one, and notifications switched off gives none.
TEST_F(ResultIntake, DesktopNotificationsRespectTheVisibleWindowAndDirectCallsTakeTheRow) {
  P().ShowNotifications = true;
  P().DontShowDuringVisible = true;
  Take(sePKW, {Car(QStringLiteral("v"), 1)});
  EXPECT_TRUE(Alerts.Alerts.isEmpty());
  Shell.SetMinimized(true);
  Take(sePKW, {Car(QStringLiteral("m"), 2)});
  EXPECT_EQ(Alerts.Alerts, QStringList{QStringLiteral("m")});
  P().DontShowDuringVisible = false;
  Shell.SetMinimized(false);
  Take(sePKW, {Car(QStringLiteral("w"), 3)});
  EXPECT_EQ(Alerts.Alerts, (QStringList{QStringLiteral("m"), QStringLiteral("w")}));
  P().ShowNotifications = false;
  Take(sePKW, {Car(QStringLiteral("n"), 4)});
  EXPECT_EQ(Alerts.Alerts.size(), 2);

  TAdSpec Call = Car(QStringLiteral("call"), 5);
  Call.Notify.TempDoCall = true;
  Take(sePKW, {Call});
  EXPECT_TRUE(Alerts.Calls.isEmpty());  // the direct-call switch is off
  DM().Session().SetDirectCallStatus(true);
  Call.IntID = QStringLiteral("call2");
  Take(sePKW, {Call, Car(QStringLiteral("nocall"), 6)});
  ASSERT_EQ(Alerts.Calls.size(), 1);
  // nocall came last in the batch and lies in row 0, so call2 is row 1. The comparison of
  // addresses shows that the call got the listed row and not a copy.
  EXPECT_EQ(Alerts.Calls[0], Vehicles(sePKW).Items()[1]->TagObject());
  EXPECT_EQ(Alerts.Calls[0]->CarsData()->IntID, QStringLiteral("call2"));
}

// The pool is keyed by the server's id and the first ad wins: r1 and r2 both carry 77, so r1 stays
// and r2 is not pooled. r0 also had 77, but came before full mode was on and left nothing behind.
TEST_F(ResultIntake, TheRankingPoolTakesOneCopyPerServerIdInFullModeOnly) {
  Take(sePKW, {Car(QStringLiteral("r0"), 77)});
  EXPECT_TRUE(DM().TempVehicles()->empty());

  DM().PriceRanking()->SetFullMode(true);
  Take(sePKW, {Car(QStringLiteral("r1"), 77), Car(QStringLiteral("r2"), 77), Car(QStringLiteral("r3"), 78)});
  auto& Pool = *DM().TempVehicles();
  ASSERT_EQ(Pool.size(), 2u);
  ASSERT_TRUE(Pool.contains(77));
  EXPECT_EQ(Pool.at(77)->IntID, QStringLiteral("r1"));
  EXPECT_EQ(Pool.at(77)->ID, 77);  // the ranking copy keeps the server's id
  EXPECT_EQ(Pool.at(78)->IntID, QStringLiteral("r3"));
  // The listed copies are others, with their marker ids.
  EXPECT_NE(&AdAt(Vehicles(sePKW), 0), Pool.at(78).get());
  EXPECT_EQ(AdAt(Vehicles(sePKW), 0).RankedID, 78);
  // Only cars go to the pool.
  Take(seBike, {Car(QStringLiteral("b"), 79)});
  EXPECT_EQ(Pool.size(), 2u);
}

// Runs each picture through a held download, so that the test decides when the bytes arrive: first
// two deliveries to rows that exist, then one to a row deleted in between.
TEST_F(ResultIntake, PicturesArriveThroughTheMainThreadAndOnlyForRowsStillThere) {
  P().AutoloadPictures = true;
  const QString Url = QStringLiteral("https://pics.example/");
  {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    Services.Fetches->Replies[Url + QStringLiteral("big")] = QByteArray(5000, 'p');
    // Nine bytes are too few to be taken as a picture: the download runs, but the row must stay as
    // it was.
    Services.Fetches->Replies[Url + QStringLiteral("nine")] = QByteArray(9, 'p');
    Services.Fetches->Replies[Url + QStringLiteral("gone")] = QByteArray(5000, 'g');
    // Held until the rows' state before the delivery is noted.
    Services.Fetches->Held = true;
  }
  auto Spec = [&](const QString& AIntID, const QString& APic) {
    TAdSpec S = Car(AIntID, 1);
    S.PicURL = APic;
    return S;
  };
  // Done is written by the download threads, so it is read under the same lock.
  auto Done = [&] {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    return Services.Fetches->Done;
  };
  // Only big and nine lead to a download. The address "undefined" and the empty one are skipped
  // before a fetcher is asked.
  Take(sePKW, {Spec(QStringLiteral("big"), Url + QStringLiteral("big")),
               Spec(QStringLiteral("nine"), Url + QStringLiteral("nine")),
               Spec(QStringLiteral("undef"), QStringLiteral("undefined")), Spec(QStringLiteral("none"), QString())});
  TKTVDataListModel& L = Vehicles(sePKW);
  // The generations are read while the downloads are held, so any later change must come from a
  // delivery.
  const quint64 GenBig = L.Items()[L.GetNodeByIntID(QStringLiteral("big"))]->TagObject()->Generation();
  const quint64 GenNine = L.Items()[L.GetNodeByIntID(QStringLiteral("nine"))]->TagObject()->Generation();
  {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    Services.Fetches->Held = false;
  }
  Services.Fetches->Wake.notify_all();
  ServeUntil([&] { return Done() == 2; });
  ASSERT_EQ(Done(), 2) << Services.Fetches->URLs.join(QLatin1Char(' ')).toStdString();
  const int Dropped = TDMMain::LateResultsDropped();
  // Done rises inside the fetcher, before the bytes have reached the row. The picture is there
  // only once the row's generation has gone up, so this is the point to wait for.
  ServeUntil([&] { return L.Items()[L.GetNodeByIntID(QStringLiteral("big"))]->TagObject()->Generation() > GenBig; });
  // A few more rounds of the event loop give an unwanted delivery the chance to arrive before the
  // checks that nothing happened.
  for (int I = 0; I < 20; ++I) QCoreApplication::processEvents();
  {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    EXPECT_EQ(Services.Fetches->URLs.size(), 2);
    EXPECT_TRUE(Services.Fetches->URLs.contains(Url + QStringLiteral("big")));
    EXPECT_TRUE(Services.Fetches->URLs.contains(Url + QStringLiteral("nine")));
  }
  EXPECT_EQ(AdAt(L, L.GetNodeByIntID(QStringLiteral("big"))).Picture()->Bytes(), QByteArray(5000, 'p'));
  EXPECT_FALSE(AdAt(L, L.GetNodeByIntID(QStringLiteral("nine"))).HasPicture());
  EXPECT_EQ(L.Items()[L.GetNodeByIntID(QStringLiteral("nine"))]->TagObject()->Generation(), GenNine);
  // Both rows still existed, so no result may have been counted as late up to here.
  EXPECT_EQ(TDMMain::LateResultsDropped(), Dropped);

  // The row goes while its download runs: the bytes are dropped.
  {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    Services.Fetches->Held = true;
  }
  Take(sePKW, {Spec(QStringLiteral("gone"), Url + QStringLiteral("gone"))});
  // The row must not be deleted before its download is running, otherwise the test would not meet
  // the case it is about.
  ServeUntil([&] {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    return Services.Fetches->Waiting == 1;
  });
  L.DoDeleteRow(L.GetNodeByIntID(QStringLiteral("gone")));
  ASSERT_EQ(L.GetNodeByIntID(QStringLiteral("gone")), -1);
  {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    Services.Fetches->Held = false;
  }
  Services.Fetches->Wake.notify_all();
  ServeUntil([&] { return Done() == 3; });
  for (int I = 0; I < 20; ++I) QCoreApplication::processEvents();
  EXPECT_EQ(L.RowCount(), 4);
  // No remaining row may have received the bytes of the deleted one, which would happen if the
  // delivery went by row number and not by the ad itself.
  for (int I = 0; I < L.RowCount(); ++I) EXPECT_NE(AdAt(L, I).Picture()->Bytes(), QByteArray(5000, 'g'));
}

// Covers both halves of a cancellation: a download already running may finish but its bytes are
// thrown away, and ads taken in later start no download at all.
TEST_F(ResultIntake, CancelledPictureTasksNeitherDownloadNorDeliver) {
  P().AutoloadPictures = true;
  const QString Url = QStringLiteral("https://pics.example/c");
  {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    Services.Fetches->Replies[Url] = QByteArray(5000, 'c');
    Services.Fetches->Held = true;
  }
  TAdSpec Ad = Car(QStringLiteral("c1"), 1);
  Ad.PicURL = Url;
  Take(sePKW, {Ad});
  ServeUntil([&] {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    return Services.Fetches->Waiting == 1;
  });
  // The close sequence cancels while the download runs.
  DM().CancelPictureDownloads();
  {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    Services.Fetches->Held = false;
  }
  Services.Fetches->Wake.notify_all();
  // The fake still finishes its download, as the wait in Fetch knows nothing of the cancellation.
  // So the bytes do come back, and it is the delivery that must be stopped.
  ServeUntil([&] {
    std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
    return Services.Fetches->Done == 1;
  });
  for (int I = 0; I < 20; ++I) QCoreApplication::processEvents();
  EXPECT_FALSE(AdAt(Vehicles(sePKW), 0).HasPicture());
  // No new download starts.
  Ad.IntID = QStringLiteral("c2");
  Take(sePKW, {Ad});
  for (int I = 0; I < 20; ++I) QCoreApplication::processEvents();
  std::lock_guard<std::mutex> Guard(Services.Fetches->Lock);
  // Still the one address from before the cancellation; c2 has the same picture address but added
  // no entry.
  EXPECT_EQ(Services.Fetches->URLs.size(), 1);
}

TEST_F(ResultIntake, ABigBatchIsHandedOverAtOnceAndHandledInShortSlicesInArrivalOrder) {
  // From a worker thread through the inbox, as a result thread does.
  std::atomic<bool> Returned{false};
  QThread* Worker = QThread::create([&] {
    std::unique_ptr<_TObjectlist<TParserData>> Batch = MakeBatch(sePKW, Cars(QStringLiteral("a"), 600));
    // SendAndWait blocks the worker until the main thread has taken the batch, which is why the
    // batch may be passed by reference and freed afterwards.
    DM().Inbox()->SendAndWait([&] { DM().UMNEW_DATA_ENTRY(*Batch); });
    Returned = true;
  });
  Worker->start();
  // The main thread must run its event loop here. If it waited for the thread directly, the worker
  // would wait for the inbox and neither would go on.
  ASSERT_TRUE(Serve([&] { return Returned.load(); }));
  // Returned is set shortly before the thread ends, so the thread has to be waited for before it
  // is deleted.
  Worker->wait();
  delete Worker;
  // Handed over, nothing listed yet.
  EXPECT_EQ(Vehicles(sePKW).RowCount(), 0);
  EXPECT_EQ(Intake().PendingJobs(), 1);

  // One slice (on a slice clock that moves 1 ms at every reading, so that it
  // surely ends early), then a second batch.
  auto Now = std::make_shared<qint64>(0);
  Intake().SetSliceClock([Now] { return *Now += 1'000'000; });
  // RunSlice returns true as long as work is left, which must be so with 600 ads and a clock that
  // uses up the budget after a few of them.
  ASSERT_TRUE(Intake().RunSlice());
  const int AfterFirst = Vehicles(sePKW).RowCount();
  EXPECT_GT(AfterFirst, 0);
  EXPECT_LT(AfterFirst, 600);
  // Arrives in the middle of the first batch. It must wait behind the rest of that batch and not
  // be mixed into it.
  HandOver(sePKW, Cars(QStringLiteral("b"), 3, 5000));
  // The rest on the steady clock, by the intake's timer.
  Intake().SetSliceClock(nullptr);
  // Forgets the slice run by hand, so the records below cover only what the timer does: 603 ads
  // less those of the first slice.
  Intake().ClearSlices();
  Settle();

  QStringList Expected;
  // The b batch was handled last and therefore lies on top: b2, b1, b0, then a599 down to a0.
  for (int I = 2; I >= 0; --I) Expected << QStringLiteral("b") + QString::number(I);
  for (int I = 599; I >= 0; --I) Expected << QStringLiteral("a") + QString::number(I);
  EXPECT_EQ(IntIDs(Vehicles(sePKW)), Expected);
  // Every slice stopped with the item that crossed its budget. A slice's
  // first item runs whatever the clock says (the thread may have waited for
  // the processor just before it); every later one began within the budget.
  int Items = 0;
  for (const TResultIntake::TSliceInfo& S : Intake().Slices()) {
    Items += S.Items;
    if (S.Items > 1) {
      EXPECT_LT(S.ElapsedBeforeLastNs, TResultIntake::SliceBudgetNs);
    }
  }
  EXPECT_EQ(Items, 603 - AfterFirst);
}

// No event loop runs in this test, so the timer cannot take slices in between and every slice is
// started by the loop below.
TEST_F(ResultIntake, TheSliceBudgetEndsASliceWithTheItemThatCrossesIt) {
  // A slice clock that moves 1 ms at every reading.
  auto Now = std::make_shared<qint64>(0);
  Intake().SetSliceClock([Now] { return *Now += 1'000'000; });
  HandOver(sePKW, Cars(QStringLiteral("a"), 100));
  Intake().ClearSlices();
  int Slices = 0;
  while (Intake().RunSlice()) ++Slices;
  // The loop ends with the slice that returns false, but that slice handled the last ads, so it is
  // counted too.
  ++Slices;
  EXPECT_EQ(int(Intake().Slices().size()), Slices);
  // With at most eight ads to a slice, 100 ads need no fewer than 100 / 8 slices, which is 12 in
  // whole numbers.
  EXPECT_GE(Slices, 100 / 8);
  int Items = 0;
  for (const TResultIntake::TSliceInfo& S : Intake().Slices()) {
    Items += S.Items;
    EXPECT_LE(S.Items, 8);
    EXPECT_LT(S.ElapsedBeforeLastNs, TResultIntake::SliceBudgetNs);
  }
  EXPECT_EQ(Items, 100);
  EXPECT_EQ(Vehicles(sePKW).RowCount(), 100);
  // Each slice is one update of the list.
  EXPECT_EQ(Vehicles(sePKW).UpdateCount(), 0);
}

// Alerts come after the row has been added: a1 is listed although its alert throws, a2 is not
// reached any more, and the second batch with b0 runs as usual.
TEST_F(ResultIntake, AnErrorEndsItsJobOnlyAndReachesTheExceptionHandler) {
  P().ShowNotifications = true;
  P().DontShowDuringVisible = false;
  Alerts.ThrowOnIntID = QStringLiteral("a1");
  // The exception handler writes to the standard output, so the capture must stand before the
  // batches are handled.
  TStdoutCapture Out;
  HandOver(sePKW, {Car(QStringLiteral("a0"), 1), Car(QStringLiteral("a1"), 2), Car(QStringLiteral("a2"), 3)});
  HandOver(sePKW, {Car(QStringLiteral("b0"), 4)});
  Settle();
  EXPECT_EQ(Out.Text(), QStringLiteral("Exception: alert failed ()\n"));
  EXPECT_EQ(IntIDs(Vehicles(sePKW)), (QStringList{QStringLiteral("b0"), QStringLiteral("a1"), QStringLiteral("a0")}));
  // a2 has no marker and so still counts as new when it comes again.
  EXPECT_EQ(Markers(QStringLiteral("a2")).size(), 0);
  // The update of the list was closed although the exception left the slice early.
  EXPECT_EQ(Vehicles(sePKW).UpdateCount(), 0);
}

TEST_F(ResultIntake, TheCountLabelFollowsTheCurrentVehicleListAfterACompleteBatch) {
  Take(sePKW, Cars(QStringLiteral("a"), 2));
  EXPECT_EQ(Shell.CallCount(QStringLiteral("SetCarsCountLabel")), 0);  // no current list

  DM().ListModels().SetCarsActiveList(&Vehicles(sePKW));
  Take(sePKW, Cars(QStringLiteral("b"), 3));
  // Two ads from the first batch and three from the second. The label shows the rows of the list,
  // not the size of the batch.
  EXPECT_EQ(Shell.CarsCountLabel(), QStringLiteral("5 Fahrzeuge"));
  // The current list's count, whichever list the batch went to.
  Fill(Vehicles(seBike), 4, QStringLiteral("k"));
  DM().ListModels().SetCarsActiveList(&Vehicles(seBike));
  Take(sePKW, Cars(QStringLiteral("c"), 1));
  EXPECT_EQ(Shell.CarsCountLabel(), QStringLiteral("4 Fahrzeuge"));

  Shell.ClearCalls();
  // The parking list is current but is no vehicle list, so the label is left alone although a
  // batch was completed.
  DM().ListModels().SetCarsActiveList(DM().ListModels().List(lgParking, 0));
  Take(sePKW, Cars(QStringLiteral("d"), 1));
  EXPECT_EQ(Shell.CallCount(QStringLiteral("SetCarsCountLabel")), 0);
}

// The first batch is accepted before the end begins and the second is refused, so one job waits.
// The next slice throws that job away without listing or marking, and its ads stay new for the
// next start.
TEST_F(ResultIntake, WhileTheProgramEndsBatchesAreNotTakenAndWaitingJobsGo) {
  HandOver(sePKW, Cars(QStringLiteral("a"), 3));
  KTV::Process::ApplicationTerminated = true;
  HandOver(sePKW, Cars(QStringLiteral("b"), 3));
  EXPECT_EQ(Intake().PendingJobs(), 1);
  EXPECT_FALSE(Intake().RunSlice());
  EXPECT_EQ(Intake().PendingJobs(), 0);
  EXPECT_EQ(Vehicles(sePKW).RowCount(), 0);
  EXPECT_EQ(Markers(QStringLiteral("a0")).size(), 0);
}

// ---------------------------------------------------------------------------
// Counts

class CountIntake : public ResultIntakeBase {
protected:
  // Hands over one count record as the count threads do. ACount is the number of ads received and
  // AFiltered the number that matched; the record's ownership goes to the data module.
  void Count(TSearchEntryType AType, int ACount, int AFiltered) {
    auto R = std::make_unique<TCountThreadNotify>();
    R->VehicleType = AType;
    R->Count = ACount;
    R->Filtered = AFiltered;
    DM().UMCOUNT_NOTIFY(std::move(R));
  }
};

// Records add to the counters and do not replace them: cars get 120 + 80 = 200 received and 3 + 2
// = 5 matched, and with the bikes' 10 and 1 the totals are 210 and 6.
TEST_F(CountIntake, CountersAddUpPerTypeAndInTheTotals) {
  Count(sePKW, 120, 3);
  Count(seBike, 10, 1);
  Count(sePKW, 80, 2);
  const TStreamStatistics& S = DM().Statistics();
  EXPECT_EQ(S.Received(sePKW), 200);
  EXPECT_EQ(S.Matched(sePKW), 5);
  EXPECT_EQ(S.Received(seBike), 10);
  EXPECT_EQ(S.Matched(seBike), 1);
  EXPECT_EQ(S.Received(seTumbril) + S.Received(seTruckSmall) + S.Received(seTruckBig) + S.Received(seTrailer) +
                S.Received(seTractor) + S.Received(seCamper),
            0);
  EXPECT_EQ(S.ReceivedTotal(), 210);
  EXPECT_EQ(S.MatchedTotal(), 6);
  // Every type reaches its own pair of counters.
  for (TSearchEntryType T : SearchableEntryTypes) {
    // Cars and bikes already have counts from above, so the loop checks the growth by 7 and not
    // the absolute number.
    const double Before = S.Received(T);
    Count(T, 7, 0);
    EXPECT_EQ(S.Received(T), Before + 7) << int(T);
  }
}

// A badge stands still only when three things hold at once: the vehicles tab is open, the window
// is not minimised and the current list is of the record's type. Each of the other cases breaks
// one of them.
TEST_F(CountIntake, TheBadgeOfTheTypeBeingLookedAtStays) {
  struct TCase {
    const char* Name;
    TMainTab Tab;
    bool Minimized;
    int ActiveType;  // -1: no current list
    TSearchEntryType Type;
    bool Grows;
  };
  const TCase Cases[] = {{"looking at it", tiVehicles, false, seTruckBig, seTruckBig, false},
                         {"another tab", tParkingPlace, false, seTruckBig, seTruckBig, true},
                         {"minimised", tiVehicles, true, seTruckBig, seTruckBig, true},
                         {"another type", tiVehicles, false, sePKW, seTruckBig, true},
                         {"no current list", tiVehicles, false, -1, seTruckBig, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Shell.SetCurrentTab(C.Tab);
    Shell.SetMinimized(C.Minimized);
    DM().ListModels().SetCarsActiveList(C.ActiveType < 0 ? nullptr : DM().ListModels().List(lgVehicles, C.ActiveType));
    // The counters live on from case to case, so each case compares with the value it started
    // from.
    const int Before = DM().VehicleCounterMenu()->VehiclesCount().value(C.Type);
    Count(C.Type, 50, 4);
    // The badge grows by the 4 matched ads, not by the 50 received.
    EXPECT_EQ(DM().VehicleCounterMenu()->VehiclesCount().value(C.Type), Before + (C.Grows ? 4 : 0));
  }
}

// The first record redraws at once. At exactly 2000 ms nothing is redrawn yet; one millisecond
// later it is.
TEST_F(CountIntake, BadgesAndStatusBarAreRedrawnAtMostEveryTwoSeconds) {
  P().ShowVehicleCounter = true;
  Shell.ClearCalls();
  Count(sePKW, 1000, 1);
  EXPECT_EQ(Shell.Calls(), (QStringList{QStringLiteral("UpdateBadges()"), QStringLiteral("SetStatusBar(true, 1.000, 1)")}));
  Clock.Advance(2000);
  Count(sePKW, 1000, 1);
  EXPECT_EQ(Shell.CallCount(QStringLiteral("UpdateBadges")), 1);
  Clock.Advance(1);
  Count(sePKW, 1000, 1);
  EXPECT_EQ(Shell.CallCount(QStringLiteral("UpdateBadges")), 2);
  // The second record was not drawn but was counted, so this redraw shows all three: 3,000
  // received and 3 matched, with a dot as the thousands separator.
  EXPECT_EQ(Shell.Calls().last(), QStringLiteral("SetStatusBar(true, 3.000, 3)"));
}

// The record is dropped as a whole: neither the statistics nor the badges change, and the window
// is not called.
TEST_F(CountIntake, ARecordThatArrivesWhileTheProgramEndsCountsNothing) {
  Shell.ClearCalls();
  KTV::Process::ApplicationTerminated = true;
  Count(seCamper, 9, 9);
  KTV::Process::ApplicationTerminated = false;
  EXPECT_EQ(DM().Statistics().Received(seCamper), 0);
  EXPECT_EQ(DM().Statistics().ReceivedTotal(), 0);
  EXPECT_EQ(DM().VehicleCounterMenu()->VehiclesCountAll(), 0);
  EXPECT_TRUE(Shell.Calls().isEmpty());
}

// ---------------------------------------------------------------------------
// Status bar

class VehicleCounters : public ResultIntakeBase {};

TEST_F(VehicleCounters, TheStatusBarShowsBothTotalsGroupedOrIsHidden) {
  // Writes to the statistics directly, past the count record, so no redraw has happened that would
  // hold back the ones checked here.
  DM().Statistics().AddReply(sePKW, 1234567, 890);
  Shell.ClearCalls();
  P().ShowVehicleCounter = false;
  DM().UpdateVehicleCounter();
  P().ShowVehicleCounter = true;
  DM().UpdateVehicleCounter();
  EXPECT_EQ(Shell.Calls(), (QStringList{QStringLiteral("SetStatusBar(false)"),
                                        QStringLiteral("SetStatusBar(true, 1.234.567, 890)")}));
}

// ---------------------------------------------------------------------------
// Sale service

class SaleServiceIntake : public ResultIntakeBase {};

// The counter sits in a function so that both the offer's destructor and the test reach it. The
// test sets it to 0 first, since it lasts as long as the process.
int& OffersFreed() {
  static int N = 0;
  return N;
}

// Counts its own destruction, which shows when the data module or the list has let go of an offer.
class TCountedOffer final : public TFlinkMarktDataEntry {
public:
  ~TCountedOffer() override { ++OffersFreed(); }
};

std::unique_ptr<TFlinkMarktDataEntry> Offer(const QString& AIntID, const QString& ALabel) {
  auto O = std::make_unique<TCountedOffer>();
  O->IntID = AIntID;
  O->ID = 1;
  O->CarLabel = ALabel;
  return O;
}

// The freed offers tell who owned them: f1 without a label is freed at once (1), the repeated f1
// as already known (2), and clearing the list frees its two rows (4).
TEST_F(SaleServiceIntake, NewOffersGoToTheTopOthersAreFreed) {
  TKTVDataListModel& L = *DM().ListModels().List(lgFlinkmarkt, 0);
  OffersFreed() = 0;
  DM().UMNEW_DATA_ENTRY_FLINKMARKT(Offer(QStringLiteral("f1"), QString()));
  EXPECT_EQ(OffersFreed(), 1);
  EXPECT_EQ(L.RowCount(), 0);
  // An offer refused for its empty label must not be remembered, otherwise the proper f1 that
  // follows would be taken for a known one.
  EXPECT_FALSE(DM().FlinkmarktList()->contains(QStringLiteral("f1")));

  DM().UMNEW_DATA_ENTRY_FLINKMARKT(Offer(QStringLiteral("f1"), QStringLiteral("Golf")));
  DM().UMNEW_DATA_ENTRY_FLINKMARKT(Offer(QStringLiteral("f2"), QStringLiteral("Polo")));
  EXPECT_EQ(IntIDs(L), (QStringList{QStringLiteral("f2"), QStringLiteral("f1")}));
  EXPECT_TRUE(DM().FlinkmarktList()->contains(QStringLiteral("f1")));
  EXPECT_EQ(OffersFreed(), 1);

  DM().UMNEW_DATA_ENTRY_FLINKMARKT(Offer(QStringLiteral("f1"), QStringLiteral("Golf")));
  EXPECT_EQ(OffersFreed(), 2);
  EXPECT_EQ(L.RowCount(), 2);
  L.ClearAll();
  EXPECT_EQ(OffersFreed(), 4);
}

// The seen markers of the intake: one transaction per slice, and a log that
// a worker keeps small.
class IntakeBatch : public ResultIntakeBase {
protected:
  // Counts the commits on the main connection while it lives.
  struct TCommitCounter {
    explicit TCommitCounter(TDBHandling& AH) : Handle(AH.DB->Handle()) {
      sqlite3_commit_hook(Handle, &TCommitCounter::OnCommit, this);
    }
    ~TCommitCounter() { sqlite3_commit_hook(Handle, nullptr, nullptr); }
    static int OnCommit(void* ASelf) {
      ++static_cast<TCommitCounter*>(ASelf)->Commits;
      // Zero lets the commit go on; any other value would make SQLite turn it into a rollback.
      return 0;
    }
    sqlite3* Handle;
    int Commits = 0;
  };
};

// Of 304 ads, known falls to the filter, the second twice to the marker of the first, and the
// placeholder is only marked. The first twice takes one of 250 places, so a0 to a248 fill the
// other 249 and a249 onwards is dropped.
TEST_F(IntakeBatch, ASliceChecksAndMarksItsAdsInOneCommitAndKeepsEveryRule) {
  P().EnableDuplicateFilter = true;
  P().SetMaxCars(250);
  int KnownId = 0;
  ASSERT_TRUE(DM().DBHandling()->AddIntID(QStringLiteral("known"), KnownId, sePKW));
  // One batch: a known ad, an ad twice, a placeholder, then more ads than
  // the list limit leaves room for.
  QList<TAdSpec> Ads{Car(QStringLiteral("known"), 1), Car(QStringLiteral("twice"), 2), Car(QStringLiteral("twice"), 3)};
  TAdSpec Placeholder = Car(QStringLiteral("placeholder"), 4);
  Placeholder.Label = QStringLiteral("Ihre Fahrzeugsuche");
  Ads << Placeholder << Cars(QStringLiteral("a"), 300, 100);
  // A slice clock that never moves: the whole batch is one slice.
  Intake().SetSliceClock([] { return qint64(0); });
  HandOver(sePKW, Ads);
  // Set up after the marker for the known ad has been written, so it counts nothing but the
  // commits of the slice.
  TCommitCounter Counter(*DM().DBHandling());
  Intake().ClearSlices();
  // False means that no work is left: the whole batch went through in this one slice.
  EXPECT_FALSE(Intake().RunSlice());
  ASSERT_EQ(Intake().Slices().size(), 1u);
  // Every look-up and marker of the slice: one commit (one per ad before).
  EXPECT_EQ(Counter.Commits, 1);

  // The rules of the single calls hold inside the transaction.
  EXPECT_EQ(Vehicles(sePKW).RowCount(), 250);
  EXPECT_EQ(Markers(QStringLiteral("known")).size(), 1);        // seen before: dropped, not marked again
  EXPECT_EQ(Markers(QStringLiteral("twice")).size(), 1);        // the second copy finds the first's marker
  EXPECT_EQ(Markers(QStringLiteral("placeholder")).size(), 1);  // marked, never listed
  EXPECT_FALSE(IntIDs(Vehicles(sePKW)).contains(QStringLiteral("placeholder")));
  EXPECT_EQ(Markers(QStringLiteral("a248")).size(), 1);  // the last one the limit let in
  EXPECT_EQ(Markers(QStringLiteral("a249")).size(), 0);  // dropped by the limit: not marked
  // Each listed ad carries its marker's id, from the committed rows.
  for (int I : {0, 100, 249}) {
    const TDataEntry& Ad = AdAt(Vehicles(sePKW), I);
    SCOPED_TRACE(Ad.IntID.toStdString());
    const QStringList Ids = Markers(Ad.IntID);
    ASSERT_EQ(Ids.size(), 1);
    EXPECT_EQ(Ad.ID, Ids[0].toInt());
  }
}

TEST_F(IntakeBatch, AfterASliceThatWroteMarkersAWorkerCheckpointsTheLog) {
  TWalCheckpointer* Checkpoints = DM().WalCheckpointer();
  ASSERT_NE(Checkpoints, nullptr);
  // A slice clock that never moves: each batch is one slice, one commit, so
  // the log holds as many pages as the batches write, however busy the
  // machine is (on the real clock a slow machine cuts a batch into more
  // slices, each writing its pages into the log again).
  Intake().SetSliceClock([] { return qint64(0); });
  // A run still going on from the start of the data module would otherwise be counted as one that
  // the batches caused.
  Checkpoints->WaitIdle();
  const int Before = Checkpoints->Runs();
  // All known ads: nothing written, no checkpoint asked for.
  P().EnableDuplicateFilter = true;
  int Id = 0;
  ASSERT_TRUE(DM().DBHandling()->AddIntID(QStringLiteral("k"), Id, sePKW));
  Take(sePKW, {Car(QStringLiteral("k"), 1)});
  Checkpoints->WaitIdle();
  // The filter dropped the one known ad, so the slice wrote no marker and had no reason to ask for
  // a checkpoint.
  EXPECT_EQ(Checkpoints->Runs(), Before);
  Take(sePKW, Cars(QStringLiteral("n"), 20));
  ServeUntil([&] { return Checkpoints->Runs() > Before; });
  Checkpoints->WaitIdle();
  EXPECT_GT(Checkpoints->CompleteRuns(), 0);
  // The worker's run may have found a reader still on an older state of the
  // log (a busy machine) and copied only part of it; the next one copies the
  // rest. Asked again until a run copies the whole log (within seconds).
  QElapsedTimer Waited;
  Waited.start();
  for (;;) {
    const int Runs = Checkpoints->Runs(), Complete = Checkpoints->CompleteRuns();
    Checkpoints->Request();
    ServeUntil([&] { return Checkpoints->Runs() > Runs; });
    Checkpoints->WaitIdle();
    // Exactly one further run, and a complete one, is asked for. With several runs in between it
    // would not be clear that the last of them copied the whole log.
    if (Checkpoints->Runs() == Runs + 1 && Checkpoints->CompleteRuns() == Complete + 1) break;
    ASSERT_LT(Waited.elapsed(), 10000) << "no checkpoint copied the whole log";
  }
  // A write after a complete checkpoint starts the log again from its start.
  const QString Wal = DM().DBHandling()->DBPath() + QStringLiteral("-wal");
  Take(sePKW, Cars(QStringLiteral("m"), 5));
  // The file holds the pages of a few small batches. It would keep growing if writes were appended
  // behind the old pages after a checkpoint.
  EXPECT_LT(QFileInfo(Wal).size(), 256 * 1024);
}

class WalBounded : public ResultIntakeBase {};

TEST_F(WalBounded, AHundredThousandAdsTakenInLeaveTheLogBelow64MB) {
  P().EnableDuplicateFilter = true;
  P().ShowNotifications = false;
  const QString Wal = DM().DBHandling()->DBPath() + QStringLiteral("-wal");
  qint64 Largest = 0;
  // 100 batches of 1000 make the 100,000 ads. Their listing ids run from b0-0 to b99-999, so none
  // repeats and the filter lets each one through.
  constexpr int Batches = 100, PerBatch = 1000;
  for (int B = 0; B < Batches; ++B) {
    // The lists are emptied between batches (the dealer deletes): only the
    // markers grow, as over a long day.
    Vehicles(sePKW).ClearAll();
    Take(sePKW, Cars(QStringLiteral("b%1-").arg(B), PerBatch, B * PerBatch));
    // Guards the measurement: if the limit or the filter dropped ads, fewer markers would be
    // written and the log would look smaller than it should.
    ASSERT_EQ(Vehicles(sePKW).RowCount(), PerBatch);
    // Measured after every batch, because the highest value counts and not the size at the end.
    Largest = std::max(Largest, QFileInfo(Wal).size());
  }
  DM().WalCheckpointer()->WaitIdle();
  // Measured again once the worker is idle, to include what was written since the last look.
  Largest = std::max(Largest, QFileInfo(Wal).size());
  EXPECT_LT(Largest, qint64(64) * 1024 * 1024);
  EXPECT_GT(DM().WalCheckpointer()->CompleteRuns(), 0);
  // Once checkpointed, the next write starts the log again and cuts the file
  // to the journal size limit: it does not keep the day's size.
  Take(sePKW, Cars(QStringLiteral("last"), 10, Batches * PerBatch));
  EXPECT_LE(QFileInfo(Wal).size(), TDBHandling::MainJournalSizeLimit);
  std::printf("largest -wal %lld bytes, after the last batch %lld bytes\n", static_cast<long long>(Largest),
              static_cast<long long>(QFileInfo(Wal).size()));
  int Count = 0;
  DM().DBHandling()->DB->ReadRows(QStringLiteral("SELECT count(*) FROM ktvdata"), {},
                                  [&](const TRowCursor& R) { Count = R.FieldAsInteger(0); });
  // One marker for each of the 100,000 ads plus the last 10, which shows that the checkpoints
  // running alongside lost none.
  EXPECT_EQ(Count, Batches * PerBatch + 10);
}

}  // namespace
