/*
 * Shows the program's settings on six pages and writes them back when the dialog ends. FormCreate
 * builds the controls in code and resolves the BindingRows table into FBindings; other code finds
 * controls by name through Ctl. The first showing loads the settings with GetProperties, which
 * runs LoadBinding over the table and then the enabling rules. Closing the dialog always leads to
 * done, which calls SaveProperties once. GCurrent keeps a second dialog from opening. The settings
 * and translation handlers must be set between construction and the first showing, as both openers
 * do.
 */
#include "KTV.OSX.GUI.Forms.Properties.h"

#include "CodeSiteLogging.h"
#include "KTV.Data.Properties.h"
#include "KTV.GUI.Fonts.h"
#include "KTV.GUI.FormStates.h"
#include "KTV.GUI.NotifyPairing.h"
#include "KTV.GUI.Popups.h"
#include "KTV.GUI.Translation.h"
#include "KTV.OSX.GUI.Forms.KTVRemoteDial.h"
#include "KTV.OSX.GUI.Forms.Login.h"
#include "KTV.OSX.GUI.Forms.PropertiesExtras.h"
#include "KTV.Utils.Misc.h"
#include "uDMMain.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

// ---------------------------------------------------------------------------
// TAutoLoginExtData

void TAutoLoginExtData::Assign(TPersistent* Source) {
  // Copies from an object of the same type. Any other source, null included, fails the cast and is
  // left to the base class.
  if (auto* S = dynamic_cast<TAutoLoginExtData*>(Source)) {
    fTimerEnabled = S->fTimerEnabled;
    fTimerTime = S->fTimerTime;
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------
// TfrProperties

namespace {

// The open settings dialog or null. Both openers set it and raise this dialog instead of creating
// a second one; the finished handlers and the destructor clear it.
TfrProperties* GCurrent = nullptr;
// Length in milliseconds of both the page slide and the height change; zero switches the two
// animations off.
int GAnimationMs = 300;
// Called by GenerateNotifyQRCode ahead of the pairing group; empty unless SetNotifyQRCodeHook has
// filled it.
std::function<void(TfrProperties&)> GNotifyQRCodeHook;

// Dialog height for each page, indexed by page number. The order must stay that of the pages added
// in FormCreate and of the items in BuildToolBar.
const int PageHeights[TfrProperties::PageCount] = {446, 405, 392, 526, 446, 386};

// The call-application flags in the order of the radio items of rgCallApp.
bool TProperties::*const CallAppFlags[] = {
    &TProperties::UseDefaultCallApp, &TProperties::UseSkype,     &TProperties::UseFrizzix,
    &TProperties::UseKTVRemoteDial,  &TProperties::UseTelephone, &TProperties::UseIndividual,
    &TProperties::UseFaceTime,
};
// The button ids 0 to 6 in FCallApps index CallAppFlags directly, so a new radio item needs its
// flag at the same position in the table.
constexpr int CallAppCount = int(std::size(CallAppFlags));
// Position of UseIndividual in CallAppFlags and of its radio item. rgCallAppChange enables the
// program path by this number, so it must move together with them.
const int CallAppIndividual = 5;

// Every flag that picks a call application, the retired ones included: a
// save clears them all before it sets the chosen one.
bool TProperties::*const AllCallAppFlags[] = {
    &TProperties::UseDefaultCallApp, &TProperties::UsePhoner,        &TProperties::UseSkype,
    &TProperties::UseCallTo,         &TProperties::UseIndividual,    &TProperties::UseKTVRemoteDial,
    &TProperties::UseFrizzix,        &TProperties::UseTelephone,     &TProperties::UseFaceTime,
    &TProperties::UseXLite,
};

// The control table by control name; resolved to the controls once they exist.
struct TBindingRow {
  // Object name of the control; FormCreate asserts that a control with this name exists.
  const char* Control;
  // Decides which widget class LoadBinding and StoreBinding cast to. The cast is static, so a kind
  // that does not fit the control is undefined behaviour and not an error message.
  TBindingKind Kind;
  // Name under which TProperties::FindDescriptor knows the setting. FormCreate asserts that it is
  // known; where asserts are off, an unknown one is skipped on loading and saving.
  const char* Property;
};

// The settings that map directly onto one control. Language, call application with its path,
// marketplaces and the auto-login timer are missing on purpose, because GetProperties and
// SaveProperties convert them by hand. A new simple setting needs a row here and a control of that
// name, and no other code for loading or saving.
const TBindingRow BindingRows[] = {
    // General
    {"pchkAutoLogin", TBindingKind::CheckBox, "AutoLogin"},
    {"pchkWinStart", TBindingKind::CheckBox, "StartWithWindows"},
    {"pchkEnableDupFilter", TBindingKind::CheckBox, "EnableDuplicateFilter"},
    {"pchkEnableHotKeys", TBindingKind::CheckBox, "EnableHotKeys"},
    {"cboLocationCountry", TBindingKind::Country, "UserIsInDE"},
    {"txtLocationPLZ", TBindingKind::Text, "UserZIP"},
    {"txtLocationLat", TBindingKind::Text, "UserSLat"},
    {"txtLocationLon", TBindingKind::Text, "UserSLon"},
    {"chkEnableAutoGeoLocation", TBindingKind::CheckBox, "EnableAutomaticGeolocation"},
    // Appearance
    {"pcboCarsDefaultView", TBindingKind::ComboIndex, "CarsDefaultView"},
    {"pcboParkingDefaultView", TBindingKind::ComboIndex, "ParkingDefaultView"},
    {"pchkDefaultSound", TBindingKind::Radio, "UseDefaultSound"},
    {"pchkUserSound", TBindingKind::Radio, "UseUserSound"},
    {"peUserSoundFile", TBindingKind::Text, "UserSoundFile"},
    {"pcboSoundMode", TBindingKind::ComboIndex, "SoundMode"},
    {"pchkVehicleCounter", TBindingKind::CheckBox, "ShowVehicleCounter"},
    {"pchkAutoLoadPictures", TBindingKind::CheckBox, "AutoloadPictures"},
    {"pchkUseCachedBrowserView", TBindingKind::CheckBox, "UseCachedBrowserView"},
    // Notifications
    {"txtMailNotificationReciever", TBindingKind::Text, "MailNotifyReciever"},
    {"cboMailNotificationInterval", TBindingKind::ComboIndex, "MailNotifyInterval"},
    {"pchkShowNotifications", TBindingKind::CheckBox, "ShowNotifications"},
    {"pchkShowDetailPageOnNotifyClick", TBindingKind::CheckBox, "ShowDetailPageOnNotifyClick"},
    {"pchkDontShowDuringVisible", TBindingKind::CheckBox, "DontShowDuringVisible"},
    // Telephony & Internet
    {"pchkUseProxyServer", TBindingKind::CheckBox, "UseProxyServer"},
    {"peProxyServer", TBindingKind::Text, "ProxyServer"},
    {"peProxyPort", TBindingKind::IntegerText, "ProxyPort"},
    {"pchkUseAuth", TBindingKind::CheckBox, "UseProxyAuth"},
    {"peProxyUserName", TBindingKind::Text, "ProxyUsername"},
    {"peProxyPassword", TBindingKind::Text, "ProxyPassword"},
    {"pcboCallSel", TBindingKind::ComboIndex, "NumberSel"},
    {"pchkUseLandCode", TBindingKind::CheckBox, "UseLandCode"},
    {"pchkDUN", TBindingKind::CheckBox, "UseDUN"},
    {"peDUN", TBindingKind::Text, "DUN"},
    // Report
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
    // Advanced
    {"pseMaxCars", TBindingKind::Spin, "MaxCars"},
    {"pseMaxParking", TBindingKind::Spin, "MaxCarsParking"},
    {"pcboCarViewAge", TBindingKind::ComboIndex, "CarViewAge"},
    {"chkEnableTopOffers", TBindingKind::CheckBox, "EnableTOPOffers"},
    {"pseMaxThreadsPKW", TBindingKind::Spin, "MaxThreadsPKW"},
    {"pseMaxThreadsElse", TBindingKind::Spin, "MaxThreadsOther"},
    {"pseMaxThreadsBG", TBindingKind::Spin, "MaxThreadsBG"},
    {"pseMaxCacheVehicles", TBindingKind::Spin, "MaxCachedVehicles"},
    {"chkEnableIPv6", TBindingKind::CheckBox, "EnableIPv6"},
    {"chkUseAlphabeticalSorting", TBindingKind::CheckBox, "EnableAlphabeticalModelSort"},
    {"chkEnableMetal2API", TBindingKind::CheckBox, "EnableMetal2API"},
    {"cboMetal2Mode", TBindingKind::ComboIndex, "Metal2Mode"},
};

// The one arg call replaces both places of %1 with the frame's name. The name is needed in the
// selector because QLabel derives from QFrame: a plain QFrame rule would draw the border around
// the text label too.
const QString CalloutStyle = QStringLiteral(
    "QFrame#%1 { background: #FFFBE6; border: 1px solid #D9B44A; border-radius: 6px; }"
    "QFrame#%1 QLabel { color: #2B2B2B; background: transparent; }");

// Returns the widget with its own type, so creating, naming and storing fit in one expression. The
// names are more than labels: Ctl, the binding table, the event filter and the style sheets find
// controls by them.
template <typename T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QLatin1String(AName));
  return AWidget;
}

QCheckBox* Check(const char* AName, const QString& AText, QWidget* AParent) {
  return Named(new QCheckBox(AText, AParent), AName);
}

QLineEdit* Edit(const char* AName, QWidget* AParent, const QString& APrompt = {}) {
  auto* E = Named(new QLineEdit(AParent), AName);
  E->setPlaceholderText(APrompt);
  return E;
}

QComboBox* Combo(const char* AName, const QStringList& AItems, QWidget* AParent) {
  auto* C = Named(new QComboBox(AParent), AName);
  C->addItems(AItems);
  return C;
}

QSpinBox* Spin(const char* AName, int AMin, int AMax, int AValue, QWidget* AParent) {
  auto* S = Named(new QSpinBox(AParent), AName);
  // The range has to come before the value, since a spin box clamps a value to the range in force.
  // Under the default range of 0 to 99, the 600 for pseMaxCars would become 99.
  S->setRange(AMin, AMax);
  S->setValue(AValue);
  S->setMinimumWidth(80);
  return S;
}

QLabel* Label(const QString& AText, QWidget* AParent, const char* AName = nullptr) {
  auto* L = new QLabel(AText, AParent);
  // Null leaves the label unnamed, which is enough for captions that no rule or style sheet has to
  // find.
  if (AName) L->setObjectName(QLatin1String(AName));
  return L;
}

QToolButton* Button(const char* AName, const QString& AText, QWidget* AParent, const QString& AHint = {}) {
  auto* B = Named(new QToolButton(AParent), AName);
  B->setText(AText);
  B->setToolTip(AHint);
  return B;
}

QGroupBox* Group(const QString& ATitle, QWidget* AParent, const char* AName = nullptr) {
  auto* G = new QGroupBox(ATitle, AParent);
  if (AName) G->setObjectName(QLatin1String(AName));
  return G;
}

// A page: a vertical stack of groups with a stretch below.
QVBoxLayout* PageLayout(QWidget* APage) {
  auto* L = new QVBoxLayout(APage);
  L->setContentsMargins(14, 8, 14, 8);
  L->setSpacing(6);
  return L;
}

QGridLayout* GroupGrid(QGroupBox* AGroup) {
  auto* G = new QGridLayout(AGroup);
  G->setContentsMargins(10, 6, 10, 6);
  G->setHorizontalSpacing(10);
  G->setVerticalSpacing(4);
  return G;
}

QVBoxLayout* GroupColumn(QGroupBox* AGroup) {
  auto* V = new QVBoxLayout(AGroup);
  V->setContentsMargins(10, 6, 10, 6);
  V->setSpacing(4);
  return V;
}

// A note in small italics.
QLabel* Note(const QString& AText, QWidget* AParent, const char* AName) {
  QLabel* L = Label(AText, AParent, AName);
  L->setWordWrap(true);
  L->setFont(TKTVFonts::Font(11, false, true));
  return L;
}

// A file that does not load as a picture clears the preview. Otherwise the picture is fitted into
// the label with its proportions kept: in a label of 72 by 44, a logo of 720 by 220 is shown as 72
// by 22.
void ShowImage(QLabel* AImage, const QString& AFile) {
  const QPixmap Picture(AFile);
  if (Picture.isNull()) AImage->clear();
  else AImage->setPixmap(Picture.scaled(AImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The counterpart of LanguageNames, which cuts the ending off the files in the same folder. A
// language is therefore identified by its file name, and renaming a file changes the name that the
// settings refer to.
QString LanguageFile(const QString& ALanguage) {
  return TMiscUtils::GetResourcesDir(QStringLiteral("lang")) + ALanguage + QStringLiteral(".lng");
}

}  // namespace

TfrProperties::TfrProperties(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frProperties"));
  // The controls must exist before the extras are given the dialog. The handlers for settings and
  // translation are still unset here, so nothing may be loaded yet; that waits for the first
  // showing.
  FormCreate();
  FExtras = new TPropertiesExtras(*this);
}

TfrProperties::~TfrProperties() {
  // Lightboxes closed, position timer stopped, sensors off while the
  // controls still exist.
  delete FExtras;
  // Stopped while the dialog is still whole, because the animation's valueChanged handler resizes
  // it.
  if (FHeightAnimation) FHeightAnimation->stop();
  // The comparison matters: a dialog freed through deleteLater can be destroyed after the next one
  // has opened, and must not clear that one's entry.
  if (GCurrent == this) GCurrent = nullptr;
}

// Negative lengths count as zero. The value is shared, so a dialog that is already open follows it
// from its next page change.
void TfrProperties::SetAnimationLength(int AMs) {
  GAnimationMs = std::max(0, AMs);
}

int TfrProperties::AnimationLength() {
  return GAnimationMs;
}

int TfrProperties::PageHeight(int APage) {
  // A number outside the pages gives 550 instead of reading past the table; SelectPage turns such
  // numbers away before it asks.
  return (APage >= 0 && APage < PageCount) ? PageHeights[APage] : 550;
}

// The position in this list is the marketplace's ID: GetProperties compares the stored ID with the
// row, and SaveProperties stores the row as the ID. AutoScout24 in row 1 is ID 1. Inserting or
// reordering names would attach stored choices to other marketplaces, so new names belong at the
// end.
const QStringList& TfrProperties::MarketplaceNames() {
  static const QStringList Names{
      QStringLiteral("mobile.de"),         QStringLiteral("AutoScout24"),
      QStringLiteral("Autobild"),          QStringLiteral("WebMobil24"),
      QStringLiteral("Fahrzeugverwaltung"), QStringLiteral("Quoka"),
      QStringLiteral("eBay"),              QStringLiteral("Auto.de"),
      QStringLiteral("eBay Kleinanzeigen"), QStringLiteral("Markt.de"),
      QStringLiteral("Kalaydo"),           QStringLiteral("TruckScout24"),
      QStringLiteral("willhaben (Österreich)"), QStringLiteral("Gebrauchtwagen (Österreich)"),
  };
  return Names;
}

TfrProperties* TfrProperties::Current() {
  return GCurrent;
}

// ---------------------------------------------------------------------------
// Creation

void TfrProperties::FormCreate() {
  setWindowTitle(QStringLiteral("Varnok Zuro - Einstellungen"));
  resize(DesignWidth, DesignHeight);
  // Minimum and maximum get the same width, so only the height is left to change, between
  // MinHeight and MaxHeight.
  TFormStates::SetMinSize(*this, DesignWidth, MinHeight);
  TFormStates::SetMaxSize(*this, DesignWidth, MaxHeight);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(0, 0, 0, 0);
  Root->setSpacing(0);
  BuildToolBar();
  Root->addWidget(FToolBar);
  auto* Line = new QFrame(this);
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);
  Root->addWidget(Line);

  // The position in the stack is the page number used by SelectPage, PageHeights and the toolbar
  // actions, so the pages must be added in just this order.
  FPages = Named(new QStackedWidget(this), "tcMain");
  FPages->addWidget(BuildGeneral());
  FPages->addWidget(BuildView());
  FPages->addWidget(BuildNotifications());
  FPages->addWidget(BuildTelecom());
  FPages->addWidget(BuildReporting());
  FPages->addWidget(BuildMisc());
  Root->addWidget(FPages, 1);
  // Callouts and popup come after the pages because they look up buttons there by name:
  // cmdLocationInfo, sbHotKeyInfo and pcmdAutoMore.
  BuildCallouts();
  BuildAutoLoginPopup();

  // Resolves the table to control pointers once, after the controls have been built. In a build
  // with asserts a mistyped control or setting name stops here, before any value can be lost.
  for (const TBindingRow& Row : BindingRows) {
    QWidget* Control = Ctl<QWidget>(Row.Control);
    Q_ASSERT_X(Control, "TfrProperties", Row.Control);
    Q_ASSERT_X(TProperties::FindDescriptor(QLatin1String(Row.Property)), "TfrProperties", Row.Property);
    Bind(Control, Row.Kind, Row.Property);
  }
  // Connected before the starting values are set, so those changes already run their rules.
  // RunAllRules at the end covers the controls whose value did not change and which therefore sent
  // no signal.
  ConnectRules();
  FNotifyPairing = new TNotifyPairingGroup(*this);

  // The first page, the design's values.
  FPages->setCurrentIndex(tiGeneral);
  // Marks the first page in the toolbar. setChecked does not emit triggered, so SelectPage does
  // not run and no animation starts.
  FPageActions->actions().at(tiGeneral)->setChecked(true);
  // Entry 3 is the interval of 10 minutes; it stands until GetProperties puts the stored index in
  // its place.
  Ctl<QComboBox>("cboMailNotificationInterval")->setCurrentIndex(3);
  resize(DesignWidth, DesignHeight);
  FIsLogin = false;
  FFromStart = false;
  FIsAnimate = false;

  // Without a notification centre nothing would show a notification: the
  // stored choice is shown but cannot be changed.
  TDMMain* DM = DMMain();
  if (!DM || !DM->NotificationCenter()) Ctl<QCheckBox>("pchkShowNotifications")->setEnabled(false);

  // The proxy comes from the system's settings; the stored flag always
  // reads False.
  auto* UseProxy = Ctl<QCheckBox>("pchkUseProxyServer");
  UseProxy->setChecked(false);
  // With the box off and disabled, the rules keep host, port, authentication, user name and
  // password disabled as well.
  UseProxy->setEnabled(false);
  Ctl<QWidget>("panProxyInfo")->setVisible(true);
  RunAllRules();
}

void TfrProperties::BuildToolBar() {
  FToolBar = Named(new QToolBar(this), "ntMain");
  FToolBar->setMovable(false);
  FToolBar->setFloatable(false);
  FToolBar->setIconSize(QSize(32, 32));
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  FToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  // Exclusive, so checking one page's action unchecks the previous one. SelectPage takes actions
  // from this group by page number, which makes the order of adding them significant.
  FPageActions = new QActionGroup(this);
  FPageActions->setExclusive(true);
  const struct {
    const char* Name;
    const char* Text;
    const char* Icon;
  } Items[] = {
      {"tbiGeneral", "Allgemein", "vnkgeneral.png"},
      {"tbiView", "Darstellung", "vnkview.png"},
      {"tbiNotifications", "Benachrichtigungen", "vnknotify.png"},
      {"tbiTelecommunication", "Telefonie & Internet", "vnknetwork.png"},
      {"tbiReporting", "Reporting", "vnkreporting.png"},
      {"tbiMisc", "Erweitert", "vnkadvanced.png"},
  };
  const QString Dir = TMiscUtils::GetResourcesDir();
  for (int I = 0; I < PageCount; ++I) {
    auto* Action = new QAction(QIcon(Dir + QLatin1String(Items[I].Icon)), QString::fromUtf8(Items[I].Text), this);
    Action->setObjectName(QLatin1String(Items[I].Name));
    Action->setCheckable(true);
    // "&" would be taken as a mnemonic marker.
    Action->setIconText(QString::fromUtf8(Items[I].Text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    FPageActions->addAction(Action);
    FToolBar->addAction(Action);
    connect(Action, &QAction::triggered, this, [this, I] { SelectPage(I); });
  }
  // Takes up the free width and thereby pushes the Ok button to the right end of the toolbar.
  auto* Spacer = new QWidget(FToolBar);
  Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  FToolBar->addWidget(Spacer);
  FOk = Named(new QPushButton(QStringLiteral("Ok"), FToolBar), "cmdOk");
  // A push button in a dialog is an automatic default button unless told otherwise, and Enter in a
  // line edit could then press it and close the dialog.
  FOk->setAutoDefault(false);
  FOk->setMinimumWidth(64);
  FToolBar->addWidget(FOk);
  // accept ends in done, where the settings are saved; the button needs no saving code of its own.
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
}

QWidget* TfrProperties::BuildGeneral() {
  auto* Page = Named(new QWidget(this), "tiGeneral");
  QVBoxLayout* L = PageLayout(Page);

  QGroupBox* Start = Group(QStringLiteral("Programmstart und Bedienung"), Page);
  QGridLayout* G = GroupGrid(Start);
  auto* AutoRow = new QHBoxLayout;
  AutoRow->setSpacing(6);
  AutoRow->addWidget(Check("pchkAutoLogin", QStringLiteral("Automatisch anmelden"), Start));
  auto* More = Named(new QPushButton(QStringLiteral("Erweitert"), Start), "pcmdAutoMore");
  More->setAutoDefault(false);
  AutoRow->addWidget(More);
  AutoRow->addStretch();
  G->addLayout(AutoRow, 0, 0);
  G->addWidget(Check("pchkWinStart", QStringLiteral("Automatisch Starten"), Start), 1, 0);
  G->addWidget(Check("pchkEnableDupFilter", QStringLiteral("Duplikatsfilter aktivieren"), Start), 0, 1);
  auto* HotRow = new QHBoxLayout;
  HotRow->setSpacing(6);
  HotRow->addWidget(Check("pchkEnableHotKeys", QStringLiteral("HotKeys aktivieren"), Start));
  // Has no click handler here: the event filter installed in BuildCallouts shows its explanation
  // on hovering or pressing.
  HotRow->addWidget(Button("sbHotKeyInfo", QStringLiteral("i"), Start));
  HotRow->addStretch();
  G->addLayout(HotRow, 1, 1);
  L->addWidget(Start);

  QGroupBox* Location = Group(QStringLiteral("Standort"), Page, "grpLocation");
  G = GroupGrid(Location);
  G->addWidget(Label(QStringLiteral("Land:"), Location), 0, 0);
  G->addWidget(Combo("cboLocationCountry", {QStringLiteral("Deutschland"), QStringLiteral("Anderes Land")}, Location),
               0, 1);
  auto* Select1 = Named(new QWidget(Location), "pLocationSelect1");
  auto* S1 = new QHBoxLayout(Select1);
  S1->setContentsMargins(0, 0, 0, 0);
  S1->addWidget(Label(QStringLiteral("Ihre Postleitzahl:"), Select1));
  QLineEdit* Zip = Edit("txtLocationPLZ", Select1);
  Zip->setMaximumWidth(90);
  S1->addWidget(Zip);
  S1->addWidget(Button("sbGetLocation", QStringLiteral("Ermitteln"), Select1,
                       QStringLiteral("Aktuellen Standort automatisch ermitteln")));
  S1->addStretch();
  auto* Select2 = Named(new QWidget(Location), "pLocationSelect2");
  auto* S2 = new QHBoxLayout(Select2);
  S2->setContentsMargins(0, 0, 0, 0);
  S2->addWidget(Label(QStringLiteral("Breite:"), Select2));
  QLineEdit* Lat = Edit("txtLocationLat", Select2);
  // The user cannot type coordinates, but code can still set the text, and the binding loads and
  // stores it like that of other fields.
  Lat->setReadOnly(true);
  Lat->setMaximumWidth(90);
  S2->addWidget(Lat);
  S2->addWidget(Label(QStringLiteral("Länge:"), Select2));
  QLineEdit* Lon = Edit("txtLocationLon", Select2);
  Lon->setReadOnly(true);
  Lon->setMaximumWidth(90);
  S2->addWidget(Lon);
  S2->addWidget(Button("cmdLocationGetLatLon", QStringLiteral("Koordinaten ermitteln"), Select2,
                       QStringLiteral("Ihre Standort Koordinaten ermitteln")));
  S2->addStretch();
  // Both panels share one grid cell. cboLocationCountryChange shows one and hides the other, so
  // the row does not change its layout when the country changes.
  G->addWidget(Select1, 0, 2);
  G->addWidget(Select2, 0, 2);
  auto* GeoRow = new QHBoxLayout;
  GeoRow->setSpacing(6);
  GeoRow->addWidget(
      Check("chkEnableAutoGeoLocation", QStringLiteral("Standort fortlaufend automatisch ermitteln"), Location));
  GeoRow->addWidget(Button("cmdLocationInfo", QStringLiteral("i"), Location));
  GeoRow->addStretch();
  G->addLayout(GeoRow, 1, 0, 1, 3);
  G->setColumnStretch(2, 1);
  L->addWidget(Location);

  QGroupBox* Markets = Group(QStringLiteral("Marktplätze"), Page, "grpMarketplaces");
  QVBoxLayout* M = GroupColumn(Markets);
  FMarketplaces = Named(new QListWidget(Markets), "lbMarketplaces");
  FMarketplaces->setFlow(QListView::LeftToRight);
  FMarketplaces->setWrapping(true);
  FMarketplaces->setResizeMode(QListView::Adjust);
  // Only the check boxes carry meaning here, so selection and keyboard focus are off; ticking
  // still works because the items are user checkable.
  FMarketplaces->setSelectionMode(QAbstractItemView::NoSelection);
  FMarketplaces->setFocusPolicy(Qt::NoFocus);
  FMarketplaces->setFrameShape(QFrame::NoFrame);
  FMarketplaces->setGridSize(QSize(194, 22));
  // Five lines of 22 pixels and 4 more make 114. With three names to a line the 14 names need five
  // lines. Both scroll bars are off, so a longer list needs more height here or its last names
  // cannot be reached.
  FMarketplaces->setFixedHeight(5 * 22 + 4);
  FMarketplaces->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMarketplaces->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const QString& Name : MarketplaceNames()) {
    auto* Item = new QListWidgetItem(Name, FMarketplaces);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Unchecked);
  }
  M->addWidget(FMarketplaces);
  M->addWidget(Note(QStringLiteral("Achtung: Änderungen werden erst nach einem Neustart von Varnok aktiv."), Markets,
                    "lblMarketplacesNote"));
  L->addWidget(Markets);
  L->addStretch();
  return Page;
}

QWidget* TfrProperties::BuildView() {
  auto* Page = Named(new QWidget(this), "tiViewSettings");
  QVBoxLayout* L = PageLayout(Page);

  QGroupBox* Look = Group(QStringLiteral("Darstellung"), Page);
  QGridLayout* G = GroupGrid(Look);
  G->addWidget(Label(QStringLiteral("Sprache:"), Look), 0, 0);
  // Left empty here; GetProperties fills it with the language files found in the resources.
  FLanguage = Named(new QComboBox(Look), "pcboLanguage");
  G->addWidget(FLanguage, 0, 1);
  // Both boxes are stored by index, so the order of these entries is part of the saved settings: a
  // new view goes at the end.
  const QStringList Views{QStringLiteral("Varnok"), QStringLiteral("Tabelle")};
  G->addWidget(Label(QStringLiteral("Standardansicht Fahrzeuge:"), Look), 1, 0);
  QComboBox* Cars = Combo("pcboCarsDefaultView", Views, Look);
  Cars->setCurrentIndex(0);
  G->addWidget(Cars, 1, 1);
  G->addWidget(Label(QStringLiteral("Standardansicht Parkplatz:"), Look), 2, 0);
  QComboBox* Parking = Combo("pcboParkingDefaultView", Views, Look);
  Parking->setCurrentIndex(0);
  G->addWidget(Parking, 2, 1);
  G->setColumnStretch(2, 1);
  L->addWidget(Look);

  QGroupBox* Sound = Group(QStringLiteral("Benachrichtigungston"), Page);
  G = GroupGrid(Sound);
  // Makes the two sound buttons exclusive. LoadBinding reaches this group through the button and
  // lifts the rule for a moment while it sets the stored flags.
  FSounds = new QButtonGroup(this);
  FSounds->setObjectName(QStringLiteral("SoundFile"));
  auto* Default = Named(new QRadioButton(QStringLiteral("Standard"), Sound), "pchkDefaultSound");
  auto* User = Named(new QRadioButton(QStringLiteral("Benutzerdefiniert"), Sound), "pchkUserSound");
  FSounds->addButton(Default, 0);
  FSounds->addButton(User, 1);
  G->addWidget(Default, 0, 0);
  auto* UserRow = new QHBoxLayout;
  UserRow->setSpacing(6);
  UserRow->addWidget(User);
  QLineEdit* File = Edit("peUserSoundFile", Sound);
  File->setReadOnly(true);
  // Not shown, yet still bound: the field carries the sound file's name from loading to saving.
  File->setVisible(false);
  UserRow->addWidget(File);
  UserRow->addWidget(Button("cmdUserSoundFile", QStringLiteral("Auswählen …"), Sound));
  UserRow->addStretch();
  G->addLayout(UserRow, 0, 1);
  G->addWidget(Label(QStringLiteral("Ton abspielen:"), Sound), 1, 0);
  G->addWidget(Combo("pcboSoundMode",
                     {QStringLiteral("Immer"), QStringLiteral("Nur Fahrzeuge"), QStringLiteral("Nur Parkplatz")}, Sound),
               1, 1, Qt::AlignLeft);
  G->setColumnStretch(1, 1);
  L->addWidget(Sound);

  QGroupBox* Lists = Group(QStringLiteral("Listen und Browser"), Page);
  QVBoxLayout* V = GroupColumn(Lists);
  V->addWidget(Check("pchkVehicleCounter", QStringLiteral("Fahrzeug Zähler anzeigen"), Lists));
  V->addWidget(Check("pchkAutoLoadPictures", QStringLiteral("Fahrzeugbilder automatisch laden"), Lists));
  V->addWidget(Check("pchkUseCachedBrowserView", QStringLiteral("Gecachte Browseransicht bevorzugen"), Lists));
  L->addWidget(Lists);
  L->addStretch();
  return Page;
}

QWidget* TfrProperties::BuildNotifications() {
  auto* Page = Named(new QWidget(this), "tiNotifications");
  QVBoxLayout* L = PageLayout(Page);

  auto* Top = new QHBoxLayout;
  Top->setSpacing(8);
  QGroupBox* Mail = Group(QStringLiteral("E-Mail Benachrichtigung"), Page);
  QVBoxLayout* MV = GroupColumn(Mail);
  MV->addWidget(Edit("txtMailNotificationReciever", Mail, QStringLiteral("Ihre E-Mail Adresse")));
  // The index is what gets stored, so entries may be added at the end but not moved. The starting
  // entry set in FormCreate also counts on this order.
  MV->addWidget(Combo("cboMailNotificationInterval",
                      {QStringLiteral("Alle 60 Minuten"), QStringLiteral("Alle 30 Minuten"),
                       QStringLiteral("Alle 15 Minuten"), QStringLiteral("Alle 10 Minuten"),
                       QStringLiteral("Alle 5 Minuten"), QStringLiteral("Alle 3 Minuten"),
                       QStringLiteral("Automatisch")},
                      Mail));
  MV->addStretch();
  Top->addWidget(Mail, 2);

  QGroupBox* Desktop = Group(QStringLiteral("Desktop Benachrichtigungen"), Page);
  QVBoxLayout* DV = GroupColumn(Desktop);
  QCheckBox* Show = Check("pchkShowNotifications", QStringLiteral("Benachrichtigungen anzeigen"), Desktop);
  Show->setToolTip(QStringLiteral("Desktop Benachrichtigungen aktivieren"));
  DV->addWidget(Show);
  QCheckBox* Detail = Check("pchkShowDetailPageOnNotifyClick", QStringLiteral("Detailseite bei Klick öffnen"), Desktop);
  Detail->setToolTip(QStringLiteral("Öffnet bei einem Anruf die Fahrzeug Inserats-Internetseite im Standard Browser"));
  DV->addWidget(Detail);
  QCheckBox* Visible = Check("pchkDontShowDuringVisible",
                             QStringLiteral("Benachrichtigungen bei geöffneter Anwendung nicht anzeigen"), Desktop);
  Visible->setToolTip(QStringLiteral(
      "Zeigt Desktop Benachrichtungen nur an, wenn die Anwendung minimiert oder nicht sichtbar ist"));
  DV->addWidget(Visible);
  Top->addWidget(Desktop, 3);
  L->addLayout(Top);

  QGroupBox* Notify = Group(QStringLiteral("Varnok Notify"), Page, "grpKTVNotify");
  auto* NG = new QGridLayout(Notify);
  NG->setContentsMargins(10, 6, 10, 6);
  NG->setHorizontalSpacing(10);
  NG->setVerticalSpacing(4);
  auto* IdRow = new QHBoxLayout;
  IdRow->setSpacing(12);
  // Holds only its caption for now; GetProperties replaces the text with caption and ID. The mouse
  // selection set below lets the user copy the ID.
  QLabel* Id = Label(QStringLiteral("<b>Unique-ID:</b> "), Notify, "httxtUniqueID");
  Id->setTextFormat(Qt::RichText);
  Id->setTextInteractionFlags(Qt::TextSelectableByMouse);
  IdRow->addWidget(Id);
  auto* Reset = Named(new QPushButton(QStringLiteral("Zurücksetzen"), Notify), "SpeedButton1");
  Reset->setAutoDefault(false);
  IdRow->addWidget(Reset);
  IdRow->addStretch();
  NG->addLayout(IdRow, 0, 0, 1, 3);
  QLabel* Scan = Label(QString(), Notify, "imgScan");
  Scan->setFixedSize(110, 110);
  Scan->setStyleSheet(QStringLiteral("QLabel#imgScan { background: #FFFFFF; border: 1px solid #B0B0B0; }"));
  NG->addWidget(Scan, 1, 0, Qt::AlignTop);
  QLabel* Steps = Label(QStringLiteral("Um ein Gerät mit<br>Varnok zu koppeln,<br>starten Sie die<br><b>Varnok "
                                       "Notify</b> App auf<br>dem jeweiligen<br>Gerät und folgen <br>Sie den "
                                       "Anweisungen."),
                        Notify, "lblNotifySteps");
  Steps->setTextFormat(Qt::RichText);
  Steps->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  NG->addWidget(Steps, 1, 1);
  QGroupBox* Devices = Group(QStringLiteral("Verknüpfte Geräte"), Notify, "grpKTVNotifyDevices");
  auto* DevL = new QVBoxLayout(Devices);
  DevL->setContentsMargins(6, 4, 6, 4);
  auto* List = Named(new QListWidget(Devices), "lbKTVNotifyDevices");
  List->setFixedHeight(90);
  DevL->addWidget(List);
  NG->addWidget(Devices, 1, 2);
  NG->setColumnStretch(2, 1);
  // Usable only once the dialog knows it was not opened before sign-in.
  Notify->setEnabled(false);
  L->addWidget(Notify);
  L->addStretch();
  return Page;
}

QWidget* TfrProperties::BuildTelecom() {
  auto* Page = Named(new QWidget(this), "tiTelecommunication");
  QVBoxLayout* L = PageLayout(Page);

  QGroupBox* Proxy = Group(QStringLiteral("Internet"), Page);
  QGridLayout* G = GroupGrid(Proxy);
  G->addWidget(Check("pchkUseProxyServer", QStringLiteral("Proxy-Server verwenden"), Proxy), 0, 0, 1, 4);
  QLabel* Info = Note(QStringLiteral("Proxy Einstellungen sind deaktiviert. Bitte verwenden Sie die "
                                      "System-Einstellungen Ihres Rechners um die Verwendung eines "
                                      "Proxy-Servers zu konfigurieren."),
                      Proxy, "panProxyInfo");
  G->addWidget(Info, 1, 0, 1, 4);
  G->addWidget(Label(QStringLiteral("Host:"), Proxy, "lblProxyServer"), 2, 0);
  G->addWidget(Edit("peProxyServer", Proxy), 2, 1);
  G->addWidget(Label(QStringLiteral("Port:"), Proxy, "lblProxyPort"), 2, 2);
  QLineEdit* Port = Edit("peProxyPort", Proxy);
  Port->setMaximumWidth(70);
  G->addWidget(Port, 2, 3);
  G->addWidget(Check("pchkUseAuth", QStringLiteral("Authentifizierung verwenden"), Proxy), 3, 0, 1, 4);
  G->addWidget(Label(QStringLiteral("Benutzername:"), Proxy, "lblProxyUserName"), 4, 0);
  G->addWidget(Edit("peProxyUserName", Proxy), 4, 1);
  G->addWidget(Label(QStringLiteral("Passwort:"), Proxy, "lblProxyPassword"), 4, 2);
  QLineEdit* Password = Edit("peProxyPassword", Proxy);
  // Changes the display alone: text() still gives the characters typed, so the field can be bound
  // as ordinary text.
  Password->setEchoMode(QLineEdit::Password);
  Password->setMaximumWidth(150);
  G->addWidget(Password, 4, 3);
  G->setColumnStretch(1, 1);
  L->addWidget(Proxy);

  QGroupBox* Calls = Group(QStringLiteral("Telefonie"), Page, "rgCallApp");
  G = GroupGrid(Calls);
  FCallApps = new QButtonGroup(this);
  // The position in this list becomes the button id and must match CallAppFlags: Skype is 1 in
  // both, FaceTime 6.
  const QStringList Apps{QStringLiteral("Standard"),         QStringLiteral("Skype"),
                         QStringLiteral("Frizzix (FritzBox)"), QStringLiteral("Vnk Dial"),
                         QStringLiteral("Telephone (SIP)"),  QStringLiteral("Anderes"),
                         QStringLiteral("FaceTime")};
  for (int I = 0; I < Apps.size(); ++I) {
    auto* Radio = new QRadioButton(Apps.at(I), Calls);
    Radio->setObjectName(QStringLiteral("rbCallApp%1").arg(I));
    FCallApps->addButton(Radio, I);
    // Four radio buttons to a row: item 5 lands in row 1, column 1. The seven items leave row 1,
    // column 3 free, and the button for the dial settings is placed there.
    G->addWidget(Radio, I / 4, I % 4);
  }
  // The SIP application's store page has no counterpart on this system.
  QToolButton* Store = Button("cmdTelephoneApp", QStringLiteral("App Store"), Calls, QStringLiteral("Im AppStore anzeigen"));
  Store->setVisible(false);
  QToolButton* Dial = Button("cmdKTVDialSettings", QStringLiteral("Vnk Dial Einstellungen"), Calls,
                             QStringLiteral("Varnok Dial Einstellungen anzeigen"));
  Dial->setStyleSheet(QStringLiteral("QToolButton#cmdKTVDialSettings { color: #B5EE86; background: #2F5D1F; "
                                     "border-radius: 4px; padding: 2px 8px; }"
                                     "QToolButton#cmdKTVDialSettings:disabled { color: #8FA884; }"));
  G->addWidget(Dial, 1, 3, Qt::AlignLeft);
  // The handlers are read when the button is clicked and not when the page is built, because at
  // that time the opener has not set them yet.
  connect(Dial, &QToolButton::clicked, this,
          [this] { TKTVRemoteDial::Show(fTranslationHandling, fPropertiesHandling, {}, this); });
  auto* Other = new QHBoxLayout;
  Other->setSpacing(6);
  Other->addWidget(Label(QStringLiteral("Anderes Programm:"), Calls));
  // Absent from BindingRows, because GetProperties and SaveProperties treat the path together with
  // the call application flags.
  QLineEdit* Path = Edit("peElseCallApp", Calls);
  Path->setReadOnly(true);
  Path->setClearButtonEnabled(false);
  Other->addWidget(Path, 1);
  Other->addWidget(Button("sbDeleteOther", QStringLiteral("…"), Calls));
  Other->addWidget(Button("sbClearOther", QStringLiteral("Leeren"), Calls));
  G->addLayout(Other, 2, 0, 1, 4);
  L->addWidget(Calls);

  QGroupBox* Numbers = Group(QStringLiteral("Rufnummern"), Page);
  G = GroupGrid(Numbers);
  G->addWidget(Label(QStringLiteral("Bevorzugte Nummern (Direkt Anruf):"), Numbers), 0, 0);
  G->addWidget(Combo("pcboCallSel", {QStringLiteral("Festnetz"), QStringLiteral("Mobil")}, Numbers), 0, 1);
  G->addWidget(Check("pchkUseLandCode", QStringLiteral("Ländervorwahl benutzen (+49)"), Numbers), 1, 0);
  auto* DunRow = new QHBoxLayout;
  DunRow->setSpacing(6);
  DunRow->addWidget(Check("pchkDUN", QStringLiteral("Amtskennzahl"), Numbers));
  QLineEdit* Dun = Edit("peDUN", Numbers, QStringLiteral("z.B. 0"));
  Dun->setMaximumWidth(60);
  DunRow->addWidget(Dun);
  DunRow->addStretch();
  G->addLayout(DunRow, 1, 1);
  G->setColumnStretch(2, 1);
  L->addWidget(Numbers);
  L->addStretch();
  return Page;
}

QWidget* TfrProperties::BuildReporting() {
  auto* Page = Named(new QWidget(this), "tiReporting");
  QVBoxLayout* L = PageLayout(Page);

  QGroupBox* Company = Group(QStringLiteral("Firmendaten (Kaufbestätigung)"), Page);
  QGridLayout* G = GroupGrid(Company);
  // Listed in reading order, left and right in turn. Each name must also appear in BindingRows, or
  // the field would be shown but neither loaded nor saved.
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
  // Two fields share a grid row, each taking a caption and an edit column. Entry 5, peRegister,
  // gives row 2 and column 2 for its caption, and its edit goes to column 3.
  for (int I = 0; I < int(std::size(Fields)); ++I) {
    const int Row = I / 2;
    const int Col = (I % 2) * 2;
    // Captions such as Straße hold characters outside ASCII, so they are decoded as UTF-8; the
    // object names are plain ASCII and need no such step.
    G->addWidget(Label(QString::fromUtf8(Fields[I].Caption), Company), Row, Col);
    G->addWidget(Edit(Fields[I].Name, Company), Row, Col + 1);
  }
  G->setColumnStretch(1, 1);
  G->setColumnStretch(3, 1);
  L->addWidget(Company);

  QGroupBox* Pictures = Group(QStringLiteral("Logo und Unterschrift"), Page);
  G = GroupGrid(Pictures);
  // Per picture: the switch, then the file with its buttons; the preview
  // beside both lines.
  auto AddPicture = [&](int ARow, const char* ACheck, const QString& ACheckText, const char* ALabel,
                        const QString& ALabelText, const char* AFile, const char* AImage,
                        std::initializer_list<std::pair<const char*, QString>> AButtons) {
    // One picture takes two grid rows, ARow for the switch and ARow + 1 for the file. That is why
    // the calls below pass 0 and 2; a third picture would start at 4.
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
    // ShowImage scales to the label's current size, so the size is fixed here and does not depend
    // on whether the page has been laid out yet.
    Image->setFixedSize(72, 44);
    Image->setAlignment(Qt::AlignCenter);
    Image->setFrameShape(QFrame::StyledPanel);
    G->addWidget(Image, ARow, 2, 2, 1);
  };
  // The names passed here are the ones pchkUseLogoChange, ConnectRules and GetProperties look up,
  // so a renamed control has to be changed there too.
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
  // Looking up by name works before the page is in the stack, because the page was created as a
  // child of the dialog.
  Ctl<QWidget>("sbPreviewLogo")->setToolTip(QStringLiteral("Bildvorschau anzeigen"));
  Ctl<QWidget>("sbSignPreview")->setToolTip(QStringLiteral("Bildvorschau anzeigen"));
  Ctl<QWidget>("sbCreateSignature")->setToolTip(QStringLiteral("Unterschrift zeichnen"));
  G->setColumnStretch(1, 1);
  L->addWidget(Pictures);
  L->addStretch();
  return Page;
}

QWidget* TfrProperties::BuildMisc() {
  auto* Page = Named(new QWidget(this), "tiMisc");
  QVBoxLayout* L = PageLayout(Page);

  QGroupBox* Limits = Group(QStringLiteral("Listen und Threads"), Page);
  QGridLayout* G = GroupGrid(Limits);
  // The ranges are those the settings keep: a value outside would be
  // replaced by the setting's default, not by the nearer bound.
  G->addWidget(Label(QStringLiteral("Max. Fahrzeuge:"), Limits), 0, 0);
  // The three numbers are minimum, maximum and starting value. Should a value outside the range
  // still be loaded, the spin box takes the nearer bound: 5000 would be shown, and later stored,
  // as 3000.
  G->addWidget(Spin("pseMaxCars", 250, 3000, 600, Limits), 0, 1);
  G->addWidget(Label(QStringLiteral("Max. Fahrzeuge (Parkplatz):"), Limits), 1, 0);
  G->addWidget(Spin("pseMaxParking", 100, 500, 200, Limits), 1, 1);
  G->addWidget(Label(QStringLiteral("Max. Fahrzeug-Cache:"), Limits), 2, 0);
  G->addWidget(Spin("pseMaxCacheVehicles", 30, 100, 30, Limits), 2, 1);
  G->addWidget(Label(QStringLiteral("Max. Threads PKW:"), Limits), 0, 2);
  G->addWidget(Spin("pseMaxThreadsPKW", 1, 10, 10, Limits), 0, 3);
  G->addWidget(Label(QStringLiteral("Max. Threads andere:"), Limits), 1, 2);
  G->addWidget(Spin("pseMaxThreadsElse", 1, 5, 3, Limits), 1, 3);
  QLabel* BG = Label(QStringLiteral("Max. Threads BG (Bilder, Aktualisierungen etc.):"), Limits);
  BG->setWordWrap(true);
  G->addWidget(BG, 2, 2);
  G->addWidget(Spin("pseMaxThreadsBG", 1, 5, 5, Limits), 2, 3);
  G->setColumnStretch(2, 1);
  L->addWidget(Limits);

  QGroupBox* Other = Group(QStringLiteral("Weitere Einstellungen"), Page);
  G = GroupGrid(Other);
  // Stored by index like the other boxes, so the three entries must keep their order.
  G->addWidget(Combo("pcboCarViewAge",
                     {QStringLiteral("Zeige Neuinserate und Aktualisierungen"), QStringLiteral("Zeige nur Neuinserate"),
                      QStringLiteral("Zeige nur Aktualisierungen")},
                     Other),
               0, 0, 1, 2, Qt::AlignLeft);
  G->addWidget(Check("chkEnableTopOffers", QStringLiteral("Schnäppchen Ticker aktivieren"), Other), 1, 0);
  G->addWidget(Check("chkUseAlphabeticalSorting", QStringLiteral("Alphabetische Modelsortierung"), Other), 1, 1);
  auto* V6 = new QHBoxLayout;
  V6->setSpacing(6);
  V6->addWidget(Check("chkEnableIPv6", QStringLiteral("IPv6 aktivieren"), Other));
  QLabel* Beta = Label(QStringLiteral("<b>Achtung (Beta)</b>"), Other, "lblIPv6Beta");
  Beta->setTextFormat(Qt::RichText);
  V6->addWidget(Beta);
  V6->addStretch();
  G->addLayout(V6, 2, 0);
  auto* Metal = new QHBoxLayout;
  Metal->setSpacing(6);
  Metal->addWidget(Check("chkEnableMetal2API", QStringLiteral("Metal2 API aktivieren"), Other));
  Metal->addWidget(Combo("cboMetal2Mode", {QStringLiteral("CPU Last"), QStringLiteral("Geschwindigkeit")}, Other));
  Metal->addStretch();
  G->addLayout(Metal, 2, 1);
  G->setColumnStretch(1, 1);
  L->addWidget(Other);

  L->addWidget(Note(QStringLiteral("Änderungen erfordern einen Neustart von Varnok."), Page, "lblMiscNote"));
  L->addStretch();
  return Page;
}

void TfrProperties::BuildCallouts() {
  // Makes a hidden frame that is a child of the dialog but in no layout, so ShowCallout can move
  // it freely over the pages. The name serves both as object name and in the style sheet's
  // selector.
  auto Make = [this](const char* AName, const QString& AText) {
    auto* Frame = Named(new QFrame(this), AName);
    Frame->setStyleSheet(CalloutStyle.arg(QLatin1String(AName)));
    auto* L = new QVBoxLayout(Frame);
    L->setContentsMargins(10, 8, 10, 8);
    QLabel* Text = Label(AText, Frame);
    Text->setTextFormat(Qt::RichText);
    Text->setWordWrap(true);
    // A wrapping label has no definite height without a width; fixing it lets adjustSize in
    // ShowCallout find the height the text needs.
    Text->setFixedWidth(300);
    L->addWidget(Text);
    // A child that is not hidden explicitly would appear together with the dialog.
    Frame->hide();
    return Frame;
  };
  FLocationInfo = Make("cpanLocationInfo",
                       QStringLiteral("Wenn Sie die automatische Standortermittlung aktivieren, wird der aktuelle "
                                      "Gerätestandort regelmässig aktualisiert.<br>Dadurch ist die Entfernungsanzeige "
                                      "stehts auf dem aktuellen Stand."));
  FHotKeyInfo = Make("cpanHotKeyInfo", QStringLiteral("[<b>ENTER</b>]: Inserat öffnen.<br>[<b>SHIFT + ENTER</b>]: "
                                                      "Inserat parken.<br>[<b>SPACE</b>]: Anrufen.<br>[<b>DEL</b>]: "
                                                      "Inserat löschen."));
  // eventFilter tells these two buttons apart by their object names, so a third callout needs a
  // filter here and a branch there.
  Ctl<QWidget>("cmdLocationInfo")->installEventFilter(this);
  Ctl<QWidget>("sbHotKeyInfo")->installEventFilter(this);
}

void TfrProperties::BuildAutoLoginPopup() {
  // As a popup window the frame closes when the user clicks elsewhere. Its entries are then
  // dropped, because sbAdvancedOkClick alone copies them to fAutoLoginData.
  FAutoPopup = Named(new QFrame(this, Qt::Popup), "popAutoLoginExt");
  FAutoPopup->setFrameShape(QFrame::StyledPanel);
  auto* G = new QGridLayout(FAutoPopup);
  G->setContentsMargins(10, 8, 10, 8);
  // This box and pseTimer are not in BindingRows: pcmdAutoMoreClick fills them and
  // sbAdvancedOkClick reads them.
  G->addWidget(Check("pchkEnableTimer", QStringLiteral("Login Verzögerung aktivieren"), FAutoPopup), 0, 0, 1, 2);
  G->addWidget(Label(QStringLiteral("Verzögerung in Sek:"), FAutoPopup), 1, 0);
  G->addWidget(Spin("pseTimer", 0, 3600, 5, FAutoPopup), 1, 1);
  auto* Ok = Named(new QPushButton(QStringLiteral("Ok"), FAutoPopup), "sbAdvancedOk");
  Ok->setAutoDefault(false);
  G->addWidget(Ok, 2, 1, Qt::AlignRight);
  connect(Ok, &QPushButton::clicked, this, &TfrProperties::sbAdvancedOkClick);
  connect(Ctl<QPushButton>("pcmdAutoMore"), &QPushButton::clicked, this, &TfrProperties::pcmdAutoMoreClick);
  FAutoPopup->hide();
}

// Stores the bare pointer. The controls are children of the dialog and live as long as it does, so
// the entry stays valid until the dialog is destroyed.
void TfrProperties::Bind(QWidget* AControl, TBindingKind AKind, const char* AProperty) {
  FBindings.push_back({AControl, AKind, AProperty});
}

void TfrProperties::ConnectRules() {
  // toggled also reports changes made by code, so loading the settings runs these rules just as a
  // click does. The named control must already exist when the connection is made.
  auto OnToggle = [this](const char* AName, auto ARule) {
    connect(Ctl<QAbstractButton>(AName), &QAbstractButton::toggled, this, ARule);
  };
  OnToggle("pchkAutoLogin", [this] { pchkAutoLoginChange(); });
  // Their clicks run the same rule.
  connect(Ctl<QAbstractButton>("pchkEnableDupFilter"), &QAbstractButton::clicked, this, [this] { pchkAutoLoginChange(); });
  connect(Ctl<QAbstractButton>("pchkEnableHotKeys"), &QAbstractButton::clicked, this, [this] { pchkAutoLoginChange(); });
  OnToggle("pchkEnableHotKeys", [this] { pchkEnableHotKeysChange(); });
  OnToggle("chkEnableAutoGeoLocation", [this] { chkEnableAutoGeoLocationChange(); });
  connect(Ctl<QComboBox>("cboLocationCountry"), &QComboBox::currentIndexChanged, this,
          [this] { cboLocationCountryChange(); });
  OnToggle("pchkUserSound", [this] { pchkUserSoundChange(); });
  OnToggle("pchkShowNotifications", [this] { pchkShowNotificationsChange(); });
  // True, because the proxy box has really been switched: turning it off is meant to clear the
  // authentication box too.
  OnToggle("pchkUseProxyServer", [this] { pchkUseProxyServerChange(true); });
  OnToggle("pchkUseAuth", [this] { pchkUseAuthChange(); });
  // Choosing another item reports twice, once for the button going off and once for the one going
  // on. The rule reads just the checked id, so the second run leaves the final state.
  connect(FCallApps, &QButtonGroup::idToggled, this, [this] { rgCallAppChange(); });
  OnToggle("pchkDUN", [this] { pchkDUNChange(); });
  OnToggle("pchkUseLogo", [this] { pchkUseLogoChange(); });
  OnToggle("pchkUseSign", [this] { pchkUseSignChange(); });

  connect(Ctl<QAbstractButton>("sbClearOther"), &QAbstractButton::clicked, this,
          [this] { Ctl<QLineEdit>("peElseCallApp")->clear(); });
  // Empties the field and the preview but does not touch the picture file. The setting itself
  // changes when the dialog saves.
  connect(Ctl<QAbstractButton>("sbDelLogo"), &QAbstractButton::clicked, this, [this] {
    Ctl<QLineEdit>("peLogoFile")->clear();
    Ctl<QLabel>("imgRLogoFile")->clear();
  });
  connect(Ctl<QAbstractButton>("sbDelSignature"), &QAbstractButton::clicked, this, [this] {
    Ctl<QLineEdit>("peSignFile")->clear();
    Ctl<QLabel>("imgRSignFile")->clear();
  });
}

// Brings the dependent controls in line with the current values. Signals come only when a value
// changes, so a control loaded with the value it already had would otherwise leave its dependents
// as they were. A new rule belongs here as well as in ConnectRules.
void TfrProperties::RunAllRules() {
  pchkAutoLoginChange();
  pchkEnableHotKeysChange();
  chkEnableAutoGeoLocationChange();
  cboLocationCountryChange();
  pchkUserSoundChange();
  pchkShowNotificationsChange();
  // False keeps the authentication box as loaded. The proxy box is off, so with true this refresh
  // would untick pchkUseAuth and the next save would store the loss.
  pchkUseProxyServerChange(false);
  pchkUseAuthChange();
  rgCallAppChange();
  pchkDUNChange();
  pchkUseLogoChange();
  pchkUseSignChange();
}

// ---------------------------------------------------------------------------
// Enabling rules

void TfrProperties::pchkAutoLoginChange() {
  Ctl<QWidget>("pcmdAutoMore")->setEnabled(Ctl<QCheckBox>("pchkAutoLogin")->isChecked());
}

void TfrProperties::pchkEnableHotKeysChange() {
  Ctl<QWidget>("sbHotKeyInfo")->setEnabled(Ctl<QCheckBox>("pchkEnableHotKeys")->isChecked());
}

void TfrProperties::chkEnableAutoGeoLocationChange() {
  Ctl<QWidget>("cmdLocationInfo")->setEnabled(Ctl<QCheckBox>("chkEnableAutoGeoLocation")->isChecked());
}

void TfrProperties::cboLocationCountryChange() {
  // Entry 0 is Germany, the same meaning the Country kind gives it in LoadBinding and
  // StoreBinding. Germany asks for the postal code, the other entry for coordinates.
  const bool Germany = Ctl<QComboBox>("cboLocationCountry")->currentIndex() == 0;
  Ctl<QWidget>("pLocationSelect1")->setVisible(Germany);
  Ctl<QWidget>("pLocationSelect2")->setVisible(!Germany);
}

void TfrProperties::pchkUserSoundChange() {
  Ctl<QWidget>("cmdUserSoundFile")->setEnabled(Ctl<QAbstractButton>("pchkUserSound")->isChecked());
}

void TfrProperties::pchkShowNotificationsChange() {
  const bool On = Ctl<QCheckBox>("pchkShowNotifications")->isChecked();
  Ctl<QWidget>("pchkShowDetailPageOnNotifyClick")->setEnabled(On);
  Ctl<QWidget>("pchkDontShowDuringVisible")->setEnabled(On);
}

// AUncheckAuth tells a real switch from a mere refresh: only the former may change the
// authentication box, while both set what is enabled.
void TfrProperties::pchkUseProxyServerChange(bool AUncheckAuth) {
  const bool On = Ctl<QCheckBox>("pchkUseProxyServer")->isChecked();
  for (const char* Name : {"peProxyServer", "peProxyPort", "lblProxyServer", "lblProxyPort", "pchkUseAuth"})
    Ctl<QWidget>(Name)->setEnabled(On);
  // Unticking a ticked box already runs pchkUseAuthChange through its signal; the call below is
  // still needed for a box that was not ticked.
  if (!On && AUncheckAuth) Ctl<QCheckBox>("pchkUseAuth")->setChecked(false);
  // User name and password follow both check boxes.
  pchkUseAuthChange();
}

void TfrProperties::pchkUseAuthChange() {
  // Both boxes have to be on. A stored authentication choice can stay ticked while the proxy is
  // off, and the name and password are then disabled all the same.
  const bool On = Ctl<QCheckBox>("pchkUseProxyServer")->isChecked() && Ctl<QCheckBox>("pchkUseAuth")->isChecked();
  for (const char* Name : {"peProxyUserName", "peProxyPassword", "lblProxyUserName", "lblProxyPassword"})
    Ctl<QWidget>(Name)->setEnabled(On);
}

void TfrProperties::rgCallAppChange() {
  // With no button checked the id is -1, which disables the path controls too.
  const bool Other = FCallApps->checkedId() == CallAppIndividual;
  Ctl<QWidget>("sbDeleteOther")->setEnabled(Other);
  Ctl<QWidget>("sbClearOther")->setEnabled(Other);
  Ctl<QWidget>("peElseCallApp")->setEnabled(Other);
}

void TfrProperties::pchkDUNChange() {
  Ctl<QWidget>("peDUN")->setEnabled(Ctl<QCheckBox>("pchkDUN")->isChecked());
}

void TfrProperties::pchkUseLogoChange() {
  // Disabling leaves the file name in its field, so it is saved even with the box off and is there
  // again when the box is ticked.
  const bool On = Ctl<QCheckBox>("pchkUseLogo")->isChecked();
  for (const char* Name : {"lblLogoFile", "peLogoFile", "sbPickLogo", "sbDelLogo", "sbPreviewLogo"})
    Ctl<QWidget>(Name)->setEnabled(On);
}

void TfrProperties::pchkUseSignChange() {
  const bool On = Ctl<QCheckBox>("pchkUseSign")->isChecked();
  for (const char* Name :
       {"lblSignFile", "peSignFile", "sbPickSign", "sbDelSignature", "sbSignPreview", "sbCreateSignature"})
    Ctl<QWidget>(Name)->setEnabled(On);
}

// ---------------------------------------------------------------------------
// Showing, loading, saving

void TfrProperties::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored. Loading again at that point, or on a second showing, would overwrite what the user
  // has changed but not yet saved.
  if (AEvent->spontaneous() || FShownOnce) return;
  FShownOnce = true;
  FormShow();
}

void TfrProperties::FormShow() {
  // FIsLogin is set by the login opener after construction, which is why this choice is made at
  // the first showing and not in FormCreate.
  if (!FIsLogin) {
    QWidget* Notify = Ctl<QWidget>("grpKTVNotify");
    Notify->setEnabled(true);
    Notify->setVisible(true);
  }
  GenerateNotifyQRCode();
  GetProperties();
}

void TfrProperties::GenerateNotifyQRCode() {
  // Before sign-in there is no account to pair with.
  if (!Ctl<QWidget>("grpKTVNotify")->isEnabled()) return;
  if (GNotifyQRCodeHook) GNotifyQRCodeHook(*this);
  FNotifyPairing->GenerateNotifyQRCode();
}

// Replaces the hook for the whole process; an empty function switches it off again.
void TfrProperties::SetNotifyQRCodeHook(std::function<void(TfrProperties&)> AHook) {
  GNotifyQRCodeHook = std::move(AHook);
}

QStringList TfrProperties::LanguageNames() {
  const QDir Folder(TMiscUtils::GetResourcesDir(QStringLiteral("lang")));
  QStringList Names;
  // Four characters is the length of the .lng ending, so de.lng becomes de. LanguageFile puts the
  // same ending back.
  for (const QString& File : Folder.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::NoSort))
    Names << File.left(File.size() - 4);
  // A folder lists its files in no particular order.
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Puts one setting into its control. The value comes from the descriptor as a variant, and the
// binding's kind decides both the conversion and the widget class; a setting without a descriptor
// leaves the control as it is.
void TfrProperties::LoadBinding(const TPropertyBinding& ABinding, const TProperties& AProperties) {
  const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(ABinding.Property));
  if (!D) return;
  const QVariant Value = D->Get(AProperties);
  switch (ABinding.Kind) {
    case TBindingKind::CheckBox: static_cast<QAbstractButton*>(ABinding.Control)->setChecked(Value.toBool()); break;
    case TBindingKind::Radio: {
      // An exclusive group would keep a checked button checked.
      auto* Radio = static_cast<QAbstractButton*>(ABinding.Control);
      QButtonGroup* G = Radio->group();
      // The two sound flags are separate settings, so both can be stored as false, and then
      // neither button stays checked. The group is made exclusive again right away, so the user's
      // clicks still switch between the two.
      if (G) G->setExclusive(false);
      Radio->setChecked(Value.toBool());
      if (G) G->setExclusive(true);
      break;
    }
    case TBindingKind::Text: static_cast<QLineEdit*>(ABinding.Control)->setText(Value.toString()); break;
    case TBindingKind::IntegerText:
      static_cast<QLineEdit*>(ABinding.Control)->setText(QString::number(Value.toInt()));
      break;
    case TBindingKind::ComboIndex: static_cast<QComboBox*>(ABinding.Control)->setCurrentIndex(Value.toInt()); break;
    case TBindingKind::Spin: static_cast<QSpinBox*>(ABinding.Control)->setValue(Value.toInt()); break;
    case TBindingKind::Country:
      // The box asks for a country while the setting is a flag: true is entry 0, Germany, and
      // false is entry 1.
      static_cast<QComboBox*>(ABinding.Control)->setCurrentIndex(Value.toBool() ? 0 : 1);
      break;
  }
}

