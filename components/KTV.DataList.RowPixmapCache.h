#pragma once

// TRowPixmapCache: the pictures of painted card rows, one least-recently-used
// cache for the whole process. A card view draws a row from its picture and
// paints a new one only when the row's card changed (its Generation), the
// view's width or the theme did. The cache holds at most
// TKTVDataListModel::SharedCacheSize() pictures (the lists' CacheSize,
// initially 30); the least recently used go first.
//
// A picture is keyed by the row model it shows; the views drop a row's
// pictures before the row goes, so an address that a new row reuses never
// finds an old picture. Main thread only.

#include <QPixmap>
#include <QtGlobal>

#include <functional>
#include <list>
#include <unordered_map>

class TKTVDataEntry;
class TKTVDataListModel;

struct TRowPixmapKey {
  const TKTVDataEntry* Row = nullptr;
  quint64 Generation = 0;
  int Width = 0;
  int Theme = 0;
  bool operator==(const TRowPixmapKey&) const = default;
};

class TRowPixmapCache {
public:
  // The process's cache.
  static TRowPixmapCache& Instance();

  // The picture of AKey, which becomes the most recently used; null when
  // none is held. The pointer is valid until the next change of the cache.
  const QPixmap* Find(const TRowPixmapKey& AKey);
  // Stores the picture of a row of AOwner (replacing one of the same key)
  // and drops the row's pictures of other generations: they can never be
  // shown again. Then the cache is trimmed to its size.
  void Insert(const TRowPixmapKey& AKey, const TKTVDataListModel* AOwner, const QPixmap& APicture);

  // Drops every picture of ARow.
  void RemoveRow(const TKTVDataEntry* ARow);
  // Drops the pictures of AOwner's rows for which AWhich answers true (all
  // of them without a predicate).
  void RemoveOwner(const TKTVDataListModel* AOwner,
                   const std::function<bool(const TKTVDataEntry*)>& AWhich = {});
  // Drops the least recently used pictures beyond the size.
  void Trim();

  int Count() const { return int(FEntries.size()); }
  int CountOf(const TKTVDataListModel* AOwner) const;
  bool Contains(const TRowPixmapKey& AKey) const { return FIndex.count(AKey) != 0; }
  // The number of pictures ever stored: one per row painted anew.
  quint64 InsertCount() const { return FInsertCount; }

private:
  struct TEntry {
    TRowPixmapKey Key;
    const TKTVDataListModel* Owner;
    QPixmap Picture;
  };
  struct THash {
    size_t operator()(const TRowPixmapKey& AKey) const noexcept;
  };
  void Erase(std::list<TEntry>::iterator AIt);

  // Most recently used first.
  std::list<TEntry> FEntries;
  std::unordered_map<TRowPixmapKey, std::list<TEntry>::iterator, THash> FIndex;
  quint64 FInsertCount = 0;
};
