/*
 * Describes as data how the fields of an incoming item fill an entry; no parsing happens here. A
 * row joins a field key, a rule for reading the value and the entry member that receives it. The
 * head and tail rows write only to TDataEntry members and so fit every vehicle type, while the
 * rows of one type hang on its descriptor, which ParserDescriptor looks up by type. Rule and
 * member type are paired by hand, and ItemRowIsWellFormed tells whether a row pairs them
 * correctly.
 */
#include "engine/KTV.Data.Parser.Tables.h"

#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.Camper.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tractor.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "core/KTV.Defines.Data.Tumbril.h"

namespace {

// The empty target, for rules that are not given a single member to write. It has to hold
// std::monostate, because ItemRowIsWellFormed accepts nothing else for those rules. It is defined
// above the tables because they copy it while they are initialised, and initialisation within a
// source file follows the order of definition.
const TItemTarget None{};

// Gives the creation of every entry class the same signature, so a descriptor can store it as a
// plain function pointer. The object is of the concrete class although the caller sees a
// TDataEntry. That matters because the rows of a type address members of that class: applying them
// to an entry of another class would be undefined behaviour.
template <typename T>
std::unique_ptr<TDataEntry> NewEntryOf() {
  return std::make_unique<T>();
}

}  // namespace

TItemTable ParserHeadRows() {
  // Static, so the rows are built once, on the first call, and stay in place for the returned
  // table. The row with the null key reads no field of the item; it stands after intid, platform
  // and price, so those values come first when the rows are worked through from top to bottom. The
  // first telephone number has a rule of its own, so the three telephone rows are not
  // interchangeable.
  static const TItemRow Rows[] = {
      {"intid", irText, ItemTarget(&TDataEntry::IntID)},
      {"platform", irMarketplace, None},
      {"date", irDate, None},
      {"url", irURL, None},
      {"picurl", irText, ItemTarget(&TDataEntry::PicURL)},
      {"address", irDescription, None},
      {"postalcode", irText, ItemTarget(&TDataEntry::Postalcode)},
      {"city", irText, ItemTarget(&TDataEntry::City)},
      {"telephone1", irTelephoneFirst, None},
      {"telephone2", irTelephone, None},
      {"telephone3", irTelephone, None},
      {"fax", irText, ItemTarget(&TDataEntry::Fax)},
      {"price", irGermanFloat, ItemTarget(&TDataEntry::Costs)},
      {nullptr, irPriceHistory, None},
      {"carlabel", irText, ItemTarget(&TDataEntry::CarLabel)},
  };
  return Rows;
}

TItemTable ParserTailRows() {
  // The distance row has no key and follows lat and lon, and the filter outputs come last, behind
  // every field; keep this order when adding rows. The coordinates use irPointFloat and not the
  // irGermanFloat of the price: both rules fill a double, so ItemRowIsWellFormed would not notice
  // if they were swapped.
  static const TItemRow Rows[] = {
      {"lat", irPointFloat, ItemTarget(&TDataEntry::Lat)},
      {"lon", irPointFloat, ItemTarget(&TDataEntry::Lon)},
      {nullptr, irDistance, None},
      {"haschanged", irFlag, ItemTarget(&TDataEntry::HasChanged)},
      {nullptr, irFilterOutputs, None},
  };
  return Rows;
}

