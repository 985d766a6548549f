#pragma once

// TVehicleRowActions: what the panes do with the selected ad of a list (the
// vehicles, parking, parallel-search, price-ranking and top-offers panes
// call them with their current list): show its place, the route to it or a
// rail connection to its city, value it, prepare its purchase confirmation,
// open it, print it; for one row, call its seller and fetch its picture;
// and park or delete one ad or a whole list.
//
// Every single-ad action does nothing without a list or without a selected
// row with an ad. The ads belong to their lists: a sheet gets a copy, and
// work off the main thread gets a copy made here, or only the row's list
// and listing id.
//
// Parking and deleting move ads between a vehicle list, the parking list of
// its type, the main database and the picture cache, and leave the four
// agreeing: a batch (park all, delete all) is one transaction of the main
// database, and a write the database refuses undoes the whole batch in the
// lists and the cache as well. They block the main thread for their run.
//
// Main thread only.

#include "app/KTV.App.ListInstances.h"

#include <QList>
#include <QString>

#include <functional>

#include <memory>

class TDataEntry;
class TKTVDataEntry;
class TKTVDataList;
class TKTVDataListModel;
class TMain;
struct TRowSender;

class TVehicleRowActions {
public:
  explicit TVehicleRowActions(TMain& AMain);

  // The map place, the route from the dealer, the rail connection from the
  // dealer's city: the main browser is parked first (blank page), then the
  // sheet opens with the ad's data.
  void ShowPosition(TKTVDataList* AList);
  void ShowRoute(TKTVDataList* AList);
  void ShowRailInfo(TKTVDataList* AList);
  // The valuation of the selected car of the pane's car list (the first
  // list of AGroup), whichever vehicle type the pane shows: only cars are
  // valued.
  void ShowValuation(TListGroup AGroup);
  // The purchase confirmation of a copy of the ad.
  void ShowConfirmation(TKTVDataList* AList);
  // The ad's page with the desktop's browser, counted for its marketplace;
  // the list then ignores its next click.
  void Open(TKTVDataList* AList);
  // The marketplace's print view of the ad with the desktop's browser.
  void Print(TKTVDataList* AList);
  // The same for the ad of ARow (a card's own "Drucken"); nothing for a row
  // without an ad.
  static void PrintRow(TKTVDataEntry* ARow);

  // The telephone choice for the ad of ARow: with a number the call is
  // placed (TAlerts::MakeCarCall); without one the marketplace page is read
  // again off the main thread, on a copy of the ad: mobile.de as a direct
  // call, AutoScout24 and (car ads only) WebMobil24 without the direct-call
  // question; the numbers come back through the data module and place the
  // call. Any other marketplace, or a row without an ad: nothing.
  static void CallSeller(TKTVDataEntry* ARow);
  // The row a list's row event names, where it is now (TKTVDataList::
  // IndexOfSender): null when it has left the list, or for none.
  static TKTVDataEntry* RowOf(const TRowSender& ASender);
  // The picture at AURL for ARow: a task of the data module's background
  // pool fetches it and the main thread puts it into the row with the ad's
  // listing id in the row's own list (or drops it when the row has gone);
  // a parked ad's picture also goes into the file cache. Nothing without a
  // row, an ad, a list or a URL.
  static void DownloadPicture(TKTVDataEntry* ARow, const QString& AURL, bool AIsDark);

  // Lists longer than these get the wait sheet while they are parked or
  // deleted as a whole.
  static constexpr int ParkAllWaitSheetAbove = 20;
  static constexpr int DeleteAllWaitSheetAbove = 30;

  // What a park of one ad came to.
  enum class TParkResult { Parked, AlreadyParked, Failed };

