#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"

#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "gui/masks/KTV.Masks.FocusRing.h"
#include "gui/masks/KTV.Masks.Input.h"
#include "masks/KTV.Masks.Spec.Bike.h"
#include "masks/KTV.Masks.Spec.Camper.h"
#include "masks/KTV.Masks.Spec.KFZ.h"
#include "masks/KTV.OSX.GUI.DM.Masks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace {

int GShowHandlerRuns = 0;

// The component name of a field's widget; check boxes are "pchk" + this.
QString ComponentName(TMaskFieldId AId) {
  switch (AId) {
    case mfName: return QStringLiteral("peName");
    case mfMake: return QStringLiteral("pecboCarlabel");
    case mfModel: return QStringLiteral("pcboModel");
    case mfCostsFrom: return QStringLiteral("pecboCostsFrom");
    case mfCostsTo: return QStringLiteral("pecboCostsTo");
    case mfKilometerFrom: return QStringLiteral("pecboKilometerFrom");
    case mfKilometerTo: return QStringLiteral("pecboKilometerTo");
    case mfPowerFrom: return QStringLiteral("pecboPowerFrom");
    case mfPowerTo: return QStringLiteral("pecboPowerTo");
    case mfYearFrom: return QStringLiteral("pecboConstructionYearFrom");
    case mfYearTo: return QStringLiteral("pecboConstructionYearTo");
    case mfFuel: return QStringLiteral("Fuel");
    case mfBuild: return QStringLiteral("Build");
    case mfColor: return QStringLiteral("Color");
    case mfCountry: return QStringLiteral("Countries");
    // Every type's category list is the "Build" list of its form.
    case mfCategory: return QStringLiteral("Build");
    case mfGear: return QStringLiteral("pcboGear");
    case mfEmissionClass: return QStringLiteral("pecboEmissionClass");
    case mfClimatisation: return QStringLiteral("pecboClimatisation");
    case mfRadius: return QStringLiteral("pecboPostalRadius");
    case mfOfferor: return QStringLiteral("pecboOfferor");
    case mfCrashCars: return QStringLiteral("pecboShowCrashCars");
    case mfPostalCode: return QStringLiteral("pePostalcode");
    case mfTextSearch: return QStringLiteral("peTextSearch");
    case mfHighlightColor: return QStringLiteral("pcsVehicleColor");
    case mfMwSt: return QStringLiteral("pchkMwSt");
    case mfVB: return QStringLiteral("pchkVB");
    case mfMetallic: return QStringLiteral("pchkIsMetallic");
    case mfAirCondition: return QStringLiteral("pchkAirCondition");
    case mfESP: return QStringLiteral("pchkESP");
    case mfATD: return QStringLiteral("pchkATD");
    case mfCentralLocking: return QStringLiteral("pchkCentralLocking");
    case mfSeatHeating: return QStringLiteral("pchkSeatHeating");
    case mfAluminiumWheels: return QStringLiteral("pchkAluminiumWheels");
    case mfSunroof: return QStringLiteral("pchkSunroof");
    case mfSpeedControl: return QStringLiteral("pchkSpeedControl");
    case mfXenon: return QStringLiteral("pchkXenon");
    case mfLeather: return QStringLiteral("pchkLeather");
    case mfABS: return QStringLiteral("pchkABS");
    case mfHitch: return QStringLiteral("pchkHitch");
    case mfNavigation: return QStringLiteral("pchkNavigation");
    case mfParkAssistance: return QStringLiteral("pchkParkAssistance");
    case mfParticleFilter: return QStringLiteral("pchkParticleFilter");
    case mfNewCar: return QStringLiteral("pchkNewCar");
    case mfAllWheel: return QStringLiteral("pchkAllWheel");
    case mfHA: return QStringLiteral("pchkHA");
    case mfSportPackage: return QStringLiteral("pchkSportPackage");
    case mfDirectCall: return QStringLiteral("pchkDoDirectCall");
    case mfEmailNotify: return QStringLiteral("pchkDoEMailNotify");
    case mfAppNotify: return QStringLiteral("pchkDoAppNotify");
    case mfHighlight: return QStringLiteral("pchkDoHighlightVehicles");
    case mfAxes: return QStringLiteral("pecboAxes");
    case mfTWFrom: return QStringLiteral("pecboTWFrom");
    case mfTWTo: return QStringLiteral("pecboTWTo");
    case mfLiftgate: return QStringLiteral("pchkLiftgate");
    case mfCrane: return QStringLiteral("pchkCrane");
    case mfCompressor: return QStringLiteral("pchkCompressor");
    case mfHydraulic: return QStringLiteral("pchkHydraulics");
    case mfCapacityFrom: return QStringLiteral("pecboCapacityFrom");
    case mfCapacityTo: return QStringLiteral("pecboCapacityTo");
    case mfKickStarter: return QStringLiteral("pchkKickStarter");
    case mfCatalyser: return QStringLiteral("pchkCatalyser");
    case mfElectroStarter: return QStringLiteral("pchkElectroStarter");
  }
  return {};
}

