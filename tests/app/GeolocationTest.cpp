// The start of the own-position sensor after sign-in and after the settings
// were saved (DoGeolocation): only with the setting on and a sensor to
// start; the position it finds goes into the settings, not to the
// top-offers poller, which keeps the one it was made with.

#include "DataModuleFixture.h"
#include "storage/KTV.Data.Properties.h"

#include <gtest/gtest.h>

namespace {

class Geolocation : public TDataModuleTest {
protected:
  // A sensor manager with ACount sensors in the platform's slot.
  void RegisterSensors(int ACount) {
    Sensors = std::make_shared<TFakeLocationSensors>();
    for (int I = 0; I < ACount; ++I) Sensors->Items.push_back(std::make_shared<TFakeLocationSensor>());
    TPlatformServices::SetLocationSensors(Sensors);
  }
  // The data module with automatic geolocation AOn, at the postal code
  // 10115 (52.53, 13.38).
  TDMMain& CreateWith(bool AOn) {
    WriteConfig(QByteArray("[locaiton]\nenableautogeolocation=") + (AOn ? "1" : "0") +
                "\n[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=1\n");
    return Create();
  }
  int Starts() const {
    int N = 0;
    for (const auto& S : Sensors->Items) N += S->Starts;
    return N;
  }

  std::shared_ptr<TFakeLocationSensors> Sensors;
};

TEST_F(Geolocation, TheFirstSensorStartsOnlyWithTheSettingOnAndASensorThere) {
  struct TCase {
    const char* Name;
    bool On;
    int Sensors;
    bool Started;
  } Cases[] = {
      {"setting off", false, 2, false},
      {"no sensor", true, 0, false},
      {"two sensors", true, 2, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    RegisterSensors(C.Sensors);
    TDMMain& M = CreateWith(C.On);
    EXPECT_FALSE(M.OwnPosition().tmrWaitForLocation().isActive());
    M.OwnPosition().DoGeolocation();
    EXPECT_EQ(M.OwnPosition().tmrWaitForLocation().isActive(), C.Started);
    EXPECT_EQ(Starts(), C.Started ? 1 : 0);
    if (C.Started) {
      EXPECT_EQ(Sensors->Items[0]->Starts, 1);
      EXPECT_EQ(M.OwnPosition().LocationSensor(), Sensors->Items[0]);
      EXPECT_EQ(M.OwnPosition().tmrWaitForLocation().interval(), 5000);
      EXPECT_TRUE(M.OwnPosition().tmrWaitForLocation().isSingleShot());
    } else {
      EXPECT_EQ(M.OwnPosition().LocationSensor(), nullptr);
    }
    Destroy();
  }
}

TEST_F(Geolocation, SignInStartsTheSensorAndThePollerKeepsItsPosition) {
  RegisterSensors(2);
  TDMMain& M = CreateWith(true);
  ITopOffersPoller& Poller = *M.TOPOffers();
  ASSERT_DOUBLE_EQ(Poller.UserLat(), 52.53);
  ASSERT_DOUBLE_EQ(Poller.UserLon(), 13.38);
  Sensors->Items[0]->Lat = 48.14;
  Sensors->Items[0]->Lon = 11.58;
  M.LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
  EXPECT_EQ(Sensors->Items[0]->Starts, 1);
  ASSERT_TRUE(M.OwnPosition().tmrWaitForLocation().isActive());
  M.OwnPosition().tmrWaitForLocationTimer();
  // The settings take the new position; the poller keeps its own.
  EXPECT_DOUBLE_EQ(M.CurrentProperties().UserLat, 48.14);
  EXPECT_DOUBLE_EQ(M.CurrentProperties().UserLon, 11.58);
  EXPECT_DOUBLE_EQ(Poller.UserLat(), 52.53);
  EXPECT_DOUBLE_EQ(Poller.UserLon(), 13.38);
  Destroy();
}

}  // namespace
