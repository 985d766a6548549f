#include "core/KTV.Utils.Misc.Process.h"

#include "core/CodeSiteLogging.h"

#include "core/KTV.Classes.h"
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Text.h"

#include "core/KTV.Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

namespace KTV::Process {

// ===========================================================================
// Versions

QString GetLocalVersion(bool HideAttach) {
  QString Result = QStringLiteral(VARNOK_VERSION_STRING);
  if (!HideAttach) Result += QStringLiteral(" (Linux64)");
  return Result.trimmed();
}

QString GetVersion() {
  return GetLocalVersion(true);
}

QString GetAppVersion(const QString& /*sFile*/) {
  return QString();
}

TKTVVersion ParseVersion(const QString& Version) {
  TKTVVersion Result;
  if (Version.isEmpty() || !Version.contains(QLatin1Char('.'))) return Result;
  QString Text = Version;
  const qsizetype Blank = Text.indexOf(QLatin1Char(' '));
  if (Blank >= 0) Text = Text.left(Blank + 1);
  const QStringList Parts = KTV::Text::Explode(QStringLiteral("."), Trim(Text));
  int32_t* const Fields[4] = {&Result.Major, &Result.Minor, &Result.Patch, &Result.Build};
  for (int I = 0; I < 4 && I < Parts.size(); ++I) {
    int Value = 0;
    *Fields[I] = TryStrToInt(Parts.at(I), Value) ? Value : 0;
  }
  return Result;
}

bool IsVersionText(const QString& AText) {
  // ^[0-9]+(\.[0-9]+){0,3}$ without a pattern engine: no "$" before a
  // final line break, no digits of other scripts.
  const QStringList Parts = AText.split(QLatin1Char('.'));
  if (Parts.size() > 4) return false;
  for (const QString& Part : Parts) {
    if (Part.isEmpty()) return false;
    for (const QChar C : Part)
      if (C < QLatin1Char('0') || C > QLatin1Char('9')) return false;
  }
  return true;
}

// ===========================================================================
// Single instance

namespace {

struct TInstanceState {
  std::mutex Lock;
  std::unique_ptr<QLockFile> LockFile;
  QPointer<QLocalServer> Server;
  std::function<void()> OnRestore;
};

TInstanceState& Instance() {
  static TInstanceState S;
  return S;
}

// The lock and the socket lie in the user's runtime folder, or, when there is
// none or it is not private (a "runtime-<user>" folder in the shared
// temporary folder can belong to someone else), in the private run folder
// below the program folder. Never in a shared folder: another user could take
// the names first and keep the program from starting. "" when neither folder
// is private.
QString InstanceBasePath() {
  QString Dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString RuntimeProblem =
      Dir.isEmpty() ? QStringLiteral("no runtime folder") : PrivateDirProblem(Dir);
  if (!RuntimeProblem.isEmpty()) {
    QString Reason;
    Dir = GetKTVRunDirPath(&Reason);
    if (Dir.isEmpty()) {
      CodeSite.SendError(QStringLiteral("Single instance: %1, and the own folder is not usable: %2")
                             .arg(RuntimeProblem, Reason));
      return QString();
    }
  }
  return IncludeTrailingPathDelimiter(Dir) + InstanceIdentifier();
}

void RunRestoreCallback() {
  std::function<void()> Callback;
  {
    std::lock_guard<std::mutex> Guard(Instance().Lock);
    Callback = Instance().OnRestore;
  }
  if (Callback) Callback();
}

void ServeConnection(QLocalSocket* ASocket) {
  auto Buffer = std::make_shared<QByteArray>();
  QObject::connect(ASocket, &QLocalSocket::readyRead, ASocket, [ASocket, Buffer] {
    Buffer->append(ASocket->readAll());
    if (Buffer->size() > 64) {
      ASocket->abort();
      return;
    }
    if (Buffer->contains('\n')) {
      if (Buffer->trimmed() == "restore") RunRestoreCallback();
      ASocket->disconnectFromServer();
    }
  });
  QObject::connect(ASocket, &QLocalSocket::disconnected, ASocket, &QObject::deleteLater);
}

}  // namespace

QString InstanceIdentifier() {
  return QStringLiteral("de.varnok.zuro.desktop");
}

bool IsKTVRunning() {
  TInstanceState& S = Instance();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.LockFile) return false;  // this process is the first instance
  const QString Base = InstanceBasePath();
  // No private folder for the lock: run alone (logged above).
  if (Base.isEmpty()) return false;
  auto LockFile = std::make_unique<QLockFile>(Base + QStringLiteral(".lock"));
  // Age never makes a lock stale; a lock whose process is gone is taken over.
  LockFile->setStaleLockTime(0);
  if (!LockFile->tryLock(0)) {
    if (LockFile->error() == QLockFile::LockFailedError) return true;
    // The lock could not be written at all (no runtime folder): run alone.
    return false;
  }
  MakeFilePrivate(Base + QStringLiteral(".lock"));
  const QString ServerName = Base + QStringLiteral(".sock");
  QLocalServer::removeServer(ServerName);  // a leftover of a crashed instance
  auto* Server = new QLocalServer(QCoreApplication::instance());
  Server->setSocketOptions(QLocalServer::UserAccessOption);
  if (Server->listen(ServerName)) {
    QObject::connect(Server, &QLocalServer::newConnection, Server, [Server] {
      while (QLocalSocket* Socket = Server->nextPendingConnection()) ServeConnection(Socket);
    });
    S.Server = Server;
  } else {
    delete Server;
  }
  S.LockFile = std::move(LockFile);
  return false;
}

