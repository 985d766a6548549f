/*
 * Finds phones' managers by UDP broadcast, then pairs with one of them over TCP and exchanges
 * resource values with the profiles it carries. Managers answer the discovery socket until a timer
 * ends the run and DiscoveryEnded hands over the list. Pair then opens a connection whose whole
 * state sits in one TPairing, and its State decides how the next line is read: plain commit, plain
 * reveal, then sealed messages only. Failures go through Fail, which drops the connection before
 * it emits its signals, so a handler may start a new pairing at once.
 */
#include "services/KTV.Net.DialTethering.h"

#include "core/CodeSiteLogging.h"
#include "services/KTV.Net.DialProtocol.h"
#include "core/KTV.ServiceConfig.h"

#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <map>
#include <set>

using namespace DialProtocol;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
// PairFailed carries these texts, and BrokeCommitment recognises two of them by comparison, so a
// changed text must stay distinct from the others.
const QString ReasonTimeout = QStringLiteral("time-out");
const QString ReasonRefused = QStringLiteral("refused");
const QString ReasonClosed = QStringLiteral("closed");
const QString ReasonBadProof = QStringLiteral("bad proof");
const QString ReasonBadMessage = QStringLiteral("bad message");
const QString ReasonNoCommitment = QStringLiteral("no commitment");
const QString ReasonBadCommitment = QStringLiteral("bad commitment");

// Gives nullopt for a type that is missing, empty, not a string or longer than 16 units; the
// handshake and sealed handlers treat that as a bad message.
std::optional<QString> TypeOf(const json& AMessage) { return StringField(AMessage, "t", 16); }
}  // namespace

// Everything that belongs to one connection. Pair makes a new one each time, so key pair, nonce,
// line buffer and channel counters never carry over from an earlier pairing. Socket and Timer are
// children of TDialTethering and are released by EndConnection, not by this struct.
struct TDialTethering::TPairing {
  enum class TState { Connecting, AwaitCommit, AwaitReveal, AwaitProfiles, Paired };
  TState State = TState::Connecting;
  QTcpSocket* Socket = nullptr;
  QTimer* Timer = nullptr;
  TLineBuffer Buffer;
  // Generated when the struct is constructed, so Pair can test it before it connects.
  TX25519 Key;
  QByteArray Nonce;
  QString PhoneId;
  QByteArray Commit;  // the phone's, before it has seen our nonce and key
  QByteArray Transcript;
  QByteArray ChannelKey;
  // Null until HandleReveal has derived the channel key; no sealed line can be read or written
  // before that.
  std::unique_ptr<TSealer> Sealer;
  std::set<QString> Pending;                       // connect sent, no answer yet
  std::map<QString, TDialRemoteProfile> Connected;  // by id, sorted
};

// FId is drawn once per object. It serves as the run id in discovery datagrams and as the desktop
// id in the hello, the commitment check and the transcript.
TDialTethering::TDialTethering(QObject* AParent) : QObject(AParent), FId(NewId()), FConnectTimeoutMs(ConnectTimeoutMs), FHandshakeTimeoutMs(HandshakeTimeoutMs) {
  qRegisterMetaType<TDialManager>();
  qRegisterMetaType<TDialRemoteProfile>();
  qRegisterMetaType<QList<TDialManager>>();
  qRegisterMetaType<QList<TDialRemoteProfile>>();
  FDiscoveryTimer = new QTimer(this);
  FDiscoveryTimer->setSingleShot(true);
  connect(FDiscoveryTimer, &QTimer::timeout, this, &TDialTethering::FinishDiscovery);
}

// Both calls are silent: they cut the socket signals first, so nothing is emitted while the object
// is being destroyed.
TDialTethering::~TDialTethering() {
  CancelDiscovery();
  Unpair();
}

// ---- discovery ---------------------------------------------------------------

