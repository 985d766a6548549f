#pragma once

// varnok_components: the widgets of the vehicle lists (list control, card
// view and its delegate, table view, expander). What they show and decide
// without pixels lives in components/core/ (varnok_components_core).
//
// The library's first widget has not landed yet; this unit keeps the library,
// its link rules and its test executable in the build until then.

#include <QString>

// The library's name, as the layer check and the tests know it.
QString ComponentsLibraryName();
