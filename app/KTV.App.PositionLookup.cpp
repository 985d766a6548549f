/*
 * Runs a position lookup as a chain of callbacks: Start switches the sensor on and arms a
 * single-shot timer, TimerFired hands the coordinates to a geocoder, and Finish shuts the sensor
 * down and reports through OnDone. FRunning links the steps: it is set once the sensor has started
 * and cleared by StopSensors, so answers outside a run are dropped. The wait time is shared by all
 * lookups.
 */
#include "app/KTV.App.PositionLookup.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.OnlineServices.h"
#include "services/KTV.Services.Jobs.h"
#include "app/KTV.App.WindowContext.h"

#include <QPointer>

namespace {

int GWaitMs = 5000;

}  // namespace

IGeocoder& CurrentGeocoder() {
  static TNullOnlineServices Null;
  return WindowContext() ? WindowContext()->OnlineServices().Geocoder() : Null.Geocoder();
}

IAddressSearch& CurrentAddressSearch() {
  static TNullOnlineServices Null;
  return WindowContext() ? WindowContext()->OnlineServices().AddressSearch() : Null.AddressSearch();
}

void TPositionLookup::SetWaitMs(int AMs) {
  // A negative wait becomes 0, and the timer then fires on the next pass of the event loop.
  GWaitMs = std::max(0, AMs);
}

int TPositionLookup::WaitMs() {
  return GWaitMs;
}

TPositionLookup::TPositionLookup(QObject* AParent) : QObject(AParent) {
  FTimer.setObjectName(QStringLiteral("tmrWaitForLocation"));
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TPositionLookup::TimerFired);
}

TPositionLookup::~TPositionLookup() {
  FTimer.stop();
  // The manager can be active without a run, since Start leaves it on when it finds no sensor.
  if (FRunning || (FManager && FManager->IsActive())) StopSensors();
}

bool TPositionLookup::Start(TMode AMode) {
  // A second call during a run changes nothing; the first call's mode stays in force.
  if (FRunning) return true;
  FMode = AMode;
  FManager = TPlatformServices::LocationSensors();
  if (!FManager) return false;
  FManager->Activate();
  FLocationSensorArray = FManager->Sensors();
  if (FLocationSensorArray.empty()) return false;
  FLocationSensor = FLocationSensorArray.front();
  FLocationSensor->Start();
  FRunning = true;
  FTimer.start(GWaitMs);
  return true;
}

void TPositionLookup::TimerFired() {
  FTimer.stop();
  if (!FRunning || !FLocationSensor) return;
  const double Lat = FLocationSensor->Latitude();
  const double Lon = FLocationSensor->Longitude();
  const QPointer<TPositionLookup> Self(this);
  IGeocoder& Geocoder = CurrentGeocoder();
  if (FMode == lmAsync) {
    Geocoder.GetPostalCode(Lat, Lon, [Self](bool ASuccess, const QString& APostalCode) {
      if (Self) Self->Finish(ASuccess, ASuccess ? APostalCode : QString());
    });
    return;
  }
  TServiceJobs* Jobs = WindowContext() ? WindowContext()->ServiceJobs() : nullptr;
  const bool Queued =
      Jobs && Jobs->Run(jpOwnThread, [Jobs, Self, &Geocoder, Lat, Lon](const TJobToken&) {
        const auto [Ok, PostalCode] = Geocoder.GetPostalCodeSync(Lat, Lon);
        Jobs->PostToMain(QPointer<QObject>(Self.data()), [Self, Ok, PostalCode] {
          if (Self) Self->Finish(Ok, PostalCode);
        });
      });
  // No answer will come without a queued job, so the run is ended here as failed.
  if (!Queued) {
    CodeSite.SendError(QStringLiteral("TPositionLookup: no worker for the geocoding request"));
    Finish(false, QString());
  }
}

void TPositionLookup::Finish(bool ASuccess, const QString& AReply) {
  if (!FRunning) return;
  // Stopping first clears FRunning, so OnDone may already call Start for a new run.
  StopSensors();
  if (OnDone) OnDone(ASuccess, AReply);
}

void TPositionLookup::StopSensors() {
  FRunning = false;
  if (FLocationSensor) FLocationSensor->Stop();
  FLocationSensor.reset();
  FLocationSensorArray.clear();
  if (FManager) FManager->Deactivate();
}
