/*
 * Turns one search entry into the data-server address that asks for its vehicles, driven by tables
 * instead of a function per vehicle type. Each public generator passes its own descriptor to
 * Generate, which walks the descriptor's value rows and wish rows in table order and appends one
 * piece of text per row. Lookups turn the entry's texts into server codes, while typed texts are
 * percent-encoded on the way in. Auto-text groups "+[…]" travel inside the growing address until
 * the last step, which cuts them out and stores the first one apart. Any exception on the way is
 * logged and reported as False.
 */
#include "engine/KTV.Data.QueryBuilder.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Data.Properties.h"
#include "engine/KTV.Net.DataServer.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.RegExpr.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/StrUtilsEx.h"

#include <optional>
#include <span>

// ---------------------------------------------------------------------------
// Descriptor rows

using TLookup = QString (TDBSearchesHandling::*)(const QString&, TSearchEntryType);

// How a looked-up value goes into the address.
enum class TValueCoding : uint8_t {
  Code,     // a code of the vocabulary database: as it is
  Encoded,  // percent-encoded (KTV::Text::URLEncode)
  Typed,    // the search's own text, passed through by the lookup: EncodeTyped
};

// One value parameter: its literal and how its value is made. A row without
// a lookup writes the model value of the builder.
struct TQueryValueParam {
  // Starts with "&" and ends with "=", because Generate joins literal and value without adding
  // anything between them.
  const char16_t* Literal;
  // Called on the builder itself, with the field's text and the vehicle type. Null marks the model
  // row, whose value is worked out once before the rows are walked.
  TLookup Lookup;
  // Null in the model row, so it may be dereferenced only after Lookup has been found to be set.
  QString TSearchEntry::*Field;
  TValueCoding Coding;
};

// One wish parameter: "&<name>=1" when the search's flag is set.
struct TQueryWishParam {
  // Holds the complete parameter with its "=1"; the flag only decides whether it is appended.
  const char16_t* Literal;
  bool TSearchEntry::*Field;
};

// Model values for which no address is built. Such a search still counts as generated: Generate
// returns True with an empty URL list, so a caller has to look at the list as well as at the
// result.
enum class TShortPath : uint8_t {
  None,
  ModelIsX,        // the model value is exactly "x"
  ModelContainsX,  // the model value contains a lower-case "x"
};

// Everything in which the vehicle types differ for Generate. The member pointers are typed on the
// base class but may point into one derived class, so a descriptor may be used only with an entry
// of its own type.
struct TQueryTypeDesc {
  TSearchEntryType VehicleType;
  // Also selects the last argument of URLEncode for the model row. When false, the entry's model
  // text is used directly and encoded without the switch.
  bool ModelFromLookup;  // model value from ModelToID, encoded with the model switch
  TShortPath ShortPath;
  // When false, the two highlight fields of the query keep whatever the caller had in them.
  bool CopyHighlight;
  TOfferors TSearchEntry::*Offeror;
  TCrashCars TSearchEntry::*CrashCars;
  // Views of the tables above: only address and length are held, so the tables must live as long
  // as the descriptor.
  std::span<const TQueryValueParam> Values;
  std::span<const TQueryWishParam> Wishes;
};

