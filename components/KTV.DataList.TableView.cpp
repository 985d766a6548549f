/*
 * Shows a list model as a table of fixed-height, single-selection rows, with a delegate that
 * shrinks pictures to their cells. The delegate offers a cell to the shared text cache first and
 * leaves it to the style when the cache declines. The table fits its column widths to headers,
 * fixed texts and pictures, and does so again after a model reset or a change of font or style.
 * Theme colours go through the palette, except the grid's, which needs a style sheet. Selection is
 * cleared before selected or current rows are removed.
 */
#include "components/KTV.DataList.TableView.h"

#include "components/KTV.DataList.CellTexts.h"

#include "components/base/KTV.DataList.Columns.h"
#include "components/base/KTV.DataList.Model.h"

#include "components/base/KTV.GUI.BitmapContainer.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>
#include <cmath>

TFitPictureDelegate::TFitPictureDelegate(QObject* AParent, int AMarginX, int AMarginY)
    : QStyledItemDelegate(AParent), FMarginX(AMarginX), FMarginY(AMarginY) {
  // Watching the parent lets eventFilter hear of its style and palette changes; a parent that is
  // no widget is not watched.
  if (AParent && AParent->isWidgetType()) AParent->installEventFilter(this);
}

bool TFitPictureDelegate::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The view itself is no editor: its events are only looked at.
  if (AWatched == parent()) {
    // The learnt text colours come from the style and palette, so after either changes they would
    // be drawn out of date.
    if (AEvent->type() == QEvent::StyleChange || AEvent->type() == QEvent::PaletteChange)
      TCellTexts::ForgetColours();
    // False lets the event go on to the view.
    return false;
  }
  return QStyledItemDelegate::eventFilter(AWatched, AEvent);
}

void TFitPictureDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                const QModelIndex& AIndex) const {
  QStyleOptionViewItem Option = AOption;
  // This calls the override below, so the text cache and the style both get the already shrunk
  // decoration size.
  initStyleOption(&Option, AIndex);
  if (TCellTexts::PaintCell(*APainter, Option)) return;
  const QStyle* Style = Option.widget ? Option.widget->style() : QApplication::style();
  Style->drawControl(QStyle::CE_ItemViewItem, &Option, APainter, Option.widget);
}

QSize TFitPictureDelegate::sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const {
  // A size set by the model wins over measuring.
  if (const QVariant Hint = AIndex.data(Qt::SizeHintRole); Hint.isValid()) return Hint.toSize();
  QStyleOptionViewItem Option = AOption;
  initStyleOption(&Option, AIndex);
  QSize Size;
  if (TCellTexts::CellSize(Option, Size)) return Size;
  // The base gets the untouched AOption because it fills in its own copy.
  return QStyledItemDelegate::sizeHint(AOption, AIndex);
}

// Only shrinks, never enlarges, and keeps the proportions. With no margins, a 64x32 picture in a
// 100x19 cell becomes 38x19, while a 16x16 one stays. The room is at least 1x1 even when the
// margins exceed the cell, and an empty size comes back as it is.
QSize TFitPictureDelegate::FitSize(const QSize& ASize, const QRect& ACell, int AMarginX, int AMarginY) {
  const QSize Room(qMax(1, ACell.width() - 2 * AMarginX), qMax(1, ACell.height() - 2 * AMarginY));
  if (ASize.isEmpty() || (ASize.width() <= Room.width() && ASize.height() <= Room.height())) return ASize;
  return ASize.scaled(Room, Qt::KeepAspectRatio);
}

void TFitPictureDelegate::initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const {
  QStyledItemDelegate::initStyleOption(AOption, AIndex);
  // Without a valid rect there is no cell to fit into, so the picture keeps its size.
  if ((AOption->features & QStyleOptionViewItem::HasDecoration) && AOption->rect.isValid())
    AOption->decorationSize = FitSize(AOption->decorationSize, AOption->rect, FMarginX, FMarginY);
}

