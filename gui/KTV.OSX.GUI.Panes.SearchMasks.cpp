/*
 * Runs the search filter tab: toolbar, type popup, row switches, and the creating, editing,
 * deleting and reloading of saved searches in one list per vehicle type. User actions resolve the
 * current list through the window context, change the database first and the list afterwards, then
 * signal the search threads which types to reload. A failed write leaves or restores the rows and
 * warns the user. Delete questions are answered later, so their handlers carry guarded pointers
 * and ids instead of rows. Widgets must exist before the lists are bound, because list signals
 * enable and disable the actions.
 */
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.Dialogs.h"

#include "core/CodeSiteLogging.h"
#include "gui/KTV.App.MaskFormAccess.h"
#include "masks/KTV.App.Messages.h"
#include "gui/KTV.App.PaneParts.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "gui/KTV.GUI.FormStand.h"
#include "components/KTV.GUI.PopupEntries.h"
#include "components/KTV.GUI.Popups.h"
#include "gui/KTV.OSX.GUI.Panes.ParallelSearch.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.VehicleTypes.h"
#include "components/ktvdatalist_fmx.h"
#include "components/ktvexpender.h"
#include "gui/uMain.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Ties one row switch to its card control, its field in the search and the database call that
// stores it, so SwitchClick handles them all with one body. The table below is read by position:
// its rows must stay in the order of the TMaskSwitch values.
struct TSwitchDesc {
  const char* CardID;  // the card's switch
  bool TSearchEntry::*Field;
  bool (TDBHandling::*Write)(TSearchEntryType, int, bool);
  const char* Column;  // for the log
};

// Indexed by TSearchMasksPane's switch kind.
constexpr TSwitchDesc SwitchDescs[] = {
    {"SearchEnable", &TSearchEntry::IsActive, &TDBHandling::SetSearchEntryStatus, "IsActive"},
    {"DirectcallEnable", &TSearchEntry::DoDirectCall, &TDBHandling::SetDirectCalLStatus, "DoDirectCall"},
    {"MailNotifyEnable", &TSearchEntry::DoEmailNotify, &TDBHandling::SetEMailNotifyStatus, "DoEMailNotify"},
    {"AppNotifyEnable", &TSearchEntry::DoAppNotify, &TDBHandling::SetAppNotifyStatus, "DoAppNotify"},
};

// The threads a change of one type concerns.
TStopMode ModeOf(TSearchEntryType AType) {
  // Cars have a mode to themselves and all other types share one. A changed van search therefore
  // signals smOther and leaves the car mode alone.
  return AType == sePKW ? smPKW : smOther;
}

}  // namespace

// The order matters: BuildWidgets creates the actions that updateActions dereferences, and
// BindLists connects the list signals that call it.
TSearchMasksPane::TSearchMasksPane(TMain& AMain) : FMain(AMain) {
  setObjectName(QStringLiteral("SearchMasksPane"));
  BuildWidgets();
  BindLists();
  // The action is the window's: the extras popup's first label runs it.
  if (auto* InAssetSearch = FMain.findChild<QAction*>(QStringLiteral("acMasksSearchInAssetSearch")))
    connect(InAssetSearch, &QAction::triggered, this, [this] { acMasksSearchInAssetSearchExecute(); });
  // Sets the first enabled state by hand, as a list that was already current has raised no signal
  // since BindLists connected it.
  updateActions();
}

// The actions and the type popup are children of the main window, so nothing is freed here. Qt
// drops the connections made with this object as context.
TSearchMasksPane::~TSearchMasksPane() = default;

QString TSearchMasksPane::SaveFailedText() {
  return QStringLiteral("Die Änderung konnte nicht gespeichert werden.");
}

// ---------------------------------------------------------------------------
// Building

