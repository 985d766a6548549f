/*
 * Turns the items of a marketplace reply into ad records and hands them to the receiver behind the
 * hand-over object. The typed parsers wrap the prepared searches as a filter and pass it to one
 * shared walk, which filters each item, settles its marketplace, optionally checks its price
 * against the price history, and fills a record from the descriptor's key tables. The walk gathers
 * its records and delivers them in one batch after the counts. Sale-service offers take a separate
 * path: fixed keys, no filter, and each offer sent as soon as it is filled. Old prices are found
 * only if the price history was loaded before the walk.
 */
#include "engine/KTV.Data.Parser.h"

#include "core/KTV.Utils.Misc.Text.h"
#include "core/StrUtilsEx.h"

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------
// TItemReader

namespace {

// A function-local static, so a reference to it stays valid until the program ends. A reader built
// without an item starts on this null, fails the is_object() test and reads every key as absent.
const nlohmann::json& NullJson() {
  static const nlohmann::json Null;
  return Null;
}

// Built once on the first call. FloatText writes with it, and TryStrToFloatSep copies it and swaps
// only the decimal separator, so neither depends on the user's locale.
const TFormatSettings& PointFormat() {
  static const TFormatSettings FS = [] {
    TFormatSettings S = EnglishFormatSettings;
    S.DecimalSeparator = QLatin1Char('.');
    S.ThousandSeparator = QChar();
    return S;
  }();
  return FS;
}

}  // namespace

// Gives a scalar the text it would have had as a string: 5 becomes "5", true becomes "true", null
// becomes empty. The conversion functions below therefore need to handle text only, whether the
// server quoted a number or not.
QString TItemReader::ValueText(const nlohmann::json& AValue, const char* AKey) {
  using V = nlohmann::json::value_t;
  switch (AValue.type()) {
    case V::string: {
      const std::string& S = AValue.get_ref<const std::string&>();
      return QString::fromUtf8(S.data(), qsizetype(S.size()));
    }
    case V::number_integer:
      return QString::number(AValue.get<std::int64_t>());
    // nlohmann stores parsed non-negative whole numbers as unsigned, so a value above the signed
    // 64-bit maximum keeps its digits here.
    case V::number_unsigned:
      return QString::number(AValue.get<std::uint64_t>());
    case V::number_float:
      return FloatText(AValue.get<double>());
    case V::boolean:
      return AValue.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case V::null:
    case V::discarded:
      return QString();
    default:
      // Reached by arrays, objects and binary values. The call always throws, which is why no
      // return follows it.
      ThrowNotText(AKey);
  }
}

QString TItemReader::FloatText(double AValue) {
  return FloatToStr(AValue, PointFormat());
}

void TItemReader::ThrowNotText(const char* AKey) {
  throw EItemValueError(QStringLiteral("Item value \"%1\" cannot be read as text").arg(QString::fromUtf8(AKey)));
}

TItemReader::TItemReader() : FItem(NullJson()) {}

// A reader on a non-object, a missing key and a JSON null all give the same empty string, so
// callers cannot tell them apart. A nested array or object throws EItemValueError instead.
QString TItemReader::Text(const char* AKey) const {
  if (!FItem.is_object()) return QString();
  const auto It = FItem.find(AKey);
  if (It == FItem.end()) return QString();
  return ValueText(*It, AKey);
}

// The default stands in for a missing key, empty text, text such as "12x" and numbers outside the
// int range, but not for a nested value, which still throws from Text.
int TItemReader::Whole(const char* AKey, int ADefault) const {
  return StrToWholeDef(Text(AKey), ADefault);
}

