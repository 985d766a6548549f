/*
 * Checks how settings, sign-in data and dial profiles travel between memory and the files
 * config.ini, ktvremotedial.dat and geo.db in a temporary home folder, with passwords going to a
 * fake credential store. A typical test seeds config.ini as raw text, reads or saves through one
 * or more TPropertiesHandling objects, and then looks at the result from outside, either through a
 * freshly opened ini file or through another store. The fixture has to redirect the resources
 * folder and install the fake before a test creates its first store. Much of the expected
 * behaviour sits in tables whose rows are run one after the other against the same files, so each
 * row rewrites config.ini before it reads.
 */
#include "FakeCredentialStore.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Helper.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

namespace {

// Own HOME/XDG folders, the fake credential store and a resources folder with
// a small geo.db (12345 -> 50.1, 8.6).
class SettingsStore : public TTempHomeTest {
protected:
  // The base class sets up first because the resources folder is placed under HomePath. TearDown
  // undoes these steps in reverse order.
  void SetUp() override {
    TTempHomeTest::SetUp();
    // qgetenv returns an empty array both for an unset and for an empty variable, so the flag is
    // kept apart from the value. Without it TearDown could leave an empty variable behind where
    // there was none.
    FHadResources = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FResources = qgetenv("VARNOK_RESOURCES");
    const QString Dir = HomePath(QStringLiteral("resources"));
    QDir().mkpath(Dir);
    qputenv("VARNOK_RESOURCES", QFile::encodeName(Dir));
    {
      // The inner block destroys DB before the test body runs, so the fixture keeps no database
      // object on geo.db while tests delete and rebuild that file.
      TLiteDB DB(GeoFile(), QStringLiteral("CreateUTF16"));
      DB.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)"));
      // This is the single row in the table. Any other postal code, such as 99999, is therefore a
      // look-up without a result.
      DB.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {QStringLiteral("12345"), 50.1, 8.6});
    }
    FCredentials = std::make_unique<TFakeCredentialStoreScope>();
  }
  // The fake credential store goes first and the base class last, so the environment variable is
  // put back while the base fixture is still set up.
  void TearDown() override {
    FCredentials.reset();
    if (FHadResources) qputenv("VARNOK_RESOURCES", FResources);
    else qunsetenv("VARNOK_RESOURCES");
    TTempHomeTest::TearDown();
  }

  QString GeoFile() const { return HomePath(QStringLiteral("resources/geo.db")); }
  static QString ConfigFile() { return GetKTVDirPath() + QStringLiteral("config.ini"); }
  static QString DialFile() { return GetKTVDirPath() + QStringLiteral("ktvremotedial.dat"); }
  // Valid only between SetUp and TearDown, since FCredentials is null outside of them.
  TFakeCredentialStore& Credentials() { return FCredentials->Store(); }
  static void WriteConfig(const QByteArray& AText) { WriteTestFile(ConfigFile(), AText); }
  static QByteArray Config() { return ReadTestFile(ConfigFile()); }
  static QString Value(const QString& ASection, const QString& AKey) {
    return TKTVIniFile(ConfigFile()).ReadString(ASection, AKey, QStringLiteral("<none>"));
  }

private:
  bool FHadResources = false;
  QByteArray FResources;
  // Held by pointer so that the fake starts at a chosen point in SetUp and ends at a chosen point
  // in TearDown, not with the construction and destruction of the fixture.
  std::unique_ptr<TFakeCredentialStoreScope> FCredentials;
};

// With no config.ini present every value must come from the defaults. The golden text further down
// spells out the same defaults in their stored form, so a changed default has to be changed in
// both places.
TEST_F(SettingsStore, NoConfigGivesTheDefaults) {
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P));
  EXPECT_EQ(P.MaxThreadsPKW(), 10);
  EXPECT_EQ(P.MaxCars(), 3000);
  EXPECT_EQ(P.MaxCarsParking(), 200);
  EXPECT_EQ(P.MaxThreadsOther(), 3);
  EXPECT_EQ(P.MaxThreadsBG(), 8);
  EXPECT_EQ(P.MaxCachedVehicles, 30);
  ASSERT_EQ(P.UsedMarketplaces.Count(), 14);
  for (int I = 0; I < 14; ++I) {
    EXPECT_EQ(P.UsedMarketplaces[I]->ID, I);
    EXPECT_TRUE(P.UsedMarketplaces[I]->Checked);
  }
  EXPECT_EQ(P.MailNotifyReciever, QString());
  // Only the length can be checked, because the code is drawn afresh when none is stored.
  EXPECT_EQ(P.UniqueID.size(), 8);
  EXPECT_EQ(P.UserZIP, QString());
  EXPECT_EQ(P.UserSLat, QStringLiteral("0"));
  EXPECT_EQ(P.UserLat, 0.0);
  EXPECT_EQ(P.UserLon, 0.0);
  EXPECT_EQ(P.SelectedLanguage, QStringLiteral("Deutsch"));
  EXPECT_EQ(P.LoginTimerTime, 5);
  EXPECT_EQ(P.MailNotifyInterval, 3);
  EXPECT_EQ(P.TOPOffersDistance, 100);
  EXPECT_TRUE(P.UseCachedBrowserView());
  EXPECT_TRUE(P.EnableIPSync);
  EXPECT_TRUE(P.UserIsInDE);
  EXPECT_TRUE(P.FirstStart);
  EXPECT_TRUE(P.SoundsActive);
  EXPECT_FALSE(P.AppNotifyActive);
  EXPECT_FALSE(P.ShowWizzard);
  EXPECT_EQ(P.KTVRemoteDialProfiles.Count(), 0);
  // Reading writes nothing.
  EXPECT_FALSE(QFile::exists(ConfigFile()));
}

// The postal code in [location] wins over the one in [general]: with 11111 and 12345 the position
// of 12345 is used. The last row shows that there is no second try: userzip 99999 is not in
// geo.db, so the position is 0, 0 although the [general] code 12345 would have been found. Empty
// userlat and userlon count as not stored.
TEST_F(SettingsStore, PostalCodeGivesThePosition) {
  const struct {
    const char* Config;
    const char* ZIP;
    double Lat;
    double Lon;
  } Cases[] = {
      {"[general]\npostalcode=12345\n", "12345", 50.1, 8.6},
      {"[general]\npostalcode=12345\n[location]\nuserlat=\nuserlon=\n", "12345", 50.1, 8.6},
      {"[general]\npostalcode=11111\n[location]\nuserzip=12345\n", "12345", 50.1, 8.6},
      {"[general]\npostalcode=12345\n[location]\nuserzip=99999\n", "99999", 0, 0},
  };
  for (const auto& C : Cases) {
    WriteConfig(C.Config);
    TPropertiesHandling Store;
    TProperties P;
    ASSERT_TRUE(Store.GetProperties(P)) << C.Config;
    EXPECT_EQ(P.UserZIP, QLatin1String(C.ZIP)) << C.Config;
    EXPECT_DOUBLE_EQ(P.UserLat, C.Lat) << C.Config;
    EXPECT_DOUBLE_EQ(P.UserLon, C.Lon) << C.Config;
  }
}

