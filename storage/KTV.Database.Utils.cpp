#include "KTV.Database.Utils.h"

#include "CodeSiteLogging.h"
#include "KTV.Database.Base.h"

void TDBClean::Start(TDBHandling& ADBHandling) {
  CodeSite.EnterMethod(QStringLiteral("Clean"));
  if (ADBHandling.Connected()) {
    ADBHandling.DeleteOldData();
    ADBHandling.DB->Vacuum();
  }
  CodeSite.ExitMethod(QStringLiteral("Clean"));
}