QList<TDialTarget> TDialTethering::BroadcastTargets() {
  QList<TDialTarget> Targets{{QHostAddress(QHostAddress::Broadcast), DiscoveryPort}};
  for (const QNetworkInterface& If : QNetworkInterface::allInterfaces()) {
    if (!(If.flags() & QNetworkInterface::IsUp) || !(If.flags() & QNetworkInterface::CanBroadcast)) continue;
    for (const QNetworkAddressEntry& Entry : If.addressEntries()) {
      const QHostAddress B = Entry.broadcast();
      if (B.protocol() != QAbstractSocket::IPv4Protocol || B.isNull()) continue;
      const bool Known = std::any_of(Targets.cbegin(), Targets.cend(),
                                     [&](const TDialTarget& T) { return T.Address == B; });
      if (!Known) Targets.append({B, DiscoveryPort});
    }
  }
  return Targets;
}

void TDialTethering::StartDiscovery(int AMs) { StartDiscovery(AMs, BroadcastTargets()); }

void TDialTethering::StartDiscovery(int AMs, const QList<TDialTarget>& ATargets) {
  CancelDiscovery();
  // Cleared here and not in CancelDiscovery, because FinishDiscovery cancels first and copies the
  // list afterwards.
  FFound.clear();
  FDiscovery = new QUdpSocket(this);
  // Answers come back unicast to this socket, so it is bound before sending.
  if (!FDiscovery->bind(QHostAddress(QHostAddress::AnyIPv4), 0))
    CodeSite.SendError(QStringLiteral("Dial discovery: cannot bind a UDP socket: %1").arg(FDiscovery->errorString()));
  connect(FDiscovery, &QUdpSocket::readyRead, this, &TDialTethering::DiscoveryRead);
  const QByteArray Datagram = DiscoverDatagram(FId);
  for (const TDialTarget& T : ATargets) {
    // A failed send is only logged, so one unreachable network does not keep the datagram from the
    // remaining targets.
    if (FDiscovery->writeDatagram(Datagram, T.Address, T.Port) < 0)
      CodeSite.SendMsg(QStringLiteral("Dial discovery: no datagram to %1: %2")
                           .arg(T.Address.toString(), FDiscovery->errorString()));
  }
  // A negative time counts as 0, which ends the run on the next pass of the event loop.
  FDiscoveryTimer->start(qMax(0, AMs));
}

void TDialTethering::CancelDiscovery() {
  FDiscoveryTimer->stop();
  if (FDiscovery) {
    FDiscovery->disconnect(this);
    FDiscovery->close();
    FDiscovery->deleteLater();
    FDiscovery = nullptr;
  }
}

bool TDialTethering::IsDiscovering() const { return FDiscovery != nullptr; }

void TDialTethering::DiscoveryRead() {
  while (FDiscovery && FDiscovery->hasPendingDatagrams()) {
    // One byte more than allowed tells an over-long datagram from a full one;
    // the rest of a longer one is discarded by the socket.
    QByteArray Data(MaxDatagram + 1, '\0');
    QHostAddress From;
    const qint64 Size = FDiscovery->readDatagram(Data.data(), Data.size(), &From);
    if (Size < 0 || Size > MaxDatagram) continue;
    Data.truncate(Size);
    const auto Answer = ParseManagerAnswer(Data);
    // Once MaxManagers answers are kept, the loop still reads and discards further datagrams, so
    // the socket's queue is emptied.
    if (!Answer || FFound.size() >= MaxManagers) continue;
    const bool Known = std::any_of(FFound.cbegin(), FFound.cend(),
                                   [&](const TDialManager& M) { return M.Id == Answer->Id; });
    // A manager reached through several targets may answer more than once; the first answer for an
    // id is kept.
    if (Known) continue;
    if (From.protocol() == QAbstractSocket::IPv6Protocol) {
      bool Ok = false;
      const quint32 V4 = From.toIPv4Address(&Ok);
      if (Ok) From = QHostAddress(V4);
    }
    FFound.append({Answer->Id, Answer->Text, From, Answer->Port});
  }
}

