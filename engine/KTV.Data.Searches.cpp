/*
 * Turns the German labels of a search form into the server's codes, in two independent ways.
 * TISearchesHandling uses label tables compiled into the program and digits read from the label;
 * TDBSearchesHandling asks the read-only database ktvdata.db, whose Read methods also supply the
 * labels to choose from. Both share the text rules in LabelRules, where "beliebig" means no
 * restriction. A label that a table does not know gives an empty text, not an error. The compiled
 * tables are built once, on first use, and are shared by all instances.
 */
#include "engine/KTV.Data.Searches.h"

#include "core/KTV.Classes.h"
#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.VehicleTypes.h"

#include <array>

namespace {
#include "data/LabelTables.inc"

// N is deduced from the array, so the count cannot disagree with the rows.
template <size_t N>
void Fill(TLabelDictionary& ADict, const TLabelRow (&ARows)[N]) {
  ADict.AddRows(ARows, N);
}

// The shared, immutable table set.
struct TLabelTableSet {
  // Indexed by the enum value, so LabelTableCount must be greater than every TLabelTable value
  // used here.
  std::array<TLabelDictionary, LabelTableCount> Tables;

  // A table without a Fill line stays empty and finds nothing. A duplicate key in the rows makes
  // Add throw, and the exception leaves through the first SharedTables call.
  TLabelTableSet() {
    auto At = [this](TLabelTable T) -> TLabelDictionary& { return Tables[size_t(T)]; };
    Fill(At(TLabelTable::Countries), CountriesRows);
    Fill(At(TLabelTable::Colors), ColorsRows);
    Fill(At(TLabelTable::Fuels), FuelsRows);
    Fill(At(TLabelTable::CTypes), CTypesRows);
    Fill(At(TLabelTable::ModelsPKW), ModelsPKWRows);
    Fill(At(TLabelTable::BuildsPKW), BuildsPKWRows);
    Fill(At(TLabelTable::BuildsTumbril), BuildsTumbrilRows);
    Fill(At(TLabelTable::BuildsTruckSmall), BuildsTruckSmallRows);
    Fill(At(TLabelTable::BuildsTruckBig), BuildsTruckBigRows);
    Fill(At(TLabelTable::BuildsTrailer), BuildsTrailerRows);
    Fill(At(TLabelTable::BuildsTractor), BuildsTractorRows);
    Fill(At(TLabelTable::BuildsCamper), BuildsCamperRows);
    Fill(At(TLabelTable::BuildsBike), BuildsBikeRows);
  }

  const TLabelDictionary& operator[](TLabelTable T) const { return Tables[size_t(T)]; }
};

// Built at the first call, not at program start. If building throws, the next call tries again.
const TLabelTableSet& SharedTables() {
  static const TLabelTableSet Set;  // thread-safe initialisation
  return Set;
}

// ASCII digits only; QChar::isDigit would also accept the decimal digits of other scripts.
bool IsDigit(QChar C) { return C.unicode() >= u'0' && C.unicode() <= u'9'; }

// The ASCII white space only. A no-break space does not count, so a number followed by one is not
// "before a space" for FirstDigitRunBeforeSpace.
bool IsRegExprSpace(QChar C) {
  switch (C.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case 0x0B:
    case u'\f':
    case u'\r':
      return true;
    default:
      return false;
  }
}

// Adds one to a decimal digit text ("199" -> "200").
QString IncrementDigits(QString ADigits) {
  // Carries from the right: each 9 becomes 0 until a smaller digit takes the one. If all were 9, a
  // leading 1 is added: "999" gives "1000". The text must hold digits only.
  for (qsizetype I = ADigits.size() - 1; I >= 0; --I) {
    if (ADigits[I] != u'9') {
      ADigits[I] = QChar(ADigits[I].unicode() + 1);
      return ADigits;
    }
    ADigits[I] = u'0';
  }
  return QStringLiteral("1") + ADigits;
}

// Kept in lower case because IsBeliebig compares it with the lowered label.
const QString SBeliebig = QStringLiteral("beliebig");
}  // namespace

