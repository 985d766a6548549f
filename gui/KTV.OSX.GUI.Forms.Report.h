#pragma once

// TReport: the purchase confirmation ("Kaufbestätigung") of one ad, shown
// in a form stand over the main window. The dealer sees the page in a
// preview, corrects the seller's and the vehicle's data and adds his extra
// agreements in the edit panel, prints the page through the print dialog.
//
// The form works on its own copy of the ad (fEntry, handed over by the
// opener and freed with the form): the ad in the lists and the database is
// never changed. Changes typed in the edit panel reach the copy only when
// the dealer answers Yes to KTVMsg::ApplyReportChanges and the price is a
// number; No throws them away, and the next "Bearbeiten" fills the panel
// from the copy again.
//
// The buyer's data, the logo and the signature come from the data module's
// current settings; the dealer's logo and signature are printed whenever
// their files exist.
//
// The print service is never waited on by the window: the preview is
// recorded without a printer, and "Drucken" first asks the service on a
// thread of its own (TPrintServiceQuestion). Only once it has answered, or
// has shown that there is none, does the print dialog open; when it does
// not answer in time, the dealer is told so and the sheet stays as it was.
//
// Main thread only.

#include "app/KTV.App.ReportDocument.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QToolButton;
class TPrintServiceQuestion;
struct TPrintServiceAnswer;
class TReportPagePreview;
class TDataEntry;
class TFormStand;
class TStandEntry;
enum class TReportVehicleField;

class TReport final : public QWidget {
  Q_OBJECT

public:
  explicit TReport(QWidget* AParent = nullptr);
  ~TReport() override;

  // Shows the report of AEntry in AStand: an entry of the form that is shown
  // already is left as it is (and answered); otherwise the form gets a
  // fresh copy of AEntry (a new ad of its own class, assigned from it), is
  // shown and initialised. AEntry must be an ad of one of the eight vehicle
  // classes; it is only read (reading may normalise its address).
  static TReport* Open(TFormStand& AStand, TDataEntry& AEntry);

  // After fEntry is set and the form is shown: the seller's fax and first
  // telephone number get their country prefix, the fields the vehicle type
  // lacks are disabled with their labels, the logo and signature are taken
  // when their files exist, and the preview is prepared at zoom 0.73.
  void UM_INIT();

  // The page as a PDF file (A4, 300 dpi); false when it cannot be written.
  bool SaveAsPdf(const QString& APath) const;

  // The print dialog: shows it for APrinter and calls ADone with true when
  // the dealer starts the print, with false otherwise. The default opens the
  // platform's print dialog window-modal over the form without waiting.
  using TPrintDialog = std::function<void(QPrinter& APrinter, QWidget* AParent, std::function<void(bool)> ADone)>;
  void SetPrintDialog(TPrintDialog ADialog) { FPrintDialog = std::move(ADialog); }
  // How long "Drucken" waits for the print service to answer before the
  // dealer is told that it does not (TPrintServiceQuestion::DefaultBoundMs).
  void SetPrintServiceBound(int AMs) { FPrintServiceBoundMs = AMs; }
  // True from "Drucken" until the print service has answered (or the bound
  // has passed); the button is disabled meanwhile.
  bool IsAskingPrintService() const { return FPrintServiceQuestion != nullptr; }
  // The prints started from the print dialog that have ended (painted and
  // handed to the print service, or failed); they run on threads of their
  // own.
  int PrintsEnded() const { return FPrintsEnded->load(); }

  // The actions of the toolbar.
  void acMainPreviewExecute();
  void acMainEditExecute();
  void acMainPrintExecute();
  void acMainCloseExecute();

  // True while the edit panel is shown.
  bool IsEditing() const;
  // How often the preview asked for the page (it does on every refresh).
  int PreviewRenders() const { return FPreviewRenders; }
  // The document as it is painted now.
  TPurchaseConfirmationDocument Document() const;
  // The document with its values as they are now, for another thread.
  TPurchaseConfirmationDocument DocumentSnapshot() const;

