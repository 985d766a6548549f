// The streaming row reader against the fully read result: the parked rows of
// every vehicle type give the same records, field by field and in the same
// order, on a fresh and on an upgraded file, also for raw values that only
// the conversions of the access layer turn into fields.

#include "storage/KTV.Database.SearchRows.h"
#include "storage/KTV.Database.VehicleRows.h"
#include "core/KTV.Paths.h"
#include "MainDbTestSupport.h"
#include "VehicleRowsTestSupport.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

using namespace VehicleTest;

namespace {

const TDateTime Pinned = EncodeDateTime(2024, 5, 10, 12, 0, 0);

// Every field of a record as "name=value" lines.
QStringList Fields(TDataEntry& E) {
  QStringList R;
  auto Add = [&](const char* AName, const QString& AValue) { R << QLatin1String(AName) + QLatin1Char('=') + AValue; };
  auto Num = [](double V) { return QString::number(V, 'g', 17); };
  Add("ID", QString::number(E.ID));
  Add("IntID", E.IntID);
  Add("Date", Num(E.Date));
  Add("Marketplace", QString::number(int(E.Marketplace)));
  Add("URL", E.URL());
  Add("Address", E.Address);
  Add("Postalcode", E.Postalcode);
  Add("Country", E.Country);
  Add("City", E.City);
  Add("Telephone", E.Telephone.join(QLatin1Char('|')));
  Add("Fax", E.Fax);
  Add("Description", E.Description);
  Add("Costs", Num(E.Costs));
  Add("CarLabel", E.CarLabel);
  Add("Offeror", QString::number(int(E.Offeror)));
  Add("IsMwSt", QString::number(E.IsMwSt));
  Add("IsVB", QString::number(E.IsVB));
  Add("LastUpdate", Num(E.LastUpdate));
  Add("IsParked", QString::number(E.IsParked));
  Add("IsDeleted", QString::number(E.IsDeleted));
  Add("PicURL", E.PicURL);
  Add("Lat", Num(E.Lat));
  Add("Lon", Num(E.Lon));
  Add("Distance", QString::number(E.Distance));
  Add("SEID", QString::number(E.SEID));
  Add("Comments", E.Comments.join(QLatin1Char('|')));
  Add("CommentFlags", QString::number(E.CommentFlags));
  Add("HasChanged", QString::number(E.HasChanged));
  Add("PriceHistory", E.PriceHistory.AsStr());
  Add("CommentReminder", E.CommentReminder.AsStr());
  Add("Picture", QString::fromLatin1(E.Picture()->Bytes().toHex()));
  for (const TDataFieldDesc& F : E.FieldDescs())
    std::visit(
        [&](auto M) {
          using TV = std::decay_t<decltype(E.*M)>;
          if constexpr (std::is_same_v<TV, QString>) Add(F.Name, E.*M);
          if constexpr (std::is_same_v<TV, bool>) Add(F.Name, QString::number(E.*M));
          if constexpr (std::is_same_v<TV, qint32>) Add(F.Name, QString::number(E.*M));
          if constexpr (std::is_same_v<TV, double>) Add(F.Name, Num(E.*M));
        },
        F.Member);
  return R;
}

class RowReader : public TTempHomeTest {
protected:
  void TearDown() override {
    H.reset();
    TTempHomeTest::TearDown();
  }
  void Open(bool AUpgraded) {
    H.reset();
    QFile::remove(GetKTVDBFilePath());
    if (AUpgraded) {
      const MainDbTest::TLayout Old = MainDbTest::OldLayout();
      TLiteDB DB(GetKTVDBFilePath(), QStringLiteral("CreateUTF16"));
      for (const QString& T : Old.keys())
        ASSERT_EQ(DB.Exec(MainDbTest::CreateStatement(T, Old.value(T))), 0) << DB.LastError().toStdString();
    }
    H = std::make_unique<TDBHandling>(true, TDBContext{nullptr, [] { return Pinned; }});
    ASSERT_TRUE(H->Connected());
  }
  void Exec(const QString& ASQL, const TSQLParams& AParams = {}) {
    ASSERT_GE(H->DB->Exec(ASQL, AParams), 0) << H->DB->LastError().toStdString();
  }

