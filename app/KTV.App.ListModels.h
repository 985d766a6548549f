#pragma once

// TListModels: the rows of the main window's 28 lists, owned by the app
// layer. The data module makes them from the table of lists
// (KTV.App.ListInstances) when it starts, before any window exists, and
// frees them when it goes; the intake, the loaders and the row actions reach
// a list here, and the window hands each of its list controls the model of
// its place (the control shows it, it does not own it).
//
// It also keeps which list of the vehicles, parking and search-mask panes is
// the current one (the window sets them when the dealer picks a type).
//
// Main thread only.

#include "app/KTV.App.ListInstances.h"

#include <functional>
#include <memory>
#include <vector>

class TBaseDataPainter;
class TKTVDataListModel;

class TListModels final {
public:
  // Makes a card painter for a list; may answer null (cards stay empty).
  using TPainterFactory = std::function<std::unique_ptr<TBaseDataPainter>()>;

  // One model per row of MainWindowListInstances, configured from it (no
  // bitmap containers: the window gives its own). Without APainter the
  // models have no card painter until one is set (a list control gives its
  // model the program's painter when it has none).
  explicit TListModels(const TPainterFactory& APainter = nullptr);
  ~TListModels();
  TListModels(const TListModels&) = delete;
  TListModels& operator=(const TListModels&) = delete;

  // The model at (AGroup, AIndex); null for a place that has no list.
  TKTVDataListModel* List(TListGroup AGroup, int AIndex) const;
  // Every model, in the order of MainWindowListInstances.
  const std::vector<std::unique_ptr<TKTVDataListModel>>& All() const { return FModels; }
  // Every model gets a painter of AFactory (null: none).
  void SetPainters(const TPainterFactory& AFactory);

  // The index of AList in the group AGroup, or -1 (also for null and for
  // a model that is not one of these).
  int IndexInGroup(TListGroup AGroup, const TKTVDataListModel* AList) const;
  // The rows of all lists of AGroup together.
  int RowsOfGroup(TListGroup AGroup) const;

  // ---- the current list of the vehicles, parking and search-mask panes
  // (none before the window sets one)
  TKTVDataListModel* CarsActiveList() const { return FCarsActiveList; }
  void SetCarsActiveList(TKTVDataListModel* AList) { FCarsActiveList = AList; }
  TKTVDataListModel* ParkingActiveList() const { return FParkingActiveList; }
  void SetParkingActiveList(TKTVDataListModel* AList) { FParkingActiveList = AList; }
  TKTVDataListModel* MasksActiveList() const { return FMasksActiveList; }
  void SetMasksActiveList(TKTVDataListModel* AList) { FMasksActiveList = AList; }
  // 0..7 (vehicle-type order) when AList is one of the eight lists of that
  // pane, else -1 (also for null).
  int CarsActiveListToIndex(const TKTVDataListModel* AList) const { return IndexInGroup(lgVehicles, AList); }
  int ParkingActiveListToIndex(const TKTVDataListModel* AList) const { return IndexInGroup(lgParking, AList); }
  int MasksActiveListToIndex(const TKTVDataListModel* AList) const { return IndexInGroup(lgMasks, AList); }
  // The pane's list at the current list's index; null while the current
  // list is none of the pane's eight.
  TKTVDataListModel* GetCurrentCarsDataList() const;
  TKTVDataListModel* GetCurrentParkingPlaceDataList() const;
  TKTVDataListModel* GetCurrentMasksDataList() const;
  // The rows of all eight vehicle lists, respectively of all eight parking
  // lists, together.
  int GetCurrentCarsCount() const { return RowsOfGroup(lgVehicles); }
  int GetCurrentParkingCount() const { return RowsOfGroup(lgParking); }

private:
  // The model of the current list's place in AGroup, or null.
  TKTVDataListModel* CurrentOf(TListGroup AGroup, const TKTVDataListModel* AActive) const;

  // In the order of MainWindowListInstances.
  std::vector<std::unique_ptr<TKTVDataListModel>> FModels;
  // They read null once their list has gone.
  TListRef FCarsActiveList;
  TListRef FParkingActiveList;
  TListRef FMasksActiveList;
};