// ---------------------------------------------------------------------------
// TLabelDictionary

void TLabelDictionary::Add(const QString& AKey, const QString& AValue) {
  // Tested before either container changes, so a refused key leaves the dictionary as it was.
  if (FIndex.contains(AKey)) throw EListError(QStringLiteral("Duplicate key \"%1\"").arg(AKey));
  // The index stores the row's position, not a pointer, so it stays valid when FRows grows and
  // moves its rows. The position has to be taken before the row is appended.
  FIndex.insert(AKey, int(FRows.size()));
  FRows.emplace_back(AKey, AValue);
}

void TLabelDictionary::AddRows(const TLabelRow* ARows, size_t ACount) {
  // Reserving does not change size(), so both lines ask for room for the same total.
  FRows.reserve(FRows.size() + ACount);
  FIndex.reserve(qsizetype(FRows.size() + ACount));
  for (size_t I = 0; I < ACount; ++I)
    Add(QString::fromUtf16(ARows[I].Key), QString::fromUtf16(ARows[I].Value));
}

// On a miss AValue keeps its old content. Use this one where a missing key must be told apart from
// an empty value; Value returns an empty text for both.
bool TLabelDictionary::TryGetValue(const QString& AKey, QString& AValue) const {
  auto It = FIndex.constFind(AKey);
  if (It == FIndex.constEnd()) return false;
  AValue = FRows[size_t(It.value())].second;
  return true;
}

QString TLabelDictionary::Value(const QString& AKey) const {
  auto It = FIndex.constFind(AKey);
  return It == FIndex.constEnd() ? QString() : FRows[size_t(It.value())].second;
}

// ---------------------------------------------------------------------------
// LabelRules

namespace LabelRules {

// Ignores case but compares the whole text: "Beliebig" matches, "beliebig " with a trailing space
// does not.
bool IsBeliebig(const QString& s) { return s.toLower() == SBeliebig; }

// Stops at the first character that is no digit, thousands separators included: "seit 14 Tagen"
// gives "14", but "1.500 km" gives "1". Without a digit the result is empty.
QString FirstDigitRun(const QString& s) {
  const qsizetype N = s.size();
  for (qsizetype I = 0; I < N; ++I) {
    if (!IsDigit(s[I])) continue;
    qsizetype J = I;
    while (J < N && IsDigit(s[J])) ++J;
    return s.mid(I, J - I);
  }
  return QString();
}

// Skips runs that something else follows: in "136PS/100 kW" the 136 is passed over and "100"
// returned. A run at the very end of the text does not count either.
QString FirstDigitRunBeforeSpace(const QString& s) {
  const qsizetype N = s.size();
  qsizetype I = 0;
  while (I < N) {
    if (!IsDigit(s[I])) {
      ++I;
      continue;
    }
    qsizetype J = I;
    while (J < N && IsDigit(s[J])) ++J;
    if (J < N && IsRegExprSpace(s[J])) return s.mid(I, J - I);
    // Continues behind the whole run; going on one character at a time would test the tail of the
    // same run again.
    I = J;
  }
  return QString();
}

// Takes the number as it stands in front of the space: "74 kW (101 PS)" gives "74", while "74kW"
// has no such run and gives "0".
QString PowerFromKWLabel(const QString& s) {
  const QString Run = FirstDigitRunBeforeSpace(s);
  return Run.isEmpty() ? QStringLiteral("0") : Run;
}

// "beliebig" gives "0" and "seit 7 Tagen" gives "7". Any other text without a digit, the empty one
// included, gives "1", not "0".
QString DaysOld(const QString& s) {
  if (IsBeliebig(s)) return QStringLiteral("0");
  const QString Run = FirstDigitRun(s);
  return Run.isEmpty() ? QStringLiteral("1") : Run;
}

}  // namespace LabelRules

// ---------------------------------------------------------------------------
// TISearchesHandling

