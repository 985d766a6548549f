/*
 * Turns vehicle ads into typed entry records, either from delimited record strings or from the
 * JSON array of a search reply. For record strings, a ParseData method picks the layout table of
 * its vehicle type and ParseRecords walks the text, filling the shared leading fields through
 * FillCommon and the type's own ones through FillField. ParseJSON reads keys by name instead, yet
 * uses the same price, mileage, power and label helpers, so both inputs give texts of one form.
 * The geodata handle opened by the base constructor decides how they run: without it ParseJSON
 * refuses, while ParseData carries on with distance 0.
 */
#include "services/search/KTV.Data.Parser.Reply.h"

#include "core/CodeSiteLogging.h"
#include "engine/KTV.Data.Convert.h"
#include "engine/KTV.Data.Parser.h"
#include "storage/KTV.Database.Geo.h"
#include "storage/KTV.Database.PriceHistory.h"
#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.SysUtils.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <variant>
#include <vector>

// ===========================================================================
// Text routines
// ===========================================================================

TBASEParser::TBASEParser() {
  try {
    fGeoHandling = std::make_unique<TGeoHandling>(QStringLiteral("ReadOnly"));
  } catch (const std::exception&) {
    // The exception ends here, so construction succeeds with fGeoHandling still null; HasGeodata
    // is how later code learns of it.
    CodeSite.SendException(QStringLiteral("Opening the geodata"));
  }
}

// Defaulted here and not in the header, because the unique_ptr member needs the complete
// TGeoHandling type to delete it and the header only forward-declares that class.
TBASEParser::~TBASEParser() = default;

QString TBASEParser::ConvertKWToPS(const QString& S) { return PowerToPS(S); }

QString TBASEParser::RemovePhonePrefix(const QString& S) { return CleanTelephone(S); }

QString TBASEParser::FormatKM(const QString& S) {
  try {
    return FormatKilometer(S);
  } catch (const EConvertError&) {
    return S;  // a mileage that is no number is shown as the ad wrote it
  }
}

// ===========================================================================
// Record strings
// ===========================================================================

enum class TRecordConv : uint8_t { Text, Offeror, Kilometer, Power, Label, Crash, Flag };

// Chooses the TConvertHandling lookup for a Label field. The build position needs a separate
// lookup per vehicle type, which is why there are several values for it.
enum class TLabelOp : uint8_t {
  None,
  Fuel,
  BodyType,
  BuildTruckSmall,
  BuildTruckBig,
  BuildTractor,
  BodyColor,
  GearingType,
  DrivingCab,
  EmissionClass
};

// One entry of a layout table: which split position to read, how to convert it and which member
// receives the result. Conv and the type held by Member must agree: Crash and Flag need a bool
// member, the text conversions a QString one, or std::get in FillField throws and the record is
// lost.
struct TRecordField {
  int Position;
  TRecordConv Conv;
  TDataFieldMember Member;  // unused for Offeror
  TLabelOp Label = TLabelOp::None;
};

struct TRecordLayout {
  std::vector<TRecordField> Fields;  // positions from 15 on
  // Highest index the field table reads, not a count. A record needs at least LastMandatory + 1
  // fields to be accepted.
  int LastMandatory;
  int LatPosition;  // Lon follows it
  // Position of the changed flag. Like the coordinates it lies beyond LastMandatory, so a shorter
  // record is still accepted without it.
  int ChangedPosition;
  bool Car;  // marketplace 10 stays; ConvertBodyType gets its flag
};