TEST_F(SettingsStore, ReadingRules) {
  // Each row stores one raw value and names the property that must come out of it. A value out of
  // range is not treated alike everywhere: maxcars 100 is raised to 1000 but "abc" gives the
  // default 3000, maxthreadsother 0 gives 5 and not its default 3, and maxcarsparking 501 falls
  // back to 200. For maxcachedvehicles 500 is capped to 100 while -5 passes unchanged. The switch
  // enableautogeolocation is read from the section spelled "locaiton"; under "location" it has no
  // effect.
  const struct {
    const char* Section;
    const char* Key;
    const char* Stored;
    const char* Property;
    // The rows cast enum and 64-bit values so that the QVariant holds an int or a qlonglong.
    // 4102444800 is above 2147483647, the largest signed 32-bit number, so a reader that narrows
    // the value would fail here.
    QVariant Expected;
  } Cases[] = {
      {"advanced", "maxcars", "100", "MaxCars", 1000},
      {"advanced", "maxcars", "abc", "MaxCars", 3000},
      {"advanced", "maxcars", "2500", "MaxCars", 2500},
      {"advanced", "maxthreadspkw", "5", "MaxThreadsPKW", 5},
      {"advanced", "maxthreadsother", "0", "MaxThreadsOther", 5},
      {"advanced", "maxthreadsbg", "11", "MaxThreadsBG", 5},
      {"advanced", "maxcarsparking", "501", "MaxCarsParking", 200},
      {"advanced", "maxcachedvehicles", "500", "MaxCachedVehicles", 100},
      {"advanced", "maxcachedvehicles", "101", "MaxCachedVehicles", 100},
      {"advanced", "maxcachedvehicles", "-5", "MaxCachedVehicles", -5},
      {"telecom", "numbersel", "2", "NumberSel", 0},
      {"telecom", "numbersel", "-1", "NumberSel", 0},
      {"telecom", "numbersel", "1", "NumberSel", 1},
      {"misc", "lastbackup", "4102444800", "LastBackup", qlonglong(4102444800LL)},
      {"misc", "lastshutdown", "-1", "LastShutdown", qlonglong(-1)},
      {"misc", "lastdefinitionupdate", "x", "LastPriceDefinitionUpdate", qlonglong(0)},
      {"general", "soundmode", "2", "SoundMode", int(smOnlyParking)},
      {"general", "showtipps", "1", "ShowWizzard", true},
      {"view", "usedcachedbrowserview", "0", "UseCachedBrowserView", false},
      {"view", "browserdesktopview", "7", "BrowserForceDesktopView", true},
      {"locaiton", "enableautogeolocation", "1", "EnableAutomaticGeolocation", true},
      {"location", "enableautogeolocation", "1", "EnableAutomaticGeolocation", false},
      {"general", "register", "HRB 1", "ComRegister", QStringLiteral("HRB 1")},
      {"internal", "soundsactive", "0", "SoundsActive", false},
      {"telecom", "usefacetime", "1", "UseFaceTime", true},
  };
  for (const auto& C : Cases) {
    // The file is replaced as a whole, so the key of the previous row is gone and all other
    // settings are at their defaults.
    WriteConfig(QByteArray("[") + C.Section + "]\n" + C.Key + "=" + C.Stored + "\n");
    TPropertiesHandling Store;
    TProperties P;
    ASSERT_TRUE(Store.GetProperties(P, true));
    // The property is reached by name through the descriptor table, so a renamed property shows up
    // as a null descriptor here. The assertion must stay ahead of the call through D.
    const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(C.Property));
    ASSERT_NE(D, nullptr) << C.Property;
    EXPECT_EQ(D->Get(P), C.Expected) << C.Section << "/" << C.Key << "=" << C.Stored;
  }
}

// The two readers differ on purpose in what they answer for the same file: GetProperties leaves
// the switch off although 1 is stored, while GetProxyData hands out the stored switch, server and
// port.
TEST_F(SettingsStore, StoredProxySwitchIsReportedButNeverUsed) {
  WriteConfig("[internet]\nuseproxyserver=1\nproxyserver=proxy.example\nproxyport=3128\n");
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  EXPECT_FALSE(P.UseProxyServer());
  TProxySettings Proxy;
  ASSERT_TRUE(Store.GetProxyData(Proxy));
  EXPECT_TRUE(Proxy.UseProxyServer);
  EXPECT_EQ(Proxy.ProxyServer, QStringLiteral("proxy.example"));
  EXPECT_EQ(Proxy.ProxyPort, 3128);
  // The save writes the switch as P holds it, so merely reading and saving turns the stored 1 into
  // 0.
  ASSERT_TRUE(Store.SetProperties(P));
  EXPECT_EQ(Value(QStringLiteral("internet"), QStringLiteral("useproxyserver")), QStringLiteral("0"));
}

// An empty stored code is treated like a missing one: each read makes up a new code of eight
// characters, and it becomes lasting only through SetProperties.
TEST_F(SettingsStore, EmptyUniqueIdDrawsAFreshCodeUntilSaved) {
  WriteConfig("[misc]\nuniqueid=\n");
  QSet<QString> Codes;
  for (int I = 0; I < 3; ++I) {
    TPropertiesHandling Store;
    TProperties P;
    ASSERT_TRUE(Store.GetProperties(P, true));
    EXPECT_EQ(P.UniqueID.size(), 8);
    Codes.insert(P.UniqueID);
  }
  // Three draws should give three codes. Asking for two tolerates a chance repeat and still fails
  // if the code is constant.
  EXPECT_GE(Codes.size(), 2);
  // The key is still there and still empty, so the three reads did not write their codes back.
  EXPECT_EQ(Value(QStringLiteral("misc"), QStringLiteral("uniqueid")), QString());

  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  ASSERT_TRUE(Store.SetProperties(P));
  // After the save, new stores must find the same code instead of drawing one.
  for (int I = 0; I < 2; ++I) {
    TPropertiesHandling Again;
    TProperties Q;
    ASSERT_TRUE(Again.GetProperties(Q, true));
    EXPECT_EQ(Q.UniqueID, P.UniqueID);
  }
}

