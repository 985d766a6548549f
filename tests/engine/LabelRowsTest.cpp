// Every row of the built-in label tables against an independent copy kept in
// data/label-rows.tsv (table, key, value per line, tab-separated; "#" starts
// a comment line). A row changed, dropped, added or moved in the tables shows
// as the first difference of its table.

#include "engine/KTV.Data.Convert.h"
#include "engine/KTV.Data.Searches.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace {

struct TCopyRow {
  int Line;  // 1-based line of the file
  QString Key;
  QString Value;
};

struct TCopyTable {
  QString Name;
  std::vector<TCopyRow> Rows;
};

// The tables of the file in their order; rows of one table stand together.
std::vector<TCopyTable> ReadCopy() {
  std::vector<TCopyTable> Tables;
  QFile F(QStringLiteral(VARNOK_TEST_DATA_DIR "/label-rows.tsv"));
  // Reports the failure and returns no tables, so the callers go on and report every table as
  // missing too.
  if (!F.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot open " << F.fileName().toStdString();
    return Tables;
  }
  const QString Text = QString::fromUtf8(F.readAll());
  const QStringList Lines = Text.split(QLatin1Char('\n'));
  for (int I = 0; I < Lines.size(); ++I) {
    const QString& Line = Lines[I];
    // Also skips the empty piece that split leaves after the final line break.
    if (Line.isEmpty() || Line.startsWith(QLatin1Char('#'))) continue;
    // Split keeps empty fields, so a row with an empty value still counts three, provided both
    // tabs are there.
    const QStringList Fields = Line.split(QLatin1Char('\t'));
    if (Fields.size() != 3) {
      ADD_FAILURE() << "line " << I + 1 << " has " << Fields.size() << " fields: " << Line.toStdString();
      // A malformed line is reported and left out, and the rest is still read, so one run shows
      // all such lines.
      continue;
    }
    // A table starts where the name in the first column changes. If that name was seen before, its
    // rows stand apart: the sequence A, B, A is reported and gives three entries, of which
    // FindTable returns the first A.
    if (Tables.empty() || Tables.back().Name != Fields[0]) {
      for (const TCopyTable& T : Tables)
        if (T.Name == Fields[0]) ADD_FAILURE() << "line " << I + 1 << ": rows of " << T.Name.toStdString() << " apart";
      Tables.push_back({Fields[0], {}});
    }
    Tables.back().Rows.push_back({I + 1, Fields[1], Fields[2]});
  }
  return Tables;
}

// The pointer leads into ATables, so it holds only while that vector lives and is not changed. A
// name that is not there gives nullptr, which ExpectSameRows reports.
const TCopyTable* FindTable(const std::vector<TCopyTable>& ATables, const char* AName) {
  for (const TCopyTable& T : ATables)
    if (T.Name == QLatin1String(AName)) return &T;
  return nullptr;
}

std::string Quoted(const QString& S) {
  // Built from the quoted QString: "\"" + std::string trips GCC 12's
  // -Wrestrict on the inlined insert (a false alarm).
  return QStringLiteral("\"%1\"").arg(S).toStdString();
}

// Compares a built table with its copy; reports the first difference.
void ExpectSameRows(const char* AName, const TLabelDictionary& ATable, const TCopyTable* ACopy) {
  if (ACopy == nullptr) {
    ADD_FAILURE() << AName << ": no rows in label-rows.tsv";
    return;
  }
  const auto& Rows = ATable.Rows();
  // The common part is compared first. A row dropped in the middle therefore shows where it was,
  // since the following rows have moved up: with row 2 of 6 gone, row 2 already differs. The
  // lengths matter only when this part is equal.
  const size_t N = std::min(Rows.size(), ACopy->Rows.size());
  for (size_t I = 0; I < N; ++I) {
    const TCopyRow& C = ACopy->Rows[I];
    if (Rows[I].first != C.Key || Rows[I].second != C.Value) {
      ADD_FAILURE() << AName << " row " << I << " differs from label-rows.tsv line " << C.Line << ": table has "
                    << Quoted(Rows[I].first) << " = " << Quoted(Rows[I].second) << ", copy has " << Quoted(C.Key)
                    << " = " << Quoted(C.Value);
      // Stops at the first difference, as one shifted row would make nearly all rows after it
      // differ as well.
      return;
    }
  }
  // N is the shorter length, so Rows[N] exists only on the longer side and is its first surplus
  // row. With 5 rows against 6 in the copy, N is 5 and the copy's row 5 is named as missing. Equal
  // lengths report nothing.
  if (Rows.size() > N)
    ADD_FAILURE() << AName << " has " << Rows.size() << " rows, the copy " << N << "; first extra row "
                  << Quoted(Rows[N].first) << " = " << Quoted(Rows[N].second);
  else if (ACopy->Rows.size() > N)
    ADD_FAILURE() << AName << " has " << N << " rows, the copy " << ACopy->Rows.size() << "; first missing row (line "
                  << ACopy->Rows[N].Line << ") " << Quoted(ACopy->Rows[N].Key) << " = " << Quoted(ACopy->Rows[N].Value);
}