namespace {

// The builders below cast a member pointer of the concrete entry class to one of TDataEntry, so
// that a single field type can describe each vehicle. Such a pointer may be applied only to an
// object that really has the member; a layout must therefore be paired with the entry class it was
// built from.
template <typename TClass>
TRecordField Text(int APos, QString TClass::*AMember) {
  return {APos, TRecordConv::Text, static_cast<QString TDataEntry::*>(AMember)};
}
template <typename TClass>
TRecordField Label(int APos, QString TClass::*AMember, TLabelOp AOp) {
  return {APos, TRecordConv::Label, static_cast<QString TDataEntry::*>(AMember), AOp};
}
template <typename TClass>
TRecordField Km(int APos, QString TClass::*AMember) {
  return {APos, TRecordConv::Kilometer, static_cast<QString TDataEntry::*>(AMember)};
}
template <typename TClass>
TRecordField Power(int APos, QString TClass::*AMember) {
  return {APos, TRecordConv::Power, static_cast<QString TDataEntry::*>(AMember)};
}
template <typename TClass>
TRecordField Crash(int APos, bool TClass::*AMember) {
  return {APos, TRecordConv::Crash, static_cast<bool TDataEntry::*>(AMember)};
}
template <typename TClass>
TRecordField Flag(int APos, bool TClass::*AMember) {
  return {APos, TRecordConv::Flag, static_cast<bool TDataEntry::*>(AMember)};
}
// Fax is just a filler to give Member a value; FillField handles Offeror before it looks at
// Member.
TRecordField Offeror(int APos) { return {APos, TRecordConv::Offeror, &TDataEntry::Fax}; }

// Flags at consecutive positions from AFirst on.
template <typename TClass>
void Flags(std::vector<TRecordField>& AFields, int AFirst, std::initializer_list<bool TClass::*> AMembers) {
  // The order of the list is the order of the positions, so inserting or removing a member shifts
  // those after it. With AFirst 28, the third member is read from position 30.
  for (bool TClass::*M : AMembers) AFields.push_back(Flag(AFirst++, M));
}

// Cars carry eleven flags from 28 on, which ends at 38 and gives LastMandatory. The coordinates
// follow only at 46 and 47, so the positions between are passed over.
TRecordLayout CarLayout() {
  using E = TKFZDataEntry;
  TRecordLayout L{.Fields = {Label(15, &E::Fuel, TLabelOp::Fuel), Label(16, &E::Build, TLabelOp::BodyType), Offeror(17),
                             Km(18, &E::Kilometer), Text(19, &E::ConstructionYear), Power(20, &E::Power),
                             Label(21, &E::Color, TLabelOp::BodyColor), Label(22, &E::Gear, TLabelOp::GearingType),
                             Crash(23, &E::IsCrashCar), Flag(24, &TDataEntry::IsMwSt)},
                  .LastMandatory = 38,
                  .LatPosition = 46,
                  .ChangedPosition = 48,
                  .Car = true};
  Flags<E>(L.Fields, 28,
           {&E::HasABS, &E::HasESP, &E::HasNavigation, &E::HasElectricWindowLift, &E::HasAirCondition,
            &E::HasAluminiumWheels, &E::HasSunroof, &E::HasXenon, &E::HasLeather, &E::HasAllWheel, &E::HasEPC});
  return L;
}

// There is no fuel, mileage or power here, so the offeror at 16 comes first. Six flags from 22 on
// end at 27, directly before the latitude at 28.
TRecordLayout TumbrilLayout() {
  using E = TTumbrilDataEntry;
  TRecordLayout L{.Fields = {Offeror(16), Text(17, &E::ConstructionYear), Text(18, &E::Axes), Text(19, &E::TotalWeight),
                             Crash(20, &E::IsCrashCar), Flag(21, &TDataEntry::IsMwSt)},
                  .LastMandatory = 27,
                  .LatPosition = 28,
                  .ChangedPosition = 30,
                  .Car = false};
  Flags<E>(L.Fields, 22, {&E::HasABS, &E::HasEBS, &E::HasCrane, &E::HasLiftgate, &E::HasSuspension, &E::HasDiscBrake});
  return L;
}

// Position 23 is not read; the weight follows at 24. Ten flags from 27 on end at 36, the last
// mandatory index.
TRecordLayout TruckSmallLayout() {
  using E = TTruckSmallDataEntry;
  TRecordLayout L{.Fields = {Label(15, &E::Fuel, TLabelOp::Fuel), Label(16, &E::Build, TLabelOp::BuildTruckSmall),
                             Offeror(17), Km(18, &E::Kilometer), Text(19, &E::ConstructionYear), Power(20, &E::Power),
                             Label(21, &E::Color, TLabelOp::BodyColor), Label(22, &E::Gear, TLabelOp::GearingType),
                             Text(24, &E::TotalWeight), Crash(25, &E::IsCrashCar), Flag(26, &TDataEntry::IsMwSt)},
                  .LastMandatory = 36,
                  .LatPosition = 37,
                  .ChangedPosition = 39,
                  .Car = false};
  Flags<E>(L.Fields, 27,
           {&E::IsCommunalCar, &E::HasABS, &E::HasNavigation, &E::HasAirCondition, &E::HasAllWheel, &E::HasHitch,
            &E::HasAuxiliaryHeating, &E::HasSlidingDoor, &E::HasDivider, &E::HasCentralLocking});
  return L;
}

// Driving cab is at 23 and emission class at 24, the reverse of TractorLayout. Fourteen flags from
// 29 on end at 42.
TRecordLayout TruckBigLayout() {
  using E = TTruckBigDataEntry;
  TRecordLayout L{.Fields = {Label(15, &E::Fuel, TLabelOp::Fuel), Label(16, &E::Build, TLabelOp::BuildTruckBig),
                             Offeror(17), Km(18, &E::Kilometer), Text(19, &E::ConstructionYear), Power(20, &E::Power),
                             Label(21, &E::Color, TLabelOp::BodyColor), Label(22, &E::Gear, TLabelOp::GearingType),
                             Label(23, &E::DrivingCab, TLabelOp::DrivingCab),
                             Label(24, &E::EmissionClass, TLabelOp::EmissionClass), Text(25, &E::Axes),
                             Text(26, &E::TotalWeight), Crash(27, &E::IsCrashCar), Flag(28, &TDataEntry::IsMwSt)},
                  .LastMandatory = 42,
                  .LatPosition = 43,
                  .ChangedPosition = 45,
                  .Car = false};
  Flags<E>(L.Fields, 29,
           {&E::IsCommunalCar, &E::HasABS, &E::HasNavigation, &E::HasAirCondition, &E::HasAllWheel, &E::HasHitch,
            &E::HasAuxiliaryHeating, &E::HasEBS, &E::HasHydraulics, &E::HasIntarder, &E::HasCompressor, &E::HasCrane,
            &E::HasLiftgate, &E::HasRetarder});
  return L;
}

// Matches TumbrilLayout up to position 19; the cargo at 20 then moves the crash and VAT fields one
// place back. Four flags from 23 on end at 26.
TRecordLayout TrailerLayout() {
  using E = TTrailerDataEntry;
  TRecordLayout L{.Fields = {Offeror(16), Text(17, &E::ConstructionYear), Text(18, &E::Axes), Text(19, &E::TotalWeight),
                             Text(20, &E::Cargo), Crash(21, &E::IsCrashCar), Flag(22, &TDataEntry::IsMwSt)},
                  .LastMandatory = 26,
                  .LatPosition = 27,
                  .ChangedPosition = 29,
                  .Car = false};
  Flags<E>(L.Fields, 23, {&E::HasABS, &E::HasEBS, &E::HasSuspension, &E::HasDiscBrake});
  return L;
}

// Emission class comes before the driving cab here, unlike in TruckBigLayout, and position 26 is
// not read. Eleven flags from 29 on end at 39.
TRecordLayout TractorLayout() {
  using E = TTractorDataEntry;
  TRecordLayout L{
      .Fields = {Label(15, &E::Fuel, TLabelOp::Fuel), Label(16, &E::Build, TLabelOp::BuildTractor), Offeror(17),
                 Km(18, &E::Kilometer), Text(19, &E::ConstructionYear), Power(20, &E::Power),
                 Label(21, &E::Color, TLabelOp::BodyColor), Label(22, &E::Gear, TLabelOp::GearingType),
                 Label(23, &E::EmissionClass, TLabelOp::EmissionClass), Label(24, &E::DrivingCab, TLabelOp::DrivingCab),
                 Text(25, &E::Axes), Crash(27, &E::IsCrashCar), Flag(28, &TDataEntry::IsMwSt)},
      .LastMandatory = 39,
      .LatPosition = 40,
      .ChangedPosition = 42,
      .Car = false};
  Flags<E>(L.Fields, 29,
           {&E::HasABS, &E::HasNavigation, &E::HasAirCondition, &E::HasAllWheel, &E::HasAuxiliaryHeating, &E::HasEBS,
            &E::HasHydraulics, &E::HasIntarder, &E::HasCompressor, &E::HasRetader, &E::HasFullCasing});
  return L;
}

// Position 16, the build in the car layout, is not read for this type, nor is 25. Thirteen flags
// from 26 on end at 38.
TRecordLayout CamperLayout() {
  using E = TCamperDataEntry;
  TRecordLayout L{
      .Fields = {Label(15, &E::Fuel, TLabelOp::Fuel), Offeror(17), Km(18, &E::Kilometer),
                 Text(19, &E::ConstructionYear), Power(20, &E::Power), Label(21, &E::Color, TLabelOp::BodyColor),
                 Label(22, &E::Gear, TLabelOp::GearingType), Crash(23, &E::IsCrashCar), Flag(24, &TDataEntry::IsMwSt)},
      .LastMandatory = 38,
      .LatPosition = 39,
      .ChangedPosition = 41,
      .Car = false};
  Flags<E>(L.Fields, 26,
           {&E::IsAP, &E::HasABS, &E::HasNavigation, &E::HasAirCondition, &E::HasAllWheel, &E::HasEPC, &E::HasHitch,
            &E::HasParticleFilter, &E::HasSeatHeating, &E::HasAuxiliaryHeating, &E::HasTempomat, &E::HasCentralLock,
            &E::HasTV});
  return L;
}

// The extra text at position 20 pushes power, color, gear, crash and VAT one place behind their
// car positions, to 21 through 25. Four flags from 26 on end at 29.
TRecordLayout BikeLayout() {
  using E = TBikeDataEntry;
  TRecordLayout L{.Fields = {Label(15, &E::Fuel, TLabelOp::Fuel), Offeror(17), Km(18, &E::Kilometer),
                             Text(19, &E::ConstructionYear), Text(20, &E::CA), Power(21, &E::Power),
                             Label(22, &E::Color, TLabelOp::BodyColor), Label(23, &E::Gear, TLabelOp::GearingType),
                             Crash(24, &E::IsCrashCar), Flag(25, &TDataEntry::IsMwSt)},
                  .LastMandatory = 29,
                  .LatPosition = 30,
                  .ChangedPosition = 32,
                  .Car = false};
  Flags<E>(L.Fields, 26, {&E::HasABS, &E::HasCatalyzer, &E::HasKickStarter, &E::HasElectricStarter});
  return L;
}

// Routes a code to the lookup named by AOp. ABodyTypeFlag matters only to BodyType, and None hands
// the text back unchanged.
QString ConvertLabel(TConvertHandling& AConv, TLabelOp AOp, const QString& S, bool ABodyTypeFlag) {
  switch (AOp) {
    case TLabelOp::Fuel:
      return AConv.ConvertFuel(S);
    case TLabelOp::BodyType:
      return AConv.ConvertBodyType(S, ABodyTypeFlag);
    case TLabelOp::BuildTruckSmall:
      return AConv.ConvertBuildTruckSmall(S);
    case TLabelOp::BuildTruckBig:
      return AConv.ConvertBuildTruckBig(S);
    case TLabelOp::BuildTractor:
      return AConv.ConvertBuildTractor(S);
    case TLabelOp::BodyColor:
      return AConv.ConvertBodyColor(S);
    case TLabelOp::GearingType:
      return AConv.ConvertGearingType(S);
    case TLabelOp::DrivingCab:
      return AConv.ConvertDrivingCab(S);
    case TLabelOp::EmissionClass:
      return AConv.ConvertEmissionClass(S);
    case TLabelOp::None:
      break;
  }
  return S;
}

// Marketplace codes a record string may carry: 1 to 4, for cars also 10;
// everything else is no marketplace.
TMarketPlaces RecordMarketplace(const QString& S, bool ACar) {
  // Text that is no whole number becomes -1 and so falls through to 0. A "10" is kept for a car
  // but becomes 0 for a truck.
  const int Code = StrToWholeDef(S, -1);
  if ((Code >= 1 && Code <= 4) || (ACar && Code == 10)) return TMarketPlaces(Code);
  return TMarketPlaces(0);
}

// Only the number 1 means private. An empty or unreadable text becomes -1 and therefore counts as
// a dealer.
TOfferors OfferorOf(const QString& S) { return StrToWholeDef(S, -1) == 1 ? ofPrivate : ofDealer; }

// The format is fixed, so a price reads the same whatever locale the user has; unreadable text
// gives 0.
double GermanPrice(const QString& S) { return StrToFloatDef(S, 0, GermanFormatSettings); }

// "125.000 km"; an empty text gives " km".
QString KilometerText(const QString& S) { return TBASEParser::FormatKM(S) + QStringLiteral(" km"); }

// "100 (136 PS)": the kilowatt text as it came and its horsepower.
QString PowerText(const QString& S) {
  return S + QStringLiteral(" (") + TBASEParser::ConvertKWToPS(S) + QStringLiteral(" PS)");
}

// The first "." or "," becomes the locale's decimal separator, so a
// coordinate written either way reads the same under every locale.
double RecordDecimal(const QString& S) {
  if (S.isEmpty()) return 0;
  const TFormatSettings& FS = DefaultFormatSettings();
  QString T = S;
  for (qsizetype I = 0; I < T.size(); ++I)
    if (T.at(I) == u'.' || T.at(I) == u',') {
      // With a comma as the locale's separator, "52.52" becomes "52,52" before it is read. Only
      // the first separator is touched, and text that still cannot be read gives 0.
      T[I] = FS.DecimalSeparator;
      break;
    }
  return StrToFloatDef(T, 0, FS);
}

// Fills the members whose positions are the same for each vehicle type. It indexes up to 14
// without checking, so the caller must have tested the field count first; positions 2 and 13 are
// not used.
void FillCommon(TDataEntry& AEntry, const QStringList& F, bool ACar) {
  AEntry.IntID = F.at(0);
  AEntry.Marketplace = RecordMarketplace(F.at(1), ACar);
  AEntry.SetURL(F.at(3));
  AEntry.PicURL = F.at(4);
  AEntry.Address = F.at(5);
  AEntry.Postalcode = F.at(6);
  AEntry.City = F.at(7);
  // Empty numbers are skipped, so the list can hold fewer than three entries and an index in it
  // does not tell which field a number came from.
  for (int I = 8; I <= 10; ++I)
    if (!F.at(I).isEmpty()) AEntry.Telephone.append(TBASEParser::RemovePhonePrefix(F.at(I)));
  AEntry.Fax = F.at(11);
  AEntry.Costs = GermanPrice(F.at(12));
  AEntry.CarLabel = F.at(14);
}

// Works in two stages: offeror and bool conversions return from the first switch, and what remains
// writes to a QString member. AEntry must be of the class the layout was built for, since the
// member pointer is applied without a check.
void FillField(TDataEntry& AEntry, const TRecordField& AField, const QString& S, TConvertHandling& AConv,
               bool ABodyTypeFlag) {
  switch (AField.Conv) {
    case TRecordConv::Offeror:
      AEntry.Offeror = OfferorOf(S);
      return;
    case TRecordConv::Crash:
      // An exact text comparison: "3" sets the flag, while "03" or any other text clears it.
      AEntry.*std::get<bool TDataEntry::*>(AField.Member) = S == u"3";
      return;
    case TRecordConv::Flag:
      AEntry.*std::get<bool TDataEntry::*>(AField.Member) = StrNotZero(S);
      return;
    default:
      break;
  }
  // Must stay below the first switch. For a field holding a bool member this std::get would throw
  // std::bad_variant_access.
  QString& Target = AEntry.*std::get<QString TDataEntry::*>(AField.Member);
  switch (AField.Conv) {
    case TRecordConv::Text:
      Target = S;
      break;
    case TRecordConv::Kilometer:
      Target = KilometerText(S);
      break;
    case TRecordConv::Power:
      Target = PowerText(S);
      break;
    case TRecordConv::Label:
      Target = ConvertLabel(AConv, AField.Label, S, ABodyTypeFlag);
      break;
    default:
      break;
  }
}

}  // namespace

