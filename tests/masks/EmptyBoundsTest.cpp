// An emptied price or kilometre bound of a search mask is no bound: the mask
// stores "beliebig" for it, skips its range check and counts it as "any" in
// the "too broad" check, in every vehicle type's mask (the engine without a
// window, on a small vocabulary and a temporary main database).

#include "masks/KTV.App.Messages.h"
#include "MaskEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A numeric bound of a mask, its partner on the other side of the range and
// the search field it is stored in.
struct TBound {
  const char* Name;
  TMaskFieldId Field;
  TMaskFieldId Partner;
  QString TSearchEntry::*Stored;
  QString TSearchEntry::*PartnerStored;
};

const TBound CBounds[] = {
    {"Preis von", mfCostsFrom, mfCostsTo, &TSearchEntry::CostsFrom, &TSearchEntry::CostsTo},
    {"Preis bis", mfCostsTo, mfCostsFrom, &TSearchEntry::CostsTo, &TSearchEntry::CostsFrom},
    {"Kilometer von", mfKilometerFrom, mfKilometerTo, &TSearchEntry::KilometerFrom, &TSearchEntry::KilometerTo},
    {"Kilometer bis", mfKilometerTo, mfKilometerFrom, &TSearchEntry::KilometerTo, &TSearchEntry::KilometerFrom},
};

// How the dealer empties a bound: a typed number deleted again, or blanks.
const QString CEmptied[] = {QString(), u"   "_s};

class EmptyBounds : public ::testing::Test, protected TMaskEngineFixture {
protected:
  // The bounds of CBounds that the type's mask shows.
  static std::vector<const TBound*> BoundsOf(TSearchEntryType AType) {
    std::vector<const TBound*> R;
    for (const TBound& B : CBounds)
      if (MaskSpecOf(AType).Field(B.Field)) R.push_back(&B);
    return R;
  }

  // The search stored last of a type (the highest ID).
  std::unique_ptr<TSearchEntry> Newest(TSearchEntryType AType) {
    auto All = Rows(AType);
    if (All.empty()) return nullptr;
    auto It = std::max_element(All.begin(), All.end(), [](const auto& A, const auto& B) { return A->ID < B->ID; });
    return std::move(*It);
  }
};

TEST_F(EmptyBounds, AnEmptiedBoundIsStoredAsBeliebigInEveryType) {
  int Types = 0;
  for (TSearchEntryType T : SearchableEntryTypes) {
    const std::vector<const TBound*> Bounds = BoundsOf(T);
    if (!Bounds.empty()) ++Types;
    for (const TBound* B : Bounds) {
      for (const QString& Emptied : CEmptied) {
        SCOPED_TRACE(std::string(VehicleTypeInfos[T].EnumName) + ", " + B->Name + " emptied as \"" +
                     Emptied.toStdString() + "\"");
        auto E = NewEngine(T, mmNew);
        // The other side of the range narrows the search; the emptied side
        // must neither fail the range check nor be stored as it reads.
        E->SetText(B->Partner, u"10000"_s);
        E->SetText(B->Field, u"5000"_s);
        E->SetText(B->Field, Emptied);
        const size_t Before = Rows(T).size();
        const TMaskSaveResult R = E->Save();
        ASSERT_TRUE(R.Stored) << "message " << Msg(R);
        ASSERT_EQ(Rows(T).size(), Before + 1);
        const auto Stored = Newest(T);
        ASSERT_NE(Stored, nullptr);
        EXPECT_EQ((*Stored).*(B->Stored), u"beliebig");
        EXPECT_EQ((*Stored).*(B->PartnerStored), u"10000");
        // Built without a save as well.
        EXPECT_EQ((*E->Build()).*(B->Stored), u"beliebig");
      }
    }
  }
  // Every vehicle type's mask has a price or a kilometre bound.
  EXPECT_EQ(Types, SearchableEntryTypeCount);
}

TEST_F(EmptyBounds, AnEmptiedBoundKeepsASearchTooBroad) {
  for (TSearchEntryType T : SearchableEntryTypes) {
    for (const TBound* B : BoundsOf(T)) {
      for (const QString& Emptied : CEmptied) {
        SCOPED_TRACE(std::string(VehicleTypeInfos[T].EnumName) + ", " + B->Name + " emptied as \"" +
                     Emptied.toStdString() + "\"");
        auto E = NewEngine(T, mmNew);
        E->SetText(B->Field, u"5000"_s);
        E->SetText(B->Field, Emptied);
        const size_t Before = Rows(T).size();
        const TMaskSaveResult R = E->Save();
        EXPECT_FALSE(R.Stored);
        EXPECT_EQ(Msg(R), KTVMsg::MaskSearchTooBroad);
        EXPECT_EQ(Rows(T).size(), Before);
      }
    }
  }
}

}  // namespace
