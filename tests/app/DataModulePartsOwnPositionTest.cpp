// The dealer's own position on its own, without the data module and without
// a database: the position question (asked once, its waiters and the stream
// starts that came meanwhile served by the answer) and the sensor's reading.

#include "app/KTV.App.OwnPosition.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <vector>

namespace {

using S = QString;

// Keeps the question open until the test answers it.
class THeldPostalCodeDialog final : public IPostalCodeDialog {
public:
  void DoSelect(TSelectPLZCallback ACallback) override {
    ++Asked;
    Pending = std::move(ACallback);
  }
  void Answer(const TSelectPLZResult& AResult) {
    TSelectPLZCallback Callback = std::move(Pending);
    Pending = {};
    ASSERT_TRUE(Callback);
    Callback(AResult);
  }
  int Asked = 0;
  TSelectPLZCallback Pending;
};

class TSensor final : public ILocationSensor {
public:
  void Start() override { ++Starts; }
  void Stop() override { ++Stops; }
  double Latitude() override { return Lat; }
  double Longitude() override { return Lon; }
  double Lat = 0, Lon = 0;
  int Starts = 0, Stops = 0;
};

class TSensors final : public ILocationSensors {
public:
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  std::vector<std::shared_ptr<ILocationSensor>> Sensors() override {
    return Active ? std::vector<std::shared_ptr<ILocationSensor>>{Items.begin(), Items.end()}
                  : std::vector<std::shared_ptr<ILocationSensor>>{};
  }
  std::vector<std::shared_ptr<TSensor>> Items;
  bool Active = false;
};

// A position with counters for what it tells; in Germany without a postal
// code, so the question is due.
struct TPositionRig {
  TPositionRig() {
    Properties.UserIsInDE = true;
    Properties.PLZSelected = false;
    TOwnPositionDeps Deps;
    Deps.Save = [this] { Saved.push_back(Properties.UserLat); };
    Deps.Settled = [this] { ++Settled; };
    Deps.SensorMoved = [this] { ++Moved; };
    Deps.StartStream = [this](TStopMode AMode) { Starts.push_back(AMode); };
    Deps.PostalCodePosition = [](const S& ACode, double& ALat, double& ALon) {
      if (ACode != u"10115") return false;
      ALat = 52.53;
      ALon = 13.38;
      return true;
    };
    Position = std::make_unique<TOwnPosition>(Properties, Dialog, std::move(Deps));
    Position->InitUserPosition();
  }
  TProperties Properties;
  THeldPostalCodeDialog Dialog;
  std::vector<double> Saved;  // the latitude at each save
  int Settled = 0;
  int Moved = 0;
  std::vector<TStopMode> Starts;
  std::unique_ptr<TOwnPosition> Position;
};

TSelectPLZResult InBerlin() {
  TSelectPLZResult R;
  R.Ok = true;
  R.UserIsInDE = true;
  R.UserZIP = S("10115");
  return R;
}

TEST(DataModuleParts, ThePositionQuestionIsAskedOnceAndItsAnswerServesTheWaitersAndTheWaitingStart) {
  TPositionRig Rig;
  TOwnPosition& P = *Rig.Position;
  ASSERT_TRUE(P.UserPositionPending());
  // Before the question is asked a start does not wait.
  EXPECT_FALSE(P.HoldStreamStart(smPKW));
  int Done = 0;
  P.AskUserPosition([&] { ++Done; });
  P.AskUserPosition([&] { Done += 10; });
  EXPECT_EQ(Rig.Dialog.Asked, 1);
  EXPECT_EQ(Done, 0);
  // Two starts of different groups while it is open: one start of all.
  EXPECT_TRUE(P.HoldStreamStart(smPKW));
  EXPECT_TRUE(P.HoldStreamStart(smOther));
  EXPECT_EQ(P.WaitingStreamStart(), std::optional<TStopMode>(smAll));
  EXPECT_TRUE(Rig.Starts.empty());

  Rig.Dialog.Answer(InBerlin());
  EXPECT_FALSE(P.UserPositionPending());
  EXPECT_EQ(Rig.Properties.UserZIP, S("10115"));
  EXPECT_TRUE(Rig.Properties.PLZSelected);
  EXPECT_DOUBLE_EQ(Rig.Properties.UserLat, 52.53);
  EXPECT_DOUBLE_EQ(Rig.Properties.UserLon, 13.38);
  // Saved with the computed position, then told, then the start, then the waiters.
  ASSERT_EQ(Rig.Saved.size(), 1u);
  EXPECT_DOUBLE_EQ(Rig.Saved[0], 52.53);
  EXPECT_EQ(Rig.Settled, 1);
  EXPECT_EQ(Rig.Starts, std::vector<TStopMode>{smAll});
  EXPECT_EQ(Done, 11);
  // Settled: later asks run at once, and starts no longer wait.
  P.AskUserPosition([&] { Done += 100; });
  EXPECT_EQ(Done, 111);
  EXPECT_EQ(Rig.Dialog.Asked, 1);
  EXPECT_FALSE(P.HoldStreamStart(smPKW));
}

TEST(DataModuleParts, AStopForgetsTheWaitingStartOfItsGroup) {
  struct TCase {
    TStopMode Held, Stop;
    bool Forgotten;
  } Cases[] = {
      {smPKW, smPKW, true}, {smPKW, smAll, true}, {smPKW, smOther, false},
      {smAll, smPKW, false}, {smAll, smAll, true}, {smOther, smOther, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Held) << " stopped by " << int(C.Stop));
    TPositionRig Rig;
    Rig.Position->AskUserPosition();
    ASSERT_TRUE(Rig.Position->HoldStreamStart(C.Held));
    Rig.Position->ForgetStreamStart(C.Stop);
    Rig.Dialog.Answer(TSelectPLZResult{});
    EXPECT_EQ(Rig.Starts.empty(), C.Forgotten);
    if (!C.Forgotten) {
      EXPECT_EQ(Rig.Starts, std::vector<TStopMode>{C.Held});
    }
  }
}