TISearchesHandling::TISearchesHandling()
    : FCountries(SharedTables()[TLabelTable::Countries]),
      FColors(SharedTables()[TLabelTable::Colors]),
      FFuels(SharedTables()[TLabelTable::Fuels]),
      FCTypes(SharedTables()[TLabelTable::CTypes]),
      FModelsPKW(SharedTables()[TLabelTable::ModelsPKW]),
      FBuildsPKW(SharedTables()[TLabelTable::BuildsPKW]),
      FBuildsTumbril(SharedTables()[TLabelTable::BuildsTumbril]),
      FBuildsTruckSmall(SharedTables()[TLabelTable::BuildsTruckSmall]),
      FBuildsTruckBig(SharedTables()[TLabelTable::BuildsTruckBig]),
      FBuildsTrailer(SharedTables()[TLabelTable::BuildsTrailer]),
      FBuildsTractor(SharedTables()[TLabelTable::BuildsTractor]),
      FBuildsCamper(SharedTables()[TLabelTable::BuildsCamper]),
      FBuildsBike(SharedTables()[TLabelTable::BuildsBike]) {}

TISearchesHandling::~TISearchesHandling() = default;

const TLabelDictionary& TISearchesHandling::Table(TLabelTable ATable) const {
  return SharedTables()[ATable];
}

// The caller gets nullptr for a type without a build table and has to test for it.
const TLabelDictionary* TISearchesHandling::BuildTable(TSearchEntryType CarType) const {
  switch (CarType) {
    case sePKW: return &FBuildsPKW;
    case seTumbril: return &FBuildsTumbril;
    case seTruckSmall: return &FBuildsTruckSmall;
    case seTruckBig: return &FBuildsTruckBig;
    case seTrailer: return &FBuildsTrailer;
    case seTractor: return &FBuildsTractor;
    case seCamper: return &FBuildsCamper;
    case seBike: return &FBuildsBike;
    default: return nullptr;
  }
}

// The explicit test makes "beliebig" empty in any spelling of its case, whatever the table holds.
// An unknown country is empty too, so the caller cannot tell the two apart.
QString TISearchesHandling::CountryToID(const QString& s, TSearchEntryType) const {
  if (LabelRules::IsBeliebig(s)) return QString();
  return FCountries.Value(s);
}

QString TISearchesHandling::ColorToID(const QString& s, TSearchEntryType) const {
  return FColors.Value(s);
}

QString TISearchesHandling::FuelToID(const QString& s, TSearchEntryType) const {
  return FFuels.Value(s);
}

// Only sePKW is translated; for the other types the label itself is the result.
QString TISearchesHandling::ClimatisationTypeToID(const QString& s, TSearchEntryType CarType) const {
  if (CarType != sePKW) return s;
  return FCTypes.Value(s);
}

// A type without a table gets its label back unchanged, but a label missing from an existing table
// gives an empty text.
QString TISearchesHandling::BuildToID(const QString& s, TSearchEntryType CarType) const {
  const TLabelDictionary* Dict = BuildTable(CarType);
  if (!Dict) return s;
  return Dict->Value(s);
}

QString TISearchesHandling::ModelToID(const QString& Carlabel, const QString& s,
                                      TSearchEntryType CarType) const {
  // The table has one key per pair of make and model, joined by an underscore: Carlabel "A" and
  // model "B" are looked up as "A_B". Other types pass the model through as typed.
  if (CarType != sePKW) return s;
  return FModelsPKW.Value(Carlabel + u'_' + s);
}

// Compares exactly, unlike IsBeliebig, so case matters. Every text other than these two gives "1",
// the empty one included.
QString TISearchesHandling::GearToID(const QString& s, TSearchEntryType) const {
  if (s == SBeliebig) return QStringLiteral("0");
  if (s == u"Schaltgetriebe") return QStringLiteral("2");
  return QStringLiteral("1");
}

// A label containing "kW" needs its number directly before white space; any other label gives its
// first digits, so "100 PS" gives "100". Nothing is converted between units, and without a usable
// number the result is "0".
QString TISearchesHandling::PowerFromToID(const QString& s, TSearchEntryType) const {
  if (s.contains(u"kW")) return LabelRules::PowerFromKWLabel(s);
  const QString Run = LabelRules::FirstDigitRun(s);
  return Run.isEmpty() ? QStringLiteral("0") : Run;
}

