#pragma once

// Test fixture: a temporary resources folder (VARNOK_RESOURCES points at it
// for the test) in which a test builds its own reference databases.

#include "storage/KTV.Database.Helper.h"
#include "TestSupport.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TResourcesDirTest : public TTempHomeTest {
protected:
  void SetUp() override;
  void TearDown() override;

  QString ResourcesDir() const;  // ends with "/"
  QString ResourcePath(const QString& AName) const { return ResourcesDir() + AName; }

  // Creates (or opens) a database in the resources folder and runs each
  // statement; fails the test when one fails.
  std::unique_ptr<TLiteDB> CreateDb(const QString& AName);
  void Exec(TLiteDB& ADB, const QString& ASql, const TSQLParams& AParams = {});

private:
  std::unique_ptr<QTemporaryDir> FDir;
  QByteArray FSaved;
  bool FHadValue = false;
};
