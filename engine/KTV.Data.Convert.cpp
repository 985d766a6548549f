/*
 * Turns codes and wordings into labels in two independent ways. TIConvertHandling answers from
 * in-memory dictionaries that are filled once from the included row arrays and then shared by
 * reference, while gearing and cab codes are compared directly in code. TConvertHandling sends
 * each value through Lookup, which runs one SELECT against the table picked by its position in
 * TableNames and falls back to the input. BeginBatch and EndBatch may bracket a run of lookups in
 * one transaction, but lookups work without them too.
 */
#include "engine/KTV.Data.Convert.h"

#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QFileInfo>

#include <array>

namespace {
#include "data/ConvertTables.inc"

// N is deduced from the array, so the row count passed on follows the included data by itself.
template <size_t N>
void Fill(TLabelDictionary& ADict, const TLabelRow (&ARows)[N]) {
  ADict.AddRows(ARows, N);
}

// Each dictionary sits at the numeric value of its TConvertTable entry. A new entry needs a higher
// ConvertTableCount and its own Fill call: without the first the index runs past the array,
// without the second its dictionary gets no rows.
struct TConvertTableSet {
  std::array<TLabelDictionary, ConvertTableCount> Tables;

  TConvertTableSet() {
    auto At = [this](TConvertTable T) -> TLabelDictionary& { return Tables[size_t(T)]; };
    Fill(At(TConvertTable::Fuels), ConvFuelsRows);
    Fill(At(TConvertTable::Colors), ConvColorsRows);
    Fill(At(TConvertTable::BodyTypePKW), ConvBodyTypePKWRows);
    Fill(At(TConvertTable::BodyTypeTruckSmall), ConvBodyTypeTruckSmallRows);
    Fill(At(TConvertTable::BodyTypeTruckBig), ConvBodyTypeTruckBigRows);
    Fill(At(TConvertTable::BodyTypeTractor), ConvBodyTypeTractorRows);
  }

  const TLabelDictionary& operator[](TConvertTable T) const { return Tables[size_t(T)]; }
};

// The set is built on the first call. The references handed out stay valid because the static
// object is neither moved nor rebuilt.
const TConvertTableSet& SharedConvertTables() {
  static const TConvertTableSet Set;  // thread-safe initialisation
  return Set;
}
}  // namespace

// ---------------------------------------------------------------------------
// TIConvertHandling

TIConvertHandling::TIConvertHandling()
    : FFuels(SharedConvertTables()[TConvertTable::Fuels]),
      FColors(SharedConvertTables()[TConvertTable::Colors]),
      FBodyTypePKW(SharedConvertTables()[TConvertTable::BodyTypePKW]),
      FBodyTypeTruckSmall(SharedConvertTables()[TConvertTable::BodyTypeTruckSmall]),
      FBodyTypeTruckBig(SharedConvertTables()[TConvertTable::BodyTypeTruckBig]),
      FBodyTypeTractor(SharedConvertTables()[TConvertTable::BodyTypeTractor]) {}

// Frees no tables: the members are references into the shared set.
TIConvertHandling::~TIConvertHandling() = default;

const TLabelDictionary& TIConvertHandling::Table(TConvertTable ATable) const {
  return SharedConvertTables()[ATable];
}

QString TIConvertHandling::ConvertFuel(const QString& Value) const { return FFuels.Value(Value); }
QString TIConvertHandling::ConvertBodyColor(const QString& Value) const { return FColors.Value(Value); }
QString TIConvertHandling::ConvertBodyType(const QString& Value, bool) const { return FBodyTypePKW.Value(Value); }
QString TIConvertHandling::ConvertBodyTypeTruckSmall(const QString& Value) const {
  return FBodyTypeTruckSmall.Value(Value);
}
QString TIConvertHandling::ConvertBodyTypeTruckBig(const QString& Value) const {
  return FBodyTypeTruckBig.Value(Value);
}
QString TIConvertHandling::ConvertBodyTypeTractor(const QString& Value) const {
  return FBodyTypeTractor.Value(Value);
}

