#pragma once

// Download request for one ad page (TDataDownload) and its owning list.

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"

#include <QString>
#include <QStringList>

// A string list kept sorted, in which an added line that is already present
// (exactly equal) is dropped. Order: case-insensitive, equal-ignoring-case
// lines by their exact code units, so the order never depends on the locale.
class TSortedStringList {
public:
  // Inserts S at its sorted place; -1 (nothing added) when S is present.
  int Add(const QString& S);
  // Index of S, -1 when absent.
  int IndexOf(const QString& S) const;
  void Clear() { FLines.clear(); }
  int Count() const { return int(FLines.size()); }
  // Throws EListError outside 0..Count-1.
  const QString& Strings(int AIndex) const;
  const QStringList& Lines() const { return FLines; }
  // Empties the list and adds every line of ALines.
  void SetLines(const QStringList& ALines);

private:
  // Position where S belongs; AFound tells whether it is there already.
  int Find(const QString& S, bool& AFound) const;
  QStringList FLines;
};

class TDataDownload : public TPersistent {
public:
  TDataDownload() = default;
  TDataDownload(const TDataDownload&) = delete;
  TDataDownload& operator=(const TDataDownload&) = delete;

  QString DownloadURL;           // the page to download
  QString IntID;                 // the ad's id
  bool DoDirectCall = false;
  TSortedStringList AutoText;    // automatic text conditions, sorted, no duplicates
  QString FreeText;
  // Marketplace of the page. Copied by Assign.
  TMarketPlaces Marketplace = TMarketPlaces(0);

  // Copies every field from a TDataDownload (or a descendant); AutoText is
  // emptied and refilled with the source's lines. Any other source throws
  // EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TDataDownload"); }
};

using TDataDownloads = _TObjectlist<TDataDownload>;
