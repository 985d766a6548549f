#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Dialogs.h"
#include "core/KTV.Classes.h"
#include "services/search/KTV.Data.ParallelSearch.h"
#include "engine/KTV.Data.Searches.h"
#include "gui/masks/KTV.Masks.FocusRing.h"
#include "gui/masks/KTV.Masks.Input.h"
#include "masks/KTV.Masks.Spec.h"
#include "gui/masks/KTV.Masks.Widgets.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int DoCloseMs = 2500;
constexpr int ModelsMs = 150;

// New entries, the first selected; never narrower than its longest entry.
void FillCombo(QComboBox* ACombo, const QStringList& ARows) {
  const QSignalBlocker Block(ACombo);
  ACombo->clear();
  ACombo->addItems(ARows);
  ACombo->setCurrentIndex(ARows.isEmpty() ? -1 : 0);
  if (!ACombo->isEditable()) {
    ACombo->setMinimumWidth(0);
    ACombo->setMinimumWidth(ACombo->sizeHint().width());
  }
}

// Selects the entry AText (an editable box shows it as typed); a loaded
// value the list lacks is added, so that the search is not widened without
// the dealer seeing it. An empty text keeps the selection.
void SelectText(QComboBox* ACombo, const QString& AText) {
  if (AText.isEmpty()) return;
  const QSignalBlocker Block(ACombo);
  if (ACombo->isEditable()) {
    ACombo->setEditText(AText);
    return;
  }
  int I = ACombo->findText(AText, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (I < 0) {
    ACombo->addItem(AText);
    I = ACombo->count() - 1;
    ACombo->setItemData(I, MaskExtraEntryToolTip(), Qt::ToolTipRole);
  }
  ACombo->setCurrentIndex(I);
}

}  // namespace

TKFZParallelSearch::TKFZParallelSearch(IParallelSearchHost& AHost, IDialogs& ADialogs, QWidget* AParent)
    : TKTVMaskBaseForm(AParent), FHost(AHost), FDialogs(ADialogs) {
  setObjectName(QStringLiteral("KFZParallelSearch"));
  setWindowTitle(QStringLiteral("Varnok Zuro - Suche definieren"));
  setAttribute(Qt::WA_StyledBackground);
  try {
    fSearchesHandling = std::make_unique<TDBSearchesHandling>();
  } catch (const Exception& E) {
    // Without the vocabulary the form still opens, with empty lists.
    qCWarning(lcVarnokStorage) << "parallel search without vocabulary:" << E.Message();
  }
  const QDate Today = QDate::currentDate();
  FInput.YearFrom = {Today, false};
  FInput.YearTo = {Today, false};

  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  tcMain = new QStackedWidget(this);
  tcMain->setObjectName(QStringLiteral("tcMain"));
  Outer->addWidget(tcMain);
  tiMask = new QWidget(tcMain);
  tiMask->setObjectName(QStringLiteral("tiMask"));
  tiSearch = new QWidget(tcMain);
  tiSearch->setObjectName(QStringLiteral("tiSearch"));
  tcMain->addWidget(tiMask);
  tcMain->addWidget(tiSearch);
  BuildMaskPage(tiMask);
  BuildSearchPage(tiSearch);
  tcMain->setCurrentWidget(tiMask);

  tmrDoClose = new QTimer(this);
  tmrDoClose->setObjectName(QStringLiteral("tmrDoClose"));
  tmrDoClose->setInterval(DoCloseMs);
  connect(tmrDoClose, &QTimer::timeout, this, &TKFZParallelSearch::tmrDoCloseTimer);
  tmrModels = new QTimer(this);
  tmrModels->setObjectName(QStringLiteral("tmrModels"));
  tmrModels->setInterval(ModelsMs);
  connect(tmrModels, &QTimer::timeout, this, &TKFZParallelSearch::tmrModelsTimer);

  // Where the keyboard is: drawn round every control the focus reaches.
  new TMaskFocusRing(this);
  // The content shows after the lists are filled, fading in from 0.2.
  lMain->hide();
  resize(sizeHint());
}