void TSearchMasksPane::BuildWidgets() {
  // The window must have built tSearchMasks with a vertical box layout before this pane is
  // constructed, because both are used at once.
  QWidget* Pane = FMain.findChild<QWidget*>(QStringLiteral("tSearchMasks"));
  auto* Column = qobject_cast<QVBoxLayout*>(Pane->layout());

  // Parenting the action to the window lets findChild reach it there by name. The handler comes in
  // as a member pointer and is called on this pane, which is also the connection's context.
  const auto MakeAction = [this](const char* AName, const QString& AText, void (TSearchMasksPane::*AExecute)()) {
    auto* Action = new QAction(AText, &FMain);
    Action->setObjectName(QLatin1String(AName));
    connect(Action, &QAction::triggered, this, [this, AExecute] { (this->*AExecute)(); });
    return Action;
  };
  FNew = MakeAction("acMasksNew", QStringLiteral("Neu"), &TSearchMasksPane::acMasksNewExecute);
  FEdit = MakeAction("acMasksEdit", QStringLiteral("Bearbeiten"), &TSearchMasksPane::acMasksEditExecute);
  FDelete = MakeAction("acMasksDelete", QStringLiteral("Löschen"), &TSearchMasksPane::acMasksDeleteExecute);
  FDeleteAll = MakeAction("acMasksDeleteAll", QStringLiteral("Alle Löschen"), &TSearchMasksPane::acMasksDeleteAllExecute);
  FExtras = MakeAction("acMasksExtras", QStringLiteral("Extras"), &TSearchMasksPane::acMasksExtrasExecute);
  // Nothing to work on until a list is current.
  for (QAction* A : {FEdit, FDelete, FDeleteAll, FExtras}) A->setEnabled(false);

  QFrame* Top = PaneCaptionPanel(Pane, "pSearchMasksTop", "lblSearchMasksCaption", QStringLiteral("Suchfilter"));
  QHBoxLayout* BarRow = nullptr;
  QFrame* Bar = PaneToolbar(Pane, "tbMasks", BarRow);
  FNewButton = ActionTextButton(Bar, "tbMasksNew", QStringLiteral("Neu  "), FNew);
  BarRow->addWidget(FNewButton);
  BarRow->addWidget(ActionTextButton(Bar, "tbMasksEdit", QStringLiteral("Bearbeiten  "), FEdit));
  BarRow->addWidget(ActionTextButton(Bar, "tbMasksDelete", QStringLiteral("Löschen  "), FDelete));
  BarRow->addWidget(ActionTextButton(Bar, "tbMasksDeleteAll", QStringLiteral("Alle Löschen  "), FDeleteAll));
  // The stretch takes up the free width, so Extras sits at the far end, away from the buttons
  // before it.
  BarRow->addStretch(1);
  FExtrasButton = ActionTextButton(Bar, "tbMasksExtras", QStringLiteral("Extras  "), FExtras);
  BarRow->addWidget(FExtrasButton);

  // Inserting at 0 and 1 puts the caption and the toolbar above whatever the column already holds.
  Column->insertWidget(0, Top);
  Column->insertWidget(1, Bar);

  // The type popup: one label per vehicle type, its Tag the type index.
  FPopNew = new QFrame(&FMain, Qt::Popup);
  FPopNew->setObjectName(QStringLiteral("popMasksNew"));
  FPopNew->setFrameShape(QFrame::StyledPanel);
  auto* PopColumn = new QVBoxLayout(FPopNew);
  PopColumn->setContentsMargins(12, 8, 12, 8);
  PopColumn->setSpacing(6);
  for (const TVehicleTypeInfo& Info : VehicleTypeInfos) {
    // The popup says more than the type's short label for the vans.
    const QString Text =
        Info.Type == seTruckSmall ? QStringLiteral("Transporter bis 7.5t") : QString::fromUtf8(Info.Label);
    auto* Label = new QLabel(Text, FPopNew);
    Label->setObjectName(QStringLiteral("lblMasksNew") + QLatin1String(Info.Name));
    // MasksNewOnButtonClick casts this number back to the type and NewLabel searches by it, so it
    // has to be the enum value and not the label's position in the popup.
    Label->setProperty("Tag", int(Info.Type));
    Label->setCursor(Qt::PointingHandCursor);
    // The band of the current entry comes from the window's style sheet.
    Label->setStyleSheet(QStringLiteral("QLabel { padding: 2px 6px; }"));
    PopColumn->addWidget(Label);
  }
  // Worked as a menu: pointer and arrow keys move the current entry, a
  // click, Return or Enter open that type's New mask.
  new TPopupEntries(*FPopNew, [this](QLabel* ALabel) { MasksNewOnButtonClick(ALabel); });
}

