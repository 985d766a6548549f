#pragma once

// One ad to be downloaded from a marketplace page, and its owning list.

#include "core/KTV.Classes.h"
#include "core/KTV.ObjectList.h"

#include <QString>
#include <QStringList>

class TMarketplaceResult : public TPersistent {
public:
  // From another result: all fields, AutoText as an own copy of the lines;
  // any other source throws EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TMarketplaceResult"); }

  QString DownloadURL;
  QString IntID;
  bool DoDirectCall = false;
  QStringList AutoText;  // owned text lines
  QString FreeText;
};

using TMarketplaceResults = _TObjectlist<TMarketplaceResult>;