// Splits the text into records, checks each one's length, fills a new entry by the layout table
// and hands it on. The result is false only when the label converter or an entry cannot be
// created; short or failing records are left out and the result stays true. Entries appended
// before a false result remain in the caller's list.
bool TBASEParser::ParseRecords(const QString& Data, const TRecordLayout& ALayout, double UserLat, double UserLon,
                               int SEID, const std::function<std::unique_ptr<TDataEntry>()>& ANew,
                               const std::function<void(std::unique_ptr<TDataEntry>)>& AAppend) {
  // Text without a field separator holds no ad. That counts as success with nothing appended, and
  // no label database is opened for it.
  if (!Data.contains(u';')) return true;
  std::unique_ptr<TConvertHandling> Conv;
  try {
    Conv = std::make_unique<TConvertHandling>();
  } catch (const std::exception&) {
    return false;
  }
  // Decided by the mere presence of "|", so one record followed by a trailing "|" is not single.
  // This affects both the time stamp and the body-type lookup below.
  const bool Single = !Data.contains(u'|');
  const QStringList Records = Single ? QStringList{Data} : Data.split(u'|');
  // Declared after Conv and therefore destroyed before it, on early returns too. Keep that order,
  // because the batch is built on *Conv.
  const TConvertBatch Batch(*Conv);
  // The clock is read once, so the records of one call share the same stamp. A text of one record
  // is dated 6 seconds earlier: 12:00:00 gives 11:59:54.
  const QDateTime Clock = NowHook ? NowHook() : QDateTime::currentDateTime();
  const TDateTime Stamp = QDateTimeToDateTime(Single ? Clock.addMSecs(-6000) : Clock);
  for (const QString& Record : Records) {
    // Passes over empty pieces, such as the one after a trailing "|".
    if (!Record.contains(u';')) continue;
    const QStringList F = Record.split(u';');
    // Compares a count with an index: a car record needs at least 39 fields to have position 38.
    // Once this holds, the unchecked F.at calls for the common and layout fields stay in range.
    if (F.size() <= ALayout.LastMandatory) continue;
    std::unique_ptr<TDataEntry> Entry;
    try {
      Entry = ANew();
    } catch (const std::exception&) {
      return false;
    }
    try {
      FillCommon(*Entry, F, ALayout.Car);
      // The body-type lookup learns whether the ad comes from marketplace 1,
      // but only for a text of one record.
      const bool BodyTypeFlag = Single && Entry->Marketplace == TMarketPlaces(1);
      for (const TRecordField& Field : ALayout.Fields)
        FillField(*Entry, Field, F.at(Field.Position), *Conv, BodyTypeFlag);
      Entry->Date = Stamp;
      // Both coordinates must be present, so a car record needs 48 fields. A shorter one keeps the
      // latitude, longitude and distance its entry was created with.
      if (F.size() > ALayout.LatPosition + 1) {
        Entry->Lat = RecordDecimal(F.at(ALayout.LatPosition));
        Entry->Lon = RecordDecimal(F.at(ALayout.LatPosition + 1));
        // GetDistance is called as a static function; fGeoHandling serves only as the switch that
        // turns distances on. Note the argument order: both latitudes first, then both longitudes.
        Entry->Distance = fGeoHandling ? TGeoHandling::GetDistance(Entry->Lat, UserLat, Entry->Lon, UserLon) : 0;
      }
      if (F.size() > ALayout.ChangedPosition) Entry->HasChanged = StrNotZero(F.at(ALayout.ChangedPosition));
      Entry->SEID = SEID;
      // Ownership passes to the list as the last step, so an entry that threw earlier is still
      // owned here and freed, and the list never receives a half-filled one.
      AAppend(std::move(Entry));
    } catch (const std::exception&) {
      // The record is left out; the next one is read.
    }
  }
  return true;
}

