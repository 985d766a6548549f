#include "core/KTV.Utils.Misc.Files.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace KTV::Files {

// ===========================================================================
// Program folders and files

QString GetSpecialFolder(int /*AFolder*/) {
  return GetDataBaseDir();
}

QString GetKTVDir() {
  return GetKTVDirPath();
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

namespace {

std::function<void(const char*)>& BackupStepHook() {
  static std::function<void(const char*)> Hook;
  return Hook;
}

}  // namespace

void SetBackupStepHookForTesting(std::function<void(const char*)> AHook) {
  BackupStepHook() = std::move(AHook);
}

void BackupStep(const char* AStep) {
  if (BackupStepHook()) BackupStepHook()(AStep);
}

QString GetKTVBackupFile() {
  const QString B = GetKTVBackupDir() + QStringLiteral("backup");
  const QString First = B + QStringLiteral(".pdb");
  const QString Second = B + QStringLiteral("2.pdb");
  if (QFileInfo::exists(Second)) {
    // rename(2) replaces the older generation in the same step: there is no
    // instant without the newer one, and none where the names are swapped.
    // Deleting "backup.pdb" first would leave, killed in between, only
    // "backup2.pdb": the next backup would take "backup.pdb" and the one
    // after it delete the newest copy. A lone "backup2.pdb" found here moves
    // to the older name for the same reason.
    BackupStep("rotate");
    if (std::rename(QFile::encodeName(Second).constData(), QFile::encodeName(First).constData()) != 0)
      CodeSite.SendError(QStringLiteral("Database backup: cannot rename %1 to %2: %3")
                             .arg(Second, First, QString::fromLocal8Bit(std::strerror(errno))));
  }
  // Generations written before they were made private.
  MakeFilePrivate(First);
  return QFileInfo::exists(First) ? Second : First;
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
