/*
 * Drives the mouse and keyboard through the X server, so that a test's input takes the same way as
 * a user's. The widget functions first check that the control is really under the point or has the
 * keyboard, then hand over to the functions that work on screen positions and keysyms. Those send
 * fake events over one shared connection, separate from Qt's own, and end with a round trip. By
 * then the server has handled the input, but the widgets see it only when the caller runs the Qt
 * event loop.
 */
#include "XTestInput.h"

#include <QApplication>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <vector>

namespace XTestInput {
namespace {

// The XTEST request that fakes one input event (its protocol layout).
constexpr uint8_t FakeInputRequest = 2;
// Sent to the server byte for byte, so the order and width of the fields must stay as they are.
struct TFakeInput {
  uint8_t MajorOpcode;
  uint8_t MinorOpcode;
  uint16_t Length;  // in four-byte units
  uint8_t Type;     // the core event: 2 key press .. 6 motion
  uint8_t Detail;   // key code, button; 0 for an absolute motion
  uint16_t Pad0;
  uint32_t Time;    // 0: now
  uint32_t Root;    // the root window of a motion
  uint32_t Pad1, Pad2;
  int16_t RootX, RootY;
  uint32_t Pad3;
  uint16_t Pad4;
  uint8_t Pad5;
  uint8_t DeviceID;  // 0: the core devices
};
static_assert(sizeof(TFakeInput) == 36);
constexpr uint8_t KeyPress = 2, KeyRelease = 3, ButtonPress = 4, ButtonRelease = 5, Motion = 6;

// Not const, because xcb keeps its own number for the extension in this object. The query and the
// requests must share it.
xcb_extension_t XTestID = {"XTEST", 0};

// The connection to $DISPLAY, its root window and key map; made once.
class TConnection {
public:
  // Each failure leaves a text in FError and returns early, so the root and key map are usable
  // only while Error() is null.
  TConnection() {
    FConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FConnection)) {
      FError = "no connection to the X server of DISPLAY";
      return;
    }
    // This reply belongs to xcb's cache and must not be freed, unlike the key map below.
    const xcb_query_extension_reply_t* Ext = xcb_get_extension_data(FConnection, &XTestID);
    if (!Ext || !Ext->present) {
      FError = "the X server has no XTEST extension";
      return;
    }
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    const xcb_setup_t* Setup = xcb_get_setup(FConnection);
    FMinKeycode = Setup->min_keycode;
    // Both ends count: key codes 8 to 255 make 248, which still fits the one-byte count of the
    // request.
    const int Count = Setup->max_keycode - Setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* Map = xcb_get_keyboard_mapping_reply(
        FConnection, xcb_get_keyboard_mapping(FConnection, Setup->min_keycode, uint8_t(Count)), nullptr);
    if (!Map) {
      FError = "no key map from the X server";
      return;
    }
    FPerCode = Map->keysyms_per_keycode;
    const xcb_keysym_t* Syms = xcb_get_keyboard_mapping_keysyms(Map);
    // Copied, because the keysyms lie inside the reply that is freed next.
    FSyms.assign(Syms, Syms + xcb_get_keyboard_mapping_keysyms_length(Map));
    std::free(Map);
  }
  // A failed xcb_connect still returns an object that has to be disconnected, so this needs no
  // check.
  ~TConnection() { xcb_disconnect(FConnection); }

  const char* Error() const { return FError; }

  // One fake event, sent.
  bool Send(uint8_t AType, uint8_t ADetail, QPoint AAt = {}) {
    TFakeInput R{};
    R.MinorOpcode = FakeInputRequest;
    // 36 bytes make 9 units.
    R.Length = sizeof(R) / 4;
    R.Type = AType;
    R.Detail = ADetail;
    if (AType == Motion) {
      R.Root = FRoot;
      R.RootX = int16_t(AAt.x());
      R.RootY = int16_t(AAt.y());
    }
    // xcb writes the length and opcodes into the two slots before the request.
    iovec Parts[4];
    // Only slots 2 and 3 are this request's own, hence Parts + 2 and the count of 2 below.
    Parts[2].iov_base = &R;
    Parts[2].iov_len = sizeof(R);
    Parts[3].iov_base = nullptr;
    Parts[3].iov_len = 0;
    xcb_protocol_request_t Request{2, &XTestID, FakeInputRequest, 1};
    // Checked, so that a refusal comes back from xcb_request_check here instead of turning up
    // later in the event queue.
    const unsigned Sequence = xcb_send_request(FConnection, XCB_REQUEST_CHECKED, Parts + 2, &Request);
    xcb_generic_error_t* Failure = xcb_request_check(FConnection, xcb_void_cookie_t{Sequence});
    if (Failure) {
      std::free(Failure);
      return false;
    }
    return true;
  }
  // Waits until the server has handled everything sent so far.
  void RoundTrip() { std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr)); }

  // The key code that gives ASym, and whether Shift is needed for it; 0 when
  // the key map has none.
  uint8_t KeyCode(uint32_t ASym, bool& AShift) const {
    // FSyms holds FPerCode keysyms for each key, column 0 plain and column 1 with Shift. The plain
    // column is searched over all keys first, so Shift is used only when no key gives the keysym
    // without it. With 7 per key and a lowest code of 8, a match at index 211 is row 30, column 1:
    // key code 38 with Shift.
    for (int Column : {0, 1})
      for (size_t Code = 0; FPerCode > Column && Code * FPerCode + Column < FSyms.size(); ++Code)
        if (FSyms[Code * FPerCode + Column] == ASym) {
          // Written only on a match, so callers start with a value of their own.
          AShift = Column == 1;
          return uint8_t(FMinKeycode + Code);
        }
    return 0;
  }

