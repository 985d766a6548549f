/*
 * Turns ads into desktop notifications, notices in the window and calls to the seller. Texts and
 * number choice come from free functions without state, which TAlerts joins to the services of its
 * host. A direct call either dials at once or first starts a re-fetch, whose result comes back
 * through Reloaded and ends in the same PlaceCall. Along that path the direct-call switch of the
 * session is turned off first and comes on again through the answer to a question or through
 * ResetReloadCall. Answers that arrive late check FAlive before they touch the object.
 */
#include "app/KTV.App.Alerts.h"

void TNullAlerts::ShowAlert(const TDataEntry&) {}

void TNullAlerts::DirectCall(TKTVDataEntry&) {}

void TNullAlerts::ShowInternNotification(const QString&, int) {}

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.Shell.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "core/KTV.Defines.Data.Base.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/KTV.Utils.Misc.h"
#include "core/KTV.VehicleTypes.h"

#include <QHostAddress>

namespace {

// A value of the ad by its property name; empty when its class lacks it.
QString FieldText(const TDataEntry& AEntry, const char* AName) {
  const TDataFieldDesc* Desc = FindDataField(AEntry, QString::fromLatin1(AName));
  return Desc ? DataFieldText(AEntry, *Desc) : QString();
}

QString Price(double AValue) {
  return KTV::Text::ThouSep(AValue);
}

QString LabelOf(const TDataEntry& AEntry) {
  return QString(AEntry.CarLabel).remove(QLatin1Char('%'));
}

// "\n\r": line feed, then carriage return, as the notification texts have it.
const QString LfCr = QStringLiteral("\n\r");

void LogFailure(const QString& AWhat, const std::exception* E = nullptr) {
  // Both places are filled by one arg call, so a "%1" or "%2" inside the exception's text stays as
  // it is.
  CodeSite.SendError(QStringLiteral("Alerts: %1%2").arg(AWhat, E ? QStringLiteral(": ") + QString::fromUtf8(E->what()) : QString()));
}

}  // namespace

TAlertText AlertText(const TDataEntry& AEntry) {
  const QString Year = FieldText(AEntry, "constructionyear");
  const QString Km = FieldText(AEntry, "kilometer");
  const QString Power = FieldText(AEntry, "power");
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(AEntry);
  TAlertText Result;
  // The leading digit is what NotificationCenterReceiveLocalNotification reads back on a click:
  // type 3 with IntID 4711 gives "3=4711". An ad without a known type counts as seFlinkmarkt.
  Result.Identifier = QString::number(Type ? int(*Type) : int(seFlinkmarkt)) + QLatin1Char('=') + AEntry.IntID;
  // The separators stay when a value is empty: year 2015 without mileage and power gives "EZ:
  // 2015", four blanks, then "- Preis: ".
  Result.Body = LabelOf(AEntry) + QStringLiteral(" EZ: ") + Year + QLatin1Char(' ') + Km + QLatin1Char(' ') +
                QLatin1Char(' ') + Power + QStringLiteral(" - ") + QStringLiteral("Preis: ") + Price(AEntry.Costs) +
                QStringLiteral(" EUR");
  return Result;
}

std::optional<TAlertText> AlertParkingText(const TDataEntry& AEntry, int AAlertType) {
  if (AAlertType != 1 && AAlertType != 2) return std::nullopt;
  const QString FirstLine = QStringLiteral("EZ: ") + FieldText(AEntry, "constructionyear") + QLatin1Char('\t') +
                            FieldText(AEntry, "kilometer") + QStringLiteral(" \t") + FieldText(AEntry, "power") + LfCr;
  TAlertText Result;
  if (AAlertType == 1) {
    Result.Identifier = QStringLiteral("Gelöscht - ") + AEntry.CarLabel;
    Result.Body = FirstLine + QStringLiteral("Preis: ") + Price(AEntry.Costs) + QStringLiteral(" EUR");
  } else {
    Result.Identifier = QStringLiteral("Aktualisiert - ") + AEntry.CarLabel;
    Result.Body = FirstLine + QStringLiteral("Neuer Preis: ") + Price(AEntry.Costs) + QStringLiteral(" EUR") + LfCr +
                  QStringLiteral("Alter Preis: ") + Price(AEntry.OldCosts) + QStringLiteral(" EUR");
  }
  return Result;
}

QString ChooseCallNumber(const QStringList& ANumbers, int ANumberSel) {
  if (ANumbers.isEmpty()) return QString();
  if (ANumberSel == 0 || ANumberSel == 1) {
    // One comparison serves both choices. For a landline number followed by a mobile one, 1 skips
    // to the second and 0 takes the first; with the landline number alone, 1 finds nothing and
    // falls through to it.
    const bool WantMobile = ANumberSel == 1;
    for (const QString& Number : ANumbers)
      if (KTV::Text::IsMobileNumber(Number) == WantMobile) return Number;
  }
  return ANumbers.first();
}

