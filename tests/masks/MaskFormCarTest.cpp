// The car search masks on screen (offscreen, no delays): what the widgets show
// after opening, what typing and clicking hand to the engine, save and abort,
// the Edit form on a stored search, and the opening delay of a closed form.

#include "core/KTV.Defines.Searches.KFZ.h"
#include "components/KTV.GUI.Fade.h"
#include "gui/masks/KTV.OSX.GUI.Forms.AdvancedFreeText.h"
#include "MaskFormFixture.h"
#include "MaskTyping.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Notes when the watched widget is first shown and, after that, hidden, in
// milliseconds on AClock.
class TIndicatorWatch final : public QObject {
public:
  // The clock is held by reference, so it may be started after the watch is built, but it has to
  // outlive it.
  explicit TIndicatorWatch(const QElapsedTimer& AClock) : FClock(AClock) {}
  // -1 means "not seen yet"; the filter relies on it to record each moment once.
  qint64 ShownAtMs = -1;
  qint64 HiddenAtMs = -1;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // Only the first show counts, and a hide counts only after it, so an early hide of a widget
    // not yet shown is not mistaken for the end of the fill.
    if (AEvent->type() == QEvent::Show && ShownAtMs < 0) ShownAtMs = FClock.elapsed();
    else if (AEvent->type() == QEvent::Hide && ShownAtMs >= 0 && HiddenAtMs < 0) HiddenAtMs = FClock.elapsed();
    // The event is passed on, not swallowed, so watching does not change how the widget behaves.
    return QObject::eventFilter(AWatched, AEvent);
  }

private:
  const QElapsedTimer& FClock;
};

class MaskFormCar : public TMaskFormFixture {
protected:
  // Reads the stored searches anew on each call, so results taken before and after a save can be
  // compared.
  std::vector<std::unique_ptr<TSearchEntry>> Rows() { return Host.Searches(sePKW); }

  static QStringList ListTexts(QListWidget* AList, bool ACheckedOnly = false) {
    QStringList R;
    // The texts and check marks are read from the widget, not from the engine, so they are what
    // the user sees.
    for (int I = 0; I < AList->count(); ++I)
      if (!ACheckedOnly || AList->item(I)->checkState() == Qt::Checked) R << AList->item(I)->text();
    return R;
  }
};

TEST_F(MaskFormCar, DoInitFillsTheFieldsAndShowsTheContent) {
  auto Form = Open<TKFZNewMask>();
  EXPECT_EQ(Form->objectName(), u"KFZNewMask");
  EXPECT_EQ(Form->windowTitle(), u"KTV - Neue Suchmaske (PKW)");
  EXPECT_EQ(Child<QLineEdit>(*Form, u"txtFuel"_s)->text(), u"[beliebig]");
  EXPECT_EQ(Child<QLineEdit>(*Form, u"txtCountries"_s)->text(), u"[Beliebig]");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboCarlabel"_s)->currentText(), u"Alle");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboPowerFrom"_s)->currentText(), u"beliebig");
  auto* Main = Child<QWidget>(*Form, u"lMain"_s);
  EXPECT_TRUE(Main->isVisible());
  // Faded in: the content paints itself, nothing lies over it.
  EXPECT_EQ(Main->graphicsEffect(), nullptr);
  EXPECT_EQ(TFadeCover::Of(*Main), nullptr);
  EXPECT_FALSE(Child<QProgressBar>(*Form, u"aiLoading"_s)->isVisible());
  // Controls that are never read exist hidden.
  EXPECT_FALSE(Child<QCheckBox>(*Form, u"pchkAirCondition"_s)->isVisibleTo(Form.get()));
  EXPECT_FALSE(Child<QCheckBox>(*Form, u"pchkIsMetallic"_s)->isVisibleTo(Form.get()));
  EXPECT_EQ(Child<QPushButton>(*Form, u"pcmdSave"_s)->text(), u"Speichern");
}

TEST_F(MaskFormCar, BeforeTheDelayTheContentIsHidden) {
  // A minute is far longer than the test runs, so the form is caught while it still waits for its
  // fill.
  TMaskTimings::FillDelayMs = 60000;
  auto Form = Open<TKFZNewMask>();
  auto* Main = Child<QWidget>(*Form, u"lMain"_s);
  EXPECT_FALSE(Main->isVisible());
  EXPECT_TRUE(Child<QLineEdit>(*Form, u"txtFuel"_s)->text().isEmpty());
}