void TSearchMasksPane::BindLists() {
  // Lists are looked up by the type's enum value here and by CurrentIndex elsewhere, so the two
  // numberings must agree. A type without a list is skipped and the other types are still bound.
  ForEachVehicleType([this](auto ATraits) {
    TKTVDataList* List = FMain.DataList(lgMasks, int(ATraits.Type));
    if (!List) return;
    connect(List, &TKTVDataList::OnActiveClick, this, &TSearchMasksPane::MasksActiveClick);
    connect(List, &TKTVDataList::OnDirectCallClick, this, &TSearchMasksPane::ParkingPlaceDirectCallClick);
    connect(List, &TKTVDataList::OnEMailNotifyClick, this, &TSearchMasksPane::ParkingPlaceEMailNotifyClick);
    connect(List, &TKTVDataList::OnAppNotifyClick, this, &TSearchMasksPane::ParkingPlaceAppNotifyClick);
    connect(List, &TKTVDataList::OnDblClick, this, &TSearchMasksPane::ParkingPlaceDblClick);
    // The actions follow the rows and the selection.
    connect(&List->Model(), &TKTVDataListModel::OnListChanged, this, [this] { updateActions(); });
    // Selection changes need their own connection, since Edit, Delete and Extras depend on the
    // selected row and not just on the row count.
    connect(&List->Model(), &TKTVDataListModel::ItemIndexChanged, this, [this] { updateActions(); });
  });
  if (TKTVExpander* Group = FMain.Expander(4))
    connect(Group, &TKTVExpander::OnExpandChange, this, &TSearchMasksPane::MasksOnExpand);
}