// The reverse of LoadBinding, kind by kind. The two must stay in step, because closing the dialog
// stores the bound settings even if the user changed nothing: a conversion that does not lead back
// to the loaded value would alter the settings on its own.
void TfrProperties::StoreBinding(const TPropertyBinding& ABinding, TProperties& AProperties) const {
  const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(ABinding.Property));
  if (!D) return;
  QVariant Value;
  switch (ABinding.Kind) {
    case TBindingKind::CheckBox:
    case TBindingKind::Radio: Value = static_cast<QAbstractButton*>(ABinding.Control)->isChecked(); break;
    case TBindingKind::Text: Value = static_cast<QLineEdit*>(ABinding.Control)->text(); break;
    case TBindingKind::IntegerText:
      // Blanks around the number are ignored, so " 8080 " is stored as 8080. Text that is not a
      // whole number, such as 80a, is stored as 0.
      Value = static_cast<QLineEdit*>(ABinding.Control)->text().trimmed().toInt();
      break;
    case TBindingKind::ComboIndex: Value = static_cast<QComboBox*>(ABinding.Control)->currentIndex(); break;
    case TBindingKind::Spin: Value = static_cast<QSpinBox*>(ABinding.Control)->value(); break;
    case TBindingKind::Country: Value = static_cast<QComboBox*>(ABinding.Control)->currentIndex() == 0; break;
  }
  // The row's setter: the clamping one where the property has one.
  D->Set(AProperties, Value);
}

