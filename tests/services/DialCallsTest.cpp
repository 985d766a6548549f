// The dialling dispatcher: the number forms, the choice of the way a call is
// placed, and what the companion-app dial gets handed.

#include "services/telecom/KTV.API.Telecommunication.Base.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.PlatformServices.h"
#include "ServiceFixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

namespace {

using S = QString;

// Each row runs one number through the three form functions. In every row the country-code form is
// the international one with "+" replaced by "00". The callto form turns a leading "+49" into the
// trunk zero and leaves other countries as they are: "0171 1234567" gives "+491711234567",
// "00491711234567" and "01711234567", while "0043 1 234" keeps "+431234" as its callto form. The
// marketplace supplies the country for a national number, so "0664 1234567" becomes "+43..." with
// mpWillhaben, where mpMobile rows get "+49...".
TEST(DialNumberForms, EveryFormCarriesTheCountryCodeOrTheTrunkZeroAndOnlyDigits) {
  const struct {
    const char* Number;
    int Marketplace;
    const char* International;  // also the companion form without the country-code setting
    const char* LandCode;       // the companion and callto forms with it
    const char* CallTo;
  } Cases[] = {
      {"49 (0)171 1234567", mpMobile, "+491711234567", "00491711234567", "01711234567"},
      {"0171 1234567", mpMobile, "+491711234567", "00491711234567", "01711234567"},
      // The reply parser's form of "+49 167 8210839", and the number itself.
      {" 167 8210839", mpMobile, "+491678210839", "00491678210839", "01678210839"},
      {"+49 167 8210839", mpMobile, "+491678210839", "00491678210839", "01678210839"},
      // A blank after the "+" is no part of the number.
      {"+ 169 7444079", mpMobile, "+1697444079", "001697444079", "+1697444079"},
      {"0043 1 234", mpMobile, "+431234", "00431234", "+431234"},
      // The marketplace without country codes: "49" before the trunk zero.
      {"49012 345", mpMarktDe, "+4912345", "004912345", "012345"},
      // Only the first "(0)" is the trunk zero.
      {"49 (0)30 (0)1", mpMobile, "+493001", "00493001", "03001"},
      {"4930\t\n", mpMobile, "+4930", "004930", "030"},
      // A national number of an Austrian marketplace.
      {"0664 1234567", mpWillhaben, "+436641234567", "00436641234567", "+436641234567"},
      {"0664 1234567", mpGebrauchtwagen, "+436641234567", "00436641234567", "+436641234567"},
      // Nothing but digits reaches a URL or a program.
      {"0171;x$(y) `rm`", mpMobile, "+49171", "0049171", "0171"},
      {"+49 30/12-3\u0663\uFF11'\"`&|", mpMobile, "+4930123", "004930123", "030123"},
      // A note behind the number is no part of it; a text that does not
      // begin with a number is dialled nowhere.
      {"0171 1234567 ab 18 Uhr", mpMobile, "+491711234567", "00491711234567", "01711234567"},
      {"<b onmouseover='alert(1)'>0171</b>", mpMobile, "", "", ""},
      {"auf Anfrage", mpMobile, "", "", ""},
      {"", mpMobile, "", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Number);
    // Decoded as UTF-8 because one row holds digits outside ASCII; they have to arrive as real
    // characters to show that only 0 to 9 survive.
    const S Number = S::fromUtf8(C.Number);
    EXPECT_EQ(InternationalForm(Number, C.Marketplace), S::fromUtf8(C.International));
    // Without the country-code setting the companion form must equal the international form, so
    // both share one column.
    EXPECT_EQ(CompanionForm(Number, false, C.Marketplace), S::fromUtf8(C.International));
    EXPECT_EQ(CompanionForm(Number, true, C.Marketplace), S::fromUtf8(C.LandCode));
    EXPECT_EQ(CallToForm(Number, false, C.Marketplace), S::fromUtf8(C.CallTo));
    // With the setting on, callto no longer uses the trunk zero but takes the same "00" form as
    // the companion app.
    EXPECT_EQ(CallToForm(Number, true, C.Marketplace), S::fromUtf8(C.LandCode));
  }
}

// Records what the dispatcher starts instead of starting it.
class TRecordingLauncher final : public IProcessLauncher {
public:
  // The "open " and "start " prefixes let one list hold both ways of launching, so a single
  // comparison checks which way was taken, with what target and in what order. Returning true
  // plays a launch that worked.
  bool OpenURL(const QString& AURL) override {
    std::lock_guard<std::mutex> Guard(FLock);
    Calls << S("open ") + AURL;
    return true;
  }
  bool StartDetached(const QString& AProgram, const QStringList& AArguments,
                     const QMap<QString, QString>& AExtraEnvironment) override {
    // Both methods append to Calls, so they take the same lock and stay consistent if launches
    // come from different threads.
    std::lock_guard<std::mutex> Guard(FLock);
    Calls << S("start ") + AProgram;
    // Overwritten, not appended: Arguments and ExtraEnvironment describe the last start only,
    // while Calls grows until a test clears it.
    Arguments = AArguments;
    ExtraEnvironment = AExtraEnvironment;
    return true;
  }
  QStringList Calls;
  QStringList Arguments;
  QMap<QString, QString> ExtraEnvironment;

private:
  std::mutex FLock;
};

// One recorded companion dial. The starter fills it by position, so the order of the fields must
// match the braces in TRecordingStarter::MakeCall; swapping two fields of one type would compile
// and mix up the values. The -9 defaults differ from every mode and index the tests expect.
struct TStartedDial {
  S Host, Port, ConCode, JSONData;
  int Mode = -9;
  int ProfileIndex = -9;
  bool ReSyncIP = false;
  // Not owned; the tests only compare the address with the fixture's own receiver.
  IDialReports* Reports = nullptr;
};

// Logs into a vector owned by the fixture. The starter is handed over as a unique_ptr and may be
// gone when MakeCall returns, so the records must not live inside it.
class TRecordingStarter final : public IKTVRemoteDialStarter {
public:
  explicit TRecordingStarter(std::vector<TStartedDial>& ALog) : FLog(ALog) {}
  bool MakeCall(const QString& Host, const QString& Port, const QString& ConCode, const QString& JSONData, int Mode,
                int AProfileIndex, bool AReSyncIP, IDialReports& AReports) override {
    FLog.push_back({Host, Port, ConCode, JSONData, Mode, AProfileIndex, AReSyncIP, &AReports});
    return true;
  }

private:
  std::vector<TStartedDial>& FLog;
};

// A receiver that ignores every report. The recording starter never reports anything, so what
// counts is that this very object is passed through.
class TSilentReports final : public IDialReports {
public:
  QObject* Context() override { return &FContext; }
  void InvalidPairingCode() override {}
  void CouldNotConnect() override {}
  void GotNewIP(const QString&, int, const QString&) override {}

private:
  QObject FContext;
};

// Wires the dispatcher to recorders on both sides: the launcher catches URLs and programs, the
// starter catches companion dials. Settings, Dials and Statuses persist between calls within a
// test, so tests that loop over rows must reset what the previous row left behind.
class DialDispatcher : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    FLauncher = std::make_shared<TRecordingLauncher>();
    // The launcher is shared: the platform services use it, and the fixture keeps its own pointer
    // to read the records afterwards.
    TPlatformServices::SetProcessLauncher(FLauncher);
    Ad.CarLabel = QString::fromUtf16(u"VW Golf Grüße");
    Ad.IntID = S("491511");
    // Differs from every number the tests dial, so a dial that carried the ad's own number instead
    // of the requested one would be noticed.
    Ad.Telephone << S("0999 111");
    Ad.PicURL = S("https://img.example/1.jpg");
  }
  void TearDown() override {
    // The registration lives outside the fixture and has to be withdrawn here, or the recorder
    // would stay registered after its test.
    TPlatformServices::SetProcessLauncher(nullptr);
    TServiceFixture::TearDown();
  }

  // Returns a raw pointer that the tests hand straight to KTVRemoteDialProfiles.Add and never
  // delete themselves. All profiles share one phone name; the tests tell them apart by host,
  // connection code and index.
  static TKTVRemoteDialProfile* Profile(bool AIsDefault, const char* AHost, const char* APort, const char* APairing,
                                        const char* AConnection, int AMode) {
    auto* P = new TKTVRemoteDialProfile;
    P->IsDefault = AIsDefault;
    P->PhoneName = S("Phone");
    P->Host = S::fromUtf8(AHost);
    P->Port = S::fromUtf8(APort);
    P->PairingCode = S::fromUtf8(APairing);
    P->ConnectionCode = S::fromUtf8(AConnection);
    P->DialMode = AMode;
    return P;
  }

  // Places one call with the settings and returns what was started.
  bool Call(const S& ANumber, int AProfile = -1, TDataEntry* AEntry = nullptr) {
    TTelecomHandling Handling(Settings);
    Handling.SetComCallback([this](const QString& AStatus) { Statuses << AStatus; });
    // Installed for every call, even when the companion app is switched off, so an empty Dials
    // shows that the dispatcher chose another way and not that no starter was available.
    Handling.SetKTVRemoteDial([this] { return std::make_unique<TRecordingStarter>(Dials); }, &Reports);
    // A null AEntry stands for the fixture's ad, so a call without any ad cannot be made through
    // this helper.
    return Handling.MakeCall(ANumber, AEntry ? AEntry : &Ad, AProfile);
  }

  TProperties Settings;
  TKFZDataEntry Ad;
  TSilentReports Reports;
  std::vector<TStartedDial> Dials;
  QStringList Statuses;
  std::shared_ptr<TRecordingLauncher> FLauncher;
};

