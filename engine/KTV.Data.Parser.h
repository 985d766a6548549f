#pragma once

// Data parsers of the server replies: how an item's values are read, and the
// conversion functions that parsers, filters and the parallel search share.

#include "KTV.Classes.h"
#include "KTV.SysUtils.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

// An item value that cannot be read as text (an object or an array).
class EItemValueError : public Exception {
public:
  using Exception::Exception;
};

// Read access to one item of a reply. Every value is read as text:
//  - a string as it is;
//  - an integer as its exact decimal text (64-bit values never pass through
//    double);
//  - a floating number in the general format with "." as decimal separator
//    (12500.0 reads "12500", 48.137154 reads "48.137154");
//  - true/false as "true"/"false";
//  - null or a missing key as "";
//  - an object or an array raises EItemValueError.
// The item is only read; it must outlive the reader.
class TItemReader {
public:
  explicit TItemReader(const nlohmann::json& AItem) : FItem(AItem) {}
  virtual ~TItemReader() = default;

  virtual QString Text(const char* AKey) const;
  // "ctype" and the like, read as a Boolean first: JSON true, a non-zero
  // number or the text "true".
  virtual bool CTypeBool(const char* AKey) const;

  const nlohmann::json& Item() const { return FItem; }

  // The text form of one JSON value by the rules above.
  static QString ValueText(const nlohmann::json& AValue, const char* AKey = "");

private:
  const nlohmann::json& FItem;
};

// ---------------------------------------------------------------------------
// Whole numbers: an optional "+" or "-", then ASCII digits only, inside the
// signed 32-bit (64-bit) range. Anything else - blanks, separators, decimals,
// an empty text - gives ADefault.
bool TryStrToWhole(const QString& S, int& AValue);
int StrToWholeDef(const QString& S, int ADefault);
bool TryStrToWhole64(const QString& S, qint64& AValue);
qint64 StrToWhole64Def(const QString& S, qint64 ADefault);

// ---------------------------------------------------------------------------
// Shared conversion functions

// True unless S is exactly "0" (so "" - an absent key - counts as set).
bool StrNotZero(const QString& S);

// "" gives 0; otherwise S as a decimal number with ASeparator as decimal
// separator and no thousands separator. Anything else raises EConvertError.
double StrToFloatSep(const QString& S, QChar ASeparator);
// The same, with 0 for a text that is not such a number.
double StrToFloatSepDef(const QString& S, QChar ASeparator);

// Marketplace code of the item's "platform" text: 2, 4, 5, 6 and 10..17 stay,
// everything else (1, 3, 7..9, 0, negative, 18 and above, junk) becomes 1.
int PlatformToMarketplace(const QString& S);
// The same rule on a code that has already been read.
int MarketplaceFromCode(int ACode);

// "yyyy-mm-dd hh:nn:ss" by fixed positions (the characters between the parts
// are not checked), 0 ms. A part that is no whole number or an impossible
// date raises EConvertError.
TDateTime ParseItemDate(const QString& S);

// "" stays ""; otherwise S read as a number and written with thousands
// separators and no decimals, both in the default number format
// ("123456" -> "123.456" under German settings). Raises EConvertError for a
// text that is no number.
QString FormatKilometer(const QString& S);

// Horsepower text of a kW text: kW as a whole number (0 by default) times
// 1.35962, rounded half to even, as plain integer text.
QString PowerToPS(const QString& S);

// S with its first "+49" removed (anywhere in the text); blanks stay.
QString CleanTelephone(const QString& S);
