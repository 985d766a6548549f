// The program's registry re-reads an ad's marketplace page for the numbers
// off the main thread and hands them to the data module there, which calls
// the seller; a re-read that cannot run reports not-loaded later, and one
// still running when the data module goes reports nothing.

#include "DataModuleFixture.h"
#include "FakeServiceServer.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.PlatformServices.h"
#include "ServiceFixture.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <future>

namespace {

using namespace Qt::StringLiterals;
using S = QString;
using B = QByteArray;

// The four pages write one number in four ways, and each must end as the same call, +49301234.
// Here the (0) and the spaces have to go: +49 (0) 30 1234 becomes +49301234.
const B AutoScout24Page = "<span>Tel.: </span>+49 (0) 30 1234</span>";
const B QuokaPage = "<a href=\"tel://+49301234\">Anrufen</a>";
const B MobilePage = "<span>Tel.: +49 30 1234</span>";
const B WebMobil24Page = "<p>Tel.: +49 30 1234</p>";

// Runs the real registry against a local server and a launcher that records the URLs it is given,
// so a call to a seller shows up as a tel: entry.
class AdReread : public TDataModuleTest {
 protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    UnsetProxyEnvironment();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TPlatformServices::SetProcessLauncher(Launcher);
    // Set before Create(), so that the data module comes up with this registry.
    ServicesSeam = &Services;
    Create();
  }
  void TearDown() override {
    // One test destroys the data module itself, and a failed assertion in SetUp() leaves none, so
    // it is destroyed here only if it still exists.
    if (DMMain()) Destroy();
    TDataModuleTest::TearDown();
  }

  std::unique_ptr<TDataEntry> Ad(TSearchEntryType AType, int AMarketplace, const B& APath) {
    std::unique_ptr<TDataEntry> E = NewDataEntry(AType);
    E->Marketplace = TMarketPlaces(AMarketplace);
    E->IntID = u"4711"_s;
    E->SetURL(Server.Origin() + S::fromLatin1(APath));
    return E;
  }

  // Builds a fresh list each time, so a wait condition can poll its size; URLs of other schemes
  // don't count as calls.
  QStringList Calls() const {
    QStringList Result;
    for (const S& URL : Launcher->URLs())
      if (URL.startsWith(u"tel:"_s)) Result << URL;
    return Result;
  }

  // The callback captures the fixture and raises a plain int, so it has to run on the main thread
  // and within the fixture's lifetime.
  std::function<void()> CountNotLoaded() {
    return [this] { ++NotLoaded; };
  }

  TFakeServiceServer Server;
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TOnlineServicesApp Services;
  int NotLoaded = 0;
};

TEST_F(AdReread, TheRegistryReadsEachMarketplaceOffTheMainThreadAndTheDataModuleCalls) {
  struct TCase {
    const char* Name;
    TRefetchKind Kind;
    int Marketplace;
    B Page;
  };
  const TCase Cases[] = {
      {"AutoScout24", TRefetchKind::rkAutoScout24, mpAutoScout24, AutoScout24Page},
      {"Quoka", TRefetchKind::rkQuoka, mpQuoka, QuokaPage},
      {"mobile.de", TRefetchKind::rkMobile, mpMobile, MobilePage},
      {"WebMobil24", TRefetchKind::rkWebMobil24, mpWebMobil24, WebMobil24Page},
  };
  int Index = 0;
  for (const TCase& C : Cases) {
    // Each case has its own path, /ad1 to /ad4, so a page served for one marketplace cannot
    // satisfy another.
    const B Path = "/ad" + B::number(++Index);
    Server.SetReply("GET", Path, {200, "text/html", C.Page, 0});
    // The launcher keeps the calls of earlier cases, so success is one more than before, not a
    // fixed count.
    const int Before = int(Calls().size());
    DM().OnlineServices().StartRefetch(C.Kind, Ad(sePKW, C.Marketplace, Path), false, CountNotLoaded());
    // The numbers can only arrive while the main thread serves the inbox.
    EXPECT_EQ(Calls().size(), Before) << C.Name;
    ASSERT_TRUE(Serve([&] { return Calls().size() > Before; })) << C.Name;
    EXPECT_EQ(Calls().last(), u"tel:+49301234"_s) << C.Name;
    EXPECT_TRUE(Dialogs.Shown().isEmpty()) << C.Name;
  }
  EXPECT_EQ(NotLoaded, 0);
}

