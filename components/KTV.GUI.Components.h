#pragma once

// varnok_components: the widgets of the vehicle lists (list control, card
// view and its delegate, table view, expander). What they show and decide
// without pixels lives in components/base/ (varnok_components_core).
//
// This unit names the library for the layer check and the tests.

#include <QString>

// The library's name, as the layer check and the tests know it.
QString ComponentsLibraryName();
