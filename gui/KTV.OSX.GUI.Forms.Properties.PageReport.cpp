#include "gui/KTV.OSX.GUI.Forms.Properties.PageReport.h"

#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.StandGeometry.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PropertiesControls;

namespace {

const TPropertyBindingRow Rows[] = {
    {"peTaxNumber", TBindingKind::Text, "TaxNumber"},
    {"peUStId", TBindingKind::Text, "UStID"},
    {"peRegister", TBindingKind::Text, "ComRegister"},
    {"peCompany", TBindingKind::Text, "Company"},
    {"peName", TBindingKind::Text, "Name"},
    {"pePrename", TBindingKind::Text, "Surname"},
    {"peStreet", TBindingKind::Text, "Street"},
    {"pePostalcode", TBindingKind::Text, "Postalcode"},
    {"peCity", TBindingKind::Text, "City"},
    {"peMobile", TBindingKind::Text, "Mobile"},
    {"peTelephone", TBindingKind::Text, "Telephone"},
    {"peTelefax", TBindingKind::Text, "Telefax"},
    {"peMail", TBindingKind::Text, "EMail"},
    {"peWebsite", TBindingKind::Text, "Website"},
    {"pchkUseLogo", TBindingKind::CheckBox, "UseReportLogo"},
    {"peLogoFile", TBindingKind::Text, "ReportLogoFile"},
    {"pchkUseSign", TBindingKind::CheckBox, "UseSignLogo"},
    {"peSignFile", TBindingKind::Text, "ReportSignFile"},
};

const QString PictureFilter = QStringLiteral("Bilddateien (*.jpg)");

IDialogs* Dialogs() {
  IWindowContext* Context = WindowContext();
  return Context ? Context->Dialogs() : nullptr;
}

// The stored picture as it is, scaled into its preview.
void ShowImage(QLabel* AImage, const QString& AFile) {
  const QPixmap Picture(AFile);
  if (Picture.isNull()) AImage->clear();
  else AImage->setPixmap(Picture.scaled(AImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A picture with transparent parts (the drawn signature) laid on white
// paper, so that its dark ink reads on the dark appearance as well.
QPixmap OnPaper(const QPixmap& APicture) {
  if (APicture.isNull() || !APicture.hasAlphaChannel()) return APicture;
  QPixmap Paper(APicture.size());
  Paper.setDevicePixelRatio(APicture.devicePixelRatio());
  Paper.fill(Qt::white);
  QPainter P(&Paper);
  P.drawPixmap(0, 0, APicture);
  return Paper;
}

void LoadPreview(QLabel* AImage, const QString& AFile) {
  const QPixmap Picture = OnPaper(QPixmap(AFile));
  if (Picture.isNull()) AImage->clear();
  else AImage->setPixmap(Picture.scaled(AImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A lightbox's layer: the background dims the dialog, the panel is solid.
void ApplyLightboxLook(TStandEntry* AEntry) {
  IWindowContext* Context = WindowContext();
  const bool Dark = Context && Context->IsDarkMode();
  const QColor Fill = QColor::fromRgba(StandFill(Dark));
  QColor Dim(0, 0, 0, 128);
  QPalette P = AEntry->Background()->palette();
  P.setColor(QPalette::Window, Dim);
  AEntry->Background()->setPalette(P);
  AEntry->Background()->setAutoFillBackground(true);
  QWidget* Content = AEntry->ContentBackground();
  Content->setAttribute(Qt::WA_StyledBackground);
  Content->setStyleSheet(QStringLiteral("QWidget#content_background { background-color: %1; border: 1px solid %2; "
                                        "border-radius: 6px; }\n"
                                        "QWidget#content_background QLabel { color: %3; }")
                             .arg(Fill.name(), Dark ? QStringLiteral("#4A4A4A") : QStringLiteral("#B8B8B8"),
                                  Dark ? QStringLiteral("#F0F0F0") : QStringLiteral("#101010")));
  AEntry->SetMargins(QMargins(10, 10, 10, 10));
}

}  // namespace

TPropertiesPageReport::TPropertiesPageReport(IPropertiesPageHost& AHost) : TPropertiesPage(AHost, "tiReporting") {
  QVBoxLayout* L = PageLayout(this);

  QGroupBox* Company = Group(QStringLiteral("Firmendaten (Kaufbestätigung)"), this);
  QGridLayout* G = GroupGrid(Company);
  const struct {
    const char* Name;
    const char* Caption;
  } Fields[] = {
      {"peCompany", "Firma"},         {"peTaxNumber", "Steuernummer"}, {"peName", "Name"},
      {"peUStId", "USt-IdNr."},       {"pePrename", "Vorname"},       {"peRegister", "Handelsregister"},
      {"peStreet", "Straße"},         {"peMobile", "Mobil"},          {"pePostalcode", "PLZ"},
      {"peTelephone", "Telefon"},     {"peCity", "Ort"},              {"peTelefax", "Telefax"},
      {"peMail", "E-Mail"},           {"peWebsite", "Webseite"},
  };
  for (int I = 0; I < int(std::size(Fields)); ++I) {
    const int Row = I / 2;
    const int Col = (I % 2) * 2;
    G->addWidget(Label(QString::fromUtf8(Fields[I].Caption), Company), Row, Col);
    G->addWidget(Edit(Fields[I].Name, Company), Row, Col + 1);
  }
  G->setColumnStretch(1, 1);
  G->setColumnStretch(3, 1);
  L->addWidget(Company);
  // The fields stand in two columns, each read from top to bottom (the
  // address on the left, the numbers on the right): Tab goes down the left
  // column, then down the right one, not across the rows.
  QList<QWidget*> Order;
  for (int Col = 0; Col < 2; ++Col)
    for (int I = Col; I < int(std::size(Fields)); I += 2) Order << Ctl<QWidget>(Fields[I].Name);

  QGroupBox* Pictures = Group(QStringLiteral("Logo und Unterschrift"), this);
  G = GroupGrid(Pictures);
  // Per picture: the switch, then the file with its buttons; the preview
  // beside both lines.
  auto AddPicture = [&](int ARow, const char* ACheck, const QString& ACheckText, const char* ALabel,
                        const QString& ALabelText, const char* AFile, const char* AImage,
                        std::initializer_list<std::pair<const char*, QString>> AButtons) {
    G->addWidget(Check(ACheck, ACheckText, Pictures), ARow, 0, 1, 2);
    G->addWidget(Label(ALabelText, Pictures, ALabel), ARow + 1, 0);
    auto* Line = new QHBoxLayout;
    Line->setSpacing(4);
    QLineEdit* File = Edit(AFile, Pictures);
    File->setReadOnly(true);
    Line->addWidget(File, 1);
    for (const auto& [Name, Text] : AButtons) Line->addWidget(Button(Name, Text, Pictures));
    G->addLayout(Line, ARow + 1, 1);
    QLabel* Image = Label(QString(), Pictures, AImage);
    Image->setFixedSize(72, 44);
    Image->setAlignment(Qt::AlignCenter);
    Image->setFrameShape(QFrame::StyledPanel);
    G->addWidget(Image, ARow, 2, 2, 1);
  };
  AddPicture(0, "pchkUseLogo", QStringLiteral("Logo benutzen"), "lblLogoFile", QStringLiteral("Logodatei:"),
             "peLogoFile", "imgRLogoFile",
             {{"sbPickLogo", QStringLiteral("…")},
              {"sbPreviewLogo", QStringLiteral("Vorschau")},
              {"sbDelLogo", QStringLiteral("Bild entfernen")}});
  AddPicture(2, "pchkUseSign", QStringLiteral("Unterschrift benutzen"), "lblSignFile",
             QStringLiteral("Unterschriftdatei:"), "peSignFile", "imgRSignFile",
             {{"sbPickSign", QStringLiteral("…")},
              {"sbSignPreview", QStringLiteral("Vorschau")},
              {"sbDelSignature", QStringLiteral("Bild entfernen")},
              {"sbCreateSignature", QStringLiteral("Zeichnen")}});
  Ctl<QWidget>("sbPreviewLogo")->setToolTip(QStringLiteral("Bildvorschau anzeigen"));
  Ctl<QWidget>("sbSignPreview")->setToolTip(QStringLiteral("Bildvorschau anzeigen"));
  Ctl<QWidget>("sbCreateSignature")->setToolTip(QStringLiteral("Unterschrift zeichnen"));
  G->setColumnStretch(1, 1);
  L->addWidget(Pictures);
  L->addStretch();
  // After the company data the pictures' controls, in the order they were made.
  Order << Ctl<QWidget>("pchkUseLogo");
  for (qsizetype I = 1; I < Order.size(); ++I) QWidget::setTabOrder(Order.at(I - 1), Order.at(I));

  BindRows(Rows);
  connect(Ctl<QAbstractButton>("pchkUseLogo"), &QAbstractButton::toggled, this, [this] { pchkUseLogoChange(); });
  connect(Ctl<QAbstractButton>("pchkUseSign"), &QAbstractButton::toggled, this, [this] { pchkUseSignChange(); });
  connect(Ctl<QAbstractButton>("sbDelLogo"), &QAbstractButton::clicked, this, [this] {
    Ctl<QLineEdit>("peLogoFile")->clear();
    Ctl<QLabel>("imgRLogoFile")->clear();
  });
  connect(Ctl<QAbstractButton>("sbDelSignature"), &QAbstractButton::clicked, this, [this] {
    Ctl<QLineEdit>("peSignFile")->clear();
    Ctl<QLabel>("imgRSignFile")->clear();
  });
  const auto OnClick = [this](const char* AName, void (TPropertiesPageReport::*AHandler)()) {
    connect(Ctl<QAbstractButton>(AName), &QAbstractButton::clicked, this, [this, AHandler] { (this->*AHandler)(); });
  };
  OnClick("sbPickLogo", &TPropertiesPageReport::PickLogoClick);
  OnClick("sbPickSign", &TPropertiesPageReport::PickSignClick);
  OnClick("sbPreviewLogo", &TPropertiesPageReport::sbPreviewLogoClick);
  OnClick("sbSignPreview", &TPropertiesPageReport::sbSignPreviewClick);
  OnClick("sbCreateSignature", &TPropertiesPageReport::sbCreateSignatureClick);
}

TPropertiesPageReport::~TPropertiesPageReport() {
  if (FLightbox) FLightbox->CloseAll(QWidget::staticMetaObject);
  if (FLightboxSignature) FLightboxSignature->CloseAll(QWidget::staticMetaObject);
}

void TPropertiesPageReport::LoadOwn(const TProperties& AProperties) {
  if (!AProperties.ReportLogoFile.isEmpty() && QFileInfo::exists(AProperties.ReportLogoFile))
    ShowImage(Ctl<QLabel>("imgRLogoFile"), AProperties.ReportLogoFile);
  if (!AProperties.ReportSignFile.isEmpty() && QFileInfo::exists(AProperties.ReportSignFile))
    ShowImage(Ctl<QLabel>("imgRSignFile"), AProperties.ReportSignFile);
}

// ---------------------------------------------------------------------------
// Enabling rules

void TPropertiesPageReport::RunRules() {
  pchkUseLogoChange();
  pchkUseSignChange();
}

void TPropertiesPageReport::pchkUseLogoChange() {
  const bool On = Ctl<QCheckBox>("pchkUseLogo")->isChecked();
  for (const char* Name : {"lblLogoFile", "peLogoFile", "sbPickLogo", "sbDelLogo", "sbPreviewLogo"})
    Ctl<QWidget>(Name)->setEnabled(On);
}

void TPropertiesPageReport::pchkUseSignChange() {
  const bool On = Ctl<QCheckBox>("pchkUseSign")->isChecked();
  for (const char* Name :
       {"lblSignFile", "peSignFile", "sbPickSign", "sbDelSignature", "sbSignPreview", "sbCreateSignature"})
    Ctl<QWidget>(Name)->setEnabled(On);
}

// ---------------------------------------------------------------------------
// File pickers

void TPropertiesPageReport::PickPicture(const QString& ACaption, const char* AField, const char* AImage) {
  Pick(ACaption, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), PictureFilter,
       [this, AField, AImage](const QString& APath) {
         Ctl<QLineEdit>(AField)->setText(APath);
         LoadPreview(Ctl<QLabel>(AImage), APath);
       });
}

void TPropertiesPageReport::PickLogoClick() {
  PickPicture(QStringLiteral("Logo auswählen"), "peLogoFile", "imgRLogoFile");
}

void TPropertiesPageReport::PickSignClick() {
  PickPicture(QStringLiteral("Unterschrift auswählen"), "peSignFile", "imgRSignFile");
}

// ---------------------------------------------------------------------------
// Lightboxes

TFormStand* TPropertiesPageReport::MakeLightbox(const char* ALook) {
  auto* Stand = new TFormStand(&FHost.PageWindow());
  Stand->setObjectName(QLatin1String(ALook));
  connect(Stand, &TFormStand::BeforeShow, this, [this](TStandEntry* AEntry) {
    ApplyLightboxLook(AEntry);
    AEntry->ContentBackground()->removeEventFilter(this);
    AEntry->ContentBackground()->installEventFilter(this);
  });
  return Stand;
}

bool TPropertiesPageReport::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // A click on a lightbox's panel (beside its frame) hides that lightbox.
  if (AEvent->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
    for (TStandEntry* Entry : {FFrameInfo.data(), FFrameInfoSignature.data()})
      if (Entry && AWatched == Entry->ContentBackground()) {
        Entry->Hide();
        return true;
      }
  }
  return TPropertiesPage::eventFilter(AWatched, AEvent);
}

void TPropertiesPageReport::ShowPreview(const char* AFileField, const char* AImage) {
  if (!FLightbox) FLightbox = MakeLightbox("lightbox");
  if (!FPreview) {
    FPreview = new TPicturePreviewFrame;
    FPreview->OnCancel = [this] {
      if (FFrameInfo) FFrameInfo->Hide();
    };
  }
  const QString File = Ctl<QLineEdit>(AFileField)->text();
  QPixmap Picture(File);
  if (Picture.isNull()) Picture = Ctl<QLabel>(AImage)->pixmap();
  FPreview->SetBitmap(OnPaper(Picture));
  FFrameInfo = FLightbox->Show(FPreview);
  // Escape closes the preview as a click on it does.
  if (FFrameInfo) FFrameInfo->SetEscape([this] {
      if (FFrameInfo) FFrameInfo->Hide();
    });
}

void TPropertiesPageReport::sbPreviewLogoClick() {
  ShowPreview("peLogoFile", "imgRLogoFile");
}

void TPropertiesPageReport::sbSignPreviewClick() {
  ShowPreview("peSignFile", "imgRSignFile");
}

void TPropertiesPageReport::sbCreateSignatureClick() {
  if (!FLightboxSignature) FLightboxSignature = MakeLightbox("lightboxsignature");
  if (!FSignature) {
    FSignature = new TSignatureCreateFrame;
    FSignature->OnCancel = [this] {
      if (FFrameInfoSignature) FFrameInfoSignature->Hide();
    };
    FSignature->OnSave = [this] { SaveSignature(); };
  }
  FSignature->scSignature()->Clear();
  FFrameInfoSignature = FLightboxSignature->Show(FSignature);
}

void TPropertiesPageReport::SaveSignature() {
  if (!FSignature) return;
  const QString Folder = TMiscUtils::GetKTVFilesDir();
  MakePrivatePath(Folder);
  const QString File = QDir(Folder).filePath(QStringLiteral("signature.png"));
  // The dealer's signature is the user's alone.
  QSaveFile Out(File);
  const bool Saved = Out.open(QIODevice::WriteOnly) && MakeFilePrivate(Out) &&
                     FSignature->scSignature()->Image().save(&Out, "PNG") && Out.commit();
  if (!Saved) {
    if (IDialogs* D = Dialogs()) D->Warn(QStringLiteral("Die Unterschrift konnte nicht gespeichert werden."));
    return;
  }
  Ctl<QLineEdit>("peSignFile")->setText(File);
  LoadPreview(Ctl<QLabel>("imgRSignFile"), File);
  if (FFrameInfoSignature) FFrameInfoSignature->Hide();
}
