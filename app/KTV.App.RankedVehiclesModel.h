#pragma once

// The table of rated car ads shared by the price-ranking and top-offers
// panes: twenty columns, the newest ad in the first row, the price-band
// colours in the pane's coloured columns. The model owns its ads; whoever
// removes a row frees its ad. Rows only enter at the top and leave one by
// one, all at once or by age; nothing of the table is stored.
//
// Main thread only.

#include "core/KTV.Defines.Data.KFZ.h"

#include <QAbstractTableModel>
#include <QList>
#include <QHash>

#include <memory>
#include <vector>

class TBitmapContainer;

// What differs between the ranked panes.
struct TRankedTableDesc {
  QList<int> ColouredColumns;  // cells coloured and enlarged by the price band
  bool UsesDataString = false; // rows keyed by IntID (ContainsDataString)
  int AutoDeleteMinutes = 59;  // ads more than this many whole minutes old leave

  static const TRankedTableDesc& PriceRanking();
  static const TRankedTableDesc& TopOffers();
};

class TRankedVehiclesModel final : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int ColumnCount = 20;
  struct TColumn {
    const char* Header;
    int Width;
    int MaxWidth;
  };
  static const TColumn& Column(int AIndex);

  explicit TRankedVehiclesModel(const TRankedTableDesc& ADesc, QObject* AParent = nullptr);
  ~TRankedVehiclesModel() override;

  const TRankedTableDesc& Desc() const { return FDesc; }
  // The marketplace badges (column 0); without them every marketplace is text.
  void SetLogos(const TBitmapContainer* ALogos) { FLogos = ALogos; }

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  void InsertAtTop(std::unique_ptr<TKFZDataEntry> AAd);
  void RemoveRow(int ARow);
  void RemoveAll();
  // Removes every ad whose Date lies more than AutoDeleteMinutes whole
  // minutes before ANow; returns how many left.
  int RemoveOlderThan(TDateTime ANow);
  TKFZDataEntry* Ad(int ARow) const;
  // Hands the ad of ARow out and removes the row.
  std::unique_ptr<TKFZDataEntry> TakeRow(int ARow);
  bool ContainsDataString(const QString& AText) const { return FDataStrings.contains(AText); }

  // The cell text of column AColumn for AAd (column 0 the marketplace name).
  static QString CellText(TKFZDataEntry& AAd, int AColumn);

private:
  void Forget(const TKFZDataEntry& AAd);

  TRankedTableDesc FDesc;
  const TBitmapContainer* FLogos = nullptr;
  std::vector<std::unique_ptr<TKFZDataEntry>> FAds;
  QHash<QString, int> FDataStrings;           // IntID -> rows holding it
};
