#pragma once

// Where a form shown in a stand lies over the main window's base layout
// (lBase), as pure functions of the base layout's size and the form's size.
// Every rounding is half-to-even (Round), like every other in the program.
//
// A sheet hangs from the base layout's top edge, horizontally centred, as
// high as the form (at most the base layout's height); a form larger than
// the base layout fills it. A popup is centred both ways, with a frame of 2
// pixels of the stand's colour around the form. Notification frames use the
// sheet's geometry.

#include <QMargins>
#include <QSize>

#include <QtGlobal>

struct TSheetGeometry {
  int Height = 0;      // the form's height, capped at the base layout's
  int FreeHeight = 0;  // base height - Height
  int Width = 0;       // the form's width, capped at the base layout's
  int Percent = 0;     // the base width left free, in percent of it
  int Side = 0;        // the margin left and right
  // The margins of "content_background" in the base layout: (Side, 0, Side, FreeHeight).
  QMargins Margins;
};

struct TPopupGeometry {
  int Top = 0;   // half the free height, minus 2
  int Side = 0;  // half the free width, minus 2
  // The size "content_background" is given before its margins apply: the
  // base layout's width, its height minus twice Top.
  QSize Content;
  // (Side, Top, Side, Top).
  QMargins Margins;
};

TSheetGeometry SheetGeometry(const QSize& ABase, const QSize& AForm);
TPopupGeometry PopupGeometry(const QSize& ABase, const QSize& AForm);

// The fill of the stands' "background" and "content_background" (ARGB).
quint32 StandFill(bool ADark);
