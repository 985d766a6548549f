#pragma once

// The rows of a list: the row model TKTVDataEntry, the list item that owns
// it, and the item list of a list model.
//
// A row model holds what its row shows: exactly one ad or one saved search,
// which it owns, or (the detail card under the table) an ad it only shows;
// the check entries of a vehicle card; display flags; the card the painter
// built (TCardLayout) and its own drawing state. The item list holds one
// item per row: index i of the list is row i of every view of the list.
//
// A row model points at its list model (DataList) and at the list's caption
// set; the list owns its items, so a row never outlives them. Main thread
// only.

#include "components/base/KTV.DataList.Card.h"
#include "components/base/KTV.DataList.Defs.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Searches.Base.h"
#include "core/KTV.ObjectList.h"
#include "components/base/defines_ktvcheck_fmx.h"

#include <QString>

#include <functional>
#include <memory>

class TKTVDataListLanguage;
class TKTVDataListModel;

// Where a list takes the tick its rows are stamped with (TKTVDataEntry::FAddTime):
// milliseconds on a monotonic clock, only differences mean something. The
// program hands in its clock's TickMs; tests a fake.
using TKTVTickSource = std::function<qint64()>;
// The machine's monotonic clock in milliseconds; any thread.
qint64 KTVSteadyTickMs();

class TKTVDataEntry {
public:
  // An empty row: no ad, no search, no check entries; FAddTime = AAddTime.
  explicit TKTVDataEntry(qint64 AAddTime = KTVSteadyTickMs());
  ~TKTVDataEntry();
  TKTVDataEntry(const TKTVDataEntry&) = delete;
  TKTVDataEntry& operator=(const TKTVDataEntry&) = delete;

  // --- What the row shows

  // The ad of a vehicle row; null for a search row.
  TDataEntry* CarsData() const { return FCarsData; }
  // The saved search of a search row; null for a vehicle row.
  TSearchEntry* SearchesData() const { return FSearchesData.get(); }
  // False for the row of the detail card, which shows an ad it does not own.
  bool OwnsCarsData() const { return FOwnedCarsData != nullptr; }

  // The row takes the ad over; a search or ad it held goes (freed if owned).
  void SetCarsData(std::unique_ptr<TDataEntry> AEntry);
  // The row shows AEntry without owning it (the detail card); the caller
  // must empty the row (ClearData) before AEntry goes.
  void ShowCarsData(TDataEntry* AEntry);
  // The row takes the search over; an ad it held goes (freed if owned).
  void SetSearchesData(std::unique_ptr<TSearchEntry> AEntry);
  // No ad, no search: owned ones are freed, a shown ad is forgotten.
  void ClearData();

  // --- Fields

  // The check entries of a vehicle card (InitCheckEntries).
  _TObjectlist<TCheckEntry>& CheckEntries() { return fCheckEntries; }
  const _TObjectlist<TCheckEntry>& CheckEntries() const { return fCheckEntries; }
  // The list's caption set; not owned.
  const TKTVDataListLanguage* Translation() const { return fTranslation; }
  void SetTranslation(const TKTVDataListLanguage* AValue) { fTranslation = AValue; }

  // The price changed: the price text is shown red.
  bool CostsChanged = false;
  // The ad was deleted at its marketplace: the card is shown grey.
  bool EntryDeleted = false;
  // Vehicle type of the list that built the row.
  TSearchEntryType DataType = sePKW;
  // Set once the row has been added to its list.
  bool bAfterInit = false;
  // The list's tick when the row model was made.
  qint64 FAddTime = 0;
  // The list model the row belongs to; null while it belongs to none.
  TKTVDataListModel* DataList = nullptr;
  // Free for the application; 0 at creation.
  int Tag = 0;
  // Texts for the canvas painter.
  QString fCheckData;
  QString fMainData;

  // --- The card

  // What the painter built for the row.
  TCardLayout Card;
  // Counts up whenever the card must be drawn again; a view keeps a picture
  // of the card only as long as the generation it drew is current.
  quint64 Generation() const { return FGeneration; }
  // The card must be drawn again (Generation + 1); the cached search text
  // is built anew. Does not tell the list: the update operations below do.
  void Redraw();
  // 1 while the card carries the selection mark, else 0.
  int SelectionMark = 0;
  // The card's texts in lower case (TCardLayout::SearchText), kept until
  // the next Redraw.
  const QString& SearchTextLower() const;
  // True when AText is empty or found in the card's texts, regardless of case.
  bool MatchesSearchText(const QString& AText) const;

