/*
 * Keeps one process-wide slot per desktop service and hands out shared pointers to what is
 * registered there. Setters and getters hold the registry's single lock just long enough to swap
 * or copy a pointer; calls on the service itself run outside it. Appearance and LocationSensors
 * fill an empty slot with a built-in default, while the other getters return null until something
 * is registered, so their callers have to test the result.
 */
#include "core/KTV.PlatformServices.h"

#include <mutex>

namespace {

// The callback is dropped because both answers are constant: there is never a change to report.
class TLightAppearance final : public IAppearance {
public:
  bool CanUseDarkMode() override { return false; }
  bool IsDarkMode() override { return false; }
  void SetOnChanged(std::function<void()>) override {}
};

// A desktop without position sensors: it can be switched on and off, and
// has nothing to offer either way.
class TNoLocationSensors final : public ILocationSensors {
public:
  bool IsActive() override { return FActive; }
  void Activate() override { FActive = true; }
  void Deactivate() override { FActive = false; }
  std::vector<std::shared_ptr<ILocationSensor>> Sensors() override { return {}; }

private:
  bool FActive = false;
};

struct TRegistry {
  std::mutex Lock;
  std::shared_ptr<IProcessLauncher> Launcher;
  std::shared_ptr<ICodeSignatureCheck> SignatureCheck;
  std::shared_ptr<ISoundPlayer> Sound;
  std::shared_ptr<ICredentialStore> Credentials;
  std::shared_ptr<IAppearance> Appearance;
  std::shared_ptr<INotifier> Notifier;
  std::shared_ptr<ILocationSensors> Location;
  std::shared_ptr<ISystemEvents> SystemEvents;
};

// Built on first use, so a registration made during static initialisation still finds a
// constructed registry.
TRegistry& Registry() {
  static TRegistry R;
  return R;
}

// ASlot must belong to Registry(), whose lock is the one taken. A replaced service may be
// destroyed under that lock, so its destructor must not call back into TPlatformServices:
// std::mutex is not recursive.
template <class T>
void Put(std::shared_ptr<T>& ASlot, std::shared_ptr<T> AValue) {
  std::lock_guard<std::mutex> Guard(Registry().Lock);
  ASlot = std::move(AValue);
}

// The copy is made under the lock and keeps the service alive for the caller even if another
// thread replaces it or calls Reset.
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

void TPlatformServices::SetAppearance(std::shared_ptr<IAppearance> AValue) {
  Put(Registry().Appearance, std::move(AValue));
}
std::shared_ptr<IAppearance> TPlatformServices::Appearance() {
  // Testing and filling the slot must happen under one lock, or two threads could each create a
  // default; Get followed by Put would leave that gap.
  std::lock_guard<std::mutex> Guard(Registry().Lock);
  if (!Registry().Appearance) Registry().Appearance = std::make_shared<TLightAppearance>();
  return Registry().Appearance;
}

void TPlatformServices::SetDesktopNotifier(std::shared_ptr<INotifier> AValue) {
  Put(Registry().Notifier, std::move(AValue));
}
std::shared_ptr<INotifier> TPlatformServices::DesktopNotifier() {
  return Get(Registry().Notifier);
}

void TPlatformServices::SetLocationSensors(std::shared_ptr<ILocationSensors> AValue) {
  Put(Registry().Location, std::move(AValue));
}
std::shared_ptr<ILocationSensors> TPlatformServices::LocationSensors() {
  std::lock_guard<std::mutex> Guard(Registry().Lock);
  if (!Registry().Location) Registry().Location = std::make_shared<TNoLocationSensors>();
  return Registry().Location;
}

void TPlatformServices::SetSystemEvents(std::shared_ptr<ISystemEvents> AValue) {
  Put(Registry().SystemEvents, std::move(AValue));
}
std::shared_ptr<ISystemEvents> TPlatformServices::SystemEvents() {
  return Get(Registry().SystemEvents);
}

// One lock spans all the slots, so no getter sees a half-cleared registry. A default location
// manager made afterwards starts inactive again.
void TPlatformServices::Reset() {
  std::lock_guard<std::mutex> Guard(Registry().Lock);
  Registry().Launcher.reset();
  Registry().SignatureCheck.reset();
  Registry().Sound.reset();
  Registry().Credentials.reset();
  Registry().Appearance.reset();
  Registry().Notifier.reset();
  Registry().Location.reset();
  Registry().SystemEvents.reset();
}
