#pragma once

// Data parsers of the server replies: how an item's values are read, and the
// conversion functions that parsers, filters and the parallel search share.

#include "core/KTV.Classes.h"
#include "core/KTV.SysUtils.h"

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
  // The text of AKey as a whole number (StrToWholeDef's rules); raises what
  // Text raises.
  virtual int Whole(const char* AKey, int ADefault) const;

  const nlohmann::json& Item() const { return FItem; }

  // The text form of one JSON value by the rules above.
  static QString ValueText(const nlohmann::json& AValue, const char* AKey = "");
  // The text of a floating number by the rules above.
  static QString FloatText(double AValue);
  // The error of a value that is an object or an array.
  [[noreturn]] static void ThrowNotText(const char* AKey);

protected:
  // For readers over another form of the item (Item() is then null): they
  // override Text and CTypeBool.
  TItemReader();

private:
  const nlohmann::json& FItem;
};

// The items of one reply, read one at a time by the walk.
class TReplyItems {
public:
  virtual ~TReplyItems() = default;
  virtual int Count() const = 0;
  // The reader of element AIndex, or nullptr when that element is no object.
  // Valid until the next call.
  virtual const TItemReader* At(int AIndex) = 0;
};

// A reply read straight from its UTF-8 bytes, without a full JSON tree
// (KTV.Data.Reply).
class TReplyDocument;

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

// ===========================================================================
// The data parsers: one walk over a reply's items, eight vehicle types.
// Each type is a descriptor (KTV.Data.Parser.Tables): ad class, vehicle type,
// abort interval, "id" and marketplace-13 telephone rule, ordered key table.
// ===========================================================================

#include "engine/KTV.Data.StreamReceiver.h"
#include "engine/KTV.Defines.SearchQuery.h"
#include "core/KTV.ObjectList.h"

#include <functional>
#include <memory>

class TISearchesHandling;
class TIConvertHandling;
class TDBPriceHistory;
class TDataEntry;
struct TFilterOutputs;
struct TParserDescriptor;
class TKFZSearchEntry;
class TTumbrilSearchEntry;
class TTruckSmallSearchEntry;
class TTruckBigSearchEntry;
class TTrailerSearchEntry;
class TTractorSearchEntry;
class TCamperSearchEntry;
class TBikeSearchEntry;

class TDataParserBase;
template <typename TSearch>
class TPreparedSearches;

// Asked during a walk whether to stop: the callee sets DoAbort.
using TParserAbortCallback = std::function<void(TDataParserBase* Sender, bool& DoAbort)>;

class TDataParserBase {
public:
  virtual ~TDataParserBase();
  TDataParserBase(const TDataParserBase&) = delete;
  TDataParserBase& operator=(const TDataParserBase&) = delete;

  // Frees an open price history, then opens the type's file (not for AVT -1).
  void LoadPriceHistory();
  // Frees the price history.
  void UnloadPriceHistory();

  // Read and written directly; the result thread sets it before each reply.
  TParserAbortCallback AbortCallback;

  // Pause of the walk before items 0, 500, 1000 … (10 ms; 0 switches it off).
  int WalkPauseMs() const { return FWalkPauseMs; }
  void SetWalkPauseMs(int AValue) { FWalkPauseMs = AValue < 0 ? 0 : AValue; }

  int AVT() const { return FAVT; }
  TSearchEntryType VehicleType() const;
  TDBPriceHistory* PriceHistory() const { return FPriceHistory.get(); }
  const TISearchesHandling& SearchesHnd() const { return *FISearchesHnd; }
  const TIConvertHandling& ConvertHnd() const { return *FIConvertHnd; }
  const THandOver& HandOver() const { return FHandOver; }

protected:
  // The filter of one item: writes the outputs on a match.
  using TItemFilter = std::function<bool(const TItemReader& AItem, TFilterOutputs& AOutputs)>;

  // AVT: vehicle-type number 1..8, also the number of the type's price-history
  // file; -1 means no price history. AHandOver: where the results go.
  TDataParserBase(int AVT, const THandOver& AHandOver, const TParserDescriptor& ADescriptor);

  // The walk over Data's "items" and the hand-over. True unless queueing the
  // counts failed. The error of the batch call leaves it.
  bool Walk(const nlohmann::json& Data, const TItemFilter& AFilter, const TSearchQueryAll& AQueryData,
            bool APriceHistoryEnabled);
  // The same walk over items from any source (nullptr: the reply has no
  // items to walk).
  bool WalkItems(TReplyItems* AItems, const TItemFilter& AFilter, const TSearchQueryAll& AQueryData,
                 bool APriceHistoryEnabled);

  int FAVT;
  std::unique_ptr<TISearchesHandling> FISearchesHnd;
  std::unique_ptr<TIConvertHandling> FIConvertHnd;
  std::unique_ptr<TDBPriceHistory> FPriceHistory;  // empty until loaded

private:
  // Fills one record by the descriptor's rows; raises what a row raises.
  void FillEntry(TDataEntry& AEntry, const TItemReader& AItem, int ACode, double& AOldPrice,
                 const TFilterOutputs& AOutputs, const TSearchQueryAll& AQueryData, bool APriceHistoryEnabled) const;

  const TParserDescriptor& FDescriptor;
  THandOver FHandOver;
  int FWalkPauseMs = 10;
};