TKFZParallelSearch::~TKFZParallelSearch() = default;

QSize TKFZParallelSearch::sizeHint() const { return QSize(960, 480); }

TMultiChoiceField* TKFZParallelSearch::MakeList(TMaskChoiceList TParallelSearchInput::*AList, const QString& ABase,
                                                bool ACountry, QWidget* AParent) {
  TMaskChoiceList* List = &(FInput.*AList);
  const bool Models = AList == &TParallelSearchInput::Models;
  TMultiChoiceBinding Binding;
  Binding.List = [List]() -> const TMaskChoiceList& { return *List; };
  Binding.SetChecked = [List](int AIndex, bool AOn) { List->SetChecked(AIndex, AOn); };
  if (Models) {
    Binding.Close = [List] { List->Close(std::nullopt); };
    Binding.Text = [this] { return FInput.ModelText(); };
  } else {
    Binding.Close = [List, ACountry] { CloseParallelList(*List, ACountry); };
    Binding.Text = [List] { return List->DisplayText(); };
  }
  auto* Field = new TMultiChoiceField(std::move(Binding), AParent);
  Field->setObjectName(Models ? ABase : QStringLiteral("txt") + ABase);
  Field->Popup()->setObjectName(QStringLiteral("pop") + (Models ? QStringLiteral("Models") : ABase));
  Field->List()->setObjectName(QStringLiteral("lb") + (Models ? QStringLiteral("Models") : ABase));
  return Field;
}

QComboBox* TKFZParallelSearch::MakeRange(const char* AName, QWidget* AParent) {
  auto* Combo = new QComboBox(AParent);
  Combo->setObjectName(QLatin1String(AName));
  Combo->setEditable(true);
  Combo->setInsertPolicy(QComboBox::NoInsert);
  TMaskKeyFilter::Install(Combo, kfNumberOnly);
  return Combo;
}