void TDialTethering::FinishDiscovery() {
  // Picks up answers that have arrived but whose readyRead has not been delivered yet;
  // CancelDiscovery closes the socket right after.
  DiscoveryRead();
  CancelDiscovery();
  // A copy, because a handler of the signal may start a new discovery, which clears FFound.
  const QList<TDialManager> Found = FFound;
  emit DiscoveryEnded(Found);
}

// ---- pairing -----------------------------------------------------------------

void TDialTethering::Pair(const TDialManager& AManager) {
  // An earlier pairing ends without PairFailed or ProfileDisconnected.
  Unpair();
  FPairing = std::make_unique<TPairing>();
  TPairing& P = *FPairing;
  P.Socket = new QTcpSocket(this);
  P.Timer = new QTimer(this);
  P.Timer->setSingleShot(true);
  connect(P.Timer, &QTimer::timeout, this, [this] { Fail(ReasonTimeout); });
  connect(P.Socket, &QTcpSocket::connected, this, &TDialTethering::PairConnected);
  connect(P.Socket, &QTcpSocket::readyRead, this, &TDialTethering::PairRead);
  connect(P.Socket, &QTcpSocket::errorOccurred, this, &TDialTethering::PairError);
  connect(P.Socket, &QTcpSocket::disconnected, this, &TDialTethering::PairClosed);
  // The same timer later covers the handshake and the wait for connect answers; each start
  // replaces the running interval.
  P.Timer->start(FConnectTimeoutMs);
  if (!P.Key.Valid()) {
    QTimer::singleShot(0, this, [this] { Fail(ReasonRefused); });
    return;
  }
  P.Socket->connectToHost(AManager.Address, AManager.Port);
}

void TDialTethering::SetTimeouts(int AConnectMs, int AHandshakeMs) {
  FConnectTimeoutMs = AConnectMs;
  FHandshakeTimeoutMs = AHandshakeMs;
}

void TDialTethering::Unpair() {
  if (!FPairing) return;
  EndConnection();
}

void TDialTethering::EndConnection() {
  // FPairing is emptied before anything else, so whatever runs from here on sees no pairing. The
  // struct dies when this method returns, which leaves any reference a caller took from *FPairing
  // dangling.
  std::unique_ptr<TPairing> P = std::move(FPairing);
  if (!P) return;
  P->Timer->stop();
  P->Timer->deleteLater();
  // Must precede abort, which can emit disconnected and would otherwise run PairClosed. The
  // objects go through deleteLater because this often runs inside one of their own signals.
  P->Socket->disconnect(this);
  P->Socket->abort();
  P->Socket->deleteLater();
}

bool TDialTethering::BrokeCommitment(const QString& AReason) {
  return AReason == ReasonNoCommitment || AReason == ReasonBadCommitment;
}

bool TDialTethering::IsPaired() const { return FPairing && FPairing->State == TPairing::TState::Paired; }

QString TDialTethering::VerificationCode() const {
  return FPairing ? DialProtocol::VerificationCode(FPairing->ChannelKey) : QString();
}

QList<TDialRemoteProfile> TDialTethering::ConnectedProfiles() const {
  QList<TDialRemoteProfile> Out;
  if (FPairing)
    for (const auto& [Id, Profile] : FPairing->Connected) Out.append(Profile);
  return Out;
}

// Callers must return straight after this, since their TPairing reference is gone. The connected
// profiles are copied before the connection ends. If one of two profiles has answered when the
// timer runs out, PairFailed is followed by one ProfileDisconnected.
void TDialTethering::Fail(const QString& AReason) {
  if (!FPairing) return;
  const QList<TDialRemoteProfile> Lost = ConnectedProfiles();
  CodeSite.SendMsg(QStringLiteral("Dial pairing failed: %1").arg(AReason));
  EndConnection();
  emit PairFailed(AReason);
  for (const TDialRemoteProfile& Profile : Lost) emit ProfileDisconnected(Profile.Id);
}