  QSize sizeHint() const override { return QSize(750, 650); }

  std::unique_ptr<TDataEntry> fEntry;
  QString sMisc;
  TStandEntry* FI = nullptr;

private:
  void BuildToolbar();
  void BuildPreview();
  void BuildEditPanel();
  void ApplyAppearance();
  // Preview (start) or edit state of panels and toolbar.
  void SetEditing(bool AEditing);
  // The preview at the top of the page.
  void ShowPageTop();
  // The answer to KTVMsg::ApplyReportChanges.
  void PreviewAnswered(bool AYes);
  // The page recorded anew for the preview.
  void UpdatePreview();
  // The print service's answer to "Drucken": the print dialog, or the
  // dealer is told that the service does not answer.
  void PrintServiceAnswered(const TPrintServiceAnswer& AAnswer);
  void ShowPrintDialog();
  // Paints the page on APrinter and hands it to the print service on a
  // thread of its own (TBackgroundPrints): sending the job waits on the
  // service. The program's end waits for it within its bound.
  void PrintInBackground(std::unique_ptr<QPrinter> APrinter);
  // The edit panel into fEntry and sMisc; false, with a warning and nothing
  // written, when the price is no number.
  bool WriteBack();
  QString ValueOf(const QString& AName) const;
  QLineEdit* VehicleEdit(TReportVehicleField AField) const;
  QLabel* VehicleLabel(TReportVehicleField AField) const;

  QWidget* tbTop = nullptr;
  QToolButton* tbbPreview = nullptr;
  QToolButton* tbbEdit = nullptr;
  QToolButton* tbbPrint = nullptr;
  QToolButton* tbbClose = nullptr;
  QAction* acMainPreview = nullptr;
  QAction* acMainEdit = nullptr;
  QAction* acMainPrint = nullptr;
  QAction* acMainClose = nullptr;
  QWidget* panPreview = nullptr;
  // The page as it will be printed, recorded without a printer: no part of
  // the preview asks the print service anything.
  TReportPagePreview* frxPreview1 = nullptr;
  QWidget* panEdit = nullptr;
  QGroupBox* pSeller = nullptr;
  QPlainTextEdit* pmSellerAddress = nullptr;
  QLineEdit* pmSellerTelephone = nullptr;
  QLineEdit* pmSellerFax = nullptr;
  QLineEdit* pmSellerCity = nullptr;
  QLineEdit* pmSellerPLZ = nullptr;
  QGroupBox* KTVGroupBox1 = nullptr;
  QLineEdit* pmCarlabel = nullptr;
  QLineEdit* pmBuild = nullptr;
  QLineEdit* pmCosts = nullptr;
  QLineEdit* pmEZ = nullptr;
  QLineEdit* pmKM = nullptr;
  QLineEdit* pmFuel = nullptr;
  QPlainTextEdit* pmDesc = nullptr;
  QLabel* TntLabel8 = nullptr;   // "Aufbau:"
  QLabel* lblEZ = nullptr;       // "EZ:"
  QLabel* TntLabel12 = nullptr;  // "KM:"
  QLabel* TntLabel13 = nullptr;  // "Kraftstoff:"
  QGroupBox* KTVGroupBox2 = nullptr;
  QPlainTextEdit* pmMisc = nullptr;

  QString FLogoFile;
  QString FSignFile;
  int FPreviewRenders = 0;
  // The printer of the print running now (the dialog's answer pending).
  std::unique_ptr<QPrinter> FPrinter;
  TPrintDialog FPrintDialog;
  int FPrintServiceBoundMs;
  // The question to the print service that "Drucken" asked; null when none is pending.
  TPrintServiceQuestion* FPrintServiceQuestion = nullptr;
  std::shared_ptr<std::atomic<int>> FPrintsEnded = std::make_shared<std::atomic<int>>(0);
};
