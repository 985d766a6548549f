#include "gui/KTV.OSX.GUI.Forms.Report.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.App.Clock.h"
#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.ReportData.h"
#include "app/KTV.App.ReportPrintService.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.Base.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.ToolButtonStyles.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

// The toolbar's fill and edge in the two appearances.
constexpr quint32 DarkToolbarFill = 0xFF494747;
constexpr quint32 LightToolbarFill = 0xFFC4C2C2;
// The zoom the prepared preview shows the page at: the page's width in the
// form's width.
constexpr double PreviewZoom = 0.73;
// The resolution the preview records the page in: a high-resolution
// printer's, so that lines break in the preview where they break on paper.
constexpr int PreviewDpi = 1200;
// The grey around the paper and the paper's shadow, in screen pixels.
constexpr int PreviewMargin = 10;
constexpr int PaperShadow = 3;

QIcon ToolbarIcon(const QString& AFile) {
  const QString Path = KTV::Files::GetResourcesDir() + AFile;
  QPixmap Picture(Path);
  if (Picture.isNull()) CodeSite.SendError(QStringLiteral("Report: picture missing: %1").arg(Path));
  return QIcon(Picture);
}

QLabel* FieldLabel(const char* AText, const char* AName, QWidget* AParent) {
  auto* L = new QLabel(QString::fromUtf8(AText), AParent);
  L->setObjectName(QLatin1String(AName));
  return L;
}

// An editor whose paragraphs keep their shaped glyphs between their layout
// and their paints: without it, placing the cursor after a key and drawing
// it shape the paragraph anew twice more, and a description full of colour
// emoji (whose glyphs the font engine reads from the font file every time)
// holds the window that much longer on every key. A paragraph is shaped
// once per change.
QPlainTextEdit* KeptShapesEdit(const char* AName, QWidget* AParent) {
  auto* Edit = new QPlainTextEdit(AParent);
  Edit->setObjectName(QLatin1String(AName));
  QTextDocument* Document = Edit->document();
  // Before the layout: a document tells its changes before laying them out.
  QObject::connect(Document, &QTextDocument::contentsChange, Edit, [Document](int APosition, int, int AAdded) {
    const QTextBlock Last = Document->findBlock(APosition + AAdded);
    for (QTextBlock B = Document->findBlock(APosition); B.isValid(); B = B.next()) {
      B.layout()->setCacheEnabled(true);
      if (B == Last) break;
    }
  });
  return Edit;
}

template <typename T>
T* Named(const char* AName, QWidget* AParent) {
  auto* W = new T(AParent);
  W->setObjectName(QLatin1String(AName));
  return W;
}

void DefaultPrintDialog(QPrinter& APrinter, QWidget* AParent, std::function<void(bool)> ADone) {
  auto* Dialog = new QPrintDialog(&APrinter, AParent);
  Dialog->setObjectName(QStringLiteral("dlgPrint"));
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Answered without a nested event loop: the form goes on in ADone.
  QObject::connect(Dialog, &QDialog::finished, Dialog,
                   [Done = std::move(ADone)](int AResult) { Done(AResult == QDialog::Accepted); });
  Dialog->open();
}

// A picture that measures like a printer's page: fonts and the text layout
// take its resolution while the page is recorded into it.
class TPagePicture final : public QPicture {
protected:
  int metric(PaintDeviceMetric AMetric) const override {
    switch (AMetric) {
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return PreviewDpi;
      default: return QPicture::metric(AMetric);
    }
  }
};

// The paper: white, with its shadow, the recorded page at its margins.
class TPaper final : public QWidget {
public:
  explicit TPaper(QWidget* AParent) : QWidget(AParent) { setObjectName(QStringLiteral("pPaper")); }

