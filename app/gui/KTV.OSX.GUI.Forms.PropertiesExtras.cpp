/*
 * Connects buttons of the settings dialog to work whose results end up as text in the dialog's
 * line edits, some with a preview image beside them. The constructor looks controls up by name and
 * uses them at once, so the dialog's pages must be built first. Results come back through
 * callbacks: the position lookup reports to LookupDone, while the address search and the file
 * picker get lambdas that hold a QPointer to the dialog. The lightboxes and their frames are made
 * on first use and then reused, sharing one look and one event filter.
 */
#include "KTV.OSX.GUI.Forms.PropertiesExtras.h"

#include "KTV.App.Dialogs.h"
#include "KTV.App.OnlineServices.h"
#include "KTV.App.PositionLookup.h"
#include "KTV.GUI.FormStand.h"
#include "KTV.GUI.OpenFileDialog.h"
#include "KTV.GUI.StandGeometry.h"
#include "KTV.OSX.GUI.Forms.Properties.h"
#include "KTV.OSX.GUI.Frames.PicturePreview.h"
#include "KTV.OSX.GUI.Frames.SignatureCreate.h"
#include "KTV.SysUtils.h"
#include "KTV.Utils.Misc.h"
#include "uDMMain.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStandardPaths>

namespace {

const QString PictureFilter = QStringLiteral("Bilddateien (*.jpg)");

IDialogs* Dialogs() {
  // Null without a data module; callers test the pointer, so their message is then dropped
  // silently.
  return DMMain() ? DMMain()->Dialogs() : nullptr;
}

// A picture with transparent parts (the drawn signature) laid on white
// paper, so that its dark ink reads on the dark appearance as well.
QPixmap OnPaper(const QPixmap& APicture) {
  // A null picture passes through unchanged, so callers can still test the result with isNull().
  if (APicture.isNull() || !APicture.hasAlphaChannel()) return APicture;
  QPixmap Paper(APicture.size());
  // The ratio must match before painting. A 200x100 pixel picture with ratio 2 is drawn 100x50
  // units large; on paper with ratio 1 it would cover only a quarter of the area.
  Paper.setDevicePixelRatio(APicture.devicePixelRatio());
  Paper.fill(Qt::white);
  QPainter P(&Paper);
  P.drawPixmap(0, 0, APicture);
  return Paper;
}

// A file that cannot be read as a picture empties the label instead of leaving the previous image.
// Otherwise the picture is fitted with its proportions kept: 400x100 in a 120x60 label becomes
// 120x30.
void LoadPreview(QLabel* AImage, const QString& AFile) {
  const QPixmap Picture = OnPaper(QPixmap(AFile));
  if (Picture.isNull()) AImage->clear();
  else AImage->setPixmap(Picture.scaled(AImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A lightbox's layer: the background dims the dialog, the panel is solid.
void ApplyLightboxLook(TStandEntry* AEntry) {
  const bool Dark = DMMain() && DMMain()->IsDarkMode();
  const QColor Fill = QColor::fromRgba(StandFill(Dark));
  QColor Dim(0, 0, 0, 128);
  QPalette P = AEntry->Background()->palette();
  P.setColor(QPalette::Window, Dim);
  AEntry->Background()->setPalette(P);
  // A child widget does not paint its palette's window colour by itself; without this the dimming
  // would not appear.
  AEntry->Background()->setAutoFillBackground(true);
  QWidget* Content = AEntry->ContentBackground();
  Content->setAttribute(Qt::WA_StyledBackground);
  // The object name in the selector keeps the fill and border off the panel's child widgets;
  // labels inside it take only the text colour.
  Content->setStyleSheet(QStringLiteral("QWidget#content_background { background-color: %1; border: 1px solid %2; "
                                        "border-radius: 6px; }\n"
                                        "QWidget#content_background QLabel { color: %3; }")
                             .arg(Fill.name(), Dark ? QStringLiteral("#4A4A4A") : QStringLiteral("#B8B8B8"),
                                  Dark ? QStringLiteral("#F0F0F0") : QStringLiteral("#101010")));
  AEntry->SetMargins(QMargins(10, 10, 10, 10));
}

}  // namespace

TPropertiesExtras::TPropertiesExtras(TfrProperties& ADialog) : QObject(&ADialog), FDialog(ADialog) {
  setObjectName(QStringLiteral("PropertiesExtras"));
  // The busy indicator beside the position button.
  auto* Button = FDialog.Ctl<QAbstractButton>("sbGetLocation");
  FBusy = new QProgressBar(Button->parentWidget());
  FBusy->setObjectName(QStringLiteral("aniZIP"));
  // An empty range makes Qt show a moving busy bar instead of a percentage.
  FBusy->setRange(0, 0);
  FBusy->setTextVisible(false);
  FBusy->setFixedSize(40, 10);
  FBusy->setEnabled(false);
  FBusy->hide();
  // With the button at index 2 the bar goes in at 3. In a parent without a box layout the bar
  // stays unplaced.
  if (auto* Row = qobject_cast<QBoxLayout*>(Button->parentWidget()->layout()))
    Row->insertWidget(Row->indexOf(Button) + 1, FBusy);

  FLookup = new TPositionLookup(this);
  FLookup->OnDone = [this](bool ASuccess, const QString& AReply) { LookupDone(ASuccess, AReply); };

  // Passing this object as the connection's context ends the connections when it is destroyed.
  const auto OnClick = [this](const char* AName, void (TPropertiesExtras::*AHandler)()) {
    connect(FDialog.Ctl<QAbstractButton>(AName), &QAbstractButton::clicked, this, [this, AHandler] { (this->*AHandler)(); });
  };
  OnClick("sbGetLocation", &TPropertiesExtras::sbGetLocationClick);
  OnClick("cmdLocationGetLatLon", &TPropertiesExtras::cmdLocationGetLatLonClick);
  OnClick("cmdUserSoundFile", &TPropertiesExtras::cmdUserSoundFileClick);
  OnClick("sbDeleteOther", &TPropertiesExtras::sbDeleteOtherClick);
  OnClick("sbPickLogo", &TPropertiesExtras::PickLogoClick);
  OnClick("sbPickSign", &TPropertiesExtras::PickSignClick);
  OnClick("sbPreviewLogo", &TPropertiesExtras::sbPreviewLogoClick);
  OnClick("sbSignPreview", &TPropertiesExtras::sbSignPreviewClick);
  OnClick("sbCreateSignature", &TPropertiesExtras::sbCreateSignatureClick);
}

TPropertiesExtras::~TPropertiesExtras() {
  // The stands are children of the dialog, not of this object, so either may never have been made
  // or may already be gone; the QPointer is null in both cases.
  if (FLightbox) FLightbox->CloseAll(QWidget::staticMetaObject);
  if (FLightboxSignature) FLightboxSignature->CloseAll(QWidget::staticMetaObject);
  // The lookup (a child) stops its timer and deactivates the sensors.
}

// ---------------------------------------------------------------------------
// Position

void TPropertiesExtras::sbGetLocationClick() {
  if (FLookup->IsRunning()) return;
  // The busy state is set only after Start has succeeded, so the failure path has nothing to undo.
  // LookupDone reverts it.
  if (!FLookup->Start(TPositionLookup::lmAsync)) {
    if (IDialogs* D = Dialogs()) D->Inform(TPositionLookup::NoSensorText());
    return;
  }
  FBusy->setEnabled(true);
  FBusy->show();
  FDialog.Ctl<QWidget>("sbGetLocation")->setEnabled(false);
}

// The button and busy bar are restored before the result is examined, so a failed lookup can be
// repeated.
void TPropertiesExtras::LookupDone(bool ASuccess, const QString& APostalCode) {
  FBusy->setEnabled(false);
  FBusy->hide();
  FDialog.Ctl<QWidget>("sbGetLocation")->setEnabled(true);
  if (!ASuccess) {
    if (IDialogs* D = Dialogs()) D->Warn(TPositionLookup::LookupFailedText());
    return;
  }
  // A successful lookup without a postal code keeps what the user had typed.
  if (!APostalCode.isEmpty()) FDialog.Ctl<QLineEdit>("txtLocationPLZ")->setText(APostalCode);
}

void TPropertiesExtras::cmdLocationGetLatLonClick() {
  const QPointer<TfrProperties> Dialog(&FDialog);
  CurrentAddressSearch().ShowNormal(FDialog.fTranslationHandling, false, [Dialog](const TLocationResult& AResult) {
    // An unsuccessful search leaves both coordinates as they were, so latitude and longitude
    // change only as a pair.
    if (!Dialog || !AResult.Ok) return;
    Dialog->Ctl<QLineEdit>("txtLocationLat")->setText(FloatToStr(AResult.Lat, GermanFormatSettings));
    Dialog->Ctl<QLineEdit>("txtLocationLon")->setText(FloatToStr(AResult.Lon, GermanFormatSettings));
  });
}

// ---------------------------------------------------------------------------
// File pickers

void TPropertiesExtras::Pick(const QString& ACaption, const QString& AFolder, const QString& AFilter,
                             const char* AField, const char* AImage) {
  // The callback keeps AField and AImage as bare pointers and may run after this method has
  // returned, so callers must pass string literals or other text that lives as long.
  const QPointer<TfrProperties> Dialog(&FDialog);
  IOpenFileDialog::Current().Open(&FDialog, ACaption, AFolder, AFilter, [Dialog, AField, AImage](const QString& APath) {
    // An empty or no longer existing path leaves the field and the preview untouched.
    if (!Dialog || APath.isEmpty() || !QFileInfo::exists(APath)) return;
    Dialog->Ctl<QLineEdit>(AField)->setText(APath);
    if (AImage) LoadPreview(Dialog->Ctl<QLabel>(AImage), APath);
  });
}

void TPropertiesExtras::cmdUserSoundFileClick() {
  Pick(QStringLiteral("Sounddatei auswählen"), QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
       QStringLiteral("MP3 (*.mp3)"), "peUserSoundFile", nullptr);
}

// Deletes nothing, despite its name: it picks a program and puts its path in peElseCallApp.
void TPropertiesExtras::sbDeleteOtherClick() {
  // Installed programs are listed as .desktop files.
  Pick(QStringLiteral("Programm auswählen"), TMiscUtils::GetAppsDirectory(), QStringLiteral("Programme (*.desktop)"),
       "peElseCallApp", nullptr);
}

void TPropertiesExtras::PickLogoClick() {
  Pick(QStringLiteral("Logo auswählen"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
       PictureFilter, "peLogoFile", "imgRLogoFile");
}

void TPropertiesExtras::PickSignClick() {
  Pick(QStringLiteral("Unterschrift auswählen"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
       PictureFilter, "peSignFile", "imgRSignFile");
}

// ---------------------------------------------------------------------------
// Lightboxes

TFormStand* TPropertiesExtras::MakeLightbox(const char* ALook) {
  auto* Stand = new TFormStand(&FDialog);
  Stand->setObjectName(QLatin1String(ALook));
  connect(Stand, &TFormStand::BeforeShow, this, [this](TStandEntry* AEntry) {
    ApplyLightboxLook(AEntry);
    // An entry can be shown repeatedly; this leaves the filter installed once on its panel.
    AEntry->ContentBackground()->removeEventFilter(this);
    AEntry->ContentBackground()->installEventFilter(this);
  });
  return Stand;
}

bool TPropertiesExtras::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // A click on a lightbox's panel (beside its frame) hides that lightbox.
  if (AEvent->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
    for (TStandEntry* Entry : {FFrameInfo.data(), FFrameInfoSignature.data()})
      if (Entry && AWatched == Entry->ContentBackground()) {
        Entry->Hide();
        // The release is consumed here and does not reach the panel.
        return true;
      }
  }
  return QObject::eventFilter(AWatched, AEvent);
}

void TPropertiesExtras::ShowPreview(const char* AFileField, const char* AImage) {
  if (!FLightbox) FLightbox = MakeLightbox("lightbox");
  if (!FPreview) {
    FPreview = new TPicturePreviewFrame;
    // The entry is read when the callback runs, not captured, because each Show replaces
    // FFrameInfo.
    FPreview->OnCancel = [this] {
      if (FFrameInfo) FFrameInfo->Hide();
    };
  }
  const QString File = FDialog.Ctl<QLineEdit>(AFileField)->text();
  QPixmap Picture(File);
  // If the field's file cannot be loaded, the small image already in the dialog is shown instead;
  // the file comes first because that image is scaled down.
  if (Picture.isNull()) Picture = FDialog.Ctl<QLabel>(AImage)->pixmap();
  FPreview->SetBitmap(OnPaper(Picture));
  FFrameInfo = FLightbox->Show(FPreview);
}

void TPropertiesExtras::sbPreviewLogoClick() {
  ShowPreview("peLogoFile", "imgRLogoFile");
}

void TPropertiesExtras::sbSignPreviewClick() {
  ShowPreview("peSignFile", "imgRSignFile");
}

void TPropertiesExtras::sbCreateSignatureClick() {
  if (!FLightboxSignature) FLightboxSignature = MakeLightbox("lightboxsignature");
  if (!FSignature) {
    FSignature = new TSignatureCreateFrame;
    FSignature->OnCancel = [this] {
      if (FFrameInfoSignature) FFrameInfoSignature->Hide();
    };
    FSignature->OnSave = [this] { SaveSignature(); };
  }
  // The frame is reused, so the strokes of the previous opening would otherwise still be there.
  FSignature->scSignature()->Clear();
  FFrameInfoSignature = FLightboxSignature->Show(FSignature);
}

void TPropertiesExtras::SaveSignature() {
  if (!FSignature) return;
  const QString Folder = TMiscUtils::GetKTVFilesDir();
  QDir().mkpath(Folder);
  const QString File = QDir(Folder).filePath(QStringLiteral("signature.png"));
  // Saving comes before any change to the dialog. On failure the field and preview keep their old
  // values and the lightbox stays open with the drawing, so the user can try again. A folder that
  // could not be created also shows up here.
  if (!FSignature->scSignature()->Image().save(File, "PNG")) {
    if (IDialogs* D = Dialogs()) D->Warn(QStringLiteral("Die Unterschrift konnte nicht gespeichert werden."));
    return;
  }
  FDialog.Ctl<QLineEdit>("peSignFile")->setText(File);
  // The path is the same for each saved drawing, so the field's text may not change at all; the
  // preview has to be reloaded explicitly to show the new one.
  LoadPreview(FDialog.Ctl<QLabel>("imgRSignFile"), File);
  if (FFrameInfoSignature) FFrameInfoSignature->Hide();
}
