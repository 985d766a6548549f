#pragma once

// Where the program keeps its files. TMiscUtils offers the same functions as
// its own members; storage and engine code may call either.
//
// Every folder function returns a path ending in "/" (except
// GetKTVFilesDirPath) and creates the folder with its parents when missing;
// whether that worked is not checked: a later file operation fails instead.
// All of them read the environment on each call, so tests that point HOME or
// XDG_DATA_HOME elsewhere get their own folders.

#include <QString>

// Appends "/" unless the text already ends with one.
QString IncludeTrailingPathDelimiter(const QString& APath);

// The base folder of all program files: the user's generic data folder
// joined with "varnok-zuro" (~/.local/share/varnok-zuro), without trailing "/".
QString GetDataBaseDir();

// The settings and data folder: <base>/zozodadivi/
QString GetKTVDirPath();
// The system's temporary folder (TMP, TMPDIR, TEMP, else /tmp) + "zozodadivi/temp/".
QString GetKTVTempDirPath();
// <base>/zozodadivi/varnok.pdb (nothing is created).
QString GetKTVDBFilePath();
// <base>/zozodadivi/backup/
QString GetKTVBackupDirPath();
// <base>/zozodadivi/cache/
QString GetKTVCacheDirPath();
// <base>/zozodadivi/custom_files (no trailing "/").
QString GetKTVFilesDirPath();

// The resources folder, found in this order: $VARNOK_RESOURCES,
// <exe dir>/../share/varnok-zuro, <exe dir>/resources (the build tree's
// copy). With ASubFolder the result is that subfolder. Always ends with "/".
QString GetResourcesDirPath(const QString& ASubFolder = QString());

// Folder of the running executable, ending with "/".
QString GetExecutableDirPath();
