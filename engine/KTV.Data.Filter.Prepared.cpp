#include "engine/KTV.Data.Filter.Prepared.h"

#include "engine/KTV.Data.Filter.Tables.h"
#include "engine/KTV.Data.Filter.Types.h"
#include "core/KTV.Defines.Searches.Base.h"

#include <algorithm>
#include <cstring>

using enum TFilterCheckKind;

// ---------------------------------------------------------------------------
// Tables per type

TFilterTable FilterTableOf(TSearchEntryType AType) {
  switch (AType) {
    case sePKW: return FilterTablePKW();
    case seTumbril: return FilterTableTumbril();
    case seTruckSmall: return FilterTableTruckSmall();
    case seTruckBig: return FilterTableTruckBig();
    case seTrailer: return FilterTableTrailer();
    case seTractor: return FilterTableTractor();
    case seCamper: return FilterTableCamper();
    case seBike: return FilterTableBike();
    default: break;
  }
  throw EListError(QStringLiteral("No search filter for vehicle type %1").arg(int(AType)));
}

bool FilterIsParallel(TSearchEntryType AType) {
  return AType == sePKW;
}

// ---------------------------------------------------------------------------
// Item slots

namespace {

// Searches left after the make check below which the calling thread checks
// them alone. Measured on a car reply of 10,000 items against 2,000 searches
// (about 100 candidates per item): waking the pool costs 26 us per item with
// two helpers and 64 us with eight, a candidate check about 90 ns; the
// helpers pay from roughly 450 (two) to 800 (eight) candidates on.
constexpr int CLiveForHelpers = 1000;

// Keys read by the test steps besides the rows' own item keys.
constexpr const char* CFixedKeys[] = {"platform", "lat", "lon", "hasaircondition", "ctype",
                                      "manufacturer", "carlabel", "address"};

}  // namespace

TItemSlots::TItemSlots(const TItemReader& ASource, std::span<const char* const> AKeys)
    : TItemReader(ASource.Item()), FSource(ASource), FKeys(AKeys), FSlots(AKeys.size()) {}

void TItemSlots::Load(size_t AIndex) const {
  TSlot& S = FSlots[AIndex];
  try {
    S.Value = FSource.Text(FKeys[AIndex]);
    S.IsWhole = TryStrToWhole(S.Value, S.WholeValue);
  } catch (...) {
    S.Error = std::current_exception();
  }
  S.Read = true;
}

void TItemSlots::ReadAll() const {
  for (size_t I = 0; I < FSlots.size(); ++I)
    if (!FSlots[I].Read) Load(I);
}

const TItemSlots::TSlot* TItemSlots::Slot(const char* AKey) const {
  const size_t N = FKeys.size();
  size_t Found = N;
  for (size_t I = 0; I < N; ++I)
    if (FKeys[I] == AKey) {
      Found = I;
      break;
    }
  if (Found == N)
    for (size_t I = 0; I < N; ++I)
      if (std::strcmp(FKeys[I], AKey) == 0) {
        Found = I;
        break;
      }
  if (Found == N) return nullptr;
  if (!FSlots[Found].Read) Load(Found);
  return &FSlots[Found];
}

QString TItemSlots::Text(const char* AKey) const {
  const TSlot* S = Slot(AKey);
  if (!S) return FSource.Text(AKey);
  if (S->Error) std::rethrow_exception(S->Error);
  return S->Value;
}

int TItemSlots::Whole(const char* AKey, int ADefault) const {
  const TSlot* S = Slot(AKey);
  if (!S) return FSource.Whole(AKey, ADefault);
  if (S->Error) std::rethrow_exception(S->Error);
  return S->IsWhole ? S->WholeValue : ADefault;
}

// ---------------------------------------------------------------------------
// Prepared list

TPreparedSearchList::TPreparedSearchList(TSearchEntryType AType, std::span<const TSearchEntry* const> AEntries,
                                         const ISearchesLookup& ALookup)
    : FType(AType), FTable(FilterTableOf(AType)), FParallel(FilterIsParallel(AType)),
      FFrame(TFilterFrame::Prepare()) {
  FOutputs.resize(AEntries.size());
  FChecks.reserve(AEntries.size() * FTable.size());
  std::vector<QString> MakeTexts;
  for (size_t I = 0; I < AEntries.size(); ++I) {
    SetFilterOutputs(*AEntries[I], FOutputs[I]);
    for (const TFilterCheckDesc& Desc : FTable) {
      FChecks.push_back(PrepareCheck(Desc, *AEntries[I], ALookup, FFrame));
      TPreparedCheck& P = FChecks.back();
      if (Desc.Kind != ckMake || P.Open || P.Error || !P.Make) continue;
      // One make pattern tested once per item for every search that names it.
      const QString Text = P.Make->Expression();
      size_t M = 0;
      while (M < FMakes.size() && !(MakeTexts[M] == Text && std::strcmp(FMakes[M].ItemKey, Desc.ItemKey) == 0)) ++M;
      if (M == FMakes.size()) {
        FMakes.push_back(TMake{Desc.ItemKey, P.Make});
        MakeTexts.push_back(Text);
      }
      P.MakeSlot = int(M);
    }
  }
  auto AddKey = [this](const char* AKey) {
    if (!AKey) return;
    for (const char* K : FKeys)
      if (std::strcmp(K, AKey) == 0) return;
    FKeys.push_back(AKey);
  };
  for (const TFilterCheckDesc& Desc : FTable) AddKey(Desc.ItemKey);
  FMakeRow = -1;
  for (size_t R = 0; R < FTable.size(); ++R)
    if (FTable[R].Kind == ckMake) {
      FMakeRow = int(R);
      break;
    }
  for (const char* K : CFixedKeys) AddKey(K);

  FCandidates = FParallel && FMakeRow == 0 &&
                std::all_of(FMakes.begin(), FMakes.end(),
                            [this](const TMake& M) { return std::strcmp(M.ItemKey, FMakes[0].ItemKey) == 0; });
  if (FCandidates) {
    FSlotSearches.resize(FMakes.size());
    for (int I = 0; I < Count(); ++I) {
      const int Slot = FChecks[size_t(I) * FTable.size()].MakeSlot;
      if (Slot >= 0)
        FSlotSearches[size_t(Slot)].push_back(I);
      else
        FOpenSearches.push_back(I);
    }
  }
}

