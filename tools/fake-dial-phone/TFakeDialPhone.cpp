#include "tools/fake-dial-phone/TFakeDialPhone.h"

#include "services/KTV.Net.DialProtocol.h"
#include "core/KTV.ServiceConfig.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

using namespace DialProtocol;
using nlohmann::json;
using nlohmann::ordered_json;

struct TFakeDialPhone::TConnection {
  QTcpSocket* Socket = nullptr;
  TLineBuffer Buffer;
  enum class TState { AwaitHello, Hello, AwaitNonce, AwaitAuth, Sealed } State = TState::AwaitHello;
  QString DesktopId;
  TX25519 Key;
  QByteArray Nonce;  // committed to before the desktop's is seen
  QByteArray Transcript;
  QByteArray ChannelKey;
  std::unique_ptr<TSealer> Sealer;
  bool Proved = false;
};

TFakeDialPhone::TFakeDialPhone(TOptions AOptions, QObject* AParent)
    : QObject(AParent), FOptions(std::move(AOptions)), FId(NewId()), FProfileId(NewId()) {
  if (FOptions.ConCode.isEmpty()) {
    for (int I = 0; I < 8; ++I)
      FOptions.ConCode.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
  }
}

TFakeDialPhone::~TFakeDialPhone() { Drop(); }

