// The main window comes back as the dealer left it, under a window manager
// (openbox) on a real X server: the program itself is started (with its
// built-in browser), its window maximized by a double click on the title
// bar the window manager draws, closed through the window manager, and
// started again; the window manager then shows it maximized, and once
// brought back to normal it stands in its earlier frame. A window left in a
// normal frame (moved and sized through the window manager) comes back in
// that frame, not maximized. What counts is the X server's word on the
// window (its _NET_WM_STATE and the frames), not what the program believes.

#include "Screenshot.h"
#include "XTestInput.h"
#include "XWindows.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

// The build's resources folder, as the test run names it.
const QString BuiltResources = qEnvironmentVariable("VARNOK_RESOURCES");
const QString WindowTitle = u"Varnok Zuro - Autosuchmaschine"_s;
// How long the program may take to show its window (the web engine starts
// with it) or to end, and the window manager to act, on a loaded machine.
constexpr int StartMs = 60000;
constexpr int SettleMs = 15000;

class WindowStateRestore : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    ASSERT_TRUE(XTestInput::Available());
    // A start with a stored position: no position question over the window.
    WriteTestFile(ProgramFile(u"config.ini"_s), "[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=1\n");
    ASSERT_TRUE(FManager.Start(SettleMs));
  }
  void TearDown() override {
    if (FProgram.state() != QProcess::NotRunning) {
      FProgram.kill();
      FProgram.waitForFinished(30000);
    }
    FManager.Stop();
    TTempHomeTest::TearDown();
  }

  // A file of the program's folder, as the program finds it in this home.
  static QString ProgramFile(const QString& AName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/varnok-zuro/zozodadivi/"_s + AName;
  }

  // The program started on this home and this X server, with its browser;
  // its window once the window manager manages it (XCB_NONE after a
  // failure, which is reported).
  xcb_window_t StartProgram() {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    Env.insert(u"VARNOK_TEST_MARKERS"_s, u"1"_s);
    Env.insert(u"VARNOK_RESOURCES"_s, BuiltResources);
    Env.remove(u"VARNOK_NO_WEBENGINE"_s);
    // No session or system bus of the caller's.
    Env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    Env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path=/nonexistent/varnok-bus"_s);
    FProgram.setProcessEnvironment(Env);
    FProgram.setProcessChannelMode(QProcess::MergedChannels);
    FOutput.clear();
    FProgram.start(QStringLiteral(VARNOK_PROGRAM), {});
    if (!FProgram.waitForStarted(StartMs)) {
      ADD_FAILURE() << "the program did not start";
      return XCB_NONE;
    }
    xcb_window_t Window = XCB_NONE;
    const bool Up = ServeEventsUntil(
        [&] {
          FOutput += QString::fromUtf8(FProgram.readAll());
          Window = XWindows::ManagedWindowOf(FProgram.processId(), WindowTitle);
          return Window != XCB_NONE && FOutput.contains(u"WINDOW READY"_s) &&
                 XWindows::FrameOf(Window) != XWindows::ClientOf(Window);
        },
        StartMs);
    if (!Up) {
      ADD_FAILURE() << "the program's window did not come up under the window manager\n" << FOutput.toStdString();
      return XCB_NONE;
    }
    return Window;
  }

  // The program closed as the frame's close button closes it: before the
  // sign-in it ends at once, writing its frame.
  testing::AssertionResult CloseProgram(xcb_window_t AWindow) {
    XWindows::Close(AWindow);
    const bool Ended = ServeEventsUntil([&] { return FProgram.state() == QProcess::NotRunning; }, StartMs);
    FOutput += QString::fromUtf8(FProgram.readAll());
    if (!Ended) return testing::AssertionFailure() << "the program did not end\n" << FOutput.toStdString();
    if (FProgram.exitStatus() != QProcess::NormalExit || FProgram.exitCode() != 0)
      return testing::AssertionFailure() << "the program ended with " << FProgram.exitCode() << "\n"
                                         << FOutput.toStdString();
    const QString Frames = QString::fromUtf8(ReadTestFile(ProgramFile(u"formstates.ini"_s)));
    if (!Frames.contains(QRegularExpression(u"\\[TMain\\]\\s*\\ngeometry=\\S+"_s)))
      return testing::AssertionFailure() << "no frame written: " << Frames.toStdString();
    return testing::AssertionSuccess();
  }

  // A double click on the middle of the title bar the window manager draws
  // above AWindow (openbox toggles maximized on it).
  static testing::AssertionResult DoubleClickTitleBar(xcb_window_t AWindow) {
    const QRect Frame = XWindows::FrameOf(AWindow);
    const QRect Client = XWindows::ClientOf(AWindow);
    if (Client.top() - Frame.top() < 8)
      return testing::AssertionFailure() << "no title bar above the window: frame " << XWindows::Describe(Frame)
                                         << ", client " << XWindows::Describe(Client);
    return XTestInput::ClickAt(QPoint(Frame.center().x(), (Frame.top() + Client.top()) / 2), Qt::LeftButton, 2);
  }

  // True once AWindow is maximized as the screen shows it: the window
  // manager's state says so and its frame covers the screen's free area.
  static bool ShownMaximized(xcb_window_t AWindow) {
    return XWindows::Maximized(AWindow) &&
           XWindows::FrameOf(AWindow) == QGuiApplication::primaryScreen()->availableGeometry();
  }

  std::string Report(xcb_window_t AWindow) const {
    return "states [" + XWindows::States(AWindow).join(u", "_s).toStdString() + "], frame " +
           XWindows::Describe(XWindows::FrameOf(AWindow)) + ", client " +
           XWindows::Describe(XWindows::ClientOf(AWindow)) + ", screen's free area " +
           XWindows::Describe(QGuiApplication::primaryScreen()->availableGeometry()) + "\n" + FOutput.toStdString();
  }

  void Shot(const QString& AName) {
    TScreenshot::Save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), u"window-state-"_s + AName);
  }

  XWindows::TOpenbox FManager;
  QProcess FProgram;
  QString FOutput;
};

