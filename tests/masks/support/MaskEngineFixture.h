#pragma once

// What the tests of the mask engine share: a small vocabulary, a fake host
// on a temporary main database, engines of any vehicle type's descriptor,
// and the rows and raw columns the engines stored.

#include "FakeMaskHost.h"
#include "storage/KTV.Database.Helper.h"
#include "masks/KTV.Masks.Engine.h"
#include "core/KTV.VehicleTypes.h"
#include "MaskVocabularyFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class TMaskEngineFixture {
protected:
  std::unique_ptr<TMaskEngine> NewEngine(TSearchEntryType AType, TMaskMode AMode, const TSearchEntry* AEntry = nullptr,
                                         TFakeMaskHost* AHost = nullptr) {
    auto E = std::make_unique<TMaskEngine>(MaskSpecOf(AType), AMode, AHost ? *AHost : Host);
    if (AEntry) E->SetEntry(*AEntry);
    E->Fill();
    return E;
  }

  std::vector<std::unique_ptr<TSearchEntry>> Rows(TSearchEntryType AType) { return Host.Searches(AType); }

  QString Column(TSearchEntryType AType, const char* AColumn) {
    QStringList R;
    EXPECT_TRUE(Host.MainDB().DB->GetResultsAsStrings(QStringLiteral("SELECT %1 FROM %2;")
                                                          .arg(QLatin1String(AColumn),
                                                               QLatin1String(VehicleTypeInfos[AType].SearchTable)),
                                                      R));
    return R.join(u'|');
  }

  // Stores a search through a New engine after AEdit; fails the test when not stored.
  std::unique_ptr<TSearchEntry> StoreNew(TSearchEntryType AType, const std::function<void(TMaskEngine&)>& AEdit) {
    auto E = NewEngine(AType, mmNew);
    AEdit(*E);
    const TMaskSaveResult R = E->Save();
    EXPECT_TRUE(R.Stored) << (R.Message ? R.Message->Number : 0);
    auto All = Rows(AType);
    return All.empty() ? nullptr : std::move(All.back());
  }

  // A search as an untouched New form builds it, with a price bound.
  std::unique_ptr<TSearchEntry> Blank(TSearchEntryType AType) {
    auto E = NewEngine(AType, mmNew);
    E->SetText(mfCostsTo, QStringLiteral("5000"));
    return E->Build();
  }

  TMaskVocabularyFolder Vocabulary;
  TFakeMaskHost Host;
};

// The number of a save's message, 0 for none.
inline int Msg(const TMaskSaveResult& R) { return R.Message ? R.Message->Number : 0; }
