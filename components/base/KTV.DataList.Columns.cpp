/*
 * Answers what the table view needs to know about a column: its header and width, the text or
 * picture of a cell, and the order of two rows. TableColumnKind turns a header name into a kind,
 * and the cell and compare functions work on that kind and the ad. Fields found in just some
 * vehicle classes are reached through TextField, which picks the class at run time and the member
 * at compile time. The column sets, the name hash and the collator are built on first use and
 * kept.
 */
#include "components/base/KTV.DataList.Columns.h"

#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/KTV.VehicleTypes.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The columns every type starts with.
QList<TKTVColumn> CommonColumns() {
  return {{u"Börse"_s, 44, false}, {u"Datum"_s, 42, true}, {u"Fahrzeug"_s, 215, false}, {u"Preis"_s, 75, false},
          {u"Anb."_s, 30, false},  {u"PLZ"_s, 70, true},   {u"EZ"_s, 65, false}};
}

QList<TKTVColumn> With(QList<TKTVColumn> ATail) {
  // The seven common columns come first, so a type's own columns start at index 7 in each set.
  QList<TKTVColumn> Result = CommonColumns();
  Result += ATail;
  return Result;
}

const TKTVColumn Aufbau{u"Aufbau"_s, 105, true};
const TKTVColumn KM{u"KM"_s, 80, false};
const TKTVColumn Getriebe{u"Getriebe"_s, 77, true};
const TKTVColumn Kraftstoff{u"Kraftstoff"_s, 50, false};
const TKTVColumn Farbe{u"Farbe"_s, 65, true};
const TKTVColumn Unfall{u"Unfall"_s, 37, false};
const TKTVColumn Entfernung{u"Entfernung"_s, 65, false};
const TKTVColumn Achsen{u"Achsen"_s, 70, false};
const TKTVColumn ZGG{u"zGG."_s, 70, false};

// Indexed by TSearchEntryType (sePKW … seBike).
const QList<TKTVColumn>* BuildColumnSets() {
  // TableColumns indexes this array with the enum value, so a set must stand at its type's
  // position. The sets copy shared constants such as KM, so the first call has to come after those
  // are initialised.
  static const QList<TKTVColumn> Sets[SearchableEntryTypeCount] = {
      // sePKW
      With({Aufbau, KM, Getriebe, Kraftstoff, Farbe, Unfall, Entfernung, {u"Schadstoffklasse"_s, 50, true},
            {u"Hubraum"_s, 68, true}, {u"Türen"_s, 50, true}}),
      // seTumbril
      With({Achsen, ZGG, {u"Nutzlast"_s, 70, true}, Entfernung}),
      // seTruckSmall
      With({Aufbau, KM, Getriebe, Kraftstoff, Farbe, Unfall, Entfernung}),
      // seTruckBig
      With({Aufbau, KM, Getriebe, Kraftstoff, {u"Nutzlast"_s, 70, false}, Unfall, Entfernung}),
      // seTrailer
      With({Achsen, ZGG, {u"Nutzlast"_s, 70, false}, Unfall, Entfernung}),
      // seTractor
      With({Aufbau, KM, Getriebe, Kraftstoff, Farbe, Unfall, Entfernung}),
      // seCamper
      With({KM, Getriebe, Kraftstoff, Farbe, Unfall, Entfernung}),
      // seBike
      With({{u"Hubraum"_s, 70, false}, KM, Getriebe, Kraftstoff, Farbe, Unfall, Entfernung}),
  };
  return Sets;
}