  // Three parked rows of the type: a full record, one with raw values the
  // conversions must handle (NULLs, "Wahr", numbers in text columns, a zero
  // update date, a picture), and one of another search id.
  void WriteRows(const TAdClass& A) {
    const QString Table = DBSchema::DataTableName(A.Type);
    for (int I = 0; I < 3; ++I) {
      std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
      FillAd(*E);
      E->IntID = QStringLiteral("ad-%1").arg(I);
      E->Date = AdDate + I / 24.0;
      E->SEID = I == 2 ? 9 : 5;
      int Id = 0;
      ASSERT_TRUE(Add(*H, *E, Id));
      E->ID = Id;
      ASSERT_TRUE(Update(*H, *E, false));
      ASSERT_TRUE(UpdateComment(*H, *E));
      ASSERT_TRUE(H->SetParkingStatus(Id, true, A.Type));
      if (I != 1) continue;
      Exec(QStringLiteral("UPDATE \"%1\" SET costs = NULL, marketplace = 100, offeror = 7, lastupdate = NULL, "
                          "telephone = ?, lat = '48,75', lon = 11, distance = 'x', IsMwSt = 'Wahr', IsParked = 1, "
                          "picture = ?, description = NULL WHERE id = ?")
               .arg(Table),
           {QStringLiteral("1\r\n2\n3"), TSQLParam::Blob(QByteArray("\x89PNG\0\1", 6)), Id});
      for (const char* C : A.Own) {
        const QString Col = QString::fromLatin1(C);
        if (Col.startsWith(QLatin1String("Is")) || Col.startsWith(QLatin1String("Has")))
          Exec(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE id = ?").arg(Table, Col), {QStringLiteral("Wahr"), Id});
        else
          Exec(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE id = ?").arg(Table, Col), {1234, Id});
      }
    }
  }

  // The parked rows as the fully read result gives them to the reader.
  std::vector<std::unique_ptr<TDataEntry>> ReadThroughResultSet(TSearchEntryType AType, const QString& AWhere,
                                                                const TSQLParams& AParams) {
    std::vector<std::unique_ptr<TDataEntry>> R;
    const VehicleRows::TVehicleTable* Table = VehicleRows::Table(AType);
    TResultSet S;
    EXPECT_TRUE(H->DB->GetResult(QStringLiteral("SELECT * FROM \"%1\" WHERE \"IsParked\" = ?%2 ORDER BY \"date\" DESC")
                                     .arg(Table->Table, AWhere),
                                 S, AParams));
    const std::vector<int> Idx = VehicleRows::ColumnIndexes(*Table, VehicleRows::roParkingList, S);
    for (S.First(); !S.Eof(); S.Next()) {
      R.push_back(NewDataEntry(AType));
      VehicleRows::ReadRow(*Table, VehicleRows::roParkingList, S, *R.back(), Idx, Pinned);
    }
    return R;
  }

  std::unique_ptr<TDBHandling> H;
};

TEST_F(RowReader, ParkedRowsEqualTheFullyReadResultOnFreshAndUpgradedFiles) {
  for (const bool Upgraded : {false, true}) {
    SCOPED_TRACE(Upgraded ? "upgraded file" : "fresh file");
    Open(Upgraded);
    for (const TAdClass& A : AdClasses()) {
      SCOPED_TRACE(A.Name);
      WriteRows(A);
      struct TCase {
        int SEID;
        QString From, To, Where;
        TSQLParams Params;
      } Cases[] = {
          {-1, QString(), QStringLiteral("0"), QString(), {QStringLiteral("1")}},
          {5, QString(), QStringLiteral("0"), QStringLiteral(" AND seid = ?"), {QStringLiteral("1"), 5}},
      };
      for (const TCase& C : Cases) {
        _TObjectlist<TDataEntry> New;
        ASSERT_TRUE(H->GetParkingEntriesOf(A.Type, New, C.SEID, C.From, C.To));
        std::vector<std::unique_ptr<TDataEntry>> Old = ReadThroughResultSet(A.Type, C.Where, C.Params);
        ASSERT_EQ(New.Count(), int(Old.size()));
        ASSERT_EQ(New.Count(), C.SEID == -1 ? 3 : 2);
        for (int I = 0; I < New.Count(); ++I) {
          SCOPED_TRACE(I);
          EXPECT_EQ(Fields(*New.Items(I)), Fields(*Old[size_t(I)]));
        }
        // Newest first, and the raw row really went through the conversions.
        EXPECT_EQ(New.Items(0)->IntID, C.SEID == -1 ? QStringLiteral("ad-2") : QStringLiteral("ad-1"));
        TDataEntry* Raw = New.Items(C.SEID == -1 ? 1 : 0);
        EXPECT_EQ(Raw->Telephone, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        EXPECT_EQ(Raw->Costs, 0.0);
        EXPECT_EQ(Raw->Offeror, ofAll);
        EXPECT_TRUE(Raw->IsMwSt);
        EXPECT_EQ(Raw->LastUpdate, Pinned - 1.0);
      }
    }
  }
}

// Parked rows of equal dates keep the order they were stored in (lowest id
// first), whichever query form reads them: the whole list, one search id,
// and windows of LIMIT/OFFSET whose edges fall inside a run of equal dates.
// Rows without a date come last; unparked rows never show.
TEST_F(RowReader, EqualDatesKeepTheStoredOrder) {
  // Stored date texts by row (null: no date), ids in insertion order.
  const char* const Dates[] = {"2024-03-15 10:00:00", "2024-03-16 09:00:00", "2024-03-15 10:00:00", nullptr,
                               "2024-03-16 09:00:00", "2024-03-15", "2024-03-15 10:00:00", "2024-03-16 09:00:00",
                               nullptr, "2024-03-15 10:00:00", "2024-03-16 09:00:00", "2024-03-15"};
  constexpr int Rows = int(std::size(Dates));
  const auto Parked = [](int I) { return I % 5 != 3; };
  const auto SEID = [](int I) { return I % 3 == 0 ? 9 : 5; };
  for (const bool Upgraded : {false, true}) {
    SCOPED_TRACE(Upgraded ? "upgraded file" : "fresh file");
    Open(Upgraded);
    for (const TAdClass& A : AdClasses()) {
      SCOPED_TRACE(A.Name);
      const QString Table = DBSchema::DataTableName(A.Type);
      struct TRow {
        int Id;
        const char* Date;
        int SEID;
        QString IntID;
      };
      std::vector<TRow> Stored;
      for (int I = 0; I < Rows; ++I) {
        std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
        FillAd(*E);
        E->IntID = QStringLiteral("tie-%1").arg(I);
        E->SEID = SEID(I);
        int Id = 0;
        ASSERT_TRUE(Add(*H, *E, Id));
        Exec(QStringLiteral("UPDATE \"%1\" SET \"date\" = ?, \"IsParked\" = ? WHERE id = ?").arg(Table),
             {Dates[I] ? TSQLParam(QString::fromLatin1(Dates[I])) : TSQLParam(), Parked(I) ? 1 : 0, Id});
        if (Parked(I)) Stored.push_back({Id, Dates[I], SEID(I), E->IntID});
      }
      // Newest date first (no date last), equal dates by id.
      std::stable_sort(Stored.begin(), Stored.end(), [](const TRow& L, const TRow& R) {
        const QString DL = L.Date ? QString::fromLatin1(L.Date) : QString();
        const QString DR = R.Date ? QString::fromLatin1(R.Date) : QString();
        if ((L.Date == nullptr) != (R.Date == nullptr)) return R.Date == nullptr;
        if (DL != DR) return DL > DR;
        return L.Id < R.Id;
      });
      const auto IntIDs = [](const _TObjectlist<TDataEntry>& AList) {
        QStringList R;
        for (int I = 0; I < AList.Count(); ++I) R << AList.Items(I)->IntID;
        return R;
      };
      QStringList All, Five;
      for (const TRow& R : Stored) {
        All << R.IntID;
        if (R.SEID == 5) Five << R.IntID;
      }
      ASSERT_EQ(All.size(), 10);
      {
        _TObjectlist<TDataEntry> L;
        ASSERT_TRUE(H->GetParkingEntriesOf(A.Type, L, -1, QString(), QStringLiteral("0")));
        EXPECT_EQ(IntIDs(L), All);
      }
      {
        _TObjectlist<TDataEntry> L;
        ASSERT_TRUE(H->GetParkingEntriesOf(A.Type, L, 5, QString(), QStringLiteral("0")));
        EXPECT_EQ(IntIDs(L), Five);
      }
      const struct {
        int From, Count;
      } Windows[] = {{0, 3}, {1, 3}, {2, 4}, {4, 2}, {5, 100}, {3, -1}, {0, 0}, {9, 5}, {10, 5}};
      for (const auto& W : Windows) {
        SCOPED_TRACE(QStringLiteral("from %1, count %2").arg(W.From).arg(W.Count).toStdString());
        _TObjectlist<TDataEntry> L;
        ASSERT_TRUE(H->GetParkingEntriesOf(A.Type, L, -1, QString::number(W.From), QString::number(W.Count)));
        EXPECT_EQ(IntIDs(L), All.mid(W.From, W.Count));
      }
    }
  }
}

// The parking list takes the rows whose IsParked compares equal to the text
// "1" bound as a value, whatever the column holds: the number 1 in any
// spelling, not "Wahr", 2, NULL or a blob.
TEST_F(RowReader, ParkedRowsAreThoseOfTheBoundFlag) {
  const struct {
    TSQLParam Value;
    bool Parked;
  } Flags[] = {
      {1, true},
      {0, false},
      {QStringLiteral("1"), true},
      {QStringLiteral("Wahr"), false},
      {1.0, true},
      {QStringLiteral(" 1"), true},
      {QStringLiteral("01"), true},
      {QStringLiteral("1.0"), true},
      {QStringLiteral("+1"), true},
      {2, false},
      {-1, false},
      {TSQLParam(), false},
      {TSQLParam::Blob(QByteArray("1")), false},
      {QStringLiteral("true"), false},
      {QStringLiteral("1,0"), false},
  };
  for (const bool Upgraded : {false, true}) {
    SCOPED_TRACE(Upgraded ? "upgraded file" : "fresh file");
    Open(Upgraded);
    for (const TAdClass& A : AdClasses()) {
      SCOPED_TRACE(A.Name);
      const QString Table = DBSchema::DataTableName(A.Type);
      QStringList Expected;
      for (int I = 0; I < int(std::size(Flags)); ++I) {
        std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
        FillAd(*E);
        E->IntID = QStringLiteral("flag-%1").arg(I);
        E->Date = AdDate - I;  // stored newest first
        int Id = 0;
        ASSERT_TRUE(Add(*H, *E, Id));
        Exec(QStringLiteral("UPDATE \"%1\" SET \"IsParked\" = ? WHERE id = ?").arg(Table), {Flags[I].Value, Id});
        if (Flags[I].Parked) Expected << E->IntID;
      }
      _TObjectlist<TDataEntry> L;
      ASSERT_TRUE(H->GetParkingEntriesOf(A.Type, L, -1, QString(), QStringLiteral("0")));
      QStringList Got;
      for (int I = 0; I < L.Count(); ++I) Got << L.Items(I)->IntID;
      EXPECT_EQ(Got, Expected);
      QStringList Bound;
      ASSERT_TRUE(H->DB->GetResultsAsStrings(
          QStringLiteral("SELECT \"IntID\" FROM \"%1\" WHERE \"IsParked\" = ? ORDER BY \"date\" DESC").arg(Table), Bound,
          {QStringLiteral("1")}));
      EXPECT_EQ(Got, Bound);
    }
  }
}

// Numbers stored as NULL: the marketplace stays as a new record has it, the
// offeror reads as "all", the other whole numbers as -1 (comment flags keep
// its low byte).
TEST_F(RowReader, NullNumbersReadAsMissing) {
  Open(false);
  for (const TAdClass& A : AdClasses()) {
    SCOPED_TRACE(A.Name);
    std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
    FillAd(*E);
    int Id = 0;
    ASSERT_TRUE(Add(*H, *E, Id));
    ASSERT_TRUE(H->SetParkingStatus(Id, true, A.Type));
    Exec(QStringLiteral("UPDATE \"%1\" SET marketplace = NULL, offeror = NULL, distance = NULL, seid = NULL, "
                        "commentflags = NULL WHERE id = ?")
             .arg(DBSchema::DataTableName(A.Type)),
         {Id});
    _TObjectlist<TDataEntry> L;
    ASSERT_TRUE(H->GetParkingEntriesOf(A.Type, L, -1, QString(), QStringLiteral("0")));
    ASSERT_EQ(L.Count(), 1);
    const std::unique_ptr<TDataEntry> Fresh = NewDataEntry(A.Type);
    EXPECT_EQ(L.Items(0)->Marketplace, Fresh->Marketplace);
    EXPECT_EQ(L.Items(0)->Offeror, ofAll);
    EXPECT_EQ(L.Items(0)->Distance, -1);
    EXPECT_EQ(L.Items(0)->SEID, -1);
    EXPECT_EQ(L.Items(0)->CommentFlags, 0xFF);
  }
}

// The three forms of the parking query (all rows, one search id, a window)
// step through the parking-list index of a fresh and of an upgraded file:
// the connection's kept statements of the table never sorted, and their plan
// names the index.
TEST_F(RowReader, ParkingQueryUsesTheIndexWithoutSorting) {
  for (const bool Upgraded : {false, true}) {
    SCOPED_TRACE(Upgraded ? "upgraded file" : "fresh file");
    Open(Upgraded);
    for (const TAdClass& A : AdClasses()) {
      SCOPED_TRACE(A.Name);
      WriteRows(A);
      const QString Table = DBSchema::DataTableName(A.Type);
      H->DB->ClearStatementCache();
      for (const bool Window : {false, true})
        for (const int SEID : {-1, 5}) {
          _TObjectlist<TDataEntry> L;
          ASSERT_TRUE(H->GetParkingEntriesOf(A.Type, L, SEID, Window ? QStringLiteral("0") : QString(),
                                             QStringLiteral("10")));
          EXPECT_EQ(L.Count(), SEID == 5 && !Window ? 2 : 3);
        }
      // The kept statements of the table's parking queries, as the reader ran them.
      const QString Prefix = QStringLiteral("SELECT * FROM \"%1\" ").arg(Table);
      std::vector<sqlite3_stmt*> Kept;
      for (sqlite3_stmt* S = sqlite3_next_stmt(H->DB->Handle(), nullptr); S; S = sqlite3_next_stmt(H->DB->Handle(), S))
        if (QString::fromUtf8(sqlite3_sql(S)).startsWith(Prefix)) Kept.push_back(S);
      EXPECT_EQ(Kept.size(), 3u);
      for (sqlite3_stmt* S : Kept) {
        const QString SQL = QString::fromUtf8(sqlite3_sql(S));
        EXPECT_EQ(sqlite3_stmt_status(S, SQLITE_STMTSTATUS_SORT, 0), 0) << SQL.toStdString();
        TSQLParams Params(size_t(sqlite3_bind_parameter_count(S)), TSQLParam(5));
        TResultSet R;
        ASSERT_TRUE(H->DB->GetResult(QStringLiteral("EXPLAIN QUERY PLAN ") + SQL, R, Params))
            << H->DB->LastError().toStdString();
        QStringList Plan;
        for (R.First(); !R.Eof(); R.Next()) Plan << R.FieldAsString(QStringLiteral("detail"));
        const QString Text = Plan.join(QLatin1Char('\n'));
        EXPECT_TRUE(Text.contains(DBSchema::ParkingIndexName(Table))) << Text.toStdString();
        EXPECT_FALSE(Text.contains(QLatin1String("TEMP B-TREE"))) << Text.toStdString();
      }
    }
  }
}

// Flags and texts straight from the statement, against the fully read
// result and the rule they follow: a flag is SQLBoolToBool of the value's
// text ("1", or "Wahr", which a column declared BOOLEAN gives for any number
// but 0); a text is QString::fromUtf16 of the stored units (a first U+FEFF
// dropped, a first U+FFFE swapping the rest), whatever else it holds.
TEST_F(RowReader, FlagsAndTextsReadAsTheFullyReadResult) {
  Open(false);
  Exec(QStringLiteral("CREATE TABLE v (b BOOLEAN, t TEXT, i INTEGER, x)"));
  const auto Units = [](std::initializer_list<char16_t> AUnits) {
    return QString(reinterpret_cast<const QChar*>(std::data(AUnits)), qsizetype(AUnits.size()));
  };
  // The flag read from each column: b (BOOLEAN), t (TEXT), i (INTEGER), x
  // (no type), after the column's affinity stored the value.
  const struct {
    TSQLParam Value;
    const char* Read;  // "1" / "0" for b, t, i, x
  } Flags[] = {
      {1, "1111"},
      {0, "0000"},
      {2, "1000"},
      {-1, "1000"},
      {1.0, "1011"},  // TEXT keeps "1.0"; untyped keeps a float, whose text is "1"
      {0.5, "1000"},
      {0.0, "0000"},
      {QStringLiteral("1"), "1111"},
      {QStringLiteral("Wahr"), "1111"},
      {QStringLiteral("wahr"), "0000"},
      {QStringLiteral("true"), "0000"},
      {QStringLiteral(" 1"), "1010"},  // BOOLEAN and INTEGER store the number 1
      {QStringLiteral("1 "), "1010"},
      {QStringLiteral("01"), "1010"},
      {QStringLiteral("Falsch"), "0000"},
      {QString(), "0000"},
      {TSQLParam(), "0000"},
      {TSQLParam::Blob(QByteArray("1")), "1111"},
      {TSQLParam::Blob(QByteArray("Wahr")), "1111"},
      {TSQLParam::Blob(QByteArray("0")), "0000"},
  };
  for (const auto& F : Flags)
    Exec(QStringLiteral("INSERT INTO v (b, t, i, x) VALUES (?, ?, ?, ?)"), {F.Value, F.Value, F.Value, F.Value});
  // Texts bound as values (SQLite itself takes a first byte-order mark off
  // those), and raw UTF-16 units cast to text, which keep whatever they hold.
  const QString Texts[] = {
      QStringLiteral("Köln"),
      QString(),
      Units({0xFEFF, u'a', u'b'}),
      Units({u'a', 0xFEFF, u'b'}),
      Units({0xD800, u'a', 0xDC00}),
      Units({u'a', 0, u'b'}),
      QStringLiteral("0301\r\n0302\r0303\n"),
      QStringLiteral("\n\nx\r\n\r\n"),
  };
  for (const QString& T : Texts) Exec(QStringLiteral("INSERT INTO v (t, x) VALUES (?, ?)"), {T, T});
  const QString Raw[] = {
      Units({0xFEFF, u'a', u'b'}), Units({0xFFFE, u'a', 0x2000}), Units({0xFEFF}), Units({0xFFFE}),
      Units({u'a', 0xFEFF}), Units({0xFEFF, 0xFEFF, u'c'}), Units({0xFFFE, 0xFEFF, u'c'}), Units({0xDC00, u'x'}),
      Units({0xFEFF, u'a', u'\n', u'b'}), Units({0xFFFE, 0x6100, 0x0A00, 0x6200}),  // lines after a mark
  };
  for (const QString& T : Raw) {
    // A blob literal (a bound blob would be cast as UTF-8).
    const QByteArray Hex = QByteArray(reinterpret_cast<const char*>(T.utf16()), T.size() * 2).toHex();
    Exec(QStringLiteral("INSERT INTO v (t, x) VALUES (CAST(x'%1' AS TEXT), CAST(x'%1' AS TEXT))")
             .arg(QString::fromLatin1(Hex)));
  }
  const int TextRows = int(std::size(Texts) + std::size(Raw));
  // The stored units of each text row, independent of the readers.
  QStringList Stored;
  ASSERT_TRUE(H->DB->GetResultsAsStrings(QStringLiteral("SELECT hex(t) FROM v WHERE rowid > ? ORDER BY rowid"), Stored,
                                         {int(std::size(Flags))}));
  ASSERT_EQ(Stored.size(), TextRows);

  const QString Select = QStringLiteral("SELECT * FROM v ORDER BY rowid");
  TResultSet R;
  ASSERT_TRUE(H->DB->GetResult(Select, R));
  int Row = 0;
  const int FlagRows = int(std::size(Flags));
  ASSERT_TRUE(H->DB->ReadRows(Select, {}, [&](const TRowCursor& C) {
    SCOPED_TRACE(Row);
    for (int I = 0; I < C.FieldCount(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(C.FieldAsSQLBool(I), TLiteDB::SQLBoolToBool(C.FieldAsTextView(I)));
      EXPECT_EQ(C.FieldAsSQLBool(I), TLiteDB::SQLBoolToBool(R.FieldAsString(I)));
      EXPECT_EQ(R.FieldAsSQLBool(I), TLiteDB::SQLBoolToBool(R.FieldAsString(I)));
      EXPECT_EQ(C.FieldAsString(I), R.FieldAsString(I));
      EXPECT_EQ(C.FieldAsString(I).isNull(), R.FieldAsString(I).isNull());
      EXPECT_EQ(C.FieldAsLines(I), SetLinesText(R.FieldAsString(I)));
      EXPECT_EQ(R.FieldAsLines(I), SetLinesText(R.FieldAsString(I)));
      if (Row < FlagRows) {
        EXPECT_EQ(C.FieldAsSQLBool(I), Flags[Row].Read[I] == '1');
      }
    }
    if (Row >= FlagRows) {
      const QByteArray Bytes = QByteArray::fromHex(Stored.at(Row - FlagRows).toLatin1());
      const QString Expected =
          QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2);
      EXPECT_EQ(C.FieldAsString(1), Expected);
      EXPECT_EQ(C.FieldAsString(3), Expected);
    }
    ++Row;
    R.Next();
  }));
  EXPECT_EQ(Row, FlagRows + TextRows);
}

TEST_F(RowReader, SearchRowsEqualTheFullyReadResult) {
  Open(false);
  for (int I = 0; I < SearchableEntryTypeCount; ++I) {
    const TSearchEntryType T = SearchableEntryTypes[I];
    SCOPED_TRACE(int(T));
    std::unique_ptr<TSearchEntry> S(NewSearchEntry(T));
    S->SetName(QStringLiteral("Suche %1").arg(I));
    S->IsActive = true;
    ASSERT_TRUE(VisitVehicleType(T, [&](auto ATraits) {
      using TS = typename decltype(ATraits)::TSearch;
      return H->AddSearchEntry(static_cast<TS&>(*S));
    }));
    _TObjectlist<TSearchEntry> New;
    ASSERT_TRUE(H->GetSearchEntriesOf(T, New, false));
    ASSERT_GE(New.Count(), 1);
    TResultSet R;
    ASSERT_TRUE(H->DB->GetResult(SearchRows::SelectSQL(T) + QStringLiteral(" ORDER BY \"carlabel\" COLLATE NOCASE"), R));
    ASSERT_EQ(R.RowCount(), New.Count());
    int K = 0;
    for (R.First(); !R.Eof(); R.Next(), ++K) {
      std::unique_ptr<TSearchEntry> Old(NewSearchEntry(T));
      SearchRows::ReadRow(R, *Old);
      EXPECT_EQ(New.Items(K)->ID, Old->ID);
      EXPECT_EQ(New.Items(K)->Name(), Old->Name());
      for (const SearchRows::TSearchColumn& C : SearchRows::Columns(T)) {
        if (C.Kind == SearchRows::TColumnKind::Unmapped) continue;
        EXPECT_EQ(SearchRows::Encode(C, *New.Items(K)).Text(), SearchRows::Encode(C, *Old).Text()) << C.Name.toStdString();
        EXPECT_EQ(SearchRows::Encode(C, *New.Items(K)).Integer(), SearchRows::Encode(C, *Old).Integer())
            << C.Name.toStdString();
      }
    }
  }
}

}  // namespace
