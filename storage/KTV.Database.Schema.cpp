/*
 * Holds the database layout as two compact column matrices and turns them into table definitions
 * and SQL text. BuildTable picks one vehicle type's columns out of a matrix and puts them in
 * position order; BuildTables does so for each type and adds the message table. Tables and
 * UpgradeList build their lists once, on first use, and hand out references to them, which
 * FindTable and Column search. The SQL functions only return text; running it is left to the
 * caller. A column's type and default are written down once, in its matrix row, while the upgrade
 * list names columns alone.
 */
#include "storage/KTV.Database.Schema.h"

#include "core/KTV.VehicleTypes.h"

#include <array>
#include <cstring>

namespace DBSchema {

namespace {

// One column of the search or vehicle tables and its position in each of the
// eight tables (TSearchEntryType order); -1 where the table has no such column.
struct TColumnRow {
  const char* Name;
  const char* Type;
  // Null means no DEFAULT clause. Other text goes into the SQL unquoted, so CURRENT_DATE works as
  // a keyword and 0 as a number.
  const char* Default;
  // Counted from 1, because position 0 belongs to the id column that BuildTable adds itself.
  // Within one table the positions must run from 1 to the number of its columns without gap or
  // repeat. The index into this array is the index into SearchableEntryTypes, so both must keep
  // the same order.
  std::array<int, SearchableEntryTypeCount> Pos;
};

// Row order has no effect; only Pos decides where a column lands. "category" is absent from the
// first table (-1) and takes slot 4 in the other seven. "EmissionClass" and "emissionclass" are
// separate rows that never meet in one table, which matters because SQLite and TTableDef::Column
// both ignore letter case. A column inserted in the middle of a table means raising the positions
// after it in that table's place of each row.
const TColumnRow SearchColumns[] = {
    {"name", "TEXT", nullptr, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"carlabel", "TEXT", nullptr, {2, 2, 2, 2, 2, 2, 2, 2}},
    {"model", "TEXT", nullptr, {3, 3, 3, 3, 3, 3, 3, 3}},
    {"build", "TEXT", nullptr, {4, -1, -1, -1, -1, -1, -1, -1}},
    {"fuel", "TEXT", nullptr, {5, -1, 5, 5, -1, 5, 5, 5}},
    {"costsfrom", "TEXT", nullptr, {6, 5, 6, 6, 5, 6, 6, 6}},
    {"coststo", "TEXT", nullptr, {7, 6, 7, 7, 6, 7, 7, 7}},
    {"IsMwSt", "BOOLEAN", "0", {8, 7, 8, 8, 7, 8, 8, 8}},
    {"IsVB", "BOOLEAN", "0", {9, 8, 9, 9, 8, 9, 9, 9}},
    {"kilometerfrom", "TEXT", nullptr, {10, -1, 10, 10, -1, 10, 10, 10}},
    {"kilometerto", "TEXT", nullptr, {11, -1, 11, 11, -1, 11, 11, 11}},
    {"constructionyearfrom", "TEXT", nullptr, {12, 9, 14, 14, 9, 12, 12, 12}},
    {"constructionyearto", "TEXT", nullptr, {13, 10, 15, 15, 10, 13, 13, 13}},
    {"powerfrom", "TEXT", nullptr, {14, -1, 16, 16, -1, 14, 14, 14}},
    {"powerto", "TEXT", nullptr, {15, -1, 17, 17, -1, 15, 15, 15}},
    {"offeror", "INTEGER", nullptr, {16, 13, 18, 18, 13, 20, 16, 18}},
    {"color", "TEXT", nullptr, {17, -1, -1, -1, -1, -1, 17, 19}},
    {"gear", "TEXT", nullptr, {18, -1, 20, 20, -1, 21, -1, 20}},
    {"IsMetallic", "BOOLEAN", "0", {19, -1, -1, -1, -1, -1, 18, 21}},
    {"CrashCars", "INTEGER", "0", {20, 14, 22, 22, 14, 22, 19, 22}},
    {"HasAirCondition", "BOOLEAN", "0", {21, -1, 27, 27, -1, 23, 20, -1}},
    {"HasNavigation", "BOOLEAN", "0", {22, -1, -1, -1, -1, -1, -1, -1}},
    {"HasLeather", "BOOLEAN", "0", {23, -1, -1, -1, -1, -1, -1, -1}},
    {"HasXenon", "BOOLEAN", "0", {24, -1, -1, -1, -1, -1, -1, -1}},
    {"HasParkAssistance", "BOOLEAN", "0", {25, -1, -1, -1, -1, -1, -1, -1}},
    {"HasSunroof", "BOOLEAN", "0", {26, -1, -1, -1, -1, -1, -1, -1}},
    {"HasAluminiumWheels", "BOOLEAN", "0", {27, -1, -1, -1, -1, -1, -1, -1}},
    {"HasSeatHeating", "BOOLEAN", "0", {28, -1, -1, -1, -1, -1, 21, -1}},
    {"HasHitch", "BOOLEAN", "0", {29, -1, 23, 23, -1, -1, 22, -1}},
    {"HasESP", "BOOLEAN", "0", {30, -1, -1, -1, -1, -1, -1, -1}},
    {"HasABS", "BOOLEAN", "0", {31, 15, 24, 24, 15, 24, 23, 23}},
    {"HasSpeedControl", "BOOLEAN", "0", {32, -1, -1, -1, -1, -1, 24, -1}},
    {"HasATD", "BOOLEAN", "0", {33, -1, -1, -1, -1, -1, -1, -1}},
    {"HasCentralLocking", "BOOLEAN", "0", {34, -1, -1, -1, -1, -1, -1, -1}},
    {"HasParticleFilter", "BOOLEAN", "0", {35, -1, -1, -1, -1, -1, -1, -1}},
    {"HasAllWheel", "BOOLEAN", "0", {36, -1, 28, 28, -1, 25, -1, -1}},
    {"IsHA", "BOOLEAN", "0", {37, -1, -1, -1, -1, -1, -1, -1}},
    {"IsNewCar", "BOOLEAN", "0", {38, -1, -1, -1, -1, -1, -1, -1}},
    {"TextSearch", "TEXT", nullptr, {39, 18, 29, 29, 16, 28, 25, 27}},
    {"PostalRadius", "TEXT", nullptr, {40, 19, 30, 30, 17, 29, 26, 28}},
    {"PostalCode", "TEXT", nullptr, {41, 20, 31, 31, 18, 30, 27, 29}},
    {"Country", "TEXT", nullptr, {42, 21, 32, 32, 19, 31, 28, 30}},
    {"DoDirectCall", "BOOLEAN", "0", {43, 22, 33, 33, 20, 32, 29, 31}},
    {"DoEMailNotify", "BOOLEAN", "0", {44, 23, 34, 34, 21, 33, 30, 32}},
    {"DoAppNotify", "BOOLEAN", "0", {45, 24, 35, 35, 22, 34, 31, 33}},
    {"IsActive", "BOOLEAN", "0", {46, 25, 36, 36, 23, 35, 32, 34}},
    {"IsInit", "BOOLEAN", "0", {47, 26, 37, 37, 24, 36, 33, 35}},
    {"DoHighlightVehicles", "BOOLEAN", "0", {48, 27, 38, 38, 25, 37, 34, 36}},
    {"HighlightColor", "INTEGER", "10996977", {49, 28, 39, 39, 26, 38, 35, 37}},
    {"EmissionClass", "TEXT", nullptr, {50, -1, -1, -1, -1, -1, -1, -1}},
    {"HasSportPackage", "BOOLEAN", "0", {51, -1, -1, -1, -1, -1, -1, -1}},
    {"ClimateType", "TEXT", nullptr, {52, -1, -1, -1, -1, -1, -1, -1}},
    {"category", "TEXT", nullptr, {-1, 4, 4, 4, 4, 4, 4, 4}},
    {"totalweightfrom", "TEXT", nullptr, {-1, 11, 12, 12, 11, 16, -1, -1}},
    {"totalweightto", "TEXT", nullptr, {-1, 12, 13, 13, 12, 17, -1, -1}},
    {"HasCrane", "BOOLEAN", "0", {-1, 16, 26, 26, -1, -1, -1, -1}},
    {"HasLiftgate", "BOOLEAN", "0", {-1, 17, 25, 25, -1, -1, -1, -1}},
    {"emissionclass", "TEXT", nullptr, {-1, -1, 19, 19, -1, 19, -1, -1}},
    // The trailer's column came late: files get it from the upgrade list, at
    // the end of their table; the fresh layout ends with it as well.
    {"axes", "TEXT", nullptr, {-1, 29, 21, 21, -1, 18, -1, -1}},
    {"HasHydraulic", "BOOLEAN", "0", {-1, -1, -1, -1, -1, 26, -1, -1}},
    {"HasCompressor", "BOOLEAN", "0", {-1, -1, -1, -1, -1, 27, -1, -1}},
    {"capacityfrom", "TEXT", nullptr, {-1, -1, -1, -1, -1, -1, -1, 16}},
    {"capacityto", "TEXT", nullptr, {-1, -1, -1, -1, -1, -1, -1, 17}},
    {"HasCatalyser", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, -1, 24}},
    {"HasKickStarter", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, -1, 25}},
    {"HasElectroStarter", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, -1, 26}},
};

