#pragma once

// The car ads of a search reply, and the record-string parsers of all eight
// vehicle types.
//
// TKFZParser::ParseJSON reads the JSON array that the search service answers
// with into TKFZDataEntry records. The ParseData family reads ads written as
// delimited text: records separated by "|", fields by ";", each vehicle type
// with its own field layout (the first fifteen positions are the same for
// every type).
//
// Number texts: prices are read in GermanFormatSettings, mileage, horsepower
// and the decimal fields of the record strings in DefaultFormatSettings()
// (the user's locale), the reply's coordinates with "." as separator.
// Nothing here is shared between threads: a parser belongs to the thread that
// created it.

#include "services/marketplaces/KTV.Data.Parser.Text.h"
#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.Camper.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tractor.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "core/KTV.ObjectList.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TGeoHandling;
class TDBPriceHistory;
struct TRecordLayout;

class TBASEParser : public TKTVParser {
 public:
  // Opens the geodata read only; without geo.db the parser still works and
  // every distance it computes is 0.
  TBASEParser();
  ~TBASEParser() override;
  TBASEParser(const TBASEParser&) = delete;
  TBASEParser& operator=(const TBASEParser&) = delete;

  // Kilowatts as horsepower text (PowerToPS: a text that is no whole number
  // counts as 0 kW).
  static QString ConvertKWToPS(const QString& S);
  // The text without its first "+49" (CleanTelephone).
  static QString RemovePhonePrefix(const QString& S);
  // "" stays ""; a number in the user's locale comes back with that locale's
  // thousands separators and no decimals; any other text comes back as it is.
  static QString FormatKM(const QString& S);

  bool HasGeodata() const { return fGeoHandling != nullptr; }

  // The clock that stamps the records of ParseData; the system clock when empty.
  std::function<QDateTime()> NowHook;

 protected:
  // The shared walk of every ParseData: ANew creates a record of the type,
  // AAppend hands a filled one to the caller's list.
  bool ParseRecords(const QString& Data, const TRecordLayout& ALayout, double UserLat, double UserLon, int SEID,
                    const std::function<std::unique_ptr<TDataEntry>()>& ANew,
                    const std::function<void(std::unique_ptr<TDataEntry>)>& AAppend);

  template <typename TEntry>
  bool ParseRecordsOf(const QString& Data, const TRecordLayout& ALayout, _TObjectlist<TEntry>& Entries, double UserLat,
                      double UserLon, int SEID) {
    return ParseRecords(
        Data, ALayout, UserLat, UserLon, SEID, [] { return std::make_unique<TEntry>(); },
        [&Entries](std::unique_ptr<TDataEntry> AEntry) {
          Entries.Add(std::unique_ptr<TEntry>(static_cast<TEntry*>(AEntry.release())));
        });
  }

  std::unique_ptr<TGeoHandling> fGeoHandling;
};

class TKFZParser : public TBASEParser {
 public:
  // With AUsePriceHistory the car price-history file (type 1) is opened for
  // the old-price lookup of ParseJSON; its errors leave the constructor.
  explicit TKFZParser(bool AUsePriceHistory);
  ~TKFZParser() override;

  // Appends one record per object of the reply's top-level array, in order.
  // False when Data is no JSON array, when the geodata or label database
  // cannot be opened, or at the first element that is neither an object nor
  // null (the records appended before it stay). An element with a read key
  // holding null, an object or an array, or an impossible date, is left out;
  // the result stays True. SEID goes into every record; APriceHistoryEnabled
  // lets a parser that holds a price-history file look up old prices.
  bool ParseJSON(const QString& Data, _TObjectlist<TKFZDataEntry>& Entries, double UserLat, double UserLon, int SEID,
                 bool APriceHistoryEnabled);

  // The car record strings.
  bool ParseData(const QString& Data, _TObjectlist<TKFZDataEntry>& Entries, double UserLat, double UserLon, int SEID);

  TDBPriceHistory* PriceHistory() const { return FPriceHistory.get(); }

 private:
  std::unique_ptr<TDBPriceHistory> FPriceHistory;
};

// Record-string parsers of the seven other vehicle types.
#define KTV_RECORD_STRING_PARSER(TParser, TEntry)                                                                 \
  class TParser : public TBASEParser {                                                                            \
   public:                                                                                                        \
    bool ParseData(const QString& Data, _TObjectlist<TEntry>& Entries, double UserLat, double UserLon, int SEID); \
  };

KTV_RECORD_STRING_PARSER(TTumbrilParser, TTumbrilDataEntry)
KTV_RECORD_STRING_PARSER(TTruckSmallParser, TTruckSmallDataEntry)
KTV_RECORD_STRING_PARSER(TTruckBigParser, TTruckBigDataEntry)
KTV_RECORD_STRING_PARSER(TTrailerParser, TTrailerDataEntry)
KTV_RECORD_STRING_PARSER(TTractorParser, TTractorDataEntry)
KTV_RECORD_STRING_PARSER(TCamperParser, TCamperDataEntry)
KTV_RECORD_STRING_PARSER(TBikeParser, TBikeDataEntry)

#undef KTV_RECORD_STRING_PARSER

// The "date" of a reply element (exposed for tests): 0 for "" or a text that
// does not begin with "yyyy-mm-dd"; the midnight of a date without "T";
// "yyyy-mm-ddThh:nn[:ss[.zzz]]" with an optional zone ("Z", "+hh:mm",
// "-hh:mm"; none counts as universal time) turned into local time. A field
// out of range throws EConvertError. The result is the local time, invalid
// for "no date".
QDateTime ParseReplyDate(const QString& S);
