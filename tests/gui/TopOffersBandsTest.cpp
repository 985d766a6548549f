// The top-offers pane's price box against the poller's price bands: the box
// has ten entries, the poller eleven bands (no "Bis 25.000 €" in the box),
// and the settings keep the box's entry. Each entry, whether the dealer
// picks it or the start-up restores it, must select its prices in the
// poller's band check. And a filter the dealer picks while a poll runs (the
// poller then reads as switched off) reaches the real poller and applies
// from its next poll on.

#include "FakeServiceServer.h"
#include "app/KTV.App.OfferPollers.h"
#include "storage/KTV.Data.Properties.h"
#include "services/offers/KTV.Data.TOPOffers.h"
#include "gui/KTV.OSX.GUI.Panes.TopOffers.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "RankedPaneTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using json = nlohmann::json;
using S = QString;

// The fake row services with the program's real top-offers poller (on the
// data module's jobs and clock, delivering to its table) in place of the
// fake one.
class TRealTopOffersServices final : public TFakeRowServices {
public:
  std::unique_ptr<IPriceRankingPoller> CreatePriceRanking(IOfferTables&) override {
    return std::make_unique<TFakePriceRanking>();
  }
  std::unique_ptr<ITopOffersPoller> CreateTopOffers(IOfferTables& ATables) override {
    if (!ATables.ServiceJobs()) return TFakeRowServices::CreateTopOffers(ATables);
    IOfferTables* Tables = &ATables;
    return std::make_unique<TTopOffersPollerApp>(*ATables.ServiceJobs(), std::make_unique<TDMTopOffersSink>(ATables),
                                                 [Tables] { return Tables->Clock().Now(); });
  }
};

class TopOffersBands : public TRankedPaneTest {
protected:
  void TearDown() override {
    RealServices.JoinWorkers();
    TRankedPaneTest::TearDown();
    TServiceConfig::ResetToDefaults();
  }
  void ShowPane() override { W().TopOffersPane().MenuClick(); }
  TTopOffersPane& Pane() { return W().TopOffersPane(); }
  TRankedVehiclesModel& Table() { return DM().TopOffersCars(); }
  ITopOffersPoller& Poller() { return *DM().TOPOffers(); }
  // The dealer picks item AIndex of ABox (the drop-down closes with it).
  static void Choose(QComboBox* ABox, int AIndex) {
    ABox->setCurrentIndex(AIndex);
    emit ABox->activated(AIndex);
  }

  TRealTopOffersServices RealServices;
  TFakeServiceServer Server;
};

// Each entry of the price box, its text, and prices on both sides of each
// edge of its band: kept and dropped by the poller's band check.
struct TBoxEntry {
  int Index;
  const char* Text;
  std::vector<double> Kept;
  std::vector<double> Dropped;
};
const std::vector<TBoxEntry>& BoxEntries() {
  static const std::vector<TBoxEntry> Entries = {
      {0, "Preis beliebig", {0, 0.01, 1500, 25000.01, 30000, 30000.01, 1000000}, {}},
      {1, "Bis 1.500 €", {0.01, 1500}, {0, 1500.01}},
      {2, "Bis 3.000 €", {0.01, 1500.01, 3000}, {0, 3000.01}},
      {3, "Bis 5.000 €", {0.01, 3000.01, 5000}, {0, 5000.01}},
      {4, "Bis 8.000 €", {0.01, 5000.01, 8000}, {0, 8000.01}},
      {5, "Bis 12.000 €", {0.01, 8000.01, 12000}, {0, 12000.01}},
      {6, "Bis 15.000 €", {0.01, 12000.01, 15000}, {0, 15000.01}},
      {7, "Bis 20.000 €", {0.01, 15000.01, 20000}, {0, 20000.01}},
      // The poller's 25,000 band has no entry: "Bis 30.000 €" keeps what
      // lies above it.
      {8, "Bis 30.000 €", {0.01, 10000, 20000.01, 25000, 25000.01, 30000}, {0, 30000.01, 35000}},
      {9, "Über 30.000 €", {30000.01, 35000, 1000000}, {0, 0.01, 10000, 25000.01, 30000}},
  };
  return Entries;
}

// What the poller's band check (PriceInBand, the test of each offer's
// price) makes of the band the poller holds.
void ExpectSelects(const ITopOffersPoller& APoller, const TBoxEntry& AEntry) {
  const int Band = APoller.PriceRangeType();
  for (const double Price : AEntry.Kept) EXPECT_TRUE(PriceInBand(Price, Band)) << Price << " in band " << Band;
  for (const double Price : AEntry.Dropped) EXPECT_FALSE(PriceInBand(Price, Band)) << Price << " in band " << Band;
}