bool IsPlainIPAddress(const QString& AText) {
  // Blanks around the address are refused here, so the result does not depend on how the parser
  // treats them.
  if (AText.isEmpty() || AText.trimmed() != AText) return false;
  QHostAddress Address;
  if (!Address.setAddress(AText)) return false;
  // setAddress takes a scope ("fe80::1%eth0") too: a host is an address only.
  return Address.scopeId().isEmpty() &&
         (Address.protocol() == QAbstractSocket::IPv4Protocol || Address.protocol() == QAbstractSocket::IPv6Protocol);
}

// ---------------------------------------------------------------------------

TAlerts::TAlerts(IAlertsHost& AHost, TSessionState& ASession) : FHost(AHost), FSession(ASession) {}

// FAlive holds the only strong reference, so its end makes the weak copies in pending callbacks
// expire.
TAlerts::~TAlerts() = default;

void TAlerts::ShowAlert(const TDataEntry& AEntry) {
  try {
    const TAlertText Text = AlertText(AEntry);
    IntShowAlert(Text.Identifier, Text.Body);
  } catch (const std::exception& E) {
    LogFailure(QStringLiteral("new-ad notification"), &E);
  }
}

void TAlerts::ShowAlertParking(const TDataEntry& AEntry, int AAlertType) {
  const std::optional<TAlertText> Text = AlertParkingText(AEntry, AAlertType);
  if (Text) IntShowAlertColored(Text->Identifier, Text->Body);
}

void TAlerts::IntShowAlert(const QString& AHeader, const QString& AMessage) {
  INotifier* Notifier = FHost.NotificationCenter();
  if (!Notifier) return;
  try {
    Notifier->Notify(AHeader, AMessage);
  } catch (const std::exception& E) {
    LogFailure(QStringLiteral("notification"), &E);
  }
}

void TAlerts::IntShowAlertColored(const QString& AHeader, const QString& AMessage) {
  IntShowAlert(AHeader, AMessage);
}

void TAlerts::NotificationCenterReceiveLocalNotification(const QString& AIdentifier) {
  // Type 0 is also the fallback for an empty identifier or one that starts with no digit, as those
  // of parked ads do. Only one digit is read: "3=4711" gives 3, while a leading 8 or 9 goes to the
  // vehicles group.
  int Type = 0;
  if (!AIdentifier.isEmpty() && AIdentifier.at(0).isDigit()) Type = AIdentifier.at(0).digitValue();
  if (Type >= 0 && Type <= 7) {
    FHost.Shell().OpenVehicleList(TSearchEntryType(Type));
    if (FHost.Shell().IsMinimized()) FHost.Shell().RestoreWindow();
  } else {
    FHost.Shell().OpenVehiclesGroup();
  }
}

void TAlerts::ShowInternNotification(const QString& AText, int AKind) {
  IShell& Shell = FHost.Shell();
  // A notice already on screen wins; the new one is dropped, not queued.
  if (Shell.NotificationShowing()) return;
  const TMainTab Tab = Shell.CurrentTab();
  if (Tab == tPriceRanking || Tab == tiTopOffers) Shell.OverviewClick();
  // Opaque red for kind 1, opaque black for every other kind, 2 included.
  const quint32 Color = AKind == 1 ? 0xFFFF0000u : 0xFF000000u;
  Shell.ShowInternNotification(AText, Color, 30000);
}

// A refusal and an exception are both logged and end as false, so the caller carries on and the
// ad's page opens either way.
bool TAlerts::PlaceCall(TDataEntry& AEntry, const QString& ANumber) {
  bool Placed = false;
  try {
    Placed = FHost.OnlineServices().Telecom().MakeCall(ANumber, AEntry, -1);
    if (!Placed) LogFailure(QStringLiteral("call not placed"));
  } catch (const std::exception& E) {
    LogFailure(QStringLiteral("call failed"), &E);
  }
  if (Placed) AEntry.AlreadyCalled = true;
  TMiscUtils::OpenURL(FHost.GetURL(AEntry, AEntry.URL()));
  return Placed;
}

void TAlerts::MakeCarCall(TDataEntry& AEntry) {
  const QString Number = ChooseCallNumber(AEntry.Telephone, FHost.CurrentPropertiesRef().NumberSel);
  if (Number.isEmpty()) return;
  PlaceCall(AEntry, Number);
}

