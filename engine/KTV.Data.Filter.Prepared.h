#pragma once

// Prepared searches: the prepare step of every check of a vehicle type, run
// once over a whole search list when a result thread takes the list over.
// Matching an item then only runs the test steps: no pattern is compiled and
// no rule set parsed per item.
//
// A prepared list is read-only once built, so the car filter's workers read it
// at the same time. It keeps no pointer to the searches: the outputs of every
// search are copied in. Errors met while preparing stay in their check and are
// raised only when a match reaches that check, exactly as on the unprepared
// path (which stays the reference and serves callers without a take-over).

#include "engine/KTV.Data.Filter.h"
#include "core/KTV.ObjectList.h"

#include <QHash>

#include <mutex>
#include <span>
#include <vector>

// The check table and loop form of a vehicle type: the car runs its searches
// in parallel (lowest index wins), the others in order (last match wins).
TFilterTable FilterTableOf(TSearchEntryType AType);
bool FilterIsParallel(TSearchEntryType AType);

// An item whose values are read once: each key the checks of a table read is
// converted to text the first time a check reads it and kept for the other
// searches. A value that cannot be read (an object or an array) keeps its
// error, raised whenever a check reads that key. Keys outside the set are
// read from the item.
//
// Reading fills the slots, so only one thread may read until ReadAll() has
// run; after it the slots are only read and any number of threads may.
class TItemSlots : public TItemReader {
public:
  // AKeys must outlive the slots (the prepared list owns them).
  TItemSlots(const TItemReader& ASource, std::span<const char* const> AKeys);
  TItemSlots(const TItemReader&, std::vector<const char*>&&) = delete;  // the keys would not outlive the slots

  QString Text(const char* AKey) const override;
  bool CTypeBool(const char* AKey) const override { return FSource.CTypeBool(AKey); }
  // Parsed once per key, then kept with the text.
  int Whole(const char* AKey, int ADefault) const override;

  // Reads every key of the set (before the slots are shared by threads).
  void ReadAll() const;

private:
  struct TSlot {
    bool Read = false;
    bool IsWhole = false;  // Value is a whole number: WholeValue
    int WholeValue = 0;
    QString Value;
    std::exception_ptr Error;
  };
  const TItemReader& FSource;
  std::span<const char* const> FKeys;
  mutable std::vector<TSlot> FSlots;
  void Load(size_t AIndex) const;
  // The slot of AKey, read; nullptr when AKey is outside the set.
  const TSlot* Slot(const char* AKey) const;
};

class TPreparedSearchList {
public:
  TPreparedSearchList(TSearchEntryType AType, std::span<const TSearchEntry* const> AEntries,
                      const ISearchesLookup& ALookup);

  TSearchEntryType VehicleType() const { return FType; }
  int Count() const { return int(FOutputs.size()); }
  TFilterTable Table() const { return FTable; }

  // The filter of the type on the prepared searches: True when a search
  // matches; the outputs then come from the winning search (car: lowest list
  // index; other types: last match in list order). An empty list returns
  // False without reading the item.
  bool Match(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces, TFilterOutputs& AOutputs) const;

  // One search's checks against an item, without the guard (errors leave).
  bool CheckIndex(int AIndex, const TItemReader& AItem, const TFilterContext& AContext) const;

private:
  TSearchEntryType FType;
  TFilterTable FTable;
  bool FParallel;
  TFilterFrame FFrame;
  std::vector<TFilterOutputs> FOutputs;  // per search
  std::vector<TPreparedCheck> FChecks;   // per search, one per table row
  std::vector<const char*> FKeys;        // item keys the checks read
  // Distinct make patterns of the list (searches of one make share one).
  struct TMake {
    const char* ItemKey;
    std::shared_ptr<const TTextMatcher> Matcher;
  };
  std::vector<TMake> FMakes;
  int FMakeRow = -1;  // the table's make check (the car's first)

  // The car's make check comes first: a search whose make pattern fails on
  // the item ends there, so only the searches of matching patterns and those
  // without a pattern ("Alle", an error) are candidates. Both lists ascend.
  bool FCandidates = false;                      // car table and every pattern reads one key
  std::vector<std::vector<int>> FSlotSearches;   // per make pattern: its searches
  std::vector<int> FOpenSearches;                // searches without a pattern
  // The make results and candidates per make text of an item: a reply holds
  // few distinct makes, so the patterns run once per make, not once per item.
  struct TMakeMemo {
    std::vector<char> Results;
    std::vector<int> Candidates;
  };
  mutable std::mutex FMemoLock;
  mutable QHash<QString, std::shared_ptr<const TMakeMemo>> FMemo;
  std::shared_ptr<const TMakeMemo> MakeMemo(const QString& AMakeText) const;
  bool MatchCandidates(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                       TFilterOutputs& AOutputs) const;
};

// The prepared list of one search class.
template <typename TSearch>
class TPreparedSearches : public TPreparedSearchList {
public:
  TPreparedSearches(const _TObjectlist<TSearch>& AEntries, const ISearchesLookup& ALookup)
      : TPreparedSearchList(TSearch().SearchEntryType(), EntriesOf(AEntries), ALookup) {}

private:
  static std::vector<const TSearchEntry*> EntriesOf(const _TObjectlist<TSearch>& AEntries) {
    std::vector<const TSearchEntry*> R;
    R.reserve(size_t(AEntries.Count()));
    for (int I = 0; I < AEntries.Count(); ++I) R.push_back(AEntries.Items(I));
    return R;
  }
};
