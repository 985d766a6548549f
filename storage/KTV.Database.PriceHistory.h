#pragma once

// Earlier prices per vehicle type: "<settings folder>/stat/<n>.dat", table
// stats (pid = marketplace code, vid = the marketplace's numeric ad id).
// The program only reads these files; they are created empty when missing.

#include "storage/KTV.Database.Helper.h"

#include <QString>

#include <memory>

class TDBPriceHistory {
public:
  // AVT: vehicle-type number 1..8. A damaged file (or one that is no
  // database) is deleted and created anew (OpenOrRecreateLiteDB); a file that
  // another connection is writing is waited for up to ABusyTimeout ms. Any
  // other failure, a file still locked after the wait, or a second failure
  // throws EDatabaseError and leaves the file as it was.
  explicit TDBPriceHistory(int AVT, int ABusyTimeout = DefaultBusyTimeout);

  // Price on record for the ad, 0 when there is none or the query fails.
  double GetOldPrice(int AID, int APlatform);

  // The marketplace's numeric ad id taken from an ad's URL; 0 when none is
  // found or it is no decimal 32-bit integer.
  static int ExtractVID(int APID, const QString& AURL);

  // "<settings folder>/stat/" (created when missing).
  static QString StatDirPath();
  static QString FileName(int AVT);

  TLiteDB& DB() { return *FDB; }

private:
  std::unique_ptr<TLiteDB> FDB;
};