QString TISearchesHandling::PowerToToID(const QString& s, TSearchEntryType CarType) const {
  return PowerFromToID(s, CarType);
}

// "beliebig" gives an empty text, while a label without digits gives "0"; "50 km" gives "50".
QString TISearchesHandling::ZipRadiusToID(const QString& s, TSearchEntryType) const {
  if (LabelRules::IsBeliebig(s)) return QString();
  const QString Run = LabelRules::FirstDigitRun(s);
  return Run.isEmpty() ? QStringLiteral("0") : Run;
}

// "Euro 4" gives "4". Unlike the radius, a label without digits stays empty here.
QString TISearchesHandling::EmissionClassToID(const QString& s, TSearchEntryType) const {
  if (s.isEmpty() || LabelRules::IsBeliebig(s)) return QString();
  return LabelRules::FirstDigitRun(s);
}

// Converts a weight in tonnes to whole kilograms on the digits themselves, so there is neither a
// floating-point error nor a limit on the size. "7,5 t" splits into "7" and "5", is padded to "7"
// + "500" and gives "7500". Empty, "beliebig" and texts without a digit give "0".
QString TISearchesHandling::TWToId(const QString& s, TSearchEntryType) const {
  const QString Zero = QStringLiteral("0");
  if (s.isEmpty() || LabelRules::IsBeliebig(s)) return Zero;
  // This run starts at the first digit of the text, so the search for it below finds this very
  // place and no later repetition.
  const QString Whole = LabelRules::FirstDigitRun(s);
  if (Whole.isEmpty()) return Zero;
  // Decimal part: "." or "," directly after the digits, followed by digits.
  const qsizetype After = s.indexOf(Whole) + Whole.size();
  QString Fraction;
  // The length test comes first and protects both index accesses. A separator without a digit
  // behind it is no decimal point: "7. t" counts as 7 and gives "7000".
  if (After + 1 < s.size() && (s[After] == u'.' || s[After] == u',') && IsDigit(s[After + 1])) {
    qsizetype J = After + 1;
    while (J < s.size() && IsDigit(s[J])) ++J;
    Fraction = s.mid(After + 1, J - After - 1);
  }
  // Kilograms = whole digits followed by three fraction digits; what is left
  // of the fraction decides the rounding (half to even).
  QString Kg = Whole + Fraction.left(3).leftJustified(3, u'0');
  // Empty for up to three fraction digits; then the value is exact and nothing is rounded.
  const QString Rest = Fraction.mid(3);
  bool RoundUp = false;
  if (!Rest.isEmpty()) {
    const QChar First = Rest[0];
    // Tells a true tie from a little more than half: a rest of "5" or "500" is a tie, "501" is
    // not.
    bool RestAfterFirstZero = true;
    for (qsizetype I = 1; I < Rest.size(); ++I)
      if (Rest[I] != u'0') RestAfterFirstZero = false;
    // A first digit below 5 leaves RoundUp false, whatever follows it.
    if (First > u'5') RoundUp = true;
    else if (First == u'5') {
      // "2,00051" has the rest "51" and goes up from 2000 to 2001. The tie "2,0005" stays at the
      // even 2000, and the tie "2,0015" goes from 2001 to 2002.
      if (!RestAfterFirstZero) RoundUp = true;
      else RoundUp = (Kg.back().unicode() - u'0') % 2 == 1;  // a tie: to even
    }
  }
  // The carry may run through to the whole tonnes and lengthen the text: "9,9996" is "9999" with
  // rest "6" and becomes "10000".
  if (RoundUp) Kg = IncrementDigits(Kg);
  // Drops leading zeros but keeps the last digit: "0,75" is "0750" here and gives "750", "0,0" is
  // "0000" and gives "0".
  qsizetype Lead = 0;
  while (Lead < Kg.size() - 1 && Kg[Lead] == u'0') ++Lead;
  return Kg.mid(Lead);
}

