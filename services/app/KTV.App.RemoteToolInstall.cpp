/*
 * Fetches a ZIP archive over HTTP into a private temporary folder, checks it and puts the one
 * application folder it holds into the program's files folder. StartDownload and Install each
 * queue a job on a pool of one thread; FBusy is set when a job is queued and cleared in the job's
 * last posted function, so a second request meanwhile is ignored. Jobs report through the inbox
 * with functions that emit the signals. Install needs the archive that a completed download left
 * at ArchivePath. RunInstall checks in stages: the listing before anything is unpacked, then the
 * unpacked tree, then its signature, then owner and signature again on a copy.
 */
#include "services/app/KTV.App.RemoteToolInstall.h"
#include "core/KTV.Utils.Misc.ChildStart.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.App.Clock.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

// Held by shared pointer, so the job and the HTTP client's abort check keep the flag by their own
// reference. Atomic because one thread sets it while the worker reads it.
struct TRemoteToolInstall::TShared {
  std::atomic<bool> Cancel{false};
};

namespace {

const char* const ArchiveName = "rtool.zip";
const char* const UnpackedName = "unpacked";
// The archive may be large; a slow line may take long. The silence time-out
// of the client still ends a transfer that stalls.
constexpr int DownloadTimeoutMs = 30 * 60 * 1000;
constexpr qint64 MaxDownloadBytes = qint64(512) * 1024 * 1024;
constexpr int ListTimeoutMs = 60 * 1000;
// RunTool applies its time-out to the start and to the run separately, so a call can last up to
// twice this value, and a second more after a kill.
constexpr int UnpackTimeoutMs = 5 * 60 * 1000;

// Runs AProgram with AArguments (no shell) in the C locale, so that the
// listing's form does not depend on the dealer's language. Its standard
// output; false when it could not run, timed out or ended with an error.
bool RunTool(const QString& AProgram, const QStringList& AArguments, int ATimeoutMs, QByteArray& AOutput,
             QString& AReason) {
  QProcess Process;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  // LC_ALL overrides LANG and the other LC_ settings that the child inherits from the user's
  // session.
  Env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  Env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
  Process.setProcessEnvironment(Env);
  Process.setProgram(AProgram);
  Process.setArguments(AArguments);
  KTV::Process::SetCleanChildStart(Process);
  Process.start(QIODevice::ReadOnly);
  if (!Process.waitForStarted(ATimeoutMs)) {
    AReason = QStringLiteral("%1 did not start: %2").arg(AProgram, Process.errorString());
    return false;
  }
  // The child then reads end of file on its standard input, so a tool that asks a question does
  // not sit waiting for an answer until the time-out.
  Process.closeWriteChannel();
  if (!Process.waitForFinished(ATimeoutMs)) {
    // kill() does not wait; the short wait lets the ended child be collected before Process is
    // destroyed.
    Process.kill();
    Process.waitForFinished(1000);
    AReason = QStringLiteral("%1 did not finish in time").arg(AProgram);
    return false;
  }
  AOutput = Process.readAllStandardOutput();
  // The exit code means nothing after a crash, so the exit status is tested too. Any code but 0
  // fails, which includes unzip's code 1 for mere warnings.
  if (Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0) {
    AReason = QStringLiteral("%1 ended with code %2: %3")
                  .arg(AProgram)
                  .arg(Process.exitCode())
                  .arg(QString::fromLocal8Bit(Process.readAllStandardError()).trimmed().left(300));
    return false;
  }
  return true;
}

}  // namespace

