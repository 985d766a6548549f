#pragma once

// The main database "varnok.pdb": its connection, the structure check that
// creates and upgrades the tables, the value encodings shared by all tables,
// the seen-id markers and the age-based clean-up.
//
// Every thread that touches the database owns its own TDBHandling (and so its
// own connection); the main-thread object is created with ACheckStructure true
// once at start-up (OpenMainDatabase). A handler never asks the dealer
// anything: when the file cannot be opened it has no connection
// (Connected() false, OpenError() says why) and every operation answers its
// failure value (false, -1, 0, "", nothing appended) without touching
// anything. The caller on the main thread decides what to ask.

#include "KTV.Database.Helper.h"
#include "KTV.Database.Schema.h"
#include "KTV.Defines.h"
#include "KTV.Defines.Data.Helper.h"
#include "KTV.Defines.Searches.Helper.h"
#include "KTV.ObjectList.h"
#include "KTV.SysUtils.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Texts of the loaded language file, by message number; "" when missing.
// The application shell provides it (its translation handling).
class IMessageTexts {
public:
  virtual ~IMessageTexts() = default;
  virtual QString GetMSG(int ANumber) const = 0;
};

// Asks the dealer what to do when the main database cannot be opened.
class IDBOpenFailurePrompt {
public:
  virtual ~IDBOpenFailurePrompt() = default;
  // Yes/No question with the text of message 191; true for Yes (go on without database).
  virtual bool AskContinue(const QString& AText) = 0;
  // Error with the text of message 190; the real implementation ends the program.
  virtual void ShowFatalAndQuit(const QString& AText) = 0;
};

// What a database handler needs of the program. Passed in at construction;
// the defaults are a program without language file and the system clock.
struct TDBContext {
  // Message texts by number (not owned; null: every text is "").
  const IMessageTexts* Texts = nullptr;
  // The clock of every "now" of the table operations (markers, clean-up,
  // ValidateDate, statistics); empty: Now(). Tests pin it.
  std::function<TDateTime()> Clock;
};

// What GetSearchEntriesCount counts.
enum TSearchCountType : uint8_t { scAll, scActive, scInactive };

class TDBHandling {
public:
  // Opens GetKTVDBFilePath() ("CreateUTF16", WAL, synchronous NORMAL, busy
  // time-out 8000 ms, the file and its -wal/-shm readable by the user alone).
  // With ACheckStructure the tables are created or upgraded in one transaction.
  explicit TDBHandling(bool ACheckStructure, TDBContext AContext = {});
  // The same on another file and with other connection settings (tools, benchmarks).
  TDBHandling(const QString& AFileName, bool ACheckStructure, const TLiteDBOptions& AOptions = MainDBOptions(),
              TDBContext AContext = {});
  ~TDBHandling();
  TDBHandling(const TDBHandling&) = delete;
  TDBHandling& operator=(const TDBHandling&) = delete;

  static TLiteDBOptions MainDBOptions();

  // The connection; null after a failed open that the dealer chose to survive.
  std::unique_ptr<TLiteDB> DB;
  bool Connected() const { return DB != nullptr; }
  // Why the file could not be opened ("" when it was).
  const QString& OpenError() const { return FOpenError; }
  const QString& DBPath() const { return FDBFile; }

  const TDBContext& Context() const { return FContext; }
  // Message text through the context's texts; "" without them.
  QString GetMSG(int ANumber) const;
  // Now, by the context's clock.
  TDateTime CurrentTime() const;

  // --- schema -------------------------------------------------------------
  // Creates the missing tables, runs the upgrade list and the listing-id
  // indexes, all in one transaction. Answers true when the file already held
  // all 16 search and vehicle tables.
  bool CheckStructure();
  // Creates the missing tables: only "messages" with AOnlyMessages, else all 17.
  bool CreateTables(bool AOnlyMessages = false);
  // Stores the example car search of a fresh file (filled by the saved-search code).
  void AddExampleSearch();
  // True when the constructor asked for the example search.
  bool ExampleSearchAsked() const { return FExampleSearchAsked; }
  // Column test through the column names of a one-row select; false for a
  // table that is not one of ours or a failed read.
  bool ColumnExists(const QString& ATable, const QString& AColumn);
  // Appends the column (definition from the schema) with ALTER TABLE … ADD.
  bool AddColumn(const QString& ATable, const QString& AColumn);
  bool MessagesTableExists();

