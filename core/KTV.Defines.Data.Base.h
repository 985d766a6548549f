#pragma once

// The ad record (TDataEntry) with its companions: price history and comment
// reminder with their stored text forms, the feature-list functions the
// features texts of every vehicle type are built and parsed with, and
// TParserData, in which a result thread hands a matched ad to the main thread.
//
// An ad record belongs to one thread at a time. Some reads change it (URL()
// normalises the stored address, Picture() creates the stream, the ratings
// fill their caches), so even reading needs that rule; there are no locks.

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.SysUtils.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <memory>
#include <span>
#include <variant>
#include <vector>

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
// The same with a pattern made once by FeatureWordPattern / LabelValuePattern
// (the per-ad paths use these); a null pattern finds nothing.
class TRegExprPattern;
std::shared_ptr<const TRegExprPattern> FeatureWordPattern(const QString& AWord);
std::shared_ptr<const TRegExprPattern> LabelValuePattern(const QString& ALabel);
bool HasFeatureWord(const TRegExprPattern* APattern, const QString& AText);
QString ExtractLabelValue(const TRegExprPattern* APattern, const QString& ALabel, const QString& AText);
// The pieces between the separators. "" gives none, an empty separator the
// whole text; a separator at the end gives no empty last piece.
QStringList SplitText(const QString& ASeparator, const QString& AText);

// ---------------------------------------------------------------------------
// Ad record

class TDataEntry;

// A pointer to one field a vehicle class adds, converted to a TDataEntry
// member so one table type serves every class; a table is only applied to
// records of its own class. The member kind fixes the encoding in text forms:
// text as is, Boolean, integer as decimal text, float as text under
// GermanFormatSettings.
using TDataFieldMember =
    std::variant<QString TDataEntry::*, bool TDataEntry::*, qint32 TDataEntry::*, double TDataEntry::*>;

struct TDataFieldDesc {
  const char* Name;       // property name, "HasABS"
  TDataFieldMember Member;
  const char* JsonKey;    // key of the full JSON form; nullptr: in no JSON form
  const char* Column;     // database column; nullptr until the storage layer names it
};

template <typename TClass, typename TValue>
TDataFieldDesc DataField(const char* AName, TValue TClass::*AMember, const char* AJsonKey,
                         const char* AColumn = nullptr) {
  static_assert(std::is_base_of_v<TDataEntry, TClass>);
  return TDataFieldDesc{AName, static_cast<TValue TDataEntry::*>(AMember), AJsonKey, AColumn};
}

// How a vehicle class writes and reads its features text: the fields behind
// the mileage and first-registration items, the short-text extras and the
// equipment words in their order. Words are patterns, compiled once when the
// table is built. Parsing sets the mileage and first registration through the
// labels "KM:" and "EZ:", every word's flag, IsMwSt ("MwSt. Ausw.") and the
// accident flag ("Unfallwagen").
struct TFeatureWord {
  const char* Word;             // UTF-8
  bool TDataEntry::*Flag;
  bool OnlyFull;                // left out of the short text
};

class TFeatureTable {
public:
  TFeatureTable(QString TDataEntry::*AKilometer, QString TDataEntry::*AConstructionYear,
               bool TDataEntry::*AIsCrashCar, QString TDataEntry::*AHorsePower, QString TDataEntry::*AFuel,
               std::initializer_list<TFeatureWord> AWords);

  // AAll: equipment words only; AShrinked: short text (bare values, horsepower
  // and fuel, no VAT and accident words, no OnlyFull words).
  QString Build(TDataEntry& AEntry, bool AAll, bool AShrinked) const;
  void Parse(TDataEntry& AEntry, const QString& AText) const;