// The rows fix the precedence: Skype wins over callto, and callto wins over both X-Lite and a
// program path. X-Lite alone starts nothing, even with a path set. Only the callto rows expect the
// status "connected"; "tel:" links and started programs leave the statuses empty.
TEST_F(DialDispatcher, DesktopSwitchesChooseInTheirOrder) {
  // The enumerators index the Flags array below, so both must list the switches in the same order.
  enum TSwitch { Skype, Telephone, FaceTime, Frizzix, Default, CallTo, XLite };
  const struct {
    std::vector<TSwitch> On;
    const char* Path;
    const char* Number;
    QStringList Calls;
    QStringList Arguments;
    QStringList Statuses;
  } Cases[] = {
      {{Skype, CallTo}, "", "49 (0)171 1234567", {S("open tel:+491711234567")}, {}, {}},
      {{Telephone, XLite}, "", "49 (0)171 1234567", {S("open tel:+491711234567")}, {}, {}},
      {{FaceTime}, "", "49 (0)171 1234567", {S("open tel:+491711234567")}, {}, {}},
      {{Frizzix}, "", "49 (0)171 1234567", {S("open tel:+491711234567")}, {}, {}},
      {{CallTo}, "", "49 (0)171 1234567", {S("open callto:01711234567")}, {}, {S("connected")}},
      {{CallTo, XLite}, "/opt/dialer", "49 (0)171 1234567", {S("open callto:01711234567")}, {}, {S("connected")}},
      {{}, "/opt/dialer", "49 (0)171 1234567", {S("start /opt/dialer")}, {S("+491711234567")}, {}},
      {{}, "/opt/dialer", "0171;x$(y) `rm`", {S("start /opt/dialer")}, {S("+49171")}, {}},
      {{XLite}, "/opt/dialer", "49 (0)171 1234567", {}, {}, {}},
      {{}, "", "49 (0)171 1234567", {}, {}, {}},
      {{Default}, "", "0171;x$(y)", {S("open tel:+49171")}, {}, {}},
      // A text without a number is dialled nowhere.
      {{Default}, "", "auf Anfrage", {}, {}, {}},
      {{CallTo}, "", "0171 & calc", {S("open callto:0171")}, {}, {S("connected")}},
  };
  int Row = 0;
  for (const auto& C : Cases) {
    // Settings outlives the row, so all seven switches go off first; otherwise those of earlier
    // rows would still take part in the choice.
    Settings.UseSkype = Settings.UseTelephone = Settings.UseFaceTime = Settings.UseFrizzix = false;
    Settings.UseDefaultCallApp = Settings.UseCallTo = Settings.UseXLite = false;
    for (const TSwitch Sw : C.On) {
      bool* const Flags[] = {&Settings.UseSkype,          &Settings.UseTelephone, &Settings.UseFaceTime,
                             &Settings.UseFrizzix,        &Settings.UseDefaultCallApp, &Settings.UseCallTo,
                             &Settings.UseXLite};
      *Flags[Sw] = true;
    }
    Settings.IndividualCallAppPath = S::fromUtf8(C.Path);
    FLauncher->Calls.clear();
    // Only StartDetached writes the arguments. Without this reset the X-Lite row, which starts
    // nothing, would still see "+49171" from the row before it.
    FLauncher->Arguments.clear();
    Statuses.clear();
    // The expected result is derived from the row: true exactly when it lists a launcher call.
    EXPECT_EQ(Call(S::fromUtf8(C.Number)), !C.Calls.isEmpty()) << Row;
    EXPECT_EQ(FLauncher->Calls, C.Calls) << Row;
    EXPECT_EQ(FLauncher->Arguments, C.Arguments) << Row;
    EXPECT_TRUE(FLauncher->ExtraEnvironment.isEmpty()) << Row;
    EXPECT_EQ(Statuses, C.Statuses) << Row;
    EXPECT_TRUE(Dials.empty()) << Row;
    ++Row;
  }
}

