/*
 * Turns a vehicle type known only at run time into its typed list: VisitVehicleType supplies the
 * traits of one type, ForEachVehicleType those of each type in turn, and the search class in the
 * traits selects the list.
 */
#include "engine/KTV.Data.ListStreamContext.h"

TSearchEntry& TSearchLists::Add(TSearchEntryType AType) {
  return VisitVehicleType(AType, [&](auto ATraits) -> TSearchEntry& {
    auto& List = Of<typename decltype(ATraits)::TSearch>();
    return *List.Items(List.Add(std::make_unique<typename decltype(ATraits)::TSearch>()));
  });
}

int TSearchLists::Count() const {
  int Result = 0;
  ForEachVehicleType([&](auto ATraits) { Result += Of<typename decltype(ATraits)::TSearch>().Count(); });
  return Result;
}

void TSearchLists::Clear() {
  ForEachVehicleType([&](auto ATraits) { Of<typename decltype(ATraits)::TSearch>().Clear(); });
}

void TSearchLists::CopyTo(TSearchEntryType AType, _TObjectlist<TSearchEntry>& ATarget, bool AOnlyActive) const {
  // Checked first so that seFlinkmarkt leaves the target untouched; Add has no such check and
  // throws for it.
  if (!IsVehicleType(AType)) return;
  VisitVehicleType(AType, [&](auto ATraits) {
    using TSearch = typename decltype(ATraits)::TSearch;
    for (const auto& Entry : Of<TSearch>()) {
      if (AOnlyActive && !Entry->IsActive) continue;
      // Created as the concrete search class, so the copy keeps the fields its vehicle type adds
      // to TSearchEntry.
      auto Copy = std::make_unique<TSearch>();
      Copy->Assign(Entry.get());
      ATarget.Add(std::move(Copy));
    }
  });
}

bool TListStreamContext::GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries,
                                            bool OnlyActive) {
  if (!IsVehicleType(AType)) return false;
  FSearches.CopyTo(AType, Entries, OnlyActive);
  return true;
}