TEST_F(SettingsStore, PositionCases) {
  // Positions are stored with a decimal comma, and each coordinate is parsed on its own: "52.52"
  // gives 0 while "13,40" beside it gives 13.4, and "1.052,5" is refused because of the group
  // separator. In Germany a stored 0 leads to a look-up by postal code, which IgnoreGeo
  // suppresses; an empty value is looked up even then. Abroad a 0 stays 0, as the third row shows
  // with a postal code that geo.db does know.
  const struct {
    const char* Name;
    const char* Location;
    bool IgnoreGeo;
    bool RemoveGeo;
    double Lat;
    double Lon;
  } Cases[] = {
      {"abroad, decimal commas", "userisinde=0\nuserlat=52,52\nuserlon=13,40\n", false, false, 52.52, 13.4},
      {"abroad, decimal point", "userisinde=0\nuserlat=52.52\nuserlon=13,40\n", false, false, 0, 13.4},
      {"abroad, group separator", "userisinde=0\nuserlat=1.052,5\nuserlon=x\n", false, false, 0, 0},
      {"in Germany, stored position", "userisinde=1\nuserlat=48,1\nuserlon=11,5\n", false, false, 48.1, 11.5},
      {"in Germany, 0 looked up", "userisinde=1\nuserlat=0\nuserlon=0\n", false, false, 50.1, 8.6},
      {"in Germany, 0 ignored", "userisinde=1\nuserlat=0\nuserlon=0\n", true, false, 0, 0},
      {"in Germany, 0 ignored, no geodata", "userisinde=1\nuserlat=0\nuserlon=0\n", true, true, 0, 0},
      {"in Germany, empty looked up", "userisinde=1\nuserlat=\nuserlon=\n", true, false, 50.1, 8.6},
      {"no geodata", "userisinde=1\nuserlat=0\n", false, true, 0, 0},
  };
  for (const auto& C : Cases) {
    // The file must be gone before the store reads, so that the look-up meets a missing database.
    if (C.RemoveGeo) {
      ASSERT_TRUE(QFile::remove(GeoFile()));
    }
    WriteConfig(QByteArray("[general]\npostalcode=12345\n[location]\n") + C.Location);
    TPropertiesHandling Store;
    TProperties P;
    // A missing geo.db is no failure: the read answers true and the position is 0, 0.
    EXPECT_TRUE(Store.GetProperties(P, C.IgnoreGeo)) << C.Name;
    EXPECT_DOUBLE_EQ(P.UserLat, C.Lat) << C.Name;
    EXPECT_DOUBLE_EQ(P.UserLon, C.Lon) << C.Name;
    // What follows the position was read too.
    EXPECT_EQ(P.SoundsActive, true) << C.Name;
    if (C.RemoveGeo) {
      EXPECT_FALSE(QFile::exists(GeoFile())) << "the look-up must not create geo.db";
      // The database is rebuilt for the rows that follow, since "empty looked up" comes right
      // after a row that removed it. The existence check has to come first, because this line
      // creates the file itself.
      TLiteDB DB(GeoFile(), QStringLiteral("CreateUTF16"));
      DB.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)"));
      DB.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {QStringLiteral("12345"), 50.1, 8.6});
    }
  }
}

// Switches are stored under their ID, not under their place in the list. The list here has ID 3
// twice, and the later entry wins, so 3=1 is written. ID 5 is not in the list, so its stored 0 is
// left alone.
TEST_F(SettingsStore, SwitchesWriteByIdAndReadAsFourteen) {
  WriteConfig("[marketplaces]\n5=0\n");
  TPropertiesHandling Store;
  TProperties P;
  P.UsedMarketplaces.Add(new TUsedMarketplace(3, false));
  P.UsedMarketplaces.Add(new TUsedMarketplace(3, true));
  P.UsedMarketplaces.Add(new TUsedMarketplace(9, false));
  ASSERT_TRUE(Store.SetProperties(P));
  EXPECT_EQ(Value(QStringLiteral("marketplaces"), QStringLiteral("3")), QStringLiteral("1"));
  EXPECT_EQ(Value(QStringLiteral("marketplaces"), QStringLiteral("9")), QStringLiteral("0"));
  EXPECT_EQ(Value(QStringLiteral("marketplaces"), QStringLiteral("5")), QStringLiteral("0"));

  TPropertiesHandling Reader;
  TProperties Q;
  ASSERT_TRUE(Reader.GetProperties(Q, true));
  // The second read into the same object must replace the list and not append to it; otherwise the
  // count would be 28 and not 14.
  ASSERT_TRUE(Reader.GetProperties(Q, true));
  ASSERT_EQ(Q.UsedMarketplaces.Count(), 14);
  for (int I = 0; I < 14; ++I) {
    EXPECT_EQ(Q.UsedMarketplaces[I]->ID, I);
    // 5 is off from the original file and 9 from the save. The IDs that have no key at all read as
    // checked.
    EXPECT_EQ(Q.UsedMarketplaces[I]->Checked, I != 5 && I != 9) << I;
  }
}

// The e-mail address stands in for the mail receiver only while no receiver is stored.
TEST_F(SettingsStore, MailReceiverFallsBackToTheEmailAddress) {
  WriteConfig("[general]\nemail=haendler@example.de\n");
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  EXPECT_EQ(P.MailNotifyReciever, QStringLiteral("haendler@example.de"));
  ASSERT_TRUE(Store.SetProperties(P));
  EXPECT_EQ(Value(QStringLiteral("view"), QStringLiteral("mailnotifyreciever")), QStringLiteral("haendler@example.de"));

  WriteConfig("[general]\nemail=haendler@example.de\n[view]\nmailnotifyreciever=team@example.de\n");
  TPropertiesHandling Again;
  TProperties Q;
  ASSERT_TRUE(Again.GetProperties(Q, true));
  EXPECT_EQ(Q.MailNotifyReciever, QStringLiteral("team@example.de"));
}

