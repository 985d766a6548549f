#pragma once

// TKTVAppNotifyDataset: one item of the push queue: the push text of one ad
// (its companion-app JSON form) and the ad's vehicle type. The data module
// queues it for a new match when the dealer wants pushes; the push timer
// sends the queue.

#include "core/KTV.Defines.h"

#include <QString>

class TKTVAppNotifyDataset {
public:
  TKTVAppNotifyDataset(const QString& AData, TSearchEntryType ADataType) : FData(AData), FDataType(ADataType) {}

  const QString& Data() const { return FData; }
  TSearchEntryType DataType() const { return FDataType; }

private:
  QString FData;
  TSearchEntryType FDataType;
};