// Looks at the JSON type, not at the text: numbers are true when not 0, while a string is true
// only when it is exactly "true". The string "1" is therefore false although the number 1 is true.
bool TItemReader::CTypeBool(const char* AKey) const {
  if (!FItem.is_object()) return false;
  const auto It = FItem.find(AKey);
  if (It == FItem.end()) return false;
  using V = nlohmann::json::value_t;
  switch (It->type()) {
    case V::boolean:
      return It->get<bool>();
    case V::number_integer:
      return It->get<std::int64_t>() != 0;
    case V::number_unsigned:
      return It->get<std::uint64_t>() != 0;
    case V::number_float:
      return It->get<double>() != 0;
    case V::string:
      return It->get_ref<const std::string&>() == "true";
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Whole numbers

bool TryStrToWhole64(const QString& S, qint64& AValue) {
  // Strict reading: one optional sign, then ASCII digits up to the end. Spaces, separators and
  // other Unicode digits fail, and AValue is written only on success.
  const qsizetype N = S.size();
  qsizetype I = 0;
  bool Negative = false;
  if (I < N && (S.at(I) == QLatin1Char('+') || S.at(I) == QLatin1Char('-'))) {
    Negative = S.at(I) == QLatin1Char('-');
    ++I;
  }
  // Catches empty text and a lone sign, which would otherwise pass the loop untouched and read as
  // 0.
  if (I >= N) return false;
  // The negative range reaches one further than the positive one, so "-9223372036854775808" is
  // accepted while the same digits without the minus sign are refused.
  const quint64 Limit = Negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                 : quint64(std::numeric_limits<qint64>::max());
  quint64 V = 0;
  for (; I < N; ++I) {
    const char16_t C = S.at(I).unicode();
    if (C < u'0' || C > u'9') return false;
    const quint64 D = quint64(C - u'0');
    // Tested before the multiplication so that V cannot wrap. With the positive limit
    // 9223372036854775807 and V = 922337203685477580, a next digit 7 gives the bound
    // 922337203685477580 and passes; a digit 8 gives 922337203685477579 and fails.
    if (V > (Limit - D) / 10) return false;
    V = V * 10 + D;
  }
  // The negation is done unsigned because the magnitude 2^63 has no positive signed counterpart.
  AValue = Negative ? qint64(0 - V) : qint64(V);
  return true;
}

bool TryStrToWhole(const QString& S, int& AValue) {
  qint64 V = 0;
  // Parsing in 64 bits first lets the range be checked before narrowing: "2147483648" fails here
  // instead of wrapping to a negative int.
  if (!TryStrToWhole64(S, V) || V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max())
    return false;
  AValue = int(V);
  return true;
}

int StrToWholeDef(const QString& S, int ADefault) {
  int V = 0;
  return TryStrToWhole(S, V) ? V : ADefault;
}

qint64 StrToWhole64Def(const QString& S, qint64 ADefault) {
  qint64 V = 0;
  return TryStrToWhole64(S, V) ? V : ADefault;
}

// ---------------------------------------------------------------------------
// Conversion functions

bool StrNotZero(const QString& S) {
  // Compares the text, not the number: empty text, "00" and "0.0" all count as not zero.
  return S != QLatin1String("0");
}

namespace {

bool TryStrToFloatSep(const QString& S, QChar ASeparator, double& AValue) {
  TFormatSettings FS = PointFormat();
  FS.DecimalSeparator = ASeparator;
  return TryStrToFloat(S, AValue, FS, false);
}

}  // namespace

// Empty text is a valid 0, so a missing key keeps its ad; any other unreadable text throws, and
// WalkItems then drops that ad.
double StrToFloatSep(const QString& S, QChar ASeparator) {
  if (S.isEmpty()) return 0;
  double V = 0;
  if (!TryStrToFloatSep(S, ASeparator, V))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
  return V;
}

// The same reading as StrToFloatSep, but unreadable text gives 0 instead of an exception.
double StrToFloatSepDef(const QString& S, QChar ASeparator) {
  double V = 0;
  return !S.isEmpty() && TryStrToFloatSep(S, ASeparator, V) ? V : 0;
}

// Works as an allow-list: every code not named here, such as 3, 7, 8, 9 or a negative one, becomes
// 1. WalkItems casts the result to TMarketPlaces, so a new marketplace must be added here before
// its ads keep their own code.
int MarketplaceFromCode(int ACode) {
  switch (ACode) {
    case 2: case 4: case 5: case 6:
    case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17:
      return ACode;
    default:
      return 1;
  }
}

// The default -1 is not on the list, so a missing or unreadable platform ends as marketplace 1,
// just like an unknown code.
int PlatformToMarketplace(const QString& S) {
  return MarketplaceFromCode(StrToWholeDef(S, -1));
}

// Reads fixed positions only. The separators are not looked at and anything after position 19 is
// ignored, so "2024-05-06 07:08:09" and "2024-05-06T07:08:09Z" give the same value. The seconds
// are required.
TDateTime ParseItemDate(const QString& S) {
  // 1-based positions: yyyy at 1, mm at 6, dd at 9, hh at 12, nn at 15, ss at 18.
  auto Part = [&S](int APos, int ALen) {
    int V = 0;
    const QString T = S.mid(APos - 1, ALen);
    // The length test catches text that ends too early, since mid() then returns a shorter piece.
    // The sign test is needed because TryStrToWhole would take "+5" as a valid two-character part.
    if (T.size() != ALen || !TryStrToWhole(T, V) || T.at(0) == QLatin1Char('+') || T.at(0) == QLatin1Char('-'))
      throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
    return V;
  };
  const int Y = Part(1, 4), Mo = Part(6, 2), D = Part(9, 2), H = Part(12, 2), Mi = Part(15, 2), Se = Part(18, 2);
  TDateTime Dt = 0, Tm = 0;
  if (!TryEncodeDate(Y, Mo, D, Dt) || !TryEncodeTime(H, Mi, Se, 0, Tm))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(S));
  // In a TDateTime the fraction counts away from zero, so before day 0 the time is subtracted: day
  // -2 at 06:00 is -2.25, not -1.75.
  return Dt >= 0 ? Dt + Tm : Dt - Tm;
}

// Empty text stays empty, while text that is no finite number throws. Reading and writing use the
// same default format settings, and nearbyint rounds halves to the even number in the default
// rounding mode: 2.5 gives 2 and 3.5 gives 4.
QString FormatKilometer(const QString& S) {
  if (S.isEmpty()) return QString();
  const TFormatSettings& FS = DefaultFormatSettings();
  double V = 0;
  if (!TryStrToFloat(S, V, FS, false) || !std::isfinite(V))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
  return FormatWholeNumber(std::nearbyint(V), FS);
}

// Text that is no whole number, such as "" or "66.5", is converted as 0 kW rather than raising an
// error.
QString PowerToPS(const QString& S) {
  return KTV::Text::GetPSFromKW(StrToWholeDef(S, 0));
}

// Matches the form with the plus sign only and puts nothing in its place: "+4930123" becomes
// "30123", while "004930123" stays as it is.
QString CleanTelephone(const QString& S) {
  return FastStringReplace(S, QStringLiteral("+49"), QString());
}

// ===========================================================================
// The data parsers
// ===========================================================================

#include "engine/KTV.Data.Convert.h"
#include "engine/KTV.Data.Filter.Prepared.h"
#include "engine/KTV.Data.Filter.Tables.h"
#include "engine/KTV.Data.Filter.Types.h"
#include "engine/KTV.Data.Parser.Tables.h"
#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Database.PriceHistory.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"
#include "core/CodeSiteLogging.h"
#include "core/KTV.Defines.Data.Json.h"
#include "engine/KTV.Data.Reply.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// The ad date is the server's time stamp 6 s earlier. Shifted as wall-clock
// time in whole milliseconds (no time-zone rules, no float arithmetic), then
// converted back once.
TDateTime ItemDateShifted(const QString& S) {
  const TDateTime Parsed = ParseItemDate(S);
  int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, Se = 0, Ms = 0;
  DecodeDate(Parsed, Y, Mo, D);
  DecodeTime(Parsed, H, Mi, Se, Ms);
  // QDateTime carries the shift across minute, day and year borders: 00:00:03 on 1 January becomes
  // 23:59:57 on 31 December. UTC has no daylight-saving gaps that could move the result.
  const QDateTime Shifted = QDateTime(QDate(Y, Mo, D), QTime(H, Mi, Se, Ms), Qt::UTC).addMSecs(-6000);
  const QDate Day = Shifted.date();
  const QTime Time = Shifted.time();
  return EncodeDateTime(Day.year(), Day.month(), Day.day(), Time.hour(), Time.minute(), Time.second(),
                        Time.msec());
}

// Prices and cubic capacities: German format, strict, 0 when no such number.
double GermanNumber(const QString& S) {
  // Shared by the irGermanFloat rows and the price check in WalkItems, so both read the same text
  // as the same number.
  return StrToFloatDef(S, 0, GermanFormatSettings);
}

// The row's target must hold exactly TValue; otherwise std::get throws, and WalkItems would drop
// every ad that reaches the row. The member pointer was cast to the base class, so AEntry must
// really be of the class the table was written for.
template <typename TValue>
TValue& Field(TDataEntry& AEntry, const TItemRow& ARow) {
  return AEntry.*std::get<TValue TDataEntry::*>(ARow.Target);
}

}  // namespace