void TKFZParallelSearch::BuildMaskPage(QWidget* APage) {
  auto* PageLayout = new QVBoxLayout(APage);
  PageLayout->setContentsMargins(0, 0, 0, 0);
  lMain = new QWidget(APage);
  lMain->setObjectName(QStringLiteral("lMain"));
  PageLayout->addWidget(lMain);
  auto* LLayout = new QVBoxLayout(lMain);
  LLayout->setContentsMargins(10, 10, 10, 10);

  auto* Content = new QHBoxLayout;
  auto* General = new QGroupBox(MaskGroupCaption(mgGeneral), lMain);
  General->setObjectName(QStringLiteral("pgGeneralData"));
  auto* Right = new QVBoxLayout;
  auto* Special = new QGroupBox(MaskGroupCaption(mgSpecial), lMain);
  Special->setObjectName(QStringLiteral("pgSpecial"));
  auto* Misc = new QGroupBox(MaskGroupCaption(mgMisc), lMain);
  Misc->setObjectName(QStringLiteral("pgMisc"));
  Right->addWidget(Special);
  Right->addWidget(Misc);
  Right->addStretch(1);
  Content->addWidget(General, 1, Qt::AlignTop);
  Content->addLayout(Right, 1);
  LLayout->addLayout(Content, 1);

  // General data: two columns, each caption above its field.
  pecboCarlabel = new QComboBox(General);
  pecboCarlabel->setObjectName(QStringLiteral("pecboCarlabel"));
  pecboCarlabel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Only the dealer's choice refills the models; a load keeps its own.
  connect(pecboCarlabel, &QComboBox::activated, this, [this](int) {
    // A loaded search's models belong to its make only.
    tmrModels->stop();
    FInput.Make = ComboText(pecboCarlabel);
    FillModels();
  });
  pcboModel = MakeList(&TParallelSearchInput::Models, QStringLiteral("pcboModel"), false, General);
  pcboModel->installEventFilter(this);
  txtBuild = MakeList(&TParallelSearchInput::Build, QStringLiteral("Build"), false, General);
  txtFuel = MakeList(&TParallelSearchInput::Fuel, QStringLiteral("Fuel"), false, General);
  txtColor = MakeList(&TParallelSearchInput::Color, QStringLiteral("Color"), false, General);
  pcboGear = new QComboBox(General);
  pcboGear->setObjectName(QStringLiteral("pcboGear"));
  pecboCostsFrom = MakeRange("pecboCostsFrom", General);
  pecboCostsTo = MakeRange("pecboCostsTo", General);
  pecboKilometerFrom = MakeRange("pecboKilometerFrom", General);
  pecboKilometerTo = MakeRange("pecboKilometerTo", General);
  pecboPowerFrom = MakeRange("pecboPowerFrom", General);
  pecboPowerTo = MakeRange("pecboPowerTo", General);
  for (QComboBox* Power : {pecboPowerFrom, pecboPowerTo}) {
    SelectOnEnter(Power);
    PowerOnExit(Power);
  }
  auto MonthBinding = [this](TMaskMonth TParallelSearchInput::*AMonth) {
    TMaskMonth* Month = &(FInput.*AMonth);
    return TMonthBinding{[Month] { return *Month; }, [Month](const TMaskMonth& AValue) { *Month = AValue; }};
  };
  pecboConstructionYearFrom =
      new TMonthEdit(MonthBinding(&TParallelSearchInput::YearFrom), QStringLiteral("EZ von"), General);
  pecboConstructionYearFrom->setObjectName(QStringLiteral("pecboConstructionYearFrom"));
  pecboConstructionYearTo = new TMonthEdit(MonthBinding(&TParallelSearchInput::YearTo), QStringLiteral("EZ bis"), General);
  pecboConstructionYearTo->setObjectName(QStringLiteral("pecboConstructionYearTo"));
  pecboShowCrashCars = new QComboBox(General);
  pecboShowCrashCars->setObjectName(QStringLiteral("pecboShowCrashCars"));
  pecboOfferor = new QComboBox(General);
  pecboOfferor->setObjectName(QStringLiteral("pecboOfferor"));
  pecboEmissionClass = new QComboBox(General);
  pecboEmissionClass->setObjectName(QStringLiteral("pecboEmissionClass"));

  const struct {
    const char16_t* Caption;  // empty: the field brings its own
    QWidget* Field;
  } GeneralRows[] = {
      {u"Marke*", pecboCarlabel},           {u"Model*", pcboModel},
      {u"Aufbau", txtBuild},                {u"Kraftstoff", txtFuel},
      {u"Preis von", pecboCostsFrom},       {u"Preis bis", pecboCostsTo},
      {u"Kilometer von", pecboKilometerFrom}, {u"Kilometer bis", pecboKilometerTo},
      {u"Leistung von", pecboPowerFrom},    {u"Leistung bis", pecboPowerTo},
      {u"", pecboConstructionYearFrom},     {u"", pecboConstructionYearTo},
      {u"Farbe", txtColor},                 {u"Getriebe", pcboGear},
      {u"Unfallfahrzeug", pecboShowCrashCars}, {u"Anbieter", pecboOfferor},
      {u"Schadstoffklasse", pecboEmissionClass},
  };
  auto* GeneralGrid = new QGridLayout(General);
  GeneralGrid->setVerticalSpacing(4);
  GeneralGrid->setColumnStretch(0, 1);
  GeneralGrid->setColumnStretch(1, 1);
  int Index = 0;
  for (const auto& R : GeneralRows) {
    const int Row = (Index / 2) * 2;
    const int Col = Index % 2;
    const QString Caption = QString::fromUtf16(R.Caption);
    if (!Caption.isEmpty()) {
      auto* Label = new QLabel(Caption, General);
      Label->setBuddy(R.Field);
      GeneralGrid->addWidget(Label, Row, Col);
    }
    GeneralGrid->addWidget(R.Field, Row + 1, Col);
    ++Index;
  }
  // MwSt and VB beside the emission class; "metallic" is never shown.
  auto* SpecialGrid = new QGridLayout(Special);
  auto* GeneralFlags = new QVBoxLayout;
  GeneralFlags->setSpacing(2);
  GeneralGrid->addLayout(GeneralFlags, (Index / 2) * 2, 1, 2, 1);
  int SpecialIndex = 0;
  for (const TParallelSearchFlag& F : ParallelSearchFlags()) {
    auto* Box = new QCheckBox(QString::fromUtf16(F.Caption), F.Special ? Special : General);
    Box->setObjectName(QLatin1String(F.Component));
    FFlagBoxes.push_back(Box);
    if (F.Hidden) {
      Box->hide();
      continue;
    }
    if (F.Special) {
      SpecialGrid->addWidget(Box, SpecialIndex / 3, SpecialIndex % 3);
      ++SpecialIndex;
    } else {
      GeneralFlags->addWidget(Box);
    }
  }
  auto* Required = new QLabel(QStringLiteral("* Pflichtfelder"), General);
  Required->setObjectName(QStringLiteral("TntLabel1"));
  Required->hide();

  // Other data: caption left of its field.
  peTextSearch = new QLineEdit(Misc);
  peTextSearch->setObjectName(QStringLiteral("peTextSearch"));
  TMaskKeyFilter::Install(peTextSearch, kfCheckKeys);
  pecboPostalRadius = new QComboBox(Misc);
  pecboPostalRadius->setObjectName(QStringLiteral("pecboPostalRadius"));
  pePostalcode = new QLineEdit(Misc);
  pePostalcode->setObjectName(QStringLiteral("pePostalcode"));
  pePostalcode->setClearButtonEnabled(true);
  TMaskKeyFilter::Install(pePostalcode, kfNumberOnly);
  pcboDaysOld = new QComboBox(Misc);
  pcboDaysOld->setObjectName(QStringLiteral("pcboDaysOld"));
  pcboDaysOld->addItems(ParallelSearchAgeTexts());
  pcboDaysOld->setCurrentIndex(0);
  pcboSortFilter = new QComboBox(Misc);
  pcboSortFilter->setObjectName(QStringLiteral("pcboSortFilter"));
  pcboSortFilter->addItems(ParallelSearchOrderTexts());
  pcboSortFilter->setCurrentIndex(ParallelOrderDate);
  txtCountries = MakeList(&TParallelSearchInput::Country, QStringLiteral("Countries"), true, Misc);

  auto* MiscGrid = new QGridLayout(Misc);
  MiscGrid->setColumnStretch(1, 1);
  MiscGrid->setColumnStretch(3, 1);
  auto AddMisc = [Misc, MiscGrid](const QString& ACaption, QWidget* AField, int ARow, int ACol, int ASpan) {
    auto* Label = new QLabel(ACaption, Misc);
    Label->setBuddy(AField);
    MiscGrid->addWidget(Label, ARow, ACol);
    MiscGrid->addWidget(AField, ARow, ACol + 1, 1, ASpan);
  };
  AddMisc(QStringLiteral("Volltextsuche"), peTextSearch, 0, 0, 3);
  AddMisc(QStringLiteral("Umkreis in"), pecboPostalRadius, 1, 0, 1);
  AddMisc(QStringLiteral("um"), pePostalcode, 1, 2, 1);
  AddMisc(QStringLiteral("Alter der Anzeige"), pcboDaysOld, 2, 0, 1);
  AddMisc(QStringLiteral("Sortierung"), pcboSortFilter, 2, 2, 1);
  AddMisc(QStringLiteral("Land"), txtCountries, 3, 0, 3);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  pcmdAbort = new QPushButton(QStringLiteral("Abbrechen"), lMain);
  pcmdAbort->setObjectName(QStringLiteral("pcmdAbort"));
  pcmdAbort->setAutoDefault(false);
  pcmdSave = new QPushButton(QStringLiteral("Suchen"), lMain);
  pcmdSave->setObjectName(QStringLiteral("pcmdSave"));
  pcmdSave->setDefault(true);
  Buttons->addWidget(pcmdAbort);
  Buttons->addWidget(pcmdSave);
  LLayout->addLayout(Buttons);
  connect(pcmdSave, &QPushButton::clicked, this, &TKFZParallelSearch::pcmdSaveClick);
  connect(pcmdAbort, &QPushButton::clicked, this, &TKFZParallelSearch::pcmdAbortClick);

  // Tab reads the form as the eye does: the general data row by row (left
  // field, then right), the flags beside them, the special features, the
  // other data, the buttons. Creation order would run through the check
  // lists first and only then through the ranges.
  QList<QWidget*> Chain;
  for (const auto& R : GeneralRows) {
    if (auto* Month = qobject_cast<TMonthEdit*>(R.Field)) Chain << Month->Check() << Month->Edit();
    else Chain << R.Field;
  }
  for (bool Special : {false, true})
    for (size_t I = 0; I < FFlagBoxes.size(); ++I)
      if (ParallelSearchFlags()[I].Special == Special) Chain << FFlagBoxes[I];
  Chain << peTextSearch << pecboPostalRadius << pePostalcode << pcboDaysOld << pcboSortFilter << txtCountries
        << pcmdAbort << pcmdSave;
  for (qsizetype I = 1; I < Chain.size(); ++I) setTabOrder(Chain.at(I - 1), Chain.at(I));

  // The indicator lies outside lMain, which fades with everything in it.
  aiLoading = NewMaskBusyIndicator(QStringLiteral("aiLoading"), APage);
  // Return or Enter in a field searches, after the field has finished
  // editing; on "Abbrechen" it cancels; a check list and an open list keep
  // it for themselves.
  for (QWidget* W : lMain->findChildren<QWidget*>()) W->installEventFilter(this);
}

