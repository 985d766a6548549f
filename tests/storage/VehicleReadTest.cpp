/*
 * Tests how stored vehicle rows come back through TDBHandling, using three readers: the parked
 * list, the single parked row and the single row by id. The main path writes a filled record,
 * parks it, reads it again and lets ReadDifferences name the fields that break the expected rules,
 * on a fresh file and on an upgraded one. The other tests put raw rows in by SQL and check paging,
 * decoding, parking flags, counts, the weekly statistic and the lookup of listing ids. They share
 * a fixture whose connection H stays null until a test opens it, with a clock fixed at Pinned so
 * that results depending on the time can be compared exactly.
 */
#include "storage/KTV.Database.VehicleRows.h"
#include "storage/KTV.Defines.MarketplaceResults.h"
#include "core/KTV.Paths.h"
#include "MainDbTestSupport.h"
#include "VehicleRowsTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

using namespace VehicleTest;

namespace {

const TDateTime Pinned = EncodeDateTime(2024, 5, 10, 12, 0, 0);

// The reader whose rules apply: rL is the parked list (GetParkingEntries), rP the single parked
// row (GetParkingEntry), rD the single row by id (GetDataEntry).
enum TReader { rL, rP, rD };

// The fields of B that differ from what reader ARd must have read from a row
// written from A (A itself read through the class's table); unread fields of
// B must keep the initial values of a fresh record.
QStringList ReadDifferences(TSearchEntryType AType, TReader ARd, TDataEntry& A, TDataEntry& B) {
  // Names are collected instead of asserted one by one, so a caller comparing with an empty list
  // sees every differing field in a single failure message.
  QStringList D;
  auto Check = [&](bool ASame, const QString& AName) {
    if (!ASame) D << AName;
  };
  const bool Car = AType == sePKW;
  Check(A.ID == B.ID, QStringLiteral("ID"));
  Check(A.IntID == B.IntID, QStringLiteral("IntID"));
  // Dates are compared in their SQL text form, because a date that went through text need not
  // return as the identical floating-point value.
  Check(DateTimeToSQLStr(A.Date) == DateTimeToSQLStr(B.Date), QStringLiteral("Date"));
  Check(A.Marketplace == B.Marketplace, QStringLiteral("Marketplace"));
  Check(A.URL() == B.URL(), QStringLiteral("URL"));
  Check(A.Address == B.Address, QStringLiteral("Address"));
  Check(A.Postalcode == B.Postalcode, QStringLiteral("Postalcode"));
  Check(A.City == B.City, QStringLiteral("City"));
  // The country is stored for cars only.
  Check(B.Country == (Car ? A.Country : QString()), QStringLiteral("Country"));
  Check(A.Telephone == B.Telephone, QStringLiteral("Telephone"));
  Check(A.Fax == B.Fax, QStringLiteral("Fax"));
  Check(A.Description == B.Description, QStringLiteral("Description"));
  Check(A.Costs == B.Costs, QStringLiteral("Costs"));
  Check(A.CarLabel == B.CarLabel, QStringLiteral("CarLabel"));
  Check(A.Offeror == B.Offeror, QStringLiteral("Offeror"));
  Check(A.IsMwSt == B.IsMwSt, QStringLiteral("IsMwSt"));
  // For cars the flag must read as false whatever was written; the other classes get it back.
  Check(B.IsVB == (Car ? false : A.IsVB), QStringLiteral("IsVB"));
  Check(DateTimeToSQLStr(A.LastUpdate) == DateTimeToSQLStr(B.LastUpdate), QStringLiteral("LastUpdate"));
  Check(A.IsParked == B.IsParked, QStringLiteral("IsParked"));
  Check(A.IsDeleted == B.IsDeleted, QStringLiteral("IsDeleted"));
  Check(A.PicURL == B.PicURL, QStringLiteral("PicURL"));
  Check(A.Lat == B.Lat, QStringLiteral("Lat"));
  Check(A.Lon == B.Lon, QStringLiteral("Lon"));
  Check(A.Distance == B.Distance, QStringLiteral("Distance"));
  Check(A.SEID == B.SEID, QStringLiteral("SEID"));
  Check(A.Comments == B.Comments, QStringLiteral("Comments"));
  Check(A.CommentFlags == B.CommentFlags, QStringLiteral("CommentFlags"));
  // rL and rP restore price history and comment reminder, while rD must leave both as in a fresh
  // record. HasChanged is the reverse: only rD reads it, and the other two leave it false.
  const bool History = ARd != rD;
  Check(B.PriceHistory.AsStr() == (History ? A.PriceHistory.AsStr() : QString()), QStringLiteral("PriceHistory"));
  const TCommentReminder Fresh;
  Check(B.CommentReminder.AsStr() == (History ? A.CommentReminder.AsStr() : Fresh.AsStr()), QStringLiteral("CommentReminder"));
  Check(B.HasChanged == (ARd == rD ? A.HasChanged : false), QStringLiteral("HasChanged"));

  // Type fields: the stored ones equal, the others at their initial values.
  const TAdClass* Cls = nullptr;
  // AType has to be one of AdClasses(), since Cls is dereferenced right after the search.
  for (const TAdClass& C : AdClasses())
    if (C.Type == AType) Cls = &C;
  QStringList Stored;
  // PropertyOf turns the class's own entries into field names. Both sides are lower-cased, so a
  // difference in case alone does not make a stored field look unstored.
  for (const char* C : Cls->Own) Stored << PropertyOf(AType, QString::fromLatin1(C)).toLower();
  // For cars these three count as stored in addition to what Own yields.
  if (Car) Stored << QStringLiteral("emissionclass") << QStringLiteral("doors") << QStringLiteral("cubiccapacity");
  const std::unique_ptr<TDataEntry> Initial = NewDataEntry(AType);
  for (const TDataFieldDesc& F : B.FieldDescs()) {
    const QString Name = QString::fromLatin1(F.Name);
    const bool IsStored = Stored.contains(Name.toLower());
    // F.Member is a variant of member pointers, so the visit compares each field in its real type.
    // A field that is not stored is held against a new record, which also catches a reader that
    // writes where it should not.
    const bool Same = std::visit(
        [&](auto M) { return IsStored ? (A.*M == B.*M) : (Initial.get()->*M == B.*M); }, F.Member);
    Check(Same, Name);
  }
  return D;
}

// SetUp opens no database: some tests must first lay down an old or unreadable file at the
// database path.
class VehicleRead : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
  }
  void TearDown() override {
    // The connection has to close before the base class takes down the home it lives in.
    H.reset();
    TTempHomeTest::TearDown();
  }
  void Open() {
    // The context's second member is the clock; with it "now" is Pinned for everything this
    // connection does.
    H = std::make_unique<TDBHandling>(true, TDBContext{nullptr, [] { return Pinned; }});
    ASSERT_TRUE(H->Connected());
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
  // after a failed statement.
  void Exec(const QString& ASQL, const TSQLParams& AParams = {}) {
    ASSERT_GE(H->DB->Exec(ASQL, AParams), 0) << H->DB->LastError().toStdString();
  }
  // A file in the old layout (no upgrade columns), upgraded by opening it.
  void OpenUpgraded() {
    const MainDbTest::TLayout Old = MainDbTest::OldLayout();
    {
      // The inner scope closes this plain connection before Open() opens the same file through
      // TDBHandling.
      TLiteDB DB(GetKTVDBFilePath(), QStringLiteral("CreateUTF16"));
      for (const QString& T : Old.keys())
        ASSERT_EQ(DB.Exec(MainDbTest::CreateStatement(T, Old.value(T))), 0) << DB.LastError().toStdString();
    }
    Open();
    // country really is the ninth column of a fresh file only.
    TResultSet R;
    // LIMIT 0 returns no rows but still the column names. If index 8 were country here too, the
    // upgraded file would have the fresh column order and the test could not expose a reader that
    // relies on positions.
    ASSERT_TRUE(H->DB->GetResult(QStringLiteral("SELECT * FROM ktvdata LIMIT 0"), R));
    ASSERT_NE(R.FieldName(8), QStringLiteral("country"));
  }

  // Writes a full record of the type through insert, full update and comment
  // update, parks it, and reads it through L and D.
  struct TTrip {
    // ByL stays null when the parked list came back empty, so check it before use.
    std::unique_ptr<TDataEntry> Written, ByL, ByD;
  };
  TTrip RoundTrip(TSearchEntryType AType);

  std::unique_ptr<TDBHandling> H;
};

