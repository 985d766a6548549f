#pragma once

// TRemoteSupportForm: offers to fetch the remote-support application when
// no verified copy is in the files folder, shows the download with its
// progress and speed, unpacks and checks it (TRemoteToolInstall) and then
// offers to start it.
//
// Pages and states: the start page (closable) → the download page while the
// archive arrives (not closable; "Abbrechen" asks before it cancels) → the
// error or cancelled state (the button reads "Beenden" and closes the form)
// or unpacking → ready ("Remote Support starten" finishes the form with OK;
// nothing else closes it) or the error state.
//
// ShowRemoteTool opens it window-modal without waiting (open(), no nested
// event loop); when it finishes with OK, TMiscUtils::StartRemoteTool starts
// the application, which verifies the folder again first. The form is freed
// afterwards.
//
// Main thread only.

#include "services/app/KTV.App.RemoteToolInstall.h"

#include <QDialog>

#include <functional>

class IClock;
class IDialogs;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TMainThreadInbox;

// What the form works with; empty members come from the data module.
struct TRemoteSupportDeps {
  IDialogs* Dialogs = nullptr;
  TMainThreadInbox* Inbox = nullptr;
  const IClock* Clock = nullptr;
};

class TRemoteSupportForm final : public QDialog {
  Q_OBJECT

public:
  explicit TRemoteSupportForm(QWidget* AParent = nullptr, TRemoteSupportDeps ADeps = {});
  ~TRemoteSupportForm() override;

  // Opens the form over AParent; AOnFinished (may be empty) runs with the
  // form's result after StartRemoteTool ran for an OK. The form.
  static TRemoteSupportForm* ShowRemoteTool(QWidget* AParent, std::function<void(int)> AOnFinished = {},
                                            TRemoteSupportDeps ADeps = {});

  // The pauses before the download and before the unpacking (ms).
  int StartDelayMs = 250;
  int InstallDelayMs = 500;

  void cmdStartDownloadClick();
  void cmdDownloadAbortClick();
  void cmdRemoteSupportClick();

  // Whether the form may close now.
  bool CanClose() const;
  void done(int AResult) override;

  bool bWasCanceled = false;
  bool bForceClose = true;

  // Main-thread progress updates received so far (for diagnostics and tests).
  int ProgressUpdates() const { return FProgressUpdates; }
  TRemoteToolInstall* Installer() const { return FInstall; }

  QStackedWidget* tcMain;
  QWidget* tiStart;
  QWidget* tiDownload;
  QLabel* imgLogo;
  QLabel* lblInfo;
  QLabel* lblPhone;
  QLabel* StartText;
  QPushButton* cmdStartDownload;
  QPushButton* cmdAbort;
  QProgressBar* pbStatus;
  QLabel* lblDownloadStatus;
  QPushButton* cmdDownloadAbort;
  QLabel* lblDownloadProgress;
  QPushButton* cmdRemoteSupport;

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void StartDownload();
  void DownloadStarted(qint64 ATotal);
  void DownloadProgress(qint64 ABytes, const QString& ASpeedText);
  void DownloadEnded(TRemoteToolInstall::TDownloadEnd AEnd);
  void StartInstall();
  void DoInstall();
  void InstallEnded(TRemoteToolInstall::TInstallResult AResult);
  // The error or cancelled state: AStatus shown, the button reads "Beenden".
  void ShowEnd(const QString& AStatus);

  TRemoteSupportDeps FDeps;
  TRemoteToolInstall* FInstall = nullptr;
  bool FDownloading = false;
  int FProgressUpdates = 0;
};