bool TKFZParser::ParseData(const QString& Data, _TObjectlist<TKFZDataEntry>& Entries, double UserLat, double UserLon,
                           int SEID) {
  // Built on the first call and reused afterwards. The layout must describe TKFZDataEntry, as
  // ParseRecordsOf creates that type from the type of Entries.
  static const TRecordLayout Layout = CarLayout();
  return ParseRecordsOf(Data, Layout, Entries, UserLat, UserLon, SEID);
}

// Defines ParseData for one parser: its own static layout plus the shared walk. The entry class
// must be the one the layout function takes its member pointers from; the compiler does not notice
// a mismatch, since the pointers have been cast to TDataEntry.
#define KTV_RECORD_STRING_PARSE_DATA(TParser, TEntry, ALayout)                                                \
  bool TParser::ParseData(const QString& Data, _TObjectlist<TEntry>& Entries, double UserLat, double UserLon, \
                          int SEID) {                                                                         \
    static const TRecordLayout Layout = ALayout();                                                            \
    return ParseRecordsOf(Data, Layout, Entries, UserLat, UserLon, SEID);                                     \
  }

KTV_RECORD_STRING_PARSE_DATA(TTumbrilParser, TTumbrilDataEntry, TumbrilLayout)
KTV_RECORD_STRING_PARSE_DATA(TTruckSmallParser, TTruckSmallDataEntry, TruckSmallLayout)
KTV_RECORD_STRING_PARSE_DATA(TTruckBigParser, TTruckBigDataEntry, TruckBigLayout)
KTV_RECORD_STRING_PARSE_DATA(TTrailerParser, TTrailerDataEntry, TrailerLayout)
KTV_RECORD_STRING_PARSE_DATA(TTractorParser, TTractorDataEntry, TractorLayout)
KTV_RECORD_STRING_PARSE_DATA(TCamperParser, TCamperDataEntry, CamperLayout)
KTV_RECORD_STRING_PARSE_DATA(TBikeParser, TBikeDataEntry, BikeLayout)

