/*
 * Turns a vehicle type known only at run time into a record of the matching class, either empty or
 * filled from JSON. The sale-service type is handled first, and other non-vehicle values are
 * rejected before the visitor runs.
 */
#include "core/KTV.Defines.Data.Helper.h"

namespace {

[[noreturn]] void ThrowNoAdClass(TSearchEntryType AType) {
  throw EInvalidCast(QStringLiteral("No ad class for vehicle type %1").arg(int(AType)));
}

}  // namespace

std::unique_ptr<TDataEntry> NewDataEntry(TSearchEntryType AType) {
  if (AType == seFlinkmarkt) return std::make_unique<TFlinkMarktDataEntry>();
  if (!IsVehicleType(AType)) ThrowNoAdClass(AType);
  // The explicit return type is needed because each vehicle class would otherwise give the lambda
  // a different pointer type.
  return VisitVehicleType(AType, [](auto ATraits) -> std::unique_ptr<TDataEntry> {
    return std::make_unique<typename decltype(ATraits)::TData>();
  });
}

std::unique_ptr<TDataEntry> CreateDataEntryFromJson(TSearchEntryType AType, const nlohmann::json& AJson) {
  if (AType == seFlinkmarkt) return TFlinkMarktDataEntry::CreateFromJson(AJson);
  if (!IsVehicleType(AType)) ThrowNoAdClass(AType);
  return VisitVehicleType(AType, [&](auto ATraits) -> std::unique_ptr<TDataEntry> {
    return decltype(ATraits)::TData::CreateFromJson(AJson);
  });
}
