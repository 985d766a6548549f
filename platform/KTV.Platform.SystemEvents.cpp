/*
 * Turns logind's PrepareForSleep signal into the sleep and wake-up callbacks. While the owner of
 * the logind name is unknown, PrepareForSleep holds what it hears; OwnerChanged later replays the
 * held signals that came from the owner. Once the owner is known, signals are checked and passed
 * on at once. Both ways end in Deliver.
 */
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
  FLogind = new TBusNameOwner(FBus, LogindService, 5000, this);
  FLogind->SetOnChanged([this] { OwnerChanged(); });
  FListening = FBus.connect(QString(), LogindPath, LogindManager, PrepareForSleepSignal, this,
                            SLOT(PrepareForSleep(bool, QDBusMessage)));
  if (!FListening)
    CodeSite.SendError(QStringLiteral("System events: PrepareForSleep not subscribed: %1").arg(FBus.lastError().message()));
}

// FListening is set only when the connect took, so nothing is disconnected without a bus. The
// arguments must stay the same as in the connect, or the match is not found.
TLogindSystemEvents::~TLogindSystemEvents() {
  if (FListening)
    FBus.disconnect(QString(), LogindPath, LogindManager, PrepareForSleepSignal, this,
                    SLOT(PrepareForSleep(bool, QDBusMessage)));
}

void TLogindSystemEvents::PrepareForSleep(bool AStart, const QDBusMessage& AMessage) {
  if (!FLogind->Owner()) {
    // A few at most: a sleep and a wake-up.
    if (FHeld.size() < 8) FHeld.append({AMessage.service(), AStart});
    return;
  }
  if (FLogind->IsFrom(AMessage)) Deliver(AStart);
}

// The held list is emptied whatever the answer is; with no owner its signals are dropped. Held
// (":1.5", true) and (":1.9", false) with the owner ":1.5" deliver the sleep only.
void TLogindSystemEvents::OwnerChanged() {
  const std::optional<QString> Owner = FLogind->Owner();
  // Taken out before the loop, so a callback that leads back here cannot change the list being
  // walked.
  const auto Held = std::exchange(FHeld, {});
  for (const auto& [Sender, Start] : Held)
    if (Owner && !Owner->isEmpty() && Sender == *Owner) Deliver(Start);
}

void TLogindSystemEvents::Deliver(bool AStart) {
  // Copied: a callback may replace itself.
  const std::function<void()> Callback = AStart ? FOnSleep : FOnWakeUp;
  if (!Callback) return;
  // A handler's exception ends here, as it must not travel through Qt's event delivery.
  try {
    Callback();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("System events: %1 handler: %2")
                           .arg(AStart ? QStringLiteral("sleep") : QStringLiteral("wake-up"), QString::fromUtf8(E.what())));
  }
}