// Reads into the typed list the overload needs, then moves the records into a vector of the base
// type so the tests can treat the classes alike. Extract(0) takes from the front, which keeps the
// reader's order, and the unique_ptr becomes the owner. Entries are moved over even when the
// answer is false.
template <typename T>
bool ParkedList(TDBHandling& H, std::vector<std::unique_ptr<TDataEntry>>& AOut, int AFromSEID, const QString& AFrom,
                const QString& ATo) {
  _TObjectlist<T> L;
  const bool Ok = H.GetParkingEntries(L, AFromSEID, AFrom, ATo);
  while (L.Count() > 0) AOut.emplace_back(L.Extract(0));
  return Ok;
}

// The defaults ask for the whole list: no seid filter, no start and "0" as the count. Types that
// are not vehicles answer false here, before VisitVehicleType is asked for a class.
bool Parked(TDBHandling& H, TSearchEntryType AType, std::vector<std::unique_ptr<TDataEntry>>& AOut, int AFromSEID = -1,
            const QString& AFrom = QString(), const QString& ATo = QStringLiteral("0")) {
  if (!IsVehicleType(AType)) return false;
  return VisitVehicleType(AType, [&](auto ATraits) {
    return ParkedList<typename decltype(ATraits)::TData>(H, AOut, AFromSEID, AFrom, ATo);
  });
}