// Apart from empty and "beliebig" the label goes through untouched; no digits are extracted.
QString TISearchesHandling::CCMToId(const QString& s, TSearchEntryType) const {
  if (s.isEmpty() || LabelRules::IsBeliebig(s)) return QString();
  return s;
}

QString TISearchesHandling::KMFromToID(const QString& s, TSearchEntryType) const { return s; }

QString TISearchesHandling::KMToToID(const QString& s, TSearchEntryType) const { return s; }

QString TISearchesHandling::DaysOldToID(const QString& s, TSearchEntryType) const {
  return LabelRules::DaysOld(s);
}

// ---------------------------------------------------------------------------
// TDBSearchesHandling

namespace {
// Table names cannot be bound as SQL parameters and are joined into the statement text, so they
// must stay fixed names like these. Labels are bound with "?" instead.
const QString STableFuel = QStringLiteral("fuel");
const QString STablePrice = QStringLiteral("price");
const QString STableKilometer = QStringLiteral("kilometer");
const QString STablePower = QStringLiteral("power");
const QString STableRadius = QStringLiteral("radius");
const QString STableOfferor = QStringLiteral("offeror");
const QString STableCrashCars = QStringLiteral("crashcars");
const QString STableColor = QStringLiteral("color");
const QString STableGear = QStringLiteral("gear");
const QString STableAxes = QStringLiteral("axes");
const QString STableCubicCapacity = QStringLiteral("cubic_capacity");
const QString STableTotalWeight = QStringLiteral("totalweight");
const QString STableEmissionClass = QStringLiteral("emissionclass");
const QString STableClimatisation = QStringLiteral("climatisationtypes");
const QString STableCountries = QStringLiteral("countries");

// prefix + suffix, or "" for the empty prefix (no such table exists).
QString TypeTable(TSearchEntryType CarType, const char16_t* ASuffix) {
  // An empty result tells ReadTable and LookupValue to do nothing, so a type without a prefix
  // never leads to a query on a table named by the suffix alone.
  const QString Prefix = TDBSearchesHandling::GetTablePrefix(CarType);
  if (Prefix.isEmpty()) return QString();
  return Prefix + QString::fromUtf16(ASuffix);
}
}  // namespace

// One connection is opened here and used by all the methods below; they only read from it.
TDBSearchesHandling::TDBSearchesHandling() {
  DB = std::make_unique<TLiteDB>(KTV::Files::GetResourcesDir() + QStringLiteral("ktvdata.db"),
                                 QStringLiteral("ReadOnly"));
}

TDBSearchesHandling::~TDBSearchesHandling() = default;

// Empty for a type that FindVehicleTypeInfo does not know.
QString TDBSearchesHandling::GetTablePrefix(TSearchEntryType CarType) {
  const TVehicleTypeInfo* Info = FindVehicleTypeInfo(CarType);
  return Info ? QString::fromLatin1(Info->RefTablePrefix) : QString();
}

// Appends to List and never clears it, so a second call would add the names again. The rows are
// collected apart first, so a failed query leaves List as it was. Sorting by ID keeps the order
// laid down in the table.
void TDBSearchesHandling::ReadTable(const QString& ATable, QStringList& List) {
  if (ATable.isEmpty()) return;
  QStringList Rows;
  if (DB->GetResultsAsStrings(QStringLiteral("SELECT name FROM ") + ATable + QStringLiteral(" ORDER BY ID;"),
                              Rows))
    List.append(Rows);
}

// An empty table name, a failed query and an unknown label all give an empty text. The label is
// bound, so quotes in it cannot change the statement. If several rows carry the name, the first
// one returned counts.
QString TDBSearchesHandling::LookupValue(const QString& ATable, const QString& s) {
  if (ATable.isEmpty()) return QString();
  QStringList Rows;
  if (!DB->GetResultsAsStrings(QStringLiteral("SELECT value FROM ") + ATable + QStringLiteral(" WHERE name = ?;"),
                               Rows, {s}))
    return QString();
  return Rows.isEmpty() ? QString() : Rows.first();
}