void TKFZParallelSearch::BuildSearchPage(QWidget* APage) {
  auto* Column = new QVBoxLayout(APage);
  Column->addStretch(1);
  aniPPSearch = NewMaskBusyIndicator(QStringLiteral("aniPPSearch"), APage);
  Column->addWidget(aniPPSearch, 0, Qt::AlignHCenter);
  lblPSStatus = new QLabel(QStringLiteral("Suche wird durchgeführt..."), APage);
  lblPSStatus->setObjectName(QStringLiteral("lblPSStatus"));
  lblPSStatus->setAlignment(Qt::AlignCenter);
  QFont Font = lblPSStatus->font();
  Font.setPointSizeF(Font.pointSizeF() * 1.3);
  lblPSStatus->setFont(Font);
  Column->addWidget(lblPSStatus);
  Column->addSpacing(8);
  cmdSearchBack = new QPushButton(QStringLiteral("Zurück"), APage);
  cmdSearchBack->setObjectName(QStringLiteral("cmdSearchBack"));
  cmdSearchBack->setMinimumWidth(120);
  cmdSearchBack->hide();
  Column->addWidget(cmdSearchBack, 0, Qt::AlignHCenter);
  Column->addStretch(1);
  connect(cmdSearchBack, &QPushButton::clicked, this, &TKFZParallelSearch::cmdSearchBackClick);
}