// ForAdClass passes the record on as its concrete class, which picks the matching GetDataEntry
// overload; GetParked does the same for GetParkingEntry.
bool GetOne(TDBHandling& H, int AId, TDataEntry& E) { return ForAdClass(E, [&](auto& X) { return H.GetDataEntry(AId, X); }); }
bool GetParked(TDBHandling& H, int AId, TDataEntry& E) {
  return ForAdClass(E, [&](auto& X) { return H.GetParkingEntry(AId, X); });
}

// Uses EXPECT throughout because a function returning a value cannot use ASSERT. The type's table
// must hold no other parked row, or the size check on the list fails.
VehicleRead::TTrip VehicleRead::RoundTrip(TSearchEntryType AType) {
  TTrip T;
  T.Written = NewDataEntry(AType);
  TDataEntry& E = *T.Written;
  FillAd(E);
  int Id = 0;
  EXPECT_TRUE(Add(*H, E, Id));
  // Update and UpdateComment receive only the record, so the new row's id has to be in it first.
  E.ID = Id;
  // Costs and Lat change between insert and update, so reading the new values back proves that the
  // update wrote them. Both numbers have exact binary fractions, which lets the comparison use
  // plain equality.
  E.Costs = 11999.75;
  E.Lat = -33.125;
  EXPECT_TRUE(Update(*H, E, false));
  EXPECT_TRUE(UpdateComment(*H, E));
  EXPECT_TRUE(H->SetParkingStatus(Id, true, AType));
  // SetParkingStatus knows only the id, so the expected record has to be brought in line by hand.
  E.IsParked = true;
  std::vector<std::unique_ptr<TDataEntry>> L;
  EXPECT_TRUE(Parked(*H, AType, L));
  EXPECT_EQ(L.size(), 1u);
  if (!L.empty()) T.ByL = std::move(L[0]);
  T.ByD = NewDataEntry(AType);
  EXPECT_TRUE(GetOne(*H, Id, *T.ByD));
  return T;
}

TEST_F(VehicleRead, RoundTripPerClassOnFreshAndUpgradedFiles) {
  // Filled in the first pass and compared in the second, so the fresh file must stay first in the
  // loop.
  std::map<int, std::pair<std::unique_ptr<TDataEntry>, std::unique_ptr<TDataEntry>>> FreshReads;
  for (const bool Upgraded : {false, true}) {
    SCOPED_TRACE(Upgraded ? "upgraded file" : "fresh file");
    // Close the connection before its file is removed. Each pass then starts with an empty
    // database, which also lets the ids of both passes match.
    H.reset();
    QFile::remove(GetKTVDBFilePath());
    if (Upgraded)
      OpenUpgraded();
    else
      Open();
    for (const TAdClass& A : AdClasses()) {
      SCOPED_TRACE(A.Name);
      TTrip T = RoundTrip(A.Type);
      ASSERT_NE(T.ByL, nullptr);
      EXPECT_EQ(ReadDifferences(A.Type, rL, *T.Written, *T.ByL), QStringList());
      EXPECT_EQ(ReadDifferences(A.Type, rD, *T.Written, *T.ByD), QStringList());
      if (A.Type == sePKW) {
        TKFZDataEntry P;
        ASSERT_TRUE(H->GetParkingEntry(T.Written->ID, P));
        EXPECT_EQ(ReadDifferences(A.Type, rP, *T.Written, P), QStringList());
      } else {
        // The single parked reader serves cars only. For other classes it answers false and leaves
        // the record alone, hence the IntID that is still empty.
        const std::unique_ptr<TDataEntry> P = NewDataEntry(A.Type);
        EXPECT_FALSE(GetParked(*H, T.Written->ID, *P));
        EXPECT_EQ(P->IntID, QString());
      }
      if (!Upgraded) {
        // The reads are moved away here, so T.ByL and T.ByD must not be used after this point.
        FreshReads[A.Type] = {std::move(T.ByL), std::move(T.ByD)};
      } else {
        // Beyond matching what was written, both files must give the same record for the same
        // class.
        auto& F = FreshReads[A.Type];
        EXPECT_EQ(ReadDifferences(A.Type, rL, *F.first, *T.ByL), QStringList());
        EXPECT_EQ(ReadDifferences(A.Type, rD, *F.second, *T.ByD), QStringList());
      }
    }
  }
}

