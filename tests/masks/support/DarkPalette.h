#pragma once

// The dark colours the pictures of the mask forms are taken in.

#include <QColor>
#include <QPalette>

inline QPalette DarkPalette() {
  QPalette P;
  P.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  P.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
  P.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  P.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
  P.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  P.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
  return P;
}
