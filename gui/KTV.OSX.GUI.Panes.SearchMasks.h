#pragma once

// TSearchMasksPane: the search-filter pane of the main window (tab
// tSearchMasks). It shows the dealer's saved searches in one list per vehicle
// type (the current one is the data module's MasksActiveList) and carries out
// what he does with them: a new search and an edit through the mask forms
// (TMaskFormAccess), delete, delete all, and the four switches of a row
// (active, direct call, e-mail, push).
//
// Every change is written to the main database at once and only then shown
// and signalled to the result stream (TDMMain::SearchEntriesUpdater): a car
// search flags the car thread (smPKW), any other type the seven others
// (smOther), delete all every thread (smAll). A write the database refuses
// changes nothing: the row stays, a switch shows its old state again, the
// dealer gets a warning and the threads keep what they have, so a search he
// believes gone or silenced never goes on matching, dialling or mailing
// behind his back.
//
// The handlers act on the current search list whatever list their event
// came from. Questions go through IDialogs; their work runs in the answer's
// callback, on the list and search that were asked about.
//
// Main thread only. Owned by TMain, made after its lists.

#include "engine/KTV.Data.Handling.h"
#include "core/KTV.Defines.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QFrame;
class QLabel;
class QToolButton;
class QWidget;
class TKTVDataList;
class TKTVDataEntry;
class TKTVExpander;
class TMain;
class TSearchEntry;
struct TRowSender;

class TSearchMasksPane final : public QObject {
  Q_OBJECT

public:
  // Builds the caption, the toolbar and the type popup into the window's
  // tSearchMasks pane and binds the eight search lists and the menu group.
  explicit TSearchMasksPane(TMain& AMain);
  ~TSearchMasksPane() override;

  // The warning after a change the database did not take.
  static QString SaveFailedText();

  // ---- the lists' events
  void MasksActiveClick(const TRowSender& ASender);
  void ParkingPlaceDirectCallClick(const TRowSender& ASender);
  void ParkingPlaceEMailNotifyClick(const TRowSender& ASender);
  void ParkingPlaceAppNotifyClick(const TRowSender& ASender);
  // Runs the edit (acMasksEditExecute).
  void ParkingPlaceDblClick(const TRowSender& ASender);

  // ---- the popup of "Neu" and the menu group
  // ASender: one of popMasksNew's labels (its Tag is the vehicle type);
  // anything else does nothing. Closes every sheet, an open mask of the
  // same type included, and opens a fresh New form; the Edit action alike.
  void MasksNewOnButtonClick(QObject* ASender);
  void MasksOnExpand(TKTVExpander* ASender);

  // ---- actions
  void acMasksNewExecute();
  void acMasksEditExecute();
  void acMasksDeleteExecute();
  void acMasksDeleteAllExecute();
  void acMasksExtrasExecute();
  // The selected search of the car list run in the parallel search
  // (TParallelSearchPane::SearchInAssetSearch); nothing without one.
  void acMasksSearchInAssetSearchExecute();
  // The actions' enabling for the current search list; without one they
  // keep their state.
  void updateActions();

  // Refills the list of type index AReloadType (-1: the current list's) from
  // the database, the last search read first, and signals the stream. An
  // index that is none of the eight touches no list and signals smOther.
  void DoReloadMasks(int AReloadType);

  QAction* acMasksNew() const { return FNew; }
  QAction* acMasksEdit() const { return FEdit; }
  QAction* acMasksDelete() const { return FDelete; }
  QAction* acMasksDeleteAll() const { return FDeleteAll; }
  QAction* acMasksExtras() const { return FExtras; }
  QFrame* popMasksNew() const { return FPopNew; }
  // The popup's label of type index AIndex (0..7).
  QLabel* NewLabel(int AIndex) const;

private:
  // What each row switch writes: the card's switch, the search's field, the
  // database's setter.
  enum TMaskSwitch { msActive, msDirectCall, msEMailNotify, msAppNotify };
  void SwitchClick(const TRowSender& ASender, TMaskSwitch ASwitch);

  void BuildWidgets();
  void BindLists();
  int CurrentIndex() const;
  TKTVDataList* CurrentList() const;
  // The row of AList whose search is of AType with AID; -1 when it has gone.
  static int RowOfSearch(const TKTVDataList* AList, TSearchEntryType AType, int AID, int AHint);
  // Removes ASearch's row from the database with the remove of its class;
  // false when the database did not delete it.
  static bool RemoveSearch(const TSearchEntry& ASearch);
  void DeleteConfirmed(const QPointer<TKTVDataList>& AList, TSearchEntryType AType, int AID, int AHint);
  void DeleteAllConfirmed(const QPointer<TKTVDataList>& AList);
  void Signal(TStopMode AMode);
  void Warn();
  void ShowPopupAt(QFrame* APopup, QToolButton* AButton);

  TMain& FMain;
  QAction* FNew = nullptr;
  QAction* FEdit = nullptr;
  QAction* FDelete = nullptr;
  QAction* FDeleteAll = nullptr;
  QAction* FExtras = nullptr;
  QFrame* FPopNew = nullptr;
  QToolButton* FNewButton = nullptr;
  QToolButton* FExtrasButton = nullptr;
};
