#pragma once

// IAlerts: how a new match is announced beyond its list row: the desktop
// notification, the direct call to the seller, and the notice inside the
// main window. The data module holds one; without a real one (tests, the
// start before the window) TNullAlerts does nothing.
//
// Main thread only.

#include <QString>

class TDataEntry;
class TKTVDataEntry;

class IAlerts {
public:
  virtual ~IAlerts() = default;
  // The desktop notification of a new ad.
  virtual void ShowAlert(const TDataEntry& AEntry) = 0;
  // Calls the seller of the ad of ARow (a listed row of a vehicle list).
  virtual void DirectCall(TKTVDataEntry& ARow) = 0;
  // A notice inside the main window; AKind chooses its look (2: a warning).
  virtual void ShowInternNotification(const QString& AText, int AKind) = 0;
};

class TNullAlerts final : public IAlerts {
public:
  void ShowAlert(const TDataEntry& AEntry) override;
  void DirectCall(TKTVDataEntry& ARow) override;
  void ShowInternNotification(const QString& AText, int AKind) override;
};

// ---------------------------------------------------------------------------
// The data module's alerts.

#include "app/KTV.App.OnlineServices.h"
#include "core/KTV.Defines.h"

#include <memory>
#include <optional>

class IDialogs;
class INotifier;
class IShell;
class TProperties;
class TPropertiesHandling;
class TSessionState;
struct TNumberReloadThreadNotify;

// What the alerts need of the data module that owns them.
class IAlertsHost {
public:
  virtual ~IAlertsHost() = default;
  virtual IShell& Shell() const = 0;
  virtual IOnlineServices& OnlineServices() const = 0;
  // The desktop notifications; null without them.
  virtual INotifier* NotificationCenter() const = 0;
  // The message dialogs (null: none) and their texts.
  virtual IDialogs* Dialogs() const = 0;
  virtual QString GetMSG(int ANumber) const = 0;
  // The address under which an ad is opened.
  virtual QString GetURL(const TDataEntry& AEntry, const QString& AURL) const = 0;
  // The current settings, and where a changed dial profile is written.
  virtual TProperties& CurrentPropertiesRef() = 0;
  virtual TPropertiesHandling* PropertiesHandling() const = 0;
};

// Identifier and body of one desktop notification.
struct TAlertText {
  QString Identifier;
  QString Body;
};

// The notification of a new ad: identifier type number, "=", IntID; body
// the label (every "%" removed, the label is never a format) with first
// registration, mileage, power and the grouped price. A value the ad's
// class lacks stays empty in its place.
TAlertText AlertText(const TDataEntry& AEntry);
// The notification of a parked ad that went (AAlertType 1) or changed its
// price (2); nothing for any other type. Its identifier begins with a
// letter, so a click on it opens the car list.
std::optional<TAlertText> AlertParkingText(const TDataEntry& AEntry, int AAlertType);
// The number a call takes: ANumberSel 0 the first landline number, 1 the
// first mobile number, the first number when none fits or for any other
// value; empty when the ad has none.
QString ChooseCallNumber(const QStringList& ANumbers, int ANumberSel);
// True when AText is a bare IPv4 or IPv6 address and nothing else.
bool IsPlainIPAddress(const QString& AText);

class TAlerts final : public IAlerts {
public:
  // ASession holds the direct-call switch the calls turn off and on.
  TAlerts(IAlertsHost& AHost, TSessionState& ASession);
  ~TAlerts() override;
  TAlerts(const TAlerts&) = delete;
  TAlerts& operator=(const TAlerts&) = delete;

  // ---- IAlerts
  void ShowAlert(const TDataEntry& AEntry) override;
  void DirectCall(TKTVDataEntry& ARow) override;
  void ShowInternNotification(const QString& AText, int AKind) override;

  // The parking pane's notifications (AAlertType 1 deleted, 2 re-priced).
  void ShowAlertParking(const TDataEntry& AEntry, int AAlertType);
  // One desktop notification: identifier AHeader, body AMessage, no title,
  // no sound. Nothing without a notifier; a failure is logged.
  void IntShowAlert(const QString& AHeader, const QString& AMessage);
  void IntShowAlertColored(const QString& AHeader, const QString& AMessage);
  // The click on a desktop notification: the list of the identifier's
  // vehicle type (its first character), the window restored when it was
  // minimised; any other type opens the vehicles group only.
  void NotificationCenterReceiveLocalNotification(const QString& AIdentifier);
  // Calls the seller: the number after NumberSel, the call, AlreadyCalled
  // when it did not fail, then the ad's page in both outcomes. Nothing
  // without a number.
  void MakeCarCall(TDataEntry& AEntry);
  // The re-fetched numbers of an ad (AData: its JSON form): a new record of
  // the notify's type called as MakeCarCall; the direct-call variant then
  // asks DoDirectCallDone. Failures are logged.
  void UMNUMBER_RELOADED(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData);
  void UMNUMBER_RELOADED_DIRECTCALL(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData);
  // KTVMsg::DirectCallKeepOn, not modal: OK switches direct calls on, Cancel
  // leaves them off. Until the answer no automatic call starts.
  void DoDirectCallDone();
  // A re-fetch found no numbers: direct calls on again.
  void ResetReloadCall();
  // The dial app's new address for the profile at AIndex. Stored only when
  // the profile there still has AConnectionCode and ANewIP is a bare IP
  // address: the report comes over the network, and the list may have
  // changed while the dial ran.
  void WM_KTVDIAL_GOT_NEW_IP(const QString& ANewIP, int AIndex, const QString& AConnectionCode);

private:
  bool PlaceCall(TDataEntry& AEntry, const QString& ANumber);
  void Reloaded(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData, bool ADirectCall);
  void StartRefetch(TRefetchKind AKind, TDataEntry& AEntry);

  IAlertsHost& FHost;
  TSessionState& FSession;
  // Callbacks that may outlive this object check it.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
