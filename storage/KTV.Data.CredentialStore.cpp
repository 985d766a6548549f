#include "storage/KTV.Data.CredentialStore.h"

#include "core/CodeSiteLogging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

// Whether a session bus is named at all. Without one the D-Bus library would
// try to launch a bus of its own (X11 autolaunch), which can leave daemons
// behind or wait on an unlock prompt; the store is simply not available then.
bool SessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !Runtime.isEmpty() && QFileInfo::exists(Runtime + QStringLiteral("/bus"));
}

// ---------------------------------------------------------------------------
// The keyring thread. QtKeychain queues its jobs in one executor object that
// lives in the thread of the first job and needs an event loop there; the
// Secret Service calls are answered through that loop. Running every job on
// one thread of our own keeps the executor in one place for the whole run
// and lets worker threads without a loop use the store.

enum class TJobKind { Read, Write, Delete };

enum class TJobState { Done, NotFound, Failed };

struct TJobResult {
  TJobState State = TJobState::Failed;
  QString Text;
};

class TKeyringThread {
public:
  static TKeyringThread& Instance() {
    // Never destroyed: a job that hangs in the keyring must not block the exit.
    static TKeyringThread* Thread = new TKeyringThread;
    return *Thread;
  }

  TJobResult Run(TJobKind AKind, const QString& AService, const QString& AName, const QString& AValue, int ATimeoutMs) {
    if (FStuck.load() || !FThread->isRunning() || !SessionBusConfigured()) return {};
    auto Promise = std::make_shared<std::promise<TJobResult>>();
    std::future<TJobResult> Future = Promise->get_future();
    const bool Posted = QMetaObject::invokeMethod(
        FContext,
        [Promise, AKind, AService, AName, AValue]() {
          QKeychain::Job* Job = nullptr;
          switch (AKind) {
            case TJobKind::Read: Job = new QKeychain::ReadPasswordJob(AService); break;
            case TJobKind::Write: {
              auto* W = new QKeychain::WritePasswordJob(AService);
              W->setTextData(AValue);
              Job = W;
              break;
            }
            case TJobKind::Delete: Job = new QKeychain::DeletePasswordJob(AService); break;
          }
          Job->setAutoDelete(true);
          Job->setInsecureFallback(false);
          Job->setKey(AName);
          QObject::connect(Job, &QKeychain::Job::finished, Job, [Promise, AKind](QKeychain::Job* J) {
            TJobResult R;
            if (J->error() == QKeychain::NoError) {
              R.State = TJobState::Done;
              if (AKind == TJobKind::Read) R.Text = static_cast<QKeychain::ReadPasswordJob*>(J)->textData();
            } else if (J->error() == QKeychain::EntryNotFound) {
              R.State = TJobState::NotFound;
            }
            Promise->set_value(std::move(R));
          });
          Job->start();
        },
        Qt::QueuedConnection);
    if (!Posted) return {};
    if (Future.wait_for(std::chrono::milliseconds(ATimeoutMs)) != std::future_status::ready) {
      FStuck.store(true);
      return {};
    }
    return Future.get();
  }

private:
  TKeyringThread() {
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("keyring"));
    FContext = new QObject;
    FContext->moveToThread(FThread);
    FThread->start();
  }

  QThread* FThread = nullptr;
  QObject* FContext = nullptr;
  std::atomic<bool> FStuck{false};
};

}  // namespace

std::shared_ptr<ICredentialStore> GetCredentialStore() {
  if (auto Registered = TPlatformServices::CredentialStore()) return Registered;
  static const std::shared_ptr<ICredentialStore> Keyring = std::make_shared<TKeychainCredentialStore>();
  return Keyring;
}

void SetCredentialStore(std::shared_ptr<ICredentialStore> AStore) {
  TPlatformServices::SetCredentialStore(std::move(AStore));
}

// ---------------------------------------------------------------------------

TKeychainCredentialStore::TKeychainCredentialStore(const QString& AService, int ATimeoutMs)
    : FService(AService), FTimeoutMs(ATimeoutMs) {}

bool TKeychainCredentialStore::IsAvailable() {
  try {
    const TJobResult R =
        TKeyringThread::Instance().Run(TJobKind::Read, FService, QStringLiteral("availability-probe"), {}, FTimeoutMs);
    return R.State != TJobState::Failed;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Asking whether the credential store is there"));
    return false;
  }
}

std::optional<QString> TKeychainCredentialStore::Read(const QString& AName) {
  try {
    TJobResult R = TKeyringThread::Instance().Run(TJobKind::Read, FService, AName, {}, FTimeoutMs);
    if (R.State == TJobState::Done) return std::move(R.Text);
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Reading from the credential store"));
  }
  return std::nullopt;
}

bool TKeychainCredentialStore::Write(const QString& AName, const QString& AValue) {
  try {
    return TKeyringThread::Instance().Run(TJobKind::Write, FService, AName, AValue, FTimeoutMs).State ==
           TJobState::Done;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Writing to the credential store"));
    return false;
  }
}

bool TKeychainCredentialStore::Remove(const QString& AName) {
  try {
    return TKeyringThread::Instance().Run(TJobKind::Delete, FService, AName, {}, FTimeoutMs).State !=
           TJobState::Failed;
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Removing from the credential store"));
    return false;
  }
}
