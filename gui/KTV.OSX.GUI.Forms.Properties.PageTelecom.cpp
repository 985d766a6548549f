#include "gui/KTV.OSX.GUI.Forms.Properties.PageTelecom.h"

#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.KTVRemoteDial.h"
#include "core/KTV.Utils.Misc.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PropertiesControls;

namespace {

const TPropertyBindingRow Rows[] = {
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
};

// The call-application flags in the order of the radio items of rgCallApp.
bool TProperties::*const CallAppFlags[] = {
    &TProperties::UseDefaultCallApp, &TProperties::UseSkype,     &TProperties::UseFrizzix,
    &TProperties::UseKTVRemoteDial,  &TProperties::UseTelephone, &TProperties::UseIndividual,
    &TProperties::UseFaceTime,
};
constexpr int CallAppCount = int(std::size(CallAppFlags));
const int CallAppIndividual = 5;

// Every flag that picks a call application, the retired ones included: a
// save clears them all before it sets the chosen one.
bool TProperties::*const AllCallAppFlags[] = {
    &TProperties::UseDefaultCallApp, &TProperties::UsePhoner,        &TProperties::UseSkype,
    &TProperties::UseCallTo,         &TProperties::UseIndividual,    &TProperties::UseKTVRemoteDial,
    &TProperties::UseFrizzix,        &TProperties::UseTelephone,     &TProperties::UseFaceTime,
    &TProperties::UseXLite,
};

}  // namespace

