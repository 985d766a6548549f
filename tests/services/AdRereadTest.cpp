// The re-reads of single ads against marketplace pages served on 127.0.0.1:
// how each marketplace's page is fetched, which copy of the ad is handed on
// with which numbers, and that every report reaches the receiver once, on
// the main thread, or not at all when the receiver's context has gone. The
// ads' addresses point at the fake server and do not end in "=…", so the
// address getter leaves them as they are.

#include "FakeServiceServer.h"
#include "services/marketplaces/KTV.Data.Reload.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "services/KTV.Services.Jobs.h"
#include "ServiceFixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using namespace Qt::StringLiterals;
using S = QString;
using B = QByteArray;

// Compared as a whole with the User-Agent of the page requests, so a change of a single character
// in the sent header fails the tests.
const B MSIE7 =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; WOW64; SLCC1; .NET CLR 2.0.50727; .NET CLR 3.0.04506)";

// Price 12500, a description and one number in the "Tel.: </span>" form.
const B AutoScout24Page =
    "<html><span>\xE2\x82\xAC 12.500,-</span><div data-type=\"description\">Scheckheft</div>"
    "<span>Tel.: </span>+49 (0) 30 1234</span></html>";
// The number stands in a link and not in text. It is read as 49301234, without the plus sign.
const B QuokaPage = "<html><a href=\"tel://+49301234\">Anrufen</a></html>";
// Price 12500 (read for cars only) and one number.
const B MobilePage = "<html><span class=\"h3\">12.500 \xE2\x82\xAC</span><span>Tel.: +49 171 5</span></html>";
// A number in national form: it keeps its leading zero and loses the blank, giving 0301234.
const B WebMobil24Page = "<html><p>Tel.: 030 1234</p></html>";

// Names no charset, so the bytes of the page are read as UTF-8.
TFakeReply Html(const B& ABody, int AStatus = 200) { return {AStatus, "text/html", ABody, 0}; }

// One hand-on as the receiver saw it. URL holds the ad's telephone numbers, each followed by a
// line feed, and not an address. JSON is the text passed next to the notification.
struct TCall {
  bool DirectCall = false;
  S URL;
  TSearchEntryType Type = seFlinkmarkt;
  S JSON;
  bool OnMain = false;
};

// Records every hand-on with the thread it ran on; can be told to throw.
class TNumberReceiver final : public INumberReloadReceiver {
 public:
  void UMNUMBER_RELOADED(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData) override {
    Add(false, std::move(AThreadNotify), AData);
  }
  void UMNUMBER_RELOADED_DIRECTCALL(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify,
                                    const QString& AData) override {
    Add(true, std::move(AThreadNotify), AData);
  }
  // Becomes null after DropContext, which is how a test lets the receiver go away while the object
  // itself stays valid for inspection.
  QObject* Context() override { return FContext.get(); }
  void DropContext() { FContext.reset(); }

  bool Throws = false;
  // Has no lock. Hand-ons are expected on the main thread, where the tests read the list too.
  std::vector<TCall> Calls;

 private:
  void Add(bool ADirectCall, std::unique_ptr<TNumberReloadThreadNotify> ANotify, const QString& AData) {
    // Recorded before the exception is thrown, so a failing hand-on still counts as a call.
    Calls.push_back({ADirectCall, ANotify->URL, ANotify->VehicleType, AData, QThread::currentThread() == FMain});
    if (Throws) throw std::runtime_error("the receiver failed");
  }
  // The thread that builds the receiver, which is the test's main thread because the receiver is a
  // member of the fixture.
  QThread* const FMain = QThread::currentThread();
  std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
};

enum class TKind { AutoScout24, Quoka, Mobile, WebMobil24 };

TMarketPlaces MarketplaceOf(TKind AKind) {
  switch (AKind) {
    case TKind::AutoScout24:
      return TMarketPlaces(mpAutoScout24);
    case TKind::Quoka:
      return TMarketPlaces(mpQuoka);
    case TKind::Mobile:
      return TMarketPlaces(mpMobile);
    case TKind::WebMobil24:
      return TMarketPlaces(mpWebMobil24);
  }
  // The switch handles every enumerator. This return serves the compiler, which has to see a value
  // on each path.
  return TMarketPlaces(0);
}

// The companion-app JSON of AEntry's class with AEntry's fields, the price
// ACosts (when given) and the numbers ANumbers.
S ExpectedJSON(TDataEntry& AEntry, std::optional<double> ACosts, const QStringList& ANumbers) {
  // Builds the expected text from a fresh copy, so AEntry stays as it is and can be compared with
  // its old values afterwards.
  std::unique_ptr<TDataEntry> E = AEntry.NewOfSameClass();
  E->Assign(&AEntry);
  if (ACosts) E->Costs = *ACosts;
  E->Telephone = ANumbers;
  return E->AsKTVRemoteJSON();
}

