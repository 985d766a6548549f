#pragma once

// Casts with a class test from an ad record to its vehicle class, and the
// factories that pick the class of a vehicle type.

#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "core/KTV.VehicleTypes.h"

// The casts under their own names: As<T> with T the ad class. Null in, null
// out; a record of another class throws EInvalidCast.
inline TKFZDataEntry* AsKFZDataEntry(TDataEntry* AEntry) { return As<TKFZDataEntry>(AEntry); }
inline TTumbrilDataEntry* AsTumbrilDataEntry(TDataEntry* AEntry) { return As<TTumbrilDataEntry>(AEntry); }
inline TTruckSmallDataEntry* AsTruckSmallDataEntry(TDataEntry* AEntry) { return As<TTruckSmallDataEntry>(AEntry); }
inline TTruckBigDataEntry* AsTruckBigDataEntry(TDataEntry* AEntry) { return As<TTruckBigDataEntry>(AEntry); }
inline TTrailerDataEntry* AsTrailerDataEntry(TDataEntry* AEntry) { return As<TTrailerDataEntry>(AEntry); }
inline TTractorDataEntry* AsTractorDataEntry(TDataEntry* AEntry) { return As<TTractorDataEntry>(AEntry); }
inline TCamperDataEntry* AsCamperDataEntry(TDataEntry* AEntry) { return As<TCamperDataEntry>(AEntry); }
inline TBikeDataEntry* AsBikeDataEntry(TDataEntry* AEntry) { return As<TBikeDataEntry>(AEntry); }
inline TFlinkMarktDataEntry* AsFlinkMarktDataEntry(TDataEntry* AEntry) { return As<TFlinkMarktDataEntry>(AEntry); }

// An empty record of the class of a vehicle type (the sale-service record for
// seFlinkmarkt); any other value throws EInvalidCast.
std::unique_ptr<TDataEntry> NewDataEntry(TSearchEntryType AType);
// A record of the class of a vehicle type from its full JSON form (the
// form's "datatype" is not read: the caller picks the class).
std::unique_ptr<TDataEntry> CreateDataEntryFromJson(TSearchEntryType AType, const nlohmann::json& AJson);
