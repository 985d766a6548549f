// A sheet's script box watches the application's focus changes while it
// holds the sheet's keyboard. A box destroyed directly (its sheet closed
// under it) moves the keyboard itself as it goes: ~QWidget takes it from the
// box's control. By then the box's own members are gone, so that focus change
// must no longer reach the box.

#include "TestSupport.h"
#include "web/KTV.GUI.ScriptBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ScriptBoxKeyboard, ABoxDestroyedWhileItHoldsTheSheetsKeyboardHearsNoFocusChangeOfItsEnd) {
  // A sheet: a button of its own above the page's view.
  QWidget Sheet;
  Sheet.setWindowTitle(u"Blatt"_s);
  auto* Layout = new QVBoxLayout(&Sheet);
  auto* Close = new QPushButton(u"Schließen"_s, &Sheet);
  auto* View = new QWidget(&Sheet);
  View->setMinimumSize(420, 300);
  Layout->addWidget(Close);
  Layout->addWidget(View);
  Sheet.show();
  Sheet.activateWindow();
  ASSERT_TRUE(ServeEventsUntil([&] { return Sheet.isActiveWindow(); }, 10000)) << "the sheet is not active";
  Close->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(ServeEventsUntil([&] { return QApplication::focusWidget() == Close; }, 10000));

  int Answers = 0;
  bool AnsweredOk = true;
  auto* Box = new TScriptBox(
      View, sbConfirm, u"127.0.0.1"_s, u"Wirklich kaufen?"_s, QString(), false,
      [&](const TScriptBoxAnswer& AAnswer) {
        ++Answers;
        AnsweredOk = AAnswer.Ok;
      },
      &Sheet);
  // The box holds the sheet's keyboard: the keyboard goes back to it from
  // the sheet's own button.
  const auto InBox = [Box] {
    QWidget* Focus = QApplication::focusWidget();
    return Focus && (Focus == Box || Box->isAncestorOf(Focus));
  };
  ASSERT_TRUE(ServeEventsUntil(InBox, 10000)) << "the box did not take the keyboard";
  Close->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(ServeEventsUntil(InBox, 10000)) << "the box does not hold the sheet's keyboard";

  // Heard after the box's own watch (connected later): at each focus change
  // made while the box is destroyed, whether the box still watches them.
  bool Destroying = false;
  int Changes = 0, StillWatched = 0;
  const QMetaObject::Connection Probe =
      QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget*) {
        if (!Destroying) return;
        ++Changes;
        // True when a connection of the application's focus changes to the
        // box was still there (it is ended here, so it is counted once).
        if (QObject::disconnect(qApp, SIGNAL(focusChanged(QWidget*, QWidget*)), Box, nullptr)) ++StillWatched;
      });
  Destroying = true;
  delete Box;
  Destroying = false;
  QObject::disconnect(Probe);

  EXPECT_GT(Changes, 0) << "destroying the box moved no keyboard: this test would prove nothing";
  EXPECT_EQ(StillWatched, 0) << "the box still watched the focus changes of its own destruction";
  // Taken away unanswered, it answered "Abbrechen", once.
  EXPECT_EQ(Answers, 1);
  EXPECT_FALSE(AnsweredOk);
}

}  // namespace
