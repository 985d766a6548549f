/*
 * Turns vehicle types into labels and sorts marketplace codes by plain comparisons, without any
 * state.
 */
#include "core/KTV.Defines.h"

#include "core/KTV.VehicleTypes.h"

QString SearchEntryTypeToStr(TSearchEntryType AType) {
  // Label is UTF-8, which matters for umlauts as in "Anhänger".
  if (const TVehicleTypeInfo* Info = FindVehicleTypeInfo(AType)) return QString::fromUtf8(Info->Label);
  if (AType == seFlinkmarkt) return QStringLiteral("Flinkmarkt");
  // A value outside the enum gives a null string, not an error.
  return QString();
}

bool HasPriceHistoryFile(int ACode) {
  return ACode == mpMobile || ACode == mpAutoScout24 || ACode == mpQuoka || ACode == mpEbayKleinanzeigen;
}

bool IsAssignedMarketplace(int ACode) {
  // The ranges hold 6 + 8 + 1 = 15 codes: 12 is accepted, while 7 falls into the gap and gives
  // false. A new marketplace code outside them needs a change here as well as in the enum.
  return (ACode >= 1 && ACode <= 6) || (ACode >= 10 && ACode <= 17) || ACode == 100;
}