// A line edit's action buttons show icons only: the "…" drawn as one.
QIcon EllipsisIcon(const QColor& AColor) {
  QPixmap Picture(32, 32);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(AColor);
  for (int I = 0; I < 3; ++I) Painter.drawEllipse(QPointF(7 + I * 9, 18), 3, 3);
  return QIcon(Picture);
}

bool IsPairFrom(TMaskFieldId AId) {
  return AId == mfCostsFrom || AId == mfKilometerFrom || AId == mfPowerFrom || AId == mfYearFrom || AId == mfTWFrom ||
         AId == mfCapacityFrom;
}

void MirrorCombo(QComboBox* ACombo, const TMaskSingleChoice& AChoice) {
  const QSignalBlocker Block(ACombo);
  ACombo->clear();
  for (int I = 0; I < AChoice.Count(); ++I) {
    ACombo->addItem(AChoice.Text(I));
    if (AChoice.IsExtra(I)) {
      QFont Font = ACombo->font();
      Font.setItalic(true);
      ACombo->setItemData(I, Font, Qt::FontRole);
      ACombo->setItemData(I, MaskExtraEntryToolTip(), Qt::ToolTipRole);
    }
  }
  ACombo->setCurrentIndex(AChoice.SelectedIndex());
  // Never narrower than its longest entry: the layout takes the space from
  // the fields that need less.
  ACombo->setMinimumWidth(0);
  ACombo->setMinimumWidth(ACombo->sizeHint().width());
  const bool Extra = AChoice.SelectedIndex() >= 0 && AChoice.IsExtra(AChoice.SelectedIndex());
  QFont Font = ACombo->font();
  Font.setItalic(Extra);
  ACombo->setFont(Font);
  ACombo->setToolTip(Extra ? MaskExtraEntryToolTip() : QString());
}

}  // namespace

// ---------------------------------------------------------------------------

TKTVMaskForm::TKTVMaskForm(const TMaskSpec& ASpec, TMaskMode AMode, IMaskHost& AHost, IDialogs& ADialogs,
                           QWidget* AParent)
    : TKTVMaskBaseForm(AParent), FEngine(std::make_unique<TMaskEngine>(ASpec, AMode, AHost)), FHost(AHost),
      FDialogs(ADialogs) {
  setWindowTitle(AMode == mmNew ? ASpec.NewTitle : ASpec.EditTitle);
  setAttribute(Qt::WA_StyledBackground);
  Build();
  // The content shows after the lists are filled, fading in from 0.2.
  lMain->hide();
  // The search's name is the first field, in a New and an Edit form alike.
  if (QWidget* Name = FWidgets.value(mfName)) setFocusProxy(Name);
}

TKTVMaskForm::~TKTVMaskForm() = default;

