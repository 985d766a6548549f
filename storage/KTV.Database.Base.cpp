/*
 * Keeps saved searches, seen listing ids and vehicle rows in an SQLite file, with one connection
 * per object. Opening connects first and, when asked, creates or upgrades the tables; if it fails,
 * the handle stays null and the methods that need it answer false, 0, -1 or an empty text. The
 * vehicle type picks the table and the statement text, while values are bound as parameters.
 * Seen-id markers carry a date and age out, parked rows are spared from that clean-up, and
 * removing a vehicle only flags its row.
 */
#include "storage/KTV.Database.Base.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Classes.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.SearchRows.h"
#include "storage/KTV.Database.VehicleRows.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Threads.Inbox.h"

#include <QMap>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// Hours for which DeleteOldData keeps a row that is not parked, counted from the row's date: two
// days for cars, fourteen days for the other types.
constexpr double CarKeepHours = 48;
constexpr double OtherKeepHours = 336;

}  // namespace

// ---------------------------------------------------------------------------

TLiteDBOptions TDBHandling::MainDBOptions() {
  // With the automatic checkpoint off, the log grows until a checkpoint runs or the last
  // connection closes, so users of these options have to see that CheckpointPassive is called now
  // and then. NORMAL under WAL leaves out the sync at each commit: a power loss may take back the
  // latest commits, but the file stays consistent.
  TLiteDBOptions O;
  O.JournalMode = QStringLiteral("WAL");
  O.Synchronous = QStringLiteral("NORMAL");
  O.BusyTimeout = 8000;
  // The dealer's searches, vehicles and notes: readable by the user alone,
  // like config.ini.
  O.PrivateFiles = true;
  // A commit that reaches the automatic checkpoint's size would copy the WAL
  // into the file and fsync on the committing (main) thread; checkpoints run
  // instead through CheckpointPassive on a worker's own connection.
  O.WalAutoCheckpoint = 0;
  // What a checkpoint leaves of the log once it is reset: without a limit
  // the -wal file keeps the size of the largest run between two checkpoints.
  O.JournalSizeLimit = MainJournalSizeLimit;
  // Look-ups of seen listing ids land on random pages of the id indexes,
  // far more than the page cache holds, and the start-up reads every parked
  // row once: through the mapping such a page is read where the system's
  // file cache holds it, without a read call and a copy per page.
  O.MmapSize = MainMmapSize;
  return O;
}

TDBHandling::TDBHandling(bool ACheckStructure, TDBContext AContext) : FContext(std::move(AContext)) {
  // Has to come before Open, because SQLite creates a missing database file but not a missing
  // folder.
  GetKTVDirPath();  // creates the settings folder
  FDBFile = GetKTVDBFilePath();
  Open(ACheckStructure, MainDBOptions());
}

TDBHandling::TDBHandling(const QString& AFileName, bool ACheckStructure, const TLiteDBOptions& AOptions,
                         TDBContext AContext)
    : FDBFile(AFileName), FContext(std::move(AContext)) {
  Open(ACheckStructure, AOptions);
}

// A failed open shows through Connected(), not as an exception. After a yes the caller gets a
// handler without a connection, so code that uses the result must cope with failing calls. The
// same unconnected handler is returned if ShowFatalAndQuit comes back.
std::unique_ptr<TDBHandling> OpenMainDatabase(bool ACheckStructure, IDBOpenFailurePrompt& APrompt,
                                              TDBContext AContext) {
  KTV_ASSERT_MAIN_THREAD(nullptr);
  auto Handler = std::make_unique<TDBHandling>(ACheckStructure, std::move(AContext));
  if (!Handler->Connected()) {
    // Yes: go on without a connection; No: the program ends.
    if (!APrompt.AskContinue(Handler->GetMSG(191))) APrompt.ShowFatalAndQuit(Handler->GetMSG(190));
  }
  return Handler;
}

TDBHandling::~TDBHandling() = default;

// The object exists whether or not the file could be opened. On failure DB is null and FOpenError
// holds the reason, and the structure check is not reached.
void TDBHandling::Open(bool ACheckStructure, const TLiteDBOptions& AOptions) {
  try {
    DB = std::make_unique<TLiteDB>(FDBFile, QStringLiteral("CreateUTF16"), AOptions);
  } catch (const EDatabaseError& E) {
    CodeSite.SendError(E.Message());
    DB.reset();
    FOpenError = E.Message();
    return;
  }
  if (!ACheckStructure) return;
  // Has to be read before CheckStructure creates the tables; afterwards a new file would look like
  // an existing one and get no example search.
  const bool HadNoTable = TableNames().isEmpty();
  CheckStructure();
  if (HadNoTable) {
    FExampleSearchAsked = true;
    AddExampleSearch();
  }
}

QString TDBHandling::GetMSG(int ANumber) const {
  return FContext.Texts ? FContext.Texts->GetMSG(ANumber) : QString();
}

// Seen-id dates, the clean-up cutoff, read times and the weekly statistic take their time from
// here, so a clock given in the context moves them all together.
TDateTime TDBHandling::CurrentTime() const {
  return FContext.Clock ? FContext.Clock() : Now();
}

// ---------------------------------------------------------------------------
// Schema

QStringList TDBHandling::TableNames() {
  // sqlite_master lists indexes too, under the name of their table, so a name can appear several
  // times; callers test only for presence or for an empty list. The names are lowered because
  // SQLite ignores case in table names while QStringList::contains does not.
  QStringList Names;
  if (!DB) return Names;
  DB->GetResultsAsStrings(QStringLiteral("SELECT tbl_name FROM sqlite_master"), Names);
  for (QString& N : Names) N = N.toLower();
  return Names;
}

