#include "gui/KTV.OSX.GUI.Forms.Properties.PageNotifications.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PropertiesControls;

namespace {

const TPropertyBindingRow Rows[] = {
    {"txtMailNotificationReciever", TBindingKind::Text, "MailNotifyReciever"},
    {"cboMailNotificationInterval", TBindingKind::ComboIndex, "MailNotifyInterval"},
    {"pchkShowNotifications", TBindingKind::CheckBox, "ShowNotifications"},
    {"pchkShowDetailPageOnNotifyClick", TBindingKind::CheckBox, "ShowDetailPageOnNotifyClick"},
    {"pchkDontShowDuringVisible", TBindingKind::CheckBox, "DontShowDuringVisible"},
};

}  // namespace

TPropertiesPageNotifications::TPropertiesPageNotifications(IPropertiesPageHost& AHost)
    : TPropertiesPage(AHost, "tiNotifications") {
  QVBoxLayout* L = PageLayout(this);

  auto* Top = new QHBoxLayout;
  Top->setSpacing(8);
  QGroupBox* Mail = Group(QStringLiteral("E-Mail Benachrichtigung"), this);
  QVBoxLayout* MV = GroupColumn(Mail);
  MV->addWidget(Edit("txtMailNotificationReciever", Mail, QStringLiteral("Ihre E-Mail Adresse")));
  QComboBox* Interval = Combo("cboMailNotificationInterval",
                              {QStringLiteral("Alle 60 Minuten"), QStringLiteral("Alle 30 Minuten"),
                               QStringLiteral("Alle 15 Minuten"), QStringLiteral("Alle 10 Minuten"),
                               QStringLiteral("Alle 5 Minuten"), QStringLiteral("Alle 3 Minuten"),
                               QStringLiteral("Automatisch")},
                              Mail);
  // The design's value until the settings are loaded.
  Interval->setCurrentIndex(3);
  MV->addWidget(Interval);
  MV->addStretch();
  Top->addWidget(Mail, 2);

  QGroupBox* Desktop = Group(QStringLiteral("Desktop Benachrichtigungen"), this);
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

  QGroupBox* Notify = Group(QStringLiteral("Varnok Notify"), this, "grpKTVNotify");
  auto* NG = new QGridLayout(Notify);
  NG->setContentsMargins(10, 6, 10, 6);
  NG->setHorizontalSpacing(10);
  NG->setVerticalSpacing(4);
  auto* IdRow = new QHBoxLayout;
  IdRow->setSpacing(12);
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

  BindRows(Rows);
  connect(Show, &QAbstractButton::toggled, this, [this] { pchkShowNotificationsChange(); });
}

void TPropertiesPageNotifications::RunRules() {
  pchkShowNotificationsChange();
}

void TPropertiesPageNotifications::pchkShowNotificationsChange() {
  const bool On = Ctl<QCheckBox>("pchkShowNotifications")->isChecked();
  Ctl<QWidget>("pchkShowDetailPageOnNotifyClick")->setEnabled(On);
  Ctl<QWidget>("pchkDontShowDuringVisible")->setEnabled(On);
}