TDataParserBase::TDataParserBase(int AVT, const THandOver& AHandOver, const TParserDescriptor& ADescriptor)
    : FAVT(AVT),
      FISearchesHnd(std::make_unique<TISearchesHandling>()),
      FIConvertHnd(std::make_unique<TIConvertHandling>()),
      FDescriptor(ADescriptor),
      FHandOver(AHandOver) {}

TDataParserBase::~TDataParserBase() = default;

TSearchEntryType TDataParserBase::VehicleType() const {
  return FDescriptor.VehicleType;
}

// Any earlier history is released before a new one is opened. With FAVT -1 none is opened:
// OldCosts then stays unset, and the price-change view rejects every ad marked as changed.
void TDataParserBase::LoadPriceHistory() {
  FPriceHistory.reset();
  if (FAVT == -1) return;
  FPriceHistory = std::make_unique<TDBPriceHistory>(FAVT);
}

void TDataParserBase::UnloadPriceHistory() {
  FPriceHistory.reset();
}

// Expects a record made by the descriptor's NewEntry with Marketplace already set, since several
// rules read it. AOldPrice goes both ways: -1 means not looked up yet, and a lookup made here is
// written back. A value that does not convert throws and leaves the record half filled, so the
// caller must discard it.
void TDataParserBase::FillEntry(TDataEntry& AEntry, const TItemReader& Reader, int ACode, double& AOldPrice,
                                const TFilterOutputs& AOutputs, const TSearchQueryAll& AQueryData,
                                bool APriceHistoryEnabled) const {
  if (FDescriptor.ReadsID) AEntry.ID = StrToWholeDef(Reader.Text("id"), 0);

  auto Apply = [&](const TItemRow& Row) {
    switch (Row.Rule) {
      case irText:
        Field<QString>(AEntry, Row) = Reader.Text(Row.Key);
        break;
      case irFlag:
        Field<bool>(AEntry, Row) = StrNotZero(Reader.Text(Row.Key));
        break;
      case irInteger:
        Field<qint32>(AEntry, Row) = StrToWholeDef(Reader.Text(Row.Key), 0);
        break;
      case irOfferor:
        // Compared as a number, so "01" is private too. Missing or unreadable text becomes -1 and
        // therefore a dealer.
        AEntry.Offeror = StrToWholeDef(Reader.Text(Row.Key), -1) == 1 ? ofPrivate : ofDealer;
        break;
      case irUsageState:
        // Compared as text, so "03" does not match.
        Field<bool>(AEntry, Row) = Reader.Text(Row.Key) == QLatin1String("3");
        break;
      case irGermanFloat:
        Field<double>(AEntry, Row) = GermanNumber(Reader.Text(Row.Key));
        break;
      case irKilometer:
        // A missing value gives just " km", because FormatKilometer passes empty text through.
        Field<QString>(AEntry, Row) = FormatKilometer(Reader.Text(Row.Key)) + QStringLiteral(" km");
        break;
      case irPower: {
        const QString KW = Reader.Text(Row.Key);
        Field<QString>(AEntry, Row) = KW + QStringLiteral(" (") + PowerToPS(KW) + QStringLiteral(" PS)");
        break;
      }
      case irCType:
        // The two readings combine by JSON type: the number 3 is true and gives 3, the string "3"
        // is not true and gives 0, and the value true gives 0 because the text "true" is no
        // number.
        Field<qint32>(AEntry, Row) = Reader.CTypeBool(Row.Key) ? StrToWholeDef(Reader.Text(Row.Key), 0) : 0;
        break;
      case irPointFloat:
        Field<double>(AEntry, Row) = StrToFloatSep(Reader.Text(Row.Key), QLatin1Char('.'));
        break;
      case irDate:
        AEntry.Date = ItemDateShifted(Reader.Text(Row.Key));
        break;
      case irTelephoneFirst:
      case irTelephone: {
        const QString Number = Reader.Text(Row.Key);
        // Nothing is appended for an empty number, so positions in Telephone do not match the
        // telephone keys once one is missing.
        if (Number.isEmpty()) break;
        AEntry.Telephone.append(CleanTelephone(Number));
        if (Row.Rule == irTelephoneFirst && FDescriptor.MarktDeTelephoneRule && AEntry.Marketplace == mpMarktDe) {
          // Index 0 is the number just appended only while the list was empty before, so the
          // irTelephoneFirst row must come ahead of the irTelephone rows.
          QString& First = AEntry.Telephone[0];
          // Adds the country code without doubling it: "30123" becomes "4930123", and "4930123"
          // first becomes "494930123" and then "4930123" again.
          First = FastStringReplace(QStringLiteral("49") + First, QStringLiteral("4949"), QStringLiteral("49"));
        }
        break;
      }
      case irDescription:
        AEntry.Description = Reader.Text(Row.Key);
        AEntry.Address = QString();
        break;
      case irURL:
        AEntry.SetURL(Reader.Text(Row.Key));
        break;
      case irMarketplace:
        AEntry.Marketplace = TMarketPlaces(ACode);
        break;
      case irPriceHistory:
        if (APriceHistoryEnabled && FPriceHistory && HasPriceHistoryFile(AEntry.Marketplace)) {
          // In the price-change view WalkItems has already fetched the price, and this test then
          // saves a second lookup for the same ad.
          if (AOldPrice == -1) {
            const int Code = AEntry.Marketplace;
            AOldPrice = FPriceHistory->GetOldPrice(TDBPriceHistory::ExtractVID(Code, AEntry.URL()), Code);
          }
          // OldCosts is written only for a positive price that differs from the current one, so
          // Costs must have been filled by an earlier row.
          if (AOldPrice > 0 && AOldPrice != AEntry.Costs) AEntry.OldCosts = AOldPrice;
        }
        break;
      case irDistance:
        // Uses the coordinates already in the record, so the rows for Lat and Lon must run before
        // this one.
        AEntry.Distance = CalcDistance(AQueryData.UserLat, AEntry.Lat, AQueryData.UserLon, AEntry.Lon);
        break;
      case irFilterOutputs:
        AEntry.SEID = AOutputs.SearchID;
        AEntry.HighlightVehicle = AOutputs.HighlightVehicles;
        AEntry.HighlightColor = AOutputs.HighlightColor;
        break;
      case irConvertFuel:
        Field<QString>(AEntry, Row) = FIConvertHnd->ConvertFuel(Reader.Text(Row.Key));
        break;
      case irConvertBodyType:
        Field<QString>(AEntry, Row) =
            FIConvertHnd->ConvertBodyType(Reader.Text(Row.Key), AEntry.Marketplace == mpMobile);
        break;
      case irConvertBodyTypeTruckSmall:
        Field<QString>(AEntry, Row) = FIConvertHnd->ConvertBodyTypeTruckSmall(Reader.Text(Row.Key));
        break;
      case irConvertBodyTypeTruckBig:
        Field<QString>(AEntry, Row) = FIConvertHnd->ConvertBodyTypeTruckBig(Reader.Text(Row.Key));
        break;
      case irConvertBodyTypeTractor:
        Field<QString>(AEntry, Row) = FIConvertHnd->ConvertBodyTypeTractor(Reader.Text(Row.Key));
        break;
      case irConvertBodyColor:
        Field<QString>(AEntry, Row) = FIConvertHnd->ConvertBodyColor(Reader.Text(Row.Key));
        break;
      case irConvertGearingType:
        Field<QString>(AEntry, Row) = FIConvertHnd->ConvertGearingType(Reader.Text(Row.Key));
        break;
      case irConvertDrivingCab:
        Field<QString>(AEntry, Row) = FIConvertHnd->ConvertDrivingCab(Reader.Text(Row.Key));
        break;
    }
  };

  // The order is part of the contract, within the tables and between them. Rows without a key read
  // what earlier rows wrote: the price history needs the URL and the price, and the distance needs
  // the coordinates. Moved forward, they would work on the values of a new record.
  for (const TItemRow& Row : ParserHeadRows()) Apply(Row);
  for (const TItemRow& Row : FDescriptor.OwnRows) Apply(Row);
  for (const TItemRow& Row : ParserTailRows()) Apply(Row);
}