// Looks at what unzip really wrote, since the listing only told what it would write. Returns an
// empty string when the tree is accepted, otherwise the reason for refusing it.
QString TRemoteToolInstall::CheckUnpackedTree(const QString& ARoot, const QString& ATop) {
  const QStringList TopLevel =
      QDir(ARoot).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // The lists must be equal, so an empty folder fails as well as a second entry, even a hidden
  // one.
  if (TopLevel != QStringList{ATop}) return QStringLiteral("unpacked top level is not the one folder: ") + TopLevel.join(u", ");
  // The closing slash matters: without it "/w/unpacked2/a" would pass as lying below
  // "/w/unpacked".
  const QString Prefix = QDir::cleanPath(ARoot) + QLatin1Char('/');
  // QDir::System makes Qt list broken links and special files, which it otherwise leaves out.
  // Without FollowSymlinks a link to a folder is reported but not entered.
  QDirIterator It(ARoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) {
    const QString Path = It.next();
    if (!QDir::cleanPath(Path).startsWith(Prefix)) return QStringLiteral("unpacked path outside its folder: ") + Path;
    // lstat describes the link itself; stat would describe the file it points to, and a link would
    // pass as a regular file or folder.
    struct stat St {};
    if (::lstat(QFile::encodeName(Path).constData(), &St) != 0) return QStringLiteral("cannot read: ") + Path;
    if (S_ISLNK(St.st_mode)) return QStringLiteral("unpacked link: ") + Path;
    if (!S_ISREG(St.st_mode) && !S_ISDIR(St.st_mode)) return QStringLiteral("unpacked special file: ") + Path;
  }
  return QString();
}

namespace {

// Copies the tree ASource (folders and regular files only, permissions kept)
// to ATarget, which must not exist.
bool CopyTree(const QString& ASource, const QString& ATarget) {
  // mkdir fails when the folder exists, so nothing is ever merged into an older tree. After a
  // failure further down, the part copied so far stays; RunInstall makes its copy in a temporary
  // folder that is removed with it.
  if (!QDir().mkdir(ATarget)) return false;
  QFile::setPermissions(ATarget, QFileInfo(ASource).permissions());
  const QDir Source(ASource);
  const auto Entries = Source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& Entry : Entries) {
    const QString To = ATarget + QLatin1Char('/') + Entry.fileName();
    // Tested first because isDir and QFile::copy both follow links: the copy would otherwise take
    // in the contents of whatever the link points to.
    if (Entry.isSymLink()) return false;
    // QFile::copy carries the permissions over and refuses an existing target; folders get theirs
    // at the top of the recursive call.
    if (Entry.isDir()) {
      if (!CopyTree(Entry.filePath(), To)) return false;
    } else if (!QFile::copy(Entry.filePath(), To)) {
      return false;
    }
  }
  return true;
}

// Takes group and other write (and set-id bits) away from ARoot and every
// entry below it; links and special files are left alone (the tree check
// refuses them).
void RemoveOthersWrite(const QString& ARoot) {
  const auto Strip = [](const QString& APath) {
    const QByteArray Native = QFile::encodeName(APath);
    struct stat St {};
    if (::lstat(Native.constData(), &St) != 0) return;
    if (!S_ISREG(St.st_mode) && !S_ISDIR(St.st_mode)) return;
    // Keeps at most rwxr-xr-x: 0775 becomes 0755, 0666 becomes 0644 and 04755 becomes 0755. A mode
    // such as 0644 holds nothing to remove, so chmod is not called.
    if ((St.st_mode & 07777) != (St.st_mode & 0755)) ::chmod(Native.constData(), St.st_mode & 0755);
  };
  Strip(ARoot);
  QDirIterator It(ARoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) Strip(It.next());
}

// exists() follows links and is false for a link whose target is gone, yet such a link still
// occupies the name; isSymLink catches that case.
bool ExistsOrIsLink(const QString& APath) {
  const QFileInfo Info(APath);
  return Info.exists() || Info.isSymLink();
}

}  // namespace

