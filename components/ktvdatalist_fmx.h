#pragma once

// TKTVDataList: the list control. Every list of the main window is one: it
// shows the rows of a model it is handed (TKTVDataListModel, owned by the
// app layer, which must outlive the control) one page at a time — the card
// view (vmKTV, vmKTVSearches) or, in vmKTVTable, the table page with the
// 100-pixel detail card under it. A list alone (a form's own list) makes a
// model of its own. The control keeps only view settings (scroll position
// kept, scroll bar, containers of the table); its operations go to the
// model and the views, and the views' row events come out as the list's
// signals, each with a TRowSender.
//
// No view exists until ViewMode is set; every set of ViewMode (also to the
// mode in place) frees the views and builds them anew, keeping the rows and
// the selected index. A mode set on the model directly does the same.
//
// Main thread only.

#include "components/KTV.DataList.CardView.h"
#include "components/base/KTV.DataList.Defs.h"
#include "components/base/KTV.DataList.Model.h"
#include "components/KTV.DataList.TableView.h"
#include "core/KTV.Defines.h"

#include <QFrame>
#include <QImage>
#include <QPointer>

#include <memory>

class QStackedLayout;
class TBitmapContainer;
class TKTVDataListLanguage;

// Who an event comes from. The panes' handlers were written for two kinds
// of sender: the row model (click, park, telephone, marketplace, provider,
// the switches) and the card itself (remove, print, map, route, rail);
// double click and list changes come from the list.
enum TRowSenderKind { rskRowModel, rskCard, rskList };

// A row event names its row three ways, all taken when the dealer pressed:
// the row model, its index then and its ad's listing id. Rows come in at the
// top and leave while a handler waits (a button acts a moment after the
// press, a menu runs its own event loop): a handler that runs later finds
// the row again with TKTVDataList::IndexOfSender, never through Index or
// the selection, and does nothing when the row has gone.
struct TRowSender {
  class TKTVDataList* List = nullptr;
  // Null for an event of the whole list. Only compared once the event's
  // own call has returned: the row may have gone since.
  TKTVDataEntry* Row = nullptr;
  // The card's index at the press; -1 for an event of the whole list.
  int Index = -1;
  TRowSenderKind Kind = rskList;
  // The listing id of the row's ad at the press ("" for a search row or the
  // whole list): a new row at the address of a gone one is not this row.
  QString IntID = QString();
};
Q_DECLARE_METATYPE(TRowSender)

class TKTVDataList : public QFrame {
  Q_OBJECT

public:
  // Shows AModel (not owned; it must outlive the list). A model without a
  // card painter gets the program's.
  explicit TKTVDataList(TKTVDataListModel& AModel, QWidget* AParent = nullptr);
  // A list with a model of its own (a form's list, tests).
  explicit TKTVDataList(QWidget* AParent = nullptr);
  ~TKTVDataList() override;

  TKTVDataListModel& Model() { return *FModel; }
  const TKTVDataListModel& Model() const { return *FModel; }
  // The card view (card modes) or the detail card (table mode); null without.
  TKTVDataListView* CardView() const { return FKTVView; }
  TKTVDataListView* DetailCard() const { return FTableSubView; }
  // The table of the table page; null in card modes.
  TKTVDataListTable* TableView() const { return FTableView; }
  // The table's rectangle: the control without its bottom 100 pixels (the
  // detail card).
  QRect GetTableBounds() const;
  // The table's selection changed to row R: nothing when R is the last
  // row handled; else the detail card shows row R's ad (or nothing), the
  // list selects R and, for a row, raises OnClick with its row model.
  void DoTableSelectionChange();

  // --- Properties

  const TKTVDataListItems& Items() const { return FModel->Items(); }
  int ItemIndex() const { return FModel->ItemIndex(); }
  void SetItemIndex(int AValue) { FModel->SetItemIndex(AValue); }
  int Selected() const { return FModel->ItemIndex(); }
  int RowCount() const { return FModel->RowCount(); }
  TKTVDataEntry* SelectedItem() const { return FModel->SelectedItem(); }