TEST_F(MaskFormCar, TypedBoundsAreFilteredAndPowerIsNormalised) {
  auto Form = Open<TKFZNewMask>();
  // Each row gives the field, the typed characters and the text expected afterwards. Characters
  // that are not digits are dropped: "12a5" becomes 125 and "5.000" becomes 5000. Power also gets
  // its PS value, rounded to a whole number: 100 kW times 1.35962 is 135.96, shown as 136, and 75
  // kW gives 101.97, shown as 102.
  ExpectTyped(*Form, {
                         {"pecboPowerFrom", u"100abc"_s, u"100 kW (136 PS)"_s},
                         {"pecboPowerTo", u"x75"_s, u"75 kW (102 PS)"_s},
                         {"pecboCostsFrom", u"12a5"_s, u"125"_s},
                         {"pecboKilometerTo", u"5.000"_s, u"5000"_s},
                     });
  // The engine has to hold the same finished text as the field, because it is the engine that
  // validates and stores.
  EXPECT_EQ(Form->Engine().Text(mfPowerFrom), u"100 kW (136 PS)");
  EXPECT_EQ(Form->Engine().Text(mfCostsFrom), u"125");
}

TEST_F(MaskFormCar, SavingTheUntouchedFormIsRefusedAsTooBroad) {
  auto Form = Open<TKFZNewMask>();
  // The answer is queued before the click, since the click is what brings up the dialog.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
  Settle();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TDialogKind::Information);
  EXPECT_EQ(Dialogs.Shown()[0].Text, u"MSG156");
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Host.Reloads.empty());
  // A refusal leaves the form open, so the input can be corrected.
  EXPECT_TRUE(Form->isVisible());
}

TEST_F(MaskFormCar, ChoosingAMakeRefillsTheModelsAndASpecificModelWins) {
  auto Form = Open<TKFZNewMask>();
  Choose(Child<QComboBox>(*Form, u"pecboCarlabel"_s), u"Audi"_s);
  auto* Models = Child<QListWidget>(*Form, u"lbModels"_s);
  auto* Field = Child<QLineEdit>(*Form, u"pcboModel"_s);
  EXPECT_EQ(ListTexts(Models), (QStringList{u"Alle"_s, u"A4"_s, u"A6"_s}));
  EXPECT_EQ(ListTexts(Models, true), QStringList{u"Alle"_s});
  EXPECT_EQ(Field->text(), u"[Alle]");
  auto* Popup = Child<QFrame>(*Form, u"popModels"_s);
  // The lookup returns a plain QLineEdit; the static cast is valid only because this field really
  // is a TMultiChoiceField.
  static_cast<TMultiChoiceField*>(Field)->TogglePopup();
  ASSERT_TRUE(Popup->isVisible());
  // In the list of models a specific choice replaces "Alle" at once. The fuel list behaves
  // differently: there the any entry has to be unchecked by hand first.
  Models->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(ListTexts(Models, true), QStringList{u"A4"_s});
  Popup->hide();
  EXPECT_EQ(Field->text(), u"[A4]");
}

TEST_F(MaskFormCar, AnyStaysCheckedUntilTheUserUnchecksIt) {
  auto Form = Open<TKFZNewMask>();
  auto* Fuel = Child<QListWidget>(*Form, u"lbFuel"_s);
  // While the any entry is checked, this check mark is taken back. It has to be unchecked first,
  // after which the same click is accepted.
  Fuel->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(ListTexts(Fuel, true), QStringList{u"beliebig"_s}) << "redrawn from the engine";
  Fuel->item(0)->setCheckState(Qt::Unchecked);
  Fuel->item(2)->setCheckState(Qt::Checked);
  Child<QFrame>(*Form, u"popFuel"_s)->hide();
  // A popup never shown sends no hide event; the field closes it itself.
  static_cast<TMultiChoiceField*>(Child<QLineEdit>(*Form, u"txtFuel"_s))->TogglePopup();
  Child<QFrame>(*Form, u"popFuel"_s)->hide();
  EXPECT_EQ(Child<QLineEdit>(*Form, u"txtFuel"_s)->text(), u"[Diesel]");
}

