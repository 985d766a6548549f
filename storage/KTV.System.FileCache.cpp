/*
 * Keeps whole files in a folder tree whose paths are computed from the file names alone, so
 * finding a file needs no database lookup. Reading, writing, removing and testing for a file all
 * resolve the name through FullPath first and stop when it returns an empty string. Writes end in
 * WriteWhole, and the adding methods then call AddIndexRow, which records type 1 files in the
 * SQLite index. The cache folder must be set, by the constructor or SetCacheDirectory, before any
 * of these calls can succeed.
 */
#include "storage/KTV.System.FileCache.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Paths.h"
#include "core/KTV.SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Cuts at the last "/" only, so "a/b.dat" gives "b.dat". A name ending in "/" gives an empty
// string and a backslash stays in the result; IsAcceptedName refuses both.
QString NamePart(const QString& AFileName) {
  const qsizetype Slash = AFileName.lastIndexOf(QLatin1Char('/'));
  return Slash < 0 ? AFileName : AFileName.mid(Slash + 1);
}

// Compares UTF-16 units with ASCII ranges, so umlauts and other non-ASCII letters are refused. The
// test for a leading dot also rules out "." and "..".
bool IsAcceptedName(const QString& AName) {
  if (AName.isEmpty() || AName.startsWith(QLatin1Char('.'))) return false;
  for (const QChar C : AName) {
    const char16_t U = C.unicode();
    const bool Ok = (U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z') || (U >= u'0' && U <= u'9') ||
                    U == u'_' || U == u'-' || U == u'.';
    if (!Ok) return false;
  }
  return true;
}

}  // namespace

QString TKTVFileCache::IndexFileName() {
  return GetKTVCacheDirPath() + QStringLiteral("cache.pdb");
}

// The index lies at IndexFileName() whatever ACacheDir is. With an empty ACacheDir the index still
// opens, but file calls answer false until SetCacheDirectory is called.
TKTVFileCache::TKTVFileCache(const QString& ACacheDir, int ABusyTimeout) {
  if (!ACacheDir.isEmpty()) SetCacheDirectory(ACacheDir);
  FPrefixSize = 5;
  TLiteDBOptions Options;
  Options.BusyTimeout = ABusyTimeout;
  Options.PrivateFiles = true;
  FCacheDB = OpenOrRecreateLiteDB(IndexFileName(), Options);
  // The table comes first because both indexes refer to it. IF NOT EXISTS lets the statements run
  // at every start against an index that already has them.
  const QString Statements[] = {
      QStringLiteral("CREATE TABLE IF NOT EXISTS cache ("
                     "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                     "\"created\" DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                     "\"type\" INTEGER NOT NULL DEFAULT 0, "
                     "\"autodelete\" INTEGER NOT NULL DEFAULT 0, "
                     "\"autodeletedate\" DATETIME, "
                     "\"path\" TEXT, "
                     "\"pid\" TEXT NOT NULL)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_TYPEPID ON cache (type ASC, pid ASC)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_AUTODELETE ON cache (autodelete ASC)"),
  };
  // A negative result ends the loop, so no index is attempted after a failed CREATE TABLE. The
  // constructor does not report it.
  for (const QString& S : Statements)
    if (FCacheDB->Exec(S) < 0) break;
}

void TKTVFileCache::SetCacheDirectory(const QString& AValue) {
  FCacheDirectory = IncludeTrailingPathDelimiter(AValue);
  MakePrivatePath(FCacheDirectory);
}

QString TKTVFileCache::GetCachePath(const QString& AFileName) const {
  const QString Name = NamePart(AFileName);
  if (!IsAcceptedName(Name)) return QString();
  // Only the last extension is cut off, and the folders come from what precedes it, so the
  // characters of the extension never become folders.
  const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
  const QString Base = Dot < 0 ? Name : Name.left(Dot);
  // Clamps a negative prefix to 0 and a long one to the base name: "12.dat" with a prefix of 5
  // gives "1/2/12.dat". Changing the prefix changes the computed paths, so files stored under
  // another prefix are no longer found.
  const qsizetype Levels = qMin<qsizetype>(qMax(FPrefixSize, 0), Base.size());
  QString Path;
  for (qsizetype I = 0; I < Levels; ++I) {
    Path += Base.at(I);
    Path += QLatin1Char('/');
  }
  return Path + Name;
}

