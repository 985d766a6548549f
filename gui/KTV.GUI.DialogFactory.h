#pragma once

// IDialogFactory: the program's own dialogs as the main window's commands
// open them (settings, about, system information, remote-support
// download). Each dialog's unit fills its method; TProgramDialogFactory is
// the window's own, tests hand it fakes.
//
// Main thread only.

#include <functional>

class QWidget;
class TFormStand;

class IDialogFactory {
public:
  virtual ~IDialogFactory() = default;

  // Opens the settings dialog window-modal over AParent without waiting for
  // it; AOnClosed runs once when it has closed, whatever closed it. False
  // when no dialog was opened (AOnClosed then never runs).
  virtual bool ShowSettings(QWidget* AParent, std::function<void()> AOnClosed) = 0;
  virtual void ShowAbout(QWidget* AParent) = 0;
  // Shows the system-information form in AStand (the default stand over the
  // base layout) and runs its DoInit; the form, or null when none was shown.
  virtual QWidget* ShowSystemInfo(TFormStand& AStand) = 0;
  virtual void ShowRemoteSupportDownload(QWidget* AParent) = 0;
};

// The program's dialogs that exist so far (settings, the about box, the
// system information, the remote-support download); the others open nothing
// yet. The settings dialog works on the data module's services (none without
// a data module).
class TProgramDialogFactory final : public IDialogFactory {
public:
  bool ShowSettings(QWidget* AParent, std::function<void()> AOnClosed) override;
  void ShowAbout(QWidget* AParent) override;
  QWidget* ShowSystemInfo(TFormStand& AStand) override;
  void ShowRemoteSupportDownload(QWidget* AParent) override;
};
