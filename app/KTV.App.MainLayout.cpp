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
  LayOutColumns();
  FMainLayout->RepaintPanes();
}

void TMainLayoutRules::LayOutColumns() {
  if (!FMainLayout) return;
  if (OwnBrowser()) {
    // Worked out anew at every re-layout: a column shown while the window
    // was narrow does not stay narrow when it grows.
    const bool Shown = FMainLayout->BrowserColumnsShown();
    const int Width = BrowserColumnWidthFor(FMainLayout->PanesWidth());
    if (!Shown || Width != FColumnsShownWidth) {
      FMainLayout->ShowBrowserColumns(Width);
      FColumnsShownWidth = Width;
    }
  } else {
    FMainLayout->HideBrowserColumns();
    FColumnsShownWidth = 0;
  }
}

int TMainLayoutRules::BrowserColumnsWidth() const {
  return FDealerColumnsWidth > 0 ? FDealerColumnsWidth : std::max(FLastRelayoutWidth - BrowserColumnsOffset, 0);
}

int TMainLayoutRules::BrowserColumnWidthFor(int APanesWidth) const {
  return std::clamp(APanesWidth - CardListMinWidth, 0, BrowserColumnsWidth());
}

int TMainLayoutRules::SetDealerColumnsWidth(int AWidth) {
  AssertMainThread();
  int Width = AWidth > 0 ? std::max(AWidth, DealerColumnsMinWidth) : 0;
  // A drag past what fits keeps what the dealer saw: the width that fits,
  // not more once the window grows.
  if (Width > 0 && FMainLayout && FMainLayout->BrowserColumnsShown())
    Width = std::min(Width, std::max(FMainLayout->PanesWidth() - CardListMinWidth, DealerColumnsMinWidth));
  FDealerColumnsWidth = Width;
  if (!FMainLayout || !FMainLayout->BrowserColumnsShown()) return 0;
  LayOutColumns();
  return FColumnsShownWidth;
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
