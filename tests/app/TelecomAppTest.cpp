// The data module's telephone: a call follows the stored settings, and the
// dial app's new address goes to the data module's check with its code.

#include "DataModuleFixture.h"
#include "KTV.App.OnlineServicesApp.h"
#include "KTV.Defines.Data.KFZ.h"
#include "KTV.PlatformServices.h"
#include "uDMMain.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(URLs.first(), S("tel:+49 171 1234567"));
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
  EXPECT_FALSE(Launcher->URLs().contains(S("tel:+0171 1234567")));
  EXPECT_FALSE(Car.AlreadyCalled);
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
