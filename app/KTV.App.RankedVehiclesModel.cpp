/*
 * Supplies a Qt table view with rated ads, turning each ad into cell texts, badges and price-band
 * colours on request. Ads enter through InsertAtTop and leave through TakeRow, RemoveAll or
 * RemoveOlderThan, each of which brackets its change with Qt's begin and end calls so that
 * attached views stay in step. FDataStrings counts the rows per IntID and has to change together
 * with FAds, but only in tables whose description sets UsesDataString.
 */
#include "app/KTV.App.RankedVehiclesModel.h"

#include "components/base/KTV.DataList.Columns.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <QColor>
#include <QFont>

using namespace Qt::StringLiterals;

namespace {

// Header, width and maximum width by column index. The order must match the cases of CellText and
// the indexes in ColouredColumns: moving an entry here alone would put a header over foreign
// values.
const TRankedVehiclesModel::TColumn Columns[TRankedVehiclesModel::ColumnCount] = {
    {"Börse", 50, 130},   {"Datum", 70, 150},      {"Entfernung", 70, 130}, {"PLZ", 75, 100},
    {"Fahrzeug", 150, 500}, {"Preis", 70, 130},    {"VK", 70, 130},         {"Marge", 70, 120},
    {"EZ", 70, 90},       {"Anbieter", 70, 120},   {"Aufbau", 110, 160},    {"KM", 90, 150},
    {"KW", 90, 150},      {"Getriebe", 110, 150},  {"Kraftstoff", 90, 150}, {"Farbe", 100, 150},
    {"Unfall", 50, 90},   {"Schadstoffklasse", 40, 140}, {"Hubraum", 40, 140}, {"Türen", 50, 130},
};

// The marketplaces the table shows as a badge; every other one as text.
bool HasBadge(TMarketPlaces AValue) {
  switch (AValue) {
    case mpMobile: case mpAutoScout24: case mpQuoka: case mpEbay: case mpAutoDe: case mpEbayKleinanzeigen:
    case mpMarktDe: return true;
    default: return false;
  }
}

}  // namespace

const TRankedTableDesc& TRankedTableDesc::PriceRanking() {
  // Colours Preis, VK and Marge (5, 6, 7), keeps no IntID count, and lets ads stay up to 59 whole
  // minutes.
  static const TRankedTableDesc Desc{{5, 6, 7}, false, 59};
  return Desc;
}

const TRankedTableDesc& TRankedTableDesc::TopOffers() {
  // Colours Marge only and counts IntIDs. An ad 9 min 59 s old still stays; at 10 minutes it is
  // due for removal.
  static const TRankedTableDesc Desc{{7}, true, 9};
  return Desc;
}

// The index is not checked; it must lie between 0 and ColumnCount - 1.
const TRankedVehiclesModel::TColumn& TRankedVehiclesModel::Column(int AIndex) { return Columns[AIndex]; }

TRankedVehiclesModel::TRankedVehiclesModel(const TRankedTableDesc& ADesc, QObject* AParent)
    : QAbstractTableModel(AParent), FDesc(ADesc) {}

TRankedVehiclesModel::~TRankedVehiclesModel() = default;

int TRankedVehiclesModel::rowCount(const QModelIndex& AParent) const {
  // A valid parent means a cell, and cells of a flat table have no children.
  return AParent.isValid() ? 0 : int(FAds.size());
}

int TRankedVehiclesModel::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : ColumnCount; }

QString TRankedVehiclesModel::CellText(TKFZDataEntry& AAd, int AColumn) {
  switch (AColumn) {
    case 0: return AAd.GetPlatformAsString();
    case 1: return DateToStr(AAd.Date, DefaultFormatSettings());
    case 2: return QString::number(AAd.Distance) + u" km"_s;
    case 3: return AAd.Postalcode;
    case 4: return AAd.CarLabel;
    case 5: return KTV::Text::ThouSep(AAd.Costs);
    case 6: return KTV::Text::ThouSep(AAd.RankedCosts());
    case 7: return AAd.Profit();
    case 8: return AAd.ConstructionYear;
    // Every value other than ofPrivate reads as a dealer.
    case 9: return AAd.Offeror == ofPrivate ? u"Privat"_s : u"Händler"_s;
    case 10: return AAd.Build;
    case 11: return AAd.Kilometer;
    case 12: return AAd.Power;
    case 13: return AAd.Gear;
    case 14: return AAd.Fuel;
    case 15: return AAd.Color;
    case 16: return AAd.IsCrashCar ? u"1"_s : u"0"_s;
    case 17: return QString::number(AAd.EmissionClass);
    case 18: return FloatToStr(AAd.CubicCapacity, DefaultFormatSettings());
    case 19: return QString::number(AAd.Doors);
    default: return QString();
  }
}

