#pragma once

// TEMailNotifyDataset: one item of the e-mail queue: the finished text block
// of one ad as the digest mail shows it. It keeps no reference to the ad, so
// the ad's row may go while the item waits for the e-mail timer.
// TEMailNotifyList: the queue, owning its items.

#include "KTV.ObjectList.h"

#include <QString>

class TEMailNotifyDataset {
public:
  TEMailNotifyDataset() = default;
  explicit TEMailNotifyDataset(const QString& AText) : FText(AText) {}

  // The block's lines, joined by line breaks as they go into the mail.
  const QString& Text() const { return FText; }
  // Takes ASource's text over (a null source empties it).
  void Assign(const TEMailNotifyDataset* ASource);

private:
  QString FText;
};

using TEMailNotifyList = _TObjectlist<TEMailNotifyDataset>;