  // Parks AAd (an ad of one of the eight types) in AParkingList, the parking
  // list of its type, once: a vehicle whose listing id AParkingList lists or
  // its type's table holds as parked is not parked again (nothing written,
  // cached or listed; AlreadyParked, and the dealer is told with
  // AlreadyParkedText). Otherwise the whole ad is written into its type's
  // table (the row of its ID when that row holds its listing id, else a new
  // one) and flagged as parked, its
  // picture goes into the file cache under IntID + ".dat", a copy with
  // IsParked set and the row id goes to the top of AParkingList (in table
  // view to its sorted place), and its picture URL is fetched for that
  // copy (as the parking lists fetch pictures: never the dark one). AAd
  // itself is not changed. One transaction (a savepoint inside one that is open): when
  // a write fails nothing is stored, cached or listed, and the answer is
  // Failed (the caller warns). No parking limit.
  TParkResult ParkAd(const TDataEntry& AAd, TKTVDataListModel& AParkingList);
  // The selected row of AList through ParkAd into AParkingList: parked, the
  // row leaves AList and the count label follows (TMain::CarsListChange);
  // already parked, the row stays (ParkAd told the dealer); refused, the
  // warning ParkFailedText and the row stays.
  void ParkEntry(TKTVDataList* AList, TKTVDataListModel* AParkingList);
  // The same for row AIndex of AList, selected or not (a card's own park
  // button): its ad is parked, and that row (found again afterwards) leaves
  // AList. Nothing for an index that is no row with an ad.
  void ParkRow(TKTVDataList& AList, int AIndex, TKTVDataListModel* AParkingList);
  // Asks AConfirmText (Yes/No); on Yes every row of AList as the answer
  // finds it, unless the parked vehicles of all parking lists and these
  // rows reach the setting MaxCarsParking (ATooManyText as a warning): from
  // the last row to the first through ParkAd, so that AParkingList begins
  // with them in AList's order, then AList is emptied. One transaction: a
  // refused write or commit leaves both lists, the database and the cache
  // as they were, with the warning ParkAllFailedText.
  void ParkAllEntries(const QString& AConfirmText, const QString& ATooManyText, TKTVDataList* AList,
                      TKTVDataListModel* AParkingList);
  // Park all without the question, for any source of ads: AAds in their
  // source's order (a null entry fails the run). Ads that are parked
  // already, or come twice, are parked once and count once against the
  // limit; when there were such ads the dealer is told
  // (SomeAlreadyParkedText) once the run is stored. The limit as above
  // (ATooManyText), the wait sheet above ParkAllWaitSheetAbove rows, the ads
  // from the last to the first through ParkAd's steps, all in one
  // transaction; AEmptySource runs once the run is stored, inside the
  // update brackets of AList (may be null: a source that is no list) and
  // AParkingList. True when stored; refused, nothing changed and the
  // warning ParkAllFailedText.
  bool ParkAds(const QList<const TDataEntry*>& AAds, TKTVDataListModel& AParkingList, const QString& ATooManyText,
               TKTVDataList* AList, const std::function<void()>& AEmptySource);
  // The selected row of AList: its database row (by the ad's ID, in AList's
  // type's table) is marked deleted and unparked with its picture emptied,
  // then the row goes; with ARemovePicture its cached picture as well. A
  // refused write keeps the row, with the warning DeleteFailedText
  // (RemoveRow).
  void DeleteEntry(TKTVDataList* AList, bool ARemovePicture);
  // Asks AConfirmText (Yes/No); on Yes every row of AList as the answer
  // finds it is marked in the database as DeleteEntry marks one, except car
  // rows of a list that is no parking list (its object name does not
  // contain "Parking"): those stay in the database as they are. With
  // ARemovePictures their cached pictures go after the commit; then AList
  // is emptied. One transaction: a write refused for a row that exists (a
  // row the age clean-up removed is passed over) or a refused commit leaves
  // the list, the database and the cache as they were, with the warning
  // DeleteAllFailedText.
  void DeleteAllEntries(const QString& AConfirmText, TKTVDataList* AList, bool ARemovePictures);
  // Row AIndex of AList: its database row (by the ad's ID, in AList's
  // type's table) is marked deleted and unparked with its picture emptied,
  // then the row goes; with ARemovePicture its cached picture as well. A
  // write the database refuses (for a row it holds) removes nothing: false,
  // with the warning DeleteFailedText.
  bool RemoveRow(TKTVDataList& AList, int AIndex, bool ARemovePicture);
  // Asks AConfirmText (Yes/No); on Yes the rows of AList whose ads are no
  // longer available (IsDeleted) are marked in the database as DeleteEntry
  // marks one, unparked, and removed from the list (from the last to the
  // first); their cached pictures stay. One transaction: a refused write or
  // commit leaves the list and the database as they were, with the warning
  // DeleteAllFailedText.
  void DeleteGoneEntries(const QString& AConfirmText, TKTVDataList* AList);

  static QString ParkFailedText();
  static QString AlreadyParkedText();
  static QString SomeAlreadyParkedText();
  // The cache file of AAd's picture (IntID + ".dat"); "" for a listing id
  // that names no file (empty, or with a folder in it, which the cache
  // would file under its last part: another vehicle's picture).
  static QString CacheFileName(const TDataEntry& AAd);
  static QString ParkAllFailedText();
  static QString DeleteAllFailedText();
  static QString DeleteFailedText();

private:
  struct TParkRun;

  // The ad of AList's selected row; null without a list, a selection or an ad.
  static TDataEntry* SelectedAd(const TKTVDataList* AList);
  // ParkAd's steps inside the caller's transaction, recorded in ARun; an
  // ad that is parked already is counted there and passed over. False when
  // a read or write failed.
  bool ParkInto(const TDataEntry& AAd, TKTVDataListModel& AParkingList, TParkRun& ARun);
  // After a rollback: the rows and the cache files ARun added go again.
  void UndoPark(const TParkRun& ARun, TKTVDataListModel& AParkingList);
  // After the commit: the picture downloads of ARun's parked ads.
  void StartParkedDownloads(const TParkRun& ARun, TKTVDataListModel& AParkingList);
  void ParkAllNow(TKTVDataList& AList, TKTVDataListModel& AParkingList, const QString& ATooManyText);
  void DeleteAllNow(TKTVDataList& AList, bool ARemovePictures);
  void DeleteGoneNow(TKTVDataList& AList);

  TMain& FMain;
};
