#include "services/app/KTV.App.ControlServer.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Classes.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <utility>

using json = nlohmann::json;

namespace {

// The socket keeps at most this much unread; the rest waits in the system.
constexpr qint64 ReadBufferBytes = 4 * TControlServer::MaxMessageBytes;
// A connection being closed gets this long to send its last reply.
constexpr int CloseGraceMs = 2000;

// True when AData holds more than blanks (bytes up to 0x20, as Trim drops them).
bool HasContent(const QByteArray& AData) {
  return std::any_of(AData.cbegin(), AData.cend(), [](char C) { return uchar(C) > 0x20; });
}

// Owner checks run on threads of their own, so that they neither wait
// behind the program's other background work nor hold it up. The pool
// lives as long as the process: a server that goes never waits for a check
// still running (the check answers into a closed gate), and no check can
// outlive its pool.
constexpr int OwnerCheckThreads = 4;

QThreadPool& OwnerCheckPool() {
  static QThreadPool* const Pool = [] {
    auto* P = new QThreadPool;
    P->setObjectName(QStringLiteral("ControlServerOwnerChecks"));
    P->setMaxThreadCount(OwnerCheckThreads);
    return P;
  }();
  return *Pool;
}

}  // namespace

// The way back from the workers: the server while it exists, null once it
// has gone. A worker posts its answer under the lock, so the server either
// gets it queued (and drops it if it goes first: a gone object's queued
// calls are never made) or the worker sees null.
struct TControlServer::TGate {
  QMutex Lock;
  TControlServer* Server = nullptr;
};

// One connection: its unfinished text, its two timers, when it last sent
// more than blanks, whether it sent the key and its wrong keys.
class TControlServer::TConnection final : public QObject {
public:
  TConnection(TControlServer& AServer, QTcpSocket* ASocket, bool AUpdater)
      : QObject(&AServer), Socket(ASocket), Updater(AUpdater), FServer(AServer) {
    Socket->setParent(this);
    Socket->setReadBufferSize(ReadBufferBytes);
    Quiet.setSingleShot(true);
    Idle.setSingleShot(true);
    Idle.setTimerType(Qt::PreciseTimer);
    connect(Socket, &QTcpSocket::readyRead, this, [this] { Read(); });
    connect(Socket, &QTcpSocket::disconnected, this, [this] { FServer.Drop(this); });
    connect(&Quiet, &QTimer::timeout, this, [this] { TakeRest(); });
    connect(&Idle, &QTimer::timeout, this, [this] { FServer.CheckIdle(this); });
    Active();
  }

  // Serves what the peer sent before this connection got its place.
  void TakeWaiting() { Read(); }

  // Sent more than blanks: the idle time starts anew.
  void Active() {
    LastActive = FServer.Now();
    Idle.start(FServer.IdleTimeoutMs);
  }

  void Reply(const char* AText) {
    // A peer that closed before its messages were served gets no reply.
    if (Socket->state() != QAbstractSocket::ConnectedState) return;
    Socket->write(QByteArray(AText) + "\r\n");
    // Out now: a command that follows may close this connection.
    Socket->flush();
  }

  QTcpSocket* Socket;
  // Its other end is held by the updater's process: one of the updater's places.
  const bool Updater;
  QByteArray Buffer;
  QTimer Quiet;
  QTimer Idle;
  qint64 LastActive = 0;
  // Sent a message with the key once: the updater, whose place no newcomer takes.
  bool Keyed = false;
  int WrongKeys = 0;
  bool Closed = false;

private:
  void Read() {
    if (Closed) return;
    const QByteArray Data = Socket->readAll();
    // Blanks alone are no sign of life: a peer that sends only them is
    // closed after the idle time like a silent one.
    if (HasContent(Data)) Active();
    Buffer += Data;
    qsizetype Start = 0;
    for (;;) {
      const qsizetype End = Buffer.indexOf('\n', Start);
      if (End < 0) break;
      QByteArray Line = Buffer.mid(Start, End - Start);
      Start = End + 1;
      if (Line.endsWith('\r')) Line.chop(1);
      if (Line.size() > MaxMessageBytes) return TooLong();
      FServer.Turn(*this, Line);
      if (Closed) return;
    }
    Buffer.remove(0, Start);
    if (Buffer.size() > MaxMessageBytes) return TooLong();
    if (Buffer.isEmpty()) Quiet.stop();
    else Quiet.start(FServer.QuietMs);
  }