TEST_F(MaskFormCar, ASecondClickOnTheFieldClosesItsPopup) {
  auto Form = Open<TKFZNewMask>();
  auto* Field = Child<QLineEdit>(*Form, u"txtFuel"_s);
  auto* Popup = Child<QFrame>(*Form, u"popFuel"_s);
  // By default Qt replays the mouse press that closed a popup to the widget below it. Here that is
  // the field, which would open the popup again at once.
  EXPECT_TRUE(Popup->testAttribute(Qt::WA_NoMouseReplay));
  EXPECT_EQ(Popup->size(), QSize(296, 170));
  QTest::mouseClick(Field, Qt::LeftButton, {}, QPoint(5, 5));
  Settle();
  ASSERT_TRUE(Popup->isVisible());
  QTest::mouseClick(Field, Qt::LeftButton, {}, QPoint(5, 5));
  Settle();
  EXPECT_FALSE(Popup->isVisible());
  // Gives a delayed reopening the time to happen before the popup is checked once more.
  QTest::qWait(20);
  EXPECT_FALSE(Popup->isVisible());
}

TEST_F(MaskFormCar, AnAcceptedConditionLocksTheFreeTextAndIsStored) {
  auto Form = Open<TKFZNewMask>();
  auto* Text = Child<QLineEdit>(*Form, u"peTextSearch"_s);
  QAction* More = Text->findChild<QAction*>(u"EllipsesEditButton"_s);
  ASSERT_NE(More, nullptr);
  EXPECT_EQ(More->toolTip(), u"Erweiterte Freitextsuche");
  // The editor does not block: the action returns with the editor open and
  // without a loop of its own (which would run this queued call, and close
  // the editor so that the test ends).
  bool Returned = false;
  bool LoopInside = false;
  // The lambda refers to local variables and is queued on the form, so it has to run before the
  // test ends; the later Settle sees to that, and by then Returned is set and it does nothing.
  QMetaObject::invokeMethod(
      Form.get(),
      [&] {
        if (Returned) return;
        LoopInside = true;
        for (auto* Opened : Form->findChildren<TAdvancedFreeTextForm*>()) Opened->close();
      },
      Qt::QueuedConnection);
  More->trigger();
  Returned = true;
  EXPECT_FALSE(LoopInside) << "the editor does not block";
  auto* Editor = Form->findChild<TAdvancedFreeTextForm*>();
  ASSERT_NE(Editor, nullptr);
  EXPECT_TRUE(Editor->isVisible()) << "open when the action returns";
  Settle();
  // A condition is added only if the editor opened without one, so that front() has an element.
  if (Editor->Items().isEmpty()) Editor->AddCondition();
  Editor->Items().front()->txtValue->setText(u"Golf"_s);
  Editor->cmdSave->click();
  Settle();
  EXPECT_TRUE(Text->isReadOnly());
  EXPECT_EQ(Text->text(), u"Erweiterte Suche Aktiv!");
  const QString Condition = Form->Engine().AdvancedSearch();
  EXPECT_TRUE(Condition.contains(u"Golf"_s)) << Condition.toStdString();
  Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
  auto Built = Form->Engine().Build();
  // The entry receives the condition itself, not the notice that the locked field displays.
  EXPECT_EQ(Built->TextSearch, Condition);

  Text->findChild<QAction*>(u"ClearEditButton"_s)->trigger();
  EXPECT_FALSE(Text->isReadOnly());
  EXPECT_TRUE(Text->text().isEmpty());
}