namespace {

// The items of a JSON tree.
class TJsonReplyItems : public TReplyItems {
public:
  // Keeps a reference to the array, so the JSON tree must outlive this object.
  explicit TJsonReplyItems(const nlohmann::json& AItems) : FItems(AItems) {}
  int Count() const override { return int(FItems.size()); }
  // The returned reader sits in a single slot that the next call overwrites; callers must finish
  // with one item before asking for the next. The index is not checked here.
  const TItemReader* At(int AIndex) override {
    const nlohmann::json& Item = FItems[size_t(AIndex)];
    if (!Item.is_object()) return nullptr;
    FReader.emplace(Item);
    return &*FReader;
  }

private:
  const nlohmann::json& FItems;
  std::optional<TItemReader> FReader;
};

}  // namespace

// A reply without a filled "items" array counts as success and ends here, so no counts are posted
// for it.
bool TDataParserBase::Walk(const nlohmann::json& Data, const TItemFilter& AFilter, const TSearchQueryAll& AQueryData,
                           bool APriceHistoryEnabled) {
  if (!Data.is_object()) return true;
  const auto ItemsIt = Data.find("items");
  if (ItemsIt == Data.end() || !ItemsIt->is_array() || ItemsIt->empty()) return true;
  TJsonReplyItems Items(*ItemsIt);
  return WalkItems(&Items, AFilter, AQueryData, APriceHistoryEnabled);
}