bool TFakeDialPhone::Start() {
  FUdp = new QUdpSocket(this);
  // Several phones (and apps) on one machine share the discovery port.
  if (!FUdp->bind(FOptions.Bind, FOptions.DiscoveryPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
    return false;
  connect(FUdp, &QUdpSocket::readyRead, this, &TFakeDialPhone::DiscoveryRead);
  FServer = new QTcpServer(this);
  if (!FServer->listen(FOptions.Bind, FOptions.TcpPort)) return false;
  connect(FServer, &QTcpServer::newConnection, this, &TFakeDialPhone::NewConnection);
  return true;
}

quint16 TFakeDialPhone::DiscoveryPort() const { return FUdp ? FUdp->localPort() : 0; }
quint16 TFakeDialPhone::TcpPort() const { return FServer ? FServer->serverPort() : 0; }

QString TFakeDialPhone::VerificationCode() const {
  return FConnection ? DialProtocol::VerificationCode(FConnection->ChannelKey) : FLastCode;
}

bool TFakeDialPhone::DesktopProved() const { return FConnection ? FConnection->Proved : FLastProved; }

void TFakeDialPhone::DiscoveryRead() {
  while (FUdp->hasPendingDatagrams()) {
    QByteArray Data(MaxDatagram + 1, '\0');
    QHostAddress From;
    quint16 FromPort = 0;
    const qint64 Size = FUdp->readDatagram(Data.data(), Data.size(), &From, &FromPort);
    if (Size < 0 || Size > MaxDatagram) continue;
    Data.truncate(Size);
    if (!ParseDiscover(Data) || !FAnswersDiscovery) continue;
    const QByteArray Answer = ManagerDatagram({FId, FOptions.Text, TcpPort()});
    const int Times = FOptions.AnswerTwice ? 2 : 1;
    QTimer::singleShot(FOptions.AnswerDelayMs, this, [this, Answer, From, FromPort, Times] {
      for (int I = 0; I < Times; ++I) FUdp->writeDatagram(Answer, From, FromPort);
      ++FAnswered;
    });
  }
}

void TFakeDialPhone::NewConnection() {
  while (QTcpSocket* Socket = FServer->nextPendingConnection()) {
    if (FConnection) {  // one desktop at a time
      Socket->abort();
      Socket->deleteLater();
      continue;
    }
    FConnection = std::make_unique<TConnection>();
    FConnection->Socket = Socket;
    connect(Socket, &QTcpSocket::readyRead, this, &TFakeDialPhone::ConnectionRead);
    connect(Socket, &QTcpSocket::disconnected, this, &TFakeDialPhone::Drop);
  }
}

void TFakeDialPhone::Drop() {
  if (!FConnection) return;
  FLastProved = FConnection->Proved;
  FLastCode = DialProtocol::VerificationCode(FConnection->ChannelKey);
  std::unique_ptr<TConnection> C = std::move(FConnection);
  C->Socket->disconnect(this);
  C->Socket->abort();
  C->Socket->deleteLater();
}

void TFakeDialPhone::DisconnectNow() {
  if (!FConnection) return;
  FConnection->Socket->flush();
  FConnection->Socket->disconnectFromHost();
  Drop();
}

void TFakeDialPhone::ConnectionRead() {
  if (!FConnection) return;
  const QByteArray Data = FConnection->Socket->readAll();
  FRawReceived.append(Data);
  FConnection->Buffer.Append(Data);
  QByteArray Line;
  while (FConnection && FConnection->Buffer.TakeLine(Line)) HandleLine(Line);
  if (FConnection && FConnection->Buffer.Overflowed()) Drop();
}

void TFakeDialPhone::Send(const QByteArray& ALine) {
  FRawSent.append(ALine + '\n');
  FConnection->Socket->write(ALine + '\n');
}

void TFakeDialPhone::SendSealed(const QByteArray& APlain) { Send(FConnection->Sealer->Seal(APlain)); }

void TFakeDialPhone::HandleLine(const QByteArray& ALine) {
  TConnection& C = *FConnection;
  const auto M = ParseObject(ALine);
  if (!M) {
    Drop();
    return;
  }
  const QString Type = StringField(*M, "t", 16).value_or(QString());
  const QByteArray Password = (FOptions.Password.isEmpty() ? TServiceConfig::Key(QStringLiteral("dialtetherpassword"))
                                                           : FOptions.Password)
                                  .toUtf8();
  if (C.State == TConnection::TState::AwaitHello) {
    const auto Id = StringField(*M, "id", MaxIdLength);
    if (Type != QLatin1String("hello") || !NumberField(*M, "v", HandshakeVersion, HandshakeVersion) || !Id) {
      Drop();
      return;
    }
    C.DesktopId = *Id;
    C.State = TConnection::TState::Hello;
    if (FHoldHellos) return;  // answered by HoldHellos(false)
    // One handshake per gap: a middle that reconnects to get another code
    // gets few of them in the desktop's handshake time.
    const qint64 Wait = FLastHello.isValid() ? FOptions.HandshakeGapMs - FLastHello.elapsed() : 0;
    if (Wait <= 0) {
      AnswerHello();
      return;
    }
    const QPointer<QTcpSocket> Socket(C.Socket);
    QTimer::singleShot(int(Wait), this, [this, Socket] {
      if (Socket && FConnection && FConnection->Socket == Socket && FConnection->State == TConnection::TState::Hello)
        AnswerHello();
    });
    return;
  }
  if (C.State == TConnection::TState::Hello) {
    Drop();  // nothing may come before our answer to the hello
    return;
  }
  if (C.State == TConnection::TState::AwaitNonce) {
    const auto Nonce = BytesField(*M, "nonce", NonceSize);
    const auto Pub = BytesField(*M, "pub", PublicKeySize);
    if (Type != QLatin1String("nonce") || !Nonce || !Pub) {
      Drop();
      return;
    }
    // What is revealed: the committed values, unless told to break the
    // commitment as a peer that chose them after seeing the desktop's would.
    QByteArray PhoneNonce = C.Nonce;
    std::unique_ptr<TX25519> OtherKey;
    if (FOptions.CommitForm == TCommitForm::OtherNonce) PhoneNonce = RandomBytes(NonceSize);
    if (FOptions.CommitForm == TCommitForm::OtherKey) OtherKey = std::make_unique<TX25519>();
    const TX25519& Key = OtherKey ? *OtherKey : C.Key;
    const QByteArray Shared = Key.Shared(*Pub);
    if (Shared.isEmpty()) {
      Drop();
      return;
    }
    C.Transcript = Transcript(*Nonce, PhoneNonce, *Pub, Key.Public(), C.DesktopId, FId);
    C.ChannelKey = ChannelKey(Shared, C.Transcript);
    C.Sealer = std::make_unique<TSealer>(C.ChannelKey, TSealer::TSide::Phone);
    if (FOptions.CommitForm != TCommitForm::None) {
      ordered_json Reveal;
      Reveal["t"] = "reveal";
      Reveal["nonce"] = PhoneNonce.toBase64().toStdString();
      Reveal["pub"] = Key.Public().toBase64().toStdString();
      Send(Dump(Reveal));
    }
    C.State = TConnection::TState::AwaitAuth;
    return;
  }
  if (C.State == TConnection::TState::AwaitAuth) {
    const auto Proof = BytesField(*M, "proof", ProofSize);
    // A desktop that does not know the password gets nothing more.
    if (Type != QLatin1String("auth") || !Proof || !ProofsEqual(*Proof, DesktopProof(Password, C.Transcript))) {
      Drop();
      return;
    }
    C.Proved = true;
    C.State = TConnection::TState::Sealed;
    emit Paired(DialProtocol::VerificationCode(C.ChannelKey));
    ordered_json Profiles;
    Profiles["t"] = "profiles";
    const QByteArray PhoneKey = FOptions.WrongProof ? Password + "x" : Password;
    Profiles["proof"] = PhoneProof(PhoneKey, C.Transcript).toBase64().toStdString();
    ordered_json List = ordered_json::array();
    List.push_back({{"id", FProfileId.toStdString()}, {"text", ProfileText}});
    if (FOptions.SecondProfile) List.push_back({{"id", SecondProfileId().toStdString()}, {"text", ProfileText}});
    if (FOptions.ForeignProfile)
      List.push_back({{"id", ForeignProfileId().toStdString()}, {"text", "Device Settings"}});
    if (FOptions.SecondProfileWithDesktopId)
      List.push_back({{"id", C.DesktopId.toStdString()}, {"text", ProfileText}});
    Profiles["profiles"] = List;
    SendSealed(Dump(Profiles));
    return;
  }
  const auto Plain = C.Sealer->Open(*M);
  if (!Plain) {
    Drop();
    return;
  }
  HandleSealed(*Plain);
}

void TFakeDialPhone::HoldHellos(bool AOn) {
  FHoldHellos = AOn;
  if (!AOn && FConnection && FConnection->State == TConnection::TState::Hello) AnswerHello();
}

void TFakeDialPhone::AnswerHello() {
  TConnection& C = *FConnection;
  FLastHello.start();
  ++FHandshakes;
  C.Nonce = RandomBytes(NonceSize);
  if (FOptions.CommitForm == TCommitForm::None) {
    // Its values at once, with nothing that binds it to them.
    ordered_json Reveal;
    Reveal["t"] = "reveal";
    Reveal["nonce"] = C.Nonce.toBase64().toStdString();
    Reveal["pub"] = C.Key.Public().toBase64().toStdString();
    Send(Dump(Reveal));
  } else {
    ordered_json Commit;
    Commit["t"] = "commit";
    Commit["id"] = FId.toStdString();
    Commit["commit"] = Commitment(C.Nonce, C.Key.Public(), FId, C.DesktopId).toBase64().toStdString();
    Send(Dump(Commit));
  }
  C.State = TConnection::TState::AwaitNonce;
}

void TFakeDialPhone::HandleSealed(const QByteArray& APlain) {
  const auto M = ParseObject(APlain);
  if (!M) return;
  const QString Type = StringField(*M, "t", 16).value_or(QString());
  const QString Profile = StringField(*M, "profile", MaxIdLength).value_or(QString());
  if (Type == QLatin1String("connect")) {
    FConnects.append(Profile);
    const bool Known = Profile == FProfileId || (FOptions.SecondProfile && Profile == SecondProfileId()) ||
                       (FOptions.ForeignProfile && Profile == ForeignProfileId());
    if (!Known) return;
    ordered_json Answer;
    Answer["t"] = "connected";
    Answer["profile"] = Profile.toStdString();
    Answer["resources"] = {{"Host", FConnection->Socket->localAddress().toString().toStdString()},
                           {"AppCode", FOptions.AppCode.toStdString()}};
    const QByteArray Plain = Dump(Answer);
    if (FOptions.OverlongLine) {
      Send(QByteArray(MaxLine + 100, 'A'));
      return;
    }
    QByteArray Line = FConnection->Sealer->Seal(Plain);
    if (FOptions.TamperSealed) {
      auto Sealed = ordered_json::parse(Line.toStdString());
      QByteArray Ct = QByteArray::fromBase64(QByteArray::fromStdString(Sealed["ct"].get<std::string>()));
      Ct[0] = char(Ct[0] ^ 0x01);
      Sealed["ct"] = Ct.toBase64().toStdString();
      Line = Dump(Sealed);
    }
    Send(Line);
    if (FOptions.ReplaySealed) Send(Line);
    if (FOptions.ConCodeUnasked && Profile == FProfileId) AnswerConCodeLater();
    return;
  }
  if (Type == QLatin1String("resource")) {
    const QString Name = StringField(*M, "name", MaxTextLength).value_or(QString());
    const auto Value = StringField(*M, "value", MaxTextLength, false);
    if (Name != QLatin1String("GetConCode") || !Value || Profile != FProfileId) return;
    FRequests.append(*Value);
    emit ConCodeRequested(*Value);
    // The dealer confirms (or refuses) on the phone after a moment.
    AnswerConCodeLater();
  }
}

void TFakeDialPhone::AnswerConCodeLater() {
  QTimer::singleShot(FOptions.ConCodeDelayMs, this, [this] {
    if (!FConnection) return;
    ordered_json Answer;
    Answer["t"] = "resource";
    Answer["profile"] = FProfileId.toStdString();
    Answer["name"] = FOptions.ConCodeForm == TConCodeForm::OtherName ? "Other" : "ConCode";
    Answer["kind"] = FOptions.ConCodeForm == TConCodeForm::Stream ? "stream" : "data";
    Answer["value"] = FOptions.Deny ? std::string("no") : FOptions.ConCode.toStdString();
    SendSealed(Dump(Answer));
    ++FConCodesSent;
  });
}