// Runs the re-reads against pages of a local server and records what reaches the receiver. Called
// on the main thread, Start hands on before it returns. Called on a worker, it queues the call and
// waits until the main thread serves the inbox, so a test with a worker has to keep serving until
// the worker is done.
class AdReread : public TServiceFixture {
 protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
    Jobs = std::make_unique<TServiceJobs>(Inbox());
  }
  void TearDown() override {
    // Freed before the members go. The counters are declared after Jobs and would otherwise be
    // destroyed first, while a job might still report to them.
    Jobs.reset();
    TServiceFixture::TearDown();
  }

  std::unique_ptr<TDataEntry> Ad(TSearchEntryType AType, TKind AKind, const S& APath,
                                 const QStringList& ANumbers = {}) {
    std::unique_ptr<TDataEntry> E = NewDataEntry(AType);
    E->Marketplace = MarketplaceOf(AKind);
    E->IntID = u"4711"_s;
    E->CarLabel = u"Golf"_s;
    // Differs from the 12500 on the pages, so the price in the result tells whether the page's
    // price was taken.
    E->Costs = 9999;
    E->Telephone = ANumbers;
    // An empty path gives an empty address and not the bare origin of the server.
    E->SetURL(APath.isEmpty() ? S() : Server.Origin() + APath);
    return E;
  }

  // The returned function keeps a pointer to the fixture. It counts on whatever thread it is
  // called, and separately counts the calls that came off the main thread.
  TDidntLoadEvent CountNotLoaded() {
    return [this] {
      ++NotLoaded;
      if (QThread::currentThread() != Main) ++NotLoadedOffMain;
    };
  }

  // A re-read of AEntry (AutoScout24, Quoka or mobile.de) with the counting
  // OnDidntLoad, as a call of its Start.
  std::function<void(const TJobToken*)> Reread(TKind AKind, TDataEntry& AEntry, bool ADirectCall) {
    // The returned function shares ownership of the re-read, so it can be stored, copied and
    // called later from another thread. A unique_ptr would not do, since std::function needs a
    // copyable target.
    auto Keep = [this](auto AReread) {
      AReread->SetOnDidntLoad(CountNotLoaded());
      return [AReread](const TJobToken* AToken) { AReread->Start(AToken); };
    };
    switch (AKind) {
      case TKind::AutoScout24:
        return Keep(std::make_shared<TASReloadDataset>(*Jobs, Receiver, AEntry, false, ADirectCall));
      case TKind::Quoka:
        return Keep(std::make_shared<TQReloadDataset>(*Jobs, Receiver, AEntry, false, ADirectCall));
      case TKind::Mobile:
        return Keep(std::make_shared<TMobileReloadDataset>(*Jobs, Receiver, AEntry, ADirectCall));
      case TKind::WebMobil24:
        break;
    }
    // The WebMobil24 re-read runs in a job that it starts itself and has no Start taking a token.
    // The empty function returned here must not be called.
    ADD_FAILURE() << "no Start of its own";
    return {};
  }

  // The WebMobil24 re-read of a car to its end.
  void RereadWebMobil24(TDataEntry& ACar, bool ADirectCall) {
    // Made suspended, so the callback is in place before the job can run. The ad has to be a car,
    // because the result of AsKFZDataEntry is dereferenced at once.
    TWebMobil24ReloadDataset Reread(*Jobs, Receiver, *AsKFZDataEntry(&ACar), true, ADirectCall);
    Reread.SetOnDidntLoad(CountNotLoaded());
    EXPECT_TRUE(Reread.Start());
    // The tests look at the receiver straight after this, without serving the inbox again, so the
    // hand-on has to be over once the wait returns.
    EXPECT_TRUE(Jobs->WaitAll(30000));
  }

  // Runs AFn on a thread of its own while the main thread serves the inbox.
  void OnWorker(const std::function<void()>& AFn) {
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
      AFn();
      Done = true;
    });
    // The inbox has to be served before the join. The worker waits for its hand-on to run on the
    // main thread, and joining first would leave each waiting for the other.
    EXPECT_TRUE(Inbox().WaitUntil([&] { return Done.load(); }, 30000));
    Worker.join();
  }

  // Runs AFn in a job whose token is cancelled before AFn starts.
  void InCancelledJob(std::function<void(const TJobToken&)> AFn) {
    // AFn is copied into the job, which may start after the caller's argument has gone.
    ASSERT_TRUE(Jobs->Run(jpOwnThread, [AFn](const TJobToken& AToken) {
      QElapsedTimer Clock;
      Clock.start();
      while (!AToken.IsCancelled() && Clock.elapsed() < 15000) QThread::msleep(1);
      // The limit of 15 seconds is shorter than the 30 seconds of the wait below, so a cancel that
      // gets lost is reported here with its reason.
      if (!AToken.IsCancelled()) ADD_FAILURE() << "the job was not cancelled within 15 s";
      AFn(AToken);
    }));
    Jobs->CancelAll();
    EXPECT_TRUE(Jobs->WaitAll(30000));
  }

  int RequestsTo(const B& APath) const {
    int N = 0;
    // The comparison adds 1 or 0. Path is used and not Target, so a query would not matter.
    for (const TFakeRequest& R : Server.Requests()) N += R.Path == APath;
    return N;
  }

  QThread* const Main = QThread::currentThread();
  TFakeServiceServer Server;
  TNumberReceiver Receiver;
  std::unique_ptr<TServiceJobs> Jobs;
  // Atomic because the not-loaded report may come from a job thread while the test reads the
  // count.
  std::atomic<int> NotLoaded{0};
  std::atomic<int> NotLoadedOffMain{0};
};