// Once the companion app is on, it is the only way considered: a missing profile makes the call
// fail and never falls back to Skype, callto or the program, all of which are enabled here.
TEST_F(DialDispatcher, CompanionAppWithoutAUsableProfileDialsNothingWhateverElseIsOn) {
  Settings.UseKTVRemoteDial = true;
  Settings.UseSkype = Settings.UseCallTo = Settings.UseDefaultCallApp = true;
  Settings.IndividualCallAppPath = S("/opt/dialer");
  // An empty list.
  EXPECT_FALSE(Call(S("49 (0)171 1234567")));
  EXPECT_FALSE(Call(S("49 (0)171 1234567"), 0));
  // Two profiles, an index past them and below -1.
  Settings.KTVRemoteDialProfiles.Add(Profile(false, "10.0.0.1", "40500", "P0", "C0", 0));
  Settings.KTVRemoteDialProfiles.Add(Profile(false, "10.0.0.2", "40500", "P1", "C1", 0));
  // With two profiles only 0 and 1 are positions, and -1 asks for the default. The extreme
  // integers cover range checks that calculate with the index.
  for (const int Index : {2, 5, -2, INT_MAX, INT_MIN}) EXPECT_FALSE(Call(S("49 (0)171 1234567"), Index)) << Index;
  EXPECT_TRUE(FLauncher->Calls.isEmpty());
  EXPECT_TRUE(Statuses.isEmpty());
  EXPECT_TRUE(Dials.empty());
  // The same list dials with a valid index.
  EXPECT_TRUE(Call(S("49 (0)171 1234567"), 1));
  ASSERT_EQ(Dials.size(), 1u);
  EXPECT_EQ(Dials[0].ConCode, S("C1"));
}

