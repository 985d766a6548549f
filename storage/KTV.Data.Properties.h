#pragma once

// The settings snapshot (TProperties) and its store over config.ini.
//
// Every part that needs settings makes its own snapshot, has the store fill
// it, reads what it needs and frees it. A snapshot holds no file logic.

#include "core/KTV.Classes.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "storage/KTV.Defines.Properties.h"
#include "core/KTV.Defines.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TKTVIniFile;
class TProperties;

// Value kind of one setting.
enum class TSettingKind : uint8_t { Bool, Int32, Int64, Double, Text, SoundMode };

// Extra rule the settings reader applies to a value.
enum class TSettingRule : uint8_t {
  None,
  CapAt100,           // above 100 becomes 100, no lower bound
  ZeroOrOne,          // outside 0..1 becomes 0
  UniqueID,           // missing or empty: a freshly made code
  PostalcodeDefault,  // default: the value just read for [general] "postalcode"
  Protected,          // kept in the credential store, never in config.ini
  NotStored,          // worked out by the reader, not kept in a file
};

// When the reader takes a value: with the bulk of the settings, after the
// position has been worked out, or at the very end.
enum class TSettingStep : uint8_t { Main, AfterPosition, Last };

// One row of the settings table. The table lists every setting of TProperties
// in the order the store writes them; Assign, the reader and the writer walk it.
struct TSettingDescriptor {
  const char* Name;  // property name
  TSettingKind Kind;
  QVariant (*Get)(const TProperties&);
  void (*Set)(TProperties&, const QVariant&);
  const char* Section;  // config.ini section; nullptr when not in config.ini
  const char* Key;
  const char* Default;  // default in its stored text form
  TSettingRule Rule;
  TSettingStep Step;
};

class TProperties : public TPersistent {
public:
  TProperties() = default;
  TProperties(const TProperties&) = delete;
  TProperties& operator=(const TProperties&) = delete;

  // Copies every setting of another snapshot (UseProxyServer and
  // UseCachedBrowserView through their getters), then appends copies of its
  // switches and dial profiles. Any other source throws EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TProperties"); }

  // Every setting, in write order.
  static const std::vector<TSettingDescriptor>& Descriptor();
  // The row of a property name; nullptr when there is none.
  static const TSettingDescriptor* FindDescriptor(const QString& AName);

  // ---- [general]
  bool StartWithWindows = false;
  bool ShowVehicleCounter = false;
  bool AutoLogin = false;
  bool MinimizeToTray = false;
  bool ShowNotifications = false;
  bool ShowDetailPageOnNotifyClick = false;
  bool DontShowDuringVisible = false;
  bool LoginTimer = false;
  qint32 LoginTimerTime = 0;
  bool DoOptimization = false;
  bool EnableHotKeys = false;
  QString SelectedLanguage;
  bool UseDefaultSound = false;
  bool UseUserSound = false;
  QString UserSoundFile;
  TSoundMode SoundMode = smGeneral;
  QString TaxNumber;
  QString UStID;
  QString ComRegister;
  QString Company;
  QString Name;
  QString Surname;
  QString Street;
  QString Postalcode;
  QString City;
  QString Mobile;
  QString Telephone;
  QString Telefax;
  QString EMail;
  QString Website;
  bool EnableDuplicateFilter = false;
  bool ShowWizzard = false;

  // ---- [advanced]
  qint32 MaxCars() const { return fMaxCars; }
  void SetMaxCars(qint32 AValue);                // 250..3000, else 1000
  qint32 MaxCarsParking() const { return fMaxCarsParking; }
  void SetMaxCarsParking(qint32 AValue);         // 100..500, else 200
  qint32 MaxThreadsPKW() const { return fMaxThreadsPKW; }
  void SetMaxThreadsPKW(qint32 AValue);          // 1..10, else 10
  qint32 MaxThreadsOther() const { return fMaxThreadsOther; }
  void SetMaxThreadsOther(qint32 AValue);        // 1..10, else 5
  qint32 MaxThreadsBG() const { return fMaxThreadsBG; }
  void SetMaxThreadsBG(qint32 AValue);           // 1..10, else 5
  qint32 MaxCachedVehicles = 0;
  qint32 CarViewAge = 0;
  bool AutoloadPictures = false;
  bool EnablePriceHistory = false;
  bool AutoUpdatePriceHistory = false;
  bool EnableIPv6 = false;
  bool EnableMetal2API = false;
  qint32 Metal2Mode = 0;
  bool EnableTOPOffers = false;
  bool EnableAlphabeticalModelSort = false;

  // ---- [view]
  qint32 CarsDefaultView = 0;
  qint32 ParkingDefaultView = 0;
  qint32 BrowserIntegration = 0;
  bool BrowserForceDesktopView = false;
  qint32 MailNotifyInterval = 0;
  QString MailNotifyReciever;
  qint32 NotificationType = 0;
  bool UseCachedBrowserView() const { return fUseCachedBrowserView; }
  void SetUseCachedBrowserView(bool AValue) { fUseCachedBrowserView = AValue; }

