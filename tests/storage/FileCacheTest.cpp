/*
 * Drives the picture cache through its public calls and checks what it leaves on disk and in its
 * SQLite index. Tests build a cache on one folder below a temporary home, add, update, read or
 * remove entries, and then compare returned values with the stored files or index rows. The entry
 * type links the two stores: type 0 leaves just a file, while type 1 also writes an index row. The
 * index lies outside the picture folder, so a test that needs a prepared index writes it before
 * the cache is constructed.
 */
#include "core/KTV.Paths.h"
#include "storage/KTV.System.FileCache.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

class FileCache : public TTempHomeTest {
protected:
  QString CacheDir() const { return HomePath(QStringLiteral("pics")); }
  static TMemoryStream Stream(const QByteArray& AData) {
    TMemoryStream S;
    S.Write(AData);
    return S;
  }
  // Every file below the home folder except the index files.
  QStringList FilesBelow(const QString& ADir) const {
    // Hidden files are listed too, so a stray ".hidden" entry would show up. The filter drops
    // paths that contain "cache.pdb", which also covers a journal named after the index. Sorting
    // is needed because directory iteration has no fixed order.
    QStringList L;
    QDirIterator It(ADir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
      const QString F = It.next();
      if (!F.contains(QStringLiteral("cache.pdb"))) L << QDir(ADir).relativeFilePath(F);
    }
    L.sort();
    return L;
  }
  static qint64 IndexRows(TKTVFileCache& ACache) {
    TResultSet R;
    EXPECT_TRUE(ACache.IndexDB().GetResult(QStringLiteral("SELECT count(*) AS n FROM cache"), R));
    return R.FieldAsInt64(QStringLiteral("n"));
  }
};

TEST_F(FileCache, CachePaths) {
  TKTVFileCache C(CacheDir());
  EXPECT_EQ(C.CacheDirectory(), CacheDir() + QLatin1Char('/'));
  EXPECT_TRUE(QFileInfo(CacheDir()).isDir());
  EXPECT_EQ(C.PrefixSize(), 5);
  // The leading characters of the bare name become one folder each, up to the prefix size: with 5,
  // "ab12cd34.jpg" goes to a/b/1/2/c. The dot ends the prefix, so "abc.dat" gets three levels.
  // Folders in front of the name are dropped, and an empty path means that the name is refused.
  const struct {
    int Prefix;
    const char* Name;
    const char* Path;
  } Cases[] = {
      {5, "123456789.dat", "1/2/3/4/5/123456789.dat"},
      {5, "ab12cd34.jpg", "a/b/1/2/c/ab12cd34.jpg"},
      {2, "abcdef.jpg", "a/b/abcdef.jpg"},
      {5, "abc.dat", "a/b/c/abc.dat"},
      {5, "some/folder/98765.dat", "9/8/7/6/5/98765.dat"},
      {5, "noext", "n/o/e/x/t/noext"},
      {5, "..", ""},
      {5, ".hidden", ""},
      {5, "a b.dat", ""},
      {5, "x;y.dat", ""},
      {5, "", ""},
      {5, "dir/", ""},
      {5, "Grüße.dat", ""},
  };
  for (const auto& Case : Cases) {
    C.SetPrefixSize(Case.Prefix);
    EXPECT_EQ(C.GetCachePath(QString::fromUtf8(Case.Name)), QString::fromUtf8(Case.Path)) << Case.Name;
  }
}

TEST_F(FileCache, AddTwiceKeepsTheFirstContent) {
  TKTVFileCache C(CacheDir());
  EXPECT_TRUE(C.AddToCache(QStringLiteral("123456789.dat"), Stream("first"), 0));
  EXPECT_TRUE(C.AddToCache(QStringLiteral("123456789.dat"), Stream("second"), 0));
  // Given a stream, UpdateToCache also answers true but keeps the existing file. The overload that
  // takes a source file does overwrite, as CopyAndUpdateFromFiles shows.
  EXPECT_TRUE(C.UpdateToCache(QStringLiteral("123456789.dat"), Stream("third")));
  EXPECT_EQ(ReadTestFile(CacheDir() + QStringLiteral("/1/2/3/4/5/123456789.dat")), QByteArray("first"));
  auto Got = C.GetFromCache(QStringLiteral("123456789.dat"));
  ASSERT_TRUE(Got);
  EXPECT_EQ(Got->Bytes(), QByteArray("first"));
  // The returned stream stands at its start, so a caller can read it without rewinding.
  EXPECT_EQ(Got->Position(), 0);
  // The old content is longer than "first" (11 bytes against 5), so a tail left over from it would
  // make the comparison fail.
  TMemoryStream Out = Stream("old content");
  EXPECT_TRUE(C.GetFromCache(QStringLiteral("123456789.dat"), Out));
  EXPECT_EQ(Out.Bytes(), QByteArray("first"));
  EXPECT_EQ(IndexRows(C), 0);  // type 0 writes no index row
}