  void SetPage(std::unique_ptr<QPicture> APage) {
    FPage = std::move(APage);
    FPageImage = QImage();
    update();
  }
  void SetZoom(double AZoom) {
    FZoom = AZoom;
    FPageImage = QImage();
    const QSizeF Paper = TPurchaseConfirmationDocument::PageLayout().fullRect(QPageLayout::Inch).size() * Scale() *
                         PreviewDpi;
    setFixedSize(qCeil(Paper.width()) + 2 * PreviewMargin + PaperShadow,
                 qCeil(Paper.height()) + 2 * PreviewMargin + PaperShadow);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    const QPageLayout Layout = TPurchaseConfirmationDocument::PageLayout();
    const double S = Scale() * PreviewDpi;  // screen pixels per inch of paper
    const QRectF Paper(PreviewMargin, PreviewMargin, Layout.fullRect(QPageLayout::Inch).width() * S,
                       Layout.fullRect(QPageLayout::Inch).height() * S);
    P.fillRect(Paper.translated(PaperShadow, PaperShadow), QColor(0, 0, 0, 90));
    // The page is paper: white in every appearance.
    P.fillRect(Paper, Qt::white);
    if (!FPage) return;
    P.drawImage(Paper.topLeft(), PageImage(Paper.size()));
  }

private:
  // The page at the zoom, replayed with a painter of its own. A picture
  // holds only the changes of the painter's state made while it was
  // recorded: what the page painted with a fresh painter's pen (its first
  // texts: setting black on a black pen changes nothing) takes, on replay,
  // the pen of the painter it is drawn with. This widget's painter starts
  // with the light text colour of the grey around the paper, invisible on
  // white; a painter on an image starts as the recording one did.
  QImage PageImage(const QSizeF& APaper) {
    const qreal Ratio = devicePixelRatioF();
    if (!FPageImage.isNull() && FPageImage.devicePixelRatio() == Ratio) return FPageImage;
    FPageImage = QImage(qCeil(APaper.width() * Ratio), qCeil(APaper.height() * Ratio),
                        QImage::Format_ARGB32_Premultiplied);
    FPageImage.setDevicePixelRatio(Ratio);
    FPageImage.fill(Qt::white);
    QPainter I(&FPageImage);
    const double S = Scale() * PreviewDpi;  // screen pixels per inch of paper
    I.translate(TPurchaseConfirmationDocument::PageLayout().paintRect(QPageLayout::Inch).topLeft() * S);
    I.scale(Scale(), Scale());
    I.drawPicture(0, 0, *FPage);
    I.end();
    return FPageImage;
  }

  // Screen pixels per recorded pixel.
  double Scale() const { return FZoom * logicalDpiY() / PreviewDpi; }

  std::unique_ptr<QPicture> FPage;
  QImage FPageImage;  // the page at the zoom; null when it is to be replayed anew
  double FZoom = 1;
};

}  // namespace

// The preview: the paper on grey in a scroll area, the page recorded once
// per refresh and drawn at the zoom.
class TReportPagePreview final : public QScrollArea {
public:
  explicit TReportPagePreview(QWidget* AParent) : QScrollArea(AParent), FPaper(new TPaper(this)) {
    setObjectName(QStringLiteral("frxPreview1"));
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWidget(FPaper);
    FPaper->SetZoom(1);
  }
  // Records the page with APaint, which paints the printable area.
  void Update(const std::function<void(QPainter&)>& APaint) {
    auto Page = std::make_unique<TPagePicture>();
    QPainter P(Page.get());
    APaint(P);
    P.end();
    FPaper->SetPage(std::move(Page));
  }
  void SetZoomFactor(double AZoom) { FPaper->SetZoom(AZoom); }

private:
  TPaper* FPaper;
};

