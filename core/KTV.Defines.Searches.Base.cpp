/*
 * Implements what saved searches of every vehicle type share: naming, describing the text rules,
 * copying and comparing. Base fields are listed by hand in AssignBase and again in FieldsEqual,
 * while the fields of a subclass are reached through its FieldDescs table. A new base field
 * therefore needs both lists, a new subclass field only its table row. The JSON helpers turn badly
 * typed rule values into EJSONError.
 */
#include "core/KTV.Defines.Searches.Base.h"

#include "core/KTV.Defines.Data.Json.h"
#include "core/StrUtilsEx.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <typeinfo>

namespace {

const QString Any = QStringLiteral("beliebig");

// A range counts as set when one bound is not empty and one is not "beliebig".
bool RangeIsSet(const QString& AFrom, const QString& ATo) {
  // "5000" with "beliebig" is set, since one bound is a real value; two empty texts or twice
  // "beliebig" are not.
  return (!AFrom.isEmpty() || !ATo.isEmpty()) && (AFrom != Any || ATo != Any);
}

QString RuleFieldWord(int AField) {
  switch (AField) {
    case 0: return QStringLiteral("Bezeichnung");
    case 1: return QStringLiteral("Beschreibung");
    case 2: return QStringLiteral("Egal");
    // An unknown code adds no word and raises no error; the space after it is still written.
    default: return QString();
  }
}

QString RuleTypeWord(int AType) {
  switch (AType) {
    case 0: return QStringLiteral("enhält");  // sic: the word the dealers know
    case 1: return QStringLiteral("enthält nicht");
    case 2: return QStringLiteral("exakt");
    case 3: return QStringLiteral("phonetisch");
    default: return QString();
  }
}

// Being noreturn, it lets JsonInt end in a call to it without a return value.
[[noreturn]] void NotANumber(const char* AKey) {
  throw EJSONError(QStringLiteral("JSON value \"%1\" is not a number").arg(QLatin1String(AKey)));
}

// Integer member of a rule object; a missing or null key reads as 0. A number
// outside the range of int is as bad as a text: the range is checked before
// anything is converted. A fraction is cut off.
int JsonInt(const nlohmann::json& AObject, const char* AKey) {
  const auto It = AObject.find(AKey);
  if (It == AObject.end() || It->is_null()) return 0;
  constexpr int Min = std::numeric_limits<int>::min();
  constexpr int Max = std::numeric_limits<int>::max();
  // Must come before the signed test, because nlohmann's is_number_integer is true for unsigned
  // values too. Read as signed, 18446744073709551615 would turn into -1 and pass the range check.
  if (It->is_number_unsigned()) {
    const auto U = It->get<std::uint64_t>();
    if (U > std::uint64_t(Max)) NotANumber(AKey);
    return int(U);
  }
  if (It->is_number_integer()) {
    const auto I = It->get<std::int64_t>();
    if (I < Min || I > Max) NotANumber(AKey);
    return int(I);
  }
  if (It->is_number_float()) {
    const double D = It->get<double>();
    // The open limits allow for the cut: 2147483647.9 passes and becomes 2147483647, while
    // 2147483648.0 is refused.
    if (!(D > double(Min) - 1 && D < double(Max) + 1)) NotANumber(AKey);  // NaN too
    return int(D);
  }
  // Texts, booleans, arrays and objects end up here, so true is not read as 1.
  NotANumber(AKey);
}

QString JsonText(const nlohmann::json& AObject, const char* AKey) {
  const auto It = AObject.find(AKey);
  if (It == AObject.end() || It->is_null()) return QString();
  if (!It->is_string()) throw EJSONError(QStringLiteral("JSON value \"%1\" is not a text").arg(QLatin1String(AKey)));
  return QString::fromStdString(It->get<std::string>());
}

}  // namespace

// Only the first criterion that is set gets into the description, in the order postal code, price,
// year, mileage. With radius "50" and postal code "12345" the name ends in " Umkreis 50 um 12345",
// even if a price range is set as well.
QString TSearchEntry::Name() const {
  if (!FName.isEmpty()) return FName;
  QString Result = CarLabel + QLatin1Char(' ') + Model;
  if (!PostalCode.isEmpty()) return Result + QStringLiteral(" Umkreis ") + PostalRadius + QStringLiteral(" um ") + PostalCode;
  if (RangeIsSet(CostsFrom, CostsTo)) return Result + QStringLiteral(" Preis von ") + CostsFrom + QStringLiteral(" bis ") + CostsTo;
  if (RangeIsSet(ConstructionYearFrom, ConstructionYearTo))
    return Result + QStringLiteral(" EZ von ") + ConstructionYearFrom + QStringLiteral(" bis ") + ConstructionYearTo;
  if (RangeIsSet(KilometerFrom, KilometerTo))
    return Result + QStringLiteral(" KM von ") + KilometerFrom + QStringLiteral(" bis ") + KilometerTo;
  return Result;
}