#undef KTV_RECORD_STRING_PARSE_DATA

// ===========================================================================
// Search reply
// ===========================================================================

QDateTime ParseReplyDate(const QString& S) {
  static const QRegularExpression DatePart(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
  static const QRegularExpression TimePart(
      QStringLiteral("^T(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?(Z|[+-]\\d{2}:\\d{2})?$"));
  const QRegularExpressionMatch D = DatePart.match(S);
  if (!D.hasMatch()) return QDateTime();
  const QDate Day(D.captured(1).toInt(), D.captured(2).toInt(), D.captured(3).toInt());
  // The pattern checks only the digits' shape. "2023-02-30" matches it but is no calendar day, and
  // so throws instead of counting as no date.
  if (!Day.isValid()) throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(S));
  const QString Rest = S.mid(D.capturedLength());
  // Whatever follows the date without a "T" is ignored, so "2024-05-01 12:00" gives midnight. That
  // midnight is already local time and is not converted, unlike a time without a zone, which is
  // taken as UTC below.
  if (!Rest.startsWith(u'T')) return QDateTime(Day, QTime(0, 0), Qt::LocalTime);
  const QRegularExpressionMatch T = TimePart.match(Rest);
  if (!T.hasMatch()) throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
  // The digits are a fraction of a second, so they are padded on the right: ".5" becomes 500 ms
  // and ".25" becomes 250 ms. Missing digits stay empty and count as 0, as do missing seconds.
  QString Ms = T.captured(4);
  while (!Ms.isEmpty() && Ms.size() < 3) Ms += u'0';
  const QTime Time(T.captured(1).toInt(), T.captured(2).toInt(), T.captured(3).toInt(), Ms.toInt());
  if (!Time.isValid()) throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
  const QString Zone = T.captured(5);
  QDateTime Utc;
  if (Zone.isEmpty() || Zone == u"Z") {
    Utc = QDateTime(Day, Time, Qt::UTC);
  } else {
    // The pattern fixes the shape as sign, two digits, colon, two digits, so the hours start at
    // index 1 and the minutes at 4.
    const int H = Zone.mid(1, 2).toInt(), M = Zone.mid(4, 2).toInt();
    if (H > 23 || M > 59) throw EConvertError(QStringLiteral("'%1' has no valid zone").arg(S));
    // Seconds east of UTC: "-01:30" gives -(3600 + 1800) = -5400. A time of 12:00 with "+02:00"
    // (7200) is thus 10:00 UTC.
    const int Offset = (H * 3600 + M * 60) * (Zone.at(0) == u'-' ? -1 : 1);
    Utc = QDateTime(Day, Time, Qt::OffsetFromUTC, Offset);
  }
  return Utc.toLocalTime();
}

