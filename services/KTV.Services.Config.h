#pragma once

// Where the requests of the online services go. A service's origin is a
// setting (server.ini, section [services], read by TServiceConfig); its
// port, when the protocol fixes one, and its paths are fixed here in the
// callers. An unconfigured service keeps its built-in origin under
// ".invalid", which the HTTP client refuses at once, so it costs nothing.

#include <QString>

// The origin of TServiceConfig::Service(AName), then ":" + AFixedPort when
// the origin names no port and AFixedPort > 0, then APath (which begins with
// "/"). A configured origin with a port keeps its own (tests reach their
// fakes so).
QString ServiceURL(const QString& AName, const QString& APath, int AFixedPort = 0);

// False while the service's built-in default origin stands.
bool IsServiceConfigured(const QString& AName);
