#pragma once

// Query settings of the result stream (TSearchQueryAll) and the query record
// of one saved search (TSearchQuery) with its owning list.

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// What the result stream asks of the data server. The stream's owner fills
// it, every result thread keeps its own copy (an ordinary value: copy it
// freely), every parser reads it.
class TSearchQueryAll : public TPersistent {
public:
  TSearchQueryAll() = default;
  TSearchQueryAll(const TSearchQueryAll&) = default;
  TSearchQueryAll& operator=(const TSearchQueryAll&) = default;

  QString Platforms;              // "p": marketplace codes, each followed by "|"
  TSEMarketplaces Marketplaces;   // the marketplaces whose ads the stream accepts (codes up to 103)
  int32_t CarViewType = 0;        // 0 all, 1 new, 2 updated, 3 price changes
  QString Server;                 // data-server address as server.ini holds it
  double UserLat = 0;             // the dealer's position, degrees
  double UserLon = 0;

  // Copies every field from a TSearchQueryAll (or a descendant); any other
  // source throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TSearchQueryAll"); }
};

// One query for one saved search.
class TSearchQuery : public TPersistent {
public:
  TSearchQuery() = default;
  TSearchQuery(const TSearchQuery&) = delete;
  TSearchQuery& operator=(const TSearchQuery&) = delete;

  QStringList URLs;        // query addresses
  QStringList AutoText;    // automatic text conditions
  QString FreeText;        // free-text condition
  bool DoDirectCall = false;
  bool DoEMailNotify = false;
  int32_t SearchEntryID = 0;
  // Marketplace of the query. Copied by Assign; the query builders leave it alone.
  TMarketPlaces Marketplace = TMarketPlaces(0);
  double UserLat = 0;
  double UserLon = 0;
  bool HighlightVehicles = false;
  quint32 HighlightColor = 0;  // ARGB

  // Copies every field from a TSearchQuery (or a descendant); the two lists
  // are emptied and refilled with the source's lines. Any other source throws
  // EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TSearchQuery"); }
};

using TSearchQueries = _TObjectlist<TSearchQuery>;
