// The data module's telephone: a call follows the stored settings, a
// companion-app dial starts on the jobs the telephone's source answers, and
// the dial app's new address goes to the data module's check with its code.

#include "DataModuleFixture.h"
#include "LoopbackSockets.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.PlatformServices.h"
#include "app/uDMMain.h"


#include <gtest/gtest.h>

#include <list>
#include <memory>

namespace {

using S = QString;

class TelecomApp : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);
    ServicesSeam = &Services;
    Create();
  }
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TOnlineServicesApp Services;
  // Telephones of a test; they outlive the data module (their dials report
  // to them until its jobs have ended).
  std::list<TTelecomApp> Phones;
};

TEST_F(TelecomApp, ACallFollowsTheStoredSettingsWithOnlyDialableCharacters) {
  TProperties& P = DM().CurrentPropertiesRef();
  P.UseDefaultCallApp = true;
  ASSERT_TRUE(DM().PropertiesHandling()->SetProperties(P));
  TKFZDataEntry Car;
  Car.IntID = S("4711");
  Car.Telephone << S("49 (0)171 1234567;x") << S("0999 1");
  Car.SetURL(S("https://ads.example/4711"));
  DM().AlertsHandling().MakeCarCall(Car);
  const QStringList URLs = Launcher->URLs();
  ASSERT_FALSE(URLs.isEmpty());
  EXPECT_EQ(URLs.first(), S("tel:+491711234567"));
  EXPECT_TRUE(Car.AlreadyCalled);
}

TEST_F(TelecomApp, WithEverySwitchOffNoCallIsPlaced) {
  TProperties& P = DM().CurrentPropertiesRef();
  P.UseDefaultCallApp = false;  // on by default
  ASSERT_TRUE(DM().PropertiesHandling()->SetProperties(P));
  TKFZDataEntry Car;
  Car.Telephone << S("0171 1234567");
  Car.SetURL(S("https://ads.example/1"));
  DM().AlertsHandling().MakeCarCall(Car);
  EXPECT_FALSE(Launcher->URLs().contains(S("tel:+491711234567")));
  EXPECT_FALSE(Car.AlreadyCalled);
}

TEST_F(TelecomApp, ACompanionDialStartsOnlyOnTheJobsItsSourceAnswers) {
  // A closed port on this machine: the dial fails at once, without a relay.
  TRefusingPort Refusing;
  ASSERT_GT(Refusing.Port(), 0);
  const QString Port = QString::number(Refusing.Port());
  TProperties& P = DM().CurrentPropertiesRef();
  P.UseDefaultCallApp = false;
  P.UseKTVRemoteDial = true;
  P.EnableIPSync = false;
  auto Profile = std::make_unique<TKTVRemoteDialProfile>();
  Profile->IsDefault = true;
  Profile->Host = S("127.0.0.1");
  Profile->Port = Port;
  Profile->PairingCode = S("PAIR");
  Profile->ConnectionCode = S("CODE");
  Profile->DialMode = 1;  // local network only
  P.KTVRemoteDialProfiles.Add(Profile.release());
  ASSERT_TRUE(DM().PropertiesHandling()->SetProperties(P));
  TKFZDataEntry Car;
  Car.IntID = S("4711");
  Car.Telephone << S("0171 1234567");
  Car.SetURL(S("https://ads.example/4711"));

  const struct {
    const char* Name;
    TServiceJobs* Jobs;
  } Cases[] = {{"the data module's jobs", DM().ServiceJobs()}, {"no jobs", nullptr}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Asked = std::make_shared<int>(0);
    TTelecomApp& Phone = Phones.emplace_back(*Services.Context(), [Asked, Jobs = Case.Jobs] {
      ++*Asked;
      return Jobs;
    });
    EXPECT_EQ(Phone.MakeCall(S("0171 1234567"), Car, -1), Case.Jobs != nullptr);
    EXPECT_EQ(*Asked, 1);
  }
  EXPECT_FALSE(Launcher->URLs().contains(S("tel:+491711234567")));
}

TEST_F(TelecomApp, ANewAddressIsStoredOnlyForTheProfileThatStillHasTheCode) {
  auto& List = DM().CurrentPropertiesRef().KTVRemoteDialProfiles;
  for (const char* Code : {"AAA", "BBB"}) {
    auto Profile = std::make_unique<TKTVRemoteDialProfile>();
    Profile->Host = S("10.0.0.1");
    Profile->ConnectionCode = QLatin1String(Code);
    List.Add(Profile.release());
  }
  auto* Reports = dynamic_cast<IDialReports*>(&Services.Telecom());
  ASSERT_NE(Reports, nullptr);
  EXPECT_EQ(Reports->Context(), Services.Context());
  Reports->GotNewIP(S("192.168.1.20"), 1, S("AAA"));  // the list changed: index 1 is another phone now
  EXPECT_EQ(List[0]->Host, S("10.0.0.1"));
  EXPECT_EQ(List[1]->Host, S("10.0.0.1"));
  Reports->GotNewIP(S("192.168.1.20"), 1, S("BBB"));
  EXPECT_EQ(List[1]->Host, S("192.168.1.20"));
  EXPECT_EQ(List[0]->Host, S("10.0.0.1"));
}

}  // namespace
