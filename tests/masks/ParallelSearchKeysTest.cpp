// The parallel-search form and the search masks by keyboard, with real key
// events sent to the widget that has the focus: the make has the focus once
// the fields show, Tab runs through the fields as they are laid out (the
// general data row by row, left field before right, then the special
// features, the other data and the buttons), Escape closes without searching
// or storing, and on the page of a search that failed Return and Escape lead
// back to the fields.

#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Trailers.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "MaskFormFixture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A host that counts the searches it is asked to run (a search asks for the
// jobs it runs on) and runs none: every search ends as one that failed.
class TCountingParallelHost final : public IParallelSearchHost {
public:
  void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>&) override { ++HitsShown; }
  void SetLastParallelSearch(const TKFZSearchEntry&) override {}
  double UserLat() override { return 52.52; }
  double UserLon() override { return 13.40; }
  bool AlphabeticalModelSort() override { return false; }
  QString GetMSG(int ANumber) const override { return u"MSG%1"_s.arg(ANumber); }
  void TranslateForm(ITranslatableForm&) override {}
  TServiceJobs* Jobs() override {
    ++SearchesStarted;
    return nullptr;
  }
  TKTVProxySetting ProxySettings() override { return {}; }

  int SearchesStarted = 0;
  int HitsShown = 0;
};

// The named field a focused widget belongs to: an editable box's edit field
// and a date field's inner edit count as their box; a month bound's check
// box and date field are told apart.
QString StopName(QWidget* AWidget) {
  for (QWidget* W = AWidget; W; W = W->parentWidget()) {
    if (qobject_cast<QCheckBox*>(W) && W->objectName().isEmpty() && W->parentWidget())
      return W->parentWidget()->objectName() + u":check"_s;
    if (qobject_cast<QDateEdit*>(W) && W->objectName().isEmpty() && W->parentWidget())
      return W->parentWidget()->objectName() + u":month"_s;
    if (!W->objectName().isEmpty() && !W->objectName().startsWith(u"qt_"_s)) return W->objectName();
  }
  return u"<none>"_s;
}

}  // namespace

class ParallelSearchKeys : public TMaskFormFixture {
protected:
  // A parallel-search form opened as the window opens it, filled, in its
  // active window.
  QPointer<TKFZParallelSearch> OpenParallel() {
    QPointer<TKFZParallelSearch> Form(new TKFZParallelSearch(Counting, Dialogs));
    Form->show();
    Form->DoInit();
    Settle();
    Form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form));
    Settle();
    return Form;
  }
  static QWidget* Focused() { return QApplication::focusWidget(); }
  static void Press(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    ASSERT_NE(Focused(), nullptr) << "no widget has the focus";
    QTest::keyClick(Focused(), AKey, AModifiers);
    Settle();
  }
  // The stops Tab (or Shift+Tab) runs through from the focused widget until
  // it comes back, each field once (a date field's sections are one stop).
  static QStringList WalkTabs(bool AForward, int AMax = 80) {
    QStringList Stops{StopName(Focused())};
    for (int I = 0; I < AMax; ++I) {
      if (AForward) Press(Qt::Key_Tab);
      else Press(Qt::Key_Backtab, Qt::ShiftModifier);
      const QString Name = StopName(Focused());
      if (Name == Stops.constFirst()) break;
      if (Name != Stops.constLast()) Stops << Name;
    }
    return Stops;
  }
  static QStringList FieldOrder() {
    return {u"pecboCarlabel"_s,
            u"pcboModel"_s,
            u"txtBuild"_s,
            u"txtFuel"_s,
            u"pecboCostsFrom"_s,
            u"pecboCostsTo"_s,
            u"pecboKilometerFrom"_s,
            u"pecboKilometerTo"_s,
            u"pecboPowerFrom"_s,
            u"pecboPowerTo"_s,
            u"pecboConstructionYearFrom:check"_s,
            u"pecboConstructionYearFrom:month"_s,
            u"pecboConstructionYearTo:check"_s,
            u"pecboConstructionYearTo:month"_s,
            u"txtColor"_s,
            u"pcboGear"_s,
            u"pecboShowCrashCars"_s,
            u"pecboOfferor"_s,
            u"pecboEmissionClass"_s,
            // beside the emission class
            u"pchkMwSt"_s,
            u"pchkVB"_s,
            // the special features, three a row
            u"pchkESP"_s,
            u"pchkATD"_s,
            u"pchkCentralLocking"_s,
            u"pchkAirCondition"_s,
            u"pchkSeatHeating"_s,
            u"pchkAluminiumWheels"_s,
            u"pchkSunroof"_s,
            u"pchkSpeedControl"_s,
            u"pchkXenon"_s,
            u"pchkLeather"_s,
            u"pchkABS"_s,
            u"pchkHitch"_s,
            u"pchkNavigation"_s,
            u"pchkParkAssistance"_s,
            u"pchkParticleFilter"_s,
            u"pchkNewCar"_s,
            u"pchkAllWheel"_s,
            u"pchkHA"_s,
            u"pchkSportPackage"_s,
            // the other data
            u"peTextSearch"_s,
            u"pecboPostalRadius"_s,
            u"pePostalcode"_s,
            u"pcboDaysOld"_s,
            u"pcboSortFilter"_s,
            u"txtCountries"_s,
            u"pcmdAbort"_s,
            u"pcmdSave"_s};
  }

  TCountingParallelHost Counting;
};

