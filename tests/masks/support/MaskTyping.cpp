/*
 * Turns a text into key clicks, one per UTF-16 unit, so a character outside the Basic Multilingual
 * Plane arrives as two.
 */
#include "MaskTyping.h"

#include <QTest>
#include <QWidget>

void TypeChars(QWidget* AWidget, const QString& AText) {
  for (const QChar C : AText) {
    // Both cases of a letter share one key; the event's text alone carries the case.
    Qt::Key Key = Qt::Key_unknown;
    if (C >= QLatin1Char('0') && C <= QLatin1Char('9')) Key = Qt::Key(Qt::Key_0 + (C.unicode() - u'0'));
    else if (C >= QLatin1Char('a') && C <= QLatin1Char('z')) Key = Qt::Key(Qt::Key_A + (C.unicode() - u'a'));
    else if (C >= QLatin1Char('A') && C <= QLatin1Char('Z')) Key = Qt::Key(Qt::Key_A + (C.unicode() - u'A'));
    else if (C.unicode() < 0x80) Key = Qt::Key(C.unicode());  // Qt's keys for ASCII punctuation are their codes
    QTest::sendKeyEvent(QTest::Click, AWidget, Key, QString(C), Qt::NoModifier);
  }
}