// The test comes before the query, so "beliebig" is empty even if the table has a row of that
// name.
QString TDBSearchesHandling::GetValueByName(const QString& ATable, const QString& s) {
  if (LabelRules::IsBeliebig(s)) return QString();
  return LookupValue(ATable, s);
}

// Two orders are possible: by ID as in the other lists, or by name with "Alle" kept on top.
void TDBSearchesHandling::ReadCarlabels(QStringList& List, TSearchEntryType CarType, bool AOrderByName) {
  const QString Table = TypeTable(CarType, u"_manufacturers");
  if (!AOrderByName) {
    ReadTable(Table, List);
    return;
  }
  // ReadTable tests for this itself, but the statement below is built here and would otherwise
  // lack its table name.
  if (Table.isEmpty()) return;
  // The computed column is there for the sort: "Alle" gets 0, every other make 10, and within
  // equal ranks the name decides. NOCASE folds ASCII letters only, so a name starting with an
  // umlaut comes after z.
  QStringList Rows;
  if (DB->GetResultsAsStrings(
          QStringLiteral("SELECT name, CASE WHEN name = 'Alle' THEN 0 ELSE 10 END AS intidx FROM ") + Table +
              QStringLiteral(" ORDER BY intidx ASC, name COLLATE NOCASE ASC;"),
          Rows))
    List.append(Rows);
}

// Models exist for sePKW only; for other types List stays as it is. Without the alphabetical sort
// the statement has no ORDER BY, so the order is whatever the database returns.
void TDBSearchesHandling::ReadModelsFromLabel(const QString& CarLabel, QStringList& List,
                                              TSearchEntryType CarType, bool IsParallel,
                                              bool AUseAlphabeticalModelSort) {
  if (CarType != sePKW) return;
  QString Sql = QStringLiteral("SELECT name");
  // The rank has to be added before FROM, and the ORDER BY below uses it under the same condition.
  // CASE takes the first match: "Alle" gets 0 although it also fits '%alle%', names containing
  // "alle" or "reihe" get 1, the rest 10.
  if (AUseAlphabeticalModelSort)
    Sql += QStringLiteral(
        ", CASE WHEN name = 'Alle' THEN 0 WHEN name LIKE '%alle%' OR name LIKE '%reihe%' THEN 1 ELSE 10 END"
        " AS intidx");
  Sql += QStringLiteral(" FROM pkw_models WHERE manufacturer = ?");
  // In SQL a comparison with NULL is not true, so this drops rows without a custval1 as well as
  // those with '1'.
  if (IsParallel) Sql += QStringLiteral(" AND custval1 <> '1'");
  if (AUseAlphabeticalModelSort) Sql += QStringLiteral(" ORDER BY intidx ASC, name COLLATE NOCASE ASC");
  Sql += u';';
  QStringList Rows;
  if (DB->GetResultsAsStrings(Sql, Rows, {CarLabel})) List.append(Rows);
}

// The table depends on the vehicle type; a type without a prefix adds nothing.
void TDBSearchesHandling::ReadBuild(QStringList& List, TSearchEntryType CarType) {
  ReadTable(TypeTable(CarType, u"_extras_build"), List);
}

void TDBSearchesHandling::ReadCategories(QStringList& List, TSearchEntryType CarType) {
  ReadTable(TypeTable(CarType, u"_extras_categories"), List);
}