void TKFZParallelSearch::DoInit() {
  // The form is the timer's context: a form closed before the delay never
  // fills itself.
  QTimer::singleShot(TMaskTimings::FillDelayMs, this, &TKFZParallelSearch::TntFormShow);
}

void TKFZParallelSearch::TntFormShow() {
  FHost.TranslateForm(*this);
  aiLoading->show();
  aiLoading->raise();
  aiLoading->move((tiMask->width() - aiLoading->width()) / 2, (tiMask->height() - aiLoading->height()) / 2);
  try {
    FillLists();
    if (FDoLoadSearch) LoadSearch();
  } catch (const std::exception& Ex) {
    CodeSite.SendError(QStringLiteral("Parallel search form: filling failed: ") + QString::fromUtf8(Ex.what()));
  } catch (...) {
    CodeSite.SendError(QStringLiteral("Parallel search form: filling failed"));
  }
  FadeInMaskContent(this, lMain, aiLoading);
  // The dealer types into the first field at once.
  pecboCarlabel->setFocus(Qt::OtherFocusReason);
}

void TKFZParallelSearch::FillLists() {
  // Every read appends: each list starts empty.
  auto Read = [this](TMaskVocabulary AVocabulary) {
    QStringList Rows;
    ReadMaskVocabulary(fSearchesHandling.get(), AVocabulary, sePKW, Rows);
    return Rows;
  };
  const bool Loading = FDoLoadSearch;
  FillCombo(pecboCarlabel, Read(mvCarlabels));
  FInput.Make = ComboText(pecboCarlabel);
  FillModels();

  FInput.Build.SetEntries(Read(mvBuild));
  FInput.Fuel.SetEntries(Read(mvFuel));
  if (!Loading) {
    CloseParallelList(FInput.Build, false);
    CloseParallelList(FInput.Fuel, false);
  }
  const struct {
    QComboBox* Combo;
    TMaskVocabulary Vocabulary;
  } Combos[] = {
      {pecboCostsFrom, mvCostsFrom},         {pecboCostsTo, mvCostsTo},     {pecboKilometerFrom, mvKilometerFrom},
      {pecboKilometerTo, mvKilometerTo},     {pecboPowerFrom, mvPowerFrom}, {pecboPowerTo, mvPowerTo},
      {pecboPostalRadius, mvPostalRadius},   {pecboOfferor, mvOfferor},     {pecboShowCrashCars, mvCrashCars},
      {pcboGear, mvGears},                   {pecboEmissionClass, mvEmissionClass},
  };
  for (const auto& C : Combos) FillCombo(C.Combo, Read(C.Vocabulary));
  FInput.Color.SetEntries(Read(mvColors));
  FInput.Country.SetEntries(Read(mvCountries));
  if (!Loading) {
    CloseParallelList(FInput.Color, false);
    CloseParallelList(FInput.Country, true);
  }
  MirrorLists();
}

