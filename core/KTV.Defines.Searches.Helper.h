#pragma once

// Casts with a class test from a search to its vehicle-type class, and the
// factory of an empty search per vehicle type.

#include "core/KTV.VehicleTypes.h"

// The casts under their own names: As<T> with T the search class. Null in,
// null out; an object of another class throws EInvalidCast.
inline TKFZSearchEntry* AsKFZSearchEntry(TSearchEntry* AEntry) { return As<TKFZSearchEntry>(AEntry); }
inline TTumbrilSearchEntry* AsTumbrilSearchEntry(TSearchEntry* AEntry) { return As<TTumbrilSearchEntry>(AEntry); }
inline TTruckSmallSearchEntry* AsTruckSmallSearchEntry(TSearchEntry* AEntry) {
  return As<TTruckSmallSearchEntry>(AEntry);
}
inline TTruckBigSearchEntry* AsTruckBigSearchEntry(TSearchEntry* AEntry) { return As<TTruckBigSearchEntry>(AEntry); }
inline TTrailerSearchEntry* AsTrailerSearchEntry(TSearchEntry* AEntry) { return As<TTrailerSearchEntry>(AEntry); }
inline TTractorSearchEntry* AsTractorSearchEntry(TSearchEntry* AEntry) { return As<TTractorSearchEntry>(AEntry); }
inline TCamperSearchEntry* AsCamperSearchEntry(TSearchEntry* AEntry) { return As<TCamperSearchEntry>(AEntry); }
inline TBikeSearchEntry* AsBikeSearchEntry(TSearchEntry* AEntry) { return As<TBikeSearchEntry>(AEntry); }

// An empty search of a vehicle type (owned by the caller); null for
// seFlinkmarkt and any value outside the list.
TSearchEntry* NewSearchEntry(TSearchEntryType AType);
