#pragma once

// TRemoteToolInstall: fetches the remote-support application as a ZIP
// archive and puts it in the files folder, without any window.
//
// Everything happens in a private working folder: a fresh folder with a
// random name and mode 0700 below the private work folder of the program
// folder (GetKTVWorkDirPath; never the shared temporary folder, where another
// user could make, swap or watch it), made when the object is made and
// removed with everything in it when the object ends. Both folders are
// checked with lstat (a folder, no link, the user's own, mode 0700) when
// made, and the working folder again before the download and the install:
// when a check fails the step does not run.
// The archive is created there as a new file (never opened through a name
// that existed before, so a planted file or link is never written through).
//
// StartDownload fetches the archive on a worker; Install checks and unpacks
// it on a worker:
//  - the archive must be a ZIP archive that `unzip -Z -l` lists;
//  - every entry is checked before anything is written: no absolute path, no
//    ".." part, no link, device or other special entry, and all of them in
//    one top-level folder named as StartRemoteTool looks for it;
//  - `unzip` unpacks it (a program with its arguments, never a shell line),
//    and the written tree is walked again for links and special files,
//    because unzip strips ".." and "/" with a warning and restores links;
//  - the folder's signed manifest must verify (ICodeSignatureCheck);
//  - only then is the folder copied (never moved) into the files folder;
//    on the copy group and others lose write access, and the owner of every
//    entry and the manifest are verified once more before it replaces older
//    copies under any of the names. StartRemoteTool checks owners and the
//    manifest again before it starts anything.
// A failure at any step leaves the files folder as it was.
//
// The answers (signals) come on the main thread through the inbox. Progress
// comes at most every ProgressIntervalMs. Main thread only, except where said.

#include "core/KTV.Threads.Inbox.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <memory>

class IClock;

class TRemoteToolInstall final : public QObject {
  Q_OBJECT

public:
  enum class TDownloadEnd { Completed, Failed, Cancelled };
  enum class TInstallResult {
    Installed,
    NotAnArchive,    // missing, no ZIP archive, or one unzip cannot list
    RefusedEntries,  // an entry that could write outside its folder, or a wrong layout
    UnpackFailed,    // unzip failed, or the written tree holds what it must not
    NotVerified,     // the signed manifest does not verify
    NotPlaced        // the verified folder could not be put in place
  };

  // One entry of the archive's listing.
  struct TListedEntry {
    QChar Type;  // the listing's type letter: '-' file, 'd' folder, 'l' link, …
    QString Name;
    qint64 Size = 0;
  };

  static constexpr int ProgressIntervalMs = 100;
  // The most the unpacked files may hold together.
  static constexpr qint64 MaxUnpackedBytes = qint64(1) << 30;

  TRemoteToolInstall(TMainThreadInbox& AInbox, const IClock& AClock, QObject* AParent = nullptr);
  ~TRemoteToolInstall() override;

  // The archive's address: the "remotesupport" service and the fixed path.
  static QString DownloadURL();
  // The folder names StartRemoteTool looks for, in its order.
  static QStringList ToolFolderNames();

  // False when the working folder could not be made (nothing can run).
  bool IsValid() const;
  QString WorkingFolder() const;
  QString ArchivePath() const;

  // Starts the download; DownloadStarted, Progress and DownloadEnded follow.
  // Ignored while a step runs.
  void StartDownload();
  // The download stops at its next progress call (DownloadEnded: Cancelled).
  void Cancel();
  // Starts the checks, the unpacking and the placing; InstallEnded follows.
  // Ignored while a step runs.
  void Install();
  bool IsBusy() const { return FBusy; }

  // "ca. N MB/s" with N = ABytes * 1000 / AElapsedMs / 1048576 (whole
  // numbers); "" when no time has passed.
  static QString SpeedText(qint64 ABytes, qint64 AElapsedMs);
  // Reads the output of `unzip -Z -l`; false (AReason says why) when a line
  // is not understood or the count of entries does not match.
  static bool ParseListing(const QString& AText, QList<TListedEntry>& AEntries, QString& AReason);
  // "" when every entry is harmless; else why not. ATopFolder gets the one
  // top-level folder.
  static QString CheckEntries(const QList<TListedEntry>& AEntries, QString& ATopFolder);
  // "" when the unpacked tree ARoot holds exactly the folder ATop and below
  // it only folders and regular files, none of them a link; else what was
  // found.
  static QString CheckUnpackedTree(const QString& ARoot, const QString& ATop);

signals:
  // ATotal: the announced size, -1 when unknown.
  void DownloadStarted(qint64 ATotal);
  void Progress(qint64 ABytes, const QString& ASpeedText);
  // AStatus: the server's status, 0 without an answer.
  void DownloadEnded(TRemoteToolInstall::TDownloadEnd AEnd, int AStatus);
  // AReason: what failed ("" on success); for logs, not for the dealer.
  void InstallEnded(TRemoteToolInstall::TInstallResult AResult, const QString& AReason);

private:
  struct TShared;
  // Worker: the whole install; the result and its reason.
  static TInstallResult RunInstall(const QString& AWorkFolder, const QString& AArchive, QString& AReason);
  // Any thread: posts AFn to the main thread; it does not run once the
  // object is gone.
  void PostBack(std::function<void(TRemoteToolInstall&)> AFn);

  TMainThreadInbox& FInbox;
  const IClock& FClock;
  std::unique_ptr<QTemporaryDir> FWork;
  std::shared_ptr<TShared> FShared;
  // Held by the object alone: a posted answer runs only while it is alive.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  QThreadPool FPool;
  bool FBusy = false;
};