TEST_F(VehicleRead, ParkedListModes) {
  Open();
  // 45 parked car rows, row i dated i minutes after a base; every third with seid 5.
  const TDateTime Base = EncodeDateTime(2024, 5, 1, 8, 0, 0);
  // 1440 is the number of minutes in a day, so p45 is the newest row. Fifteen rows get seid 5 (p3,
  // p6 up to p45), and p44 is marked deleted.
  for (int I = 1; I <= 45; ++I)
    Exec(QStringLiteral("INSERT INTO ktvdata (IntID, date, IsParked, seid, IsDeleted) VALUES (?, ?, 1, ?, ?)"),
         {QStringLiteral("p%1").arg(I), DateTimeToSQLStr(Base + I / 1440.0), I % 3 == 0 ? 5 : 1, I == 44 ? 1 : 0});
  // Not parked, though its seid is 5: it must stay out of the parked lists and is the single row
  // GetDataEntriesCount finds below.
  Exec(QStringLiteral("INSERT INTO ktvdata (IntID, date, IsParked, seid) VALUES ('u', ?, 0, 5)"), {DateTimeToSQLStr(Base)});
  auto Ids = [](const std::vector<std::unique_ptr<TDataEntry>>& L) {
    QStringList R;
    for (const auto& E : L) R << E->IntID;
    return R;
  };
  // Expected names, newest first, after skipping AFrom rows. Newest(20, 20) runs from I = 25 while
  // I > 5, giving p25 down to p6.
  auto Newest = [](int AFrom, int ACount) {
    QStringList R;
    for (int I = 45 - AFrom; I > 45 - AFrom - ACount && I >= 1; --I) R << QStringLiteral("p%1").arg(I);
    return R;
  };
  std::vector<std::unique_ptr<TDataEntry>> L;
  ASSERT_TRUE(Parked(*H, sePKW, L, -1, QString(), QStringLiteral("0")));
  EXPECT_EQ(Ids(L), Newest(0, 45));
  L.clear();
  // With a start given, the second text is a number of rows, not an end position: "0", "20" gives
  // p45 to p26, and "20", "20" below gives the next twenty.
  ASSERT_TRUE(Parked(*H, sePKW, L, -1, QStringLiteral("0"), QStringLiteral("20")));
  EXPECT_EQ(Ids(L), Newest(0, 20));
  // Both seids must give the same page: the seid filter has no effect once a start is given.
  for (const int Seid : {-1, 5}) {
    L.clear();
    ASSERT_TRUE(Parked(*H, sePKW, L, Seid, QStringLiteral("20"), QStringLiteral("20")));
    EXPECT_EQ(Ids(L), Newest(20, 20));
  }
  L.clear();
  // Without a start the seid does filter, leaving the fifteen rows p45, p42 down to p3.
  ASSERT_TRUE(Parked(*H, sePKW, L, 5, QString(), QStringLiteral("0")));
  QStringList WithSeid;
  for (int I = 45; I >= 1; --I)
    if (I % 3 == 0) WithSeid << QStringLiteral("p%1").arg(I);
  EXPECT_EQ(Ids(L), WithSeid);
  // The deleted parked row is listed and counted.
  L.clear();
  ASSERT_TRUE(Parked(*H, sePKW, L));
  EXPECT_TRUE(Ids(L).contains(QStringLiteral("p44")));
  EXPECT_EQ(H->GetParkingEntriesCount(sePKW), 45);
  EXPECT_EQ(H->GetDataEntriesCount(sePKW), 1);

  // No whole number: false, nothing appended; the list keeps what it held.
  for (const auto& Bad : {std::pair{"x", "20"}, std::pair{"0", "zwanzig"}, std::pair{"1.5", "2"}}) {
    _TObjectlist<TKFZDataEntry> Keep;
    Keep.Add(new TKFZDataEntry);
    EXPECT_FALSE(H->GetParkingEntries(Keep, -1, QString::fromLatin1(Bad.first), QString::fromLatin1(Bad.second)))
        << Bad.first << "/" << Bad.second;
    EXPECT_EQ(Keep.Count(), 1);
  }
  // Appends to what the list holds; a table without parked rows adds nothing and answers true.
  _TObjectlist<TKFZDataEntry> Twice;
  ASSERT_TRUE(H->GetParkingEntries(Twice, -1, QString(), QStringLiteral("0")));
  ASSERT_TRUE(H->GetParkingEntries(Twice, -1, QString(), QStringLiteral("0")));
  // 45 parked rows read twice into the same list.
  EXPECT_EQ(Twice.Count(), 90);
  _TObjectlist<TBikeDataEntry> Bikes;
  EXPECT_TRUE(H->GetParkingEntries(Bikes, -1, QString(), QStringLiteral("0")));
  EXPECT_EQ(Bikes.Count(), 0);
  // A table that cannot be read: false.
  Exec(QStringLiteral("DROP TABLE ktvdata_camper"));
  _TObjectlist<TCamperDataEntry> Campers;
  EXPECT_FALSE(H->GetParkingEntries(Campers, -1, QString(), QStringLiteral("0")));
}