TRemoteToolInstall::TRemoteToolInstall(TMainThreadInbox& AInbox, const IClock& AClock, QObject* AParent)
    : QObject(AParent), FInbox(AInbox), FClock(AClock), FShared(std::make_shared<TShared>()) {
  // One thread, so a download and an install never work in the folder at the same time.
  FPool.setMaxThreadCount(1);
  // Below the private work folder of the program folder (never the shared
  // temporary folder, where another user could make, swap or watch it).
  QString Reason;
  // Every failure from here on leaves FWork null. The object can still be used: IsValid is false,
  // StartDownload reports Failed and Install ends with NotAnArchive.
  const QString Parent = GetKTVWorkDirPath(&Reason);
  if (Parent.isEmpty()) {
    CodeSite.SendError(QStringLiteral("Remote support: no working folder: ") + Reason);
    return;
  }
  // mkdtemp: a new folder with a random name, mode 0700.
  FWork = std::make_unique<QTemporaryDir>(Parent + QStringLiteral("rtool-XXXXXX"));
  if (!FWork->isValid()) {
    CodeSite.SendError(QStringLiteral("Remote support: no working folder: ") + FWork->errorString());
    FWork.reset();
    return;
  }
  Reason = PrivateDirProblem(FWork->path());
  if (!Reason.isEmpty()) {
    CodeSite.SendError(QStringLiteral("Remote support: no working folder: ") + Reason);
    // Without this, reset() would delete the folder and its contents, although the check has just
    // failed to confirm that the folder is private.
    FWork->setAutoRemove(false);
    FWork.reset();
  }
}

TRemoteToolInstall::~TRemoteToolInstall() {
  // The workers use the working folder: they end before it is removed.
  FShared->Cancel = true;
  // Cancel stops a download early. RunInstall does not read the flag, so a running install is
  // waited for until it ends by itself.
  FPool.waitForDone();
  // Functions already posted but not yet run find the weak pointer expired and leave the destroyed
  // object alone. This comes after the wait because the workers still copy FAlive in PostBack.
  FAlive.reset();
}

QString TRemoteToolInstall::DownloadURL() {
  return TServiceConfig::Service(QStringLiteral("remotesupport")) + QStringLiteral("/download/full/VnkQuickSupport.zip");
}

// The only top-level folder names CheckEntries accepts, compared exactly and with case. RunInstall
// also uses the list to clear away copies under the other names, so a name added here takes part
// in both.
QStringList TRemoteToolInstall::ToolFolderNames() {
  return {QStringLiteral("TeamViewer QuickSupport"), QStringLiteral("TeamViewer QuickSupport.app"),
          QStringLiteral("TeamViewerQS.app")};
}

bool TRemoteToolInstall::IsValid() const {
  return FWork && FWork->isValid();
}

// Empty without a working folder; RunInstall takes the empty path as its sign to stop.
QString TRemoteToolInstall::WorkingFolder() const {
  return IsValid() ? FWork->path() : QString();
}

QString TRemoteToolInstall::ArchivePath() const {
  return IsValid() ? FWork->filePath(QLatin1String(ArchiveName)) : QString();
}

// Called from the worker and from StartDownload. The test for life happens when the function runs,
// not when it is posted. Test and call are two steps, so the inbox must run its functions on the
// thread that destroys this object.
void TRemoteToolInstall::PostBack(std::function<void(TRemoteToolInstall&)> AFn) {
  std::weak_ptr<int> Alive = FAlive;
  FInbox.Post([Alive, Self = this, Fn = std::move(AFn)] {
    if (!Alive.expired()) Fn(*Self);
  });
}

// The average since the start, in whole units of 1048576 bytes, rounded down: 50,000,000 bytes in
// 4000 ms are 12,500,000 bytes a second, shown as "ca. 11 MB/s". Anything slower than one unit
// shows 0. No elapsed time gives an empty text instead of a division by zero.
QString TRemoteToolInstall::SpeedText(qint64 ABytes, qint64 AElapsedMs) {
  if (AElapsedMs <= 0) return QString();
  const qint64 BytesPerSecond = ABytes * 1000 / AElapsedMs;
  return QStringLiteral("ca. %1 MB/s").arg(BytesPerSecond / 1048576);
}

