#pragma once

// Helpers of the data-parser tests: a fixture with an inbox served by the
// test's main thread and a recording receiver, small builders of searches
// and reply items, and a runner that calls a parser on a worker thread.

#include "engine/KTV.Data.Filter.h"
#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.Parser.Tables.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Searches.KFZ.h"

#include "RecordingReceiver.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using nlohmann::json;

// A car search with every check open.
inline std::unique_ptr<TKFZSearchEntry> OpenCarSearch(int32_t AID) {
  auto E = std::make_unique<TKFZSearchEntry>();
  E->ID = AID;
  E->CarLabel = QStringLiteral("Alle");
  E->Model = QStringLiteral("Alle");
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->PowerFrom, &E->PowerTo, &E->ConstructionYearFrom,
                     &E->ConstructionYearTo, &E->KilometerFrom, &E->KilometerTo, &E->Build, &E->Color, &E->Fuel,
                     &E->Gear, &E->EmissionClass, &E->ClimateType})
    *P = QStringLiteral("beliebig");
  return E;
}

// An open car search for one make, with notify wishes.
inline std::unique_ptr<TKFZSearchEntry> MakeSearch(int32_t AID, const char* AMake, bool ADirectCall, bool AEmail,
                                                   bool AApp, bool AHighlight, quint32 AColor) {
  auto E = OpenCarSearch(AID);
  E->CarLabel = QString::fromUtf8(AMake);
  E->DoDirectCall = ADirectCall;
  E->DoEmailNotify = AEmail;
  E->DoAppNotify = AApp;
  E->HighlightVehicles = AHighlight;
  E->HighlightColor = AColor;
  return E;
}

// A complete, well-formed car item; AIndex goes into "intid" ("ad-<i>").
inline json CarItem(int AIndex, const std::string& AMake = "VW") {
  return json{{"id", std::to_string(1000 + AIndex)},
              {"intid", "ad-" + std::to_string(AIndex)},
              {"platform", "1"},
              {"manufacturer", AMake},
              {"carlabel", AMake + " Modell"},
              {"date", "2020-05-01 12:00:10"},
              {"url", "https://suchen.mobile.invalid/fahrzeuge/details.html?id=" + std::to_string(5000 + AIndex)},
              {"price", "12500"},
              {"lat", "48.1"},
              {"lon", "11.5"}};
}

// AItem with the keys of AChanges set; a null value removes the key.
inline json With(json AItem, const json& AChanges) {
  for (auto It = AChanges.begin(); It != AChanges.end(); ++It) {
    if (It->is_null()) AItem.erase(It.key());
    else AItem[It.key()] = *It;
  }
  return AItem;
}

inline json Reply(const json& AItems) {
  return json{{"lid", 7}, {"items", AItems}};
}

class TParserFixture : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    for (int Code = 1; Code <= 17; ++Code) Query.Marketplaces.Include(Code);
  }

  // Runs AFn on a worker thread while this (main) thread serves the inbox;
  // rethrows what AFn threw.
  void RunOnWorker(const std::function<void()>& AFn) {
    std::atomic<bool> Done{false};
    std::exception_ptr Error;
    std::jthread Worker([&] {
      try {
        AFn();
      } catch (...) {
        Error = std::current_exception();
      }
      Done = true;
    });
    const bool Finished = Inbox.WaitUntil([&] { return Done.load(); }, 60000);
    Worker.join();
    ASSERT_TRUE(Finished);
    if (Error) std::rethrow_exception(Error);
  }

  // ParseData on a worker thread; the result, or the error it raised.
  template <typename TParser, typename TList>
  bool Parse(TParser& AParser, const json& AData, const TList& ASearches, bool APriceHistory = false) {
    bool Result = false;
    RunOnWorker([&] { Result = AParser.ParseData(AData, ASearches, Query, APriceHistory); });
    return Result;
  }

  // The single batch of the receiver (expects exactly counts + batch).
  const TRecordingReceiver::TCall& Batch() const {
    const auto& Calls = Receiver.Calls();
    EXPECT_EQ(Calls.size(), 2u);
    static const TRecordingReceiver::TCall Empty;
    if (Calls.size() != 2 || Calls[1].Kind != TRecordingReceiver::ckBatch) return Empty;
    return Calls[1];
  }

  TMainThreadInbox Inbox;
  TRecordingReceiver Receiver;
  THandOver HandOver{&Inbox, &Receiver};
  TSearchQueryAll Query;
};