// The third argument of StartRefetch marks the direct call; with false, as in the test above, no
// dialog may appear.
TEST_F(AdReread, ARereadForADirectCallAsksWhetherDirectCallsStayOn) {
  Server.SetReply("GET", "/q", {200, "text/html", QuokaPage, 0});
  // Queued before the start, so the question finds its answer as soon as it is shown.
  Dialogs.QueueAnswer(TDialogButton::Cancel);
  DM().OnlineServices().StartRefetch(TRefetchKind::rkQuoka, Ad(seTruckSmall, mpQuoka, "/q"), true, CountNotLoaded());
  ASSERT_TRUE(Serve([&] { return !Dialogs.Shown().isEmpty(); }));
  // The wait ended on the dialog, so a count of one shows that the call was made no later than the
  // question.
  EXPECT_EQ(Calls().size(), 1);
  EXPECT_TRUE(Dialogs.Shown().first().Text.contains(DM().GetMSG(KTVMsg::DirectCallKeepOn)));
  RunQueued();
}

TEST_F(AdReread, ARereadThatCannotRunReportsNotLoadedOnALaterTurn) {
  // The sale has a usable URL, so it is the kind of entry, not a lacking address, that stops its
  // re-reads.
  TFlinkMarktDataEntry Sale;
  Sale.SetURL(Server.Origin() + u"/sale"_s);
  // A small truck is refused for WebMobil24, although the Quoka re-read above accepts one.
  DM().OnlineServices().StartRefetch(TRefetchKind::rkWebMobil24, Ad(seTruckSmall, mpWebMobil24, "/wm"), false,
                                     CountNotLoaded());
  DM().OnlineServices().StartRefetch(TRefetchKind::rkAutoScout24, CopyDataEntry(Sale), false, CountNotLoaded());
  DM().OnlineServices().StartRefetch(TRefetchKind::rkQuoka, nullptr, false, CountNotLoaded());
  DM().OnlineServices().StartRefetch(TRefetchKind::rkMobile, CopyDataEntry(Sale), false, CountNotLoaded());
  // Still zero after four starts: a callback run inside StartRefetch would already have counted
  // here.
  EXPECT_EQ(NotLoaded, 0);
  ASSERT_TRUE(Serve([&] {
    RunQueued();
    return NotLoaded == 4;
  }));
  // All four were turned down before a request went out.
  EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(AdReread, ARereadStillRunningWhenTheDataModuleGoesReportsNothing) {
  // Shared with the server's thread, which may still read it after the test.
  auto Release = std::make_shared<std::atomic<bool>>(false);
  // Holds the reply on the server's side until the test sets the flag, which keeps the re-read
  // unfinished for as long as needed.
  Server.SetResponder("GET", "/slow", [Release](const TFakeRequest&) {
    while (!*Release) QThread::msleep(1);
    return TFakeReply{200, "text/html", QuokaPage, 0};
  });
  DM().OnlineServices().StartRefetch(TRefetchKind::rkQuoka, Ad(sePKW, mpQuoka, "/slow"), true, CountNotLoaded());
  // Without this wait the data module could go before the request was sent, and the test would not
  // cover a running re-read.
  ASSERT_TRUE(Server.WaitForRequests(1, 30000));
  // The cancel ends the request; the job's reports find the data module
  // shutting down.
  Destroy();
  *Release = true;
  // Gives any report still queued its chance to run, so the zero below means silence and not just
  // a late delivery.
  RunQueued();
  EXPECT_EQ(NotLoaded, 0);
  EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(AdReread, TheInPlaceReadsOfTheRegistryFillOnlyTheCopyTheyAreGiven) {
  Server.SetReply("GET", "/as", {200, "text/html", AutoScout24Page, 0});
  Server.SetReply("GET", "/q", {200, "text/html", QuokaPage, 0});
  for (const bool Quoka : {false, true}) {
    auto Listed = Ad(sePKW, Quoka ? mpQuoka : mpAutoScout24, Quoka ? "/q" : "/as");
    // The copy is made on the main thread and read on a worker.
    std::shared_ptr<TDataEntry> Copy = CopyDataEntry(*Listed);
    // The get() blocks until the worker is done, which makes the captures by reference valid and
    // lets the main thread read the copy afterwards without a lock.
    std::async(std::launch::async, [&] {
      if (Quoka)
        Services.ReloadQuokaData(*Copy);
      else
        Services.ReloadAS24Data(*Copy);
    }).get();
    // The entry stores the number without the plus sign; the tel: URL in the first test carries
    // it.
    EXPECT_EQ(Copy->Telephone, QStringList{u"49301234"_s}) << Quoka;
    EXPECT_TRUE(Listed->Telephone.isEmpty()) << Quoka;
  }
}

}  // namespace