TEST_F(AdReread, AutoScout24AndQuokaAskOnceMoreWhenTheFirstAnswerIsNot200) {
  struct TCase {
    const char* Name;
    TKind Kind;
    std::vector<TFakeReply> Replies;
    int Requests;
    S Numbers;
  };
  // The plus sign and the blanks are dropped but "(0)" stays: "+49 (0) 30 1234" becomes
  // "49(0)301234". In the case with 500 the first page holds a number and the accepted second
  // answer is empty, so the result must be empty as well.
  const TCase Cases[] = {
      {"AutoScout24 404, then 200", TKind::AutoScout24, {Html("", 404), Html(AutoScout24Page)}, 2, u"49(0)301234\n"_s},
      {"AutoScout24 200", TKind::AutoScout24, {Html(AutoScout24Page)}, 1, u"49(0)301234\n"_s},
      // The second answer counts whatever its status.
      {"AutoScout24 404 twice", TKind::AutoScout24, {Html("", 404), Html(AutoScout24Page, 404)}, 2, u"49(0)301234\n"_s},
      // The first answer's text does not, unless it is 200.
      {"AutoScout24 500 with a page, then 200 empty",
       TKind::AutoScout24,
       {Html(AutoScout24Page, 500), Html("")},
       2,
       S()},
      {"Quoka 404, then 200", TKind::Quoka, {Html("", 404), Html(QuokaPage)}, 2, u"49301234\n"_s},
      {"Quoka 200", TKind::Quoka, {Html(QuokaPage)}, 1, u"49301234\n"_s},
  };
  int Index = 0;
  for (const TCase& C : Cases) {
    // A path of its own for each case keeps the prepared replies and the request counts apart.
    const B Path = "/ad" + B::number(++Index);
    Server.SetReplies("GET", Path, C.Replies);
    Receiver.Calls.clear();
    auto Car = Ad(sePKW, C.Kind, S::fromLatin1(Path));
    // A null token means that the read cannot be cancelled. On the main thread the hand-on is over
    // when the call returns.
    Reread(C.Kind, *Car, false)(nullptr);
    EXPECT_EQ(RequestsTo(Path), C.Requests) << C.Name;
    for (const TFakeRequest& R : Server.Requests())
      if (R.Path == Path) { EXPECT_EQ(R.Header("User-Agent"), MSIE7) << C.Name; }
    ASSERT_EQ(Receiver.Calls.size(), 1u) << C.Name;
    EXPECT_EQ(Receiver.Calls[0].URL, C.Numbers) << C.Name;
  }
  // A page without a number still counts as read: the case with the empty answer is handed on and
  // brings no not-loaded report.
  EXPECT_EQ(NotLoaded, 0);
}

TEST_F(AdReread, MobileAsksOnceWithoutTheTimeStampAndWithoutCompressedTransfer) {
  struct TCase {
    const char* Address;
    B Target;
  };
  // The time stamp goes together with the "&" before it. Where a further parameter follows, as
  // "&y=2" does, it is lost too, and "/m?x=1" is what the server must see.
  const TCase Cases[] = {
      {"/m?x=1&ts=123", "/m?x=1"},
      // "$" is the end of the text: what follows the time stamp goes too.
      {"/m?x=1&ts=123&y=2", "/m?x=1"},
      {"/m?x=1", "/m?x=1"},
  };
  // No status test: the page of a 500 answer is read.
  Server.SetReply("GET", "/m", Html(MobilePage, 500));
  for (const TCase& C : Cases) {
    Receiver.Calls.clear();
    const int Before = Server.RequestCount();
    auto Bike = Ad(seBike, TKind::Mobile, S::fromLatin1(C.Address));
    Reread(TKind::Mobile, *Bike, false)(nullptr);
    // Exactly one more request, although the answer is a 500: this marketplace's page is not asked
    // for a second time.
    ASSERT_EQ(Server.RequestCount(), Before + 1) << C.Address;
    const TFakeRequest R = Server.Requests().back();
    EXPECT_EQ(R.Target, C.Target) << C.Address;
    EXPECT_FALSE(R.Header("Accept-Encoding").contains("gzip")) << C.Address;
    EXPECT_EQ(R.Header("User-Agent"), MSIE7) << C.Address;
    ASSERT_EQ(Receiver.Calls.size(), 1u) << C.Address;
    EXPECT_EQ(Receiver.Calls[0].URL, u"491715\n"_s) << C.Address;
  }
}

