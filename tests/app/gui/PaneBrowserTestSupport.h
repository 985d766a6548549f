#pragma once

// The panes' tests: the logging main browser (PaneBrowser.h) in the
// window's parts.

#include "PaneBrowser.h"
#include "uMain.h"

// The window's parts with ABrowser as its main browser, on a screen 1920
// pixels wide.
inline TMainDeps PaneBrowserDeps(TPaneBrowser* ABrowser) {
  TMainDeps Deps;
  Deps.BrowserWidget = ABrowser;
  Deps.Browser = ABrowser;
  Deps.ScreenWidth = [] { return 1920; };
  return Deps;
}