// The answer tells whether all required tables were there before the call, not whether creating or
// upgrading worked. A new file therefore gives false even when everything went well.
bool TDBHandling::CheckStructure() {
  if (!DB) return false;
  // IMMEDIATE takes the write lock before the tables are looked at, so two programs starting
  // together cannot both find a table missing and create it. If the lock is not granted, the steps
  // still run, but without the COMMIT at the end.
  const bool InTransaction = DB->Exec(QStringLiteral("BEGIN IMMEDIATE")) >= 0;

  const QStringList Names = TableNames();
  bool AllPresent = !Names.isEmpty();
  for (const QString& T : DBSchema::RequiredTableNames())
    if (!Names.contains(T.toLower())) {
      AllPresent = false;
      break;
    }
  // Missing tables first (all 17 when any of the 16 is missing, else only
  // the message table), then the upgrade on every start, so a partial file
  // ends up complete in one go.
  CreateTables(AllPresent);
  // SQLite has no "add column if not exists" and reports an error for a column that is already
  // there, so each one is looked up first. On a file that is up to date this loop changes nothing.
  for (const DBSchema::TUpgradeEntry& U : DBSchema::UpgradeList())
    if (!ColumnExists(U.Table, U.Column)) AddColumn(U.Table, U.Column);
  // An index can only be made over columns that exist, so this has to follow the upgrade loop.
  for (int I = 0; I < SearchableEntryTypeCount; ++I) {
    const QString Table = DBSchema::DataTableName(SearchableEntryTypes[I]);
    DB->Exec(DBSchema::CreateIntIDIndexSQL(Table));
    DB->Exec(DBSchema::CreateParkingIndexSQL(Table));
  }

  // A COMMIT that fails can leave the transaction open; the ROLLBACK ends it so that this
  // connection does not go on holding the write lock.
  if (InTransaction && DB->Exec(QStringLiteral("COMMIT")) < 0) DB->Exec(QStringLiteral("ROLLBACK"));
  return AllPresent;
}

// A table that cannot be created is logged and the loop goes on, so the answer can be false
// although other tables were created and committed.
bool TDBHandling::CreateTables(bool AOnlyMessages) {
  if (!DB) return false;
  bool Ok = true;
  DB->StartTransaction();
  for (const DBSchema::TTableDef& T : DBSchema::Tables()) {
    if (AOnlyMessages && T.Name != QLatin1String("messages")) continue;
    if (DB->Exec(DBSchema::CreateTableSQL(T)) < 0) {
      CodeSite.SendError(DB->LastError());
      Ok = false;
    }
  }
  DB->Commit();
  return Ok;
}

void TDBHandling::AddExampleSearch() {
  // The dealer's postal code from a private settings snapshot (the position
  // is not needed, so no geodata look-up).
  QString PostalCode;
  try {
    TPropertiesHandling Store;
    TProperties Props;
    Store.GetProperties(Props, /*AIgnoreGeo=*/true);
    // The postal code of the location goes first; the one from the general settings is used only
    // when that is empty.
    PostalCode = !Props.UserZIP.isEmpty() ? Props.UserZIP : Props.Postalcode;
  } catch (const Exception& E) {
    // Trouble with the settings costs only the example search; the database stays open and usable.
    CodeSite.SendError(E.Message());
    return;
  }
  AddExampleSearchFor(PostalCode);
}

bool TDBHandling::ColumnExists(const QString& ATable, const QString& AColumn) {
  if (!DB) return false;
  // Identifiers cannot be bound as parameters, so the name put into the SQL text is taken from the
  // schema's own entry and not from the argument. A name unknown to the schema ends here.
  const DBSchema::TTableDef* T = DBSchema::FindTable(ATable);
  if (!T) return false;
  TResultSet R;
  // Only the column names matter, so one row is enough. A failed query gives false as well, which
  // means that false does not prove the column is missing.
  if (!DB->GetResult(QStringLiteral("SELECT * FROM \"%1\" LIMIT 1").arg(T->Name), R)) return false;
  return R.FieldExists(AColumn);
}

bool TDBHandling::AddColumn(const QString& ATable, const QString& AColumn) {
  if (!DB) return false;
  const DBSchema::TTableDef* T = DBSchema::FindTable(ATable);
  const DBSchema::TColumnDef* C = T ? T->Column(AColumn) : nullptr;
  // SQLite's ALTER TABLE cannot add a primary key column, so such a column is turned down before
  // the statement is tried.
  if (!C || C->PrimaryKey) return false;
  DB->StartTransaction();
  const bool Ok = DB->Exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2").arg(T->Name, C->Definition())) >= 0;
  DB->Commit();
  return Ok;
}

bool TDBHandling::MessagesTableExists() {
  return TableNames().contains(QStringLiteral("messages"));
}

// ---------------------------------------------------------------------------
// Value encodings

QString TDBHandling::FloatToSQL(double AValue) {
  TFormatSettings FS = DefaultFormatSettings();
  FS.DecimalSeparator = QLatin1Char('.');
  return FloatToStr(AValue, FS);
}

// The characters are dropped, not escaped, so the text changes for good: "Golf 'R'" becomes "Golf
// R".
QString TDBHandling::CleanText(const QString& AValue) {
  QString S = AValue;
  S.remove(QLatin1Char('\''));
  S.remove(QLatin1Char('`'));
  S.remove(QLatin1Char('{'));
  S.remove(QLatin1Char('}'));
  return S;
}

// A value from 0 up to but not including 1 is a time of day without a date, such as 0.5 for noon.
// It is replaced by the moment one day before ANow. Negative values and values from 1 up pass
// unchanged.
TDateTime TDBHandling::ValidateDate(TDateTime AValue, TDateTime ANow) {
  if (AValue >= 0 && AValue < 1) return ANow - 1.0;
  return AValue;
}

// ---------------------------------------------------------------------------
// Seen-id markers and clean-up

namespace {

// The marker and look-up texts per vehicle type, made once: they are the
// keys of the connection's kept statements, run for every incoming ad.
struct TSeenIdSQL {
  QString Insert;
  QString Exists;
};

// Gives null for a type without a seen-id table; the callers treat that as a failure, just like a
// missing connection.
const TSeenIdSQL* SeenIdSQL(TSearchEntryType AType) {
  // C++ runs this initialiser once even when several threads arrive together, and the texts do not
  // change afterwards, so they can be read without a lock.
  static const std::array<TSeenIdSQL, SearchEntryTypeCount> Texts = [] {
    std::array<TSeenIdSQL, SearchEntryTypeCount> R;
    for (int I = 0; I < SearchableEntryTypeCount; ++I) {
      const QString Table = DBSchema::DataTableName(SearchableEntryTypes[I]);
      R[SearchableEntryTypes[I]] = {
          QStringLiteral("INSERT INTO \"%1\" (\"IntID\", \"date\") VALUES (?, ?)").arg(Table),
          QStringLiteral("SELECT count(*) AS cnt FROM \"%1\" WHERE \"IntID\" = ?").arg(Table)};
    }
    return R;
  }();
  // The cast turns a negative type into a huge index, so one comparison covers both ends of the
  // array. Types outside SearchableEntryTypes have empty slots and also end in null.
  if (size_t(AType) >= Texts.size() || Texts[AType].Insert.isEmpty()) return nullptr;
  return &Texts[AType];
}

}  // namespace

