#pragma once

// Typing into widgets as a user does, one key press and release per
// character, with the character as the event's text (QTest::keyClicks loses
// every character above Latin-1, "€" included).

#include <QString>

class QWidget;

// Sends each character of AText to AWidget as a key click whose text is the
// character; the key is the matching Qt::Key for ASCII letters and digits
// and Qt::Key_unknown otherwise.
void TypeChars(QWidget* AWidget, const QString& AText);
