// The proof that a parked ad is gone (TDataUpdateThread with proof on): one
// re-check per kind of answer of a loopback https stand-in for the ad's
// marketplace, with a stub row, a stub page parser (the price after
// "PREIS "), a fixed clock and no waits. Only a proven removal marks the ad;
// anything else leaves the mark (or its absence) and the price alone.

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.ServiceConfig.h"
#include "engine/KTV.Threads.DataUpdate.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

const TDateTime SNow = EncodeDateTime(2024, 3, 15, 12, 0, 0);

class TRow : public IRecheckRow {
public:
  TDataEntry* DataEntry() override { return Ad.get(); }
  void SetCostsChanged(bool AValue) override { CostsChanged = AValue; }
  void SetEntryDeleted(bool AValue) override { EntryDeleted = AValue; }
  void UpdateEntry() override { ++Redraws; }
  std::unique_ptr<TKFZDataEntry> Ad;
  bool CostsChanged = false;
  bool EntryDeleted = false;
  int Redraws = 0;
};

class TParsers : public IPageParsers {
public:
  bool ParseMobileData(const QString& Source, TDataDownload*, TDataEntry& Entry) override {
    return Parse(Source, Entry);
  }
  bool ParseAutoscoutDocument(const QString& Source, TDataDownload*, TDataEntry& Entry) override {
    return Parse(Source, Entry);
  }

private:
  // Like the marketplace's parser: always True, a price only where the page
  // shows one.
  static bool Parse(const QString& Source, TDataEntry& Entry) {
    const qsizetype P = Source.indexOf(QLatin1String("PREIS "));
    if (P >= 0) Entry.Costs = Source.mid(P + 6, 5).toDouble();
    return true;
  }
};

class TServices : public IRecheckServices {
public:
  const TProperties& CurrentProperties() const override { return Properties; }
  bool UpdateDataEntry(TDataEntry&, bool) override {
    ++Updates;
    return true;
  }
  TDateTime Now() override { return SNow; }
  int Random(int) override { return 0; }
  void Wait(int) override {}
  TProperties Properties;
  std::atomic<int> Updates{0};
};

struct TReply {
  int Status = 200;
  std::string Body;
  std::string Location;  // sent with a redirect status
  bool Hang = false;     // answers only when the test ends
};

// A page with AStatus and ABody.
TReply Page(int AStatus, std::string ABody) {
  TReply R;
  R.Status = AStatus;
  R.Body = std::move(ABody);
  return R;
}

// A redirect with AStatus to ALocation (none when empty).
TReply Redirect(int AStatus, std::string ALocation) {
  TReply R;
  R.Status = AStatus;
  R.Location = std::move(ALocation);
  return R;
}

// A page that answers only when the test ends.
TReply Hanging(int AStatus, std::string ABody) {
  TReply R = Page(AStatus, std::move(ABody));
  R.Hang = true;
  return R;
}