// InsertID is cleared first, so a failed call never leaves an older id in it. The listing id is
// trimmed here and in EntryAlreadyExists alike; if only one of them did so, an id with outer
// blanks would be stored but not found again.
bool TDBHandling::AddIntID(const QString& IntID, int& InsertID, TSearchEntryType AType) {
  InsertID = 0;
  const TSeenIdSQL* SQL = SeenIdSQL(AType);
  if (!DB || !SQL) return false;
  DB->StartTransaction();
  const bool Ok = DB->Query(SQL->Insert, {Trim(IntID), DateTimeToSQLStr(CurrentTime())});
  DB->Commit();
  if (Ok) InsertID = int(DB->GetLastInsertID());
  return Ok;
}

// Stores all ids or none, and in one transaction, which spares a commit per id. The row ids are
// gathered in a local list and handed over only after the closing statement has succeeded; until
// then InsertIDs holds one 0 per input id. An empty list succeeds without a statement.
bool TDBHandling::AddIntIDs(const QStringList& IntIDs, TSearchEntryType AType, QList<int>& InsertIDs) {
  InsertIDs = QList<int>(IntIDs.size(), 0);
  const TSeenIdSQL* SQL = SeenIdSQL(AType);
  if (!DB || !SQL) return false;
  if (IntIDs.isEmpty()) return true;
  // Inside a caller's transaction a savepoint gives the same all-or-none.
  const bool Nested = sqlite3_get_autocommit(DB->Handle()) == 0;
  // SQLite's autocommit is off while a transaction is open, and a second BEGIN would then be an
  // error. RELEASE closes only the savepoint; whether the rows last is decided by the caller's own
  // commit.
  const QString Begin = Nested ? QStringLiteral("SAVEPOINT seen_ids") : QStringLiteral("BEGIN IMMEDIATE");
  const QString End = Nested ? QStringLiteral("RELEASE seen_ids") : QStringLiteral("COMMIT");
  if (DB->Exec(Begin) < 0) return false;
  // One time stamp for the whole batch, so its rows reach the clean-up cutoff together.
  const QString Date = DateTimeToSQLStr(CurrentTime());
  QList<int> Ids(IntIDs.size(), 0);
  bool Ok = true;
  for (qsizetype I = 0; I < IntIDs.size() && Ok; ++I) {
    Ok = DB->Query(SQL->Insert, {Trim(IntIDs.at(I)), Date});
    if (Ok) Ids[I] = int(DB->GetLastInsertID());
  }
  if (Ok) Ok = DB->Exec(End) >= 0;
  if (!Ok) {
    // ROLLBACK TO undoes the inserts but leaves the savepoint itself in place, hence the RELEASE
    // after it; the caller's transaction stays open. In the other case SQLite may already have
    // rolled back by itself after a serious error, so ROLLBACK runs only while a transaction is
    // still open.
    if (Nested) {
      DB->Exec(QStringLiteral("ROLLBACK TO seen_ids"));
      DB->Exec(QStringLiteral("RELEASE seen_ids"));
    } else if (sqlite3_get_autocommit(DB->Handle()) == 0) {
      DB->Exec(QStringLiteral("ROLLBACK"));
    }
    return false;
  }
  InsertIDs = Ids;
  return true;
}

// A passive checkpoint copies what it can without waiting for readers or writers. True therefore
// does not mean that the whole log has reached the file; Log and Done receive the frame counts,
// which are not examined. The null name covers all attached databases.
bool TDBHandling::CheckpointPassive() {
  if (!DB) return false;
  int Log = 0, Done = 0;
  const int RC = sqlite3_wal_checkpoint_v2(DB->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &Log, &Done);
  // A busy result only means that another connection held the checkpoint lock.
  return RC == SQLITE_OK;
}

// False stands for "not stored" and for "could not be read" alike.
bool TDBHandling::EntryAlreadyExists(const QString& IntID, TSearchEntryType DataType) {
  const TSeenIdSQL* SQL = SeenIdSQL(DataType);
  if (!DB || !SQL) return false;
  int Count = 0;
  if (!DB->ReadRows(SQL->Exists, {Trim(IntID)}, [&](const TRowCursor& R) { Count = R.FieldAsInteger(0); }))
    return false;
  return Count >= 1;
}

bool TDBHandling::DeleteOldData() {
  if (!DB) return false;
  // One transaction covers all types. If it cannot be started, each DELETE commits on its own; a
  // table that fails is logged and the next ones are still cleaned.
  const bool InTransaction = DB->Exec(QStringLiteral("BEGIN IMMEDIATE")) >= 0;
  bool Ok = true;
  for (int I = 0; I < SearchableEntryTypeCount; ++I) {
    const TSearchEntryType T = SearchableEntryTypes[I];
    const double Hours = T == sePKW ? CarKeepHours : OtherKeepHours;
    // TDateTime counts days, so 48 / 24 goes back 2 days and 336 / 24 goes back 14. At noon on the
    // 20th, unparked cars dated before noon on the 18th are deleted, and other types dated before
    // noon on the 6th. A row exactly at the cutoff stays.
    const QString Cutoff = DateTimeToSQLStr(CurrentTime() - Hours / 24.0);
    if (DB->Exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"date\" < ? AND \"IsParked\" = ?")
                     .arg(DBSchema::DataTableName(T)),
                 {Cutoff, TLiteDB::BoolToSQLBool(false)}) < 0) {
      CodeSite.SendError(DB->LastError());
      Ok = false;
    }
  }
  if (InTransaction && DB->Exec(QStringLiteral("COMMIT")) < 0) {
    DB->Exec(QStringLiteral("ROLLBACK"));
    Ok = false;
  }
  return Ok;
}

// Clears the deleted flag on every row of ktvdata and leaves IsParked as it is, so reads that skip
// deleted rows find them again.
bool TDBHandling::ResetParking() {
  if (!DB) return false;
  return DB->Exec(QStringLiteral("UPDATE \"ktvdata\" SET \"IsDeleted\" = ?"), {TLiteDB::BoolToSQLBool(false)}) >= 0;
}

// ---------------------------------------------------------------------------
// Saved searches

void TDBHandling::FireSearchEntryStatusChanged() {
  if (OnSearchEntryStatusChanged) OnSearchEntryStatusChanged(this);
}

