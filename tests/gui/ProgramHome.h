#pragma once

// What the tests that start the `varnok` program itself, or other programs,
// share: an X server of the test's own for it, a home of its own, and what
// /proc says of a process.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

// An X server for the program, started by the test (Xvfb picks a free
// display and says which, 1280 x 1024), with a connection of the test's own
// that reads its window list and its screen. Display stays empty when the
// server did not start.
class TOwnXServer {
public:
  TOwnXServer() {
    FServer.setProcessChannelMode(QProcess::SeparateChannels);
    FServer.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                   QStringLiteral("-nolisten"), QStringLiteral("unix-abstract")});
    if (!FServer.waitForStarted(10000)) return;
    QByteArray Out;
    QElapsedTimer T;
    T.start();
    while (!Out.contains('\n') && T.elapsed() < 20000 && FServer.state() == QProcess::Running) {
      FServer.waitForReadyRead(200);
      Out += FServer.readAllStandardOutput();
    }
    bool Ok = false;
    const int Number = Out.trimmed().toInt(&Ok);
    if (!Ok) return;
    Display = QStringLiteral(":%1").arg(Number);
    FConnection = xcb_connect(Display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(FConnection)) {
      Display.clear();
      return;
    }
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FRoot = Screen->root;
    FSize = QSize(Screen->width_in_pixels, Screen->height_in_pixels);
    FNetWmName = Atom("_NET_WM_NAME");
    FUtf8 = Atom("UTF8_STRING");
  }
  ~TOwnXServer() {
    if (FConnection) xcb_disconnect(FConnection);
    FServer.terminate();
    if (!FServer.waitForFinished(10000)) {
      FServer.kill();
      FServer.waitForFinished(10000);
    }
  }

  struct TWindow {
    uint32_t Id;
    QString Name;
  };

  // The windows on the screen (mapped children of the root: there is no
  // window manager) with their titles.
  QList<TWindow> Shown() const {
    QList<TWindow> Result;
    xcb_query_tree_reply_t* Tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr);
    if (!Tree) return Result;
    const xcb_window_t* Children = xcb_query_tree_children(Tree);
    for (int I = 0; I < xcb_query_tree_children_length(Tree); ++I) {
      xcb_get_window_attributes_reply_t* A = xcb_get_window_attributes_reply(
          FConnection, xcb_get_window_attributes(FConnection, Children[I]), nullptr);
      const bool Viewable = A && A->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(A);
      if (Viewable) Result << TWindow{Children[I], NameOf(Children[I])};
    }
    std::free(Tree);
    return Result;
  }

  // The window that has the keyboard focus.
  uint32_t Focus() const {
    xcb_get_input_focus_reply_t* R = xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr);
    const uint32_t Window = R ? R->focus : 0;
    std::free(R);
    return Window;
  }

  // What the screen shows, as the server has it.
  QImage Grab() const {
    xcb_get_image_reply_t* Reply = xcb_get_image_reply(
        FConnection,
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, 0, 0, uint16_t(FSize.width()),
                      uint16_t(FSize.height()), ~0u),
        nullptr);
    if (!Reply) return QImage();
    QImage Image;
    if (xcb_get_image_data_length(Reply) == FSize.width() * FSize.height() * 4)
      Image = QImage(xcb_get_image_data(Reply), FSize.width(), FSize.height(), QImage::Format_RGB32).copy();
    std::free(Reply);
    return Image;
  }

  QString Display;

private:
  xcb_atom_t Atom(const char* AName) const {
    xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(AName)), AName), nullptr);
    const xcb_atom_t A = R ? R->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(R);
    return A;
  }
  QString NameOf(xcb_window_t AWindow) const {
    const std::pair<xcb_atom_t, xcb_atom_t> Properties[] = {{FNetWmName, FUtf8}, {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}};
    for (const auto& [Property, Type] : Properties) {
      xcb_get_property_reply_t* R = xcb_get_property_reply(
          FConnection, xcb_get_property(FConnection, 0, AWindow, Property, Type, 0, 1024), nullptr);
      QString Name;
      if (R && xcb_get_property_value_length(R) > 0)
        Name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(R)), xcb_get_property_value_length(R));
      std::free(R);
      if (!Name.isEmpty()) return Name;
    }
    return QString();
  }

  QProcess FServer;
  xcb_connection_t* FConnection = nullptr;
  xcb_window_t FRoot = 0;
  QSize FSize;
  xcb_atom_t FNetWmName = XCB_ATOM_NONE;
  xcb_atom_t FUtf8 = XCB_ATOM_NONE;
};

// HOME and the XDG folders of a home of the program's own below AHome
// (made, 0700) into AEnv.
inline ::testing::AssertionResult PutProgramHome(QProcessEnvironment& AEnv, const QString& AHome) {
  const struct {
    const char* Name;
    const char* Path;
  } Folders[] = {{"HOME", ""},
                 {"XDG_DATA_HOME", "/.local/share"},
                 {"XDG_CONFIG_HOME", "/.config"},
                 {"XDG_CACHE_HOME", "/.cache"},
                 {"XDG_RUNTIME_DIR", "/runtime"}};
  for (const auto& F : Folders) {
    const QString Path = AHome + QLatin1String(F.Path);
    if (!QDir().mkpath(Path)) return ::testing::AssertionFailure() << "cannot make " << Path.toStdString();
    QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    AEnv.insert(QString::fromLatin1(F.Name), Path);
  }
  return ::testing::AssertionSuccess();
}

// A field of /proc/<pid>/status ("SigBlk", "State", "Name"); none once the
// process has gone.
inline std::optional<QString> StatusField(qint64 APid, const QString& AField) {
  QFile File(QStringLiteral("/proc/%1/status").arg(APid));
  if (!File.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& Line : File.readAll().split('\n'))
    if (Line.startsWith(AField.toLatin1() + ':')) return QString::fromLatin1(Line.mid(AField.size() + 1)).trimmed();
  return std::nullopt;
}

// Gone, or a zombie that waits for its parent.
inline bool Ended(qint64 APid) {
  const std::optional<QString> State = StatusField(APid, QStringLiteral("State"));
  return !State || State->startsWith(QLatin1Char('Z'));
}
