#pragma once

// TPropertiesExtras: the settings dialog's buttons that reach beyond the
// settings file: the own position by location sensor (postal code) or by
// address search (coordinates), the file pickers for the sound, the other
// call application, the report logo and signature, and the two lightboxes
// over the dialog (picture preview, signature drawing).
//
// Made by the dialog as its child; it finds the controls by name. Every late
// answer (position timer, geocoder, address search, picker) checks that the
// dialog still exists; freeing it closes the lightboxes, stops the position
// timer and deactivates the sensors.
//
// Main thread only.

#include "KTV.GUI.FormStand.h"
#include "KTV.OSX.GUI.Frames.PicturePreview.h"
#include "KTV.OSX.GUI.Frames.SignatureCreate.h"

#include <QObject>
#include <QPointer>

class QProgressBar;
class TPositionLookup;
class TfrProperties;

class TPropertiesExtras final : public QObject {
  Q_OBJECT

public:
  explicit TPropertiesExtras(TfrProperties& ADialog);
  ~TPropertiesExtras() override;

  void sbGetLocationClick();
  void cmdLocationGetLatLonClick();
  void cmdUserSoundFileClick();
  void sbDeleteOtherClick();
  void PickLogoClick();
  void PickSignClick();
  void sbPreviewLogoClick();
  void sbSignPreviewClick();
  void sbCreateSignatureClick();
  // "Unterschrift übernehmen": the drawing as "signature.png" in the
  // program's files folder (an earlier one replaced), its path in
  // peSignFile, the preview loaded, the lightbox hidden.
  void SaveSignature();

  QProgressBar* aniZIP() const { return FBusy; }
  TPositionLookup* Lookup() const { return FLookup; }
  // The lightbox stands ("lightbox", "lightboxsignature"), made on first use.
  TFormStand* fsLightbox() const { return FLightbox; }
  TFormStand* fsLightboxSignature() const { return FLightboxSignature; }
  TStandEntry* LFrameInfo() const { return FFrameInfo; }
  TStandEntry* LFrameInfoSignature() const { return FFrameInfoSignature; }
  TPicturePreviewFrame* PreviewFrame() const { return FPreview; }
  TSignatureCreateFrame* SignatureFrame() const { return FSignature; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TFormStand* MakeLightbox(const char* ALook);
  void ShowPreview(const char* AFileField, const char* AImage);
  void LookupDone(bool ASuccess, const QString& APostalCode);
  // Opens the picker; an existing path goes into AField (and, with AImage,
  // the preview).
  void Pick(const QString& ACaption, const QString& AFolder, const QString& AFilter, const char* AField,
            const char* AImage);

  TfrProperties& FDialog;
  QProgressBar* FBusy = nullptr;
  TPositionLookup* FLookup = nullptr;
  QPointer<TFormStand> FLightbox;
  QPointer<TFormStand> FLightboxSignature;
  QPointer<TStandEntry> FFrameInfo;
  QPointer<TStandEntry> FFrameInfoSignature;
  QPointer<TPicturePreviewFrame> FPreview;
  QPointer<TSignatureCreateFrame> FSignature;
};