// Returns false only when the count message could not be posted. An abort, a filter error and an
// empty reply all return true, so the result does not tell whether every item was read.
bool TDataParserBase::WalkItems(TReplyItems* AItems, const TItemFilter& AFilter, const TSearchQueryAll& AQueryData,
                                bool APriceHistoryEnabled) {
  bool Result = true;
  int32_t CountAll = 0;
  int32_t CountFiltered = 0;
  if (!AItems || AItems->Count() == 0) return Result;

  // The batch: each element owns its ad; freed on every way out.
  _TObjectlist<TParserData> TempList;
  // The size of the whole reply, so it also includes items that are never reached after an early
  // break.
  CountAll = int32_t(AItems->Count());

  TFilterOutputs Outputs;  // notify wishes and highlight preset once per reply
  Outputs.DoEmailNotify = false;
  Outputs.DoAppNotify = false;
  Outputs.HighlightVehicles = false;
  Outputs.HighlightColor = 0;

  for (int32_t I = 0; I < CountAll; ++I) {
    // The interval must not be 0, as it is a divisor. Index 0 always matches, so a stop can take
    // effect before the first item; with an interval of 100 the next questions come at 100, 200
    // and so on.
    if (I % FDescriptor.AbortInterval == 0 && AbortCallback) {
      bool DoAbort = false;
      AbortCallback(this, DoAbort);
      if (DoAbort) return Result;  // nothing handed over, not even the counts
    }
    if (I % 500 == 0 && FWalkPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FWalkPauseMs));

    // Only these two start afresh for each item. The notify and highlight values keep what the
    // filter last wrote.
    Outputs.SearchID = 0;
    Outputs.DoDirectCall = false;
    // An element that is no object ends the walk; what was gathered goes on.
    const TItemReader* ItemReader = AItems->At(I);
    if (!ItemReader) break;
    const TItemReader& Reader = *ItemReader;

    int Code = 1;
    // Marks the old price as not looked up yet; FillEntry tests for exactly this value.
    double OldPrice = -1;
    try {
      if (!AFilter(Reader, Outputs)) continue;
      Code = PlatformToMarketplace(Reader.Text("platform"));
      // Ads whose "haschanged" is "0" skip the price check and go on to be filled. A missing key
      // counts as changed.
      if (AQueryData.CarViewType == 3 && StrNotZero(Reader.Text("haschanged"))) {
        // Price-change view: a changed ad is taken only when its price really
        // differs from the one on record.
        bool Take = APriceHistoryEnabled && FPriceHistory && HasPriceHistoryFile(Code);
        if (Take) {
          OldPrice = FPriceHistory->GetOldPrice(TDBPriceHistory::ExtractVID(Code, Reader.Text("url")), Code);
          // With 10000 on record, an ad at "9500" is taken and one at "10000" is skipped. An ad
          // without a positive recorded price is skipped as well.
          Take = OldPrice > 0 && GermanNumber(Reader.Text("price")) != OldPrice;
        }
        if (!Take) continue;
      }
    } catch (const std::exception& E) {
      CodeSite.SendErrorThrottled(QStringLiteral("ParseData: ") + QString::fromUtf8(E.what()));
      // An error while filtering or checking the price ends the walk, unlike one while filling,
      // which costs a single ad. The ads gathered so far are still delivered.
      break;
    }

    ++CountFiltered;
    std::unique_ptr<TDataEntry> Entry = FDescriptor.NewEntry();
    try {
      // Set before filling because the telephone, body type and price history rules read the
      // marketplace from the record.
      Entry->Marketplace = TMarketPlaces(Code);
      FillEntry(*Entry, Reader, Code, OldPrice, Outputs, AQueryData, APriceHistoryEnabled);
    } catch (const std::exception& E) {
      // A value that does not convert drops this ad only; the same error on
      // every ad of a reply is written once a minute.
      CodeSite.SendErrorThrottled(QStringLiteral("ParseData: ") + QString::fromUtf8(E.what()));
      // Takes back the increment above, so that the posted count matches the number of records in
      // the batch.
      --CountFiltered;
      continue;
    }
    const TDataThreadNotify Notify{Outputs.DoDirectCall, FDescriptor.VehicleType, Outputs.DoEmailNotify,
                                   Outputs.DoAppNotify};
    TempList.Add(std::make_unique<TParserData>(std::move(Entry), Notify));
  }

  // Counts first (queued, by value), then the batch (synchronised).
  if (!PostCountNotify(FHandOver, CountAll, CountFiltered, FDescriptor.VehicleType)) Result = false;
  // Runs even when the count message failed, and also with an empty batch.
  SendDataEntries(FHandOver, TempList);
  return Result;
}

