#include "KTV.PlatformServices.h"

#include <mutex>

namespace {

struct TRegistry {
  std::mutex Lock;
  std::shared_ptr<IProcessLauncher> Launcher;
  std::shared_ptr<ICodeSignatureCheck> SignatureCheck;
  std::shared_ptr<ISoundPlayer> Sound;
  std::shared_ptr<ICredentialStore> Credentials;
};

TRegistry& Registry() {
  static TRegistry R;
  return R;
}

template <class T>
void Put(std::shared_ptr<T>& ASlot, std::shared_ptr<T> AValue) {
  std::lock_guard<std::mutex> Guard(Registry().Lock);
  ASlot = std::move(AValue);
}

template <class T>
std::shared_ptr<T> Get(const std::shared_ptr<T>& ASlot) {
  std::lock_guard<std::mutex> Guard(Registry().Lock);
  return ASlot;
}

}  // namespace

void TPlatformServices::SetProcessLauncher(std::shared_ptr<IProcessLauncher> AValue) {
  Put(Registry().Launcher, std::move(AValue));
}
std::shared_ptr<IProcessLauncher> TPlatformServices::ProcessLauncher() {
  return Get(Registry().Launcher);
}

void TPlatformServices::SetCodeSignatureCheck(std::shared_ptr<ICodeSignatureCheck> AValue) {
  Put(Registry().SignatureCheck, std::move(AValue));
}
std::shared_ptr<ICodeSignatureCheck> TPlatformServices::CodeSignatureCheck() {
  return Get(Registry().SignatureCheck);
}

void TPlatformServices::SetSoundPlayer(std::shared_ptr<ISoundPlayer> AValue) {
  Put(Registry().Sound, std::move(AValue));
}
std::shared_ptr<ISoundPlayer> TPlatformServices::SoundPlayer() {
  return Get(Registry().Sound);
}

void TPlatformServices::SetCredentialStore(std::shared_ptr<ICredentialStore> AValue) {
  Put(Registry().Credentials, std::move(AValue));
}
std::shared_ptr<ICredentialStore> TPlatformServices::CredentialStore() {
  return Get(Registry().Credentials);
}

void TPlatformServices::Reset() {
  std::lock_guard<std::mutex> Guard(Registry().Lock);
  Registry().Launcher.reset();
  Registry().SignatureCheck.reset();
  Registry().Sound.reset();
  Registry().Credentials.reset();
}
