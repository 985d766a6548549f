#include "components/KTV.DataList.CardView.h"

#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "components/KTV.DataList.RowPixmapCache.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "components/base/datapainter_fmx.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>

#include <utility>

namespace {

const QString General = QStringLiteral("General");

// The switches of a search card: which field of the search and which event.
struct TSwitchDesc {
  const char* ID;
  bool TSearchEntry::*Field;
  TRowEvent Event;
};
constexpr TSwitchDesc Switches[] = {
    {"SearchEnable", &TSearchEntry::IsActive, reActive},
    {"MailNotifyEnable", &TSearchEntry::DoEmailNotify, reEMailNotify},
    {"AppNotifyEnable", &TSearchEntry::DoAppNotify, reAppNotify},
    {"DirectcallEnable", &TSearchEntry::DoDirectCall, reDirectCall},
};

// The context menu of an ad card: caption and whether a separator precedes it.
struct TMenuEntry {
  const char16_t* Caption;
  bool SeparatorBefore;
};
constexpr TMenuEntry MenuEntries[] = {
    {u"Öffnen", false}, {u"Drucken", false}, {u"Ort", true}, {u"Route", false}, {u"Bahn", false},
};

}  // namespace

// ---------------------------------------------------------------------------
// TCardDelegate

TCardDelegate::TCardDelegate(TKTVDataListView* AView) : QStyledItemDelegate(AView), FView(AView) {}

QSize TCardDelegate::sizeHint(const QStyleOptionViewItem& /*AOption*/, const QModelIndex& AIndex) const {
  const auto* Row = AIndex.data(TKTVDataListModel::RowModelRole).value<TKTVDataEntry*>();
  return QSize(1, Row ? Row->Card.Height : 0);
}