TEST_F(DialDispatcher, WithoutAnAdNothingIsDialled) {
  Settings.UseKTVRemoteDial = true;
  Settings.KTVRemoteDialProfiles.Add(Profile(true, "10.0.0.1", "40500", "P0", "C0", 0));
  // Built by hand because Call would replace the null ad with the fixture's. A default profile is
  // present, so the missing ad is what stops the dial.
  TTelecomHandling Handling(Settings);
  Handling.SetKTVRemoteDial([this] { return std::make_unique<TRecordingStarter>(Dials); }, &Reports);
  EXPECT_FALSE(Handling.MakeCall(S("49 (0)171 1234567"), nullptr, -1));
  EXPECT_TRUE(Dials.empty());
}

// The expected results fit a minimum of seven characters in the form that is sent, not in the
// typed text. "0171" becomes "+49171", six characters, and is refused; "01712" becomes "+491712"
// and is dialled. With the country-code setting "171" becomes "0049171" and passes, while "(0)17"
// gives only "004917".
TEST_F(DialDispatcher, ShortNumbersAndNumbersWithTelAreNotDialled) {
  Settings.UseKTVRemoteDial = true;
  Settings.KTVRemoteDialProfiles.Add(Profile(true, "10.0.0.1", "40500", "P0", "C0", 0));
  const struct {
    const char* Number;
    bool UseLandCode;
    bool Dialled;
  } Cases[] = {
      {"Tel 0171 12", false, false}, {"0171", false, false},      {"0171 tEl", false, false},
      {"01712", false, true},        {"(0)0171", false, false},   {"171", true, true},
      {"(0)17", true, false},        {"Hotel 12345", false, false},
  };
  for (const auto& C : Cases) {
    Dials.clear();
    Settings.UseLandCode = C.UseLandCode;
    EXPECT_EQ(Call(S::fromUtf8(C.Number)), C.Dialled) << C.Number;
    EXPECT_EQ(Dials.size(), C.Dialled ? 1u : 0u) << C.Number;
  }
  EXPECT_TRUE(FLauncher->Calls.isEmpty());
}