// ---------------------------------------------------------------------------
// The eight parsers

template <typename TSearch, TSearchEntryType VT>
TTypedDataParser<TSearch, VT>::TTypedDataParser(int AVT, const THandOver& AHandOver)
    : TDataParserBase(AVT, AHandOver, ParserDescriptor(VT)) {}

// The lambda captures its surroundings by reference, which holds because the walk calls the filter
// only before it returns.
template <typename TSearch, TSearchEntryType VT>
bool TTypedDataParser<TSearch, VT>::ParseData(const nlohmann::json& Data, const TPreparedSearches<TSearch>& Searches,
                                              const TSearchQueryAll& AQueryData, bool APriceHistoryEnabled) {
  return Walk(
      Data,
      [&](const TItemReader& AItem, TFilterOutputs& AOutputs) {
        return Searches.Match(AItem, AQueryData.Marketplaces, AOutputs);
      },
      AQueryData, APriceHistoryEnabled);
}

// The same walk over a reply document instead of a JSON tree. The local pointer keeps the items
// alive until the walk is done; a null one is allowed and gives true.
template <typename TSearch, TSearchEntryType VT>
bool TTypedDataParser<TSearch, VT>::ParseDocument(const TReplyDocument& Data, const TPreparedSearches<TSearch>& Searches,
                                              const TSearchQueryAll& AQueryData, bool APriceHistoryEnabled) {
  const std::unique_ptr<TReplyItems> Items = Data.Items();
  return WalkItems(
      Items.get(),
      [&](const TItemReader& AItem, TFilterOutputs& AOutputs) {
        return Searches.Match(AItem, AQueryData.Marketplaces, AOutputs);
      },
      AQueryData, APriceHistoryEnabled);
}

