#pragma once

// IShell: what the data module asks of the main window. The data module
// exists before the window and may outlive it, so it holds a
// TForwardingShell from its creation on; the window attaches itself once it
// exists and detaches before it goes. Each feature adds only the calls it
// needs, here and in the main window (and in the tests' TFakeShell).
//
// Main thread only.

#include "app/KTV.App.ListInstances.h"

#include <QString>

class IBrowserView;
class TKTVDataListModel;

// The panes of the main window, in the order of its tab strip.
enum TMainTab {
  tiOverview = 0,
  tiVehicles = 1,
  tAuctions = 2,
  tParkingPlace = 3,
  tSearchMasks = 4,
  tParallelSearch = 5,
  tPriceRanking = 6,
  tiTopOffers = 7,
};

// "tiOverview" … "tiTopOffers": for logs and test messages.
QString MainTabName(TMainTab ATab);

class IShell {
public:
  virtual ~IShell() = default;

  // Loads the style sheet file APath and applies it to the whole program.
  virtual void ApplyAppStyle(const QString& APath) = 0;
  // Width of the screen the main window is on, in device-independent pixels.
  virtual int ScreenWidth() = 0;
  // Width of the main window's frame, in device-independent pixels.
  virtual int WindowWidth() = 0;
  virtual bool IsMinimized() = 0;
  // The pane the main window shows.
  virtual TMainTab CurrentTab() = 0;
  // Asks the main window to close (its close sequence runs as usual).
  virtual void CloseMainWindow() = 0;
  // The start-up routine after sign-in, with the account's user name and
  // password (kept in memory only, never logged).
  virtual void DoInitCreate(const QString& AUser, const QString& APassword) = 0;
  // The main window's one built-in browser; null while there is none.
  virtual IBrowserView* Browser() = 0;
  // The activity indicator of ATab's browser pane (BrowserActivityIndicator)
  // visible and running (AOn) or hidden and stopped.
  virtual void SetBrowserActivity(TMainTab ATab, bool AOn) = 0;

  // The vehicles pane's count label (lblCarsCount).
  virtual void SetCarsCountLabel(const QString& AText) = 0;
  // The menu redraws its badges from the data module's counters.
  virtual void UpdateBadges() = 0;
  // The status bar shown (AVisible) with the two counter texts, or hidden
  // (the texts are then not used).
  virtual void SetStatusBar(bool AVisible, const QString& ACount, const QString& AFiltered) = 0;
  // The status bar's connection label.
  virtual void SetConnectionText(const QString& AText) = 0;

  // The vehicles pane with the list of AType, as if the dealer had opened
  // the vehicles group and pressed that type's button.
  virtual void OpenVehicleList(TSearchEntryType AType) = 0;
  // The overview pane with the news page, as the menu's overview group does.
  virtual void OverviewClick() = 0;
  // The window back from the dock or from behind others, in front.
  virtual void RestoreWindow() = 0;
  // Colours and style sheet after the data module's appearance; with
  // AClearCaches the lists' picture caches go as well.
  virtual void UpdateTheme(bool AClearCaches) = 0;
  // The global Escape: the in-app notifications shown are closed.
  virtual void DoOnGlobalEsc() = 0;
  // The vehicles group of the side menu opened, as a click on its header
  // does (the list shown stays the one chosen before).
  virtual void OpenVehiclesGroup() = 0;
  // True while the window's notification stand shows a notice.
  virtual bool NotificationShowing() = 0;
  // A notice in the window's notification stand: AText in AColor (ARGB),
  // closing itself after AAutoCloseMs.
  virtual void ShowInternNotification(const QString& AText, quint32 AColor, int AAutoCloseMs) = 0;
  virtual void ShowProgress(int APercent, const QString& AText) = 0;
  virtual void CloseProgress() = 0;
  // The toolbar item at AItem (counted from 0, the logo) shows the icon
  // AIndex of the main window's icon container bcntMainVnk.
  virtual void SetToolbarIcon(int AItem, int AIndex) = 0;
  // The toolbar item at AItem shows ATip as its tip; an empty ATip gives it
  // its own text back as its tip.
  virtual void SetToolbarTip(int AItem, const QString& ATip) = 0;