TEST(DataModuleParts, TheSensorsReadingReplacesThePositionWhenItMovedMoreThanTwoKilometres) {
  struct TCase {
    const char* Name;
    double Lat, Lon;
    bool Taken;
  } Cases[] = {
      {"3 km north", 52.53 + 0.027, 13.38, true},
      {"1 km north", 52.53 + 0.009, 13.38, false},
      {"no latitude", 0, 13.9, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Sensors = std::make_shared<TSensors>();
    Sensors->Items.push_back(std::make_shared<TSensor>());
    Sensors->Items[0]->Lat = C.Lat;
    Sensors->Items[0]->Lon = C.Lon;
    TPlatformServices::SetLocationSensors(Sensors);
    TPositionRig Rig;
    Rig.Properties.UserLat = 52.53;
    Rig.Properties.UserLon = 13.38;
    Rig.Properties.EnableAutomaticGeolocation = true;
    Rig.Position->InitLocationSensor();
    Rig.Position->DoGeolocation();
    EXPECT_EQ(Sensors->Items[0]->Starts, 1);
    ASSERT_TRUE(Rig.Position->tmrWaitForLocation().isActive());
    Rig.Position->tmrWaitForLocationTimer();
    EXPECT_EQ(Sensors->Items[0]->Stops, 1);
    EXPECT_DOUBLE_EQ(Rig.Properties.UserLat, C.Taken ? C.Lat : 52.53);
    EXPECT_EQ(Rig.Saved.size(), C.Taken ? 1u : 0u);
    EXPECT_EQ(Rig.Moved, C.Taken ? 1 : 0);
    Rig.Position->StopSensors();
    EXPECT_FALSE(Sensors->IsActive());
    TPlatformServices::SetLocationSensors(nullptr);
  }
}

}  // namespace