struct TLabelName {
  const char* Name;
  TLabelTable Table;
};
// The names must equal the first column of the file, and the order must follow the enumeration;
// CopyHoldsEveryTableInOrder checks both.
const TLabelName LabelTables[] = {
    {"Countries", TLabelTable::Countries},
    {"Colors", TLabelTable::Colors},
    {"Fuels", TLabelTable::Fuels},
    {"CTypes", TLabelTable::CTypes},
    {"ModelsPKW", TLabelTable::ModelsPKW},
    {"BuildsPKW", TLabelTable::BuildsPKW},
    {"BuildsTumbril", TLabelTable::BuildsTumbril},
    {"BuildsTruckSmall", TLabelTable::BuildsTruckSmall},
    {"BuildsTruckBig", TLabelTable::BuildsTruckBig},
    {"BuildsTrailer", TLabelTable::BuildsTrailer},
    {"BuildsTractor", TLabelTable::BuildsTractor},
    {"BuildsCamper", TLabelTable::BuildsCamper},
    {"BuildsBike", TLabelTable::BuildsBike},
};

struct TConvertName {
  const char* Name;
  TConvertTable Table;
};
// The prefix keeps these names apart from the list above, because both sets share one file and
// both have a Fuels and a Colors.
const TConvertName ConvertTables[] = {
    {"ConvFuels", TConvertTable::Fuels},
    {"ConvColors", TConvertTable::Colors},
    {"ConvBodyTypePKW", TConvertTable::BodyTypePKW},
    {"ConvBodyTypeTruckSmall", TConvertTable::BodyTypeTruckSmall},
    {"ConvBodyTypeTruckBig", TConvertTable::BodyTypeTruckBig},
    {"ConvBodyTypeTractor", TConvertTable::BodyTypeTractor},
};

}  // namespace

// The copy names every table once, in the order of the two enumerations.
TEST(LabelRows, CopyHoldsEveryTableInOrder) {
  // If a table is added and the count grows, the build stops until the list here has it too.
  static_assert(std::size(LabelTables) == LabelTableCount);
  static_assert(std::size(ConvertTables) == ConvertTableCount);
  const std::vector<TCopyTable> Copy = ReadCopy();
  std::vector<std::string> Expected;
  // The label tables come first in the file, then the conversion tables. A table that is split up
  // or unknown makes Names longer than Expected and fails the comparison.
  for (const TLabelName& T : LabelTables) Expected.push_back(T.Name);
  for (const TConvertName& T : ConvertTables) Expected.push_back(T.Name);
  std::vector<std::string> Names;
  for (const TCopyTable& T : Copy) Names.push_back(T.Name.toStdString());
  EXPECT_EQ(Names, Expected);
  // Each entry must stand at the position of its enumeration value. Together with the fixed count
  // this rules out a table listed twice in place of another.
  for (size_t I = 0; I < std::size(LabelTables); ++I)
    EXPECT_EQ(int(LabelTables[I].Table), int(I)) << LabelTables[I].Name;
  for (size_t I = 0; I < std::size(ConvertTables); ++I)
    EXPECT_EQ(int(ConvertTables[I].Table), int(I)) << ConvertTables[I].Name;
}

TEST(LabelRows, LabelTablesMatchTheCopy) {
  // Has to outlive the loop, since FindTable hands out pointers into it.
  const std::vector<TCopyTable> Copy = ReadCopy();
  TISearchesHandling H;
  // Each table is compared on its own, so a difference in one does not hide those in the next.
  for (const TLabelName& T : LabelTables) ExpectSameRows(T.Name, H.Table(T.Table), FindTable(Copy, T.Name));
}

TEST(LabelRows, ConvertTablesMatchTheCopy) {
  const std::vector<TCopyTable> Copy = ReadCopy();
  TIConvertHandling H;
  // Runs the same comparison on the tables of the other class, which come from its own Table() and
  // are listed under the Conv names.
  for (const TConvertName& T : ConvertTables) ExpectSameRows(T.Name, H.Table(T.Table), FindTable(Copy, T.Name));
}