  // --- Operations

  // Builds the check entries from the ad (replacing those present): in
  // dmCars for an ad of any of the eight vehicle classes, in dmParallel for
  // a car ad only, never in dmSearches and dmFlinkmarkt, never for a search
  // row. Each Text is a copy of its caption's current value.
  void InitCheckEntries(TDataMode ADataMode);

  // The four updates of a row that is already shown. All do nothing
  // without DataList; all but UpdatePhone also do nothing unless the list's
  // item list has an item for the ad's IntID. They change the card only
  // while the list shows ad cards (vmKTV); a card object they look for and
  // do not find is skipped. After a card change the row is drawn again
  // (Redraw) and the list reports the change of that row.

  // Draw the card again (a picture arrived).
  void UpdatePicture();
  // Header band and text colour for the deleted state, the price colour for
  // the changed price.
  void UpdateEntry();
  // "PhoneData" shows "Tel.: " and the number as ShownTelephone writes it
  // for the ad's marketplace ("49 (0)30 1234" -> "+49 30 1234").
  void UpdatePhone(const QString& APhone);
  // Stores APrice (German number, "." groups allowed; 0 when unreadable) as
  // the ad's RankedCosts, in any view mode; in vmKTV "PriceCheck" shows the
  // rating picture of the ad's ProfitResult (1, 2, 3; none otherwise).
  void UpdatePriceRanking(const QString& APrice);

  // The resource file names of the price ratings 1, 2 and 3; "" for any other.
  static QString PriceRatingPicture(int AProfitResult);

private:
  // DataList is set and its item list has an item for the ad's IntID.
  bool IsListed() const;
  // In a list that shows ad cards.
  bool ShowsCards() const;
  // Redraw, then the list reports the row as changed.
  void CardChanged();

  _TObjectlist<TCheckEntry> fCheckEntries;
  const TKTVDataListLanguage* fTranslation = nullptr;
  std::unique_ptr<TDataEntry> FOwnedCarsData;
  TDataEntry* FCarsData = nullptr;
  std::unique_ptr<TSearchEntry> FSearchesData;
  quint64 FGeneration = 0;
  mutable QString FSearchTextLower;
  mutable bool FSearchTextValid = false;
};

// One row of a list; owns its row model.
class TKTVDataListItem {
public:
  explicit TKTVDataListItem(std::unique_ptr<TKTVDataEntry> AObject) : FTagObject(std::move(AObject)) {}
  TKTVDataEntry* TagObject() const { return FTagObject.get(); }

private:
  std::unique_ptr<TKTVDataEntry> FTagObject;
};

// The items of one list model, in row order. Owns them. Only the list model
// adds, removes and reorders items (it tells its views around each change);
// everyone else reads, or deletes through DoDelete.
class TKTVDataListItems {
public:
  explicit TKTVDataListItems(TKTVDataListModel* AOwner) : FOwner(AOwner) {}
  TKTVDataListItems(const TKTVDataListItems&) = delete;
  TKTVDataListItems& operator=(const TKTVDataListItems&) = delete;

  TKTVDataListModel* Owner() const { return FOwner; }
  int Count() const { return FList.Count(); }
  // Throws EListError for an index outside 0..Count-1.
  TKTVDataListItem* Items(int AIndex) const { return FList.Items(AIndex); }
  TKTVDataListItem* operator[](int AIndex) const { return FList.Items(AIndex); }
  int IndexOf(const TKTVDataListItem* AItem) const { return FList.IndexOf(AItem); }
  // The index of the item whose row model is ARow; -1 when none.
  int IndexOfRow(const TKTVDataEntry* ARow) const;
  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

  // Deletes the row at AIndex through the list model's DoDeleteRow.
  void DoDelete(int AIndex);
  // The item whose ad has the listing id AID (exact text), searched from
  // the last item to the first (of two with the same id, the one nearer the
  // end); null when none. Search rows never match.
  TKTVDataListItem* ItemByID(const QString& AID) const;

private:
  friend class TKTVDataListModel;
  _TObjectlist<TKTVDataListItem> FList;
  TKTVDataListModel* FOwner;
};
