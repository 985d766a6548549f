// The address search's list stays small and the window keeps turning, however
// many places a reply holds: a reply of about 1.4 million places (as many as
// the 4 MiB reply limit lets through, in compact JSON) is read on the service
// jobs, only the first places the form lists reach the window, and a 10 ms
// timer of the window thread never waits more than 100 ms longer than its
// interval meanwhile. The geocoding service is a stand-in on 127.0.0.1.

#include "FakeServiceServer.h"
#include "MainWindowTestSupport.h"
#include "core/KTV.ServiceConfig.h"
#include "gui/KTV.OSX.GUI.Forms.GetLocation.h"
#include "services/geo/KTV.API.Net.Geolocation.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <ctime>

namespace {

using S = QString;

const QByteArray GeoPath = "/maps/api/geocode/json";
// The most the geocoding client takes of a reply.
constexpr qsizetype ReplyLimit = 4 * 1024 * 1024;

QByteArray Place(int AIndex) {
  return QStringLiteral(R"({"formatted_address":"Musterstraße %1, 10115 Berlin","geometry":{"location":{"lat":52.%2,"lng":13.%2}}})")
      .arg(AIndex + 1)
      .arg(1001 + AIndex)
      .toUtf8();
}

// {"status":"OK","results":[...]}: AFull places with addresses first, then
// empty places ({}) up to AMaxBytes; APlaces gets the number of places.
QByteArray Reply(int AFull, qsizetype AMaxBytes, int& APlaces) {
  QByteArray Body = R"({"status":"OK","results":[)";
  Body.reserve(AMaxBytes);
  for (int I = 0; I < AFull; ++I) Body += (I ? "," : "") + Place(I);
  const QByteArray Tail = "]}";
  const qsizetype Empty = std::max<qsizetype>(0, (AMaxBytes - Body.size() - Tail.size()) / 3);
  for (qsizetype I = 0; I < Empty; ++I) Body += ",{}";
  Body += Tail;
  APlaces = AFull + int(Empty);
  return Body;
}

// The longest wait between two ticks of a 10 ms timer of the window thread,
// counted in the window thread's own processor time: what the thread worked
// between two ticks is what held the window, while the time another process
// of a loaded machine had the processor is not. Should the window thread
// stop turning for 60 s, the test cannot go on: the watchdog says so and
// ends the process.
class TTickGaps {
public:
  TTickGaps() {
    FClock.start();
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(10);
    FLast = ThreadMs();
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 Now = ThreadMs();
      FMaxGap = std::max(FMaxGap, Now - FLast);
      FLast = Now;
      FLastSeen.store(FClock.elapsed());
      ++FTicks;
    });
    FTimer.start();
    FWatchdog = std::thread([this] {
      while (!FStop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (FClock.elapsed() - FLastSeen.load() > 60000) {
          std::fprintf(stderr, "the window thread has not turned for 60 s: the address list blocks it\n");
          std::_Exit(1);
        }
      }
    });
  }
  ~TTickGaps() {
    FStop.store(true);
    FWatchdog.join();
  }
  // Ends the measure with the gap up to now.
  qint64 MaxGap() {
    FTimer.stop();
    FMaxGap = std::max(FMaxGap, ThreadMs() - FLast);
    return FMaxGap;
  }
  int Ticks() const { return FTicks; }

private:
  // The processor time of the calling (window) thread, in milliseconds.
  static qint64 ThreadMs() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
  }
  QElapsedTimer FClock;
  QTimer FTimer;
  qint64 FLast = 0;
  qint64 FMaxGap = 0;
  int FTicks = 0;
  std::atomic<qint64> FLastSeen{0};
  std::atomic<bool> FStop{false};
  std::thread FWatchdog;
};

class AddressListBound : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{S("geocoding"), Server.Origin()}}, {{S("geocodingkey"), S("k-1")}});
    TfrGetLocation::SetResultDelay(0);
    // Reading 4 MiB may take a while on a loaded machine.
    TKTVGoogleMapsGeolocation::SetTimeLimitMs(30000);
  }
  void TearDown() override {
    delete Form.data();
    TKTVGoogleMapsGeolocation::SetReadObserver({});
    TKTVGoogleMapsGeolocation::SetTimeLimitMs(5000);
    TfrGetLocation::SetResultDelay(1000);
    TServiceConfig::ResetToDefaults();
    TMainWindowTest::TearDown();
  }

  TFakeServiceServer Server;
  QPointer<TfrGetLocation> Form;
};

