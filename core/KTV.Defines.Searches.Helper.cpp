#include "KTV.Defines.Searches.Helper.h"

namespace {

template <typename TClass>
TClass* CheckedCast(TSearchEntry* AEntry) {
  if (AEntry == nullptr) return nullptr;
  if (auto* Result = dynamic_cast<TClass*>(AEntry)) return Result;
  throw EInvalidCast(QStringLiteral("Invalid class typecast: %1 is no %2").arg(AEntry->ClassName(), TClass().ClassName()));
}

}  // namespace

TKFZSearchEntry* AsKFZSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TKFZSearchEntry>(AEntry);
}

TTumbrilSearchEntry* AsTumbrilSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TTumbrilSearchEntry>(AEntry);
}

TTruckSmallSearchEntry* AsTruckSmallSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TTruckSmallSearchEntry>(AEntry);
}

TTruckBigSearchEntry* AsTruckBigSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TTruckBigSearchEntry>(AEntry);
}

TTrailerSearchEntry* AsTrailerSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TTrailerSearchEntry>(AEntry);
}

TTractorSearchEntry* AsTractorSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TTractorSearchEntry>(AEntry);
}

TCamperSearchEntry* AsCamperSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TCamperSearchEntry>(AEntry);
}

TBikeSearchEntry* AsBikeSearchEntry(TSearchEntry* AEntry) {
  return CheckedCast<TBikeSearchEntry>(AEntry);
}

TSearchEntry* NewSearchEntry(TSearchEntryType AType) {
  switch (AType) {
    case sePKW: return new TKFZSearchEntry;
    case seTumbril: return new TTumbrilSearchEntry;
    case seTruckSmall: return new TTruckSmallSearchEntry;
    case seTruckBig: return new TTruckBigSearchEntry;
    case seTrailer: return new TTrailerSearchEntry;
    case seTractor: return new TTractorSearchEntry;
    case seCamper: return new TCamperSearchEntry;
    case seBike: return new TBikeSearchEntry;
    case seFlinkmarkt: break;
  }
  return nullptr;
}