void TfrProperties::GetProperties() {
  // Done before the check for a handler, so the languages are listed even where no settings can be
  // loaded. Clearing first keeps a repeated call from listing them twice.
  FLanguage->clear();
  FLanguage->addItems(LanguageNames());
  if (!fPropertiesHandling) return;

  TProperties P;
  fPropertiesHandling->GetProperties(P, false);
  for (const TPropertyBinding& B : FBindings) LoadBinding(B, P);
  // The timer values have no visible control on the page. They wait in fAutoLoginData until the
  // popup shows them or SaveProperties writes them back.
  fAutoLoginData.fTimerEnabled = P.LoginTimer;
  fAutoLoginData.fTimerTime = P.LoginTimerTime;

  // Exact match; without one the first language, with none no selection.
  const qsizetype Language = FLanguage->findText(P.SelectedLanguage, Qt::MatchExactly | Qt::MatchCaseSensitive);
  FLanguage->setCurrentIndex(Language >= 0 ? int(Language) : (FLanguage->count() > 0 ? 0 : -1));

  // The first flag set wins, in the order of the radio items: with Skype and FaceTime both stored,
  // item 1 is checked. With none set the default stays, and that also holds for a retired flag
  // such as UseXLite, which has no item.
  int CallApp = 0;
  for (int I = 0; I < CallAppCount; ++I)
    if (P.*CallAppFlags[I]) {
      CallApp = I;
      break;
    }
  FCallApps->button(CallApp)->setChecked(true);
  Ctl<QLineEdit>("peElseCallApp")->setText(P.IndividualCallAppPath);

  for (int Row = 0; Row < FMarketplaces->count(); ++Row) {
    // Entries are matched by ID and not by their place in the stored list. A marketplace without
    // an entry is unticked, and if an ID occurs twice the last entry decides.
    bool Checked = false;
    for (const auto& Switch : P.UsedMarketplaces)
      if (Switch->ID == Row) Checked = Switch->Checked;
    FMarketplaces->item(Row)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  }

  // A file that no longer exists gets no preview, but its name has already gone into the field
  // through the table and is kept.
  if (!P.ReportLogoFile.isEmpty() && QFileInfo::exists(P.ReportLogoFile))
    ShowImage(Ctl<QLabel>("imgRLogoFile"), P.ReportLogoFile);
  if (!P.ReportSignFile.isEmpty() && QFileInfo::exists(P.ReportSignFile))
    ShowImage(Ctl<QLabel>("imgRSignFile"), P.ReportSignFile);

  if (TDMMain* DM = DMMain())
    Ctl<QLabel>("httxtUniqueID")->setText(QStringLiteral("<b>Unique-ID:</b> ") + DM->CurrentProperties().UniqueID);

  // Loading sets controls without the user: the rules run once more.
  RunAllRules();
}