// The ad's class field of a text column; null when its class has none.
const QString* TextField(const TDataEntry& AAd, TKTVColumnKind AKind) {
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(AAd);
  if (!Type) return nullptr;
  // The lambda is compiled once per vehicle class, and the requires tests drop the branches whose
  // member that class lacks. Such a case then reaches its break and the function returns null
  // instead of failing to compile.
  return VisitVehicleType(*Type, [&](auto ATraits) -> const QString* {
    using TTraits = decltype(ATraits);
    using T = typename TTraits::TData;
    // The cast is valid because Type was derived from this same ad.
    const T& D = static_cast<const T&>(AAd);
    switch (AKind) {
      case ckYear:
        if constexpr (requires { D.ConstructionYear; }) return &D.ConstructionYear;
        break;
      case ckBuild:
        if constexpr (requires { D.Build; }) return &D.Build;
        break;
      case ckKilometer:
        if constexpr (requires { D.Kilometer; }) return &D.Kilometer;
        break;
      case ckGear:
        if constexpr (requires { D.Gear; }) return &D.Gear;
        break;
      case ckFuel:
        if constexpr (requires { D.Fuel; }) return &D.Fuel;
        break;
      case ckColor:
        if constexpr (requires { D.Color; }) return &D.Color;
        break;
      case ckAxes:
        if constexpr (requires { D.Axes; }) return &D.Axes;
        break;
      case ckTotalWeight:
        if constexpr (requires { D.TotalWeight; }) return &D.TotalWeight;
        break;
      case ckCargo:
        // Trucks carry no payload field; their column shows the gross weight.
        if constexpr (TTraits::Type == seTruckBig) return &D.TotalWeight;
        else if constexpr (requires { D.Cargo; }) return &D.Cargo;
        break;
      case ckCapacity:
        if constexpr (requires { D.CA; }) return &D.CA;
        break;
      default: break;
    }
    return nullptr;
  });
}

// The car fields that are numbers; none for the other classes.
const TKFZDataEntry* AsCar(const TDataEntry& AAd) {
  return dynamic_cast<const TKFZDataEntry*>(&AAd);
}

QString TextOf(const TDataEntry& AAd, TKTVColumnKind AKind) {
  const QString* Text = TextField(AAd, AKind);
  return Text ? *Text : QString();
}

// The three shared comparers and the text comparer.
int CompareInteger(qint64 A, qint64 B) {
  // Comparing instead of subtracting keeps the result within -1 to 1 and cannot overflow for
  // distant values.
  return A < B ? -1 : (A > B ? 1 : 0);
}
int CompareFloat(double A, double B) {
  return A < B ? -1 : (A > B ? 1 : 0);
}
int CompareBoolean(bool A, bool B) {
  return A == B ? 0 : (A ? 1 : -1);
}
int CompareText(const QString& A, const QString& B) {
  // One collator for German order, whatever the process's locale is.
  static const QCollator Collator = [] {
    QCollator C{QLocale(QLocale::German, QLocale::Germany)};
    C.setCaseSensitivity(Qt::CaseInsensitive);
    return C;
  }();
  const int R = Collator.compare(A.toUpper(), B.toUpper());
  // The collator promises a sign, not a size, so the result is brought to -1, 0 or 1.
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}
int CompareDigits(const QString& A, const QString& B) {
  // Compares as numbers because in text order "100" would stand before "20".
  return CompareInteger(KTV::Text::GetKMAsInteger(A), KTV::Text::GetKMAsInteger(B));
}
qint64 DateMs(TDateTime AValue) {
  // A TDateTime counts days, here turned into whole milliseconds: 0.5 gives 43200000. Rounding
  // evens out floating-point noise far below a millisecond.
  return qint64(std::llround(AValue * 86400000.0));
}

}  // namespace

QString MarketplaceLogoName(TMarketPlaces AValue) {
  switch (AValue) {
    case mpMobile: return u"mobile"_s;
    case mpAutoScout24: return u"autoscout24"_s;
    case mpQuoka: return u"quoka"_s;
    case mpEbay: return u"ebay"_s;
    case mpAutoDe: return u"autode"_s;
    case mpEbayKleinanzeigen: return u"ebaykleinanzeigen"_s;
    case mpMarktDe: return u"marktde"_s;
    case mpKalaydo: return u"kalaydo"_s;
    case mpTruckScout24: return u"truckscout"_s;
    case mpWillhaben: return u"willhabenat"_s;
    case mpGebrauchtwagen: return u"gebrauchtwagenat"_s;
    // An empty name is how TableCellPicture and TableCellPictureNames recognise a marketplace
    // without a logo.
    default: return QString();
  }
}

const QList<TKTVColumn>& TableColumns(TSearchEntryType AType) {
  static const QList<TKTVColumn> None;
  static const QList<TKTVColumn>* Sets = BuildColumnSets();
  // The check has to come before the index, since other values have no entry in the array. Both
  // results are static, so the returned reference stays valid.
  return IsVehicleType(AType) ? Sets[AType] : None;
}

int TableColumnWidth(TSearchEntryType AType, int AColumn) {
  const QList<TKTVColumn>& Columns = TableColumns(AType);
  if (AColumn < 0 || AColumn >= Columns.size()) return 0;
  // The "Börse" column of 44 thus gets 52 for cars and 44 for the other types.
  return Columns[AColumn].Length + (AType == sePKW ? 8 : 0);
}