TEST_F(FileCache, EmptyDataAndMissingFiles) {
  TKTVFileCache C(CacheDir());
  EXPECT_FALSE(C.AddToCache(QStringLiteral("55555.dat"), TMemoryStream(), 0));
  // Empty data is refused before the prefix folders are made; not even the first level "5" may
  // appear.
  EXPECT_FALSE(QFileInfo::exists(CacheDir() + QStringLiteral("/5")));
  EXPECT_FALSE(C.AddToCache(HomePath(QStringLiteral("nothere.dat")), 0));
  EXPECT_FALSE(C.UpdateToCache(HomePath(QStringLiteral("nothere.dat"))));
  // A miss is a null pointer in this overload and false in the one that fills a given stream.
  EXPECT_EQ(C.GetFromCache(QStringLiteral("55555.dat")), nullptr);
  TMemoryStream Out;
  EXPECT_FALSE(C.GetFromCache(QStringLiteral("55555.dat"), Out));
  EXPECT_FALSE(C.RemoveFromCache(QStringLiteral("55555.dat")));
  EXPECT_EQ(FilesBelow(CacheDir()), QStringList());
}

TEST_F(FileCache, RemoveAndExists) {
  TKTVFileCache C(CacheDir());
  ASSERT_TRUE(C.AddToCache(QStringLiteral("777.dat"), Stream("x"), 0));
  EXPECT_TRUE(C.Exists(QStringLiteral("777.dat")));
  EXPECT_TRUE(QFileInfo::exists(CacheDir() + QStringLiteral("/7/7/7/777.dat")));
  EXPECT_TRUE(C.RemoveFromCache(QStringLiteral("777.dat")));
  EXPECT_FALSE(C.Exists(QStringLiteral("777.dat")));
  // Removing an entry that is already gone answers false, so the result tells whether there was a
  // file to delete.
  EXPECT_FALSE(C.RemoveFromCache(QStringLiteral("777.dat")));
}

TEST_F(FileCache, CopyAndUpdateFromFiles) {
  TKTVFileCache C(CacheDir());
  const QString Src = HomePath(QStringLiteral("src/4242.jpg"));
  WriteTestFile(Src, "v1");
  EXPECT_TRUE(C.AddToCache(Src, 0));
  WriteTestFile(Src, "v2");
  // Adding the changed source again reports success but leaves "v1" in place; UpdateToCache is
  // what brings in "v2".
  EXPECT_TRUE(C.AddToCache(Src, 0));
  EXPECT_EQ(ReadTestFile(CacheDir() + QStringLiteral("/4/2/4/2/4242.jpg")), QByteArray("v1"));
  EXPECT_TRUE(C.UpdateToCache(Src));
  EXPECT_EQ(ReadTestFile(CacheDir() + QStringLiteral("/4/2/4/2/4242.jpg")), QByteArray("v2"));
}

