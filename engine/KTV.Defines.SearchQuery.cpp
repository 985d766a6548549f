/*
 * Copies query settings between objects of the same type, for the whole stream and for one saved
 * search. Both methods test the source's type before the first write and pass a source that fails,
 * null included, to the base class.
 */
#include "engine/KTV.Defines.SearchQuery.h"

void TSearchQueryAll::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TSearchQueryAll*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (S == this) return;
  Platforms = S->Platforms;
  Marketplaces = S->Marketplaces;
  CarViewType = S->CarViewType;
  Server = S->Server;
  UserLat = S->UserLat;
  UserLon = S->UserLon;
}

void TSearchQuery::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TSearchQuery*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test, clear() would empty the source's lists too when an object is assigned to
  // itself.
  if (S == this) return;
  URLs.clear();
  URLs.append(S->URLs);
  AutoText.clear();
  AutoText.append(S->AutoText);
  FreeText = S->FreeText;
  DoDirectCall = S->DoDirectCall;
  DoEMailNotify = S->DoEMailNotify;
  SearchEntryID = S->SearchEntryID;
  Marketplace = S->Marketplace;
  UserLat = S->UserLat;
  UserLon = S->UserLon;
  HighlightVehicles = S->HighlightVehicles;
  HighlightColor = S->HighlightColor;
}
