#pragma once

// Start at log-in. The desktop starts the program at log-in through an
// autostart entry, AutorunFileName(). Both operations log a failure and
// answer false; they never throw (the settings store passes the answer on).

#include <QString>

namespace KTV::Autostart {

// Writes the entry for the running executable (atomically, mode 0644): a
// Desktop Entry whose Exec names the executable's absolute path, and
// fixed texts besides. The overload writes it for AExePath, which must be
// an absolute path without control characters.
bool SetAutorun();
bool SetAutorun(const QString& AExePath);
// Removes the entry and nothing else; a missing entry is success.
bool RemoveAutorun();
// $XDG_CONFIG_HOME/autostart/varnok-zuro.desktop ($XDG_CONFIG_HOME: when
// unset, empty or relative, ~/.config).
QString AutorunFileName();
// The entry's text for AExePath; "" when the path cannot be named in an
// entry (relative, empty, control characters, undecodable file name).
QString AutorunEntryText(const QString& AExePath);
// One argument of a Desktop Entry's Exec key as it stands in the file:
// quoted when it holds a reserved character (inside the quotes " ` $ and
// \ get a backslash), "%" doubled, and then every backslash doubled by
// the file's string escaping.
QString QuoteExecArgument(const QString& AArgument);

}  // namespace KTV::Autostart