class ParkingCheck : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    Server.Server().Get(R"(/.*)", [this](const httplib::Request& Req, httplib::Response& Res) {
      TReply Reply;
      {
        std::unique_lock<std::mutex> L(FLock);
        Seen.push_back(Req.path);
        auto It = Replies.find(Req.path);
        if (It != Replies.end()) Reply = It->second;
        if (Reply.Hang) FRelease.wait_for(L, std::chrono::seconds(20), [this] { return FReleased; });
      }
      Res.status = Reply.Status;
      if (!Reply.Location.empty()) Res.set_header("Location", Reply.Location);
      Res.set_content(Reply.Body, "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Server.Start());
    // The marketplace's host is the stand-in: its results page is the
    // address a removed ad is sent on to.
    TServiceConfig::Configure({{QStringLiteral("autoscout"), Server.BaseURL()}}, {});
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> L(FLock);
      FReleased = true;
    }
    FRelease.notify_all();
    Server.Stop();
    TServiceConfig::ResetToDefaults();
    TTempHomeTest::TearDown();
  }
  void Reply(const std::string& APath, TReply AReply) {
    std::lock_guard<std::mutex> L(FLock);
    Replies[APath] = std::move(AReply);
  }
  int SeenCount(const std::string& APath) {
    std::lock_guard<std::mutex> L(FLock);
    return int(std::count(Seen.begin(), Seen.end(), APath));
  }
  // Re-checks an ad of marketplace 2 at APath, price 10000, marked gone
  // when AMarked, with proof on and a response time-out of 300 ms.
  TGoneProof Recheck(const std::string& APath, bool AMarked) {
    Row.Ad = std::make_unique<TKFZDataEntry>();
    Row.Ad->Marketplace = mpAutoScout24;
    Row.Ad->SetURL(Server.URL(QString::fromStdString(APath)));
    Row.Ad->Date = SNow - 1;
    Row.Ad->Costs = 10000;
    Row.Ad->IsDeleted = AMarked;
    Row.EntryDeleted = AMarked;
    Row.CostsChanged = false;
    TGoneProof Verdict = TGoneProof::Unknown;
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
      TDataUpdateThread T(&Row, Inbox, Services, Parsers);
      T.SetGoneNeedsProof(true);
      T.HTTP().SetCACertsForTest(Server.Pem());
      T.HTTP().SetResponseTimeoutForTest(300);
      T.Run();
      Verdict = T.Verdict();
      Done = true;
    });
    const bool Finished = Inbox.WaitUntil([&] { return Done.load(); }, 30000);
    Worker.join();
    EXPECT_TRUE(Finished);
    return Verdict;
  }

  TMainThreadInbox Inbox;
  TTlsLoopbackServer Server;
  TServices Services;
  TParsers Parsers;
  TRow Row;

private:
  std::mutex FLock;
  std::condition_variable FRelease;
  bool FReleased = false;
  std::map<std::string, TReply> Replies;
  std::vector<std::string> Seen;
};

std::string Name(TGoneProof AProof) {
  switch (AProof) {
    case TGoneProof::Gone: return "gone";
    case TGoneProof::Present: return "present";
    default: return "unknown";
  }
}

TEST_F(ParkingCheck, OnlyAProvenRemovalMarksTheAd) {
  const std::string Consent = QStringLiteral("https://localhost:%1/consent").arg(Server.Port()).toStdString();
  const struct {
    const char* Name;
    TReply First;
    TReply Landing;  // what "/landing" answers
    TGoneProof Expected;
  } Cases[] = {
      {"404", Page(404, "Seite nicht gefunden"), {}, TGoneProof::Gone},
      {"410", Page(410, ""), {}, TGoneProof::Gone},
      {"redirect to the removed address", Redirect(302, "/ergebnisse?fehler=1"), {}, TGoneProof::Gone},
      {"redirect to the removal page on the ad's own site",
       Redirect(301, "/landing"),
       Page(200, "Dieses Angebot ist leider nicht mehr online."),
       TGoneProof::Gone},
      {"redirect to a consent page of another site", Redirect(302, Consent), {}, TGoneProof::Unknown},
      {"redirect to a consent page on the ad's own site",
       Redirect(302, "/landing"),
       Page(200, "Bitte stimmen Sie der Verwendung von Cookies zu."),
       TGoneProof::Unknown},
      {"redirect without an address", Redirect(302, ""), {}, TGoneProof::Unknown},
      {"500", Page(500, "Interner Fehler"), {}, TGoneProof::Unknown},
      {"503 with the removal text", Page(503, "leider nicht mehr"), {}, TGoneProof::Unknown},
      {"unreadable page", Page(200, "\x01\x02\xff\xfe garbage"), {}, TGoneProof::Unknown},
      {"removal text on the ad's address without redirect", Page(200, "leider nicht mehr da"), {}, TGoneProof::Unknown},
      {"time-out", Hanging(200, "PREIS 12000"), {}, TGoneProof::Unknown},
      {"the ad's page", Page(200, "<h1>Auto</h1> PREIS 10000 leider nicht mehr fahrbereit"), {}, TGoneProof::Present},
      {"the ad's page after a move on its own site", Redirect(301, "/landing"), Page(200, "PREIS 10000"), TGoneProof::Present},
  };
  int N = 0;
  for (const auto& C : Cases) {
    for (bool Marked : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Marked ? ", marked before" : ", not marked before"));
      const std::string Path = "/ad/" + std::to_string(N++);
      Reply(Path, C.First);
      Reply("/landing", C.Landing);
      const int Updates = Services.Updates.load();
      const TGoneProof Verdict = Recheck(Path, Marked);
      EXPECT_EQ(Name(Verdict), Name(C.Expected));
      const bool Gone = C.Expected == TGoneProof::Gone;
      const bool MarkAfter = Gone || (C.Expected == TGoneProof::Unknown && Marked);
      EXPECT_EQ(Row.Ad->IsDeleted, MarkAfter);
      EXPECT_EQ(Row.EntryDeleted, MarkAfter);
      EXPECT_EQ(Row.Ad->Costs, 10000);
      EXPECT_FALSE(Row.CostsChanged);
      // Stored when proven gone or when the mark changed, never for an
      // unknown outcome.
      EXPECT_EQ(Services.Updates.load() - Updates, Gone || MarkAfter != Marked ? 1 : 0);
    }
  }
  // A redirect to another site is not followed.
  EXPECT_EQ(SeenCount("/consent"), 0);
}