TEST_F(MaskFormCar, ReturnFinishesThePowerFieldAndSaves) {
  auto Form = Open<TKFZNewMask>();
  Form->FI = nullptr;
  // A QPointer turns null when its object is deleted, which is how the test sees that the form is
  // gone.
  QPointer<TKFZNewMask> Alive(Form.get());
  auto* PowerTo = Child<QComboBox>(*Form, u"pecboPowerTo"_s)->lineEdit();
  PowerTo->clear();
  TypeChars(PowerTo, u"90"_s);
  // Return is pressed with the focus still in the field, so the unfinished "90" has to be
  // completed to "90 kW (122 PS)" before the search is stored. In the other order the bare number
  // would be saved.
  QTest::keyClick(PowerTo, Qt::Key_Return);
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  const auto Stored = Rows();
  ASSERT_EQ(Stored.size(), 1u);
  EXPECT_EQ(dynamic_cast<TKFZSearchEntry&>(*Stored[0]).PowerTo, u"90 kW (122 PS)");
  EXPECT_EQ(Host.Reloads, std::vector<int>{0});
  // The form deletes itself after closing. The smart pointer has to give it up before the events
  // are processed, or it would be deleted twice.
  Form.release();
  Settle();
  EXPECT_TRUE(Alive.isNull()) << "a stored search closes the form";
}

TEST_F(MaskFormCar, AListLeftEmptyIsSettledBeforeItIsStored) {
  // The list closes with Return in it (on the list, or on the popup itself
  // when no child of it has the focus) and the dealer saves; or the save
  // starts while the list is still open.
  enum TWay { wReturnOnList, wReturnOnPopup, wSaveWhileOpen };
  for (const TWay Way : {wReturnOnList, wReturnOnPopup, wSaveWhileOpen}) {
    const std::string Target = Way == wReturnOnList ? "list" : Way == wReturnOnPopup ? "popup" : "save";
    // The three passes share one database, so each is measured against the number of rows it
    // started with.
    const size_t Before = Rows().size();
    auto Form = Open<TKFZNewMask>();
    QPointer<TKFZNewMask> Alive(Form.get());
    Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
    auto* Field = static_cast<TMultiChoiceField*>(Child<QLineEdit>(*Form, u"txtFuel"_s));
    auto* Popup = Child<QFrame>(*Form, u"popFuel"_s);
    auto* List = Child<QListWidget>(*Form, u"lbFuel"_s);
    Field->TogglePopup();
    ASSERT_TRUE(Popup->isVisible()) << Target;
    // The dealer clears the list.
    List->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(ListTexts(List, true).isEmpty()) << Target;
    if (Way != wSaveWhileOpen) {
      // Return has to close the popup without reaching the save, whichever of the two widgets
      // receives it.
      QTest::keyClick(Way == wReturnOnList ? static_cast<QWidget*>(List) : Popup, Qt::Key_Return);
      EXPECT_FALSE(Popup->isVisible()) << Target;
      // Settled: an empty fuel list would match no ad.
      EXPECT_EQ(Field->text(), u"[beliebig]") << Target;
      EXPECT_EQ(Rows().size(), Before) << Target << ": Return in the list saves nothing";
    }
    // In the third way the popup is still open at this point, and the save itself has to close it
    // and settle the empty list before reading it.
    Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
    EXPECT_FALSE(Popup->isVisible()) << Target;
    EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Target << Dialogs.ShownLines().join(u'\n').toStdString();
    const auto Stored = Rows();
    ASSERT_EQ(Stored.size(), Before + 1) << Target;
    // Stored as the closed list shows it.
    EXPECT_EQ(dynamic_cast<TKFZSearchEntry&>(*Stored.back()).Fuel, u"beliebig") << Target;
    Form.release();
    Settle();
    EXPECT_TRUE(Alive.isNull()) << Target << ": a stored search closes the form";
    // Normally null by now, and deleting null does nothing. If the form failed to close, this
    // frees it so that it does not linger into the next pass.
    delete Alive.data();
  }
}

TEST_F(MaskFormCar, AbortClosesWithoutStoring) {
  auto Form = Open<TKFZNewMask>();
  QPointer<TKFZNewMask> Alive(Form.get());
  // With a price the search could be stored, so the empty table at the end is due to the abort and
  // not to a refusal as too broad.
  Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
  Child<QPushButton>(*Form, u"pcmdAbort"_s)->click();
  Form.release();
  Settle();
  EXPECT_TRUE(Alive.isNull());
  EXPECT_TRUE(Rows().empty());
}

