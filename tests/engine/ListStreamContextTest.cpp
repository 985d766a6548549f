// The typed path of the stream context: GetSearchEntries<T> over the one
// virtual by type value, the list-backed context the tools, tests and
// benchmarks share, and the owner's typed lists.

#include "engine/KTV.Data.Handling.h"
#include "engine/KTV.Data.ListStreamContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The typed lists take the eight classes only: the owner's list of a class
// outside them, or a context read into one, does not compile.
template <typename T>
concept COwnerList = requires(const TDataHandlingAll& AOwner) { AOwner.SearchEntries<T>(); };
template <typename T>
concept CContextRead = requires(IStreamContext& AContext, _TObjectlist<T>& AList) { AContext.GetSearchEntries(AList, true); };
static_assert(COwnerList<TKFZSearchEntry> && COwnerList<TBikeSearchEntry>);
static_assert(!COwnerList<TSearchEntry> && !COwnerList<TKFZDataEntry>);
static_assert(CContextRead<TTractorSearchEntry> && !CContextRead<TSearchEntry>);

class TListContext : public TListStreamContext {
public:
  const TProperties& CurrentProperties() const override { return FProperties; }
  QString DataHash() const override { return QStringLiteral("TEST0001"); }
  bool HasIPv6() const override { return false; }
  void GetServerData(TServerData&) const override {}
  bool GetLatLonFromPLZ(const QString&, double&, double&) override { return false; }

  // Calls of the one virtual, by type.
  std::vector<TSearchEntryType> Asked;
  // Answers with a search of the wrong class when set.
  bool HandOutStranger = false;

protected:
  bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) override {
    Asked.push_back(AType);
    if (HandOutStranger) Entries.Add(std::make_unique<TBikeSearchEntry>());
    return TListStreamContext::GetSearchEntriesOf(AType, Entries, OnlyActive);
  }

private:
  TProperties FProperties;
};

template <typename TSearch>
void Store(TListContext& AContext, int32_t AID, bool AActive) {
  auto S = std::make_unique<TSearch>();
  S->ID = AID;
  S->IsActive = AActive;
  S->CarLabel = QStringLiteral("Marke %1").arg(AID);
  AContext.Searches<TSearch>().Add(std::move(S));
}

}  // namespace

TEST(ListStreamContext, HandsOutCopiesOfOneTypeInListOrder) {
  TListContext Context;
  Store<TTractorSearchEntry>(Context, 3, true);
  Store<TTractorSearchEntry>(Context, 1, false);
  Store<TTractorSearchEntry>(Context, 2, true);
  Store<TKFZSearchEntry>(Context, 9, true);

  _TObjectlist<TTractorSearchEntry> Active;
  ASSERT_TRUE(Context.GetSearchEntries(Active, true));
  ASSERT_EQ(Active.Count(), 2);
  EXPECT_EQ(Active[0]->ID, 3);
  EXPECT_EQ(Active[1]->ID, 2);
  EXPECT_EQ(Active[1]->CarLabel, QStringLiteral("Marke 2"));
  // Copies: the stored searches stay as they are.
  EXPECT_NE(Active[0], Context.Searches<TTractorSearchEntry>()[0]);
  Active[0]->CarLabel = QStringLiteral("anders");
  EXPECT_EQ(Context.Searches<TTractorSearchEntry>()[0]->CarLabel, QStringLiteral("Marke 3"));

  _TObjectlist<TTractorSearchEntry> All;
  ASSERT_TRUE(Context.GetSearchEntries(All, false));
  ASSERT_EQ(All.Count(), 3);
  EXPECT_EQ(All[1]->ID, 1);

  _TObjectlist<TBikeSearchEntry> Bikes;
  ASSERT_TRUE(Context.GetSearchEntries(Bikes, false));
  EXPECT_EQ(Bikes.Count(), 0);
  EXPECT_EQ(Context.Asked, (std::vector<TSearchEntryType>{seTractor, seTractor, seBike}));
  EXPECT_EQ(Context.SearchLists().Count(), 4);
}

TEST(ListStreamContext, AddByTypeValueGoesToThatTypesList) {
  TListContext Context;
  ForEachVehicleType([&](auto ATraits) {
    TSearchEntry& S = Context.SearchLists().Add(ATraits.Type);
    EXPECT_EQ(S.SearchEntryType(), ATraits.Type);
    S.ID = int32_t(ATraits.Type) + 1;
  });
  ForEachVehicleType([&](auto ATraits) {
    const auto& List = Context.Searches<typename decltype(ATraits)::TSearch>();
    ASSERT_EQ(List.Count(), 1) << ATraits.Name;
    EXPECT_EQ(List[0]->ID, int32_t(ATraits.Type) + 1);
  });
  EXPECT_THROW(Context.SearchLists().Add(seFlinkmarkt), EVehicleTypeError);
  EXPECT_EQ(Context.SearchLists().Count(), 8);
  Context.SearchLists().Clear();
  EXPECT_EQ(Context.SearchLists().Count(), 0);
}

TEST(ListStreamContext, ASearchOfAnotherClassIsRefused) {
  TListContext Context;
  Store<TCamperSearchEntry>(Context, 1, true);
  Context.HandOutStranger = true;
  _TObjectlist<TCamperSearchEntry> Entries;
  EXPECT_THROW(Context.GetSearchEntries(Entries, false), EInvalidCast);
  EXPECT_EQ(Entries.Count(), 0);
}