TEST_F(FileCache, TypeOneWritesAnIndexRow) {
  TKTVFileCache C(CacheDir());
  EXPECT_EQ(TKTVFileCache::IndexFileName(), GetKTVCacheDirPath() + QStringLiteral("cache.pdb"));
  // The two clock readings enclose the insert, so the expected delete time can be bounded without
  // knowing the exact moment of writing.
  const TDateTime Before = Now();
  ASSERT_TRUE(C.AddToCache(QStringLiteral("123456789.dat"), Stream("abc"), 1));
  const TDateTime After = Now();
  // This second file is of type 0. It makes the row count of 1 below show that the type decides
  // about indexing.
  ASSERT_TRUE(C.AddToCache(QStringLiteral("99.dat"), Stream("abc"), 0));
  TResultSet R;
  ASSERT_TRUE(C.IndexDB().GetResult(QStringLiteral("SELECT * FROM cache"), R));
  ASSERT_EQ(R.RowCount(), 1);
  // The pid equals the five folder characters of the path joined together: 1/2/3/4/5 gives
  // "12345".
  EXPECT_EQ(R.FieldAsString(QStringLiteral("pid")), QStringLiteral("12345"));
  EXPECT_EQ(R.FieldAsInteger(QStringLiteral("type")), 1);
  EXPECT_EQ(R.FieldAsInteger(QStringLiteral("autodelete")), 1);
  EXPECT_EQ(R.FieldAsString(QStringLiteral("path")), QStringLiteral("1/2/3/4/5/123456789.dat"));
  // A day after the row was written (a second either side: the stored
  // time may be rounded to the second).
  const TDateTime AutoDelete = R.FieldAsDateTime(QStringLiteral("autodeletedate"));
  // TDateTime counts in days, so 1.0 is one day and 1.0 / 86400 is one second.
  EXPECT_GE(AutoDelete, Before + 1.0 - 1.0 / 86400);
  EXPECT_LE(AutoDelete, After + 1.0 + 1.0 / 86400);
  EXPECT_FALSE(R.FieldIsNull(QStringLiteral("created")));
  QStringList Indexes;
  C.IndexDB().GetResultsAsStrings(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'IDX%' ORDER BY name"), Indexes);
  EXPECT_EQ(Indexes, (QStringList{QStringLiteral("IDX_AUTODELETE"), QStringLiteral("IDX_TYPEPID")}));
}

TEST_F(FileCache, DamagedIndexIsReplaced) {
  // Random bytes stand in for a damaged database. They must be on disk before the cache opens its
  // index, since the constructor call below is what meets them.
  QByteArray Junk(4096, '\0');
  for (char& Ch : Junk) Ch = char(QRandomGenerator::global()->bounded(256));
  WriteTestFile(TKTVFileCache::IndexFileName(), Junk);
  TKTVFileCache C(CacheDir());
  EXPECT_EQ(IndexRows(C), 0);
  EXPECT_TRUE(ReadTestFile(TKTVFileCache::IndexFileName()).startsWith("SQLite format 3"));
}

TEST_F(FileCache, OutsideNamesTouchNothing) {
  TKTVFileCache C(CacheDir());
  const QString Src = HomePath(QStringLiteral("src/a b.dat"));
  WriteTestFile(Src, "data");
  // The names fail in different ways: "ok/../.." ends in "..", "dir/" has an empty last part, and
  // others hold a blank or a semicolon. Type 1 is used so that a wrongly accepted name would also
  // leave an index row.
  for (const char* Name : {"..", ".hidden", "a b.dat", "x;y.dat", "", "ok/../..", "dir/"}) {
    const QString N = QString::fromUtf8(Name);
    EXPECT_FALSE(C.AddToCache(N, Stream("data"), 1)) << Name;
    EXPECT_FALSE(C.UpdateToCache(N, Stream("data"))) << Name;
    EXPECT_FALSE(C.Exists(N)) << Name;
    EXPECT_EQ(C.GetFromCache(N), nullptr) << Name;
    EXPECT_FALSE(C.RemoveFromCache(N)) << Name;
  }
  EXPECT_FALSE(C.AddToCache(Src, 0));
  EXPECT_FALSE(C.UpdateToCache(Src));
  // only the name part counts: folders in front of it never lead out of the cache
  EXPECT_EQ(C.GetCachePath(QStringLiteral("../../evil.dat")), QStringLiteral("e/v/i/l/evil.dat"));
  EXPECT_EQ(FilesBelow(CacheDir()), QStringList());
  // The test's own source file is the one file expected below the home folder, so a write that
  // escaped the cache folder would be noticed here.
  EXPECT_EQ(FilesBelow(HomeDir()), (QStringList{QStringLiteral("src/a b.dat")}));
  EXPECT_EQ(IndexRows(C), 0);
}

// The index names the pictures the dealer looked at: the user's alone,
// whatever the umask, and so are the files SQLite puts beside it.
TEST_F(FileCache, IndexFilesAreTheUsersAlone) {
  // Returns -1 when the file can't be read by stat, which matches no expected mode, so a missing
  // file fails the check. The mask removes the file type bits and keeps the permissions.
  const auto Mode = [](const QString& AFileName) {
    struct stat St {};
    if (::stat(QFile::encodeName(AFileName).constData(), &St) != 0) return -1;
    return int(St.st_mode & 07777);
  };
  // With a umask of 0 the system takes no permission bits away, so 0600 has to come from the
  // storage code. The umask belongs to the whole process, and the guard restores it even when an
  // ASSERT leaves the test early.
  const mode_t Saved = ::umask(0);
  const auto Restore = qScopeGuard([Saved] { ::umask(Saved); });
  const QString Index = TKTVFileCache::IndexFileName();
  {
    // The inner block ends this cache's life before the modes are widened, so the narrowing is
    // checked on a fresh open.
    TKTVFileCache C(CacheDir());
    ASSERT_TRUE(C.AddToCache(QStringLiteral("123456.jpg"), Stream("data"), 1));
    EXPECT_EQ(Mode(Index), 0600);
    // A journal that stays after the transaction takes the index's mode.
    ASSERT_EQ(C.IndexDB().Exec(QStringLiteral("PRAGMA journal_mode = PERSIST")), 0);
    // Deleting the one indexed row is the write that brings the journal into being; persistent
    // mode then keeps the file for the mode check.
    ASSERT_EQ(C.IndexDB().Exec(QStringLiteral("DELETE FROM cache")), 1);
    EXPECT_EQ(Mode(Index + QStringLiteral("-journal")), 0600);
  }
  // An index made before with a wider mode is narrowed at the next open.
  for (const QString& F : {Index, Index + QStringLiteral("-journal")}) {
    ASSERT_TRUE(QFile::setPermissions(F, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ReadOther));
    ASSERT_EQ(Mode(F), 0644);
  }
  TKTVFileCache Again(CacheDir());
  EXPECT_EQ(Mode(Index), 0600);
  EXPECT_EQ(Mode(Index + QStringLiteral("-journal")), 0600);
}

}  // namespace
