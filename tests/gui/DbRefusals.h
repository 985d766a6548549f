#pragma once

// Writes the main database refuses, for the tests of parking and deleting:
// inserts of a listing id into a type's table, and updates of its row that
// set a column (the ad's whole row writes "carlabel", the parking flag alone
// does not; a removal sets "IsDeleted"), fail with an abort.

#include "storage/KTV.Database.Base.h"
#include "core/KTV.VehicleTypes.h"

#include <gtest/gtest.h>

#include <QString>

inline void RefuseWritesOf(TDBHandling& ADb, TSearchEntryType AType, const QString& AIntID, const QString& AColumn) {
  const QString Table = QLatin1String(VehicleTypeInfos[AType].DataTable);
  for (const QString& Event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE OF ") + AColumn})
    ASSERT_GE(ADb.DB->Exec(QStringLiteral("CREATE TRIGGER \"refuse %1 %3\" BEFORE %1 ON \"%2\" "
                                          "WHEN NEW.IntID = '%3' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(Event, Table, AIntID)),
              0)
        << ADb.DB->LastError().toStdString();
}
