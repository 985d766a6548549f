/*
 * Checks where the program's folders lie below the home folder, how an environment variable moves
 * the resources folder, and how a path gets its closing slash.
 */
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QFileInfo>

namespace {

class Paths : public TTempHomeTest {};

TEST_F(Paths, ProgramFoldersLieBelowTheDataBaseFolder) {
  const QString Base = HomeDir() + QStringLiteral("/.local/share/varnok-zuro");
  EXPECT_EQ(GetDataBaseDir(), Base);
  EXPECT_EQ(GetKTVDirPath(), Base + QStringLiteral("/zozodadivi/"));
  EXPECT_EQ(GetKTVDBFilePath(), Base + QStringLiteral("/zozodadivi/varnok.pdb"));
  // Asking for the database path must not create the file, whereas the folders checked below must
  // exist.
  EXPECT_FALSE(QFileInfo::exists(GetKTVDBFilePath()));
  EXPECT_EQ(GetKTVBackupDirPath(), Base + QStringLiteral("/zozodadivi/backup/"));
  EXPECT_EQ(GetKTVCacheDirPath(), Base + QStringLiteral("/zozodadivi/cache/"));
  // Unlike the other folders this one comes without a closing slash, so a file name cannot be
  // appended directly.
  EXPECT_EQ(GetKTVFilesDirPath(), Base + QStringLiteral("/zozodadivi/custom_files"));
  for (const QString& Dir : {GetKTVDirPath(), GetKTVBackupDirPath(), GetKTVCacheDirPath(), GetKTVFilesDirPath()})
    EXPECT_TRUE(QFileInfo(Dir).isDir()) << Dir.toStdString();
}

TEST_F(Paths, ResourcesFolder) {
  const QByteArray Saved = qgetenv("VARNOK_RESOURCES");
  // Set without a closing slash: "res" must come back as "res/", and with "lang" as "res/lang/".
  qputenv("VARNOK_RESOURCES", HomePath(QStringLiteral("res")).toUtf8());
  EXPECT_EQ(GetResourcesDirPath(), HomePath(QStringLiteral("res/")));
  EXPECT_EQ(GetResourcesDirPath(QStringLiteral("lang")), HomePath(QStringLiteral("res/lang/")));
  qunsetenv("VARNOK_RESOURCES");
  // Without the variable: beside the executable.
  EXPECT_TRUE(GetResourcesDirPath().startsWith(GetExecutableDirPath()) ||
              GetResourcesDirPath().endsWith(QStringLiteral("/share/varnok-zuro/")));
  // Null means the variable was unset before, which differs from empty. EXPECT failures do not
  // return early, so this restore still runs after them.
  if (Saved.isNull()) qunsetenv("VARNOK_RESOURCES");
  else qputenv("VARNOK_RESOURCES", Saved);
}

TEST(PathsPlain, IncludeTrailingPathDelimiter) {
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a/"));
  // An empty path turns into the root folder, not a relative one.
  EXPECT_EQ(IncludeTrailingPathDelimiter(QString()), QStringLiteral("/"));
}

}  // namespace
