// The trailer search's axle count in the main database: the column every
// file ends its trailer search table with, how rows without a value read,
// and what the trailer filter then makes of them.

#include "FilterTestLookup.h"

#include "engine/KTV.Data.Filter.Types.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Schema.h"
#include "core/KTV.Defines.Searches.Tumbril.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TColumnInfo {
  int Cid = -1;
  QString Name;
  QString Type;
  bool NotNull = true;
  bool HasDefault = true;
};

std::vector<TColumnInfo> TableInfo(TLiteDB& ADB, const QString& ATable) {
  std::vector<TColumnInfo> L;
  TResultSet R;
  EXPECT_TRUE(ADB.GetResult(QStringLiteral("SELECT * FROM pragma_table_info(?) ORDER BY cid"), R, {ATable}));
  for (; !R.Eof(); R.Next())
    L.push_back({int(R.FieldAsInteger(QStringLiteral("cid"))), R.FieldAsString(QStringLiteral("name")),
                 R.FieldAsString(QStringLiteral("type")), R.FieldAsInteger(QStringLiteral("notnull")) != 0,
                 !R.FieldIsNull(QStringLiteral("dflt_value"))});
  return L;
}

QStringList Names(const std::vector<TColumnInfo>& AColumns) {
  QStringList L;
  for (const TColumnInfo& C : AColumns) L << C.Name;
  return L;
}

const QString Table = QStringLiteral("ktvsearches_tumbril");

class TrailerAxes : public TTempHomeTest {
protected:
  // A trailer search table as files had it before any upgrade: the fresh
  // layout without the columns of the upgrade list.
  static void WriteOldTrailerTable() {
    QStringList Appended;
    for (const DBSchema::TUpgradeEntry& U : DBSchema::UpgradeList())
      if (U.Table == Table) Appended << U.Column;
    ASSERT_EQ(Appended, (QStringList{"DoEMailNotify", "DoHighlightVehicles", "HighlightColor", "Country",
                                     "DoAppNotify", "axes"}));
    DBSchema::TTableDef Old = *DBSchema::FindTable(Table);
    std::erase_if(Old.Columns, [&](const DBSchema::TColumnDef& C) { return Appended.contains(C.Name); });
    TLiteDB DB(GetKTVDBFilePath(), QStringLiteral("CreateUTF16"));
    ASSERT_EQ(DB.Exec(DBSchema::CreateTableSQL(Old)), 0) << DB.LastError().toStdString();
    // A search stored then: every criterion open, as the trailer mask saves an untouched one.
    ASSERT_EQ(DB.Exec(QStringLiteral("INSERT INTO ktvsearches_tumbril (name, carlabel, model, category, costsfrom, "
                                     "coststo, constructionyearfrom, constructionyearto, totalweightfrom, "
                                     "totalweightto, offeror, CrashCars, TextSearch, PostalRadius, PostalCode, "
                                     "IsActive) VALUES ('Alt', 'Alle', '', 'Beliebig', 'beliebig', 'beliebig', "
                                     "'beliebig', 'beliebig', 'beliebig', 'beliebig', 0, 0, '', 'beliebig', '', 1)")),
              1)
        << DB.LastError().toStdString();
  }

  static std::vector<std::unique_ptr<TTumbrilSearchEntry>> Searches(TDBHandling& H) {
    _TObjectlist<TTumbrilSearchEntry> L;
    EXPECT_TRUE(H.GetSearchEntries(L, false));
    std::vector<std::unique_ptr<TTumbrilSearchEntry>> R;
    while (L.Count() > 0) R.emplace_back(L.Extract(0));
    return R;
  }

  // Whether the trailer filter lets an ad with that many axles through the search.
  bool Matches(const TTumbrilSearchEntry& ASearch, const char* AAxes) {
    _TObjectlist<TTumbrilSearchEntry> Entries;
    auto* Copy = new TTumbrilSearchEntry;
    Copy->Assign(const_cast<TTumbrilSearchEntry*>(&ASearch));
    Entries.Add(Copy);
    const nlohmann::json Item{{"platform", "1"},   {"manufacturer", "Humbaur"}, {"carlabel", "Humbaur HTK 3000"},
                              {"countrycode", "DE"}, {"price", "4500"},        {"axes", AAxes}};
    TFilterOutputs Out;
    return ValidWithFilterTumbril(Item, TSEMarketplaces{mpMobile}, Entries, Lookup.Handling(), Out);
  }

