// A vehicle is parked once: the parked row of a listing id is found in its
// own type's table, and the parked rows that files of earlier versions hold
// twice for one listing become one, in every vehicle table: the row with
// the dealer's comment is kept, else the newest, and no comment is lost.
// The merge is all or nothing.

#include "VehicleRowsTestSupport.h"

#include <sqlite3.h>

using namespace VehicleTest;

namespace {

class ParkOnce : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    H = std::make_unique<TDBHandling>(true);
    ASSERT_TRUE(H->Connected());
  }
  void TearDown() override {
    H.reset();
    TTempHomeTest::TearDown();
  }
  static QString Table(TSearchEntryType AType) { return DBSchema::DataTableName(AType); }
  void Exec(const QString& ASQL, const TSQLParams& AParams = {}) {
    ASSERT_GE(H->DB->Exec(ASQL, AParams), 0) << ASQL.toStdString() << ": " << H->DB->LastError().toStdString();
  }
  // A whole row of AType as the parking stores it (parked unless told),
  // with a comment and a reminder when given; its id.
  int Row(TSearchEntryType AType, const QString& AIntID, TDateTime ADate, const QString& AComment = {},
          const QString& AReminder = {}, bool AParked = true) {
    const std::unique_ptr<TDataEntry> E = NewDataEntry(AType);
    E->IntID = AIntID;
    E->Date = ADate;
    E->CarLabel = QStringLiteral("Fahrzeug ") + AIntID;
    int Id = 0;
    EXPECT_TRUE(Add(*H, *E, Id));
    if (AParked) {
      EXPECT_TRUE(H->SetParkingStatus(Id, true, AType));
    }
    if (!AComment.isEmpty() || !AReminder.isEmpty())
      Exec(QStringLiteral("UPDATE \"%1\" SET comments = ?, cmtreminder = ? WHERE id = ?").arg(Table(AType)),
           {AComment, AReminder, Id});
    return Id;
  }
  // Every row of the table as "id:IntID:IsParked:comments:cmtreminder".
  QStringList Rows(TSearchEntryType AType) {
    TResultSet R;
    EXPECT_TRUE(H->DB->GetResult(
        QStringLiteral("SELECT id, ifnull(IntID, ''), (IsParked = '1'), ifnull(comments, ''), ifnull(cmtreminder, '') "
                       "FROM \"%1\" ORDER BY id")
            .arg(Table(AType)),
        R));
    QStringList Lines;
    for (; !R.Eof(); R.Next())
      Lines << QStringLiteral("%1:%2:%3:%4:%5")
                   .arg(R.FieldAsString(0), R.FieldAsString(1), R.FieldAsString(2), R.FieldAsString(3),
                        R.FieldAsString(4));
    return Lines;
  }

  std::unique_ptr<TDBHandling> H;
};

const TDateTime Older = EncodeDateTime(2025, 5, 1, 8, 0, 0);
const TDateTime Newer = EncodeDateTime(2025, 5, 3, 8, 0, 0);
const TDateTime Newest = EncodeDateTime(2025, 5, 4, 8, 0, 0);

TEST_F(ParkOnce, TheParkedRowOfAListingIsFoundInItsOwnTypeOnly) {
  const int Marker = [&] {
    int Id = 0;
    EXPECT_TRUE(H->AddIntID(QStringLiteral("seen"), Id, sePKW));
    return Id;
  }();
  ASSERT_GT(Marker, 0);
  const int Car = Row(sePKW, QStringLiteral(" 4711 "), Older);
  const int Unparked = Row(sePKW, QStringLiteral("gone"), Older, {}, {}, false);
  ASSERT_GT(Unparked, 0);
  const int Bike = Row(seBike, QStringLiteral("4711"), Older);
  const struct {
    const char* IntID;
    TSearchEntryType Type;
    int Expected;
  } Cases[] = {
      {"4711", sePKW, Car},     {" 4711 ", sePKW, Car}, {"4711", seBike, Bike}, {"4711", seTruckBig, 0},
      {"seen", sePKW, 0},       {"gone", sePKW, 0},     {"", sePKW, 0},         {"4711", seFlinkmarkt, -1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.IntID) + " / " + std::to_string(int(C.Type)));
    EXPECT_EQ(H->ParkedEntryID(QLatin1String(C.IntID), C.Type), C.Expected);
  }
  EXPECT_EQ(H->IntIDOfEntry(Car, sePKW), QStringLiteral("4711"));
  EXPECT_EQ(H->IntIDOfEntry(Car + 1000, sePKW), QString());
}

