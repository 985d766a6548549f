/*
 * Keeps painted row pictures in a list ordered by use, with a hash index from key to list node.
 * The index can hold list iterators because they stay valid while other nodes move or go. Insert
 * and Erase change both containers together, and Find only reorders the list, so the back is what
 * Trim drops.
 */
#include "components/KTV.DataList.RowPixmapCache.h"

#include "components/base/KTV.DataList.Model.h"

#include <QHashFunctions>

TRowPixmapCache& TRowPixmapCache::Instance() {
  static TRowPixmapCache Cache;
  return Cache;
}

size_t TRowPixmapCache::THash::operator()(const TRowPixmapKey& AKey) const noexcept {
  return qHashMulti(0, quintptr(AKey.Row), AKey.Generation, AKey.Width, AKey.Theme);
}

const QPixmap* TRowPixmapCache::Find(const TRowPixmapKey& AKey) {
  const auto It = FIndex.find(AKey);
  if (It == FIndex.end()) return nullptr;
  // splice relinks the node without copying the picture, so the iterator in the index stays right.
  FEntries.splice(FEntries.begin(), FEntries, It->second);
  return &It->second->Picture;
}

void TRowPixmapCache::Erase(std::list<TEntry>::iterator AIt) {
  // The index goes first, since its key is read from the node that the next line destroys.
  FIndex.erase(AIt->Key);
  FEntries.erase(AIt);
}

void TRowPixmapCache::Insert(const TRowPixmapKey& AKey, const TKTVDataListModel* AOwner, const QPixmap& APicture) {
  ++FInsertCount;
  for (auto It = FEntries.begin(); It != FEntries.end();) {
    const auto Next = std::next(It);
    // Storing generation 5 at width 400 drops generation 4 but keeps generation 5 at width 300. An
    // equal key must go too, as emplace would keep its old iterator.
    if (It->Key.Row == AKey.Row && (It->Key.Generation != AKey.Generation || It->Key == AKey)) Erase(It);
    It = Next;
  }
  FEntries.push_front(TEntry{AKey, AOwner, APicture});
  FIndex.emplace(AKey, FEntries.begin());
  Trim();
}

void TRowPixmapCache::RemoveRow(const TKTVDataEntry* ARow) {
  for (auto It = FEntries.begin(); It != FEntries.end();) {
    const auto Next = std::next(It);
    if (It->Key.Row == ARow) Erase(It);
    It = Next;
  }
}

void TRowPixmapCache::RemoveOwner(const TKTVDataListModel* AOwner,
                                  const std::function<bool(const TKTVDataEntry*)>& AWhich) {
  for (auto It = FEntries.begin(); It != FEntries.end();) {
    const auto Next = std::next(It);
    if (It->Owner == AOwner && (!AWhich || AWhich(It->Key.Row))) Erase(It);
    It = Next;
  }
}

void TRowPixmapCache::Trim() {
  // A size of zero or less empties the cache, including a picture just inserted.
  const int Size = qMax(0, TKTVDataListModel::SharedCacheSize());
  while (int(FEntries.size()) > Size) Erase(std::prev(FEntries.end()));
}

int TRowPixmapCache::CountOf(const TKTVDataListModel* AOwner) const {
  int N = 0;
  for (const TEntry& E : FEntries)
    if (E.Owner == AOwner) ++N;
  return N;
}
