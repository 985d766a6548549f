#include "app/KTV.App.MainLayout.h"

#include "core/KTV.Threads.Inbox.h"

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
    // The columns get their width once, when they appear.
    if (!FMainLayout->BrowserColumnsShown()) FMainLayout->ShowBrowserColumns(FLastRelayoutWidth - BrowserColumnsOffset);
  } else {
    FMainLayout->HideBrowserColumns();
  }
  FMainLayout->RepaintPanes();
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
