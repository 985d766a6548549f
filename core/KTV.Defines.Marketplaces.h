#pragma once

// The marketplaces the data server aggregates: display names and the host
// names the address rules of an ad need. This is the only place that spells
// a marketplace host.

#include <QString>

struct TMarketplaceInfo {
  int Code;                 // TMarketPlaces value
  const char* DisplayName;  // the marketplace's public web name; "" for none
};

// Host names used by the ad address rules.
namespace MarketplaceHosts {
// Code 1: desktop search site and mobile site.
inline constexpr const char* MobileSearch = "suchen.mobile.de";
inline constexpr const char* MobileMobile = "m.mobile.de";
// Code 2: main site and mobile site.
inline constexpr const char* AutoScout24Main = "www.autoscout24.de";
inline constexpr const char* AutoScout24Mobile = "m.autoscout24.de";
// Code 12.
inline constexpr const char* EbayKleinanzeigen = "www.kleinanzeigen.de";
}  // namespace MarketplaceHosts

// Display name of a marketplace code; "" for 16, 17 and unassigned codes.
QString MarketplaceDisplayName(int ACode);