TEST_F(DialDispatcher, TheDialCarriesTheAdsObjectAndTheChosenProfile) {
  Settings.UseKTVRemoteDial = true;
  Settings.EnableIPSync = true;
  Settings.UseSkype = true;
  // The default mark sits on the second profile, so taking the default cannot be confused with
  // simply taking the first.
  Settings.KTVRemoteDialProfiles.Add(Profile(false, "10.0.0.1", "40500", "P0", "C0", 0));
  // The quote and the umlaut in the pairing code check that it is escaped and encoded properly on
  // its way into the JSON text.
  Settings.KTVRemoteDialProfiles.Add(Profile(true, "192.168.1.7", "40400", "Pä\"ir", "Con/1", 2));
  Settings.KTVRemoteDialProfiles.Add(Profile(false, "10.0.0.3", "x", "P2", "C2", 1));

  ASSERT_TRUE(Call(S("49 (0)171 1234567")));
  ASSERT_TRUE(Call(S("49 (0)171 1234567"), 2));
  ASSERT_EQ(Dials.size(), 2u);
  EXPECT_TRUE(FLauncher->Calls.isEmpty());

  nlohmann::ordered_json Expected = Ad.AsKTVRemoteObject();
  // If "phone" were missing, the assignment below would append it as a new key and the expected
  // order would no longer be the ad's.
  ASSERT_TRUE(Expected.contains("phone"));
  Expected["phone"] = "+491711234567";
  Expected["pairingcode"] = "Pä\"ir";
  const TStartedDial& D = Dials[0];
  // Compares the whole text, so key order counts as well as content; ordered_json keeps keys in
  // the order they were inserted.
  EXPECT_EQ(D.JSONData, S::fromStdString(Expected.dump()));
  // "phone" kept its place, "pairingcode" came last.
  const nlohmann::ordered_json Sent = nlohmann::ordered_json::parse(D.JSONData.toStdString());
  std::vector<std::string> Keys;
  for (const auto& Item : Sent.items()) Keys.push_back(Item.key());
  std::vector<std::string> AdKeys;
  const nlohmann::ordered_json AdObject = Ad.AsKTVRemoteObject();
  for (const auto& Item : AdObject.items()) AdKeys.push_back(Item.key());
  AdKeys.push_back("pairingcode");
  EXPECT_EQ(Keys, AdKeys);
  EXPECT_EQ(D.Host, S("192.168.1.7"));
  EXPECT_EQ(D.Port, S("40400"));
  EXPECT_EQ(D.ConCode, S("Con/1"));
  EXPECT_EQ(D.Mode, 2);
  // The position in the list is passed on even though the call asked for -1, so the receiver
  // learns which profile was really used.
  EXPECT_EQ(D.ProfileIndex, 1);
  EXPECT_TRUE(D.ReSyncIP);
  EXPECT_EQ(D.Reports, &Reports);

  const TStartedDial& Chosen = Dials[1];
  EXPECT_EQ(Chosen.Host, S("10.0.0.3"));
  EXPECT_EQ(Chosen.ConCode, S("C2"));
  EXPECT_EQ(Chosen.Mode, 1);
  EXPECT_EQ(Chosen.ProfileIndex, 2);
  EXPECT_TRUE(Chosen.JSONData.contains(S("\"pairingcode\":\"P2\"")));
}

// With no profile marked and no index given, the choice falls on position 0.
TEST_F(DialDispatcher, WithoutADefaultMarkTheFirstProfileDials) {
  Settings.UseKTVRemoteDial = true;
  Settings.UseLandCode = true;
  Settings.KTVRemoteDialProfiles.Add(Profile(false, "10.0.0.1", "40500", "P0", "C0", 0));
  Settings.KTVRemoteDialProfiles.Add(Profile(false, "10.0.0.2", "40500", "P1", "C1", 0));
  ASSERT_TRUE(Call(S("49 (0)171 1234567")));
  ASSERT_EQ(Dials.size(), 1u);
  EXPECT_EQ(Dials[0].ProfileIndex, 0);
  EXPECT_EQ(Dials[0].Host, S("10.0.0.1"));
  EXPECT_FALSE(Dials[0].ReSyncIP);
  // Key order does not matter here, so the plain json type is enough to look up the number, which
  // must carry "00" because UseLandCode is on.
  const auto Sent = nlohmann::json::parse(Dials[0].JSONData.toStdString());
  EXPECT_EQ(Sent.at("phone"), "00491711234567");
}

TEST_F(DialDispatcher, CallbackReachesTheReceiverOnlyWhenOneIsSet) {
  TTelecomHandling Handling(Settings);
  Handling.Callback(S("x"));  // none set: nothing happens
  Handling.SetComCallback([this](const QString& AStatus) { Statuses << AStatus; });
  Handling.Callback(S("connected"));
  Handling.DisconnectCall();
  // The single entry also shows that DisconnectCall sends no status of its own and that the "x"
  // from before the receiver was set is not delivered later.
  EXPECT_EQ(Statuses, QStringList{S("connected")});
}

}  // namespace
