#pragma once

// TTelecomHandling decides how one call to a seller is placed: through the
// companion phone app (KTV.API.Telecommunication.KTVRemote), or on the
// desktop through the system's "tel:" handler, a "callto:" link or the
// dealer's own program, as the settings say. The data module makes one per
// call, calls MakeCall and frees it; a companion-app dial goes on in its own
// job afterwards.
//
// The number comes from ad data as it was stored. Every hand-over reads it
// through DialledTelephone (core/KTV.Utils.Telephone): only its digits, led
// by "+", "00" or a trunk "0", so that a number whose source left out the
// country code, or wrote a blank after the "+", still reaches the seller;
// nothing else of the ad's text gets into a URL or a program's argument, and
// programs get it as one argument of their own, never through a shell.
//
// Main thread.

#include "services/telecom/KTV.API.Telecommunication.KTVRemote.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.h"

#include <QString>

#include <functional>
#include <memory>

class TDataEntry;

// The number forms of a stored number; AMarketplace is the ad's (it decides
// the country of a national number).
// The international form: "+49 (0)171 1234567" -> "+491711234567".
QString InternationalForm(const QString& ANumber, int AMarketplace = mpMobile);
// The companion app's form: with AUseLandCode "0049…", else "+49…".
QString CompanionForm(const QString& ANumber, bool AUseLandCode, int AMarketplace = mpMobile);
// The callto form: with AUseLandCode "0049…"; else a German number with its
// trunk "0" ("01711234567"), any other international ("+43…").
QString CallToForm(const QString& ANumber, bool AUseLandCode, int AMarketplace = mpMobile);

using TComCallback = std::function<void(const QString& AStatus)>;
using TKTVRemoteDialStarterFactory = std::function<std::unique_ptr<IKTVRemoteDialStarter>()>;

class TTelecomHandling {
public:
  // Reads the settings (TPropertiesHandling::GetProperties).
  TTelecomHandling();
  // Works on a copy of AProperties.
  explicit TTelecomHandling(const TProperties& AProperties);
  TTelecomHandling(const TTelecomHandling&) = delete;
  TTelecomHandling& operator=(const TTelecomHandling&) = delete;
  ~TTelecomHandling();

  // Reads the settings again.
  void UpdateProperties();

  // How companion-app dials start and where they report (not owned; it must
  // live until the dial's context goes). Without both, the companion path
  // places no call.
  void SetKTVRemoteDial(TKTVRemoteDialStarterFactory AFactory, IDialReports* AReports);

  // Places the call. AEntry (the ad) is needed for the companion app only;
  // AProfileSelected is a dial-profile index, or -1 for the default
  // profile. True when a call was handed on (a URL opened, a program or a
  // dial started); nothing happens (false) without a usable profile, a
  // number of at least 5 characters for the companion app (counted as
  // stored, without its "(0)", with "00" in front when the country code is
  // used), a number holding "tel", or a text without a digit.
  bool MakeCall(const QString& Number, TDataEntry* Entry, int AProfileSelected);
  void DisconnectCall() {}
  void Callback(const QString& Status);

  const TComCallback& ComCallback() const { return FComCallBack; }
  void SetComCallback(TComCallback AValue) { FComCallBack = std::move(AValue); }

  const TProperties& Properties() const { return *FProperties; }

private:
  bool CallThroughCompanion(const QString& Number, TDataEntry* Entry, int AProfileSelected);
  bool CallOnDesktop(const QString& Number, int AMarketplace);

  std::unique_ptr<TProperties> FProperties;
  std::unique_ptr<IKTVRemoteDialStarter> FKTVRemoteHandling;
  TKTVRemoteDialStarterFactory FStarterFactory;
  IDialReports* FReports = nullptr;
  TComCallback FComCallBack;
  bool FPopUpClosed = false;
  int FTempIndex = -1;
};
