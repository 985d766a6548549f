#pragma once

// The protected store for the account and proxy passwords. Passwords live
// only here: never in config.ini, never in a log or an error text.
//
// GetCredentialStore() answers the store registered in TPlatformServices,
// or, when none is, the desktop keyring (Secret Service, through QtKeychain).

#include "core/KTV.PlatformServices.h"

#include <QString>

#include <memory>
#include <optional>

// Entry names of the settings store.
inline const QString CredentialAccountPassword = QStringLiteral("account-password");
inline const QString CredentialProxyPassword = QStringLiteral("proxy-password");

std::shared_ptr<ICredentialStore> GetCredentialStore();
// Registers AStore in TPlatformServices; nullptr goes back to the keyring.
void SetCredentialStore(std::shared_ptr<ICredentialStore> AStore);

// The desktop keyring through QtKeychain, service "varnok-zuro". Each call
// runs its job on one keyring thread shared by the whole process and waits
// up to 5 s, so it can be called from any thread, with or without an event
// loop. An error of the keyring or the bus counts as "not available"; after
// a time-out (a keyring that waits for a prompt nobody answers) the store
// stays unavailable for the rest of the process. No plain-text fallback.
class TKeychainCredentialStore : public ICredentialStore {
public:
  explicit TKeychainCredentialStore(const QString& AService = QStringLiteral("varnok-zuro"), int ATimeoutMs = 5000);

  bool IsAvailable() override;
  std::optional<QString> Read(const QString& AName) override;
  bool Write(const QString& AName, const QString& AValue) override;
  bool Remove(const QString& AName) override;

private:
  QString FService;
  int FTimeoutMs;
};