private:
  xcb_connection_t* FConnection = nullptr;
  const char* FError = nullptr;
  xcb_window_t FRoot = 0;
  uint8_t FMinKeycode = 0;
  int FPerCode = 0;
  std::vector<xcb_keysym_t> FSyms;
};

// Connects on first use. A failed connection is kept too, so every later call reports the same
// error.
TConnection& X() {
  static TConnection Connection;
  return Connection;
}

uint8_t ButtonNumber(Qt::MouseButton AButton) {
  switch (AButton) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    // 0 marks a button that cannot be sent; callers turn it into a failure.
    default: return 0;
  }
}

QString Describe(const QWidget* AWidget) {
  if (!AWidget) return QStringLiteral("nothing");
  return QString::fromLatin1(AWidget->metaObject()->className()) + QLatin1Char(' ') +
         (AWidget->objectName().isEmpty() ? QStringLiteral("(unnamed)") : AWidget->objectName());
}

// Walks up from APart and stops at its window, so a popup or dialog does not count as part of the
// control that is its parent. AWhole is compared before that stop, so a window can match itself. A
// null APart gives false.
bool IsPartOf(const QWidget* APart, const QWidget* AWhole) {
  for (const QWidget* W = APart; W; W = W->parentWidget()) {
    if (W == AWhole) return true;
    if (W->isWindow()) break;
  }
  return false;
}

// Presses (or releases) the modifier keys of AModifiers.
bool Modifiers(Qt::KeyboardModifiers AModifiers, bool APress) {
  // A modifier outside this table is passed over without a failure.
  const std::pair<Qt::KeyboardModifier, uint32_t> Table[] = {
      {Qt::ShiftModifier, 0xffe1}, {Qt::ControlModifier, 0xffe3}, {Qt::AltModifier, 0xffe9}};
  for (const auto& [Modifier, Sym] : Table)
    if (AModifiers & Modifier) {
      bool Shift = false;
      const uint8_t Code = X().KeyCode(Sym, Shift);
      if (!Code || !X().Send(APress ? KeyPress : KeyRelease, Code)) return false;
    }
  return true;
}

}  // namespace

testing::AssertionResult Available() {
  if (X().Error()) return testing::AssertionFailure() << X().Error();
  return testing::AssertionSuccess();
}

testing::AssertionResult MoveTo(QPoint AGlobal) {
  if (!Available()) return Available();
  if (!X().Send(Motion, 0, AGlobal)) return testing::AssertionFailure() << "the server refused a motion";
  X().RoundTrip();
  return testing::AssertionSuccess();
}

// The button is checked before the pointer moves. The clicks follow each other without a pause, so
// an ACount of 2 can arrive as a double click; 0 only moves the pointer.
testing::AssertionResult ClickAt(QPoint AGlobal, Qt::MouseButton AButton, int ACount) {
  const uint8_t Button = ButtonNumber(AButton);
  if (!Button) return testing::AssertionFailure() << "no such mouse button";
  if (auto Moved = MoveTo(AGlobal); !Moved) return Moved;
  for (int I = 0; I < ACount; ++I)
    if (!X().Send(ButtonPress, Button) || !X().Send(ButtonRelease, Button))
      return testing::AssertionFailure() << "the server refused a button";
  X().RoundTrip();
  return testing::AssertionSuccess();
}

testing::AssertionResult WheelAt(QPoint AGlobal, int ANotches) {
  if (auto Moved = MoveTo(AGlobal); !Moved) return Moved;
  // The X server's wheel: button 4 turns it up (away from the user), 5 down.
  const uint8_t Button = ANotches < 0 ? 4 : 5;
  for (int I = 0; I < std::abs(ANotches); ++I)
    if (!X().Send(ButtonPress, Button) || !X().Send(ButtonRelease, Button))
      return testing::AssertionFailure() << "the server refused a wheel notch";
  X().RoundTrip();
  return testing::AssertionSuccess();
}

