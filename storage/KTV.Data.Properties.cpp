#include "storage/KTV.Data.Properties.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Data.CredentialStore.h"
#include "storage/KTV.Data.Security.h"
#include "storage/KTV.Database.Geo.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Paths.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Autostart.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/StrUtilsEx.h"

#include <QMap>

#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// Accessors for the settings table: a plain data member, or a getter/setter pair.

template <typename T>
QVariant ToVariant(const T& AValue) {
  if constexpr (std::is_same_v<T, TSoundMode>) return QVariant(int(AValue));
  else if constexpr (std::is_same_v<T, qint64>) return QVariant(qlonglong(AValue));
  else return QVariant::fromValue(AValue);
}

template <typename T>
T FromVariant(const QVariant& AValue) {
  if constexpr (std::is_same_v<T, TSoundMode>) {
    const int Ordinal = AValue.toInt();
    return (Ordinal >= smGeneral && Ordinal <= smOnlyParking) ? TSoundMode(Ordinal) : smGeneral;
  } else if constexpr (std::is_same_v<T, qint64>) {
    return qint64(AValue.toLongLong());
  } else {
    return AValue.value<T>();
  }
}

template <auto Member>
QVariant GetMember(const TProperties& P) {
  return ToVariant(P.*Member);
}

template <auto Member>
void SetMember(TProperties& P, const QVariant& AValue) {
  using T = std::remove_cvref_t<decltype(std::declval<TProperties&>().*Member)>;
  P.*Member = FromVariant<T>(AValue);
}

template <auto Getter, auto Setter>
QVariant GetPair(const TProperties& P) {
  return ToVariant((P.*Getter)());
}

template <auto Getter, auto Setter>
void SetPair(TProperties& P, const QVariant& AValue) {
  using T = std::remove_cvref_t<decltype((std::declval<const TProperties&>().*Getter)())>;
  (P.*Setter)(FromVariant<T>(AValue));
}

#define KTV_MEMBER(Name, Kind, Section, Key, Default, Rule, Step)                                            \
  TSettingDescriptor {                                                                                       \
    #Name, TSettingKind::Kind, &GetMember<&TProperties::Name>, &SetMember<&TProperties::Name>, Section, Key, \
        Default, TSettingRule::Rule, TSettingStep::Step                                                       \
  }
#define KTV_PAIR(Name, Kind, Section, Key, Default, Rule, Step)                                                \
  TSettingDescriptor {                                                                                         \
    #Name, TSettingKind::Kind, &GetPair<&TProperties::Name, &TProperties::Set##Name>,                          \
        &SetPair<&TProperties::Name, &TProperties::Set##Name>, Section, Key, Default, TSettingRule::Rule,      \
        TSettingStep::Step                                                                                     \
  }

// Shorthands for the common rows.
#define ROW(Name, Kind, Section, Key, Default) KTV_MEMBER(Name, Kind, Section, Key, Default, None, Main)

const char* const GEN = "general";
const char* const ADV = "advanced";
const char* const VIEW = "view";
const char* const NET = "internet";
const char* const TEL = "telecom";
const char* const DAT = "dat";
const char* const REP = "report";
const char* const MISC = "misc";
const char* const LOC = "location";
const char* const LOC2 = "locaiton";  // spelled so in every config.ini
const char* const INT = "internal";

