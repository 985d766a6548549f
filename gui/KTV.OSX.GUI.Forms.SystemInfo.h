#pragma once

// TSystemInfo: the system report of this machine, shown in a form stand
// over the main window, and its sending to support.
//
// "Senden" asks KTVMsg::SendSystemReport; on Yes a task of the data module's
// background pool hands the signed-in user and the memo's text to the sender
// of the online services. Back on the main thread a success disables the
// button for the life of the form (one report per opening) and shows
// KTVMsg::SystemReportSent; a failure says so and leaves the button
// enabled. An answer that comes after the form has gone touches nothing.
//
// Main thread only.

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class TFormStand;
class TStandEntry;

class TSystemInfo final : public QWidget {
  Q_OBJECT

public:
  explicit TSystemInfo(QWidget* AParent = nullptr);
  ~TSystemInfo() override;

  // Shows a new form in AStand and runs DoInit; the form.
  static TSystemInfo* Open(TFormStand& AStand);

  // Fills the memo with a fresh report.
  void DoInit();

  void cmdCloseClick();
  void pCMDSendReportClick();

  // The text shown when a send failed.
  static QString SendFailedText();

  QSize sizeHint() const override { return QSize(367, 527); }

  // The stand entry, once shown.
  TStandEntry* FI = nullptr;

private:
  void SendDone(bool AOk);

  QGroupBox* fraSysInfo;
  QPlainTextEdit* mSysInfo;
  QPushButton* pCMDSendReport;
  QPushButton* cmdClose;
};
