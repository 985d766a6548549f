/*
 * Groups the look-ups and inserts of seen markers into one transaction. Seen and Mark open it on
 * demand through Begin, which tries only once in the object's life, so calls made after Finish run
 * without a batch transaction. The TDBHandling object must outlive the batch, as the destructor
 * may still commit.
 */
#include "storage/KTV.Database.SeenIdBatch.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Helper.h"

#include <sqlite3.h>

TSeenIdBatch::TSeenIdBatch(TDBHandling* ADB) : FDB(ADB) {}

TSeenIdBatch::~TSeenIdBatch() { Finish(); }

void TSeenIdBatch::Begin() {
  if (FTried || !FDB || !FDB->DB) return;
  FTried = true;
  FNested = sqlite3_get_autocommit(FDB->DB->Handle()) == 0;
  // IMMEDIATE takes the write lock at once, so a lock conflict shows here and not at a later
  // insert.
  const QString Begin = FNested ? QStringLiteral("SAVEPOINT seen_id_batch") : QStringLiteral("BEGIN IMMEDIATE");
  FOpen = FDB->DB->Exec(Begin) >= 0;
  if (!FOpen)
    CodeSite.SendError(
        QStringLiteral("Seen markers: no transaction (%1); each marker commits on its own").arg(FDB->DB->LastError()));
}

bool TSeenIdBatch::Seen(const QString& AIntID, TSearchEntryType AType) {
  if (!FDB) return false;
  Begin();
  return FDB->EntryAlreadyExists(AIntID, AType);
}

int TSeenIdBatch::Mark(const QString& AIntID, TSearchEntryType AType) {
  if (!FDB) return 0;
  Begin();
  int ID = 0;
  if (FDB->AddIntID(AIntID, ID, AType)) ++FWritten;
  return ID;
}

bool TSeenIdBatch::Finish() {
  if (!FOpen) return true;
  // Cleared first, so the destructor does nothing after an explicit Finish.
  FOpen = false;
  TLiteDB& DB = *FDB->DB;
  const bool Ok = DB.Exec(FNested ? QStringLiteral("RELEASE seen_id_batch") : QStringLiteral("COMMIT")) >= 0;
  if (Ok) return true;
  CodeSite.SendError(QStringLiteral("Seen markers: %1 markers not stored: %2").arg(FWritten).arg(DB.LastError()));
  if (FNested) {
    // ROLLBACK TO undoes the work but leaves the savepoint on the stack; RELEASE then removes it.
    DB.Exec(QStringLiteral("ROLLBACK TO seen_id_batch"));
    DB.Exec(QStringLiteral("RELEASE seen_id_batch"));
  } else if (sqlite3_get_autocommit(DB.Handle()) == 0) {
    // Reached only when the failed COMMIT left the transaction open.
    DB.Exec(QStringLiteral("ROLLBACK"));
  }
  FWritten = 0;
  return false;
}
