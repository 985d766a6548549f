/*
 * Builds the page and keeps three things in step that the Rows table can't handle alone: the
 * language list, the sound file picker and the picker button's enabled state. The language is
 * matched by its text, so it goes through LoadOwn and SaveOwn instead of a row. ListLanguages has
 * to fill the list before Load, since LoadOwn searches the items present at that moment.
 */
#include "gui/KTV.OSX.GUI.Forms.Properties.PageAppearance.h"

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Utils.Misc.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace PropertiesControls;

namespace {

const TPropertyBindingRow Rows[] = {
    {"pcboCarsDefaultView", TBindingKind::ComboIndex, "CarsDefaultView"},
    {"pcboParkingDefaultView", TBindingKind::ComboIndex, "ParkingDefaultView"},
    {"pchkDefaultSound", TBindingKind::Radio, "UseDefaultSound"},
    {"pchkUserSound", TBindingKind::Radio, "UseUserSound"},
    {"peUserSoundFile", TBindingKind::Text, "UserSoundFile"},
    {"pcboSoundMode", TBindingKind::ComboIndex, "SoundMode"},
    {"pchkVehicleCounter", TBindingKind::CheckBox, "ShowVehicleCounter"},
    {"pchkAutoLoadPictures", TBindingKind::CheckBox, "AutoloadPictures"},
    {"pchkUseCachedBrowserView", TBindingKind::CheckBox, "UseCachedBrowserView"},
};

// The name is appended without a separator, so the folder string has to end in one. Whether the
// file exists isn't checked.
QString LanguageFile(const QString& ALanguage) {
  return TMiscUtils::GetResourcesDir(QStringLiteral("lang")) + ALanguage + QStringLiteral(".lng");
}

}  // namespace

TPropertiesPageAppearance::TPropertiesPageAppearance(IPropertiesPageHost& AHost)
    : TPropertiesPage(AHost, "tiViewSettings") {
  QVBoxLayout* L = PageLayout(this);

  QGroupBox* Look = Group(QStringLiteral("Darstellung"), this);
  QGridLayout* G = GroupGrid(Look);
  G->addWidget(Label(QStringLiteral("Sprache:"), Look), 0, 0);
  FLanguage = Named(new QComboBox(Look), "pcboLanguage");
  G->addWidget(FLanguage, 0, 1);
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

  QGroupBox* Sound = Group(QStringLiteral("Benachrichtigungston"), this);
  G = GroupGrid(Sound);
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
  // Hidden, but needed: this edit carries the sound path between Load, the file picker and Save
  // through its Text row.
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

  QGroupBox* Lists = Group(QStringLiteral("Listen und Browser"), this);
  QVBoxLayout* V = GroupColumn(Lists);
  V->addWidget(Check("pchkVehicleCounter", QStringLiteral("Fahrzeug Zähler anzeigen"), Lists));
  V->addWidget(Check("pchkAutoLoadPictures", QStringLiteral("Fahrzeugbilder automatisch laden"), Lists));
  V->addWidget(Check("pchkUseCachedBrowserView", QStringLiteral("Gecachte Browseransicht bevorzugen"), Lists));
  L->addWidget(Lists);
  L->addStretch();

  BindRows(Rows);
  // Watching one radio button is enough: choosing the other one unchecks it, which fires toggled
  // as well.
  connect(User, &QAbstractButton::toggled, this, [this] { pchkUserSoundChange(); });
  connect(Ctl<QAbstractButton>("cmdUserSoundFile"), &QAbstractButton::clicked, this,
          [this] { cmdUserSoundFileClick(); });
}

// Cuts the four characters of the extension, so an 11-character file name gives a 7-character
// language; LanguageFile adds them again. The sort compares character codes, so capitals come
// before small letters. A missing or empty folder gives an empty list.
QStringList TPropertiesPageAppearance::LanguageNames() {
  const QDir Folder(TMiscUtils::GetResourcesDir(QStringLiteral("lang")));
  QStringList Names;
  for (const QString& File : Folder.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::NoSort))
    Names << File.left(File.size() - 4);
  // A folder lists its files in no particular order.
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Clearing drops the current choice, so a Load has to follow to select the stored language again.
void TPropertiesPageAppearance::ListLanguages() {
  FLanguage->clear();
  FLanguage->addItems(LanguageNames());
}

void TPropertiesPageAppearance::LoadOwn(const TProperties& AProperties) {
  // A name differing only in case counts as not found. The first language is then selected, and
  // the next Save writes it over the stored one.
  const qsizetype Language =
      FLanguage->findText(AProperties.SelectedLanguage, Qt::MatchExactly | Qt::MatchCaseSensitive);
  FLanguage->setCurrentIndex(Language >= 0 ? int(Language) : (FLanguage->count() > 0 ? 0 : -1));
}

// With an empty list the stored language stays as it was.
void TPropertiesPageAppearance::SaveOwn(TProperties& AProperties) const {
  if (FLanguage->currentIndex() >= 0 && !FLanguage->currentText().isEmpty())
    AProperties.SelectedLanguage = FLanguage->currentText();
}

QString TPropertiesPageAppearance::ChosenLanguageFile() const {
  if (FLanguage->currentIndex() < 0 || FLanguage->currentText().isEmpty()) return {};
  return LanguageFile(FLanguage->currentText());
}

// Needed after loading because toggled fires on a change only: if the user sound was off and stays
// off, no signal comes and the button would remain enabled.
void TPropertiesPageAppearance::RunRules() {
  pchkUserSoundChange();
}

// Only the button is switched; the chosen path stays in the edit, so it is still there when the
// user sound is selected again.
void TPropertiesPageAppearance::pchkUserSoundChange() {
  Ctl<QWidget>("cmdUserSoundFile")->setEnabled(Ctl<QAbstractButton>("pchkUserSound")->isChecked());
}

// Changes the edit alone; the setting follows with the next Save. The lambda may hold this because
// Pick calls it only while the page exists.
void TPropertiesPageAppearance::cmdUserSoundFileClick() {
  Pick(QStringLiteral("Sounddatei auswählen"), QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
       QStringLiteral("MP3 (*.mp3)"), [this](const QString& APath) { Ctl<QLineEdit>("peUserSoundFile")->setText(APath); });
}