TKTVColumnKind TableColumnKind(const QString& AName) {
  // The keys must match the header texts of the column sets exactly. A header missing here becomes
  // ckNone, whose cells are empty and whose rows compare as equal.
  static const QHash<QString, TKTVColumnKind> Kinds = {
      {u"Börse"_s, ckMarketplace}, {u"Datum"_s, ckDate},
      {u"Fahrzeug"_s, ckLabel},    {u"Preis"_s, ckPrice},
      {u"Anb."_s, ckOfferor},      {u"PLZ"_s, ckPostalcode},
      {u"EZ"_s, ckYear},           {u"Aufbau"_s, ckBuild},
      {u"KM"_s, ckKilometer},      {u"Getriebe"_s, ckGear},
      {u"Kraftstoff"_s, ckFuel},   {u"Farbe"_s, ckColor},
      {u"Achsen"_s, ckAxes},       {u"zGG."_s, ckTotalWeight},
      {u"Nutzlast"_s, ckCargo},    {u"Unfall"_s, ckCrash},
      {u"Entfernung"_s, ckDistance}, {u"Schadstoffklasse"_s, ckEmission},
      {u"Hubraum"_s, ckCapacity},  {u"Türen"_s, ckDoors},
  };
  return Kinds.value(AName, ckNone);
}

TKTVColumnCompare TableColumnCompare(TSearchEntryType AType, TKTVColumnKind AKind) {
  switch (AKind) {
    case ckMarketplace:
    case ckOfferor:
    case ckDistance:
    case ckEmission:
    case ckDoors: return cmpInteger;
    case ckDate:
    case ckPrice: return cmpFloat;
    case ckLabel:
    case ckBuild:
    case ckGear:
    case ckFuel:
    case ckColor: return cmpText;
    case ckPostalcode:
    case ckKilometer:
    case ckAxes:
    case ckTotalWeight:
    case ckCargo: return cmpDigits;
    case ckCrash: return cmpBoolean;
    // Cars hold the capacity in CubicCapacity, a number; the other classes are read through
    // TextField and compared by their digits.
    case ckCapacity: return AType == sePKW ? cmpFloat : cmpDigits;
    case ckYear:
    case ckNone: return cmpNever;
  }
  return cmpNever;
}

QString TableCellText(const TDataEntry& AAd, TKTVColumnKind AKind, TDateTime ANow) {
  switch (AKind) {
    case ckMarketplace: return AAd.GetPlatformAsString();
    case ckDate:
      // A day or more away (either way) shows month and day, else the time.
      return FormatDateTime(HoursBetween(ANow, AAd.Date) >= 24 ? u"MM.dd"_s : u"hh:mm"_s, AAd.Date);
    case ckLabel: return AAd.CarLabel;
    case ckPrice: return KTV::Text::ThouSep(AAd.Costs) + u" €"_s;
    case ckOfferor: return AAd.GetOfforerAsString();
    case ckPostalcode: return AAd.Postalcode;
    case ckCrash: return QString();
    case ckDistance: return QString::number(AAd.Distance) + u" km"_s;
    case ckEmission:
      // A class of 0 counts as not stated and leaves the cell blank instead of showing "EUR 0";
      // doors and capacity are treated likewise.
      if (const TKFZDataEntry* Car = AsCar(AAd); Car && Car->EmissionClass != 0)
        return u"EUR "_s + QString::number(Car->EmissionClass);
      return QString();
    case ckDoors:
      if (const TKFZDataEntry* Car = AsCar(AAd); Car && Car->Doors != 0) return QString::number(Car->Doors);
      return QString();
    case ckCapacity:
      if (const TKFZDataEntry* Car = AsCar(AAd)) {
        if (Car->CubicCapacity == 0) return QString();
        return FloatToStr(Car->CubicCapacity, GermanFormatSettings) + u" ccm"_s;
      }
      return TextOf(AAd, AKind);
    default: return TextOf(AAd, AKind);
  }
}

namespace {

QString OfferorPictureName(TOfferors AOfferor) {
  return AOfferor == ofPrivate ? u"list_private"_s : (AOfferor == ofDealer ? u"list_dealer"_s : QString());
}

}  // namespace