TReport::TReport(QWidget* AParent)
    : QWidget(AParent), FPrintDialog(DefaultPrintDialog), FPrintServiceBoundMs(TPrintServiceQuestion::DefaultBoundMs) {
  setObjectName(QStringLiteral("Report"));
  setWindowTitle(QStringLiteral("Varnok Zuro - Kaufbestätigung"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  BuildToolbar();
  BuildPreview();
  BuildEditPanel();
  Layout->addWidget(tbTop);
  Layout->addWidget(panPreview, 1);
  Layout->addWidget(panEdit, 1);
  ApplyAppearance();
  SetEditing(false);
}

TReport::~TReport() = default;

void TReport::BuildToolbar() {
  tbTop = Named<QWidget>("tbTop", this);
  tbTop->setAttribute(Qt::WA_StyledBackground);
  auto* Bar = new QHBoxLayout(tbTop);
  Bar->setContentsMargins(8, 6, 8, 6);
  Bar->setSpacing(6);
  const struct {
    QAction** Action;
    QToolButton** Button;
    const char* ActionName;
    const char* ButtonName;
    const char* Text;
    const char* Picture;
    void (TReport::*Execute)();
  } Buttons[] = {
      {&acMainPreview, &tbbPreview, "acMainPreview", "tbbPreview", "Vorschau", "report_preview.png",
       &TReport::acMainPreviewExecute},
      {&acMainEdit, &tbbEdit, "acMainEdit", "tbbEdit", "Bearbeiten", "report_edit.png", &TReport::acMainEditExecute},
      {&acMainPrint, &tbbPrint, "acMainPrint", "tbbPrint", "Drucken", "report_print.png",
       &TReport::acMainPrintExecute},
      {&acMainClose, &tbbClose, "acMainClose", "tbbClose", "Schließen", "vnkclose.png",
       &TReport::acMainCloseExecute},
  };
  for (const auto& B : Buttons) {
    auto* Action = new QAction(ToolbarIcon(QLatin1String(B.Picture)), QString::fromUtf8(B.Text), this);
    Action->setObjectName(QLatin1String(B.ActionName));
    connect(Action, &QAction::triggered, this, B.Execute);
    auto* Button = Named<QToolButton>(B.ButtonName, tbTop);
    Button->setDefaultAction(Action);
    Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Button->setIconSize(QSize(32, 32));
    Button->setMinimumWidth(84);
    *B.Action = Action;
    *B.Button = Button;
    // The edit and preview buttons take turns in the first place; the
    // close button stands apart at the right.
    if (B.Button == &tbbClose) Bar->addStretch(1);
    Bar->addWidget(Button);
    if (B.Button == &tbbEdit || B.Button == &tbbPrint) {
      auto* Separator = new QFrame(tbTop);
      Separator->setFrameShape(QFrame::VLine);
      Separator->setFrameShadow(QFrame::Plain);
      if (B.Button == &tbbPrint) Separator->hide();  // the stretch parts the close button
      Bar->addWidget(Separator);
    }
  }
}

void TReport::BuildPreview() {
  panPreview = Named<QWidget>("panPreview", this);
  auto* Layout = new QVBoxLayout(panPreview);
  Layout->setContentsMargins(0, 0, 0, 0);
  // No QPrinter here: making one asks the print service for its printers.
  frxPreview1 = new TReportPagePreview(panPreview);
  Layout->addWidget(frxPreview1);
}

void TReport::UpdatePreview() {
  ++FPreviewRenders;
  const TPurchaseConfirmationDocument Doc = Document();
  frxPreview1->Update([&Doc](QPainter& APainter) { Doc.PaintPrintableArea(APainter); });
}

void TReport::BuildEditPanel() {
  panEdit = Named<QWidget>("panEdit", this);
  // The labels of the fields a type lacks read as switched off in both
  // appearances (the stand colours every label of the form alike).
  panEdit->setStyleSheet(QStringLiteral("QLabel:disabled { color: #8A8A8A; }"));
  // Two columns: the seller and the extra agreements on the left, the
  // vehicle on the right. Stacked in one column the three groups need more
  // height than the window's first frame (1000 x 650, as on a screen of
  // 1024 x 768) leaves the sheet, and a group squeezed below its height cuts
  // its last field off.
  auto* Layout = new QGridLayout(panEdit);
  Layout->setContentsMargins(12, 10, 12, 12);
  Layout->setHorizontalSpacing(10);
  Layout->setVerticalSpacing(10);

  // The seller.
  pSeller = Named<QGroupBox>("pSeller", panEdit);
  pSeller->setTitle(QStringLiteral("Verkäufer"));
  auto* S = new QGridLayout(pSeller);
  pmSellerAddress = Named<QPlainTextEdit>("pmSellerAddress", pSeller);
  pmSellerAddress->setFixedHeight(58);
  pmSellerTelephone = Named<QLineEdit>("pmSellerTelephone", pSeller);
  pmSellerFax = Named<QLineEdit>("pmSellerFax", pSeller);
  pmSellerPLZ = Named<QLineEdit>("pmSellerPLZ", pSeller);
  pmSellerCity = Named<QLineEdit>("pmSellerCity", pSeller);
  S->addWidget(FieldLabel("Verkäufer:", "lblSellerAddress", pSeller), 0, 0, Qt::AlignTop);
  S->addWidget(pmSellerAddress, 0, 1, 1, 3);
  // The telephone line holds all of the seller's numbers: a row of its own,
  // as wide as the column.
  S->addWidget(FieldLabel("Telefon:", "lblSellerTelephone", pSeller), 1, 0);
  S->addWidget(pmSellerTelephone, 1, 1, 1, 3);
  S->addWidget(FieldLabel("Fax:", "lblSellerFax", pSeller), 2, 0);
  S->addWidget(pmSellerFax, 2, 1, 1, 3);
  S->addWidget(FieldLabel("PLZ:", "lblSellerPLZ", pSeller), 3, 0);
  S->addWidget(pmSellerPLZ, 3, 1);
  S->addWidget(FieldLabel("Ort:", "lblSellerCity", pSeller), 3, 2);
  S->addWidget(pmSellerCity, 3, 3);
  S->setColumnStretch(1, 1);
  S->setColumnStretch(3, 1);
  Layout->addWidget(pSeller, 0, 0);

  // The vehicle.
  KTVGroupBox1 = Named<QGroupBox>("KTVGroupBox1", panEdit);
  KTVGroupBox1->setTitle(QStringLiteral("Fahrzeugdaten"));
  auto* V = new QGridLayout(KTVGroupBox1);
  pmCarlabel = Named<QLineEdit>("pmCarlabel", KTVGroupBox1);
  pmBuild = Named<QLineEdit>("pmBuild", KTVGroupBox1);
  pmCosts = Named<QLineEdit>("pmCosts", KTVGroupBox1);
  pmEZ = Named<QLineEdit>("pmEZ", KTVGroupBox1);
  pmKM = Named<QLineEdit>("pmKM", KTVGroupBox1);
  pmFuel = Named<QLineEdit>("pmFuel", KTVGroupBox1);
  pmDesc = KeptShapesEdit("pmDesc", KTVGroupBox1);
  pmDesc->setMinimumHeight(70);
  TntLabel8 = FieldLabel("Aufbau:", "TntLabel8", KTVGroupBox1);
  lblEZ = FieldLabel("EZ:", "lblEZ", KTVGroupBox1);
  TntLabel12 = FieldLabel("KM:", "TntLabel12", KTVGroupBox1);
  TntLabel13 = FieldLabel("Kraftstoff:", "TntLabel13", KTVGroupBox1);
  V->addWidget(FieldLabel("KFZ:", "lblCarlabel", KTVGroupBox1), 0, 0);
  V->addWidget(pmCarlabel, 0, 1, 1, 3);
  V->addWidget(TntLabel8, 1, 0);
  V->addWidget(pmBuild, 1, 1);
  V->addWidget(lblEZ, 1, 2);
  V->addWidget(pmEZ, 1, 3);
  V->addWidget(FieldLabel("Preis:", "lblCosts", KTVGroupBox1), 2, 0);
  V->addWidget(pmCosts, 2, 1);
  V->addWidget(TntLabel12, 2, 2);
  V->addWidget(pmKM, 2, 3);
  V->addWidget(TntLabel13, 3, 2);
  V->addWidget(pmFuel, 3, 3);
  V->addWidget(FieldLabel("Fahrzeugbeschreibung:", "lblDesc", KTVGroupBox1), 4, 0, 1, 4);
  V->addWidget(pmDesc, 5, 0, 1, 4);
  V->setColumnStretch(1, 1);
  V->setColumnStretch(3, 1);
  V->setRowStretch(5, 1);
  Layout->addWidget(KTVGroupBox1, 0, 1, 2, 1);

  // The extra agreements.
  KTVGroupBox2 = Named<QGroupBox>("KTVGroupBox2", panEdit);
  KTVGroupBox2->setTitle(QStringLiteral("Zusatzvereinbarungen"));
  auto* M = new QVBoxLayout(KTVGroupBox2);
  pmMisc = Named<QPlainTextEdit>("pmMisc", KTVGroupBox2);
  pmMisc->setMinimumHeight(64);
  M->addWidget(pmMisc);
  Layout->addWidget(KTVGroupBox2, 1, 0);
  // The columns share the width; the agreements and the description take
  // the height the sheet has to spare.
  Layout->setColumnStretch(0, 1);
  Layout->setColumnStretch(1, 1);
  Layout->setRowStretch(1, 1);
}

void TReport::ApplyAppearance() {
  IWindowContext* Context = WindowContext();
  const bool Dark = Context && Context->IsDarkMode();
  const QString Fill = QColor::fromRgba(Dark ? DarkToolbarFill : LightToolbarFill).name();
  tbTop->setStyleSheet(QStringLiteral("QWidget#tbTop { background-color: %1; border-bottom: 1px solid %1; }").arg(Fill));
  for (QToolButton* B : {tbbEdit, tbbPreview, tbbPrint, tbbClose}) {
    if (Dark) SetToolButtonDarkStyle(*B);
    else SetToolButtonLightStyle(*B);
  }
}

TReport* TReport::Open(TFormStand& AStand, TDataEntry& AEntry) {
  if (TStandEntry* Shown = AStand.Find(TReport::staticMetaObject); Shown && Shown->IsShown())
    return qobject_cast<TReport*>(Shown->Widget());
  TReport* Form = nullptr;
  if (TStandEntry* Hidden = AStand.Find(TReport::staticMetaObject)) Form = qobject_cast<TReport*>(Hidden->Widget());
  if (!Form) Form = new TReport;
  Form->fEntry = AEntry.NewOfSameClass();
  Form->fEntry->Assign(&AEntry);
  Form->FI = AStand.Show(Form);
  Form->UM_INIT();
  return Form;
}

void TReport::UM_INIT() {
  if (!fEntry) return;
  // The numbers as a dealer dials them, also in the edit panel.
  fEntry->Fax = PrefixSellerNumber(fEntry->Fax, fEntry->Marketplace);
  if (!fEntry->Telephone.isEmpty())
    fEntry->Telephone[0] = PrefixSellerNumber(fEntry->Telephone.first(), fEntry->Marketplace);
  // The fields the vehicle type does not have.
  const TReportFieldRow& Row = ReportFieldRow(*fEntry);
  for (const TReportVehicleField F : ReportVehicleFields) {
    VehicleEdit(F)->setEnabled(Row.Has(F));
    VehicleLabel(F)->setEnabled(Row.Has(F));
  }
  // Logo and signature whenever their files exist.
  FLogoFile.clear();
  FSignFile.clear();
  if (IWindowContext* Context = WindowContext()) {
    const TProperties& P = Context->CurrentProperties();
    if (!P.ReportLogoFile.isEmpty() && QFile::exists(P.ReportLogoFile)) FLogoFile = P.ReportLogoFile;
    if (!P.ReportSignFile.isEmpty() && QFile::exists(P.ReportSignFile)) FSignFile = P.ReportSignFile;
  }
  UpdatePreview();
  frxPreview1->SetZoomFactor(PreviewZoom);
  ShowPageTop();
}

void TReport::ShowPageTop() {
  // The page is taller than the view: the dealer starts reading at the
  // letterhead, not in the middle of the page. Once now and once the view
  // has its size.
  auto ToTop = [View = QPointer<QAbstractScrollArea>(frxPreview1)] {
    if (View) View->verticalScrollBar()->setValue(View->verticalScrollBar()->minimum());
  };
  ToTop();
  QTimer::singleShot(0, this, ToTop);
}

QString TReport::ValueOf(const QString& AName) const {
  if (!fEntry) return QString();
  IWindowContext* Context = WindowContext();
  const TProperties Empty;
  const TProperties& Buyer = Context ? Context->CurrentProperties() : Empty;
  const QDate Today = Context ? DateTimeToQDateTime(Context->Clock().Now()).date() : QDate::currentDate();
  return ReportFieldValue(AName, *fEntry, Buyer, sMisc, Today);
}

TPurchaseConfirmationDocument TReport::Document() const {
  TPurchaseConfirmationDocument Doc([this](const QString& AName) { return ValueOf(AName); });
  Doc.SetLogoFile(FLogoFile);
  Doc.SetSignFile(FSignFile);
  return Doc;
}

TPurchaseConfirmationDocument TReport::DocumentSnapshot() const {
  using TKind = TPurchaseConfirmationDocument::TKind;
  QHash<QString, QString> Values;
  for (const TPurchaseConfirmationDocument::TObject& O : TPurchaseConfirmationDocument::Template())
    if (O.Kind == TKind::Field || O.Kind == TKind::Memo) Values.insert(O.Text, ValueOf(O.Text));
  TPurchaseConfirmationDocument Doc([Values](const QString& AName) { return Values.value(AName); });
  Doc.SetLogoFile(FLogoFile);
  Doc.SetSignFile(FSignFile);
  return Doc;
}

bool TReport::SaveAsPdf(const QString& APath) const {
  return Document().SaveAsPdf(APath);
}

bool TReport::IsEditing() const {
  return !panEdit->isHidden();
}

void TReport::SetEditing(bool AEditing) {
  panPreview->setVisible(!AEditing);
  panEdit->setVisible(AEditing);
  tbbEdit->setVisible(!AEditing);
  tbbPreview->setVisible(AEditing);
}

QLineEdit* TReport::VehicleEdit(TReportVehicleField AField) const {
  switch (AField) {
    case TReportVehicleField::Build: return pmBuild;
    case TReportVehicleField::ConstructionYear: return pmEZ;
    case TReportVehicleField::Kilometer: return pmKM;
    case TReportVehicleField::Fuel: return pmFuel;
  }
  return nullptr;
}

QLabel* TReport::VehicleLabel(TReportVehicleField AField) const {
  switch (AField) {
    case TReportVehicleField::Build: return TntLabel8;
    case TReportVehicleField::ConstructionYear: return lblEZ;
    case TReportVehicleField::Kilometer: return TntLabel12;
    case TReportVehicleField::Fuel: return TntLabel13;
  }
  return nullptr;
}

void TReport::acMainEditExecute() {
  if (!fEntry) return;
  pmSellerAddress->setPlainText(fEntry->Address);
  pmSellerPLZ->setText(fEntry->Postalcode);
  pmSellerCity->setText(fEntry->City);
  pmSellerTelephone->setText(ReportTelephoneText(fEntry->Telephone));
  pmSellerFax->setText(fEntry->Fax);
  pmCarlabel->setText(fEntry->CarLabel);
  pmCosts->setText(FloatToStr(fEntry->Costs, DefaultFormatSettings()));
  for (const TReportVehicleField F : ReportVehicleFields) VehicleEdit(F)->setText(ReportVehicleFieldText(*fEntry, F));
  pmDesc->setPlainText(fEntry->Description);
  pmMisc->setPlainText(sMisc);
  SetEditing(true);
}

void TReport::acMainPreviewExecute() {
  if (!IsEditing()) return;
  IWindowContext* Context = WindowContext();
  IDialogs* Dialogs = Context ? Context->Dialogs() : nullptr;
  if (!Dialogs) {  // nobody to ask: the answer is No
    PreviewAnswered(false);
    return;
  }
  QPointer<TReport> Self(this);
  Dialogs->Show(TDialogKind::Confirmation, Context->GetMSG(KTVMsg::ApplyReportChanges),
                TDialogButton::Yes | TDialogButton::No, [Self](TDialogButton AAnswer) {
                  if (Self) Self->PreviewAnswered(AAnswer == TDialogButton::Yes);
                });
}

void TReport::PreviewAnswered(bool AYes) {
  if (AYes) {
    if (!WriteBack()) return;  // the panel stays open for the price
    UpdatePreview();
  }
  SetEditing(false);
  if (AYes) ShowPageTop();
}

bool TReport::WriteBack() {
  const std::optional<double> Price = ParseReportPrice(pmCosts->text(), DefaultFormatSettings());
  if (!Price) {
    if (IWindowContext* Context = WindowContext(); Context && Context->Dialogs())
      Context->Dialogs()->Warn(ReportPriceWarning());
    pmCosts->setFocus(Qt::OtherFocusReason);
    return false;
  }
  fEntry->Address = pmSellerAddress->toPlainText();
  fEntry->Postalcode = pmSellerPLZ->text();
  fEntry->City = pmSellerCity->text();
  fEntry->Telephone = ReportTelephoneList(pmSellerTelephone->text());
  fEntry->Fax = pmSellerFax->text();
  fEntry->CarLabel = pmCarlabel->text();
  fEntry->Costs = *Price;
  // A field the type does not have is not written.
  for (const TReportVehicleField F : ReportVehicleFields) SetReportVehicleFieldText(*fEntry, F, VehicleEdit(F)->text());
  fEntry->Description = pmDesc->toPlainText();
  sMisc = pmMisc->toPlainText();
  return true;
}

void TReport::acMainPrintExecute() {
  // A print dialog is open already, or the print service is being asked.
  if (FPrinter || FPrintServiceQuestion) return;
  // Qt's print support waits on the print service synchronously: it is
  // asked first, off the window thread, within a bound.
  acMainPrint->setEnabled(false);
  QPointer<TReport> Self(this);
  FPrintServiceQuestion = new TPrintServiceQuestion(
      FPrintServiceBoundMs,
      [Self](const TPrintServiceAnswer& AAnswer) {
        if (Self) Self->PrintServiceAnswered(AAnswer);
      },
      this);
}

void TReport::PrintServiceAnswered(const TPrintServiceAnswer& AAnswer) {
  if (FPrintServiceQuestion) FPrintServiceQuestion->deleteLater();
  FPrintServiceQuestion = nullptr;
  acMainPrint->setEnabled(true);
  if (AAnswer.State == TPrintServiceState::NoAnswer) {
    if (IWindowContext* Context = WindowContext(); Context && Context->Dialogs())
      Context->Dialogs()->Warn(ReportPrintServiceWarning());
    return;
  }
  ShowPrintDialog();
}

void TReport::ShowPrintDialog() {
  if (FPrinter) return;
  FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  FPrinter->setPageLayout(TPurchaseConfirmationDocument::PageLayout());
  QPointer<TReport> Self(this);
  FPrintDialog(*FPrinter, this, [Self](bool AAccepted) {
    if (!Self) return;
    // The printer goes when this answer is done, whatever it was.
    std::unique_ptr<QPrinter> Printer = std::move(Self->FPrinter);
    if (AAccepted && Printer) Self->PrintInBackground(std::move(Printer));
  });
}

void TReport::PrintInBackground(std::unique_ptr<QPrinter> APrinter) {
  // The thread has the printer and a copy of the page's values to itself;
  // the form may close meanwhile.
  std::shared_ptr<QPrinter> Printer(std::move(APrinter));
  const TPurchaseConfirmationDocument Doc = DocumentSnapshot();
  auto Ended = FPrintsEnded;
  auto Print = [Printer, Doc, Ended] {
    if (!Doc.Paint(*Printer)) CodeSite.SendError(QStringLiteral("Report: the page could not be printed"));
    ++*Ended;
  };
  // Counted, so that the program's end waits for it (within its bound) or
  // says that it was cut off.
  if (!TBackgroundPrints::Start(Print)) ++*Ended;
}

void TReport::acMainCloseExecute() {
  if (FI) {
    TStandEntry* Entry = FI;
    FI = nullptr;
    Entry->Hide();
    Entry->Close();  // frees the form once the event loop is back
  } else {
    hide();
    deleteLater();
  }
}