// Clears both selection and current index when either lies in AStart to AEnd, ends included. With
// rows 3 to 5 going, a current row 4 is dropped and a row 7 is left alone. No row counts as -1,
// which lies outside a range of real rows. Only the first selected row is looked at, which is
// enough for single selection.
void ClearSelectionOfRemovedRows(QTableView& AView, int AStart, int AEnd) {
  QItemSelectionModel* Selection = AView.selectionModel();
  if (!Selection) return;
  const QModelIndexList Rows = Selection->selectedRows();
  const int Selected = Rows.isEmpty() ? -1 : Rows.first().row();
  const int Current = AView.currentIndex().row();
  if ((Selected >= AStart && Selected <= AEnd) || (Current >= AStart && Current <= AEnd)) {
    // NoUpdate moves the current index without touching the selection, which the next line clears.
    Selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    Selection->clearSelection();
  }
}

TKTVDataListTable::TKTVDataListTable(TKTVDataListModel* AModel, TKTVDataListTheme ATheme, QWidget* AParent)
    : QTableView(AParent), FModel(AModel) {
  setModel(AModel);
  setAlternatingRowColors(true);
  setSortingEnabled(false);
  horizontalHeader()->setSortIndicatorShown(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setVisible(true);
  verticalHeader()->setVisible(false);
  // 17 pixels per row plus 2 spacing.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(19);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  // The view does not own a delegate set this way; being its child is what gets it deleted. It is
  // installed before ApplyTheme so that it hears of the palette change made there.
  setItemDelegate(new TFitPictureDelegate(this, PictureMarginX));

  ApplyTheme(ATheme);
  ApplyColumnWidths();

  connect(horizontalHeader(), &QHeaderView::sectionClicked, FModel, &TKTVDataListModel::DoColumnClick);
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& AIndex) { emit CellDoubleClicked(AIndex.row()); });
  // setModel creates the selection model, so this must come after it; a later setModel would leave
  // the connection on the old one.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit SelectionChanged(); });
  // A reset sets the widths anew, replacing those the user dragged.
  connect(FModel, &QAbstractItemModel::modelReset, this, &TKTVDataListTable::ApplyColumnWidths);
  connect(FModel, &TKTVDataListModel::ThemeChanged, this, &TKTVDataListTable::ApplyTheme);
}

void TKTVDataListTable::ApplyTheme(TKTVDataListTheme ATheme) {
  const bool Dark = ATheme == pdtDark;
  const QColor Background = QColor::fromRgba(Dark ? 0xFF1E1E1E : 0xFFD3D3D3);
  const QColor Grid = QColor::fromRgba(Dark ? 0xFF292929 : 0xFF808080);
  // The style sheet goes first: while it is set, it keeps the palette it
  // found.
  setStyleSheet(QString());
  QPalette P = palette();
  P.setColor(QPalette::Base, Background);
  // The factor multiplies the brightness, so a dark grey needs a larger one: 130 takes 30 to about
  // 39, where 110 would give only 33.
  P.setColor(QPalette::AlternateBase, Dark ? Background.lighter(130) : Background.lighter(110));
  P.setColor(QPalette::Text, Dark ? QColor(Qt::white) : QColor(Qt::black));
  // The selected row's own colours: the desktop's may be too light for
  // white text.
  P.setColor(QPalette::Highlight, QColor::fromRgba(0xFF1F6AA5));
  P.setColor(QPalette::HighlightedText, QColor(Qt::white));
  setPalette(P);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(Grid.name()));
}