TEST_F(ParallelSearchKeys, TheMakeHasTheFocusOnceTheFieldsShowAndTakesTyping) {
  // As in the program: the form opens as a sheet inside a window that is
  // active already, with the focus on a field of its own.
  QWidget Window;
  auto* Elsewhere = new QLineEdit(&Window);
  Window.resize(1000, 600);
  Window.show();
  Window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  Elsewhere->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(Focused(), Elsewhere);
  QPointer<TKFZParallelSearch> Form(new TKFZParallelSearch(Counting, Dialogs, &Window));
  Form->show();
  Form->DoInit();
  Settle();
  auto* Make = Child<QComboBox>(*Form, u"pecboCarlabel"_s);
  EXPECT_EQ(Focused(), Make);
  // What the dealer types goes to the make at once.
  ASSERT_GE(Make->findText(u"BMW"_s), 0);
  QTest::keyClicks(Focused(), u"BM"_s);
  Settle();
  EXPECT_EQ(Make->currentText(), u"BMW");
  EXPECT_TRUE(Elsewhere->text().isEmpty());
}

TEST_F(ParallelSearchKeys, TabRunsThroughTheFieldsAsTheyAreLaidOutAndShiftTabBack) {
  QPointer<TKFZParallelSearch> Form = OpenParallel();
  ASSERT_FALSE(Form.isNull());
  ASSERT_EQ(StopName(Focused()), u"pecboCarlabel");
  const QStringList Forward = WalkTabs(true);
  EXPECT_EQ(Forward.join(u", "_s).toStdString(), FieldOrder().join(u", "_s).toStdString());
  // Shift+Tab from the make runs the same way back.
  Child<QWidget>(*Form, u"pecboCarlabel"_s)->setFocus(Qt::TabFocusReason);
  QStringList Back = WalkTabs(false);
  ASSERT_FALSE(Back.isEmpty());
  Back.removeFirst();
  std::reverse(Back.begin(), Back.end());
  QStringList Expected = FieldOrder();
  Expected.removeFirst();
  EXPECT_EQ(Back.join(u", "_s).toStdString(), Expected.join(u", "_s).toStdString());
  delete Form.data();
}

TEST_F(ParallelSearchKeys, EscapeClosesTheFormWithoutSearchingFromEveryKindOfField) {
  const char* Fields[] = {"pecboCarlabel", "pcboModel",        "pecboCostsTo", "pecboConstructionYearFrom:month",
                          "pchkESP",       "peTextSearch",     "pcmdSave"};
  for (const char* Name : Fields) {
    SCOPED_TRACE(Name);
    QPointer<TKFZParallelSearch> Form = OpenParallel();
    ASSERT_FALSE(Form.isNull());
    const QString Field = QString::fromLatin1(Name);
    QWidget* Target = Field.endsWith(u":month"_s)
                          ? static_cast<QWidget*>(Form->findChild<TMonthEdit*>(Field.section(u':', 0, 0))->Edit())
                          : Form->findChild<QWidget*>(Field);
    ASSERT_NE(Target, nullptr);
    Target->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(StopName(Focused()), Field);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(Form.isNull()) << "the form closes";
    EXPECT_EQ(Counting.SearchesStarted, 0);
    EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
    delete Form.data();
    Settle();
  }
}