TEST_F(VehicleRead, SingleRowsAndTheUnparkedList) {
  Open();
  TKFZDataEntry Stored;
  FillAd(Stored);
  int Id = 0;
  ASSERT_TRUE(H->AddDataEntry(Stored, Id));
  ASSERT_TRUE(H->SetParkingStatus(Id, false, sePKW));

  TKFZDataEntry Keep;
  Keep.CarLabel = QStringLiteral("bleibt");
  Keep.ID = 3;
  // A missing row is no failure: the answer is true and the record keeps its values, so callers
  // cannot tell from the result alone whether something was read.
  EXPECT_TRUE(H->GetDataEntry(Id + 50, Keep));
  EXPECT_EQ(Keep.CarLabel, QStringLiteral("bleibt"));
  EXPECT_EQ(Keep.ID, 3);
  EXPECT_TRUE(H->GetParkingEntry(Id, Keep));  // not parked
  EXPECT_EQ(Keep.CarLabel, QStringLiteral("bleibt"));
  EXPECT_TRUE(H->GetDataEntry(Id, Keep));
  EXPECT_EQ(Keep.CarLabel, Stored.CarLabel);
  EXPECT_EQ(Keep.ID, Id);

  // A record already holding history gets the stored history, not both.
  TKFZDataEntry WithHistory;
  WithHistory.PriceHistory.Add(1, EncodeDate(2020, 1, 1));
  ASSERT_TRUE(H->SetParkingStatus(Id, true, sePKW));
  // The history text is set directly, so the expected value does not depend on what AddDataEntry
  // stored.
  Exec(QStringLiteral("UPDATE ktvdata SET pricehistory = ? WHERE id = ?"), {Stored.PriceHistory.AsStr(), Id});
  ASSERT_TRUE(H->GetParkingEntry(Id, WithHistory));
  EXPECT_EQ(WithHistory.PriceHistory.AsStr(), Stored.PriceHistory.AsStr());
  // Unparked again so that this row, "ad7", shows up in the unparked lists below.
  ASSERT_TRUE(H->SetParkingStatus(Id, false, sePKW));

  // Unparked list: deleted rows only with ShowDeleted; markers included.
  int Marker = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("m1"), Marker, sePKW));
  int Deleted = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("d1"), Deleted, sePKW));
  ASSERT_TRUE(H->RemoveDataEntry(Deleted, sePKW));
  int ParkedId = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("p1"), ParkedId, sePKW));
  ASSERT_TRUE(H->SetParkingStatus(ParkedId, true, sePKW));
  // Sorted, so these checks say nothing about the order in which GetDataEntries delivers.
  auto Names = [](const _TObjectlist<TKFZDataEntry>& L) {
    QStringList R;
    for (int I = 0; I < L.Count(); ++I) R << L[I]->IntID;
    R.sort();
    return R;
  };
  _TObjectlist<TKFZDataEntry> U;
  ASSERT_TRUE(H->GetDataEntries(U, false));
  // p1 is missing because it is parked, d1 because it is deleted; with ShowDeleted true only d1
  // joins.
  EXPECT_EQ(Names(U), (QStringList{"ad7", "m1"}));
  _TObjectlist<TKFZDataEntry> All;
  ASSERT_TRUE(H->GetDataEntries(All, true));
  EXPECT_EQ(Names(All), (QStringList{"ad7", "d1", "m1"}));
  // A marker row holds the column defaults (distance 0) and its date.
  for (int I = 0; I < All.Count(); ++I)
    if (All[I]->IntID == QLatin1String("m1")) {
      EXPECT_EQ(All[I]->Distance, 0);
      EXPECT_EQ(DateTimeToSQLStr(All[I]->Date), DateTimeToSQLStr(Pinned));
      EXPECT_EQ(All[I]->CarLabel, QString());
    }

  // A table without unparked rows: true, list unchanged.
  Exec(QStringLiteral("UPDATE ktvdata SET IsParked = 1"));
  _TObjectlist<TKFZDataEntry> Same;
  Same.Add(new TKFZDataEntry);
  EXPECT_TRUE(H->GetDataEntries(Same, true));
  EXPECT_EQ(Same.Count(), 1);

  // Non-car overloads answer false and touch nothing.
  TBikeDataEntry Bike;
  Bike.CarLabel = QStringLiteral("x");
  EXPECT_FALSE(H->GetParkingEntry(1, Bike));
  EXPECT_EQ(Bike.CarLabel, QStringLiteral("x"));
  _TObjectlist<TBikeDataEntry> Bikes;
  Bikes.Add(new TBikeDataEntry);
  EXPECT_FALSE(H->GetDataEntries(Bikes, true));
  EXPECT_EQ(Bikes.Count(), 1);
}

