/*
 * Trims the database when connected, deleting first so that the vacuum can give back the freed
 * pages.
 */
#include "storage/KTV.Database.Utils.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Database.Base.h"

void TDBClean::Start(TDBHandling& ADBHandling) {
  CodeSite.EnterMethod(QStringLiteral("Clean"));
  if (ADBHandling.Connected()) {
    ADBHandling.DeleteOldData();
    ADBHandling.DB->Vacuum();
  }
  CodeSite.ExitMethod(QStringLiteral("Clean"));
}