bool RestoreKTV() {
  const QString Base = InstanceBasePath();
  if (Base.isEmpty()) return false;
  QLocalSocket Socket;
  Socket.connectToServer(Base + QStringLiteral(".sock"));
  if (!Socket.waitForConnected(2000)) return false;
  Socket.write("restore\n");
  const bool Written = Socket.waitForBytesWritten(2000);
  if (Socket.state() == QLocalSocket::ConnectedState) Socket.waitForDisconnected(500);
  return Written;
}

void SetOnRestoreRequested(std::function<void()> ACallback) {
  std::lock_guard<std::mutex> Guard(Instance().Lock);
  Instance().OnRestore = std::move(ACallback);
}

void ReleaseInstance() {
  TInstanceState& S = Instance();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.Server) {
    S.Server->close();
    delete S.Server.data();
  }
  S.LockFile.reset();
}

// ===========================================================================
// Start checks and other programs

bool IsStartFromDMG() {
  QString Exe;
  if (QCoreApplication::instance()) Exe = QCoreApplication::applicationFilePath();
  if (Exe.isEmpty()) Exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  return IsStartFromDMG(Exe);
}

bool IsStartFromDMG(const QString& AExePath, const QString& AMarkerDir) {
  if (AExePath.left(9) != QLatin1String("/Volumes/")) return false;
  const QString Dir = AMarkerDir.isEmpty() ? QFileInfo(AExePath).absolutePath() : AMarkerDir;
  return !QFileInfo::exists(IncludeTrailingPathDelimiter(Dir) + QStringLiteral("ignorerun"));
}

qint64 StartUpdater(const TUpdateInfo& AUpdateInfo) {
  return StartUpdater(AUpdateInfo, GetExecutableDirPath());
}

qint64 StartUpdater(const TUpdateInfo& AUpdateInfo, const QString& AExeDir) {
  const auto Launcher = TPlatformServices::ProcessLauncher();
  if (!Launcher) return 0;
  for (const QString* Version : {&AUpdateInfo.NewVersion, &AUpdateInfo.MinOSVer, &AUpdateInfo.MinVer}) {
    if (IsVersionText(*Version)) continue;
    CodeSite.SendError(QStringLiteral("Update: the updater is not started, \"%1\" is no version").arg(Version->left(100)));
    return 0;
  }
  const QString ExeDir = IncludeTrailingPathDelimiter(AExeDir);
  QString Program = ExeDir + QStringLiteral("AutoUpdate.app");
  if (QFileInfo(Program).isDir()) Program += QStringLiteral("/AppRun");
  // The key stays out of the argument list (every local user can read that);
  // the updater takes it from its environment.
  const QStringList Arguments = {AUpdateInfo.NewVersion,   AUpdateInfo.LocalVersion, AUpdateInfo.DownloadURL,
                                 AUpdateInfo.ChangelogURL, ExeDir,                   QString(),
                                 QString::number(AUpdateInfo.Port), AUpdateInfo.MinOSVer, AUpdateInfo.MinVer,
                                 AUpdateInfo.DownloadURLNew};
  qint64 Pid = 0;
  if (!Launcher->StartDetachedWithId(Program, Arguments, {{QStringLiteral("VARNOK_UPDATE_AUTHKEY"), AUpdateInfo.AuthKey}},
                                     Pid))
    return 0;
  return Pid;
}