QVariant TRankedVehiclesModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid)) return QVariant();
  TKFZDataEntry& AdRef = *FAds[size_t(AIndex.row())];
  const int Col = AIndex.column();
  // A badge replaces the name: the image goes out as decoration and the display text is left
  // empty, or both would be drawn. If the container has no image for the marketplace, the name is
  // shown as text after all.
  if (Col == 0 && FLogos != nullptr && HasBadge(AdRef.Marketplace)) {
    const QImage* Badge = FLogos->FindNoCase(MarketplaceLogoName(AdRef.Marketplace));
    if (Badge != nullptr) {
      if (ARole == Qt::DecorationRole) return *Badge;
      if (ARole == Qt::DisplayRole) return QVariant();
    }
  }
  switch (ARole) {
    case Qt::DisplayRole: return CellText(AdRef, Col);
    case Qt::BackgroundRole:
    case Qt::FontRole: {
      if (!FDesc.ColouredColumns.contains(Col)) return QVariant();
      const int Band = AdRef.ProfitResult();
      // Bands outside 1 to 3 keep the view's default look.
      if (Band < 1 || Band > 3) return QVariant();
      if (ARole == Qt::BackgroundRole) {
        // Band 1 is green and band 2 orange, both opaque; band 3 has no background and differs
        // only by its font of 13 instead of 14 pixels.
        if (Band == 1) return QColor::fromRgba(0xFF008000);
        if (Band == 2) return QColor::fromRgba(0xFFFFA500);
        return QVariant();
      }
      // Pixels, as every size of the program: points would grow the text
      // by a third and cut it in the 17-pixel rows and 70-pixel columns.
      QFont Font;
      Font.setPixelSize(Band == 3 ? 13 : 14);
      return Font;
    }
    default: return QVariant();
  }
}

QVariant TRankedVehiclesModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount) return QVariant();
  if (ARole == Qt::DisplayRole) return QString::fromUtf8(Columns[ASection].Header);
  return QVariant();
}

Qt::ItemFlags TRankedVehiclesModel::flags(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TRankedVehiclesModel::InsertAtTop(std::unique_ptr<TKFZDataEntry> AAd) {
  if (!AAd) return;
  beginInsertRows(QModelIndex(), 0, 0);
  // The ID has to be read before the move below, which leaves AAd null.
  if (FDesc.UsesDataString) ++FDataStrings[AAd->IntID];
  FAds.insert(FAds.begin(), std::move(AAd));
  endInsertRows();
}

// Takes one row off the count of its IntID. With two rows of the same ID the count goes from 2 to
// 1 and ContainsDataString stays true; the second removal reaches 0 and erases the key. The ad
// must still exist when this is called.
void TRankedVehiclesModel::Forget(const TKFZDataEntry& AAd) {
  if (!FDesc.UsesDataString) return;
  auto It = FDataStrings.find(AAd.IntID);
  if (It != FDataStrings.end() && --It.value() <= 0) FDataStrings.erase(It);
}

std::unique_ptr<TKFZDataEntry> TRankedVehiclesModel::TakeRow(int ARow) {
  if (ARow < 0 || ARow >= rowCount()) return nullptr;
  beginRemoveRows(QModelIndex(), ARow, ARow);
  std::unique_ptr<TKFZDataEntry> Taken = std::move(FAds[size_t(ARow)]);
  FAds.erase(FAds.begin() + ARow);
  // Taken still holds the ad here, although its slot in FAds is already gone.
  Forget(*Taken);
  endRemoveRows();
  return Taken;
}

// The returned pointer is discarded, which frees the ad.
void TRankedVehiclesModel::RemoveRow(int ARow) { TakeRow(ARow); }

void TRankedVehiclesModel::RemoveAll() {
  // An empty model would announce the range 0 to -1, which Qt does not allow.
  if (FAds.empty()) return;
  beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
  FAds.clear();
  FDataStrings.clear();
  endRemoveRows();
}

int TRankedVehiclesModel::RemoveOlderThan(TDateTime ANow) {
  // Whole minutes first: 59 min 59 s is 59 whole minutes and stays.
  auto TooOld = [&](const TKFZDataEntry& AAd) {
    // An ad dated at or after ANow stays, however far ahead it lies.
    return AAd.Date < ANow && MinutesBetween(ANow, AAd.Date) > FDesc.AutoDeleteMinutes;
  };
  int Removed = 0;
  // From the end, one range per run of old rows.
  int Row = rowCount() - 1;
  // Working upwards keeps the indexes of unvisited rows valid after an erase. With rows 1, 3 and 4
  // of five too old, the first run is 3 to 4 (Removed 2, Row 2), row 2 stays, and the next run is
  // row 1 alone (Removed 3).
  while (Row >= 0) {
    if (!TooOld(*FAds[size_t(Row)])) {
      --Row;
      continue;
    }
    int First = Row;
    while (First > 0 && TooOld(*FAds[size_t(First - 1)])) --First;
    beginRemoveRows(QModelIndex(), First, Row);
    // The IDs must be given back before the erase frees the ads.
    for (int I = First; I <= Row; ++I) Forget(*FAds[size_t(I)]);
    FAds.erase(FAds.begin() + First, FAds.begin() + Row + 1);
    endRemoveRows();
    Removed += Row - First + 1;
    Row = First - 1;
  }
  return Removed;
}

TKFZDataEntry* TRankedVehiclesModel::Ad(int ARow) const {
  return ARow >= 0 && ARow < rowCount() ? FAds[size_t(ARow)].get() : nullptr;
}
