/*
 * Builds the start, location and marketplace groups, and the windows that open over them: two
 * callouts and the auto-login popup. Bound rows cover the plain controls; LoadOwn and SaveOwn
 * handle the login timer and the marketplaces. The popup edits fAutoLoginData, a copy that reaches
 * the settings in SaveOwn. The position button starts an asynchronous lookup that ends in
 * LookupDone, while the coordinates come from an address search through a callback. Enabling rules
 * run from the controls' signals and again in RunRules after loading.
 */
#include "gui/KTV.OSX.GUI.Forms.Properties.PageGeneral.h"

#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.PositionLookup.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "components/KTV.GUI.Popups.h"
#include "core/KTV.SysUtils.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

using namespace PropertiesControls;

// ---------------------------------------------------------------------------
// TAutoLoginExtData

void TAutoLoginExtData::Assign(TPersistent* Source) {
  // A null source or one of another class fails the cast and is left to the base class.
  if (auto* S = dynamic_cast<TAutoLoginExtData*>(Source)) {
    fTimerEnabled = S->fTimerEnabled;
    fTimerTime = S->fTimerTime;
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------
// TPropertiesPageGeneral

namespace {

// The login timer and the marketplaces are missing on purpose: they have no control on the page
// that maps to a single property, so LoadOwn and SaveOwn carry them.
const TPropertyBindingRow Rows[] = {
    {"pchkAutoLogin", TBindingKind::CheckBox, "AutoLogin"},
    {"pchkWinStart", TBindingKind::CheckBox, "StartWithWindows"},
    {"pchkEnableDupFilter", TBindingKind::CheckBox, "EnableDuplicateFilter"},
    {"pchkEnableHotKeys", TBindingKind::CheckBox, "EnableHotKeys"},
    {"cboLocationCountry", TBindingKind::Country, "UserIsInDE"},
    {"txtLocationPLZ", TBindingKind::Text, "UserZIP"},
    {"txtLocationLat", TBindingKind::Text, "UserSLat"},
    {"txtLocationLon", TBindingKind::Text, "UserSLon"},
    {"chkEnableAutoGeoLocation", TBindingKind::CheckBox, "EnableAutomaticGeolocation"},
};

// The rules are limited to the frame by its object name, put in for %1. QLabel is itself a QFrame,
// so a rule for every QFrame would also draw the border and background around the text inside.
const QString CalloutStyle = QStringLiteral(
    "QFrame#%1 { background: #FFFBE6; border: 1px solid #D9B44A; border-radius: 6px; }"
    "QFrame#%1 QLabel { color: #2B2B2B; background: transparent; }");

// Null when there is no window context; callers then skip their message and carry on.
IDialogs* Dialogs() {
  IWindowContext* Context = WindowContext();
  return Context ? Context->Dialogs() : nullptr;
}

}  // namespace

// The order matters. Build makes the buttons that the next two steps look up by name, BindRows
// needs the bound controls, and ConnectRules and BuildPositionLookup connect to controls that have
// to exist by then.
TPropertiesPageGeneral::TPropertiesPageGeneral(IPropertiesPageHost& AHost) : TPropertiesPage(AHost, "tiGeneral") {
  Build();
  BuildCallouts();
  BuildAutoLoginPopup();
  BindRows(Rows);
  ConnectRules();
  BuildPositionLookup();
}

// The lookup's OnDone captures this and works on the page's controls. Those are child widgets,
// destroyed in the base destructor that runs after this body, so deleting the lookup here ends it
// first.
TPropertiesPageGeneral::~TPropertiesPageGeneral() {
  // Position timer stopped and sensors off while the controls still exist.
  delete FLookup;
}

// A name's position is its marketplace ID: LoadOwn compares IDs with row numbers and SaveOwn
// writes the row number back, so the seventh name has ID 6. Inserting or reordering names would
// attach saved ticks to other marketplaces; new names belong at the end.
const QStringList& TPropertiesPageGeneral::MarketplaceNames() {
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

void TPropertiesPageGeneral::Build() {
  QVBoxLayout* L = PageLayout(this);

  QGroupBox* Start = Group(QStringLiteral("Programmstart und Bedienung"), this);
  QGridLayout* G = GroupGrid(Start);
  auto* AutoRow = new QHBoxLayout;
  AutoRow->setSpacing(6);
  AutoRow->addWidget(Check("pchkAutoLogin", QStringLiteral("Automatisch anmelden"), Start));
  auto* More = Named(new QPushButton(QStringLiteral("Erweitert"), Start), "pcmdAutoMore");
  // Qt makes push buttons inside a QDialog auto-default, so Enter could otherwise press this one.
  More->setAutoDefault(false);
  AutoRow->addWidget(More);
  AutoRow->addStretch();
  G->addLayout(AutoRow, 0, 0);
  G->addWidget(Check("pchkWinStart", QStringLiteral("Automatisch Starten"), Start), 1, 0);
  G->addWidget(Check("pchkEnableDupFilter", QStringLiteral("Duplikatsfilter aktivieren"), Start), 0, 1);
  auto* HotRow = new QHBoxLayout;
  HotRow->setSpacing(6);
  HotRow->addWidget(Check("pchkEnableHotKeys", QStringLiteral("HotKeys aktivieren"), Start));
  HotRow->addWidget(Button("sbHotKeyInfo", QStringLiteral("i"), Start));
  HotRow->addStretch();
  G->addLayout(HotRow, 1, 1);
  L->addWidget(Start);

  QGroupBox* Location = Group(QStringLiteral("Standort"), this, "grpLocation");
  G = GroupGrid(Location);
  G->addWidget(Label(QStringLiteral("Land:"), Location), 0, 0);
  // The Country binding relies on this order: index 0 is stored as True, index 1 as False.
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
  // Not typed by the user: the text comes from the settings or from the address search.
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
  // Both panels share one grid cell, and cboLocationCountryChange shows one and hides the other.
  // Until that rule has run, neither is hidden.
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

  QGroupBox* Markets = Group(QStringLiteral("Marktplätze"), this, "grpMarketplaces");
  QVBoxLayout* M = GroupColumn(Markets);
  FMarketplaces = Named(new QListWidget(Markets), "lbMarketplaces");
  // Names fill row by row, and the Adjust mode arranges them again when the width changes.
  FMarketplaces->setFlow(QListView::LeftToRight);
  FMarketplaces->setWrapping(true);
  FMarketplaces->setResizeMode(QListView::Adjust);
  FMarketplaces->setSelectionMode(QAbstractItemView::NoSelection);
  FMarketplaces->setFocusPolicy(Qt::NoFocus);
  FMarketplaces->setFrameShape(QFrame::NoFrame);
  FMarketplaces->setGridSize(QSize(194, 22));
  // Room for five rows of 22 pixels plus 4, 114 in all. With both scroll bars off, the 14 names
  // need three columns to fit, so the list has to be at least 3 * 194 = 582 pixels wide. A
  // sixteenth name would need a sixth row at that width.
  FMarketplaces->setFixedHeight(5 * 22 + 4);
  FMarketplaces->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMarketplaces->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const QString& Name : MarketplaceNames()) {
    auto* Item = new QListWidgetItem(Name, FMarketplaces);
    // Without the selectable flag an item can be ticked but not selected. The check state has to
    // be set as well, since Qt draws the box only for items that have one.
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Unchecked);
  }
  M->addWidget(FMarketplaces);
  M->addWidget(Note(QStringLiteral("Achtung: Änderungen werden erst nach einem Neustart von Varnok aktiv."), Markets,
                    "lblMarketplacesNote"));
  L->addWidget(Markets);
  L->addStretch();
}

// The callouts are children of the dialog window, not of the page, so the page's edges don't clip
// them. It also means they don't vanish with the page, which eventFilter makes up for on Hide.
void TPropertiesPageGeneral::BuildCallouts() {
  QWidget& Window = FHost.PageWindow();
  auto Make = [&Window](const char* AName, const QString& AText) {
    auto* Frame = Named(new QFrame(&Window), AName);
    Frame->setStyleSheet(CalloutStyle.arg(QLatin1String(AName)));
    auto* L = new QVBoxLayout(Frame);
    L->setContentsMargins(10, 8, 10, 8);
    QLabel* Text = Label(AText, Frame);
    Text->setTextFormat(Qt::RichText);
    Text->setWordWrap(true);
    Text->setFixedWidth(300);
    L->addWidget(Text);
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
  // The page filters the events of both info buttons; eventFilter tells them apart by object name.
  Ctl<QWidget>("cmdLocationInfo")->installEventFilter(this);
  Ctl<QWidget>("sbHotKeyInfo")->installEventFilter(this);
}

// As a Qt::Popup window the frame closes on a click outside it, without passing through
// sbAdvancedOkClick, so edits are dropped unless Ok is pressed. Its controls are children of the
// popup and not of the page, which is why they are looked up through FAutoPopup and not with Ctl.
void TPropertiesPageGeneral::BuildAutoLoginPopup() {
  FAutoPopup = Named(new QFrame(&FHost.PageWindow(), Qt::Popup), "popAutoLoginExt");
  FAutoPopup->setFrameShape(QFrame::StyledPanel);
  auto* G = new QGridLayout(FAutoPopup);
  G->setContentsMargins(10, 8, 10, 8);
  G->addWidget(Check("pchkEnableTimer", QStringLiteral("Login Verzögerung aktivieren"), FAutoPopup), 0, 0, 1, 2);
  G->addWidget(Label(QStringLiteral("Verzögerung in Sek:"), FAutoPopup), 1, 0);
  G->addWidget(Spin("pseTimer", 0, 3600, 5, FAutoPopup), 1, 1);
  auto* Ok = Named(new QPushButton(QStringLiteral("Ok"), FAutoPopup), "sbAdvancedOk");
  Ok->setAutoDefault(false);
  G->addWidget(Ok, 2, 1, Qt::AlignRight);
  connect(Ok, &QPushButton::clicked, this, &TPropertiesPageGeneral::sbAdvancedOkClick);
  connect(Ctl<QPushButton>("pcmdAutoMore"), &QPushButton::clicked, this, &TPropertiesPageGeneral::pcmdAutoMoreClick);
  FAutoPopup->hide();
}

void TPropertiesPageGeneral::BuildPositionLookup() {
  // The busy indicator beside the position button.
  auto* Button = Ctl<QAbstractButton>("sbGetLocation");
  FBusy = new QProgressBar(Button->parentWidget());
  FBusy->setObjectName(QStringLiteral("aniZIP"));
  // An empty range makes QProgressBar show a moving busy bar instead of a percentage.
  FBusy->setRange(0, 0);
  FBusy->setTextVisible(false);
  FBusy->setFixedSize(40, 10);
  FBusy->setEnabled(false);
  FBusy->hide();
  // The button is item 2 of its row, after the label and the edit, so the bar becomes item 3,
  // ahead of the stretch.
  if (auto* Row = qobject_cast<QBoxLayout*>(Button->parentWidget()->layout()))
    Row->insertWidget(Row->indexOf(Button) + 1, FBusy);

  FLookup = new TPositionLookup(this);
  // Called when a lookup ends; on success the reply is the postal code.
  FLookup->OnDone = [this](bool ASuccess, const QString& AReply) { LookupDone(ASuccess, AReply); };
  connect(Button, &QAbstractButton::clicked, this, [this] { sbGetLocationClick(); });
  connect(Ctl<QAbstractButton>("cmdLocationGetLatLon"), &QAbstractButton::clicked, this,
          [this] { cmdLocationGetLatLonClick(); });
}

// toggled and currentIndexChanged also fire when code changes a control, so loading triggers these
// rules too, but only where a value really changes. clicked fires for the user alone.
void TPropertiesPageGeneral::ConnectRules() {
  connect(Ctl<QAbstractButton>("pchkAutoLogin"), &QAbstractButton::toggled, this, [this] { pchkAutoLoginChange(); });
  // Their clicks run the same rule.
  connect(Ctl<QAbstractButton>("pchkEnableDupFilter"), &QAbstractButton::clicked, this, [this] { pchkAutoLoginChange(); });
  connect(Ctl<QAbstractButton>("pchkEnableHotKeys"), &QAbstractButton::clicked, this, [this] { pchkAutoLoginChange(); });
  connect(Ctl<QAbstractButton>("pchkEnableHotKeys"), &QAbstractButton::toggled, this,
          [this] { pchkEnableHotKeysChange(); });
  connect(Ctl<QAbstractButton>("chkEnableAutoGeoLocation"), &QAbstractButton::toggled, this,
          [this] { chkEnableAutoGeoLocationChange(); });
  connect(Ctl<QComboBox>("cboLocationCountry"), &QComboBox::currentIndexChanged, this,
          [this] { cboLocationCountryChange(); });
}

// ---------------------------------------------------------------------------
// Enabling rules

void TPropertiesPageGeneral::RunRules() {
  // Covers values that loading left unchanged. If auto-login is off in the settings, the box was
  // already unchecked, no toggled comes, and the button beside it would stay enabled without this
  // call.
  pchkAutoLoginChange();
  pchkEnableHotKeysChange();
  chkEnableAutoGeoLocationChange();
  cboLocationCountryChange();
}

void TPropertiesPageGeneral::pchkAutoLoginChange() {
  Ctl<QWidget>("pcmdAutoMore")->setEnabled(Ctl<QCheckBox>("pchkAutoLogin")->isChecked());
}

void TPropertiesPageGeneral::pchkEnableHotKeysChange() {
  Ctl<QWidget>("sbHotKeyInfo")->setEnabled(Ctl<QCheckBox>("pchkEnableHotKeys")->isChecked());
}

void TPropertiesPageGeneral::chkEnableAutoGeoLocationChange() {
  Ctl<QWidget>("cmdLocationInfo")->setEnabled(Ctl<QCheckBox>("chkEnableAutoGeoLocation")->isChecked());
}

void TPropertiesPageGeneral::cboLocationCountryChange() {
  // No selection (index -1) counts as another country and shows the coordinates.
  const bool Germany = Ctl<QComboBox>("cboLocationCountry")->currentIndex() == 0;
  Ctl<QWidget>("pLocationSelect1")->setVisible(Germany);
  Ctl<QWidget>("pLocationSelect2")->setVisible(!Germany);
}

// ---------------------------------------------------------------------------
// The settings of the page handled on their own

void TPropertiesPageGeneral::LoadOwn(const TProperties& AProperties) {
  // Kept in fAutoLoginData because the popup's controls are filled only when it opens.
  fAutoLoginData.fTimerEnabled = AProperties.LoginTimer;
  fAutoLoginData.fTimerTime = AProperties.LoginTimerTime;
  // A row without an entry of its ID ends up unticked, and with several entries for one ID the
  // last one decides. Entries whose ID has no row are ignored here and dropped by the next
  // SaveOwn.
  for (int Row = 0; Row < FMarketplaces->count(); ++Row) {
    bool Checked = false;
    for (const auto& Switch : AProperties.UsedMarketplaces)
      if (Switch->ID == Row) Checked = Switch->Checked;
    FMarketplaces->item(Row)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  }
}

void TPropertiesPageGeneral::SaveOwn(TProperties& AProperties) const {
  AProperties.LoginTimer = fAutoLoginData.fTimerEnabled;
  AProperties.LoginTimerTime = fAutoLoginData.fTimerTime;
  // Rebuilt from scratch: without clearing, each save would add another 14 entries. Unticked
  // marketplaces are written too, with their switch off.
  AProperties.UsedMarketplaces.Clear();
  for (int Row = 0; Row < FMarketplaces->count(); ++Row)
    AProperties.UsedMarketplaces.Add(
        new TUsedMarketplace(Row, FMarketplaces->item(Row)->checkState() == Qt::Checked));
}

// ---------------------------------------------------------------------------
// Auto-login popup and callouts

void TPropertiesPageGeneral::pcmdAutoMoreClick() {
  // Filled from the copy on each opening, so edits left from a popup closed without Ok don't show
  // up again.
  FAutoPopup->findChild<QCheckBox*>(QStringLiteral("pchkEnableTimer"))->setChecked(fAutoLoginData.fTimerEnabled);
  FAutoPopup->findChild<QSpinBox*>(QStringLiteral("pseTimer"))->setValue(fAutoLoginData.fTimerTime);
  QWidget* At = Ctl<QWidget>("pcmdAutoMore");
  FAutoPopup->adjustSize();
  ShowPopupAt(*FAutoPopup, *At);
}

void TPropertiesPageGeneral::sbAdvancedOkClick() {
  // Updates the copy only. Settings change when the dialog saves the page, so leaving it without
  // saving discards these values as well.
  fAutoLoginData.fTimerEnabled = FAutoPopup->findChild<QCheckBox*>(QStringLiteral("pchkEnableTimer"))->isChecked();
  fAutoLoginData.fTimerTime = FAutoPopup->findChild<QSpinBox*>(QStringLiteral("pseTimer"))->value();
  FAutoPopup->hide();
}

// Places the callout in window coordinates, centred below AAt. The window has to be an ancestor of
// AAt, because mapTo requires it.
void TPropertiesPageGeneral::ShowCallout(QFrame* ACallout, QWidget* AAt, bool AShow) {
  if (!AShow) {
    ACallout->hide();
    return;
  }
  QWidget& Window = FHost.PageWindow();
  ACallout->adjustSize();
  QPoint Pos = AAt->mapTo(&Window, QPoint(AAt->width() / 2, AAt->height() + 4));
  // Keeps 4 pixels to the window's sides. For a callout 320 wide in a window of 700, a button
  // centred at 100 gives -60, raised to 4, and one centred at 650 gives 490, lowered to 376. The
  // inner max matters in a window too narrow for the callout: std::clamp needs an upper bound not
  // below the lower one.
  Pos.rx() = std::clamp(Pos.x() - ACallout->width() / 2, 4, std::max(4, Window.width() - ACallout->width() - 4));
  // Without room below, it goes above the button. In a window 500 high, a button at 440 that is 24
  // high puts a callout of 90 at 468; its end at 558 is too low, so it moves to 440 - 90 - 4 =
  // 346.
  if (Pos.y() + ACallout->height() > Window.height())
    Pos.ry() = AAt->mapTo(&Window, QPoint(0, 0)).y() - ACallout->height() - 4;
  ACallout->move(Pos);
  ACallout->show();
  // Brings it in front of the window's other child widgets, which could otherwise cover it.
  ACallout->raise();
}

// Shows a callout while the mouse is over its info button or holds it down. Hide counts as
// leaving, since the callout belongs to the window and would stay when the button disappears with
// its page.
bool TPropertiesPageGeneral::eventFilter(QObject* AWatched, QEvent* AEvent) {
  QFrame* Callout = nullptr;
  if (AWatched->objectName() == QLatin1String("cmdLocationInfo")) Callout = FLocationInfo;
  else if (AWatched->objectName() == QLatin1String("sbHotKeyInfo")) Callout = FHotKeyInfo;
  if (Callout) {
    auto* At = static_cast<QWidget*>(AWatched);
    switch (AEvent->type()) {
      case QEvent::Enter:
      case QEvent::MouseButtonPress: ShowCallout(Callout, At, true); break;
      case QEvent::Leave:
      case QEvent::Hide: ShowCallout(Callout, At, false); break;
      case QEvent::MouseButtonRelease:
        // After a click the callout stays as long as the mouse is still on the button; Leave then
        // closes it.
        if (!At->underMouse()) ShowCallout(Callout, At, false);
        break;
      default: break;
    }
  }
  // Events are watched and not consumed, so the buttons react as usual.
  return TPropertiesPage::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------
// Position

void TPropertiesPageGeneral::sbGetLocationClick() {
  // One lookup at a time. The busy state is set only after a successful start, because LookupDone
  // is what resets it.
  if (FLookup->IsRunning()) return;
  if (!FLookup->Start(TPositionLookup::lmAsync)) {
    if (IDialogs* D = Dialogs()) D->Inform(TPositionLookup::NoSensorText());
    return;
  }
  FBusy->setEnabled(true);
  FBusy->show();
  Ctl<QWidget>("sbGetLocation")->setEnabled(false);
}

void TPropertiesPageGeneral::LookupDone(bool ASuccess, const QString& APostalCode) {
  // Reset before the result is looked at, so that a failed lookup also gives the button back for
  // another try.
  FBusy->setEnabled(false);
  FBusy->hide();
  Ctl<QWidget>("sbGetLocation")->setEnabled(true);
  if (!ASuccess) {
    if (IDialogs* D = Dialogs()) D->Warn(TPositionLookup::LookupFailedText());
    return;
  }
  // A lookup can succeed without a postal code; the entry already in the field is then kept.
  if (!APostalCode.isEmpty()) Ctl<QLineEdit>("txtLocationPLZ")->setText(APostalCode);
}

void TPropertiesPageGeneral::cmdLocationGetLatLonClick() {
  // The search can answer after the page is gone, so the callback holds a QPointer, which turns
  // null with the page, and not this.
  const QPointer<TPropertiesPageGeneral> Page(this);
  CurrentAddressSearch().ShowNormal(FHost.PageTranslation(), false, [Page](const TLocationResult& AResult) {
    if (!Page || !AResult.Ok) return;
    // Written with fixed format settings and not the system's, because the Text binding stores
    // this string as it stands.
    Page->Ctl<QLineEdit>("txtLocationLat")->setText(FloatToStr(AResult.Lat, GermanFormatSettings));
    Page->Ctl<QLineEdit>("txtLocationLon")->setText(FloatToStr(AResult.Lon, GermanFormatSettings));
  });
}
