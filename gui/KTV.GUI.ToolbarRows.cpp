/*
 * Lays widgets out in rows that wrap like text, and sizes a search box so that it stays equally
 * wide. FEntries holds the items in order with their stretch, and each change to it invalidates
 * the layout. Arrange first splits the items into rows, then places them or only adds up the
 * height, so heightForWidth and setGeometry agree on the breaks.
 */
#include "gui/KTV.GUI.ToolbarRows.h"

#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

TToolbarRows::TToolbarRows(QWidget* AParent) : QLayout(AParent) {}

// Frees the layout items only; the widgets belong to their parent widget.
TToolbarRows::~TToolbarRows() {
  while (QLayoutItem* Item = takeAt(0)) delete Item;
}

void TToolbarRows::insertWidget(int AIndex, QWidget* AWidget, int AStretch) {
  // Gives the widget the layout's parent and takes it out of a layout it was in before.
  addChildWidget(AWidget);
  const TEntry Entry{new QWidgetItem(AWidget), AStretch};
  // An index out of range appends instead of failing; an index equal to the count does the same
  // through insert.
  if (AIndex < 0 || AIndex > FEntries.size()) FEntries.append(Entry);
  else FEntries.insert(AIndex, Entry);
  invalidate();
}

void TToolbarRows::addSpacing(int AWidth) {
  FEntries.append({new QSpacerItem(AWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0});
  invalidate();
}

void TToolbarRows::addItem(QLayoutItem* AItem) {
  FEntries.append({AItem, 0});
  invalidate();
}

QLayoutItem* TToolbarRows::itemAt(int AIndex) const {
  return AIndex >= 0 && AIndex < FEntries.size() ? FEntries.at(AIndex).Item : nullptr;
}

QLayoutItem* TToolbarRows::takeAt(int AIndex) {
  if (AIndex < 0 || AIndex >= FEntries.size()) return nullptr;
  // The caller owns the item from here on.
  QLayoutItem* Item = FEntries.takeAt(AIndex).Item;
  invalidate();
  return Item;
}

int TToolbarRows::count() const {
  return int(FEntries.size());
}

int TToolbarRows::indexOf(const QWidget* AWidget) const {
  for (int I = 0; I < FEntries.size(); ++I)
    if (FEntries.at(I).Item->widget() == AWidget) return I;
  return -1;
}

Qt::Orientations TToolbarRows::expandingDirections() const {
  return Qt::Horizontal;
}

bool TToolbarRows::hasHeightForWidth() const {
  return true;
}

int TToolbarRows::heightForWidth(int AWidth) const {
  return Arrange(QRect(0, 0, AWidth, 0), false);
}

QSize TToolbarRows::minimumSize() const {
  // The widest item alone in its row: the bar never asks for more room
  // than that, it takes more rows instead.
  QSize S;
  // Hidden widgets count as empty unless they keep their size when hidden.
  for (const TEntry& E : FEntries)
    if (!E.Item->isEmpty()) S = S.expandedTo(E.Item->sizeHint());
  const QMargins M = contentsMargins();
  return S + QSize(M.left() + M.right(), M.top() + M.bottom());
}

QSize TToolbarRows::sizeHint() const {
  // Everything in one row.
  int Width = 0, Height = 0, Shown = 0;
  for (const TEntry& E : FEntries) {
    if (E.Item->isEmpty()) continue;
    const QSize Hint = E.Item->sizeHint();
    // A gap precedes each shown item but the first: widths 50, 80 and 30 with a gap of 6 give 50 +
    // 86 + 36 = 172.
    Width += Hint.width() + (Shown++ ? HorizontalGap() : 0);
    Height = std::max(Height, Hint.height());
  }
  const QMargins M = contentsMargins();
  return QSize(Width + M.left() + M.right(), Height + M.top() + M.bottom());
}

void TToolbarRows::setGeometry(const QRect& ARect) {
  // The base class remembers the rectangle for geometry(); the items are placed by Arrange.
  QLayout::setGeometry(ARect);
  Arrange(ARect, true);
}

int TToolbarRows::HorizontalGap() const {
  // A spacing of 0 is a valid setting; only a negative one falls back to the style.
  if (spacing() >= 0) return spacing();
  const QWidget* Owner = parentWidget();
  return Owner ? Owner->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, Owner) : 6;
}

int TToolbarRows::VerticalGap() const {
  const QWidget* Owner = parentWidget();
  const int Gap = Owner ? Owner->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, Owner) : 6;
  // A style may answer with a negative value when it has no single gap; the rows then stand as far
  // apart as the controls.
  return Gap >= 0 ? Gap : HorizontalGap();
}