void TKFZParallelSearch::FillModels() {
  QStringList Rows;
  if (fSearchesHandling && !FInput.Make.isEmpty())
    fSearchesHandling->ReadModelsFromLabel(FInput.Make, Rows, sePKW, false, FHost.AlphabeticalModelSort());
  FInput.Models.SetEntries(Rows);
  if (FInput.Models.Count() > 0) FInput.Models.SetChecked(0, true);
  FInput.Models.Close(std::nullopt);
  pcboModel->Mirror();
}

void TKFZParallelSearch::MirrorLists() {
  for (TMultiChoiceField* Field : {txtBuild, txtFuel, txtColor, txtCountries}) Field->Mirror();
}

void TKFZParallelSearch::LoadSearch() {
  SelectText(pecboCarlabel, FSearchEntry.CarLabel);
  FInput.Make = ComboText(pecboCarlabel);
  FillModels();
  LoadSearchEntry(FSearchEntry, FInput);
  MirrorLists();
  const struct {
    QComboBox* Combo;
    const QString& Text;
  } Texts[] = {
      {pecboCostsFrom, FInput.CostsFrom},
      {pecboCostsTo, FInput.CostsTo},
      {pecboKilometerFrom, FInput.KilometerFrom},
      {pecboKilometerTo, FInput.KilometerTo},
      {pecboPowerFrom, FInput.PowerFrom},
      {pecboPowerTo, FInput.PowerTo},
      {pcboGear, FInput.Gear},
      {pecboPostalRadius, FInput.Radius},
      {pecboEmissionClass, FInput.EmissionClass},
  };
  for (const auto& T : Texts) SelectText(T.Combo, T.Text);
  const auto& Flags = ParallelSearchFlags();
  for (size_t I = 0; I < Flags.size(); ++I) FFlagBoxes[I]->setChecked(FInput.*Flags[I].Input);
  pecboConstructionYearFrom->Mirror();
  pecboConstructionYearTo->Mirror();
  pecboOfferor->setCurrentIndex(FInput.OfferorPosition);
  pecboShowCrashCars->setCurrentIndex(FInput.CrashCarsPosition);
  peTextSearch->setText(FInput.TextSearch);
  pePostalcode->setText(FInput.PostalCode);
  // The models show once their list is there.
  tmrModels->start();
}

void TKFZParallelSearch::tmrModelsTimer() {
  tmrModels->stop();
  LoadParallelModels(FSearchEntry.Model, FInput.Models);
  pcboModel->Mirror();
}