// Positions describe a freshly created file only. "country" is at 8 in the first table here, but a
// file that got it through the upgrade list has it at the end, so a column's position can differ
// between files while its name does not. The same column may also sit elsewhere per type:
// "country" and "city" are 8 and 9 in the first table, 9 and 8 in the others.
const TColumnRow DataColumns[] = {
    {"IntID", "TEXT", nullptr, {1, 1, 1, 1, 1, 1, 1, 1}},
    {"date", "DATE", "CURRENT_DATE", {2, 2, 2, 2, 2, 2, 2, 2}},
    {"picture", "BLOB", nullptr, {3, 3, 3, 3, 3, 3, 3, 3}},
    {"marketplace", "INTEGER", nullptr, {4, 4, 4, 4, 4, 4, 4, 4}},
    {"url", "TEXT", nullptr, {5, 5, 5, 5, 5, 5, 5, 5}},
    {"address", "TEXT", nullptr, {6, 6, 6, 6, 6, 6, 6, 6}},
    {"postalcode", "TEXT", nullptr, {7, 7, 7, 7, 7, 7, 7, 7}},
    {"country", "TEXT", nullptr, {8, 9, 9, 9, 9, 9, 9, 9}},
    {"city", "TEXT", nullptr, {9, 8, 8, 8, 8, 8, 8, 8}},
    {"telephone", "TEXT", nullptr, {10, 10, 10, 10, 10, 10, 10, 10}},
    {"mobile", "TEXT", nullptr, {11, 11, 11, 11, 11, 11, 11, 11}},
    {"description", "TEXT", nullptr, {12, 12, 12, 12, 12, 12, 12, 12}},
    {"costs", "TEXT", nullptr, {13, 13, 13, 13, 13, 13, 13, 13}},
    {"carlabel", "TEXT", nullptr, {14, 14, 14, 14, 14, 14, 14, 14}},
    {"fuel", "TEXT", nullptr, {15, -1, 15, 15, -1, 15, 15, 15}},
    {"build", "TEXT", nullptr, {16, -1, 16, 16, -1, 16, -1, -1}},
    {"offeror", "TEXT", nullptr, {17, 15, 17, 17, 15, 17, 16, 16}},
    {"kilometer", "TEXT", nullptr, {18, -1, 18, 18, -1, 18, 17, 17}},
    {"constructionyear", "TEXT", nullptr, {19, 16, 19, 19, 16, 19, 18, 18}},
    {"power", "TEXT", nullptr, {20, -1, 20, 20, -1, 20, 19, 19}},
    {"color", "TEXT", nullptr, {21, -1, 21, 21, -1, 21, 20, 20}},
    {"gear", "TEXT", nullptr, {22, -1, 22, 22, -1, 22, 21, 21}},
    {"IsMwSt", "BOOLEAN", "0", {23, 20, 24, 27, 20, 26, 22, 23}},
    {"IsAP", "BOOLEAN", "0", {24, -1, 26, 29, -1, -1, 24, -1}},
    {"IsCrashCar", "BOOLEAN", "0", {25, 22, 27, 30, 22, 28, 25, 25}},
    {"HasABS", "BOOLEAN", "0", {26, 23, 29, 32, 23, 29, 26, 26}},
    {"HasESP", "BOOLEAN", "0", {27, -1, -1, -1, -1, 30, -1, -1}},
    {"HasNavigation", "BOOLEAN", "0", {28, -1, 30, 33, -1, 31, 27, -1}},
    {"HasElectricWindowLift", "BOOLEAN", "0", {29, -1, -1, -1, -1, -1, -1, -1}},
    {"HasAirCondition", "BOOLEAN", "0", {30, -1, 31, 34, -1, 32, 28, -1}},
    {"HasAluminiumWheels", "BOOLEAN", "0", {31, -1, -1, -1, -1, -1, -1, -1}},
    {"HasSunroof", "BOOLEAN", "0", {32, -1, -1, -1, -1, -1, -1, -1}},
    {"HasXenon", "BOOLEAN", "0", {33, -1, -1, -1, -1, -1, -1, -1}},
    {"HasLeather", "BOOLEAN", "0", {34, -1, -1, -1, -1, -1, -1, -1}},
    {"HasAllWheel", "BOOLEAN", "0", {35, -1, 32, 35, -1, 33, 29, -1}},
    {"HasEPC", "BOOLEAN", "0", {36, -1, -1, -1, -1, -1, 30, -1}},
    {"lastupdate", "DATE", "CURRENT_DATE", {37, 29, 38, 45, 27, 41, 38, 30}},
    {"IsParked", "BOOLEAN", "0", {38, 30, 39, 46, 28, 42, 39, 31}},
    {"IsDeleted", "BOOLEAN", "0", {39, 31, 40, 47, 29, 43, 40, 32}},
    {"PicURL", "TEXT", nullptr, {40, 32, 41, 48, 30, 44, 41, 33}},
    {"lat", "FLOAT", "0", {41, 33, 42, 49, 31, 45, 42, 34}},
    {"lon", "FLOAT", "0", {42, 34, 43, 50, 32, 46, 43, 35}},
    {"distance", "INTEGER", "0", {43, 35, 44, 51, 33, 47, 44, 36}},
    {"seid", "INTEGER", "0", {44, 36, 45, 52, 34, 48, 45, 37}},
    {"comments", "TEXT", nullptr, {45, 37, 46, 53, 35, 49, 46, 38}},
    {"commentflags", "INTEGER", "0", {46, 38, 47, 54, 36, 50, 47, 39}},
    {"haschanged", "BOOLEAN", "0", {47, 39, 48, 55, 37, 51, 48, 40}},
    {"pricehistory", "TEXT", nullptr, {48, 40, 49, 56, 38, 52, 49, 41}},
    {"cmtreminder", "TEXT", nullptr, {49, 41, 50, 57, 39, 53, 50, 42}},
    {"emissionclass", "TEXT", nullptr, {50, -1, -1, 24, -1, 23, -1, -1}},
    {"doors", "TEXT", nullptr, {51, -1, -1, -1, -1, -1, -1, -1}},
    {"cubiccapacity", "TEXT", nullptr, {52, -1, -1, -1, -1, -1, -1, -1}},
    {"axes", "TEXT", nullptr, {-1, 17, -1, 25, 17, 25, -1, -1}},
    {"totalweight", "TEXT", nullptr, {-1, 18, 23, 26, 18, -1, -1, -1}},
    {"cargo", "TEXT", nullptr, {-1, 19, -1, -1, 19, -1, -1, -1}},
    {"IsVB", "BOOLEAN", "0", {-1, 21, 25, 28, 21, 27, 23, 24}},
    {"HasEBS", "BOOLEAN", "0", {-1, 24, -1, 38, 24, 35, -1, -1}},
    {"HasCrane", "BOOLEAN", "0", {-1, 25, -1, 42, -1, -1, -1, -1}},
    {"HasLiftgate", "BOOLEAN", "0", {-1, 26, -1, 43, -1, -1, -1, -1}},
    {"HasSuspension", "BOOLEAN", "0", {-1, 27, -1, -1, 25, -1, -1, -1}},
    {"HasDiscBrake", "BOOLEAN", "0", {-1, 28, -1, -1, 26, -1, -1, -1}},
    {"IsCommunalCar", "BOOLEAN", "0", {-1, -1, 28, 31, -1, -1, -1, -1}},
    {"HasHitch", "BOOLEAN", "0", {-1, -1, 33, 36, -1, -1, 31, -1}},
    {"HasAuxiliaryHeating", "BOOLEAN", "0", {-1, -1, 34, 37, -1, 34, 34, -1}},
    {"HasSlidingDoor", "BOOLEAN", "0", {-1, -1, 35, -1, -1, -1, -1, -1}},
    {"HasDivider", "BOOLEAN", "0", {-1, -1, 36, -1, -1, -1, -1, -1}},
    {"HasCentralLocking", "BOOLEAN", "0", {-1, -1, 37, -1, -1, -1, -1, -1}},
    {"drivingcab", "TEXT", nullptr, {-1, -1, -1, 23, -1, 24, -1, -1}},
    {"HasHydraulics", "BOOLEAN", "0", {-1, -1, -1, 39, -1, 36, -1, -1}},
    {"HasIntarder", "BOOLEAN", "0", {-1, -1, -1, 40, -1, 37, -1, -1}},
    {"HasCompressor", "BOOLEAN", "0", {-1, -1, -1, 41, -1, 38, -1, -1}},
    {"HasRetarder", "BOOLEAN", "0", {-1, -1, -1, 44, -1, 39, -1, -1}},
    {"HasFullCasing", "BOOLEAN", "0", {-1, -1, -1, -1, -1, 40, -1, -1}},
    {"HasParticleFilter", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, 32, -1}},
    {"HasSeatHeating", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, 33, -1}},
    {"HasTempomat", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, 35, -1}},
    {"HasCentralLock", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, 36, -1}},
    {"HasTV", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, 37, -1}},
    {"CA", "TEXT", nullptr, {-1, -1, -1, -1, -1, -1, -1, 22}},
    {"HasCatalyzer", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, -1, 27}},
    {"HasKickstarter", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, -1, 28}},
    {"HasElectricstarter", "BOOLEAN", "0", {-1, -1, -1, -1, -1, -1, -1, 29}},
};