// Builds the form of the search list that ParseData and ParseDocument match against, so one result
// can serve many replies. The caller owns it.
template <typename TSearch, TSearchEntryType VT>
std::unique_ptr<TPreparedSearches<TSearch>> TTypedDataParser<TSearch, VT>::PrepareSearches(
    const TSearchList& Searches) const {
  const TSearchesLookupOf<TISearchesHandling> Lookup(*FISearchesHnd);
  return std::make_unique<TPreparedSearches<TSearch>>(Searches, Lookup);
}

// The template's members are defined in this unit only, so other units can link just the types
// instantiated here. A new vehicle type needs its own line, besides a descriptor.
template class TTypedDataParser<TKFZSearchEntry, sePKW>;
template class TTypedDataParser<TTumbrilSearchEntry, seTumbril>;
template class TTypedDataParser<TTruckSmallSearchEntry, seTruckSmall>;
template class TTypedDataParser<TTruckBigSearchEntry, seTruckBig>;
template class TTypedDataParser<TTrailerSearchEntry, seTrailer>;
template class TTypedDataParser<TTractorSearchEntry, seTractor>;
template class TTypedDataParser<TCamperSearchEntry, seCamper>;
template class TTypedDataParser<TBikeSearchEntry, seBike>;

TKFZDataParser::TKFZDataParser(int AVT, const THandOver& AHandOver) : TTypedDataParser(AVT, AHandOver) {}

