#pragma once

// TDialTethering finds companion phones running the dial app on the local
// network and pairs with one of them, in place of an app-tethering service
// that Linux lacks. The wire form is in KTV.Net.DialProtocol.h and
// docs/dial-pairing.md.
//
// Pairing proves on both sides that the peer knows the tethering password
// (server.ini [keys] "dialtetherpassword") over a fresh X25519 exchange; the
// password never goes on the wire, and everything after the handshake is
// sealed with AES-256-GCM. VerificationCode() lets the dealer compare the
// six digits shown by the phone with the ones on the desktop.
//
// That comparison is worth something only when neither side can steer the
// code. The password is in every copy of the app, so a phone in the middle
// knows it; had it seen our nonce and key before choosing its own, it could
// try values until our code equals the real phone's. So the phone first
// sends a hash of its nonce and key (the commitment), only then gets ours,
// and then reveals its values: a phone that sends no commitment first, or
// reveals values that do not give it, is refused and no code comes of it.
//
// Main thread only; every signal is emitted on the main thread. Nothing
// secret (password, codes, keys) is logged.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;
class QTimer;
class QUdpSocket;

struct TDialManager {
  QString Id;    // the phone's id from its answer
  QString Text;  // e.g. "Varnok Dial - Pixel"
  QHostAddress Address;
  quint16 Port = 0;  // the TCP port the phone announced
  bool operator==(const TDialManager&) const = default;
};

struct TDialRemoteProfile {
  QString Id;
  QString Host;     // the phone's "Host" resource
  QString AppCode;  // the phone's "AppCode" resource
  bool operator==(const TDialRemoteProfile&) const = default;
};

struct TDialTarget {
  QHostAddress Address;
  quint16 Port = 0;
};

class TDialTethering : public QObject {
  Q_OBJECT
public:
  explicit TDialTethering(QObject* AParent = nullptr);
  ~TDialTethering() override;

  // This run's id: sent in discovery and handshake; a reported profile with
  // this id is never connected.
  QString Id() const { return FId; }

  // One discovery of AMs milliseconds to UDP port 40410 of 255.255.255.255
  // and of the broadcast address of every IPv4 interface that is up. A
  // running discovery is cancelled first (without DiscoveryEnded).
  void StartDiscovery(int AMs);
  // The same to the given targets only (tests; no broadcast route there).
  void StartDiscovery(int AMs, const QList<TDialTarget>& ATargets);
  void CancelDiscovery();
  bool IsDiscovering() const;
  // The default targets of StartDiscovery(int).
  static QList<TDialTarget> BroadcastTargets();

  // Connects to AManager and runs the handshake; the outcome is
  // RemoteProfiles or PairFailed. A pairing that is running is dropped.
  void Pair(const TDialManager& AManager);
  // Time allowed to connect (3000 ms) and for the handshake and the profile
  // answers (10000 ms); tests shorten them.
  void SetTimeouts(int AConnectMs, int AHandshakeMs);
  // Whether a PairFailed reason says that the phone broke the commitment
  // (a peer steering the code, or one that speaks an older handshake).
  static bool BrokeCommitment(const QString& AReason);
  // Closes the connection without signals.
  void Unpair();
  // True from the phone's valid proof until the connection ends.
  bool IsPaired() const;
  // Six digits, empty until the handshake has reached the sealed part.
  QString VerificationCode() const;
  // The connected profiles, sorted by id.
  QList<TDialRemoteProfile> ConnectedProfiles() const;
  // Sends a data resource to a connected profile; false when there is no
  // such profile or no paired connection.
  bool SendResource(const QString& AProfile, const QString& AName, const QString& AValue);

signals:
  void DiscoveryEnded(const QList<TDialManager>& AManagers);
  void RemoteProfiles(const QList<TDialRemoteProfile>& AProfiles);
  void ResourceReceived(const QString& AProfile, const QString& AValue);
  void ProfileDisconnected(const QString& AProfile);
  // AReason: "time-out", "refused", "closed", "bad proof", "bad message",
  // "no commitment" (the phone answered our hello with anything but its
  // commitment) or "bad commitment" (its revealed nonce and key do not
  // give the commitment it sent).
  void PairFailed(const QString& AReason);

private:
  struct TPairing;
  void DiscoveryRead();
  void FinishDiscovery();
  void PairConnected();
  void PairRead();
  void PairError();
  void PairClosed();
  void HandleLine(const QByteArray& ALine);
  void HandleCommit(const QByteArray& ALine);
  void HandleReveal(const QByteArray& ALine);
  void HandleSealed(const QByteArray& APlain);
  void SendSealed(const QByteArray& APlain);
  void Fail(const QString& AReason);
  void EndConnection();

  QString FId;
  int FConnectTimeoutMs;
  int FHandshakeTimeoutMs;
  QUdpSocket* FDiscovery = nullptr;
  QTimer* FDiscoveryTimer = nullptr;
  QList<TDialManager> FFound;
  std::unique_ptr<TPairing> FPairing;
};

Q_DECLARE_METATYPE(TDialManager)
Q_DECLARE_METATYPE(TDialRemoteProfile)