// The full text of a config.ini saved from defaults, compared character by character, so the order
// of sections and keys and the blank lines between sections are part of the format. A new stored
// setting needs its line here. The section "[locaiton]" is spelled this way in the files and is
// separate from "[location]"; correcting it here would no longer match what is read and written.
// No password key may appear.
const char* const GoldenConfig =
    "[general]\n"
    "startwithwindows=1\nshowvehiclecounter=1\nautologin=1\nminimizetotray=0\nshownotifications=1\n"
    "showdetailpageonnotifyclick=0\ndontshowduringvisible=1\nlogintimer=1\nlogintimertime=5\n"
    "dooptimization=0\nenablehotkeys=1\nlanguage=Deutsch\nusedefaultsound=1\nuseusersound=0\n"
    "usersoundfile=\nsoundmode=0\ntaxnumber=\nustid=\nregister=\ncompany=\nname=\nsurname=\nstreet=\n"
    "postalcode=\ncity=\nmobile=\ntelephone=\ntelefax=\nemail=\nwebsite=\nenableduplicatefilter=0\n"
    "showtipps=0\n"
    "\n[advanced]\n"
    "maxcars=3000\nmaxcarsparking=200\nmaxthreadspkw=10\nmaxthreadsother=3\nmaxthreadsbg=8\n"
    "maxcachedvehicles=30\ncarviewage=0\nautoloadpictures=1\nenablepricehistory=1\nautoupdatepricehistory=1\n"
    "enableipv6=0\nenablemetal2api=0\nmetal2apimode=0\nenabletopoffers=1\nenablealphabeticalmodelsort=1\n"
    "\n[view]\n"
    "carsdefaultview=0\nparkingdefaultview=0\nbrowserintegration=0\nbrowserdesktopview=0\n"
    "mailnotifyinterval=3\nmailnotifyreciever=\nnotificationtype=0\nusedcachedbrowserview=1\n"
    "\n[internet]\n"
    "automaticupdates=1\nuseproxyserver=0\nproxyserver=\nproxyport=0\nuseproxyauth=0\nproxyusername=\n"
    "\n[marketplaces]\n"
    "0=1\n1=1\n2=1\n3=1\n4=1\n5=1\n6=1\n7=1\n8=1\n9=1\n10=1\n11=1\n12=1\n13=1\n"
    "\n[telecom]\n"
    "usedefault=1\nusephoner=0\nuseskype=0\nusecallto=0\nuseindividual=0\nusektvremotedial=0\n"
    "showprofileselection=0\nipsync=1\nindividualcallapppath=\nxlite=0\nnumbersel=0\nuselandcode=0\n"
    "usedun=0\ndun=\nopenbrowser=0\nusefrizzix=0\nusetelephone=0\nusefacetime=0\n"
    "\n[dat]\n"
    "title=0\nname=\nsurname=\nbusiness=0\nstreet=\nhousenumber=\npostalcode=\ncity=\nemail=\n"
    "privacyaccepted=0\n"
    "\n[report]\n"
    "usereportlogo=0\nreportlogofile=\nusesignlogo=0\nreportsignfile=\n"
    "\n[misc]\n"
    "firststart=1\nmarketplaceinit=1\nlastshutdown=0\nlastdefinitionupdate=0\nlastbackup=0\n"
    "uniqueid=########\ntopoffersdistance=100\ntopofferstype=0\ntopofferspricetype=0\nplzselected=0\n"
    "\n[location]\n"
    "userisinde=1\nuserzip=\nuserlat=0\nuserlon=0\n"
    "\n[locaiton]\n"
    "enableautogeolocation=0\n"
    "\n[internal]\n"
    "appnotifyactive=0\nmailnotifyactive=0\ndirectcallactive=0\nsoundsactive=1\n";

TEST_F(SettingsStore, FreshConfigMatchesTheGoldenText) {
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P));
  ASSERT_TRUE(Store.SetProperties(P));
  QString Text = QString::fromUtf8(Config());
  // The option (?m) lets ^ and $ match at each line, so only the uniqueid line is masked. A code
  // of another length or with other characters is not masked and then fails the comparison with
  // the golden text.
  Text.replace(QRegularExpression(QStringLiteral("(?m)^uniqueid=[0-9A-Za-z]{8}$")), QStringLiteral("uniqueid=########"));
  EXPECT_EQ(Text, QString::fromLatin1(GoldenConfig));
  EXPECT_FALSE(Text.contains(QStringLiteral("password")));
  struct stat St {};
  ASSERT_EQ(::stat(QFile::encodeName(ConfigFile()).constData(), &St), 0);
  // The mask drops the file type bits. 0600 leaves reading and writing to the owner alone, which
  // the save has to bring about itself for a newly created file.
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  // Dial profiles live in their own file, and a save without any profile still writes an empty
  // JSON array.
  EXPECT_EQ(ReadTestFile(DialFile()), QByteArray("[]"));

  // These values lie outside the signed 32-bit range, one of them on the negative side. They have
  // to survive both the writing and the reading by another store.
  P.LastBackup = 4102444800LL;
  P.LastShutdown = 4102444801LL;
  P.LastPriceDefinitionUpdate = -4102444800LL;
  ASSERT_TRUE(Store.SetProperties(P));
  EXPECT_EQ(Value(QStringLiteral("misc"), QStringLiteral("lastbackup")), QStringLiteral("4102444800"));
  TPropertiesHandling Reader;
  TProperties Q;
  ASSERT_TRUE(Reader.GetProperties(Q, true));
  EXPECT_EQ(Q.LastBackup, 4102444800LL);
  EXPECT_EQ(Q.LastShutdown, 4102444801LL);
  EXPECT_EQ(Q.LastPriceDefinitionUpdate, -4102444800LL);
}

