#pragma once

// The ad record's companions: price history and comment reminder with their
// stored text forms, and the feature-list functions the features texts of
// every vehicle type are built and parsed with.

#include "KTV.Classes.h"
#include "KTV.Defines.h"
#include "KTV.ObjectList.h"
#include "KTV.SysUtils.h"

#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------
// Price history

class TPriceItem : public TPersistent {
public:
  TPriceItem() = default;
  TPriceItem(double APrice, TDateTime ADate) : Price(APrice), Date(ADate) {}

  double Price = 0;
  TDateTime Date = 0;

  QString ClassName() const override { return QStringLiteral("TPriceItem"); }
};

// The earlier prices of an ad, in the order they were added. Stored as one
// text column: "<price>:<date>|<price>:<date>…".
class TPriceHistory : public TPersistent {
public:
  TPriceHistory() = default;

  void Add(double APrice, TDateTime ADate);
  // Removes and frees the item; an index outside the list does nothing.
  void Remove(int AIndex);
  void Clear() { FList.Clear(); }
  int Count() const { return FList.Count(); }

  // Throw EListError for an index outside 0..Count-1. SetItem takes the item
  // over and frees the one it replaces.
  TPriceItem* Items(int Index) const { return GetItem(Index); }
  TPriceItem* GetItem(int Index) const { return FList.Items(Index); }
  void SetItem(int Index, TPriceItem* Value);

  // Appends copies of a TPriceHistory's items behind the present ones; any
  // other source throws EConvertError.
  void Assign(TPersistent* Source) override;

  // Text form. Always written with German numbers and a four-digit year
  // ("12500:15.03.2024|11999,5:22.03.2024"), whatever the user's locale, so a
  // stored text survives a change of locale.
  QString AsStr() const;
  // Appends the items of a text form. Each piece is read with the German form
  // first (two-digit years accepted), then with AFallback (texts written under
  // the user's locale by earlier versions). An unreadable price reads as 0,
  // an unreadable date as now; an item without ":" is skipped.
  void FromStr(const QString& AStr, const TFormatSettings& AFallback = DefaultFormatSettings());

  QString ClassName() const override { return QStringLiteral("TPriceHistory"); }

protected:
  _TObjectlist<TPriceItem> FList;
};

// ---------------------------------------------------------------------------
// Comment reminder

class TCommentReminder : public TPersistent {
public:
  bool Enabled = false;
  TDateTime RemindDateTime = 0;

  // Copies both values from a TCommentReminder; any other source throws EConvertError.
  void Assign(TPersistent* Source) override;

  // "-1|15.03.2024 14:30:00" / "0|30.12.1899": the flag as -1/0, then the
  // date-time in German form with a four-digit year, the time left out at
  // exactly midnight. Written the same under every locale.
  QString AsStr() const;
  // Reads a text with "|": the flag (a number other than 0 or "True" is
  // true, anything else false), then the date-time (German form first, then
  // AFallback; now when missing or unreadable). A text without "|" changes nothing.
  void FromStr(const QString& AStr, const TFormatSettings& AFallback = DefaultFormatSettings());

  QString ClassName() const override { return QStringLiteral("TCommentReminder"); }
};

// ---------------------------------------------------------------------------
// Feature lists
//
// Words and labels are regular-expression patterns used as they are (a "." in
// "St.Heiz." matches any character): stored feature texts are parsed with that
// rule. Patterns are compiled once per distinct text and shared between threads.

// The items joined by ", "; an empty item stays in place.
QString JoinFeatureList(const QStringList& AList);
// Appends AText when ACondition holds.
void AddFeatureIf(QStringList& AList, const QString& AText, bool ACondition);
// The digits of "(\d+)\sPS" in APower ("110 kW (150 PS)" → "150"); "" when none.
QString ExtractHorsePower(const QString& APower);
// The run of digits, dots and slashes after ALabel and one whitespace
// character ("KM:", "KM: 150.000 km" → "150.000"); "" when none.
QString ExtractLabelValue(const QString& ALabel, const QString& AText);
// True when AWord stands at the start of AText, directly before a comma, or at its end.
bool HasFeatureWord(const QString& AWord, const QString& AText);
// The pieces between the separators. "" gives none, an empty separator the
// whole text; a separator at the end gives no empty last piece.
QStringList SplitText(const QString& ASeparator, const QString& AText);
