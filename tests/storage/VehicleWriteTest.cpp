/*
 * Checks what the typed insert, update, comment update and remove operations leave in the vehicle
 * tables. The fixture opens a database, a test writes a filled record through H, and TRawRow then
 * reads the row back column by column for comparison with ExpectedText or a literal. Most tests
 * walk AdClasses, so a rule that differs by type is written as a condition inside the loop. The
 * last test needs no database: it compares the VehicleRows column table with the schema.
 */
#include "storage/KTV.Database.VehicleRows.h"
#include "core/KTV.Paths.h"
#include "VehicleRowsTestSupport.h"

using namespace VehicleTest;

namespace {

// H is created after the base fixture's set-up and released before its tear-down, so the
// connection lives wholly inside that environment. The assertion in SetUp is fatal, so without a
// connection the test body does not run.
class VehicleWrite : public TTempHomeTest {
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
  // The returned object refers to H's database, so it must not be used after H has been reset.
  TRawRow Row(TSearchEntryType AType, int AId) { return TRawRow(*H->DB, DBSchema::DataTableName(AType), AId); }
  void Exec(const QString& ASQL, const TSQLParams& AParams = {}) {
    // A negative result means failure. A fatal assertion leaves this helper alone, so the calling
    // test carries on after it.
    ASSERT_GE(H->DB->Exec(ASQL, AParams), 0) << H->DB->LastError().toStdString();
  }
  // A marker row (listing id and date only) and its id.
  int Marker(TSearchEntryType AType, const QString& AIntID) {
    int Id = 0;
    // EXPECT is used because a fatal ASSERT can't stand in a function that returns a value. If the
    // call fails, the test is marked as failed and still gets an Id.
    EXPECT_TRUE(H->AddIntID(AIntID, Id, AType));
    return Id;
  }