void TDialTethering::PairConnected() {
  TPairing& P = *FPairing;
  P.State = TPairing::TState::AwaitCommit;
  // Not restarted by the commit or the reveal, so the whole handshake up to the profiles message
  // must fit into this one interval.
  P.Timer->start(FHandshakeTimeoutMs);
  P.Nonce = RandomBytes(NonceSize);
  // Our nonce and key go out only once the phone has committed to its own.
  ordered_json Hello;
  Hello["t"] = "hello";
  Hello["v"] = HandshakeVersion;
  Hello["id"] = FId.toStdString();
  P.Socket->write(Dump(Hello) + '\n');
}

void TDialTethering::PairError() {
  if (!FPairing) return;
  const auto Error = FPairing->Socket->error();
  if (Error == QAbstractSocket::RemoteHostClosedError) return;  // PairClosed reports it
  // Before the connection stands, an error means refused; later errors are handled like a close,
  // and the socket's own disconnected signal then no longer reaches us.
  if (FPairing->State == TPairing::TState::Connecting) Fail(ReasonRefused);
  else PairClosed();
}

void TDialTethering::PairClosed() {
  if (!FPairing) return;
  if (FPairing->State != TPairing::TState::Paired) {
    Fail(FPairing->State == TPairing::TState::Connecting ? ReasonRefused : ReasonClosed);
    return;
  }
  // The phone went away: every profile it carried is gone.
  const QList<TDialRemoteProfile> Lost = ConnectedProfiles();
  // Ended before the signals, so a handler that pairs again does not have its new connection torn
  // down here.
  EndConnection();
  for (const TDialRemoteProfile& Profile : Lost) emit ProfileDisconnected(Profile.Id);
}

void TDialTethering::PairRead() {
  // A signal handler below may end the pairing; re-check after every line.
  if (!FPairing) return;
  // TCP keeps no message borders: one read may bring half a line or several, so bytes gather in
  // the buffer and each complete line is handled in turn.
  FPairing->Buffer.Append(FPairing->Socket->readAll());
  QByteArray Line;
  while (FPairing && FPairing->Buffer.TakeLine(Line)) HandleLine(Line);
  if (FPairing && FPairing->Buffer.Overflowed()) Fail(ReasonBadMessage);
}

void TDialTethering::HandleLine(const QByteArray& ALine) {
  TPairing& P = *FPairing;
  if (P.State == TPairing::TState::AwaitCommit) {
    HandleCommit(ALine);
    return;
  }
  if (P.State == TPairing::TState::AwaitReveal) {
    HandleReveal(ALine);
    return;
  }
  const auto Message = ParseObject(ALine);
  if (!Message || !P.Sealer) {
    Fail(ReasonBadMessage);
    return;
  }
  const auto Plain = P.Sealer->Open(*Message);
  // A line that does not open ends the pairing even once paired; it is not skipped.
  if (!Plain) {
    Fail(ReasonBadMessage);
    return;
  }
  HandleSealed(*Plain);
}

void TDialTethering::HandleCommit(const QByteArray& ALine) {
  TPairing& P = *FPairing;
  const auto M = ParseObject(ALine);
  const auto Type = M ? TypeOf(*M) : std::nullopt;
  if (!Type) {
    Fail(ReasonBadMessage);
    return;
  }
  // Anything else first (its nonce and key, say) would let the phone pick
  // them after seeing ours: refused before we send ours.
  if (*Type != QLatin1String("commit")) {
    Fail(ReasonNoCommitment);
    return;
  }
  const auto PhoneId = StringField(*M, "id", MaxIdLength);
  const auto Commit = BytesField(*M, "commit", CommitmentSize);
  if (!PhoneId || !Commit) {
    Fail(ReasonBadMessage);
    return;
  }
  // Kept because the reveal message carries no id: the commitment check and the transcript both
  // use the one given here.
  P.PhoneId = *PhoneId;
  P.Commit = *Commit;
  ordered_json Ours;
  Ours["t"] = "nonce";
  Ours["nonce"] = P.Nonce.toBase64().toStdString();
  Ours["pub"] = P.Key.Public().toBase64().toStdString();
  P.Socket->write(Dump(Ours) + '\n');
  P.State = TPairing::TState::AwaitReveal;
}

