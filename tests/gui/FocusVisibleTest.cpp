// Every tab stop of a search mask shows that it has the focus: walking the
// Tab chain with real key presses, each stop drawn with the focus differs
// visibly from the same stop drawn without it (a change of at least 3 : 1
// over a patch, not only a text cursor's line). The highlight colour's
// swatches are one stop whose arrow keys move through them. After the
// message that a search over everything is too broad, Shift+Tab lands on a
// stop that shows its focus. In the window as the program builds it, light
// and dark.

#include "ControlPixels.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "gui/masks/KTV.Masks.FocusRing.h"
#include "MaskWindowTestSupport.h"
#include "Screenshot.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ControlPixels;

namespace {

// The widget a focused widget stands for: an editable box for its edit
// field, a spin box for its inner edit.
QWidget* StopOf(QWidget* AFocused) {
  if (!AFocused) return nullptr;
  QWidget* P = AFocused->parentWidget();
  if (P && (qobject_cast<QComboBox*>(P) || qobject_cast<QAbstractSpinBox*>(P))) return P;
  return AFocused;
}

QString Describe(QWidget* AWidget) {
  if (!AWidget) return u"<none>"_s;
  QString Name = AWidget->objectName();
  for (QWidget* P = AWidget->parentWidget(); Name.isEmpty() && P; P = P->parentWidget())
    if (!P->objectName().isEmpty()) Name = P->objectName() + u"/"_s + QString::fromLatin1(AWidget->metaObject()->className());
  return Name;
}

struct TFocusChange {
  int Pixels = 0;  // pixels that changed by 3 : 1 or more
  QRect Bounds;    // where they lie
};

TFocusChange Change(const QImage& AWith, const QImage& AWithout) {
  TFocusChange C;
  for (int Y = 0; Y < AWith.height(); ++Y)
    for (int X = 0; X < AWith.width(); ++X)
      if (Contrast(AWith.pixel(X, Y) | 0xFF000000u, AWithout.pixel(X, Y) | 0xFF000000u) >= 3.0) {
        ++C.Pixels;
        C.Bounds |= QRect(X, Y, 1, 1);
      }
  return C;
}

}  // namespace

class FocusVisible : public TMaskWindowTest {
protected:
  void SetUp() override {
    TMaskWindowTest::SetUp();
    DialogsOverride = &QtDialogs;
  }
  void TearDown() override {
    CloseOpenDialogs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMaskWindowTest::TearDown();
    DialogsOverride = nullptr;
  }

  // The window in the appearance, active, with the car New mask open from
  // the New popup.
  QWidget* OpenCarMask(bool ADark) {
    FWindow.reset();
    Destroy();
    Make(ADark);
    QtDialogs.SetParentWindow(&W());
    ShowSignedIn();
    W().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&W()));
    W().MasksClick();
    W().MasksPane().acMasksNew()->trigger();
    QTest::mouseClick(W().MasksPane().NewLabel(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    TStandEntry* E = W().DefaultStand()->Find("TKFZNewMask");
    if (!E) return nullptr;
    QWidget* Form = E->Widget();
    EXPECT_TRUE(QTest::qWaitFor([Form] { return !Form->parentWidget()->findChild<QPropertyAnimation*>(); }, 20000));
    // The New popup took the activation for a moment; the window has it
    // back, with the mask's first field focused and the ring round it. The
    // ring follows the field in events of its own once the field shows in
    // its place: as many turns of the event loop later as the machine's
    // load makes it.
    W().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&W()));
    EXPECT_TRUE(QTest::qWaitFor([Form] { return RingRoundTheFocus(Form); }, 20000))
        << "no ring round " << Describe(QApplication::focusWidget()).toStdString();
    return Form;
  }
  // True when the focus ring of AForm lies round the control that has the
  // focus.
  static bool RingRoundTheFocus(QWidget* AForm) {
    const auto* Ring = AForm->findChild<TMaskFocusRing*>();
    QWidget* Focused = QApplication::focusWidget();
    const QWidget* Target = Ring ? Ring->Target() : nullptr;
    return Target && Focused && (Target == Focused || Target->isAncestorOf(Focused)) &&
           Ring->geometry().contains(QRect(Target->mapTo(AForm, QPoint(0, 0)), Target->size()));
  }

  static void Press(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), AKey, AModifiers);
    QCoreApplication::processEvents();
  }

  // The focused stop drawn with and without the focus (the window's own
  // rendering round it); the focus is given back by the keyboard's reason.
  TFocusChange FocusShown(const std::string& AWhere) {
    QWidget* Focused = QApplication::focusWidget();
    QWidget* Stop = StopOf(Focused);
    const QRect Area = QRect(Stop->mapTo(&W(), QPoint(0, 0)), Stop->size()).adjusted(-4, -4, 4, 4);
    QCoreApplication::processEvents();
    const QImage With = W().grab(Area).toImage();
    Focused->clearFocus();
    QCoreApplication::processEvents();
    const QImage Without = W().grab(Area).toImage();
    Focused->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const TFocusChange C = Change(With, Without);
    if (!(C.Pixels >= 20 && C.Bounds.width() >= 8 && C.Bounds.height() >= 8)) {
      TScreenshot::Save(With, QString::fromStdString(AWhere) + u"-with"_s);
      TScreenshot::Save(Without, QString::fromStdString(AWhere) + u"-without"_s);
    }
    return C;
  }

  static bool Shows(const TFocusChange& C) { return C.Pixels >= 20 && C.Bounds.width() >= 8 && C.Bounds.height() >= 8; }

  TQtDialogs QtDialogs;
};