TEST_F(ParkOnce, ParkedTwiceBecomesTheRowWithTheCommentElseTheNewestInEveryTable) {
  for (int T = 0; T < SearchableEntryTypeCount; ++T) {
    const TSearchEntryType Type = SearchableEntryTypes[T];
    SCOPED_TRACE(Table(Type).toStdString());
    // No comment: the newest date wins, on equal dates the later row.
    Row(Type, QStringLiteral("a"), Newer);
    const int AKept = Row(Type, QStringLiteral("a"), Newest);
    Row(Type, QStringLiteral("a"), Older);
    const int BKept = Row(Type, QStringLiteral("b"), Newer);
    Row(Type, QStringLiteral("b"), Older);
    const int BKept2 = Row(Type, QStringLiteral("b"), Newer);
    ASSERT_GT(BKept2, BKept);
    // The older row carries the comment: it stays.
    const int CKept = Row(Type, QStringLiteral("c"), Older, QStringLiteral("Motor prüfen\n"));
    Row(Type, QStringLiteral("c"), Newer);
    // Comments on two rows: the newest of them stays and takes the other's
    // text and reminder; the same text twice is kept once.
    Row(Type, QStringLiteral("d"), Older, QStringLiteral("Motor prüfen\n"), QStringLiteral("2025-06-01 09:00:00"));
    const int DKept = Row(Type, QStringLiteral("d"), Newer, QStringLiteral("Händler anrufen\n"));
    Row(Type, QStringLiteral("d"), Newest);
    Row(Type, QStringLiteral("d"), Older, QStringLiteral("Händler anrufen\n"));
    // Parked once beside its marker, and rows without a listing id: left alone.
    int Marker = 0;
    ASSERT_TRUE(H->AddIntID(QStringLiteral("e"), Marker, Type));
    const int E = Row(Type, QStringLiteral("e"), Older);
    const int NoId1 = Row(Type, QString(), Older);
    const int NoId2 = Row(Type, QString(), Newer);

    EXPECT_EQ(H->MergeParkedDuplicates(Type), 2 + 2 + 1 + 3);
    const QStringList Expected{
        QStringLiteral("%1:a:1::").arg(AKept),
        QStringLiteral("%1:b:1::").arg(BKept2),
        QStringLiteral("%1:c:1:Motor prüfen\n:").arg(CKept),
        QStringLiteral("%1:d:1:Händler anrufen\nMotor prüfen\n:2025-06-01 09:00:00").arg(DKept),
        QStringLiteral("%1:e:0::").arg(Marker),
        QStringLiteral("%1:e:1::").arg(E),
        QStringLiteral("%1::1::").arg(NoId1),
        QStringLiteral("%1::1::").arg(NoId2),
    };
    QStringList Left = Rows(Type);
    EXPECT_EQ(Left, Expected);
    // Nothing more to merge.
    EXPECT_EQ(H->MergeParkedDuplicates(Type), 0);
    EXPECT_EQ(Rows(Type), Left);
  }
  EXPECT_EQ(H->MergeParkedDuplicates(seFlinkmarkt), -1);
}

TEST_F(ParkOnce, AMergeThatFailsChangesNothingAlsoInsideATransaction) {
  // Both rows of "a" carry comments (the kept one is rewritten), and one row
  // of "b" cannot be deleted.
  Row(sePKW, QStringLiteral("a"), Older, QStringLiteral("eins\n"));
  Row(sePKW, QStringLiteral("a"), Newer, QStringLiteral("zwei\n"));
  Row(sePKW, QStringLiteral("b"), Newer);
  const int Refused = Row(sePKW, QStringLiteral("b"), Older);
  Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON \"%1\" WHEN OLD.id = %2 "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
           .arg(Table(sePKW))
           .arg(Refused));
  const QStringList Before = Rows(sePKW);

  EXPECT_EQ(H->MergeParkedDuplicates(sePKW), -1);
  EXPECT_EQ(Rows(sePKW), Before);
  EXPECT_NE(sqlite3_get_autocommit(H->DB->Handle()), 0) << "no transaction left open";

  Exec(QStringLiteral("BEGIN IMMEDIATE"));
  EXPECT_EQ(H->MergeParkedDuplicates(sePKW), -1);
  EXPECT_EQ(sqlite3_get_autocommit(H->DB->Handle()), 0) << "the caller's transaction goes on";
  Exec(QStringLiteral("COMMIT"));
  EXPECT_EQ(Rows(sePKW), Before);

  // Once the row may go, the same file is merged.
  Exec(QStringLiteral("DROP TRIGGER refuse"));
  EXPECT_EQ(H->MergeParkedDuplicates(sePKW), 2);
}

}  // namespace