  // --- value encodings ----------------------------------------------------
  // General format, 15 significant digits, "." as decimal separator.
  static QString FloatToSQL(double AValue);
  // Removes every ' ` { and }.
  static QString CleanText(const QString& AValue);
  // A zero date (0 <= value < 1) becomes ANow - 24 h; any other date stays.
  static TDateTime ValidateDate(TDateTime AValue, TDateTime ANow);
  TDateTime ValidateDate(TDateTime AValue) const { return ValidateDate(AValue, CurrentTime()); }

  // --- seen-id markers and clean-up -------------------------------------
  // Inserts a marker row (listing id trimmed, date = now). InsertID gets the
  // new row's id, 0 when the insert failed.
  bool AddIntID(const QString& IntID, int& InsertID, TSearchEntryType AType);
  // True when the vehicle table of DataType holds the trimmed id.
  bool EntryAlreadyExists(const QString& IntID, TSearchEntryType DataType);
  // Deletes unparked rows older than 48 h (cars) / 336 h (other types), one
  // transaction. False without a connection or when a statement failed.
  bool DeleteOldData();
  // IsDeleted = 0 in every row of the car table. False without a connection or on an error.
  bool ResetParking();


  // --- saved searches -----------------------------------------------------
  // One overload per search class, in TSearchEntryType order. Every mapped
  // column is written with the encodings of KTV.Database.SearchRows; "id" and
  // "IsInit" are never written. Add, update and remove fire
  // OnSearchEntryStatusChanged after their statement, whatever the outcome.
  //
  // Add: true when a row was inserted; Entry (its ID included) is not changed.
  // ResultID gets the new row's id (0 when the insert failed).
  bool AddSearchEntry(const TKFZSearchEntry& Entry);
  bool AddSearchEntry(const TTumbrilSearchEntry& Entry);
  bool AddSearchEntry(const TTruckSmallSearchEntry& Entry);
  bool AddSearchEntry(const TTruckBigSearchEntry& Entry);
  bool AddSearchEntry(const TTrailerSearchEntry& Entry);
  bool AddSearchEntry(const TTractorSearchEntry& Entry);
  bool AddSearchEntry(const TCamperSearchEntry& Entry);
  bool AddSearchEntry(const TBikeSearchEntry& Entry);
  bool AddSearchEntry(const TKFZSearchEntry& Entry, int& ResultID);
  bool AddSearchEntry(const TTumbrilSearchEntry& Entry, int& ResultID);
  bool AddSearchEntry(const TTruckSmallSearchEntry& Entry, int& ResultID);
  bool AddSearchEntry(const TTruckBigSearchEntry& Entry, int& ResultID);
  bool AddSearchEntry(const TTrailerSearchEntry& Entry, int& ResultID);
  bool AddSearchEntry(const TTractorSearchEntry& Entry, int& ResultID);
  bool AddSearchEntry(const TCamperSearchEntry& Entry, int& ResultID);
  bool AddSearchEntry(const TBikeSearchEntry& Entry, int& ResultID);
  // Update: every mapped column of the row Entry.ID; true when that row exists.
  bool UpdateSearchEntry(const TKFZSearchEntry& Entry);
  bool UpdateSearchEntry(const TTumbrilSearchEntry& Entry);
  bool UpdateSearchEntry(const TTruckSmallSearchEntry& Entry);
  bool UpdateSearchEntry(const TTruckBigSearchEntry& Entry);
  bool UpdateSearchEntry(const TTrailerSearchEntry& Entry);
  bool UpdateSearchEntry(const TTractorSearchEntry& Entry);
  bool UpdateSearchEntry(const TCamperSearchEntry& Entry);
  bool UpdateSearchEntry(const TBikeSearchEntry& Entry);
  // Remove: deletes the row Entry.ID; true when a row was deleted.
  bool RemoveSearchEntry(const TKFZSearchEntry& Entry);
  bool RemoveSearchEntry(const TTumbrilSearchEntry& Entry);
  bool RemoveSearchEntry(const TTruckSmallSearchEntry& Entry);
  bool RemoveSearchEntry(const TTruckBigSearchEntry& Entry);
  bool RemoveSearchEntry(const TTrailerSearchEntry& Entry);
  bool RemoveSearchEntry(const TTractorSearchEntry& Entry);
  bool RemoveSearchEntry(const TCamperSearchEntry& Entry);
  bool RemoveSearchEntry(const TBikeSearchEntry& Entry);
  // Appends one new record per row (only active rows with OnlyActive),
  // ordered by "carlabel" COLLATE NOCASE; false when the read failed, keeping
  // what was appended.
  bool GetSearchEntries(_TObjectlist<TKFZSearchEntry>& Entries, bool OnlyActive);
  bool GetSearchEntries(_TObjectlist<TTumbrilSearchEntry>& Entries, bool OnlyActive);
  bool GetSearchEntries(_TObjectlist<TTruckSmallSearchEntry>& Entries, bool OnlyActive);
  bool GetSearchEntries(_TObjectlist<TTruckBigSearchEntry>& Entries, bool OnlyActive);
  bool GetSearchEntries(_TObjectlist<TTrailerSearchEntry>& Entries, bool OnlyActive);
  bool GetSearchEntries(_TObjectlist<TTractorSearchEntry>& Entries, bool OnlyActive);
  bool GetSearchEntries(_TObjectlist<TCamperSearchEntry>& Entries, bool OnlyActive);
  bool GetSearchEntries(_TObjectlist<TBikeSearchEntry>& Entries, bool OnlyActive);
  // Fills Entry from the car search with that id; unchanged when there is
  // none (still true). False when the read failed.
  bool GetSearchEntry(int ID, TKFZSearchEntry& Entry);
  // Stores the example car search around APostalCode when it is exactly 5
  // characters long ("Beispiel Suchfilter", 25 km, make "Alle").
  bool AddExampleSearchFor(const QString& APostalCode);

