#pragma once

// Descriptors of the eight data parsers: which ad class a reply item becomes,
// and the ordered key table that fills it. The walk that applies them lives
// in KTV.Data.Parser; this unit holds data only.
//
// A record is filled by: "id" (only where the descriptor says so), the
// common head rows, the type's own rows, the common tail rows.

#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.h"

#include <memory>
#include <span>
#include <variant>

// How one item value reaches its target.
enum TItemRule : uint8_t {
  irText,                  // unchanged text
  irFlag,                  // StrNotZero: set unless exactly "0" (an absent key counts as set)
  irInteger,               // signed 32-bit whole number, 0 when empty or no number
  irOfferor,               // "1" ofPrivate, anything else ofDealer
  irUsageState,            // True exactly for "3"
  irGermanFloat,           // decimal comma, no group separators; 0 when no such number
  irKilometer,             // FormatKilometer(text) + " km"
  irPower,                 // text + " (" + PowerToPS(text) + " PS)"
  irCType,                 // Boolean reading first: when true, the text as a whole number, else 0
  irPointFloat,            // StrToFloatSep(text, "."); a text that is no such number drops the item
  irDate,                  // ParseItemDate, then 6 s earlier; an unreadable date drops the item
  irTelephoneFirst,        // first telephone: appended when not empty, then the marketplace-13 rule
  irTelephone,             // further telephones: appended when not empty
  irDescription,           // "address" -> Description; Address always ""
  irURL,                   // the stored address, unchanged
  irMarketplace,           // the marketplace code read before the record exists
  irPriceHistory,          // no key: the earlier price into OldCosts
  irDistance,              // no key: whole km from the user's position
  irFilterOutputs,         // no key: search id, highlight flag and colour
  irConvertFuel,           // TIConvertHandling.ConvertFuel
  irConvertBodyType,       // ConvertBodyType, IsMobileCar = marketplace 1
  irConvertBodyTypeTruckSmall,
  irConvertBodyTypeTruckBig,
  irConvertBodyTypeTractor,
  irConvertBodyColor,
  irConvertGearingType,
  irConvertDrivingCab,
};

// The field a row writes, as a member of the ad base class (each table is
// applied only to records of its own class).
using TItemTarget = std::variant<std::monostate, QString TDataEntry::*, bool TDataEntry::*, qint32 TDataEntry::*,
                                 double TDataEntry::*>;

template <typename TClass, typename TValue>
TItemTarget ItemTarget(TValue TClass::*AMember) {
  static_assert(std::is_base_of_v<TDataEntry, TClass>);
  return static_cast<TValue TDataEntry::*>(AMember);
}

struct TItemRow {
  const char* Key;  // item key; nullptr for the rows without one
  TItemRule Rule;
  TItemTarget Target;
};

using TItemTable = std::span<const TItemRow>;

struct TParserDescriptor {
  TSearchEntryType VehicleType;
  int AbortInterval;              // the abort callback is asked when i mod this = 0
  bool ReadsID;                   // "id" -> ID (car only)
  bool MarktDeTelephoneRule;      // the "49" rule of marketplace 13 (car only)
  std::unique_ptr<TDataEntry> (*NewEntry)();  // a new, empty record of the type's ad class
  TItemTable OwnRows;             // the type's own keys, in reading order
};

// "intid" … "carlabel" with the price history after "price".
TItemTable ParserHeadRows();
// "lat", "lon", the distance, "haschanged", the filter outputs.
TItemTable ParserTailRows();
// The descriptor of sePKW … seBike; EListError for seFlinkmarkt.
const TParserDescriptor& ParserDescriptor(TSearchEntryType AType);

// True when the row's target has the kind its rule writes (a text member for
// texts and converters, a Boolean for flags, …, none for the rules that
// write fixed fields).
bool ItemRowIsWellFormed(const TItemRow& ARow);