TEST_F(VehicleRead, DecodingOfRawValues) {
  Open();
  // One raw column value and the test the decoded record must pass.
  struct TCase {
    const char* Column;
    TSQLParam Value;
    std::function<bool(TKFZDataEntry&)> Check;
  };
  // Cases worth noting: costs takes a decimal comma, so "12499,5" is 12499.5, while a point as in
  // "12.499,5" or "12499.5" gives 0; lat does read a point. Marketplace numbers 7 and 100 fall
  // back to 0. commentflags keeps the low byte: 300 - 256 = 44. For telephone, \r\n, \n and \r
  // each end a line, and a final one adds no empty entry. HasABS is true for "Wahr" and "1" but
  // not for "true".
  const TCase Cases[] = {
      {"HasABS", QStringLiteral("Wahr"), [](auto& E) { return E.HasABS; }},
      {"HasABS", QStringLiteral("1"), [](auto& E) { return E.HasABS; }},
      {"HasABS", QStringLiteral("0"), [](auto& E) { return !E.HasABS; }},
      {"HasABS", nullptr, [](auto& E) { return !E.HasABS; }},
      {"HasABS", QStringLiteral("x"), [](auto& E) { return !E.HasABS; }},
      {"HasABS", QStringLiteral("true"), [](auto& E) { return !E.HasABS; }},
      {"costs", QStringLiteral("12499,5"), [](auto& E) { return E.Costs == 12499.5; }},
      {"costs", QStringLiteral(""), [](auto& E) { return E.Costs == 0; }},
      {"costs", QStringLiteral("12.499,5"), [](auto& E) { return E.Costs == 0; }},
      {"costs", QStringLiteral("12499.5"), [](auto& E) { return E.Costs == 0; }},
      {"marketplace", 100, [](auto& E) { return E.Marketplace == TMarketPlaces(0); }},
      {"marketplace", nullptr, [](auto& E) { return E.Marketplace == TMarketPlaces(0); }},
      {"marketplace", 7, [](auto& E) { return E.Marketplace == TMarketPlaces(0); }},
      {"marketplace", 17, [](auto& E) { return E.Marketplace == mpGebrauchtwagen; }},
      {"marketplace", 6, [](auto& E) { return E.Marketplace == mpEbay; }},
      {"offeror", QStringLiteral("7"), [](auto& E) { return E.Offeror == ofAll; }},
      {"offeror", QStringLiteral("1"), [](auto& E) { return E.Offeror == ofPrivate; }},
      {"telephone", QStringLiteral("a\r\nb\nc"), [](auto& E) { return E.Telephone == QStringList{"a", "b", "c"}; }},
      {"telephone", QStringLiteral("a\rb\r"), [](auto& E) { return E.Telephone == QStringList{"a", "b"}; }},
      {"commentflags", 300, [](auto& E) { return E.CommentFlags == 44; }},
      {"distance", nullptr, [](auto& E) { return E.Distance == -1; }},
      {"seid", nullptr, [](auto& E) { return E.SEID == -1; }},
      {"doors", QStringLiteral("vier"), [](auto& E) { return E.Doors == 0; }},
      {"doors", QStringLiteral("5"), [](auto& E) { return E.Doors == 5; }},
      {"cubiccapacity", QStringLiteral("1598,5"), [](auto& E) { return E.CubicCapacity == 1598.5; }},
      {"lat", QStringLiteral("48.5"), [](auto& E) { return E.Lat == 48.5; }},
      {"lastupdate", nullptr, [](auto& E) { return E.LastUpdate == 0; }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Column);
    // Each case inserts id 1 again, so the row of the case before has to go first.
    Exec(QStringLiteral("DELETE FROM ktvdata"));
    // A column name cannot be bound as a parameter, so it is put into the text; only the value is
    // bound.
    Exec(QStringLiteral("INSERT INTO ktvdata (id, IntID, \"%1\") VALUES (1, 'r', ?)").arg(QLatin1String(C.Column)), {C.Value});
    TKFZDataEntry E;
    // Gives the marketplace cases a known start: those expecting 0 hold whether the reader sets 0
    // or leaves the field alone.
    E.Marketplace = TMarketPlaces(0);
    ASSERT_TRUE(H->GetDataEntry(1, E));
    EXPECT_TRUE(C.Check(E));
  }
  // The picture: NULL creates no stream, "" an empty one, bytes at position 0.
  Exec(QStringLiteral("DELETE FROM ktvdata"));
  Exec(QStringLiteral("INSERT INTO ktvdata (id, IntID, IsParked, picture, lastupdate) VALUES (1, 'a', 1, NULL, NULL)"));
  Exec(QStringLiteral("INSERT INTO ktvdata (id, IntID, IsParked, picture) VALUES (2, 'b', 1, '')"));
  Exec(QStringLiteral("INSERT INTO ktvdata (id, IntID, IsParked, picture) VALUES (3, 'c', 1, x'FFD8FF00')"));
  struct TPic {
    int Id;
    QByteArray Bytes;
  };
  // Each record starts with a picture of its own: NULL leaves it alone.
  for (const TPic& P : {TPic{1, QByteArray("123456")}, TPic{2, QByteArray()}, TPic{3, QByteArray::fromHex("FFD8FF00")}}) {
    SCOPED_TRACE(P.Id);
    TKFZDataEntry E;
    auto Own = std::make_unique<TMemoryStream>();
    Own->Write(QByteArray("123456"));
    E.SetPicture(std::move(Own));
    ASSERT_TRUE(H->GetDataEntry(P.Id, E));
    EXPECT_EQ(E.Picture()->Bytes(), P.Bytes);
    // Row 1 keeps the record's own stream, so only the pictures actually read are checked for
    // their position.
    if (P.Id != 1) {
      EXPECT_EQ(E.Picture()->Position(), 0);
    }
  }
  // Without a stream of its own, a NULL picture creates none.
  TKFZDataEntry NoPic;
  ASSERT_TRUE(H->GetDataEntry(1, NoPic));
  EXPECT_FALSE(NoPic.HasPicture());
  // lastupdate NULL: now - 24 h through the parked list, 0 through the single-row reader.
  std::vector<std::unique_ptr<TDataEntry>> L;
  ASSERT_TRUE(Parked(*H, sePKW, L));
  ASSERT_EQ(L.size(), 3u);
  for (const auto& E : L)
    if (E->IntID == QLatin1String("a")) {
      // A TDateTime counts days, so Pinned - 1 is 2024-05-09 12:00:00.
      EXPECT_EQ(DateTimeToSQLStr(E->LastUpdate), DateTimeToSQLStr(Pinned - 1));
    }
  TKFZDataEntry D;
  ASSERT_TRUE(H->GetDataEntry(1, D));
  EXPECT_EQ(D.LastUpdate, 0);
}

