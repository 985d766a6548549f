#pragma once

// TSessionState: what the program knows of the current run of the dealer's
// work: who signed in (the account name, the server's date and the secret
// for the day's request token; the user name and password typed at sign-in),
// the switches of the toolbar and the hints, the address each browser pane
// showed last, and the ticks of the last events the throttles measure from.
//
// Main thread only, except DataHash and UserData, which any thread may call:
// the signed-in user's date and secret and the token made from them are read
// and written under one lock.
//
// The password stays in memory for the mail relay's sign-in; it is never
// written to a file or a log line.

#include "core/KTV.App.Clock.h"
#include "core/KTV.SysUtils.h"

#include <QString>

#include <mutex>

// The signed-in dealer as the data module needs him: the account name (push
// body) and, for the day's request token, the server's date and the secret
// handed over at sign-in.
struct TDMUserData {
  QString Name;
  TDateTime ServerDate = 0;  // 0: nobody signed in yet
  QString Secret;
};

class TSessionState {
public:
  // A tick count this far back lets the first server message through at once.
  static constexpr qint64 MSGNotifyLeadMs = 600000;

  TSessionState() = default;
  TSessionState(const TSessionState&) = delete;
  TSessionState& operator=(const TSessionState&) = delete;

  // ---- the signed-in dealer
  // The sign-in path: name, the server's date, the secret. Another secret
  // makes another token, also on the same day.
  void SetUserData(const QString& AName, TDateTime AServerDate, const QString& ASecret);
  // A copy, taken under the lock (any thread).
  TDMUserData UserData() const;
  // The request token of the day (any thread): MakeDataHash of the signed-in
  // user's server date and secret; before anybody signed in, of AClock's
  // today without a secret. Made again only when the day of the year or the
  // user changed.
  QString DataHash(const IClock& AClock) const;
  // How often DataHash made a new token (diagnostics and tests).
  int DataHashComputations() const;
  // The request token of a server date and secret: MD5 of the date's year
  // and day of the year (decimal), the fixed text ([keys] "datahash") and
  // the secret, joined in that order; its first 8 characters (upper-case
  // hex). The data server computes the same.
  static QString MakeDataHash(int AYear, int ADayOfYear, const QString& ASecret);

  // The user name and password typed at sign-in (both empty before).
  void SetCredentials(const QString& AUsername, const QString& APassword);
  const QString& TUsername() const { return FTUsername; }
  // For the mail relay's sign-in only.
  const QString& TPassword() const { return FTPassword; }

  // ---- the switches
  bool ShowHints() const { return FShowHints; }
  void SetHintsStatus(bool AActive) { FShowHints = AActive; }
  bool EnableSounds() const { return FEnableSounds; }
  void SetSoundsStatus(bool AEnable) { FEnableSounds = AEnable; }
  bool DirectCallStatus() const { return FDirectCallStatus; }
  void SetDirectCallStatus(bool AValue) { FDirectCallStatus = AValue; }
  bool CanDirectCall() const { return FCanDirectCall; }
  void SetCanDirectCall(bool AValue) { FCanDirectCall = AValue; }
  // The flags of the two queues alone; TNotifyQueues::SetMailStatus and
  // SetAppNotifyStatus switch a channel with its timer.
  bool EnableMails() const { return FEnableMails; }
  void SetMailsStatus(bool AValue) { FEnableMails = AValue; }
  bool EnableAppNotify() const { return FEnableAppNotify; }
  void SetEnableAppNotify(bool AValue) { FEnableAppNotify = AValue; }

  // ---- the last address of each browser pane
  const QString& LastCarsUrl() const { return FCarsLastUrl; }
  void SetLastCarsUrl(const QString& AValue) { FCarsLastUrl = AValue; }
  const QString& LastParkingUrl() const { return FParkingLastUrl; }
  void SetLastParkingUrl(const QString& AValue) { FParkingLastUrl = AValue; }
  const QString& LastRankedCarsUrl() const { return FRankedCarsLastUrl; }
  void SetLastRankedCarsUrl(const QString& AValue) { FRankedCarsLastUrl = AValue; }
  const QString& LastTopOffersUrl() const { return FTopOffersLastUrl; }
  void SetLastTopOffersUrl(const QString& AValue) { FTopOffersLastUrl = AValue; }
  // The main browser's page before it was paused or blanked.
  const QString& LastUrl() const { return FLastUrl; }
  void SetLastUrl(const QString& AValue) { FLastUrl = AValue; }

  // ---- the last events (IClock::TickMs, unless said otherwise)
  // Every tick at ATick, the parking check never, no parking notice shown,
  // and the server messages' tick MSGNotifyLeadMs before ATick.
  void ResetTicks(qint64 ATick);
  qint64 LastSound() const { return FLastSound; }
  void SetLastSound(qint64 ATick) { FLastSound = ATick; }
  qint64 LastTooMany() const { return FLastTooMany; }
  void SetLastTooMany(qint64 ATick) { FLastTooMany = ATick; }
  qint64 LastCountUpdate() const { return FLastCountUpdate; }
  void SetLastCountUpdate(qint64 ATick) { FLastCountUpdate = ATick; }
  qint64 LastParkingNotify() const { return FLastParkingNotify; }
  // The ad of the last parking notice; -1 = none.
  int LastParkingNotifyID() const { return FLastParkingNotifyID; }
  // 0 = never checked.
  qint64 LastParkingCheck() const { return FLastParkingCheck; }
  void SetLastParkingCheck(qint64 ATick) { FLastParkingCheck = ATick; }
  qint64 LastNewCar() const { return FLastNewCar; }
  qint64 LastMSGNotify() const { return FLastMSGNotify; }
  // The last mouse press in the window (IClock::Now).
  TDateTime LastUserActivity() const { return FLastUserActivity; }
  void SetLastUserActivity(TDateTime AValue) { FLastUserActivity = AValue; }
  // The badge count the dock showed last.
  int LastBadgeValue() const { return FLastBadgeVal; }
  void SetLastBadgeValue(int AValue) { FLastBadgeVal = AValue; }

  // The data server the start-up found.
  const QString& KTVServer() const { return FKTVServer; }
  void SetKTVServer(const QString& AValue) { FKTVServer = AValue; }

private:
  // Guards FUserData, FLastDayOfYear, FCurHash and FHashComputations.
  mutable std::mutex FHashLock;
  TDMUserData FUserData;
  mutable quint16 FLastDayOfYear = 0;
  mutable QString FCurHash;
  mutable int FHashComputations = 0;

  QString FTUsername;
  QString FTPassword;  // in memory only; never logged

  bool FShowHints = false, FEnableSounds = false, FEnableMails = false, FEnableAppNotify = false;
  bool FDirectCallStatus = false, FCanDirectCall = false;

  QString FCarsLastUrl, FParkingLastUrl, FRankedCarsLastUrl, FTopOffersLastUrl;
  QString FLastUrl;

  qint64 FLastSound = 0, FLastTooMany = 0, FLastCountUpdate = 0;
  qint64 FLastParkingNotify = 0, FLastParkingCheck = 0, FLastNewCar = 0;
  int FLastParkingNotifyID = -1;
  qint64 FLastMSGNotify = 0;
  TDateTime FLastUserActivity = 0;
  int FLastBadgeVal = 0;
  QString FKTVServer;
};
