/*
 * Builds and runs a modeless-call dialog that turns rows of combo boxes and text fields into a
 * condition text and back. The text set beforehand becomes rows on the first show; from then on
 * the widgets themselves hold the condition, and both the periodic description and the saved
 * result are computed afresh from them. Saving stores the JSON text and then accepts, and the
 * finished signal carries the outcome to the caller's callback. The row list and the rows layout
 * must stay in step, so rows are added and removed through the two condition methods.
 */
#include "gui/masks/KTV.OSX.GUI.Forms.AdvancedFreeText.h"

#include "app/KTV.App.Dialogs.h"
#include "core/KTV.Defines.Searches.Base.h"
#include "gui/masks/KTV.Masks.Input.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The info text is polled rather than tied to each edit, so it can trail the fields by up to two
// seconds.
constexpr int UpdateInfoInterval = 2000;  // ms
constexpr int InfoLines = 4;              // lines of the info text shown

// The tool bar's fill and edge: ARGB FF494747 dark, FFC4C2C2 light.
QString ToolBarSheet(bool ADark) {
  const QString Colour = ADark ? u"#494747"_s : u"#c4c2c2"_s;
  // QString::arg replaces both %1 markers with the same colour, so in dark mode the background and
  // the border are both #494747.
  return u"QToolBar#tbTop { background-color: %1; border: 1px solid %1; spacing: 4px; padding: 2px; }"_s.arg(Colour);
}

// Takes the palette by value and returns the changed copy; roles not set here keep the caller's
// colours. Active and Inactive get identical colours, so the dialog does not change its look when
// it loses the focus.
QPalette DarkPalette(QPalette APalette) {
  const QColor Window(0x2e, 0x2d, 0x2d), Base(0x3a, 0x39, 0x39), Text(0xf2, 0xf2, 0xf2);
  for (const auto Group : {QPalette::Active, QPalette::Inactive}) {
    APalette.setColor(Group, QPalette::Window, Window);
    APalette.setColor(Group, QPalette::WindowText, Text);
    APalette.setColor(Group, QPalette::Base, Base);
    APalette.setColor(Group, QPalette::AlternateBase, Window);
    APalette.setColor(Group, QPalette::Text, Text);
    APalette.setColor(Group, QPalette::Button, Base);
    APalette.setColor(Group, QPalette::ButtonText, Text);
    APalette.setColor(Group, QPalette::PlaceholderText, QColor(0xa8, 0xa8, 0xa8));
  }
  // The Disabled group gets its own grey for the three text roles, since the loop above leaves
  // that group alone.
  APalette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  APalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  APalette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  return APalette;
}

}  // namespace

// ---------------------------------------------------------------------------
// TAdvancedTextSearchItem

TAdvancedTextSearchItem::TAdvancedTextSearchItem(QWidget* AParent) : QFrame(AParent) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(4, 2, 4, 2);
  cboSearchValueType = new QComboBox(this);
  cboSearchValueType->setObjectName(u"cboSearchValueType"_s);
  cboSearchValueType->addItems(TMaskTextCondition::TestLabels());
  cboSearchValueType->setCurrentIndex(0);
  cboProperty = new QComboBox(this);
  cboProperty->setObjectName(u"cboProperty"_s);
  cboProperty->addItems(TMaskTextCondition::PropertyLabels());
  cboProperty->setCurrentIndex(0);
  txtValue = new QLineEdit(this);
  txtValue->setObjectName(u"txtValue"_s);
  txtValue->setPlaceholderText(u"Suchbegriff (Min. 3 Zeichen)"_s);
  TMaskKeyFilter::Install(txtValue, kfConditionTerm);
  Layout->addWidget(cboSearchValueType);
  Layout->addWidget(cboProperty);
  // The stretch factor gives the term all the width the two boxes do not need.
  Layout->addWidget(txtValue, 1);
  setTabOrder(cboSearchValueType, cboProperty);
  setTabOrder(cboProperty, txtValue);
}

TMaskTextRule TAdvancedTextSearchItem::Rule() const {
  // The property comes first here although the row shows the test first. Both are plain indexes,
  // so a swap would still compile and quietly exchange their meaning; SetRule must use the same
  // pairing. The indexes are positions in the label lists, which ties a rule to the order of those
  // labels.
  return {cboProperty->currentIndex(), cboSearchValueType->currentIndex(), txtValue->text()};
}