void TfrProperties::SaveProperties() {
  if (!fPropertiesHandling) return;
  // Read again, so that settings the dialog does not show keep their values.
  TProperties P;
  fPropertiesHandling->GetProperties(P, false);
  for (const TPropertyBinding& B : FBindings) StoreBinding(B, P);
  P.LoginTimer = fAutoLoginData.fTimerEnabled;
  P.LoginTimerTime = fAutoLoginData.fTimerTime;

  // Without a selected language the stored choice stays as it was read.
  if (FLanguage->currentIndex() >= 0 && !FLanguage->currentText().isEmpty()) {
    P.SelectedLanguage = FLanguage->currentText();
    // Done at each save, even if the language is the same, and before the settings are written, so
    // the new language applies whether or not writing succeeds.
    if (fTranslationHandling) fTranslationHandling->ReloadTranslation(LanguageFile(P.SelectedLanguage));
  }

  // Rebuilt from the list with one entry for each row, ticked or not, and the row number as ID.
  // Clearing first prevents doubled entries.
  P.UsedMarketplaces.Clear();
  for (int Row = 0; Row < FMarketplaces->count(); ++Row)
    P.UsedMarketplaces.Add(new TUsedMarketplace(Row, FMarketplaces->item(Row)->checkState() == Qt::Checked));

  // Leaves at most one of the ten flags set in the end: with UseXLite stored and item 2 chosen,
  // UseFrizzix alone is true afterwards.
  for (bool TProperties::*Flag : AllCallAppFlags) P.*Flag = false;
  P.IndividualCallAppPath = Ctl<QLineEdit>("peElseCallApp")->text();
  // Without a checked button the id is -1; the range check keeps it from indexing outside
  // CallAppFlags.
  if (const int Chosen = FCallApps->checkedId(); Chosen >= 0 && Chosen < CallAppCount) P.*CallAppFlags[Chosen] = true;

  // A failure is written to the log and does not hold the dialog open, since done takes no notice
  // of the outcome.
  if (!fPropertiesHandling->SetProperties(P))
    CodeSite.SendError(QStringLiteral("Properties: the settings could not all be saved: %1")
                           .arg(fPropertiesHandling->LastError()));
}