  // ---- [internet]
  bool AutomaticUpdates = false;
  // Always false, whatever was stored: the program applies no proxy of its own.
  bool UseProxyServer() const { return false; }
  void SetUseProxyServer(bool AValue) { fUseProxyServer = AValue; }
  QString ProxyServer;
  qint32 ProxyPort = 0;
  bool UseProxyAuth = false;
  QString ProxyUsername;
  QString ProxyPassword;

  // ---- [marketplaces]
  TUsedMarketplaces UsedMarketplaces;

  // ---- [telecom]
  bool UseDefaultCallApp = false;
  bool UseSkype = false;
  bool UseTelephone = false;
  bool UseFaceTime = false;
  bool UseFrizzix = false;
  bool UseCallTo = false;
  bool UsePhoner = false;
  bool UseXLite = false;
  bool UseIndividual = false;
  QString IndividualCallAppPath;
  bool UseKTVRemoteDial = false;
  bool ShowProfileSelection = false;
  bool EnableIPSync = false;
  qint32 NumberSel = 0;
  bool UseLandCode = false;
  bool UseDUN = false;
  QString DUN;
  bool OpenBrowserOnCall = false;
  TKTVRemoteDialProfiles KTVRemoteDialProfiles;

  // ---- [dat]
  qint32 DATTitle = 0;
  QString DATName;
  QString DATSurname;
  qint32 DATBusiness = 0;
  QString DATStreet;
  QString DATHouseNumber;
  QString DATPostalcode;
  QString DATCity;
  QString DATEMail;
  bool DATPrivacyAccepted = false;

  // ---- [report]
  bool UseReportLogo = false;
  QString ReportLogoFile;
  bool UseSignLogo = false;
  QString ReportSignFile;

  // ---- [misc]
  bool FirstStart = false;
  bool MarketplaceInit = false;
  qint64 LastShutdown = 0;
  qint64 LastPriceDefinitionUpdate = 0;
  qint64 LastBackup = 0;  // seconds since 1970-01-01
  QString UniqueID;
  qint32 TOPOffersDistance = 0;
  qint32 TOPOffersType = 0;
  qint32 TOPOffersPriceType = 0;
  bool PLZSelected = false;

  // ---- [location] and "locaiton"
  bool UserIsInDE = false;
  QString UserZIP;
  QString UserSLat;  // as entered or found, German number form
  QString UserSLon;
  bool EnableAutomaticGeolocation = false;
  double UserLat = 0;  // worked out by the reader, not stored
  double UserLon = 0;

  // ---- [internal]
  bool AppNotifyActive = false;
  bool MailNotifyActive = false;
  bool DirectCallActive = false;
  bool SoundsActive = false;

private:
  qint32 fMaxCars = 0;
  qint32 fMaxCarsParking = 0;
  qint32 fMaxThreadsPKW = 0;
  qint32 fMaxThreadsOther = 0;
  qint32 fMaxThreadsBG = 0;
  bool fUseCachedBrowserView = false;
  bool fUseProxyServer = false;
};

// ---------------------------------------------------------------------------
// The settings store over config.ini (in GetKTVDirPath()) and the dial-profile
// file beside it. Each instance holds config.ini in memory from its creation
// (or ReCreateIni) and puts its own changes on disk with the operations that
// say so; a save merges them into the file as it is on disk then, so two
// stores that write one after the other lose nothing. SetProperties writes a
// setting only when the snapshot changed it against what this store handed
// out (GetProperties), or when it has to be filled in or put into its stored
// form; a setting the caller left alone keeps whatever another store saved
// meanwhile, and of two stores that change one setting the later one wins.
// Passwords go to the credential store only (GetCredentialStore()); a
// password an earlier version kept in config.ini stays there untouched until
// the credential store holds it. One instance per thread.
class TPropertiesHandling {
public:
  TPropertiesHandling();
  ~TPropertiesHandling();  // never writes
  TPropertiesHandling(const TPropertiesHandling&) = delete;
  TPropertiesHandling& operator=(const TPropertiesHandling&) = delete;

  // Drops the in-memory copy (and unsaved changes) and reads config.ini again.
  void ReCreateIni();

  // Fills the snapshot from the in-memory copy and loads the dial profiles.
  // The switches are replaced, not appended. With AIgnoreGeo a stored
  // latitude of "0" is taken as it is instead of being looked up by postal
  // code. False when reading failed (the snapshot keeps what was read).
  bool GetProperties(TProperties& Properties, bool AIgnoreGeo = false);
  // Writes the snapshot, switches the desktop's start at log-in on or off as
  // the saved StartWithWindows says (KTV::Autostart::SetAutorun, RemoveAutorun),
  // saves the dial profiles and puts config.ini on disk. False for a missing
  // object or a failure, among them a proxy password the credential store
  // could not take or an autostart entry that could not be written or
  // removed (everything else is saved all the same; LastError says what
  // failed).
  bool SetProperties(TProperties* Properties);
  bool SetProperties(TProperties& Properties) { return SetProperties(&Properties); }

