#pragma once

// TPropertiesPageReport: the settings dialog's "Reporting" page: the
// dealer's company data for the purchase confirmation, and its logo and
// signature pictures (file pickers, previews, a drawn signature). The two
// lightboxes over the dialog (picture preview, signature drawing) are made on
// first use; freeing the page closes them.

#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"
#include "gui/KTV.OSX.GUI.Frames.PicturePreview.h"
#include "gui/KTV.OSX.GUI.Frames.SignatureCreate.h"

#include <QPointer>

class TPropertiesPageReport final : public TPropertiesPage {
  Q_OBJECT

public:
  explicit TPropertiesPageReport(IPropertiesPageHost& AHost);
  ~TPropertiesPageReport() override;

  void RunRules() override;
  void pchkUseLogoChange();
  void pchkUseSignChange();

  void PickLogoClick();
  void PickSignClick();
  void sbPreviewLogoClick();
  void sbSignPreviewClick();
  void sbCreateSignatureClick();
  // "Unterschrift übernehmen": the drawing as "signature.png" in the
  // program's files folder (an earlier one replaced), its path in
  // peSignFile, the preview loaded, the lightbox hidden.
  void SaveSignature();

  // The lightbox stands ("lightbox", "lightboxsignature"), made on first use.
  TFormStand* fsLightbox() const { return FLightbox; }
  TFormStand* fsLightboxSignature() const { return FLightboxSignature; }
  TStandEntry* LFrameInfo() const { return FFrameInfo; }
  TStandEntry* LFrameInfoSignature() const { return FFrameInfoSignature; }
  TPicturePreviewFrame* PreviewFrame() const { return FPreview; }
  TSignatureCreateFrame* SignatureFrame() const { return FSignature; }

protected:
  // The stored pictures' previews, where their files exist.
  void LoadOwn(const TProperties& AProperties) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TFormStand* MakeLightbox(const char* ALook);
  void ShowPreview(const char* AFileField, const char* AImage);
  // The picker for a picture: an existing path goes into AField and its
  // preview into AImage.
  void PickPicture(const QString& ACaption, const char* AField, const char* AImage);

  QPointer<TFormStand> FLightbox;
  QPointer<TFormStand> FLightboxSignature;
  QPointer<TStandEntry> FFrameInfo;
  QPointer<TStandEntry> FFrameInfoSignature;
  QPointer<TPicturePreviewFrame> FPreview;
  QPointer<TSignatureCreateFrame> FSignature;
};