  // ---- the start-up after sign-in (ShowProgress above: the progress sheet
  // in the sheet stand over the base layout, made when there is none, with
  // its bar at APercent and its label AText; CloseProgress hides and closes it)
  // The sign-in area (lLogin) hidden, the base layout (lBase) enabled and
  // the main browser shown.
  virtual void UnlockWindow() = 0;
  // The views of the list at (AGroup, AIndex) take the list's caption set
  // over (after it was set on the list).
  virtual void UpdateListTranslation(TListGroup AGroup, int AIndex) = 0;
  // The overview pane's version label (lblVersion).
  virtual void SetVersionLabel(const QString& AText) = 0;
  // The vehicles (lgVehicles) or parking pane (lgParking) opens with its
  // lists in table view: its search box (seVehiclesSearch, sePPSearch) and
  // its car list (pDataList, pdlParkingPKW) hidden.
  virtual void HideCardViewParts(TListGroup AGroup) = 0;
  // The top-offers pane's filter boxes (cboTPDistance, cboTPOfferType,
  // cboTPPrice) at these items.
  virtual void SetTopOffersFilters(int ADistanceIndex, int AOfferorIndex, int APriceIndex) = 0;
  // Every sheet of the default stand closed (the mask forms, the report, the web tools, ...).
  virtual void CloseAllSheets() = 0;
  // The overview pane with the news page and its Welcome button pressed
  // (OverviewButtonClick).
  virtual void WelcomeClick() = 0;
  // The parallel-search pane shows new hits: its list area
  // (pgrpParallelSearch) enabled, its count label (lblParallelSearchCount)
  // AText.
  virtual void ShowParallelSearchCount(const QString& AText) = 0;
  // The window's list whose rows AList are raises its OnDownloadPicture for
  // its row AIndex with AURL (the pane's handler starts the download).
  virtual void RaiseDownloadPicture(TKTVDataListModel* AList, int AIndex, const QString& AURL) = 0;
};

// The shell the data module holds. It forwards every call to the attached
// main window; while none is attached, questions get neutral answers (0,
// false, tiOverview, no browser) and commands do nothing, except
// the program's style: the last one applied reaches a window when it
// attaches (the data module applies it before the window exists).
class TForwardingShell final : public IShell {
public:
  // The window attaches itself when it is built and detaches (nullptr) in
  // its destructor.
  void SetTarget(IShell* ATarget);
  IShell* Target() const { return FTarget; }

  void ApplyAppStyle(const QString& APath) override;
  int ScreenWidth() override;
  int WindowWidth() override;
  bool IsMinimized() override;
  TMainTab CurrentTab() override;
  void CloseMainWindow() override;
  void DoInitCreate(const QString& AUser, const QString& APassword) override;
  IBrowserView* Browser() override;
  void SetBrowserActivity(TMainTab ATab, bool AOn) override;
  void SetCarsCountLabel(const QString& AText) override;
  void UpdateBadges() override;
  void SetStatusBar(bool AVisible, const QString& ACount, const QString& AFiltered) override;
  void SetConnectionText(const QString& AText) override;
  void OpenVehicleList(TSearchEntryType AType) override;
  void OverviewClick() override;
  void RestoreWindow() override;
  void UpdateTheme(bool AClearCaches) override;
  void DoOnGlobalEsc() override;
  void OpenVehiclesGroup() override;
  bool NotificationShowing() override;
  void ShowInternNotification(const QString& AText, quint32 AColor, int AAutoCloseMs) override;
  void ShowProgress(int APercent, const QString& AText) override;
  void CloseProgress() override;
  void SetToolbarIcon(int AItem, int AIndex) override;
  void SetToolbarTip(int AItem, const QString& ATip) override;
  void UnlockWindow() override;
  void UpdateListTranslation(TListGroup AGroup, int AIndex) override;
  void SetVersionLabel(const QString& AText) override;
  void HideCardViewParts(TListGroup AGroup) override;
  void SetTopOffersFilters(int ADistanceIndex, int AOfferorIndex, int APriceIndex) override;
  void CloseAllSheets() override;
  void WelcomeClick() override;
  void ShowParallelSearchCount(const QString& AText) override;
  void RaiseDownloadPicture(TKTVDataListModel* AList, int AIndex, const QString& AURL) override;

private:
  IShell* FTarget = nullptr;
  QString FStylePath;
};
