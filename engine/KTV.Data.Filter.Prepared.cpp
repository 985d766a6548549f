#include "KTV.Data.Filter.Prepared.h"

#include "KTV.Data.Filter.Tables.h"
#include "KTV.Data.Filter.Types.h"
#include "KTV.Defines.Searches.Base.h"

#include <algorithm>
#include <cstring>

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
// them alone.
constexpr int CLiveForHelpers = 40;

// Keys read by the test steps besides the rows' own item keys.
constexpr const char* CFixedKeys[] = {"platform", "lat", "lon", "hasaircondition", "ctype",
                                      "manufacturer", "carlabel", "address"};

}  // namespace

TItemSlots::TItemSlots(const TItemReader& ASource, std::span<const char* const> AKeys)
    : TItemReader(ASource.Item()), FSource(ASource), FKeys(AKeys) {
  FSlots.resize(AKeys.size());
  for (size_t I = 0; I < AKeys.size(); ++I) {
    try {
      FSlots[I].Value = ASource.Text(AKeys[I]);
    } catch (...) {
      FSlots[I].Error = std::current_exception();
    }
  }
}

QString TItemSlots::Text(const char* AKey) const {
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
  if (Found == N) return FSource.Text(AKey);
  const TSlot& S = FSlots[Found];
  if (S.Error) std::rethrow_exception(S.Error);
  return S.Value;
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
    // Searches whose make already failed on this item end at their first
    // check; when few others are left, waking pool workers costs more than
    // the checks, and the calling thread takes every run (same winner).
    int Helpers = -1;
    if (MakesDone && FMakeRow == 0) {
      int Live = 0;
      for (int I = 0; I < Count() && Live < CLiveForHelpers; ++I) {
        const TPreparedCheck& P = FChecks[size_t(I) * FTable.size()];
        if (P.MakeSlot < 0 || MakeResults[size_t(P.MakeSlot)]) ++Live;
      }
      if (Live < CLiveForHelpers) Helpers = 0;
    }
    const int Found = RunParallelLoop(Count(), [&](int AIndex) {
      return RunGuardedInline([&] { return CheckIndex(AIndex, Slots, Context); });
    }, Helpers);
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
