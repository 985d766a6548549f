#pragma once

// TStalledLookup: while it lives, a child process started from this one (a
// death test's "threadsafe" child, a QProcess) runs with the stalled name
// lookup preloaded (StalledNameLookup.cpp): getaddrinfo for Name() waits
// AMs milliseconds and fails. LookupsBegun() reads how many such lookups the
// children have begun. The environment is put back on destruction.

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

class TStalledLookup {
public:
  explicit TStalledLookup(const QString& AName, int AMs = 10000) : FName(AName) {
    FLog = FDir.path() + QStringLiteral("/lookups.log");
    const QByteArray Preload = QByteArray(VARNOK_STALLED_LOOKUP_LIB);
    const QByteArray OldPreload = qgetenv("LD_PRELOAD");
    Set("LD_PRELOAD", OldPreload.isEmpty() ? Preload : Preload + ' ' + OldPreload);
    Set("VARNOK_STALLED_NAME", AName.toUtf8());
    Set("VARNOK_STALLED_MS", QByteArray::number(AMs));
    Set("VARNOK_STALLED_LOG", FLog.toUtf8());
    // A sanitizer build's runtime wants to come first; the preloaded file
    // comes before it and is built without sanitizers.
    const QByteArray Asan = qgetenv("ASAN_OPTIONS");
    Set("ASAN_OPTIONS", (Asan.isEmpty() ? QByteArray() : Asan + ':') + "verify_asan_link_order=0");
  }
  ~TStalledLookup() {
    for (const auto& [Name, Old] : FSaved) {
      if (Old) qputenv(Name.c_str(), *Old);
      else qunsetenv(Name.c_str());
    }
  }
  TStalledLookup(const TStalledLookup&) = delete;
  TStalledLookup& operator=(const TStalledLookup&) = delete;

  const QString& Name() const { return FName; }
  // Lookups of Name() begun so far (in any process that had the preload).
  static int LookupsBegun() {
    const QByteArray Log = qgetenv("VARNOK_STALLED_LOG");
    if (Log.isEmpty()) return 0;
    QFile File(QString::fromUtf8(Log));
    if (!File.open(QIODevice::ReadOnly)) return 0;
    return int(File.readAll().count("lookup "));
  }

private:
  void Set(const char* AName, const QByteArray& AValue) {
    if (!FSaved.count(AName))
      FSaved[AName] = qEnvironmentVariableIsSet(AName) ? std::optional<QByteArray>(qgetenv(AName)) : std::nullopt;
    qputenv(AName, AValue);
  }

  QString FName;
  QTemporaryDir FDir;
  QString FLog;
  std::map<std::string, std::optional<QByteArray>> FSaved;
};
