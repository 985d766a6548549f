#pragma once

// Pins TZ for the lifetime of the object, so local-time conversions and
// golden texts do not depend on the machine.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class TFixedTimeZone {
 public:
  explicit TFixedTimeZone(const char* AZone) : FHad(qEnvironmentVariableIsSet("TZ")), FSaved(qgetenv("TZ")) {
    qputenv("TZ", AZone);
    tzset();
  }
  ~TFixedTimeZone() {
    if (FHad)
      qputenv("TZ", FSaved);
    else
      qunsetenv("TZ");
    tzset();
  }
  TFixedTimeZone(const TFixedTimeZone&) = delete;
  TFixedTimeZone& operator=(const TFixedTimeZone&) = delete;

 private:
  bool FHad;
  QByteArray FSaved;
};
