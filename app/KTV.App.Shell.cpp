/*
 * Puts names to the main window's panes and passes the data module's requests on to whichever
 * window is attached. Each forwarding method first asserts the main thread, then reads FTarget;
 * that thread rule stands in for a lock on FTarget and FStylePath. The style path is the one
 * request remembered: other commands issued with no window attached are dropped and not repeated
 * later, so callers must send them again after SetTarget.
 */
#include "app/KTV.App.Shell.h"

#include "core/KTV.Threads.Inbox.h"

QString MainTabName(TMainTab ATab) {
  switch (ATab) {
    case tiOverview: return QStringLiteral("tiOverview");
    case tiVehicles: return QStringLiteral("tiVehicles");
    case tAuctions: return QStringLiteral("tAuctions");
    case tParkingPlace: return QStringLiteral("tParkingPlace");
    case tSearchMasks: return QStringLiteral("tSearchMasks");
    case tParallelSearch: return QStringLiteral("tParallelSearch");
    case tPriceRanking: return QStringLiteral("tPriceRanking");
    case tiTopOffers: return QStringLiteral("tiTopOffers");
  }
  // Reached only by a value outside the enumerators, such as 8 cast to TMainTab. With no default
  // case, compilers that check enum switches can report a pane added without a name.
  return QStringLiteral("?");
}

// Takes no ownership: the window must detach with nullptr before it is destroyed, or the next call
// goes through a dangling pointer. Detaching keeps FStylePath, so a later window is styled too.
void TForwardingShell::SetTarget(IShell* ATarget) {
  AssertMainThread();
  // A shell targeting itself would forward each call to itself without end, so this counts as
  // detaching.
  FTarget = ATarget == this ? nullptr : ATarget;
  // Runs before SetTarget returns, so the window must be able to take a style when it attaches.
  // "a.qss" applied with no window reaches the next one here.
  if (FTarget && !FStylePath.isEmpty()) FTarget->ApplyAppStyle(FStylePath);
}

void TForwardingShell::ApplyAppStyle(const QString& APath) {
  AssertMainThread();
  // Stored even with no target. An empty path still goes to the current window but clears what the
  // next one would receive.
  FStylePath = APath;
  if (FTarget) FTarget->ApplyAppStyle(APath);
}

int TForwardingShell::ScreenWidth() {
  AssertMainThread();
  // 0 means no window, so check it before dividing or scaling by it.
  return FTarget ? FTarget->ScreenWidth() : 0;
}

int TForwardingShell::WindowWidth() {
  AssertMainThread();
  return FTarget ? FTarget->WindowWidth() : 0;
}

bool TForwardingShell::IsMinimized() {
  AssertMainThread();
  return FTarget ? FTarget->IsMinimized() : false;
}

TMainTab TForwardingShell::CurrentTab() {
  AssertMainThread();
  // With no window this looks the same as a real overview pane.
  return FTarget ? FTarget->CurrentTab() : tiOverview;
}

void TForwardingShell::CloseMainWindow() {
  AssertMainThread();
  if (FTarget) FTarget->CloseMainWindow();
}

void TForwardingShell::DoInitCreate(const QString& AUser, const QString& APassword) {
  AssertMainThread();
  if (FTarget) FTarget->DoInitCreate(AUser, APassword);
}

IBrowserView* TForwardingShell::Browser() {
  AssertMainThread();
  return FTarget ? FTarget->Browser() : nullptr;
}

void TForwardingShell::SetBrowserActivity(TMainTab ATab, bool AOn) {
  AssertMainThread();
  if (FTarget) FTarget->SetBrowserActivity(ATab, AOn);
}

void TForwardingShell::SetCarsCountLabel(const QString& AText) {
  AssertMainThread();
  if (FTarget) FTarget->SetCarsCountLabel(AText);
}

void TForwardingShell::UpdateBadges() {
  AssertMainThread();
  if (FTarget) FTarget->UpdateBadges();
}

void TForwardingShell::SetStatusBar(bool AVisible, const QString& ACount, const QString& AFiltered) {
  AssertMainThread();
  if (FTarget) FTarget->SetStatusBar(AVisible, ACount, AFiltered);
}