int TToolbarRows::Arrange(const QRect& ARect, bool AApply) const {
  const QRect Area = ARect.marginsRemoved(contentsMargins());
  // One past the last pixel, unlike QRect::right(), so a row that fills the area exactly does not
  // wrap.
  const int Right = Area.left() + Area.width();
  const int Gap = HorizontalGap();
  // The rows as runs of items [First, Last) with their height.
  struct TRow {
    qsizetype First, Last;
    int Width, Height;
  };
  QList<TRow> Rows;
  TRow Row{0, 0, 0, 0};
  for (qsizetype I = 0; I < FEntries.size(); ++I) {
    QLayoutItem* Item = FEntries.at(I).Item;
    if (Item->isEmpty()) {
      // An empty item stays in the run but adds neither width nor gap.
      Row.Last = I + 1;
      continue;
    }
    const QSize Hint = Item->sizeHint();
    const bool Spacer = Item->spacerItem() != nullptr;
    const int Needed = Row.Width == 0 ? Hint.width() : Row.Width + Gap + Hint.width();
    // The first item never wraps, even when it is wider than the area, as that would leave an
    // empty row before it. In a width of 200 with a gap of 6, items of 90 and 80 take 176; a third
    // of 60 would need 242 and starts the next row.
    if (Row.Width > 0 && Area.left() + Needed > Right && !Spacer) {
      Rows.append(Row);
      Row = TRow{I, I, 0, 0};
    }
    // A gap at a row's start is no gap.
    if (Spacer && Row.Width == 0) {
      Row.Last = I + 1;
      continue;
    }
    Row.Width = Row.Width == 0 ? Hint.width() : Row.Width + Gap + Hint.width();
    Row.Height = std::max(Row.Height, Hint.height());
    Row.Last = I + 1;
  }
  // The last row is still open after the loop. Without entries there is no row, and the height is
  // the margins alone.
  if (Row.Last > Row.First) Rows.append(Row);

  int Y = Area.top();
  for (qsizetype R = 0; R < Rows.size(); ++R) {
    const TRow& Rw = Rows.at(R);
    if (R > 0) Y += VerticalGap();
    if (AApply) {
      // The room left in the row goes to its items with a stretch.
      int Stretch = 0;
      for (qsizetype I = Rw.First; I < Rw.Last; ++I)
        if (!FEntries.at(I).Item->isEmpty()) Stretch += FEntries.at(I).Stretch;
      // Clamped for a single item wider than the area, which would otherwise get a negative share.
      int Left = std::max(0, Area.width() - Rw.Width);
      int X = Area.left();
      bool First = true;
      for (qsizetype I = Rw.First; I < Rw.Last; ++I) {
        QLayoutItem* Item = FEntries.at(I).Item;
        if (Item->isEmpty()) continue;
        if (Item->spacerItem() && First) continue;
        const QSize Hint = Item->sizeHint();
        int Width = Hint.width();
        if (Stretch > 0 && FEntries.at(I).Stretch > 0) {
          // Dividing what is left by the stretch still to come uses up every pixel: 10 pixels over
          // three stretches of 1 go out as 3, 3 and 4.
          const int Share = Left * FEntries.at(I).Stretch / Stretch;
          Width += Share;
          Left -= Share;
          Stretch -= FEntries.at(I).Stretch;
        }
        if (!First) X += Gap;
        First = false;
        const int Height = std::min(Rw.Height, Hint.height());
        // Centred in the row: an item 20 high in a row of 30 starts 5 pixels down.
        Item->setGeometry(QRect(X, Y + (Rw.Height - Height) / 2, Width, Height));
        X += Width;
      }
    }
    Y += Rw.Height;
  }
  // Qt expects the height with the margins, which Area left out.
  return Y - Area.top() + contentsMargins().top() + contentsMargins().bottom();
}

// ---------------------------------------------------------------------------

TToolbarSearchBox::TToolbarSearchBox(QWidget* AParent) : QLineEdit(AParent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TToolbarSearchBox::sizeHint() const {
  // The style and font must be applied before they are measured.
  ensurePolished();
  // QLineEdit's own hint grows by the clear button's room once there is
  // text; this one holds that room from the start.
  const QSize Own = QLineEdit::sizeHint();
  QStyleOptionFrame Option;
  initStyleOption(&Option);
  const int Icon = style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, this);
  const int IconMargin = style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, this);
  const QMargins Text = textMargins();
  const QMargins Contents = contentsMargins();
  // Two pixels of the box's own margin each side of the text.
  const int Width = fontMetrics().averageCharWidth() * Characters + 2 * 2 + Text.left() + Text.right() +
                    Contents.left() + Contents.right() + (isClearButtonEnabled() ? Icon + 6 + IconMargin : 0);
  // The style adds its frame to the width; the height stays that of QLineEdit's own hint.
  const QSize Sized = style()->sizeFromContents(QStyle::CT_LineEdit, &Option, QSize(Width, Own.height()), this);
  return QSize(Sized.width(), Own.height());
}

// The minimum equals the hint, so a layout that honours it cannot squeeze the box.
QSize TToolbarSearchBox::minimumSizeHint() const {
  return sizeHint();
}