  // Every word the parser recognises, in parse order (for tests and tools).
  QStringList ParseWords() const;

private:
  struct TCompiledWord {
    QString Word;
    bool TDataEntry::*Flag;
    bool OnlyFull;
    std::shared_ptr<const TRegExprPattern> Pattern;
  };
  QString TDataEntry::*FKilometer;        // null: the type has no mileage item
  QString TDataEntry::*FConstructionYear;
  bool TDataEntry::*FIsCrashCar;
  QString TDataEntry::*FHorsePower;       // null: no horsepower item in the short text
  QString TDataEntry::*FFuel;             // null: no fuel item in the short text
  std::vector<TCompiledWord> FWords;
  std::shared_ptr<const TRegExprPattern> FKMPattern, FEZPattern, FMwStPattern, FCrashPattern;
};

template <typename TClass>
QString TDataEntry::*FeatureText(QString TClass::*AMember) {
  return static_cast<QString TDataEntry::*>(AMember);
}
template <typename TClass>
bool TDataEntry::*FeatureFlag(bool TClass::*AMember) {
  return static_cast<bool TDataEntry::*>(AMember);
}

class TDataEntry : public TPersistent {
public:
  TDataEntry();
  ~TDataEntry() override;
  TDataEntry(const TDataEntry&) = delete;
  TDataEntry& operator=(const TDataEntry&) = delete;

  int32_t ID = 0;            // row id in the vehicle table of its type; 0 until stored
  QString IntID;             // the ad's id as the data server delivered it
  TDateTime Date = 0;        // date of the ad (local time)

  // The picture bytes; created empty on first read. SetPicture takes a stream over.
  TMemoryStream* Picture();
  void SetPicture(std::unique_ptr<TMemoryStream> AValue);
  // The stream exists and holds more than 4 bytes; does not create it.
  bool HasPicture() const;

  TMarketPlaces Marketplace = TMarketPlaces(0);

  // The address on the marketplace. Reading normalises the stored address of
  // marketplaces 1 and 2 and returns it; writing stores the text as it is.
  QString URL();
  void SetURL(const QString& AValue) { FURL = AValue; }
  // The address to open on a phone.
  QString URLMobile();

  QString PicURL;
  double Costs = 0;
  QString CarLabel;
  QString Address;
  QString Postalcode;
  QString City;
  QString Country;
  QStringList Telephone;
  QString Fax;
  QString Description;
  TOfferors Offeror = ofAll;
  double Lat = 0;
  double Lon = 0;
  bool HasChanged = false;
  bool IsMwSt = false;
  bool IsVB = false;
  double OldCosts = 0;

  // Reference market price; 0 when none. Writing resets the Profit and
  // ProfitResult caches (not the two IsCheaper caches).
  double RankedCosts() const { return FRankedCosts; }
  void SetRankedCosts(double AValue);

  // Price ratings, computed on first read and cached.
  bool IsCheaper();
  bool IsCheaperRanked();
  QString Profit();  // in the user's number format (DefaultFormatSettings)
  int ProfitResult();

  TDateTime LastUpdate = 0;
  bool IsParked = false;
  bool IsDeleted = false;
  QString Text;  // working text of other parts; not stored, in no JSON form
  int32_t Distance = 0;
  int32_t SEID = 0;
  QStringList Comments;
  quint8 CommentFlags = 0;
  TCommentReminder CommentReminder;
  TPriceHistory PriceHistory;
  bool HighlightVehicle = false;
  quint32 HighlightColor = 0;  // ARGB
  bool AlreadyCalled = false;
  int32_t RankedID = -1;

  // Marketplace's own id of the ad, taken from its address; "" when none.
  QString GetPlatformIntID();
  // Display name of the marketplace; "" for codes without one.
  QString GetPlatformAsString() const;
  // "Privat", "Händler" or "".
  QString GetOfforerAsString() const;
  // Address of the marketplace's print view, or "".
  QString GetPrintURL();

  // Copies a record of the family (base fields only here; each vehicle class
  // adds its own). Reads the source's URL() and Picture(), which normalise
  // the source's address and create its stream. Rating caches are neither
  // copied nor reset. Any other source throws EConvertError.
  void Assign(TPersistent* Source) override;

