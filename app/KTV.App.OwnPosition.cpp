/*
 * Settles the dealer's position in the shared settings, either from an answered question or from
 * one sensor reading. InitUserPosition decides which question is due, AskUserPosition opens the
 * dialog once and collects waiters, and PositionAnswered stores the result, tells Settled, then
 * releases the held stream start and the waiters, in that order. For the sensor,
 * InitLocationSensor has to fill the sensor list before DoGeolocation can start a reading, which
 * the single-shot timer collects later.
 */
#include "app/KTV.App.OwnPosition.h"

#include "core/CodeSiteLogging.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Geo.h"
#include "core/KTV.Threads.Inbox.h"

#include <utility>

TOwnPosition::TOwnPosition(TProperties& AProperties, IPostalCodeDialog& ADialog, TOwnPositionDeps ADeps)
    : FProperties(AProperties), FDialog(ADialog), FDeps(std::move(ADeps)) {
  // Empty members get defaults here, so later calls need no check. Save gets none: left empty, its
  // first call throws std::bad_function_call.
  if (!FDeps.Settled) FDeps.Settled = [] {};
  if (!FDeps.SensorMoved) FDeps.SensorMoved = [] {};
  if (!FDeps.StartStream) FDeps.StartStream = [](TStopMode) {};
  if (!FDeps.PostalCodePosition)
    FDeps.PostalCodePosition = [](const QString& APostalCode, double& ALat, double& ALon) {
      TGeoHandling Geo(QStringLiteral("ReadOnly"));
      return Geo.GetLatLonFromPLZ(APostalCode, ALat, ALon);
    };
  if (!FDeps.Guard) FDeps.Guard = [](const std::function<void()>& ABody) { ABody(); };
  if (!FDeps.ShuttingDown) FDeps.ShuttingDown = [] { return false; };
  FWaitForLocation.setSingleShot(true);
  FWaitForLocation.setInterval(WaitForLocationMs);
  QObject::connect(&FWaitForLocation, &QTimer::timeout, &FWaitForLocation,
                   [this] { FDeps.Guard([this] { tmrWaitForLocationTimer(); }); });
}

// ---------------------------------------------------------------------------
// The position question

void TOwnPosition::TakeOverPostalCodeAnswer(const TSelectPLZResult& AResult) {
  TProperties& P = FProperties;
  P.UserIsInDE = AResult.UserIsInDE;
  P.UserZIP = AResult.UserZIP;
  P.UserSLat = AResult.UserLat;
  P.UserSLon = AResult.UserLon;
  // Once this is set InitUserPosition finds no question due, even if the postal code or the
  // coordinates stayed empty.
  P.PLZSelected = true;
}

void TOwnPosition::ContinueUserPositionInDE() {
  TProperties& P = FProperties;
  // An empty or "0" latitude text means that no coordinates were entered, so they come from the
  // postal code. An unknown code or a failed lookup ends as 0/0, which is saved as well.
  if (P.UserSLat.isEmpty() || P.UserSLat == QLatin1String("0")) {
    double Lat = 0, Lon = 0;
    try {
      if (!FDeps.PostalCodePosition(P.UserZIP, Lat, Lon)) Lat = Lon = 0;
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("DMMain: own position: %1").arg(QString::fromUtf8(E.what())));
      Lat = Lon = 0;
    }
    P.UserLat = Lat;
    P.UserLon = Lon;
  } else {
    // Stored as entered, in the German form: "52,52"; anything else is 0.
    P.UserLat = StrToFloatDef(P.UserSLat, 0, GermanFormatSettings);
    P.UserLon = StrToFloatDef(P.UserSLon, 0, GermanFormatSettings);
  }
  FDeps.Save();
}

void TOwnPosition::InitUserPosition() {
  const TProperties& P = FProperties;
  if (P.UserIsInDE && P.UserZIP.isEmpty() && !P.PLZSelected)
    FPositionQuestion = pqInDE;
  else if (!P.UserIsInDE && P.UserSLat == QLatin1String("0") && P.UserSLon == QLatin1String("0") && !P.PLZSelected)
    FPositionQuestion = pqAbroad;
  else
    FPositionQuestion = pqNone;
}

void TOwnPosition::AskUserPosition(std::function<void()> ADone) {
  AssertMainThread();
  if (FPositionQuestion == pqNone) {
    if (ADone) ADone();
    return;
  }
  // Queued before the check below, so later callers are told too, and before DoSelect, because a
  // dialog that answers at once empties this list during that call.
  if (ADone) FPositionWaiters.push_back(std::move(ADone));
  if (FPositionAsked) return;
  FPositionAsked = true;
  // The dialog answers from the event loop, or at once (a cancelled
  // question without a dialog).
  std::weak_ptr<int> Alive = FAlive;
  FDialog.DoSelect([this, Alive](const TSelectPLZResult& AResult) {
    if (Alive.expired()) return;
    FDeps.Guard([&] { PositionAnswered(AResult); });
  });
}

