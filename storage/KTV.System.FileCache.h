#pragma once

// Cached files (vehicle pictures) spread over nested one-character folders
// taken from the start of each file name, with an SQLite index "cache.pdb"
// in the program's cache folder.
//
// Cache file names come from outside (listing ids of the data server): only
// a name part of letters, digits, "_", "-" and "." that does not begin with
// "." is accepted, and the resolved path must lie below CacheDirectory.
// Anything else answers false (or null) and touches no file.

#include "core/KTV.Classes.h"
#include "storage/KTV.Database.Helper.h"

#include <QString>

#include <memory>

class TKTVFileCache {
public:
  // A non-empty ACacheDir becomes CacheDirectory. The index is opened with
  // OpenOrRecreateLiteDB: a damaged index (or one that is no database) is
  // deleted and created anew; an index that another connection is writing is
  // waited for up to ABusyTimeout ms. A file still locked after the wait, any
  // other failure or a second failure throws EDatabaseError and deletes
  // nothing. The index and its companion files are the user's alone (0600).
  explicit TKTVFileCache(const QString& ACacheDir, int ABusyTimeout = DefaultBusyTimeout);

  const QString& CacheDirectory() const { return FCacheDirectory; }
  // Adds the trailing "/" and creates the folder.
  void SetCacheDirectory(const QString& AValue);
  int PrefixSize() const { return FPrefixSize; }
  void SetPrefixSize(int AValue) { FPrefixSize = AValue; }

  // Relative cache path of a name ("123456789.dat" -> "1/2/3/4/5/123456789.dat");
  // "" for a name that is not accepted.
  QString GetCachePath(const QString& AFileName) const;

  bool Exists(const QString& AFileName) const;
  bool AddToCache(const QString& AFileName, const TMemoryStream& AData, int AType);
  bool AddToCache(const QString& AFileName, int AType);
  std::unique_ptr<TMemoryStream> GetFromCache(const QString& AFileName) const;
  bool GetFromCache(const QString& AFileName, TMemoryStream& AOutput) const;
  bool UpdateToCache(const QString& AFileName);
  bool UpdateToCache(const QString& AFileName, const TMemoryStream& AData);
  bool RemoveFromCache(const QString& AFileName);

  // The index file: GetKTVCacheDirPath() + "cache.pdb".
  static QString IndexFileName();
  TLiteDB& IndexDB() { return *FCacheDB; }

private:
  // Absolute path below CacheDirectory, "" when the name is not accepted.
  QString FullPath(const QString& AFileName) const;
  bool WriteWhole(const QString& APath, const QByteArray& AData) const;
  void AddIndexRow(const QString& AFileName, const QString& ACachePath, int AType);

  std::unique_ptr<TLiteDB> FCacheDB;
  QString FCacheDirectory;
  int FPrefixSize = 5;
};