TPropertiesPageTelecom::TPropertiesPageTelecom(IPropertiesPageHost& AHost)
    : TPropertiesPage(AHost, "tiTelecommunication") {
  QVBoxLayout* L = PageLayout(this);

  QGroupBox* Proxy = Group(QStringLiteral("Internet"), this);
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
  Password->setEchoMode(QLineEdit::Password);
  Password->setMaximumWidth(150);
  G->addWidget(Password, 4, 3);
  G->setColumnStretch(1, 1);
  L->addWidget(Proxy);

  QGroupBox* Calls = Group(QStringLiteral("Telefonie"), this, "rgCallApp");
  G = GroupGrid(Calls);
  FCallApps = new QButtonGroup(this);
  const QStringList Apps{QStringLiteral("Standard"),         QStringLiteral("Skype"),
                         QStringLiteral("Frizzix (FritzBox)"), QStringLiteral("Vnk Dial"),
                         QStringLiteral("Telephone (SIP)"),  QStringLiteral("Anderes"),
                         QStringLiteral("FaceTime")};
  for (int I = 0; I < Apps.size(); ++I) {
    auto* Radio = new QRadioButton(Apps.at(I), Calls);
    Radio->setObjectName(QStringLiteral("rbCallApp%1").arg(I));
    FCallApps->addButton(Radio, I);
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
  connect(Dial, &QToolButton::clicked, this, [this] {
    TKTVRemoteDial::Show(FHost.PageTranslation(), FHost.PageSettingsStore(), {}, &FHost.PageWindow());
  });
  auto* Other = new QHBoxLayout;
  Other->setSpacing(6);
  Other->addWidget(Label(QStringLiteral("Anderes Programm:"), Calls));
  QLineEdit* Path = Edit("peElseCallApp", Calls);
  Path->setReadOnly(true);
  Path->setClearButtonEnabled(false);
  Other->addWidget(Path, 1);
  Other->addWidget(Button("sbDeleteOther", QStringLiteral("…"), Calls));
  Other->addWidget(Button("sbClearOther", QStringLiteral("Leeren"), Calls));
  G->addLayout(Other, 2, 0, 1, 4);
  L->addWidget(Calls);

  QGroupBox* Numbers = Group(QStringLiteral("Rufnummern"), this);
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

  BindRows(Rows);
  auto OnToggle = [this](const char* AName, auto ARule) {
    connect(Ctl<QAbstractButton>(AName), &QAbstractButton::toggled, this, ARule);
  };
  OnToggle("pchkUseProxyServer", [this] { pchkUseProxyServerChange(true); });
  OnToggle("pchkUseAuth", [this] { pchkUseAuthChange(); });
  connect(FCallApps, &QButtonGroup::idToggled, this, [this] { rgCallAppChange(); });
  OnToggle("pchkDUN", [this] { pchkDUNChange(); });
  connect(Ctl<QAbstractButton>("sbClearOther"), &QAbstractButton::clicked, this,
          [this] { Ctl<QLineEdit>("peElseCallApp")->clear(); });
  connect(Ctl<QAbstractButton>("sbDeleteOther"), &QAbstractButton::clicked, this, [this] { sbDeleteOtherClick(); });

  // The proxy comes from the system's settings; the stored flag always
  // reads False.
  auto* UseProxy = Ctl<QCheckBox>("pchkUseProxyServer");
  UseProxy->setChecked(false);
  UseProxy->setEnabled(false);
  Info->setVisible(true);
}

void TPropertiesPageTelecom::LoadOwn(const TProperties& AProperties) {
  int CallApp = 0;
  for (int I = 0; I < CallAppCount; ++I)
    if (AProperties.*CallAppFlags[I]) {
      CallApp = I;
      break;
    }
  FCallApps->button(CallApp)->setChecked(true);
  Ctl<QLineEdit>("peElseCallApp")->setText(AProperties.IndividualCallAppPath);
}

void TPropertiesPageTelecom::SaveOwn(TProperties& AProperties) const {
  for (bool TProperties::*Flag : AllCallAppFlags) AProperties.*Flag = false;
  AProperties.IndividualCallAppPath = Ctl<QLineEdit>("peElseCallApp")->text();
  if (const int Chosen = FCallApps->checkedId(); Chosen >= 0 && Chosen < CallAppCount)
    AProperties.*CallAppFlags[Chosen] = true;
}

// ---------------------------------------------------------------------------
// Enabling rules

void TPropertiesPageTelecom::RunRules() {
  pchkUseProxyServerChange(false);
  pchkUseAuthChange();
  rgCallAppChange();
  pchkDUNChange();
}

void TPropertiesPageTelecom::pchkUseProxyServerChange(bool AUncheckAuth) {
  const bool On = Ctl<QCheckBox>("pchkUseProxyServer")->isChecked();
  for (const char* Name : {"peProxyServer", "peProxyPort", "lblProxyServer", "lblProxyPort", "pchkUseAuth"})
    Ctl<QWidget>(Name)->setEnabled(On);
  if (!On && AUncheckAuth) Ctl<QCheckBox>("pchkUseAuth")->setChecked(false);
  // User name and password follow both check boxes.
  pchkUseAuthChange();
}

void TPropertiesPageTelecom::pchkUseAuthChange() {
  const bool On = Ctl<QCheckBox>("pchkUseProxyServer")->isChecked() && Ctl<QCheckBox>("pchkUseAuth")->isChecked();
  for (const char* Name : {"peProxyUserName", "peProxyPassword", "lblProxyUserName", "lblProxyPassword"})
    Ctl<QWidget>(Name)->setEnabled(On);
}

void TPropertiesPageTelecom::rgCallAppChange() {
  const bool Other = FCallApps->checkedId() == CallAppIndividual;
  Ctl<QWidget>("sbDeleteOther")->setEnabled(Other);
  Ctl<QWidget>("sbClearOther")->setEnabled(Other);
  Ctl<QWidget>("peElseCallApp")->setEnabled(Other);
}

void TPropertiesPageTelecom::pchkDUNChange() {
  Ctl<QWidget>("peDUN")->setEnabled(Ctl<QCheckBox>("pchkDUN")->isChecked());
}

void TPropertiesPageTelecom::sbDeleteOtherClick() {
  // Installed programs are listed as .desktop files.
  Pick(QStringLiteral("Programm auswählen"), TMiscUtils::GetAppsDirectory(), QStringLiteral("Programme (*.desktop)"),
       [this](const QString& APath) { Ctl<QLineEdit>("peElseCallApp")->setText(APath); });
}