// Compares the exact text, not a number: "1" matches, but "01" or "1 " ends at "-".
QString TIConvertHandling::ConvertGearingType(const QString& Value) const {
  if (Value == u"1") return QStringLiteral("Automatik");
  if (Value == u"2") return QStringLiteral("Schaltgetriebe");
  return QStringLiteral("-");
}

QString TIConvertHandling::ConvertDrivingCab(const QString& Value) const {
  if (Value == u"1") return QStringLiteral("Fernverkehr");
  if (Value == u"2") return QStringLiteral("Nahverkehr");
  return QStringLiteral("-");
}

// ---------------------------------------------------------------------------
// TConvertHandling

const QStringList& TConvertHandling::TableNames() {
  // The order is fixed by the Convert methods below, which pick their table by index. Inserting a
  // name in the middle would send every later lookup to the wrong table.
  static const QStringList Names = {
      QStringLiteral("bodycolor"),      QStringLiteral("bodytype"),      QStringLiteral("build_trucksmall"),
      QStringLiteral("build_truckbig"), QStringLiteral("build_tractor"), QStringLiteral("fuel"),
      QStringLiteral("gearingtype"),    QStringLiteral("usagestate"),    QStringLiteral("drivingcab"),
      QStringLiteral("emissionclass")};
  return Names;
}

TConvertHandling::TConvertHandling() {
  // Joined without a separator, so the folder name has to end with one.
  const QString FileName = KTV::Files::GetResourcesDir() + QStringLiteral("ktvc.db");
  // Read only: a missing file stays missing and every lookup returns its input.
  if (QFileInfo::exists(FileName)) DB = std::make_unique<TLiteDB>(FileName, QStringLiteral("ReadOnly"));
}

// Runs before the members are destroyed, so the COMMIT still has its connection.
TConvertHandling::~TConvertHandling() { EndBatch(); }

void TConvertHandling::BeginBatch() {
  // The flag is set only when BEGIN succeeds. After a failed BEGIN the lookups run singly and
  // EndBatch sends no COMMIT.
  if (DB && !FInBatch) FInBatch = DB->Exec(QStringLiteral("BEGIN")) >= 0;
}

void TConvertHandling::EndBatch() {
  if (!FInBatch) return;
  // Cleared before the COMMIT, so a failing one is not sent again by the destructor. A set flag
  // also implies that DB exists.
  FInBatch = false;
  DB->Exec(QStringLiteral("COMMIT"));
}

// SQL placeholders can stand for values but not for table names, so ATable is joined into the text
// and must be an entry of TableNames. Value is bound and needs no quoting.
QString TConvertHandling::Lookup(const QString& ATable, const QString& Value) {
  if (!DB) return Value;
  QStringList Rows;
  if (!DB->GetResultsAsStrings(QStringLiteral("SELECT value FROM ") + ATable + QStringLiteral(" WHERE name = ?;"),
                               Rows, {Value}))
    return Value;
  // If several rows share the name, the first one returned wins; the query sets no order.
  return Rows.isEmpty() ? Value : Rows.first();
}

QString TConvertHandling::ConvertBodyColor(const QString& Value) { return Lookup(TableNames()[0], Value); }
QString TConvertHandling::ConvertBodyType(const QString& Value, bool) { return Lookup(TableNames()[1], Value); }
QString TConvertHandling::ConvertBuildTruckSmall(const QString& Value) { return Lookup(TableNames()[2], Value); }
QString TConvertHandling::ConvertBuildTruckBig(const QString& Value) { return Lookup(TableNames()[3], Value); }
QString TConvertHandling::ConvertBuildTractor(const QString& Value) { return Lookup(TableNames()[4], Value); }
// Index 5 is "fuel", so this runs SELECT value FROM fuel WHERE name = ?; with Value bound.
QString TConvertHandling::ConvertFuel(const QString& Value) { return Lookup(TableNames()[5], Value); }
QString TConvertHandling::ConvertGearingType(const QString& Value) { return Lookup(TableNames()[6], Value); }
QString TConvertHandling::ConvertUsageState(const QString& Value) { return Lookup(TableNames()[7], Value); }
QString TConvertHandling::ConvertDrivingCab(const QString& Value) { return Lookup(TableNames()[8], Value); }
QString TConvertHandling::ConvertEmissionClass(const QString& Value) { return Lookup(TableNames()[9], Value); }