// A parser of one vehicle type with its search class.
template <typename TSearch, TSearchEntryType VT>
class TTypedDataParser : public TDataParserBase {
public:
  using TSearchList = _TObjectlist<TSearch>;

  // Walks Data's "items" (Data is only read, never copied), matches each item
  // against Searches and hands the counts and the batch of matched ads to the
  // main thread. Only Marketplaces, CarViewType, UserLat and UserLon of
  // AQueryData are read. False when the counts could not be queued.
  bool ParseData(const nlohmann::json& Data, const TSearchList& Searches, const TSearchQueryAll& AQueryData,
                 bool APriceHistoryEnabled) {
    return Walk(
        Data,
        [&](const TItemReader& AItem, TFilterOutputs& AOutputs) {
          return ValidWithFilter(AItem.Item(), AQueryData.Marketplaces, Searches, AOutputs);
        },
        AQueryData, APriceHistoryEnabled);
  }

  // The same walk on a prepared list (built by PrepareSearches when the list
  // was taken over): the filter of the type runs only the test steps.
  bool ParseData(const nlohmann::json& Data, const TPreparedSearches<TSearch>& Searches,
                 const TSearchQueryAll& AQueryData, bool APriceHistoryEnabled);
  // The same on a reply read from its bytes (the walk and its results are
  // those of the tree form of the same reply).
  bool ParseDocument(const TReplyDocument& Data, const TPreparedSearches<TSearch>& Searches,
                 const TSearchQueryAll& AQueryData, bool APriceHistoryEnabled);

  // Prepares every search of Searches with this parser's label tables. The
  // result copies what it needs; it must be rebuilt whenever the list changes.
  std::unique_ptr<TPreparedSearches<TSearch>> PrepareSearches(const TSearchList& Searches) const;

  // The filter of the type: True when a search of AEntries matches the item;
  // the outputs then come from the winning search.
  virtual bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces,
                               const TSearchList& AEntries, TFilterOutputs& AOutputs) = 0;

protected:
  TTypedDataParser(int AVT, const THandOver& AHandOver);
};

// The car; its filter runs the searches in parallel, the lowest list index wins.
class TKFZDataParser : public TTypedDataParser<TKFZSearchEntry, sePKW> {
public:
  TKFZDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// The trailer.
class TTumbrilDataParser : public TTypedDataParser<TTumbrilSearchEntry, seTumbril> {
public:
  TTumbrilDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// The van.
class TTruckSmallDataParser : public TTypedDataParser<TTruckSmallSearchEntry, seTruckSmall> {
public:
  TTruckSmallDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// The truck.
class TTruckBigDataParser : public TTypedDataParser<TTruckBigSearchEntry, seTruckBig> {
public:
  TTruckBigDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// The semi-trailer.
class TTrailerDataParser : public TTypedDataParser<TTrailerSearchEntry, seTrailer> {
public:
  TTrailerDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// The semi-tractor.
class TTractorDataParser : public TTypedDataParser<TTractorSearchEntry, seTractor> {
public:
  TTractorDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// The caravan.
class TCamperDataParser : public TTypedDataParser<TCamperSearchEntry, seCamper> {
public:
  TCamperDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// The motorcycle.
class TBikeDataParser : public TTypedDataParser<TBikeSearchEntry, seBike> {
public:
  TBikeDataParser(int AVT, const THandOver& AHandOver);
  bool ValidWithFilter(const nlohmann::json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override;
};

// ===========================================================================
// The sale-service offers: every item of the reply becomes a
// TFlinkMarktDataEntry that is handed to the receiver, one by one, in item
// order. No matching, no cursor, no price history.
// ===========================================================================

class TFlinkmarktDataParser : public TDataParserBase {
public:
  // AVT -1: no price history. AHandOver: where the records go.
  TFlinkmarktDataParser(int AVT, const THandOver& AHandOver);

  // Walks the items of Data (the reply body as text): the reply's top-level
  // array, or the "items" array of a top-level object; anything else has no
  // items. Before the object items 0, 5, 10 … (counting objects only) it
  // sleeps 20 ms. A null item, or an item whose record cannot be filled (its
  // "date"), is dropped; an item that is neither an object nor null ends the
  // walk. Before every object item (after its sleep) AbortCallback is asked:
  // an abort ends the walk there, with nothing more handed over. Each record
  // goes to UMNEW_DATA_ENTRY_FLINKMARKT through a synchronous call (at once
  // on the main thread) and belongs to the receiver from then on. Text that
  // is no JSON or nests deeper than KTVMaxJsonDepth raises.
  void ParseData(const QString& Data);

  // Fills one record from one item object; raises when it cannot be filled.
  void FillEntry(TFlinkMarktDataEntry& AEntry, const nlohmann::json& AItem) const;

  // Test seam: called in place of the 20 ms sleep with the milliseconds.
  std::function<void(int AMilliseconds)> SleepHook;
};

// "yyyy-mm-dd hh:nn" by fixed positions (1-4, 6-7, 9-10, 12-13, 15-16), each a
// whole number; the characters between them and anything after position 16
// are not read; seconds 0, local time. EConvertError for a part that is no
// whole number or an impossible date or time.
TDateTime ParseFlinkmarktDate(const QString& S);