bool StartRemoteTool() {
  // Three names in this order; the first folder that exists is the candidate.
  const QString Base = IncludeTrailingPathDelimiter(KTV::Files::GetKTVFilesDir());
  QString P;
  for (const char* Name : {"TeamViewer QuickSupport", "TeamViewer QuickSupport.app", "TeamViewerQS.app"}) {
    if (QFileInfo(Base + QLatin1String(Name)).isDir()) {
      P = Base + QLatin1String(Name);
      break;
    }
  }
  if (P.isEmpty()) return false;
  // Only a tree that no one but the user can have changed since it was
  // checked: the files folder and every entry below it owned by the user
  // and writable by no one else, no links.
  struct stat St {};
  if (::lstat(QFile::encodeName(QDir::cleanPath(Base)).constData(), &St) != 0 || !S_ISDIR(St.st_mode) ||
      St.st_uid != PrivateOwnerUid() || (St.st_mode & (S_IWGRP | S_IWOTH))) {
    CodeSite.SendError(QStringLiteral("Remote support: not started, the files folder is not the user's own: ") + Base);
    return false;
  }
  const QString Problem = OwnTreeProblem(P);
  if (!Problem.isEmpty()) {
    CodeSite.SendError(QStringLiteral("Remote support: not started: ") + Problem);
    return false;
  }
  // Only a folder whose signed manifest verifies is ever started.
  const auto Check = TPlatformServices::CodeSignatureCheck();
  if (!Check || !Check->Verify(P)) return false;
  const auto Launcher = TPlatformServices::ProcessLauncher();
  if (!Launcher) return false;
  return Launcher->StartDetached(P + QStringLiteral("/AppRun"), {});
}

// ===========================================================================
// Other programs and the user

void OpenURL(const QString& AURL) {
  if (const auto Launcher = TPlatformServices::ProcessLauncher()) Launcher->OpenURL(AURL);
}

void Exec(const QString& AType, const QString& ACmd, const QString& AParam) {
  const auto Launcher = TPlatformServices::ProcessLauncher();
  if (!Launcher) return;
  QStringList Arguments = ACmd.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  Arguments << AParam;
  Launcher->StartDetached(AType, Arguments);
}

QString GetUsername() {
  // The account database first: the environment is whatever the starter
  // passed on and may name anybody.
  passwd Entry{};
  passwd* Found = nullptr;
  std::vector<char> Buffer(16384);
  if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found && Found->pw_name &&
      Found->pw_name[0] != '\0')
    return QString::fromLocal8Bit(Found->pw_name);
  return qEnvironmentVariable("USER");
}

// ===========================================================================
// Waiting

std::atomic<bool> ApplicationTerminated{false};

void DelayMS(int milliseconds, bool processMessages) {
  if (milliseconds <= 0) return;
  QElapsedTimer Timer;
  Timer.start();
  qint64 Remaining = milliseconds;
  while (Remaining > 0) {
    if (processMessages && QCoreApplication::instance()) QCoreApplication::processEvents();
    if (ApplicationTerminated.load()) break;
    Remaining = milliseconds - Timer.elapsed();
    if (Remaining <= 0) break;
    QThread::msleep(ulong(std::min<qint64>(10, Remaining)));
    if (ApplicationTerminated.load()) break;
    Remaining = milliseconds - Timer.elapsed();
  }
}

}  // namespace KTV::Process