namespace {

// Converts a pointer to a member of a derived entry class into one on the base class, so that rows
// of all types fit one table type. The language allows this cast downwards without a check at run
// time; applying the result to an object of another derived class is undefined behaviour. For a
// field declared in the base itself, TClass is deduced as TSearchEntry and the cast changes
// nothing.
template <typename TClass>
QString TSearchEntry::*S(QString TClass::*AMember) {
  return static_cast<QString TSearchEntry::*>(AMember);
}
template <typename TClass>
bool TSearchEntry::*B(bool TClass::*AMember) {
  return static_cast<bool TSearchEntry::*>(AMember);
}
template <typename TClass>
TOfferors TSearchEntry::*O(TOfferors TClass::*AMember) {
  return static_cast<TOfferors TSearchEntry::*>(AMember);
}
template <typename TClass>
TCrashCars TSearchEntry::*C(TCrashCars TClass::*AMember) {
  return static_cast<TCrashCars TSearchEntry::*>(AMember);
}

using H = TDBSearchesHandling;
// Short names for the row tables; the macros below rely on them too.
constexpr TValueCoding AsCode = TValueCoding::Code;
constexpr TValueCoding Encoded = TValueCoding::Encoded;
constexpr TValueCoding Typed = TValueCoding::Typed;

// Rows shared by several types (the fields live in the base class).
#define BRAND {u"&brand=", &H::CarlabelToID, &TSearchEntry::CarLabel, Encoded}
// the model value is always encoded; the model switch comes from the type row
#define MODEL {u"&model=", nullptr, nullptr, Encoded}
#define PRICEFROM {u"&pricefrom=", &H::CostsFromToID, &TSearchEntry::CostsFrom, AsCode}
#define PRICETO {u"&priceto=", &H::CostsToToID, &TSearchEntry::CostsTo, AsCode}
// Construction years are the dealer's own text and may carry an auto-text group, hence Typed here
// while prices and kilometres go in as codes.
#define EZFROM {u"&ezfrom=", &H::CYFromToID, &TSearchEntry::ConstructionYearFrom, Typed}
#define EZTO {u"&ezto=", &H::CYToToID, &TSearchEntry::ConstructionYearTo, Typed}
#define KMFROM {u"&kmfrom=", &H::KMFromToID, &TSearchEntry::KilometerFrom, AsCode}
#define KMTO {u"&kmto=", &H::KMToToID, &TSearchEntry::KilometerTo, AsCode}

// ---- car
using K = TKFZSearchEntry;
// Row order is parameter order in the address. It also settles which auto-text group is found
// first, since the finished address is searched from the left.
const TQueryValueParam KFZValues[] = {
    BRAND,
    MODEL,
    PRICEFROM,
    PRICETO,
    {u"&build=", &H::BuildToID, S(&K::Build), AsCode},
    {u"&powerfrom=", &H::PowerFromToID, S(&K::PowerFrom), AsCode},
    {u"&powerto=", &H::PowerToToID, S(&K::PowerTo), AsCode},
    EZFROM,
    EZTO,
    KMFROM,
    KMTO,
    {u"&fuel=", &H::FuelToID, S(&K::Fuel), Encoded},
    {u"&gear=", &H::GearToID, S(&K::Gear), AsCode},
    {u"&color=", &H::ColorToID, S(&K::Color), Encoded},
};
const TQueryWishParam KFZWishes[] = {
    {u"&isvat=1", B(&K::IsMwSt)},
    {u"&isha=1", B(&K::IsHA)},
    {u"&hasaircondition=1", B(&K::HasAirCondition)},
    {u"&hasabs=1", B(&K::HasABS)},
    {u"&hashitch=1", B(&K::HasHitch)},
    {u"&hasparkingassistance=1", B(&K::HasParkAssistance)},
    {u"&hasatd=1", B(&K::HasATD)},
    {u"&hasleather=1", B(&K::HasLeather)},
    {u"&hasaluminiumwheels=1", B(&K::HasAluminiumWheels)},
    {u"&hasnavigation=1", B(&K::HasNavigation)},
    {u"&hasparticlefilter=1", B(&K::HasParticleFilter)},
    {u"&hassunroof=1", B(&K::HasSunroof)},
    {u"&hasseatheating=1", B(&K::HasSeatHeating)},
    {u"&hasesp=1", B(&K::HasESP)},
    {u"&hastempomat=1", B(&K::HasSpeedControl)},
    {u"&hasxenon=1", B(&K::HasXenon)},
    {u"&hascentrallock=1", B(&K::HasCentralLocking)},
    {u"&hasallwheel=1", B(&K::HasAllWheel)},
};

// ---- trailer
using TU = TTumbrilSearchEntry;
// The trailer's category goes out under the name "build", as the van's does; the other types with
// a category row send it as "category".
const TQueryValueParam TumbrilValues[] = {
    BRAND,
    MODEL,
    {u"&build=", &H::CategoryToID, S(&TU::Category), AsCode},
    PRICEFROM,
    PRICETO,
    EZFROM,
    EZTO,
    {u"&twfrom=", &H::TWFromToID, S(&TU::TotalWeightFrom), AsCode},
    {u"&twto=", &H::TWToToID, S(&TU::TotalWeightTo), AsCode},
};
const TQueryWishParam TumbrilWishes[] = {
    {u"&isvat=1", B(&TU::IsMwSt)},
    {u"&hasabs=1", B(&TU::HasABS)},
    {u"&hascrane=1", B(&TU::HasCrane)},
    {u"&hasliftgate=1", B(&TU::HasLiftgate)},
};

// ---- van and truck: the same order, the van's "build" against the truck's
// "category"
template <typename TClass>
struct TTruckRows {
  // Picks both the name and the coding of the category row at compile time: "&build=" with
  // encoding for the van, "&category=" with the plain code for the truck.
  static constexpr bool IsVan = std::is_same_v<TClass, TTruckSmallSearchEntry>;
  // Each instantiation owns its own copy of the table, because the member pointers belong to
  // TClass. A row changed here changes for van and truck alike.
  static inline const TQueryValueParam Values[] = {
      BRAND,
      MODEL,
      {IsVan ? u"&build=" : u"&category=", &H::CategoryToID, S(&TClass::Category), IsVan ? Encoded : AsCode},
      EZFROM,
      EZTO,
      KMFROM,
      KMTO,
      {u"&twfrom=", &H::TWFromToID, S(&TClass::TotalWeightFrom), AsCode},
      {u"&twto=", &H::TWToToID, S(&TClass::TotalWeightTo), AsCode},
      {u"&fuel=", &H::FuelToID, S(&TClass::Fuel), Encoded},
      {u"&axes=", &H::AxesToID, S(&TClass::Axes), AsCode},
      {u"&powerfrom=", &H::PowerFromToID, S(&TClass::PowerFrom), AsCode},
      {u"&powerto=", &H::PowerToToID, S(&TClass::PowerTo), AsCode},
      {u"&emissionclass=", &H::EmissionClassToID, S(&TClass::EmissionClass), AsCode},
      {u"&gear=", &H::GearToID, S(&TClass::Gear), Encoded},
      PRICEFROM,
      PRICETO,
  };
  static inline const TQueryWishParam Wishes[] = {
      {u"&isvat=1", B(&TClass::IsMwSt)},
      {u"&hasabs=1", B(&TClass::HasABS)},
      {u"&hascrane=1", B(&TClass::HasCrane)},
      {u"&hashitch=1", B(&TClass::HasHitch)},
      {u"&hasaircondition=1", B(&TClass::HasAirCondition)},
      {u"&hasallwheel=1", B(&TClass::HasAllWheel)},
      {u"&hasliftgate=1", B(&TClass::HasLiftgate)},
  };
};
using TVanRows = TTruckRows<TTruckSmallSearchEntry>;
using TTruckRowsBig = TTruckRows<TTruckBigSearchEntry>;

// ---- semi-trailer
using TR = TTrailerSearchEntry;
const TQueryValueParam TrailerValues[] = {
    BRAND,
    MODEL,
    {u"&category=", &H::CategoryToID, S(&TR::Category), AsCode},
    EZFROM,
    EZTO,
    {u"&twfrom=", &H::TWFromToID, S(&TR::TotalWeightFrom), AsCode},
    {u"&twto=", &H::TWToToID, S(&TR::TotalWeightTo), AsCode},
    PRICEFROM,
    PRICETO,
};
const TQueryWishParam TrailerWishes[] = {
    {u"&isvat=1", B(&TR::IsMwSt)},
    {u"&hasabs=1", B(&TR::HasABS)},
};

// ---- semi-tractor
using TT = TTractorSearchEntry;
// Unlike the trucks' table, this one has no fuel row, and the category follows the kilometres
// instead of the model.
const TQueryValueParam TractorValues[] = {
    BRAND,
    MODEL,
    EZFROM,
    EZTO,
    KMFROM,
    KMTO,
    {u"&category=", &H::CategoryToID, S(&TT::Category), AsCode},
    {u"&powerfrom=", &H::PowerFromToID, S(&TT::PowerFrom), AsCode},
    {u"&powerto=", &H::PowerToToID, S(&TT::PowerTo), AsCode},
    {u"&axes=", &H::AxesToID, S(&TT::Axes), AsCode},
    {u"&twfrom=", &H::TWFromToID, S(&TT::TotalWeightFrom), AsCode},
    {u"&twto=", &H::TWToToID, S(&TT::TotalWeightTo), AsCode},
    {u"&emissionclass=", &H::EmissionClassToID, S(&TT::EmissionClass), AsCode},
    {u"&gear=", &H::GearToID, S(&TT::Gear), Encoded},
    PRICEFROM,
    PRICETO,
};
const TQueryWishParam TractorWishes[] = {
    {u"&isvat=1", B(&TT::IsMwSt)},
    {u"&hasabs=1", B(&TT::HasABS)},
    {u"&hasaircondition=1", B(&TT::HasAirCondition)},
    {u"&hasallwheel=1", B(&TT::HasAllWheel)},
    {u"&hashydraulic=1", B(&TT::HasHydraulic)},
    {u"&hascompressor=1", B(&TT::HasCompressor)},
};

// ---- caravan
using TC = TCamperSearchEntry;
const TQueryValueParam CamperValues[] = {
    BRAND,
    MODEL,
    EZFROM,
    EZTO,
    KMFROM,
    KMTO,
    {u"&category=", &H::CategoryToID, S(&TC::Category), AsCode},
    {u"&fuel=", &H::FuelToID, S(&TC::Fuel), Encoded},
    {u"&color=", &H::ColorToID, S(&TC::Color), Encoded},
    {u"&powerfrom=", &H::PowerFromToID, S(&TC::PowerFrom), AsCode},
    {u"&powerto=", &H::PowerToToID, S(&TC::PowerTo), AsCode},
    PRICEFROM,
    PRICETO,
};
const TQueryWishParam CamperWishes[] = {
    {u"&isvat=1", B(&TC::IsMwSt)},
    {u"&hasabs=1", B(&TC::HasABS)},
    {u"&hashitch=1", B(&TC::HasHitch)},
    {u"&hastempomat=1", B(&TC::HasSpeedControl)},
    {u"&hasseatheating=1", B(&TC::HasSeatHeating)},
};

// ---- motorcycle
using TB = TBikeSearchEntry;
// Only this table has the capacity rows "cafrom" and "cato".
const TQueryValueParam BikeValues[] = {
    BRAND,
    MODEL,
    EZFROM,
    EZTO,
    KMFROM,
    KMTO,
    {u"&category=", &H::CategoryToID, S(&TB::Category), AsCode},
    {u"&color=", &H::ColorToID, S(&TB::Color), Encoded},
    {u"&cafrom=", &H::CAFromToID, S(&TB::CapacityFrom), AsCode},
    {u"&cato=", &H::CAToToID, S(&TB::CapacityTo), AsCode},
    {u"&powerfrom=", &H::PowerFromToID, S(&TB::PowerFrom), AsCode},
    {u"&powerto=", &H::PowerToToID, S(&TB::PowerTo), AsCode},
    {u"&fuel=", &H::FuelToID, S(&TB::Fuel), Encoded},
    {u"&gear=", &H::GearToID, S(&TB::Gear), Encoded},
    PRICEFROM,
    PRICETO,
};
const TQueryWishParam BikeWishes[] = {
    {u"&isvat=1", B(&TB::IsMwSt)},
    {u"&hasabs=1", B(&TB::HasABS)},
    {u"&hascatalyser=1", B(&TB::HasCatalyser)},
    {u"&haskickstarter=1", B(&TB::HasKickStarter)},
    {u"&haselectrostarter=1", B(&TB::HasElectroStarter)},
};

#undef BRAND
#undef MODEL
#undef PRICEFROM
#undef PRICETO
#undef EZFROM
#undef EZTO
#undef KMFROM
#undef KMTO

// The car looks its model up and has no address when the code is exactly "x". It is the one
// descriptor that leaves the highlight fields of the query alone.
const TQueryTypeDesc KFZDesc{sePKW, true, TShortPath::ModelIsX, false,
                             O(&K::Offeror), C(&K::CrashCars), KFZValues, KFZWishes};
// No model lookup: the entry's model text itself is the model value, and no model leads to the
// short path. The van, truck, semi-trailer, semi-tractor and caravan descriptors use the same
// settings.
const TQueryTypeDesc TumbrilDesc{seTumbril, false, TShortPath::None, true,
                                 O(&TU::Offeror), C(&TU::CrashCars), TumbrilValues, TumbrilWishes};
const TQueryTypeDesc TruckSmallDesc{seTruckSmall, false, TShortPath::None, true,
                                    O(&TTruckSmallSearchEntry::Offeror), C(&TTruckSmallSearchEntry::CrashCars),
                                    TVanRows::Values, TVanRows::Wishes};
const TQueryTypeDesc TruckBigDesc{seTruckBig, false, TShortPath::None, true,
                                  O(&TTruckBigSearchEntry::Offeror), C(&TTruckBigSearchEntry::CrashCars),
                                  TTruckRowsBig::Values, TTruckRowsBig::Wishes};
const TQueryTypeDesc TrailerDesc{seTrailer, false, TShortPath::None, true,
                                 O(&TR::Offeror), C(&TR::CrashCars), TrailerValues, TrailerWishes};
const TQueryTypeDesc TractorDesc{seTractor, false, TShortPath::None, true,
                                 O(&TT::Offeror), C(&TT::CrashCars), TractorValues, TractorWishes};
const TQueryTypeDesc CamperDesc{seCamper, false, TShortPath::None, true,
                                O(&TC::Offeror), C(&TC::CrashCars), CamperValues, CamperWishes};
// Looks the model up like the car, but any code with a lower-case "x" in it takes the short path:
// "x" and "12x" both do, "X" does not.
const TQueryTypeDesc BikeDesc{seBike, true, TShortPath::ModelContainsX, true,
                              O(&TB::Offeror), C(&TB::CrashCars), BikeValues, BikeWishes};

// The lazy "(.*?)" ends a group at the first "]". In "+[a]b+[c]" the first match is therefore
// "+[a]" and not the whole text.
const QString SAutoTextExpression = QStringLiteral("\\+\\[(.*?)\\]");

// Compiled once, on the first call, and shared by all later ones. A failed compilation leaves the
// null pointer in the static, so every later call throws again instead of retrying.
const TRegExprPattern& AutoTextPattern() {
  static const std::shared_ptr<const TRegExprPattern> Pattern = TRegExprPattern::Compile(SAutoTextExpression);
  if (!Pattern) throw ERegExpr(QStringLiteral("auto-text expression does not compile"));
  return *Pattern;
}

// Default server source, used until SetServerSource installs another one.
QString ServerFromServerIni() {
  TServerDataHandling Handling;
  TServerData Data;
  Handling.GetServerData(Data);
  return Data.Server;
}

// Fixes the second argument of URLEncode to false for the whole builder; only the model switch
// varies.
QString Encode(const QString& S, bool AModel) { return KTV::Text::URLEncode(S, false, AModel); }

// Text the dealer typed, percent-encoded piece by piece between the "/"
// characters, which stay (construction years come as "01/2010"): an "&", "=",
// "#" or blank can neither add a parameter nor end the address.
QString EncodeTypedText(const QString& S) {
  // Empty pieces are kept by split, so the slashes come back in the same number and place: "1//2"
  // gives "1", "" and "2" and is joined to "1//2" again.
  QStringList Pieces = S.split(u'/');
  for (QString& Piece : Pieces) Piece = Encode(Piece, false);
  return Pieces.join(u'/');
}

// A value that comes from the search itself (postal code, construction
// years). Its auto-text groups "+[…]" stay as written: the hand-over step
// takes every group out of the finished address and reads the first one, so
// nothing of a group reaches the server. The text around them is encoded.
QString EncodeTyped(const QString& S) {
  QString Result;
  qsizetype Pos = 0;
  TRegExprMatch Match;
  // Example "01/2010+[a b]": the match starts at 7 with length 6, so "01/2010" is encoded, "+[a
  // b]" is copied with its blank, and Pos becomes 13, the end of the text. The length test stops
  // the loop should a match ever be empty, since Pos would then not advance.
  while (Pos < S.size() && AutoTextPattern().Match(S, Pos, Match) && Match.Lengths[0] > 0) {
    const qsizetype Start = Match.Starts[0];
    Result += EncodeTypedText(S.mid(Pos, Start - Pos)) + S.mid(Start, Match.Lengths[0]);
    Pos = Start + Match.Lengths[0];
  }
  // Encodes what follows the last group, or the whole text when it holds no group.
  return Result + EncodeTypedText(S.mid(Pos));
}

}  // namespace