void TDialTethering::HandleReveal(const QByteArray& ALine) {
  TPairing& P = *FPairing;
  const auto M = ParseObject(ALine);
  const auto Type = M ? TypeOf(*M) : std::nullopt;
  const auto PhoneNonce = M ? BytesField(*M, "nonce", NonceSize) : std::nullopt;
  const auto PhonePub = M ? BytesField(*M, "pub", PublicKeySize) : std::nullopt;
  if (!Type || *Type != QLatin1String("reveal") || !PhoneNonce || !PhonePub) {
    Fail(ReasonBadMessage);
    return;
  }
  // Values other than the committed ones were chosen after ours were seen:
  // no code comes of them.
  if (!CommitmentHolds(P.Commit, *PhoneNonce, *PhonePub, P.PhoneId, FId)) {
    Fail(ReasonBadCommitment);
    return;
  }
  const QByteArray Shared = P.Key.Shared(*PhonePub);
  if (Shared.isEmpty()) {
    Fail(ReasonBadMessage);
    return;
  }
  // Desktop values go before the phone's. The phone must build the same bytes, or its channel key
  // and proofs will differ from ours.
  P.Transcript = Transcript(P.Nonce, *PhoneNonce, P.Key.Public(), *PhonePub, FId, P.PhoneId);
  P.ChannelKey = ChannelKey(Shared, P.Transcript);
  // The auth answer below still goes out in plain, so the first line sealed here is a connect or
  // resource message with counter 1. The phone's next line must already be sealed.
  P.Sealer = std::make_unique<TSealer>(P.ChannelKey, TSealer::TSide::Desktop);
  const QByteArray Password = TServiceConfig::Key(QStringLiteral("dialtetherpassword")).toUtf8();
  ordered_json Answer;
  Answer["t"] = "auth";
  Answer["proof"] = DesktopProof(Password, P.Transcript).toBase64().toStdString();
  P.Socket->write(Dump(Answer) + '\n');
  P.State = TPairing::TState::AwaitProfiles;
}