namespace {

using json = nlohmann::json;

// A key read as text; null, an object or an array fail the element.
QString ReadText(const json& AItem, const char* AKey) {
  const auto It = AItem.find(AKey);
  if (It == AItem.end()) return QString();
  if (It->is_null()) throw EItemValueError(QStringLiteral("'%1' is null").arg(QLatin1String(AKey)));
  return TItemReader::ValueText(*It, AKey);
}

// A JSON number is taken directly, because its text form uses "." and would not suit the German
// format that price texts are read in. A missing price gives 0.
double ReadPrice(const json& AItem) {
  const auto It = AItem.find("price");
  if (It != AItem.end() && It->is_number()) return It->get<double>();
  return GermanPrice(ReadText(AItem, "price"));
}

// The ad's date moved 6 s earlier; 0 for no date.
TDateTime ReadDate(const json& AItem) {
  const auto It = AItem.find("date");
  if (It == AItem.end()) return 0;
  QDateTime Local;
  // A number is taken as a TDateTime serial, in days, and 0 means no date. Null is neither number
  // nor string and reaches the throw below.
  if (It->is_number()) {
    const double Serial = It->get<double>();
    if (Serial == 0) return 0;
    Local = DateTimeToQDateTime(Serial);
  } else if (It->is_string()) {
    Local = ParseReplyDate(TItemReader::ValueText(*It));
    if (!Local.isValid()) return 0;
  } else {
    throw EItemValueError(QStringLiteral("'date' is no date"));
  }
  // Only a real date gets here. The early returns keep "no date" at exactly 0 instead of 6 seconds
  // before it.
  return QDateTimeToDateTime(Local.addMSecs(-6000));
}

// The equipment keys and the flags they set, in the order they are read.
const struct {
  const char* Key;
  bool TKFZDataEntry::*Flag;
} Equipment[] = {{"hasabs", &TKFZDataEntry::HasABS},
                 {"hasesp", &TKFZDataEntry::HasESP},
                 {"hasnavigation", &TKFZDataEntry::HasNavigation},
                 {"haselectricwindowlift", &TKFZDataEntry::HasElectricWindowLift},
                 {"hasaircondition", &TKFZDataEntry::HasAirCondition},
                 {"hasaluminiumwheels", &TKFZDataEntry::HasAluminiumWheels},
                 {"hassunroof", &TKFZDataEntry::HasSunroof},
                 {"hasxenon", &TKFZDataEntry::HasXenon},
                 {"hasleather", &TKFZDataEntry::HasLeather},
                 {"hasallwheel", &TKFZDataEntry::HasAllWheel},
                 {"hasepc", &TKFZDataEntry::HasEPC},
                 {"hassportpackage", &TKFZDataEntry::HasSportPackage}};

}  // namespace