QSize TKTVMaskForm::sizeHint() const { return FEngine->Spec().DesignSize; }

int TKTVMaskForm::ShowHandlerRuns() { return GShowHandlerRuns; }

void TKTVMaskForm::Build() {
  const TMaskSpec& Spec = FEngine->Spec();
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* pMain = new QWidget(this);
  pMain->setObjectName(QStringLiteral("pMain"));
  Outer->addWidget(pMain);
  auto* MainLayout = new QVBoxLayout(pMain);
  MainLayout->setContentsMargins(0, 0, 0, 0);
  lMain = new QWidget(pMain);
  lMain->setObjectName(QStringLiteral("lMain"));
  MainLayout->addWidget(lMain);
  auto* LLayout = new QVBoxLayout(lMain);
  LLayout->setContentsMargins(10, 10, 10, 10);

  auto* Content = new QWidget;
  auto* ContentLayout = new QHBoxLayout(Content);
  ContentLayout->setContentsMargins(0, 0, 0, 0);
  auto* General = new QGroupBox(MaskGroupCaption(mgGeneral), Content);
  General->setObjectName(QStringLiteral("pgGeneralData"));
  auto* pRight = new QWidget(Content);
  pRight->setObjectName(QStringLiteral("pRight"));
  auto* RightLayout = new QVBoxLayout(pRight);
  RightLayout->setContentsMargins(0, 0, 0, 0);
  auto* Special = new QGroupBox(MaskGroupCaption(mgSpecial), pRight);
  Special->setObjectName(QStringLiteral("pgSpecial"));
  auto* Misc = new QGroupBox(MaskGroupCaption(mgMisc), pRight);
  Misc->setObjectName(QStringLiteral("pgMisc"));
  RightLayout->addWidget(Special);
  RightLayout->addWidget(Misc);
  RightLayout->addStretch(1);
  // The general data keep their height: no empty band at the group's foot
  // when the right side is taller.
  ContentLayout->addWidget(General, 1, Qt::AlignTop);
  ContentLayout->addWidget(pRight, 1);

  auto* GeneralGrid = new QGridLayout(General);
  auto* SpecialGrid = new QGridLayout(Special);
  auto* MiscGrid = new QGridLayout(Misc);
  // General: two columns, each caption above its field; a from/to pair
  // shares a row.
  int GRow = 0, GCol = 0, SIndex = 0, MRow = 0;
  for (const TMaskField& F : Spec.Fields) {
    QWidget* Parent = F.Group == mgGeneral ? General : F.Group == mgSpecial ? Special : Misc;
    QWidget* W = MakeField(F, Parent);
    FWidgets.insert(F.Id, W);
    if (F.Hidden) W->hide();
    const bool OwnCaption = F.Kind == fkFlag || F.Kind == fkMonth || F.Kind == fkColor;
    QLabel* Caption = nullptr;
    if (!OwnCaption) {
      Caption = new QLabel(F.Caption, Parent);
      Caption->setBuddy(W);
    }
    if (F.Group == mgSpecial) {
      SpecialGrid->addWidget(W, SIndex / 2, SIndex % 2);
      if (!F.Hidden) ++SIndex;
      continue;
    }
    if (F.Group == mgMisc) {
      if (Caption) MiscGrid->addWidget(Caption, MRow, 0);
      MiscGrid->addWidget(W, MRow, Caption ? 1 : 0, 1, Caption ? 1 : 2);
      if (!F.Hidden) ++MRow;
      continue;
    }
    if (F.Hidden) {
      GeneralGrid->addWidget(W, 199, 0);
      continue;
    }
    if (IsPairFrom(F.Id) && GCol != 0) {
      ++GRow;
      GCol = 0;
    }
    // The caption heads its field, so each field has its column's width. It
    // sits closer to its own field than to the row above, which tells the
    // eye what it names and keeps the rows within the designed height.
    if (Caption) {
      auto* Cell = new QVBoxLayout;
      Cell->setSpacing(1);
      Cell->addWidget(Caption);
      Cell->addWidget(W);
      GeneralGrid->addLayout(Cell, GRow, GCol);
    } else {
      GeneralGrid->addWidget(W, GRow, GCol);
    }
    if (++GCol == 2) {
      GCol = 0;
      ++GRow;
    }
  }
  GeneralGrid->setColumnStretch(0, 1);
  GeneralGrid->setColumnStretch(1, 1);
  GeneralGrid->setVerticalSpacing(4);
  auto* Required = new QLabel(QStringLiteral("* Pflichtfelder"), General);
  Required->setObjectName(QStringLiteral("lblRequired"));
  Required->hide();

  if (Spec.Scrolls) {
    auto* Scroll = new QScrollArea(lMain);
    Scroll->setObjectName(QStringLiteral("sbMain"));
    Scroll->setWidgetResizable(true);
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page is no stop of its own: Tab goes from field to field, and
    // the page scrolls to the field that gets the focus.
    Scroll->setFocusPolicy(Qt::NoFocus);
    Scroll->setWidget(Content);
    LLayout->addWidget(Scroll, 1);
  } else {
    Content->setParent(lMain);
    Content->setObjectName(QStringLiteral("blMain"));
    LLayout->addWidget(Content, 1);
  }

  auto* pButtons = new QWidget(lMain);
  pButtons->setObjectName(QStringLiteral("pButtons"));
  auto* ButtonLayout = new QHBoxLayout(pButtons);
  ButtonLayout->setContentsMargins(0, 0, 0, 0);
  ButtonLayout->addStretch(1);
  pcmdAbort = new QPushButton(QStringLiteral("Abbrechen"), pButtons);
  pcmdAbort->setObjectName(QStringLiteral("pcmdAbort"));
  pcmdSave = new QPushButton(QStringLiteral("Speichern"), pButtons);
  pcmdSave->setObjectName(QStringLiteral("pcmdSave"));
  ButtonLayout->addWidget(pcmdAbort);
  ButtonLayout->addWidget(pcmdSave);
  LLayout->addWidget(pButtons);
  connect(pcmdSave, &QPushButton::clicked, this, &TKTVMaskForm::Save);
  connect(pcmdAbort, &QPushButton::clicked, this, &TKTVMaskForm::Abort);

  // The indicator lies outside lMain, which fades with everything in it.
  aiLoading = NewMaskBusyIndicator(QStringLiteral("aiLoading"), this);

  // Return or Enter anywhere saves, after the field has finished editing;
  // on "Abbrechen" it aborts; a check list and an open list keep it for
  // themselves.
  for (QWidget* W : findChildren<QWidget*>()) W->installEventFilter(this);
  // Where the keyboard is: drawn round every control the focus reaches.
  new TMaskFocusRing(this);
  resize(Spec.DesignSize);
}