std::shared_ptr<const TPreparedSearchList::TMakeMemo> TPreparedSearchList::MakeMemo(const QString& AMakeText) const {
  {
    std::lock_guard<std::mutex> Guard(FMemoLock);
    const auto It = FMemo.constFind(AMakeText);
    if (It != FMemo.constEnd()) return It.value();
  }
  // A pattern that raises leaves nothing behind: the caller takes the full
  // loop, where each search meets the error on its own.
  auto Memo = std::make_shared<TMakeMemo>();
  Memo->Results.reserve(FMakes.size());
  for (const TMake& M : FMakes) Memo->Results.push_back(M.Matcher->Matches(AMakeText) ? 1 : 0);
  std::vector<int>& C = Memo->Candidates;
  C = FOpenSearches;
  for (size_t Slot = 0; Slot < FMakes.size(); ++Slot)
    if (Memo->Results[Slot]) C.insert(C.end(), FSlotSearches[Slot].begin(), FSlotSearches[Slot].end());
  std::sort(C.begin(), C.end());
  std::lock_guard<std::mutex> Guard(FMemoLock);
  if (FMemo.size() >= 4096) FMemo.clear();  // bounded: makes of a long-running list
  FMemo.insert(AMakeText, Memo);
  return Memo;
}

bool TPreparedSearchList::MatchCandidates(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                                          TFilterOutputs& AOutputs) const {
  const TItemSlots Slots(AItem, FKeys);
  std::shared_ptr<const TMakeMemo> Memo;
  try {
    Memo = MakeMemo(FMakes.empty() ? QString() : Slots.Text(FMakes[0].ItemKey));
  } catch (...) {
    // The make value cannot be read, or a pattern raised: every search
    // checks in full and meets the error itself.
    Memo.reset();
  }
  const TFilterContext Context{FFrame, AMarketplaces, Memo ? &Memo->Results : nullptr};
  int Found = -1;
  if (!Memo) {
    Slots.ReadAll();
    Found = RunParallelLoop(Count(), [&](int AIndex) {
      return RunGuardedInline([&] { return CheckIndex(AIndex, Slots, Context); });
    });
  } else {
    const std::vector<int>& C = Memo->Candidates;
    // Waking pool workers costs more than checking the candidates: below
    // CLiveForHelpers the calling thread checks them in order and stops at
    // the first match (the lowest index, as the parallel loop finds it).
    if (int(C.size()) < CLiveForHelpers || FilterPoolSize() == 0) {
      for (const int I : C)
        if (RunGuardedInline([&] { return CheckIndex(I, Slots, Context); })) {
          Found = I;
          break;
        }
    } else {
      Slots.ReadAll();
      const int At = RunParallelLoop(int(C.size()), [&](int APos) {
        return RunGuardedInline([&] { return CheckIndex(C[size_t(APos)], Slots, Context); });
      });
      Found = At < 0 ? -1 : C[size_t(At)];
    }
  }
  if (Found < 0) return false;
  AOutputs = FOutputs[size_t(Found)];
  return true;
}

bool TPreparedSearchList::CheckIndex(int AIndex, const TItemReader& AItem, const TFilterContext& AContext) const {
  const TPreparedCheck* P = FChecks.data() + size_t(AIndex) * FTable.size();
  for (const TFilterCheckDesc& Desc : FTable) {
    if (!TestCheck(Desc, *P, AItem, AContext)) return false;
    ++P;
  }
  return true;
}

bool TPreparedSearchList::Match(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                                TFilterOutputs& AOutputs) const {
  if (FOutputs.empty()) return false;
  if (FCandidates) return MatchCandidates(AItem, AMarketplaces, AOutputs);
  const TItemSlots Slots(AItem, FKeys);
  // The make patterns on this item, before the searches are checked (read
  // only while they are). A make value that cannot be read leaves the make
  // checks to raise it themselves.
  std::vector<char> MakeResults;
  bool MakesDone = true;
  MakeResults.reserve(FMakes.size());
  try {
    for (const TMake& M : FMakes) MakeResults.push_back(M.Matcher->Matches(Slots.Text(M.ItemKey)) ? 1 : 0);
  } catch (...) {
    MakesDone = false;
  }
  const TFilterContext Context{FFrame, AMarketplaces, MakesDone ? &MakeResults : nullptr};
  if (FParallel) {
    // Parallel lists whose make check comes first take MatchCandidates; this
    // is the plain form of the loop (lowest index wins).
    Slots.ReadAll();
    const int Found = RunParallelLoop(Count(), [&](int AIndex) {
      return RunGuardedInline([&] { return CheckIndex(AIndex, Slots, Context); });
    });
    if (Found < 0) return false;
    AOutputs = FOutputs[size_t(Found)];
    return true;
  }
  bool Result = false;
  for (int I = 0; I < Count(); ++I) {
    if (RunGuardedInline([&] { return CheckIndex(I, Slots, Context); })) {
      Result = true;
      AOutputs = FOutputs[size_t(I)];
    }
  }
  return Result;
}