// From here to ReadCountries the lists are the same for all vehicle types, so the type is ignored.
// The From and To lists of a range share one table and offer the same labels.
void TDBSearchesHandling::ReadFuel(QStringList& List, TSearchEntryType) { ReadTable(STableFuel, List); }
void TDBSearchesHandling::ReadCostsFrom(QStringList& List, TSearchEntryType) { ReadTable(STablePrice, List); }
void TDBSearchesHandling::ReadCostsTo(QStringList& List, TSearchEntryType) { ReadTable(STablePrice, List); }
void TDBSearchesHandling::ReadKilometerFrom(QStringList& List, TSearchEntryType) {
  ReadTable(STableKilometer, List);
}
void TDBSearchesHandling::ReadKilometerTo(QStringList& List, TSearchEntryType) {
  ReadTable(STableKilometer, List);
}
void TDBSearchesHandling::ReadPowerFrom(QStringList& List, TSearchEntryType) { ReadTable(STablePower, List); }
void TDBSearchesHandling::ReadPowerTo(QStringList& List, TSearchEntryType) { ReadTable(STablePower, List); }
void TDBSearchesHandling::ReadPostalRadius(QStringList& List, TSearchEntryType) {
  ReadTable(STableRadius, List);
}
void TDBSearchesHandling::ReadOfferor(QStringList& List, TSearchEntryType) { ReadTable(STableOfferor, List); }
void TDBSearchesHandling::ReadCrashCars(QStringList& List, TSearchEntryType) {
  ReadTable(STableCrashCars, List);
}
void TDBSearchesHandling::ReadColors(QStringList& List, TSearchEntryType) { ReadTable(STableColor, List); }
void TDBSearchesHandling::ReadGears(QStringList& List, TSearchEntryType) { ReadTable(STableGear, List); }
void TDBSearchesHandling::ReadAxes(QStringList& List, TSearchEntryType) { ReadTable(STableAxes, List); }
void TDBSearchesHandling::ReadCAFrom(QStringList& List, TSearchEntryType) {
  ReadTable(STableCubicCapacity, List);
}
void TDBSearchesHandling::ReadCATo(QStringList& List, TSearchEntryType) {
  ReadTable(STableCubicCapacity, List);
}
void TDBSearchesHandling::ReadTWFrom(QStringList& List, TSearchEntryType) { ReadTable(STableTotalWeight, List); }
void TDBSearchesHandling::ReadTWTo(QStringList& List, TSearchEntryType) { ReadTable(STableTotalWeight, List); }
void TDBSearchesHandling::ReadEmissonClass(QStringList& List, TSearchEntryType) {
  ReadTable(STableEmissionClass, List);
}
void TDBSearchesHandling::ReadClimatisationTypes(QStringList& List, TSearchEntryType) {
  ReadTable(STableClimatisation, List);
}
void TDBSearchesHandling::ReadCountries(QStringList& List, TSearchEntryType) {
  ReadTable(STableCountries, List);
}

// Fixed labels, not from the database. DaysOldToID reads the number back out of them ("seit 30
// Tagen" gives "30"), so a changed label must keep its days as the first digits.
void TDBSearchesHandling::ReadDaysOld(QStringList& List, TSearchEntryType) {
  List << QStringLiteral("beliebig") << QStringLiteral("seit 1 Tag") << QStringLiteral("seit 2 Tagen")
       << QStringLiteral("seit 3 Tagen") << QStringLiteral("seit 7 Tagen") << QStringLiteral("seit 14 Tagen")
       << QStringLiteral("seit 30 Tagen");
}

void TDBSearchesHandling::ReadSortingFilter(QStringList& List, TSearchEntryType) {
  List << QStringLiteral("Preis") << QStringLiteral("Alter (Nur Mobile)");
}

// Adds nothing for either end of the range. The years have no table; CYFromToID and CYToToID pass
// the text on as it is.
void TDBSearchesHandling::ReadConstructionYearFrom(QStringList&, TSearchEntryType) {}
void TDBSearchesHandling::ReadConstructionYearTo(QStringList&, TSearchEntryType) {}

// Goes to LookupValue directly, so "beliebig" gets no special treatment here and is looked up like
// any other name.
QString TDBSearchesHandling::CarlabelToID(const QString& s, TSearchEntryType CarType) {
  return LookupValue(TypeTable(CarType, u"_manufacturers"), s);
}

