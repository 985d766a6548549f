#pragma once

// A stand-in for the companion dial app: it answers discovery datagrams,
// serves the pairing handshake on a TCP port of its own (committing to its
// nonce and key before it sees the desktop's, and answering at most one
// handshake per HandshakeGapMs, so that a middle cannot collect codes by
// reconnecting), reports one
// "Device Connection Info" profile with its "Host" and "AppCode" resources
// and answers "GetConCode" after a delay with its pairing code, or "no" when
// told to deny. Switches make it misbehave in the ways a hostile or broken
// phone could, and it keeps the raw bytes of both directions so that tests
// can check what crossed the wire. Runs on the thread that creates it.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

class TFakeDialPhone : public QObject {
  Q_OBJECT
public:
  enum class TConCodeForm {
    Data,        // a data resource "ConCode" (what the real app sends)
    Stream,      // kind "stream" instead of "data"
    OtherName,   // a data resource named "Other"
  };
  enum class TCommitForm {
    Honest,    // commits, then reveals the committed nonce and key
    None,      // sends its nonce and key at once, with no commitment
    OtherNonce,  // reveals another nonce than the committed one
    OtherKey,    // reveals another public key than the committed one
  };
  struct TOptions {
    QString Text = QStringLiteral("Varnok Dial - Test");
    QString ConCode;   // empty: 8 random digits
    QString Password;  // empty: the desktop's configured tethering password
    QString AppCode = QStringLiteral("QX7ZKW");
    bool Deny = false;  // answer "no" to GetConCode
    QHostAddress Bind = QHostAddress(QHostAddress::LocalHost);
    quint16 DiscoveryPort = 0;  // 0: the system picks one
    quint16 TcpPort = 0;        // 0: the system picks one
    int AnswerDelayMs = 0;      // delay of the discovery answer
    bool AnswerTwice = false;   // every discovery answered twice
    int ConCodeDelayMs = 100;
    bool WrongProof = false;            // a phone proof under another key
    TCommitForm CommitForm = TCommitForm::Honest;
    // The least time between the answers to two hellos; a hello that comes
    // sooner is answered once it has passed.
    int HandshakeGapMs = 1000;
    TConCodeForm ConCodeForm = TConCodeForm::Data;
    bool SecondProfileWithDesktopId = false;  // also reports a profile with the desktop's own id
    bool SecondProfile = false;  // also reports a second real profile, id SecondProfileId
    bool ForeignProfile = false;  // also reports a profile of another text, id ForeignProfileId
    bool OverlongLine = false;   // a line over the limit instead of "connected"
    bool TamperSealed = false;   // "connected" with one cipher bit flipped
    bool ReplaySealed = false;   // "connected" sent twice with the same counter
    // Sends its ConCode answer ConCodeDelayMs after "connected" without
    // waiting for a "GetConCode" request, as a phone in the middle would.
    bool ConCodeUnasked = false;
  };

  explicit TFakeDialPhone(TOptions AOptions, QObject* AParent = nullptr);
  ~TFakeDialPhone() override;

  // Binds both sockets; false when one cannot be bound.
  bool Start();
  quint16 DiscoveryPort() const;
  quint16 TcpPort() const;
  QString Id() const { return FId; }
  QString ConCode() const { return FOptions.ConCode; }
  QString ProfileId() const { return FProfileId; }
  // Fixed ids of the extra profiles (the second sorts before any random id).
  static QString SecondProfileId() { return QStringLiteral("0000-second"); }
  static QString ForeignProfileId() { return QStringLiteral("0000-foreign"); }
  // The code shown on the phone once the handshake reached the sealed part.
  QString VerificationCode() const;
  // Whether the desktop proved the password on the last connection.
  bool DesktopProved() const;
  // The values of the "GetConCode" resources received, in order.
  QStringList ConCodeRequests() const { return FRequests; }
  // ConCode answers sent so far (asked or not).
  int ConCodesSent() const { return FConCodesSent; }
  // The profile ids the desktop asked to connect, in order.
  QStringList ConnectRequests() const { return FConnects; }
  // Every byte sent and received on TCP connections, in order.
  QByteArray RawSent() const { return FRawSent; }
  QByteArray RawReceived() const { return FRawReceived; }
  // Discovery datagrams answered.
  int DiscoveriesAnswered() const { return FAnswered; }
  // Hellos answered (handshakes begun).
  int HandshakesAnswered() const { return FHandshakes; }
  // Whether a desktop is connected.
  bool HasConnection() const { return FConnection != nullptr; }
  // Closes the connection to the desktop, as a phone going away.
  void DisconnectNow();
  // Off: discovery datagrams go unanswered, as when the answers get lost.
  void SetAnswersDiscovery(bool AOn) { FAnswersDiscovery = AOn; }
  // On: a hello is not answered until this is switched off again, as a phone
  // whose user has not yet opened the app.
  void HoldHellos(bool AOn);

signals:
  void Paired(const QString& AVerificationCode);
  void ConCodeRequested(const QString& AValue);

private:
  struct TConnection;
  void DiscoveryRead();
  void NewConnection();
  void ConnectionRead();
  void HandleLine(const QByteArray& ALine);
  void AnswerHello();
  void HandleSealed(const QByteArray& APlain);
  void Send(const QByteArray& ALine);
  void SendSealed(const QByteArray& APlain);
  void AnswerConCodeLater();
  void Drop();

  TOptions FOptions;
  QString FId;
  QString FProfileId;
  QUdpSocket* FUdp = nullptr;
  QTcpServer* FServer = nullptr;
  std::unique_ptr<TConnection> FConnection;
  QStringList FRequests;
  QStringList FConnects;
  QByteArray FRawSent;
  QByteArray FRawReceived;
  int FAnswered = 0;
  bool FAnswersDiscovery = true;
  bool FHoldHellos = false;
  int FHandshakes = 0;
  QElapsedTimer FLastHello;
  int FConCodesSent = 0;
  bool FLastProved = false;
  QString FLastCode;
};