  // A text without line end that was followed by quiet.
  void TakeRest() {
    if (Closed || Buffer.isEmpty()) return;
    FServer.Turn(*this, std::exchange(Buffer, QByteArray()));
  }

  void TooLong() {
    CodeSite.SendMsg(QStringLiteral("ControlServer: message over %1 bytes, connection closed").arg(MaxMessageBytes));
    Reply("11: Invalid Request");
    FServer.Drop(this);
  }

  TControlServer& FServer;
};

TControlServer::TControlServer(const QString& AAuthKey, quint16 APort, QObject* AParent)
    : QObject(AParent),
      FAuthKey(AAuthKey.toUtf8()),
      FPort(APort),
      FOwnerCheck(&KTV::PeerProcess::PeerHeldBy),
      FGate(std::make_shared<TGate>()) {
  FGate->Server = this;
  connect(&FServer, &QTcpServer::newConnection, this, [this] { AcceptConnections(); });
  auto Steady = std::make_shared<QElapsedTimer>();
  Steady->start();
  FClock = [Steady] { return Steady->elapsed(); };
}

TControlServer::~TControlServer() {
  {
    // No answer of a check still running reaches this server from now on.
    const QMutexLocker Lock(&FGate->Lock);
    FGate->Server = nullptr;
  }
  FServer.close();
  AbortChecks();
  // Nothing of a connection may call back while this object goes.
  for (TConnection* C : std::exchange(FConnections, {})) {
    QObject::disconnect(C->Socket, nullptr, C, nullptr);
    C->Socket->abort();
    delete C;
  }
}

bool TControlServer::Active() const { return FServer.isListening(); }

void TControlServer::SetActive(bool AValue) {
  if (AValue == Active()) return;
  if (!AValue) {
    FServer.close();
    AbortChecks();
    CloseAll();
    // The updater has had its say; the next one is named when it starts.
    FUpdater = {};
    CodeSite.SendMsg(QStringLiteral("ControlServer: stopped"));
    return;
  }
  if (FServer.listen(QHostAddress(QHostAddress::LocalHost), FPort))
    CodeSite.SendMsg(QStringLiteral("ControlServer: listening on 127.0.0.1:%1").arg(FServer.serverPort()));
  else
    CodeSite.SendError(
        QStringLiteral("ControlServer: cannot listen on 127.0.0.1:%1: %2").arg(FPort).arg(FServer.errorString()));
}

quint16 TControlServer::Port() const { return FServer.isListening() ? FServer.serverPort() : 0; }

QHostAddress TControlServer::Address() const { return FServer.serverAddress(); }

void TControlServer::SetClock(TClock AClock) {
  if (AClock) FClock = std::move(AClock);
}

qint64 TControlServer::Now() const { return FClock(); }

void TControlServer::AcceptConnections() {
  // With MaxChecking waiting for their answer, the rest wait in the
  // listening socket (in the order they came) until an answer is back.
  while (FChecking.size() < std::size_t(MaxChecking)) {
    QTcpSocket* Socket = FServer.nextPendingConnection();
    if (!Socket) return;
    // No updater named: no connection is the updater's.
    if (!FUpdater.IsValid()) Place(Socket, false);
    else StartCheck(Socket);
  }
}

void TControlServer::StartCheck(QTcpSocket* ASocket) {
  // What the peer sends meanwhile waits, up to this much, in the socket.
  ASocket->setReadBufferSize(ReadBufferBytes);
  const quint64 Id = ++FLastCheckId;
  FChecking.push_back({Id, ASocket});
  // The worker gets copies only: the socket may close, and the server may
  // go, before it answers.
  OwnerCheckPool().start([Gate = FGate, Check = FOwnerCheck, Id, Peer = ASocket->peerAddress(),
                          PeerPort = ASocket->peerPort(), Server = ASocket->localAddress(),
                          ServerPort = ASocket->localPort(), Updater = FUpdater] {
    bool FromUpdater = false;
    try {
      FromUpdater = Check(Peer, PeerPort, Server, ServerPort, Updater);
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("ControlServer: the owner check failed: %1").arg(QString::fromUtf8(E.what())));
    } catch (...) {
      CodeSite.SendError(QStringLiteral("ControlServer: the owner check failed"));
    }
    const QMutexLocker Lock(&Gate->Lock);
    if (TControlServer* const Self = Gate->Server)
      QMetaObject::invokeMethod(
          Self, [Self, Id, FromUpdater] { Self->CheckDone(Id, FromUpdater); }, Qt::QueuedConnection);
  });
}

