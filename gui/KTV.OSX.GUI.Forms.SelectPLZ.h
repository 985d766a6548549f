#pragma once

// TSelectPLZ: the welcome dialog in which the dealer states where he is,
// asked at start when the settings hold no position yet (the distance shown
// with every vehicle needs it). In Germany he types his postal code or lets
// the location sensor find it; elsewhere he picks coordinates through the
// address search. The dialog only returns what was entered (TSelectPLZResult);
// storing it is the caller's work.
//
// The sensor lookup asks the geocoder's blocking call on a worker; meanwhile
// the window keeps painting with its controls locked, and neither
// "Abbrechen" nor Escape closes it. Every late answer (timer, geocoder,
// address search) checks that the dialog still exists.
//
// It appears centred on the window that owns it (the main window), kept
// inside that window's screen; opened before the owner is on the screen,
// it moves with the owner until the window manager has placed it.
//
// Main thread only.

#include "app/KTV.App.PostalCodeDialog.h"

#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWindow>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class TPositionLookup;
class TTranslationHandling;

class TSelectPLZ final : public QDialog {
  Q_OBJECT

public:
  static constexpr int DesignWidth = 304;
  static constexpr int DesignHeight = 310;
  // The window heights of the two country choices.
  static constexpr int HeightGermany = 320;
  static constexpr int HeightOther = 355;

  explicit TSelectPLZ(QWidget* AParent = nullptr);
  ~TSelectPLZ() override;

  // Opens a dialog window-modal over AParent (the main window; null: a
  // window of its own, modal to none) and returns at once; ACallback gets a
  // copy of its result when it is finished (Ok, Abbrechen, Escape or closed
  // from outside). Never a loop of its own.
  static void DoSelect(TSelectPLZCallback ACallback, QWidget* AParent = nullptr);
  // The dialog DoSelect opened while it is open; null otherwise.
  static TSelectPLZ* Current();

  // The country change's height animation in ms (200; tests set 0).
  static void SetAnimationLength(int AMs);

  const TSelectPLZResult& DataResult() const { return fDataResult; }

  void cboLocationCountryChange();
  void sbGetLocationClick();
  void cmdLocationGetLatLonClick();
  void pCMDOkClick();
  void pCMDAbortClick();
  // True while a sensor lookup runs.
  bool LookupRunning() const;
  // The height the last country change moves the window to.
  int HeightTarget() const { return FHeightTarget; }
  // Where the dialog's frame (AFrame around its client size ASize) goes,
  // its top-left corner, to stand centred on the owner's frame AOwnerFrame,
  // moved inside the screen's area AScreen where it would leave it (an
  // empty AScreen: no screen known, nothing moved).
  static QPoint CentredOn(const QRect& AOwnerFrame, const QMargins& AFrame, const QSize& ASize, const QRect& AScreen);
  // The decorations the frame AFrame adds round the client area AClient,
  // none when it does not enclose it: while the window manager builds a
  // frame, its size can lag behind the client's (a frame of a few pixels),
  // and margins read from it would be below zero.
  static QMargins Decorations(const QRect& AFrame, const QRect& AClient);

  QComboBox* cboLocationCountry() const { return FCountry; }
  QLineEdit* txtLocationPLZ() const { return FZip; }
  QLineEdit* txtLocationLat() const { return FLat; }
  QLineEdit* txtLocationLon() const { return FLon; }
  QToolButton* sbGetLocation() const { return FGetLocation; }
  QToolButton* cmdLocationGetLatLon() const { return FGetLatLon; }
  QProgressBar* aniZIP() const { return FBusy; }
  QPushButton* pCMDOk() const { return FOk; }
  QPushButton* pCMDAbort() const { return FAbort; }
  QWidget* pLocationSelect1() const { return FSelect1; }
  QWidget* pLocationSelect2() const { return FSelect2; }
  TPositionLookup* Lookup() const { return FLookup; }

  // Handed to the address search; may stay null.
  TTranslationHandling* fTranslationHandling = nullptr;

public slots:
  // Escape: cancels, except while a sensor lookup runs.
  void reject() override;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  // Centres the dialog on its owner's window before it appears.
  void showEvent(QShowEvent* AEvent) override;

private:
  void CentreOnOwner();
  void FollowOwnerUntilShown();
  void StopFollowingOwner();
  void UpdateOk();
  void SetLocked(bool ALocked);
  void LookupDone(bool ASuccess, const QString& APostalCode);

  TSelectPLZResult fDataResult;
  QComboBox* FCountry = nullptr;
  QLineEdit* FZip = nullptr;
  QLineEdit* FLat = nullptr;
  QLineEdit* FLon = nullptr;
  QToolButton* FGetLocation = nullptr;
  QToolButton* FGetLatLon = nullptr;
  QProgressBar* FBusy = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FAbort = nullptr;
  QWidget* FSelect1 = nullptr;
  QWidget* FSelect2 = nullptr;
  TPositionLookup* FLookup = nullptr;
  QPointer<QVariantAnimation> FHeightAnimation;
  int FHeightTarget = DesignHeight;
  // The owner and its window while the question follows them.
  QPointer<QWidget> FOwner;
  QPointer<QWindow> FOwnerHandle;
};

// The data module's postal-code question answered by TSelectPLZ, window-modal
// over the parent window once that is set (the main window).
class TSelectPLZDialog final : public IPostalCodeDialog {
public:
  void SetParentWindow(QWidget* AParent) { FParent = AParent; }
  void DoSelect(TSelectPLZCallback ACallback) override { TSelectPLZ::DoSelect(std::move(ACallback), FParent); }

private:
  QPointer<QWidget> FParent;
};
