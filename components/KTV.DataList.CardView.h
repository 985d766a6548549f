#pragma once

// TKTVDataListView: the card view of a list. A QListView over the list's
// model (TKTVDataListModel) that shows every row as its painted card (an ad
// 100 pixels high, a search 40), turns clicks, switch clicks, keys and the
// context menu into row events, hides the rows that do not contain the
// list's search text and keeps its selection in step with the model's
// ItemIndex.
//
// TCardDelegate paints a row from its picture in TRowPixmapCache and draws
// a new picture only when the row's card, the width or the theme changed.
//
// The view raises RowEvent; the list control turns it into its own signals.
// Before raising an event that changes what a click does (telephone, park,
// remove, the menu actions), the view asks EventBound whether anybody
// listens: an unbound button acts as a plain click. A view without
// EventBound (the detail card) raises nothing.
//
// Main thread only.

#include "components/base/KTV.DataList.Defs.h"
#include "components/base/KTV.DataList.Language.h"

#include <QList>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QMenu;
class TDataEntry;
class TKTVDataEntry;
class TKTVDataListModel;

// What the view reports; the list control has one signal per event.
enum TRowEvent {
  reClick,
  reDblClick,
  reRemove,
  rePark,
  reTelephone,
  reShowMarketplace,
  reProvider,
  reMaps,
  reRoute,
  reTrail,
  rePrint,
  reActive,
  reEMailNotify,
  reAppNotify,
  reDirectCall,
};

class TKTVDataListView;

class TCardDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  explicit TCardDelegate(TKTVDataListView* AView);

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

  // The picture of ARow for a card of AWidth pixels: from the cache, else
  // painted now (and cached). The card's objects are placed for AWidth first.
  QPixmap RowPicture(TKTVDataEntry& ARow, int AWidth) const;

private:
  // Paints the card of ARow on a transparent picture: objects, title and
  // subtitle of a search card, the indicator stripe, and for an ad (except
  // in dmSearches) the labelled data, check rows and picture.
  QPixmap PaintRow(TKTVDataEntry& ARow, int AWidth) const;

  TKTVDataListView* FView;
};

class TKTVDataListView : public QListView {
  Q_OBJECT

public:
  // A view over AModel, which must outlive it.
  TKTVDataListView(TKTVDataListModel* AModel, QWidget* AParent = nullptr);
  // The detail card under the table: a view over a one-row model of its
  // own whose row shows an ad without owning it; ShowDate on, the other
  // flags off, no events.
  static TKTVDataListView* CreateDetailCard(QWidget* AParent = nullptr);
  ~TKTVDataListView() override;
  // The detail card shows AEntry (null: nothing); the caller keeps the ad
  // alive while it is shown.
  void ShowDetailEntry(TDataEntry* AEntry);

  TKTVDataListModel& ListModel() const { return *FModel; }

  // --- Options the list control sets when it builds the view

  // The selected card stays in view while rows come: set by a click that
  // selects a card (or calls), cleared by one that deselects, parks or
  // removes, and once the card has left the view.
  bool ScrollFixed = false;
  // The cards show their date (the detail card does).
  bool ShowDate = false;

  // The mode's options: the scroll bar is on in vmKTV, off in vmKTVSearches;
  // vmKTVTable changes nothing.
  void SetViewMode(TViewMode AMode);
  TViewMode ViewMode() const { return FViewMode; }
  // The theme's colours; every cached picture of the view goes.
  void SetTheme(TKTVDataListTheme ATheme);
  TKTVDataListTheme Theme() const { return FTheme; }
  bool ThemeSet() const { return FThemeSet; }
  bool UseScrollBar() const;
  void SetUseScrollBar(bool AValue);
  // Text size of the titles and details, colour of detail texts, width of
  // the row indicator stripe.
  int TextSize = 13;
  quint32 DetailTextColor = 0xFF1E90FF;
  int IndicatorWidth = 5;
  // The view's copy of the list's caption set.
  const TKTVDataListLanguage& Translation() const { return FTranslation; }
  void SetTranslation(const TKTVDataListLanguage& ASource) { FTranslation = ASource; }

  // --- Colours of the theme (ARGB)

  quint32 BackgroundColor() const;
  quint32 SeparatorColor() const;
  quint32 SelectionColor() const;
  quint32 TitleColor() const;
  quint32 SubTitleColor() const;
  // 0: no alternating rows.
  quint32 AlternateColor() const;

  // --- Rows

