#pragma once

// TListStreamContext: the saved-search half of an IStreamContext for a
// context that holds the searches itself, one owning list per vehicle type
// (TSearchLists), and hands out copies of them. The stream's headless runner,
// the tests and the benchmarks build on it; the settings, the token, the
// server data and the postal codes stay with the derived context.
//
// Like every list of searches, the lists belong to the main thread.

#include "engine/KTV.Data.StreamContext.h"

#include <tuple>

namespace ListStreamContextDetail {
template <typename TTraits>
using TSearchListOf = typename TTraits::TSearchList;
}  // namespace ListStreamContextDetail

// The saved searches of every vehicle type, each type in an owning list of
// its search class.
class TSearchLists {
public:
  template <CSearchEntryClass TSearch>
  _TObjectlist<TSearch>& Of() {
    return std::get<_TObjectlist<TSearch>>(FLists);
  }
  template <CSearchEntryClass TSearch>
  const _TObjectlist<TSearch>& Of() const {
    return std::get<_TObjectlist<TSearch>>(FLists);
  }

  // A new, empty search of AType at the end of its list (the list owns it).
  // Throws EVehicleTypeError for seFlinkmarkt.
  TSearchEntry& Add(TSearchEntryType AType);
  // The searches of all types together.
  int Count() const;
  void Clear();
  // Appends copies (Assign) of the searches of AType in list order; only the
  // active ones with AOnlyActive. Nothing for seFlinkmarkt.
  void CopyTo(TSearchEntryType AType, _TObjectlist<TSearchEntry>& ATarget, bool AOnlyActive) const;

private:
  TPerVehicleType<ListStreamContextDetail::TSearchListOf> FLists;
};

class TListStreamContext : public IStreamContext {
public:
  // The stored searches of a type (_TObjectlist<TKFZSearchEntry> …).
  template <CSearchEntryClass TSearch>
  _TObjectlist<TSearch>& Searches() {
    return FSearches.Of<TSearch>();
  }
  TSearchLists& SearchLists() { return FSearches; }
  const TSearchLists& SearchLists() const { return FSearches; }

protected:
  // Copies of the stored searches of AType (TSearchLists::CopyTo); false for seFlinkmarkt.
  bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) override;

private:
  TSearchLists FSearches;
};
