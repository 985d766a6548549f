/*
 * Points VARNOK_RESOURCES at a fresh temporary folder in SetUp and puts the previous state back in
 * TearDown, so the databases a test builds do not outlast it.
 */
#include "RefDbFixture.h"

#include <gtest/gtest.h>

void TResourcesDirTest::SetUp() {
  TTempHomeTest::SetUp();
  FDir = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(FDir->isValid());
  // qgetenv returns an empty array for an unset variable and for an empty one alike, so whether it
  // was set is kept separately.
  FHadValue = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
  FSaved = qgetenv("VARNOK_RESOURCES");
  qputenv("VARNOK_RESOURCES", FDir->path().toUtf8());
}

void TResourcesDirTest::TearDown() {
  if (FHadValue) qputenv("VARNOK_RESOURCES", FSaved);
  else qunsetenv("VARNOK_RESOURCES");
  FDir.reset();
  TTempHomeTest::TearDown();
}

QString TResourcesDirTest::ResourcesDir() const { return FDir->path() + u'/'; }

std::unique_ptr<TLiteDB> TResourcesDirTest::CreateDb(const QString& AName) {
  return std::make_unique<TLiteDB>(ResourcePath(AName), QStringLiteral("CreateUTF16"));
}

void TResourcesDirTest::Exec(TLiteDB& ADB, const QString& ASql, const TSQLParams& AParams) {
  EXPECT_GE(ADB.Exec(ASql, AParams), 0) << ASql.toStdString() << ": " << ADB.LastError().toStdString();
}