  // The stored sign-in data; the password is the run's (SetRunLogin) while
  // the stored user name equals the run's user, else the stored one.
  bool GetLoginData(TLoginData& Properties);
  // Stores user name and save-password switch, the password in the
  // credential store (an empty one removes the entry), puts config.ini on
  // disk and reloads it. A password the credential store cannot take is not
  // kept anywhere: the answer is false, LastError says why, and a password an
  // earlier version kept in config.ini stays where it is.
  bool SetLoginData(const TLoginData& Properties);
  // The sign-in data of this run, kept in memory only and never written:
  // the sign-in form hands them over when the dealer confirms, so that the
  // readers of the password (data-server requests, the parallel search) have
  // it for the run also when the dealer chose not to store it. Process-wide,
  // any thread. ClearRunLogin forgets them.
  static void SetRunLogin(const QString& AUser, const QString& APassword);
  static void ClearRunLogin();
  // The six proxy fields as stored ("useproxyserver" too).
  bool GetProxyData(TProxySettings& Properties);
  bool GetTempData(TTempData& Data);
  bool SetTempData(const TTempData& Data);
  // Marketplace switches 0..7 on, written to disk.
  bool SetInitialMarketplace();

  // Reads all settings through its own store and snapshot (position included).
  static bool BrowserForceDesktopView();

  // Why the last SetProperties, SetLoginData, SetTempData or
  // SetInitialMarketplace answered false, in words a settings dialog can
  // show (one line per failure); "" after a call that succeeded. Never holds
  // a password.
  const QString& LastError() const { return FLastError; }

  QString ConfigFileName() const;
  const QString& KTVRemoteDialProfilesConfigFile() const { return sKTVRemoteDialProfilesConfigFile; }

private:
  void ReadRow(TProperties& P, const TSettingDescriptor& D);
  // False when a password row could not be kept (see WriteProtected).
  bool WriteRow(const TProperties& P, const TSettingDescriptor& D, const TKTVIniFile& AOnDisk);
  void WriteSwitches(const TProperties& P, const TKTVIniFile& AOnDisk);
  QString ReadProtected(const QString& AEntry, const QString& ASection, const QString& AKey, bool ABase64) const;
  // False (and a line in LastError) when the credential store did not take
  // the change; the legacy config.ini key is then left as it is.
  bool WriteProtected(const QString& AEntry, const QString& ASection, const QString& AKey, const QString& AValue,
                      bool ABase64, const QString& AWhat);
  // Writes a setting of the snapshot unless the caller left it as handed out
  // and another store saved it since (AOnDisk: the file as it is now).
  void WriteMerged(const QString& ASection, const QString& AKey, const QString& AText, const TKTVIniFile& AOnDisk);
  // True when the caller left the setting as handed out (AText) and another
  // store saved it since: the file keeps that store's value.
  bool OtherStoreWins(const QString& ASection, const QString& AKey, const QString& AText,
                      const TKTVIniFile& AOnDisk) const;
  // A write of this store outside SetProperties.
  void WriteOwn(const QString& ASection, const QString& AKey, const QString& AText);
  void RememberHandedOut(const QString& ASection, const QString& AKey, const QString& AText);
  bool PutOnDisk();
  void AddError(const QString& AText);
  static void WorkOutPosition(TProperties& P, bool AIgnoreGeo);

  // Per setting ("section/key", lower case): the stored form of the value
  // GetProperties handed out, and the text the file held for it then (or
  // nothing when the key was missing). Kept across ReCreateIni: it describes
  // what the caller's snapshot was made from.
  struct THandedOut {
    QString Text;
    bool Present = false;
    QString Stored;
  };
  QHash<QString, THandedOut> FHandedOut;

  std::unique_ptr<TKTVIniFile> fIni;
  QString sKTVRemoteDialProfilesConfigFile;
  QString FLastError;
};

// ---------------------------------------------------------------------------
// The store over server.ini: the data-server hosts ([serverdata]) and, at
// program start, the service addresses and keys ([services], [keys]).

// Deployment settings of the data server, kept here and nowhere else: the host
// used when server.ini names none, and the text of a retired host whose
// stored addresses are replaced by the default (empty: nothing is replaced).
inline const QString DefaultDataServerHost = QStringLiteral("data.varnok.invalid");
inline const QString RetiredDataServerHost = QString();

class TServerDataHandling {
public:
  TServerDataHandling();
  // With other deployment values (tests).
  TServerDataHandling(const QString& ADefaultHost, const QString& ARetiredHost);
  // Puts server.ini on disk when SetServerData ran.
  ~TServerDataHandling();
  TServerDataHandling(const TServerDataHandling&) = delete;
  TServerDataHandling& operator=(const TServerDataHandling&) = delete;

  bool GetServerData(TServerData& ServerData);
  // Into the in-memory copy; the file follows when the store is freed.
  bool SetServerData(const TServerData& ServerData);

  // Reads [services] and [keys] of server.ini into TServiceConfig. Called once
  // at program start.
  static void LoadServiceConfig();

  static QString ServerIniFileName();

private:
  std::unique_ptr<TKTVIniFile> fIni;
  QString FDefaultHost;
  QString FRetiredHost;
  bool FWritten = false;
};

// The graphics switches, read before any window exists (no geodata look-up).
TKTVMetal2Status IsMetal2Enabled();