// Type is filled in for readers of the definition; Definition() writes its own fixed text as soon
// as PrimaryKey is set.
TColumnDef IdColumn() {
  TColumnDef C;
  C.Name = QStringLiteral("id");
  C.Type = QStringLiteral("INTEGER");
  C.PrimaryKey = true;
  return C;
}

// Collects the rows present for the type first, since the number of slots must be known before
// columns can be placed by position. For the first search table 52 rows are present, giving 53
// slots: id at 0 and the others at 1 to 52. N is deduced from the array, so adding a row needs no
// count changed here. ATypeIndex must be from 0 to SearchableEntryTypeCount - 1.
template <size_t N>
TTableDef BuildTable(const QString& AName, const TColumnRow (&ARows)[N], int ATypeIndex) {
  TTableDef T;
  T.Name = AName;
  std::vector<const TColumnRow*> Present;
  for (const TColumnRow& R : ARows)
    if (R.Pos[size_t(ATypeIndex)] >= 0) Present.push_back(&R);
  // One slot more than the rows present, for the id column.
  T.Columns.resize(Present.size() + 1);
  T.Columns[0] = IdColumn();
  for (const TColumnRow* R : Present) {
    const size_t P = size_t(R->Pos[size_t(ATypeIndex)]);
    // Checks the matrix: each position must lie inside the table and its slot must still be free.
    // As there are exactly as many rows as free slots, passing this for each row also proves that
    // no slot stays empty. Q_ASSERT does nothing in a release build, so run a debug build after
    // changing positions.
    Q_ASSERT(P >= 1 && P < T.Columns.size() && T.Columns[P].Name.isEmpty());
    T.Columns[P] = TColumnDef{QString::fromLatin1(R->Name), QString::fromLatin1(R->Type),
                              R->Default ? QString::fromLatin1(R->Default) : QString(), false};
  }
  return T;
}