QWidget* TKTVMaskForm::MakeField(const TMaskField& AField, QWidget* AParent) {
  const TMaskFieldId Id = AField.Id;
  TMaskEngine& E = *FEngine;
  switch (AField.Kind) {
    case fkText: {
      auto* Edit = new QLineEdit(AParent);
      Edit->setObjectName(ComponentName(Id));
      // The search's name drops the characters the key filter drops; a
      // free-text model takes every character.
      if (Id == mfPostalCode) TMaskKeyFilter::Install(Edit, kfNumberOnly);
      else if (Id == mfName) TMaskKeyFilter::Install(Edit, kfCheckKeys);
      if ((Id == mfPostalCode && E.Mode() == mmNew) || Id == mfModel) Edit->setClearButtonEnabled(true);
      connect(Edit, &QLineEdit::textChanged, this, [&E, Id](const QString& T) { E.SetText(Id, T); });
      return Edit;
    }
    case fkTextSearch: {
      auto* Edit = new QLineEdit(AParent);
      Edit->setObjectName(ComponentName(Id));
      TMaskKeyFilter::Install(Edit, kfFreeText);
      QAction* Clear = Edit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
      Clear->setObjectName(QStringLiteral("ClearEditButton"));
      Clear->setToolTip(QStringLiteral("Leeren"));
      QAction* More = new QAction(EllipsisIcon(Edit->palette().color(QPalette::Text)), QStringLiteral("…"), Edit);
      More->setObjectName(QStringLiteral("EllipsesEditButton"));
      More->setToolTip(QStringLiteral("Erweiterte Freitextsuche"));
      Edit->addAction(More, QLineEdit::TrailingPosition);
      connect(Clear, &QAction::triggered, this, [this, &E] {
        E.ClearTextSearch();
        Mirror();
      });
      connect(More, &QAction::triggered, this, &TKTVMaskForm::OpenAdvanced);
      connect(Edit, &QLineEdit::textChanged, this, [&E, Id](const QString& T) { E.SetText(Id, T); });
      FTextSearch = Edit;
      return Edit;
    }
    case fkMake:
    case fkSingle:
    case fkOfferor:
    case fkCrashCars: {
      auto* Combo = new QComboBox(AParent);
      Combo->setObjectName(ComponentName(Id));
      // The lists are filled after the form is shown: the field's size
      // follows its entries.
      Combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      if (Id == mfMake) {
        // Only the user's choice refills the models: a load selects the make
        // too and must keep its models.
        connect(Combo, &QComboBox::activated, this, [this, &E](int I) {
          E.SelectMake(I);
          Mirror();
        });
      } else {
        connect(Combo, &QComboBox::activated, this, [&E, Id](int I) { E.Select(Id, I); });
      }
      return Combo;
    }
    case fkRange:
    case fkPower: {
      auto* Combo = new QComboBox(AParent);
      Combo->setObjectName(ComponentName(Id));
      Combo->setEditable(true);
      Combo->setInsertPolicy(QComboBox::NoInsert);
      TMaskKeyFilter::Install(Combo, kfNumberOnly);
      connect(Combo, &QComboBox::editTextChanged, this, [&E, Id](const QString& T) { E.SetText(Id, T); });
      connect(Combo, &QComboBox::activated, this, [&E, Id](int I) { E.Select(Id, I); });
      if (AField.Kind == fkPower) {
        SelectOnEnter(Combo);
        connect(Combo->lineEdit(), &QLineEdit::editingFinished, this, [this, &E, Id, Combo] {
          E.SetText(Id, Combo->currentText());
          E.NormalisePower(Id);
          const QSignalBlocker Block(Combo);
          Combo->setEditText(E.Text(Id));
        });
      }
      return Combo;
    }
    case fkMulti:
    case fkCarModels: {
      auto* Field = new TMultiChoiceField(E, Id, AParent);
      const QString Base = ComponentName(Id);
      if (AField.Kind == fkCarModels) {
        Field->setObjectName(Base);
        Field->Popup()->setObjectName(QStringLiteral("popModels"));
        Field->List()->setObjectName(QStringLiteral("lbModels"));
      } else {
        Field->setObjectName(QStringLiteral("txt") + Base);
        Field->Popup()->setObjectName(QStringLiteral("pop") + Base);
        Field->List()->setObjectName(QStringLiteral("lb") + Base);
      }
      return Field;
    }
    case fkMonth: {
      auto* Month = new TMonthEdit(E, Id, AField.Caption, AParent);
      Month->setObjectName(ComponentName(Id));
      return Month;
    }
    case fkFlag: {
      auto* Box = new QCheckBox(AField.Caption, AParent);
      Box->setObjectName(ComponentName(Id));
      connect(Box, &QCheckBox::toggled, this, [&E, Id](bool On) { E.SetFlag(Id, On); });
      return Box;
    }
    case fkColor: {
      auto* Picker = new TColorSwatchPicker(E, AParent);
      Picker->setObjectName(ComponentName(Id));
      return Picker;
    }
  }
  return new QWidget(AParent);
}