// The event fires even when nothing was stored, so a listener has to read the state again and must
// not take the event as a sign of success. ResultID may be null; otherwise it is 0 unless the
// insert worked.
bool TDBHandling::DoAddSearchEntry(const TSearchEntry& Entry, int* ResultID) {
  bool Ok = false;
  if (ResultID) *ResultID = 0;
  const QString SQL = SearchRows::InsertSQL(Entry.SearchEntryType());
  if (DB && !SQL.isEmpty()) {
    Ok = DB->Query(SQL, SearchRows::WriteParams(Entry));
    if (!Ok) CodeSite.SendError(DB->LastError());
    if (Ok && ResultID) *ResultID = int(DB->GetLastInsertID());
  }
  FireSearchEntryStatusChanged();
  return Ok;
}

bool TDBHandling::DoUpdateSearchEntry(const TSearchEntry& Entry) {
  bool Ok = false;
  const QString SQL = SearchRows::UpdateSQL(Entry.SearchEntryType());
  if (DB && !SQL.isEmpty()) {
    TSQLParams P = SearchRows::WriteParams(Entry);
    // The id is bound last, for the condition of the update, behind the same values that the
    // insert uses.
    P.emplace_back(int(Entry.ID));
    Ok = DB->Query(SQL, P);
  }
  FireSearchEntryStatusChanged();
  return Ok;
}

bool TDBHandling::DoRemoveSearchEntry(const TSearchEntry& Entry) {
  bool Ok = false;
  const QString Table = DBSchema::SearchTableName(Entry.SearchEntryType());
  if (DB && !Table.isEmpty())
    Ok = DB->Query(QStringLiteral("DELETE FROM \"%1\" WHERE \"id\" = ?").arg(Table), {int(Entry.ID)});
  FireSearchEntryStatusChanged();
  return Ok;
}

// Adds to Entries without clearing it first. If a row throws while it is being read, the answer is
// false, but the rows before it stay in the list.
bool TDBHandling::GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) {
  if (!DB || !IsVehicleType(AType)) return false;
  QString SQL = SearchRows::SelectSQL(AType);
  if (SQL.isEmpty()) return false;
  TSQLParams P;
  if (OnlyActive) {
    SQL += QStringLiteral(" WHERE \"IsActive\" = ?");
    P.emplace_back(1);
  }
  // NOCASE folds only the ASCII letters, so "audi" and "Audi" sort together while "Ä" and "ä" do
  // not.
  SQL += QStringLiteral(" ORDER BY \"carlabel\" COLLATE NOCASE");
  bool Ok = false;
  try {
    Ok = DB->ReadRows(SQL, P, [&](const TRowCursor& R) {
      // Ownership passes to the list only after the row has been read, so a record whose reading
      // throws is freed here.
      std::unique_ptr<TSearchEntry> E(NewSearchEntry(AType));
      SearchRows::ReadRow(R, *E);
      Entries.Add(std::move(E));
    });
    if (!Ok) CodeSite.SendError(DB->LastError());
  } catch (const Exception& E) {
    CodeSite.SendError(E.Message());
    return false;
  }
  return Ok;
}

bool TDBHandling::GetSearchEntry(int ID, TKFZSearchEntry& Entry) {
  if (!DB) return false;
  TResultSet R;
  if (!DB->GetResult(SearchRows::SelectSQL(sePKW) + QStringLiteral(" WHERE \"id\" = ?"), R, {ID})) return false;
  // An id without a row is not an error: the answer is true and Entry keeps the values it came
  // with. A caller that needs to know has to look at Entry.
  if (R.RowCount() == 0) return true;
  try {
    SearchRows::ReadRow(R, Entry);  // the fields without a column keep their values
  } catch (const Exception& E) {
    CodeSite.SendError(E.Message());
    return false;
  }
  return true;
}

bool TDBHandling::AddExampleSearchFor(const QString& APostalCode) {
  // German postal codes have five digits; an empty or otherwise sized text gives no example. Only
  // the length is checked.
  if (APostalCode.length() != 5) return false;
  TKFZSearchEntry E;
  E.SetName(QStringLiteral("Beispiel Suchfilter"));
  E.PostalRadius = QStringLiteral("25 km");
  E.PostalCode = APostalCode;
  E.IsActive = true;
  E.CarLabel = QStringLiteral("Alle");
  E.Model = QString();
  E.Country = SearchRows::DefaultCountry();
  E.Offeror = ofAll;
  E.CrashCars = ccShow;
  // "beliebig" means "any". All twelve criteria below get it, so the example is narrowed by postal
  // code and radius and not by price, age or equipment.
  const QString Any = QStringLiteral("beliebig");
  for (QString* F : {&E.Build, &E.Fuel, &E.CostsFrom, &E.CostsTo, &E.KilometerFrom, &E.KilometerTo,
                     &E.ConstructionYearFrom, &E.ConstructionYearTo, &E.PowerFrom, &E.PowerTo, &E.Color, &E.Gear})
    *F = Any;
  return AddSearchEntry(E);
}

// ---------------------------------------------------------------------------
// Saved-search flags and counts

bool TDBHandling::SetSearchFlag(TSearchEntryType SType, int ID, const char* AColumn, bool AValue) {
  // AColumn goes straight into the SQL text because a column name cannot be bound. The callers
  // here pass fixed literals, and it has to stay that way: text from outside must not reach this
  // parameter.
  const QString Table = DBSchema::SearchTableName(SType);
  if (!DB || Table.isEmpty()) return false;
  return DB->Query(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE \"id\" = ?").arg(Table, QLatin1String(AColumn)),
                   {AValue ? 1 : 0, ID});
}

// A missing row, a missing connection and a failed read all give false, the same answer as a flag
// that is switched off.
bool TDBHandling::GetSearchFlag(TSearchEntryType SType, int ID, const char* AColumn) {
  const QString Table = DBSchema::SearchTableName(SType);
  if (!DB || Table.isEmpty()) return false;
  TResultSet R;
  if (!DB->GetResult(QStringLiteral("SELECT \"%2\" FROM \"%1\" WHERE \"id\" = ?").arg(Table, QLatin1String(AColumn)),
                     R, {ID}))
    return false;
  return R.RowCount() > 0 && TLiteDB::SQLBoolToBool(R.FieldAsString(0));
}