QString TKTVFileCache::FullPath(const QString& AFileName) const {
  if (FCacheDirectory.isEmpty()) return QString();
  const QString Rel = GetCachePath(AFileName);
  if (Rel.isEmpty()) return QString();
  // cleanPath drops the trailing "/", so it is added back. Without it the prefix test below would
  // also accept a sibling such as "/cache2/x" for the root "/cache".
  const QString Root = QDir::cleanPath(FCacheDirectory) + QLatin1Char('/');
  // A dot inside the base name becomes a "." level, which cleanPath folds away: "a/./b/a.b.dat"
  // turns into "a/b/a.b.dat".
  const QString Full = QDir::cleanPath(Root + Rel);
  if (!Full.startsWith(Root) || Full.size() <= Root.size()) return QString();
  return Full;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure on
// the way leaves an earlier file at APath as it was.
bool TKTVFileCache::WriteWhole(const QString& APath, const QByteArray& AData) const {
  if (!MakePrivatePath(QFileInfo(APath).absolutePath())) return false;
  QSaveFile F(APath);
  if (!F.open(QIODevice::WriteOnly)) return false;
  // Set before the first byte is written, so the contents are not readable by others even for a
  // moment.
  MakeFilePrivate(F);
  if (F.write(AData) != AData.size()) {
    F.cancelWriting();
    return false;
  }
  return F.commit();
}

void TKTVFileCache::AddIndexRow(const QString& AFileName, const QString& ACachePath, int AType) {
  // Other types are stored as files without a row in the index.
  if (AType != 1) return;
  // The four placeholders are type, autodeletedate, path and pid; autodelete is the literal 1. The
  // pid is the first five characters of the name, "12345" for "123456789.dat", and does not follow
  // FPrefixSize.
  FCacheDB->Exec(QStringLiteral("INSERT INTO cache (type, autodelete, autodeletedate, path, pid) "
                                "VALUES (?, 1, ?, ?, ?)"),
                 {AType, DateTimeToSQLStr(Now() + 1.0), ACachePath, NamePart(AFileName).left(5)});
}

bool TKTVFileCache::Exists(const QString& AFileName) const {
  const QString Full = FullPath(AFileName);
  return !Full.isEmpty() && QFileInfo(Full).isFile();
}

bool TKTVFileCache::AddToCache(const QString& AFileName, const TMemoryStream& AData, int AType) {
  try {
    if (AData.Size() == 0) return false;
    const QString Full = FullPath(AFileName);
    if (Full.isEmpty()) return false;
    // A file already there counts as success: it is not rewritten and gets no second index row.
    if (QFileInfo::exists(Full)) return true;
    if (!WriteWhole(Full, AData.Bytes())) return false;
    AddIndexRow(AFileName, GetCachePath(AFileName), AType);
    return true;
  } catch (const std::exception&) {
    CodeSite.SendExceptionThrottled(QStringLiteral("File cache: adding a file"));
    return false;
  }
}

// AFileName serves twice: as the path of the source file and, by its name part, as the name in the
// cache.
bool TKTVFileCache::AddToCache(const QString& AFileName, int AType) {
  try {
    if (!QFileInfo(AFileName).isFile()) return false;
    const QString Full = FullPath(AFileName);
    if (Full.isEmpty()) return false;
    if (QFileInfo::exists(Full)) return true;
    QFile Src(AFileName);
    if (!Src.open(QIODevice::ReadOnly)) return false;
    const QByteArray Data = Src.readAll();
    // readAll returns whatever it got, so only error() tells a broken read from a complete one.
    // Without this check a truncated copy would be cached.
    if (Src.error() != QFileDevice::NoError) return false;
    if (!WriteWhole(Full, Data)) return false;
    AddIndexRow(AFileName, GetCachePath(AFileName), AType);
    return true;
  } catch (const std::exception&) {
    CodeSite.SendExceptionThrottled(QStringLiteral("File cache: adding a file"));
    return false;
  }
}

std::unique_ptr<TMemoryStream> TKTVFileCache::GetFromCache(const QString& AFileName) const {
  auto Stream = std::make_unique<TMemoryStream>();
  if (!GetFromCache(AFileName, *Stream)) return nullptr;
  return Stream;
}

// AOutput is changed only after the whole file was read, so a refused name or failed read leaves
// the caller's stream as it was.
bool TKTVFileCache::GetFromCache(const QString& AFileName, TMemoryStream& AOutput) const {
  try {
    const QString Full = FullPath(AFileName);
    if (Full.isEmpty()) return false;
    QFile F(Full);
    if (!F.open(QIODevice::ReadOnly)) return false;
    const QByteArray Data = F.readAll();
    if (F.error() != QFileDevice::NoError) return false;
    AOutput.SetBytes(Data);
    AOutput.SetPosition(0);
    return true;
  } catch (const std::exception&) {
    CodeSite.SendExceptionThrottled(QStringLiteral("File cache: reading a file"));
    return false;
  }
}

// Replaces a cached file, where AddToCache would keep it, and adds no index row.
bool TKTVFileCache::UpdateToCache(const QString& AFileName) {
  try {
    if (!QFileInfo(AFileName).isFile()) return false;
    const QString Full = FullPath(AFileName);
    if (Full.isEmpty()) return false;
    QFile Src(AFileName);
    if (!Src.open(QIODevice::ReadOnly)) return false;
    const QByteArray Data = Src.readAll();
    if (Src.error() != QFileDevice::NoError) return false;
    return WriteWhole(Full, Data);
  } catch (const std::exception&) {
    CodeSite.SendExceptionThrottled(QStringLiteral("File cache: updating a file"));
    return false;
  }
}

bool TKTVFileCache::UpdateToCache(const QString& AFileName, const TMemoryStream& AData) {
  return AddToCache(AFileName, AData, 0);
}

bool TKTVFileCache::RemoveFromCache(const QString& AFileName) {
  try {
    const QString Full = FullPath(AFileName);
    if (Full.isEmpty() || !QFileInfo(Full).isFile()) return false;
    return QFile::remove(Full);
  } catch (const std::exception&) {
    CodeSite.SendExceptionThrottled(QStringLiteral("File cache: removing a file"));
    return false;
  }
}