TEST_F(AdReread, EveryPageIsReadByTheCharsetOfItsReply) {
  struct TCase {
    const char* Name;
    B ContentType;
    B Place;
  };
  // The same word in two encodings: the u umlaut is the two bytes C3 BC in UTF-8 and the single
  // byte FC in windows-1252. Reading either with the wrong charset gives a different text.
  const TCase Cases[] = {
      {"UTF-8 without charset", "text/html", "M\xC3\xBCnchen"},
      {"windows-1252", "text/html; charset=windows-1252", "M\xFCnchen"},
  };
  const S Munich = u"Standort München"_s;
  for (const TCase& C : Cases) {
    // One page serves the readers of both marketplaces: the number for one, the description block
    // for the other.
    const B Page = "<span>Tel.: +49 171 5</span><div data-type=\"description\">Standort " + C.Place + "</div>";
    Server.SetReply("GET", "/page", {200, C.ContentType, Page, 0});

    auto Bike = Ad(seBike, TKind::Mobile, u"/page"_s);
    // Built directly and not through Reread, because the test needs the object afterwards to look
    // at its decoded page.
    TMobileReloadDataset Mobile(*Jobs, Receiver, *Bike, false);
    Mobile.Start();
    EXPECT_TRUE(Mobile.Page().contains(Munich)) << C.Name;

    auto Car = Ad(sePKW, TKind::AutoScout24, u"/page"_s);
    TASReloadDataset AS(*Jobs, Receiver, *Car, false, false);
    AS.Start();
    EXPECT_TRUE(AS.Page().contains(Munich)) << C.Name;

    // Unlike the two re-reads above, this call writes into the ad it is given, so the description
    // is checked on Car itself.
    ReloadAS24Data(Car.get());
    EXPECT_EQ(Car->Description, Munich) << C.Name;
  }
}

TEST_F(AdReread, EachMarketplaceHandsOnItsCopyOfTheAdWithTheNewNumbers) {
  // Says which price the handed-on copy must carry. Parsed allows for the price found on the page,
  // AsItCame demands the ad's own 9999 even though the page shows another.
  enum TCopy { Parsed, AsItCame };
  struct TCase {
    const char* Name;
    TKind Kind;
    TSearchEntryType Type;
    bool DirectCall;
    B Page;
    QStringList Numbers;  // the ad's before
    S URL;
    TCopy Copy;
  };
  // For AutoScout24 the direct call changes the copy for a car but not for a van, and a mobile.de
  // car differs from a motorcycle, so each combination has its row. Numbers the ad already had
  // come first and the new ones follow: "49(0)(0)1" loses one "(0)" and stands before 49301234.
  const TCase Cases[] = {
      {"AutoScout24 car", TKind::AutoScout24, sePKW, false, AutoScout24Page, {}, u"49(0)301234\n"_s, Parsed},
      {"AutoScout24 car, direct call",
       TKind::AutoScout24,
       sePKW,
       true,
       AutoScout24Page,
       {},
       u"49(0)301234\n"_s,
       AsItCame},
      {"AutoScout24 van, direct call",
       TKind::AutoScout24,
       seTruckSmall,
       true,
       AutoScout24Page,
       {},
       u"49(0)301234\n"_s,
       Parsed},
      {"Quoka van, direct call", TKind::Quoka, seTruckSmall, true, QuokaPage, {}, u"49301234\n"_s, AsItCame},
      // Only the first "(0)" of each number goes.
      {"Quoka car with a number",
       TKind::Quoka,
       sePKW,
       false,
       QuokaPage,
       {u"49(0)(0)1"_s},
       u"49(0)1\n49301234\n"_s,
       AsItCame},
      {"mobile.de car", TKind::Mobile, sePKW, false, MobilePage, {}, u"491715\n"_s, AsItCame},
      {"mobile.de motorcycle, direct call", TKind::Mobile, seBike, true, MobilePage, {}, u"491715\n"_s, Parsed},
      {"WebMobil24 car", TKind::WebMobil24, sePKW, false, WebMobil24Page, {}, u"0301234\n"_s, Parsed},
  };
  int Index = 0;
  for (const TCase& C : Cases) {
    const B Path = "/ad" + B::number(++Index);
    Server.SetReply("GET", Path, Html(C.Page));
    Receiver.Calls.clear();
    auto Entry = Ad(C.Type, C.Kind, S::fromLatin1(Path), C.Numbers);
    if (C.Kind == TKind::WebMobil24)
      RereadWebMobil24(*Entry, C.DirectCall);
    else
      Reread(C.Kind, *Entry, C.DirectCall)(nullptr);

    ASSERT_EQ(Receiver.Calls.size(), 1u) << C.Name;
    const TCall& Call = Receiver.Calls[0];
    EXPECT_EQ(Call.DirectCall, C.DirectCall) << C.Name;
    EXPECT_EQ(Call.Type, C.Type) << C.Name;
    EXPECT_EQ(Call.URL, C.URL) << C.Name;
    EXPECT_TRUE(Call.OnMain) << C.Name;
    // The parsers read 12500 from the AutoScout24 page, and from the mobile.de page for cars only.
    const bool PriceRead = C.Kind == TKind::AutoScout24 || (C.Kind == TKind::Mobile && C.Type == sePKW);
    // The condition is the whole "Parsed and price read". If either part is missing there is no
    // price to expect, and ExpectedJSON keeps the 9999. That applies to the motorcycle and to
    // WebMobil24, which are parsed without a price.
    const std::optional<double> Costs = C.Copy == Parsed && PriceRead ? std::optional<double>(12500) : std::nullopt;
    // The lines of the number text are split into a list again, so the JSON and the notification
    // are held to the same numbers.
    EXPECT_EQ(Call.JSON, ExpectedJSON(*Entry, Costs, SetLinesText(C.URL))) << C.Name;
    // The caller's ad is left as it was.
    EXPECT_EQ(Entry->Telephone, C.Numbers) << C.Name;
    EXPECT_EQ(Entry->Costs, 9999) << C.Name;
  }
  EXPECT_EQ(NotLoaded, 0);
}