// Every stored setting with a value of its own survives a save and a read.
TEST_F(SettingsStore, EverySettingSurvivesARestart) {
  TProperties P;
  // Walking the descriptor table covers a newly added setting without a change here, unless its
  // range needs a value of its own below.
  const auto& Rows = TProperties::Descriptor();
  for (int I = 0; I < int(Rows.size()); ++I) {
    const auto& D = Rows[size_t(I)];
    switch (D.Kind) {
      case TSettingKind::Bool: D.Set(P, D.Default[0] == '0'); break;  // the opposite of the default
      // The row number makes each value different, so two settings that share or swap a key are
      // noticed.
      case TSettingKind::Int32: D.Set(P, 20 + I); break;
      case TSettingKind::Int64: D.Set(P, qlonglong(5000000000LL + I)); break;
      case TSettingKind::Double: break;
      // The text carries what an ini file could stumble over: characters outside ASCII, the
      // separators = and ;, and square brackets.
      case TSettingKind::Text: D.Set(P, QStringLiteral("Wert %1 äß=;[x]").arg(I)); break;
      case TSettingKind::SoundMode: D.Set(P, int(smOnlyCars)); break;
    }
  }
  P.SetMaxCars(2222);
  P.SetMaxCarsParking(333);
  P.SetMaxThreadsPKW(4);
  P.SetMaxThreadsOther(6);
  P.SetMaxThreadsBG(7);
  P.MaxCachedVehicles = 77;
  P.NumberSel = 1;
  // The loop left a text here that is no number. The decimal comma form is needed for the position
  // to come back as 47.5 and 9.25.
  P.UserSLat = QStringLiteral("47,5");
  P.UserSLon = QStringLiteral("9,25");
  P.UserIsInDE = false;
  for (int Id = 0; Id < 14; ++Id) P.UsedMarketplaces.Add(new TUsedMarketplace(Id, Id % 2 == 0));
  auto* Profile = new TKTVRemoteDialProfile;
  Profile->PhoneName = QStringLiteral("Handy");
  Profile->ConnectionCode = QStringLiteral("CC");
  P.KTVRemoteDialProfiles.Add(Profile);
  {
    // The first store is destroyed before the second one reads, so nothing can pass between them
    // except through the files and the credential store.
    TPropertiesHandling Store;
    ASSERT_TRUE(Store.SetProperties(P));
  }
  TPropertiesHandling Store;
  TProperties Q;
  ASSERT_TRUE(Store.GetProperties(Q));
  for (const auto& D : Rows) {
    // UseProxyServer was set to the opposite of its default but reads back as off, and settings
    // with the rule NotStored have no place in the file. Neither can be equal after a restart.
    if (QLatin1String(D.Name) == QLatin1String("UseProxyServer") || D.Rule == TSettingRule::NotStored) continue;
    EXPECT_EQ(D.Get(Q), D.Get(P)) << D.Name;
  }
  EXPECT_DOUBLE_EQ(Q.UserLat, 47.5);
  EXPECT_DOUBLE_EQ(Q.UserLon, 9.25);
  ASSERT_EQ(Q.UsedMarketplaces.Count(), 14);
  EXPECT_FALSE(Q.UsedMarketplaces[13]->Checked);
  EXPECT_TRUE(Q.UsedMarketplaces[12]->Checked);
  ASSERT_EQ(Q.KTVRemoteDialProfiles.Count(), 1);
  EXPECT_EQ(Q.KTVRemoteDialProfiles[0]->ConnectionCode, QStringLiteral("CC"));
  // The proxy password went to the credential store, not into the file.
  EXPECT_EQ(Credentials().Entries().value(CredentialProxyPassword), P.ProxyPassword);
  EXPECT_FALSE(Config().contains(P.ProxyPassword.toUtf8()));
  EXPECT_FALSE(Config().contains("proxypassword"));
}

// An account password kept as Base64 in config.ini is still read, and the next SetLoginData takes
// it out of the file and into the credential store.
TEST_F(SettingsStore, LegacyAccountPasswordMovesIntoTheStore) {
  WriteConfig("[userdata]\nusername=haendler\npassword=c2VjcmV0\n");
  TPropertiesHandling Store;
  TLoginData L;
  ASSERT_TRUE(Store.GetLoginData(L));
  EXPECT_EQ(L.Username, QStringLiteral("haendler"));
  EXPECT_EQ(L.Password, QStringLiteral("secret"));
  EXPECT_TRUE(L.SavePassword);
  EXPECT_TRUE(L.DoAutoLogin);
  EXPECT_TRUE(L.LoginTimer);
  EXPECT_EQ(L.LoginTimerTime, 5);

  ASSERT_TRUE(Store.SetLoginData(L));
  // The leading line break matters: without it the search would also find "savepassword=", which
  // has to remain in the file.
  EXPECT_FALSE(Config().contains("\npassword="));
  EXPECT_FALSE(Config().contains("c2VjcmV0"));
  EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("savepassword")), QStringLiteral("1"));
  EXPECT_EQ(Credentials().Entries().value(CredentialAccountPassword), QStringLiteral("secret"));

  TLoginData Again;
  ASSERT_TRUE(Store.GetLoginData(Again));
  EXPECT_EQ(Again.Password, QStringLiteral("secret"));

  // The store wins over a legacy value; an empty password removes the entry.
  WriteConfig("[userdata]\nusername=haendler\npassword=YWx0\n");
  // The file was replaced behind the back of this store, which has already worked with the older
  // text, so it has to open the ini again before it reads.
  Store.ReCreateIni();
  ASSERT_TRUE(Store.GetLoginData(Again));
  EXPECT_EQ(Again.Password, QStringLiteral("secret"));
  Again.Password.clear();
  ASSERT_TRUE(Store.SetLoginData(Again));
  EXPECT_FALSE(Credentials().Entries().contains(CredentialAccountPassword));
  // An empty answer proves that both places were cleared. Had the legacy line stayed in
  // config.ini, it would be read again now that the store has no entry.
  ASSERT_TRUE(Store.GetLoginData(Again));
  EXPECT_EQ(Again.Password, QString());
}

TEST_F(SettingsStore, WithoutCredentialStoreNoPasswordIsKept) {
  // The two legacy forms differ: the account password is Base64, the proxy password is plain text.
  WriteConfig("[userdata]\npassword=c2VjcmV0\n[internet]\nproxypassword=plain\n");
  Credentials().SetAvailable(false);
  TPropertiesHandling Store;
  TLoginData L;
  ASSERT_TRUE(Store.GetLoginData(L));
  EXPECT_EQ(L.Password, QStringLiteral("secret"));  // the legacy value still reads
  L.Username = QStringLiteral("u");
  L.Password = QStringLiteral("neu");
  // A password the store cannot take is reported, no longer answered as saved.
  EXPECT_FALSE(Store.SetLoginData(L));
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  EXPECT_EQ(P.ProxyPassword, QStringLiteral("plain"));
  EXPECT_FALSE(Store.SetProperties(P));  // likewise the proxy password

  const QByteArray Text = Config();
  EXPECT_FALSE(Text.contains("neu"));
  // Both forms are searched for, because an account password could also have been written in its
  // legacy encoding.
  EXPECT_FALSE(Text.contains("bmV1"));  // Base64 of "neu"
  // The legacy copies stay until the store holds the passwords (CredentialKeep).
  EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("password")), QStringLiteral("c2VjcmV0"));
  EXPECT_EQ(Value(QStringLiteral("internet"), QStringLiteral("proxypassword")), QStringLiteral("plain"));
  // The fake is switched on to look at its entries and off again, so that the following read can
  // get the password from config.ini alone.
  Credentials().SetAvailable(true);
  EXPECT_TRUE(Credentials().Entries().isEmpty());
  Credentials().SetAvailable(false);
  TLoginData Again;
  ASSERT_TRUE(Store.GetLoginData(Again));
  // The legacy password still reads (it was deleted before, with nothing to replace it).
  EXPECT_EQ(Again.Password, QStringLiteral("secret"));
  // The false answer concerns the password only. The user name from the same call was saved.
  EXPECT_EQ(Again.Username, QStringLiteral("u"));
}