void TRemoteToolInstall::StartDownload() {
  if (FBusy) return;
  if (!IsValid()) {
    // Early failures take the same way as the worker's results, so a listener gets DownloadEnded
    // for them too. Only a call while busy ends without a signal.
    PostBack([](TRemoteToolInstall& S) { emit S.DownloadEnded(TDownloadEnd::Failed, 0); });
    return;
  }
  // The folder is checked again before each use: nothing else may have
  // replaced it in the meantime.
  const QString Problem = PrivateDirProblem(WorkingFolder());
  if (!Problem.isEmpty()) {
    CodeSite.SendError(QStringLiteral("Remote support: the working folder is not used: ") + Problem);
    PostBack([](TRemoteToolInstall& S) { emit S.DownloadEnded(TDownloadEnd::Failed, 0); });
    return;
  }
  FBusy = true;
  // Reset before the job is queued, not inside it: a Cancel that comes while the job still waits
  // for its thread would otherwise be wiped out.
  FShared->Cancel = false;
  const QString URL = DownloadURL();
  const QString Archive = ArchivePath();
  // The paths are copied so that the worker does not touch FWork. The bare this holds because the
  // destructor waits for the pool; the clock must outlive the job as well.
  FPool.start([this, URL, Archive, Shared = FShared, Clock = &FClock] {
    TDownloadEnd End = TDownloadEnd::Failed;
    int Status = 0;
    // An exception that left a pool job would end the program, and the last PostBack, which clears
    // FBusy, would not run.
    try {
      TKTVHTTP Client;
      Client.SetUserAgent(QStringLiteral("Varnok Zuro"));
      Client.SetRequestTimeoutMs(DownloadTimeoutMs);
      Client.SetMaxResponseBytes(MaxDownloadBytes);
      Client.SetAbortCheck([Shared] { return Shared->Cancel.load(); });
      const auto Head = Client.Head(URL);
      // -1 stands for an unknown size. A failed HEAD does not stop the download, it only leaves
      // the listener without a total.
      const qint64 Total = Head.Ok && Head.StatusCode == 200 ? Head.ContentLength : -1;
      PostBack([Total](TRemoteToolInstall& S) { emit S.DownloadStarted(Total); });

      // NewOnly: O_CREAT|O_EXCL, which never opens an existing file or
      // follows a link of that name.
      QFile File(Archive);
      if (!File.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        CodeSite.SendError(QStringLiteral("Remote support: cannot create the archive: ") + File.errorString());
      } else {
        const qint64 Start = Clock->TickMs();
        qint64 LastPost = Start;
        // Returning false ends the transfer. LastPost begins at Start, so the first progress comes
        // one interval after the start, and later ones at least an interval apart; the last bytes
        // may therefore go unreported.
        const auto Result = Client.Download(URL, File, [&](qint64 ABytes, qint64) {
          if (Shared->Cancel) return false;
          const qint64 Now = Clock->TickMs();
          const qint64 Elapsed = Now - Start;
          if (Elapsed <= 0 || Now - LastPost < ProgressIntervalMs) return true;
          LastPost = Now;
          const QString Speed = SpeedText(ABytes, Elapsed);
          PostBack([ABytes, Speed](TRemoteToolInstall& S) { emit S.Progress(ABytes, Speed); });
          return true;
        });
        File.close();
        Status = Result.StatusCode;
        // The flag counts as well as the outcome, so a transfer that broke off in another way
        // after Cancel is still reported as cancelled. One that completed before the flag took
        // effect stays Completed.
        if (Result.Outcome == TKTVHTTP::TDownloadOutcome::Completed) {
          End = TDownloadEnd::Completed;
        } else if (Result.Outcome == TKTVHTTP::TDownloadOutcome::Aborted || Shared->Cancel) {
          End = TDownloadEnd::Cancelled;
        } else {
          CodeSite.SendError(QStringLiteral("Remote support: download failed (status %1): %2")
                                 .arg(Status)
                                 .arg(Client.LastErrorText()));
        }
      }
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("Remote support: download: ") + QString::fromUtf8(E.what()));
    } catch (...) {
      CodeSite.SendException(QStringLiteral("Remote support: download"));
    }
    PostBack([End, Status](TRemoteToolInstall& S) {
      // Cleared before the signal, so that a slot can call Install straight from DownloadEnded
      // without being turned away as busy.
      S.FBusy = false;
      emit S.DownloadEnded(End, Status);
    });
  });
}

// Only raises the flag; the end is still reported by DownloadEnded. Raised while no download is
// running it has no effect, as the next StartDownload clears it.
void TRemoteToolInstall::Cancel() {
  FShared->Cancel = true;
}