// ---------------------------------------------------------------------------
// TDBSearchQueryHandling

TDBSearchQueryHandling::TDBSearchQueryHandling() : FServerSource(&ServerFromServerIni) {}

TDBSearchQueryHandling::~TDBSearchQueryHandling() = default;

// An empty function restores the default source, so FServerSource can always be called.
void TDBSearchQueryHandling::SetServerSource(TServerSource ASource) {
  FServerSource = ASource ? std::move(ASource) : TServerSource(&ServerFromServerIni);
}

// Asks the server source anew for each address. When DataServerBaseURL yields nothing it raises;
// within Generate that ends as a logged error and False. The result ends in "&", which is why the
// parameter that follows it must bring none of its own.
QString TDBSearchQueryHandling::GetQueryBase(bool AGetCarData) const {
  const std::optional<QString> Base = DataServerBaseURL(FServerSource());
  if (!Base) throw EQueryAddressError(QStringLiteral("data-server address refused (https, or http to loopback only)"));
  return *Base + (AGetCarData ? QStringLiteral("/?cmd=GETCARDATA&") : QStringLiteral("/?cmd=GETIDS&"));
}

// The list position of a marketplace, not a property of it, selects its code, so the order of
// Codes must match the order of the list. With the first and fifth entries checked the result is
// "&platform=1|10|"; with none checked it is "&platform=" and nothing behind it.
QString TDBSearchQueryHandling::GetPlatformParam(const TUsedMarketplaces& Marketplaces) {
  static const char16_t* const Codes[] = {u"1|", u"2|", u"3|", u"4|", u"10|", u"5|", u"6|", u"11|"};
  QString List;
  // Entries beyond the eighth have no code and are left out; a shorter list is read only to its
  // end.
  const int Count = std::min(Marketplaces.Count(), int(std::size(Codes)));
  for (int I = 0; I < Count; ++I)
    if (Marketplaces.Items(I)->Checked) List += QString::fromUtf16(Codes[I]);
  return QStringLiteral("&platform=") + List;
}