// Of the flag setters only this one fires the status event, and it does so even when the update
// failed.
bool TDBHandling::SetSearchEntryStatus(TSearchEntryType SType, int ID, bool Active) {
  const bool Ok = SetSearchFlag(SType, ID, "IsActive", Active);
  FireSearchEntryStatusChanged();
  return Ok;
}

bool TDBHandling::SetDirectCalLStatus(TSearchEntryType SType, int ID, bool DoDirectCall) {
  return SetSearchFlag(SType, ID, "DoDirectCall", DoDirectCall);
}

bool TDBHandling::SetEMailNotifyStatus(TSearchEntryType SType, int ID, bool DoEMailNotify) {
  return SetSearchFlag(SType, ID, "DoEMailNotify", DoEMailNotify);
}

bool TDBHandling::SetAppNotifyStatus(TSearchEntryType SType, int ID, bool DoAppNotify) {
  return SetSearchFlag(SType, ID, "DoAppNotify", DoAppNotify);
}

bool TDBHandling::SetSearchEntryInitStatus(TSearchEntryType SType, int ID, bool Init) {
  return SetSearchFlag(SType, ID, "IsInit", Init);
}

bool TDBHandling::GetSearchEntryStatus(TSearchEntryType SType, int ID) {
  return GetSearchFlag(SType, ID, "IsActive");
}

bool TDBHandling::IsSearchEntryInit(TSearchEntryType SType, int ID) {
  return GetSearchFlag(SType, ID, "IsInit");
}

// scAll counts without a condition, scActive counts the flag 1, and any other value counts the
// flag 0. The tables are added up: three active searches in one and two in another give 5. A table
// whose query fails adds nothing, so the sum can be too low without a sign of it.
int TDBHandling::GetSearchEntriesCount(TSearchCountType SearchType) {
  if (!DB) return 0;
  QString Where;
  TSQLParams P;
  if (SearchType != scAll) {
    Where = QStringLiteral(" WHERE \"IsActive\" = ?");
    P.emplace_back(SearchType == scActive ? 1 : 0);
  }
  int Sum = 0;
  for (int I = 0; I < SearchableEntryTypeCount; ++I) {
    TResultSet R;
    const QString SQL = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(DBSchema::SearchTableName(SearchableEntryTypes[I]));
    if (DB->GetResult(SQL + Where, R, P) && R.RowCount() > 0) Sum += R.FieldAsInteger(0);
  }
  return Sum;
}

int TDBHandling::GetSearchEntriesActiveCount() {
  return GetSearchEntriesCount(scActive);
}

// ---------------------------------------------------------------------------
// Vehicle rows: storing, updating, removing

bool TDBHandling::DoAddDataEntry(TDataEntry& Entry, TSearchEntryType AType, int& InsertID) {
  InsertID = 0;
  const VehicleRows::TVehicleTable* T = VehicleRows::Table(AType);
  if (!DB || !T) return false;
  // Statement and values are derived from the same table description, which keeps placeholders and
  // values in step.
  const bool Ok = DB->Query(VehicleRows::InsertSQL(*T), VehicleRows::InsertParams(*T, Entry));
  if (Ok)
    InsertID = int(DB->GetLastInsertID());
  else
    CodeSite.SendError(DB->LastError());
  return Ok;
}

bool TDBHandling::DoAddOrUpdateEntry(TDataEntry& Entry, TSearchEntryType AType, int& InsertID) {
  const bool IsCar = AType == sePKW;
  if (IsCar) CodeSite.EnterMethod(QStringLiteral("AddOrUpdateEntry"));
  bool Ok;
  // An update needs both a row id in the record and a stored row with its listing id. A record
  // with ID 0 is inserted even when its listing is already stored. Either way InsertID names the
  // row concerned, or is 0 after a failed insert.
  if (Entry.ID > 0 && EntryAlreadyExists(Entry.IntID, AType)) {
    if (IsCar) CodeSite.Send(QStringLiteral("Update"));
    InsertID = Entry.ID;
    Ok = DoUpdateDataEntry(Entry, AType, false);
  } else {
    if (IsCar) CodeSite.Send(QStringLiteral("Add"));
    Ok = DoAddDataEntry(Entry, AType, InsertID);
  }
  if (IsCar) {
    CodeSite.Send(QStringLiteral("Result"), Ok);
    CodeSite.ExitMethod(QStringLiteral("AddOrUpdateEntry"));
  }
  return Ok;
}

bool TDBHandling::DoUpdateDataEntry(TDataEntry& Entry, TSearchEntryType AType, bool AComment) {
  const VehicleRows::TVehicleTable* T = VehicleRows::Table(AType);
  if (!DB || !T) return false;
  // The operation decides which columns are written. UpdateSQL and UpdateParams must get the same
  // one, or the values would not match the placeholders.
  const VehicleRows::TWriteOp Op = AComment ? VehicleRows::woComment : VehicleRows::woUpdate;
  const QString SQL = VehicleRows::UpdateSQL(*T, Op);
  if (AType == sePKW && !AComment) CodeSite.Send(QStringLiteral("UpdateDataEntry"), SQL);
  return DB->Query(SQL, VehicleRows::UpdateParams(*T, Op, Entry));
}

// The row stays in the table, so its listing id still counts as seen. Being no longer parked, it
// is open to DeleteOldData once it is old enough. The picture is emptied at once.
bool TDBHandling::DoRemoveDataEntry(TDataEntry& Entry, TSearchEntryType AType) {
  const VehicleRows::TVehicleTable* T = VehicleRows::Table(AType);
  if (!DB || !T) return false;
  // In tables with RemoveKeepsOwnDeletedFlag the record's own flag is written, so a record with
  // IsDeleted false is only unparked. In the other tables the row is marked deleted whatever the
  // record says.
  const bool Deleted = T->RemoveKeepsOwnDeletedFlag ? Entry.IsDeleted : true;
  return DB->Query(
      QStringLiteral("UPDATE \"%1\" SET \"IsDeleted\" = ?, \"picture\" = ?, \"IsParked\" = ? WHERE \"id\" = ?").arg(T->Table),
      {TLiteDB::BoolToSQLBool(Deleted), QString(), TLiteDB::BoolToSQLBool(false), int(Entry.ID)});
}