void TRemoteToolInstall::Install() {
  if (FBusy) return;
  FBusy = true;
  const QString Work = WorkingFolder();
  const QString Archive = ArchivePath();
  FPool.start([this, Work, Archive] {
    QString Reason;
    // The result that stands if RunInstall throws; the catch blocks fill in only the reason.
    TInstallResult Result = TInstallResult::NotPlaced;
    try {
      Result = RunInstall(Work, Archive, Reason);
    } catch (const std::exception& E) {
      Reason = QString::fromUtf8(E.what());
    } catch (...) {
      Reason = QStringLiteral("unknown error");
    }
    if (Result != TInstallResult::Installed) CodeSite.SendError(QStringLiteral("Remote support: install: ") + Reason);
    PostBack([Result, Reason](TRemoteToolInstall& S) {
      S.FBusy = false;
      emit S.InstallEnded(Result, Reason);
    });
  });
}

// Runs on the worker. The check functions return their reason as text, empty when all is well, so
// AReason is assigned first and then tested. On every result but Installed it says what stopped
// the install.
TRemoteToolInstall::TInstallResult TRemoteToolInstall::RunInstall(const QString& AWorkFolder, const QString& AArchive,
                                                                  QString& AReason) {
  if (AWorkFolder.isEmpty()) {
    AReason = QStringLiteral("no working folder");
    return TInstallResult::NotAnArchive;
  }
  AReason = PrivateDirProblem(AWorkFolder);
  if (!AReason.isEmpty()) {
    AReason = QStringLiteral("the working folder is not used: ") + AReason;
    return TInstallResult::NotAnArchive;
  }
  {
    QFile File(AArchive);
    // The four bytes that open the first entry of a ZIP file. An error page saved as the archive
    // stops here, and so does a ZIP without entries, which begins with other bytes.
    if (!File.open(QIODevice::ReadOnly) || File.read(4) != QByteArray("PK\x03\x04", 4)) {
      AReason = QStringLiteral("no ZIP archive");
      return TInstallResult::NotAnArchive;
    }
  }
  const QString Unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  if (Unzip.isEmpty()) {
    AReason = QStringLiteral("unzip is not installed");
    return TInstallResult::UnpackFailed;
  }

  // Every entry is checked before anything is written.
  QByteArray Listing;
  // -Z makes unzip list in the manner of zipinfo and has to be its first option; -l adds the
  // compressed size, a column the pattern in ParseListing counts on.
  if (!RunTool(Unzip, {QStringLiteral("-Z"), QStringLiteral("-l"), AArchive}, ListTimeoutMs, Listing, AReason))
    return TInstallResult::NotAnArchive;
  QList<TListedEntry> Entries;
  if (!ParseListing(QString::fromUtf8(Listing), Entries, AReason)) return TInstallResult::RefusedEntries;
  QString Top;
  AReason = CheckEntries(Entries, Top);
  if (!AReason.isEmpty()) return TInstallResult::RefusedEntries;

  const QString Unpacked = AWorkFolder + QLatin1Char('/') + QLatin1String(UnpackedName);
  // Fails when the folder exists, so unzip starts in an empty one and CheckUnpackedTree sees
  // nothing left from before.
  if (!QDir().mkdir(Unpacked)) {
    AReason = QStringLiteral("cannot make ") + Unpacked;
    return TInstallResult::UnpackFailed;
  }
  QByteArray Ignored;
  // -o overwrites without asking, as nobody could answer a question here.
  if (!RunTool(Unzip, {QStringLiteral("-o"), QStringLiteral("-q"), AArchive, QStringLiteral("-d"), Unpacked},
               UnpackTimeoutMs, Ignored, AReason))
    return TInstallResult::UnpackFailed;
  AReason = CheckUnpackedTree(Unpacked, Top);
  if (!AReason.isEmpty()) return TInstallResult::UnpackFailed;

  const auto Check = TPlatformServices::CodeSignatureCheck();
  const QString Source = Unpacked + QLatin1Char('/') + Top;
  // A platform that offers no signature check counts as not verified, so nothing is installed
  // there.
  if (!Check || !Check->Verify(Source)) {
    AReason = QStringLiteral("the signed manifest does not verify");
    return TInstallResult::NotVerified;
  }

  // Copied (never renamed: a descriptor opened on the checked tree must not
  // reach what is started) into a private folder beside the target, where
  // group and others lose write access; then the owner of every entry and
  // the manifest are checked again on the copy. The last step is a rename
  // within the files folder.
  const QString Files = KTV::Files::GetKTVFilesDir();
  // Inside the files folder, so that the renames below stay on one file system. It is removed on
  // each return from here on, with whatever it holds at that time.
  QTemporaryDir Staging(Files + QStringLiteral("/.rtool-incoming-XXXXXX"));
  if (!Staging.isValid()) {
    AReason = QStringLiteral("cannot make a folder in ") + Files;
    return TInstallResult::NotPlaced;
  }
  const QString Staged = Staging.filePath(Top);
  if (!CopyTree(Source, Staged)) {
    AReason = QStringLiteral("cannot copy the folder to ") + Files;
    return TInstallResult::NotPlaced;
  }
  // Comes before both checks, so that they see the modes the installed folder will have.
  RemoveOthersWrite(Staged);
  const QString Problem = OwnTreeProblem(Staged);
  if (!Problem.isEmpty()) {
    AReason = QStringLiteral("the copied folder is not the user's own: ") + Problem;
    return TInstallResult::NotVerified;
  }
  if (!Check->Verify(Staged)) {
    AReason = QStringLiteral("the copied folder does not verify");
    return TInstallResult::NotVerified;
  }
  // An older copy goes into the staging folder, which removes it when done.
  const QString Target = Files + QLatin1Char('/') + Top;
  const QString Old = Staging.filePath(QStringLiteral("old"));
  const bool HadOld = ExistsOrIsLink(Target);
  // The name must be free first, since a folder cannot be renamed onto one that has contents. For
  // a moment between the two renames there is no folder at Target.
  if (HadOld && !QDir().rename(Target, Old)) {
    AReason = QStringLiteral("cannot move the older copy away");
    return TInstallResult::NotPlaced;
  }
  if (!QDir().rename(Staged, Target)) {
    // Puts the older copy back; left in the staging folder, it would be deleted on return.
    if (HadOld) QDir().rename(Old, Target);
    AReason = QStringLiteral("cannot put the folder in place");
    return TInstallResult::NotPlaced;
  }
  // Copies under the other names go as well: StartRemoteTool takes the first
  // name present, and an older copy found first would hide the new one.
  int Index = 0;
  for (const QString& Name : ToolFolderNames()) {
    const QString Other = Files + QLatin1Char('/') + Name;
    if (Name == Top || !ExistsOrIsLink(Other)) continue;
    // The number keeps the moved copies apart in the staging folder: other1, other2. A failure is
    // only logged, because the new folder is already in place.
    if (!QDir().rename(Other, Staging.filePath(QStringLiteral("other%1").arg(++Index))))
      CodeSite.SendError(QStringLiteral("Remote support: cannot remove the older copy ") + Other);
  }
  return TInstallResult::Installed;
}