TEST_F(AdReread, TheNumbersAsTheCompanionAppGetsThemAndAsTheInPlaceReadStoresThem) {
  Server.SetReply("GET", "/as", Html(AutoScout24Page));
  auto Car = Ad(sePKW, TKind::AutoScout24, u"/as"_s);
  Reread(TKind::AutoScout24, *Car, false)(nullptr);
  ASSERT_EQ(Receiver.Calls.size(), 1u);
  EXPECT_TRUE(Receiver.Calls[0].JSON.contains(uR"("phone":"49(0)301234")"_s)) << Receiver.Calls[0].JSON.toStdString();
  // Reads the same page as above but drops the "(0)": the ad stores 49301234, while the companion
  // app gets 49(0)301234.
  ReloadAS24Data(Car.get());
  EXPECT_EQ(Car->Telephone, QStringList{u"49301234"_s});
}

TEST_F(AdReread, EveryVehicleTypeIsReportedAsTheClassOfItsAd) {
  Server.SetReply("GET", "/q", Html(QuokaPage));
  for (const TSearchEntryType Type :
       {sePKW, seTumbril, seTruckSmall, seTruckBig, seTrailer, seTractor, seCamper, seBike}) {
    Receiver.Calls.clear();
    auto Entry = Ad(Type, TKind::Quoka, u"/q"_s);
    Reread(TKind::Quoka, *Entry, false)(nullptr);
    ASSERT_EQ(Receiver.Calls.size(), 1u) << int(Type);
    EXPECT_EQ(Receiver.Calls[0].Type, Type);
  }
  // Not a vehicle ad. The constructor itself must refuse it, before there is anything to start.
  TFlinkMarktDataEntry Sale;
  EXPECT_THROW(TQReloadDataset(*Jobs, Receiver, Sale, false, false), EInvalidCast);
  EXPECT_THROW(TMobileReloadDataset(*Jobs, Receiver, Sale, false), EInvalidCast);
}