void TKTVMaskForm::Mirror() {
  TMaskEngine& E = *FEngine;
  for (const TMaskField& F : E.Spec().Fields) {
    QWidget* W = FWidgets.value(F.Id);
    if (!W) continue;
    const QSignalBlocker Block(W);
    switch (F.Kind) {
      case fkText: {
        // A loaded text shows from its start; a field the user types in keeps its cursor.
        auto* Edit = static_cast<QLineEdit*>(W);
        if (Edit->text() != E.Text(F.Id)) {
          Edit->setText(E.Text(F.Id));
          Edit->setCursorPosition(0);
        }
        break;
      }
      case fkTextSearch: {
        auto* Edit = static_cast<QLineEdit*>(W);
        Edit->setText(E.Text(F.Id));
        Edit->setReadOnly(E.TextSearchReadOnly());
        break;
      }
      case fkMake:
      case fkSingle:
      case fkOfferor:
      case fkCrashCars: MirrorCombo(static_cast<QComboBox*>(W), E.Single(F.Id)); break;
      case fkRange:
      case fkPower: {
        auto* Combo = static_cast<QComboBox*>(W);
        const QStringList Rows = E.RangeEntries(F.Id);
        QStringList Have;
        for (int I = 0; I < Combo->count(); ++I) Have << Combo->itemText(I);
        if (Have != Rows) {
          Combo->clear();
          Combo->addItems(Rows);
        }
        Combo->setEditText(E.Text(F.Id));
        break;
      }
      case fkMulti:
      case fkCarModels: static_cast<TMultiChoiceField*>(W)->Mirror(); break;
      case fkMonth: static_cast<TMonthEdit*>(W)->Mirror(); break;
      case fkFlag: static_cast<QCheckBox*>(W)->setChecked(E.Flag(F.Id)); break;
      case fkColor: static_cast<TColorSwatchPicker*>(W)->Mirror(); break;
    }
  }
}

