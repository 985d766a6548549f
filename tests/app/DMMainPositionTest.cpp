// The dealer's own position: the postal-code question (decided at creation,
// asked once the window is up) and its two branches, and the position
// sensor's reading after its wait.

#include "DataModuleFixture.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.IniFile.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs TDMMain against a fake postal-code dialog, fake sensors and a real config.ini, and compares
// three places that hold the position: the properties in memory, the file, and the query data of
// the stream owner. The order is the same in the tests: write the settings, create the module,
// drive OwnPosition() by hand, then destroy the module. The file has to be written first because
// creation reads it and already decides from it whether to ask and whether to switch the sensors
// on.
class DMMainPosition : public TDataModuleTest {
protected:
  // A sensor manager with one sensor in the platform's slot.
  void RegisterSensors() {
    Sensors = std::make_shared<TFakeLocationSensors>();
    Sensors->Items.push_back(std::make_shared<TFakeLocationSensor>());
    TPlatformServices::SetLocationSensors(Sensors);
  }
  // Shared with the platform slot, so the counters can still be read after the module is
  // destroyed.
  std::shared_ptr<TFakeLocationSensors> Sensors;

  // The stored text of a config.ini key ("" when missing).
  QString Stored(const char* ASection, const char* AKey) {
    TKTVIniFile Ini(ConfigFile());
    // The default text keeps an absent key apart from a key with an empty value: the first case
    // below expects an empty userlat, the cases without a question expect the key not to have been
    // written.
    return Ini.ReadString(QString::fromLatin1(ASection), QString::fromLatin1(AKey), QStringLiteral("<missing>"));
  }
};

TSelectPLZResult Answer(bool AInDE, const char* AZip, const char* ALat, const char* ALon) {
  TSelectPLZResult R;
  // Each answer built here is a confirmed one; a cancelled dialog is expressed by queueing no
  // answer. The coordinates stay text, so turning "52,52" into 52.52 is left to the code under
  // test.
  R.Ok = true;
  R.UserIsInDE = AInDE;
  R.UserZIP = QString::fromUtf8(AZip);
  R.UserLat = QString::fromUtf8(ALat);
  R.UserLon = QString::fromUtf8(ALon);
  return R;
}

