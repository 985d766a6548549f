#include "KTV.Platform.Register.h"

#include "KTV.Platform.CodeSignature.h"
#include "KTV.Platform.Launcher.h"
#include "KTV.PlatformServices.h"

#include <memory>

void RegisterPlatformServices() {
  TPlatformServices::SetProcessLauncher(std::make_shared<TXdgLauncher>());
  TPlatformServices::SetCodeSignatureCheck(std::make_shared<TManifestSignatureCheck>());
}