void TControlServer::CheckDone(quint64 AId, bool AUpdater) {
  const auto It =
      std::find_if(FChecking.begin(), FChecking.end(), [AId](const TChecking& C) { return C.Id == AId; });
  // Forgotten: the server stopped meanwhile.
  if (It == FChecking.end()) return;
  QTcpSocket* const Socket = It->Socket;
  FChecking.erase(It);
  Place(Socket, AUpdater);
  // Room for one more that waited to be taken in.
  AcceptConnections();
}

void TControlServer::Place(QTcpSocket* ASocket, bool AUpdater) {
  // A peer that closed before it got its place is no updater and takes
  // nobody's place; what it sent before it closed is still served.
  if (ASocket->state() != QAbstractSocket::ConnectedState) {
    if (ASocket->bytesAvailable() <= 0) {
      ASocket->abort();
      ASocket->deleteLater();
      return;
    }
    auto* const Gone = new TConnection(*this, ASocket, false);
    FConnections.push_back(Gone);
    Gone->TakeWaiting();
    Drop(Gone);
    return;
  }
  const QString Whose = AUpdater ? QStringLiteral("the updater's") : QStringLiteral("other");
  if (CountOf(AUpdater) >= MaxConnections) {
    TConnection* Oldest = Replaceable(AUpdater);
    if (!Oldest) {
      CodeSite.SendMsg(QStringLiteral("ControlServer: %1 %2 connections with the key open, another one refused")
                           .arg(MaxConnections)
                           .arg(Whose));
      ASocket->abort();
      ASocket->deleteLater();
      return;
    }
    CodeSite.SendMsg(QStringLiteral("ControlServer: %1 %2 connections open, the one longest without the key "
                                    "closed for a new one")
                         .arg(MaxConnections)
                         .arg(Whose));
    Drop(Oldest);
  }
  auto* const Connection = new TConnection(*this, ASocket, AUpdater);
  FConnections.push_back(Connection);
  // What it sent while its owner was being found out.
  if (ASocket->bytesAvailable() > 0) Connection->TakeWaiting();
}

void TControlServer::AbortChecks() {
  for (const TChecking& C : std::exchange(FChecking, {})) {
    C.Socket->abort();
    delete C.Socket;
  }
}

void TControlServer::SetUpdaterProcess(qint64 APid) {
  FUpdater = KTV::PeerProcess::IdentityOf(APid);
  if (APid > 0 && !FUpdater.IsValid())
    CodeSite.SendMsg(QStringLiteral("ControlServer: the updater's process %1 is not found; it has no places of its own")
                         .arg(APid));
}

void TControlServer::SetOwnerCheck(TOwnerCheck ACheck) {
  if (ACheck) FOwnerCheck = std::move(ACheck);
}

int TControlServer::CountOf(bool AUpdater) const {
  return int(std::count_if(FConnections.cbegin(), FConnections.cend(),
                           [AUpdater](const TConnection* C) { return C->Updater == AUpdater; }));
}

int TControlServer::UpdaterConnectionCount() const { return CountOf(true); }

TControlServer::TConnection* TControlServer::Replaceable(bool AUpdater) const {
  // FConnections is in the order the connections got their places.
  for (TConnection* C : FConnections)
    if (C->Updater == AUpdater && !C->Keyed) return C;
  return nullptr;
}

