#pragma once

// _TObjectlist<T>: the owning typed list used for lists of records. Freeing
// the list (or removing an item) frees the items it holds.

#include "core/KTV.Classes.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

template <typename T>
class _TObjectlist {
public:
  _TObjectlist() = default;
  _TObjectlist(const _TObjectlist&) = delete;
  _TObjectlist& operator=(const _TObjectlist&) = delete;
  _TObjectlist(_TObjectlist&&) noexcept = default;
  _TObjectlist& operator=(_TObjectlist&&) noexcept = default;
  virtual ~_TObjectlist() = default;

  int Count() const { return int(FItems.size()); }
  // Room for ACapacity items without growing again.
  void Reserve(int ACapacity) { FItems.reserve(size_t(std::max(ACapacity, 0))); }

  // Takes ownership; returns the index of the new item.
  int Add(T* AItem) {
    FItems.emplace_back(AItem);
    return Count() - 1;
  }
  int Add(std::unique_ptr<T> AItem) {
    FItems.push_back(std::move(AItem));
    return Count() - 1;
  }
  void Insert(int AIndex, T* AItem) {
    CheckIndex(AIndex, true);
    FItems.emplace(FItems.begin() + AIndex, AItem);
  }

  T* Items(int AIndex) const {
    CheckIndex(AIndex);
    return FItems[size_t(AIndex)].get();
  }
  T* operator[](int AIndex) const { return Items(AIndex); }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }

  int IndexOf(const T* AItem) const {
    for (size_t I = 0; I < FItems.size(); ++I)
      if (FItems[I].get() == AItem) return int(I);
    return -1;
  }

  // Removes and frees the item; returns its former index or -1.
  int Remove(const T* AItem) {
    const int Index = IndexOf(AItem);
    if (Index >= 0) Delete(Index);
    return Index;
  }
  void Delete(int AIndex) {
    CheckIndex(AIndex);
    FItems.erase(FItems.begin() + AIndex);
  }
  // Removes the item without freeing it; the caller owns it afterwards.
  T* Extract(int AIndex) {
    CheckIndex(AIndex);
    T* Item = FItems[size_t(AIndex)].release();
    FItems.erase(FItems.begin() + AIndex);
    return Item;
  }
  void Clear() { FItems.clear(); }

  void Exchange(int AIndex1, int AIndex2) {
    CheckIndex(AIndex1);
    CheckIndex(AIndex2);
    std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
  }
  void Move(int ACurIndex, int ANewIndex) {
    CheckIndex(ACurIndex);
    CheckIndex(ANewIndex);
    if (ACurIndex == ANewIndex) return;
    std::unique_ptr<T> Item = std::move(FItems[size_t(ACurIndex)]);
    FItems.erase(FItems.begin() + ACurIndex);
    FItems.insert(FItems.begin() + ANewIndex, std::move(Item));
  }

  // ACompare answers <0, 0 or >0; the sort is stable.
  void Sort(const std::function<int(const T*, const T*)>& ACompare) {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const std::unique_ptr<T>& A, const std::unique_ptr<T>& B) { return ACompare(A.get(), B.get()) < 0; });
  }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  void CheckIndex(int AIndex, bool AAllowEnd = false) const {
    const int Limit = AAllowEnd ? Count() : Count() - 1;
    if (AIndex < 0 || AIndex > Limit)
      throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
  }

  std::vector<std::unique_ptr<T>> FItems;
};