  bool HasViewMode() const { return FModel->HasViewMode(); }
  TViewMode ViewMode() const { return FModel->ViewMode(); }
  void SetViewMode(TViewMode AValue);
  TDataMode DataMode() const { return FModel->DataMode(); }
  void SetDataMode(TDataMode AValue) { FModel->SetDataMode(AValue); }
  TSearchEntryType DataType() const { return FModel->DataType(); }
  void SetDataType(TSearchEntryType AValue) { FModel->SetDataType(AValue); }
  TKTVDataListTheme Theme() const { return FModel->Theme(); }
  void SetTheme(TKTVDataListTheme AValue);

  // The cards show their date; a view setting, handed to the card views.
  bool ShowDate() const { return FShowDate; }
  void SetShowDate(bool AValue);
  // The card view keeps the selected card in view while rows come (set by
  // a click on a card, cleared when it leaves the view); kept across view
  // rebuilds.
  bool ScrollFixed() const;
  void SetScrollFixed(bool AValue);

  const QString& SearchText() const { return FModel->SearchText; }
  // Card modes: the card view hides every row whose card texts do not
  // contain the text (case ignored); rows added later follow. Table mode:
  // only stored (a card view built later applies it).
  void SetSearchText(const QString& AValue);
  bool MasksFilterActive() const { return FModel->MasksFilterActive(); }
  const TKTVDataListLanguage& Translation() const { return FModel->Translation(); }
  void SetTranslation(const TKTVDataListLanguage& AValue) { FModel->SetTranslation(AValue); }
  const TBitmapContainer* BitmapContainer() const { return FModel->BitmapContainer; }
  void SetBitmapContainer(const TBitmapContainer* AValue);
  const TBitmapContainer* BitmapContainerList() const { return FBitmapContainerList; }
  void SetBitmapContainerList(const TBitmapContainer* AValue);
  // The card view's scroll bar in card modes; False otherwise (a value set
  // without a card view is not kept).
  bool UseScrollBar() const;
  void SetUseScrollBar(bool AValue);
  // The card views' picture cache size, one value for the process
  // (initially 30); 0 and not taken without a card view.
  int CacheSize() const { return FModel->CacheSize(); }
  void SetCacheSize(int AValue);

  // The form that hosts the list. The table is a child of the list here, so
  // the form, UpdateIntBounds and ResetTableView have nothing to do.
  QWidget* OwnerForm() const { return FOwnerForm; }
  void SetOwnerForm(QWidget* AValue) { FOwnerForm = AValue; }
  void UpdateIntBounds() {}
  void ResetTableView() {}
  // No caller relies on it: a null picture.
  QImage CaptureBitmap() const { return {}; }

  // The list's fill and stroke (ARGB) for its theme.
  quint32 FillColor() const { return FFillColor; }
  quint32 StrokeColor() const { return FStrokeColor; }

  // --- Operations

  int AddDataEntry(std::unique_ptr<TDataEntry> AEntry, TDataMode ADataMode, bool AInsertAtTop) {
    return FModel->AddDataEntry(std::move(AEntry), ADataMode, AInsertAtTop);
  }
  void AddSearchEntry(std::unique_ptr<TSearchEntry> AEntry) { FModel->AddSearchEntry(std::move(AEntry)); }
  void DoDeleteRow(int AID) { FModel->DoDeleteRow(AID); }
  int GetNodeByIntID(const QString& AIntID) const { return FModel->GetNodeByIntID(AIntID); }
  // Where the row ASender names is now: the index of its row model, when
  // this list still holds it with the same ad; -1 when it has gone (or the
  // sender is another list's, or names no row).
  int IndexOfSender(const TRowSender& ASender) const;
  // A sender for row AIndex as it is now (the row model, its listing id).
  TRowSender SenderOf(int AIndex, TRowSenderKind AKind);
  void ClearAll() { FModel->ClearAll(); }
  // Card modes: the card view shows no rows until its next rebuild; the
  // items stay.
  void ClearItems();
  // Card modes: drops the cached row pictures (all, or of rows not in view).
  void ClearCache(TKTVClearCacheType AClearType);
  void BeginUpdate();
  void EndUpdate();
  void Repaint();
  // Card modes: the row under the point (list coordinates); -1 otherwise.
  int GetItemFromPos(double AXPos, double AYPos) const;
  // The views' copies of the caption set take the list's.
  void UpdateTranslation();
  // vmKTV only: the next click on the selected card does not deselect it.
  void IgnoreClick();