// A changed price on the ad's page is taken, the old one kept in the price
// history; a page whose price cannot be read changes nothing.
TEST_F(ParkingCheck, APresentAdTakesItsNewPrice) {
  Reply("/ad/price", Page(200, "PREIS 11900"));
  EXPECT_EQ(Name(Recheck("/ad/price", false)), "present");
  EXPECT_EQ(Row.Ad->Costs, 11900);
  EXPECT_EQ(Row.Ad->OldCosts, 10000);
  EXPECT_TRUE(Row.CostsChanged);
  EXPECT_FALSE(Row.Ad->IsDeleted);
  ASSERT_EQ(Row.Ad->PriceHistory.Count(), 1);
  EXPECT_EQ(Row.Ad->PriceHistory.Items(0)->Price, 10000);
  EXPECT_EQ(Services.Updates.load(), 1);
}

// Without proof the re-check keeps its marketplace table for its own
// callers (a 302 of marketplace 1 counts as removal there); with proof the
// same answer, a redirect to a consent page, proves nothing.
TEST_F(ParkingCheck, AConsentRedirectMarksOnlyWithoutProof) {
  const std::string Consent = QStringLiteral("https://localhost:%1/consent").arg(Server.Port()).toStdString();
  TServiceConfig::Configure({{QStringLiteral("mobilesearch"), Server.BaseURL()}}, {});
  Reply("/fahrzeuge/details.html", Redirect(302, Consent));
  for (bool Proof : {false, true}) {
    SCOPED_TRACE(Proof ? "with proof" : "without proof");
    Row.Ad = std::make_unique<TKFZDataEntry>();
    Row.Ad->Marketplace = mpMobile;
    Row.Ad->SetURL(QStringLiteral("https://ad.invalid/fahrzeuge/details.html?id=123456789"));
    Row.Ad->Date = SNow - 1;
    Row.Ad->Costs = 10000;
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
      TDataUpdateThread T(&Row, Inbox, Services, Parsers);
      T.SetGoneNeedsProof(Proof);
      T.HTTP().SetCACertsForTest(Server.Pem());
      T.Run();
      Done = true;
    });
    ASSERT_TRUE(Inbox.WaitUntil([&] { return Done.load(); }, 30000));
    Worker.join();
    EXPECT_EQ(Row.Ad->IsDeleted, !Proof);
  }
  EXPECT_EQ(SeenCount("/consent"), 0);
}

}  // namespace