// Tests one raw item against the plain search list, without the prepared searches and without the
// walk. The sibling classes below do the same with the filter function of their own type.
bool TKFZDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                     const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterPKW(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

TTumbrilDataParser::TTumbrilDataParser(int AVT, const THandOver& AHandOver) : TTypedDataParser(AVT, AHandOver) {}

bool TTumbrilDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                         const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterTumbril(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

TTruckSmallDataParser::TTruckSmallDataParser(int AVT, const THandOver& AHandOver)
    : TTypedDataParser(AVT, AHandOver) {}

bool TTruckSmallDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                            const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterTruckSmall(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

TTruckBigDataParser::TTruckBigDataParser(int AVT, const THandOver& AHandOver) : TTypedDataParser(AVT, AHandOver) {}

bool TTruckBigDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                          const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterTruckBig(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

TTrailerDataParser::TTrailerDataParser(int AVT, const THandOver& AHandOver) : TTypedDataParser(AVT, AHandOver) {}

bool TTrailerDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                         const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterTrailer(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

TTractorDataParser::TTractorDataParser(int AVT, const THandOver& AHandOver) : TTypedDataParser(AVT, AHandOver) {}

bool TTractorDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                         const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterTractor(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

TCamperDataParser::TCamperDataParser(int AVT, const THandOver& AHandOver) : TTypedDataParser(AVT, AHandOver) {}

bool TCamperDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                        const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterCamper(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

TBikeDataParser::TBikeDataParser(int AVT, const THandOver& AHandOver) : TTypedDataParser(AVT, AHandOver) {}

bool TBikeDataParser::ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                                      const TSearchList& AEntries, TFilterOutputs& AOutputs) {
  return ValidWithFilterBike(AData, AMarketplaces, AEntries, *FISearchesHnd, AOutputs);
}

// ===========================================================================
// Sale-service offers

namespace {

std::unique_ptr<TDataEntry> NewFlinkmarktEntry() {
  // Serves the descriptor's function pointer; TFlinkmarktDataParser::ParseData creates its records
  // directly.
  return std::make_unique<TFlinkMarktDataEntry>();
}

// The sale service has no filter rows: the descriptor only names the type and
// its record class.
const TParserDescriptor FlinkmarktDescriptor{seFlinkmarkt, 1, false, false, &NewFlinkmarktEntry, {}};

// The walked items of a reply: its top-level array, or the "items" array of
// a top-level object; null when there is none.
const nlohmann::json* FlinkmarktItems(const nlohmann::json& AReply) {
  // The result points into AReply and is valid only as long as that tree lives.
  if (AReply.is_array()) return &AReply;
  if (AReply.is_object()) {
    const auto It = AReply.find("items");
    if (It != AReply.end() && It->is_array()) return &*It;
  }
  return nullptr;
}

// AFrom is 1-based. A piece cut short by the end of the text still passes if it is a number, so
// the minute in "2024-05-06 07:8" reads as 8; an empty piece throws.
int FlinkmarktDatePart(const QString& S, int AFrom, int ALength) {
  int Value = 0;
  if (!TryStrToWhole(S.mid(AFrom - 1, ALength), Value))
    throw EConvertError(QStringLiteral("\"%1\" is no valid date").arg(S));
  return Value;
}

}  // namespace

// Seconds are not read and become 0, and the separators are not checked. Unlike the vehicle ads,
// the time is not shifted by 6 s.
TDateTime ParseFlinkmarktDate(const QString& S) {
  const int Year = FlinkmarktDatePart(S, 1, 4);
  const int Month = FlinkmarktDatePart(S, 6, 2);
  const int Day = FlinkmarktDatePart(S, 9, 2);
  const int Hour = FlinkmarktDatePart(S, 12, 2);
  const int Minute = FlinkmarktDatePart(S, 15, 2);
  TDateTime D = 0;
  TDateTime T = 0;
  if (!TryEncodeDate(Year, Month, Day, D) || !TryEncodeTime(Hour, Minute, 0, 0, T))
    throw EConvertError(QStringLiteral("\"%1\" is no valid date").arg(S));
  return D + T;
}

TFlinkmarktDataParser::TFlinkmarktDataParser(int AVT, const THandOver& AHandOver)
    : TDataParserBase(AVT, AHandOver, FlinkmarktDescriptor) {}

// Fills a fixed set of keys instead of applying tables. Missing texts stay empty, but a missing or
// unreadable date throws, and so does a nested value under one of the keys; ParseData then drops
// the offer.
void TFlinkmarktDataParser::FillEntry(TFlinkMarktDataEntry& AEntry, const nlohmann::json& AItem) const {
  const TItemReader Reader(AItem);
  AEntry.Marketplace = mpFlinkmarkt;
  AEntry.IntID = Reader.Text("intid");
  AEntry.Date = ParseFlinkmarktDate(Reader.Text("date"));
  AEntry.SetURL(Reader.Text("url"));
  AEntry.PicURL = Reader.Text("picurl");
  AEntry.Build = FIConvertHnd->ConvertBodyType(Reader.Text("build"), false);
  AEntry.CarLabel = Reader.Text("carlabel");
  // Taken over as plain text, without the formatting and the " km" that the irKilometer rule adds.
  AEntry.Kilometer = Reader.Text("kilometer");
  AEntry.ConstructionYear = Reader.Text("constructionyear");
  const QString Power = Reader.Text("power");
  AEntry.Power = Power + QStringLiteral(" (") + PowerToPS(Power) + QStringLiteral(" PS)");
  AEntry.Description = Reader.Text("description");
}

// Sends each offer as soon as it is filled, so offers sent before a stop stay delivered, whereas
// WalkItems hands over nothing after an abort. The try block covers only the filling; an exception
// from reading the JSON would reach the caller.
void TFlinkmarktDataParser::ParseData(const QString& Data) {
  const QByteArray Utf8 = Data.toUtf8();
  const nlohmann::json Reply = ParseJsonBytes(Utf8.constData(), size_t(Utf8.size()));
  const nlohmann::json* Items = FlinkmarktItems(Reply);
  if (!Items) return;
  size_t Objects = 0;
  for (size_t I = 0; I < Items->size(); ++I) {
    const nlohmann::json& Item = (*Items)[I];
    if (Item.is_null()) continue;
    // Any other non-object, such as a number or a string, ends the walk, while nulls are merely
    // skipped.
    if (!Item.is_object()) break;
    // The pause spreads the work of the real items over time (before the
    // 1st, 6th, 11th … object); nulls cost nothing and get none.
    if (Objects++ % 5 == 0) {
      // A set hook replaces the real sleep and gets the same 20 ms.
      if (SleepHook) SleepHook(20);
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asked before every offer, after its pause: a stop ends the walk within
    // one pause, and nothing is handed over after it.
    if (AbortCallback) {
      bool DoAbort = false;
      AbortCallback(this, DoAbort);
      if (DoAbort) return;
    }
    auto Entry = std::make_unique<TFlinkMarktDataEntry>();
    try {
      FillEntry(*Entry, Item);
    } catch (const std::exception& E) {
      // The index is the position in the array, so skipped nulls count in it.
      CodeSite.SendError(QStringLiteral("Sale-service item %1 dropped: ").arg(I) + QString::fromUtf8(E.what()));
      continue;
    }
    // Ownership of the record moves to the hand-over; Entry must not be used after this call.
    SendFlinkmarktEntry(HandOver(), std::move(Entry));
  }
}