namespace {

// Acts wherever the pointer is, so a drag is MoveTo, Press, MoveTo, Release.
testing::AssertionResult SendButton(Qt::MouseButton AButton, bool APress) {
  if (!Available()) return Available();
  const uint8_t Button = ButtonNumber(AButton);
  if (!Button) return testing::AssertionFailure() << "no such mouse button";
  if (!X().Send(APress ? ButtonPress : ButtonRelease, Button))
    return testing::AssertionFailure() << "the server refused a button";
  X().RoundTrip();
  return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult Press(Qt::MouseButton AButton) {
  return SendButton(AButton, true);
}

testing::AssertionResult Release(Qt::MouseButton AButton) {
  return SendButton(AButton, false);
}

testing::AssertionResult Key(uint32_t ASym, Qt::KeyboardModifiers AModifiers) {
  if (!Available()) return Available();
  bool Shift = false;
  const uint8_t Code = X().KeyCode(ASym, Shift);
  if (!Code) return testing::AssertionFailure() << "no key for keysym 0x" << std::hex << ASym;
  // A capital letter found in the Shift column gets Shift here, so callers pass just the keysym.
  if (Shift) AModifiers |= Qt::ShiftModifier;
  // The modifiers go down before the key and come up after it; the first refusal ends the chain.
  const bool Sent =
      Modifiers(AModifiers, true) && X().Send(KeyPress, Code) && X().Send(KeyRelease, Code) && Modifiers(AModifiers, false);
  X().RoundTrip();
  if (!Sent) return testing::AssertionFailure() << "the server refused a key";
  return testing::AssertionSuccess();
}

// Stops at the first character that fails; those before it have already been typed.
testing::AssertionResult Type(const QString& AText) {
  for (const QChar C : AText) {
    // Latin-1 characters are their own keysyms.
    if (C.unicode() < 0x20 || C.unicode() > 0xff) return testing::AssertionFailure() << "cannot type U+" << int(C.unicode());
    if (auto Typed = Key(C.unicode()); !Typed) return Typed;
  }
  return testing::AssertionSuccess();
}

// AGlobal is meaningful only on success. An ALocal of (-1, -1) asks for a point to be chosen.
testing::AssertionResult PointOn(const QWidget* AWidget, QPoint& AGlobal, QPoint ALocal) {
  if (!AWidget) return testing::AssertionFailure() << "no control";
  if (!AWidget->isVisible()) return testing::AssertionFailure() << Describe(AWidget).toStdString() << " is not shown";
  // The centre of the part of the control its parents leave on the screen
  // (a button cut off by a narrow menu is clicked where it shows).
  if (ALocal == QPoint(-1, -1)) {
    // If only the left 40 pixels of a 100 by 20 button show, the rectangle is 40 by 20 and its
    // centre (19, 9).
    const QRect Shown = AWidget->visibleRegion().boundingRect();
    if (Shown.isEmpty()) return testing::AssertionFailure() << Describe(AWidget).toStdString() << " is cut off whole";
    ALocal = Shown.center();
  }
  AGlobal = AWidget->mapToGlobal(ALocal);
  // Another widget may cover the point. A child of the control is accepted, since it belongs to
  // the control.
  const QWidget* There = QApplication::widgetAt(AGlobal);
  if (!IsPartOf(There, AWidget))
    return testing::AssertionFailure() << "at " << AGlobal.x() << "," << AGlobal.y() << " the screen shows "
                                       << Describe(There).toStdString() << ", not "
                                       << Describe(AWidget).toStdString();
  return testing::AssertionSuccess();
}

testing::AssertionResult Click(const QWidget* AWidget, Qt::MouseButton AButton, QPoint ALocal, int ACount) {
  QPoint At;
  if (auto On = PointOn(AWidget, At, ALocal); !On) return On;
  return ClickAt(At, AButton, ACount);
}

testing::AssertionResult KeyTo(const QWidget* AWidget, uint32_t ASym, Qt::KeyboardModifiers AModifiers) {
  if (!AWidget) return testing::AssertionFailure() << "no control";
  const QWidget* Focus = QApplication::focusWidget();
  // Key events go to whatever has the focus, so this is checked before sending. The focus may be
  // on a child, such as the edit field inside a combo box.
  if (!IsPartOf(Focus, AWidget) || !AWidget->window()->isActiveWindow())
    return testing::AssertionFailure() << "the keyboard goes to " << Describe(Focus).toStdString() << ", not "
                                       << Describe(AWidget).toStdString();
  return Key(ASym, AModifiers);
}

testing::AssertionResult TypeInto(const QWidget* AWidget, const QString& AText) {
  for (const QChar C : AText)
    if (auto Typed = KeyTo(AWidget, C.unicode()); !Typed) return Typed;
  return testing::AssertionSuccess();
}

}  // namespace XTestInput