TEST_F(DMMainPosition, ThePostalCodeQuestionDecidedAtCreation) {
  struct TCase {
    const char* Name;
    const char* Config;
    std::optional<TSelectPLZResult> Dialog;  // none: cancelled
    int Asked;
    bool InDE;
    const char* Zip;
    bool Selected;
    // The numbers in memory after the question. Code 10115 without coordinates gives 52.53 and
    // 13.38, while coordinates from the dialog win over those of the code: "52,52" gives 52.52.
    double Lat, Lon;
    // The text is stored as the dialog returned it, even where the number in memory differs:
    // "48.1234" stays in the file although UserLat is 0.
    const char* StoredLat;  // config.ini [location] userlat afterwards
  } Cases[] = {
      {"in Germany, code chosen",
       "[location]\nuserisinde=1\nuserzip=\n[misc]\nplzselected=0\n",
       Answer(true, "10115", "", ""), 1, true, "10115", true, 52.53, 13.38, ""},
      {"in Germany, cancelled, stored latitude 0",
       "[location]\nuserisinde=1\nuserzip=\nuserlat=0\nuserlon=0\n[misc]\nplzselected=0\n",
       std::nullopt, 1, true, "", false, 0, 0, "0"},
      {"in Germany, German coordinates",
       "[location]\nuserisinde=1\nuserzip=\n[misc]\nplzselected=0\n",
       Answer(true, "10115", "52,52", "13,40"), 1, true, "10115", true, 52.52, 13.4, "52,52"},
      {"in Germany, a point is no decimal separator",
       "[location]\nuserisinde=1\nuserzip=\n[misc]\nplzselected=0\n",
       Answer(true, "10115", "48.1234", "11,5"), 1, true, "10115", true, 0, 11.5, "48.1234"},
      {"abroad without coordinates: taken over, not computed",
       "[location]\nuserisinde=0\nuserzip=\nuserlat=0\nuserlon=0\n[misc]\nplzselected=0\n",
       Answer(false, "A-1010", "48,2", "16,37"), 1, false, "A-1010", true, 0, 0, "48,2"},
      {"already chosen: no question",
       "[location]\nuserisinde=1\nuserzip=\n[misc]\nplzselected=1\n",
       Answer(true, "10115", "", ""), 0, true, "", true, 0, 0, "<missing>"},
      {"code already known: no question",
       "[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=0\n",
       Answer(true, "99999", "", ""), 0, true, "10115", false, 52.53, 13.38, "<missing>"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteConfig(C.Config);
    PostalCodeDialog = TFakePostalCodeDialog();
    // The cases that must not ask get an answer too. If the dialog were opened by mistake, its
    // 99999 would replace the known 10115 and fail the check.
    if (C.Dialog) PostalCodeDialog.Queue(*C.Dialog);
    TDMMain& M = Create();
    // Creation only decides; the window asks.
    EXPECT_EQ(PostalCodeDialog.Asked(), 0);
    EXPECT_EQ(M.OwnPosition().UserPositionPending(), C.Asked > 0);
    M.OwnPosition().AskUserPosition();
    EXPECT_EQ(PostalCodeDialog.Asked(), C.Asked);
    // Holds after a cancelled dialog as well: the question is settled for this run, although
    // plzselected stays 0 in the file.
    EXPECT_FALSE(M.OwnPosition().UserPositionPending());
    const TProperties& P = M.CurrentProperties();
    EXPECT_EQ(P.UserIsInDE, C.InDE);
    EXPECT_EQ(P.UserZIP, QString::fromLatin1(C.Zip));
    EXPECT_EQ(P.PLZSelected, C.Selected);
    EXPECT_DOUBLE_EQ(P.UserLat, C.Lat);
    EXPECT_DOUBLE_EQ(P.UserLon, C.Lon);
    // The settings are in config.ini.
    EXPECT_EQ(Stored("location", "userlat"), QString::fromLatin1(C.StoredLat));
    if (C.Asked) {
      EXPECT_EQ(Stored("location", "userzip"), QString::fromLatin1(C.Zip));
      EXPECT_EQ(Stored("misc", "plzselected"), C.Selected ? QStringLiteral("1") : QStringLiteral("0"));
      EXPECT_EQ(Stored("location", "userisinde"), C.InDE ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The position lives in the stream owner too.
    EXPECT_DOUBLE_EQ(M.DataHandling()->SearchQueryData().UserLat, C.Lat);
    Destroy();
  }
}

TEST_F(DMMainPosition, SensorReadingReplacesTheStoredPositionWhenItMovedMoreThanTwoKilometres) {
  struct TCase {
    const char* Name;
    double Lat, Lon;
    bool Running;
    bool Taken;
  } Cases[] = {
      {"3 km north, stream stopped", 52.53 + 0.027, 13.38, false, true},
      {"3 km north, stream running", 52.53 + 0.027, 13.38, true, true},
      {"1 km north", 52.53 + 0.009, 13.38, true, false},
      {"no latitude", 0, 13.9, true, false},
      {"no longitude", 53.0, 0, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteConfig("[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=1\n"
                "[advanced]\nmaxcachedvehicles=30\n");
    // Points the stream at the local machine, so that the cases that start it depend on no outside
    // server.
    WriteTestFile(TServerDataHandling::ServerIniFileName(), "[serverdata]\nserver=127.0.0.1:1\n");
    TDMMain& M = Create();
    ASSERT_DOUBLE_EQ(M.CurrentProperties().UserLat, 52.53);
    if (C.Running) M.DataHandling()->Start(smAll);
    auto Sensor = std::make_shared<TFakeLocationSensor>();
    Sensor->Lat = C.Lat;
    Sensor->Lon = C.Lon;
    M.OwnPosition().SetLocationSensor(Sensor);
    // A change in memory only: it reaches the disk when the settings are saved.
    M.CurrentPropertiesRef().MaxCachedVehicles = 42;
    M.OwnPosition().tmrWaitForLocation().start();
    // Calls the timer's handler directly instead of waiting. The timer was started just before, so
    // finding it inactive afterwards proves that the handler stopped it.
    M.OwnPosition().tmrWaitForLocationTimer();
    EXPECT_FALSE(M.OwnPosition().tmrWaitForLocation().isActive());
    // The sensor is stopped once in each case, also when its reading is refused.
    EXPECT_EQ(Sensor->Stops, 1);
    const TProperties& P = M.CurrentProperties();
    EXPECT_DOUBLE_EQ(P.UserLat, C.Taken ? C.Lat : 52.53);
    EXPECT_DOUBLE_EQ(P.UserLon, C.Taken ? C.Lon : 13.38);
    EXPECT_EQ(ReadConfig()->MaxCachedVehicles, C.Taken ? 42 : 30) << "saved only with a new position";
    // The running stream gets the new position; a stopped one keeps its own.
    EXPECT_DOUBLE_EQ(M.DataHandling()->SearchQueryData().UserLat, C.Taken && C.Running ? C.Lat : 52.53);
    if (C.Running) M.DataHandling()->Stop(smAll);
    Destroy();
  }
}

TEST_F(DMMainPosition, TheSettingSwitchesTheSensorManager) {
  RegisterSensors();
  // The switch is read from the section spelled [locaiton], while the position is in [location].
  // Correcting the spelling in this text alone would leave the setting unread.
  WriteConfig("[locaiton]\nenableautogeolocation=1\n[location]\nuserisinde=1\nuserzip=10115\n");
  TDMMain& M = Create();
  EXPECT_TRUE(Sensors->IsActive());
  EXPECT_EQ(Sensors->Activations, 1);
  ASSERT_EQ(M.OwnPosition().LocationSensorArray().size(), 1u);
  EXPECT_EQ(M.OwnPosition().LocationSensorArray()[0], Sensors->Items[0]);
  M.ReloadProperties();  // still on: activated once only
  EXPECT_EQ(Sensors->Activations, 1);

  // Puts a sensor in place first, so that the null pointer expected after switching off shows that
  // it was dropped.
  M.OwnPosition().SetLocationSensor(Sensors->Items[0]);
  M.CurrentPropertiesRef().EnableAutomaticGeolocation = false;
  M.OwnPosition().InitLocationSensor();
  EXPECT_FALSE(Sensors->IsActive());
  EXPECT_EQ(Sensors->Deactivations, 1);
  EXPECT_EQ(M.OwnPosition().LocationSensor(), nullptr);
  // A repeated call with the setting still off must not deactivate the manager a second time.
  M.OwnPosition().InitLocationSensor();
  EXPECT_EQ(Sensors->Deactivations, 1);
  Destroy();
  EXPECT_EQ(Sensors->Deactivations, 1) << "shut-down leaves an inactive manager alone";
}

// Complements the test above: with the setting off at creation the manager gets neither call, and
// once it is active, destroying the module is enough to deactivate it, without the setting being
// changed back.
TEST_F(DMMainPosition, SettingOffLeavesTheManagerAloneAndShutDownDeactivatesAnActiveOne) {
  RegisterSensors();
  WriteConfig("[locaiton]\nenableautogeolocation=0\n[location]\nuserisinde=1\nuserzip=10115\n");
  TDMMain& M = Create();
  EXPECT_EQ(Sensors->Activations, 0);
  EXPECT_EQ(Sensors->Deactivations, 0);
  M.CurrentPropertiesRef().EnableAutomaticGeolocation = true;
  M.OwnPosition().InitLocationSensor();
  EXPECT_EQ(Sensors->Activations, 1);
  Destroy();
  EXPECT_EQ(Sensors->Deactivations, 1);
  EXPECT_FALSE(Sensors->IsActive());
}

}  // namespace
