/*
 * Holds the fixed table that describes the main window's lists and the helpers that work on list
 * models. A caller takes a row from the table, through MainWindowListInstances or
 * FindListInstance, and ConfigureListModel copies its settings into a model. The remaining
 * functions let units that know the model only by a forward declaration count rows, refill
 * pictures and manage the picture cache; they accept a null list. TListRef serves the same units
 * as a reference that notices the list's end.
 */
#include "app/KTV.App.ListInstances.h"

#include "components/base/KTV.DataList.Model.h"
#include "components/base/KTV.DataList.Items.h"
#include "storage/KTV.System.FileCache.h"

#include <array>

namespace {

// The value 1 | 2 = 3, for the vehicle and parking lists, which use both containers.
constexpr unsigned IconsAndLogos = lbIcons | lbLogos;

// Columns: name, group, index, type, view mode, data mode, then date,
// parking, delete, telephone, comment, print, check, then the containers.
constexpr std::array<TListInstance, 28> Instances{{
    {"pDataList", lgVehicles, 0, sePKW, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlCarsTumbril", lgVehicles, 1, seTumbril, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlCarsTruckSmall", lgVehicles, 2, seTruckSmall, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlCarsTruckBig", lgVehicles, 3, seTruckBig, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlCarsTrailer", lgVehicles, 4, seTrailer, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlCarsTractor", lgVehicles, 5, seTractor, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlCarsCamper", lgVehicles, 6, seCamper, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlCarsBike", lgVehicles, 7, seBike, vmKTV, dmCars, true, true, true, true, false, false, false, IconsAndLogos},
    {"pdlParkingPKW", lgParking, 0, sePKW, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    {"pdlParkingTumbril", lgParking, 1, seTumbril, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    {"pdlParkingTruckSmall", lgParking, 2, seTruckSmall, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    {"pdlParkingTruckBig", lgParking, 3, seTruckBig, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    {"pdlParkingTrailer", lgParking, 4, seTrailer, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    {"pdlParkingTractor", lgParking, 5, seTractor, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    {"pdlParkingCamper", lgParking, 6, seCamper, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    {"pdlParkingBike", lgParking, 7, seBike, vmKTV, dmCars, true, false, true, false, true, true, false, IconsAndLogos},
    // The car masks' list shows none of the flags.
    {"pdlMasksPKW", lgMasks, 0, sePKW, vmKTVSearches, dmSearches, false, false, false, false, false, false, false, lbNone},
    {"pdlMasksTumbril", lgMasks, 1, seTumbril, vmKTVSearches, dmSearches, true, true, true, true, false, false, false, lbNone},
    {"pdlMasksTruckSmall", lgMasks, 2, seTruckSmall, vmKTVSearches, dmSearches, true, true, true, true, false, false, false, lbNone},
    {"pdlMasksTruckBig", lgMasks, 3, seTruckBig, vmKTVSearches, dmSearches, true, true, true, true, false, false, false, lbNone},
    {"pdlMasksTrailer", lgMasks, 4, seTrailer, vmKTVSearches, dmSearches, true, true, true, true, false, false, false, lbNone},
    {"pdlMasksTractor", lgMasks, 5, seTractor, vmKTVSearches, dmSearches, true, true, true, true, false, false, false, lbNone},
    {"pdlMasksCamper", lgMasks, 6, seCamper, vmKTVSearches, dmSearches, true, true, true, true, false, false, false, lbNone},
    {"pdlMasksBike", lgMasks, 7, seBike, vmKTVSearches, dmSearches, true, true, true, true, false, false, false, lbNone},
    {"pdlFlinkmarkt", lgFlinkmarkt, 0, sePKW, vmKTV, dmFlinkmarkt, true, false, false, false, false, false, false, lbNone},
    {"pdlParallSearchData", lgParallSearch, 0, sePKW, vmKTV, dmCars, true, true, false, true, false, false, false, lbIcons},
    {"pdlRankedCars", lgRankedCars, 0, sePKW, vmKTV, dmCars, true, true, true, true, false, false, false, lbIcons},
    {"pdlTopOffers", lgTopOffers, 0, sePKW, vmKTV, dmCars, true, true, true, true, false, false, false, lbIcons},
}};

}  // namespace

// These sizes must agree with the table: three groups of 8 and four of 1 make its 28 rows. The
// switch has no default, so a compiler can warn about a new group left out; 0 is for values
// outside the enumeration.
int ListGroupSize(TListGroup AGroup) {
  switch (AGroup) {
    case lgVehicles:
    case lgParking:
    case lgMasks: return 8;
    case lgFlinkmarkt:
    case lgParallSearch:
    case lgRankedCars:
    case lgTopOffers: return 1;
  }
  return 0;
}

std::span<const TListInstance> MainWindowListInstances() {
  return Instances;
}

// Searches by group and index, not by position: (lgParking, 2) finds pdlParkingTruckSmall,
// (lgFlinkmarkt, 1) finds nothing. The pointer leads into the constant table, so it stays valid
// for the whole run and must not be deleted.
const TListInstance* FindListInstance(TListGroup AGroup, int AIndex) {
  for (const TListInstance& I : Instances)
    if (I.Group == AGroup && I.Index == AIndex) return &I;
  return nullptr;
}

void ConfigureListModel(TKTVDataListModel& AModel, const TListInstance& AInstance, const TBitmapContainer* AIcons,
                        const TBitmapContainer* ALogos) {
  AModel.setObjectName(QLatin1String(AInstance.Name));
  AModel.SetDataType(AInstance.DataType);
  AModel.SetDataMode(AInstance.DataMode);
  AModel.ShowParking = AInstance.ShowParking;
  AModel.ShowDelete = AInstance.ShowDelete;
  AModel.ShowTelephone = AInstance.ShowTelephone;
  AModel.ShowComment = AInstance.ShowComment;
  AModel.ShowPrint = AInstance.ShowPrint;
  AModel.ShowCheck = AInstance.ShowCheck;
  // A container the row does not ask for is set to null even if the caller passed one. For Bitmaps
  // = lbIcons (1), 1 & 1 keeps AIcons while 1 & 2 is 0 and clears the logos.
  AModel.BitmapContainer = (AInstance.Bitmaps & lbIcons) ? AIcons : nullptr;
  AModel.BitmapContainerList = (AInstance.Bitmaps & lbLogos) ? ALogos : nullptr;
  AModel.SetViewMode(AInstance.ViewMode);
}

// Turning the list pointer into a QObject pointer needs the model's full definition, which is why
// this body is here and not in the header.
TListRef& TListRef::operator=(TKTVDataListModel* AList) {
  FObject = AList;
  return *this;
}

// The unchecked cast holds because the object is set only through operator=, which takes nothing
// but list models. QPointer gives null once the list is destroyed.
TKTVDataListModel* TListRef::get() const {
  return static_cast<TKTVDataListModel*>(FObject.data());
}

int ListRowCount(const TKTVDataListModel* AList) {
  return AList ? AList->RowCount() : 0;
}

void ListReloadCachedPictures(
    TKTVDataListModel* AList, TKTVFileCache* ACache, bool AAutoload,
    const std::function<void(TKTVDataListModel& AList, TKTVDataEntry& ARow, const QString& AURL)>& AWanted) {
  if (!AList) return;
  for (int I = AList->RowCount() - 1; I >= 0; --I) {
    TKTVDataEntry* Row = AList->Items()[I]->TagObject();
    TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
    // Covers three cases: a row without an ad, an ad without a picture URL, and an ad that already
    // has its picture. Repeated calls therefore do not reload what is there.
    if (!Ad || Ad->PicURL.isEmpty() || Ad->HasPicture()) continue;
    // A listing id with a folder in it names no cache file.
    std::unique_ptr<TMemoryStream> Cached;
    // The id "123" is looked up as "123.dat". An empty id, or one such as "a/b", skips the cache
    // but can still reach AWanted below.
    if (ACache && !Ad->IntID.isEmpty() && !Ad->IntID.contains(QLatin1Char('/')))
      Cached = ACache->GetFromCache(Ad->IntID + QStringLiteral(".dat"));
    // An empty cached file counts as missing, so the picture can still be requested.
    if (Cached && Cached->Size() > 0) {
      Ad->SetPicture(std::move(Cached));
      // The redraw comes after SetPicture, so that the row finds the new picture in its ad.
      Row->UpdatePicture();
    } else if (AAutoload && AWanted) {
      // Nothing is marked on the row here: a second call before the picture has arrived asks for
      // it again.
      AWanted(*AList, *Row, Ad->PicURL);
    }
  }
}

void ListClearCache(TKTVDataListModel* AList, bool AOnlyNonVisible) {
  if (AList) AList->ClearCache(AOnlyNonVisible ? ksClearCacheNonVisible : ksClearCacheAll);
}

void ListSetCacheSize(TKTVDataListModel* AList, int AValue) {
  if (AList) AList->SetCacheSize(AValue);
}
