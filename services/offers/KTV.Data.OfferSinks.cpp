/*
 * Sweeps the waiting ads in one pass, dropping empty entries and overdue ads, while those dated
 * after ANow stay.
 */
#include "services/offers/KTV.Data.OfferSinks.h"

int PruneWaitingAds(TWaitingAds& AAds, TDateTime ANow, int AMinutes) {
  int Removed = 0;
  for (auto It = AAds.begin(); It != AAds.end();) {
    const TDataEntry* Ad = It->second.get();
    if (!Ad || (Ad->Date <= ANow && MinutesBetween(ANow, Ad->Date) >= AMinutes)) {
      It = AAds.erase(It);
      ++Removed;
    } else {
      ++It;
    }
  }
  return Removed;
}
