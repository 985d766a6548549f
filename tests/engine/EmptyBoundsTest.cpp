// A stored price or kilometre bound that is empty (an emptied mask field, as
// older versions stored it) or does not read as a whole number is no bound:
// the search matches ads of every price and mileage, in the filter of every
// vehicle type, on the plain and on the prepared path. A readable bound
// still bounds.

#include "FilterTestLookup.h"

#include "engine/KTV.Data.Filter.Prepared.h"
#include "core/KTV.Defines.Searches.Helper.h"
#include "core/KTV.VehicleTypes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using nlohmann::json;

// A search of the type with every check open.
std::unique_ptr<TSearchEntry> OpenSearch(TSearchEntryType AType) {
  std::unique_ptr<TSearchEntry> E(NewSearchEntry(AType));
  E->ID = 1;
  E->CarLabel = QStringLiteral("Alle");
  E->Model = QStringLiteral("Alle");
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->ConstructionYearFrom, &E->ConstructionYearTo, &E->KilometerFrom,
                     &E->KilometerTo})
    *P = QStringLiteral("beliebig");
  for (const char* Name : {"Build", "Category", "Fuel", "Color", "Gear", "Axes", "PowerFrom", "PowerTo",
                           "TotalWeightFrom", "TotalWeightTo", "CapacityFrom", "CapacityTo", "EmissionClass",
                           "ClimateType"})
    if (FindSearchField(*E, QString::fromLatin1(Name))) SetProperty(*E, Name, "beliebig");
  return E;
}

json Item(const char* AKey, const char* AValue) {
  json I{{"platform", "1"}, {"manufacturer", "Krone"}, {"carlabel", "Krone Profi Liner"}};
  if (AValue) I[AKey] = AValue;
  return I;
}

struct TBound {
  const char* Property;
  const char* ItemKey;
};
const TBound CBounds[] = {
    {"CostsFrom", "price"}, {"CostsTo", "price"}, {"KilometerFrom", "kilometer"}, {"KilometerTo", "kilometer"}};

// Stored bounds that are no bound: empty (what an emptied field stored),
// blanks, and texts that are no whole number.
const char* const COpenBounds[] = {"", "   ", "abc", "5.000", "5000 EUR"};
// Ad values from none at all to far beyond every bound.
const char* const CItemValues[] = {nullptr, "0", "1", "4999", "5001", "150000", "2000000"};

class EmptyBounds : public TTempHomeTest {
protected:
  TFilterTestLookup Lookup;
  TSEMarketplaces Markets{mpMobile, mpAutoScout24};

  // The type's filter for one search, on both paths; the two must agree.
  bool Matches(TSearchEntryType AType, const TSearchEntry& AEntry, const json& AItem) {
    const TSearchEntry* const Entries[] = {&AEntry};
    TFilterOutputs Out;
    const bool Plain = FilterIsParallel(AType)
                           ? ValidWithFilterParallel(FilterTableOf(AType), TItemReader(AItem), Markets, Entries,
                                                     Lookup, Out)
                           : ValidWithFilterSequential(FilterTableOf(AType), TItemReader(AItem), Markets, Entries,
                                                       Lookup, Out);
    const TPreparedSearchList Prepared(AType, Entries, Lookup);
    TFilterOutputs PreparedOut;
    const bool ByPrepared = Prepared.Match(TItemReader(AItem), Markets, PreparedOut);
    EXPECT_EQ(Plain, ByPrepared) << "plain and prepared filter disagree";
    return Plain;
  }

  // The bounds of CBounds that the type's filter checks.
  static std::vector<const TBound*> BoundsOf(TSearchEntryType AType) {
    std::vector<const TBound*> R;
    for (const TBound& B : CBounds)
      for (const TFilterCheckDesc& D : FilterTableOf(AType))
        if (D.Kind == TFilterCheckKind::ckRange && std::strcmp(D.Property, B.Property) == 0) {
          R.push_back(&B);
          break;
        }
    return R;
  }
};

TEST_F(EmptyBounds, AStoredEmptyOrUnreadableBoundMatchesEveryPriceAndMileage) {
  int Types = 0;
  for (TSearchEntryType T : SearchableEntryTypes) {
    const std::vector<const TBound*> Bounds = BoundsOf(T);
    if (!Bounds.empty()) ++Types;
    for (const TBound* B : Bounds) {
      for (const char* Bound : COpenBounds) {
        auto E = OpenSearch(T);
        SetProperty(*E, B->Property, Bound);
        for (const char* Value : CItemValues) {
          SCOPED_TRACE(std::string(VehicleTypeInfos[T].EnumName) + ": " + B->Property + " \"" + Bound + "\", " +
                       B->ItemKey + " " + (Value ? Value : "(absent)"));
          EXPECT_TRUE(Matches(T, *E, Item(B->ItemKey, Value)));
        }
      }
      // A readable bound still bounds, so the cases above are no open check.
      auto E = OpenSearch(T);
      SetProperty(*E, B->Property, "5000");
      const bool Lower = std::strstr(B->Property, "From") != nullptr;
      SCOPED_TRACE(std::string(VehicleTypeInfos[T].EnumName) + ": " + B->Property + " 5000");
      EXPECT_EQ(Matches(T, *E, Item(B->ItemKey, "4999")), !Lower);
      EXPECT_EQ(Matches(T, *E, Item(B->ItemKey, "5001")), Lower);
    }
  }
  // Every vehicle type's filter checks a price or a kilometre bound.
  EXPECT_EQ(Types, SearchableEntryTypeCount);
}

}  // namespace