// Escape and the window's close button arrive here. The dialog has no way to cancel, so they count
// as accepting and save as well.
void TfrProperties::reject() {
  done(QDialog::Accepted);
}

// The common end of accept and reject. The result passed in is ignored, so finished reports
// Accepted each time.
void TfrProperties::done(int) {
  if (!FSaved) {
    // Set before saving and not after it, so a second call, even one made while the first is still
    // saving, does not save again.
    FSaved = true;
    if (FHeightAnimation) FHeightAnimation->stop();
    FAutoPopup->hide();
    // Must come before QDialog::done, which emits finished: the openers' callbacks run from there
    // and may read the settings that have just been written.
    SaveProperties();
  }
  QDialog::done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------
// Pages

int TfrProperties::CurrentPage() const {
  return FPages->currentIndex();
}

// Switches to a page from the toolbar or from code; numbers outside the pages are ignored.
// Choosing the current page again slides nothing but still runs the height change, which brings a
// window resized by the user back to the page's height.
void TfrProperties::SelectPage(int APage) {
  if (APage < 0 || APage >= PageCount) return;
  // A click has already checked the action; a call from code has not, and the toolbar would go on
  // showing the old page.
  FPageActions->actions().at(APage)->setChecked(true);
  const int From = FPages->currentIndex();
  if (From != APage) {
    Slide(From, APage);
    // Reports actual page changes only, with true when the new page is the one for notifications
    // and false for the others.
    FNotifyPairing->PageChanged(APage == tiNotifications);
  }
  AnimateHeight(PageHeight(APage));
}

void TfrProperties::Slide(int AFrom, int ATo) {
  // With animations off or the dialog not on screen there is nothing to watch, so the page changes
  // at once.
  if (GAnimationMs <= 0 || !isVisible()) {
    FPages->setCurrentIndex(ATo);
    return;
  }
  QWidget* Old = FPages->widget(AFrom);
  QWidget* New = FPages->widget(ATo);
  const int W = FPages->width();
  // Towards a lower page the slide runs the other way.
  const int Direction = ATo > AFrom ? 1 : -1;
  // A stacked widget shows its current page only, so the new one is placed beside it by hand. At a
  // width of 700, going from page 1 to 3 starts the new page at x 700 while the old one leaves
  // towards -700; going back from 3 to 1 swaps the signs.
  New->setGeometry(Direction * W, 0, W, FPages->height());
  New->show();
  New->raise();
  auto* Group = new QParallelAnimationGroup(this);
  // Passing the group as parent also adds the animation to it, and both animations are freed
  // together with the group.
  auto* OldMove = new QPropertyAnimation(Old, "pos", Group);
  OldMove->setStartValue(QPoint(0, 0));
  OldMove->setEndValue(QPoint(-Direction * W, 0));
  auto* NewMove = new QPropertyAnimation(New, "pos", Group);
  NewMove->setStartValue(QPoint(Direction * W, 0));
  NewMove->setEndValue(QPoint(0, 0));
  for (QPropertyAnimation* A : {OldMove, NewMove}) {
    A->setDuration(GAnimationMs);
    A->setEasingCurve(QEasingCurve::Linear);
  }
  // The stack learns of the new page only when the slide is over; until then CurrentPage still
  // gives the old one. The old page has been moved out of sight and goes back to the origin for
  // its next use.
  connect(Group, &QAbstractAnimation::finished, this, [this, Old, ATo] {
    FPages->setCurrentIndex(ATo);
    Old->move(0, 0);
  });
  Group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TfrProperties::AnimateHeight(int ATarget) {
  FHeightTarget = ATarget;
  // Two running animations would both set the height. After the stop, the new one starts from the
  // height reached so far, so there is no jump.
  if (FHeightAnimation) FHeightAnimation->stop();
  if (GAnimationMs <= 0) {
    resize(width(), ATarget);
    return;
  }
  FIsAnimate = true;
  auto* Animation = new QVariantAnimation(this);
  // Whole numbers are interpolated evenly: from 446 to 526 in 300 ms, the height is 486 after 150
  // ms.
  Animation->setStartValue(height());
  Animation->setEndValue(ATarget);
  Animation->setDuration(GAnimationMs);
  Animation->setEasingCurve(QEasingCurve::Linear);
  // Reads the width anew at each step, so the animation changes the height alone.
  connect(Animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& AValue) { resize(width(), AValue.toInt()); });
  FHeightAnimation = Animation;
  Animation->start(QAbstractAnimation::DeleteWhenStopped);
  FIsAnimate = false;
}

// ---------------------------------------------------------------------------
// Auto-login popup and callouts

void TfrProperties::pcmdAutoMoreClick() {
  // Filled from fAutoLoginData at each opening, which discards entries left from a popup that was
  // closed without its Ok button.
  Ctl<QCheckBox>("pchkEnableTimer")->setChecked(fAutoLoginData.fTimerEnabled);
  Ctl<QSpinBox>("pseTimer")->setValue(fAutoLoginData.fTimerTime);
  QWidget* At = Ctl<QWidget>("pcmdAutoMore");
  // Gives the popup its final size before it is placed next to the button.
  FAutoPopup->adjustSize();
  ShowPopupAt(*FAutoPopup, *At);
}

void TfrProperties::sbAdvancedOkClick() {
  // Ok in the popup only takes the values into fAutoLoginData; they reach the settings when the
  // dialog saves.
  fAutoLoginData.fTimerEnabled = Ctl<QCheckBox>("pchkEnableTimer")->isChecked();
  fAutoLoginData.fTimerTime = Ctl<QSpinBox>("pseTimer")->value();
  FAutoPopup->hide();
}

void TfrProperties::ShowCallout(QFrame* ACallout, QWidget* AAt, bool AShow) {
  if (!AShow) {
    ACallout->hide();
    return;
  }
  // The size must be final here, since the placing below calculates with the callout's width and
  // height.
  ACallout->adjustSize();
  // The callout is a child of the dialog, so the button's position is converted to dialog
  // coordinates. The point is the middle of the button, 4 pixels below its lower edge.
  QPoint Pos = AAt->mapTo(this, QPoint(AAt->width() / 2, AAt->height() + 4));
  // Centres the callout on that point but keeps 4 pixels to the dialog's sides. In a dialog 700
  // wide with a callout of 320, a point at 100 gives -60 and is raised to 4; the upper limit is
  // 376. The inner max keeps that limit from falling below 4, as clamp requires for its bounds.
  Pos.rx() = std::clamp(Pos.x() - ACallout->width() / 2, 4, std::max(4, width() - ACallout->width() - 4));
  // If the callout would run past the lower edge it goes above the button, with the same gap of 4
  // pixels.
  if (Pos.y() + ACallout->height() > height()) Pos.ry() = AAt->mapTo(this, QPoint(0, 0)).y() - ACallout->height() - 4;
  ACallout->move(Pos);
  ACallout->show();
  ACallout->raise();
}

bool TfrProperties::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Stays null for objects other than the two info buttons, whose events then go straight to the
  // base class.
  QFrame* Callout = nullptr;
  if (AWatched->objectName() == QLatin1String("cmdLocationInfo")) Callout = FLocationInfo;
  else if (AWatched->objectName() == QLatin1String("sbHotKeyInfo")) Callout = FHotKeyInfo;
  if (Callout) {
    auto* At = static_cast<QWidget*>(AWatched);
    switch (AEvent->type()) {
      case QEvent::Enter:
      case QEvent::MouseButtonPress: ShowCallout(Callout, At, true); break;
      case QEvent::Leave:
      // Hide is handled because a button that disappears with its page need not get a Leave, and
      // the callout, a child of the dialog and not of the page, would stay on screen.
      case QEvent::Hide: ShowCallout(Callout, At, false); break;
      case QEvent::MouseButtonRelease:
        // After a press that ends on the button the callout stays until the pointer leaves; one
        // released elsewhere closes it here.
        if (!At->underMouse()) ShowCallout(Callout, At, false);
        break;
      default: break;
    }
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------
// Openers

bool TfrProperties::ShowPopup(TTranslationHandling* ATranslation, TPropertiesHandling* APropertiesHandling,
                              IPluginLoader* APlgHandling, std::function<void()> AOnClosed, QWidget* AParent) {
  // With a dialog already open, that one is brought to the front and the arguments are dropped:
  // AOnClosed is not called in this case. The caller can tell by the false returned.
  if (GCurrent) {
    GCurrent->raise();
    GCurrent->activateWindow();
    return false;
  }
  auto* Dialog = new TfrProperties(AParent);
  Dialog->setSizeGripEnabled(true);
  // The handlers have to be in place before open, because the first showing loads the settings
  // through them.
  Dialog->fTranslationHandling = ATranslation;
  Dialog->fPropertiesHandling = APropertiesHandling;
  Dialog->fPlgHandling = APlgHandling;
  GCurrent = Dialog;
  // Runs after done has saved. GCurrent is cleared before the callback, so the callback may open a
  // new dialog, and the dialog is freed by deleteLater because it is still emitting finished.
  connect(Dialog, &QDialog::finished, Dialog, [Dialog, OnClosed = std::move(AOnClosed)] {
    if (GCurrent == Dialog) GCurrent = nullptr;
    Dialog->deleteLater();
    if (OnClosed) OnClosed();
  });
  // Returns at once; the end of the dialog is reported through finished alone.
  Dialog->open();
  return true;
}

void TfrProperties::RegisterLoginOpener() {
  // Hands the login form a function that opens this dialog. It does the same work as ShowPopup,
  // but takes the handlers from the form and reports back to it.
  TFormLogin::SetSettingsOpener([](TFormLogin& AForm) {
    if (GCurrent) {
      GCurrent->raise();
      return;
    }
    auto* Dialog = new TfrProperties(AForm.window());
    // Both handlers are borrowed by address from the login form and must live until the dialog has
    // saved.
    Dialog->fTranslationHandling = &AForm.Translation();
    Dialog->fPropertiesHandling = &AForm.PropertiesHandling();
    Dialog->fPlgHandling = nullptr;
    // Makes FormShow leave the pairing group disabled, and GenerateNotifyQRCode then does nothing.
    // Like the handlers, it must be set before open.
    Dialog->FIsLogin = true;
    Dialog->FFromStart = true;
    GCurrent = Dialog;
    // Turns null if the login form is destroyed while the settings are open, so SettingsClosed is
    // called only on a form that still exists.
    const QPointer<TFormLogin> Form(&AForm);
    connect(Dialog, &QDialog::finished, Dialog, [Dialog, Form] {
      if (GCurrent == Dialog) GCurrent = nullptr;
      Dialog->deleteLater();
      if (Form) Form->SettingsClosed();
    });
    Dialog->open();
  });
}
