#include "KTV.Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString IncludeTrailingPathDelimiter(const QString& APath) {
  return APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

QString GetDataBaseDir() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/varnok-zuro"));
}

namespace {

QString EnsureDir(const QString& APath) {
  QDir().mkpath(APath);
  return APath;
}

QString SystemTempDir() {
  for (const char* Name : {"TMP", "TMPDIR", "TEMP"}) {
    const QString Value = qEnvironmentVariable(Name);
    if (!Value.isEmpty()) return Value;
  }
  return QStringLiteral("/tmp");
}

}  // namespace

QString GetKTVDirPath() {
  return EnsureDir(IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(GetDataBaseDir()) +
                                                QStringLiteral("zozodadivi")));
}

QString GetKTVTempDirPath() {
  return EnsureDir(IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(SystemTempDir()) +
                                                QStringLiteral("zozodadivi/temp")));
}

QString GetKTVDBFilePath() {
  return GetKTVDirPath() + QStringLiteral("varnok.pdb");
}

QString GetKTVBackupDirPath() {
  return EnsureDir(IncludeTrailingPathDelimiter(GetKTVDirPath() + QStringLiteral("backup")));
}

QString GetKTVCacheDirPath() {
  return EnsureDir(IncludeTrailingPathDelimiter(GetKTVDirPath() + QStringLiteral("cache")));
}

QString GetKTVFilesDirPath() {
  return EnsureDir(GetKTVDirPath() + QStringLiteral("custom_files"));
}

QString GetExecutableDirPath() {
  QString Dir;
  if (QCoreApplication::instance()) Dir = QCoreApplication::applicationDirPath();
  if (Dir.isEmpty()) Dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
  return IncludeTrailingPathDelimiter(Dir);
}

QString GetResourcesDirPath(const QString& ASubFolder) {
  QString Base = qEnvironmentVariable("VARNOK_RESOURCES");
  if (Base.isEmpty()) {
    const QString Exe = GetExecutableDirPath();
    const QString Installed = QDir::cleanPath(Exe + QStringLiteral("../share/varnok-zuro"));
    Base = QFileInfo(Installed).isDir() ? Installed : Exe + QStringLiteral("resources");
  }
  QString Result = IncludeTrailingPathDelimiter(Base);
  if (!ASubFolder.isEmpty()) Result = IncludeTrailingPathDelimiter(Result + ASubFolder);
  return Result;
}
