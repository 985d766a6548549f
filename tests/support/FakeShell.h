#pragma once

// The main window as the data module sees it, for tests: answers set by the
// test, and a log of the commands received as readable lines
// ("ApplyAppStyle(app_dark.qss)", "CloseMainWindow()"). Questions are not
// logged. The default answers (1920, 1280, not minimised, tiVehicles) differ
// from TForwardingShell's neutral ones on purpose. Features add their calls
// here as they add them to IShell.
//
// The lists' models are the data module's (TDMMain::ListModels), as they are
// for the main window.

#include "app/KTV.App.Shell.h"

#include <QMap>
#include <QStringList>


class TKTVDataListModel;

class TFakeShell final : public IShell {
public:
  TFakeShell();
  ~TFakeShell() override;

  void SetScreenWidth(int AValue) { FScreenWidth = AValue; }
  void SetWindowWidth(int AValue) { FWindowWidth = AValue; }
  void SetMinimized(bool AValue) { FMinimized = AValue; }
  void SetCurrentTab(TMainTab AValue) { FCurrentTab = AValue; }
  // The browser Browser() answers (not owned; null by default).
  void SetBrowser(IBrowserView* AValue) { FBrowser = AValue; }

  const QStringList& Calls() const { return FCalls; }
  void ClearCalls() { FCalls.clear(); }
  // The full path of the last ApplyAppStyle (the log names the file only).
  QString LastStylePath() const { return FLastStylePath; }

  void ApplyAppStyle(const QString& APath) override;
  int ScreenWidth() override { return FScreenWidth; }
  int WindowWidth() override { return FWindowWidth; }
  bool IsMinimized() override { return FMinimized; }
  TMainTab CurrentTab() override { return FCurrentTab; }
  void CloseMainWindow() override;
  // Logged as "DoInitCreate(<user>, ***)": the password never reaches the log.
  void DoInitCreate(const QString& AUser, const QString& APassword) override;
  // How many DoInitCreate calls brought a non-empty password.
  int PasswordsReceived() const { return FPasswordsReceived; }
  IBrowserView* Browser() override { return FBrowser; }
  // Logged as "SetBrowserActivity(tiVehicles, true)".
  void SetBrowserActivity(TMainTab ATab, bool AOn) override;
  // Logged as "SetCarsCountLabel(<text>)".
  void SetCarsCountLabel(const QString& AText) override;
  // Logged as "UpdateBadges()".
  void UpdateBadges() override;
  // Logged as "SetStatusBar(true, <count>, <filtered>)" or "SetStatusBar(false)".
  void SetStatusBar(bool AVisible, const QString& ACount, const QString& AFiltered) override;
  // Logged as "SetConnectionText(<text>)".
  void SetConnectionText(const QString& AText) override;
  // Logged as "OpenVehicleList(<type ordinal>)".
  void OpenVehicleList(TSearchEntryType AType) override;
  // Logged as "OverviewClick()", "RestoreWindow()", "UpdateTheme(true)",
  // "DoOnGlobalEsc()".
  void OverviewClick() override;
  void RestoreWindow() override;
  void UpdateTheme(bool AClearCaches) override;
  void DoOnGlobalEsc() override;
  // Logged as "OpenVehiclesGroup()".
  void OpenVehiclesGroup() override;
  // Answers the value set (false by default); not logged.
  bool NotificationShowing() override { return FNotificationShowing; }
  void SetNotificationShowing(bool AValue) { FNotificationShowing = AValue; }
  // Logged as "ShowInternNotification(<text>, #ffff0000, 30000)".
  void ShowInternNotification(const QString& AText, quint32 AColor, int AAutoCloseMs) override;
  // Logged as "ShowProgress(50, <text>)" and "CloseProgress()".
  void ShowProgress(int APercent, const QString& AText) override;
  void CloseProgress() override;
  // Logged as "SetToolbarIcon(4, 2)".
  void SetToolbarIcon(int AItem, int AIndex) override;
  // Logged as "SetToolbarTip(8, <tip>)".
  void SetToolbarTip(int AItem, const QString& ATip) override;
  // The last tip received for AItem ("" before any).
  QString ToolbarTip(int AItem) const { return FToolbarTips.value(AItem); }
  // Logged as "UnlockWindow()", "SetVersionLabel(<text>)",
  // "HideCardViewParts(<group ordinal>)", "SetTopOffersFilters(2, 1, 3)",
  // "CloseAllSheets()", "WelcomeClick()".
  void UnlockWindow() override;
  void SetVersionLabel(const QString& AText) override;
  void HideCardViewParts(TListGroup AGroup) override;
  void SetTopOffersFilters(int ADistanceIndex, int AOfferorIndex, int APriceIndex) override;
  void CloseAllSheets() override;
  void WelcomeClick() override;
  // Logged as "ShowParallelSearchCount(<text>)" and
  // "RaiseDownloadPicture(<list name>, <row>, <url>)".
  void ShowParallelSearchCount(const QString& AText) override;
  void RaiseDownloadPicture(TKTVDataListModel* AList, int AIndex, const QString& AURL) override;
  // Not logged (one per list): counted.
  void UpdateListTranslation(TListGroup AGroup, int AIndex) override;
  int ListTranslationUpdates() const { return FListTranslationUpdates; }

  // The last texts received ("" before any).
  QString CarsCountLabel() const { return FCarsCountLabel; }
  QString ConnectionText() const { return FConnectionText; }
  // How many calls of the given log line's name ("UpdateBadges", …) arrived.
  int CallCount(const QString& AName) const;

private:
  int FScreenWidth = 1920;
  int FWindowWidth = 1280;
  bool FMinimized = false;
  bool FNotificationShowing = false;
  TMainTab FCurrentTab = tiVehicles;
  IBrowserView* FBrowser = nullptr;
  QStringList FCalls;
  QString FLastStylePath;
  int FPasswordsReceived = 0;
  int FListTranslationUpdates = 0;
  QString FCarsCountLabel;
  QString FConnectionText;
  QMap<int, QString> FToolbarTips;
};