  // --- saved-search flags and counts -----------------------------------------
  // Setters: true when the row SType/ID exists. Only SetSearchEntryStatus
  // fires OnSearchEntryStatusChanged (also when it failed). seFlinkmarkt has
  // no table: false, nothing touched.
  bool SetSearchEntryStatus(TSearchEntryType SType, int ID, bool Active);
  bool SetDirectCalLStatus(TSearchEntryType SType, int ID, bool DoDirectCall);
  bool SetEMailNotifyStatus(TSearchEntryType SType, int ID, bool DoEMailNotify);
  bool SetAppNotifyStatus(TSearchEntryType SType, int ID, bool DoAppNotify);
  bool SetSearchEntryInitStatus(TSearchEntryType SType, int ID, bool Init);
  // Readers: the stored flag; false for a missing row or a failed read.
  bool GetSearchEntryStatus(TSearchEntryType SType, int ID);
  bool IsSearchEntryInit(TSearchEntryType SType, int ID);
  // Searches over all eight tables (IsActive 1 / 0 for scActive / scInactive;
  // a NULL flag counts for scAll only). A table whose count fails adds 0.
  int GetSearchEntriesCount(TSearchCountType SearchType);
  int GetSearchEntriesActiveCount();

  // Called synchronously with this object after a saved search was added,
  // updated or removed and after SetSearchEntryStatus; empty until an owner sets it.
  std::function<void(TDBHandling*)> OnSearchEntryStatusChanged;

