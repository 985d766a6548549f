// The keys of the question before a link leaves the program, under a real
// window manager (openbox, as a dealer's desktop has one): after the dealer
// clicked the window behind the question - which the window manager answers
// by giving that window the keyboard - Escape and Return still answer the
// question ("Abbrechen"), nothing is handed on, and the window behind takes
// no key meanwhile. Clicks and keys go through the X server.

#include "../web/LinkQuestion.h"

#include "TestSupport.h"
#include "XTestInput.h"
#include "web/KTV.GUI.LinkQuestionBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window a window manager names on the root window of $DISPLAY, as the
// desktop standards ask, while that window exists (a manager that ended
// leaves the name behind); 0 when none runs.
xcb_window_t WindowManagerCheck() {
  xcb_connection_t* C = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(C)) {
    xcb_disconnect(C);
    return 0;
  }
  const char Name[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* Atom =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, sizeof(Name) - 1, Name), nullptr);
  xcb_window_t Check = 0;
  if (Atom && Atom->atom != XCB_ATOM_NONE) {
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    xcb_get_property_reply_t* Property = xcb_get_property_reply(
        C, xcb_get_property(C, 0, Root, Atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (Property && xcb_get_property_value_length(Property) >= int(sizeof(xcb_window_t))) {
      const xcb_window_t Named = *static_cast<const xcb_window_t*>(xcb_get_property_value(Property));
      xcb_get_geometry_reply_t* Alive = xcb_get_geometry_reply(C, xcb_get_geometry(C, Named), nullptr);
      if (Alive) Check = Named;
      free(Alive);
    }
    free(Property);
  }
  free(Atom);
  xcb_disconnect(C);
  return Check;
}

// openbox on the display for as long as the object lives.
class TOpenbox {
public:
  ::testing::AssertionResult Start() {
    // openbox runs its start-up command once it manages the screen.
    const QString Ready = FReadyDir.filePath(u"ready"_s);
    FProcess.setProgram(u"openbox"_s);
    FProcess.setArguments({u"--sm-disable"_s, u"--replace"_s, u"--startup"_s, u"touch "_s + Ready});
    FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) return ::testing::AssertionFailure() << "openbox did not start";
    if (!ServeEventsUntil([&] { return QFileInfo::exists(Ready) && WindowManagerCheck() != 0; }, 15000))
      return ::testing::AssertionFailure() << "openbox did not take the display";
    return ::testing::AssertionSuccess();
  }
  ~TOpenbox() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }

private:
  QTemporaryDir FReadyDir;
  QProcess FProcess;
};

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
  TOpenbox Openbox;
  ASSERT_TRUE(Openbox.Start());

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