// Swaps the arguments for the free function. The "::" is needed: without it the name would resolve
// to this method, which would call itself without end.
QStringList TDBSearchQueryHandling::SplitText(const QString& AText, const QString& ASeparator) {
  return ::SplitText(ASeparator, AText);
}

// Reads only the first group and appends to AList without clearing it. Without a group it returns
// False and leaves AList as it was.
bool TDBSearchQueryHandling::ExtractAutoText(const QString& AText, QStringList& AList) {
  TRegExprMatch Match;
  if (!AutoTextPattern().Match(AText, 0, Match)) return false;
  // For +["a|b"] this drops the plus sign; the removals below then leave a|b, which is appended as
  // the two items "a" and "b". A group without "|" gives one item.
  QString Rest = Match.Group(0).mid(1);
  Rest.remove(u'[');
  Rest.remove(u']');
  Rest.remove(u'"');
  if (Rest.contains(u'|')) AList.append(SplitText(Rest, QStringLiteral("|")));
  else AList.append(Rest);
  return true;
}

// A text that consists of nothing but groups is returned unchanged, groups included, instead of an
// empty string.
QString TDBSearchQueryHandling::RemoveAutoText(const QString& AText) {
  const QString Result = AutoTextPattern().Replace(AText, QString(), true, false);
  return Result.isEmpty() ? AText : Result;
}