TEST_F(SettingsStore, LegacyProxyPasswordMovesWithTheNextSave) {
  WriteConfig("[internet]\nproxyusername=pu\nproxypassword=klartext\n");
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  EXPECT_EQ(P.ProxyPassword, QStringLiteral("klartext"));
  TProxySettings Proxy;
  // GetProxyData must find the legacy password as well, since proxy users may read it without
  // loading all settings.
  ASSERT_TRUE(Store.GetProxyData(Proxy));
  EXPECT_EQ(Proxy.ProxyPassword, QStringLiteral("klartext"));
  ASSERT_TRUE(Store.SetProperties(P));
  EXPECT_FALSE(Config().contains("klartext"));
  EXPECT_FALSE(Config().contains("proxypassword"));
  EXPECT_EQ(Credentials().Entries().value(CredentialProxyPassword), QStringLiteral("klartext"));
  // A new store finds the password although the file no longer has it, so it must come from the
  // credential store, while the user name still comes from config.ini.
  TPropertiesHandling Reader;
  ASSERT_TRUE(Reader.GetProxyData(Proxy));
  EXPECT_EQ(Proxy.ProxyPassword, QStringLiteral("klartext"));
  EXPECT_EQ(Proxy.ProxyUsername, QStringLiteral("pu"));
}

TEST_F(SettingsStore, TwoStoresWritingOneAfterTheOtherLoseNothing) {
  TPropertiesHandling A;  // e.g. the data module's long-lived store
  TPropertiesHandling B;  // a short-lived one in another part
  TProperties P;
  // A has read the file before B writes. Its later save must not put that older state back over
  // the user name B stored in between.
  ASSERT_TRUE(A.GetProperties(P, true));
  TLoginData L;
  L.Username = QStringLiteral("haendler");
  L.SavePassword = true;
  L.Password = QStringLiteral("pw");
  ASSERT_TRUE(B.SetLoginData(L));
  P.Company = QStringLiteral("Autohaus");
  ASSERT_TRUE(A.SetProperties(P));
  EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("username")), QStringLiteral("haendler"));
  EXPECT_EQ(Value(QStringLiteral("general"), QStringLiteral("company")), QStringLiteral("Autohaus"));
  TTempData T;
  // The same the other way round: B last touched the file before A saved the company, and its
  // write must keep that company.
  ASSERT_TRUE(B.SetTempData(T));
  EXPECT_EQ(Value(QStringLiteral("general"), QStringLiteral("company")), QStringLiteral("Autohaus"));
  EXPECT_EQ(Value(QStringLiteral("tempdata"), QStringLiteral("data")), QStringLiteral("0"));
}

// Both stores read the file, then change one setting each; B also others.
// The later writer wins the shared setting; the other store's settings stay,
// also when a store saves a snapshot with their old values once more.
TEST_F(SettingsStore, TwoStoresWritingTheSameKeyLaterWriterWins) {
  // The helpers are lambdas because they have to read the file again at each check; a value
  // fetched once would miss later saves.
  const auto Company = [] { return Value(QStringLiteral("general"), QStringLiteral("company")); };
  const auto Street = [] { return Value(QStringLiteral("general"), QStringLiteral("street")); };
  const auto Cached = [] { return Value(QStringLiteral("advanced"), QStringLiteral("maxcachedvehicles")); };
  const auto Switch3 = [] { return Value(QStringLiteral("marketplaces"), QStringLiteral("3")); };
  const auto Shutdown = [] { return Value(QStringLiteral("misc"), QStringLiteral("lastshutdown")); };
  // Both starting points matter: without a file there are no stored values to compare with, while
  // a file saved before already holds every key.
  for (const bool Existing : {false, true}) {
    SCOPED_TRACE(Existing ? "config.ini saved before" : "no config.ini yet");
    QFile::remove(ConfigFile());
    if (Existing) {
      TPropertiesHandling First;
      TProperties P;
      ASSERT_TRUE(First.GetProperties(P, true));
      ASSERT_TRUE(First.SetProperties(P));
    }
    TPropertiesHandling A;  // e.g. the data module's long-lived store
    TPropertiesHandling B;  // e.g. the settings dialog's
    TProperties PA;
    TProperties PB;
    ASSERT_TRUE(A.GetProperties(PA, true));
    ASSERT_TRUE(B.GetProperties(PB, true));

    PB.Company = QStringLiteral("B GmbH");
    PB.Street = QStringLiteral("Bahnstraße 1");
    PB.MaxCachedVehicles = 55;
    PB.UsedMarketplaces[3]->Checked = false;
    ASSERT_TRUE(B.SetProperties(PB));
    // PA still holds the values from before the save of B: an empty street, 30 cached vehicles and
    // marketplace 3 switched on. Only the company and the shutdown time were changed here, so only
    // these may reach the file.
    PA.Company = QStringLiteral("A GmbH");
    PA.LastShutdown = 123;
    ASSERT_TRUE(A.SetProperties(PA));
    EXPECT_EQ(Company(), QStringLiteral("A GmbH"));
    EXPECT_EQ(Street(), QStringLiteral("Bahnstraße 1"));
    EXPECT_EQ(Cached(), QStringLiteral("55"));
    EXPECT_EQ(Switch3(), QStringLiteral("0"));
    EXPECT_EQ(Shutdown(), QStringLiteral("123"));

    // PA now differs from the file in what B changed. A store that took this difference for a
    // change by its own caller would undo the work of B with this second save.
    ASSERT_TRUE(A.SetProperties(PA));  // the same snapshot once more
    EXPECT_EQ(Street(), QStringLiteral("Bahnstraße 1"));
    EXPECT_EQ(Cached(), QStringLiteral("55"));
    EXPECT_EQ(Switch3(), QStringLiteral("0"));

    PB.Company = QStringLiteral("B again");
    ASSERT_TRUE(B.SetProperties(PB));
    // PB still has the old shutdown time, yet the 123 from A has to stay, because B did not change
    // it.
    EXPECT_EQ(Company(), QStringLiteral("B again"));
    EXPECT_EQ(Shutdown(), QStringLiteral("123"));

    TLoginData L;
    L.Username = QStringLiteral("b");
    ASSERT_TRUE(B.SetLoginData(L));
    L.Username = QStringLiteral("a");
    ASSERT_TRUE(A.SetLoginData(L));
    EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("username")), QStringLiteral("a"));

    TPropertiesHandling Reader;
    TProperties Q;
    ASSERT_TRUE(Reader.GetProperties(Q, true));
    EXPECT_EQ(Q.Company, QStringLiteral("B again"));
    EXPECT_EQ(Q.Street, QStringLiteral("Bahnstraße 1"));
    EXPECT_EQ(Q.MaxCachedVehicles, 55);
    EXPECT_EQ(Q.LastShutdown, 123);
    EXPECT_FALSE(Q.UsedMarketplaces[3]->Checked);
  }
}