TEST_F(MaskFormCar, TheEditFormShowsAStoredSearchAndSavesItUnchanged) {
  TKFZSearchEntry S;
  S.SetName(u"Mein Audi"_s);
  S.CarLabel = u"Audi"_s;
  S.Model = u"A6"_s;
  S.Fuel = u"Diesel"_s;
  S.CostsFrom = u"1000"_s;
  S.CostsTo = u"5000"_s;
  S.KilometerFrom = u"beliebig"_s;
  S.KilometerTo = u"150.000"_s;
  S.ConstructionYearFrom = u"03/2015"_s;
  S.PowerFrom = u"75 kW (102 PS)"_s;
  // This gear is not in the vocabulary. The form has to show it marked as unknown and store it
  // again, not replace it by an entry of the list.
  S.Gear = u"Halbautomatik-Sonder"_s;
  S.Offeror = ofPrivate;
  S.HasXenon = true;
  S.PostalRadius = u"beliebig"_s;
  S.DoEmailNotify = true;
  // Stored inactive on purpose: saving the Edit form makes the search active, which is the one
  // difference expected at the end.
  S.IsActive = false;
  S.Build = u"beliebig"_s;
  S.Color = u"beliebig"_s;
  S.PowerTo = u"beliebig"_s;
  S.EmissionClass = u"beliebig"_s;
  S.ClimateType = u"Beliebig"_s;
  S.ConstructionYearTo = u"05/2018"_s;
  S.Country = u"Deutschland"_s;
  S.TextSearch = u"Schiebedach"_s;
  ASSERT_TRUE(Host.MainDB().AddSearchEntry(S));
  auto Before = Rows();
  ASSERT_EQ(Before.size(), 1u);

  // The form edits the row as it was read back.
  auto Form = Open<TKFZEditMask>(Before[0].get());
  QPointer<TKFZEditMask> Alive(Form.get());
  EXPECT_EQ(Form->windowTitle(), u"KTV - Suchmaske bearbeiten");
  EXPECT_EQ(Child<QLineEdit>(*Form, u"peName"_s)->text(), u"Mein Audi");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboCarlabel"_s)->currentText(), u"Audi");
  EXPECT_EQ(Child<QLineEdit>(*Form, u"txtFuel"_s)->text(), u"[Diesel]");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboCostsFrom"_s)->currentText(), u"1000");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboKilometerTo"_s)->currentText(), u"150.000");
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboPowerFrom"_s)->currentText(), u"75 kW (102 PS)");
  // Position 2 stands for ofPrivate, the value stored above.
  EXPECT_EQ(Child<QComboBox>(*Form, u"pecboOfferor"_s)->currentIndex(), 2);
  EXPECT_TRUE(Child<QCheckBox>(*Form, u"pchkXenon"_s)->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(*Form, u"pchkDoEMailNotify"_s)->isChecked());
  auto* Month = Child<QWidget>(*Form, u"pecboConstructionYearFrom"_s);
  EXPECT_TRUE(Month->findChild<QCheckBox*>()->isChecked());
  EXPECT_EQ(Month->findChild<QDateEdit*>()->date().toString(u"MM/yyyy"_s), u"03/2015");
  auto* Gear = Child<QComboBox>(*Form, u"pcboGear"_s);
  EXPECT_EQ(Gear->currentText(), u"Halbautomatik-Sonder");
  EXPECT_TRUE(Gear->font().italic()) << "a kept unknown gear";
  EXPECT_EQ(Gear->toolTip(), u"Nicht mehr in der Auswahlliste");
  EXPECT_EQ(Child<QLineEdit>(*Form, u"pcboModel"_s)->text(), u"[A6]");

  Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
  const auto After = Rows();
  ASSERT_EQ(After.size(), 1u);
  EXPECT_TRUE(After[0]->IsActive);
  // Brings the expected entry in line with that one intended change, so that the full comparison
  // below can demand equality.
  Before[0]->IsActive = true;
  // Compares the text fields one by one so that a failure names the field. Members of other types
  // give a null pointer and are skipped here; FieldsEqual covers the entry as a whole but answers
  // just yes or no.
  for (const TSearchFieldDesc& D : After[0]->FieldDescs())
    if (auto* M = std::get_if<QString TSearchEntry::*>(&D.Member)) {
      EXPECT_EQ((*After[0]).*(*M), (*Before[0]).*(*M)) << D.Name;
    }
  EXPECT_EQ(After[0]->ID, Before[0]->ID);
  EXPECT_TRUE(After[0]->FieldsEqual(*Before[0]));
  EXPECT_EQ(Host.Reloads, std::vector<int>{0});
  Form.release();
  Settle();
  EXPECT_TRUE(Alive.isNull());
}

