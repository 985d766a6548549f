#pragma once

// Input through the X server, as xdotool sends it: the XTEST extension's
// fake pointer and key events, on a connection of our own to $DISPLAY. The
// server turns them into the same events a mouse and a keyboard make, so
// the program meets them on its own connection exactly as a dealer's input
// (pointer grabs, popups, focus and key maps included).
//
// The widget-level calls first check that the control really lies under the
// point on the screen (QApplication::widgetAt there is the control or a
// part of it); a control hidden under another window, or one that is not
// on the screen at all, fails the step instead of receiving an event no
// dealer could send. The events are sent and the server has taken them
// when a call returns; the caller serves the event loop until it sees what
// the input should do.
//
// Main thread only; needs an X server with XTEST (Xvfb has it).

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <Qt>

#include <cstdint>

class QWidget;

namespace XTestInput {

// Keysyms of the keys the tests press (X11/keysymdef.h).
namespace Keys {
constexpr uint32_t Return = 0xff0d;
constexpr uint32_t Escape = 0xff1b;
constexpr uint32_t Tab = 0xff09;
constexpr uint32_t BackSpace = 0xff08;
constexpr uint32_t Delete = 0xffff;
constexpr uint32_t End = 0xff57;
constexpr uint32_t Space = 0x0020;
}  // namespace Keys

// Whether $DISPLAY's server takes fake input; the reason when it does not.
testing::AssertionResult Available();

// The pointer moved to AGlobal (screen coordinates).
testing::AssertionResult MoveTo(QPoint AGlobal);
// AButton pressed and released at AGlobal, ACount times in a row (2: a
// double click).
testing::AssertionResult ClickAt(QPoint AGlobal, Qt::MouseButton AButton = Qt::LeftButton, int ACount = 1);
// The mouse wheel turned ANotches notches at AGlobal: negative up (the
// list goes back to its top), positive down.
testing::AssertionResult WheelAt(QPoint AGlobal, int ANotches);
// AButton pressed, respectively released, where the pointer is (a drag:
// MoveTo, Press, MoveTo ..., Release).
testing::AssertionResult Press(Qt::MouseButton AButton = Qt::LeftButton);
testing::AssertionResult Release(Qt::MouseButton AButton = Qt::LeftButton);
// The key with keysym ASym pressed and released, with AModifiers held.
testing::AssertionResult Key(uint32_t ASym, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
// AText typed key by key (characters on the server's key map; Shift where
// the character needs it).
testing::AssertionResult Type(const QString& AText);

// Where a click on AWidget lands: ALocal (when not given: the centre of the
// part of AWidget its parents leave on the screen) in screen
// coordinates, after checking that the widget under that point is AWidget
// or one of its children.
testing::AssertionResult PointOn(const QWidget* AWidget, QPoint& AGlobal, QPoint ALocal = QPoint(-1, -1));
// AWidget clicked at its on-screen centre (or at ALocal), after PointOn.
testing::AssertionResult Click(const QWidget* AWidget, Qt::MouseButton AButton = Qt::LeftButton,
                               QPoint ALocal = QPoint(-1, -1), int ACount = 1);
// The key ASym pressed while AWidget (or one of its children) has the
// keyboard focus: the key goes where the dealer's keyboard goes, so the
// step checks first that this is AWidget.
testing::AssertionResult KeyTo(const QWidget* AWidget, uint32_t ASym,
                               Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
// AText typed while AWidget has the keyboard focus.
testing::AssertionResult TypeInto(const QWidget* AWidget, const QString& AText);

}  // namespace XTestInput
