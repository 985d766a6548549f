#pragma once

// Van search: the criteria of the base plus those it shares with the truck
// search (TTruckSearchCriteria).

#include "core/KTV.Defines.Searches.Truck.h"
#include "core/KTV.Defines.Searches.Vehicle.h"

class TTruckSmallSearchEntry
    : public TVehicleSearchEntryOf<TTruckSmallSearchEntry, seTruckSmall, /*ACopyMileage=*/true, TTruckSearchCriteria> {
public:
  QString ClassName() const override { return QStringLiteral("TTruckSmallSearchEntry"); }
};