TEST_F(WindowStateRestore, AMaximizedWindowComesBackMaximizedAndANormalOneInItsFrame) {
  // The first start: the window in its normal frame.
  xcb_window_t Window = StartProgram();
  ASSERT_NE(Window, XCB_NONE);
  ASSERT_FALSE(XWindows::Maximized(Window)) << Report(Window);
  const QRect FirstNormal = XWindows::ClientOf(Window);

  // Maximized by the dealer, closed through the window manager.
  ASSERT_TRUE(DoubleClickTitleBar(Window));
  ASSERT_TRUE(ServeEventsUntil([&] { return ShownMaximized(Window); }, SettleMs)) << Report(Window);
  Shot(u"maximized"_s);
  ASSERT_TRUE(CloseProgram(Window));

  // The next start shows it maximized, and it stays so once the program
  // has set itself up.
  Window = StartProgram();
  ASSERT_NE(Window, XCB_NONE);
  EXPECT_TRUE(ServeEventsUntil([&] { return ShownMaximized(Window); }, SettleMs))
      << "the window came back unmaximized: " << Report(Window);
  ServeEventsFor(500);
  EXPECT_TRUE(ShownMaximized(Window)) << Report(Window);
  Shot(u"started-again"_s);

  // Brought back to normal: its earlier size, whole on the screen. (Where
  // Qt heard of the window manager's maximized frame before its maximized
  // state, it kept no other normal frame; the program then asks for the
  // middle of the screen, where openbox placed it at the first start, but on
  // a loaded machine openbox may have placed the window by then at the
  // screen's corner: the place is not held to.)
  ASSERT_TRUE(DoubleClickTitleBar(Window));
  EXPECT_TRUE(ServeEventsUntil(
      [&] {
        const QRect Client = XWindows::ClientOf(Window);
        return !XWindows::Maximized(Window) && Client.size() == FirstNormal.size() &&
               QGuiApplication::primaryScreen()->availableGeometry().contains(Client);
      },
      SettleMs))
      << "not back in its frame " << XWindows::Describe(FirstNormal) << ": " << Report(Window);

  // Moved and sized through the window manager, closed, started again: the
  // same frame, not maximized.
  const QRect Chosen(180, 140, 1100, 720);
  XWindows::MoveResize(Window, Chosen);
  ASSERT_TRUE(ServeEventsUntil([&] { return XWindows::ClientOf(Window).size() == Chosen.size(); }, SettleMs))
      << Report(Window);
  ServeEventsFor(300);
  const QRect Left = XWindows::ClientOf(Window);
  ASSERT_TRUE(CloseProgram(Window));
  Window = StartProgram();
  ASSERT_NE(Window, XCB_NONE);
  EXPECT_TRUE(ServeEventsUntil([&] { return XWindows::ClientOf(Window) == Left; }, SettleMs))
      << "not in the frame it was left in (" << XWindows::Describe(Left) << "): " << Report(Window);
  ServeEventsFor(500);
  EXPECT_FALSE(XWindows::Maximized(Window)) << Report(Window);
  EXPECT_EQ(XWindows::ClientOf(Window), Left) << Report(Window);
  Shot(u"normal-again"_s);
  ASSERT_TRUE(CloseProgram(Window));
}

