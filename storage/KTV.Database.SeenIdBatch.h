#pragma once

// TSeenIdBatch: the seen-id markers of one run of ads (a slice of the result
// intake) checked and written in one transaction of the main database.
//
// Each look-up and each marker is the statement TDBHandling runs for one
// ad (EntryAlreadyExists, AddIntID), so every rule of the single calls
// holds: the marker's id is known at once, and an ad marked earlier in the
// same run is found by the next look-up. What changes is the commit: one
// for the run instead of one per marker, which is what made a batch of
// 600 ads cost about 30 ms and grew the write-ahead log by a page set per ad.
//
// The transaction begins with the first call and ends with Finish or the
// destructor. Inside a transaction of the caller it runs as a savepoint.
// When the transaction cannot begin (another connection holds the write
// lock beyond the busy time-out), the calls run one by one in SQLite's own
// automatic transactions, as the single calls do. Owner's thread only.

#include "core/KTV.VehicleTypes.h"

#include <QString>

class TDBHandling;

class TSeenIdBatch {
 public:
  // ADB may be null: then nothing is seen and nothing is written.
  explicit TSeenIdBatch(TDBHandling* ADB);
  ~TSeenIdBatch();
  TSeenIdBatch(const TSeenIdBatch&) = delete;
  TSeenIdBatch& operator=(const TSeenIdBatch&) = delete;

  // True when the vehicle table of AType holds the trimmed id (markers of
  // this run included).
  bool Seen(const QString& AIntID, TSearchEntryType AType);
  // Writes the marker; its row id, 0 when the insert failed.
  int Mark(const QString& AIntID, TSearchEntryType AType);
  // Commits what the run wrote. False when the commit failed: the run's
  // markers are then rolled back (and logged).
  bool Finish();

  // Markers written by this run so far.
  int Written() const { return FWritten; }

 private:
  void Begin();

  TDBHandling* FDB;
  bool FOpen = false;
  bool FNested = false;
  bool FTried = false;
  int FWritten = 0;
};