  // --- vehicle rows: storing, updating, removing ------------------------------
  // One overload per ad class, in TSearchEntryType order; columns and text
  // forms from KTV.Database.VehicleRows. Each runs one statement; every value
  // is bound as text. Reading Entry.URL() normalises the record's address.
  //
  // Insert of a full row; InsertID gets the new row's id, 0 when it failed.
  bool AddDataEntry(TKFZDataEntry& Entry, int& InsertID);
  bool AddDataEntry(TTumbrilDataEntry& Entry, int& InsertID);
  bool AddDataEntry(TTruckSmallDataEntry& Entry, int& InsertID);
  bool AddDataEntry(TTruckBigDataEntry& Entry, int& InsertID);
  bool AddDataEntry(TTrailerDataEntry& Entry, int& InsertID);
  bool AddDataEntry(TTractorDataEntry& Entry, int& InsertID);
  bool AddDataEntry(TCamperDataEntry& Entry, int& InsertID);
  bool AddDataEntry(TBikeDataEntry& Entry, int& InsertID);
  // Update path (InsertID := Entry.ID) when Entry.ID > 0 and the listing id
  // is stored for the type; otherwise insert. No fallback from a failed update.
  bool AddOrUpdateEntry(TKFZDataEntry& Entry, int& InsertID);
  bool AddOrUpdateEntry(TTumbrilDataEntry& Entry, int& InsertID);
  bool AddOrUpdateEntry(TTruckSmallDataEntry& Entry, int& InsertID);
  bool AddOrUpdateEntry(TTruckBigDataEntry& Entry, int& InsertID);
  bool AddOrUpdateEntry(TTrailerDataEntry& Entry, int& InsertID);
  bool AddOrUpdateEntry(TTractorDataEntry& Entry, int& InsertID);
  bool AddOrUpdateEntry(TCamperDataEntry& Entry, int& InsertID);
  bool AddOrUpdateEntry(TBikeDataEntry& Entry, int& InsertID);
  // Full update of the row Entry.ID; UpdatePicture changes nothing stored.
  bool UpdateDataEntry(TKFZDataEntry& Entry, bool UpdatePicture);
  bool UpdateDataEntry(TTumbrilDataEntry& Entry, bool UpdatePicture);
  bool UpdateDataEntry(TTruckSmallDataEntry& Entry, bool UpdatePicture);
  bool UpdateDataEntry(TTruckBigDataEntry& Entry, bool UpdatePicture);
  bool UpdateDataEntry(TTrailerDataEntry& Entry, bool UpdatePicture);
  bool UpdateDataEntry(TTractorDataEntry& Entry, bool UpdatePicture);
  bool UpdateDataEntry(TCamperDataEntry& Entry, bool UpdatePicture);
  bool UpdateDataEntry(TBikeDataEntry& Entry, bool UpdatePicture);
  // Any ad record: the overload of its class with UpdatePicture false; false
  // for a record without a table (the sale-service record) or a failed update.
  bool UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture);
  // comments, commentflags, cmtreminder of the row Entry.ID.
  bool UpdateDataEntryComment(TKFZDataEntry& Entry);
  bool UpdateDataEntryComment(TTumbrilDataEntry& Entry);
  bool UpdateDataEntryComment(TTruckSmallDataEntry& Entry);
  bool UpdateDataEntryComment(TTruckBigDataEntry& Entry);
  bool UpdateDataEntryComment(TTrailerDataEntry& Entry);
  bool UpdateDataEntryComment(TTractorDataEntry& Entry);
  bool UpdateDataEntryComment(TCamperDataEntry& Entry);
  bool UpdateDataEntryComment(TBikeDataEntry& Entry);
  // Soft removal of the row Entry.ID: picture "", IsParked "0", IsDeleted
  // "1" (cars: the record's own IsDeleted). No row is deleted.
  bool RemoveDataEntry(TKFZDataEntry& Entry);
  bool RemoveDataEntry(TTumbrilDataEntry& Entry);
  bool RemoveDataEntry(TTruckSmallDataEntry& Entry);
  bool RemoveDataEntry(TTruckBigDataEntry& Entry);
  bool RemoveDataEntry(TTrailerDataEntry& Entry);
  bool RemoveDataEntry(TTractorDataEntry& Entry);
  bool RemoveDataEntry(TCamperDataEntry& Entry);
  bool RemoveDataEntry(TBikeDataEntry& Entry);
  // IsDeleted "1", picture "", IsParked "0" on the row ID of DataType's table.
  bool RemoveDataEntry(int ID, TSearchEntryType DataType);

  // --- vehicle rows: reading, parking, counts and statistics ----------------
  // Readers take every column by name (upgraded files have other positions)
  // and append to the caller's lists; a missing row leaves a record as it was.
  //
  // Parked rows, newest "date" first, appended as new records: EFrom not
  // empty → LIMIT ETo OFFSET EFrom (whole numbers; FromSEID unused); EFrom
  // empty → all (FromSEID -1) or those with that seid. False when the query
  // cannot run (also for an EFrom/ETo that is no whole number) or a row
  // cannot be read (what was appended stays).
  bool GetParkingEntries(_TObjectlist<TKFZDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  bool GetParkingEntries(_TObjectlist<TTumbrilDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  bool GetParkingEntries(_TObjectlist<TTruckSmallDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  bool GetParkingEntries(_TObjectlist<TTruckBigDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  bool GetParkingEntries(_TObjectlist<TTrailerDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  bool GetParkingEntries(_TObjectlist<TTractorDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  bool GetParkingEntries(_TObjectlist<TCamperDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  bool GetParkingEntries(_TObjectlist<TBikeDataEntry>& Entries, int FromSEID, const QString& EFrom, const QString& ETo);
  // The row ID, parked or not; true also without a row (Entry unchanged).
  bool GetDataEntry(int ID, TKFZDataEntry& Entry);
  bool GetDataEntry(int ID, TTumbrilDataEntry& Entry);
  bool GetDataEntry(int ID, TTruckSmallDataEntry& Entry);
  bool GetDataEntry(int ID, TTruckBigDataEntry& Entry);
  bool GetDataEntry(int ID, TTrailerDataEntry& Entry);
  bool GetDataEntry(int ID, TTractorDataEntry& Entry);
  bool GetDataEntry(int ID, TCamperDataEntry& Entry);
  bool GetDataEntry(int ID, TBikeDataEntry& Entry);
  // The parked car row ID; the other types answer false and touch nothing.
  bool GetParkingEntry(int ID, TKFZDataEntry& Entry);
  bool GetParkingEntry(int ID, TTumbrilDataEntry& Entry);
  bool GetParkingEntry(int ID, TTruckSmallDataEntry& Entry);
  bool GetParkingEntry(int ID, TTruckBigDataEntry& Entry);
  bool GetParkingEntry(int ID, TTrailerDataEntry& Entry);
  bool GetParkingEntry(int ID, TTractorDataEntry& Entry);
  bool GetParkingEntry(int ID, TCamperDataEntry& Entry);
  bool GetParkingEntry(int ID, TBikeDataEntry& Entry);
  // Unparked car rows (without ShowDeleted only those not deleted), markers
  // included; the other types answer false and touch nothing.
  bool GetDataEntries(_TObjectlist<TKFZDataEntry>& Entries, bool ShowDeleted);
  bool GetDataEntries(_TObjectlist<TTumbrilDataEntry>& Entries, bool ShowDeleted);
  bool GetDataEntries(_TObjectlist<TTruckSmallDataEntry>& Entries, bool ShowDeleted);
  bool GetDataEntries(_TObjectlist<TTruckBigDataEntry>& Entries, bool ShowDeleted);
  bool GetDataEntries(_TObjectlist<TTrailerDataEntry>& Entries, bool ShowDeleted);
  bool GetDataEntries(_TObjectlist<TTractorDataEntry>& Entries, bool ShowDeleted);
  bool GetDataEntries(_TObjectlist<TCamperDataEntry>& Entries, bool ShowDeleted);
  bool GetDataEntries(_TObjectlist<TBikeDataEntry>& Entries, bool ShowDeleted);
  // IsParked of the row ID; true when the row exists. False for seFlinkmarkt.
  bool SetParkingStatus(int ID, bool IsParked, TSearchEntryType DataType);
  // Unparked / parked rows of the type's table (seFlinkmarkt counts the car
  // table); 0 when the count fails.
  int GetDataEntriesCount(TSearchEntryType DataType);
  int GetParkingEntriesCount(TSearchEntryType DataType);
  // Car rows whose datetime(date) lies in [now - 168 h, now], as decimal
  // text; "0" when the count fails.
  QString GetStatAllCarsCount();
  // Answer "".
  QString GetStatFilteredCarsCount();
  QString GetStatMobileFiltered();
  QString GetStatAutoscoutFiltered();
  QString GetStatAutobildFiltered();
  QString GetStatWebAutoFiltered();

  // Looks the listing ids of ASource (any list of objects with an IntID,
  // e.g. TMarketplaceResults) up in the car table and appends each stored
  // intid to Found (an id stored twice comes twice). Ids of one character
  // are skipped; the others are trimmed. Pauses 25 ms per taken item: never
  // call it on the main thread. Marketplace codes 1-4 restrict the look-up
  // to that marketplace. Errors end the look-up, keeping what was appended.
  template <typename TSource>
  void CheckEntries(const TSource& ASource, QStringList& Found, quint8 Marketplace) {
    QStringList Ids;
    for (int I = 0; I < ASource.Count(); ++I) {
      const QString& IntID = ASource.Items(I)->IntID;
      if (IntID.length() <= 1) continue;
      Ids << Trim(IntID);
      std::this_thread::sleep_for(std::chrono::milliseconds(CheckEntriesPauseMs));
    }
    CheckIntIDs(Ids, Found, Marketplace);
  }
  // Pause per taken item of CheckEntries.
  static inline int CheckEntriesPauseMs = 25;
  // The look-up of CheckEntries; false when a query failed.
  bool CheckIntIDs(const QStringList& Ids, QStringList& Found, quint8 Marketplace);

private:
  void Open(bool ACheckStructure, const TLiteDBOptions& AOptions);
  QStringList TableNames();

  // Generic forms of the per-class search operations.
  bool DoAddSearchEntry(const TSearchEntry& Entry, int* ResultID);
  bool DoUpdateSearchEntry(const TSearchEntry& Entry);
  bool DoRemoveSearchEntry(const TSearchEntry& Entry);
  template <typename T>
  bool DoGetSearchEntries(_TObjectlist<T>& Entries, bool OnlyActive);
  bool SetSearchFlag(TSearchEntryType SType, int ID, const char* AColumn, bool AValue);
  bool GetSearchFlag(TSearchEntryType SType, int ID, const char* AColumn);
  void FireSearchEntryStatusChanged();
  bool DoAddDataEntry(TDataEntry& Entry, TSearchEntryType AType, int& InsertID);
  bool DoAddOrUpdateEntry(TDataEntry& Entry, TSearchEntryType AType, int& InsertID);
  bool DoUpdateDataEntry(TDataEntry& Entry, TSearchEntryType AType, bool AComment);
  bool DoRemoveDataEntry(TDataEntry& Entry, TSearchEntryType AType);
  template <typename T>
  bool DoGetParkingEntries(_TObjectlist<T>& Entries, TSearchEntryType AType, int FromSEID, const QString& EFrom,
                           const QString& ETo);
  template <typename T>
  bool DoGetDataEntries(_TObjectlist<T>& Entries, bool ShowDeleted);
  bool DoGetOneRow(int ID, TDataEntry& Entry, TSearchEntryType AType, bool AParkedOnly);
  int CountRows(TSearchEntryType DataType, bool AParked);

  QString FDBFile;
  TDBContext FContext;
  QString FOpenError;
  bool FExampleSearchAsked = false;
};

// Main thread, at start-up: opens the main database (GetKTVDBFilePath).
// When the file cannot be opened, asks APrompt whether to go on without a
// database (message 191); on No it shows message 190 through the prompt,
// whose real implementation ends the program. The handler comes back in
// every case (without a connection after a failed open).
std::unique_ptr<TDBHandling> OpenMainDatabase(bool ACheckStructure, IDBOpenFailurePrompt& APrompt,
                                              TDBContext AContext = {});
