#include "platform/KTV.Platform.SystemEvents.h"

#include "core/CodeSiteLogging.h"

#include <QDBusError>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString PrepareForSleepSignal = QStringLiteral("PrepareForSleep");

}  // namespace

TLogindSystemEvents::TLogindSystemEvents(QDBusConnection ABus) : FBus(std::move(ABus)) {
  if (!FBus.isConnected()) {
    // Normal in containers and on CI: a note, not a warning.
    CodeSite.SendMsg(QStringLiteral("System events: no system bus (%1); sleep and wake-up go unnoticed")
                           .arg(FBus.lastError().message()));
    return;
  }
  // A name that nobody owns yet is watched: logind may start after us.
  FListening = FBus.connect(LogindService, LogindPath, LogindManager, PrepareForSleepSignal, this,
                            SLOT(PrepareForSleep(bool)));
  if (!FListening)
    CodeSite.SendError(QStringLiteral("System events: PrepareForSleep not subscribed: %1").arg(FBus.lastError().message()));
}

TLogindSystemEvents::~TLogindSystemEvents() {
  if (FListening)
    FBus.disconnect(LogindService, LogindPath, LogindManager, PrepareForSleepSignal, this, SLOT(PrepareForSleep(bool)));
}

void TLogindSystemEvents::PrepareForSleep(bool AStart) {
  // Copied: a callback may replace itself.
  const std::function<void()> Callback = AStart ? FOnSleep : FOnWakeUp;
  if (!Callback) return;
  try {
    Callback();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("System events: %1 handler: %2")
                           .arg(AStart ? QStringLiteral("sleep") : QStringLiteral("wake-up"), QString::fromUtf8(E.what())));
  }
}
