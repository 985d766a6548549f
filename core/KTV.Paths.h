#pragma once

// Where the program keeps its files. KTV::Files (KTV.Utils.Misc.Files) offers
// the same folders under their program names; storage and engine code may
// call either.
//
// Every folder function returns a path ending in "/" (except
// GetKTVFilesDirPath) and creates the folder with its parents when missing,
// private to the user (MakePrivatePath); whether that worked is not checked: a later file operation fails instead.
// All of them read the environment on each call, so tests that point HOME or
// XDG_DATA_HOME elsewhere get their own folders.

#include <QString>

class QFileDevice;

#include <optional>

#include <sys/types.h>

// Appends "/" unless the text already ends with one.
QString IncludeTrailingPathDelimiter(const QString& APath);

// The base folder of all program files: the user's generic data folder
// joined with "varnok-zuro" (~/.local/share/varnok-zuro), without trailing "/".
QString GetDataBaseDir();

// The settings and data folder: <base>/zozodadivi/
QString GetKTVDirPath();
// <base>/zozodadivi/varnok.pdb (nothing is created).
QString GetKTVDBFilePath();
// <base>/zozodadivi/backup/
QString GetKTVBackupDirPath();
// <base>/zozodadivi/cache/
QString GetKTVCacheDirPath();
// <base>/zozodadivi/custom_files (no trailing "/").
QString GetKTVFilesDirPath();

// ---- private folders ------------------------------------------------------
//
// A private folder is a real folder (no link) owned by the user the program
// runs as, with mode 0700 (group and others get nothing). It lies below the
// program folder and is checked with lstat before each use: one that is a
// link, belongs to someone else or lets others in is not used (the caller
// logs why and does without).

// <base>/temp/: the parent of the working folders of downloads that are
// checked and then run (the remote-support archive, up to 512 MB, so not the
// runtime folder, which is often memory). "" when it is not private; AReason
// says why.
QString GetKTVWorkDirPath(QString* AReason = nullptr);
// <base>/run/: the single-instance lock and socket when the runtime folder is
// missing or not private. "" when it is not private; AReason says why.
QString GetKTVRunDirPath(QString* AReason = nullptr);

// "" when APath (a trailing "/" is ignored) is a private folder; else why not.
QString PrivateDirProblem(const QString& APath);
// Makes the folder APath with mode 0700 when it is missing (its parent must
// exist), then checks it as PrivateDirProblem does. False (AReason says why)
// when it is not private.
bool EnsurePrivateDir(const QString& APath, QString* AReason = nullptr);
// "" when ARoot and everything below it is a folder or a regular file (no
// link), owned by PrivateOwnerUid() and writable by nobody else (no group or
// other write bit); else the first entry that is not.
QString OwnTreeProblem(const QString& ARoot);

// The owner private folders and trusted trees must have: the effective user.
uid_t PrivateOwnerUid();
// Tests that cannot give a folder to another user (they do not run as root)
// make the checks expect AUid instead; std::nullopt restores the real one.
void SetPrivateOwnerUidForTesting(std::optional<uid_t> AUid);

// ---- the user's own files ------------------------------------------------
//
// Everything the program writes below the home (settings, databases and
// their -journal/-wal/-shm files, backups, pictures, price histories, logs)
// is the dealer's alone: folders 0700, files 0600, whatever the umask. These
// are the one place that sets those modes.

// Makes the folder APath with its missing parents, each new one with mode
// 0700. Existing folders at or below the program's base folder
// (GetDataBaseDir) that belong to the user and let others in are narrowed
// to 0700; folders above it are left as they are. Links are not followed
// for narrowing. True when APath is a folder afterwards.
bool MakePrivatePath(const QString& APath);
// Sets the regular file AFileName (no link, the user's own) to 0600 when it
// has another mode. False when it is missing or could not be set.
bool MakeFilePrivate(const QString& AFileName);
// The same for a file that is open (a QFile, a QSaveFile before commit).
bool MakeFilePrivate(QFileDevice& AFile);
// Creates AFileName empty with mode 0600 when it is missing (for files that
// another library then opens and fills, such as SQLite, which gives its
// -journal, -wal and -shm files the mode of the main file); an existing file
// is narrowed as MakeFilePrivate does. True when the file is private.
bool CreatePrivateFile(const QString& AFileName);

// The resources folder, found in this order: $VARNOK_RESOURCES,
// <exe dir>/../share/varnok-zuro, <exe dir>/resources (the build tree's
// copy). With ASubFolder the result is that subfolder. Always ends with "/".
QString GetResourcesDirPath(const QString& ASubFolder = QString());

// Folder of the running executable, ending with "/".
QString GetExecutableDirPath();