  std::unique_ptr<TDBHandling> H;
};

TEST_F(VehicleWrite, InsertWritesExactlyItsColumns) {
  for (const TAdClass& A : AdClasses()) {
    SCOPED_TRACE(A.Name);
    const std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
    FillAd(*E);
    // Starts at -1, so the check for a positive id below fails if the insert leaves it untouched.
    int Id = -1;
    ASSERT_TRUE(Add(*H, *E, Id));
    ASSERT_GT(Id, 0);
    const QStringList Insert = InsertColumns(A);
    if (A.Type == sePKW) {
      EXPECT_EQ(Insert.size(), 43);
    }
    // The statement names them in this order.
    QStringList Quoted;
    // The names are quoted and joined with ", " inside brackets, so the search finds the complete
    // list in this order; an extra, missing or moved column breaks the match.
    for (const QString& C : Insert) Quoted << QLatin1Char('"') + C + QLatin1Char('"');
    EXPECT_TRUE(VehicleRows::InsertSQL(*VehicleRows::Table(A.Type)).contains(QLatin1Char('(') + Quoted.join(QStringLiteral(", ")) + QLatin1Char(')')));

    const TRawRow R = Row(A.Type, Id);
    const DBSchema::TTableDef* T = DBSchema::FindTable(DBSchema::DataTableName(A.Type));
    ASSERT_NE(T, nullptr);
    // Walks the schema's columns and not the insert list, so columns the insert must leave alone
    // are checked too: they hold their default, or NULL where none is declared. The id is skipped
    // because the database assigns it. Names are compared without case, as SQLite does.
    for (const DBSchema::TColumnDef& C : T->Columns) {
      if (C.Name == QLatin1String("id")) continue;
      if (Insert.contains(C.Name, Qt::CaseInsensitive))
        EXPECT_EQ(R.Text(C.Name), ExpectedText(A.Type, C.Name, *E)) << C.Name.toStdString();
      else
        EXPECT_EQ(R.Text(C.Name), C.Default.isEmpty() ? QStringLiteral("<NULL>") : C.Default) << C.Name.toStdString();
    }
  }
  // The columns the car insert leaves to other operations.
  const std::unique_ptr<TDataEntry> Car = NewDataEntry(sePKW);
  FillAd(*Car);
  int Id = 0;
  ASSERT_TRUE(Add(*H, *Car, Id));
  for (const char* C : {"country", "pricehistory", "comments", "cmtreminder", "emissionclass", "doors", "cubiccapacity", "picture"})
    EXPECT_EQ(Row(sePKW, Id).Text(QString::fromLatin1(C)), QStringLiteral("<NULL>")) << C;
}

TEST_F(VehicleWrite, TextForms) {
  TKFZDataEntry E;
  FillAd(E);
  // An empty list must be stored as an empty string. NULL would come back as "<NULL>" and fail the
  // check below.
  E.Telephone.clear();
  int Id = 0;
  ASSERT_TRUE(H->AddDataEntry(E, Id));
  TRawRow R = Row(sePKW, Id);
  EXPECT_EQ(R.Text(QStringLiteral("costs")), QStringLiteral("12499,5"));
  EXPECT_EQ(R.Text(QStringLiteral("telephone")), QString());
  EXPECT_EQ(R.Text(QStringLiteral("offeror")), QStringLiteral("2"));
  EXPECT_EQ(R.Text(QStringLiteral("lat")), QStringLiteral("48.5"));
  // A whole amount is written without decimals: 12500 gives "12500", where 12499.5 gave "12499,5".
  E.Costs = 12500;
  E.Telephone = QStringList{QStringLiteral("a"), QStringLiteral("b")};
  // The update finds its row by the record's ID, so the id from the insert has to be put there
  // first.
  E.ID = Id;
  ASSERT_TRUE(H->UpdateDataEntry(E, false));
  EXPECT_EQ(R.Text(QStringLiteral("costs")), QStringLiteral("12500"));
  EXPECT_EQ(R.Text(QStringLiteral("telephone")), QStringLiteral("a\nb\n"));
  // The update-only columns of the car: history, country and the numbers (money form for the capacity).
  EXPECT_EQ(R.Text(QStringLiteral("pricehistory")), E.PriceHistory.AsStr());
  // Makes sure that the comparison above did not just match two empty texts.
  EXPECT_FALSE(E.PriceHistory.AsStr().isEmpty());
  EXPECT_EQ(R.Text(QStringLiteral("country")), QStringLiteral("AT"));
  EXPECT_EQ(R.Text(QStringLiteral("emissionclass")), QString::number(E.EmissionClass));
  EXPECT_EQ(R.Text(QStringLiteral("doors")), QString::number(E.Doors));
  // FillAd gives this double 1598.5, and the column takes the decimal comma just as costs does.
  EXPECT_EQ(R.Text(QStringLiteral("cubiccapacity")), QStringLiteral("1598,5"));
  EXPECT_EQ(R.Text(QStringLiteral("seid")), QStringLiteral("5"));
  ASSERT_TRUE(H->UpdateDataEntryComment(E));
  EXPECT_EQ(R.Text(QStringLiteral("comments")), QStringLiteral("c1\nc2\n"));
  EXPECT_EQ(R.Text(QStringLiteral("commentflags")), QStringLiteral("44"));
  EXPECT_EQ(R.Text(QStringLiteral("cmtreminder")), E.CommentReminder.AsStr());

  // Other locales: the coordinate keeps ".", the date-time keeps ":".
  TFormatSettings Dotted = GermanFormatSettings;
  Dotted.TimeSeparator = QLatin1Char('.');
  // The first setting brings English formats, the second a point as time separator. Stored texts
  // must be the same under both, since rows written under one locale are read under another.
  for (const TFormatSettings& FS : {EnglishFormatSettings, Dotted}) {
    SetDefaultFormatSettings(FS);
    TTumbrilDataEntry T;
    FillAd(T);
    int TId = 0;
    ASSERT_TRUE(H->AddDataEntry(T, TId));
    TRawRow TR = Row(seTumbril, TId);
    EXPECT_EQ(TR.Text(QStringLiteral("lat")), QStringLiteral("48.5"));
    EXPECT_EQ(TR.Text(QStringLiteral("lon")), QStringLiteral("11.25"));
    EXPECT_EQ(TR.Text(QStringLiteral("date")), QStringLiteral("2024-03-15 14:30:00"));
    EXPECT_EQ(TR.Text(QStringLiteral("lastupdate")), QStringLiteral("2024-03-16 08:00:05"));
    EXPECT_EQ(TR.Text(QStringLiteral("costs")), QStringLiteral("12499,5"));
  }
}

TEST_F(VehicleWrite, UpdateCleansDescriptionAndLabelPerType) {
  // The insert stores both texts as they are; the update strips characters. The description loses
  // apostrophes, backticks and braces for all types. The label depends on the type: the car drops
  // the apostrophe alone, the semi-tractor changes nothing, and the others drop all of them, so
  // "O'Neil`s {X}" becomes "ONeils X".
  const QString Desc = QStringLiteral("Top 'Zustand' `neu` {1}");
  const QString Label = QStringLiteral("O'Neil`s {X}");
  for (const TAdClass& A : AdClasses()) {
    SCOPED_TRACE(A.Name);
    const std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
    FillAd(*E);
    E->Description = Desc;
    E->CarLabel = Label;
    int Id = 0;
    ASSERT_TRUE(Add(*H, *E, Id));
    TRawRow R = Row(A.Type, Id);
    EXPECT_EQ(R.Text(QStringLiteral("description")), Desc);
    EXPECT_EQ(R.Text(QStringLiteral("carlabel")), Label);
    E->ID = Id;
    ASSERT_TRUE(Update(*H, *E, false));
    EXPECT_EQ(R.Text(QStringLiteral("description")), QStringLiteral("Top Zustand neu 1"));
    const QString Want = A.Type == sePKW       ? QStringLiteral("ONeil`s {X}")
                         : A.Type == seTractor ? Label
                                               : QStringLiteral("ONeils X");
    EXPECT_EQ(R.Text(QStringLiteral("carlabel")), Want);
  }
}

TEST_F(VehicleWrite, FullUpdateColumnsPerType) {
  for (const TAdClass& A : AdClasses()) {
    SCOPED_TRACE(A.Name);
    // The marker has the same listing id as the filled record, and its row id goes into E->ID.
    // Both together make AddOrUpdate take the update path, so Got must equal Id.
    const int Id = Marker(A.Type, QStringLiteral("ad7"));
    const std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
    FillAd(*E);
    E->ID = Id;
    E->IsParked = false;
    int Got = 0;
    ASSERT_TRUE(AddOrUpdate(*H, *E, Got));  // update path: the marker row is filled
    EXPECT_EQ(Got, Id);
    TRawRow R = Row(A.Type, Id);
    for (const QString& C : InsertColumns(A)) {
      // The record holds HasChanged = true, yet the row keeps 0, which shows that the update
      // leaves this column out. In the same way SEID 5 reaches the row for the car and stays 0 for
      // the others.
      if (C == QLatin1String("haschanged")) {
        EXPECT_EQ(R.Text(C), QStringLiteral("0"));  // written by the insert only
      } else if (C == QLatin1String("seid")) {
        EXPECT_EQ(R.Text(C), A.Type == sePKW ? QStringLiteral("5") : QStringLiteral("0"));
      } else {
        EXPECT_EQ(R.Text(C), ExpectedText(A.Type, C, *E)) << C.toStdString();
      }
    }
    EXPECT_EQ(R.Text(QStringLiteral("pricehistory")), E->PriceHistory.AsStr());
    EXPECT_EQ(R.Text(QStringLiteral("country")), A.Type == sePKW ? QStringLiteral("AT") : QStringLiteral("<NULL>"));
    // The record has comments, a reminder and flags, but the full update must not touch them; they
    // belong to the comment update further down.
    for (const char* C : {"comments", "cmtreminder", "picture"})
      EXPECT_EQ(R.Text(QString::fromLatin1(C)), QStringLiteral("<NULL>")) << C;
    EXPECT_EQ(R.Text(QStringLiteral("commentflags")), QStringLiteral("0"));
    // A van's IsAP is never written.
    if (A.Type == seTruckSmall) {
      EXPECT_EQ(R.Text(QStringLiteral("IsAP")), QStringLiteral("0"));
    }

    // The comment update writes its three columns only.
    E->Description = QStringLiteral("anders");
    ASSERT_TRUE(UpdateComment(*H, *E));
    EXPECT_EQ(R.Text(QStringLiteral("comments")), QStringLiteral("c1\nc2\n"));
    EXPECT_EQ(R.Text(QStringLiteral("commentflags")), QStringLiteral("44"));
    EXPECT_EQ(R.Text(QStringLiteral("cmtreminder")), E->CommentReminder.AsStr());
    EXPECT_EQ(R.Text(QStringLiteral("description")), QStringLiteral("Beschreibung"));
  }
}

TEST_F(VehicleWrite, AddOrUpdateChoosesItsPath) {
  // ID 0 with the listing id stored as a marker: a new row.
  const int MarkerId = Marker(sePKW, QStringLiteral("ad7"));
  TKFZDataEntry E;
  FillAd(E);
  int Id = -1;
  ASSERT_TRUE(H->AddOrUpdateEntry(E, Id));
  EXPECT_GT(Id, MarkerId);
  // The marker's label is still NULL, so the match on the listing id did not redirect the write to
  // the old row.
  EXPECT_EQ(Row(sePKW, MarkerId).Text(QStringLiteral("carlabel")), QStringLiteral("<NULL>"));

  // ID > 0 with a listing id not stored: insert, InsertID the new row's id.
  TBikeDataEntry B;
  FillAd(B);
  B.IntID = QStringLiteral("neu");
  // No row has this id. The unknown listing id decides for an insert, and Id receives the new
  // row's number instead of 999.
  B.ID = 999;
  ASSERT_TRUE(H->AddOrUpdateEntry(B, Id));
  EXPECT_NE(Id, 999);
  EXPECT_EQ(Row(seBike, Id).Text(QStringLiteral("IntID")), QStringLiteral("neu"));

  // A row id that no longer exists while the listing id is stored: false,
  // InsertID = Entry.ID, no insert.
  TTruckBigDataEntry T;
  FillAd(T);
  T.IntID = QStringLiteral("gone");
  Marker(seTruckBig, QStringLiteral("gone"));
  T.ID = 4711;
  // Reset to 0 so that the 4711 below must come from the failed call.
  Id = 0;
  EXPECT_FALSE(H->AddOrUpdateEntry(T, Id));
  EXPECT_EQ(Id, 4711);
  TResultSet R;
  ASSERT_TRUE(H->DB->GetResult(QStringLiteral("SELECT count(*) FROM ktvdata_truckbig"), R));
  // The one row is the marker; a fallback insert would have made it two.
  EXPECT_EQ(R.FieldAsInteger(0), 1);
}

TEST_F(VehicleWrite, UpdatePictureFlagAndClassDispatch) {
  TKFZDataEntry E;
  FillAd(E);
  int Id = 0;
  ASSERT_TRUE(H->AddDataEntry(E, Id));
  // The picture is put in by plain SQL because FillAd sets none. It is read back through hex(),
  // which turns the four bytes into "01020304" and avoids casting raw bytes to text.
  Exec(QStringLiteral("UPDATE ktvdata SET picture = x'01020304' WHERE id = ?"), {Id});
  E.ID = Id;
  ASSERT_TRUE(H->UpdateDataEntry(E, true));
  EXPECT_EQ(Row(sePKW, Id).Text(QStringLiteral("hex(picture)"), false), QStringLiteral("01020304"));

  TTruckBigDataEntry T;
  FillAd(T);
  ASSERT_TRUE(H->AddDataEntry(T, Id));
  T.ID = Id;
  T.Fuel = QStringLiteral("Diesel neu");
  // Through the base reference the call takes the overload for TDataEntry, which has to find the
  // concrete class at run time. The changed fuel in the big truck's table shows that it did.
  TDataEntry& Any = T;
  EXPECT_TRUE(H->UpdateDataEntry(Any, true));
  EXPECT_EQ(Row(seTruckBig, Id).Text(QStringLiteral("fuel")), QStringLiteral("Diesel neu"));
  T.ID = Id + 100;
  EXPECT_FALSE(H->UpdateDataEntry(Any, false));

  TFlinkMarktDataEntry F;
  F.ID = 1;
  TDataEntry& Sale = F;
  // The sale-service ad has no vehicle table, so the dispatch answers false even with an ID set.
  EXPECT_FALSE(H->UpdateDataEntry(Sale, false));

  // Update and comment update of a missing row answer false.
  E.ID = 12345;
  EXPECT_FALSE(H->UpdateDataEntry(E, false));
  EXPECT_FALSE(H->UpdateDataEntryComment(E));
}

TEST_F(VehicleWrite, RemovalKeepsEveryRow) {
  // Cars: the record's own flag.
  for (const bool Deleted : {false, true}) {
    TKFZDataEntry E;
    FillAd(E);
    int Id = 0;
    ASSERT_TRUE(H->AddDataEntry(E, Id));
    Exec(QStringLiteral("UPDATE ktvdata SET picture = x'0102' WHERE id = ?"), {Id});
    E.ID = Id;
    E.IsDeleted = Deleted;
    ASSERT_TRUE(H->RemoveDataEntry(E));
    TRawRow R = Row(sePKW, Id);
    EXPECT_EQ(R.Text(QStringLiteral("IsDeleted")), Deleted ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(R.Text(QStringLiteral("IsParked")), QStringLiteral("0"));
    EXPECT_EQ(R.Text(QStringLiteral("picture")), QString());
  }
  // Every other type: marked deleted, kept, still known.
  for (const TAdClass& A : AdClasses()) {
    if (A.Type == sePKW) continue;
    SCOPED_TRACE(A.Name);
    const std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
    FillAd(*E);
    // The type name makes the listing id distinct, so EntryAlreadyExists below asks for this very
    // ad after its removal.
    E->IntID = QStringLiteral("rm-%1").arg(A.Name);
    int Id = 0;
    ASSERT_TRUE(Add(*H, *E, Id));
    E->ID = Id;
    // Unlike for the car, the record's false is overruled: the row must hold 1.
    E->IsDeleted = false;
    ASSERT_TRUE(Remove(*H, *E));
    TRawRow R = Row(A.Type, Id);
    EXPECT_EQ(R.Text(QStringLiteral("IsDeleted")), QStringLiteral("1"));
    EXPECT_EQ(R.Text(QStringLiteral("IsParked")), QStringLiteral("0"));
    EXPECT_EQ(R.Text(QStringLiteral("picture")), QString());
    EXPECT_TRUE(H->EntryAlreadyExists(E->IntID, A.Type));
    E->ID = Id + 1000;
    EXPECT_FALSE(Remove(*H, *E));
  }
  // Removal by id: the same marks for all eight.
  for (const TAdClass& A : AdClasses()) {
    SCOPED_TRACE(A.Name);
    const std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
    FillAd(*E);
    int Id = 0;
    ASSERT_TRUE(Add(*H, *E, Id));
    // No record is passed here, so there is no flag to copy, and the car too is marked as deleted.
    ASSERT_TRUE(H->RemoveDataEntry(Id, A.Type));
    TRawRow R = Row(A.Type, Id);
    EXPECT_EQ(R.Text(QStringLiteral("IsDeleted")), QStringLiteral("1"));
    EXPECT_EQ(R.Text(QStringLiteral("IsParked")), QStringLiteral("0"));
    EXPECT_EQ(R.Text(QStringLiteral("picture")), QString());
    EXPECT_FALSE(H->RemoveDataEntry(Id + 1000, A.Type));
  }
  EXPECT_FALSE(H->RemoveDataEntry(1, seFlinkmarkt));
}

TEST_F(VehicleWrite, FailedInsertAndTrimmedListingId) {
  TCamperDataEntry E;
  FillAd(E);
  E.IntID = QStringLiteral(" 42 ");
  int Id = 0;
  ASSERT_TRUE(H->AddDataEntry(E, Id));
  EXPECT_EQ(Row(seCamper, Id).Text(QStringLiteral("IntID")), QStringLiteral("42"));
  EXPECT_TRUE(H->EntryAlreadyExists(QStringLiteral("42"), seCamper));

  // Makes SQLite abort each further insert into this table, so the failure comes from the
  // statement while the connection still works.
  Exec(QStringLiteral("CREATE TRIGGER no_more BEFORE INSERT ON ktvdata_camper BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  int Failed = 77;
  EXPECT_FALSE(H->AddDataEntry(E, Failed));
  EXPECT_EQ(Failed, 0);
  Failed = 77;
  // ID 0 sends the call down the insert path, where the trigger refuses it. The out value must
  // again be 0 and not the 77 set before.
  E.ID = 0;
  EXPECT_FALSE(H->AddOrUpdateEntry(E, Failed));
  EXPECT_EQ(Failed, 0);
}

TEST_F(VehicleWrite, ValuesNeverBecomeStatementText) {
  TTrailerDataEntry E;
  FillAd(E);
  // The quote, bracket and semicolon would end the literal if the text were pasted into the
  // statement. Reading the same text back from ktvdata_trailer shows that it was stored as a value
  // and that the table still exists.
  E.IntID = QStringLiteral("1'); DROP TABLE ktvdata_trailer; --");
  E.Description = QStringLiteral("\"; DELETE FROM ktvdata; --");
  int Id = 0;
  ASSERT_TRUE(H->AddDataEntry(E, Id));
  EXPECT_EQ(Row(seTrailer, Id).Text(QStringLiteral("IntID")), E.IntID);
  EXPECT_EQ(Row(seTrailer, Id).Text(QStringLiteral("description")), E.Description);
}

TEST_F(VehicleWrite, NoConnectionAnswersFalse) {
  // The first connection is closed before the file is overwritten. 4096 bytes of "x" carry no
  // SQLite header, so the second handler can't connect. TearDown later resets an already empty
  // pointer, which does no harm.
  H.reset();
  WriteTestFile(GetKTVDBFilePath(), QByteArray(4096, 'x'));
  TDBHandling Dead(true);
  ASSERT_FALSE(Dead.Connected());
  for (const TAdClass& A : AdClasses()) {
    const std::unique_ptr<TDataEntry> E = NewDataEntry(A.Type);
    FillAd(*E);
    E->ID = 1;
    int Id = 9;
    EXPECT_FALSE(Add(Dead, *E, Id));
    // The insert must set the id to 0 even without a connection; the 9 would otherwise look like a
    // valid row.
    EXPECT_EQ(Id, 0);
    EXPECT_FALSE(AddOrUpdate(Dead, *E, Id));
    EXPECT_FALSE(Update(Dead, *E, false));
    EXPECT_FALSE(UpdateComment(Dead, *E));
    EXPECT_FALSE(Remove(Dead, *E));
    EXPECT_FALSE(Dead.RemoveDataEntry(1, A.Type));
    EXPECT_FALSE(Dead.UpdateDataEntry(static_cast<TDataEntry&>(*E), false));
  }
}

}  // namespace

namespace {

TEST(VehicleRowsTable, EveryColumnHasASourceAndForm) {
  for (const TAdClass& A : AdClasses()) {
    SCOPED_TRACE(A.Name);
    const VehicleRows::TVehicleTable* T = VehicleRows::Table(A.Type);
    ASSERT_NE(T, nullptr);
    const DBSchema::TTableDef* Def = DBSchema::FindTable(T->Table);
    ASSERT_NE(Def, nullptr);
    // Equal counts, together with finding each schema column by name below, mean that neither side
    // has a column the other lacks.
    EXPECT_EQ(T->Columns.size(), Def->Columns.size());
    for (const DBSchema::TColumnDef& D : Def->Columns) {
      const VehicleRows::TVehicleColumn* C = VehicleRows::FindColumn(*T, D.Name);
      ASSERT_NE(C, nullptr) << D.Name.toStdString();
      EXPECT_NE(C->Form, VehicleRows::TForm::None) << D.Name.toStdString();
      // Exactly one source must be set: either a common field or an entry of the class's field
      // table. Both or none fails.
      EXPECT_TRUE((C->Base != VehicleRows::TBaseField::None) != (C->Field != nullptr)) << D.Name.toStdString();
    }
  }
  EXPECT_EQ(VehicleRows::Table(seFlinkmarkt), nullptr);
  // Names that differ from their properties.
  const auto Prop = [](TSearchEntryType AType, const char* AColumn) {
    const VehicleRows::TVehicleColumn* C = VehicleRows::FindColumn(*VehicleRows::Table(AType), QString::fromLatin1(AColumn));
    // An empty name stands both for an unknown column and for one filled from a common field, so
    // the helper suits columns of the field table.
    return C && C->Field ? QString::fromLatin1(C->Field->Name) : QString();
  };
  EXPECT_EQ(Prop(seTractor, "HasRetarder"), QStringLiteral("HasRetader"));
  EXPECT_EQ(Prop(seTruckBig, "HasRetarder"), QStringLiteral("HasRetarder"));
  EXPECT_EQ(Prop(seBike, "HasKickstarter"), QStringLiteral("HasKickStarter"));
  EXPECT_EQ(Prop(seBike, "HasElectricstarter"), QStringLiteral("HasElectricStarter"));
  EXPECT_EQ(Prop(seBike, "ca"), QStringLiteral("CA"));
  EXPECT_EQ(Prop(seTractor, "drivingcab"), QStringLiteral("DrivingCab"));
  EXPECT_EQ(VehicleRows::FindColumn(*VehicleRows::Table(sePKW), QStringLiteral("mobile"))->Base, VehicleRows::TBaseField::Fax);
}

}  // namespace
