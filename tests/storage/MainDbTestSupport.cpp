#include "MainDbTestSupport.h"

#include "TestSupport.h"

namespace MainDbTest {

TLayout FreshLayout() {
  const QByteArray Data = ReadTestFile(QStringLiteral(VARNOK_TEST_DATA_DIR "/main-db-fresh-layout.txt"));
  TLayout L;
  for (const QString& Line : QString::fromUtf8(Data).split(QLatin1Char('\n'))) {
    if (Line.isEmpty() || Line.startsWith(QLatin1Char('#'))) continue;
    const QStringList F = Line.split(QLatin1Char('|'));
    if (F.size() != 7) {
      ADD_FAILURE() << "bad layout line " << Line.toStdString();
      continue;
    }
    EXPECT_EQ(F[1].toInt(), L[F[0]].size()) << Line.toStdString();
    L[F[0]].append(TCol{F[2], F[3], F[5], F[4].toInt(), F[6].toInt()});
  }
  return L;
}

QStringList LayoutLines(const TLayout& ALayout) {
  QStringList Out;
  for (auto It = ALayout.begin(); It != ALayout.end(); ++It)
    for (int I = 0; I < It.value().size(); ++I) Out << It.value()[I].Line(It.key(), I);
  return Out;
}

TLayout ReadLayout(TLiteDB& ADB) {
  QStringList Tables;
  EXPECT_TRUE(ADB.GetResultsAsStrings(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"), Tables));
  TLayout L;
  for (const QString& T : Tables) {
    TResultSet R;
    EXPECT_TRUE(ADB.GetResult(QStringLiteral("SELECT * FROM pragma_table_info(?) ORDER BY cid"), R, {T}));
    for (; !R.Eof(); R.Next())
      L[T].append(TCol{R.FieldAsString(QStringLiteral("name")), R.FieldAsString(QStringLiteral("type")),
                       R.FieldAsString(QStringLiteral("dflt_value")), R.FieldAsInteger(QStringLiteral("notnull")),
                       R.FieldAsInteger(QStringLiteral("pk"))});
  }
  return L;
}

QMap<QString, QStringList> UpgradeColumns() {
  const QStringList VehicleCols = {"lat", "lon", "distance", "seid", "comments", "commentflags",
                                   "haschanged", "pricehistory", "cmtreminder", "country"};
  const QStringList SearchCols = {"DoEMailNotify", "DoHighlightVehicles", "HighlightColor", "Country", "DoAppNotify"};
  QMap<QString, QStringList> M;
  M["ktvdata"] = VehicleCols + QStringList{"emissionclass", "doors", "cubiccapacity"};
  M["ktvsearches"] = {"HasAllWheel",    "IsHA",          "DoEMailNotify",   "DoHighlightVehicles", "HighlightColor",
                      "Country",        "EmissionClass", "HasSportPackage", "DoAppNotify",         "ClimateType"};
  for (const char* S : {"_tumbril", "_trucksmall", "_truckbig", "_trailer", "_tractor", "_camper", "_bike"}) {
    M[QStringLiteral("ktvdata") + QLatin1String(S)] = VehicleCols;
    M[QStringLiteral("ktvsearches") + QLatin1String(S)] = SearchCols;
  }
  // The trailer's axle count came after the other search columns.
  M["ktvsearches_tumbril"] << QStringLiteral("axes");
  return M;
}

TLayout OldLayout() {
  TLayout Fresh = FreshLayout();
  Fresh.remove(QStringLiteral("messages"));
  const auto Upgrade = UpgradeColumns();
  TLayout Old;
  for (auto It = Fresh.begin(); It != Fresh.end(); ++It)
    for (const TCol& C : It.value())
      if (!Upgrade.value(It.key()).contains(C.Name)) Old[It.key()].append(C);
  return Old;
}

TLayout UpgradedLayout() {
  const TLayout Fresh = FreshLayout();
  TLayout L = OldLayout();
  const auto Upgrade = UpgradeColumns();
  for (auto It = L.begin(); It != L.end(); ++It)
    for (const QString& Name : Upgrade.value(It.key()))
      for (const TCol& C : Fresh.value(It.key()))
        if (C.Name == Name) It.value().append(C);
  L[QStringLiteral("messages")] = Fresh.value(QStringLiteral("messages"));
  return L;
}

QString CreateStatement(const QString& ATable, const QList<TCol>& ACols) {
  QStringList Defs;
  for (const TCol& C : ACols) {
    if (C.PK) {
      Defs << QStringLiteral("\"%1\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL").arg(C.Name);
      continue;
    }
    QString D = QStringLiteral("\"%1\" %2").arg(C.Name, C.Type);
    if (!C.Default.isEmpty()) D += QStringLiteral(" DEFAULT ") + C.Default;
    Defs << D;
  }
  return QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(ATable, Defs.join(QStringLiteral(", ")));
}

QStringList MasterRows(TLiteDB& ADB) {
  QStringList L;
  EXPECT_TRUE(ADB.GetResultsAsStrings(
      QStringLiteral("SELECT type || '|' || name || '|' || tbl_name || '|' || ifnull(sql, '') FROM sqlite_master"), L));
  L.sort();
  return L;
}

}  // namespace MainDbTest