void TAdvancedTextSearchItem::SetRule(const TMaskTextRule& ARule) {
  // Setting an index outside the labels clears the box's selection, and Rule() then reports -1 for
  // it.
  cboProperty->setCurrentIndex(ARule.Field);
  cboSearchValueType->setCurrentIndex(ARule.Test);
  txtValue->setText(ARule.Value);
}

// ---------------------------------------------------------------------------
// TAdvancedFreeTextForm

QString TAdvancedFreeTextForm::NoRowText() { return u"Bitte legen Sie mindestens ein Filterkriterium fest."_s; }

QString TAdvancedFreeTextForm::EmptyTermText() { return u"Bitte füllen Sie alle Felder aus."_s; }

// AAppearance is read during construction and not kept, whereas ADialogs is held by reference. The
// constructor creates no rows: they come from the first show or from AddCondition.
TAdvancedFreeTextForm::TAdvancedFreeTextForm(QWidget* AParent, const TMaskAppearance& AAppearance, IDialogs& ADialogs)
    : QDialog(AParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      FDialogs(ADialogs) {
  setObjectName(u"AdvancedFreeTextForm"_s);
  setWindowTitle(u"Erweiterte Freitextsuche"_s);
  setFixedSize(484, 361);
  if (AAppearance.Dark) {
    setPalette(DarkPalette(palette()));
    setAutoFillBackground(true);
  }

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 8);
  Layout->setSpacing(6);

  tbTop = new QToolBar(this);
  tbTop->setObjectName(u"tbTop"_s);
  tbTop->setMovable(false);
  tbTop->setStyleSheet(ToolBarSheet(AAppearance.Dark));
  tbbAddCondition = new QToolButton(tbTop);
  tbbAddCondition->setObjectName(u"tbbAddCondition"_s);
  tbbAddCondition->setText(u"Bedingung Hinzufügen"_s);
  tbbRemoveCondition = new QToolButton(tbTop);
  tbbRemoveCondition->setObjectName(u"tbbRemoveCondition"_s);
  tbbRemoveCondition->setText(u"Bedingung Entfernen"_s);
  for (QToolButton* Button : {tbbAddCondition, tbbRemoveCondition}) {
    const auto& Style = AAppearance.Dark ? AAppearance.DarkButtonStyle : AAppearance.LightButtonStyle;
    // The style is an optional callable; without one the button keeps its default look.
    if (Style) Style(*Button);
    tbTop->addWidget(Button);
  }
  connect(tbbAddCondition, &QToolButton::clicked, this, [this] { AddCondition(); });
  connect(tbbRemoveCondition, &QToolButton::clicked, this, &TAdvancedFreeTextForm::RemoveCondition);
  Layout->addWidget(tbTop);

  auto* pTopTypeSelection = new QWidget(this);
  pTopTypeSelection->setObjectName(u"pTopTypeSelection"_s);
  auto* TypeLayout = new QHBoxLayout(pTopTypeSelection);
  TypeLayout->setContentsMargins(8, 0, 8, 0);
  auto* lblSearchType = new QLabel(u"Suchtyp:"_s, pTopTypeSelection);
  cboSearchType = new QComboBox(pTopTypeSelection);
  cboSearchType->setObjectName(u"cboSearchType"_s);
  cboSearchType->addItems(TMaskTextCondition::CombineLabels());
  cboSearchType->setCurrentIndex(0);
  lblSearchType->setBuddy(cboSearchType);
  // The help link has no page to go to: it stays hidden.
  htlblShowHelp = new QLabel(u"Hilfe"_s, pTopTypeSelection);
  htlblShowHelp->setObjectName(u"htlblShowHelp"_s);
  htlblShowHelp->hide();
  TypeLayout->addWidget(lblSearchType);
  TypeLayout->addWidget(cboSearchType);
  TypeLayout->addStretch(1);
  TypeLayout->addWidget(htlblShowHelp);
  Layout->addWidget(pTopTypeSelection);

  pTop = new QScrollArea(this);
  pTop->setObjectName(u"pTop"_s);
  pTop->setFrameShape(QFrame::StyledPanel);
  // The inner widget follows the viewport's width and grows with its layout. Without this it would
  // not adapt as rows are added, and with no horizontal bar a wide row could not be reached.
  pTop->setWidgetResizable(true);
  pTop->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* Rows = new QWidget(pTop);
  Rows->setObjectName(u"pTopRows"_s);
  FRowsLayout = new QVBoxLayout(Rows);
  FRowsLayout->setContentsMargins(2, 2, 2, 2);
  FRowsLayout->setSpacing(0);
  FRowsLayout->addStretch(1);  // keeps the rows at the top
  pTop->setWidget(Rows);
  auto* Middle = new QVBoxLayout;
  Middle->setContentsMargins(8, 0, 8, 0);
  Middle->setSpacing(6);
  pTop->setMinimumHeight(90);  // room for two rows and a half
  Middle->addWidget(pTop, 1);

  auto* grpInfo = new QGroupBox(u"Suche nach"_s, this);
  grpInfo->setObjectName(u"grpInfo"_s);
  auto* InfoLayout = new QVBoxLayout(grpInfo);
  InfoLayout->setContentsMargins(8, 4, 8, 4);
  lblSearchInfo = new QLabel(grpInfo);
  lblSearchInfo->setObjectName(u"lblSearchInfo"_s);
  // The label shows the description literally, so characters such as < in it are not taken as
  // markup.
  lblSearchInfo->setTextFormat(Qt::PlainText);
  lblSearchInfo->setWordWrap(true);
  // Two to four lines; a longer text shows its first four lines and whole
  // in the tool tip, so that the rows keep their room.
  const int Line = lblSearchInfo->fontMetrics().lineSpacing();
  // With a line spacing of 16 pixels the label is between 32 and 64 pixels high.
  lblSearchInfo->setMinimumHeight(Line * 2);
  lblSearchInfo->setMaximumHeight(Line * InfoLines);
  lblSearchInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  InfoLayout->addWidget(lblSearchInfo);
  Middle->addWidget(grpInfo);

  auto* lblWarning = new QLabel(this);
  lblWarning->setObjectName(u"lblWarning"_s);
  lblWarning->setTextFormat(Qt::RichText);
  lblWarning->setWordWrap(true);
  lblWarning->setText(u"<b>Achtung:</b> Die Erweiterte Freitextsuche kann die Fahrzeugsuche verlangsamen."_s);
  Middle->addWidget(lblWarning);
  Layout->addLayout(Middle, 1);

  auto* pBottom = new QHBoxLayout;
  pBottom->setContentsMargins(8, 0, 8, 0);
  pBottom->addStretch(1);
  cmdSave = new QPushButton(u"Speichern"_s, this);
  cmdSave->setObjectName(u"cmdSave"_s);
  // As the dialog's default button it is also pressed by Return, unless the focused widget uses
  // that key itself.
  cmdSave->setDefault(true);
  cmdAbort = new QPushButton(u"Abbrechen"_s, this);
  cmdAbort->setObjectName(u"cmdAbort"_s);
  pBottom->addWidget(cmdSave);
  pBottom->addWidget(cmdAbort);
  Layout->addLayout(pBottom);
  connect(cmdSave, &QPushButton::clicked, this, &TAdvancedFreeTextForm::Save);
  connect(cmdAbort, &QPushButton::clicked, this, &TAdvancedFreeTextForm::Abort);

  tmrUpdateInfo = new QTimer(this);
  tmrUpdateInfo->setObjectName(u"tmrUpdateInfo"_s);
  tmrUpdateInfo->setInterval(UpdateInfoInterval);
  connect(tmrUpdateInfo, &QTimer::timeout, this, &TAdvancedFreeTextForm::UpdateInfo);
  // The timer starts before any row exists; UpdateInfo ignores such ticks. As a child of the form
  // it ends with it.
  tmrUpdateInfo->start();
}