QPixmap TCardDelegate::PaintRow(TKTVDataEntry& ARow, int AWidth) const {
  const TKTVDataListModel& List = FView->ListModel();
  const TKTVDataListTheme Theme = FView->Theme();
  const qreal Ratio = FView->devicePixelRatioF();
  const int Height = qMax(1, ARow.Card.Height);
  QPixmap Picture(QSize(AWidth, Height) * Ratio);
  Picture.setDevicePixelRatio(Ratio);
  Picture.fill(Qt::transparent);
  QPainter P(&Picture);
  P.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

  // The objects; title, subtitle and stripe are the view's (theme colours,
  // the stripe's width).
  if (auto* Painter = dynamic_cast<TDataPainter*>(List.Painter())) {
    TCardLayout Objects = ARow.Card;
    Objects.Title.clear();
    Objects.SubTitle.clear();
    Objects.IndicatorColor = 0;
    Painter->DrawObjects(P, Objects, Theme);
  }
  const TCardLayout& Card = ARow.Card;
  const double Left = FView->IndicatorWidth + 5;
  if (!Card.Title.isEmpty() || !Card.SubTitle.isEmpty()) {
    const double TextWidth = AWidth - TDataPainter::SwitchesWidth() - Left - 2;
    if (TextWidth > 0) {
      QTextDocument Doc;
      Doc.setDocumentMargin(0);
      Doc.setDefaultFont(TKTVFonts::Font(FView->TextSize + 1));
      Doc.setDefaultStyleSheet(
          QStringLiteral("body { color: %1; }").arg(QColor::fromRgba(FView->TitleColor()).name()));
      if (Card.TitleIsHtml) Doc.setHtml(QStringLiteral("<body>") + Card.Title + QStringLiteral("</body>"));
      else Doc.setPlainText(Card.Title);
      P.save();
      P.translate(Left, Card.SubTitle.isEmpty() ? (Height - 18) / 2.0 : 3);
      P.setClipRect(QRectF(0, 0, TextWidth, 19));
      Doc.drawContents(&P, QRectF(0, 0, TextWidth, 19));
      P.restore();
      if (!Card.SubTitle.isEmpty()) {
        const QFont Small = TKTVFonts::Font(FView->TextSize - 1);
        P.setFont(Small);
        P.setPen(QColor::fromRgba(FView->SubTitleColor()));
        P.drawText(QRectF(Left, 22, TextWidth, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QFontMetricsF(Small).elidedText(Card.SubTitle, Qt::ElideRight, TextWidth));
      }
    }
  }
  if (Card.IndicatorColor != 0)
    P.fillRect(QRectF(0, 0, FView->IndicatorWidth, Height), QColor::fromRgba(Card.IndicatorColor));

  // The canvas road of an ad card, in the card's areas.
  if (TBaseDataPainter* Painter = List.Painter(); Painter && ARow.CarsData() && List.DataMode() != dmSearches) {
    Painter->DrawMainData(P, Card, List, ARow, QRectF(QPointF(270, 22), QPointF(AWidth - 80, 62)), Theme);
    Painter->DrawCheckData(P, Card, List, ARow, QRectF(QPointF(270, 62), QPointF(AWidth - 80, Height)), Theme);
    Painter->DrawVehiclePicture(P, Card, ARow, Theme, QPointF(10, 25), 1.0);
  }
  return Picture;
}

QPixmap TCardDelegate::RowPicture(TKTVDataEntry& ARow, int AWidth) const {
  if (ARow.Card.Width != AWidth) ARow.Card.SetWidth(AWidth);
  TRowPixmapCache& Cache = TRowPixmapCache::Instance();
  const TRowPixmapKey Key{&ARow, ARow.Generation(), AWidth, int(FView->Theme())};
  if (const QPixmap* Found = Cache.Find(Key)) return *Found;
  const QPixmap Picture = PaintRow(ARow, AWidth);
  Cache.Insert(Key, &FView->ListModel(), Picture);
  return Picture;
}

void TCardDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const {
  auto* Row = AIndex.data(TKTVDataListModel::RowModelRole).value<TKTVDataEntry*>();
  if (Row == nullptr) return;
  const QRect R = AOption.rect;
  quint32 Background = FView->BackgroundColor();
  if (FView->ListModel().ItemIndex() == AIndex.row()) Background = FView->SelectionColor();
  else if (FView->AlternateColor() != 0 && AIndex.row() % 2 == 1) Background = FView->AlternateColor();
  APainter->fillRect(R, QColor::fromRgba(Background));
  APainter->drawPixmap(R.topLeft(), RowPicture(*Row, R.width()));
  APainter->fillRect(QRect(R.left(), R.bottom(), R.width(), 1), QColor::fromRgba(FView->SeparatorColor()));
}

// ---------------------------------------------------------------------------
// TKTVDataListView

TKTVDataListView::TKTVDataListView(TKTVDataListModel* AModel, QWidget* AParent) : QListView(AParent), FModel(AModel) {
  setItemDelegate(new TCardDelegate(this));
  setUniformItemSizes(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setMouseTracking(false);
  setModel(FModel);
  FModel->CardWidth = viewport()->width();

  connect(FModel, &TKTVDataListModel::ItemIndexChanged, this, [this](int AIndex) { SyncSelection(AIndex); });
  // A row coming in is not the selected one (the selection follows its own
  // row only after the insertion): the filter alone.
  connect(FModel, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int AFirst, int ALast) { ApplyRowFilter(AFirst, ALast); });
  connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int AFirst, int ALast) {
    for (int I = AFirst; I <= ALast; ++I) {
      const TKTVDataEntry* Row = RowModel(I);
      TRowPixmapCache::Instance().RemoveRow(Row);
      FClearedRows.remove(Row);
    }
  });
  connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // The rows may go (ClearAll): their pictures go first.
    TRowPixmapCache::Instance().RemoveOwner(FModel);
    FClearedRows.clear();
  });
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    ApplySearchText();
    SyncSelection(FModel->ItemIndex());
  });
  // A card whose texts changed may no longer hold the search text.
  connect(FModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& ATop, const QModelIndex& ABottom) {
    ApplyRowFilter(ATop.row(), ABottom.row());
    DropHiddenSelection();
  });
  connect(FModel, &TKTVDataListModel::RowAdded, this, [this](int AIndex) { DoRowAdded(AIndex); });
  connect(FModel, &TKTVDataListModel::UpdateEnded, viewport(), qOverload<>(&QWidget::update));
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { DoScrollChanged(); });
  SyncSelection(FModel->ItemIndex());
}

