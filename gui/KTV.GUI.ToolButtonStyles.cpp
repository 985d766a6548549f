/*
 * Builds a QToolButton style sheet from four ARGB colours and sets it on the button.
 */
#include "gui/KTV.GUI.ToolButtonStyles.h"

#include <QColor>
#include <QToolButton>

namespace {

// HexArgb puts alpha first, as Qt style sheets read it: 0xFF737272 gives "#ff737272".
QString Css(quint32 AColor) {
  return QColor::fromRgba(AColor).name(QColor::HexArgb);
}

// APressed 0: pressed looks like normal.
QString ToolButtonSheet(quint32 ANormal, quint32 AHover, quint32 APressed, quint32 AFont) {
  const quint32 Pressed = APressed ? APressed : ANormal;
  return QStringLiteral(
             "QToolButton { background-color: %1; color: %4; border: none; border-radius: 4px; padding: 4px 10px; }\n"
             "QToolButton:hover { background-color: %2; }\n"
             "QToolButton:pressed, QToolButton:checked { background-color: %3; }\n")
      .arg(Css(ANormal), Css(AHover), Css(Pressed), Css(AFont));
}

}  // namespace

void SetToolButtonDarkStyle(QToolButton& AButton) {
  AButton.setStyleSheet(ToolButtonSheet(0xFF737272, 0xFF89BA2D, 0xFF5D9125, 0xFFFFFFFF));
}

void SetToolButtonLightStyle(QToolButton& AButton) {
  // The 0 makes pressed 0xFFE1E0E0; that rule follows the hover rule, so it wins while the mouse
  // is down.
  AButton.setStyleSheet(ToolButtonSheet(0xFFE1E0E0, 0xFFF5DEB3, 0, 0xFF000000));
}