namespace {

using C = TKFZDataEntry;
// The rule has to match the member's type, but the compiler does not check it, since ItemTarget
// hides the type. For example, doors with irText would still compile, and only ItemRowIsWellFormed
// would return false, as Doors is held as a qint32. The emission class is an integer here but text
// for big trucks and tractors, so a row can't be copied between tables unchecked. The isvat row
// writes to the shared TDataEntry member in each of the vehicle tables.
const TItemRow CarRows[] = {
    {"fuel", irConvertFuel, ItemTarget(&C::Fuel)},
    {"build", irConvertBodyType, ItemTarget(&C::Build)},
    {"offeror", irOfferor, None},
    {"kilometer", irKilometer, ItemTarget(&C::Kilometer)},
    {"constructionyear", irText, ItemTarget(&C::ConstructionYear)},
    {"power", irPower, ItemTarget(&C::Power)},
    {"color", irConvertBodyColor, ItemTarget(&C::Color)},
    {"gear", irConvertGearingType, ItemTarget(&C::Gear)},
    {"usagestate", irUsageState, ItemTarget(&C::IsCrashCar)},
    {"doors", irInteger, ItemTarget(&C::Doors)},
    {"cubiccapacity", irGermanFloat, ItemTarget(&C::CubicCapacity)},
    {"generalinspection", irText, ItemTarget(&C::GeneralInspection)},
    {"emissionclass", irInteger, ItemTarget(&C::EmissionClass)},
    {"previousowners", irInteger, ItemTarget(&C::PreviousOwners)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"ctype", irCType, ItemTarget(&C::ClimateType)},
    {"hasabs", irFlag, ItemTarget(&C::HasABS)},
    {"hasesp", irFlag, ItemTarget(&C::HasESP)},
    {"hasnavigation", irFlag, ItemTarget(&C::HasNavigation)},
    {"haselectricwindowlift", irFlag, ItemTarget(&C::HasElectricWindowLift)},
    {"hasaircondition", irFlag, ItemTarget(&C::HasAirCondition)},
    {"hasaluminiumwheels", irFlag, ItemTarget(&C::HasAluminiumWheels)},
    {"hassunroof", irFlag, ItemTarget(&C::HasSunroof)},
    {"hasxenon", irFlag, ItemTarget(&C::HasXenon)},
    {"hasleather", irFlag, ItemTarget(&C::HasLeather)},
    {"hasallwheel", irFlag, ItemTarget(&C::HasAllWheel)},
    {"hasepc", irFlag, ItemTarget(&C::HasEPC)},
    {"hassportpackage", irFlag, ItemTarget(&C::HasSportPackage)},
};

using TU = TTumbrilDataEntry;
// No fuel, mileage, power or gear rows here. Axes and overall weight are kept as text, so code
// that compares them as numbers has to convert them first.
const TItemRow TumbrilRows[] = {
    {"offeror", irOfferor, None},
    {"constructionyear", irText, ItemTarget(&TU::ConstructionYear)},
    {"axes", irText, ItemTarget(&TU::Axes)},
    {"overallweight", irText, ItemTarget(&TU::TotalWeight)},
    {"usagestate", irUsageState, ItemTarget(&TU::IsCrashCar)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"hasabs", irFlag, ItemTarget(&TU::HasABS)},
    {"hasebs", irFlag, ItemTarget(&TU::HasEBS)},
    {"hascrane", irFlag, ItemTarget(&TU::HasCrane)},
    {"hasliftgate", irFlag, ItemTarget(&TU::HasLiftgate)},
    {"hassuspension", irFlag, ItemTarget(&TU::HasSuspension)},
    {"hasdiscbrake", irFlag, ItemTarget(&TU::HasDiscBrake)},
};

using VS = TTruckSmallDataEntry;
// The body type has its own conversion rule for cars, small trucks, big trucks and tractors; all
// four write text, so a mix-up passes the well-formedness check. Mind the key hascentrallocking:
// the camper table has hascentrallock for its similar field.
const TItemRow TruckSmallRows[] = {
    {"fuel", irConvertFuel, ItemTarget(&VS::Fuel)},
    {"build", irConvertBodyTypeTruckSmall, ItemTarget(&VS::Build)},
    {"offeror", irOfferor, None},
    {"kilometer", irKilometer, ItemTarget(&VS::Kilometer)},
    {"constructionyear", irText, ItemTarget(&VS::ConstructionYear)},
    {"power", irPower, ItemTarget(&VS::Power)},
    {"color", irConvertBodyColor, ItemTarget(&VS::Color)},
    {"gear", irConvertGearingType, ItemTarget(&VS::Gear)},
    {"overallweight", irText, ItemTarget(&VS::TotalWeight)},
    {"usagestate", irUsageState, ItemTarget(&VS::IsCrashCar)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"iscommunalcar", irFlag, ItemTarget(&VS::IsCommunalCar)},
    {"hasabs", irFlag, ItemTarget(&VS::HasABS)},
    {"hasnavigation", irFlag, ItemTarget(&VS::HasNavigation)},
    {"hasaircondition", irFlag, ItemTarget(&VS::HasAirCondition)},
    {"hasallwheel", irFlag, ItemTarget(&VS::HasAllWheel)},
    {"hashitch", irFlag, ItemTarget(&VS::HasHitch)},
    {"hasauxiliaryheating", irFlag, ItemTarget(&VS::HasAuxiliaryHeating)},
    {"hasslidingdoor", irFlag, ItemTarget(&VS::HasSlidingDoor)},
    {"hasdivider", irFlag, ItemTarget(&VS::HasDivider)},
    {"hascentrallocking", irFlag, ItemTarget(&VS::HasCentralLocking)},
};

using TB = TTruckBigDataEntry;
// Unlike the small truck, this type has rows for the driving cab, the emission class and the axes,
// the last two taken as text.
const TItemRow TruckBigRows[] = {
    {"fuel", irConvertFuel, ItemTarget(&TB::Fuel)},
    {"build", irConvertBodyTypeTruckBig, ItemTarget(&TB::Build)},
    {"offeror", irOfferor, None},
    {"kilometer", irKilometer, ItemTarget(&TB::Kilometer)},
    {"constructionyear", irText, ItemTarget(&TB::ConstructionYear)},
    {"power", irPower, ItemTarget(&TB::Power)},
    {"color", irConvertBodyColor, ItemTarget(&TB::Color)},
    {"gear", irConvertGearingType, ItemTarget(&TB::Gear)},
    {"drivingcab", irConvertDrivingCab, ItemTarget(&TB::DrivingCab)},
    {"emissionclass", irText, ItemTarget(&TB::EmissionClass)},
    {"axes", irText, ItemTarget(&TB::Axes)},
    {"overallweight", irText, ItemTarget(&TB::TotalWeight)},
    {"usagestate", irUsageState, ItemTarget(&TB::IsCrashCar)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"iscommunalcar", irFlag, ItemTarget(&TB::IsCommunalCar)},
    {"hasabs", irFlag, ItemTarget(&TB::HasABS)},
    {"hasnavigation", irFlag, ItemTarget(&TB::HasNavigation)},
    {"hasaircondition", irFlag, ItemTarget(&TB::HasAirCondition)},
    {"hasallwheel", irFlag, ItemTarget(&TB::HasAllWheel)},
    {"hashitch", irFlag, ItemTarget(&TB::HasHitch)},
    {"hasauxiliaryheating", irFlag, ItemTarget(&TB::HasAuxiliaryHeating)},
    {"hasebs", irFlag, ItemTarget(&TB::HasEBS)},
    {"hashydraulics", irFlag, ItemTarget(&TB::HasHydraulics)},
    {"hasintarder", irFlag, ItemTarget(&TB::HasIntarder)},
    {"hascompressor", irFlag, ItemTarget(&TB::HasCompressor)},
    {"hascrane", irFlag, ItemTarget(&TB::HasCrane)},
    {"hasliftgate", irFlag, ItemTarget(&TB::HasLiftgate)},
    {"hasretarder", irFlag, ItemTarget(&TB::HasRetarder)},
};

using ST = TTrailerDataEntry;
// Shares most of its rows with the tumbril table, but has cargo and lacks the crane and liftgate
// rows. The members belong to a different class, so the two tables can't be merged.
const TItemRow TrailerRows[] = {
    {"offeror", irOfferor, None},
    {"constructionyear", irText, ItemTarget(&ST::ConstructionYear)},
    {"axes", irText, ItemTarget(&ST::Axes)},
    {"overallweight", irText, ItemTarget(&ST::TotalWeight)},
    {"cargo", irText, ItemTarget(&ST::Cargo)},
    {"usagestate", irUsageState, ItemTarget(&ST::IsCrashCar)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"hasabs", irFlag, ItemTarget(&ST::HasABS)},
    {"hasebs", irFlag, ItemTarget(&ST::HasEBS)},
    {"hassuspension", irFlag, ItemTarget(&ST::HasSuspension)},
    {"hasdiscbrake", irFlag, ItemTarget(&ST::HasDiscBrake)},
};

using TR = TTractorDataEntry;
// Close to the big-truck table, but without overall weight, communal use, hitch, crane and
// liftgate, and with full casing added. The member filled by hasretarder is spelled HasRetader in
// the entry class; the key is what has to match the incoming data.
const TItemRow TractorRows[] = {
    {"fuel", irConvertFuel, ItemTarget(&TR::Fuel)},
    {"build", irConvertBodyTypeTractor, ItemTarget(&TR::Build)},
    {"offeror", irOfferor, None},
    {"kilometer", irKilometer, ItemTarget(&TR::Kilometer)},
    {"constructionyear", irText, ItemTarget(&TR::ConstructionYear)},
    {"power", irPower, ItemTarget(&TR::Power)},
    {"color", irConvertBodyColor, ItemTarget(&TR::Color)},
    {"gear", irConvertGearingType, ItemTarget(&TR::Gear)},
    {"emissionclass", irText, ItemTarget(&TR::EmissionClass)},
    {"drivingcab", irConvertDrivingCab, ItemTarget(&TR::DrivingCab)},
    {"axes", irText, ItemTarget(&TR::Axes)},
    {"usagestate", irUsageState, ItemTarget(&TR::IsCrashCar)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"hasabs", irFlag, ItemTarget(&TR::HasABS)},
    {"hasnavigation", irFlag, ItemTarget(&TR::HasNavigation)},
    {"hasaircondition", irFlag, ItemTarget(&TR::HasAirCondition)},
    {"hasallwheel", irFlag, ItemTarget(&TR::HasAllWheel)},
    {"hasauxiliaryheating", irFlag, ItemTarget(&TR::HasAuxiliaryHeating)},
    {"hasebs", irFlag, ItemTarget(&TR::HasEBS)},
    {"hashydraulics", irFlag, ItemTarget(&TR::HasHydraulics)},
    {"hasintarder", irFlag, ItemTarget(&TR::HasIntarder)},
    {"hascompressor", irFlag, ItemTarget(&TR::HasCompressor)},
    {"hasretarder", irFlag, ItemTarget(&TR::HasRetader)},
    {"hasfullcasing", irFlag, ItemTarget(&TR::HasFullCasing)},
};

using CP = TCamperDataEntry;
// There is no build row, so nothing in this table sets a body type. A flag here needs both a key
// and a bool member, as irFlag does in the other tables.
const TItemRow CamperRows[] = {
    {"fuel", irConvertFuel, ItemTarget(&CP::Fuel)},
    {"offeror", irOfferor, None},
    {"kilometer", irKilometer, ItemTarget(&CP::Kilometer)},
    {"constructionyear", irText, ItemTarget(&CP::ConstructionYear)},
    {"power", irPower, ItemTarget(&CP::Power)},
    {"color", irConvertBodyColor, ItemTarget(&CP::Color)},
    {"gear", irConvertGearingType, ItemTarget(&CP::Gear)},
    {"usagestate", irUsageState, ItemTarget(&CP::IsCrashCar)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"isap", irFlag, ItemTarget(&CP::IsAP)},
    {"hasabs", irFlag, ItemTarget(&CP::HasABS)},
    {"hasnavigation", irFlag, ItemTarget(&CP::HasNavigation)},
    {"hasaircondition", irFlag, ItemTarget(&CP::HasAirCondition)},
    {"hasallwheel", irFlag, ItemTarget(&CP::HasAllWheel)},
    {"hasepc", irFlag, ItemTarget(&CP::HasEPC)},
    {"hashitch", irFlag, ItemTarget(&CP::HasHitch)},
    {"hasparticlefilter", irFlag, ItemTarget(&CP::HasParticleFilter)},
    {"hasseatheating", irFlag, ItemTarget(&CP::HasSeatHeating)},
    {"hasauxiliaryheating", irFlag, ItemTarget(&CP::HasAuxiliaryHeating)},
    {"hastempomat", irFlag, ItemTarget(&CP::HasTempomat)},
    {"hascentrallock", irFlag, ItemTarget(&CP::HasCentralLock)},
    {"hastv", irFlag, ItemTarget(&CP::HasTV)},
};

using BK = TBikeDataEntry;
// No build row here either. The ccm value is taken as text, whereas the car's cubiccapacity goes
// through irGermanFloat into a double.
const TItemRow BikeRows[] = {
    {"fuel", irConvertFuel, ItemTarget(&BK::Fuel)},
    {"offeror", irOfferor, None},
    {"kilometer", irKilometer, ItemTarget(&BK::Kilometer)},
    {"constructionyear", irText, ItemTarget(&BK::ConstructionYear)},
    {"ccm", irText, ItemTarget(&BK::CA)},
    {"power", irPower, ItemTarget(&BK::Power)},
    {"color", irConvertBodyColor, ItemTarget(&BK::Color)},
    {"gear", irConvertGearingType, ItemTarget(&BK::Gear)},
    {"usagestate", irUsageState, ItemTarget(&BK::IsCrashCar)},
    {"isvat", irFlag, ItemTarget(&TDataEntry::IsMwSt)},
    {"hasabs", irFlag, ItemTarget(&BK::HasABS)},
    {"hascatalyzer", irFlag, ItemTarget(&BK::HasCatalyzer)},
    {"haskickstarter", irFlag, ItemTarget(&BK::HasKickStarter)},
    {"haselectricstarter", irFlag, ItemTarget(&BK::HasElectricStarter)},
};

// Car: every 50th item asks the abort callback, reads "id" and the
// marketplace-13 telephone rule; the others every 30th item, neither.
const TParserDescriptor Descriptors[SearchableEntryTypeCount] = {
    {sePKW, 50, true, true, &NewEntryOf<TKFZDataEntry>, CarRows},
    {seTumbril, 30, false, false, &NewEntryOf<TTumbrilDataEntry>, TumbrilRows},
    {seTruckSmall, 30, false, false, &NewEntryOf<TTruckSmallDataEntry>, TruckSmallRows},
    {seTruckBig, 30, false, false, &NewEntryOf<TTruckBigDataEntry>, TruckBigRows},
    {seTrailer, 30, false, false, &NewEntryOf<TTrailerDataEntry>, TrailerRows},
    {seTractor, 30, false, false, &NewEntryOf<TTractorDataEntry>, TractorRows},
    {seCamper, 30, false, false, &NewEntryOf<TCamperDataEntry>, CamperRows},
    {seBike, 30, false, false, &NewEntryOf<TBikeDataEntry>, BikeRows},
};

}  // namespace