// The model is searched together with its make, since the name alone need not be unique. A failed
// query and an unknown pair both give an empty text; types other than sePKW get the model back as
// typed.
QString TDBSearchesHandling::ModelToID(const QString& Carlabel, const QString& s, TSearchEntryType CarType,
                                       bool FromParalell) {
  if (CarType != sePKW) return s;
  TResultSet Rows;
  if (!DB->GetResult(
          QStringLiteral("SELECT value, name, custval1 FROM pkw_models WHERE name = ? AND manufacturer = ?;"), Rows,
          {s, Carlabel}))
    return QString();
  // Has to come before the fields are read, as there is no row to read from otherwise.
  if (Rows.RowCount() == 0) return QString();
  // The field numbers follow the SELECT list: 0 value, 1 name, 2 custval1. With FromParalell, a
  // row marked "2" gives its name instead of its code.
  if (FromParalell && Rows.FieldAsString(2) == u"2") return Rows.FieldAsString(1);
  return Rows.FieldAsString(0);
}

// Both ends of the range use the one price table, so the same label gives the same code for From
// and To.
QString TDBSearchesHandling::CostsFromToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STablePrice, s);
}
QString TDBSearchesHandling::CostsToToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STablePrice, s);
}
QString TDBSearchesHandling::KMFromToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableKilometer, s);
}
QString TDBSearchesHandling::KMToToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableKilometer, s);
}

// A "kW" label is read from its own text without a query: "74 kW (101 PS)" gives "74", and "0" if
// no number stands before a space. Other labels need a row in the power table and are empty
// without one.
QString TDBSearchesHandling::PowerFromToID(const QString& s, TSearchEntryType) {
  if (s.contains(u"kW")) return LabelRules::PowerFromKWLabel(s);
  return GetValueByName(STablePower, s);
}
QString TDBSearchesHandling::PowerToToID(const QString& s, TSearchEntryType CarType) {
  return PowerFromToID(s, CarType);
}

// The year is handed on exactly as entered and not checked to be a number.
QString TDBSearchesHandling::CYFromToID(const QString& s, TSearchEntryType) {
  return LabelRules::IsBeliebig(s) ? QString() : s;
}
QString TDBSearchesHandling::CYToToID(const QString& s, TSearchEntryType) {
  return LabelRules::IsBeliebig(s) ? QString() : s;
}

// From here on an unknown label gives an empty text. The versions in TISearchesHandling differ:
// there an unknown gear becomes "1" and a radius is read from the digits of its label.
QString TDBSearchesHandling::FuelToID(const QString& s, TSearchEntryType) { return GetValueByName(STableFuel, s); }
QString TDBSearchesHandling::GearToID(const QString& s, TSearchEntryType) { return GetValueByName(STableGear, s); }
QString TDBSearchesHandling::ColorToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableColor, s);
}
QString TDBSearchesHandling::ZipRadiusToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableRadius, s);
}

// Only sePKW has its codes in the build table; the other types are looked up among the categories,
// just as in CategoryToID.
QString TDBSearchesHandling::BuildToID(const QString& s, TSearchEntryType CarType) {
  if (CarType == sePKW) return GetValueByName(QStringLiteral("pkw_extras_build"), s);
  return GetValueByName(TypeTable(CarType, u"_extras_categories"), s);
}

QString TDBSearchesHandling::CategoryToID(const QString& s, TSearchEntryType CarType) {
  return GetValueByName(TypeTable(CarType, u"_extras_categories"), s);
}

// The weight comes from the table as stored; the conversion to kilograms in
// TISearchesHandling::TWToId plays no part here.
QString TDBSearchesHandling::TWFromToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableTotalWeight, s);
}
QString TDBSearchesHandling::TWToToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableTotalWeight, s);
}
QString TDBSearchesHandling::CAFromToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableCubicCapacity, s);
}
QString TDBSearchesHandling::CAToToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableCubicCapacity, s);
}
QString TDBSearchesHandling::AxesToID(const QString& s, TSearchEntryType) { return GetValueByName(STableAxes, s); }
QString TDBSearchesHandling::EmissionClassToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableEmissionClass, s);
}
QString TDBSearchesHandling::CountryToID(const QString& s, TSearchEntryType) {
  return GetValueByName(STableCountries, s);
}
// No table is involved, so the result is the same as in TISearchesHandling.
QString TDBSearchesHandling::DaysOldToID(const QString& s, TSearchEntryType) { return LabelRules::DaysOld(s); }
