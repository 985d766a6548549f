#pragma once

#include <functional>

// The list controls of the main window, as data: one row per list with its
// name (the widget's objectName), its place (group and index), view and
// data mode, show flags and the bitmap containers it uses. The main window
// builds its widgets from this table and the tests' shell builds its bare
// list models from it, so the two never disagree.
//
// Groups of eight (vehicles, parking place, search masks) are indexed by
// vehicle type in TSearchEntryType order; the single lists have index 0.

#include "components/base/KTV.DataList.Defs.h"
#include "core/KTV.Defines.h"

#include <QPointer>

#include <span>

class TBitmapContainer;
class TKTVDataListModel;
class TKTVDataEntry;
class TKTVFileCache;

enum TListGroup {
  lgVehicles,      // pDataList, pdlCarsTumbril … pdlCarsBike
  lgParking,       // pdlParkingPKW … pdlParkingBike
  lgMasks,         // pdlMasksPKW … pdlMasksBike
  lgFlinkmarkt,    // pdlFlinkmarkt
  lgParallSearch,  // pdlParallSearchData
  lgRankedCars,    // pdlRankedCars
  lgTopOffers,     // pdlTopOffers
};

// How many lists a group holds: 8 for the per-type groups, else 1.
int ListGroupSize(TListGroup AGroup);

// Which of the main window's bitmap containers a list gets.
enum TListBitmaps : unsigned {
  lbNone = 0,
  lbIcons = 1,  // bcntLists as BitmapContainer (check marks)
  lbLogos = 2,  // bcntRankedCarsPlatforms as BitmapContainerList (table logos)
};

struct TListInstance {
  const char* Name;
  TListGroup Group;
  int Index;
  TSearchEntryType DataType;
  TViewMode ViewMode;
  TDataMode DataMode;
  bool ShowDate, ShowParking, ShowDelete, ShowTelephone, ShowComment, ShowPrint, ShowCheck;
  unsigned Bitmaps;  // TListBitmaps
};

// The 28 lists of the main window, group by group, each group in index order.
std::span<const TListInstance> MainWindowListInstances();
// The list at (AGroup, AIndex); null for a place that has no list.
const TListInstance* FindListInstance(TListGroup AGroup, int AIndex);

// Gives AModel the instance's object name, data type, data mode, show flags
// (but ShowDate, a setting of the list's view)
// and containers (AIcons, ALogos as the instance asks; not owned, may be
// null), then its view mode. Theme, selection and caption set stay as they are.
void ConfigureListModel(TKTVDataListModel& AModel, const TListInstance& AInstance,
                        const TBitmapContainer* AIcons = nullptr, const TBitmapContainer* ALogos = nullptr);

// A reference to a list that reads null once the list has gone. For units
// that cannot include the list model's header (its column kinds clash with
// the filter's check kinds of the result stream).
class TListRef {
public:
  TListRef() = default;
  TListRef(TKTVDataListModel* AList) { *this = AList; }
  TListRef& operator=(TKTVDataListModel* AList);
  TKTVDataListModel* get() const;
  operator TKTVDataListModel*() const { return get(); }

private:
  QPointer<QObject> FObject;
};

// The list's rows (RowCount); 0 for null.
int ListRowCount(const TKTVDataListModel* AList);
// Asks the list's views to drop cached row pictures: all, or (AOnlyNonVisible)
// those of rows not in view. Nothing for null.
void ListClearCache(TKTVDataListModel* AList, bool AOnlyNonVisible);
// From the last row to the first, each row whose ad has a picture URL but no
// picture: the file IntID + ".dat" of ACache goes into the ad's picture and
// the row is redrawn; without a cached file and with AAutoload, AWanted is
// asked for the picture at the URL. Nothing for null.
void ListReloadCachedPictures(
    TKTVDataListModel* AList, TKTVFileCache* ACache, bool AAutoload,
    const std::function<void(TKTVDataListModel& AList, TKTVDataEntry& ARow, const QString& AURL)>& AWanted);
// The list's picture cache size (CacheSize); nothing for null.
void ListSetCacheSize(TKTVDataListModel* AList, int AValue);
