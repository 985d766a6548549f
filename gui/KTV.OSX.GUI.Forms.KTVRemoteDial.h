#pragma once

// TKTVRemoteDial: the dialog in which the dealer manages his dial profiles
// (the phones through which the program lets the companion app "Varnok
// Dial" call a seller) and pairs with a phone on the local network.
//
// While it is open it looks for phones every 3.5 s (a discovery of 3 s) and
// lists those whose name carries the app's name ("KTV Dial", the older one,
// or "Varnok Dial"). A double click pairs with the phone; once the phone has
// reported its profile the sheet shows the verification code of the pairing,
// which the phone shows as well. The pairing password is built into every
// copy of the program and of the app, so it keeps out nobody who has a copy:
// only the dealer's comparison of the two codes tells his phone from another
// one that answered first. So nothing the phone reported is kept, and the
// phone is not even asked for its pairing code (nor told the login name),
// until the dealer confirms that the codes agree; "Stimmt nicht überein" or
// "Abbrechen" end the connection and drop it all. A phone that does not
// commit to its nonce and key before it sees the desktop's (TDialTethering),
// and so could have steered the code, is refused with a warning and no code
// is shown. After the confirmation the phone's answer completes the profile,
// which is added like one entered by hand.
//
// Profiles are only changed in the dialog's own settings snapshot: "Ok"
// writes it (profiles and the two switches), "Abbrechen" and the window's
// close button drop every change of this showing.
//
// Show opens it window-modal; the callback gets bChanged once it has
// finished. Main thread only.

#include "services/KTV.Net.DialTethering.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRecursiveMutex>

#include <functional>
#include <memory>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QVariantAnimation;
class TFormStand;
class TKTVDialAddEditFrame;
class TProperties;
class TPropertiesHandling;
class TStandEntry;
class TTranslationHandling;

class TKTVRemoteDial final : public QDialog {
  Q_OBJECT

public:
  static constexpr int DesignWidth = 500;
  static constexpr int DesignHeight = 337;
  // The content of the sheet: its height once shown and once hidden.
  static constexpr int SheetHeight = 280;
  static constexpr int SheetHiddenHeight = 10;

  explicit TKTVRemoteDial(QWidget* AParent = nullptr);
  ~TKTVRemoteDial() override;

  // Opens the dialog window-modal over AParent on the given services (not
  // owned; they outlive it). AOnClosed gets bChanged after it has finished;
  // the dialog is freed afterwards.
  static TKTVRemoteDial* Show(TTranslationHandling* ATranslation, TPropertiesHandling* APropertiesHandling,
                              std::function<void(bool)> AOnClosed, QWidget* AParent = nullptr);
  // The warning shown when the phone of the entry AEntry broke the pairing's
  // commitment (and so was refused without a code).
  static QString RefusedText(const QString& AEntry);
  // The dialog Show opened, while it is open; null otherwise.
  static TKTVRemoteDial* Current();

  // The scan interval (3500 ms) and the length of each discovery (3000 ms),
  // for dialogs made afterwards; tests shorten them.
  static void SetScanTimes(int AIntervalMs, int ADiscoveryMs);
  // Where discoveries go; empty (the default): the broadcast addresses.
  static void SetDiscoveryTargets(const QList<TDialTarget>& ATargets);
  // Length of the sheet's grow (500 ms) and shrink (300 ms) animations; 0:
  // at once.
  static void SetSheetAnimation(int AShowMs, int AHideMs);

  // Fills the snapshot and the controls and starts a discovery.
  void FormShow();
  // One discovery, as the scan timer starts it.
  void StartDiscovery();
  // Pairs with the phone of the entry (a double click on it).
  void PairWith(QListWidgetItem* AItem);
  // Opens the sheet's comparison page on what the first connected phone
  // profile reported; nothing without a selected entry in the list of
  // phones or without a connected profile.
  void AddProfileFromList();
  // The phone's answer to the pairing-code request (the sheet takes it only
  // while it awaits one).
  void OnGotConCode(const QString& AText);

