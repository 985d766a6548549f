#pragma once

// Where a popup opened from a button or a field lies on the screen.
//
// A popup opens below its anchor, its left edge at the anchor's. Where that
// leaves the screen's available area, it opens to the left of the anchor
// (its right edge at the anchor's right edge) and above it; whatever still
// does not fit is pushed inside the area, so no part of the popup is ever
// cut off by the screen's edge.
//
// Main thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner of a popup of size APopup opened from AAnchor (both
// in screen coordinates), inside AAvailable.
QPoint PopupPosition(const QRect& AAnchor, const QSize& APopup, const QRect& AAvailable);

// Moves the top-level popup APopup to PopupPosition for AAnchor on the
// available area of AAnchor's screen and shows it. A popup that was never
// given a size gets the size its layout asks for first.
void ShowPopupAt(QWidget& APopup, const QWidget& AAnchor);