// Qt keeps the frame the window manager gives a window it maximizes as the
// window's normal frame too when that frame reaches the window before its
// maximized state does (openbox sends them in either order): the frame
// written at the close then has no other normal frame. Started again, the
// window is maximized, and brought back to normal it gets its first size in
// the middle of the screen instead of staying as large as the screen.
TEST_F(WindowStateRestore, AMaximizedFrameWithoutANormalOneComesBackToTheFirstSize) {
  // The first start: the window's first size.
  xcb_window_t Window = StartProgram();
  ASSERT_NE(Window, XCB_NONE);
  const QRect FirstNormal = XWindows::ClientOf(Window);
  const int TitleBar = FirstNormal.top() - XWindows::FrameOf(Window).top();
  ASSERT_TRUE(CloseProgram(Window));

  // The frame as Qt writes it for such a window (the layout of
  // QWidget::saveGeometry, version 3.0): maximized, the normal frame the
  // maximized client area below the title bar.
  const QRect Free = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect Maximized(Free.left(), Free.top() + TitleBar, Free.width(), Free.height() - TitleBar);
  QByteArray Frame;
  {
    QDataStream Out(&Frame, QIODevice::WriteOnly);
    Out.setVersion(QDataStream::Qt_4_0);
    const auto Rect = [&Out](const QRect& R) {
      Out << qint32(R.left()) << qint32(R.top()) << qint32(R.right()) << qint32(R.bottom());
    };
    Out << quint32(0x1D9D0CB) << quint16(3) << quint16(0);
    Rect(Free);
    Rect(Maximized);
    Out << qint32(0) << quint8(1) << quint8(0) << qint32(Free.width());
    Rect(Maximized);
  }
  WriteTestFile(ProgramFile(u"formstates.ini"_s), "[TMain]\ngeometry=" + Frame.toBase64() + "\n");

  Window = StartProgram();
  ASSERT_NE(Window, XCB_NONE);
  EXPECT_TRUE(ServeEventsUntil([&] { return ShownMaximized(Window); }, SettleMs))
      << "the window came back unmaximized: " << Report(Window);
  ASSERT_TRUE(DoubleClickTitleBar(Window));
  EXPECT_TRUE(ServeEventsUntil(
      [&] {
        const QRect Shown = XWindows::ClientOf(Window);
        return !XWindows::Maximized(Window) && Shown.size() == FirstNormal.size() &&
               Free.contains(XWindows::FrameOf(Window)) && (Shown.center() - Free.center()).manhattanLength() <= 40;
      },
      SettleMs))
      << "not at its first size " << XWindows::Describe(FirstNormal) << " in the middle: " << Report(Window);
  Shot(u"first-size-again"_s);
  ASSERT_TRUE(CloseProgram(Window));
}

}  // namespace