TEST_F(TopOffersBands, EachBoxEntrySelectsItsPrices) {
  ASSERT_EQ(int(BoxEntries().size()), TopOffersPriceBoxEntries);
  // The dealer picks the entry: the poller selects its prices, the settings
  // keep the entry.
  Open();
  ASSERT_EQ(Pane().cboTPPrice()->count(), int(BoxEntries().size()));
  for (const TBoxEntry& E : BoxEntries()) {
    SCOPED_TRACE(E.Text);
    Choose(Pane().cboTPPrice(), E.Index);
    EXPECT_EQ(Pane().cboTPPrice()->currentText(), QString::fromUtf8(E.Text));
    ExpectSelects(Poller(), E);
    EXPECT_EQ(DM().CurrentProperties().TOPOffersPriceType, E.Index);
    EXPECT_EQ(ReadConfig()->TOPOffersPriceType, E.Index);
  }
  // The start-up restores the stored entry into the box and hands the
  // poller the same selection.
  for (const TBoxEntry& E : BoxEntries()) {
    SCOPED_TRACE(QStringLiteral("stored %1").arg(E.Index).toStdString());
    Open(1300, false, QStringLiteral("[misc]\ntopofferspricetype=%1\n").arg(E.Index).toUtf8());
    EXPECT_EQ(Pane().cboTPPrice()->currentText(), QString::fromUtf8(E.Text));
    ExpectSelects(Poller(), E);
  }
}

// A reply of the top-offers server: items without coordinates (0 km from
// any dealer), dated a minute before the test's clock.
json Offer(const char* AIntID, double APrice, const char* AOfferor = "2") {
  return json{{"id", "7"},
              {"intid", AIntID},
              {"platform", "2"},
              {"date", "2026-03-14 11:59:00"},
              {"price", APrice},
              {"offeror", AOfferor},
              {"kilometer", "1000"},
              {"power", "100"},
              {"carlabel", AIntID}};
}
QByteArray OffersReply(std::initializer_list<json> AItems, qint64 ATs) {
  return QByteArray::fromStdString(json{{"ts", ATs}, {"items", json(AItems)}}.dump());
}

TEST_F(TopOffersBands, AChangeDuringARunningPollReachesThePoller) {
  // The first request is held until the test has picked the filters, so the
  // poll is under way then, whatever the machine's speed.
  struct TGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    int Requests = 0;
    void Release() {
      {
        std::lock_guard<std::mutex> Guard(Lock);
        Open = true;
      }
      Changed.notify_all();
    }
  };
  struct TReleaseAtEnd {
    TGate& Gate;
    ~TReleaseAtEnd() { Gate.Release(); }
  };
  const auto Gate = std::make_shared<TGate>();
  const TReleaseAtEnd ReleaseAtEnd{*Gate};
  TServiceConfig::Configure({{S("topoffers"), Server.Origin()}}, {});
  ServicesSeam = &RealServices;
  Open();
  auto* App = dynamic_cast<TTopOffersPollerApp*>(DM().TOPOffers());
  ASSERT_NE(App, nullptr) << "the data module did not make the real poller";
  // The poll under way keeps the filters it began with (any price): both of
  // its offers come. The next polls bring a cheap and a dear offer, a
  // private one and a dealer's about 111 km north of the dealer.
  json Far = Offer("far2", 40000);
  Far["lat"] = QString::number(App->UserLat() + 1.0, 'f', 6).toStdString();
  Far["lon"] = QString::number(App->UserLon(), 'f', 6).toStdString();
  const QByteArray First = OffersReply({Offer("cheap1", 10000), Offer("dear1", 35000)}, 10);
  const QByteArray Later =
      OffersReply({Offer("cheap2", 10000), Offer("dear2", 35000), Offer("private2", 40000, "1"), Far}, 11);
  Server.SetResponder("GET", "/data/", [Gate, First, Later](const TFakeRequest&) {
    std::unique_lock<std::mutex> Guard(Gate->Lock);
    if (++Gate->Requests > 1) return TFakeReply{200, "application/json", Later};
    Gate->Changed.wait_for(Guard, std::chrono::seconds(30), [&] { return Gate->Open; });
    return TFakeReply{200, "application/json", First};
  });

  App->Poller().SetInterval(20);
  Poller().SetEnabled(true);
  ASSERT_TRUE(ServeEventsUntil([&] { return Server.RequestCount() >= 1; }));
  // The poll runs: the poller reads as switched off.
  ASSERT_FALSE(Poller().Enabled());
  Choose(Pane().cboTPPrice(), 9);      // "Über 30.000 €"
  Choose(Pane().cboTPOfferType(), 2);  // "Nur Händler"
  Choose(Pane().cboTPDistance(), 0);   // "20 km"
  // Every change reached the poller, and the settings.
  EXPECT_TRUE(PriceInBand(30000.01, Poller().PriceRangeType()));
  EXPECT_FALSE(PriceInBand(30000, Poller().PriceRangeType()));
  EXPECT_EQ(Poller().OfferorType(), ofDealer);
  EXPECT_EQ(Poller().Distance(), 20);
  const std::unique_ptr<TProperties> Stored = ReadConfig();
  EXPECT_EQ(Stored->TOPOffersPriceType, 9);
  EXPECT_EQ(Stored->TOPOffersType, 2);
  EXPECT_EQ(Stored->TOPOffersDistance, 20);

  Gate->Release();
  // A third request starts only after the second poll has handed over all
  // of its offers.
  ASSERT_TRUE(ServeEventsUntil([&] { return Server.RequestCount() >= 3; }));
  Poller().SetEnabled(false);
  ASSERT_TRUE(ServeEventsUntil([&] { return DM().ServiceJobs()->RunningCount() == 0; }));
  QStringList Shown = IntIDs(Table());
  Shown.sort();
  EXPECT_EQ(Shown, (QStringList{S("cheap1"), S("dear1"), S("dear2")}));
}

}  // namespace
