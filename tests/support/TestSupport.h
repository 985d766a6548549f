#pragma once

// Shared test helpers: readable printing of QString, and a fixture that gives
// each test its own HOME/XDG folders and pins the default format settings.

#include "core/KTV.SysUtils.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
void PrintTo(const QString& AValue, std::ostream* AOut);
void PrintTo(const QByteArray& AValue, std::ostream* AOut);
QT_END_NAMESPACE

// Each test runs with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR pointing into a fresh temporary folder (0700), so nothing
// touches the real program folder. The default format settings are pinned to
// PinnedFormatSettings() (German) unless a test sets others.
class TTempHomeTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The temporary home folder of this test.
  QString HomeDir() const;
  // A path below the temporary home folder.
  QString HomePath(const QString& ARelative) const;

  static TFormatSettings PinnedFormatSettings();

private:
  std::unique_ptr<QTemporaryDir> FHome;
  QByteArray FSaved[5];
  bool FHadValue[5] = {};
};

// Writes AData to a file (creating folders); fails the test on error.
void WriteTestFile(const QString& APath, const QByteArray& AData);
QByteArray ReadTestFile(const QString& APath);

// Serves the event loop (timers, queued calls, the inbox's wake-ups) until
// APredicate holds: false when ATimeoutMs passed first.
bool ServeEventsUntil(const std::function<bool()>& APredicate, int ATimeoutMs = 10000);
// Serves the event loop for AMs whatever happens (to show that nothing more
// arrives).
void ServeEventsFor(int AMs);