// Entry must be of the class that ADesc was written for, because its member pointers are applied
// without a check. False means that an exception was caught and logged; the fields after the try
// block are then not set.
bool TDBSearchQueryHandling::Generate(const TQueryTypeDesc& ADesc, const TSearchEntry& Entry, double UserLat,
                                      double UserLon, TSearchQuery& Query, const TUsedMarketplaces& Marketplaces,
                                      int CarViewAge) {
  const TSearchEntryType VT = ADesc.VehicleType;
  try {
    // 1. model value
    const QString ModelValue =
        ADesc.ModelFromLookup ? ModelToID(Entry.CarLabel, Entry.Model, VT, false) : Entry.Model;

    // 2. short path: no address for this model
    const bool Short = (ADesc.ShortPath == TShortPath::ModelIsX && ModelValue == u"x") ||
                       (ADesc.ShortPath == TShortPath::ModelContainsX && ModelValue.contains(u'x'));
    // Drops addresses and auto texts left in Query, so that an empty list reliably tells the
    // caller there is nothing to fetch. The common fields at the end are still filled in.
    if (Short) {
      Query.URLs.clear();
      Query.AutoText.clear();
      Query.FreeText = Entry.TextSearch;
    } else {
      // 3. base, cursor placeholder, type
      QString URL = GetQueryBase(true);
      // First parameter, so it has no "&": the base already ends in one. The placeholder survives
      // the removal of auto texts because its "[" follows "=" and not "+".
      URL += QStringLiteral("lid=[LID]");
      // The server's type number is one above the enumerator's value, so reordering
      // TSearchEntryType would change what is asked for.
      URL += QStringLiteral("&datatype=") + QString::number(int(VT) + 1);
      // 4. marketplaces
      URL += GetPlatformParam(Marketplaces);
      // 5. value parameters
      for (const TQueryValueParam& P : ADesc.Values) {
        QString Value;
        // Must come before any use of P.Field, which is null in the same row. The row's Coding is
        // not read on this branch.
        if (P.Lookup == nullptr) {
          Value = Encode(ModelValue, ADesc.ModelFromLookup);
        } else {
          // Works for a field of a derived class although Entry is a base reference, as long as
          // the object really is of the descriptor's class.
          Value = (this->*P.Lookup)(Entry.*P.Field, VT);
          switch (P.Coding) {
            case TValueCoding::Code: break;
            case TValueCoding::Encoded: Value = Encode(Value, false); break;
            case TValueCoding::Typed: Value = EncodeTyped(Value); break;
          }
        }
        // The literal is written even when the value is empty, so a search without a colour still
        // sends "&color=" if its table has that row.
        URL += QString::fromUtf16(P.Literal) + Value;
      }
      // 6. location
      URL += QStringLiteral("&countrycode=D");
      // Comes after the value rows, so an auto-text group in a construction year is found before
      // one in the postal code.
      URL += QStringLiteral("&postalcode=") + EncodeTyped(Entry.PostalCode);
      URL += QStringLiteral("&postalradius=") + ZipRadiusToID(Entry.PostalRadius, VT);
      // 7. damaged vehicles
      URL += QStringLiteral("&showcrashcars=");
      // One of the three digits follows the literal above; the server parameter is sent in every
      // case, unlike the offeror below.
      switch (Entry.*ADesc.CrashCars) {
        case ccShow: URL += u'1'; break;
        case ccDontShow: URL += u'0'; break;
        case ccOnlyShow: URL += u'2'; break;
      }
      // 8. free text
      if (ModelValue.contains(u'[')) {
        // A bracket in the model takes precedence over the entry's own search text. Only the first
        // item is sent: a model of +[a|b] adds "&fulltextsearch=a".
        QStringList Items;
        ExtractAutoText(ModelValue, Items);
        if (!Items.isEmpty()) URL += QStringLiteral("&fulltextsearch=") + Encode(Items.first(), false);
      } else if (!Entry.TextSearch.isEmpty()) {
        URL += QStringLiteral("&fulltextsearch=") + Encode(Entry.TextSearch, false);
      }
      // 9. offeror, wishes, view
      switch (Entry.*ADesc.Offeror) {
        // All offerors is expressed by leaving the parameter out.
        case ofAll: break;
        case ofPrivate: URL += QStringLiteral("&offeror=1"); break;
        case ofDealer: URL += QStringLiteral("&offeror=2"); break;
      }
      for (const TQueryWishParam& W : ADesc.Wishes)
        if (Entry.*W.Field) URL += QString::fromUtf16(W.Literal);
      switch (CarViewAge) {
        case 0: URL += QStringLiteral("&carviewtype=all"); break;
        case 1: URL += QStringLiteral("&carviewtype=new"); break;
        case 2: URL += QStringLiteral("&carviewtype=updated"); break;
        // Any other number adds no view parameter at all.
        default: break;
      }
      // 10. hand-over
      Query.URLs.append(RemoveAutoText(URL));
      // Reads the untouched URL, since the address just appended to the list has lost its groups.
      // Both calls append, so entries already in Query stay in front. Up to the hand-over Query
      // has not been written, and an exception before it leaves the caller's data unchanged.
      ExtractAutoText(URL, Query.AutoText);
      Query.FreeText = Entry.TextSearch;
    }
  } catch (...) {
    // The exception stops here, so one search that cannot be built does not break off a caller's
    // loop over several; the entry's ID in the log tells which one it was.
    CodeSite.SendException(QStringLiteral("Building the query of search %1").arg(Entry.ID));
    return false;
  }
  // Reached by the normal and the short path alike, so a query without an address still carries
  // its notification settings and the ID of its search.
  Query.DoDirectCall = Entry.DoDirectCall;
  Query.DoEMailNotify = Entry.DoEmailNotify;
  Query.SearchEntryID = Entry.ID;
  Query.UserLat = UserLat;
  Query.UserLon = UserLon;
  if (ADesc.CopyHighlight) {
    Query.HighlightVehicles = Entry.HighlightVehicles;
    Query.HighlightColor = Entry.HighlightColor;
  }
  return true;
}