// Does not depend on the vehicle type, so it is written out directly instead of coming from a
// matrix. The order of the list is the column order.
TTableDef MessagesTable() {
  TTableDef T;
  T.Name = QStringLiteral("messages");
  T.Columns = {IdColumn(),
               {QStringLiteral("msgid"), QStringLiteral("TEXT"), QString(), false},
               {QStringLiteral("msgdate"), QStringLiteral("DATE"), QStringLiteral("CURRENT_DATE"), false},
               {QStringLiteral("subject"), QStringLiteral("TEXT"), QString(), false},
               {QStringLiteral("message"), QStringLiteral("TEXT"), QString(), false}};
  return T;
}

std::vector<TTableDef> BuildTables() {
  std::vector<TTableDef> L;
  L.push_back(BuildTable(DataTableName(sePKW), DataColumns, 0));
  L.push_back(MessagesTable());
  for (int I = 0; I < SearchableEntryTypeCount; ++I)
    L.push_back(BuildTable(SearchTableName(SearchableEntryTypes[I]), SearchColumns, I));
  for (int I = 1; I < SearchableEntryTypeCount; ++I)
    L.push_back(BuildTable(DataTableName(SearchableEntryTypes[I]), DataColumns, I));
  return L;
}

// Each name listed here also has a matrix row for its table, from which the type and default can
// be looked up; a new entry needs both. The order within a table matters, as it becomes the column
// order in an upgraded file. SQLite refuses to add a column with a CURRENT_DATE default to a table
// that holds rows, so columns like "date" and "lastupdate" could not be added this way.
std::vector<TUpgradeEntry> BuildUpgradeList() {
  std::vector<TUpgradeEntry> L;
  auto Add = [&L](const QString& ATable, std::initializer_list<const char*> AColumns) {
    for (const char* C : AColumns) L.push_back({ATable, QString::fromLatin1(C)});
  };
  Add(DataTableName(sePKW), {"lat", "lon", "distance", "seid", "comments", "commentflags", "haschanged",
                             "pricehistory", "cmtreminder", "country", "emissionclass", "doors", "cubiccapacity"});
  // Starts at 1 because the first table has its own, longer list above, with three columns more
  // than these ten.
  for (int I = 1; I < SearchableEntryTypeCount; ++I)
    Add(DataTableName(SearchableEntryTypes[I]), {"lat", "lon", "distance", "seid", "comments", "commentflags",
                                                 "haschanged", "pricehistory", "cmtreminder", "country"});
  Add(SearchTableName(sePKW), {"HasAllWheel", "IsHA", "DoEMailNotify", "DoHighlightVehicles", "HighlightColor",
                               "Country", "EmissionClass", "HasSportPackage", "DoAppNotify", "ClimateType"});
  for (int I = 1; I < SearchableEntryTypeCount; ++I)
    Add(SearchTableName(SearchableEntryTypes[I]),
        {"DoEMailNotify", "DoHighlightVehicles", "HighlightColor", "Country", "DoAppNotify"});
  // The trailer's axle count, stored since the trailer mask offers it.
  Add(SearchTableName(seTumbril), {"axes"});
  return L;
}