void TKFZParallelSearch::CollectInput() {
  // A keyboard search leaves no power field: normalise as leaving it would.
  NormalisePowerCombo(pecboPowerFrom);
  NormalisePowerCombo(pecboPowerTo);
  FInput.Make = ComboText(pecboCarlabel);
  FInput.CostsFrom = pecboCostsFrom->currentText();
  FInput.CostsTo = pecboCostsTo->currentText();
  FInput.KilometerFrom = pecboKilometerFrom->currentText();
  FInput.KilometerTo = pecboKilometerTo->currentText();
  FInput.PowerFrom = pecboPowerFrom->currentText();
  FInput.PowerTo = pecboPowerTo->currentText();
  FInput.OfferorPosition = pecboOfferor->currentIndex();
  FInput.CrashCarsPosition = pecboShowCrashCars->currentIndex();
  FInput.OrderPosition = pcboSortFilter->currentIndex();
  FInput.Gear = ComboText(pcboGear);
  FInput.Radius = ComboText(pecboPostalRadius);
  FInput.DaysOld = ComboText(pcboDaysOld);
  FInput.EmissionClass = ComboText(pecboEmissionClass);
  const auto& Flags = ParallelSearchFlags();
  for (size_t I = 0; I < Flags.size(); ++I) FInput.*Flags[I].Input = FFlagBoxes[I]->isChecked();
  FInput.TextSearch = peTextSearch->text();
  FInput.PostalCode = pePostalcode->text();
}

void TKFZParallelSearch::pcmdSaveClick() {
  // One search at a time; a running one cannot be cancelled.
  if (fStarted) return;
  CloseMaskPopups(*this);
  CollectInput();
  if (const std::optional<TMaskMessage> Refused = CheckInput(FInput, FHost)) {
    FDialogs.Show(TDialogKind::Information, Refused->Text, TDialogButton::Ok, {});
    return;
  }
  const std::unique_ptr<TKFZSearchEntry> Search = ToSearchEntry(FInput);
  FSearchEntry.Assign(Search.get());
  cmdSearchBack->hide();
  FEntries.Clear();
  lblPSStatus->setText(QStringLiteral("Suche wird durchgeführt..."));
  // The field goes with its page; the keys of the progress page (Return
  // and Escape once the search failed) come to the form.
  FFocusBeforeSearch = QApplication::focusWidget();
  if (FFocusBeforeSearch && !lMain->isAncestorOf(FFocusBeforeSearch)) FFocusBeforeSearch = nullptr;
  setFocus(Qt::OtherFocusReason);
  tcMain->setCurrentWidget(tiSearch);
  aniPPSearch->show();
  fStarted = true;
  StartSearch();
}

void TKFZParallelSearch::StartSearch() {
  delete FSearchContext;
  FSearchContext = new QObject(this);
  TServiceJobs* Jobs = FHost.Jobs();
  bool Started = false;
  if (Jobs) {
    // The search reports only while its context lives: the form drops it
    // when it is closed, and a freed form takes it along.
    auto Search = std::make_shared<TKTVAssetSearchHandling>(
        *Jobs, FEntries, FSearchEntry, FHost.UserLat(), FHost.UserLon(), FInput.OrderPosition, false,
        FHost.ProxySettings(), [this](const TAssetSearchOutcome& AOutcome) { SearchFinished(AOutcome.Failed); },
        FSearchContext.data());
    Started = TKTVAssetSearchHandling::Start(Search);
  }
  if (!Started) {
    CodeSite.SendError(QStringLiteral("Parallel search form: the search could not be started"));
    SearchFinished(true);
  }
}

void TKFZParallelSearch::SearchFinished(bool AFailed) {
  if (FSearchContext) FSearchContext->deleteLater();
  FSearchContext = nullptr;
  aniPPSearch->hide();
  // A search that could not be done is told apart from one that found
  // nothing: the dealer tries again instead of widening his search.
  lblPSStatus->setText(AFailed ? SearchFailedText()
                               : QStringLiteral("Es wurden %1 Fahrzeuge gefunden.").arg(FEntries.Count()));
  if (!AFailed && FEntries.Count() > 0) {
    tmrDoClose->start();
  } else {
    cmdSearchBack->show();
    if (hasFocus() || isAncestorOf(QApplication::focusWidget())) cmdSearchBack->setFocus(Qt::OtherFocusReason);
  }
  fStarted = false;
}

