#include "platform/KTV.Platform.Register.h"

#include "platform/KTV.Platform.Appearance.h"
#include "platform/KTV.Platform.CodeSignature.h"
#include "platform/KTV.Platform.Launcher.h"
#include "platform/KTV.Platform.Notifications.h"
#include "platform/KTV.Platform.Sound.h"
#include "platform/KTV.Platform.SystemEvents.h"
#include "core/KTV.PlatformServices.h"

#include <QCoreApplication>

#include <memory>

namespace {

// A QObject of the main thread, shared through a slot: it is deleted there,
// and not at all once the application object is gone (process end).
template <class T>
std::shared_ptr<T> MainThreadObject(T* AObject) {
  return std::shared_ptr<T>(AObject, [](T* P) {
    if (QCoreApplication::instance()) P->deleteLater();
  });
}

}  // namespace

void RegisterPlatformServices() {
  TPlatformServices::SetProcessLauncher(std::make_shared<TXdgLauncher>());
  TPlatformServices::SetCodeSignatureCheck(std::make_shared<TManifestSignatureCheck>());
  TPlatformServices::SetSoundPlayer(MainThreadObject(new TMediaSoundPlayer));
  TPlatformServices::SetSystemEvents(MainThreadObject(new TLogindSystemEvents));
  TPlatformServices::SetAppearance(MainThreadObject(new TDesktopAppearance));
  // Only with a notification server; the program's main may put the system
  // tray in the empty slot.
  std::shared_ptr<TFreedesktopNotifier> Notifier = MainThreadObject(new TFreedesktopNotifier);
  if (Notifier->IsAvailable()) TPlatformServices::SetDesktopNotifier(Notifier);
}