void TForwardingShell::SetConnectionText(const QString& AText) {
  AssertMainThread();
  if (FTarget) FTarget->SetConnectionText(AText);
}

void TForwardingShell::OpenVehicleList(TSearchEntryType AType) {
  AssertMainThread();
  if (FTarget) FTarget->OpenVehicleList(AType);
}

void TForwardingShell::OverviewClick() {
  AssertMainThread();
  if (FTarget) FTarget->OverviewClick();
}

void TForwardingShell::RestoreWindow() {
  AssertMainThread();
  if (FTarget) FTarget->RestoreWindow();
}

void TForwardingShell::UpdateTheme(bool AClearCaches) {
  AssertMainThread();
  if (FTarget) FTarget->UpdateTheme(AClearCaches);
}

void TForwardingShell::DoOnGlobalEsc() {
  AssertMainThread();
  if (FTarget) FTarget->DoOnGlobalEsc();
}

bool TForwardingShell::NotificationShowing() {
  AssertMainThread();
  return FTarget && FTarget->NotificationShowing();
}

void TForwardingShell::ShowInternNotification(const QString& AText, quint32 AColor, int AAutoCloseMs) {
  AssertMainThread();
  if (FTarget) FTarget->ShowInternNotification(AText, AColor, AAutoCloseMs);
}

// Percentages may fall: start-up sends 1, 15, 1, 45, 70, 85, 100.
void TForwardingShell::ShowProgress(int APercent, const QString& AText) {
  AssertMainThread();
  if (FTarget) FTarget->ShowProgress(APercent, AText);
}

// Called at the end of start-up and also from its Abort, whichever step was reached, so a target
// must cope with no sheet open.
void TForwardingShell::CloseProgress() {
  AssertMainThread();
  if (FTarget) FTarget->CloseProgress();
}

void TForwardingShell::OpenVehiclesGroup() {
  AssertMainThread();
  if (FTarget) FTarget->OpenVehiclesGroup();
}

void TForwardingShell::SetToolbarIcon(int AItem, int AIndex) {
  AssertMainThread();
  if (FTarget) FTarget->SetToolbarIcon(AItem, AIndex);
}

void TForwardingShell::SetToolbarTip(int AItem, const QString& ATip) {
  AssertMainThread();
  if (FTarget) FTarget->SetToolbarTip(AItem, ATip);
}

// Start-up calls this on every sign-in, ahead of its already-shown check, so it must be
// repeatable.
void TForwardingShell::UnlockWindow() {
  AssertMainThread();
  if (FTarget) FTarget->UnlockWindow();
}

void TForwardingShell::UpdateListTranslation(TListGroup AGroup, int AIndex) {
  AssertMainThread();
  if (FTarget) FTarget->UpdateListTranslation(AGroup, AIndex);
}

void TForwardingShell::SetVersionLabel(const QString& AText) {
  AssertMainThread();
  if (FTarget) FTarget->SetVersionLabel(AText);
}

void TForwardingShell::HideCardViewParts(TListGroup AGroup) {
  AssertMainThread();
  if (FTarget) FTarget->HideCardViewParts(AGroup);
}

// ADistanceIndex is a box position, not kilometres: DistanceToIndex turns 200 into 3 and unlisted
// distances into 2.
void TForwardingShell::SetTopOffersFilters(int ADistanceIndex, int AOfferorIndex, int APriceIndex) {
  AssertMainThread();
  if (FTarget) FTarget->SetTopOffersFilters(ADistanceIndex, AOfferorIndex, APriceIndex);
}

void TForwardingShell::CloseAllSheets() {
  AssertMainThread();
  if (FTarget) FTarget->CloseAllSheets();
}

void TForwardingShell::WelcomeClick() {
  AssertMainThread();
  if (FTarget) FTarget->WelcomeClick();
}

void TForwardingShell::ShowParallelSearchCount(const QString& AText) {
  AssertMainThread();
  if (FTarget) FTarget->ShowParallelSearchCount(AText);
}

void TForwardingShell::RaiseDownloadPicture(TKTVDataListModel* AList, int AIndex, const QString& AURL) {
  AssertMainThread();
  if (FTarget) FTarget->RaiseDownloadPicture(AList, AIndex, AURL);
}