void TKTVMaskForm::DoInit() {
  // The form is the timer's context: a form closed before the delay never
  // fills itself.
  QTimer::singleShot(TMaskTimings::FillDelayMs, this, &TKTVMaskForm::FormShow);
}

void TKTVMaskForm::FormShow() {
  ++GShowHandlerRuns;
  aiLoading->show();
  aiLoading->raise();
  PlaceIndicator();
  try {
    FEngine->Fill();
    Mirror();
  } catch (const std::exception& Ex) {
    qWarning("Search mask %s: filling failed: %s", qPrintable(objectName()), Ex.what());
  } catch (...) {
    qWarning("Search mask %s: filling failed", qPrintable(objectName()));
  }
  FadeInMaskContent(this, lMain, aiLoading);
  // Whichever way the form was opened, the dealer starts in its first field.
  if (QWidget* Name = FWidgets.value(mfName)) Name->setFocus(Qt::OtherFocusReason);
}

void TKTVMaskForm::Save() {
  CloseMaskPopups(*this);
  TMaskSaveResult Result;
  try {
    Result = FEngine->Save();
  } catch (const std::exception& Ex) {
    qWarning("Search mask %s: save failed: %s", qPrintable(objectName()), Ex.what());
    Result.Message = TMaskMessage{KTVMsg::MaskSaveFailed, FHost.GetMSG(KTVMsg::MaskSaveFailed)};
  }
  if (Result.Stored) {
    CloseSheet();
    return;
  }
  Mirror();
  if (Result.Message) {
    const bool StoreFailed = Result.Message->Number == KTVMsg::MaskSaveFailed;
    FDialogs.Show(StoreFailed ? TDialogKind::Error : TDialogKind::Information, Result.Message->Text,
                  TDialogButton::Ok, {});
  }
}

void TKTVMaskForm::Abort() { CloseSheet(); }