// With only an id there is no record whose flag could be kept, so the row is marked deleted in
// every table, including those with RemoveKeepsOwnDeletedFlag.
bool TDBHandling::RemoveDataEntry(int ID, TSearchEntryType DataType) {
  const VehicleRows::TVehicleTable* T = VehicleRows::Table(DataType);
  if (!DB || !T) return false;
  return DB->Query(
      QStringLiteral("UPDATE \"%1\" SET \"IsDeleted\" = ?, \"picture\" = ?, \"IsParked\" = ? WHERE \"id\" = ?").arg(T->Table),
      {TLiteDB::BoolToSQLBool(true), QString(), TLiteDB::BoolToSQLBool(false), ID});
}

bool TDBHandling::UpdateDataEntry(TDataEntry& Entry, bool /*UpdatePicture*/) {
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(Entry);
  if (!Type) return false;  // no table for this record's class
  return DoUpdateDataEntry(Entry, *Type, false);
}

// ---------------------------------------------------------------------------
// Vehicle rows: reading, parking, counts and statistics

namespace {

// Method name of the parking read in the log: cars plain, the others with their type's name.
QString ParkingMethodName(TSearchEntryType AType) {
  const QString Name = QStringLiteral("GetParkingEntries");
  if (AType == sePKW) return Name;
  return Name + QStringLiteral(" - ") + QLatin1String(VehicleTypeInfos[AType].Name);
}

}  // namespace

// Reads parked rows in one of three ways: a page when EFrom is given, the rows of one saved search
// when FromSEID is not -1, otherwise all of them. A page takes precedence, and FromSEID is then
// not looked at. Rows are added to Entries without clearing it.
bool TDBHandling::GetParkingEntriesOf(TSearchEntryType AType, _TObjectlist<TDataEntry>& Entries, int FromSEID,
                                      const QString& EFrom, const QString& ETo) {
  const VehicleRows::TVehicleTable* Table = VehicleRows::Table(AType);
  if (!Table) return false;
  const QString Method = ParkingMethodName(AType);
  CodeSite.EnterMethod(Method);
  bool Ok = DB != nullptr;
  if (Ok) {
    // The parked rows by date, equal dates by id (the order they were stored
    // in): the order of the parking-list index (CreateParkingIndexSQL), so
    // the rows are read through it and never sorted. SQLite takes a partial
    // index only for a condition written as the index states it, so the flag
    // is the constant '1' in the text (a fixed part of the statement, like
    // the table name); it compares exactly as the bound text "1" did.
    const QString Order = QStringLiteral(" ORDER BY \"date\" DESC, \"id\"");
    QString SQL = QStringLiteral("SELECT * FROM \"%1\" WHERE \"IsParked\" = '1'").arg(Table->Table);
    TSQLParams P;
    if (!EFrom.isEmpty()) {
      int From = 0, Count = 0;
      // EFrom is the number of rows to skip and ETo the number to read, not an end position: "20"
      // and "10" give the 21st to the 30th row. If either is not a number, the query is not run
      // and the answer is false.
      Ok = TryDecimalToInt(Trim(EFrom), From) && TryDecimalToInt(Trim(ETo), Count);
      SQL += Order + QStringLiteral(" LIMIT ? OFFSET ?");
      // The count goes first because LIMIT stands before OFFSET in the text.
      P.emplace_back(Count);
      P.emplace_back(From);
    } else if (FromSEID != -1) {
      SQL += QStringLiteral(" AND \"seid\" = ?") + Order;
      P.emplace_back(FromSEID);
    } else {
      SQL += Order;
    }
    if (AType == sePKW) CodeSite.Send(QStringLiteral("Query"), SQL);
    if (Ok) {
      // Rows are read straight from the statement into the records; the
      // column positions are looked up once, at the first row.
      std::vector<int> Idx;
      // Taken once, so that all records of the list are read against the same moment.
      const TDateTime ReadTime = CurrentTime();
      bool RowsRead = false;
      try {
        RowsRead = DB->ReadRows(SQL, P, [&](const TRowCursor& R) {
          // Positions under SELECT * depend on the file, because columns added by an upgrade stand
          // at the end of the table. They must therefore come from the result and cannot be fixed
          // in the code.
          if (Idx.empty()) Idx = VehicleRows::ColumnIndexes(*Table, VehicleRows::roParkingList, R);
          std::unique_ptr<TDataEntry> E = NewDataEntry(AType);
          VehicleRows::ReadRow(*Table, VehicleRows::roParkingList, R, *E, Idx, ReadTime);
          Entries.Add(std::move(E));
        });
        if (!RowsRead) CodeSite.SendError(DB->LastError());
      } catch (const Exception& E) {
        // The exception ends here and not in an early return, so that ExitMethod below still
        // closes the log entry. RowsRead is still false; records added before the error stay in
        // Entries.
        CodeSite.SendError(E.Message());
      }
      Ok = RowsRead;
    }
  }
  CodeSite.ExitMethod(Method);
  return Ok;
}

// When no row matches, the callback does not run and Entry keeps its values. With AParkedOnly an
// existing row that is not parked counts as no match.
bool TDBHandling::DoGetOneRow(int ID, TDataEntry& Entry, TSearchEntryType AType, bool AParkedOnly) {
  const VehicleRows::TVehicleTable* Table = VehicleRows::Table(AType);
  if (!DB || !Table) return false;
  QString SQL = QStringLiteral("SELECT * FROM \"%1\" WHERE \"id\" = ?").arg(Table->Table);
  TSQLParams P{ID};
  if (AParkedOnly) {
    SQL += QStringLiteral(" AND \"IsParked\" = ?");
    P.emplace_back(TLiteDB::BoolToSQLBool(true));
  }
  try {
    return DB->ReadRows(SQL, P, [&](const TRowCursor& R) {
      VehicleRows::ReadRow(*Table, AParkedOnly ? VehicleRows::roParkingEntry : VehicleRows::roDataEntry, R, Entry,
                           CurrentTime());
    });
  } catch (const Exception& E) {
    CodeSite.SendError(E.Message());
    return false;
  }
}