TAdvancedTextSearchItem* TAdvancedFreeTextForm::AddCondition() {
  // The counter is not lowered on removal, so names do not repeat: after adding three rows and
  // removing one, the next row is Item_4, not a second Item_3.
  ++iCaseCounter;
  auto* Item = new TAdvancedTextSearchItem(pTop->widget());
  Item->setObjectName(u"Item_"_s + QString::number(iCaseCounter));
  // The layout's last item is the stretch, which count() includes. With two rows the count is 3,
  // and index 2 puts the new row after both and before the stretch.
  FRowsLayout->insertWidget(FRowsLayout->count() - 1, Item);
  FItems.append(Item);
  if (isVisible()) pTop->ensureWidgetVisible(Item);
  return Item;
}

void TAdvancedFreeTextForm::RemoveCondition() {
  // The last remaining row cannot be removed, and an empty list is left alone, so takeLast always
  // has a row to take.
  if (FItems.size() < 2) return;
  // The row leaves the list before it is destroyed, so FItems holds no dangling pointer, and its
  // destructor takes it out of the layout. Deleting at once is possible because the click comes
  // from the tool bar, not from the row.
  delete FItems.takeLast();
}

TMaskTextCondition TAdvancedFreeTextForm::Condition() const {
  TMaskTextCondition Result;
  Result.Combine = cboSearchType->currentIndex();
  // Rules follow the order of the rows from top to bottom, and rows with an empty term are
  // included; Save is what refuses those.
  for (const TAdvancedTextSearchItem* Item : FItems) Result.Rules.push_back(Item->Rule());
  return Result;
}

