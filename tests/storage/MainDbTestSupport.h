#pragma once

// Helpers shared by the main-database tests: the hand-written layout file,
// the upgrade list as the tests know it, and readers of a file's layout.

#include "storage/KTV.Database.Helper.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace MainDbTest {

// One column as PRAGMA table_info reports it.
struct TCol {
  QString Name, Type, Default;
  int NotNull = 0, PK = 0;
  QString Line(const QString& ATable, int ACid) const {
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(ATable).arg(ACid).arg(Name, Type).arg(NotNull).arg(Default).arg(PK);
  }
};
using TLayout = QMap<QString, QList<TCol>>;

// tests/storage/data/main-db-fresh-layout.txt
TLayout FreshLayout();
// table|cid|name|type|notnull|default|pk lines of every table, sorted by table.
QStringList LayoutLines(const TLayout& ALayout);
// The layout of an open file (every table but sqlite_sequence).
TLayout ReadLayout(TLiteDB& ADB);
// Columns appended to older files, per table, in order.
QMap<QString, QStringList> UpgradeColumns();
// The layout of an older file: the fresh columns without the upgrade columns.
TLayout OldLayout();
// The layout expected after upgrading OldLayout().
TLayout UpgradedLayout();
// CREATE TABLE statement for a table of a layout (used to build fixture files).
QString CreateStatement(const QString& ATable, const QList<TCol>& ACols);
// type|name|tbl_name|sql of sqlite_master, sorted.
QStringList MasterRows(TLiteDB& ADB);

}  // namespace MainDbTest