void TAlerts::StartRefetch(TRefetchKind AKind, TDataEntry& AEntry) {
  // Must come before the request: a callback that ran at once would switch direct calls on, and
  // this line would then undo it.
  FSession.SetDirectCallStatus(false);
  // The request gets its own copy, so it does not depend on the listed ad while it runs.
  std::unique_ptr<TDataEntry> Copy = CopyDataEntry(AEntry);
  // Captured weak on purpose: a shared copy would keep the count above zero and the check below
  // would always pass.
  std::weak_ptr<int> Alive = FAlive;
  FHost.OnlineServices().StartRefetch(AKind, std::move(Copy), true, [this, Alive] {
    if (!Alive.expired()) ResetReloadCall();
  });
}

void TAlerts::DirectCall(TKTVDataEntry& ARow) {
  TDataEntry* Entry = ARow.CarsData();
  if (!Entry) return;
  const bool HasNumbers = !Entry->Telephone.isEmpty();
  // Run only when HasNumbers is true, so there is a list to choose from. The switch goes off
  // before the call and stays off until the question is answered.
  auto Call = [&] {
    const QString Number = ChooseCallNumber(Entry->Telephone, FHost.CurrentPropertiesRef().NumberSel);
    FSession.SetDirectCallStatus(false);
    PlaceCall(*Entry, Number);
    DoDirectCallDone();
  };
  // The marketplace decides the way. AutoScout24 and Quoka re-fetch even when the ad has numbers,
  // mpMobile only when it has none, and WebMobil24 only for sePKW. The last two call with the
  // numbers at hand or do nothing, which leaves the switch as it was.
  switch (int(Entry->Marketplace)) {
    case mpMobile:
      if (HasNumbers) Call();
      else StartRefetch(TRefetchKind::rkMobile, *Entry);
      break;
    case mpAutoScout24: StartRefetch(TRefetchKind::rkAutoScout24, *Entry); break;
    case mpWebMobil24:
      if (VehicleTypeOf(*Entry) == sePKW) StartRefetch(TRefetchKind::rkWebMobil24, *Entry);
      break;
    case mpQuoka: StartRefetch(TRefetchKind::rkQuoka, *Entry); break;
    case mpEbayKleinanzeigen:
    case mpTruckScout24:
      if (HasNumbers) Call();
      break;
    default: break;
  }
}

void TAlerts::Reloaded(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData, bool ADirectCall) {
  if (!AThreadNotify) return;
  const int Type = int(AThreadNotify->VehicleType);
  // Checked before the cast, so that NewDataEntry gets only types from 0 to 7.
  if (Type < 0 || Type > 7) return;
  try {
    std::unique_ptr<TDataEntry> Entry = NewDataEntry(TSearchEntryType(Type));
    // PlaceCall later opens the ad's page from this address.
    Entry->SetURL(AThreadNotify->URL);
    Entry->AssignFromJSON(AData);
    MakeCarCall(*Entry);
    // Asked even when MakeCarCall found no number: StartRefetch has switched direct calls off, and
    // the answer is what can switch them on again.
    if (ADirectCall) DoDirectCallDone();
  } catch (const std::exception& E) {
    LogFailure(QStringLiteral("re-fetched numbers"), &E);
  }
}

void TAlerts::UMNUMBER_RELOADED(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData) {
  Reloaded(std::move(AThreadNotify), AData, false);
}

void TAlerts::UMNUMBER_RELOADED_DIRECTCALL(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify,
                                           const QString& AData) {
  Reloaded(std::move(AThreadNotify), AData, true);
}

void TAlerts::DoDirectCallDone() {
  IDialogs* Dialogs = FHost.Dialogs();
  if (!Dialogs) return;
  std::weak_ptr<int> Alive = FAlive;
  Dialogs->Show(TDialogKind::Information, FHost.GetMSG(KTVMsg::DirectCallKeepOn), TDialogButton::Ok | TDialogButton::Cancel,
                [this, Alive](TDialogButton AAnswer) {
                  // The answer may come long after Show has returned, so the object is checked
                  // before FSession is used.
                  if (!Alive.expired() && AAnswer == TDialogButton::Ok) FSession.SetDirectCallStatus(true);
                });
}

void TAlerts::ResetReloadCall() {
  FSession.SetDirectCallStatus(true);
}

void TAlerts::WM_KTVDIAL_GOT_NEW_IP(const QString& ANewIP, int AIndex, const QString& AConnectionCode) {
  TProperties& P = FHost.CurrentPropertiesRef();
  if (AIndex < 0 || AIndex >= P.KTVRemoteDialProfiles.Count()) return;
  TKTVRemoteDialProfile* Profile = P.KTVRemoteDialProfiles[AIndex];
  if (!Profile || Profile->ConnectionCode != AConnectionCode) return;
  if (!IsPlainIPAddress(ANewIP)) return;
  // P is a reference, so the current settings change at once; SetProperties then receives them
  // whole. Without a properties handler the new address stays in memory only.
  Profile->Host = ANewIP;
  if (FHost.PropertiesHandling()) FHost.PropertiesHandling()->SetProperties(P);
}
