#pragma once

// Casts with a class test from a search to its vehicle-type class, and the
// factory of an empty search per vehicle type.

#include "KTV.Defines.Searches.KFZ.h"
#include "KTV.Defines.Searches.Tumbril.h"
#include "KTV.Defines.Searches.TruckSmall.h"
#include "KTV.Defines.Searches.TruckBig.h"
#include "KTV.Defines.Searches.Trailer.h"
#include "KTV.Defines.Searches.Tractor.h"
#include "KTV.Defines.Searches.Camper.h"
#include "KTV.Defines.Searches.Bike.h"

// Null in, null out; an object of another class throws EInvalidCast.
TKFZSearchEntry* AsKFZSearchEntry(TSearchEntry* AEntry);
TTumbrilSearchEntry* AsTumbrilSearchEntry(TSearchEntry* AEntry);
TTruckSmallSearchEntry* AsTruckSmallSearchEntry(TSearchEntry* AEntry);
TTruckBigSearchEntry* AsTruckBigSearchEntry(TSearchEntry* AEntry);
TTrailerSearchEntry* AsTrailerSearchEntry(TSearchEntry* AEntry);
TTractorSearchEntry* AsTractorSearchEntry(TSearchEntry* AEntry);
TCamperSearchEntry* AsCamperSearchEntry(TSearchEntry* AEntry);
TBikeSearchEntry* AsBikeSearchEntry(TSearchEntry* AEntry);

// An empty search of a vehicle type (owned by the caller); null for seFlinkmarkt.
TSearchEntry* NewSearchEntry(TSearchEntryType AType);