// The reference points into a constant array at namespace scope, so callers may keep it and must
// not free it.
const TParserDescriptor& ParserDescriptor(TSearchEntryType AType) {
  // Stops types beyond the table, which would otherwise read past its end. With eight searchable
  // types the last valid index is 7, and a type with the value 8 throws.
  if (int(AType) >= SearchableEntryTypeCount)
    throw EListError(QStringLiteral("No data parser for vehicle type %1").arg(int(AType)));
  // The enum value is the index, and the type stored in the row is not compared with it. The rows
  // must therefore stand in enum order: seTruckSmall, in the third row, is found only if its value
  // is 2. A new type inserted in the enum needs its row at the same position.
  return Descriptors[int(AType)];
}

// Checks that key and target fit what the rule does, the part of a row the compiler can't verify.
// The rules are grouped by the type they write. It looks neither at the spelling of a key nor at
// whether the member is the right one, so two swapped text members would still pass.
bool ItemRowIsWellFormed(const TItemRow& ARow) {
  const TItemTarget& T = ARow.Target;
  switch (ARow.Rule) {
    case irText:
    case irKilometer:
    case irPower:
    case irConvertFuel:
    case irConvertBodyType:
    case irConvertBodyTypeTruckSmall:
    case irConvertBodyTypeTruckBig:
    case irConvertBodyTypeTractor:
    case irConvertBodyColor:
    case irConvertGearingType:
    case irConvertDrivingCab:
      // Mileage, power and the converted codes end up as text like plain irText values, so all
      // these rules need a QString member and a key to read.
      return ARow.Key && std::holds_alternative<QString TDataEntry::*>(T);
    case irFlag:
    case irUsageState:
      // The usage state shares this group because its result is stored in a bool, the crash-car
      // member.
      return ARow.Key && std::holds_alternative<bool TDataEntry::*>(T);
    case irInteger:
    case irCType:
      return ARow.Key && std::holds_alternative<qint32 TDataEntry::*>(T);
    case irGermanFloat:
    case irPointFloat:
      return ARow.Key && std::holds_alternative<double TDataEntry::*>(T);
    case irOfferor:
    case irDate:
    case irTelephoneFirst:
    case irTelephone:
    case irDescription:
    case irURL:
    case irMarketplace:
      // These rules read a field but name no member in the row. A target given here counts as an
      // error, so that a row doesn't suggest a destination that the table does not control.
      return ARow.Key && std::holds_alternative<std::monostate>(T);
    case irPriceHistory:
    case irDistance:
    case irFilterOutputs:
      // These steps read no field of their own, so the key must be null: {nullptr, irDistance,
      // None} passes, while the same row with "lat" as its key fails.
      return !ARow.Key && std::holds_alternative<std::monostate>(T);
  }
  // Reached only with a rule value that no case lists. The switch has no default label, which lets
  // compilers warn when a new rule is added to the enum but not to a group here; until then its
  // rows count as malformed.
  return false;
}