void TKFZParallelSearch::DropSearch() {
  tmrDoClose->stop();
  if (!fStarted && !FSearchContext) return;
  delete FSearchContext;
  fStarted = false;
  aniPPSearch->hide();
  tcMain->setCurrentWidget(tiMask);
}

void TKFZParallelSearch::tmrDoCloseTimer() {
  tmrDoClose->stop();
  iResult = 2;
  FHost.SetLastParallelSearch(FSearchEntry);
  FHost.ShowAssetSearch(FEntries);
  CloseSheet();
}

void TKFZParallelSearch::cmdSearchBackClick() {
  tcMain->setCurrentWidget(tiMask);
  // Back on the field the dealer left, else on the first one.
  QWidget* Field = FFocusBeforeSearch ? FFocusBeforeSearch.data() : pecboCarlabel;
  Field->setFocus(Qt::OtherFocusReason);
}

void TKFZParallelSearch::keyPressEvent(QKeyEvent* AEvent) {
  // What the fields leave: Escape on the fields closes the form without
  // searching, as "Abbrechen" does; on the page of a search that found
  // nothing or failed, Return and Escape lead back to the fields. A
  // running search and the hits' short display before the form closes take
  // no key.
  const int Key = AEvent->key();
  const bool Escape = Key == Qt::Key_Escape && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const bool Return = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  if (tcMain->currentWidget() == tiMask && Escape && !fStarted) {
    AEvent->accept();
    pcmdAbortClick();
    return;
  }
  if (tcMain->currentWidget() == tiSearch && (Escape || Return)) {
    AEvent->accept();
    if (cmdSearchBack->isVisible()) cmdSearchBackClick();
    return;
  }
  TKTVMaskBaseForm::keyPressEvent(AEvent);
}

void TKFZParallelSearch::pcmdAbortClick() {
  iResult = 0;
  CloseSheet();
}

void TKFZParallelSearch::CloseSheet() { CloseMaskSheet(*this, FI, CloseEntry); }

void TKFZParallelSearch::hideEvent(QHideEvent* AEvent) {
  // Hidden by its stand (closed, or every sheet closed for another one): a
  // closed sheet receives nothing. A minimised window hides it spontaneously.
  if (!AEvent->spontaneous()) DropSearch();
  TKTVMaskBaseForm::hideEvent(AEvent);
}

bool TKFZParallelSearch::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress) {
    auto* Key = static_cast<QKeyEvent*>(AEvent);
    // A check list takes its own keys: Return on it or in its open popup
    // settles the list and searches nothing yet.
    if (TMultiChoiceField::TakesKey(AWatched, *Key)) return TKTVMaskBaseForm::eventFilter(AWatched, AEvent);
    const bool Return = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
    // Return in an open list chooses its entry and closes the list; the
    // search waits for the next Return.
    if (Return && KeyForOpenList(AWatched)) return TKTVMaskBaseForm::eventFilter(AWatched, AEvent);
    if (Return) {
      // On "Abbrechen" Return cancels as a click does (the button itself
      // leaves the key to the form, which would close nothing).
      if (AWatched == pcmdAbort) {
        pcmdAbortClick();
        return true;
      }
      // The field finishes editing first (a power bound normalises itself).
      if (auto* Edit = qobject_cast<QLineEdit*>(AWatched)) emit Edit->editingFinished();
      pcmdSaveClick();
      return true;
    }
    // The model field shows the check list's choice; typing changes nothing.
    // Tab, Escape and the other control keys pass.
    if (AWatched == pcboModel && !Key->text().isEmpty() && Key->text().front().isPrint()) return true;
  }
  return TKTVMaskBaseForm::eventFilter(AWatched, AEvent);
}

// The form's meta object lives in this unit's object file: a program pulls
// it in only when it makes the form.
#include "moc_KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.cpp"
