#pragma once

// TOwnPosition: the dealer's own position, from which the result stream
// computes every distance. Two ways lead to it:
//  - the position question: a start without a stored position asks where
//    the dealer is (country and postal code, or coordinates) once the main
//    window has shown; result-stream starts that come while it is open wait
//    for the answer;
//  - the location sensor: with the setting EnableAutomaticGeolocation the
//    desktop's first sensor reads once after sign-in and after the settings
//    were saved; a reading more than 2 km from the stored position
//    replaces it.
// The data module owns the one instance (TDMMain::OwnPosition()) and makes
// it once the settings are read.
//
// Main thread only.

#include "app/KTV.App.PostalCodeDialog.h"
#include "core/KTV.PlatformServices.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TProperties;
enum TStopMode : uint8_t;

// What the position needs from the program. Save is needed; every other
// member has a default.
struct TOwnPositionDeps {
  // The settings are saved (config.ini) after the position changed.
  std::function<void()> Save;
  // The question was answered or cancelled and the settings hold the
  // result: whatever was made with the stored position takes the new one.
  std::function<void()> Settled;
  // The sensor moved the position: a running result stream takes it.
  std::function<void()> SensorMoved;
  // A result-stream start that waited for the answer, now made.
  std::function<void(TStopMode AMode)> StartStream;
  // The coordinates of a German postal code; false when it is unknown.
  // Default: the geodata (TGeoHandling, read-only).
  std::function<bool(const QString& APostalCode, double& ALat, double& ALon)> PostalCodePosition;
  // Runs a callback of the dialog or the timer; whatever it throws stays
  // inside. Default: a plain call.
  std::function<void(const std::function<void()>& ABody)> Guard;
  // True once the program is shutting down: no start and no waiter runs
  // after the answer then. Default: never.
  std::function<bool()> ShuttingDown;
};

class TOwnPosition final {
public:
  // The sensor's reading waits this long after its start.
  static constexpr int WaitForLocationMs = 5000;
  // A sensor reading this far (km) from the stored position replaces it.
  static constexpr int LocationMoveKm = 2;

  // AProperties: the settings snapshot, which outlives this object's use;
  // ADialog: the postal-code question. Decides which question is due
  // (InitUserPosition) and switches the sensor manager after the setting
  // (InitLocationSensor).
  TOwnPosition(TProperties& AProperties, IPostalCodeDialog& ADialog, TOwnPositionDeps ADeps);
  TOwnPosition(const TOwnPosition&) = delete;
  TOwnPosition& operator=(const TOwnPosition&) = delete;

  // ---- the position question
  // True from creation until the position question that a start without a
  // stored position needs has been answered or cancelled; false when none
  // is needed.
  bool UserPositionPending() const { return FPositionQuestion != pqNone; }
  // Asks the position question when one is due (once, however often this is
  // called) and returns at once; ADone runs on the main thread when the
  // position is settled: the answer taken over, the coordinates computed,
  // the settings saved, Settled told, a waiting stream start made. Without
  // a due question ADone runs before AskUserPosition returns. The main
  // window calls it once it has shown.
  void AskUserPosition(std::function<void()> ADone = {});
  // Which question is due after the settings: in Germany without a postal
  // code, or abroad without coordinates, and none chosen yet.
  void InitUserPosition();

  // ---- result-stream starts while the question is open
  // True when a start of AMode must wait for the answer (the question was
  // asked and is still open): it is kept (one group; smAll when several
  // came) and made once the answer is in.
  bool HoldStreamStart(TStopMode AMode);
  // A stop of AMode forgets a start that waits for that group (smAll: any).
  void ForgetStreamStart(TStopMode AMode);
  // The start that waits; none when nothing waits.
  std::optional<TStopMode> WaitingStreamStart() const { return FStreamAfterPosition; }

  // ---- the location sensor
  // Starts the sensor read: the first sensor of the manager starts and
  // tmrWaitForLocation takes its reading. Nothing without the setting
  // EnableAutomaticGeolocation or without a sensor.
  void DoGeolocation();
  // The sensor manager on or off after the setting EnableAutomaticGeolocation.
  void InitLocationSensor();
  // The body of tmrWaitForLocation: the reading taken when both coordinates
  // are set and it lies more than 2 km from the stored position (saved,
  // SensorMoved told); the sensor stops.
  void tmrWaitForLocationTimer();
  // Shut-down: the wait stops, the sensor stops, an active manager is
  // deactivated (an error is logged); the sensors are forgotten.
  void StopSensors();
  QTimer& tmrWaitForLocation() { return FWaitForLocation; }
  // The sensor that is read (DoGeolocation sets it; null before and when
  // the manager is switched off).
  const std::shared_ptr<ILocationSensor>& LocationSensor() const { return FLocationSensor; }
  void SetLocationSensor(std::shared_ptr<ILocationSensor> ASensor) { FLocationSensor = std::move(ASensor); }
  // The sensors of the manager when it was switched on.
  const std::vector<std::shared_ptr<ILocationSensor>>& LocationSensorArray() const { return FLocationSensorArray; }

private:
  void ContinueUserPositionInDE();
  void TakeOverPostalCodeAnswer(const TSelectPLZResult& AResult);
  void PositionAnswered(const TSelectPLZResult& AResult);

  TProperties& FProperties;
  IPostalCodeDialog& FDialog;
  TOwnPositionDeps FDeps;
  // The position question a start without a stored position needs: none,
  // in Germany (the coordinates follow from the postal code), or abroad.
  enum TPositionQuestion { pqNone, pqInDE, pqAbroad };
  TPositionQuestion FPositionQuestion = pqNone;
  bool FPositionAsked = false;
  std::vector<std::function<void()>> FPositionWaiters;
  // A stream start that came while the question was open (the group; smAll
  // when several came).
  std::optional<TStopMode> FStreamAfterPosition;
  std::shared_ptr<ILocationSensor> FLocationSensor;
  std::vector<std::shared_ptr<ILocationSensor>> FLocationSensorArray;
  QTimer FWaitForLocation;
  // Alive while this object is; the dialog's answer checks it.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
