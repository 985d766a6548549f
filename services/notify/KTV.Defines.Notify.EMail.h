#pragma once

// TEMailNotifyDataset: one item of the e-mail queue: the finished text block
// of one ad as the digest mail shows it. It keeps no reference to the ad, so
// the ad's row may go while the item waits for the e-mail timer.
// TEMailNotifyList: the queue, owning its items.

#include "core/KTV.Classes.h"
#include "core/KTV.ObjectList.h"

#include <QString>
#include <QStringList>

#include <cstddef>

class TDataEntry;

class TEMailNotifyDataset : public TPersistent {
public:
  TEMailNotifyDataset() = default;
  explicit TEMailNotifyDataset(const QString& AText) : FText(AText) {}
  // The block of AEntry, built at once (BuildLines). Reading the ad's address
  // normalises the address stored in the ad, so the ad is taken as it is and
  // the block is built on the main thread, which owns the listed ads.
  explicit TEMailNotifyDataset(TDataEntry& AEntry);

  // The block's text as it goes into the mail: every line followed by a line
  // feed; "" for a block without lines.
  const QString& Text() const { return FText; }

  // Another TEMailNotifyDataset: takes its text over; null: empties the
  // block; any other class: EConvertError.
  void Assign(TPersistent* Source) override;
  void Assign(const TEMailNotifyDataset* ASource);
  void Assign(std::nullptr_t) { FText.clear(); }

  QString ClassName() const override { return QStringLiteral("TEMailNotifyDataset"); }

  // The eleven lines of AEntry's block: label, price, "", attributes,
  // equipment, "", "Standort:", postal code and city, "", "Link:", address.
  // No lines for the sale-service ad and for any class without a layout.
  // Reads AEntry.URL(), which rewrites the stored address: main thread.
  static QStringList BuildLines(TDataEntry& AEntry);

private:
  QString FText;
};

using TEMailNotifyList = _TObjectlist<TEMailNotifyDataset>;
