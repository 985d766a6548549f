#pragma once

// Truck search: the criteria of the base plus those it shares with the van
// search (TTruckSearchCriteria).

#include "core/KTV.Defines.Searches.Truck.h"
#include "core/KTV.Defines.Searches.Vehicle.h"

class TTruckBigSearchEntry
    : public TVehicleSearchEntryOf<TTruckBigSearchEntry, seTruckBig, /*ACopyMileage=*/true, TTruckSearchCriteria> {
public:
  QString ClassName() const override { return QStringLiteral("TTruckBigSearchEntry"); }
};