TEST_F(VehicleRead, ParkingFlagAndCounts) {
  Open();
  int Car = 0, Bike = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("c"), Car, sePKW));
  ASSERT_TRUE(H->AddIntID(QStringLiteral("b"), Bike, seBike));
  // Equal ids make the checks below meaningful: an update sent to the wrong table would hit a real
  // row and show up in the car counts.
  ASSERT_EQ(Car, Bike);  // same id in two tables
  EXPECT_TRUE(H->SetParkingStatus(Bike, true, seBike));
  EXPECT_TRUE(H->SetParkingStatus(Bike, true, seBike));  // already parked
  EXPECT_FALSE(H->SetParkingStatus(Bike + 10, true, seBike));
  // Parking refuses this type, although GetDataEntriesCount accepts it.
  EXPECT_FALSE(H->SetParkingStatus(Car, true, seFlinkmarkt));
  EXPECT_EQ(H->GetParkingEntriesCount(seBike), 1);
  EXPECT_EQ(H->GetParkingEntriesCount(sePKW), 0);  // the car row keeps its flag
  EXPECT_EQ(H->GetDataEntriesCount(sePKW), 1);
  EXPECT_EQ(H->GetDataEntriesCount(seFlinkmarkt), 1);  // counts the car table
  EXPECT_EQ(H->GetParkingEntriesCount(seFlinkmarkt), 0);
  int Second = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("c2"), Second, sePKW));
  EXPECT_EQ(H->GetDataEntriesCount(seFlinkmarkt), 2);
  // Parking changes nothing else in the row.
  TRawRow R(*H->DB, QStringLiteral("ktvdata_bike"), Bike);
  EXPECT_EQ(R.Text(QStringLiteral("IsDeleted")), QStringLiteral("0"));
  EXPECT_TRUE(H->SetParkingStatus(Bike, false, seBike));
  // R was made while the bike was parked, so this relies on Text looking at the table now.
  EXPECT_EQ(R.Text(QStringLiteral("IsParked")), QStringLiteral("0"));
  EXPECT_EQ(H->GetParkingEntriesCount(seBike), 0);
  EXPECT_EQ(H->GetDataEntriesCount(seBike), 1);
}

TEST_F(VehicleRead, StatisticOfTheLastWeek) {
  Open();
  struct TRow {
    double AgoSeconds;
    bool Parked, Deleted;
  };
  // Ages relative to Pinned: now, exactly seven days (168 h, so 2024-05-03 12:00:00), one second
  // older than that, and one second in the future.
  const TRow Rows[] = {{0, false, false}, {168 * 3600.0, true, true}, {168 * 3600.0 + 1, false, false}, {-1, true, false}};
  for (const TRow& R : Rows)
    Exec(QStringLiteral("INSERT INTO ktvdata (IntID, date, IsParked, IsDeleted) VALUES ('s', ?, ?, ?)"),
         {DateTimeToSQLStr(Pinned - R.AgoSeconds / 86400.0), R.Parked ? 1 : 0, R.Deleted ? 1 : 0});
  // A date without time is normalised too: a day 3 days ago counts.
  Exec(QStringLiteral("INSERT INTO ktvdata (IntID, date) VALUES ('d', '2024-05-07')"));
  // Three of the five rows count, and the number is delivered as text.
  EXPECT_EQ(H->GetStatAllCarsCount(), QStringLiteral("3"));
  // These statistics answer an empty string even though the table has rows.
  for (const QString& S : {H->GetStatFilteredCarsCount(), H->GetStatMobileFiltered(), H->GetStatAutoscoutFiltered(),
                           H->GetStatAutobildFiltered(), H->GetStatWebAutoFiltered()})
    EXPECT_EQ(S, QString());
  Exec(QStringLiteral("DROP TABLE ktvdata"));
  // A table that cannot be read counts as zero, so these answers do not separate "empty" from
  // "failed".
  EXPECT_EQ(H->GetStatAllCarsCount(), QStringLiteral("0"));
  EXPECT_EQ(H->GetParkingEntriesCount(sePKW), 0);
  EXPECT_EQ(H->GetDataEntriesCount(sePKW), 0);
}

