#pragma once

// The main window's tests on vehicle rows in the main database of the test's
// home and in its picture cache: ads listed with their marker row, ads stored
// whole and parked (with a cached picture), a table's rows as stored, and
// triggers that make a write or the commit fail.

#include "DbRefusals.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "storage/KTV.System.FileCache.h"
#include "core/KTV.VehicleTypes.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

// The picture bytes of the ads these helpers make.
inline const QByteArray ParkedPicture(5000, 'p');

// One row of a vehicle table as the database holds it.
struct TStoredRow {
  bool Exists = false;
  bool Parked = false;
  bool Deleted = false;
  qint64 PictureBytes = 0;
  QString Label;
  QString Costs;
};

class TStoredRowsTest : public TMainWindowTest {
protected:
  TDBHandling& Db() { return *DM().DBHandling(); }
  TKTVFileCache& Cache() { return *DM().FileCache(); }
  static QString Table(TSearchEntryType AType) { return QLatin1String(VehicleTypeInfos[AType].DataTable); }

  // An ad as the intake lists it: its marker row in the database gives its
  // ID; with APicture it carries a picture (and cache file name IntID.dat).
  std::unique_ptr<TDataEntry> MarkedAd(TSearchEntryType AType, const QString& AIntID, bool APicture = true,
                                       double ACosts = 10000) {
    std::unique_ptr<TDataEntry> Ad = NewDataEntry(AType);
    Ad->IntID = AIntID;
    Ad->CarLabel = QStringLiteral("Fahrzeug ") + AIntID;
    Ad->Costs = ACosts;
    Ad->City = QStringLiteral("Leipzig");
    Ad->Date = EncodeDateTime(2024, 2, 1, 13, 45, 0);
    if (APicture) Ad->Picture()->SetBytes(ParkedPicture + AIntID.toUtf8());
    int ID = 0;
    EXPECT_TRUE(Db().AddIntID(AIntID, ID, AType));
    Ad->ID = ID;
    return Ad;
  }
  // Lists the ads in AList so that they read top to bottom as given.
  void Fill(TKTVDataList& AList, TSearchEntryType AType, const QStringList& AIntIDs, bool APicture = true) {
    for (qsizetype I = AIntIDs.size() - 1; I >= 0; --I)
      AList.AddDataEntry(MarkedAd(AType, AIntIDs.at(I), APicture), dmCars, true);
  }
  // An ad stored whole and parked, listed at the top of AList.
  TDataEntry& StoredParkedAd(TKTVDataList& AList, TSearchEntryType AType, const QString& AIntID,
                             TDateTime ADate = EncodeDateTime(2024, 2, 1, 13, 45, 0)) {
    std::unique_ptr<TDataEntry> Ad = NewDataEntry(AType);
    Ad->IntID = AIntID;
    Ad->Date = ADate;
    Ad->CarLabel = QStringLiteral("Fahrzeug ") + AIntID;
    Ad->Picture()->SetBytes(ParkedPicture);
    Ad->IsParked = true;
    const bool Stored = VisitVehicleType(AType, [&](auto ATraits) {
      int ID = 0;
      const bool Ok = Db().AddDataEntry(static_cast<typename decltype(ATraits)::TData&>(*Ad), ID);
      Ad->ID = ID;
      return Ok;
    });
    EXPECT_TRUE(Stored);
    EXPECT_TRUE(Db().SetParkingStatus(Ad->ID, true, AType));
    // Rows of older files carry the picture itself; a removal empties it.
    EXPECT_EQ(Db().DB->Exec(QStringLiteral("UPDATE \"%1\" SET picture = zeroblob(100) WHERE id = ?").arg(Table(AType)),
                            {Ad->ID}),
              1);
    TMemoryStream Bytes;
    Bytes.SetBytes(ParkedPicture);
    EXPECT_TRUE(Cache().AddToCache(AIntID + QStringLiteral(".dat"), Bytes, 0));
    TDataEntry* Listed = Ad.get();
    AList.AddDataEntry(std::move(Ad), dmCars, true);
    return *Listed;
  }
  TStoredRow Stored(TSearchEntryType AType, const QString& AIntID) {
    TResultSet R;
    EXPECT_TRUE(Db().DB->GetResult(
        QStringLiteral("SELECT IsParked, IsDeleted, ifnull(length(picture), 0), carlabel, costs FROM \"%1\" "
                       "WHERE IntID = ?")
            .arg(Table(AType)),
        R, {AIntID}));
    TStoredRow Row;
    if (R.RowCount() == 0) return Row;
    Row.Exists = true;
    Row.Parked = R.FieldAsSQLBool(0);
    Row.Deleted = R.FieldAsSQLBool(1);
    Row.PictureBytes = R.FieldAsInt64(2);
    Row.Label = R.FieldAsString(3);
    Row.Costs = R.FieldAsString(4);
    return Row;
  }
  // Every row of the type's table as "id:IsParked:IsDeleted:picture bytes".
  QStringList Snapshot(TSearchEntryType AType) {
    QStringList Rows;
    TResultSet R;
    EXPECT_TRUE(Db().DB->GetResult(
        QStringLiteral("SELECT id, IsParked, IsDeleted, ifnull(length(picture), 0) FROM \"%1\" ORDER BY id")
            .arg(Table(AType)),
        R));
    for (; !R.Eof(); R.Next())
      Rows << QStringLiteral("%1:%2:%3:%4")
                  .arg(R.FieldAsString(0), R.FieldAsString(1), R.FieldAsString(2), R.FieldAsString(3));
    return Rows;
  }
  static QStringList IntIDs(const TKTVDataList& AList) {
    QStringList Ids;
    for (const auto& Item : AList.Items()) Ids << Item->TagObject()->CarsData()->IntID;
    return Ids;
  }
  // Inserts of the listing id AIntID into the type's table, and updates of
  // its row that set AColumn, are refused (the ad's whole row writes
  // "carlabel", the parking flag alone does not; a removal sets "IsDeleted").
  void RefuseWritesOf(TSearchEntryType AType, const QString& AIntID, const QString& AColumn) {
    ::RefuseWritesOf(Db(), AType, AIntID, AColumn);
  }
  // The commit fails: an update of AIntID's row leaves a reference that a
  // deferred foreign key checks only at the commit.
  void RefuseCommitAfter(TSearchEntryType AType, const QString& AIntID) {
    const QString T = Table(AType);
    for (const QString& Sql :
         {QStringLiteral("PRAGMA foreign_keys = ON"), QStringLiteral("CREATE TABLE guard (id INTEGER PRIMARY KEY)"),
          QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN guardref INTEGER REFERENCES guard(id) DEFERRABLE INITIALLY "
                         "DEFERRED")
              .arg(T),
          QStringLiteral("CREATE TRIGGER dangling AFTER UPDATE OF IsParked ON \"%1\" WHEN NEW.IntID = '%2' "
                         "BEGIN UPDATE \"%1\" SET guardref = 999 WHERE id = NEW.id; END")
              .arg(T, AIntID)})
      ASSERT_GE(Db().DB->Exec(Sql), 0) << Sql.toStdString() << ": " << Db().DB->LastError().toStdString();
  }
  QStringList Warnings() const {
    QStringList Texts;
    for (const TShownDialog& D : Dialogs.Shown())
      if (D.Kind == TDialogKind::Warning) Texts << D.Text;
    return Texts;
  }
  bool CacheHas(const QString& AIntID) { return Cache().Exists(AIntID + QStringLiteral(".dat")); }
};