  TFilterTestLookup Lookup;
};

TEST_F(TrailerAxes, AFreshFileEndsTheTrailerSearchesWithAxes) {
  TDBHandling H(true);
  ASSERT_TRUE(H.Connected());
  const auto Cols = TableInfo(*H.DB, Table);
  ASSERT_EQ(Cols.size(), 30u);
  EXPECT_EQ(Cols.back().Cid, 29);
  EXPECT_EQ(Cols.back().Name, u"axes");
  EXPECT_EQ(Cols.back().Type, u"TEXT");
  EXPECT_FALSE(Cols.back().NotNull);
  EXPECT_FALSE(Cols.back().HasDefault);
  EXPECT_EQ(Cols[28].Name, u"HighlightColor");
  // No other search table gains or moves a column: the van, truck and
  // semi-tractor tables had theirs, the semi-trailer has none.
  for (const TSearchEntryType T : {seTruckSmall, seTruckBig, seTrailer, seTractor}) {
    const QString Name = DBSchema::SearchTableName(T);
    const auto Other = TableInfo(*H.DB, Name);
    EXPECT_EQ(Names(Other), DBSchema::FindTable(Name)->ColumnNames()) << Name.toStdString();
    EXPECT_EQ(Names(Other).count(QStringLiteral("axes")), T == seTrailer ? 0 : 1) << Name.toStdString();
  }
}

TEST_F(TrailerAxes, AnOldFileGetsAxesAppendedOnceAndItsSearchesReadBeliebig) {
  WriteOldTrailerTable();
  {
    TDBHandling H(true);
    ASSERT_TRUE(H.Connected());
    const QStringList Got = Names(TableInfo(*H.DB, Table));
    ASSERT_GE(Got.size(), 2);
    EXPECT_EQ(Got.mid(Got.size() - 2), (QStringList{"DoAppNotify", "axes"}));
    EXPECT_EQ(Got.count(QStringLiteral("axes")), 1);
    TResultSet R;
    ASSERT_TRUE(H.DB->GetResult(QStringLiteral("SELECT typeof(axes) FROM ktvsearches_tumbril"), R));
    EXPECT_EQ(R.FieldAsString(0), u"null");
  }
  // The second start sees the column (on any table, filled or not) and adds nothing.
  TDBHandling Again(true);
  ASSERT_TRUE(Again.Connected());
  EXPECT_EQ(Names(TableInfo(*Again.DB, Table)).count(QStringLiteral("axes")), 1);
  const auto Read = Searches(Again);
  ASSERT_EQ(Read.size(), 1u);
  EXPECT_EQ(Read[0]->StoredName(), u"Alt");
  EXPECT_EQ(Read[0]->Axes, u"beliebig");
}

TEST_F(TrailerAxes, ASearchWithoutAxlesMatchesAdsWhateverTheirAxles) {
  WriteOldTrailerTable();
  TDBHandling H(true);
  ASSERT_TRUE(H.Connected());
  const auto Read = Searches(H);
  ASSERT_EQ(Read.size(), 1u);
  for (const char* Axes : {"1", "2", "3", "4"}) EXPECT_TRUE(Matches(*Read[0], Axes)) << Axes;

  // An empty text written later reads alike; a stored count is matched as such.
  ASSERT_GE(H.DB->Exec(QStringLiteral("UPDATE ktvsearches_tumbril SET axes = ''")), 0);
  EXPECT_EQ(Searches(H)[0]->Axes, u"beliebig");
  auto Two = std::move(Searches(H)[0]);
  Two->Axes = QStringLiteral("2");
  ASSERT_TRUE(H.UpdateSearchEntry(*Two));
  const auto Stored = Searches(H);
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(Stored[0]->Axes, u"2");
  EXPECT_TRUE(Matches(*Stored[0], "2"));
  EXPECT_FALSE(Matches(*Stored[0], "3"));
}

}  // namespace
