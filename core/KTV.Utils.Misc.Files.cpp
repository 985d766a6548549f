#include "core/KTV.Utils.Misc.Files.h"

#include "core/KTV.Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KTV::Files {

// ===========================================================================
// Program folders and files

QString GetSpecialFolder(int /*AFolder*/) {
  return GetDataBaseDir();
}

QString GetKTVDir() {
  return GetKTVDirPath();
}

QString GetKTVTempDir() {
  return GetKTVTempDirPath();
}

QString GetKTVDBFile() {
  return GetKTVDBFilePath();
}

QString GetKTVBackupDir() {
  return GetKTVBackupDirPath();
}

QString GetKTVCacheDir() {
  return GetKTVCacheDirPath();
}

QString GetKTVFilesDir() {
  return GetKTVFilesDirPath();
}

QString GetKTVBackupFile() {
  const QString B = GetKTVBackupDir() + QStringLiteral("backup");
  const QString First = B + QStringLiteral(".pdb");
  const QString Second = B + QStringLiteral("2.pdb");
  if (!QFileInfo::exists(First)) return First;
  if (QFileInfo::exists(Second)) {
    QFile::remove(First);
    QFile::rename(Second, First);
    return Second;
  }
  return Second;
}

QString GetResourcesDir(const QString& ASubFolder) {
  return GetResourcesDirPath(ASubFolder);
}

QString GetAppsDirectory() {
  return QStringLiteral("/usr/share/applications");
}

namespace {

// The files of RootFolder matching Mask, after those of every subfolder when
// Recurse; subfolders always give full paths, RootFolder's own files full
// paths or (AShortNames) their names without the last four characters.
void AppendFiles(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse,
                 bool AShortNames) {
  const QString R = IncludeTrailingPathDelimiter(RootFolder);
  QDir Dir(R);
  if (Recurse) {
    for (const QString& Name : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                              QDir::NoSort))
      AppendFiles(FileList, R + Name, Mask, true, false);
  }
  for (const QString& Name :
       Dir.entryList(QStringList{Mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
    FileList << (AShortNames ? Name.left(qMax<qsizetype>(0, Name.size() - 4)) : R + Name);
}

}  // namespace

void FindAllFiles(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse) {
  AppendFiles(FileList, RootFolder, Mask, Recurse, false);
}

void FindAllFiles2(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse) {
  AppendFiles(FileList, RootFolder, Mask, Recurse, true);
}

}  // namespace KTV::Files
