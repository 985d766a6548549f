#pragma once

// Small value types that every part of the program shares: vehicle types,
// marketplace codes, search filters, the records handed from worker threads to
// the main thread, proxy and location records, and the two process-wide
// format settings.

#include "core/KTV.SysUtils.h"

#include <QString>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>

// Vehicle type. Its order is the order of every per-type family; ordinal + 1
// is the vehicle-type number used towards the outside ("dt", "datatype",
// price-history file names). seFlinkmarkt has no number.
enum TSearchEntryType : uint8_t {
  sePKW = 0,
  seTumbril = 1,
  seTruckSmall = 2,
  seTruckBig = 3,
  seTrailer = 4,
  seTractor = 5,
  seCamper = 6,
  seBike = 7,
  seFlinkmarkt = 8,
};

constexpr int SearchEntryTypeCount = 9;      // with seFlinkmarkt
constexpr int SearchableEntryTypeCount = 8;  // sePKW .. seBike

// The eight searchable vehicle types in order, for loops.
constexpr TSearchEntryType SearchableEntryTypes[SearchableEntryTypeCount] = {
    sePKW, seTumbril, seTruckSmall, seTruckBig, seTrailer, seTractor, seCamper, seBike};

// Vehicle-type number (1..8); no value for seFlinkmarkt.
constexpr std::optional<int> SearchEntryTypeNumber(TSearchEntryType AType) {
  if (AType == seFlinkmarkt) return std::nullopt;
  return int(AType) + 1;
}
// Vehicle type of a number 1..8; no value for anything else.
constexpr std::optional<TSearchEntryType> SearchEntryTypeFromNumber(int ANumber) {
  if (ANumber < 1 || ANumber > 8) return std::nullopt;
  return TSearchEntryType(ANumber - 1);
}

// German label: "PKW", "Anhänger", …, "Flinkmarkt".
QString SearchEntryTypeToStr(TSearchEntryType AType);

// Marketplace of an ad. The values travel in replies, JSON forms and database
// columns; the gaps are part of the numbering. Unassigned codes (0, 7-9,
// 18-99, 101-255) are valid values without a name.
enum TMarketPlaces : uint8_t {
  mpMobile = 1,
  mpAutoScout24 = 2,
  mpAutobild = 3,
  mpWebMobil24 = 4,
  mpQuoka = 5,
  mpEbay = 6,
  mpFahrzeugverwaltung = 10,
  mpAutoDe = 11,
  mpEbayKleinanzeigen = 12,
  mpMarktDe = 13,
  mpKalaydo = 14,
  mpTruckScout24 = 15,
  mpWillhaben = 16,
  mpGebrauchtwagen = 17,
  mpFlinkmarkt = 100,
};

// True for the fifteen named codes.
bool IsAssignedMarketplace(int ACode);

// The marketplaces whose ads carry a price-history file on the data server.
bool HasPriceHistoryFile(int ACode);

// Set of marketplace codes 0..103 (one bit each, 13 bytes): code 100 fits.
class TSEMarketplaces {
public:
  static constexpr int Capacity = 104;

  TSEMarketplaces() = default;
  TSEMarketplaces(std::initializer_list<TMarketPlaces> AItems) {
    for (TMarketPlaces M : AItems) Include(M);
  }

  // Codes outside 0..103 are ignored by Include/Exclude and never contained.
  void Include(int ACode) {
    if (ACode >= 0 && ACode < Capacity) FBits.set(size_t(ACode));
  }
  void Exclude(int ACode) {
    if (ACode >= 0 && ACode < Capacity) FBits.reset(size_t(ACode));
  }
  bool Contains(int ACode) const { return ACode >= 0 && ACode < Capacity && FBits.test(size_t(ACode)); }
  bool IsEmpty() const { return FBits.none(); }
  int Count() const { return int(FBits.count()); }
  void Clear() { FBits.reset(); }

  TSEMarketplaces operator+(const TSEMarketplaces& O) const { return TSEMarketplaces(FBits | O.FBits); }
  TSEMarketplaces operator-(const TSEMarketplaces& O) const { return TSEMarketplaces(FBits & ~O.FBits); }
  TSEMarketplaces operator*(const TSEMarketplaces& O) const { return TSEMarketplaces(FBits & O.FBits); }
  bool operator==(const TSEMarketplaces& O) const { return FBits == O.FBits; }

private:
  explicit TSEMarketplaces(const std::bitset<Capacity>& ABits) : FBits(ABits) {}
  std::bitset<Capacity> FBits;
};

// Kind of seller: as a search filter which sellers match, as an ad field who sells.
enum TOfferors : uint8_t { ofAll = 0, ofPrivate = 1, ofDealer = 2 };

// Accident-vehicle filter of a search.
enum TCrashCars : uint8_t { ccShow = 0, ccDontShow = 1, ccOnlyShow = 2 };

// When the alert sound plays (stored as its ordinal).
enum TSoundMode : uint8_t { smGeneral = 0, smOnlyCars = 1, smOnlyParking = 2 };

// Notify wishes of one matched ad, from a result thread to the main thread.
struct TDataThreadNotify {
  bool TempDoCall = false;
  TSearchEntryType VehicleType = sePKW;
  bool DoMailNotify = false;
  bool DoAppNotify = false;
};
using PDataThreadNotify = TDataThreadNotify*;

// Counts of one data-server reply; handed over as a heap copy that the
// receiver frees.
struct TCountThreadNotify {
  int32_t Count = 0;
  int32_t Filtered = 0;
  TSearchEntryType VehicleType = sePKW;
};
using PCountThreadNotify = TCountThreadNotify*;

// Result of re-fetching the telephone numbers of one ad.
struct TNumberReloadThreadNotify {
  QString URL;
  TSearchEntryType VehicleType = sePKW;
};
using PNumberReloadThreadNotify = TNumberReloadThreadNotify*;

// The proxy an HTTP client uses; copied by value into every worker.
struct TKTVProxySetting {
  bool UseProxy = false;
  QString Host;
  int32_t Port = 0;
  bool UseAuth = false;
  QString AuthName;
  QString AuthPassword;
};

struct TLocationEntry {
  QString PLZ;
  QString Street;
  QString City;
  double Lat = 0;
  double Lon = 0;
};

// A route for the route display; the destination has no coordinates.
struct TRouteEntry {
  QString StreetFrom;
  QString PLZFrom;
  QString CityFrom;
  double LatFrom = 0;
  double LonFrom = 0;
  QString StreetTo;
  QString PLZTo;
  QString CityTo;
};

// Graphics-canvas choice read from the settings before the window starts.
struct TKTVMetal2Status {
  bool IsEnabled = false;
  int32_t APIMode = 0;
};