TKTVDataListView* TKTVDataListView::CreateDetailCard(QWidget* AParent) {
  auto Model = std::make_unique<TKTVDataListModel>();
  Model->SetPainter(std::make_unique<TDataPainter>());
  Model->SetViewMode(vmKTV);
  Model->SetDataMode(dmCars);
  auto* View = new TKTVDataListView(Model.get(), AParent);
  Model->setParent(nullptr);
  View->FOwnedModel = std::move(Model);
  View->ShowDate = true;
  View->SetViewMode(vmKTV);
  View->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return View;
}

TKTVDataListView::~TKTVDataListView() {
  TRowPixmapCache::Instance().RemoveOwner(FModel);
  if (FOwnedModel) {
    // The model goes before the view's base class: nothing may reach it then.
    setModel(nullptr);
    FOwnedModel->ClearAll();
  }
}

void TKTVDataListView::ShowDetailEntry(TDataEntry* AEntry) {
  FModel->ClearAll();
  if (AEntry != nullptr) FModel->AddShownEntry(AEntry);
}

TKTVDataEntry* TKTVDataListView::RowModel(int AIndex) const {
  if (AIndex < 0 || AIndex >= FModel->Items().Count()) return nullptr;
  return FModel->Items()[AIndex]->TagObject();
}

QString TKTVDataListView::RowKey(const TKTVDataEntry& ARow) {
  if (const TDataEntry* Ad = ARow.CarsData()) return Ad->IntID;
  if (const TSearchEntry* Search = ARow.SearchesData()) return QString::number(Search->ID);
  return QString();
}

int TKTVDataListView::IndexOfRow(const TKTVDataEntry* ARow, const QString& AKey) const {
  if (ARow == nullptr) return -1;
  const int At = FModel->Items().IndexOfRow(ARow);
  // Listed, so the row model is alive; the address may hold a new row.
  return At >= 0 && RowKey(*FModel->Items()[At]->TagObject()) == AKey ? At : -1;
}

// --- Options

