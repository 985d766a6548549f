#pragma once

// Stand-ins for desktop services on the tests' private bus: each has its own
// connection, may own a well-known name and sends signals from it. A
// stand-in that answers method calls does so from a thread of its own: a
// blocking call from the main thread to an object served by the main thread
// would wait until the D-Bus time-out.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <functional>
#include <memory>

class TDBusStandIn {
public:
  // AConnectionName: a name for the connection of its own; AService: the
  // well-known name to own (empty: none, an impostor).
  TDBusStandIn(const QString& AConnectionName, const QString& AService)
      : FName(AConnectionName), FService(AService),
        FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, AConnectionName)) {
    if (!FService.isEmpty()) FOwnsName = FBus.registerService(FService);
  }
  ~TDBusStandIn() {
    if (FObjectPath.size()) FBus.unregisterObject(FObjectPath);
    if (FOwnsName) FBus.unregisterService(FService);
    if (FThread) {
      FThread->quit();
      FThread->wait();
    }
    FObject.reset();
    QDBusConnection::disconnectFromBus(FName);
  }
  TDBusStandIn(const TDBusStandIn&) = delete;
  TDBusStandIn& operator=(const TDBusStandIn&) = delete;

  bool Ready() const { return FBus.isConnected() && (FService.isEmpty() || FOwnsName); }
  QDBusConnection& Bus() { return FBus; }

  // Sends a signal from this connection.
  bool Emit(const QString& APath, const QString& AInterface, const QString& AName, const QVariantList& AArguments) {
    QDBusMessage Signal = QDBusMessage::createSignal(APath, AInterface, AName);
    Signal.setArguments(AArguments);
    return FBus.send(Signal);
  }

  // Answers every call to APath with AHandler's reply (on a thread of its
  // own); a handler that answers an empty list sends no reply at all.
  using THandler = std::function<QVariantList(const QDBusMessage& ACall)>;
  bool Serve(const QString& APath, THandler AHandler) {
    FThread = std::make_unique<QThread>();
    FObject = std::make_unique<TObject>(std::move(AHandler));
    FObject->moveToThread(FThread.get());
    FThread->start();
    FObjectPath = APath;
    return FBus.registerVirtualObject(APath, FObject.get());
  }

private:
  class TObject final : public QDBusVirtualObject {
  public:
    explicit TObject(THandler AHandler) : FHandler(std::move(AHandler)) {}
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& AMessage, const QDBusConnection& AConnection) override {
      const QVariantList Reply = FHandler(AMessage);
      if (!Reply.isEmpty()) AConnection.send(AMessage.createReply(Reply));
      return true;
    }

  private:
    THandler FHandler;
  };

  QString FName;
  QString FService;
  QDBusConnection FBus;
  bool FOwnsName = false;
  QString FObjectPath;
  std::unique_ptr<QThread> FThread;
  std::unique_ptr<TObject> FObject;
};