TEST_F(ParallelSearchKeys, EscapeInAnOpenCheckListClosesOnlyTheList) {
  QPointer<TKFZParallelSearch> Form = OpenParallel();
  ASSERT_FALSE(Form.isNull());
  auto* Fuel = Child<TMultiChoiceField>(*Form, u"txtFuel"_s);
  Fuel->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Space);
  ASSERT_TRUE(Fuel->Popup()->isVisible());
  Press(Qt::Key_Escape);
  ASSERT_FALSE(Form.isNull());
  EXPECT_FALSE(Fuel->Popup()->isVisible());
  EXPECT_EQ(Focused(), Fuel);
  // The next Escape leaves the form.
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Form.isNull());
  delete Form.data();
}

TEST_F(ParallelSearchKeys, OnTheFailurePageReturnAndEscapeLeadBackToTheFields) {
  for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
    SCOPED_TRACE(Key);
    Counting.SearchesStarted = 0;
    QPointer<TKFZParallelSearch> Form = OpenParallel();
    ASSERT_FALSE(Form.isNull());
    auto* Pages = Child<QStackedWidget>(*Form, u"tcMain"_s);
    auto* Text = Child<QLineEdit>(*Form, u"peTextSearch"_s);
    Text->setFocus(Qt::TabFocusReason);
    // Return in a field searches; this host's search fails.
    Press(Qt::Key_Return);
    ASSERT_EQ(Counting.SearchesStarted, 1);
    ASSERT_EQ(Pages->currentWidget()->objectName(), u"tiSearch");
    ASSERT_EQ(Child<QLabel>(*Form, u"lblPSStatus"_s)->text(), TKFZParallelSearch::SearchFailedText());
    ASSERT_TRUE(Child<QPushButton>(*Form, u"cmdSearchBack"_s)->isVisible());
    Press(Key, Key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    ASSERT_FALSE(Form.isNull()) << "the form stays";
    EXPECT_EQ(Pages->currentWidget()->objectName(), u"tiMask");
    EXPECT_EQ(Counting.SearchesStarted, 1) << "no second search";
    // Back on the field the dealer left: the keys work on at once.
    EXPECT_EQ(Focused(), Text);
    delete Form.data();
    Settle();
  }
}

TEST_F(ParallelSearchKeys, ASearchMaskClosesOnEscapeWithoutStoring) {
  struct TCase {
    const char* Name;
    TSearchEntryType Type;
    std::function<TKTVMaskForm*(IMaskHost&, IDialogs&)> Make;
  };
  const TCase Cases[] = {
      {"car", sePKW, [](IMaskHost& H, IDialogs& D) -> TKTVMaskForm* { return new TKFZNewMask(H, D); }},
      {"trailer", seTrailer, [](IMaskHost& H, IDialogs& D) -> TKTVMaskForm* { return new TTrailerNewMask(H, D); }},
      {"van", seTruckSmall, [](IMaskHost& H, IDialogs& D) -> TKTVMaskForm* { return new TTruckSmallNewMask(H, D); }},
  };
  for (const TCase& C : Cases)
    for (const char* Field : {"peName", "pecboCostsTo", "pcmdSave"}) {
      SCOPED_TRACE(std::string(C.Name) + " " + Field);
      const size_t Before = Host.Searches(C.Type).size();
      QPointer<TKTVMaskForm> Form(C.Make(Host, Dialogs));
      Form->show();
      Form->DoInit();
      Settle();
      Form->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
      // A search that "Speichern" would store.
      Child<QLineEdit>(*Form, u"peName"_s)->setText(u"Entwurf"_s);
      Child<QComboBox>(*Form, u"pecboCostsTo"_s)->setEditText(u"5000"_s);
      Child<QWidget>(*Form, QString::fromLatin1(Field))->setFocus(Qt::TabFocusReason);
      Settle();
      Press(Qt::Key_Escape);
      EXPECT_TRUE(Form.isNull()) << "the mask closes";
      EXPECT_EQ(Host.Searches(C.Type).size(), Before) << "nothing stored";
      EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(u'\n').toStdString();
      delete Form.data();
      Settle();
    }
}
