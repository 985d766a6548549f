/*
 * Maps switch positions to marketplace codes and fills the small settings objects from their
 * sources.
 */
#include "storage/KTV.Defines.Properties.h"

#include "storage/KTV.Data.Properties.h"

// The position is the switch ID, so inserting or reordering entries would change the meaning of
// every ID behind them.
const TMarketPlaces UsedMarketplaceCodes[UsedMarketplaceCount] = {
    mpMobile,          mpAutoScout24,       mpAutobild, mpWebMobil24, mpFahrzeugverwaltung,
    mpQuoka,           mpEbay,              mpAutoDe,   mpEbayKleinanzeigen, mpMarktDe,
    mpKalaydo,         mpTruckScout24,      mpWillhaben, mpGebrauchtwagen};

bool TryUsedMarketplaceToMarketPlace(qint32 AID, TMarketPlaces& AMarketPlace) {
  // Both bounds are checked because AID is signed: -1 and 14 are refused, 13 gives
  // mpGebrauchtwagen.
  if (AID < 0 || AID >= UsedMarketplaceCount) return false;
  AMarketPlace = UsedMarketplaceCodes[AID];
  return true;
}

void TUsedMarketplace::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TUsedMarketplace*>(Source)) {
    ID = S->ID;
    Checked = S->Checked;
    return;
  }
  TPersistent::Assign(Source);
}

void TProxySettings::Assign(TPersistent* Source) {
  // The cast asks for the settings store, not for this class, so another TProxySettings ends up in
  // the base call too.
  if (auto* S = dynamic_cast<TProperties*>(Source)) {
    UseProxyServer = S->UseProxyServer();
    ProxyServer = S->ProxyServer;
    ProxyPort = S->ProxyPort;
    UseProxyAuth = S->UseProxyAuth;
    ProxyUsername = S->ProxyUsername;
    ProxyPassword = S->ProxyPassword;
    return;
  }
  TPersistent::Assign(Source);
}
