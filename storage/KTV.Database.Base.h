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

#include "storage/KTV.Database.Helper.h"
#include "storage/KTV.Database.Schema.h"
#include "core/KTV.Defines.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Searches.Helper.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.VehicleTypes.h"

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
  // Yes/No question with the text of KTVMsg::DatabaseOpenFailed; true for Yes (go on without database).
  virtual bool AskContinue(const QString& AText) = 0;
  // Error with the text of KTVMsg::DatabaseFatal; the real implementation ends the program (in
  // order, after it has come back). When the question was closed by a close of the program (a
  // signal, a forced close) it shows nothing: that close ends the program.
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
  // time-out 8000 ms, no automatic WAL checkpoints (see CheckpointPassive
  // and TWalCheckpointer), a journal size limit,
  // the file and its -wal/-shm readable by the user alone).
  // With ACheckStructure the tables are created or upgraded in one transaction.
  explicit TDBHandling(bool ACheckStructure, TDBContext AContext = {});
  // The same on another file and with other connection settings (tools, benchmarks).
  TDBHandling(const QString& AFileName, bool ACheckStructure, const TLiteDBOptions& AOptions = MainDBOptions(),
              TDBContext AContext = {});
  ~TDBHandling();
  TDBHandling(const TDBHandling&) = delete;
  TDBHandling& operator=(const TDBHandling&) = delete;

  static TLiteDBOptions MainDBOptions();
  // The main database's journal_size_limit (bytes).
  static constexpr qint64 MainJournalSizeLimit = 16 * 1024 * 1024;
  // How much of the main database a connection reads through a memory
  // mapping (mmap_size, bytes): a file of half a million markers and their
  // indexes stays well below it.
  static constexpr qint64 MainMmapSize = 256 * 1024 * 1024;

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
  // Creates the missing tables, runs the upgrade list, the listing-id and
  // the parking-list indexes, all in one transaction. Answers true when the
  // file already held all 16 search and vehicle tables.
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
  // The markers of a whole batch of ads in one transaction, all or none:
  // InsertIDs gets one id per listing id, in order (all 0 and false when
  // any insert, the start or the commit failed; nothing of the batch is then
  // stored). Each row is written as AddIntID writes it, with one "now" for
  // the batch. Inside a transaction of the caller it runs as a savepoint.
  bool AddIntIDs(const QStringList& IntIDs, TSearchEntryType AType, QList<int>& InsertIDs);
  // Copies what the WAL holds into the file as far as no reader needs it
  // (PRAGMA wal_checkpoint(PASSIVE)), without waiting for any lock. The main
  // connection runs with automatic checkpoints off (MainDBOptions), so a
  // commit on the main thread never waits for the checkpoint's fsync: the
  // owner of the main database calls this on a handler of its own from a
  // background worker, from time to time and after each batch of markers.
  // False without a connection or when SQLite failed.
  bool CheckpointPassive();
  // True when the vehicle table of DataType holds the trimmed id.
  bool EntryAlreadyExists(const QString& IntID, TSearchEntryType DataType);
  // Deletes unparked rows older than 48 h (cars) / 336 h (other types), one
  // transaction. False without a connection or when a statement failed.
  bool DeleteOldData();
  // IsDeleted = 0 in every row of the car table. False without a connection or on an error.
  bool ResetParking();


  // --- saved searches -----------------------------------------------------
  // One template per operation over the eight search classes (T is one of
  // them, CSearchEntryClass; any other class does not compile). Every mapped
  // column is written with the encodings of KTV.Database.SearchRows; "id" and
  // "IsInit" are never written. Add, update and remove fire
  // OnSearchEntryStatusChanged after their statement, whatever the outcome.
  //
  // Add: true when a row was inserted; Entry (its ID included) is not changed.
  // ResultID gets the new row's id (0 when the insert failed).
  template <CSearchEntryClass T>
  bool AddSearchEntry(const T& Entry) { return DoAddSearchEntry(Entry, nullptr); }
  template <CSearchEntryClass T>
  bool AddSearchEntry(const T& Entry, int& ResultID) { return DoAddSearchEntry(Entry, &ResultID); }
  // Update: every mapped column of the row Entry.ID; true when that row exists.
  template <CSearchEntryClass T>
  bool UpdateSearchEntry(const T& Entry) { return DoUpdateSearchEntry(Entry); }
  // Remove: deletes the row Entry.ID; true when a row was deleted.
  template <CSearchEntryClass T>
  bool RemoveSearchEntry(const T& Entry) { return DoRemoveSearchEntry(Entry); }
  // Appends one new record per row (only active rows with OnlyActive),
  // ordered by "carlabel" COLLATE NOCASE; false when the read failed, keeping
  // what was appended.
  template <CSearchEntryClass T>
  bool GetSearchEntries(_TObjectlist<T>& Entries, bool OnlyActive) {
    return AppendReadAs(Entries, [&](auto& ARead) { return GetSearchEntriesOf(TypeOf<T>, ARead, OnlyActive); });
  }
  // The same for a type given as a value, each record of the type's search
  // class; false for seFlinkmarkt (nothing appended).
  bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive);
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
  // One template per operation over the eight ad classes (T is one of them,
  // CDataEntryClass); columns and text forms from KTV.Database.VehicleRows.
  // Each runs one statement; every value is bound as text. Reading
  // Entry.URL() normalises the record's address.
  //
  // Insert of a full row; InsertID gets the new row's id, 0 when it failed.
  template <CDataEntryClass T>
  bool AddDataEntry(T& Entry, int& InsertID) { return DoAddDataEntry(Entry, TypeOf<T>, InsertID); }
  // Update path (InsertID := Entry.ID) when Entry.ID > 0 and the listing id
  // is stored for the type; otherwise insert. No fallback from a failed update.
  template <CDataEntryClass T>
  bool AddOrUpdateEntry(T& Entry, int& InsertID) { return DoAddOrUpdateEntry(Entry, TypeOf<T>, InsertID); }
  // Full update of the row Entry.ID; UpdatePicture changes nothing stored.
  template <CDataEntryClass T>
  bool UpdateDataEntry(T& Entry, bool /*UpdatePicture*/) { return DoUpdateDataEntry(Entry, TypeOf<T>, false); }
  // Any ad record: the update of its class with UpdatePicture false; false
  // for a record without a table (the sale-service record) or a failed update.
  bool UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture);
  // comments, commentflags, cmtreminder of the row Entry.ID.
  template <CDataEntryClass T>
  bool UpdateDataEntryComment(T& Entry) { return DoUpdateDataEntry(Entry, TypeOf<T>, true); }
  // Soft removal of the row Entry.ID: picture "", IsParked "0", IsDeleted
  // "1" (cars: the record's own IsDeleted). No row is deleted.
  template <CDataEntryClass T>
  bool RemoveDataEntry(T& Entry) { return DoRemoveDataEntry(Entry, TypeOf<T>); }
  // IsDeleted "1", picture "", IsParked "0" on the row ID of DataType's table.
  bool RemoveDataEntry(int ID, TSearchEntryType DataType);

  // --- vehicle rows: reading, parking, counts and statistics ----------------
  // Readers take every column by name (upgraded files have other positions)
  // and append to the caller's lists; a missing row leaves a record as it was.
  //
  // Parked rows, newest "date" first (equal dates by id, so in the order
  // they were stored), appended as new records: EFrom not empty → LIMIT
  // ETo OFFSET EFrom (whole numbers; FromSEID unused); EFrom
  // empty → all (FromSEID -1) or those with that seid. False when the query
  // cannot run (also for an EFrom/ETo that is no whole number) or a row
  // cannot be read (what was appended stays).
  template <CDataEntryClass T>
  bool GetParkingEntries(_TObjectlist<T>& Entries, int FromSEID, const QString& EFrom, const QString& ETo) {
    return AppendReadAs(Entries,
                        [&](auto& ARead) { return GetParkingEntriesOf(TypeOf<T>, ARead, FromSEID, EFrom, ETo); });
  }
  // The same for a type given as a value, each record of the type's ad
  // class; false for seFlinkmarkt (nothing appended).
  bool GetParkingEntriesOf(TSearchEntryType AType, _TObjectlist<TDataEntry>& Entries, int FromSEID,
                           const QString& EFrom, const QString& ETo);
  // The row ID, parked or not; true also without a row (Entry unchanged).
  template <CDataEntryClass T>
  bool GetDataEntry(int ID, T& Entry) { return DoGetOneRow(ID, Entry, TypeOf<T>, false); }
  // The parked car row ID; the other types answer false and touch nothing.
  template <CDataEntryClass T>
  bool GetParkingEntry(int ID, T& Entry) { return TypeOf<T> == sePKW && DoGetOneRow(ID, Entry, sePKW, true); }
  // Unparked car rows (without ShowDeleted only those not deleted), markers
  // included; the other types answer false and touch nothing.
  template <CDataEntryClass T>
  bool GetDataEntries(_TObjectlist<T>& Entries, bool ShowDeleted) {
    if (TypeOf<T> != sePKW) return false;
    return AppendReadAs(Entries, [&](auto& ARead) { return DoGetDataEntries(ARead, ShowDeleted); });
  }
  // IsParked of the row ID; true when the row exists. False for seFlinkmarkt.
  bool SetParkingStatus(int ID, bool IsParked, TSearchEntryType DataType);
  // A vehicle is parked once: its listing id names at most one parked row of
  // its type's table. The id of that row for the trimmed IntID (the newest
  // when there are more), 0 when none is parked or IntID is empty, -1 when
  // the read failed or DataType has no table.
  int ParkedEntryID(const QString& IntID, TSearchEntryType DataType);
  // The listing id stored in the row ID of DataType's table; "" without
  // such a row or when the read failed.
  QString IntIDOfEntry(int ID, TSearchEntryType DataType);
  // Makes one row of the parked rows that share a listing id (files of
  // earlier versions hold such pairs: an ad that was never stored got a new
  // row each time it was parked). Kept is the newest row ("date", then id)
  // with a comment, else the newest row; comments of the others that it
  // does not hold yet are appended to its own, and their reminder is taken
  // when it has none. The others are deleted. Rows without listing id are
  // left alone. One transaction (a savepoint inside the caller's): all or
  // nothing. Answers the number of rows deleted, -1 when a statement failed
  // (nothing changed) or DataType has no table.
  int MergeParkedDuplicates(TSearchEntryType DataType);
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

  template <typename T>
  static constexpr TSearchEntryType TypeOf = TVehicleTypeTraitsOf<T>::Type;

  // The operations behind the templates, on the base class and the type value.
  bool DoAddSearchEntry(const TSearchEntry& Entry, int* ResultID);
  bool DoUpdateSearchEntry(const TSearchEntry& Entry);
  bool DoRemoveSearchEntry(const TSearchEntry& Entry);
  bool SetSearchFlag(TSearchEntryType SType, int ID, const char* AColumn, bool AValue);
  bool GetSearchFlag(TSearchEntryType SType, int ID, const char* AColumn);
  void FireSearchEntryStatusChanged();
  bool DoAddDataEntry(TDataEntry& Entry, TSearchEntryType AType, int& InsertID);
  bool DoAddOrUpdateEntry(TDataEntry& Entry, TSearchEntryType AType, int& InsertID);
  bool DoUpdateDataEntry(TDataEntry& Entry, TSearchEntryType AType, bool AComment);
  bool DoRemoveDataEntry(TDataEntry& Entry, TSearchEntryType AType);
  bool DoGetDataEntries(_TObjectlist<TDataEntry>& Entries, bool ShowDeleted);
  bool DoGetOneRow(int ID, TDataEntry& Entry, TSearchEntryType AType, bool AParkedOnly);
  int CountRows(TSearchEntryType DataType, bool AParked);

  QString FDBFile;
  TDBContext FContext;
  QString FOpenError;
  bool FExampleSearchAsked = false;
};

// Main thread, at start-up: opens the main database (GetKTVDBFilePath).
// When the file cannot be opened, asks APrompt whether to go on without a
// database (KTVMsg::DatabaseOpenFailed); on No it shows KTVMsg::DatabaseFatal
// through the prompt, whose real implementation ends the program. The
// handler comes back in every case (without a connection after a failed
// open).
std::unique_ptr<TDBHandling> OpenMainDatabase(bool ACheckStructure, IDBOpenFailurePrompt& APrompt,
                                              TDBContext AContext = {});
