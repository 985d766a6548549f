#include "KTV.Database.Base.h"

#include "CodeSiteLogging.h"
#include "KTV.Classes.h"
#include "KTV.Paths.h"

#include <mutex>

namespace {

IMessageTexts* GMessageTexts = nullptr;
IDBOpenFailurePrompt* GOpenFailurePrompt = nullptr;

std::mutex GClockLock;
std::function<TDateTime()>& ClockFunc() {
  static std::function<TDateTime()> F;
  return F;
}

constexpr double CarKeepHours = 48;
constexpr double OtherKeepHours = 336;

}  // namespace

// ---------------------------------------------------------------------------

TLiteDBOptions TDBHandling::MainDBOptions() {
  TLiteDBOptions O;
  O.JournalMode = QStringLiteral("WAL");
  O.Synchronous = QStringLiteral("NORMAL");
  O.BusyTimeout = 8000;
  return O;
}

TDBHandling::TDBHandling(bool ACheckStructure) {
  GetKTVDirPath();  // creates the settings folder
  FDBFile = GetKTVDBFilePath();
  Open(ACheckStructure, MainDBOptions());
}

TDBHandling::TDBHandling(const QString& AFileName, bool ACheckStructure, const TLiteDBOptions& AOptions)
    : FDBFile(AFileName) {
  Open(ACheckStructure, AOptions);
}

TDBHandling::~TDBHandling() = default;

void TDBHandling::Open(bool ACheckStructure, const TLiteDBOptions& AOptions) {
  try {
    DB = std::make_unique<TLiteDB>(FDBFile, QStringLiteral("CreateUTF16"), AOptions);
  } catch (const EDatabaseError& E) {
    CodeSite.SendError(E.Message());
    DB.reset();
    if (IDBOpenFailurePrompt* Prompt = GOpenFailurePrompt) {
      if (!Prompt->AskContinue(GetMSG(191))) Prompt->ShowFatalAndQuit(GetMSG(190));
    }
    // Yes (or no prompt installed): go on without a connection.
    return;
  }
  if (!ACheckStructure) return;
  const bool HadNoTable = TableNames().isEmpty();
  CheckStructure();
  if (HadNoTable) {
    FExampleSearchAsked = true;
    AddExampleSearch();
  }
}

void TDBHandling::SetMessageTexts(IMessageTexts* ATexts) {
  GMessageTexts = ATexts;
}

void TDBHandling::SetOpenFailurePrompt(IDBOpenFailurePrompt* APrompt) {
  GOpenFailurePrompt = APrompt;
}

QString TDBHandling::GetMSG(int ANumber) {
  return GMessageTexts ? GMessageTexts->GetMSG(ANumber) : QString();
}

void TDBHandling::SetClock(std::function<TDateTime()> AClock) {
  std::lock_guard<std::mutex> L(GClockLock);
  ClockFunc() = std::move(AClock);
}

TDateTime TDBHandling::CurrentTime() {
  std::function<TDateTime()> F;
  {
    std::lock_guard<std::mutex> L(GClockLock);
    F = ClockFunc();
  }
  return F ? F() : Now();
}

// ---------------------------------------------------------------------------
// Schema

QStringList TDBHandling::TableNames() {
  QStringList Names;
  if (!DB) return Names;
  DB->GetResultsAsStrings(QStringLiteral("SELECT tbl_name FROM sqlite_master"), Names);
  for (QString& N : Names) N = N.toLower();
  return Names;
}

bool TDBHandling::CheckStructure() {
  if (!DB) return false;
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
  for (const DBSchema::TUpgradeEntry& U : DBSchema::UpgradeList())
    if (!ColumnExists(U.Table, U.Column)) AddColumn(U.Table, U.Column);
  for (int I = 0; I < SearchableEntryTypeCount; ++I)
    DB->Exec(DBSchema::CreateIntIDIndexSQL(DBSchema::DataTableName(SearchableEntryTypes[I])));

  if (InTransaction && DB->Exec(QStringLiteral("COMMIT")) < 0) DB->Exec(QStringLiteral("ROLLBACK"));
  return AllPresent;
}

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
  // The example car search is stored by the saved-search code.
}

bool TDBHandling::ColumnExists(const QString& ATable, const QString& AColumn) {
  if (!DB) return false;
  const DBSchema::TTableDef* T = DBSchema::FindTable(ATable);
  if (!T) return false;
  TResultSet R;
  if (!DB->GetResult(QStringLiteral("SELECT * FROM \"%1\" LIMIT 1").arg(T->Name), R)) return false;
  return R.FieldExists(AColumn);
}

bool TDBHandling::AddColumn(const QString& ATable, const QString& AColumn) {
  if (!DB) return false;
  const DBSchema::TTableDef* T = DBSchema::FindTable(ATable);
  const DBSchema::TColumnDef* C = T ? T->Column(AColumn) : nullptr;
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

QString TDBHandling::CleanText(const QString& AValue) {
  QString S = AValue;
  S.remove(QLatin1Char('\''));
  S.remove(QLatin1Char('`'));
  S.remove(QLatin1Char('{'));
  S.remove(QLatin1Char('}'));
  return S;
}

TDateTime TDBHandling::ValidateDate(TDateTime AValue) {
  if (AValue >= 0 && AValue < 1) return CurrentTime() - 1.0;
  return AValue;
}

// ---------------------------------------------------------------------------
// Seen-id markers and clean-up

bool TDBHandling::AddIntID(const QString& IntID, int& InsertID, TSearchEntryType AType) {
  InsertID = 0;
  const QString Table = DBSchema::DataTableName(AType);
  if (!DB || Table.isEmpty()) return false;
  DB->StartTransaction();
  const bool Ok = DB->Query(QStringLiteral("INSERT INTO \"%1\" (\"IntID\", \"date\") VALUES (?, ?)").arg(Table),
                            {Trim(IntID), DateTimeToSQLStr(CurrentTime())});
  DB->Commit();
  if (Ok) InsertID = int(DB->GetLastInsertID());
  return Ok;
}

bool TDBHandling::EntryAlreadyExists(const QString& IntID, TSearchEntryType DataType) {
  const QString Table = DBSchema::DataTableName(DataType);
  if (!DB || Table.isEmpty()) return false;
  TResultSet R;
  if (!DB->GetResult(QStringLiteral("SELECT count(*) AS cnt FROM \"%1\" WHERE \"IntID\" = ?").arg(Table), R,
                     {Trim(IntID)}))
    return false;
  return R.RowCount() > 0 && R.FieldAsInteger(QStringLiteral("cnt")) >= 1;
}

bool TDBHandling::DeleteOldData() {
  if (!DB) return false;
  const bool InTransaction = DB->Exec(QStringLiteral("BEGIN IMMEDIATE")) >= 0;
  bool Ok = true;
  for (int I = 0; I < SearchableEntryTypeCount; ++I) {
    const TSearchEntryType T = SearchableEntryTypes[I];
    const double Hours = T == sePKW ? CarKeepHours : OtherKeepHours;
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

bool TDBHandling::ResetParking() {
  if (!DB) return false;
  return DB->Exec(QStringLiteral("UPDATE \"ktvdata\" SET \"IsDeleted\" = ?"), {TLiteDB::BoolToSQLBool(false)}) >= 0;
}