TEST_F(AdReread, AnAddressThatIsNoWebPageIsNotFetchedAndTheAdKeepsItsNumbers) {
  // A Quoka page on disk: fetched as it stands, its number would come in.
  const S File = HomePath(u"page.html"_s);
  // The file exists and holds a number, so a read that followed the address would show 49111 in
  // the result.
  WriteTestFile(File, "<a href=\"tel://+49111\">x</a>");
  const S Loopback = Server.Origin().mid(int(qstrlen("http://")));
  for (const S& Address : {u"file://"_s + File, u"ftp://"_s + Loopback + u"/q"_s, u"javascript:alert(1)"_s, S()}) {
    Receiver.Calls.clear();
    auto Car = Ad(sePKW, TKind::Quoka, S(), {u"0301"_s});
    Car->SetURL(Address);
    Reread(TKind::Quoka, *Car, false)(nullptr);
    ASSERT_EQ(Receiver.Calls.size(), 1u) << Address.toStdString();
    // The hand-on takes place without a page too, with the number the ad already had.
    EXPECT_EQ(Receiver.Calls[0].URL, u"0301\n"_s) << Address.toStdString();
  }
  EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(AdReread, ARedirectIsFollowed) {
  // A 302 is not a 200 either, so the number in the result shows that the target page was read and
  // not just the first address asked again.
  Server.SetReply("GET", "/old", Html("", 302));
  Server.SetReplyHeaders("GET", "/old", {{"Location", Server.Origin().toUtf8() + "/new"}});
  Server.SetReply("GET", "/new", Html(QuokaPage));
  auto Car = Ad(sePKW, TKind::Quoka, u"/old"_s);
  Reread(TKind::Quoka, *Car, false)(nullptr);
  ASSERT_EQ(Receiver.Calls.size(), 1u);
  EXPECT_EQ(Receiver.Calls[0].URL, u"49301234\n"_s);
}

TEST_F(AdReread, AReceiverThatFailsBringsOneNotLoadedReportExceptOnTheWebMobil24Thread) {
  Server.SetReply("GET", "/as", Html(AutoScout24Page));
  Server.SetReply("GET", "/wm", Html(WebMobil24Page));
  Receiver.Throws = true;
  struct TCase {
    const char* Name;
    std::function<void()> Run;
    int NotLoaded;
  };
  auto Car = Ad(sePKW, TKind::AutoScout24, u"/as"_s);
  auto WebMobil24Car = Ad(sePKW, TKind::WebMobil24, u"/wm"_s);
  // An exception from the receiver has to find its way back to Start, also when the hand-on ran
  // through the inbox for a worker. There it becomes a single not-loaded report. On the WebMobil24
  // thread it ends without one.
  const TCase Cases[] = {
      {"on the main thread", [&] { Reread(TKind::AutoScout24, *Car, false)(nullptr); }, 1},
      {"on a worker", [&] { OnWorker([R = Reread(TKind::AutoScout24, *Car, false)] { R(nullptr); }); }, 1},
      {"WebMobil24", [&] { RereadWebMobil24(*WebMobil24Car, false); }, 0},
  };
  for (const TCase& C : Cases) {
    Receiver.Calls.clear();
    NotLoaded = 0;
    C.Run();
    // The failed hand-on is not repeated.
    EXPECT_EQ(Receiver.Calls.size(), 1u) << C.Name;
    EXPECT_EQ(NotLoaded, C.NotLoaded) << C.Name;
  }
  EXPECT_EQ(NotLoadedOffMain, 0);
}

TEST_F(AdReread, ACancelledReadReportsNotLoadedAndAsksNothing) {
  Server.SetReply("GET", "/ad", Html(QuokaPage));
  for (const TKind Kind : {TKind::AutoScout24, TKind::Quoka, TKind::Mobile}) {
    NotLoaded = 0;
    auto Car = Ad(sePKW, Kind, u"/ad"_s);
    // The token is cancelled before the read starts, so the report must come without a page having
    // been requested.
    InCancelledJob([R = Reread(Kind, *Car, false)](const TJobToken& AToken) { R(&AToken); });
    EXPECT_EQ(NotLoaded, 1) << int(Kind);
  }

  // The WebMobil24 job cancelled while it waits for a thread: every thread
  // of the pool is taken until the cancel.
  NotLoaded = 0;
  std::atomic<bool> Release{false};
  // Takes every thread the jobs may use. These fillers wait for Release and ignore the cancel, so
  // the job started below cannot get a thread before it has been cancelled.
  for (int I = 0; I < TServiceJobs::OwnThreadLimit; ++I)
    ASSERT_TRUE(Jobs->Run(jpOwnThread, [&Release](const TJobToken&) {
      while (!Release) QThread::msleep(1);
    }));
  auto Car = Ad(sePKW, TKind::WebMobil24, u"/ad"_s);
  {
    // The re-read goes out of scope while its job is still queued. The job therefore needs its own
    // hold on the ad, the receiver and the not-loaded callback.
    TWebMobil24ReloadDataset Reread(*Jobs, Receiver, *AsKFZDataEntry(Car.get()), true, false);
    Reread.SetOnDidntLoad(CountNotLoaded());
    ASSERT_TRUE(Reread.Start());
  }
  // The cancel has to come before the release. The other way round, a free thread could pick up
  // the job and fetch the page.
  Jobs->CancelAll();
  Release = true;
  EXPECT_TRUE(Jobs->WaitAll(30000));
  EXPECT_EQ(NotLoaded, 1);

  // Covers the three reads above as well as the queued job, since neither the counter nor the list
  // of calls was reset in between.
  EXPECT_EQ(Server.RequestCount(), 0);
  EXPECT_TRUE(Receiver.Calls.empty());
  EXPECT_EQ(NotLoadedOffMain, 0);
}

TEST_F(AdReread, StartHandsOnAtOnceOnTheMainThreadAndThroughTheInboxFromAWorker) {
  Server.SetReply("GET", "/q", Html(QuokaPage));
  auto Car = Ad(sePKW, TKind::Quoka, u"/q"_s);

  Reread(TKind::Quoka, *Car, false)(nullptr);
  ASSERT_EQ(Receiver.Calls.size(), 1u);
  EXPECT_TRUE(Receiver.Calls[0].OnMain);
  // Nothing was queued: on the main thread the hand-on is a plain call.
  EXPECT_EQ(Inbox().Pending(), 0);

  // From a worker the call waits in the inbox until the main thread serves it.
  std::atomic<bool> Returned{false};
  std::thread Worker([&, R = Reread(TKind::Quoka, *Car, false)] {
    R(nullptr);
    Returned = true;
  });
  // Waits without serving the inbox.
  for (int Ms = 0; Inbox().Pending() == 0 && Ms < 30000; ++Ms) QThread::msleep(1);
  ASSERT_EQ(Inbox().Pending(), 1);
  // The call is queued but not yet served, so the worker must still be inside Start.
  EXPECT_FALSE(Returned);
  EXPECT_EQ(Receiver.Calls.size(), 1u);
  EXPECT_TRUE(Inbox().WaitUntil([&] { return Returned.load(); }, 30000));
  Worker.join();
  ASSERT_EQ(Receiver.Calls.size(), 2u);
  EXPECT_TRUE(Receiver.Calls[1].OnMain);
}

TEST_F(AdReread, AWebMobil24ReadMadeSuspendedWaitsForItsStart) {
  Server.SetReply("GET", "/wm", Html(WebMobil24Page));
  auto Car = Ad(sePKW, TKind::WebMobil24, u"/wm"_s);
  {
    TWebMobil24ReloadDataset Reread(*Jobs, Receiver, *AsKFZDataEntry(Car.get()), true, false);
    // The condition never holds, so this serves the inbox for the full 200 ms. A re-read that
    // started by itself would show up in that time.
    Inbox().WaitUntil([] { return false; }, 200);
    EXPECT_EQ(Jobs->RunningCount(), 0);
    EXPECT_EQ(Server.RequestCount(), 0);
    EXPECT_TRUE(Reread.Start());
    // A second Start is refused and does not lead to another read, as the single request counted
    // below confirms.
    EXPECT_FALSE(Reread.Start());
  }  // freed while its job may still run
  EXPECT_TRUE(Jobs->WaitAll(30000));
  EXPECT_EQ(Server.RequestCount(), 1);
  ASSERT_EQ(Receiver.Calls.size(), 1u);
  EXPECT_TRUE(Receiver.Calls[0].OnMain);

  // Made running, it starts by itself.
  { TWebMobil24ReloadDataset Running(*Jobs, Receiver, *AsKFZDataEntry(Car.get()), false, false); }
  EXPECT_TRUE(Jobs->WaitAll(30000));
  // Two in total: one from the suspended re-read and one from the one made running, for which
  // nobody called Start.
  EXPECT_EQ(Receiver.Calls.size(), 2u);
}

TEST_F(AdReread, NothingReachesAReceiverWhoseContextHasGone) {
  // The page is held back until the context has gone.
  // Shared with the server's thread, which may still read it after the test.
  auto Release = std::make_shared<std::atomic<bool>>(false);
  // Holds the answer on the server's side, which keeps the worker in the middle of its read until
  // Release is set.
  Server.SetResponder("GET", "/slow", [Release](const TFakeRequest&) {
    while (!*Release) QThread::msleep(1);
    return Html(QuokaPage);
  });
  auto Car = Ad(sePKW, TKind::Quoka, u"/slow"_s);
  auto Start = Reread(TKind::Quoka, *Car, true);
  std::atomic<bool> Done{false};
  std::thread Worker([&] {
    Start(nullptr);
    Done = true;
  });
  // The page has been requested, so the re-read began while the context still existed and has to
  // notice its end later on.
  ASSERT_TRUE(Server.WaitForRequests(1, 30000));
  Receiver.DropContext();
  *Release = true;
  // The worker has to return although its hand-on is dropped. If it went on waiting for a
  // delivery, this would run into the time limit.
  EXPECT_TRUE(Inbox().WaitUntil([&] { return Done.load(); }, 30000));
  Worker.join();

  // On the main thread, and for the not-loaded report as well.
  Reread(TKind::Quoka, *Car, false)(nullptr);
  auto Other = Ad(sePKW, TKind::AutoScout24, u"/slow"_s);
  InCancelledJob([R = Reread(TKind::AutoScout24, *Other, false)](const TJobToken& AToken) { R(&AToken); });

  EXPECT_TRUE(Receiver.Calls.empty());
  // The not-loaded report depends on the same context, so the cancelled read stays silent here,
  // where it would otherwise count one.
  EXPECT_EQ(NotLoaded, 0);
}

TEST_F(AdReread, TheInPlaceReadsFillTheRecordTheyAreGiven) {
  // A null record is accepted and returns without asking the server.
  ReloadAS24Data(nullptr);
  ReloadQuokaData(nullptr);
  EXPECT_EQ(Server.RequestCount(), 0);

  struct TCase {
    const char* Name;
    void (*Read)(TDataEntry*);
    TKind Kind;
    B Path;
    std::vector<TFakeReply> Replies;
    QStringList Numbers;  // before
    QStringList Expected;
    double Costs;
  };
  // The first answer of each is an error, so both reads must ask twice. The Quoka page shows no
  // price, which leaves the ad's 9999. The number the ad already had loses one "(0)" and stays in
  // front of the new one.
  const TCase Cases[] = {
      {"AutoScout24",
       ReloadAS24Data,
       TKind::AutoScout24,
       "/as",
       {Html("", 404), Html(AutoScout24Page)},
       {},
       {u"49301234"_s},
       12500},
      {"Quoka",
       ReloadQuokaData,
       TKind::Quoka,
       "/q",
       {Html("", 503), Html(QuokaPage)},
       {u"49(0)(0)1"_s},
       {u"49(0)1"_s, u"49301234"_s},
       9999},
  };
  for (const TCase& C : Cases) {
    Server.SetReplies("GET", C.Path, C.Replies);
    auto Car = Ad(sePKW, C.Kind, S::fromLatin1(C.Path), C.Numbers);
    C.Read(Car.get());
    EXPECT_EQ(Car->Telephone, C.Expected) << C.Name;
    EXPECT_EQ(Car->Costs, C.Costs) << C.Name;
    EXPECT_EQ(RequestsTo(C.Path), 2) << C.Name;
    EXPECT_EQ(Server.Requests().back().Header("User-Agent"), MSIE7) << C.Name;
  }
}

// The street name is split into two literals on purpose. A hex escape takes in every hex digit
// that follows, so the "e" after \x9F would become part of it.
const B SellerPage =
    "<html><body>\n"
    "<DIV ng-controller=\"customerDataCtrl as customerData\">\n"
    "    <h3>Autohaus M&amp;M</h3> <span>(12 Bewertungen)</span>\n"
    "    <p>Hauptstra\xC3\x9F"
    "e 5</p>\n"
    "\n"
    "    <p>DE<br>\n"
    "12345 Berlin</p>\n"
    "    <p>Tel.: +49 (0) 30 123456</p>\n"
    "    <p>Fax: +49 (0) 30 123457</p>\n"
    "    <p>Privater Anbieter</p>\n"
    "    <p>Ansprechpartner: Max</p>\n"
    "</div>\n"
    "<div id=\"SellerLocation\">Karte</div></body></html>";

TEST_F(AdReread, TheSellerPageGivesTheNameBlockWithoutItsContactLines) {
  // The rating in brackets is gone, but the blank before it remains behind the name. The place,
  // telephone, fax and seller-type lines are dropped and leave empty lines, while the contact
  // person stays. "&amp;" is decoded to "&".
  const S Expected = u"Autohaus M&M \r\nHauptstraße 5\r\n\r\n\r\nAnsprechpartner: Max"_s;
  EXPECT_EQ(OwnerDataFromPage(QString::fromUtf8(SellerPage)), Expected);

  Server.SetReply("GET", "/seller", Html(SellerPage));
  Server.SetReply("GET", "/plain", Html("<html><div>Autohaus</div></html>"));
  const S Seller = Server.Origin() + u"/seller"_s;
  EXPECT_EQ(TASReloadOwner::ReloadOwnerData(Seller), Expected);
  EXPECT_EQ(TQReloadOwner::ReloadOwnerData(Seller), Expected);
  EXPECT_EQ(Server.Requests().back().Header("User-Agent"), MSIE7);
  // A page without the name block gives an empty text and not an error.
  EXPECT_EQ(TASReloadOwner::ReloadOwnerData(Server.Origin() + u"/plain"_s), S());
  const int Before = Server.RequestCount();
  EXPECT_EQ(TQReloadOwner::ReloadOwnerData(u"file://"_s + HomePath(u"seller.html"_s)), S());
  // The file address is turned away before the fetch, so the server's count does not move.
  EXPECT_EQ(Server.RequestCount(), Before);
}

}  // namespace