TEST_F(MaskFormCar, AFailedStoreShowsMsg77AndKeepsTheInput) {
  // Declared before the form, so it is destroyed after it; the form works with this host until its
  // end.
  TFakeMaskHost Offline(false);
  auto Form = Open<TKFZNewMask>(nullptr, &Offline);
  auto* CostsTo = Child<QComboBox>(*Form, u"pecboCostsTo"_s);
  CostsTo->setEditText(u"5000"_s);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Child<QPushButton>(*Form, u"pcmdSave"_s)->click();
  Settle();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  // A failed store is shown as an error, while a refused input comes as information.
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TDialogKind::Error);
  EXPECT_EQ(Dialogs.Shown()[0].Text, u"MSG77");
  EXPECT_TRUE(Form->isVisible());
  // The form has to keep what was typed so that the save can be tried again.
  EXPECT_EQ(CostsTo->currentText(), u"5000");
  EXPECT_TRUE(Offline.Reloads.empty());
}

TEST_F(MaskFormCar, AFormDestroyedBeforeTheDelayNeverFills) {
  TMaskTimings::Designed();
  // The counter is shared by all forms, so other tests may have raised it; what counts is the
  // difference from here on.
  const int Before = TKTVMaskForm::ShowHandlerRuns();
  {
    auto Form = std::make_unique<TKFZNewMask>(Host, Dialogs);
    Form->show();
    Form->DoInit();
    // Its show and layout events, but no timer: the form surely goes
    // before its delay, however slow the machine.
    QCoreApplication::sendPostedEvents();
  }
  // Waits past the moment at which a timer left over from the destroyed form would have fired.
  QTest::qWait(TMaskTimings::FillDelayMs + 100);
  EXPECT_EQ(TKTVMaskForm::ShowHandlerRuns(), Before);
  // The same delay with the form alive does fill it.
  auto Form = std::make_unique<TKFZNewMask>(Host, Dialogs);
  Form->show();
  // When the indicator is shown and hidden again, timed from before DoInit:
  // both lie at least the delays after that point, whatever the machine.
  QElapsedTimer Clock;
  // Declared after the clock and the form, so it is destroyed before them. Qt removes an event
  // filter when the filter object goes, so the indicator is not left with a dead one.
  TIndicatorWatch Watch(Clock);
  QProgressBar* Indicator = Form->findChild<QProgressBar*>(u"aiLoading"_s);
  ASSERT_NE(Indicator, nullptr);
  // Installed before DoInit, so that the first show cannot be missed.
  Indicator->installEventFilter(&Watch);
  Clock.start();
  Form->DoInit();
  EXPECT_EQ(TKTVMaskForm::ShowHandlerRuns(), Before) << "DoInit returns before the fill";
  // The 20 seconds are just an upper limit for slow machines; the wait ends as soon as the fill
  // has run.
  QTRY_COMPARE_WITH_TIMEOUT(TKTVMaskForm::ShowHandlerRuns(), Before + 1, 20000);
  QTRY_VERIFY_WITH_TIMEOUT(!Indicator->isVisible(), 20000);
  ASSERT_GE(Watch.ShownAtMs, 0) << "shown for the fill";
  EXPECT_GE(Watch.ShownAtMs, TMaskTimings::FillDelayMs) << "not before the delay";
  ASSERT_GE(Watch.HiddenAtMs, 0);
  // The hold starts after the fill, so the two times add up: with a delay of 100 ms and a hold of
  // 50 ms, the indicator could not disappear before 150 ms. Only lower bounds are checked, as a
  // slow machine may take longer.
  EXPECT_GE(Watch.HiddenAtMs, TMaskTimings::FillDelayMs + TMaskTimings::HoldMs) << "held after the fill";
}

}  // namespace
