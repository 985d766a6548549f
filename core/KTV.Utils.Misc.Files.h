#pragma once

// The program's folders and files, and file lists of a folder. Every folder
// below is created with its parents when missing (failures are not checked:
// a later file operation fails instead) and ends with "/", except
// GetSpecialFolder and GetKTVFilesDir. The paths themselves come from
// KTV.Paths.

#include <QString>
#include <QStringList>

#include <functional>

namespace KTV::Files {

// The program's folder: the XDG data folder + "/varnok-zuro". AFolder is not used.
QString GetSpecialFolder(int AFolder = 0);
QString GetKTVDir();        // .../zozodadivi/
QString GetKTVDBFile();     // .../zozodadivi/varnok.pdb (nothing created)
QString GetKTVBackupDir();  // .../zozodadivi/backup/
QString GetKTVCacheDir();   // .../zozodadivi/cache/
QString GetKTVFilesDir();   // .../zozodadivi/custom_files (no trailing "/")
// Where the next database backup goes. Keeps two generations, "backup.pdb"
// (the older) and "backup2.pdb" (the newer). Call it once per backup, when
// the new copy is complete and about to take the name returned. Rotating
// only renames, each rename replacing its target in one step, and never
// deletes first: when "backup2.pdb" exists it is renamed over "backup.pdb"
// (the older generation goes in that same step); then the answer is
// "backup2.pdb" when "backup.pdb" exists, else "backup.pdb". A program killed
// at any instant so leaves the newest complete generation, and the two names
// in their order.
QString GetKTVBackupFile();
// Tests that interrupt a backup: AHook is called with the step's name right
// before each step of a backup that changes files ("rotate" in
// GetKTVBackupFile, the others in the backup's copy). Empty: none.
void SetBackupStepHookForTesting(std::function<void(const char* AStep)> AHook);
// Calls the hook of SetBackupStepHookForTesting, if any.
void BackupStep(const char* AStep);
// The resources folder (or its subfolder ASubFolder), ending with "/".
QString GetResourcesDir(const QString& ASubFolder = QString());
// Where installed desktop programs are listed.
QString GetAppsDirectory();

// Appends the full paths of the files of RootFolder matching Mask (a QDir
// name filter); with Recurse, the files of every subfolder come first.
void FindAllFiles(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse);
// As FindAllFiles, but RootFolder's own files are appended by name without
// their last four characters ("DE.lng" -> "DE"); subfolders still give full paths.
void FindAllFiles2(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse);

}  // namespace KTV::Files