// Finds a type's label by its Tag among the popup's direct children; null when no label carries
// that number.
QLabel* TSearchMasksPane::NewLabel(int AIndex) const {
  for (QLabel* L : FPopNew->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (L->property("Tag").toInt() == AIndex) return L;
  return nullptr;
}

// Accepts a null popup, because the extras popup is looked up by name and may not be found.
// Without a button to stand at, the popup shows wherever Qt puts it.
void TSearchMasksPane::ShowPopupAt(QFrame* APopup, QToolButton* AButton) {
  if (!APopup) return;
  APopup->adjustSize();
  // The leading :: reaches the free function; inside the class the member of the same name would
  // hide it.
  if (AButton) ::ShowPopupAt(*APopup, *AButton);
  else APopup->show();
}

// ---------------------------------------------------------------------------
// The current list

int TSearchMasksPane::CurrentIndex() const {
  // The index is worked out anew at every call from the active list held by the window's list
  // models, so the pane has no copy that could go stale. Without a window context it is -1.
  const IWindowContext* Context = WindowContext();
  return Context ? Context->ListModels().MasksActiveListToIndex(Context->ListModels().MasksActiveList()) : -1;
}

// Null either when no list is current or when the window has no list for the index, so callers
// need to test only the pointer. A list that is not null also means that CurrentIndex is valid.
TKTVDataList* TSearchMasksPane::CurrentList() const {
  const int Index = CurrentIndex();
  return Index < 0 ? nullptr : FMain.DataList(lgMasks, Index);
}

void TSearchMasksPane::updateActions() {
  const TKTVDataList* List = CurrentList();
  // New needs no list, so it is enabled before the early return. With no current list the other
  // actions keep the state they had, which is disabled after BuildWidgets.
  FNew->setEnabled(true);
  if (!List) return;
  const bool Selected = List->ItemIndex() != -1;
  FEdit->setEnabled(Selected);
  FDelete->setEnabled(Selected);
  FDeleteAll->setEnabled(List->RowCount() > 0);
  // Extras is for cars only: with the car list current and a row selected it is enabled, and with
  // any other type it stays disabled even when a row is selected.
  FExtras->setEnabled(CurrentIndex() == int(sePKW) && Selected);
}

// ---------------------------------------------------------------------------
// Signals and warnings

void TSearchMasksPane::Signal(TStopMode AMode) {
  // Callers come here after the database work, since the updater is to read what was stored.
  // Without a context or an updater the call does nothing.
  IWindowContext* Context = WindowContext();
  ISearchEntriesUpdater* Updater = Context ? Context->SearchEntriesUpdater() : nullptr;
  if (!Updater) return;
  // The database holds the change already; a reload that fails is reported
  // and the threads take the searches at the next change.
  WindowContext()->RunGuarded([&] { Updater->UpdateSearchEntries(AMode); });
}

void TSearchMasksPane::Warn() {
  if (IDialogs* Dialogs = WindowContext() ? WindowContext()->Dialogs() : nullptr) Dialogs->Warn(SaveFailedText());
}

// ---------------------------------------------------------------------------
// Row switches

void TSearchMasksPane::MasksActiveClick(const TRowSender& ASender) {
  // The four switch handlers differ only in the kind they pass on, which picks the row of
  // SwitchDescs.
  SwitchClick(ASender, msActive);
}

void TSearchMasksPane::ParkingPlaceDirectCallClick(const TRowSender& ASender) {
  SwitchClick(ASender, msDirectCall);
}

void TSearchMasksPane::ParkingPlaceEMailNotifyClick(const TRowSender& ASender) {
  SwitchClick(ASender, msEMailNotify);
}

void TSearchMasksPane::ParkingPlaceAppNotifyClick(const TRowSender& ASender) {
  SwitchClick(ASender, msAppNotify);
}

void TSearchMasksPane::SwitchClick(const TRowSender& ASender, TMaskSwitch ASwitch) {
  AssertMainThread();
  // Only events from a row model that carry a row are handled; others are dropped without a
  // warning.
  if (ASender.Kind != rskRowModel || !ASender.Row) return;
  TSearchEntry* Search = ASender.Row->SearchesData();
  const int Index = CurrentIndex();
  if (!Search || Index < 0) return;
  const TSwitchDesc& D = SwitchDescs[ASwitch];
  // The list put the new state into the search before it raised the event.
  const bool Value = Search->*D.Field;
  // The type of the current list, whatever list the row came from.
  const TSearchEntryType Type = SearchableEntryTypes[Index];
  TDBHandling* DB = WindowContext()->DBHandling();
  // Example: a click turns IsActive from false to true, so Value is true and is written. If the
  // write fails, or there is no database, the code below sets the field back to !Value, which is
  // false.
  if (DB && (DB->*D.Write)(Type, int(Search->ID), Value)) {
    Signal(ModeOf(Type));
    return;
  }
  CodeSite.SendError(QStringLiteral("Search masks: %1 of search %2 (type %3) not written")
                         .arg(QLatin1String(D.Column))
                         .arg(Search->ID)
                         .arg(int(Type)));
  // The row shows what the database holds again.
  Search->*D.Field = !Value;
  TKTVDataEntry* Row = ASender.Row;
  // The card's switch keeps a checked state of its own, so resetting the search's field alone
  // would leave the old picture. The row is then redrawn, its list told of the change and the
  // sender's list repainted.
  if (TCardObject* Switch = Row->Card.FindByID(QLatin1String(D.CardID))) Switch->Checked = !Value;
  Row->Redraw();
  if (Row->DataList) Row->DataList->RowChanged(Row);
  if (ASender.List) ASender.List->Repaint();
  Warn();
}

// ---------------------------------------------------------------------------
// New, edit

void TSearchMasksPane::acMasksNewExecute() {
  WindowContext()->BrowserToBlank(false);
  ShowPopupAt(FPopNew, FNewButton);
}

void TSearchMasksPane::MasksNewOnButtonClick(QObject* ASender) {
  auto* Label = qobject_cast<QLabel*>(ASender);
  if (!Label) return;
  // The Tag set in BuildWidgets is the enum value itself, so the cast needs no lookup table.
  const auto Type = TSearchEntryType(Label->property("Tag").toInt());
  // The popup is gone before the sheet shows.
  FPopNew->hide();
  // A type for which no form class is returned opens nothing, and sheets that are already open
  // stay open.
  if (const char* Class = TMaskFormAccess::NewMaskClass(Type)) {
    // Every open sheet closes first, a mask of the same type included (its
    // input is lost), so the chosen type always opens a fresh form.
    FMain.CloseAllSheets();
    FMain.ShowSheet(Class, std::monostate(), nullptr, [](QWidget* AForm) { TMaskFormAccess::DoInit(AForm); });
  }
}

void TSearchMasksPane::acMasksEditExecute() {
  WindowContext()->BrowserToBlank(false);
  const int Index = CurrentIndex();
  TKTVDataList* List = CurrentList();
  // Past this check Index is valid too, because CurrentList returns null for a negative one. That
  // makes the SearchableEntryTypes access below sound.
  if (!List || List->ItemIndex() == -1) return;
  TSearchEntry* Search = List->SelectedItem() ? List->SelectedItem()->SearchesData() : nullptr;
  const TSearchEntryType Type = SearchableEntryTypes[Index];
  VisitVehicleType(Type, [&](auto ATraits) {
    using TSearch = typename decltype(ATraits)::TSearch;
    // The form edits a copy; the row keeps its search until the form has
    // saved and the list is read again. The copy goes with this handler.
    auto Copy = std::make_unique<TSearch>();
    // A row without a search still opens the form, with a newly constructed copy.
    if (Search) Copy->Assign(Search);
    // As for New: the search opens in a fresh form.
    FMain.CloseAllSheets();
    // The callback captures Copy by reference, so it has to run before ShowSheet returns; the copy
    // is destroyed when this visitor ends.
    FMain.ShowSheet(TMaskFormAccess::EditMaskClass(Type), std::monostate(), nullptr, [&](QWidget* AForm) {
      TMaskFormAccess::AssignEntry(AForm, *Copy);
      TMaskFormAccess::DoInit(AForm);
    });
  });
}

void TSearchMasksPane::ParkingPlaceDblClick(const TRowSender& /*ASender*/) {
  // The sender is ignored: editing works on the selected row of the current list, exactly as the
  // toolbar button does.
  acMasksEditExecute();
}

void TSearchMasksPane::acMasksExtrasExecute() {
  WindowContext()->BrowserToBlank(false);
  ShowPopupAt(FMain.findChild<QFrame*>(QStringLiteral("popSearchMasksExtras")), FExtrasButton);
}

void TSearchMasksPane::acMasksSearchInAssetSearchExecute() {
  // Takes the car list directly, whichever list is current. With no list, no selected row or a
  // search of another class, nothing happens.
  const TKTVDataList* Cars = FMain.DataList(lgMasks, int(sePKW));
  const TKTVDataEntry* Row = Cars ? Cars->SelectedItem() : nullptr;
  if (const auto* Search = Row ? dynamic_cast<const TKFZSearchEntry*>(Row->SearchesData()) : nullptr)
    FMain.ParallelSearchPane().SearchInAssetSearch(*Search);
}

// ---------------------------------------------------------------------------
// Delete, delete all

bool TSearchMasksPane::RemoveSearch(const TSearchEntry& ASearch) {
  // Returns true only when a delete was carried out and reported success. A missing database and a
  // search that matches none of the classes both give false, which callers treat as a failed
  // delete.
  TDBHandling* DB = WindowContext()->DBHandling();
  if (!DB) return false;
  bool Found = false;
  bool Removed = false;
  // The remove of the search's own class, tested in vehicle-type order.
  ForEachVehicleType([&](auto ATraits) {
    using TSearch = typename decltype(ATraits)::TSearch;
    // A return inside the visitor ends only that type's turn, so Found makes the remaining turns
    // do nothing and at most one remove runs.
    if (Found) return;
    if (const auto* Typed = dynamic_cast<const TSearch*>(&ASearch)) {
      Found = true;
      Removed = DB->RemoveSearchEntry(*Typed);
    }
  });
  return Removed;
}

int TSearchMasksPane::RowOfSearch(const TKTVDataList* AList, TSearchEntryType AType, int AID, int AHint) {
  const TKTVDataListItems& Items = AList->Items();
  const auto Matches = [&](int AIndex) {
    // Id and type must both match, so a search of another type with the same id is not taken for
    // it.
    const TSearchEntry* S = Items[AIndex]->TagObject()->SearchesData();
    return S && S->ID == AID && S->SearchEntryType() == AType;
  };
  // The hint is the row at the time of the question and is tried first, but it must still match.
  // If the search moved from row 3 to row 5 meanwhile, row 3 fails the test and the scan returns
  // 5.
  if (AHint >= 0 && AHint < Items.Count() && Matches(AHint)) return AHint;
  for (int I = 0; I < Items.Count(); ++I)
    if (Matches(I)) return I;
  return -1;
}

void TSearchMasksPane::acMasksDeleteExecute() {
  TKTVDataList* List = CurrentList();
  if (!List || List->ItemIndex() == -1) return;
  const TKTVDataEntry* Row = List->SelectedItem();
  const TSearchEntry* Search = Row ? Row->SearchesData() : nullptr;
  IDialogs* Dialogs = WindowContext()->Dialogs();
  if (!Search || !Dialogs) return;
  // The answer comes later: it acts on the search asked about, found again
  // by its id, not on whatever is selected then.
  const QPointer<TKTVDataList> Target(List);
  // Type, id and row are copied out now, because the Search pointer may be gone by the time the
  // user answers.
  const TSearchEntryType Type = Search->SearchEntryType();
  const int ID = int(Search->ID);
  const int Hint = List->ItemIndex();
  QPointer<TSearchMasksPane> Self(this);
  Dialogs->Confirm(WindowContext()->GetMSG(KTVMsg::DeleteSearch), [Self, Target, Type, ID, Hint] {
    if (Self) Self->DeleteConfirmed(Target, Type, ID, Hint);
  });
}

void TSearchMasksPane::DeleteConfirmed(const QPointer<TKTVDataList>& AList, TSearchEntryType AType, int AID, int AHint) {
  // The list may have been destroyed, or the search removed, while the question was open. In both
  // cases nothing is left to do and no warning appears.
  if (!AList) return;
  const int Index = RowOfSearch(AList, AType, AID, AHint);
  if (Index < 0) return;
  const TSearchEntry& Search = *AList->Items()[Index]->TagObject()->SearchesData();
  if (!RemoveSearch(Search)) {
    CodeSite.SendError(QStringLiteral("Search masks: search %1 (type %2) not deleted").arg(AID).arg(int(AType)));
    Warn();
    return;
  }
  // The row goes only after the database delete succeeded, so a failure leaves it visible. Search
  // refers into this row and must not be used from here on.
  AList->DoDeleteRow(Index);
  Signal(ModeOf(AType));
}

void TSearchMasksPane::acMasksDeleteAllExecute() {
  TKTVDataList* List = CurrentList();
  IDialogs* Dialogs = WindowContext()->Dialogs();
  if (!List || !Dialogs) return;
  // No ids are kept here: a yes deletes whatever the list holds when the answer arrives, provided
  // that list still exists.
  const QPointer<TKTVDataList> Target(List);
  QPointer<TSearchMasksPane> Self(this);
  Dialogs->Confirm(WindowContext()->GetMSG(KTVMsg::DeleteAllSearches), [Self, Target] {
    if (Self) Self->DeleteAllConfirmed(Target);
  });
}

void TSearchMasksPane::DeleteAllConfirmed(const QPointer<TKTVDataList>& AList) {
  if (!AList) return;
  TDBHandling* Handling = WindowContext()->DBHandling();
  TLiteDB* DB = Handling && Handling->Connected() ? Handling->DB.get() : nullptr;
  // All or nothing: one search left behind in the database would keep
  // matching while the list shows none.
  bool Ok = DB && DB->Exec(QStringLiteral("BEGIN IMMEDIATE")) >= 0;
  if (Ok) {
    const TKTVDataListItems& Items = AList->Items();
    // Ok is part of the loop condition, so the first failed remove ends the loop and no COMMIT is
    // tried. Rows without a search are passed over.
    for (int I = Items.Count() - 1; I >= 0 && Ok; --I)
      if (const TSearchEntry* Search = Items[I]->TagObject()->SearchesData()) Ok = RemoveSearch(*Search);
    if (Ok) Ok = DB->Exec(QStringLiteral("COMMIT")) >= 0;
    // Reached after a failed remove and after a failed COMMIT alike. When BEGIN itself failed
    // there is no transaction to undo, and this block is skipped.
    if (!Ok) DB->Exec(QStringLiteral("ROLLBACK"));
  }
  if (!Ok) {
    CodeSite.SendError(QStringLiteral("Search masks: delete all not written: %1").arg(DB ? DB->LastError() : QString()));
    Warn();
    return;
  }
  // The rows are cleared only after the commit; until then a failure returns with the list
  // unchanged.
  AList->BeginUpdate();
  AList->ClearAll();
  AList->EndUpdate();
  Signal(smAll);
}

// ---------------------------------------------------------------------------
// Reload, menu group

void TSearchMasksPane::DoReloadMasks(int AReloadType) {
  AssertMainThread();
  // -1 stands for the current list and any other value is taken as a type index. The range check
  // below catches wrong values and the case that no list is current.
  const int Index = AReloadType == -1 ? CurrentIndex() : AReloadType;
  TKTVDataList* List = Index >= 0 && Index < SearchableEntryTypeCount ? FMain.DataList(lgMasks, Index) : nullptr;
  if (!List) {
    // Without a list to refill, the threads behind smOther are still told to reload.
    Signal(smOther);
    return;
  }
  const TSearchEntryType Type = SearchableEntryTypes[Index];
  TDBHandling* DB = WindowContext()->DBHandling();
  VisitVehicleType(Type, [&](auto ATraits) {
    // The list type comes from the vehicle type's traits, so each type is read through its own
    // GetSearchEntries overload. Reading into a local list first means the shown rows are cleared
    // only after a successful read.
    typename decltype(ATraits)::TSearchList Read;
    // A list that cannot be read stays as it is.
    if (!DB || !DB->GetSearchEntries(Read, false)) {
      CodeSite.SendError(QStringLiteral("Search masks: searches of type %1 not read").arg(int(Type)));
      // This leaves only the visitor; the Signal after it is still sent.
      return;
    }
    List->ClearAll();
    List->BeginUpdate();
    // AddSearchEntry appends: the list shows the database's order reversed.
    for (int I = Read.Count() - 1; I >= 0; --I) List->AddSearchEntry(std::unique_ptr<TSearchEntry>(Read.Extract(I)));
    List->EndUpdate();
  });
  Signal(ModeOf(Type));
}

void TSearchMasksPane::MasksOnExpand(TKTVExpander* ASender) {
  IWindowContext* Context = WindowContext();
  // When the group is first opened without a current list, the car list becomes current, so there
  // is a list to show.
  if (CurrentIndex() < 0) {
    if (TKTVDataList* Cars = FMain.DataList(lgMasks, int(sePKW))) Context->ListModels().SetMasksActiveList(&Cars->Model());
  }
  // Read again because the step above may just have set it. It is still negative if there is no
  // car list, and then no mask button is triggered.
  const int Index = CurrentIndex();
  if (Index >= 0) FMain.SearchMasksOnButtonClick(FMain.MaskButton(Index));
  if (ASender) FMain.MenuOnResize(ASender);
}
