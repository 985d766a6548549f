/*
 * Holds the non-template parts of the type list: two throw helpers that the templates call, and
 * the lookup from an ad object to its type.
 */
#include "core/KTV.VehicleTypes.h"

namespace VehicleTypesDetail {

void ThrowNoVehicleType(TSearchEntryType AType) {
  throw EVehicleTypeError(
      QStringLiteral("Vehicle type %1 is none of the eight vehicle types").arg(int(AType)));
}

void ThrowInvalidCast(const QString& AClassName, const QString& ATargetName) {
  throw EInvalidCast(QStringLiteral("Invalid class typecast: %1 is no %2").arg(AClassName, ATargetName));
}

}  // namespace VehicleTypesDetail

std::optional<TSearchEntryType> VehicleTypeOf(const TDataEntry& AEntry) {
  std::optional<TSearchEntryType> Result;
  ForEachVehicleType([&](auto ATraits) {
    using TTraits = decltype(ATraits);
    // The walk cannot stop early, so !Result keeps the first match and spares the remaining casts.
    if (!Result && dynamic_cast<const typename TTraits::TData*>(&AEntry) != nullptr) Result = TTraits::Type;
  });
  return Result;
}
