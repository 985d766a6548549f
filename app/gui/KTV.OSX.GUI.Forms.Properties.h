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
// Which control edits which setting is one table (Bindings), read by both
// directions; language, call application, marketplaces and the auto-login
// values are the few settings handled on their own.
//
// The enabling rules (which control is usable while another is set) are one
// function per source, run on each change and again after loading.
//
// ShowPopup opens the dialog for the main window; RegisterLoginOpener makes
// the sign-in form open it before sign-in (FIsLogin). Main thread only.

#include "KTV.Classes.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class IPluginLoader;
class QAbstractButton;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QVariantAnimation;
class TProperties;
class TPropertiesExtras;
class TPropertiesHandling;
class TTranslationHandling;
class TNotifyPairingGroup;

// The two values of the auto-login popup, kept apart from the controls so
// that the popup closed without "Ok" changes nothing.
class TAutoLoginExtData : public TPersistent {
public:
  // Both fields from another TAutoLoginExtData; any other source goes to
  // the base class (which throws EConvertError).
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TAutoLoginExtData"); }

  bool fTimerEnabled = false;
  qint32 fTimerTime = 0;  // seconds
};

// How a control shows its setting.
enum class TBindingKind : uint8_t {
  CheckBox,    // QCheckBox: a Boolean
  Radio,       // QAbstractButton of a radio group: a Boolean
  Text,        // QLineEdit: the text as typed
  IntegerText, // QLineEdit: an integer shown as decimal text (0 when not a number)
  ComboIndex,  // QComboBox: the item index
  Spin,        // QSpinBox: an integer, stored through the property's setter
  Country,     // QComboBox: index 0 is True (Germany), index 1 False
};

// One row of the dialog's control table: the control and the TProperties
// property it edits, by the name of its row in TProperties::Descriptor()
// (whose setter clamps where the property has one).
struct TPropertyBinding {
  QWidget* Control;
  TBindingKind Kind;
  const char* Property;
};

class TfrProperties final : public QDialog {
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
  // The marketplace rows' texts, row i = switch ID i.
  static const QStringList& MarketplaceNames();

  // The control table (valid while the dialog lives).
  const std::vector<TPropertyBinding>& Bindings() const { return FBindings; }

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

  // The auto-login popup: shown at pcmdAutoMore with fAutoLoginData's values;
  // its "Ok" copies them back and hides it.
  void pcmdAutoMoreClick();
  void sbAdvancedOkClick();
  QFrame* popAutoLoginExt() const { return FAutoPopup; }

  // The callouts beside the info buttons.
  QFrame* cpanLocationInfo() const { return FLocationInfo; }
  QFrame* cpanHotKeyInfo() const { return FHotKeyInfo; }

  // The enabling rules, one per source.
  void pchkAutoLoginChange();
  void pchkEnableHotKeysChange();
  void chkEnableAutoGeoLocationChange();
  void cboLocationCountryChange();
  void pchkUserSoundChange();
  void pchkShowNotificationsChange();
  // AUncheckAuth: a change to unchecked also unchecks pchkUseAuth (a load
  // leaves the stored authentication flag alone).
  void pchkUseProxyServerChange(bool AUncheckAuth = false);
  void pchkUseAuthChange();
  void rgCallAppChange();
  void pchkDUNChange();
  void pchkUseLogoChange();
  void pchkUseSignChange();

  // A control by its name.
  template <typename T>
  T* Ctl(const char* AName) const {
    return findChild<T*>(QLatin1String(AName));
  }

  QStackedWidget* tcMain() const { return FPages; }
  QToolBar* ntMain() const { return FToolBar; }
  QPushButton* cmdOk() const { return FOk; }
  QButtonGroup* rgCallApp() const { return FCallApps; }
  QListWidget* lbMarketplaces() const { return FMarketplaces; }
  QComboBox* pcboLanguage() const { return FLanguage; }
  // Position lookups, file pickers and lightboxes (KTV.OSX.GUI.Forms.PropertiesExtras).
  TPropertiesExtras* Extras() const { return FExtras; }

  TTranslationHandling* fTranslationHandling = nullptr;
  TPropertiesHandling* fPropertiesHandling = nullptr;
  IPluginLoader* fPlgHandling = nullptr;  // handed over, not used
  bool FIsLogin = false;
  bool FFromStart = false;
  bool FIsAnimate = false;
  TAutoLoginExtData fAutoLoginData;

public slots:
  // Escape and the window's close button: save like "Ok".
  void reject() override;
  void done(int AResult) override;

protected:
  void showEvent(QShowEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void FormCreate();
  QWidget* BuildGeneral();
  QWidget* BuildView();
  QWidget* BuildNotifications();
  QWidget* BuildTelecom();
  QWidget* BuildReporting();
  QWidget* BuildMisc();
  void BuildToolBar();
  void BuildCallouts();
  void BuildAutoLoginPopup();
  void ConnectRules();
  void RunAllRules();
  void ShowCallout(QFrame* ACallout, QWidget* AAt, bool AShow);
  void AnimateHeight(int ATarget);
  void Slide(int AFrom, int ATo);
  void LoadBinding(const TPropertyBinding& ABinding, const TProperties& AProperties);
  void StoreBinding(const TPropertyBinding& ABinding, TProperties& AProperties) const;
  void Bind(QWidget* AControl, TBindingKind AKind, const char* AProperty);
  static QStringList LanguageNames();

  std::vector<TPropertyBinding> FBindings;
  QToolBar* FToolBar = nullptr;
  QActionGroup* FPageActions = nullptr;
  QStackedWidget* FPages = nullptr;
  QPushButton* FOk = nullptr;
  QButtonGroup* FCallApps = nullptr;
  QButtonGroup* FSounds = nullptr;
  QListWidget* FMarketplaces = nullptr;
  QComboBox* FLanguage = nullptr;
  QFrame* FAutoPopup = nullptr;
  QFrame* FLocationInfo = nullptr;
  QFrame* FHotKeyInfo = nullptr;
  QPointer<QVariantAnimation> FHeightAnimation;
  int FHeightTarget = DesignHeight;
  bool FSaved = false;
  bool FShownOnce = false;
  TNotifyPairingGroup* FNotifyPairing = nullptr;
  TPropertiesExtras* FExtras = nullptr;
};