// Reads cars only and leaves parked rows out, whatever ShowDeleted says. The query has no ORDER
// BY, so callers must not rely on an order.
bool TDBHandling::DoGetDataEntries(_TObjectlist<TDataEntry>& Entries, bool ShowDeleted) {
  const VehicleRows::TVehicleTable* Table = VehicleRows::Table(sePKW);
  if (!DB || !Table) return false;
  QString SQL = QStringLiteral("SELECT * FROM \"%1\" WHERE \"IsParked\" = ?").arg(Table->Table);
  TSQLParams P{TLiteDB::BoolToSQLBool(false)};
  if (!ShowDeleted) {
    SQL += QStringLiteral(" AND \"IsDeleted\" = ?");
    P.emplace_back(TLiteDB::BoolToSQLBool(false));
  }
  std::vector<int> Idx;
  const TDateTime ReadTime = CurrentTime();
  try {
    return DB->ReadRows(SQL, P, [&](const TRowCursor& R) {
      if (Idx.empty()) Idx = VehicleRows::ColumnIndexes(*Table, VehicleRows::roDataEntries, R);
      std::unique_ptr<TDataEntry> E = NewDataEntry(sePKW);
      VehicleRows::ReadRow(*Table, VehicleRows::roDataEntries, R, *E, Idx, ReadTime);
      Entries.Add(std::move(E));
    });
  } catch (const Exception& E) {
    CodeSite.SendError(E.Message());
    return false;
  }
}

// Changes the one flag and nothing else: unlike RemoveDataEntry, unparking here keeps the picture
// and the deleted flag. An unparked row is subject to the clean-up by age again.
bool TDBHandling::SetParkingStatus(int ID, bool IsParked, TSearchEntryType DataType) {
  const QString Table = DBSchema::DataTableName(DataType);
  if (!DB || Table.isEmpty()) return false;
  return DB->Query(QStringLiteral("UPDATE \"%1\" SET \"IsParked\" = ? WHERE \"id\" = ?").arg(Table),
                   {TLiteDB::BoolToSQLBool(IsParked), ID});
}

// Gives the row id, 0 when the listing is not parked or the id is blank, and -1 when the table is
// unknown or the read failed. Callers must keep 0 and -1 apart, or an error would pass as "not
// parked". Of several parked rows the newest wins, and on equal dates the one with the higher id.
int TDBHandling::ParkedEntryID(const QString& IntID, TSearchEntryType DataType) {
  const QString Table = DBSchema::DataTableName(DataType);
  if (!DB || Table.isEmpty()) return -1;
  const QString Id = Trim(IntID);
  if (Id.isEmpty()) return 0;
  int Found = 0;
  const QString SQL =
      QStringLiteral("SELECT \"id\" FROM \"%1\" WHERE \"IntID\" = ? AND \"IsParked\" = ? ORDER BY \"date\" DESC, \"id\" DESC LIMIT 1")
          .arg(Table);
  if (!DB->ReadRows(SQL, {Id, TLiteDB::BoolToSQLBool(true)}, [&](const TRowCursor& R) { Found = R.FieldAsInteger(0); })) {
    CodeSite.SendError(DB->LastError());
    return -1;
  }
  return Found;
}

// An empty text stands for a missing row, a stored NULL and a failed read alike.
QString TDBHandling::IntIDOfEntry(int ID, TSearchEntryType DataType) {
  const QString Table = DBSchema::DataTableName(DataType);
  if (!DB || Table.isEmpty()) return QString();
  QString Found;
  DB->ReadRows(QStringLiteral("SELECT \"IntID\" FROM \"%1\" WHERE \"id\" = ?").arg(Table), {ID},
               [&](const TRowCursor& R) { Found = R.FieldIsNull(0) ? QString() : R.FieldAsString(0); });
  return Found;
}

// Leaves one parked row per listing id and gives the number of rows deleted: 0 when there was
// nothing to merge, -1 on failure. All groups are read first; the changes then run as one unit, so
// a failure part-way undoes the listings merged before it.
int TDBHandling::MergeParkedDuplicates(TSearchEntryType DataType) {
  const QString Table = DBSchema::DataTableName(DataType);
  if (!DB || Table.isEmpty()) return -1;
  struct TParked {
    int ID = 0;
    QString Comments;
    QString Reminder;
  };
  // Per listing id its parked rows, newest first.
  QMap<QString, QList<TParked>> ByListing;
  const QString Parked = TLiteDB::BoolToSQLBool(true);
  // The inner query picks the listing ids parked more than once. NULL and empty ids are left out,
  // since they would throw unrelated vehicles together as one listing. The outer order, newest
  // first, is what the choice of the kept row relies on.
  const QString Select =
      QStringLiteral("SELECT \"id\", \"IntID\", \"comments\", \"cmtreminder\" FROM \"%1\" WHERE \"IsParked\" = ? AND "
                     "\"IntID\" IN (SELECT \"IntID\" FROM \"%1\" WHERE \"IsParked\" = ? AND ifnull(\"IntID\", '') <> '' "
                     "GROUP BY \"IntID\" HAVING count(*) > 1) ORDER BY \"date\" DESC, \"id\" DESC")
          .arg(Table);
  const auto Text = [](const TRowCursor& R, int I) { return R.FieldIsNull(I) ? QString() : R.FieldAsString(I); };
  if (!DB->ReadRows(Select, {Parked, Parked}, [&](const TRowCursor& R) {
        ByListing[R.FieldAsString(1)].append({R.FieldAsInteger(0), Text(R, 2), Text(R, 3)});
      })) {
    CodeSite.SendError(DB->LastError());
    return -1;
  }
  if (ByListing.isEmpty()) return 0;

  // Inside a caller's transaction a savepoint gives the same all-or-none.
  const bool Nested = sqlite3_get_autocommit(DB->Handle()) == 0;
  if (DB->Exec(Nested ? QStringLiteral("SAVEPOINT parked_once") : QStringLiteral("BEGIN IMMEDIATE")) < 0) {
    CodeSite.SendError(DB->LastError());
    return -1;
  }
  int Deleted = 0;
  bool Ok = true;
  for (auto It = ByListing.cbegin(); Ok && It != ByListing.cend(); ++It) {
    const QList<TParked>& Rows = It.value();
    // The newest row with a comment is kept, or the newest row of all when none has one. For the
    // comments "", "call back" and "sold", in that order, row 1 stays.
    qsizetype Keep = 0;
    for (qsizetype I = 0; I < Rows.size(); ++I)
      if (!Trim(Rows[I].Comments).isEmpty()) {
        Keep = I;
        break;
      }
    // No comment of the dealer is lost: the kept row takes the texts it
    // does not hold yet, line by line as comments are stored.
    QString Comments = Rows[Keep].Comments;
    QString Reminder = Rows[Keep].Reminder;
    // Trimmed texts are compared, so a remark that differs only in outer blanks is not added
    // twice. A kept "call back" with the others "call back " and "sold" becomes "call back", a
    // line feed and "sold".
    QStringList Held{Trim(Comments)};
    for (qsizetype I = 0; I < Rows.size(); ++I) {
      if (I == Keep) continue;
      const QString Other = Rows[I].Comments;
      if (!Trim(Other).isEmpty() && !Held.contains(Trim(Other))) {
        Held << Trim(Other);
        if (!Comments.isEmpty() && !Comments.endsWith(QLatin1Char('\n'))) Comments += QLatin1Char('\n');
        Comments += Other;
      }
      // A reminder of the kept row is not replaced. If it is blank, the newest other row that has
      // one supplies it.
      if (Trim(Reminder).isEmpty() && !Trim(Rows[I].Reminder).isEmpty()) Reminder = Rows[I].Reminder;
    }
    // A row that gains nothing is not written. When the update is needed and fails, Ok stops the
    // delete loop below, so no row goes before its texts have been taken over.
    if (Comments != Rows[Keep].Comments || Reminder != Rows[Keep].Reminder)
      Ok = DB->Exec(QStringLiteral("UPDATE \"%1\" SET \"comments\" = ?, \"cmtreminder\" = ? WHERE \"id\" = ?").arg(Table),
                    {Comments, Reminder, Rows[Keep].ID}) == 1;
    for (qsizetype I = 0; Ok && I < Rows.size(); ++I) {
      if (I == Keep) continue;
      // Exactly one row has to be affected. The list was read before the transaction began, so a
      // row may have vanished since; any other count stops the merge and rolls everything back.
      Ok = DB->Exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"id\" = ?").arg(Table), {Rows[I].ID}) == 1;
      if (Ok) ++Deleted;
    }
  }
  if (Ok) Ok = DB->Exec(Nested ? QStringLiteral("RELEASE parked_once") : QStringLiteral("COMMIT")) >= 0;
  if (!Ok) {
    // Logged before the rollback, because the statements that follow could replace the error text.
    CodeSite.SendError(QStringLiteral("Parked rows of one listing in \"%1\" not merged: %2").arg(Table, DB->LastError()));
    if (Nested) {
      DB->Exec(QStringLiteral("ROLLBACK TO parked_once"));
      DB->Exec(QStringLiteral("RELEASE parked_once"));
    } else if (sqlite3_get_autocommit(DB->Handle()) == 0) {
      DB->Exec(QStringLiteral("ROLLBACK"));
    }
    return -1;
  }
  CodeSite.Send(QStringLiteral("Parked rows of one listing merged in \"%1\": %2 rows of %3 listings deleted")
                    .arg(Table).arg(Deleted).arg(ByListing.size()));
  return Deleted;
}

