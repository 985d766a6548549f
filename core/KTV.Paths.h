#pragma once

#include <QString>

// The base folder of all program files: the user's generic data folder
// joined with "varnok-zuro" (~/.local/share/varnok-zuro). Every file name
// below it keeps its own name. Read anew on each call, so tests that point
// HOME/XDG_DATA_HOME elsewhere get their own folder.
QString GetDataBaseDir();
