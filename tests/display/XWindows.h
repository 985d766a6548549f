#pragma once

// The X server's own word on the windows of the display checks, on a
// connection of the test's own (not what Qt believes of them), and a window
// manager (openbox) on the test's X server: the frames it draws, the states
// it gives (_NET_WM_STATE) and the requests a desktop sends it (maximize,
// close, move), as wmctrl sends them (EWMH client messages to the root
// window).

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace XWindows {

inline xcb_connection_t* Connection() {
  static xcb_connection_t* C = xcb_connect(nullptr, nullptr);
  return C;
}

inline xcb_window_t Root() {
  return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

inline xcb_atom_t Atom(const char* AName) {
  xcb_intern_atom_reply_t* R =
      xcb_intern_atom_reply(Connection(), xcb_intern_atom(Connection(), 0, uint16_t(std::strlen(AName)), AName), nullptr);
  const xcb_atom_t A = R ? R->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(R);
  return A;
}

// AWindow's rectangle in screen coordinates (border included).
inline QRect XRect(xcb_window_t AWindow) {
  xcb_connection_t* C = Connection();
  xcb_get_geometry_reply_t* G = xcb_get_geometry_reply(C, xcb_get_geometry(C, AWindow), nullptr);
  if (!G) return {};
  const xcb_window_t Root = G->root;
  const QSize Size(G->width + 2 * G->border_width, G->height + 2 * G->border_width);
  std::free(G);
  xcb_translate_coordinates_reply_t* T =
      xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, AWindow, Root, 0, 0), nullptr);
  if (!T) return {};
  const QRect R(QPoint(T->dst_x, T->dst_y), Size);
  std::free(T);
  return R;
}

// A window's client area, and the frame round it (the top-level window the
// window manager made around it; the window itself where there is none).
inline QRect ClientOf(WId AWindow) {
  return XRect(xcb_window_t(AWindow));
}
inline QRect FrameOf(WId AWindow) {
  xcb_window_t W = xcb_window_t(AWindow);
  for (;;) {
    xcb_query_tree_reply_t* Tree = xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), W), nullptr);
    if (!Tree) return {};
    const xcb_window_t Parent = Tree->parent, Root = Tree->root;
    std::free(Tree);
    if (Parent == Root || Parent == XCB_NONE) return XRect(W);
    W = Parent;
  }
}

// The 32-bit values of property AProperty of AWindow (windows, atoms,
// cardinals).
inline std::vector<uint32_t> Values(xcb_window_t AWindow, const char* AProperty) {
  xcb_get_property_reply_t* R = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, AWindow, Atom(AProperty), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
      nullptr);
  std::vector<uint32_t> Result;
  if (R && R->format == 32) {
    const auto* V = static_cast<const uint32_t*>(xcb_get_property_value(R));
    Result.assign(V, V + xcb_get_property_value_length(R) / 4);
  }
  std::free(R);
  return Result;
}

inline QString Text(xcb_window_t AWindow, const char* AProperty) {
  xcb_get_property_reply_t* R = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, AWindow, Atom(AProperty), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
      nullptr);
  QString Result;
  if (R && R->format == 8)
    Result = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(R)), xcb_get_property_value_length(R));
  std::free(R);
  return Result;
}

// The managed window of process APid whose title begins with ATitle;
// XCB_NONE while there is none.
inline xcb_window_t ManagedWindowOf(qint64 APid, const QString& ATitle) {
  for (const uint32_t W : Values(Root(), "_NET_CLIENT_LIST")) {
    const std::vector<uint32_t> Pid = Values(W, "_NET_WM_PID");
    if (!Pid.empty() && qint64(Pid.front()) == APid && Text(W, "_NET_WM_NAME").startsWith(ATitle)) return W;
  }
  return XCB_NONE;
}

// The names of the states the window manager gives AWindow (_NET_WM_STATE).
inline QStringList States(xcb_window_t AWindow) {
  QStringList Names;
  for (const uint32_t A : Values(AWindow, "_NET_WM_STATE")) {
    xcb_get_atom_name_reply_t* R = xcb_get_atom_name_reply(Connection(), xcb_get_atom_name(Connection(), A), nullptr);
    if (R) Names << QString::fromLatin1(xcb_get_atom_name_name(R), xcb_get_atom_name_name_length(R));
    std::free(R);
  }
  return Names;
}
inline bool Maximized(xcb_window_t AWindow) {
  const QStringList S = States(AWindow);
  return S.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) &&
         S.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// A request to the window manager about AWindow, as a desktop's tools send
// it: a client message of type AType to the root window.
inline void AskWindowManager(xcb_window_t AWindow, const char* AType, std::array<uint32_t, 5> AData) {
  xcb_client_message_event_t E{};
  E.response_type = XCB_CLIENT_MESSAGE;
  E.format = 32;
  E.window = AWindow;
  E.type = Atom(AType);
  std::memcpy(E.data.data32, AData.data(), sizeof(E.data.data32));
  xcb_send_event(Connection(), 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&E));
  xcb_flush(Connection());
}
// Closed as the frame's close button closes it (source 2: a pager or the
// user's direct action).
inline void Close(xcb_window_t AWindow) {
  AskWindowManager(AWindow, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0, 0, 0});
}
// The client area moved and sized to AClient (gravity static: the client's
// own corner).
inline void MoveResize(xcb_window_t AWindow, const QRect& AClient) {
  const uint32_t Flags = 10u | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (2u << 12);
  AskWindowManager(AWindow, "_NET_MOVERESIZE_WINDOW",
                   {Flags, uint32_t(AClient.x()), uint32_t(AClient.y()), uint32_t(AClient.width()),
                    uint32_t(AClient.height())});
}

inline std::string Describe(const QRect& R) {
  return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
}

// openbox on the test's X server, managing from Start on until Stop (or the
// object goes).
class TOpenbox {
public:
  ~TOpenbox() { Stop(); }

  // False (with the reason) when it cannot run. Managing once a new window
  // gets a frame from it.
  testing::AssertionResult Start(int ASettleMs) {
    const QString Program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (Program.isEmpty())
      return testing::AssertionFailure() << "openbox is not installed (scripts/bootstrap installs it)";
    FManager = std::make_unique<QProcess>();
    FManager->setProcessChannelMode(QProcess::ForwardedChannels);
    FManager->start(Program, {QStringLiteral("--sm-disable")});
    if (!FManager->waitForStarted(10000)) return testing::AssertionFailure() << "openbox did not start";
    QWidget Probe;
    Probe.resize(200, 100);
    Probe.show();
    const bool Framed =
        ServeEventsUntil([&] { return FrameOf(Probe.winId()) != ClientOf(Probe.winId()); }, ASettleMs);
    if (!Framed) return testing::AssertionFailure() << "openbox frames no window";
    return testing::AssertionSuccess();
  }
  void Stop() {
    if (!FManager) return;
    FManager->terminate();
    if (!FManager->waitForFinished(10000)) FManager->kill();
    FManager->waitForFinished(10000);
    FManager.reset();
  }

private:
  std::unique_ptr<QProcess> FManager;
};

}  // namespace XWindows