// Example: count 2, type 1 and the cases (field 0, type 2, value "Diesel") and (field 1, type 1,
// value "Unfall") give: Bezeichnung exakt "Diesel" oder Beschreibung enthält nicht "Unfall".
QString TSearchEntry::GetTextSearchDesc() const {
  if (FastPosEx(QStringLiteral("{"), TextSearch, 1) == 0) return QString();
  try {
    const nlohmann::json Rules = ParseJsonText(TextSearch);
    if (!Rules.is_object()) throw EJSONError(QStringLiteral("Text search rules are no JSON object"));
    // A missing count reads as 0 and gives an empty description, even when cases are present.
    const int Count = JsonInt(Rules, "count");
    // A missing type reads as 0 and so means "und"; every value other than 0 means "oder".
    const QString Joiner = JsonInt(Rules, "type") == 0 ? QStringLiteral(" und ") : QStringLiteral(" oder ");
    const auto Cases = Rules.find("cases");
    const bool HasCases = Cases != Rules.end() && Cases->is_array();
    QString Result;
    for (int I = 0; I < Count; ++I) {
      if (!HasCases || size_t(I) >= Cases->size()) break;  // count larger than the array: stop here
      const nlohmann::json& Rule = (*Cases)[size_t(I)];
      if (!Rule.is_object()) throw EJSONError(QStringLiteral("Text search rule is no JSON object"));
      Result += RuleFieldWord(JsonInt(Rule, "field"));
      Result += QLatin1Char(' ');
      Result += RuleTypeWord(JsonInt(Rule, "type"));
      Result += QLatin1Char(' ');
      Result += QLatin1Char('"') + JsonText(Rule, "value") + QLatin1Char('"');
      if (I < Count - 1) Result += Joiner;
    }
    return Result;
  } catch (const nlohmann::json::exception& E) {
    throw EJSONError(QString::fromUtf8(E.what()));
  }
}

void TSearchEntry::AssignBase(const TSearchEntry& ASource, bool ACopyMileage) {
  ID = ASource.ID;
  // A source without a stored name hands over its description, which becomes the stored name of
  // the copy and no longer follows later changes of the criteria. Such a copy is not FieldsEqual
  // to its source.
  FName = ASource.Name();
  CarLabel = ASource.CarLabel;
  Model = ASource.Model;
  CostsFrom = ASource.CostsFrom;
  CostsTo = ASource.CostsTo;
  ConstructionYearFrom = ASource.ConstructionYearFrom;
  ConstructionYearTo = ASource.ConstructionYearTo;
  if (ACopyMileage) {
    KilometerFrom = ASource.KilometerFrom;
    KilometerTo = ASource.KilometerTo;
  }
  PostalRadius = ASource.PostalRadius;
  PostalCode = ASource.PostalCode;
  Lat = ASource.Lat;
  Lon = ASource.Lon;
  IsActive = ASource.IsActive;
  TextSearch = ASource.TextSearch;
  HighlightVehicles = ASource.HighlightVehicles;
  HighlightColor = ASource.HighlightColor;
  DoEmailNotify = ASource.DoEmailNotify;
  DoAppNotify = ASource.DoAppNotify;
  DoDirectCall = ASource.DoDirectCall;
}

void TSearchEntry::AssignFields(const TSearchEntry& ASource) {
  // The visit picks the assignment that fits the member's type, so a row needs no type code. The
  // table comes from this object, which is why the source must have the same members.
  for (const TSearchFieldDesc& D : FieldDescs())
    std::visit([&](auto AMember) { this->*AMember = ASource.*AMember; }, D.Member);
}

bool TSearchEntry::FieldsEqual(const TSearchEntry& AOther) const {
  // Compares the dynamic types first: the member pointers of this table must not be applied to an
  // object of another class.
  if (typeid(*this) != typeid(AOther)) return false;
  if (!(ID == AOther.ID && FName == AOther.FName && CarLabel == AOther.CarLabel && Model == AOther.Model &&
        CostsFrom == AOther.CostsFrom && CostsTo == AOther.CostsTo &&
        ConstructionYearFrom == AOther.ConstructionYearFrom && ConstructionYearTo == AOther.ConstructionYearTo &&
        KilometerFrom == AOther.KilometerFrom && KilometerTo == AOther.KilometerTo &&
        PostalRadius == AOther.PostalRadius && PostalCode == AOther.PostalCode && Lat == AOther.Lat &&
        Lon == AOther.Lon && IsActive == AOther.IsActive && TextSearch == AOther.TextSearch &&
        HighlightVehicles == AOther.HighlightVehicles && HighlightColor == AOther.HighlightColor &&
        DoEmailNotify == AOther.DoEmailNotify && DoAppNotify == AOther.DoAppNotify &&
        DoDirectCall == AOther.DoDirectCall))
    return false;
  for (const TSearchFieldDesc& D : FieldDescs()) {
    const bool Same = std::visit([&](auto AMember) { return this->*AMember == AOther.*AMember; }, D.Member);
    if (!Same) return false;
  }
  return true;
}

// Searches the added fields only, so a base field such as "CostsFrom" gives null. The result
// points into the table itself, which is why the loop variable has to remain a reference.
const TSearchFieldDesc* FindSearchField(const TSearchEntry& AEntry, const QString& AName) {
  for (const TSearchFieldDesc& D : AEntry.FieldDescs())
    if (AName.compare(QLatin1String(D.Name), Qt::CaseInsensitive) == 0) return &D;
  return nullptr;
}
