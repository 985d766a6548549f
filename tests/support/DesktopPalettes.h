#pragma once

// Palettes a desktop hands over to the toolkit, for tests that look at the
// program under a desktop's own dark theme.

#include <QColor>
#include <QPalette>

// KDE Breeze Dark as its kdeglobals hands it over (Window, View, Button and
// Selection colours), the same in every colour group.
inline QPalette BreezeDarkPalette() {
  QPalette P;
  for (const auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    P.setColor(Group, QPalette::Window, QColor(0x29, 0x29, 0x29));
    P.setColor(Group, QPalette::WindowText, QColor(0xFC, 0xFC, 0xFC));
    P.setColor(Group, QPalette::Base, QColor(0x23, 0x26, 0x29));
    P.setColor(Group, QPalette::AlternateBase, QColor(0x29, 0x29, 0x29));
    P.setColor(Group, QPalette::Text, QColor(0xFC, 0xFC, 0xFC));
    P.setColor(Group, QPalette::Button, QColor(0x31, 0x36, 0x3B));
    P.setColor(Group, QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC));
    P.setColor(Group, QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    P.setColor(Group, QPalette::HighlightedText, QColor(0xFC, 0xFC, 0xFC));
  }
  return P;
}
