#pragma once

// varnok_web: the built-in browser (page view, history, blocked addresses,
// the program's own link schemes). Only the program and the browser's tests
// link it; varnok_gui never reaches the web engine.
//
// The browser's first unit has not landed yet; this unit keeps the library,
// its link rules and its test executable in the build until then.

#include <QString>

// The library's name, as the layer check and the tests know it.
QString WebLibraryName();