TEST_F(SettingsStore, FailuresAnswerFalse) {
  TPropertiesHandling Store;
  // A null pointer is answered with false before anything touches the disk, hence no config.ini
  // afterwards.
  EXPECT_FALSE(Store.SetProperties(nullptr));
  EXPECT_FALSE(QFile::exists(ConfigFile()));
  // config.ini is a folder: nothing can be written, nothing is lost.
  QDir().mkpath(ConfigFile());
  TProperties P;
  // Reading does not need a usable file: it answers true, while each of the three writing calls
  // below has to report its failure.
  EXPECT_TRUE(Store.GetProperties(P, true));
  EXPECT_FALSE(Store.SetProperties(P));
  TTempData T;
  EXPECT_FALSE(Store.SetTempData(T));
  EXPECT_FALSE(Store.SetInitialMarketplace());
  EXPECT_TRUE(QFileInfo(ConfigFile()).isDir());
}

TEST_F(SettingsStore, TempDataAndInitialMarketplaces) {
  WriteConfig("[marketplaces]\n0=0\n7=0\n8=0\n13=0\n");
  TPropertiesHandling Store;
  TTempData T;
  // Set to the opposite of the expected result, so the check passes only if the read really
  // assigns the value. A missing entry reads as true.
  T.TempData = false;
  ASSERT_TRUE(Store.GetTempData(T));
  EXPECT_TRUE(T.TempData);
  T.TempData = false;
  ASSERT_TRUE(Store.SetTempData(T));
  ASSERT_TRUE(Store.SetInitialMarketplace());
  TPropertiesHandling Reader;
  ASSERT_TRUE(Reader.GetTempData(T));
  EXPECT_FALSE(T.TempData);
  TProperties P;
  ASSERT_TRUE(Reader.GetProperties(P, true));
  // The initial set switches 0 and 7 back on and leaves 8 and 13 off. The other IDs have no stored
  // 0 and read as checked anyway.
  for (int I = 0; I < 14; ++I) EXPECT_EQ(P.UsedMarketplaces[I]->Checked, I != 8 && I != 13) << I;
}

TEST_F(SettingsStore, LoginDataReadsTheGeneralSwitches) {
  WriteConfig("[general]\nautologin=0\nlogintimer=0\nlogintimertime=12\n[userdata]\nsavepassword=0\n");
  TPropertiesHandling Store;
  TLoginData L;
  ASSERT_TRUE(Store.GetLoginData(L));
  EXPECT_FALSE(L.DoAutoLogin);
  EXPECT_FALSE(L.LoginTimer);
  EXPECT_EQ(L.LoginTimerTime, 12);
  EXPECT_FALSE(L.SavePassword);
  // Saving the sign-in data leaves the [general] switches alone.
  L.DoAutoLogin = true;
  ASSERT_TRUE(Store.SetLoginData(L));
  EXPECT_EQ(Value(QStringLiteral("general"), QStringLiteral("autologin")), QStringLiteral("0"));
}

TEST_F(SettingsStore, DialProfilesTravelWithTheSettings) {
  WriteTestFile(DialFile(), R"([{"isdefault":true,"phonename":"A"},{"phonename":"B"}])");
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  // Read twice on purpose: the profile list has to be refilled and not extended, so the count
  // stays 2 and does not become 4.
  ASSERT_TRUE(Store.GetProperties(P, true));
  ASSERT_EQ(P.KTVRemoteDialProfiles.Count(), 2);
  P.KTVRemoteDialProfiles.Delete(0);
  ASSERT_TRUE(Store.SetProperties(P));
  // The comparison is exact, including the order of the fields. Fields that were missing in the
  // input are written out with empty text, 0 or false.
  EXPECT_EQ(ReadTestFile(DialFile()),
            QByteArray(R"([{"isdefault":false,"phonename":"B","host":"","port":"","pairingcode":"","connectioncode":"","dialmode":0}])"));
}

TEST_F(SettingsStore, BrowserDesktopViewAndMetal2) {
  WriteConfig("[view]\nbrowserdesktopview=1\n[advanced]\nenablemetal2api=1\nmetal2apimode=1\n"
              "[location]\nuserisinde=1\nuserlat=0\n");
  EXPECT_TRUE(TPropertiesHandling::BrowserForceDesktopView());
  // The stored userlat=0 in Germany would normally ask for a look-up. Without geo.db the graphics
  // switches must still be read, and the check below makes sure that no empty database is left
  // behind.
  ASSERT_TRUE(QFile::remove(GeoFile()));
  const TKTVMetal2Status S = IsMetal2Enabled();
  EXPECT_TRUE(S.IsEnabled);
  EXPECT_EQ(S.APIMode, 1);
  EXPECT_FALSE(QFile::exists(GeoFile()));
  WriteConfig("[view]\nbrowserdesktopview=0\n");
  EXPECT_FALSE(TPropertiesHandling::BrowserForceDesktopView());
  // The changed file is seen at once, so neither answer may be remembered from the first call.
  // With the [advanced] section gone, both values fall back to off and 0.
  const TKTVMetal2Status Off = IsMetal2Enabled();
  EXPECT_FALSE(Off.IsEnabled);
  EXPECT_EQ(Off.APIMode, 0);
}

