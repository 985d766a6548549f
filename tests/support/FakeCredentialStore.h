#pragma once

// In-memory credential store for tests of code that keeps passwords; it can
// be switched to "not available", or to throwing from every call. Header only: include it from test folders
// whose library links varnok_storage.

#include "storage/KTV.Data.CredentialStore.h"

#include <QMap>

#include <mutex>
#include <stdexcept>
#include <string>

class TFakeCredentialStore : public ICredentialStore {
public:
  bool IsAvailable() override {
    std::lock_guard<std::mutex> Guard(FLock);
    ThrowIfSet();
    return FAvailable;
  }
  std::optional<QString> Read(const QString& AName) override {
    std::lock_guard<std::mutex> Guard(FLock);
    ++FReads;
    ThrowIfSet();
    if (!FAvailable || !FEntries.contains(AName)) return std::nullopt;
    return FEntries.value(AName);
  }
  bool Write(const QString& AName, const QString& AValue) override {
    std::lock_guard<std::mutex> Guard(FLock);
    ThrowIfSet();
    if (!FAvailable) return false;
    FEntries.insert(AName, AValue);
    return true;
  }
  bool Remove(const QString& AName) override {
    std::lock_guard<std::mutex> Guard(FLock);
    ThrowIfSet();
    if (!FAvailable) return false;
    FEntries.remove(AName);
    return true;
  }

  void SetAvailable(bool AValue) {
    std::lock_guard<std::mutex> Guard(FLock);
    FAvailable = AValue;
  }
  // Every call throws std::runtime_error(AWhat) from now on; empty: none does.
  void SetThrowing(const std::string& AWhat) {
    std::lock_guard<std::mutex> Guard(FLock);
    FThrow = AWhat;
  }
  // What the store holds, whether available or not.
  QMap<QString, QString> Entries() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FEntries;
  }
  int Reads() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FReads;
  }

private:
  void ThrowIfSet() const {
    if (!FThrow.empty()) throw std::runtime_error(FThrow);
  }

  mutable std::mutex FLock;
  bool FAvailable = true;
  QMap<QString, QString> FEntries;
  int FReads = 0;
  std::string FThrow;
};

// Installs a fresh fake for the lifetime of the object; afterwards the
// process goes back to the default store.
class TFakeCredentialStoreScope {
public:
  TFakeCredentialStoreScope() : FStore(std::make_shared<TFakeCredentialStore>()) { SetCredentialStore(FStore); }
  ~TFakeCredentialStoreScope() { SetCredentialStore(nullptr); }
  TFakeCredentialStore& Store() { return *FStore; }

private:
  std::shared_ptr<TFakeCredentialStore> FStore;
};