// The typed parameter is what ties descriptor and entry class together: Generate itself accepts
// any TSearchEntry. A new vehicle type needs its own tables, its descriptor and a method of this
// shape.
bool TDBSearchQueryHandling::GenerateKFZQuery(const TKFZSearchEntry& Entry, double UserLat, double UserLon,
                                              TSearchQuery& Query, const TUsedMarketplaces& Marketplaces,
                                              int CarViewAge) {
  return Generate(KFZDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}

bool TDBSearchQueryHandling::GenerateTumbrilQuery(const TTumbrilSearchEntry& Entry, double UserLat, double UserLon,
                                                  TSearchQuery& Query, const TUsedMarketplaces& Marketplaces,
                                                  int CarViewAge) {
  return Generate(TumbrilDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}

bool TDBSearchQueryHandling::GenerateTruckSmallQuery(const TTruckSmallSearchEntry& Entry, double UserLat,
                                                     double UserLon, TSearchQuery& Query,
                                                     const TUsedMarketplaces& Marketplaces, int CarViewAge) {
  return Generate(TruckSmallDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}

bool TDBSearchQueryHandling::GenerateTruckBigQuery(const TTruckBigSearchEntry& Entry, double UserLat,
                                                   double UserLon, TSearchQuery& Query,
                                                   const TUsedMarketplaces& Marketplaces, int CarViewAge) {
  return Generate(TruckBigDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}

bool TDBSearchQueryHandling::GenerateTrailerQuery(const TTrailerSearchEntry& Entry, double UserLat, double UserLon,
                                                  TSearchQuery& Query, const TUsedMarketplaces& Marketplaces,
                                                  int CarViewAge) {
  return Generate(TrailerDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}

bool TDBSearchQueryHandling::GenerateTractorQuery(const TTractorSearchEntry& Entry, double UserLat, double UserLon,
                                                  TSearchQuery& Query, const TUsedMarketplaces& Marketplaces,
                                                  int CarViewAge) {
  return Generate(TractorDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}

bool TDBSearchQueryHandling::GenerateCamperQuery(const TCamperSearchEntry& Entry, double UserLat, double UserLon,
                                                 TSearchQuery& Query, const TUsedMarketplaces& Marketplaces,
                                                 int CarViewAge) {
  return Generate(CamperDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}

// Often returns True without an address, whenever the looked-up model code contains an "x".
bool TDBSearchQueryHandling::GenerateBikeQuery(const TBikeSearchEntry& Entry, double UserLat, double UserLon,
                                               TSearchQuery& Query, const TUsedMarketplaces& Marketplaces,
                                               int CarViewAge) {
  return Generate(BikeDesc, Entry, UserLat, UserLon, Query, Marketplaces, CarViewAge);
}