// Takes the larger of the bold text with its margins and the style's own answer, so neither is cut
// short. A bold advance of 50.2 with a margin of 4 measures 51 + 8 = 59.
int TKTVDataListTable::HeaderSectionWidth(const QHeaderView& AHeader, const QString& AText) {
  QStyleOptionHeader Option;
  Option.initFrom(&AHeader);
  Option.orientation = Qt::Horizontal;
  Option.text = AText;
  QFont Font = AHeader.font();
  Font.setBold(true);
  Option.fontMetrics = QFontMetrics(Font);
  const int Margin = AHeader.style()->pixelMetric(QStyle::PM_HeaderMargin, &Option, &AHeader);
  const int Measured = int(std::ceil(QFontMetricsF(Font).horizontalAdvance(AText))) + 2 * Margin;
  return std::max(Measured, AHeader.style()->sizeFromContents(QStyle::CT_HeaderSection, &Option, QSize(), &AHeader).width());
}

int TKTVDataListTable::CellTextWidth(const QTableView& AView, const QFont& AFont, const QString& AText) {
  // The margin the item delegate keeps on either side of a cell's text.
  const int Margin = AView.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &AView) + 1;
  return int(std::ceil(QFontMetricsF(AFont).horizontalAdvance(AText))) + 2 * Margin;
}

int TKTVDataListTable::ColumnWidthNeeded(int AColumn) const {
  const QString Name = FModel->GetColumnName(AColumn);
  int Needed = 0;
  // Both sort directions are measured, so a click on the header needs no wider column.
  for (TKTVSortDirection D : {sdAscending, sdDescending})
    Needed = std::max(Needed, HeaderSectionWidth(*horizontalHeader(), TKTVDataListModel::SortHeaderText(Name, D)));
  const TKTVColumnKind Kind = TableColumnKind(Name);
  if (Kind == ckOfferor)
    for (const QString& Text : TableOfferorTexts()) Needed = std::max(Needed, CellTextWidth(*this, font(), Text));
  if (const TBitmapContainer* Pictures = FModel->BitmapContainerList) {
    // A picture is shrunk to the row's height; its width then is what it needs.
    const QRect Row(0, 0, QWIDGETSIZE_MAX, verticalHeader()->defaultSectionSize());
    for (const QString& PictureName : TableCellPictureNames(Kind))
      if (const QImage* Picture = Pictures->Find(PictureName))
        Needed = std::max(Needed, TFitPictureDelegate::FitSize(Picture->deviceIndependentSize().toSize(), Row).width() +
                                      2 * PictureMarginX);
  }
  return Needed;
}

void TKTVDataListTable::ApplyColumnWidths() {
  // The designed widths stay where what the column shows fits.
  for (int C = 0; C < FModel->columnCount(); ++C)
    setColumnWidth(C, std::max(TableColumnWidth(FModel->DataType(), C), ColumnWidthNeeded(C)));
}

void TKTVDataListTable::changeEvent(QEvent* AEvent) {
  QTableView::changeEvent(AEvent);
  // Font and style both enter the measured widths; the base class handles the event first.
  if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::StyleChange) ApplyColumnWidths();
}

int TKTVDataListTable::SelectedRow() const {
  const QModelIndexList Rows = selectionModel()->selectedRows();
  return Rows.isEmpty() ? -1 : Rows.first().row();
}

void TKTVDataListTable::SelectRow(int AIndex) {
  // Stops a repeated call from touching the selection; -1 with nothing selected also ends here.
  if (AIndex == SelectedRow()) return;
  if (AIndex < 0 || AIndex >= FModel->rowCount()) {
    // A row out of range clears the selection but leaves the current index where it was.
    selectionModel()->clearSelection();
    return;
  }
  // The selection changes before the current index does, so a SelectionChanged handler sees the
  // new SelectedRow while currentIndex is still the old one.
  selectionModel()->select(FModel->index(AIndex, 0),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  selectionModel()->setCurrentIndex(FModel->index(AIndex, 0), QItemSelectionModel::NoUpdate);
}

void TKTVDataListTable::rowsAboutToBeRemoved(const QModelIndex& AParent, int AStart, int AEnd) {
  // This must run before the base class, which in single selection would otherwise move the
  // selection to a neighbouring row when the current one goes.
  ClearSelectionOfRemovedRows(*this, AStart, AEnd);
  QTableView::rowsAboutToBeRemoved(AParent, AStart, AEnd);
}
