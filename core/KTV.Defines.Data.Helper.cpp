#include "KTV.Defines.Data.Helper.h"

namespace {

template <typename TClass>
TClass* CheckedCast(TDataEntry* AEntry) {
  if (AEntry == nullptr) return nullptr;
  if (auto* Result = dynamic_cast<TClass*>(AEntry)) return Result;
  throw EInvalidCast(QStringLiteral("Invalid class typecast: %1 is no %2").arg(AEntry->ClassName(), TClass().ClassName()));
}

}  // namespace

TKFZDataEntry* AsKFZDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TKFZDataEntry>(AEntry);
}

TTumbrilDataEntry* AsTumbrilDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TTumbrilDataEntry>(AEntry);
}

TTruckSmallDataEntry* AsTruckSmallDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TTruckSmallDataEntry>(AEntry);
}

TTruckBigDataEntry* AsTruckBigDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TTruckBigDataEntry>(AEntry);
}

TTrailerDataEntry* AsTrailerDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TTrailerDataEntry>(AEntry);
}

TTractorDataEntry* AsTractorDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TTractorDataEntry>(AEntry);
}

TCamperDataEntry* AsCamperDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TCamperDataEntry>(AEntry);
}

TBikeDataEntry* AsBikeDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TBikeDataEntry>(AEntry);
}

TFlinkMarktDataEntry* AsFlinkMarktDataEntry(TDataEntry* AEntry) {
  return CheckedCast<TFlinkMarktDataEntry>(AEntry);
}

std::unique_ptr<TDataEntry> NewDataEntry(TSearchEntryType AType) {
  switch (AType) {
    case sePKW: return std::make_unique<TKFZDataEntry>();
    case seTumbril: return std::make_unique<TTumbrilDataEntry>();
    case seTruckSmall: return std::make_unique<TTruckSmallDataEntry>();
    case seTruckBig: return std::make_unique<TTruckBigDataEntry>();
    case seTrailer: return std::make_unique<TTrailerDataEntry>();
    case seTractor: return std::make_unique<TTractorDataEntry>();
    case seCamper: return std::make_unique<TCamperDataEntry>();
    case seBike: return std::make_unique<TBikeDataEntry>();
    case seFlinkmarkt: return std::make_unique<TFlinkMarktDataEntry>();
  }
  throw EInvalidCast(QStringLiteral("No ad class for vehicle type %1").arg(int(AType)));
}

std::unique_ptr<TDataEntry> CreateDataEntryFromJson(TSearchEntryType AType, const nlohmann::json& AJson) {
  switch (AType) {
    case sePKW: return TKFZDataEntry::CreateFromJson(AJson);
    case seTumbril: return TTumbrilDataEntry::CreateFromJson(AJson);
    case seTruckSmall: return TTruckSmallDataEntry::CreateFromJson(AJson);
    case seTruckBig: return TTruckBigDataEntry::CreateFromJson(AJson);
    case seTrailer: return TTrailerDataEntry::CreateFromJson(AJson);
    case seTractor: return TTractorDataEntry::CreateFromJson(AJson);
    case seCamper: return TCamperDataEntry::CreateFromJson(AJson);
    case seBike: return TBikeDataEntry::CreateFromJson(AJson);
    case seFlinkmarkt: return TFlinkMarktDataEntry::CreateFromJson(AJson);
  }
  throw EInvalidCast(QStringLiteral("No ad class for vehicle type %1").arg(int(AType)));
}
