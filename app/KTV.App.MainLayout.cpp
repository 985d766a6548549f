#include "app/KTV.App.MainLayout.h"

#include "core/KTV.Threads.Inbox.h"

#include <algorithm>
#include <utility>

TMainLayoutRules::TMainLayoutRules(TMainLayoutRulesDeps ADeps) : FDeps(std::move(ADeps)) {}

void TMainLayoutRules::UMAFTER_RESIZE() {
  AssertMainThread();
  ++FRelayouts;
  // The size of this moment, not that of the resize that started the wait.
  FLastRelayoutWidth = FDeps.WindowWidth();
  if (FLastRelayoutWidth < BigMenuMinWindow) SetSmallMenu();
  else SetBigMenu();
  if (!FMainLayout) return;
  CenterSheet();
  CenterNotification();
  FMainLayout->PlaceNativeTables();
  if (OwnBrowser()) {
    const bool Shown = FMainLayout->BrowserColumnsShown();
    // The columns get their own width once, when they appear.
    if (!Shown) FColumnsWidth = FLastRelayoutWidth - BrowserColumnsOffset;
    const int Width = BrowserColumnWidthFor(FMainLayout->PanesWidth());
    if (!Shown || Width != FColumnsShownWidth) {
      FMainLayout->ShowBrowserColumns(Width);
      FColumnsShownWidth = Width;
    }
  } else {
    FMainLayout->HideBrowserColumns();
    FColumnsWidth = FColumnsShownWidth = 0;
  }
  FMainLayout->RepaintPanes();
}

int TMainLayoutRules::BrowserColumnWidthFor(int APanesWidth) const {
  return std::clamp(APanesWidth - CardListMinWidth, 0, std::max(FColumnsWidth, 0));
}

void TMainLayoutRules::ChangeMenuMode(TKTVMenuType AMode) {
  AssertMainThread();
  if (FMenuMode == AMode) return;
  if (FMainLayout) FMainLayout->SetSideMenuMode(AMode == KTVBigMenu);
  FMenuMode = AMode;
  if (FMainLayout) FMainLayout->SetMenuListMargins(0);
  FDeps.UpdateBadges();
}

void TMainLayoutRules::SetBigMenu() {
  ChangeMenuMode(KTVBigMenu);
}

void TMainLayoutRules::SetSmallMenu() {
  ChangeMenuMode(KTVSmallMenu);
}

void TMainLayoutRules::CenterSheet() {
  if (FMainLayout) FMainLayout->CenterSheet();
}

void TMainLayoutRules::CenterNotification() {
  if (FMainLayout) FMainLayout->CenterNotification();
}

bool TMainLayoutRules::OwnBrowser() {
  AssertMainThread();
  FOwnBrowser = FDeps.ScreenWidth() >= OwnBrowserMinScreen && FDeps.WindowWidth() >= OwnBrowserMinWindow;
  return FOwnBrowser;
}

void TMainLayoutRules::OwnBrowserFromScreen() {
  FOwnBrowser = FDeps.ScreenWidth() >= OwnBrowserMinScreen;
}
