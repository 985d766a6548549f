#pragma once

// TKTVBrowserHistory: the built-in browser's pages per list, so that coming
// back to a list brings back its page. Two maps, one per direction ("back"
// and "forward"), from a key to the list's pages; the main window's keys are
// "V:" followed by the list control's name. Held in memory only: every
// program start begins with an empty history. Main thread.

#include "core/KTV.App.Clock.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.SysUtils.h"

#include <QString>

#include <unordered_map>

// One page of a list's history.
class TKTVBrowserHistoryEntry {
public:
  // "about:blank", now.
  explicit TKTVBrowserHistoryEntry(const IClock& AClock);
  // AUrl at ADate; a date of 0 (no date) means now.
  TKTVBrowserHistoryEntry(const QString& AUrl, TDateTime ADate, const IClock& AClock);

  QString Url;
  TDateTime Date = 0;
};

using TKTVBrowserHistoryList = _TObjectlist<TKTVBrowserHistoryEntry>;

enum TKTVBrowserHistoryType { phtPrevious, phtNext };

class TKTVBrowserHistory {
public:
  // AClock (not owned) dates the entries; it must outlive the history.
  explicit TKTVBrowserHistory(const IClock& AClock);
  TKTVBrowserHistory(const TKTVBrowserHistory&) = delete;
  TKTVBrowserHistory& operator=(const TKTVBrowserHistory&) = delete;

  // Appends AUrl (dated now) to AKey's list of that direction. A new key
  // gets a list of this one entry and the answer False. Otherwise True; a
  // list that already holds more than 8 entries first loses its 5 oldest, so
  // no list ever holds more than 9.
  bool AddHistoryItem(TKTVBrowserHistoryType AType, const QString& AKey, const QString& AUrl);
  // Forgets AKey in that direction; answers False.
  bool ClearHistoryItems(TKTVBrowserHistoryType AType, const QString& AKey);
  // AKey's entries, oldest first; null when the key is unknown.
  const TKTVBrowserHistoryList* GetHistoryItems(TKTVBrowserHistoryType AType, const QString& AKey) const;

  // True when that direction holds the key (even with no entry left).
  bool CanGoPrev(const QString& AKey) const;
  bool CanGoNext(const QString& AKey) const;
  // URL of the newest "back" entry, which stays; "" when there is none.
  QString GetGoPrev(const QString& AKey) const;
  // URL of the newest "forward" entry, which is removed; "" when there is none.
  QString GetGoNext(const QString& AKey);

  // Most entries a list keeps before its oldest are dropped.
  static constexpr int MaxEntries = 8;
  static constexpr int DropOnOverflow = 5;

private:
  using TMap = std::unordered_map<QString, TKTVBrowserHistoryList>;
  TMap& Items(TKTVBrowserHistoryType AType) { return AType == phtPrevious ? FItemsPrevious : FItemsNext; }
  const TMap& Items(TKTVBrowserHistoryType AType) const {
    return AType == phtPrevious ? FItemsPrevious : FItemsNext;
  }

  const IClock& FClock;
  TMap FItemsPrevious;
  TMap FItemsNext;
};