void TKTVDataListView::SetViewMode(TViewMode AMode) {
  FViewMode = AMode;
  if (AMode == vmKTV) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  else if (AMode == vmKTVSearches) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TKTVDataListView::SetTheme(TKTVDataListTheme ATheme) {
  FTheme = ATheme;
  FThemeSet = true;
  // A detail card's own model picks the skin its card is painted with.
  if (FOwnedModel) FOwnedModel->SetTheme(ATheme);
  ClearCache(false);
  viewport()->update();
}

void TKTVDataListView::paintEvent(QPaintEvent* AEvent) {
  {
    QPainter P(viewport());
    P.fillRect(AEvent->rect(), QColor::fromRgba(FTheme == pdtDark ? 0xFF000000 : 0xFFFFFFFF));
  }
  QListView::paintEvent(AEvent);
  // What the viewport shows now, card by card (a partial paint leaves the
  // rest as it was drawn with the same layout).
  FPainted = true;
  FShownCards.clear();
  const QRect Area = viewport()->rect();
  const QModelIndex First = indexAt(QPoint(Area.left() + 1, Area.top()));
  for (int I = First.isValid() ? First.row() : 0; I < FModel->rowCount(); ++I) {
    const QRect R = RowRect(I);
    if (R.isEmpty()) continue;
    if (R.top() > Area.bottom()) break;
    if (R.bottom() < Area.top()) continue;
    FShownCards.append({RowModel(I), RowKey(*RowModel(I)), R});
  }
}

int TKTVDataListView::ShownRowAt(const QPoint& APos, QRect* ARect) const {
  // Before the first paint the layout is all there is.
  if (!FPainted) {
    const int Row = RowAt(APos);
    if (ARect) *ARect = RowRect(Row);
    return Row;
  }
  for (const TShownCard& C : FShownCards) {
    if (!C.Rect.contains(APos)) continue;
    if (ARect) *ARect = C.Rect;
    return IndexOfRow(C.Row, C.Key);
  }
  return -1;
}

bool TKTVDataListView::UseScrollBar() const {
  return verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void TKTVDataListView::SetUseScrollBar(bool AValue) {
  setVerticalScrollBarPolicy(AValue ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

quint32 TKTVDataListView::BackgroundColor() const {
  return FTheme == pdtDark ? 0xFF1D1D1D : 0xFFFFFFFF;
}
quint32 TKTVDataListView::SeparatorColor() const {
  return FTheme == pdtDark ? 0xFF000000 : 0xFFF0F0F0;
}
quint32 TKTVDataListView::SelectionColor() const {
  if (!FThemeSet) return 0xFFECF9D6;
  // Dark olive on dark: the light texts of the dark skin stay readable on
  // the selected card.
  return FTheme == pdtDark ? 0xFF3D3A05 : 0xFFFAFAB4;
}
quint32 TKTVDataListView::TitleColor() const {
  return FTheme == pdtDark ? 0xFFFFFFFF : 0xFF000000;
}
quint32 TKTVDataListView::SubTitleColor() const {
  return FTheme == pdtDark ? 0xFFA9A9A9 : 0xFF000000;
}
quint32 TKTVDataListView::AlternateColor() const {
  return FViewMode == vmKTVSearches && FThemeSet && FTheme == pdtDark ? 0xFF292929 : 0;
}

// --- Rows

void TKTVDataListView::ApplyRowFilter(int AFirst, int ALast) {
  const QString& Text = FModel->SearchText;
  for (int I = qMax(0, AFirst); I <= ALast && I < FModel->rowCount(); ++I) {
    const TKTVDataEntry* Row = RowModel(I);
    setRowHidden(I, Row == nullptr || FClearedRows.contains(Row) || !Row->MatchesSearchText(Text));
  }
}

void TKTVDataListView::DropHiddenSelection() {
  // The row actions act on the selected row: once the dealer cannot see it
  // any more, nothing is selected. Its mark goes too, or the next click on
  // it, once it shows again, would count as a second click and deselect.
  const int Selected = FModel->ItemIndex();
  if (Selected < 0 || Selected >= FModel->rowCount() || !isRowHidden(Selected)) return;
  if (TKTVDataEntry* Row = RowModel(Selected)) Row->SelectionMark = 0;
  FModel->SetItemIndex(-1);
}

void TKTVDataListView::ApplySearchText() {
  ApplyRowFilter(0, FModel->rowCount() - 1);
  DropHiddenSelection();
}

void TKTVDataListView::ClearItems() {
  for (const auto& Item : FModel->Items()) FClearedRows.insert(Item->TagObject());
  ApplySearchText();
}

void TKTVDataListView::ClearCache(bool AOnlyNonVisible) {
  if (!AOnlyNonVisible) {
    TRowPixmapCache::Instance().RemoveOwner(FModel);
    return;
  }
  QSet<const TKTVDataEntry*> Visible;
  const QRect Area = viewport()->rect();
  for (int I = 0; I < FModel->rowCount(); ++I)
    if (RowRect(I).intersects(Area)) Visible.insert(RowModel(I));
  TRowPixmapCache::Instance().RemoveOwner(FModel, [&](const TKTVDataEntry* ARow) { return !Visible.contains(ARow); });
}

int TKTVDataListView::RowAt(const QPoint& APos) const {
  const QModelIndex Index = indexAt(APos);
  return Index.isValid() ? Index.row() : -1;
}

QRect TKTVDataListView::RowRect(int ARow) const {
  if (ARow < 0 || ARow >= FModel->rowCount() || isRowHidden(ARow)) return {};
  return visualRect(FModel->index(ARow, 0));
}

QString TKTVDataListView::HitTest(int ARow, const QPointF& APos) const {
  TKTVDataEntry* Row = RowModel(ARow);
  if (Row == nullptr) return General;
  const int Width = viewport()->width();
  if (Row->Card.Width != Width) Row->Card.SetWidth(Width);
  const auto& Objects = Row->Card.Objects();
  // The last created object lies on top.
  for (auto It = Objects.rbegin(); It != Objects.rend(); ++It)
    if (It->HitTest && It->Bounds.contains(APos)) return It->ID.isEmpty() ? General : It->ID;
  return General;
}

// --- Selection

void TKTVDataListView::SyncSelection(int AIndex) {
  if (AIndex >= 0 && AIndex < FModel->rowCount())
    selectionModel()->setCurrentIndex(FModel->index(AIndex, 0), QItemSelectionModel::ClearAndSelect);
  else selectionModel()->clear();
  viewport()->update();
}

void TKTVDataListView::Select(int AIndex) {
  FModel->SetItemIndex(AIndex);
}

void TKTVDataListView::UpdateItemIndex(int AOldIndex) {
  if (TKTVDataEntry* Old = RowModel(AOldIndex)) Old->SelectionMark = 0;
  if (TKTVDataEntry* Selected = RowModel(FModel->ItemIndex())) Selected->SelectionMark = 1;
}

// --- Events

void TKTVDataListView::Raise(TRowEvent AEvent, int AIndex, int AProvider) {
  emit RowEvent(AEvent, RowModel(AIndex), AIndex, AProvider);
}

void TKTVDataListView::DoItemClick(int AIndex, const QString& ATarget) {
  TKTVDataEntry* Row = RowModel(AIndex);
  if (Row == nullptr) return;
  const bool Searches = FModel->DataMode() == dmSearches;
  if (!Searches) {
    // A click that repeats the last one on the same card and target is
    // dropped: a park or delete button leaves its card in place for a
    // moment, and a second click must not reach the card underneath.
    if (FLastClickItem == AIndex && FLastClickAction == ATarget) return;
    FLastClickItem = AIndex;
    FLastClickAction = General;
  }
  if ((ATarget == QLatin1String("Phone") || ATarget == QLatin1String("BtnCall")) && Bound(reTelephone)) {
    Select(AIndex);
    ScrollFixed = true;
    Raise(reTelephone, AIndex);
    FLastClickItem = -1;
    FLastClickAction.clear();
    return;
  }
  if (ATarget == QLatin1String("BtnPark") && Bound(rePark)) {
    ScrollFixed = false;
    Select(AIndex);
    Raise(rePark, AIndex);
    return;
  }
  if (ATarget == QLatin1String("BtnDelete") && Bound(reRemove)) {
    ScrollFixed = false;
    Select(AIndex);
    Raise(reRemove, AIndex);
    return;
  }
  // A plain click.
  FLastClickItem = -1;
  FLastClickAction.clear();
  if (Searches) {
    Select(AIndex);
  } else if (FModel->ItemIndex() == AIndex && AIndex != 0 && !FIgnoreNextClick && Row->SelectionMark == 1) {
    Row->SelectionMark = 0;
    Select(-1);
    ScrollFixed = false;
  } else {
    Select(AIndex);
    UpdateItemIndex(FLastIndex);
    ScrollFixed = true;
  }
  FIgnoreNextClick = false;
  Raise(reClick, AIndex);
}

void TKTVDataListView::DoSwitchClick(int AIndex, const QString& ASwitch) {
  TKTVDataEntry* Row = RowModel(AIndex);
  TSearchEntry* Search = Row ? Row->SearchesData() : nullptr;
  if (Search == nullptr) return;
  TCardObject* Switch = Row->Card.FindByID(ASwitch);
  if (Switch == nullptr || Switch->Kind != coSwitch) return;
  for (const TSwitchDesc& D : Switches) {
    if (ASwitch != QLatin1String(D.ID)) continue;
    Switch->Checked = !Switch->Checked;
    Search->*D.Field = Switch->Checked;
    Row->Redraw();
    FModel->RowChanged(Row);
    Raise(D.Event, AIndex);
    return;
  }
}

std::unique_ptr<QMenu> TKTVDataListView::CreateContextMenu(int AIndex) {
  const TKTVDataEntry* Row = RowModel(AIndex);
  if (Row == nullptr || Row->CarsData() == nullptr || FModel->DataMode() != dmCars || FViewMode != vmKTV) return {};
  auto Menu = std::make_unique<QMenu>();
  for (const TMenuEntry& E : MenuEntries) {
    if (E.SeparatorBefore) Menu->addSeparator();
    Menu->addAction(QString::fromUtf16(E.Caption));
  }
  return Menu;
}

void TKTVDataListView::DoActionButtonClick(int AIndex, const QString& ACaption) {
  if (RowModel(AIndex) == nullptr) return;
  struct TAction {
    const char16_t* Caption;
    TRowEvent Event;
  };
  static constexpr TAction Actions[] = {
      {u"Öffnen", reProvider}, {u"Drucken", rePrint}, {u"Löschen", reRemove}, {u"Parken", rePark},
      {u"Anrufen", reTelephone}, {u"Ort", reMaps},   {u"Route", reRoute},    {u"Bahn", reTrail},
  };
  for (const TAction& A : Actions) {
    if (ACaption != QString::fromUtf16(A.Caption)) continue;
    if (Bound(A.Event)) Raise(A.Event, AIndex, 0);
    return;
  }
}

void TKTVDataListView::ShowContextMenu(int AIndex, const QPoint& AGlobalPos) {
  std::unique_ptr<QMenu> Menu = CreateContextMenu(AIndex);
  if (!Menu) return;
  // The menu runs the event loop: ads come in above the card and cards go
  // while it is open. The chosen action is the card's, wherever it is then.
  const TKTVDataEntry* Row = RowModel(AIndex);
  const QString Key = RowKey(*Row);
  QAction* Chosen = ExecMenu ? ExecMenu(*Menu, AGlobalPos) : Menu->exec(AGlobalPos);
  if (Chosen == nullptr) return;
  const int Now = IndexOfRow(Row, Key);
  if (Now >= 0) DoActionButtonClick(Now, Chosen->text());
}

// --- Mouse

void TKTVDataListView::mousePressEvent(QMouseEvent* AEvent) {
  // The view's own handling (selection by range, dragging) is not wanted:
  // a press selects the card under it and remembers what was selected.
  AEvent->accept();
  if (AEvent->button() != Qt::LeftButton) return;
  FLastIndex = FModel->ItemIndex();
  // The card the screen shows under the pointer; it may have moved in the
  // list since it was drawn, or left it (then the press meets nothing).
  const int Row = ShownRowAt(AEvent->position().toPoint(), &FPressedRect);
  const TKTVDataEntry* Pressed = RowModel(Row);
  FPressedRow = Pressed;
  FPressedKey = Pressed ? RowKey(*Pressed) : QString();
  if (Row >= 0) Select(Row);
}

void TKTVDataListView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  // The second press of a double click is a press like the first; the
  // release after it is a click of its own.
  mousePressEvent(AEvent);
  const int Row = IndexOfRow(FPressedRow, FPressedKey);
  if (AEvent->button() == Qt::LeftButton && Bound(reDblClick) && Row >= 0) Raise(reDblClick, Row);
}

void TKTVDataListView::mouseReleaseEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (AEvent->button() != Qt::LeftButton) return;
  // A click is a press and a release on one card as the dealer saw it at
  // the press: an ad that came in at the top (or a card that left above)
  // moves the cards under a held button, and the release then lies over
  // another card, which the dealer never pointed at. The card that was
  // pressed takes the click, with the object hit where it lay at the press.
  const TKTVDataEntry* Pressed = std::exchange(FPressedRow, nullptr);
  const QRectF Card(FPressedRect);
  if (Pressed == nullptr || !Card.contains(AEvent->position())) return;
  const int Row = IndexOfRow(Pressed, FPressedKey);
  // The card went while the button was down.
  if (Row < 0) return;
  const QPointF Local = AEvent->position() - Card.topLeft();
  const QString Target = HitTest(Row, Local);
  const TCardObject* Hit = RowModel(Row)->Card.FindByID(Target);
  if (Hit != nullptr && Hit->Kind == coSwitch) DoSwitchClick(Row, Target);
  else DoItemClick(Row, Target);
}

void TKTVDataListView::mouseMoveEvent(QMouseEvent* AEvent) {
  AEvent->accept();
}

void TKTVDataListView::contextMenuEvent(QContextMenuEvent* AEvent) {
  AEvent->accept();
  const int Row = AEvent->reason() == QContextMenuEvent::Mouse ? ShownRowAt(AEvent->pos()) : FModel->ItemIndex();
  if (Row >= 0) ShowContextMenu(Row, AEvent->globalPos());
}

// --- Keys

int TKTVDataListView::NextShownRow(int AFrom, int AStep) const {
  for (int I = AFrom + AStep; I >= 0 && I < FModel->rowCount(); I += AStep)
    if (!isRowHidden(I)) return I;
  return -1;
}

void TKTVDataListView::keyPressEvent(QKeyEvent* AEvent) {
  // The list view's own keys (arrows, Home/End, Space, typing a search)
  // would move the selection a second time: the view takes every key itself
  // and lets none through to its parent, with hot keys on or off.
  AEvent->accept();
  const int Selected = FModel->ItemIndex();
  const bool HasSelected = RowModel(Selected) != nullptr;
  const int Key = AEvent->key();
  const Qt::KeyboardModifiers Mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  if (Key == Qt::Key_Menu) {
    if (HasSelected) {
      const QRect R = RowRect(Selected);
      ShowContextMenu(Selected, viewport()->mapToGlobal(R.isEmpty() ? QPoint() : R.center()));
    }
    return;
  }
  if (!FModel->EnableHotKeys) return;
  const bool Return = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  if (Return && (Mods & Qt::ShiftModifier)) {
    if (HasSelected && Bound(rePark)) Raise(rePark, Selected);
  } else if (Return) {
    if (HasSelected && Bound(reShowMarketplace)) Raise(reShowMarketplace, Selected);
  } else if (Key == Qt::Key_Space) {
    if (HasSelected && Bound(reTelephone)) Raise(reTelephone, Selected);
  } else if (Key == Qt::Key_Delete) {
    if (HasSelected && Bound(reRemove)) Raise(reRemove, Selected);
  } else if (Key == Qt::Key_Down || Key == Qt::Key_Up) {
    if (FViewMode != vmKTV) return;
    const int Next = NextShownRow(Selected, Key == Qt::Key_Down ? 1 : -1);
    if (Next >= 0) {
      Select(Next);
      scrollTo(FModel->index(Next, 0));
      // The card the keys moved to is the dealer's choice as a click's
      // would be: whatever follows the clicks (the page, the number
      // re-read) shows it, and Return, Space and Delete act on it.
      Raise(reClick, Next);
    }
  } else if ((Mods & Qt::ControlModifier) && Key == Qt::Key_End) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } else if ((Mods & Qt::ControlModifier) && Key == Qt::Key_Home) {
    verticalScrollBar()->setValue(0);
  }
}

void TKTVDataListView::keyReleaseEvent(QKeyEvent* AEvent) {
  AEvent->accept();
}

// --- Scrolling

void TKTVDataListView::DoScrollChanged() {
  if (!ScrollFixed) return;
  const int Selected = FModel->ItemIndex();
  if (RowModel(Selected) == nullptr) return;
  const QRect R = RowRect(Selected);
  const QRect Area = viewport()->rect();
  if (R.isEmpty() || R.bottom() < Area.top() || R.top() > Area.bottom()) ScrollFixed = false;
}

void TKTVDataListView::DoRowAdded(int /*AIndex*/) {
  const int Selected = FModel->ItemIndex();
  const int Last = FModel->rowCount() - 1;
  if (Selected > 0 && Selected + 2 <= Last && ScrollFixed) {
    executeDelayedItemsLayout();
    scrollTo(FModel->index(Selected + 2, 0));
  }
}

void TKTVDataListView::resizeEvent(QResizeEvent* AEvent) {
  QListView::resizeEvent(AEvent);
  FModel->CardWidth = viewport()->width();
}