TEST_F(FocusVisible, EveryTabStopOfTheCarMaskShowsItsFocus) {
  for (const bool Dark : {false, true}) {
    const char* Look = Dark ? "dark" : "light";
    SCOPED_TRACE(Look);
    QWidget* Form = OpenCarMask(Dark);
    ASSERT_NE(Form, nullptr);
    QWidget* First = QApplication::focusWidget();
    ASSERT_NE(First, nullptr) << "the mask opens with a field focused";
    ASSERT_TRUE(Form->isAncestorOf(First));
    QList<QWidget*> Stops;
    int Swatches = 0;
    for (int I = 0; I < 150; ++I) {
      QWidget* Stop = StopOf(QApplication::focusWidget());
      if (!Stops.isEmpty() && Stop == Stops.constFirst()) break;
      ASSERT_TRUE(Form->isAncestorOf(Stop)) << Describe(Stop).toStdString() << " lies outside the mask";
      if (!Stops.contains(Stop)) {
        Stops << Stop;
        if (qobject_cast<QToolButton*>(Stop) && Stop->objectName().startsWith(u"swatch"_s)) ++Swatches;
        const std::string Where = std::string(Look) + "-" + Describe(Stop).toStdString();
        const TFocusChange C = FocusShown(Where);
        EXPECT_TRUE(Shows(C)) << Where << ": with the focus " << C.Pixels << " pixels change by 3 : 1 in "
                              << C.Bounds.width() << "x" << C.Bounds.height();
      }
      Press(Qt::Key_Tab);
    }
    EXPECT_EQ(StopOf(QApplication::focusWidget()), Stops.value(0)) << "Tab comes round again";
    EXPECT_LE(Swatches, 1) << "the swatches are one stop";
    EXPECT_GE(Stops.size(), 20) << Look;
  }
}

TEST_F(FocusVisible, TheSwatchesAreOneStopWhoseArrowKeysChooseTheColour) {
  QWidget* Form = OpenCarMask(false);
  ASSERT_NE(Form, nullptr);
  auto* Picker = Form->findChild<TColorSwatchPicker*>(u"pcsVehicleColor"_s);
  ASSERT_NE(Picker, nullptr);
  // Tab until the row has the focus.
  for (int I = 0; I < 150 && !Picker->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != Picker; ++I)
    Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Picker);
  const QList<QToolButton*> Swatches = Picker->Swatches();
  EXPECT_TRUE(Shows(FocusShown("swatches")));
  // Right moves to the next swatch and chooses it; Left back.
  const int Start = Picker->CurrentSwatch();
  Press(Qt::Key_Right);
  EXPECT_EQ(Picker->CurrentSwatch(), Start + 1);
  EXPECT_TRUE(Swatches.at(Start + 1)->isChecked());
  Press(Qt::Key_Right);
  Press(Qt::Key_Left);
  EXPECT_EQ(Picker->CurrentSwatch(), Start + 1);
  EXPECT_TRUE(Swatches.at(Start + 1)->isChecked());
  EXPECT_EQ(static_cast<TKTVMaskForm*>(Form)->Engine().Color(), Swatches.at(Start + 1)->property("SwatchColor").toUInt());
  // The ring follows the keys: drawn round the swatch now chosen.
  EXPECT_TRUE(Shows(FocusShown("swatches-moved")));
  // One Tab leaves the row.
  Press(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), Picker);
  EXPECT_FALSE(Picker->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(FocusVisible, AfterTheTooBroadMessageShiftTabLandsOnAStopThatShowsItsFocus) {
  for (const bool Dark : {false, true}) {
    const char* Look = Dark ? "dark" : "light";
    SCOPED_TRACE(Look);
    QWidget* Form = OpenCarMask(Dark);
    ASSERT_NE(Form, nullptr);
    // Every make and nothing else: "Speichern" answers that the search is
    // too broad.
    QTest::mouseClick(Form->findChild<QPushButton*>(u"pcmdSave"_s), Qt::LeftButton);
    QMessageBox* Box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QWidget* Top : QApplication::topLevelWidgets())
            if (auto* B = qobject_cast<QMessageBox*>(Top); B && B->isVisible()) Box = B;
          return Box != nullptr;
        },
        10000));
    QTest::keyClick(Box->focusWidget() ? Box->focusWidget() : Box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Box->isVisible(); }, 10000));
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->isAncestorOf(QApplication::focusWidget()); }, 10000));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* Stop = StopOf(QApplication::focusWidget());
    ASSERT_TRUE(Form->isAncestorOf(Stop));
    const std::string Where = std::string(Look) + "-after-message-" + Describe(Stop).toStdString();
    const TFocusChange C = FocusShown(Where);
    EXPECT_TRUE(Shows(C)) << Where << ": " << C.Pixels << " pixels change by 3 : 1";
  }
}