TEST_F(AddressListBound, AReplyOfAboutOnePointFourMillionPlacesListsTheFirstOnesAndTheWindowKeepsTurning) {
  int Places = 0;
  const QByteArray Body = Reply(3, ReplyLimit, Places);
  ASSERT_LE(Body.size(), ReplyLimit);
  ASSERT_GT(Places, 1390000);
  Server.SetReply("GET", GeoPath, {200, "application/json", Body});
  std::atomic<int> ReadPlaces{-1};
  TKTVGoogleMapsGeolocation::SetReadObserver(
      [&](const TGeoReply& AReply) { ReadPlaces.store(AReply.Ok() ? int(AReply.Places.size()) : -2); });

  Create();
  Form = new TfrGetLocation;
  Form->Setup(nullptr, false);
  Form->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.data()));

  TTickGaps Gaps;
  Form->txtLocation()->setText(S("Musterstraße 1, Berlin"));
  QTest::keyClick(Form->txtLocation(), Qt::Key_Return);
  ASSERT_TRUE(Form->Searching());
  ASSERT_TRUE(ServeEventsUntil([&] { return !Form->Searching(); }, 60000));
  // What follows the list (the reply's end on the window thread) counts too.
  QTest::qWait(300);
  const qint64 MaxGap = Gaps.MaxGap();
  RecordProperty("LongestTickGapMs", int(MaxGap));
  EXPECT_LE(MaxGap, 10 + 100) << Gaps.Ticks() << " ticks";

  // Only the first places were kept where the reply was read.
  EXPECT_EQ(ReadPlaces.load(), TfrGetLocation::MaxPlaces);
  QTreeWidget* Tree = Form->lvLocationResult();
  ASSERT_EQ(Tree->topLevelItemCount(), TfrGetLocation::MaxPlaces);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Tree->topLevelItem(I)->text(0), S("Musterstraße %1, 10115 Berlin").arg(I + 1)) << I;
    ASSERT_EQ(Tree->topLevelItem(I)->childCount(), 1) << I;
    EXPECT_EQ(Tree->topLevelItem(I)->child(0)->text(1), S("52,%1").arg(1001 + I)) << I;
  }
  EXPECT_TRUE(Tree->topLevelItem(0)->isExpanded());
  EXPECT_EQ(Tree->currentItem(), Tree->topLevelItem(1));
  EXPECT_TRUE(Tree->isFirstColumnSpanned(TfrGetLocation::MaxPlaces - 1, QModelIndex()));
}

// Where a reply is read: the first places in order, no more than the form
// lists, and the postal code still found in a place beyond them.
TEST_F(AddressListBound, AReplyIsCutWhereItIsReadAndItsPostalCodeStillFound) {
  QByteArray Body = R"({"status":"OK","results":[)";
  for (int I = 0; I < 1000; ++I) {
    QByteArray One = Place(I);
    if (I == 700) {
      One.chop(1);
      One += R"(,"address_components":[{"long_name":"04435","types":["postal_code"]}]})";
    }
    Body += (I ? "," : "") + One;
  }
  Body += "]}";
  const TGeoReply Read = ReadGeoReply(200, Body);
  ASSERT_TRUE(Read.Ok());
  ASSERT_EQ(Read.Places.size(), size_t(TKTVGoogleMapsGeolocation::MaxPlaces));
  for (int I = 0; I < TKTVGoogleMapsGeolocation::MaxPlaces; ++I)
    EXPECT_EQ(Read.Places[size_t(I)].Address, S("Musterstraße %1, 10115 Berlin").arg(I + 1)) << I;
  EXPECT_EQ(Read.PostalCode, S("04435"));
  // Fewer places than the bound are all kept.
  int Few = 0;
  const TGeoReply Small = ReadGeoReply(200, Reply(5, 300, Few));
  ASSERT_TRUE(Small.Ok());
  EXPECT_EQ(Small.Places.size(), size_t(Few));
}

}  // namespace
