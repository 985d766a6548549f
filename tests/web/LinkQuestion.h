#pragma once

// The question the browser asks before a page's telephone, mail or outside
// link leaves the program, as the dealer meets it: the box that shows the
// address, and its answers. Real answers go through the X server (the
// pointer moved onto the button, a click at its on-screen centre, Escape to
// the box that has the keyboard); the answers of the tests that click with
// Qt's own events are Qt events on the box's window as well, made now (the
// box judges an input by the time it carries).

#include "XTestInput.h"
#include "web/KTV.GUI.LinkQuestionBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

// The question that is open, or null.
inline QMessageBox* OpenLinkQuestion() {
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (auto* Box = qobject_cast<QMessageBox*>(Top);
        Box && Box->isVisible() && Box->objectName() == QLatin1String("HandOverQuestion"))
      return Box;
  return nullptr;
}

// Waits for the question (at most AMs) and checks that it shows AText.
inline ::testing::AssertionResult LinkQuestionShows(const QString& AText, QMessageBox*& ABox, int AMs = 10000) {
  if (!QTest::qWaitFor([&] { return OpenLinkQuestion() != nullptr; }, AMs))
    return ::testing::AssertionFailure() << "no question about \"" << AText.toStdString() << "\" within " << AMs << " ms";
  ABox = OpenLinkQuestion();
  if (ABox->text() != AText)
    return ::testing::AssertionFailure() << "the question asks \"" << ABox->text().toStdString() << "\", not \""
                                         << AText.toStdString() << "\"";
  return ::testing::AssertionSuccess();
}

// The button AText of ABox, once it takes clicks (at most 10 s).
inline ::testing::AssertionResult LinkQuestionButton(QMessageBox& ABox, const QString& AText, QAbstractButton*& AButton) {
  AButton = nullptr;
  for (QAbstractButton* B : ABox.buttons())
    if (B->text() == AText) AButton = B;
  if (!AButton) return ::testing::AssertionFailure() << "the question has no button \"" << AText.toStdString() << "\"";
  QAbstractButton* Button = AButton;
  if (!QTest::qWaitFor([&] { return Button->isEnabled(); }, 10000))
    return ::testing::AssertionFailure() << "the button \"" << AText.toStdString() << "\" takes no click";
  return ::testing::AssertionSuccess();
}

// Waits until the question has gone (at most 10 s).
inline ::testing::AssertionResult LinkQuestionGone(QMessageBox* ABox) {
  const QPointer<QMessageBox> Box = ABox;
  if (QTest::qWaitFor([&] { return Box.isNull() || !Box->isVisible(); }, 10000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the question stays open";
}

// The dealer answers AButton ("Anrufen", "Abbrechen", ...) through the X
// server: he moves the pointer onto the button, to a spot of it away from
// where the pointer is, and clicks there.
inline ::testing::AssertionResult ClickLinkQuestion(QMessageBox& ABox, const QString& AButton) {
  QAbstractButton* Button = nullptr;
  if (auto Found = LinkQuestionButton(ABox, AButton, Button); !Found) return Found;
  const QPoint Left = Button->rect().center() - QPoint(Button->width() / 4, 0);
  const QPoint Right = Button->rect().center() + QPoint(Button->width() / 4, 0);
  const QPoint Pointer = Button->mapFromGlobal(QCursor::pos());
  const QPoint Spot = (Pointer - Left).manhattanLength() > (Pointer - Right).manhattanLength() ? Left : Right;
  if (auto Clicked = XTestInput::Click(Button, Qt::LeftButton, Spot); !Clicked) return Clicked;
  return LinkQuestionGone(&ABox);
}

// The dealer presses AKey (Escape, Return) on the question through the X
// server; the question has the keyboard, as a window manager gives a new
// dialog.
inline ::testing::AssertionResult KeyToLinkQuestion(QMessageBox& ABox, uint32_t AKey) {
  ABox.activateWindow();
  QElapsedTimer Asked;
  Asked.start();
  const auto HasKeyboard = [&] {
    if (ABox.isActiveWindow() && QApplication::focusWidget() && ABox.isAncestorOf(QApplication::focusWidget()))
      return true;
    // Another window on the shared X server may have taken it: ask again.
    if (Asked.elapsed() > 500) {
      ABox.activateWindow();
      Asked.restart();
    }
    return false;
  };
  if (!QTest::qWaitFor(HasKeyboard, 10000))
    return ::testing::AssertionFailure() << "the question did not get the keyboard";
  if (auto Pressed = XTestInput::KeyTo(&ABox, AKey); !Pressed) return Pressed;
  return LinkQuestionGone(&ABox);
}

// AButton pressed with Qt's own mouse events (for the tests whose clicks on
// the page are Qt's own events too): the pointer moved onto it, pressed and
// released, each event sent to the box's window with the time of now.
inline ::testing::AssertionResult PressLinkQuestion(QMessageBox& ABox, const QString& AButton) {
  QAbstractButton* Button = nullptr;
  if (auto Found = LinkQuestionButton(ABox, AButton, Button); !Found) return Found;
  QWindow* Window = ABox.windowHandle();
  if (!Window) return ::testing::AssertionFailure() << "the question has no window";
  const QPoint Centre = Button->rect().center();
  const auto Send = [&](QEvent::Type AType, QPoint AAt, Qt::MouseButton AButton, Qt::MouseButtons AHeld) {
    const QPointF Local = Button->mapTo(&ABox, AAt);
    QMouseEvent Event(AType, Local, Local, Button->mapToGlobal(AAt), AButton, AHeld, Qt::NoModifier);
    Event.setTimestamp(ulong(MonotonicNowMs()));
    QCoreApplication::sendEvent(Window, &Event);
  };
  Send(QEvent::MouseMove, Centre - QPoint(Button->width() / 4, 0), Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseMove, Centre, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, Centre, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, Centre, Qt::LeftButton, Qt::NoButton);
  return LinkQuestionGone(&ABox);
}
