/*
 * Keeps visited addresses in two separate maps, one per direction, each from a key to a list in
 * order of insertion. Reading back leaves the entry in place, while reading forward takes it off
 * its list. Nothing here moves an address from one direction to the other, so the caller has to
 * add it there.
 */
#include "app/KTV.Browser.History.h"

TKTVBrowserHistoryEntry::TKTVBrowserHistoryEntry(const IClock& AClock)
    : Url(QStringLiteral("about:blank")), Date(AClock.Now()) {}

TKTVBrowserHistoryEntry::TKTVBrowserHistoryEntry(const QString& AUrl, TDateTime ADate, const IClock& AClock)
    : Url(AUrl), Date(ADate == 0 ? AClock.Now() : ADate) {}

TKTVBrowserHistory::TKTVBrowserHistory(const IClock& AClock) : FClock(AClock) {
  // This only prepares room for ten keys; it is no limit, the maps still grow.
  FItemsPrevious.reserve(10);
  FItemsNext.reserve(10);
}

bool TKTVBrowserHistory::AddHistoryItem(TKTVBrowserHistoryType AType, const QString& AKey, const QString& AUrl) {
  TMap& Map = Items(AType);
  auto It = Map.find(AKey);
  if (It == Map.end()) {
    Map[AKey].Add(new TKTVBrowserHistoryEntry(AUrl, 0, FClock));
    return false;
  }
  TKTVBrowserHistoryList& List = It->second;
  // The check runs before the append: with 9 entries, 9 > 8 drops five, and the new one makes 5.
  if (List.Count() > MaxEntries)
    for (int I = 0; I < DropOnOverflow; ++I) List.Delete(0);
  List.Add(new TKTVBrowserHistoryEntry(AUrl, 0, FClock));
  return true;
}

bool TKTVBrowserHistory::ClearHistoryItems(TKTVBrowserHistoryType AType, const QString& AKey) {
  Items(AType).erase(AKey);
  return false;
}

const TKTVBrowserHistoryList* TKTVBrowserHistory::GetHistoryItems(TKTVBrowserHistoryType AType,
                                                                  const QString& AKey) const {
  const TMap& Map = Items(AType);
  const auto It = Map.find(AKey);
  return It == Map.end() ? nullptr : &It->second;
}

bool TKTVBrowserHistory::CanGoPrev(const QString& AKey) const { return FItemsPrevious.count(AKey) != 0; }

bool TKTVBrowserHistory::CanGoNext(const QString& AKey) const { return FItemsNext.count(AKey) != 0; }

QString TKTVBrowserHistory::GetGoPrev(const QString& AKey) const {
  const TKTVBrowserHistoryList* List = GetHistoryItems(phtPrevious, AKey);
  if (List == nullptr || List->Count() == 0) return QString();
  return List->Last()->Url;
}

QString TKTVBrowserHistory::GetGoNext(const QString& AKey) {
  const auto It = FItemsNext.find(AKey);
  if (It == FItemsNext.end() || It->second.Count() == 0) return QString();
  TKTVBrowserHistoryList& List = It->second;
  const QString Url = List.Last()->Url;
  // The address was copied beforehand, as the entry is gone after this. The key stays even when
  // its list becomes empty, so CanGoNext still answers true.
  List.Delete(List.Count() - 1);
  return Url;
}
