/*
 * Copies a marketplace result field by field and leaves a source of another type to the base
 * class.
 */
#include "storage/KTV.Defines.MarketplaceResults.h"

void TMarketplaceResult::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TMarketplaceResult*>(Source)) {
    DownloadURL = S->DownloadURL;
    IntID = S->IntID;
    DoDirectCall = S->DoDirectCall;
    AutoText = S->AutoText;
    FreeText = S->FreeText;
    return;
  }
  TPersistent::Assign(Source);
}