  // Applies the model's SearchText: rows whose card texts do not contain it
  // (case ignored) are hidden, all shown for an empty text. A selected row
  // it hides is selected no longer (and stays so when it shows again).
  void ApplySearchText();
  // The view shows none of the rows it has now until the next rebuild (the
  // items stay in the list); rows added later are shown.
  void ClearItems();
  // Drops the cached pictures of this view's rows: all, or those of rows
  // that are not in view.
  void ClearCache(bool AOnlyNonVisible);
  // The row at APos (viewport coordinates); -1 when none.
  int RowAt(const QPoint& APos) const;
  // The id of the top-most hit-testable object of row ARow at APos (row
  // coordinates, for a card as wide as the viewport); "General" when no
  // object with an id is hit.
  QString HitTest(int ARow, const QPointF& APos) const;
  // The row's rectangle in viewport coordinates (empty for none or hidden).
  QRect RowRect(int ARow) const;

  // Clears the selection mark of card AOldIndex (when it exists) and sets
  // it on the selected card.
  void UpdateItemIndex(int AOldIndex);
  // The next click on the selected card does not deselect it.
  void IgnoreNextClick() { FIgnoreNextClick = true; }
  bool IgnoringNextClick() const { return FIgnoreNextClick; }

  // The click of row AIndex on ATarget (an object's id or "General").
  void DoItemClick(int AIndex, const QString& ATarget);
  // A click on the switch ASwitch of the search card AIndex.
  void DoSwitchClick(int AIndex, const QString& ASwitch);
  // A context-menu action (by its caption) on card AIndex.
  void DoActionButtonClick(int AIndex, const QString& ACaption);
  // The context menu of card AIndex; null where none is offered (not an ad
  // card, not dmCars, not vmKTV).
  std::unique_ptr<QMenu> CreateContextMenu(int AIndex);

  // Whether a listener takes the event; unset: nobody.
  std::function<bool(TRowEvent)> EventBound;
  // Runs a context menu at a global position and answers the chosen action
  // (QMenu::exec until set; tests choose without a menu loop).
  std::function<QAction*(QMenu&, const QPoint&)> ExecMenu;

  // The repeated-click filter: the card and the target of the last click
  // that passed it; -1 / "" when reset.
  int FLastClickItem = -1;
  QString FLastClickAction;
  // The selected index before the last mouse press.
  int FLastIndex = -1;

  // The card the left button went down on: its row model (only compared),
  // its key (an ad's listing id, a search's id) and its rectangle then.
  // The release is a click of that card: rows that came in above it or left
  // meanwhile have moved it, not the dealer.
  const TKTVDataEntry* FPressedRow = nullptr;
  QString FPressedKey;
  QRect FPressedRect;

  // The row shown at APos (viewport coordinates) as the screen shows it:
  // its index now and, in ARect, where it was drawn. -1 when no card was
  // drawn there, or the card drawn there has left the list since.
  int ShownRowAt(const QPoint& APos, QRect* ARect = nullptr) const;

signals:
  // ARow is the row model of card AIndex; AProvider only for reProvider.
  void RowEvent(TRowEvent AEvent, TKTVDataEntry* ARow, int AIndex, int AProvider);

protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void keyReleaseEvent(QKeyEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  // The area below the last card takes the list's fill (black in the dark
  // theme, white in the light one), whatever the desktop's palette says.
  void paintEvent(QPaintEvent* AEvent) override;

private:
  bool Bound(TRowEvent AEvent) const { return EventBound && EventBound(AEvent); }
  void Raise(TRowEvent AEvent, int AIndex, int AProvider = 0);
  TKTVDataEntry* RowModel(int AIndex) const;
  // What tells a row from a new one at the same address: the ad's listing
  // id, the search's id.
  static QString RowKey(const TKTVDataEntry& ARow);
  // The index of ARow now, when it is still listed with the key AKey; -1
  // when it has gone.
  int IndexOfRow(const TKTVDataEntry* ARow, const QString& AKey) const;
  void Select(int AIndex);
  void SyncSelection(int AIndex);
  void ApplyRowFilter(int AFirst, int ALast);
  // No row is selected when the selected one is hidden.
  void DropHiddenSelection();
  void DoScrollChanged();
  void DoRowAdded(int AIndex);
  void ShowContextMenu(int AIndex, const QPoint& AGlobalPos);
  // The next or previous shown row from AFrom; -1 when none.
  int NextShownRow(int AFrom, int AStep) const;

  TKTVDataListModel* FModel;
  std::unique_ptr<TKTVDataListModel> FOwnedModel;
  TKTVDataListLanguage FTranslation;
  TViewMode FViewMode = vmKTV;
  TKTVDataListTheme FTheme = pdtLight;
  bool FThemeSet = false;
  bool FIgnoreNextClick = false;
  // Rows ClearItems took out of view.
  QSet<const TKTVDataEntry*> FClearedRows;
  // The cards of the last paint: what the screen shows. Rows come and go
  // between two paints (the intake, a button's deletion); a press that
  // arrives before the next paint meets the card the dealer saw.
  struct TShownCard {
    const TKTVDataEntry* Row;
    QString Key;
    QRect Rect;
  };
  QList<TShownCard> FShownCards;
  bool FPainted = false;
};
