#pragma once

// The main window as the data module sees it, for tests: answers set by the
// test, and a log of the commands received as readable lines
// ("ApplyAppStyle(app_dark.qss)", "CloseMainWindow()"). Questions are not
// logged. The default answers (1920, 1280, not minimised, tiVehicles) differ
// from TForwardingShell's neutral ones on purpose. Features add their calls
// here as they add them to IShell.

#include "KTV.App.Shell.h"

#include <QStringList>

class TFakeShell final : public IShell {
public:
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

private:
  int FScreenWidth = 1920;
  int FWindowWidth = 1280;
  bool FMinimized = false;
  TMainTab FCurrentTab = tiVehicles;
  IBrowserView* FBrowser = nullptr;
  QStringList FCalls;
  QString FLastStylePath;
  int FPasswordsReceived = 0;
};
