#include "core/KTV.Defines.Marketplaces.h"

namespace {

// Codes 16 and 17 (the Austrian portals) have no display name in the lists.
constexpr TMarketplaceInfo Marketplaces[] = {
    {1, "mobile.de"},
    {2, "AutoScout24"},
    {3, "autobild.de"},
    {4, "webmobil24"},
    {5, "Quoka"},
    {6, "eBay"},
    {10, "Fahrzeugverwaltung"},
    {11, "auto.de"},
    {12, "eBay Kleinanzeigen"},
    {13, "markt.de"},
    {14, "kalaydo.de"},
    {15, "TruckScout24"},
    {100, "Flinkmarkt"},
};

}  // namespace

QString MarketplaceDisplayName(int ACode) {
  for (const TMarketplaceInfo& M : Marketplaces)
    if (M.Code == ACode) return QString::fromUtf8(M.DisplayName);
  return QString();
}