const QImage* TableCellPicture(const TDataEntry& AAd, TKTVColumnKind AKind, const TBitmapContainer* AContainer) {
  if (AContainer == nullptr) return nullptr;
  QString Name;
  if (AKind == ckMarketplace) Name = MarketplaceLogoName(AAd.Marketplace);
  else if (AKind == ckOfferor) Name = OfferorPictureName(AAd.Offeror);
  // Leaves here for the kinds without pictures, for a marketplace without a logo and for an
  // offeror that is neither private nor dealer.
  if (Name.isEmpty()) return nullptr;
  return AContainer->Find(Name);
}

QStringList TableCellPictureNames(TKTVColumnKind AKind) {
  QStringList Names;
  if (AKind == ckMarketplace) {
    // Tries every code from 0 to 255, so a marketplace added to MarketplaceLogoName within that
    // range needs no second list here.
    for (int Code = 0; Code <= 255; ++Code)
      if (const QString Name = MarketplaceLogoName(TMarketPlaces(Code)); !Name.isEmpty()) Names << Name;
  } else if (AKind == ckOfferor) {
    Names << OfferorPictureName(ofPrivate) << OfferorPictureName(ofDealer);
  }
  return Names;
}

QStringList TableOfferorTexts() {
  QStringList Texts;
  // A scratch ad supplies the words, so they are the same ones TableCellText shows.
  TKFZDataEntry Ad;
  for (TOfferors O : {ofPrivate, ofDealer}) {
    Ad.Offeror = O;
    Texts << Ad.GetOfforerAsString();
  }
  return Texts;
}

bool TableCellCrash(const TDataEntry& AAd) {
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(AAd);
  if (!Type) return false;
  return VisitVehicleType(*Type, [&](auto ATraits) -> bool {
    using T = typename decltype(ATraits)::TData;
    // Tested at compile time for each class, so one without IsCrashCar still compiles and yields
    // false.
    if constexpr (requires(const T& D) { D.IsCrashCar; }) return static_cast<const T&>(AAd).IsCrashCar;
    else return false;
  });
}

// Kinds backed by a typed member are settled in the first switch. The kinds left over, such as
// ckGear or ckCargo, go to the second one, which takes their text through TextOf and lets
// TableColumnCompare choose between collation and digits.
int TableCompare(const TDataEntry& ALeft, const TDataEntry& ARight, TSearchEntryType AType, TKTVColumnKind AKind) {
  switch (AKind) {
    case ckMarketplace: return CompareInteger(ALeft.Marketplace, ARight.Marketplace);
    case ckDate: return CompareInteger(DateMs(ALeft.Date), DateMs(ARight.Date));
    case ckLabel: return CompareText(ALeft.CarLabel, ARight.CarLabel);
    case ckPrice: return CompareFloat(ALeft.Costs, ARight.Costs);
    case ckOfferor: return CompareInteger(ALeft.Offeror, ARight.Offeror);
    case ckPostalcode: return CompareDigits(ALeft.Postalcode, ARight.Postalcode);
    case ckCrash: return CompareBoolean(TableCellCrash(ALeft), TableCellCrash(ARight));
    case ckDistance: return CompareInteger(ALeft.Distance, ARight.Distance);
    case ckEmission:
    case ckDoors: {
      const TKFZDataEntry* L = AsCar(ALeft);
      const TKFZDataEntry* R = AsCar(ARight);
      // An ad that is not a car counts as 0 and so ranks equal to a car that states nothing.
      auto Value = [AKind](const TKFZDataEntry* C) -> qint64 {
        return C == nullptr ? 0 : (AKind == ckEmission ? C->EmissionClass : C->Doors);
      };
      return CompareInteger(Value(L), Value(R));
    }
    case ckCapacity:
      // The table's type decides here, not the class of the two ads, so both sides are compared
      // the same way.
      if (AType == sePKW) {
        const TKFZDataEntry* L = AsCar(ALeft);
        const TKFZDataEntry* R = AsCar(ARight);
        return CompareFloat(L ? L->CubicCapacity : 0, R ? R->CubicCapacity : 0);
      }
      return CompareDigits(TextOf(ALeft, AKind), TextOf(ARight, AKind));
    default: break;
  }
  switch (TableColumnCompare(AType, AKind)) {
    case cmpText: return CompareText(TextOf(ALeft, AKind), TextOf(ARight, AKind));
    case cmpDigits: return CompareDigits(TextOf(ALeft, AKind), TextOf(ARight, AKind));
    // ckYear and ckNone end here, so sorting by them never prefers one row.
    default: return 0;
  }
}
