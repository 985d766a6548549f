#pragma once

// Casts with a class test from an ad record to its vehicle class, and the
// factories that pick the class of a vehicle type.

#include "KTV.Defines.Data.KFZ.h"
#include "KTV.Defines.Data.Tumbril.h"
#include "KTV.Defines.Data.TruckSmall.h"
#include "KTV.Defines.Data.TruckBig.h"
#include "KTV.Defines.Data.Trailer.h"
#include "KTV.Defines.Data.Tractor.h"
#include "KTV.Defines.Data.Camper.h"
#include "KTV.Defines.Data.Bike.h"
#include "KTV.Defines.Data.Flinkmarkt.h"

// Null in, null out; a record of another class throws EInvalidCast.
TKFZDataEntry* AsKFZDataEntry(TDataEntry* AEntry);
TTumbrilDataEntry* AsTumbrilDataEntry(TDataEntry* AEntry);
TTruckSmallDataEntry* AsTruckSmallDataEntry(TDataEntry* AEntry);
TTruckBigDataEntry* AsTruckBigDataEntry(TDataEntry* AEntry);
TTrailerDataEntry* AsTrailerDataEntry(TDataEntry* AEntry);
TTractorDataEntry* AsTractorDataEntry(TDataEntry* AEntry);
TCamperDataEntry* AsCamperDataEntry(TDataEntry* AEntry);
TBikeDataEntry* AsBikeDataEntry(TDataEntry* AEntry);
TFlinkMarktDataEntry* AsFlinkMarktDataEntry(TDataEntry* AEntry);

// An empty record of the class of a vehicle type.
std::unique_ptr<TDataEntry> NewDataEntry(TSearchEntryType AType);
// A record of the class of a vehicle type from its full JSON form (the
// form's "datatype" is not read: the caller picks the class).
std::unique_ptr<TDataEntry> CreateDataEntryFromJson(TSearchEntryType AType, const nlohmann::json& AJson);
