#include "KTV.Platform.Register.h"

#include "KTV.Platform.CodeSignature.h"
#include "KTV.Platform.Launcher.h"
#include "KTV.Platform.Sound.h"
#include "KTV.PlatformServices.h"

#include <QCoreApplication>

#include <memory>

void RegisterPlatformServices() {
  TPlatformServices::SetProcessLauncher(std::make_shared<TXdgLauncher>());
  TPlatformServices::SetCodeSignatureCheck(std::make_shared<TManifestSignatureCheck>());
  // The player is a QObject of the main thread: it is deleted there, and not
  // at all once the application object is gone (process end).
  TPlatformServices::SetSoundPlayer(std::shared_ptr<TMediaSoundPlayer>(new TMediaSoundPlayer, [](TMediaSoundPlayer* P) {
    if (QCoreApplication::instance()) P->deleteLater();
  }));
}
