#include "core/KTV.Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QFileDevice>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString IncludeTrailingPathDelimiter(const QString& APath) {
  return APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

QString GetDataBaseDir() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/varnok-zuro"));
}

namespace {

QString EnsureDir(const QString& APath) {
  MakePrivatePath(APath);
  return APath;
}

}  // namespace

QString GetKTVDirPath() {
  return EnsureDir(IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(GetDataBaseDir()) +
                                                QStringLiteral("zozodadivi")));
}

namespace {

// -1: the effective user.
std::atomic<long long> OwnerForTesting{-1};

QString ErrnoText() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

QString PrivateSubDir(const QString& AName, QString* AReason) {
  const QString Base = GetDataBaseDir();
  MakePrivatePath(Base);
  const QString Path = Base + QLatin1Char('/') + AName;
  if (!EnsurePrivateDir(Path, AReason)) return QString();
  return Path + QLatin1Char('/');
}

}  // namespace

uid_t PrivateOwnerUid() {
  const long long Uid = OwnerForTesting.load();
  return Uid < 0 ? ::geteuid() : uid_t(Uid);
}

void SetPrivateOwnerUidForTesting(std::optional<uid_t> AUid) {
  OwnerForTesting = AUid ? (long long)(*AUid) : -1;
}

QString PrivateDirProblem(const QString& APath) {
  // No trailing "/": lstat of "link/" would follow the link.
  const QString Path = QDir::cleanPath(APath);
  struct stat St {};
  if (Path.isEmpty() || ::lstat(QFile::encodeName(Path).constData(), &St) != 0)
    return QStringLiteral("%1 cannot be read: %2").arg(Path, ErrnoText());
  if (S_ISLNK(St.st_mode)) return QStringLiteral("%1 is a link").arg(Path);
  if (!S_ISDIR(St.st_mode)) return QStringLiteral("%1 is no folder").arg(Path);
  if (St.st_uid != PrivateOwnerUid())
    return QStringLiteral("%1 belongs to user %2, not to %3").arg(Path).arg(St.st_uid).arg(PrivateOwnerUid());
  if ((St.st_mode & 0777) != 0700)
    return QStringLiteral("%1 has mode %2 instead of 700").arg(Path).arg(St.st_mode & 0777, 3, 8, QLatin1Char('0'));
  return QString();
}

bool EnsurePrivateDir(const QString& APath, QString* AReason) {
  const QString Path = QDir::cleanPath(APath);
  const QByteArray Native = QFile::encodeName(Path);
  if (::mkdir(Native.constData(), 0700) == 0) {
    // Made here, in a folder of the user's own: the umask may have taken
    // owner bits away.
    ::chmod(Native.constData(), 0700);
  } else if (errno != EEXIST) {
    if (AReason) *AReason = QStringLiteral("%1 cannot be made: %2").arg(Path, ErrnoText());
    return false;
  }
  const QString Problem = PrivateDirProblem(Path);
  if (AReason) *AReason = Problem;
  return Problem.isEmpty();
}

namespace {

// Narrows the folder or regular file APath to AMode when it belongs to the
// user, is no link and has another mode. lstat first: a link is never
// followed, so a link someone put in place cannot make us change the mode of
// its target.
bool NarrowTo(const QString& APath, mode_t AMode, bool AFolder) {
  const QByteArray Native = QFile::encodeName(APath);
  struct stat St {};
  if (::lstat(Native.constData(), &St) != 0) return false;
  if (AFolder ? !S_ISDIR(St.st_mode) : !S_ISREG(St.st_mode)) return false;
  if ((St.st_mode & 07777) == AMode) return true;
  if (St.st_uid != ::geteuid()) return false;
  return ::chmod(Native.constData(), AMode) == 0;
}

bool WritableByOthers(const QByteArray& ANative) {
  struct stat St {};
  return ::lstat(ANative.constData(), &St) == 0 && (St.st_mode & (S_IWGRP | S_IWOTH));
}

// True when APath is AAncestor or lies below it (both cleaned, absolute).
bool AtOrBelow(const QString& APath, const QString& AAncestor) {
  return APath == AAncestor || APath.startsWith(AAncestor + QLatin1Char('/'));
}

}  // namespace

bool MakePrivatePath(const QString& APath) {
  const QString Path = QDir::cleanPath(QDir(APath).absolutePath());
  if (Path.isEmpty()) return false;
  const QString Base = QDir::cleanPath(GetDataBaseDir());
  // From the root down: each missing folder is made 0700 (chmod after
  // mkdir, since the umask may have taken bits away), each existing one of
  // the program's own is narrowed.
  const QStringList Parts = Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString Current;
  for (const QString& Part : Parts) {
    Current += QLatin1Char('/') + Part;
    const QByteArray Native = QFile::encodeName(Current);
    if (::mkdir(Native.constData(), 0700) == 0) {
      ::chmod(Native.constData(), 0700);
    } else if (errno != EEXIST && !QFileInfo(Current).isDir()) {
      return false;
    } else if (AtOrBelow(Current, Base) && !WritableByOthers(Native)) {
      // A folder others could write to is left as found: narrowing it would
      // hide from the checks that refuse such a tree (the remote-support
      // tool's) that its contents may have been changed.
      NarrowTo(Current, 0700, true);
    }
  }
  return QFileInfo(Path).isDir();
}

bool MakeFilePrivate(const QString& AFileName) {
  return NarrowTo(QDir::cleanPath(AFileName), 0600, false);
}

bool MakeFilePrivate(QFileDevice& AFile) {
  const int Fd = AFile.handle();
  if (Fd >= 0) return ::fchmod(Fd, 0600) == 0;
  return MakeFilePrivate(AFile.fileName());
}

bool CreatePrivateFile(const QString& AFileName) {
  const QByteArray Native = QFile::encodeName(AFileName);
  const int Fd = ::open(Native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd >= 0) {
    // fchmod: the umask may have taken owner bits away.
    const bool Ok = ::fchmod(Fd, 0600) == 0;
    ::close(Fd);
    return Ok;
  }
  return errno == EEXIST && MakeFilePrivate(AFileName);
}

QString OwnTreeProblem(const QString& ARoot) {
  const uid_t Owner = PrivateOwnerUid();
  const auto EntryProblem = [Owner](const QString& APath) -> QString {
    struct stat St {};
    if (::lstat(QFile::encodeName(APath).constData(), &St) != 0)
      return QStringLiteral("%1 cannot be read: %2").arg(APath, ErrnoText());
    if (S_ISLNK(St.st_mode)) return QStringLiteral("%1 is a link").arg(APath);
    if (!S_ISDIR(St.st_mode) && !S_ISREG(St.st_mode)) return QStringLiteral("%1 is a special file").arg(APath);
    if (St.st_uid != Owner) return QStringLiteral("%1 belongs to user %2").arg(APath).arg(St.st_uid);
    if (St.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("%1 is writable by others").arg(APath);
    return QString();
  };
  const QString Root = QDir::cleanPath(ARoot);
  QString Problem = EntryProblem(Root);
  if (!Problem.isEmpty()) return Problem;
  // Links are reported, never followed.
  QDirIterator It(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) {
    Problem = EntryProblem(It.next());
    if (!Problem.isEmpty()) return Problem;
  }
  return QString();
}

QString GetKTVWorkDirPath(QString* AReason) {
  return PrivateSubDir(QStringLiteral("temp"), AReason);
}

QString GetKTVRunDirPath(QString* AReason) {
  return PrivateSubDir(QStringLiteral("run"), AReason);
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
