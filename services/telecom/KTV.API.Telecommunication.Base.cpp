/*
 * Places one call from the settings held in FProperties. MakeCall branches on UseKTVRemoteDial:
 * CallThroughCompanion picks a profile, adds pairing code and number to the ad's JSON object and
 * passes it to a starter made by FStarterFactory, while CallOnDesktop tries the desktop switches
 * in a fixed order. SetKTVRemoteDial must have run before a companion call, whereas the desktop
 * path does without it. Both paths check the number before they hand anything on.
 */
#include "services/telecom/KTV.API.Telecommunication.Base.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Classes.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Utils.Telephone.h"

namespace {

// Serves the length check in CallThroughCompanion only. Just the first "(0)" goes, blanks stay:
// "+49 (0)171" becomes "+49 171".
QString WithoutFirstZeroInBrackets(QString AText) {
  const qsizetype At = AText.indexOf(QLatin1String("(0)"));
  if (At >= 0) AText.remove(At, 3);
  return AText;
}

bool OpenURL(const QString& AURL) {
  const auto Launcher = TPlatformServices::ProcessLauncher();
  return Launcher && Launcher->OpenURL(AURL);
}

}  // namespace

QString InternationalForm(const QString& ANumber, int AMarketplace) {
  return DialledTelephone(ANumber, TDialForm::dfInternational, AMarketplace);
}

QString CompanionForm(const QString& ANumber, bool AUseLandCode, int AMarketplace) {
  return DialledTelephone(ANumber, AUseLandCode ? TDialForm::dfLandCode : TDialForm::dfInternational, AMarketplace);
}

QString CallToForm(const QString& ANumber, bool AUseLandCode, int AMarketplace) {
  return DialledTelephone(ANumber, AUseLandCode ? TDialForm::dfLandCode : TDialForm::dfNational, AMarketplace);
}

// ---------------------------------------------------------------------------

TTelecomHandling::TTelecomHandling() : FProperties(std::make_unique<TProperties>()) {
  UpdateProperties();
}

TTelecomHandling::TTelecomHandling(const TProperties& AProperties) : FProperties(std::make_unique<TProperties>()) {
  FProperties->Assign(const_cast<TProperties*>(&AProperties));
}

TTelecomHandling::~TTelecomHandling() = default;

// The new object replaces the old one even when reading fails, so FProperties is never null. A
// reference obtained from Properties() before this call dangles afterwards.
void TTelecomHandling::UpdateProperties() {
  auto Fresh = std::make_unique<TProperties>();
  TPropertiesHandling Store;
  if (!Store.GetProperties(*Fresh)) CodeSite.SendError(QStringLiteral("Telephone: the settings could not be read"));
  FProperties = std::move(Fresh);
}

void TTelecomHandling::SetKTVRemoteDial(TKTVRemoteDialStarterFactory AFactory, IDialReports* AReports) {
  FStarterFactory = std::move(AFactory);
  FReports = AReports;
}

void TTelecomHandling::Callback(const QString& Status) {
  if (FComCallBack) FComCallBack(Status);
}

bool TTelecomHandling::MakeCall(const QString& Number, TDataEntry* Entry, int AProfileSelected) {
  if (FProperties->UseKTVRemoteDial) return CallThroughCompanion(Number, Entry, AProfileSelected);
  // Without an ad there is no marketplace to take the number's country from, so mpMobile stands
  // in. The companion path has no such fallback and refuses a null Entry.
  return CallOnDesktop(Number, Entry ? int(Entry->Marketplace) : int(mpMobile));
}

bool TTelecomHandling::CallThroughCompanion(const QString& Number, TDataEntry* Entry, int AProfileSelected) {
  if (!Entry) return false;
  const TKTVRemoteDialProfiles& Profiles = FProperties->KTVRemoteDialProfiles;
  int Index = AProfileSelected;
  // Only -1 asks for the default profile; other negative values fail the range check below. That
  // check comes after the lookup so that it covers the default index too.
  if (Index == -1) Index = TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(Profiles);
  if (Index < 0 || Index >= Profiles.Count()) return false;
  const TKTVRemoteDialProfile* const Profile = Profiles.Items(Index);
  if (!Profile) return false;

  QString JSONData;
  QString Phone;
  try {
    nlohmann::ordered_json Request = Entry->AsKTVRemoteObject();
    // Assigning by key to a JSON array or plain value would throw, so anything but an object ends
    // the call here.
    if (!Request.is_object()) return false;
    Phone = CompanionForm(Number, FProperties->UseLandCode, int(Entry->Marketplace));
    // An existing key keeps its place, a new one goes last.
    Request["pairingcode"] = Profile->PairingCode.toStdString();
    Request["phone"] = Phone.toStdString();
    JSONData = DumpJson(Request);
  } catch (const std::exception&) {
    CodeSite.SendException(QStringLiteral("Telephone: the ad's dial object"));
    return false;
  }
  // Too short a number is none; a text with "tel" in it is a note, not a
  // number. Both are judged as stored (with "00" when the country code is
  // used), before the country code is put back.
  const QString Stored =
      Trim(WithoutFirstZeroInBrackets(FProperties->UseLandCode ? QStringLiteral("00") + Number : Number));
  // "1234" has 4 characters and is refused, but with UseLandCode it is counted as "001234", 6
  // characters, and passes. "Tel. 0171 1234567" is refused whatever its length, because the search
  // ignores case.
  if (Phone.isEmpty() || Stored.size() < 5 || Number.toLower().contains(QLatin1String("tel"))) return false;
  // Calling an empty std::function throws, and the starter takes the reports by reference, so both
  // must be set before the next step.
  if (!FStarterFactory || !FReports) {
    CodeSite.SendError(QStringLiteral("Telephone: no companion-app dial available"));
    return false;
  }
  FKTVRemoteHandling = FStarterFactory();
  if (!FKTVRemoteHandling) return false;
  // Index is the resolved position, never -1, so a later GotNewIP report can name the profile
  // whose address changed.
  return FKTVRemoteHandling->MakeCall(Profile->Host, Profile->Port, Profile->ConnectionCode, JSONData,
                                      Profile->DialMode, Index, FProperties->EnableIPSync, *FReports);
}

bool TTelecomHandling::CallOnDesktop(const QString& Number, int AMarketplace) {
  const TProperties& P = *FProperties;
  if (InternationalForm(Number, AMarketplace).isEmpty()) return false;
  // Every desktop telephone application is the system's "tel:" handler here;
  // the switches still count in their order.
  if (P.UseSkype || P.UseTelephone || P.UseFaceTime || P.UseFrizzix || P.UseDefaultCallApp)
    return OpenURL(QStringLiteral("tel:") + InternationalForm(Number, AMarketplace));
  // Reached only when none of the "tel:" switches is on. "+49 (0)171 1234567" opens as
  // "callto:01711234567", or as "callto:00491711234567" with UseLandCode.
  if (P.UseCallTo) {
    const bool Opened = OpenURL(QStringLiteral("callto:") + CallToForm(Number, P.UseLandCode, AMarketplace));
    Callback(QStringLiteral("connected"));
    return Opened;
  }
  // The dealer's own program comes last: it needs a path, and UseXLite keeps it from being
  // started.
  if (P.UseXLite || P.IndividualCallAppPath.isEmpty()) return false;
  const auto Launcher = TPlatformServices::ProcessLauncher();
  return Launcher &&
         Launcher->StartDetached(P.IndividualCallAppPath, {InternationalForm(Number, AMarketplace)});
}