std::vector<TSettingDescriptor> BuildDescriptor() {
  return {
      // [general]
      ROW(StartWithWindows, Bool, GEN, "startwithwindows", "1"),
      ROW(ShowVehicleCounter, Bool, GEN, "showvehiclecounter", "1"),
      ROW(AutoLogin, Bool, GEN, "autologin", "1"),
      ROW(MinimizeToTray, Bool, GEN, "minimizetotray", "0"),
      ROW(ShowNotifications, Bool, GEN, "shownotifications", "1"),
      ROW(ShowDetailPageOnNotifyClick, Bool, GEN, "showdetailpageonnotifyclick", "0"),
      ROW(DontShowDuringVisible, Bool, GEN, "dontshowduringvisible", "1"),
      ROW(LoginTimer, Bool, GEN, "logintimer", "1"),
      ROW(LoginTimerTime, Int32, GEN, "logintimertime", "5"),
      ROW(DoOptimization, Bool, GEN, "dooptimization", "0"),
      ROW(EnableHotKeys, Bool, GEN, "enablehotkeys", "1"),
      ROW(SelectedLanguage, Text, GEN, "language", "Deutsch"),
      ROW(UseDefaultSound, Bool, GEN, "usedefaultsound", "1"),
      ROW(UseUserSound, Bool, GEN, "useusersound", "0"),
      ROW(UserSoundFile, Text, GEN, "usersoundfile", ""),
      ROW(SoundMode, SoundMode, GEN, "soundmode", "0"),
      ROW(TaxNumber, Text, GEN, "taxnumber", ""),
      ROW(UStID, Text, GEN, "ustid", ""),
      ROW(ComRegister, Text, GEN, "register", ""),
      ROW(Company, Text, GEN, "company", ""),
      ROW(Name, Text, GEN, "name", ""),
      ROW(Surname, Text, GEN, "surname", ""),
      ROW(Street, Text, GEN, "street", ""),
      ROW(Postalcode, Text, GEN, "postalcode", ""),
      ROW(City, Text, GEN, "city", ""),
      ROW(Mobile, Text, GEN, "mobile", ""),
      ROW(Telephone, Text, GEN, "telephone", ""),
      ROW(Telefax, Text, GEN, "telefax", ""),
      ROW(EMail, Text, GEN, "email", ""),
      ROW(Website, Text, GEN, "website", ""),
      ROW(EnableDuplicateFilter, Bool, GEN, "enableduplicatefilter", "0"),
      // [advanced]
      KTV_PAIR(MaxCars, Int32, ADV, "maxcars", "3000", None, Main),
      KTV_PAIR(MaxCarsParking, Int32, ADV, "maxcarsparking", "200", None, Main),
      KTV_PAIR(MaxThreadsPKW, Int32, ADV, "maxthreadspkw", "30", None, Main),
      KTV_PAIR(MaxThreadsOther, Int32, ADV, "maxthreadsother", "3", None, Main),
      KTV_PAIR(MaxThreadsBG, Int32, ADV, "maxthreadsbg", "8", None, Main),
      KTV_MEMBER(MaxCachedVehicles, Int32, ADV, "maxcachedvehicles", "30", CapAt100, Main),
      ROW(CarViewAge, Int32, ADV, "carviewage", "0"),
      ROW(AutoloadPictures, Bool, ADV, "autoloadpictures", "1"),
      ROW(EnablePriceHistory, Bool, ADV, "enablepricehistory", "1"),
      ROW(AutoUpdatePriceHistory, Bool, ADV, "autoupdatepricehistory", "1"),
      ROW(EnableIPv6, Bool, ADV, "enableipv6", "0"),
      ROW(EnableMetal2API, Bool, ADV, "enablemetal2api", "0"),
      ROW(Metal2Mode, Int32, ADV, "metal2apimode", "0"),
      ROW(EnableTOPOffers, Bool, ADV, "enabletopoffers", "1"),
      ROW(EnableAlphabeticalModelSort, Bool, ADV, "enablealphabeticalmodelsort", "1"),
      // [view]
      ROW(CarsDefaultView, Int32, VIEW, "carsdefaultview", "0"),
      ROW(ParkingDefaultView, Int32, VIEW, "parkingdefaultview", "0"),
      ROW(BrowserIntegration, Int32, VIEW, "browserintegration", "0"),
      ROW(BrowserForceDesktopView, Bool, VIEW, "browserdesktopview", "0"),
      ROW(MailNotifyInterval, Int32, VIEW, "mailnotifyinterval", "3"),
      ROW(MailNotifyReciever, Text, VIEW, "mailnotifyreciever", ""),
      ROW(NotificationType, Int32, VIEW, "notificationtype", "0"),
      KTV_PAIR(UseCachedBrowserView, Bool, VIEW, "usedcachedbrowserview", "1", None, Main),
      // [internet]
      ROW(AutomaticUpdates, Bool, NET, "automaticupdates", "1"),
      KTV_PAIR(UseProxyServer, Bool, NET, "useproxyserver", "0", None, Main),
      ROW(ProxyServer, Text, NET, "proxyserver", ""),
      ROW(ProxyPort, Int32, NET, "proxyport", "0"),
      ROW(UseProxyAuth, Bool, NET, "useproxyauth", "0"),
      ROW(ProxyUsername, Text, NET, "proxyusername", ""),
      KTV_MEMBER(ProxyPassword, Text, NET, "proxypassword", "", Protected, Main),
      // [telecom]
      ROW(UseDefaultCallApp, Bool, TEL, "usedefault", "1"),
      ROW(UsePhoner, Bool, TEL, "usephoner", "0"),
      ROW(UseSkype, Bool, TEL, "useskype", "0"),
      ROW(UseCallTo, Bool, TEL, "usecallto", "0"),
      ROW(UseIndividual, Bool, TEL, "useindividual", "0"),
      ROW(UseKTVRemoteDial, Bool, TEL, "usektvremotedial", "0"),
      ROW(ShowProfileSelection, Bool, TEL, "showprofileselection", "0"),
      ROW(EnableIPSync, Bool, TEL, "ipsync", "1"),
      ROW(IndividualCallAppPath, Text, TEL, "individualcallapppath", ""),
      ROW(UseXLite, Bool, TEL, "xlite", "0"),
      KTV_MEMBER(NumberSel, Int32, TEL, "numbersel", "0", ZeroOrOne, Main),
      ROW(UseLandCode, Bool, TEL, "uselandcode", "0"),
      ROW(UseDUN, Bool, TEL, "usedun", "0"),
      ROW(DUN, Text, TEL, "dun", ""),
      ROW(OpenBrowserOnCall, Bool, TEL, "openbrowser", "0"),
      // [dat]
      ROW(DATTitle, Int32, DAT, "title", "0"),
      ROW(DATName, Text, DAT, "name", ""),
      ROW(DATSurname, Text, DAT, "surname", ""),
      ROW(DATBusiness, Int32, DAT, "business", "0"),
      ROW(DATStreet, Text, DAT, "street", ""),
      ROW(DATHouseNumber, Text, DAT, "housenumber", ""),
      ROW(DATPostalcode, Text, DAT, "postalcode", ""),
      ROW(DATCity, Text, DAT, "city", ""),
      ROW(DATEMail, Text, DAT, "email", ""),
      ROW(DATPrivacyAccepted, Bool, DAT, "privacyaccepted", "0"),
      // [report]
      ROW(UseReportLogo, Bool, REP, "usereportlogo", "0"),
      ROW(ReportLogoFile, Text, REP, "reportlogofile", ""),
      ROW(UseSignLogo, Bool, REP, "usesignlogo", "0"),
      ROW(ReportSignFile, Text, REP, "reportsignfile", ""),
      // [misc]
      ROW(FirstStart, Bool, MISC, "firststart", "1"),
      ROW(MarketplaceInit, Bool, MISC, "marketplaceinit", "1"),
      ROW(LastShutdown, Int64, MISC, "lastshutdown", "0"),
      ROW(LastPriceDefinitionUpdate, Int64, MISC, "lastdefinitionupdate", "0"),
      ROW(LastBackup, Int64, MISC, "lastbackup", "0"),
      KTV_MEMBER(UniqueID, Text, MISC, "uniqueid", "", UniqueID, Main),
      ROW(TOPOffersDistance, Int32, MISC, "topoffersdistance", "100"),
      ROW(TOPOffersType, Int32, MISC, "topofferstype", "0"),
      ROW(TOPOffersPriceType, Int32, MISC, "topofferspricetype", "0"),
      KTV_MEMBER(PLZSelected, Bool, MISC, "plzselected", "0", None, AfterPosition),
      KTV_MEMBER(ShowWizzard, Bool, GEN, "showtipps", "0", None, AfterPosition),
      // [location] and its sister section
      ROW(UserIsInDE, Bool, LOC, "userisinde", "1"),
      KTV_MEMBER(UserZIP, Text, LOC, "userzip", "", PostalcodeDefault, Main),
      ROW(UserSLat, Text, LOC, "userlat", "0"),
      ROW(UserSLon, Text, LOC, "userlon", "0"),
      ROW(EnableAutomaticGeolocation, Bool, LOC2, "enableautogeolocation", "0"),
      KTV_MEMBER(UserLat, Double, nullptr, nullptr, "0", NotStored, Main),
      KTV_MEMBER(UserLon, Double, nullptr, nullptr, "0", NotStored, Main),
      // [telecom], written after the dial profiles
      KTV_MEMBER(UseFrizzix, Bool, TEL, "usefrizzix", "0", None, Last),
      KTV_MEMBER(UseTelephone, Bool, TEL, "usetelephone", "0", None, Last),
      KTV_MEMBER(UseFaceTime, Bool, TEL, "usefacetime", "0", None, Last),
      // [internal]
      KTV_MEMBER(AppNotifyActive, Bool, INT, "appnotifyactive", "0", None, Last),
      KTV_MEMBER(MailNotifyActive, Bool, INT, "mailnotifyactive", "0", None, Last),
      KTV_MEMBER(DirectCallActive, Bool, INT, "directcallactive", "0", None, Last),
      KTV_MEMBER(SoundsActive, Bool, INT, "soundsactive", "1", None, Last),
  };
}