// Quotes inside the name are not doubled, so the name must not contain any.
QString Quoted(const QString& AIdentifier) {
  return QLatin1Char('"') + AIdentifier + QLatin1Char('"');
}

}  // namespace

// The key column ignores Type and Default. Others are put together from their parts:
// "HighlightColor" becomes "HighlightColor" INTEGER DEFAULT 10996977, while "name", having no
// default, is just "name" TEXT.
QString TColumnDef::Definition() const {
  if (PrimaryKey) return Quoted(Name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
  QString S = Quoted(Name) + QLatin1Char(' ') + Type;
  if (!Default.isEmpty()) S += QStringLiteral(" DEFAULT ") + Default;
  return S;
}

// Ignores case as SQLite does for column names, so a name read from a file matches however it is
// spelled there. The pointer leads into Columns and is valid only as long as that vector is
// neither changed nor destroyed.
const TColumnDef* TTableDef::Column(const QString& AName) const {
  for (const TColumnDef& C : Columns)
    if (C.Name.compare(AName, Qt::CaseInsensitive) == 0) return &C;
  return nullptr;
}

QStringList TTableDef::ColumnNames() const {
  QStringList L;
  for (const TColumnDef& C : Columns) L << C.Name;
  return L;
}

// Cuts the length of the car table's name off the front of the type's own table name:
// "ktvdata_tumbril" without the 7 characters of "ktvdata" leaves "_tumbril". This works only while
// each vehicle table's name begins with the car table's name. For cars nothing is left, so an
// empty result does not tell cars from a type without tables.
QString TableSuffix(TSearchEntryType AType) {
  const TVehicleTypeInfo* Info = FindVehicleTypeInfo(AType);
  return Info ? QString::fromLatin1(Info->DataTable).mid(int(std::strlen(VehicleTypeInfos[sePKW].DataTable)))
              : QString();
}

// An empty name stands for a type without tables, so check for it before building a statement.
QString SearchTableName(TSearchEntryType AType) {
  const TVehicleTypeInfo* Info = FindVehicleTypeInfo(AType);
  return Info ? QString::fromLatin1(Info->SearchTable) : QString();
}

QString DataTableName(TSearchEntryType AType) {
  const TVehicleTypeInfo* Info = FindVehicleTypeInfo(AType);
  return Info ? QString::fromLatin1(Info->DataTable) : QString();
}

// Built on the first call, which C++ makes thread-safe, and constant afterwards. Pointers obtained
// from FindTable, and from Column on such a table, therefore stay valid until static objects are
// destroyed at program end.
const std::vector<TTableDef>& Tables() {
  static const std::vector<TTableDef> L = BuildTables();
  return L;
}

const TTableDef* FindTable(const QString& AName) {
  for (const TTableDef& T : Tables())
    if (T.Name.compare(AName, Qt::CaseInsensitive) == 0) return &T;
  return nullptr;
}

// Leaves out "messages" and puts the first search table second, so its order is not that of
// Tables() and the two lists cannot be walked side by side.
QStringList RequiredTableNames() {
  QStringList L = {DataTableName(sePKW), SearchTableName(sePKW)};
  for (int I = 1; I < SearchableEntryTypeCount; ++I) L << SearchTableName(SearchableEntryTypes[I]);
  for (int I = 1; I < SearchableEntryTypeCount; ++I) L << DataTableName(SearchableEntryTypes[I]);
  return L;
}

// The order of Columns becomes the column order of the new table. IF NOT EXISTS leaves an existing
// table as it is, even when columns are missing from it; those are what the upgrade list is for.
QString CreateTableSQL(const TTableDef& ATable) {
  QStringList Defs;
  for (const TColumnDef& C : ATable.Columns) Defs << C.Definition();
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + Quoted(ATable.Name) + QStringLiteral(" (") +
         Defs.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Index names share one namespace across an SQLite database, so the table name is part of each to
// keep the vehicle tables' indexes apart.
QString IntIDIndexName(const QString& ADataTable) {
  return QStringLiteral("ix_") + ADataTable + QStringLiteral("_intid");
}

// IF NOT EXISTS compares the name only. If the indexed columns ever change, the name must change
// too, or existing files keep the old index.
QString CreateIntIDIndexSQL(const QString& ADataTable) {
  return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + Quoted(IntIDIndexName(ADataTable)) + QStringLiteral(" ON ") +
         Quoted(ADataTable) + QStringLiteral(" (\"IntID\")");
}

QString ParkingIndexName(const QString& ADataTable) {
  return QStringLiteral("ix_") + ADataTable + QStringLiteral("_parked");
}

// SQLite uses a partial index only for queries whose own WHERE implies this condition, so the
// condition here and the one in the parking list query must be changed together. "IsParked" is
// declared BOOLEAN, which has numeric affinity in SQLite; the text '1' is therefore compared as a
// number and matches a stored integer 1. As with the other index, a changed definition needs a new
// name to reach existing files.
QString CreateParkingIndexSQL(const QString& ADataTable) {
  return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + Quoted(ParkingIndexName(ADataTable)) + QStringLiteral(" ON ") +
         Quoted(ADataTable) + QStringLiteral(" (\"date\" DESC) WHERE \"IsParked\" = '1'");
}

// Built once like Tables(), and never changed afterwards, so callers may keep the reference.
const std::vector<TUpgradeEntry>& UpgradeList() {
  static const std::vector<TUpgradeEntry> L = BuildUpgradeList();
  return L;
}

}  // namespace DBSchema