int TDBHandling::CountRows(TSearchEntryType DataType, bool AParked) {
  if (!DB) return 0;
  QString Table = DBSchema::DataTableName(DataType);
  // A type without a data table counts the rows of the car table.
  if (Table.isEmpty()) Table = DBSchema::DataTableName(sePKW);
  TResultSet R;
  if (!DB->GetResult(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE \"IsParked\" = ?").arg(Table), R,
                     {TLiteDB::BoolToSQLBool(AParked)}))
    return 0;
  return R.RowCount() > 0 ? R.FieldAsInteger(0) : 0;
}

int TDBHandling::GetDataEntriesCount(TSearchEntryType DataType) {
  return CountRows(DataType, false);
}

int TDBHandling::GetParkingEntriesCount(TSearchEntryType DataType) {
  return CountRows(DataType, true);
}

QString TDBHandling::GetStatAllCarsCount() {
  if (!DB) return QStringLiteral("0");
  const TDateTime NowTime = CurrentTime();
  TResultSet R;
  // Counts the rows of the last seven days, parked and deleted ones included. datetime() brings
  // the stored date into SQLite's own text form; a date it cannot read becomes NULL and is not
  // counted.
  if (!DB->GetResult(QStringLiteral("SELECT count(*) FROM \"ktvdata\" WHERE datetime(\"date\") BETWEEN ? AND ?"), R,
                     {DateTimeToSQLStr(NowTime - 7.0), DateTimeToSQLStr(NowTime)}) ||
      R.RowCount() == 0)
    return QStringLiteral("0");
  return QString::number(R.FieldAsInt64(0));
}

QString TDBHandling::GetStatFilteredCarsCount() { return QString(); }
QString TDBHandling::GetStatMobileFiltered() { return QString(); }
QString TDBHandling::GetStatAutoscoutFiltered() { return QString(); }
QString TDBHandling::GetStatAutobildFiltered() { return QString(); }
QString TDBHandling::GetStatWebAutoFiltered() { return QString(); }

bool TDBHandling::CheckIntIDs(const QStringList& Ids, QStringList& Found, quint8 Marketplace) {
  // An empty list is a success with nothing found, provided there is a connection. Found is added
  // to and not cleared, and it gets one entry per matching row, so an id stored twice appears
  // twice.
  if (!DB || Ids.isEmpty()) return DB != nullptr;
  // Values 1 to 4 narrow the search to one marketplace; any other value, 0 included, searches all
  // of them.
  const bool ByMarketplace = Marketplace >= 1 && Marketplace <= 4;
  // As many ids per statement as SQLite takes parameters (one kept for the marketplace).
  const int Limit = std::max(1, sqlite3_limit(DB->Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) - 1);
  // Passing -1 to sqlite3_limit reads the limit without changing it. With a limit of 999, 998 ids
  // fit into one statement, and 2000 ids take three: 998, 998 and 4.
  for (qsizetype Start = 0; Start < Ids.size(); Start += Limit) {
    const qsizetype N = std::min<qsizetype>(Limit, Ids.size() - Start);
    QStringList Marks;
    TSQLParams P;
    for (qsizetype I = 0; I < N; ++I) {
      Marks << QStringLiteral("?");
      P.emplace_back(Ids.at(Start + I));
    }
    QString SQL = QStringLiteral("SELECT \"IntID\" FROM \"ktvdata\" WHERE \"IntID\" IN (%1)").arg(Marks.join(QLatin1Char(',')));
    if (ByMarketplace) {
      SQL += QStringLiteral(" AND \"marketplace\" = ?");
      P.emplace_back(int(Marketplace));
    }
    TResultSet R;
    if (!DB->GetResult(SQL, R, P)) {
      CodeSite.SendError(DB->LastError());
      // Ids found by the earlier statements stay in Found, so after false the list may be
      // incomplete.
      return false;
    }
    for (R.First(); !R.Eof(); R.Next()) Found << R.FieldAsString(0);
  }
  return true;
}
