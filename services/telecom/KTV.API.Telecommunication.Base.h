#pragma once

// TTelecomHandling decides how one call to a seller is placed: through the
// companion phone app (KTV.API.Telecommunication.KTVRemote), or on the
// desktop through the system's "tel:" handler, a "callto:" link or the
// dealer's own program, as the settings say. The data module makes one per
// call, calls MakeCall and frees it; a companion-app dial goes on in its own
// job afterwards.
//
// The number comes from ad data: in every URL and program argument it keeps
// only digits, "+", "(", ")", "/", "-" and blanks, and programs get it as one
// argument of their own, never through a shell.
//
// Main thread.

#include "services/telecom/KTV.API.Telecommunication.KTVRemote.h"
#include "storage/KTV.Data.Properties.h"

#include <QString>

#include <functional>
#include <memory>

class TDataEntry;

// The number forms; each removes only the first "(0)".
// "+" + number.
QString InternationalForm(const QString& ANumber);
// With AUseLandCode "00" + number, else the number.
QString CompanionForm(const QString& ANumber, bool AUseLandCode);
// With AUseLandCode "00" + number; else a number beginning with "49" as "0"
// + the rest; else the number; trimmed of characters up to U+0020.
QString CallToForm(const QString& ANumber, bool AUseLandCode);
// The number with only the characters a URL or argument may carry.
QString DialableCharacters(const QString& ANumber);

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
  // number of at least 5 characters for the companion app, or a number
  // holding "tel".
  bool MakeCall(const QString& Number, TDataEntry* Entry, int AProfileSelected);
  void DisconnectCall() {}
  void Callback(const QString& Status);

  const TComCallback& ComCallback() const { return FComCallBack; }
  void SetComCallback(TComCallback AValue) { FComCallBack = std::move(AValue); }

  const TProperties& Properties() const { return *FProperties; }

private:
  bool CallThroughCompanion(const QString& Number, TDataEntry* Entry, int AProfileSelected);
  bool CallOnDesktop(const QString& Number);

  std::unique_ptr<TProperties> FProperties;
  std::unique_ptr<IKTVRemoteDialStarter> FKTVRemoteHandling;
  TKTVRemoteDialStarterFactory FStarterFactory;
  IDialReports* FReports = nullptr;
  TComCallback FComCallBack;
  bool FPopUpClosed = false;
  int FTempIndex = -1;
};
