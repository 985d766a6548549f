/*
 * Carries out the actions on a vehicle ad by handing it to the main window's sheets, the desktop
 * browser or the data module's services. The list actions fetch the ad of the selected row first
 * and end quietly when there is none. The two row actions take the row itself, insist on the main
 * thread and may start background work, for which they pass on a copy or an id instead of the ad.
 */
#include "KTV.App.RowActions.h"

#include "KTV.App.ResultIntake.h"
#include "KTV.App.RowActionData.h"
#include "KTV.Defines.Data.Helper.Detail.h"
#include "KTV.Defines.Data.KFZ.h"
#include "KTV.Threads.Inbox.h"
#include "KTV.Utils.Misc.h"
#include "KTV.VehicleTypes.h"
#include "ktvdatalist_fmx.h"
#include "uDMMain.h"
#include "uMain.h"

TVehicleRowActions::TVehicleRowActions(TMain& AMain) : FMain(AMain) {}

TDataEntry* TVehicleRowActions::SelectedAd(const TKTVDataList* AList) {
  if (!AList) return nullptr;
  const TKTVDataEntry* Row = AList->SelectedItem();
  return Row ? Row->CarsData() : nullptr;
}

void TVehicleRowActions::ShowPosition(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  DMMain()->BrowserToBlank(false);
  FMain.ShowLocationSheet(LocationFor(*Ad));
}

void TVehicleRowActions::ShowRoute(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  DMMain()->BrowserToBlank(false);
  FMain.ShowRouteSheet(RouteFor(*Ad, DMMain()->CurrentProperties()));
}

void TVehicleRowActions::ShowRailInfo(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  DMMain()->BrowserToBlank(false);
  const TRailCities Cities = RailFor(*Ad, DMMain()->CurrentProperties());
  FMain.ShowRailInfoSheet(Cities.From, Cities.To);
}

void TVehicleRowActions::ShowValuation(TListGroup AGroup) {
  // dynamic_cast turns a null pointer into null, so a missing selection and an ad that is not a
  // car end the same way: no sheet opens.
  if (const auto* Car = dynamic_cast<const TKFZDataEntry*>(SelectedAd(FMain.DataList(AGroup, 0))))
    FMain.ShowDATSheet(Car);
}

void TVehicleRowActions::ShowConfirmation(TKTVDataList* AList) {
  const TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  // The copy belongs to this method and is destroyed when it returns, so the sheet must take what
  // it needs during the call.
  const std::unique_ptr<TDataEntry> Copy = CopyDataEntry(*Ad);
  FMain.ShowReportSheet(Copy.get());
}

void TVehicleRowActions::Open(TKTVDataList* AList) {
  TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  DMMain()->ShowCarDetails(*Ad);
  AList->IgnoreClick();
}

void TVehicleRowActions::Print(TKTVDataList* AList) {
  TDataEntry* Ad = SelectedAd(AList);
  if (!Ad) return;
  TMiscUtils::OpenURL(Ad->GetPrintURL());
}

// A stored number leads straight to the call. Otherwise the vehicle type and the marketplace
// decide whether and how the page is read again; an ad without a vehicle type stops here.
void TVehicleRowActions::CallSeller(TKTVDataEntry* ARow) {
  AssertMainThread();
  TDMMain* DM = DMMain();
  TDataEntry* Ad = ARow ? ARow->CarsData() : nullptr;
  if (!DM || !Ad) return;
  if (!Ad->Telephone.isEmpty()) {
    DM->AlertsHandling().MakeCarCall(*Ad);
    return;
  }
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(*Ad);
  if (!Type) return;
  // These defaults already fit mobile.de, so its case only switches on the direct call; the other
  // two cases change the kind and leave DirectCall false.
  TRefetchKind Kind = TRefetchKind::rkMobile;
  bool DirectCall = false;
  switch (int(Ad->Marketplace)) {
    case mpMobile: DirectCall = true; break;
    case mpAutoScout24: Kind = TRefetchKind::rkAutoScout24; break;
    case mpWebMobil24:
      if (*Type != sePKW) return;
      Kind = TRefetchKind::rkWebMobil24;
      break;
    default: return;
  }
  // The page is read off the main thread, on a copy: the row's ad may be
  // painted, parked or deleted meanwhile. No numbers found: nothing to do.
  DM->OnlineServices().StartRefetch(Kind, CopyDataEntry(*Ad), DirectCall, [] {});
}

void TVehicleRowActions::DownloadPicture(TKTVDataEntry* ARow, const QString& AURL, bool AIsDark) {
  AssertMainThread();
  TDMMain* DM = DMMain();
  const TDataEntry* Ad = ARow ? ARow->CarsData() : nullptr;
  // The order matters: a null ARow has already made Ad null, so the test ends before
  // ARow->DataList is read.
  if (!DM || !Ad || !ARow->DataList || AURL.isEmpty() || !DM->Intake()) return;
  // Passes the listing id, not the ad, so the download does not depend on the ad still existing
  // when the picture arrives.
  DM->Intake()->StartPictureDownload(*ARow->DataList, Ad->IntID, AURL, Ad->IsParked, AIsDark);
}