void TControlServer::CheckIdle(TConnection* AConnection) {
  if (AConnection->Closed) return;
  const qint64 Idle = Now() - AConnection->LastActive;
  if (Idle < IdleTimeoutMs) {
    AConnection->Idle.start(int(IdleTimeoutMs - Idle));
    return;
  }
  CodeSite.SendMsg(QStringLiteral("ControlServer: connection idle for %1 ms, closed").arg(IdleTimeoutMs));
  Drop(AConnection);
}

void TControlServer::CloseIdleConnections() {
  for (TConnection* C : std::vector<TConnection*>(FConnections)) CheckIdle(C);
}

void TControlServer::Drop(TConnection* AConnection) {
  if (AConnection->Closed) return;
  AConnection->Closed = true;
  AConnection->Quiet.stop();
  AConnection->Idle.stop();
  std::erase(FConnections, AConnection);
  QTcpSocket* Socket = AConnection->Socket;
  // What was written still goes out; then the connection goes.
  Socket->disconnectFromHost();
  if (Socket->state() == QAbstractSocket::UnconnectedState) {
    AConnection->deleteLater();
    return;
  }
  connect(Socket, &QTcpSocket::disconnected, AConnection, &QObject::deleteLater);
  QTimer::singleShot(CloseGraceMs, AConnection, [AConnection] {
    AConnection->Socket->abort();
    AConnection->deleteLater();
  });
}

void TControlServer::CloseAll() {
  for (TConnection* C : std::vector<TConnection*>(FConnections)) Drop(C);
}

void TControlServer::Turn(TConnection& AConnection, const QByteArray& AMessage) {
  const QString Text = Trim(QString::fromUtf8(AMessage));
  // The greeting needs no key: the updater tests whether we listen.
  if (Text.contains(u"hello controlserver")) {
    AConnection.Reply("ok");
    return;
  }
  if (Text.isEmpty()) return;
  const json Object = json::parse(AMessage.cbegin(), AMessage.cend(), nullptr, false);
  if (Object.is_discarded() || !Object.is_object()) {
    AConnection.Reply("12: API error");
    return;
  }
  const auto Key = Object.find("authkey");
  if (Key == Object.end() || !Key->is_string() ||
      !SameKey(QByteArray::fromStdString(Key->get_ref<const std::string&>()), FAuthKey)) {
    AConnection.Reply("11: Invalid Auth Key");
    if (++AConnection.WrongKeys >= MaxWrongKeys) {
      CodeSite.SendMsg(QStringLiteral("ControlServer: %1 wrong keys, connection closed").arg(MaxWrongKeys));
      Drop(&AConnection);
    }
    return;
  }
  AConnection.Keyed = true;
  AConnection.Reply("10: ok");
  QString Command;
  if (!CommandOf(Object, Command)) {
    AConnection.Reply("11: Invalid Request");
    return;
  }
  // Later, outside this socket's signal handler: the command may stop us.
  QMetaObject::invokeMethod(
      this,
      [this, Object] {
        if (FOnCommand) FOnCommand(Object);
      },
      Qt::QueuedConnection);
}

QString TControlServer::NewAuthKey() {
  std::array<quint32, 4> Words{};
  QRandomGenerator::system()->fillRange(Words.data(), qsizetype(Words.size()));
  const QByteArray Bytes(reinterpret_cast<const char*>(Words.data()), qsizetype(sizeof(Words)));
  return QString::fromLatin1(Bytes.toHex().toUpper());
}

bool TControlServer::SameKey(const QByteArray& A, const QByteArray& B) {
  // Every byte is looked at, whatever differs first.
  const qsizetype N = std::max(A.size(), B.size());
  unsigned Diff = A.size() == B.size() ? 0u : 1u;
  for (qsizetype I = 0; I < N; ++I) {
    const unsigned X = I < A.size() ? uchar(A.at(I)) : 0u;
    const unsigned Y = I < B.size() ? uchar(B.at(I)) : 0u;
    Diff |= X ^ Y;
  }
  return Diff == 0;
}

bool TControlServer::CommandOf(const json& AObject, QString& ACommand) {
  ACommand.clear();
  const auto It = AObject.find("command");
  if (It == AObject.end()) return true;
  if (!It->is_string()) return false;
  ACommand = Trim(QString::fromStdString(It->get_ref<const std::string&>()));
  return true;
}
