/*
 * Redirects a test's environment to a temporary home, reads and writes test files, and runs the
 * event loop while a test waits. SetUp saves each variable before it overwrites it, and TearDown
 * puts the saved state back before the folder is deleted. ServeEventsFor is built on
 * ServeEventsUntil with a clock as its condition.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must live in the
// namespace of the Qt types.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& AValue, std::ostream* AOut) {
  *AOut << '"' << AValue.toStdString() << '"';
}

void PrintTo(const QByteArray& AValue, std::ostream* AOut) {
  *AOut << '"' << AValue.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {
// The order must match Dirs in SetUp; FSaved and FHadValue use the same index.
const char* const EnvNames[5] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
}

void TTempHomeTest::SetUp() {
  FHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnok-test-XXXXXX"));
  ASSERT_TRUE(FHome->isValid());
  const QString Base = FHome->path();
  const QString Dirs[5] = {Base, Base + QStringLiteral("/.local/share"), Base + QStringLiteral("/.config"),
                           Base + QStringLiteral("/.cache"), Base + QStringLiteral("/runtime")};
  for (int I = 0; I < 5; ++I) {
    // Kept apart from the value, since qgetenv alone does not tell an unset variable from an empty
    // one.
    FHadValue[I] = qEnvironmentVariableIsSet(EnvNames[I]);
    FSaved[I] = qgetenv(EnvNames[I]);
    QDir().mkpath(Dirs[I]);
    QFile::setPermissions(Dirs[I], QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(EnvNames[I], QFile::encodeName(Dirs[I]));
  }
  SetDefaultFormatSettings(PinnedFormatSettings());
}

void TTempHomeTest::TearDown() {
  for (int I = 0; I < 5; ++I) {
    if (FHadValue[I]) qputenv(EnvNames[I], FSaved[I]);
    else qunsetenv(EnvNames[I]);
  }
  ResetDefaultFormatSettings();
  FHome.reset();
}

QString TTempHomeTest::HomeDir() const {
  return FHome->path();
}

QString TTempHomeTest::HomePath(const QString& ARelative) const {
  return FHome->path() + QLatin1Char('/') + ARelative;
}

TFormatSettings TTempHomeTest::PinnedFormatSettings() {
  return GermanFormatSettings;
}

void WriteTestFile(const QString& APath, const QByteArray& AData) {
  QDir().mkpath(QFileInfo(APath).absolutePath());
  QFile F(APath);
  // A failed ASSERT leaves only this function; the calling test runs on unless it checks for the
  // failure.
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate)) << APath.toStdString();
  ASSERT_EQ(F.write(AData), AData.size());
}

QByteArray ReadTestFile(const QString& APath) {
  QFile F(APath);
  // A file that cannot be opened gives the same empty result as an empty file.
  if (!F.open(QIODevice::ReadOnly)) return QByteArray();
  return F.readAll();
}

bool ServeEventsUntil(const std::function<bool()>& APredicate, int ATimeoutMs) {
  QElapsedTimer Clock;
  Clock.start();
  // The condition is tested first, so one that already holds returns without serving any event.
  while (!APredicate()) {
    // Events are served at least once after the deadline: a thread that the
    // machine kept waiting past it gets its events before the verdict.
    const bool Late = Clock.elapsed() > ATimeoutMs;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (Late) return APredicate();
    QThread::msleep(1);
  }
  return true;
}

void ServeEventsFor(int AMs) {
  QElapsedTimer Clock;
  Clock.start();
  // The clock condition ends the wait; the extra second only keeps the timeout from coming first.
  ServeEventsUntil([&] { return Clock.elapsed() >= AMs; }, AMs + 1000);
}
