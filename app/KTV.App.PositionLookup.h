#pragma once

// TPositionLookup: the dealer's position from the machine's location sensor,
// turned into an address by the geocoding service. Both position dialogs
// (settings, postal code) run it behind their "find my position" button.
//
// Start activates the platform's sensor manager and starts its first sensor;
// after WaitMs (5000 ms; the sensor needs a moment for a fix) the timer
// tmrWaitForLocation reads the position and asks the geocoder of the data
// module's online services for the postal code: either through its
// asynchronous call (lmAsync) or through its blocking call on a worker of the
// data module's jobs (lmWorker), so that the window keeps painting meanwhile. At the end
// the sensor is stopped, the manager deactivated, and OnDone runs once on
// the main thread with the outcome.
//
// Every answer checks that the lookup still exists: a lookup freed before
// its timer or geocoder answered does nothing more. Freeing a running lookup
// stops the timer and the sensor and deactivates the manager.
//
// Main thread only (the worker touches only the geocoder).

#include "core/KTV.PlatformServices.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class IAddressSearch;
class IGeocoder;

class TPositionLookup final : public QObject {
  Q_OBJECT

public:
  enum TMode { lmAsync, lmWorker };

  explicit TPositionLookup(QObject* AParent = nullptr);
  ~TPositionLookup() override;

  // False, with the manager left active and nothing started, when the
  // manager lists no sensor; true once the first sensor runs and the timer
  // waits.
  bool Start(TMode AMode);
  bool IsRunning() const { return FRunning; }

  // ASuccess: the geocoder answered; APostalCode: the postal code of its
  // reply ("" when it failed or the reply names none).
  std::function<void(bool ASuccess, const QString& APostalCode)> OnDone;

  QTimer& tmrWaitForLocation() { return FTimer; }

  // The information when the machine has no location sensor, and the
  // warning when the geocoder gave no answer.
  static QString NoSensorText() { return QStringLiteral("Ihr Standort konnte nicht ermittelt werden."); }
  static QString LookupFailedText() { return QStringLiteral("Standort konnte nicht ermittelt werden."); }

  // The wait between starting the sensor and reading it (5000 ms; tests
  // shorten it).
  static void SetWaitMs(int AMs);
  static int WaitMs();

private:
  void TimerFired();
  void Finish(bool ASuccess, const QString& AReply);
  void StopSensors();

  std::shared_ptr<ILocationSensors> FManager;
  std::vector<std::shared_ptr<ILocationSensor>> FLocationSensorArray;
  std::shared_ptr<ILocationSensor> FLocationSensor;
  QTimer FTimer;
  TMode FMode = lmAsync;
  bool FRunning = false;
};

// The geocoder and address search of the data module's online services;
// the null objects (failing at once) while there is no data module.
IGeocoder& CurrentGeocoder();
IAddressSearch& CurrentAddressSearch();
