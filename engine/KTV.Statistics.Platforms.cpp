/*
 * Keeps one counter per marketplace in an owning list and reports them as text. The constructor
 * fills the list, and updates, queries and single resets all find their counter through
 * IndexOfMarketplace.
 */
#include "engine/KTV.Statistics.Platforms.h"

#include <QStringList>

TPlatformStatHandling::TPlatformStatHandling() {
  for (TMarketPlaces M : PlatformStatOrder) FStats.Add(new TPlatformCounter(M));
}

// Compares the counters themselves instead of trusting PlatformStatOrder, because SetItems can put
// a counter for another marketplace at any position.
int TPlatformStatHandling::IndexOfMarketplace(TMarketPlaces AMarketplace) const {
  for (int I = 0; I < FStats.Count(); ++I)
    if (FStats[I]->Marketplace() == AMarketplace) return I;
  return -1;
}

void TPlatformStatHandling::UpdateStats(TMarketPlaces AMarketplace, int32_t ACount) {
  const int Index = IndexOfMarketplace(AMarketplace);
  if (Index < 0) return;
  TPlatformCounter* Counter = FStats[Index];
  // Wrap around like the 32-bit counter it stands for, without signed overflow.
  Counter->SetCount(int32_t(uint32_t(Counter->Count()) + uint32_t(ACount)));
}

int32_t TPlatformStatHandling::GetStats(TMarketPlaces AMarketplace) const {
  const int Index = IndexOfMarketplace(AMarketplace);
  return Index < 0 ? -1 : FStats[Index]->Count();
}

void TPlatformStatHandling::ResetMarketplace(TMarketPlaces AMarketplace) {
  const int Index = IndexOfMarketplace(AMarketplace);
  if (Index >= 0) FStats[Index]->Reset();
}

void TPlatformStatHandling::Reset() {
  for (const auto& Counter : FStats) Counter->Reset();
}

// The list keeps ownership; the pointer is valid only until SetItems replaces that entry.
TPlatformCounter* TPlatformStatHandling::GetItems(int AIndex) const {
  if (AIndex < 0 || AIndex >= FStats.Count()) return nullptr;
  return FStats[AIndex];
}

void TPlatformStatHandling::SetItems(int AIndex, std::unique_ptr<TPlatformCounter> AValue) {
  if (AIndex < 0 || AIndex >= FStats.Count() || !AValue) return;
  // Deleting first and inserting at the same index keeps the other positions unchanged; for the
  // last entry the insert becomes an append. release() hands the new counter to the list, so
  // AValue no longer frees it.
  FStats.Delete(AIndex);
  FStats.Insert(AIndex, AValue.release());
}

QString TPlatformStatHandling::AsString() const {
  QStringList Pairs;
  for (const auto& Counter : FStats)
    Pairs << QString::number(int(Counter->Marketplace())) + QLatin1Char(':') + QString::number(Counter->Count());
  return Pairs.join(QLatin1Char(','));
}
