/*
 * Joins a service's configured origin, an optional port and a path by plain text appending.
 */
#include "services/KTV.Services.Config.h"

#include "core/KTV.ServiceConfig.h"

QString ServiceURL(const QString& AName, const QString& APath, int AFixedPort) {
  const QString Origin = TServiceConfig::Service(AName);
  QString Host;
  int Port = -1;
  QString Result = Origin;
  // A negative Port means the origin names none; an origin that cannot be split stays as it is.
  if (AFixedPort > 0 && TServiceConfig::SplitOrigin(Origin, Host, Port, -1) && Port < 0)
    Result += QLatin1Char(':') + QString::number(AFixedPort);
  return Result + APath;
}

bool IsServiceConfigured(const QString& AName) {
  return TServiceConfig::Service(AName) != TServiceConfig::DefaultService(AName);
}