#undef ROW
#undef KTV_PAIR
#undef KTV_MEMBER

// Stores AValue when it lies in AMin..AMax, else AFallback (not the nearer bound).
qint32 Clamped(qint32 AValue, qint32 AMin, qint32 AMax, qint32 AFallback) {
  return (AValue >= AMin && AValue <= AMax) ? AValue : AFallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// TProperties

const std::vector<TSettingDescriptor>& TProperties::Descriptor() {
  static const std::vector<TSettingDescriptor> Table = BuildDescriptor();
  return Table;
}

const TSettingDescriptor* TProperties::FindDescriptor(const QString& AName) {
  for (const auto& D : Descriptor())
    if (AName == QLatin1String(D.Name)) return &D;
  return nullptr;
}

void TProperties::SetMaxCars(qint32 AValue) { fMaxCars = Clamped(AValue, 250, 3000, 1000); }
void TProperties::SetMaxCarsParking(qint32 AValue) { fMaxCarsParking = Clamped(AValue, 100, 500, 200); }
void TProperties::SetMaxThreadsPKW(qint32 AValue) { fMaxThreadsPKW = Clamped(AValue, 1, 10, 10); }
void TProperties::SetMaxThreadsOther(qint32 AValue) { fMaxThreadsOther = Clamped(AValue, 1, 10, 5); }
void TProperties::SetMaxThreadsBG(qint32 AValue) { fMaxThreadsBG = Clamped(AValue, 1, 10, 5); }

void TProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TProperties*>(Source);
  if (S == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (S == this) return;
  for (const auto& D : Descriptor()) D.Set(*this, D.Get(*S));
  for (const auto& Switch : S->UsedMarketplaces) UsedMarketplaces.Add(new TUsedMarketplace(Switch->ID, Switch->Checked));
  for (const auto& Profile : S->KTVRemoteDialProfiles) {
    auto Copy = std::make_unique<TKTVRemoteDialProfile>();
    Copy->Assign(Profile.get());
    KTVRemoteDialProfiles.Add(std::move(Copy));
  }
}

// ---------------------------------------------------------------------------
// TPropertiesHandling

namespace {

const QString SecMarketplaces = QStringLiteral("marketplaces");
const QString SecUserData = QStringLiteral("userdata");
const QString SecTempData = QStringLiteral("tempdata");

// The credential-store entry of a protected row.
QString ProtectedEntry(const TSettingDescriptor& D) {
  if (std::strcmp(D.Key, "proxypassword") == 0) return CredentialProxyPassword;
  return QLatin1String(D.Section) + QLatin1Char('.') + QLatin1String(D.Key);
}

// The text a value of a row is stored as (what the INI file's WriteBool,
// WriteInteger, … would make of it).
QString StoredText(const TSettingDescriptor& D, const QVariant& AValue) {
  switch (D.Kind) {
    case TSettingKind::Bool: return AValue.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TSettingKind::Int32:
    case TSettingKind::SoundMode: return QString::number(AValue.toInt());
    case TSettingKind::Int64: return QString::number(AValue.toLongLong());
    case TSettingKind::Double: return FloatToStr(AValue.toDouble(), GermanFormatSettings);
    case TSettingKind::Text: return AValue.toString();
  }
  return AValue.toString();
}

QString HandedOutId(const QString& ASection, const QString& AKey) {
  return ASection.toLower() + QLatin1Char('/') + AKey.toLower();
}

QString BoolText(bool AValue) {
  return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

// A number in the German form (decimal comma, no group separators); 0 when
// the text is none.
double GermanNumberOrZero(const QString& AText) {
  double Value = 0;
  return TryStrToFloat(AText, Value, GermanFormatSettings) ? Value : 0.0;
}

}  // namespace

TPropertiesHandling::TPropertiesHandling() {
  ReCreateIni();
}

TPropertiesHandling::~TPropertiesHandling() = default;

QString TPropertiesHandling::ConfigFileName() const {
  return fIni ? fIni->FileName() : QString();
}

void TPropertiesHandling::ReCreateIni() {
  const QString Dir = GetKTVDirPath();  // created when missing
  sKTVRemoteDialProfilesConfigFile = Dir + QStringLiteral("ktvremotedial.dat");
  fIni = std::make_unique<TKTVIniFile>(Dir + QStringLiteral("config.ini"));
}

QString TPropertiesHandling::ReadProtected(const QString& AEntry, const QString& ASection, const QString& AKey,
                                           bool ABase64) const {
  if (std::optional<QString> Stored = GetCredentialStore()->Read(AEntry)) return *Stored;
  // A value an earlier version kept in config.ini, until the next write moves it.
  const QString Legacy = fIni->ReadString(ASection, AKey, QString());
  if (Legacy.isEmpty()) return QString();
  return ABase64 ? Base64ToStr(Legacy) : Legacy;
}

bool TPropertiesHandling::WriteProtected(const QString& AEntry, const QString& ASection, const QString& AKey,
                                         const QString& AValue, bool ABase64, const QString& AWhat) {
  const auto Store = GetCredentialStore();
  if (AValue.isEmpty()) {
    // No password in effect: nothing to remove, so a store that cannot be
    // reached is no failure. (A password it holds and could not hand out
    // stays there: the caller never saw it, so never cleared it.)
    const bool InEffect = !ReadProtected(AEntry, ASection, AKey, ABase64).isEmpty();
    // The dealer cleared the password: a plain-text copy goes in any case.
    fIni->DeleteKey(ASection, AKey);
    if (!InEffect || Store->Remove(AEntry)) return true;
    AddError(QStringLiteral("The saved %1 could not be removed: the credential store (keyring) cannot be reached.")
                 .arg(AWhat));
    return false;
  }
  if (!Store->Write(AEntry, AValue)) {
    // Never plain text instead; a copy an earlier version left in config.ini
    // stays until the store holds the password.
    AddError(QStringLiteral("The %1 was not saved: the credential store (keyring) cannot be reached.").arg(AWhat));
    return false;
  }
  fIni->DeleteKey(ASection, AKey);
  return true;
}

void TPropertiesHandling::AddError(const QString& AText) {
  CodeSite.SendError(AText);
  if (!FLastError.isEmpty()) FLastError += QLatin1Char('\n');
  FLastError += AText;
}

bool TPropertiesHandling::PutOnDisk() {
  if (fIni->UpdateFile()) return true;
  AddError(QStringLiteral("The settings could not be saved to %1.").arg(fIni->FileName()));
  return false;
}

void TPropertiesHandling::RememberHandedOut(const QString& ASection, const QString& AKey, const QString& AText) {
  THandedOut& H = FHandedOut[HandedOutId(ASection, AKey)];
  H.Text = AText;
  H.Present = fIni->ValueExists(ASection, AKey);
  H.Stored = fIni->ReadString(ASection, AKey, QString());
}

void TPropertiesHandling::WriteMerged(const QString& ASection, const QString& AKey, const QString& AText,
                                      const TKTVIniFile& AOnDisk) {
  const QString Id = HandedOutId(ASection, AKey);
  const auto It = FHandedOut.constFind(Id);
  // Left as handed out, it is written only to fill in a missing key or to
  // put a value read leniently into its stored form, and only while the file
  // still holds what it held then: another store's newer value stays.
  if (It != FHandedOut.cend() && It->Text == AText && It->Present && It->Stored == AText) return;
  if (OtherStoreWins(ASection, AKey, AText, AOnDisk)) return;
  fIni->WriteString(ASection, AKey, AText);
  THandedOut& H = FHandedOut[Id];
  H.Text = AText;
  H.Present = true;
  H.Stored = fIni->ReadString(ASection, AKey, QString());
}

bool TPropertiesHandling::OtherStoreWins(const QString& ASection, const QString& AKey, const QString& AText,
                                         const TKTVIniFile& AOnDisk) const {
  const auto It = FHandedOut.constFind(HandedOutId(ASection, AKey));
  if (It == FHandedOut.cend() || It->Text != AText) return false;
  const bool OnDiskPresent = AOnDisk.ValueExists(ASection, AKey);
  return OnDiskPresent != It->Present ||
         (OnDiskPresent && AOnDisk.ReadString(ASection, AKey, QString()) != It->Stored);
}

void TPropertiesHandling::WriteOwn(const QString& ASection, const QString& AKey, const QString& AText) {
  fIni->WriteString(ASection, AKey, AText);
  // The caller's snapshot still says what it said; the file now holds this.
  const auto It = FHandedOut.find(HandedOutId(ASection, AKey));
  if (It == FHandedOut.end()) return;
  It->Present = true;
  It->Stored = fIni->ReadString(ASection, AKey, QString());
}

void TPropertiesHandling::ReadRow(TProperties& P, const TSettingDescriptor& D) {
  const QString Section = QLatin1String(D.Section);
  const QString Key = QLatin1String(D.Key);
  switch (D.Rule) {
    case TSettingRule::Protected: D.Set(P, ReadProtected(ProtectedEntry(D), Section, Key, false)); return;
    case TSettingRule::UniqueID: {
      QString Code = fIni->ReadString(Section, Key, QString());
      if (Code.isEmpty()) Code = KTV::Text::GenerateUniqueCode();
      D.Set(P, Code);
      return;
    }
    case TSettingRule::PostalcodeDefault: D.Set(P, fIni->ReadString(Section, Key, P.Postalcode)); return;
    case TSettingRule::NotStored: return;
    default: break;
  }
  switch (D.Kind) {
    case TSettingKind::Bool: D.Set(P, fIni->ReadBool(Section, Key, std::strcmp(D.Default, "0") != 0)); return;
    case TSettingKind::Int32:
    case TSettingKind::SoundMode: {
      qint32 Value = fIni->ReadInteger(Section, Key, qint32(std::atoi(D.Default)));
      if (D.Rule == TSettingRule::CapAt100 && Value > 100) Value = 100;
      if (D.Rule == TSettingRule::ZeroOrOne && (Value < 0 || Value > 1)) Value = 0;
      D.Set(P, Value);
      return;
    }
    case TSettingKind::Int64: D.Set(P, qlonglong(fIni->ReadInt64(Section, Key, std::atoll(D.Default)))); return;
    case TSettingKind::Double:
      D.Set(P, GermanNumberOrZero(fIni->ReadString(Section, Key, QLatin1String(D.Default))));
      return;
    case TSettingKind::Text: D.Set(P, fIni->ReadString(Section, Key, QString::fromUtf8(D.Default))); return;
  }
}

bool TPropertiesHandling::WriteRow(const TProperties& P, const TSettingDescriptor& D, const TKTVIniFile& AOnDisk) {
  const QString Section = QLatin1String(D.Section);
  const QString Key = QLatin1String(D.Key);
  if (D.Rule == TSettingRule::NotStored) return true;
  if (D.Rule == TSettingRule::Protected)
    return WriteProtected(ProtectedEntry(D), Section, Key, D.Get(P).toString(), false, QStringLiteral("proxy password"));
  WriteMerged(Section, Key, StoredText(D, D.Get(P)), AOnDisk);
  return true;
}

void TPropertiesHandling::WriteSwitches(const TProperties& P, const TKTVIniFile& AOnDisk) {
  // A later switch with the same ID overwrites an earlier one.
  for (const auto& Switch : P.UsedMarketplaces)
    WriteMerged(SecMarketplaces, QString::number(Switch->ID), BoolText(Switch->Checked), AOnDisk);
}

void TPropertiesHandling::WorkOutPosition(TProperties& P, bool AIgnoreGeo) {
  bool LookUp = false;
  if (!P.UserIsInDE) LookUp = false;
  else if (P.UserSLat.isEmpty()) LookUp = true;
  else if (P.UserSLat != QLatin1String("0")) LookUp = false;
  else LookUp = !AIgnoreGeo;

  if (!LookUp) {
    P.UserLat = GermanNumberOrZero(P.UserSLat);
    P.UserLon = GermanNumberOrZero(P.UserSLon);
    return;
  }
  P.UserLat = 0;
  P.UserLon = 0;
  try {
    TGeoHandling Geo(QStringLiteral("ReadOnly"));
    double Lat = 0;
    double Lon = 0;
    if (Geo.GetLatLonFromPLZ(P.UserZIP, Lat, Lon)) {
      P.UserLat = Lat;
      P.UserLon = Lon;
    }
  } catch (...) {
    // No geodata (or a damaged file): the position stays 0, 0. Every settings
    // read meets it again.
    CodeSite.SendExceptionThrottled(QStringLiteral("Looking up the dealer's position"));
  }
}

bool TPropertiesHandling::GetProperties(TProperties& P, bool AIgnoreGeo) {
  try {
    const auto& Rows = TProperties::Descriptor();
    const auto Read = [&](const TSettingDescriptor& D) {
      ReadRow(P, D);
      if (D.Section != nullptr && D.Rule != TSettingRule::Protected && D.Rule != TSettingRule::NotStored)
        RememberHandedOut(QLatin1String(D.Section), QLatin1String(D.Key), StoredText(D, D.Get(P)));
    };
    for (const auto& D : Rows)
      if (D.Step == TSettingStep::Main) Read(D);

    P.UsedMarketplaces.Clear();
    for (int Id = 0; Id < UsedMarketplaceCount; ++Id) {
      const QString Key = QString::number(Id);
      const bool Checked = fIni->ReadBool(SecMarketplaces, Key, true);
      P.UsedMarketplaces.Add(new TUsedMarketplace(Id, Checked));
      RememberHandedOut(SecMarketplaces, Key, BoolText(Checked));
    }

    WorkOutPosition(P, AIgnoreGeo);

    for (const auto& D : Rows)
      if (D.Step == TSettingStep::AfterPosition) Read(D);

    if (P.MailNotifyReciever.isEmpty()) P.MailNotifyReciever = P.EMail;
    if (const TSettingDescriptor* D = TProperties::FindDescriptor(QStringLiteral("MailNotifyReciever")))
      RememberHandedOut(QLatin1String(D->Section), QLatin1String(D->Key), P.MailNotifyReciever);

    TKTVRemoteDialProfilesHelper::LoadFromFile(P.KTVRemoteDialProfiles, sKTVRemoteDialProfilesConfigFile);

    for (const auto& D : Rows)
      if (D.Step == TSettingStep::Last) Read(D);
    return true;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Reading the settings"));
    return false;
  }
}

bool TPropertiesHandling::SetProperties(TProperties* Properties) {
  FLastError.clear();
  if (Properties == nullptr) {
    AddError(QStringLiteral("No settings to save."));
    return false;
  }
  try {
    const TProperties& P = *Properties;
    const auto& Rows = TProperties::Descriptor();
    // What other stores may have saved since this one read the file. The
    // save itself re-reads the file under its lock and keeps their keys; this
    // copy only tells which of the caller's unchanged values must not
    // replace theirs.
    const TKTVIniFile OnDisk(fIni->FileName());
    // Start at log-in follows the value this save leaves in config.ini: the
    // caller's, or another store's newer one the caller left alone (a store
    // that saves something else must not undo the dealer's choice).
    const TSettingDescriptor* StartRow = TProperties::FindDescriptor(QStringLiteral("StartWithWindows"));
    const QString StartSection = QLatin1String(StartRow->Section);
    const QString StartKey = QLatin1String(StartRow->Key);
    bool StartAtLogin = P.StartWithWindows;
    if (OtherStoreWins(StartSection, StartKey, BoolText(P.StartWithWindows), OnDisk))
      StartAtLogin = OnDisk.ReadBool(StartSection, StartKey, std::strcmp(StartRow->Default, "0") != 0);
    bool PasswordsKept = true;
    bool SwitchesWritten = false;
    for (const auto& D : Rows) {
      if (D.Step == TSettingStep::Last || D.Section == nullptr) continue;
      // The switches follow [internet], before [telecom].
      if (!SwitchesWritten && std::strcmp(D.Section, "telecom") == 0) {
        WriteSwitches(P, OnDisk);
        SwitchesWritten = true;
      }
      if (!WriteRow(P, D, OnDisk)) PasswordsKept = false;
    }
    if (!SwitchesWritten) WriteSwitches(P, OnDisk);

    // The desktop's autostart entry follows the switch. A failure is
    // reported; every other setting is saved all the same.
    const bool AutorunDone = StartAtLogin ? KTV::Autostart::SetAutorun() : KTV::Autostart::RemoveAutorun();
    if (!AutorunDone)
      AddError((StartAtLogin ? QStringLiteral("Start at log-in was not switched on: %1 could not be written.")
                             : QStringLiteral("Start at log-in was not switched off: %1 could not be removed."))
                   .arg(KTV::Autostart::AutorunFileName()));

    TKTVRemoteDialProfilesHelper::SaveToFile(P.KTVRemoteDialProfiles, sKTVRemoteDialProfilesConfigFile);

    for (const auto& D : Rows)
      if (D.Step == TSettingStep::Last && !WriteRow(P, D, OnDisk)) PasswordsKept = false;

    const bool Written = PutOnDisk();
    return Written && PasswordsKept && AutorunDone;
  } catch (const std::exception& E) {
    AddError(QStringLiteral("The settings could not be saved: ") + QString::fromUtf8(E.what()));
    return false;
  } catch (...) {
    AddError(QStringLiteral("The settings could not be saved."));
    return false;
  }
}

namespace {

// The run's sign-in data (SetRunLogin): written by the main thread, read by
// the settings stores of every thread.
struct TRunLogin {
  std::mutex Lock;
  QString User;
  QString Password;
};

TRunLogin& RunLogin() {
  static TRunLogin Slot;
  return Slot;
}

}  // namespace

void TPropertiesHandling::SetRunLogin(const QString& AUser, const QString& APassword) {
  TRunLogin& Slot = RunLogin();
  std::lock_guard<std::mutex> Guard(Slot.Lock);
  Slot.User = AUser;
  Slot.Password = APassword;
}

void TPropertiesHandling::ClearRunLogin() {
  SetRunLogin(QString(), QString());
}

bool TPropertiesHandling::GetLoginData(TLoginData& Properties) {
  try {
    const QString General = QStringLiteral("general");
    Properties.Username = fIni->ReadString(SecUserData, QStringLiteral("username"), QString());
    bool FromRun = false;
    {
      TRunLogin& Slot = RunLogin();
      std::lock_guard<std::mutex> Guard(Slot.Lock);
      if (!Slot.User.isEmpty() && Slot.User == Properties.Username) {
        Properties.Password = Slot.Password;
        FromRun = true;
      }
    }
    if (!FromRun)
      Properties.Password = ReadProtected(CredentialAccountPassword, SecUserData, QStringLiteral("password"), true);
    Properties.SavePassword = fIni->ReadBool(SecUserData, QStringLiteral("savepassword"), true);
    Properties.DoAutoLogin = fIni->ReadBool(General, QStringLiteral("autologin"), true);
    Properties.LoginTimer = fIni->ReadBool(General, QStringLiteral("logintimer"), true);
    Properties.LoginTimerTime = fIni->ReadInteger(General, QStringLiteral("logintimertime"), 5);
    return true;
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("Error Login Data: ") + QString::fromUtf8(E.what()));
    return false;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Error Login Data"));
    return false;
  }
}

bool TPropertiesHandling::SetLoginData(const TLoginData& Properties) {
  FLastError.clear();
  try {
    WriteOwn(SecUserData, QStringLiteral("username"), Properties.Username);
    WriteOwn(SecUserData, QStringLiteral("savepassword"), BoolText(Properties.SavePassword));
    const bool PasswordKept = WriteProtected(CredentialAccountPassword, SecUserData, QStringLiteral("password"),
                                             Properties.Password, true, QStringLiteral("account password"));
    CodeSite.Send(QStringLiteral("Save Userdata"));
    const bool Written = PutOnDisk();
    ReCreateIni();
    return Written && PasswordKept;
  } catch (const std::exception& E) {
    AddError(QStringLiteral("Login Data Error: ") + QString::fromUtf8(E.what()));
    return false;
  } catch (...) {
    AddError(QStringLiteral("Login Data Error: unknown error"));
    return false;
  }
}

bool TPropertiesHandling::GetProxyData(TProxySettings& Properties) {
  try {
    const QString Net = QStringLiteral("internet");
    Properties.UseProxyServer = fIni->ReadBool(Net, QStringLiteral("useproxyserver"), false);
    Properties.ProxyServer = fIni->ReadString(Net, QStringLiteral("proxyserver"), QString());
    Properties.ProxyPort = fIni->ReadInteger(Net, QStringLiteral("proxyport"), 0);
    Properties.UseProxyAuth = fIni->ReadBool(Net, QStringLiteral("useproxyauth"), false);
    Properties.ProxyUsername = fIni->ReadString(Net, QStringLiteral("proxyusername"), QString());
    Properties.ProxyPassword = ReadProtected(CredentialProxyPassword, Net, QStringLiteral("proxypassword"), false);
    return true;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Reading the proxy settings"));
    return false;
  }
}

bool TPropertiesHandling::GetTempData(TTempData& Data) {
  try {
    Data.TempData = fIni->ReadBool(SecTempData, QStringLiteral("data"), true);
    return true;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Reading the temporary-data switch"));
    return false;
  }
}

bool TPropertiesHandling::SetTempData(const TTempData& Data) {
  FLastError.clear();
  try {
    WriteOwn(SecTempData, QStringLiteral("data"), BoolText(Data.TempData));
    return PutOnDisk();
  } catch (...) {
    AddError(QStringLiteral("The settings could not be saved."));
    return false;
  }
}

bool TPropertiesHandling::SetInitialMarketplace() {
  FLastError.clear();
  try {
    for (int Id = 0; Id <= 7; ++Id) WriteOwn(SecMarketplaces, QString::number(Id), BoolText(true));
    return PutOnDisk();
  } catch (...) {
    AddError(QStringLiteral("The settings could not be saved."));
    return false;
  }
}

bool TPropertiesHandling::BrowserForceDesktopView() {
  TPropertiesHandling Store;
  TProperties Properties;
  Store.GetProperties(Properties, false);
  return Properties.BrowserForceDesktopView;
}

// ---------------------------------------------------------------------------
// TServerDataHandling

TServerDataHandling::TServerDataHandling() : TServerDataHandling(DefaultDataServerHost, RetiredDataServerHost) {}

TServerDataHandling::TServerDataHandling(const QString& ADefaultHost, const QString& ARetiredHost)
    : fIni(std::make_unique<TKTVIniFile>(ServerIniFileName())), FDefaultHost(ADefaultHost), FRetiredHost(ARetiredHost) {}

TServerDataHandling::~TServerDataHandling() {
  if (!FWritten) return;
  try {
    fIni->UpdateFile();
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Saving the server settings"));
  }
}

QString TServerDataHandling::ServerIniFileName() {
  return GetKTVDirPath() + QStringLiteral("server.ini");
}

bool TServerDataHandling::GetServerData(TServerData& ServerData) {
  try {
    const QString Section = QStringLiteral("serverdata");
    ServerData.Server = fIni->ReadString(Section, QStringLiteral("server"), FDefaultHost);
    ServerData.Alternative = fIni->ReadString(Section, QStringLiteral("alternative"), FDefaultHost);
    if (!FRetiredHost.isEmpty()) {
      if (FastPosEx(FRetiredHost, ServerData.Server, 1) > 0) ServerData.Server = FDefaultHost;
      if (FastPosEx(FRetiredHost, ServerData.Alternative, 1) > 0) ServerData.Alternative = FDefaultHost;
    }
    return true;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Reading the data server address"));
    return false;
  }
}

bool TServerDataHandling::SetServerData(const TServerData& ServerData) {
  try {
    const QString Section = QStringLiteral("serverdata");
    fIni->WriteString(Section, QStringLiteral("server"), ServerData.Server);
    fIni->WriteString(Section, QStringLiteral("alternative"), ServerData.Alternative);
    FWritten = true;
    return true;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Storing the data server address"));
    return false;
  }
}

void TServerDataHandling::LoadServiceConfig() {
  const TKTVIniFile Ini(ServerIniFileName());
  QMap<QString, QString> Services;
  QMap<QString, QString> Keys;
  for (const QString& Name : Ini.ReadSection(QStringLiteral("services")))
    Services.insert(Name.toLower(), Ini.ReadString(QStringLiteral("services"), Name, QString()));
  for (const QString& Name : Ini.ReadSection(QStringLiteral("keys")))
    Keys.insert(Name.toLower(), Ini.ReadString(QStringLiteral("keys"), Name, QString()));
  TServiceConfig::Configure(Services, Keys);
}

// ---------------------------------------------------------------------------

TKTVMetal2Status IsMetal2Enabled() {
  // Read before the application object and the single-instance check: only
  // the two plain values of config.ini, never the credential store (a keyring
  // call on the session bus before the application exists), with the same
  // rules as the whole read.
  const TKTVIniFile Ini(IncludeTrailingPathDelimiter(GetDataBaseDir()) + QStringLiteral("zozodadivi/config.ini"));
  TKTVMetal2Status Status;
  Status.IsEnabled = Ini.ReadBool(QLatin1String(ADV), QStringLiteral("enablemetal2api"), false);
  Status.APIMode = Ini.ReadInteger(QLatin1String(ADV), QStringLiteral("metal2apimode"), 0);
  return Status;
}
