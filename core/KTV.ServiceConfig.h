#pragma once

// The addresses of the outside services and the keys the program would
// otherwise carry as constants. Both come from server.ini (sections
// [services] and [keys]); the settings store hands them over once at start
// with Configure. Until then, and for every name the file does not set, the
// built-in defaults below hold: services on the reserved domain
// "varnok.invalid" (which never resolves), keys with their fixed values.
//
// Read from any thread at any time; Configure and ResetToDefaults take the
// write lock. Key values are never logged and never end up in error texts.

#include <QMap>
#include <QString>
#include <QStringList>

class TServiceConfig {
public:
  TServiceConfig() = delete;

  // Origin "scheme://host[:port]" (no trailing "/") of the named service.
  // Unconfigured names give "https://<name>.varnok.invalid".
  static QString Service(const QString& AName);

  // Value of a known key; "" for a name that is not in the table of keys.
  static QString Key(const QString& AName);

  // Replaces the configuration (names case-insensitive). A service origin is
  // taken when IsAcceptedOrigin holds; any other is ignored (the default
  // stays) and reported once to the logging shim. Keys of names the table
  // does not know are ignored.
  static void Configure(const QMap<QString, QString>& AServices, const QMap<QString, QString>& AKeys);

  // Back to the built-in defaults (tests).
  static void ResetToDefaults();

  // "https://host[:port]", or "http://host[:port]" when the host is a
  // loopback address (127.0.0.0/8, ::1, localhost). No user, path (except a
  // lone "/"), query or fragment.
  static bool IsAcceptedOrigin(const QString& AOrigin);

  // The built-in default origin of a service name.
  static QString DefaultService(const QString& AName);

  // The names of the table of keys (lower case).
  static QStringList KnownKeys();

  // Host and port of an origin; the port is ADefaultPort when the origin
  // names none. False when the text is no origin.
  static bool SplitOrigin(const QString& AOrigin, QString& AHost, int& APort, int ADefaultPort);
};