void TDialTethering::HandleSealed(const QByteArray& APlain) {
  TPairing& P = *FPairing;
  const auto M = ParseObject(APlain);
  const auto Type = M ? TypeOf(*M) : std::nullopt;
  if (!Type) {
    Fail(ReasonBadMessage);
    return;
  }
  if (P.State == TPairing::TState::AwaitProfiles) {
    if (*Type != QLatin1String("profiles")) {
      Fail(ReasonBadMessage);
      return;
    }
    const auto Proof = BytesField(*M, "proof", ProofSize);
    const QByteArray Password = TServiceConfig::Key(QStringLiteral("dialtetherpassword")).toUtf8();
    // Checked before the profile list is looked at, so a phone without the right password gets no
    // further. The proof covers this transcript and therefore fits this handshake alone.
    if (!Proof || !ProofsEqual(*Proof, PhoneProof(Password, P.Transcript))) {
      Fail(ReasonBadProof);
      return;
    }
    const auto List = M->find("profiles");
    if (List == M->end() || !List->is_array() || List->size() > std::size_t(MaxProfiles)) {
      Fail(ReasonBadMessage);
      return;
    }
    P.State = TPairing::TState::Paired;
    P.Timer->start(FHandshakeTimeoutMs);  // for the connect answers
    for (const json& Entry : *List) {
      const auto Id = Entry.is_object() ? StringField(Entry, "id", MaxIdLength) : std::nullopt;
      const auto Text = Entry.is_object() ? StringField(Entry, "text", MaxTextLength) : std::nullopt;
      // An unsuitable entry is passed over and does not fail the pairing, unlike a list that is
      // malformed or too long.
      if (!Id || !Text || *Text != QLatin1String(ProfileText) || *Id == FId) continue;
      // An id listed twice gets one connect: entries a, a, b leave a and b pending.
      if (P.Pending.count(*Id) || P.Connected.count(*Id)) continue;
      P.Pending.insert(*Id);
      ordered_json Connect;
      Connect["t"] = "connect";
      Connect["profile"] = Id->toStdString();
      SendSealed(Dump(Connect));
    }
    // With nothing to wait for, the empty result is reported at once and the connection stays
    // open. The signal comes last because a handler may unpair and free P.
    if (P.Pending.empty()) {
      P.Timer->stop();
      emit RemoteProfiles({});
    }
    return;
  }
  // Paired.
  if (*Type == QLatin1String("connected")) {
    const auto Id = StringField(*M, "profile", MaxIdLength);
    const auto Resources = M->find("resources");
    // Only an id still pending may be answered, so an unasked or repeated answer fails the
    // pairing.
    if (!Id || !P.Pending.count(*Id) || Resources == M->end() || !Resources->is_object()) {
      Fail(ReasonBadMessage);
      return;
    }
    const auto Host = StringField(*Resources, "Host", MaxTextLength);
    // May be empty but must be present, whereas Host needs a value.
    const auto AppCode = StringField(*Resources, "AppCode", MaxTextLength, false);
    if (!Host || !AppCode) {
      Fail(ReasonBadMessage);
      return;
    }
    P.Pending.erase(*Id);
    P.Connected[*Id] = TDialRemoteProfile{*Id, *Host, *AppCode};
    // RemoteProfiles waits for the last answer: with two connects sent, the first answer emits
    // nothing and the second reports both profiles.
    if (P.Pending.empty()) {
      P.Timer->stop();
      emit RemoteProfiles(ConnectedProfiles());
    }
  } else if (*Type == QLatin1String("resource")) {
    // A resource message that does not fit is dropped and the pairing goes on. That includes one
    // for a profile whose connected answer has not come yet.
    const auto Id = StringField(*M, "profile", MaxIdLength);
    const auto Name = StringField(*M, "name", MaxTextLength);
    const auto Kind = StringField(*M, "kind", 16);
    const auto Value = StringField(*M, "value", MaxTextLength, false);
    // Only data resources named "ConCode" of a connected profile are taken.
    if (!Id || !P.Connected.count(*Id) || !Name || *Name != QLatin1String("ConCode") || !Kind ||
        *Kind != QLatin1String("data") || !Value)
      return;
    emit ResourceReceived(*Id, *Value);
  }
  // Other message types of a later version are ignored.
}

void TDialTethering::SendSealed(const QByteArray& APlain) {
  TPairing& P = *FPairing;
  // Each Seal uses up a counter the phone expects next, so every sealed line must be written, and
  // in the order of sealing.
  P.Socket->write(P.Sealer->Seal(APlain) + '\n');
}

// False when not paired or when the profile has not answered its connect. True means the line was
// handed to the socket, not that the phone received it.
bool TDialTethering::SendResource(const QString& AProfile, const QString& AName, const QString& AValue) {
  if (!IsPaired() || !FPairing->Connected.count(AProfile)) return false;
  ordered_json M;
  M["t"] = "resource";
  M["profile"] = AProfile.toStdString();
  M["name"] = AName.toStdString();
  M["kind"] = "data";
  M["value"] = AValue.toStdString();
  SendSealed(Dump(M));
  return true;
}