  void sbProfilesNewClick();
  void sbProfilesEditClick();
  void sbProfilesDeleteClick();
  void sbProfilesDeleteAllClick();
  void lvProfilesChange();
  void pcmdOkClick();
  void pCmdAbortClick();

  // The sheet, once made.
  TKTVDialAddEditFrame* Sheet() const;
  bool SheetShown() const;
  TStandEntry* SheetEntry() const { return FSheetEntry; }
  QList<TDialRemoteProfile> RemoteProfiles() const;

  QListWidget* lbAvailibleKTVRemoteDials() const { return FAvailable; }
  QProgressBar* aniSearch() const { return FSearch; }
  QTreeWidget* lvProfiles() const { return FProfiles; }
  QToolButton* sbProfilesNew() const { return FNew; }
  QToolButton* sbProfilesEdit() const { return FEdit; }
  QToolButton* sbProfilesDelete() const { return FDelete; }
  QToolButton* sbProfilesDeleteAll() const { return FDeleteAll; }
  QCheckBox* pchkShowProfileSelection() const { return FShowSelection; }
  QCheckBox* pchkEnableIPSync() const { return FIPSync; }
  QPushButton* pcmdOk() const { return FOk; }
  QPushButton* pCmdAbort() const { return FAbort; }
  QTimer* tmrScan() const { return FScan; }
  TDialTethering* TetheringManager() const { return FTethering; }
  TFormStand* fsSheet() const { return FStand; }

  bool bChanged = false;
  TTranslationHandling* fTranslationHandling = nullptr;
  TPropertiesHandling* fPropertiesHandling = nullptr;
  std::unique_ptr<TProperties> fCurProperties;

public slots:
  void done(int AResult) override;

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void FormCreate();
  void DiscoveryEnded(const QList<TDialManager>& AManagers);
  void RemoteProfilesReported(const QList<TDialRemoteProfile>& AProfiles);
  void PairFailed(const QString& AReason);
  void ProfileDisconnected(const QString& AProfile);
  void ResourceReceived(const QString& AProfile, const QString& AValue);
  void SetSearching(bool AOn);
  TKTVDialAddEditFrame* EnsureSheet();
  void ShowSheet();
  void HideSheet();
  void SheetBeforeShow(TStandEntry* AEntry);
  void SheetOk();
  void SheetCancel();
  // The dealer saw the same code on both screens: the phone is asked for
  // its pairing code.
  void CodeConfirmed();
  // Ends the pairing and forgets everything the phone reported.
  void DropPairing();
  void AddRow(const QString& AName, const QString& AHost);
  int SelectedRow() const;

  QRecursiveMutex FLock;
  QList<TDialRemoteProfile> FRemoteProfiles;  // sorted by id
  QPointer<TKTVDialAddEditFrame> LFrameKTVDialAddEdit;
  TStandEntry* FSheetEntry = nullptr;
  QPointer<QVariantAnimation> FSheetAnimation;
  int FEditIndex = -1;  // the profile the sheet edits; -1: a new one
  QList<TDialManager> FManagers;  // the last discovery's
  QString FPairEntry;             // the entry a pairing runs for
  QString FCompareProfile;        // the phone profile whose code the dealer compares
  QString FAskedProfile;          // the phone profile asked for its pairing code
  bool FShownOnce = false;
  bool FClosing = false;

  QListWidget* FAvailable = nullptr;
  QProgressBar* FSearch = nullptr;
  QTreeWidget* FProfiles = nullptr;
  QToolBar* FTools = nullptr;
  QToolButton* FNew = nullptr;
  QToolButton* FEdit = nullptr;
  QToolButton* FDelete = nullptr;
  QToolButton* FDeleteAll = nullptr;
  QCheckBox* FShowSelection = nullptr;
  QCheckBox* FIPSync = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FAbort = nullptr;
  QTimer* FScan = nullptr;
  TDialTethering* FTethering = nullptr;
  TFormStand* FStand = nullptr;
};
