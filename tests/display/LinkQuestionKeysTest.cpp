// The keys of the question before a link leaves the program, under a real
// window manager (openbox, as a dealer's desktop has one): after the dealer
// clicked the window behind the question - which the window manager answers
// by giving that window the keyboard - Escape and Return still answer the
// question ("Abbrechen"), nothing is handed on, and the window behind takes
// no key meanwhile. Clicks and keys go through the X server.

#include "../web/LinkQuestion.h"
#include "XWindows.h"

#include "TestSupport.h"
#include "XTestInput.h"
#include "web/KTV.GUI.LinkQuestionBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TKeyRow {
  const char* Name;
  uint32_t Key;
};

void PrintTo(const TKeyRow& ARow, std::ostream* AOut) {
  *AOut << ARow.Name;
}

class LinkQuestionKeys : public ::testing::TestWithParam<TKeyRow> {};

TEST_P(LinkQuestionKeys, AfterAClickOnTheWindowBehindTheKeyStillAnswersTheQuestion) {
  ASSERT_TRUE(XTestInput::Available());
  XWindows::TOpenbox Openbox;
  ASSERT_TRUE(Openbox.Start(15000));

  // The window behind, with a field that would take the keys.
  QWidget Window;
  Window.setWindowTitle(u"Varnok Zuro"_s);
  auto* Layout = new QVBoxLayout(&Window);
  auto* Field = new QLineEdit(&Window);
  Layout->addWidget(Field);
  Layout->addStretch(1);
  Window.resize(900, 640);
  Window.move(40, 40);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 15000));
  Window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 10000));
  int FieldKeys = 0;
  QObject::connect(Field, &QLineEdit::textEdited, [&] { ++FieldKeys; });

  std::optional<bool> Answer;
  QPointer<QMessageBox> Box =
      OpenLinkQuestionBox(&Window, u"Die Nummer +49 30 666 anrufen?"_s, u"Anrufen"_s, 500, [&](bool AGo) { Answer = AGo; });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Box.data(), 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Box->isActiveWindow(); }, 10000)) << "the question has no keyboard";

  // The dealer clicks the window behind, where the question does not lie.
  const QRect Covered = Box->frameGeometry().adjusted(-20, -20, 20, 20);
  QPoint Spot = Window.mapToGlobal(QPoint(Window.width() - 40, Window.height() - 40));
  if (Covered.contains(Spot)) Spot = Window.mapToGlobal(QPoint(40, Window.height() - 40));
  ASSERT_FALSE(Covered.contains(Spot));
  // The window manager gives the window behind the keyboard for the click.
  bool BehindHadIt = false;
  const QMetaObject::Connection Watch =
      QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* AFocus) {
        if (AFocus && AFocus == Window.windowHandle()) BehindHadIt = true;
      });
  ASSERT_TRUE(XTestInput::ClickAt(Spot));
  ASSERT_TRUE(QTest::qWaitFor([&] { return BehindHadIt; }, 10000))
      << "the window manager did not give the window behind the keyboard";
  QObject::disconnect(Watch);
  // The question has the keyboard again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Box && Box->isActiveWindow(); }, 10000))
      << "the question did not get the keyboard back";

  // The key as the dealer presses it: to whatever has the keyboard.
  ASSERT_TRUE(XTestInput::Key(GetParam().Key));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Answer.has_value(); }, 5000)) << "the key did not answer the question";
  EXPECT_FALSE(*Answer);
  EXPECT_EQ(FieldKeys, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Box.isNull());
}

INSTANTIATE_TEST_SUITE_P(Keys, LinkQuestionKeys,
                         ::testing::Values(TKeyRow{"Escape", XTestInput::Keys::Escape},
                                           TKeyRow{"Return", XTestInput::Keys::Return}),
                         [](const ::testing::TestParamInfo<TKeyRow>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