// Expects the lines in a fixed order: the count, the entries, then the summary. A line that does
// not fit refuses the whole listing, since an entry skipped here would escape CheckEntries.
bool TRemoteToolInstall::ParseListing(const QString& AText, QList<TListedEntry>& AEntries, QString& AReason) {
  // "-rw-r--r--  3.0 unx     1234 bx     1234 stor 24-May-06 10:00 name":
  // mode, version, system, size, kind, compressed size, method, date, time,
  // then the name after exactly one blank.
  static const QRegularExpression Entry(
      QStringLiteral(R"(^(\S+)\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\d+\s+\S+\s+\S+\s+\d\d:\d\d (.*)$)"));
  // From "Zip file size: 5000 bytes, number of entries: 3" this takes 3.
  static const QRegularExpression Count(QStringLiteral(R"(number of entries: (\d+)\s*$)"));
  static const QRegularExpression Summary(QStringLiteral(R"(^\d+ files?, \d+ bytes? uncompressed)"));
  AEntries.clear();
  const QStringList Lines = AText.split(QLatin1Char('\n'));
  // -1 means that the count line has not been read yet; 0 is a real count.
  qint64 Announced = -1;
  bool SawSummary = false;
  for (const QString& Line : Lines) {
    if (Line.isEmpty() || Line.startsWith(QLatin1String("Archive:"))) continue;
    if (Announced < 0) {
      const auto M = Count.match(Line);
      if (!M.hasMatch()) {
        AReason = QStringLiteral("listing not understood: ") + Line.left(200);
        return false;
      }
      Announced = M.captured(1).toLongLong();
      continue;
    }
    // Taken as the summary only once the announced number of entries is in. With 3 announced and 2
    // read, "3 files, 3702 bytes uncompressed" goes on to the entry pattern and is refused.
    if (Summary.match(Line).hasMatch() && qint64(AEntries.size()) == Announced) {
      SawSummary = true;
      continue;
    }
    const auto M = Entry.match(Line);
    if (SawSummary || !M.hasMatch()) {
      AReason = QStringLiteral("listing line not understood: ") + Line.left(200);
      return false;
    }
    // The first letter of the mode is the type: "-" a file, "d" a folder, "l" a link. The sample
    // line above gives type "-", the name "name" and the size 1234, which is the unpacked one.
    AEntries.append({M.captured(1).at(0), M.captured(3), M.captured(2).toLongLong()});
  }
  if (Announced < 0 || qint64(AEntries.size()) != Announced) {
    AReason = QStringLiteral("listing holds %1 entries of %2").arg(AEntries.size()).arg(Announced);
    return false;
  }
  return true;
}

