#pragma once

// The program's folders and files, and file lists of a folder. Every folder
// below is created with its parents when missing (failures are not checked:
// a later file operation fails instead) and ends with "/", except
// GetSpecialFolder and GetKTVFilesDir. The paths themselves come from
// KTV.Paths.

#include <QString>
#include <QStringList>

namespace KTV::Files {

// The program's folder: the XDG data folder + "/varnok-zuro". AFolder is not used.
QString GetSpecialFolder(int AFolder = 0);
QString GetKTVDir();        // .../zozodadivi/
QString GetKTVTempDir();    // <TMP|TMPDIR|TEMP|/tmp>/zozodadivi/temp/
QString GetKTVDBFile();     // .../zozodadivi/varnok.pdb (nothing created)
QString GetKTVBackupDir();  // .../zozodadivi/backup/
QString GetKTVCacheDir();   // .../zozodadivi/cache/
QString GetKTVFilesDir();   // .../zozodadivi/custom_files (no trailing "/")
// Where the next database backup goes. Keeps two generations: once both
// "backup.pdb" and "backup2.pdb" exist, the older is deleted and the newer
// renamed to "backup.pdb" before "backup2.pdb" is handed out again. Call it
// once per backup.
QString GetKTVBackupFile();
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
