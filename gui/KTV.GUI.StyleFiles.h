#pragma once

// The program's style sheets (resources/styles): read from their file, with
// the folder they lie in registered as the search path "varnokstyles", so
// that the images a sheet names (url(varnokstyles:check-mark.svg)) are found
// wherever the program is installed. Main thread.

#include <QString>

// The text of the style sheet at APath; empty when it cannot be read.
QString ReadStyleSheet(const QString& APath);