// Returns an empty string when all entries are accepted. ATopFolder may already be set when a
// later entry is refused, so it counts only together with an empty answer.
QString TRemoteToolInstall::CheckEntries(const QList<TListedEntry>& AEntries, QString& ATopFolder) {
  ATopFolder.clear();
  const QStringList Names = ToolFolderNames();
  qint64 Total = 0;
  for (const TListedEntry& E : AEntries) {
    const QString& Name = E.Name;
    if (E.Type != QLatin1Char('-') && E.Type != QLatin1Char('d'))
      return QStringLiteral("entry of type '%1' refused: %2").arg(E.Type, Name);
    if (Name.isEmpty() || Name.startsWith(QLatin1Char('/')))
      return QStringLiteral("absolute or empty name refused: ") + Name;
    for (const QChar C : Name) {
      if (C == QLatin1Char('\\') || C.unicode() < 0x20 || C.unicode() == 0x7f)
        return QStringLiteral("name with a backslash or control character refused: ") + Name;
    }
    // "top/bin/" splits into "top", "bin" and an empty last part, which is dropped. "top//x" keeps
    // its empty part in the middle and is refused below, as is "top/../x".
    QStringList Parts = Name.split(QLatin1Char('/'));
    if (Parts.last().isEmpty()) Parts.removeLast();  // "folder/"
    for (const QString& Part : Parts) {
      if (Part.isEmpty() || Part == QLatin1String(".") || Part == QLatin1String(".."))
        return QStringLiteral("name with an empty, \".\" or \"..\" part refused: ") + Name;
    }
    if (Parts.isEmpty()) return QStringLiteral("empty name refused");
    if (!Names.contains(Parts.first())) return QStringLiteral("entry outside the application's folder: ") + Name;
    // A single part is the application folder itself, so it has to be a folder.
    if (Parts.size() == 1 && E.Type != QLatin1Char('d'))
      return QStringLiteral("the top level holds a file: ") + Name;
    // The first entry settles the name. A second one is refused even if it is in the list, because
    // RunInstall puts exactly one folder in place.
    if (ATopFolder.isEmpty()) {
      ATopFolder = Parts.first();
    } else if (ATopFolder != Parts.first()) {
      return QStringLiteral("second top-level folder refused: ") + Parts.first();
    }
    // Adds up the unpacked sizes the listing states, tested at each entry so that the refusal
    // comes before unzip writes anything. A total of exactly MaxUnpackedBytes still passes.
    Total += E.Size;
    if (E.Size < 0 || Total > MaxUnpackedBytes) return QStringLiteral("the archive unpacks to too much");
  }
  // Reached with no name only when the listing had no entries.
  if (ATopFolder.isEmpty()) return QStringLiteral("the archive holds no application folder");
  return QString();
}
