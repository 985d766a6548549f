#include "core/KTV.Utils.Misc.Autostart.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace KTV::Autostart {

// ===========================================================================
// Start at log-in

namespace {

// The name desktops know the program by: its menu entry, its icon and its
// autostart entry share it.
const QString DesktopId = QStringLiteral("varnok-zuro");

QString AutostartDir() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as every desktop does.
  QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (Config.isEmpty() || !QDir::isAbsolutePath(Config)) Config = QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(Config + QStringLiteral("/autostart"));
}

QString ErrnoText(int AError) {
  return QString::fromLocal8Bit(std::strerror(AError));
}

bool AutorunFailed(const QString& AWhat, const QString& AWhy) {
  CodeSite.SendError(QStringLiteral("Start at log-in: %1: %2").arg(AWhat, AWhy));
  return false;
}

}  // namespace

QString AutorunFileName() {
  return AutostartDir() + QLatin1Char('/') + DesktopId + QStringLiteral(".desktop");
}

QString QuoteExecArgument(const QString& AArgument) {
  static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  static const QString EscapedInQuotes = QStringLiteral("\"`$\\");
  bool Quoted = AArgument.isEmpty();
  for (const QChar C : AArgument)
    if (Reserved.contains(C)) Quoted = true;
  QString Argument;
  if (Quoted) Argument += QLatin1Char('"');
  for (const QChar C : AArgument) {
    if (C == QLatin1Char('%')) {
      Argument += QStringLiteral("%%");
      continue;
    }
    if (Quoted && EscapedInQuotes.contains(C)) Argument += QLatin1Char('\\');
    Argument += C;
  }
  if (Quoted) Argument += QLatin1Char('"');
  // The key's value is a string: its own escaping comes on top, so one
  // backslash of the argument ends up as four in the file.
  Argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return Argument;
}

QString AutorunEntryText(const QString& AExePath) {
  if (AExePath.isEmpty() || !QDir::isAbsolutePath(AExePath)) return QString();
  for (const QChar C : AExePath)
    if (C.unicode() < 0x20 || C.unicode() == 0x7F || C == QChar::ReplacementCharacter) return QString();
  // A file name that is no valid UTF-8 would not name the same file again.
  if (QFile::decodeName(QFile::encodeName(AExePath)) != AExePath) return QString();
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Varnok Zuro\n"
                        "Exec=") +
         QuoteExecArgument(AExePath) +
         QStringLiteral("\n"
                        "Icon=") +
         DesktopId +
         QStringLiteral("\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

bool SetAutorun() {
  // The kernel's link, not QCoreApplication::applicationFilePath(): a save
  // may run on any thread, and that one caches without a lock.
  QString Exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  // An update that replaced the file while the program ran leaves the link
  // as "<path> (deleted)"; the path itself starts the new version.
  const QString Deleted = QStringLiteral(" (deleted)");
  if (Exe.endsWith(Deleted) && !QFileInfo::exists(Exe)) Exe.chop(Deleted.size());
  return SetAutorun(Exe);
}

bool SetAutorun(const QString& AExePath) {
  const QString Target = AutorunFileName();
  const QString Text = AutorunEntryText(AExePath);
  if (Text.isEmpty())
    return AutorunFailed(QStringLiteral("no autostart entry for the program path"),
                         QStringLiteral("the path is not absolute or holds characters an entry cannot name"));
  const QString Dir = AutostartDir();
  if (!MakePrivatePath(Dir)) return AutorunFailed(QStringLiteral("cannot create ") + Dir, ErrnoText(errno));

  // Written beside the entry and renamed over it: the desktop never reads a
  // half-written entry, and a symbolic link in its place is replaced rather
  // than followed.
  QTemporaryFile Temp(Dir + QLatin1Char('/') + QLatin1Char('.') + DesktopId + QStringLiteral(".desktop.XXXXXX"));
  if (!Temp.open()) return AutorunFailed(QStringLiteral("cannot write into ") + Dir, Temp.errorString());
  const QByteArray Bytes = Text.toUtf8();
  if (Temp.write(Bytes) != Bytes.size() || !Temp.flush())
    return AutorunFailed(QStringLiteral("cannot write ") + Temp.fileName(), Temp.errorString());
  // The user's alone, like every file the program writes below the home;
  // the desktop reads it as that user.
  if (!MakeFilePrivate(Temp) || ::fsync(Temp.handle()) != 0)
    return AutorunFailed(QStringLiteral("cannot write ") + Temp.fileName(), ErrnoText(errno));
  Temp.close();
  if (::rename(QFile::encodeName(Temp.fileName()).constData(), QFile::encodeName(Target).constData()) != 0)
    return AutorunFailed(QStringLiteral("cannot write ") + Target, ErrnoText(errno));
  Temp.setAutoRemove(false);
  return true;
}

bool RemoveAutorun() {
  const QString Target = AutorunFileName();
  // unlink, not a recursive removal: a folder of that name is not ours, and
  // a symbolic link goes without what it points to.
  if (::unlink(QFile::encodeName(Target).constData()) == 0 || errno == ENOENT || errno == ENOTDIR) return true;
  return AutorunFailed(QStringLiteral("cannot remove ") + Target, ErrnoText(errno));
}

}  // namespace KTV::Autostart