TKFZParser::TKFZParser(bool AUsePriceHistory) {
  // Without the file FPriceHistory stays null, and ParseJSON then skips the old-price lookup even
  // when its own switch is on.
  if (AUsePriceHistory) FPriceHistory = std::make_unique<TDBPriceHistory>(1);
}

TKFZParser::~TKFZParser() = default;

// Checks the preconditions, parses the whole text and then fills one entry per object. An
// exception inside an element costs only that element, while an element of the wrong kind ends the
// call with false.
bool TKFZParser::ParseJSON(const QString& Data, _TObjectlist<TKFZDataEntry>& Entries, double UserLat, double UserLon,
                           int SEID, bool APriceHistoryEnabled) {
  // A reply cannot be read without the geodata file (opened with the
  // parser), while a missing label file leaves every code as it came.
  if (!HasGeodata()) return false;
  std::unique_ptr<TConvertHandling> Conv;
  try {
    Conv = std::make_unique<TConvertHandling>();
  } catch (const std::exception&) {
    CodeSite.SendException(QStringLiteral("Opening the reference databases"));
    return false;
  }
  const QByteArray Utf8 = Data.toUtf8();
  // Runs before the parser, so text nested beyond the limit is refused without a document being
  // built from it.
  if (!JsonNestingWithin(Utf8.constData(), size_t(Utf8.size()))) return false;
  // The final false turns parse exceptions off; malformed text yields a discarded value, which the
  // next test catches.
  const json Doc = json::parse(Utf8.constData(), Utf8.constData() + Utf8.size(), nullptr, false);
  if (Doc.is_discarded() || !Doc.is_array()) return false;

  // As in ParseRecords, this must be declared after Conv so that it is destroyed first.
  const TConvertBatch Batch(*Conv);
  for (const json& Item : Doc) {
    if (Item.is_null()) continue;
    if (!Item.is_object()) return false;
    auto Entry = std::make_unique<TKFZDataEntry>();
    try {
      TKFZDataEntry& E = *Entry;
      E.IntID = ReadText(Item, "intid");
      E.Marketplace = TMarketPlaces(PlatformToMarketplace(ReadText(Item, "platform")));
      E.Date = ReadDate(Item);
      E.SetURL(ReadText(Item, "url"));
      E.PicURL = ReadText(Item, "picurl");
      E.Postalcode = ReadText(Item, "postalcode");
      E.City = ReadText(Item, "city");
      for (const char* Key : {"telephone1", "telephone2", "telephone3"}) {
        const QString Phone = ReadText(Item, Key);
        if (!Phone.isEmpty()) E.Telephone.append(RemovePhonePrefix(Phone));
      }
      E.Costs = ReadPrice(Item);
      // Needs marketplace, URL and price, so it has to stay below the lines that set them.
      // OldCosts is written only for a positive price that differs: an old 12000 against a current
      // 11500 is stored, an equal one is not.
      if (APriceHistoryEnabled && FPriceHistory && HasPriceHistoryFile(E.Marketplace)) {
        const int Platform = int(E.Marketplace);
        const double Old = FPriceHistory->GetOldPrice(TDBPriceHistory::ExtractVID(Platform, E.URL()), Platform);
        if (Old > 0 && Old != E.Costs) E.OldCosts = Old;
      }
      E.CarLabel = ReadText(Item, "carlabel");
      E.Fuel = Conv->ConvertFuel(ReadText(Item, "fuel"));
      // The flag is worked out for each element here, whereas ParseRecords sets it only for a text
      // of one record. The marketplace must already be assigned.
      E.Build = Conv->ConvertBodyType(ReadText(Item, "build"), E.Marketplace == TMarketPlaces(1));
      E.Offeror = OfferorOf(ReadText(Item, "offeror"));
      E.Kilometer = KilometerText(ReadText(Item, "kilometer"));
      E.ConstructionYear = ReadText(Item, "constructionyear");
      E.Power = PowerText(ReadText(Item, "power"));
      E.Color = Conv->ConvertBodyColor(ReadText(Item, "color"));
      E.Gear = Conv->ConvertGearingType(ReadText(Item, "gear"));
      E.IsCrashCar = ReadText(Item, "usagestate") == u"3";
      E.IsMwSt = StrNotZero(ReadText(Item, "isvat"));
      for (const auto& Flag : Equipment) E.*Flag.Flag = StrNotZero(ReadText(Item, Flag.Key));
      // The separator is fixed to ".", as in JSON numbers, so the user's locale has no influence
      // on the coordinates.
      E.Lat = StrToFloatSepDef(ReadText(Item, "lat"), u'.');
      E.Lon = StrToFloatSepDef(ReadText(Item, "lon"), u'.');
      E.Distance = TGeoHandling::GetDistance(UserLat, E.Lat, UserLon, E.Lon);
      E.SEID = SEID;
      // Comes last so that an element failing at any key above is never added to the list.
      Entries.Add(std::move(Entry));
    } catch (const std::exception&) {
      // Throttled because one malformed key can repeat across a whole reply and would otherwise
      // log once per element.
      CodeSite.SendExceptionThrottled(QStringLiteral("Reading a search-reply element"));
    }
  }
  return true;
}
