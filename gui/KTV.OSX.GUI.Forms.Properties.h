#pragma once

// TfrProperties: the settings dialog. Six pages chosen from a toolbar
// (General, Appearance, Notifications, Telephony & Internet, Report,
// Advanced) edit almost every setting of TProperties.
//
// Showing reads a private snapshot through the settings store it was given
// and fills the controls (GetProperties); every way of closing it ("Ok", the
// window's close button, Escape, done()) writes them back (SaveProperties):
// a fresh snapshot is read, only the dialog's own settings are copied into
// it, and the store merges it into config.ini, so settings the dialog does
// not show, and those other stores wrote meanwhile, stay as they are. There
// is no cancel; the dialog always finishes with QDialog::Accepted.
//
// Each page is a class of its own (KTV.OSX.GUI.Forms.Properties.Page*): it
// builds its controls, lists which control edits which setting (its binding
// rows, read by both directions), handles the few settings the rows do not
// (language, call application, marketplaces, the auto-login values) and runs
// its enabling rules (one function per source, run on each change and again
// after loading). The dialog holds the pages in toolbar order and loads and
// saves them from one snapshot.
//
// ShowPopup opens the dialog for the main window; RegisterLoginOpener makes
// the sign-in form open it before sign-in (FIsLogin). Main thread only.

#include "gui/KTV.OSX.GUI.Forms.Properties.Page.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.PageAdvanced.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.PageAppearance.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.PageGeneral.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.PageNotifications.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.PageReport.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.PageTelecom.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class IPluginLoader;
class QActionGroup;
class QFrame;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QVariantAnimation;
class TNotifyPairingGroup;

class TfrProperties final : public QDialog, private IPropertiesPageHost {
  Q_OBJECT

public:
  // The pages, in toolbar order.
  enum TPage { tiGeneral, tiViewSettings, tiNotifications, tiTelecommunication, tiReporting, tiMisc, PageCount };

  static constexpr int DesignWidth = 648;
  static constexpr int DesignHeight = 446;
  static constexpr int MinHeight = 246;
  static constexpr int MaxHeight = 526;

  explicit TfrProperties(QWidget* AParent = nullptr);
  ~TfrProperties() override;

  // Opens the dialog window-modal over AParent for the main window's
  // settings command, with its translation, settings store and plug-in
  // loader (none of them owned; they outlive the dialog). AOnClosed runs
  // once after the dialog has saved and finished. While one is open no
  // second opens: the answer is then false and AOnClosed never runs.
  static bool ShowPopup(TTranslationHandling* ATranslation, TPropertiesHandling* APropertiesHandling,
                        IPluginLoader* APlgHandling, std::function<void()> AOnClosed, QWidget* AParent = nullptr);
  // The dialog ShowPopup or the sign-in form's opener opened while it is
  // open; null otherwise.
  static TfrProperties* Current();
  // Makes the sign-in form's settings button open the dialog on the form's
  // own services (FIsLogin and FFromStart set); when it has finished the
  // form comes to the front and its "Einloggen" button gets the focus.
  static void RegisterLoginOpener();

  // Length of the page switch's slide and height animation in ms (300;
  // tests set 0: the switch then happens at once).
  static void SetAnimationLength(int AMs);
  static int AnimationLength();
  // The window height of page APage.
  static int PageHeight(int APage);

  // The control table of every page, in page order (valid while the dialog
  // lives).
  const std::vector<TPropertyBinding>& Bindings() const { return FBindings; }

  // The pages.
  TPropertiesPage& Page(int APage) const { return *FPageList[APage]; }
  TPropertiesPageGeneral& General() const { return *FGeneral; }
  TPropertiesPageAppearance& Appearance() const { return *FAppearance; }
  TPropertiesPageNotifications& Notifications() const { return *FNotifications; }
  TPropertiesPageTelecom& Telecom() const { return *FTelecom; }
  TPropertiesPageReport& Report() const { return *FReport; }
  TPropertiesPageAdvanced& Advanced() const { return *FAdvanced; }

  // Showing: the Notify group, the pairing code, then GetProperties.
  void FormShow();
  void GetProperties();
  void SaveProperties();
  // Registers the id and draws the pairing code of the Notify group
  // (NotifyPairing) while the group is usable (not before sign-in); the hook
  // that SetNotifyQRCodeHook set for every dialog (if any) gets the dialog
  // first.
  void GenerateNotifyQRCode();
  static void SetNotifyQRCodeHook(std::function<void(TfrProperties&)> AHook);
  // The companion push app's group: pairing code, linked devices, reset.
  TNotifyPairingGroup* NotifyPairing() const { return FNotifyPairing; }

  // Page switch as a toolbar click does it.
  void SelectPage(int APage);
  int CurrentPage() const;
  // The height the last page switch moves the window to.
  int HeightTarget() const { return FHeightTarget; }

  // The auto-login popup of the first page.
  void pcmdAutoMoreClick() { FGeneral->pcmdAutoMoreClick(); }
  QFrame* popAutoLoginExt() const { return FGeneral->popAutoLoginExt(); }

  // The callouts beside the info buttons.
  QFrame* cpanLocationInfo() const { return FGeneral->cpanLocationInfo(); }
  QFrame* cpanHotKeyInfo() const { return FGeneral->cpanHotKeyInfo(); }

  // A control by its name.
  template <typename T>
  T* Ctl(const char* AName) const {
    return findChild<T*>(QLatin1String(AName));
  }

  QStackedWidget* tcMain() const { return FPages; }
  QToolBar* ntMain() const { return FToolBar; }
  QPushButton* cmdOk() const { return FOk; }
  QButtonGroup* rgCallApp() const { return FTelecom->rgCallApp(); }
  QListWidget* lbMarketplaces() const { return FGeneral->lbMarketplaces(); }
  QComboBox* pcboLanguage() const { return FAppearance->pcboLanguage(); }

  TTranslationHandling* fTranslationHandling = nullptr;
  TPropertiesHandling* fPropertiesHandling = nullptr;
  IPluginLoader* fPlgHandling = nullptr;  // handed over, not used
  bool FIsLogin = false;
  bool FFromStart = false;
  bool FIsAnimate = false;

public slots:
  // Escape and the window's close button: save like "Ok".
  void reject() override;
  void done(int AResult) override;

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  // IPropertiesPageHost: the pages open over the dialog, on its services.
  QWidget& PageWindow() override { return *this; }
  TTranslationHandling* PageTranslation() const override { return fTranslationHandling; }
  TPropertiesHandling* PageSettingsStore() const override { return fPropertiesHandling; }

  void FormCreate();
  void BuildToolBar();
  void RunAllRules();
  void AnimateHeight(int ATarget);
  void Slide(int AFrom, int ATo);

  std::vector<TPropertyBinding> FBindings;
  QToolBar* FToolBar = nullptr;
  QActionGroup* FPageActions = nullptr;
  QStackedWidget* FPages = nullptr;
  QPushButton* FOk = nullptr;
  TPropertiesPageGeneral* FGeneral = nullptr;
  TPropertiesPageAppearance* FAppearance = nullptr;
  TPropertiesPageNotifications* FNotifications = nullptr;
  TPropertiesPageTelecom* FTelecom = nullptr;
  TPropertiesPageReport* FReport = nullptr;
  TPropertiesPageAdvanced* FAdvanced = nullptr;
  TPropertiesPage* FPageList[PageCount] = {};
  QPointer<QVariantAnimation> FHeightAnimation;
  int FHeightTarget = DesignHeight;
  bool FSaved = false;
  bool FShownOnce = false;
  TNotifyPairingGroup* FNotifyPairing = nullptr;
};