void TOwnPosition::PositionAnswered(const TSelectPLZResult& AResult) {
  const TPositionQuestion Question = FPositionQuestion;
  if (Question == pqNone) return;
  // Settled even when saving fails (logged): the start goes on.
  FDeps.Guard([&] {
    // A cancelled question skips only the takeover; the settings as they stand are still worked
    // through and saved. A second answer never gets here, as the question is pqNone by then.
    if (AResult.Ok) TakeOverPostalCodeAnswer(AResult);
    if (Question == pqInDE) ContinueUserPositionInDE();
    else FDeps.Save();
  });
  // Has to come before StartStream: while the question counts as open, HoldStreamStart would hold
  // the released start again.
  FPositionQuestion = pqNone;
  // What was made with the stored position before the answer takes the new one.
  FDeps.Settled();
  if (FDeps.ShuttingDown()) return;
  if (const std::optional<TStopMode> Waiting = std::exchange(FStreamAfterPosition, std::nullopt))
    FDeps.StartStream(*Waiting);
  std::vector<std::function<void()>> Waiters;
  Waiters.swap(FPositionWaiters);
  // Each waiter gets its own Guard call, so with a Guard that catches, one that throws does not
  // keep the others from running.
  for (const std::function<void()>& Done : Waiters) FDeps.Guard([&] { Done(); });
}

bool TOwnPosition::HoldStreamStart(TStopMode AMode) {
  if (!FPositionAsked || !UserPositionPending()) return false;
  // The same mode twice stays that mode; two different ones widen to smAll, and a held smAll stays
  // smAll whatever follows.
  FStreamAfterPosition = FStreamAfterPosition && *FStreamAfterPosition != AMode ? smAll : AMode;
  return true;
}

void TOwnPosition::ForgetStreamStart(TStopMode AMode) {
  if (FStreamAfterPosition && (AMode == smAll || AMode == *FStreamAfterPosition)) FStreamAfterPosition.reset();
}

// ---------------------------------------------------------------------------
// Location sensor

void TOwnPosition::DoGeolocation() {
  // The sensor reads once; tmrWaitForLocation takes its position. The
  // top-offers poller keeps the one it was made with.
  if (!FProperties.EnableAutomaticGeolocation || FLocationSensorArray.empty()) return;
  FLocationSensor = FLocationSensorArray.front();
  if (!FLocationSensor) return;
  FLocationSensor->Start();
  FWaitForLocation.start();
}

void TOwnPosition::InitLocationSensor() {
  const std::shared_ptr<ILocationSensors> Manager = TPlatformServices::LocationSensors();
  if (!Manager) return;
  const bool Wanted = FProperties.EnableAutomaticGeolocation;
  if (Wanted && !Manager->IsActive()) {
    Manager->Activate();
    // The list is filled only when this call activates the manager; if it was active already, the
    // list stays as it was.
    FLocationSensorArray = Manager->Sensors();
  } else if (!Wanted && Manager->IsActive()) {
    Manager->Deactivate();
    // A wait still running then finds no sensor in tmrWaitForLocationTimer and leaves the position
    // alone.
    FLocationSensor.reset();
  }
}

void TOwnPosition::tmrWaitForLocationTimer() {
  FWaitForLocation.stop();
  if (!FLocationSensor) return;
  TProperties& P = FProperties;
  const double Lat = FLocationSensor->Latitude();
  const double Lon = FLocationSensor->Longitude();
  // A zero in either coordinate counts as no reading. With the 2 km limit, a shift of 0.01 degrees
  // of latitude (about 1.1 km) is ignored, one of 0.03 degrees (about 3.3 km) is stored.
  if (Lat != 0 && Lon != 0 && TGeoHandling::GetDistance(P.UserLat, Lat, P.UserLon, Lon) > LocationMoveKm) {
    P.UserLat = Lat;
    P.UserLon = Lon;
    FDeps.Save();
    FDeps.SensorMoved();
  }
  FLocationSensor->Stop();
}

void TOwnPosition::StopSensors() {
  FWaitForLocation.stop();
  try {
    if (FLocationSensor) FLocationSensor->Stop();
    const std::shared_ptr<ILocationSensors> Sensors = TPlatformServices::LocationSensors();
    if (Sensors && Sensors->IsActive()) Sensors->Deactivate();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: stopping the sensor: %1").arg(QString::fromUtf8(E.what())));
  }
  // Outside the try block, so the sensors are let go even when stopping them threw.
  FLocationSensor.reset();
  FLocationSensorArray.clear();
}