// The graphics switches are read before the application object and the
// single-instance check: the credential store (the keyring on the session
// bus) is never asked, and a store that fails changes nothing.
TEST_F(SettingsStore, GraphicsSwitchesNeverAskTheCredentialStore) {
  WriteConfig("[advanced]\nenablemetal2api=1\nmetal2apimode=1\n");
  Credentials().SetThrowing("keyring asked");
  // The count is compared with its value before the call and not with 0, so reads made earlier do
  // not matter.
  const int Before = Credentials().Reads();
  const TKTVMetal2Status S = IsMetal2Enabled();
  EXPECT_TRUE(S.IsEnabled);
  EXPECT_EQ(S.APIMode, 1);
  EXPECT_EQ(Credentials().Reads(), Before);
  // The fake is set back to normal before the fixture removes it.
  Credentials().SetThrowing({});
}

// A password saved by an earlier version in config.ini stays there, untouched,
// until the credential store holds it; a password the store cannot take is
// never written anywhere, and the answer and LastError say so.
class CredentialKeep : public SettingsStore {};

TEST_F(CredentialKeep, AccountPasswordMovesOnlyIntoAReachableStore) {
  WriteConfig("[userdata]\nusername=haendler\npassword=c2VjcmV0\n");  // Base64 of "secret"
  Credentials().SetAvailable(false);
  TPropertiesHandling Store;
  TLoginData L;
  ASSERT_TRUE(Store.GetLoginData(L));
  ASSERT_EQ(L.Password, QStringLiteral("secret"));
  // Tried with the unchanged legacy password and with a new one. Neither can be stored, so both
  // saves must fail, and in both cases the old line in config.ini remains the only copy.
  for (const char* Typed : {"secret", "neu"}) {
    SCOPED_TRACE(Typed);
    L.Password = QString::fromLatin1(Typed);
    EXPECT_FALSE(Store.SetLoginData(L));
    EXPECT_TRUE(Store.LastError().contains(QStringLiteral("account password"))) << Store.LastError().toStdString();
    EXPECT_TRUE(Store.LastError().contains(QStringLiteral("credential store"))) << Store.LastError().toStdString();
    // The message names the kind of password and the reason, but must not reveal the password
    // itself, as it may be shown or logged.
    EXPECT_FALSE(Store.LastError().contains(L.Password));
    EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("password")), QStringLiteral("c2VjcmV0"));
    EXPECT_FALSE(Config().contains("neu"));
    EXPECT_FALSE(Config().contains("bmV1"));  // Base64 of "neu"
    // A separate store shows what the next start would read: still the old password, even after
    // the attempt with the new one.
    TPropertiesHandling Reader;
    TLoginData R;
    ASSERT_TRUE(Reader.GetLoginData(R));
    EXPECT_EQ(R.Password, QStringLiteral("secret"));
  }
  EXPECT_TRUE(Credentials().Entries().isEmpty());

  Credentials().SetAvailable(true);
  L.Password = QStringLiteral("neu");
  ASSERT_TRUE(Store.SetLoginData(L));
  EXPECT_EQ(Store.LastError(), QString());
  EXPECT_EQ(Credentials().Entries().value(CredentialAccountPassword), QStringLiteral("neu"));
  EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("password")), QStringLiteral("<none>"));
  EXPECT_FALSE(Config().contains("c2VjcmV0"));
  EXPECT_FALSE(Config().contains("neu"));
  EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("username")), QStringLiteral("haendler"));
}

TEST_F(CredentialKeep, ProxyPasswordMovesOnlyIntoAReachableStore) {
  WriteConfig("[internet]\nproxyusername=pu\nproxypassword=klartext\n");
  Credentials().SetAvailable(false);
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  ASSERT_EQ(P.ProxyPassword, QStringLiteral("klartext"));
  // A changed ordinary setting goes along with the refused password, to show that the failure does
  // not hold back the rest of the save.
  P.Company = QStringLiteral("Autohaus");
  for (const char* Typed : {"klartext", "neu"}) {
    SCOPED_TRACE(Typed);
    P.ProxyPassword = QString::fromLatin1(Typed);
    EXPECT_FALSE(Store.SetProperties(P));
    EXPECT_TRUE(Store.LastError().contains(QStringLiteral("proxy password"))) << Store.LastError().toStdString();
    EXPECT_FALSE(Store.LastError().contains(P.ProxyPassword));
    EXPECT_EQ(Value(QStringLiteral("internet"), QStringLiteral("proxypassword")), QStringLiteral("klartext"));
    EXPECT_FALSE(Config().contains("neu"));
    // Everything else is saved all the same.
    EXPECT_EQ(Value(QStringLiteral("general"), QStringLiteral("company")), QStringLiteral("Autohaus"));
    TPropertiesHandling Reader;
    TProxySettings Proxy;
    ASSERT_TRUE(Reader.GetProxyData(Proxy));
    EXPECT_EQ(Proxy.ProxyPassword, QStringLiteral("klartext"));
  }
  EXPECT_TRUE(Credentials().Entries().isEmpty());

  Credentials().SetAvailable(true);
  P.ProxyPassword = QStringLiteral("neu");
  // Only now may the plain text line leave config.ini, because the credential store holds the new
  // password in its place.
  ASSERT_TRUE(Store.SetProperties(P));
  EXPECT_EQ(Store.LastError(), QString());
  EXPECT_EQ(Credentials().Entries().value(CredentialProxyPassword), QStringLiteral("neu"));
  EXPECT_EQ(Value(QStringLiteral("internet"), QStringLiteral("proxypassword")), QStringLiteral("<none>"));
  EXPECT_FALSE(Config().contains("klartext"));
  EXPECT_FALSE(Config().contains("neu"));
}

// Without a password in effect there is nothing the store must take: an
// unreachable store is no failure then.
TEST_F(CredentialKeep, NoPasswordNeedsNoStore) {
  Credentials().SetAvailable(false);
  TPropertiesHandling Store;
  TProperties P;
  ASSERT_TRUE(Store.GetProperties(P, true));
  EXPECT_TRUE(Store.SetProperties(P)) << Store.LastError().toStdString();
  EXPECT_EQ(Store.LastError(), QString());
  TLoginData L;
  // No password is stored anywhere, so L comes back without one, and the user name alone can be
  // saved while the credential store is out of reach.
  ASSERT_TRUE(Store.GetLoginData(L));
  L.Username = QStringLiteral("u");
  EXPECT_TRUE(Store.SetLoginData(L)) << Store.LastError().toStdString();
  EXPECT_EQ(Value(QStringLiteral("userdata"), QStringLiteral("username")), QStringLiteral("u"));
}

}  // namespace