TEST_F(VehicleRead, CheckEntriesLooksUpListingIds) {
  Open();
  // B2 is there twice on purpose: the lookup reports one hit per row, not per id.
  Exec(QStringLiteral("INSERT INTO ktvdata (IntID, marketplace) VALUES ('A1', 1), ('B2', 2), ('B2', 2), ('C3', 3)"));
  auto Results = [](const std::vector<const char*>& AIds) {
    auto L = std::make_unique<TMarketplaceResults>();
    for (const char* Id : AIds) {
      auto* R = new TMarketplaceResult;
      R->IntID = QString::fromLatin1(Id);
      L->Add(R);
    }
    return L;
  };
  // The pause is static and outlives this test, so it must be put back or later tests would run
  // with 0.
  const int SavedPause = TDBHandling::CheckEntriesPauseMs;
  TDBHandling::CheckEntriesPauseMs = 0;
  struct TCase {
    std::vector<const char*> Ids;
    quint8 Marketplace;
    QStringList Found;
  };
  // Marketplace 2 limits the search to its own rows, so A1 (marketplace 1) is not found; 9 and 0
  // search across marketplaces. The last id carries a quote and SQL text: it has to be looked up
  // as a plain value, and finding C3 further down needs the table still in place.
  const TCase Cases[] = {
      {{"A1", "B2"}, 2, {"B2", "B2"}},
      {{"A1", "B2"}, 9, {"A1", "B2", "B2"}},
      {{" A1 ", "x", "C3", "y"}, 0, {"A1", "C3"}},  // trimmed; one-character ids skipped, also the last
      {{"A", "B", "C"}, 9, {}},
      {{"Z9", "'); DROP TABLE ktvdata; --"}, 9, {}},
  };
  for (const TCase& C : Cases) {
    const auto Source = Results(C.Ids);
    // The entry placed first shows that hits are appended; mid(1) takes it off again before the
    // comparison.
    QStringList Found{QStringLiteral("vorher")};
    H->CheckEntries(*Source, Found, C.Marketplace);
    QStringList Got = Found.mid(1);
    Got.sort();
    EXPECT_EQ(Found.first(), QStringLiteral("vorher"));
    EXPECT_EQ(Got, C.Found);
  }
  // More ids than one statement takes: split, all found.
  auto Many = std::make_unique<TMarketplaceResults>();
  // The only match is the very last id, so a lookup that stopped after its first statement would
  // miss it.
  for (int I = 0; I < 40000; ++I) {
    auto* R = new TMarketplaceResult;
    R->IntID = I == 39999 ? QStringLiteral("C3") : QStringLiteral("n%1").arg(I);
    Many->Add(R);
  }
  QStringList Found;
  H->CheckEntries(*Many, Found, 3);
  EXPECT_EQ(Found, QStringList{QStringLiteral("C3")});
  // The pause per taken item.
  TDBHandling::CheckEntriesPauseMs = SavedPause;
  EXPECT_EQ(SavedPause, 25);
  QElapsedTimer T;
  T.start();
  QStringList Slow;
  // "x" is skipped for its length, so two items are taken: 2 x 25 ms = 50 ms at least. The three
  // hits are A1 and B2 twice.
  H->CheckEntries(*Results({"A1", "B2", "x"}), Slow, 9);
  EXPECT_GE(T.elapsed(), 50);
  EXPECT_EQ(Slow.size(), 3);
  // A missing table: nothing appended, no exception.
  Exec(QStringLiteral("DROP TABLE ktvdata"));
  TDBHandling::CheckEntriesPauseMs = 0;
  QStringList None;
  H->CheckEntries(*Results({"A1"}), None, 9);
  EXPECT_TRUE(None.isEmpty());
  TDBHandling::CheckEntriesPauseMs = SavedPause;
}

TEST_F(VehicleRead, NoConnectionAnswersFailureValues) {
  // 4096 bytes of 'x' are no SQLite database. The constructor must cope with that and leave an
  // object that is not connected, whose methods can still be called.
  WriteTestFile(GetKTVDBFilePath(), QByteArray(4096, 'x'));
  TDBHandling Dead(true);
  ASSERT_FALSE(Dead.Connected());
  _TObjectlist<TKFZDataEntry> L;
  EXPECT_FALSE(Dead.GetParkingEntries(L, -1, QString(), QStringLiteral("0")));
  EXPECT_FALSE(Dead.GetDataEntries(L, true));
  TKFZDataEntry E;
  EXPECT_FALSE(Dead.GetDataEntry(1, E));
  EXPECT_FALSE(Dead.GetParkingEntry(1, E));
  EXPECT_FALSE(Dead.SetParkingStatus(1, true, sePKW));
  // Counts answer 0 and the statistic "0", the same values as for a missing table.
  EXPECT_EQ(Dead.GetDataEntriesCount(sePKW), 0);
  EXPECT_EQ(Dead.GetParkingEntriesCount(sePKW), 0);
  EXPECT_EQ(Dead.GetStatAllCarsCount(), QStringLiteral("0"));
  QStringList Found;
  auto Src = std::make_unique<TMarketplaceResults>();
  Dead.CheckEntries(*Src, Found, 1);
  EXPECT_TRUE(Found.isEmpty());
  // Both failed list reads above must have left the list empty.
  EXPECT_EQ(L.Count(), 0);
}

}  // namespace
