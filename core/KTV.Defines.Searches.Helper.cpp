/*
 * Creates the search object that fits a vehicle type chosen at run time.
 */
#include "core/KTV.Defines.Searches.Helper.h"

TSearchEntry* NewSearchEntry(TSearchEntryType AType) {
  // Must come before the visit, which needs a type from the vehicle list; seFlinkmarkt (8) ends
  // here with null.
  if (!IsVehicleType(AType)) return nullptr;
  // The visitor uses just the type of ATraits to pick the class. The explicit return type is
  // needed because each vehicle type would otherwise yield a different pointer type.
  return VisitVehicleType(AType, [](auto ATraits) -> TSearchEntry* { return new typename decltype(ATraits)::TSearch; });
}
