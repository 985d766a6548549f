#include "components/KTV.GUI.DropDownWidth.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

const QString FilterName = QStringLiteral("DropDownWidth");

// The width of ACombo's entry ARow drawn as a menu entry: as the list's
// delegate fills in the entry's style option, with the entry's text (and
// icon) as its contents, measured by the box's style.
int MenuEntryWidth(const QComboBox& ACombo, int ARow) {
  const QModelIndex Index = ACombo.model()->index(ARow, ACombo.modelColumn(), ACombo.rootModelIndex());
  QStyleOptionMenuItem Option;
  Option.initFrom(&ACombo);
  Option.menuItemType = QStyleOptionMenuItem::Normal;
  Option.checkType = QStyleOptionMenuItem::NonExclusive;
  Option.checked = ACombo.currentIndex() == ARow;
  Option.text = Index.data(Qt::DisplayRole).toString().replace(QLatin1Char('&'), QLatin1String("&&"));
  Option.icon = ACombo.itemIcon(ARow);
  Option.maxIconWidth = ACombo.iconSize().width() + 4;
  const QVariant Font = Index.data(Qt::FontRole);
  Option.font = Font.isValid() ? Font.value<QFont>() : ACombo.font();
  Option.fontMetrics = QFontMetrics(Option.font);
  const QSize Contents(Option.fontMetrics.horizontalAdvance(Option.text) + (Option.icon.isNull() ? 0 : Option.maxIconWidth),
                       Option.fontMetrics.height());
  return ACombo.style()->sizeFromContents(QStyle::CT_MenuItem, &Option, Contents, &ACombo).width();
}

}  // namespace

TDropDownWidth::TDropDownWidth(QObject* AParent) : QObject(AParent) {
  setObjectName(FilterName);
}

void TDropDownWidth::Install() {
  if (!qApp || qApp->findChild<TDropDownWidth*>(FilterName, Qt::FindDirectChildrenOnly)) return;
  qApp->installEventFilter(new TDropDownWidth(qApp));
}

int TDropDownWidth::NeededViewWidth(const QComboBox& ACombo) {
  const QAbstractItemView* View = ACombo.view();
  int Width = View->sizeHintForColumn(ACombo.modelColumn());
  QStyleOptionComboBox Box;
  Box.initFrom(&ACombo);
  Box.editable = ACombo.isEditable();
  // Where the style shows the list as a menu, its entries are drawn as menu
  // entries, but the list's delegate sizes them from the list's width, not
  // from their texts: each is measured here as a menu measures its entries.
  if (ACombo.style()->styleHint(QStyle::SH_ComboBox_Popup, &Box, &ACombo))
    for (int Row = 0; Row < ACombo.count(); ++Row) Width = std::max(Width, MenuEntryWidth(ACombo, Row));
  Width += 2 * View->frameWidth();
  // A list that shows a scroll bar (more entries than it shows at once)
  // loses its width to it.
  if (View->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && ACombo.count() > ACombo.maxVisibleItems())
    Width += View->verticalScrollBar()->sizeHint().width();
  return Width;
}

void TDropDownWidth::Widen(const QComboBox& ACombo, QWidget& APopup) {
  const int Grow = NeededViewWidth(ACombo) - ACombo.view()->width();
  if (Grow <= 0) return;
  QRect Geometry = APopup.geometry();
  Geometry.setWidth(Geometry.width() + Grow);
  if (const QScreen* Screen = ACombo.screen()) {
    const QRect Available = Screen->availableGeometry();
    Geometry.setWidth(std::min(Geometry.width(), Available.width()));
    if (Geometry.right() > Available.right()) Geometry.moveRight(Available.right());
    if (Geometry.left() < Available.left()) Geometry.moveLeft(Available.left());
  }
  APopup.setGeometry(Geometry);
}

bool TDropDownWidth::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The show event reaches a window before the window system shows it.
  if (AEvent->type() != QEvent::Show || !AWatched->isWidgetType()) return false;
  auto* Popup = static_cast<QWidget*>(AWatched);
  if (!Popup->isWindow()) return false;
  const auto* Combo = qobject_cast<const QComboBox*>(Popup->parentWidget());
  if (Combo && Combo->view() && Combo->view()->window() == Popup) Widen(*Combo, *Popup);
  return false;
}