  // A record with the base keys of the full JSON form. Its text keys take a
  // number or Boolean as its JSON text ("intid":491511 -> "491511"); the
  // prices take a JSON number by its value. A "date" that is no number of
  // seconds within the years 1 to 9999 throws EJSONError.
  static std::unique_ptr<TDataEntry> CreateFromJson(const nlohmann::json& AJson);
  // The base keys of the full JSON form, in their order.
  nlohmann::ordered_json GetBaseJSON();

  // Type-dependent operations; each throws EAbstractError here.
  virtual void AssignFromJSON(const QString& AJSON);
  virtual QString GetFeaturesAsString(bool AAll, bool AShrinked);
  virtual void ParseFeaturesFromString(const QString& AStr);
  virtual QString AsKTVRemoteJSON();
  virtual nlohmann::ordered_json AsKTVRemoteObject();
  virtual QString AsKTVNotifyJSON();
  virtual nlohmann::ordered_json AsKTVNotifyObject();
  virtual QString AsJSON();
  virtual TSearchEntryType AsSearchEntryType() const;

  // The fields this class adds, in the key order of its full JSON form
  // (fields without a key last); empty for the base.
  virtual std::span<const TDataFieldDesc> FieldDescs() const { return {}; }
  // A new, empty record of this record's own class.
  virtual std::unique_ptr<TDataEntry> NewOfSameClass() const;

  QString ClassName() const override { return QStringLiteral("TDataEntry"); }

protected:
  // Reads the base keys into this record (CreateFromJson of every class).
  void ReadBaseJSON(const nlohmann::json& AJson);
  // Reads the keys of the field table: Booleans as they are, texts by the
  // forms' rule (a number or Boolean as its JSON text, see JsonScalarText),
  // integers from decimal text and floats from German text or a JSON number
  // (0 when the value is no number in range).
  void ReadTypeJSON(const nlohmann::json& AJson);
  // Base keys, "datatype", then the keys of the field table.
  nlohmann::ordered_json FullJSONObject();
  // Copies every field of the table from ASource (a record of this class).
  void AssignTypeFields(const TDataEntry& ASource);

  // The companion-app and push forms of the vehicle classes. ACar selects the
  // car's variant: "intid", the mobile address and prices in the user's
  // number format (the others use GermanFormatSettings), "oc" in the push form.
  nlohmann::ordered_json VehicleRemoteObject(bool ACar);
  // Reads the companion-app form back. Every key but the car's "phone" array
  // is read as text: a number or Boolean as its JSON text ("phone":491511234
  // -> "491511234"), and "price" takes a JSON number by its value.
  void VehicleAssignFromJSON(const QString& AJSON, bool ACar);
  nlohmann::ordered_json VehicleNotifyObject(bool ACar, bool AIsCrashCar);
  [[noreturn]] void AbstractError(const char* AMethod) const;

  std::unique_ptr<TMemoryStream> FPicture;
  QString FURL;
  double FRankedCosts = 0;

private:
  int FIsCheaper = 0;        // 0 not computed, 1 yes, 2 no
  int FIsCheaperRanked = 0;  // 0 not computed, 1 yes, 2 no
  double FProfit = -1;       // -1 not computed
  int FProfitResult = -1;    // -1 not computed
};

// The table row of a field by its property name (case-insensitive); null when
// the record's class has no such field.
const TDataFieldDesc* FindDataField(const TDataEntry& AEntry, const QString& AName);
// The value of a described field as text: texts as they are, Booleans "1"/"0",
// integers in decimal, floats under GermanFormatSettings.
QString DataFieldText(const TDataEntry& AEntry, const TDataFieldDesc& ADesc);

// A matched ad on its way from a result thread to the main thread, with the
// notify wishes of the search that matched. Owns the ad.
class TParserData {
public:
  TParserData(std::unique_ptr<TDataEntry> ADataItem, const TDataThreadNotify& ANotifyData)
      : DataItem(std::move(ADataItem)), NotifyData(ANotifyData) {}
  TParserData(TDataEntry* ADataItem, const TDataThreadNotify& ANotifyData)
      : DataItem(ADataItem), NotifyData(ANotifyData) {}

  std::unique_ptr<TDataEntry> DataItem;
  TDataThreadNotify NotifyData;
};
