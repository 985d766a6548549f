/*
 * Builds the page's two groups of controls in the constructor and ties the bound ones to their
 * settings by name through the Rows table. No other code of this class runs later: the base class
 * copies the values between controls and settings in both directions from the bound rows. The page
 * has no enabling rules and no settings handled on its own, so a further option needs a control
 * here and a row with the same name.
 */
#include "gui/KTV.OSX.GUI.Forms.Properties.PageAdvanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace PropertiesControls;

namespace {

// The first name has to equal the object name given in the constructor, the last one a property
// row of TProperties; both are plain strings the compiler can't check. For the ComboIndex rows the
// stored value is the item's position, so reordering a combo's items changes what saved settings
// mean.
const TPropertyBindingRow Rows[] = {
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

}  // namespace

TPropertiesPageAdvanced::TPropertiesPageAdvanced(IPropertiesPageHost& AHost) : TPropertiesPage(AHost, "tiMisc") {
  QVBoxLayout* L = PageLayout(this);

  QGroupBox* Limits = Group(QStringLiteral("Listen und Threads"), this);
  QGridLayout* G = GroupGrid(Limits);
  // The ranges are those the settings keep: a value outside would be
  // replaced by the setting's default, not by the nearer bound.
  G->addWidget(Label(QStringLiteral("Max. Fahrzeuge:"), Limits), 0, 0);
  // The numbers are the minimum, the maximum and the value shown until Load replaces it. With 250
  // to 3000 the box can't be set to 3001, so such a value doesn't reach the setting from here.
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

  QGroupBox* Other = Group(QStringLiteral("Weitere Einstellungen"), this);
  G = GroupGrid(Other);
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

  L->addWidget(Note(QStringLiteral("Änderungen erfordern einen Neustart von Varnok."), this, "lblMiscNote"));
  L->addStretch();

  // Has to stay the last step: rows are resolved by the controls' object names, and a control made
  // later would not be found.
  BindRows(Rows);
}