void TKTVMaskForm::CloseSheet() { CloseMaskSheet(*this, FI, CloseEntry); }

void TKTVMaskForm::OpenAdvanced() {
  TMaskAppearance Look;
  Look.Dark = FHost.IsDarkMode();
  IMaskHost* Host = &FHost;
  Look.DarkButtonStyle = [Host](QToolButton& B) { Host->StyleToolButton(B); };
  Look.LightButtonStyle = Look.DarkButtonStyle;
  // The editor may answer after this form was closed.
  QPointer<TKTVMaskForm> Self(this);
  auto Done = [Self](bool AAccepted, const QString& AText) {
    if (!Self || !AAccepted) return;
    Self->FEngine->AcceptAdvanced(AText);
    Self->Mirror();
  };
  if (FEngine->Mode() == mmEdit && FEngine->Entry())
    TDMMasks::EditAdvancedFreeText(*FEngine->Entry(), Done, this, Look, FDialogs);
  else
    TDMMasks::EditAdvancedFreeText(FEngine->AdvancedSearch(), Done, this, Look, FDialogs);
}

void TKTVMaskForm::PlaceIndicator() {
  aiLoading->move((width() - aiLoading->width()) / 2, (height() - aiLoading->height()) / 2);
}

void TKTVMaskForm::resizeEvent(QResizeEvent* AEvent) {
  TKTVMaskBaseForm::resizeEvent(AEvent);
  PlaceIndicator();
}

void TKTVMaskForm::keyPressEvent(QKeyEvent* AEvent) {
  // An open list or drop-down closes on its own Escape and never sends it
  // here; a lone Escape is the dealer leaving the mask without storing.
  if (AEvent->key() == Qt::Key_Escape && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    AEvent->accept();
    Abort();
    return;
  }
  TKTVMaskBaseForm::keyPressEvent(AEvent);
}

bool TKTVMaskForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress) {
    const auto* KeyEvent = static_cast<QKeyEvent*>(AEvent);
    // A check list takes its own keys: Return on it or in its open popup
    // settles the list and leaves the mask open.
    if (TMultiChoiceField::TakesKey(AWatched, *KeyEvent)) return TKTVMaskBaseForm::eventFilter(AWatched, AEvent);
    const int Key = KeyEvent->key();
    // Return in an open list (a drop-down, a completion list) chooses its
    // entry and closes the list; saving waits for the next Return.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && KeyForOpenList(AWatched))
      return TKTVMaskBaseForm::eventFilter(AWatched, AEvent);
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      // On "Abbrechen" Return aborts, and the key stops here: one that the
      // button leaves alone travels on to the button row, which would save.
      if (AWatched == pcmdAbort) {
        Abort();
        return true;
      }
      // The field finishes editing first (a power bound normalises itself).
      if (auto* Edit = qobject_cast<QLineEdit*>(AWatched)) emit Edit->editingFinished();
      Save();
      return true;
    }
  }
  return TKTVMaskBaseForm::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------

KTV_MASK_FORM(TKFZNewMask, TKFZSearchEntry, mmNew, "KFZNewMask")
KTV_MASK_FORM(TKFZEditMask, TKFZSearchEntry, mmEdit, "KFZEditMask")
KTV_MASK_FORM(TCamperNewMask, TCamperSearchEntry, mmNew, "CamperNewMask")
KTV_MASK_FORM(TCamperEditMask, TCamperSearchEntry, mmEdit, "CamperEditMask")
KTV_MASK_FORM(TBikeNewMask, TBikeSearchEntry, mmNew, "BikeNewMask")
KTV_MASK_FORM(TBikeEditMask, TBikeSearchEntry, mmEdit, "BikeEditMask")

// The forms' meta objects live in this unit's object file, not in the
// library's shared moc unit: a program pulls them in only when it makes the
// forms.
#include "moc_KTV.OSX.GUI.Forms.Masks.cpp"
