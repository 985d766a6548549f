#pragma once

// The question the browser asks before a page's telephone, mail or outside
// link leaves the program: a message box of the look of the program's
// questions ("Varnok Zuro", the question icon, the text as plain text) with
// the button that lets the link go (AGo: "Anrufen", "Schreiben", "Öffnen")
// and "Abbrechen", window-modal over AParent's window and opened without a
// nested event loop.
//
// Only an answer the dealer gives once he can read the question lets the
// link go. A page can lay its own link under a pointer that is about to
// click again, and a busy window thread hands clicks on late, so:
//  - the delay (AGoDelayMs) counts from when the box is on the screen (its
//    first paint in an exposed window), not from when it was asked for;
//  - a click or key on AGo is judged by the time the input event itself
//    carries (the window system's time of the click, the same clock as the
//    program's monotonic clock), not by when the window thread gets to it:
//    an input made before the delay ran out never answers, however late it
//    arrives; a window system whose input times are on another clock (a
//    display on another machine) counts an input from when it arrives, so
//    that the question stays answerable there;
//  - a click answers only after the pointer has moved onto AGo since the
//    delay ran out: a pointer that rests where the question came up, and
//    clicks there again, does not answer it.
// AGo shows disabled until the delay has run out. "Abbrechen" has the focus
// at the start and is the default: Return, Escape and the window's close
// button answer it (Return also while AGo has the focus; AGo itself takes
// Space once the delay has run out). A click on the window behind the
// question, which a window manager answers by giving that window the
// keyboard, leaves the keyboard with the question: it takes it back, so that
// Escape and Return still answer it. AAnswered runs once, when the box has
// closed, whatever closed it: true for AGo. Returns the box, which deletes
// itself after it closed.
//
// The box shows its whole text and stays inside the available part of its
// screen, with room for the window manager's frame: a text too tall for the
// screen at the message box's usual width makes the box wider, up to the
// screen's width, and the box moves in where it would stand out. A text
// that does not fit even so is not shown: the box answers "Abbrechen" at
// once (AAnswered false, from the event loop), and the log says why.
//
// Main thread only.

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

QMessageBox* OpenLinkQuestionBox(QWidget* AParent, const QString& AText, const QString& AGo, int AGoDelayMs,
                                 std::function<void(bool AGo)> AAnswered);

// The time of an input event (QInputEvent::timestamp(): the window system's
// milliseconds, a 32-bit count that wraps) on the program's monotonic clock
// in milliseconds (ANowMs: that clock now); none when it does not lie within
// the last ten minutes of that clock (another clock, a made-up time).
std::optional<qint64> InputEventTimeMs(quint64 ATimestamp, qint64 ANowMs);
// The program's monotonic clock (CLOCK_MONOTONIC) in milliseconds.
qint64 MonotonicNowMs();
