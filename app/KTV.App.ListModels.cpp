/*
 * Builds one list model per row of the table that MainWindowListInstances returns and finds the
 * models again by group and index. FModels runs parallel to that table, so a row's position there
 * is also its model's position. List relies on this order, and the group searches and row totals
 * go through List.
 */
#include "app/KTV.App.ListModels.h"

#include "components/base/KTV.DataList.Model.h"
#include "components/base/datapainter_fmx.h"

TListModels::TListModels(const TPainterFactory& APainter) {
  const std::span<const TListInstance> Instances = MainWindowListInstances();
  FModels.reserve(Instances.size());
  for (const TListInstance& Instance : Instances) {
    auto Model = std::make_unique<TKTVDataListModel>();
    if (APainter) Model->SetPainter(APainter());
    ConfigureListModel(*Model, Instance);
    FModels.push_back(std::move(Model));
  }
}

TListModels::~TListModels() = default;

TKTVDataListModel* TListModels::List(TListGroup AGroup, int AIndex) const {
  const std::span<const TListInstance> Instances = MainWindowListInstances();
  for (size_t I = 0; I < Instances.size(); ++I)
    if (Instances[I].Group == AGroup && Instances[I].Index == AIndex) return FModels[I].get();
  return nullptr;
}

void TListModels::SetPainters(const TPainterFactory& AFactory) {
  // An empty factory is tested first because calling an empty std::function throws; the models
  // then get null as their painter.
  for (const std::unique_ptr<TKTVDataListModel>& Model : FModels) Model->SetPainter(AFactory ? AFactory() : nullptr);
}

int TListModels::IndexInGroup(TListGroup AGroup, const TKTVDataListModel* AList) const {
  if (!AList) return -1;
  // A place without a list answers null, which cannot match because AList is not null here.
  for (int I = 0; I < ListGroupSize(AGroup); ++I)
    if (List(AGroup, I) == AList) return I;
  return -1;
}

int TListModels::RowsOfGroup(TListGroup AGroup) const {
  int Rows = 0;
  for (int I = 0; I < ListGroupSize(AGroup); ++I) Rows += ListRowCount(List(AGroup, I));
  return Rows;
}

TKTVDataListModel* TListModels::CurrentOf(TListGroup AGroup, const TKTVDataListModel* AActive) const {
  // The active pointer is only looked up: one from another group gives -1 and so null.
  const int Index = IndexInGroup(AGroup, AActive);
  return Index < 0 ? nullptr : List(AGroup, Index);
}

TKTVDataListModel* TListModels::GetCurrentCarsDataList() const {
  return CurrentOf(lgVehicles, FCarsActiveList);
}

TKTVDataListModel* TListModels::GetCurrentParkingPlaceDataList() const {
  return CurrentOf(lgParking, FParkingActiveList);
}

TKTVDataListModel* TListModels::GetCurrentMasksDataList() const {
  return CurrentOf(lgMasks, FMasksActiveList);
}
