#pragma once

// Small settings types: the marketplace switches of the settings snapshot and
// the carrier objects the settings store fills for single purposes (sign-in
// data, start-up flag, data-server hosts, proxy fields).

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"

#include <QString>

// One marketplace switch of the settings dialog. ID is the position in the
// dialog's marketplace list (0..13), not a marketplace code: see
// TryUsedMarketplaceToMarketPlace.
class TUsedMarketplace : public TPersistent {
public:
  TUsedMarketplace() = default;
  TUsedMarketplace(qint32 AID, bool AChecked) : ID(AID), Checked(AChecked) {}

  // From another switch: ID and Checked; any other source throws EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TUsedMarketplace"); }

  qint32 ID = 0;
  bool Checked = false;
};

using TUsedMarketplaces = _TObjectlist<TUsedMarketplace>;

// Number of marketplace switches the settings hold (IDs 0..13).
constexpr int UsedMarketplaceCount = 14;

// Marketplace codes by switch ID: 0 mobile, 1 AutoScout24, 2 Autobild,
// 3 WebMobil24, 4 Fahrzeugverwaltung, 5 Quoka, 6 eBay, 7 auto.de,
// 8 eBay Kleinanzeigen, 9 markt.de, 10 Kalaydo, 11 TruckScout24,
// 12 willhaben, 13 Gebrauchtwagen.
extern const TMarketPlaces UsedMarketplaceCodes[UsedMarketplaceCount];

// The marketplace of switch AID; false (AMarketPlace untouched) for an ID
// outside 0..13.
bool TryUsedMarketplaceToMarketPlace(qint32 AID, TMarketPlaces& AMarketPlace);

// ---------------------------------------------------------------------------
// Carriers

// The account sign-in data.
class TLoginData {
public:
  QString Username;
  QString Password;
  bool SavePassword = false;
  bool DoAutoLogin = false;
  bool LoginTimer = false;
  qint32 LoginTimerTime = 0;
};

// One-shot start-up flag.
class TTempData {
public:
  bool TempData = false;
};

// The data-server host and its alternative ("host" or "host:port").
class TServerData {
public:
  QString Server;
  QString Alternative;
};

// The proxy part of the settings as one object.
class TProxySettings : public TPersistent {
public:
  // Only a TProperties is accepted (UseProxyServer read through its getter,
  // so always false); any other source throws EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TProxySettings"); }

  bool UseProxyServer = false;
  QString ProxyServer;
  qint32 ProxyPort = 0;
  bool UseProxyAuth = false;
  QString ProxyUsername;
  QString ProxyPassword;
};