  // A listener is connected to the event's signal.
  bool IsEventBound(TRowEvent AEvent) const;
  // The build time of the last card-view rebuild, in milliseconds.
  double LastRebuildMs() const { return FLastRebuildMs; }

signals:
  void OnClick(TRowSender ASender);
  void OnDblClick(TRowSender ASender);
  void OnRemoveClick(TRowSender ASender);
  void OnParkClick(TRowSender ASender);
  void OnTelephoneClick(TRowSender ASender);
  void OnShowMarketplaceClick(TRowSender ASender);
  void OnProviderClick(TRowSender ASender, int AProvider);
  void OnMapsClick(TRowSender ASender);
  void OnRouteClick(TRowSender ASender);
  void OnTrailClick(TRowSender ASender);
  void OnActiveClick(TRowSender ASender);
  void OnEMailNotifyClick(TRowSender ASender);
  void OnAppNotifyClick(TRowSender ASender);
  void OnDirectCallClick(TRowSender ASender);
  void OnDownloadPicture(TRowSender ASender, const QString& AURL);
  void OnListChanged(TRowSender ASender);
  // "Drucken" in a card's menu; the sender is the card.
  void OnPrintClick(TRowSender ASender);
  // The row the last OnClick named has left the list and no row is selected
  // now: whoever shows that row's ad shows nothing any more. (When a row is
  // selected instead, OnClick names it.)
  void OnClickedRowGone(TRowSender ASender);
  // Declared for the panes to bind; the list never raises them.
  void OnCommentClick(TRowSender ASender);
  void OnPriceHistoryClick(TRowSender ASender);
  void OnAfterClick(TRowSender ASender);

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void FreeViews();
  // The row to select after a rebuild: the selected one, or the second
  // while there is no view.
  int ViewIndexToKeep() const;
  void BuildViews(TViewMode AMode, int AIndex);
  void ModelViewModeChanged(TViewMode AMode);
  void CreateCardView(int AIndex);
  void CreateTableView(int AIndex);
  void RebuildCardView();
  void ApplyListTheme();
  void DoRowEvent(TRowEvent AEvent, TKTVDataEntry* ARow, int AIndex, int AProvider);
  // Raises OnClick for ASender's row and remembers that row as the one the
  // panes follow.
  void RaiseClick(const TRowSender& ASender);
  // After rows left the list: when the followed row is gone, OnClick names
  // the selected row, or OnClickedRowGone says there is none.
  void FollowSelectionAfterRemoval();

  // The model of a list alone; null for a handed model.
  std::unique_ptr<TKTVDataListModel> FOwnModel;
  TKTVDataListModel* FModel;
  QStackedLayout* FStack;
  TKTVDataListView* FKTVView = nullptr;
  TKTVDataListView* FTableSubView = nullptr;
  QWidget* FTablePage = nullptr;
  TKTVDataListTable* FTableView = nullptr;
  QPointer<QWidget> FOwnerForm;
  const TBitmapContainer* FBitmapContainerList = nullptr;
  // The icons this list was given (SetBitmapContainer). It and
  // FBitmapContainerList are taken out of the model again when the list
  // goes: they are the window's and may go with it, the model stays.
  const TBitmapContainer* FGivenIcons = nullptr;
  bool FScrollFixed = false;
  bool FShowDate = false;
  quint32 FFillColor = 0xFFFFFFFF;
  quint32 FStrokeColor = 0xFF808080;
  double FLastRebuildMs = 0;
  // SetViewMode is setting the model's mode (it builds the views itself).
  bool FSettingViewMode = false;
  // The row the last OnClick named (only compared, never reached through:
  // it may be gone) and its ad's listing id.
  const TKTVDataEntry* FClickedRow = nullptr;
  QString FClickedID;
  // Rows left the model since the list last looked for that row.
  bool FRowsLeft = false;
};