void TAdvancedFreeTextForm::UpdateInfo() {
  if (FItems.isEmpty()) return;
  // Describes the condition as it stands, half-filled rows included, without the checks that Save
  // makes.
  const QString Text = Condition().Describe();
  lblSearchInfo->setText(Text);
  lblSearchInfo->setToolTip(Text);
}

void TAdvancedFreeTextForm::Save() {
  // A form opened without a stored condition has no row, so this case is reached by saving
  // straight away.
  if (FItems.isEmpty()) {
    FDialogs.Inform(NoRowText());
    return;
  }
  for (TAdvancedTextSearchItem* Item : FItems) {
    // A term of blanks counts as filled.
    if (Item->txtValue->text().isEmpty()) {
      // The check stops at the first empty term from the top and puts the focus there; further
      // empty rows come up on the next attempt. The form stays open and FResultData stays unset.
      Item->txtValue->setFocus();
      FDialogs.Inform(EmptyTermText());
      return;
    }
  }
  // The result must be stored before accept(), which emits finished: the handler in
  // EditAdvancedFreeText reads ResultData() during that signal.
  FResultData = Condition().ToJson();
  accept();
}

void TAdvancedFreeTextForm::Abort() { reject(); }

void TAdvancedFreeTextForm::ReadCondition(const TMaskTextCondition& ACondition) {
  // Without rules the form starts with no row and the combination keeps its first entry.
  if (ACondition.Rules.empty()) return;
  // Rows are appended to those already there, so a second call would double the condition.
  for (const TMaskTextRule& Rule : ACondition.Rules) AddCondition()->SetRule(Rule);
  cboSearchType->setCurrentIndex(ACondition.Combine);
}

void TAdvancedFreeTextForm::showEvent(QShowEvent* AEvent) {
  // Showing a hidden form again must not read the text again, which would append the same rows and
  // bring back old values. Text given to SetInData after the first show is therefore not read.
  if (!FShown) {
    FShown = true;
    ReadCondition(TMaskTextCondition::FromText(FInData));
  }
  QDialog::showEvent(AEvent);
}

// ---------------------------------------------------------------------------
// TDMMasks

bool TDMMasks::EditAdvancedFreeText(const QString& ASearchText, TKTVAdvancedFreeTextResult ACallback, QWidget* AParent,
                                    const TMaskAppearance& AAppearance, IDialogs& ADialogs) {
  auto* Form = new TAdvancedFreeTextForm(AParent, AAppearance, ADialogs);
  // The text must be set before open(), because the first show reads it.
  Form->SetInData(ASearchText);
  // Each editor goes with its own end, whatever other editors do.
  QObject::connect(Form, &QDialog::finished, Form, [Form, Callback = std::move(ACallback)](int AResult) {
    // Closing the window by its title bar rejects the dialog too, so the callback then gets false
    // and an empty text, as with Abort.
    const bool Accepted = AResult == QDialog::Accepted;
    const QString Text = Accepted ? Form->ResultData() : QString();
    // Deletion is deferred because the form is still emitting its signal here. The text was copied
    // out beforehand, so the callback does not depend on the form.
    Form->deleteLater();
    // A copy: the callback may end the owner, and with it this connection.
    if (const TKTVAdvancedFreeTextResult Local = Callback) Local(Accepted, Text);
  });
  // open() shows the dialog window-modal and returns at once. The true returned below means that
  // the editor was opened; the user's decision arrives later through the callback.
  Form->open();
  return true;
}

bool TDMMasks::EditAdvancedFreeText(const TSearchEntry& AEntry, TKTVAdvancedFreeTextResult ACallback, QWidget* AParent,
                                    const TMaskAppearance& AAppearance, IDialogs& ADialogs) {
  // The entry is read here and not changed; a caller that wants the new text in it must store it
  // from the callback.
  return EditAdvancedFreeText(AEntry.TextSearch, std::move(ACallback), AParent, AAppearance, ADialogs);
}
