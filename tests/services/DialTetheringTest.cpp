// The dial pairing layer against in-process stand-in phones, all on
// 127.0.0.1 with ports the system picks; discovery goes to the stand-ins'
// addresses instead of a broadcast.

#include "LoopbackSockets.h"
#include "services/KTV.Net.DialTethering.h"
#include "services/KTV.Net.DialProtocol.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "tools/fake-dial-phone/TFakeDialPhone.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <functional>
#include <memory>

namespace {

using S = QString;
using TOptions = TFakeDialPhone::TOptions;

// Serves the event loop until APredicate holds or AMs have passed.
bool WaitFor(const std::function<bool()>& APredicate, int AMs = 15000) {
  QElapsedTimer Clock;
  Clock.start();
  // The condition is tested before the clock, so one that already holds returns at once without
  // serving any events.
  while (!APredicate()) {
    if (Clock.elapsed() > AMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Serves the event loop for AMs (to show that nothing more arrives).
void Settle(int AMs) {
  // A condition that never holds makes WaitFor use up the full time; its result is of no interest.
  WaitFor([] { return false; }, AMs);
}

// The length of a discovery whose answers a test expects: the stand-ins
// answer at once or after a quarter of a second, on this thread; the window
// leaves room for a loaded machine to serve them.
constexpr int DiscoveryMs = 3000;

// What the layer reported, in order.
struct TRecorder {
  // Each signal adds one entry to its list, so the size tells how often it came and an entry what
  // it carried.
  QList<QList<TDialManager>> Discoveries;
  QList<QList<TDialRemoteProfile>> Profiles;
  QList<QPair<S, S>> Resources;
  QStringList Disconnected;
  QStringList Failures;

  // The lambdas keep a pointer to this recorder, and the connections last as long as the layer.
  // The recorder must therefore stay where it is for as long as the layer can still emit.
  explicit TRecorder(TDialTethering& T) {
    QObject::connect(&T, &TDialTethering::DiscoveryEnded, [this](const QList<TDialManager>& M) { Discoveries << M; });
    QObject::connect(&T, &TDialTethering::RemoteProfiles,
                     [this](const QList<TDialRemoteProfile>& P) { Profiles << P; });
    QObject::connect(&T, &TDialTethering::ResourceReceived,
                     [this](const S& P, const S& V) { Resources << qMakePair(P, V); });
    QObject::connect(&T, &TDialTethering::ProfileDisconnected, [this](const S& P) { Disconnected << P; });
    QObject::connect(&T, &TDialTethering::PairFailed, [this](const S& R) { Failures << R; });
  }
};

class DialTethering : public ::testing::Test {
protected:
  // The settings belong to the whole process, so they are reset before and after each test, and
  // one test's password cannot reach the next.
  void SetUp() override { TServiceConfig::ResetToDefaults(); }
  void TearDown() override { TServiceConfig::ResetToDefaults(); }

  TFakeDialPhone& Phone(TOptions AOptions) {
    // Held by pointer so that a phone stays at its address when the list grows. The reference
    // returned is good until FPhones is cleared.
    FPhones.push_back(std::make_unique<TFakeDialPhone>(std::move(AOptions)));
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return nothing.
    EXPECT_TRUE(FPhones.back()->Start());
    return *FPhones.back();
  }
  static TDialTarget TargetOf(const TFakeDialPhone& P) {
    // The UDP port on which the phone listens for discoveries, not the TCP port used for pairing.
    return {QHostAddress(QHostAddress::LocalHost), P.DiscoveryPort()};
  }
  static TDialManager ManagerOf(const TFakeDialPhone& P, const S& AText) {
    // What a discovery should report for P, so it serves both as the expected value and as a way
    // to pair without a discovery.
    return {P.Id(), AText, QHostAddress(QHostAddress::LocalHost), P.TcpPort()};
  }
  // Pairs with P and waits for the profiles (or a failure).
  void PairWith(TFakeDialPhone& P, TRecorder& R) {
    Tethering.Pair(ManagerOf(P, S("Varnok Dial - Test")));
    // Waiting for a failure too ends the wait early when pairing goes wrong. The recorder has to
    // be a fresh one, since an older entry would end the wait at once. A failed ASSERT leaves only
    // this helper, so the callers check the outcome themselves.
    ASSERT_TRUE(WaitFor([&] { return !R.Profiles.isEmpty() || !R.Failures.isEmpty(); }));
  }

  // Declared before the phones and so destroyed after them.
  TDialTethering Tethering;
  std::vector<std::unique_ptr<TFakeDialPhone>> FPhones;
};

// The values that must never cross the wire in clear.
void ExpectNothingInClear(const TFakeDialPhone& P, const QList<QByteArray>& ASecrets) {
  for (const QByteArray& Secret : ASecrets) {
    // Both directions are searched in the phone's raw record, whichever side would have sent the
    // value.
    EXPECT_FALSE(P.RawSent().contains(Secret)) << Secret.constData();
    EXPECT_FALSE(P.RawReceived().contains(Secret)) << Secret.constData();
  }
}

}  // namespace

TEST_F(DialTethering, DiscoveryFindsEveryStandInInArrivalOrder) {
  struct TCase {
    int DelayA, DelayB;
    bool AFirst;
  };
  // The delays are swapped while the target order stays the same: with A at 250 ms and B at once,
  // B has to come first in the list.
  for (const TCase& C : {TCase{0, 250, true}, TCase{250, 0, false}}) {
    // The phones of the round before are dropped; the layer that used them ended with that round.
    FPhones.clear();
    TOptions OA, OB;
    OA.Text = S("Varnok Dial - A");
    OA.AnswerDelayMs = C.DelayA;
    OB.Text = S("KTV Dial - B");
    OB.AnswerDelayMs = C.DelayB;
    TFakeDialPhone& A = Phone(OA);
    TFakeDialPhone& B = Phone(OB);
    TDialTethering T;
    TRecorder R(T);
    // The targets are listed A first in both cases: the order reported is
    // the order of arrival.
    T.StartDiscovery(DiscoveryMs, {TargetOf(A), TargetOf(B)});
    EXPECT_TRUE(T.IsDiscovering());
    ASSERT_TRUE(WaitFor([&] { return !R.Discoveries.isEmpty(); }));
    EXPECT_FALSE(T.IsDiscovering());
    const QList<TDialManager> Expected{ManagerOf(A, OA.Text), ManagerOf(B, OB.Text)};
    const QList<TDialManager> Reversed{Expected[1], Expected[0]};
    // value(0) gives an empty list instead of failing when there is no entry. The whole list is
    // compared, so order, id, text, address and port all count.
    EXPECT_EQ(R.Discoveries.value(0), C.AFirst ? Expected : Reversed);
    // The end of a discovery is reported once, not once per answer.
    EXPECT_EQ(R.Discoveries.size(), 1);
  }
}

TEST_F(DialTethering, DiscoveryIgnoresOddAnswersAndRepeats) {
  TOptions OA;
  OA.Text = S("Varnok Dial - A");
  // The phone sends its answer twice; the list below must still hold it once.
  OA.AnswerTwice = true;
  TFakeDialPhone& A = Phone(OA);
  // A third peer that answers every discovery with rubbish.
  QUdpSocket Rogue;
  ASSERT_TRUE(Rogue.bind(QHostAddress(QHostAddress::LocalHost), 0));
  QObject::connect(&Rogue, &QUdpSocket::readyRead, [&] {
    while (Rogue.hasPendingDatagrams()) {
      QByteArray Data(2048, '\0');
      QHostAddress From;
      quint16 Port = 0;
      Data.truncate(Rogue.readDatagram(Data.data(), Data.size(), &From, &Port));
      Rogue.writeDatagram("garbage", From, Port);
      // A well-formed answer, but 2 KiB long.
      QByteArray Big = R"({"t":"manager","v":1,"id":"big","text":"Varnok Dial - Big","port":4000,"pad":")";
      // The padding fills up to 2048 bytes: what is there so far, the x's, and the two bytes that
      // close the string and the object. The answer is valid JSON, so only its length can rule it
      // out.
      Big += QByteArray(2048 - Big.size() - 2, 'x') + "\"}";
      Rogue.writeDatagram(Big, From, Port);
      // Correct but for the port: nothing could be paired on port 0.
      Rogue.writeDatagram(R"({"t":"manager","v":1,"id":"zero","text":"Varnok Dial - Zero","port":0})", From, Port);
    }
  });
  TRecorder R(Tethering);
  // The rogue is listed first, so its answers do not keep the good one that follows out of the
  // list.
  Tethering.StartDiscovery(DiscoveryMs, {{QHostAddress(QHostAddress::LocalHost), Rogue.localPort()}, TargetOf(A)});
  ASSERT_TRUE(WaitFor([&] { return !R.Discoveries.isEmpty(); }));
  EXPECT_EQ(A.DiscoveriesAnswered(), 1);
  EXPECT_EQ(R.Discoveries[0], QList<TDialManager>{ManagerOf(A, OA.Text)});
}

TEST_F(DialTethering, DiscoveryKeepsAtMost32Managers) {
  QUdpSocket Crowd;
  ASSERT_TRUE(Crowd.bind(QHostAddress(QHostAddress::LocalHost), 0));
  QObject::connect(&Crowd, &QUdpSocket::readyRead, [&] {
    while (Crowd.hasPendingDatagrams()) {
      QHostAddress From;
      quint16 Port = 0;
      char Byte;
      // Only the sender is needed. UDP drops the rest of a datagram that is read into a buffer too
      // small for it, so one byte is enough to take it off the queue.
      Crowd.readDatagram(&Byte, 1, &From, &Port);
      // Forty answers with different ids, so none of them falls away as a repeat and only the
      // limit can shorten the list.
      for (int I = 0; I < 40; ++I)
        Crowd.writeDatagram(QStringLiteral(R"({"t":"manager","v":1,"id":"m%1","text":"Varnok Dial - %1","port":%2})")
                                .arg(I)
                                .arg(1000 + I)
                                .toUtf8(),
                            From, Port);
    }
  });
  TRecorder R(Tethering);
  Tethering.StartDiscovery(DiscoveryMs, {{QHostAddress(QHostAddress::LocalHost), Crowd.localPort()}});
  ASSERT_TRUE(WaitFor([&] { return !R.Discoveries.isEmpty(); }));
  ASSERT_EQ(R.Discoveries[0].size(), 32);
  for (int I = 0; I < 32; ++I) {
    // The first 32 are kept in order of arrival, m0 to m31 with ports 1000 to 1031; the later
    // eight do not push out earlier ones.
    EXPECT_EQ(R.Discoveries[0][I].Id, S("m%1").arg(I));
    EXPECT_EQ(R.Discoveries[0][I].Port, 1000 + I);
  }
}

TEST_F(DialTethering, PairingDeliversProfileCodesAndTheConnectionCode) {
  // Denying concerns only the request for the connection code: the pairing itself must succeed in
  // both rounds.
  for (const bool Deny : {false, true}) {
    FPhones.clear();
    TDialTethering T;
    TOptions O;
    O.ConCode = S("12345678");
    O.Deny = Deny;
    TFakeDialPhone& P = Phone(O);
    TRecorder R(T);
    // Found by discovery, then paired as the dialog does.
    T.StartDiscovery(DiscoveryMs, {TargetOf(P)});
    ASSERT_TRUE(WaitFor([&] { return !R.Discoveries.isEmpty(); }));
    ASSERT_EQ(R.Discoveries[0].size(), 1);
    T.Pair(R.Discoveries[0][0]);
    ASSERT_TRUE(WaitFor([&] { return !R.Profiles.isEmpty() || !R.Failures.isEmpty(); }));
    ASSERT_TRUE(R.Failures.isEmpty()) << R.Failures.join(',').toStdString();
    EXPECT_TRUE(T.IsPaired());
    // The profile carries the phone's address and the app code that the phone was set up with.
    const TDialRemoteProfile Expected{P.ProfileId(), S("127.0.0.1"), O.AppCode};
    EXPECT_EQ(R.Profiles, QList<QList<TDialRemoteProfile>>{{Expected}});
    EXPECT_EQ(T.ConnectedProfiles(), QList<TDialRemoteProfile>{Expected});
    EXPECT_TRUE(P.DesktopProved());
    EXPECT_EQ(T.VerificationCode().size(), 6);
    // Both sides work out the six characters themselves, so equal codes show that they agree on
    // the same handshake.
    EXPECT_EQ(T.VerificationCode(), P.VerificationCode());

    const S Request = S("getconcode") + KTV::Process::GetUsername();
    // A profile that is not connected is refused by the return value alone; the phone's list of
    // requests below shows that nothing went out.
    EXPECT_FALSE(T.SendResource(S("no-such-profile"), S("GetConCode"), Request));
    ASSERT_TRUE(T.SendResource(P.ProfileId(), S("GetConCode"), Request));
    ASSERT_TRUE(WaitFor([&] { return !R.Resources.isEmpty(); }));
    EXPECT_EQ(P.ConCodeRequests(), QStringList{Request});
    // A refusal comes back as an ordinary answer with the text "no", not through PairFailed.
    const S Answer = Deny ? S("no") : S("12345678");
    EXPECT_EQ(R.Resources, (QList<QPair<S, S>>{{P.ProfileId(), Answer}}));
    EXPECT_TRUE(R.Failures.isEmpty());

    // Besides the password and the codes, the names of the resources and the request text must not
    // be readable either.
    ExpectNothingInClear(P, {TServiceConfig::Key(S("dialtetherpassword")).toUtf8(), O.AppCode.toUtf8(),
                             QByteArray("12345678"), QByteArray("getconcode"), QByteArray("Device Connection Info"),
                             QByteArray("GetConCode"), QByteArray("ConCode")});
    // Without these two checks an empty record would pass the search above and prove nothing.
    EXPECT_GT(P.RawSent().size(), 0);
    EXPECT_GT(P.RawReceived().size(), 0);
  }
}

TEST_F(DialTethering, PasswordFromKeysSettingIsTheOneUsed) {
  // Both sides configured with another password pair; the phone keeping
  // the built-in one then refuses the desktop.
  TServiceConfig::Configure({}, {{S("dialtetherpassword"), S("ZWEITES")}});
  TOptions Same;
  Same.Password = S("ZWEITES");
  TFakeDialPhone& P = Phone(Same);
  TRecorder R(Tethering);
  PairWith(P, R);
  EXPECT_TRUE(R.Failures.isEmpty());
  ASSERT_EQ(R.Profiles.size(), 1);

  TOptions Builtin;
  Builtin.Password = S("KORNELK");
  TFakeDialPhone& Q = Phone(Builtin);
  // A second, empty recorder on the same layer: the first one already holds profiles, and waiting
  // on it would return before this pairing has an outcome.
  TRecorder R2(Tethering);
  PairWith(Q, R2);
  // The phone cannot accept the desktop's proof and hangs up, which the desktop sees as "closed".
  EXPECT_EQ(R2.Failures, QStringList{S("closed")});
  EXPECT_TRUE(R2.Profiles.isEmpty());
}

TEST_F(DialTethering, APeerWithoutThePasswordGetsNothing) {
  struct TCase {
    const char* Name;
    bool WrongPassword, WrongProof;
    const char* Reason;
  };
  // The two cases fail on different sides. With another password the phone rejects the desktop and
  // closes; with a wrong proof from the phone it is the desktop that gives up, hence the two
  // reasons.
  for (const TCase& C : {TCase{"other password", true, false, "closed"}, TCase{"wrong phone proof", false, true, "bad proof"}}) {
    SCOPED_TRACE(C.Name);
    FPhones.clear();
    TDialTethering T;
    TOptions O;
    if (C.WrongPassword) O.Password = S("FALSCHE");
    O.WrongProof = C.WrongProof;
    TFakeDialPhone& P = Phone(O);
    TRecorder R(T);
    T.Pair(ManagerOf(P, O.Text));
    ASSERT_TRUE(WaitFor([&] { return !R.Failures.isEmpty(); }));
    // Gives late signals time to arrive, so that the empty lists below mean something.
    Settle(150);
    EXPECT_EQ(R.Failures, QStringList{S(C.Reason)});
    EXPECT_TRUE(R.Profiles.isEmpty());
    EXPECT_TRUE(R.Resources.isEmpty());
    EXPECT_FALSE(T.IsPaired());
    EXPECT_TRUE(T.ConnectedProfiles().isEmpty());
    // After a failed pairing even the phone's real profile id is not accepted for sending.
    EXPECT_FALSE(T.SendResource(P.ProfileId(), S("GetConCode"), S("getconcode")));
    // The phone connected nothing and was asked for nothing.
    EXPECT_TRUE(P.ConnectRequests().isEmpty());
    EXPECT_TRUE(P.ConCodeRequests().isEmpty());
    // A phone with another password sent its commitment and its public
    // values only and got no profile list out.
    if (C.WrongPassword) {
      EXPECT_FALSE(P.DesktopProved());
      // One line each for the commitment and the reveal; a profile list would be a third.
      EXPECT_EQ(P.RawSent().count('\n'), 2);
      EXPECT_TRUE(P.RawSent().startsWith("{\"t\":\"commit\""));
      // The line feed in front makes sure that the reveal starts a line of its own after the
      // commitment.
      EXPECT_TRUE(P.RawSent().contains("\n{\"t\":\"reveal\""));
    }
  }
}

TEST_F(DialTethering, OnlyDataResourcesNamedConCodeAreReported) {
  // One form sends the code as something other than a data resource, the other under a different
  // name. Either fault alone is enough for the answer to be passed over.
  for (const auto Form : {TFakeDialPhone::TConCodeForm::Stream, TFakeDialPhone::TConCodeForm::OtherName}) {
    FPhones.clear();
    TDialTethering T;
    TOptions O;
    O.ConCodeForm = Form;
    O.ConCodeDelayMs = 10;
    TFakeDialPhone& P = Phone(O);
    TRecorder R(T);
    T.Pair(ManagerOf(P, O.Text));
    ASSERT_TRUE(WaitFor([&] { return !R.Profiles.isEmpty(); }));
    ASSERT_TRUE(T.SendResource(P.ProfileId(), S("GetConCode"), S("getconcode")));
    // commit, reveal, profiles, connected, and the answer
    ASSERT_TRUE(WaitFor([&] { return P.RawSent().count('\n') == 5; }));
    Settle(200);
    EXPECT_TRUE(R.Resources.isEmpty());
    EXPECT_TRUE(R.Failures.isEmpty());
    // An answer that is passed over does not end the pairing, unlike a damaged line.
    EXPECT_TRUE(T.IsPaired());
  }
}

TEST_F(DialTethering, AProfileWithTheDesktopsOwnIdIsNotConnected) {
  TOptions O;
  O.SecondProfileWithDesktopId = true;
  TFakeDialPhone& P = Phone(O);
  TRecorder R(Tethering);
  PairWith(P, R);
  ASSERT_EQ(R.Profiles.size(), 1);
  // The phone offers two profiles, but the one carrying the desktop's own id is left out both here
  // and in the connect requests below.
  ASSERT_EQ(R.Profiles[0].size(), 1);
  EXPECT_EQ(R.Profiles[0][0].Id, P.ProfileId());
  EXPECT_EQ(P.ConnectRequests(), QStringList{P.ProfileId()});
}

TEST_F(DialTethering, APhoneClosingReportsItsProfileDisconnected) {
  TFakeDialPhone& P = Phone({});
  TRecorder R(Tethering);
  PairWith(P, R);
  ASSERT_EQ(R.Profiles.size(), 1);
  // The phone hangs up after a complete pairing.
  P.DisconnectNow();
  ASSERT_TRUE(WaitFor([&] { return !R.Disconnected.isEmpty(); }));
  EXPECT_EQ(R.Disconnected, QStringList{P.ProfileId()});
  // Losing a paired phone is reported through ProfileDisconnected alone; it is not a failed
  // pairing.
  EXPECT_TRUE(R.Failures.isEmpty());
  EXPECT_FALSE(Tethering.IsPaired());
  EXPECT_TRUE(Tethering.ConnectedProfiles().isEmpty());
  EXPECT_FALSE(Tethering.SendResource(P.ProfileId(), S("GetConCode"), S("x")));
}

TEST_F(DialTethering, BrokenSealedTrafficClosesTheConnection) {
  struct TCase {
    const char* Name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*Set)(TOptions&);
    bool ProfilesFirst;  // the replay follows a good line
  };
  const TCase Cases[] = {
      {"over-long line", [](TOptions& O) { O.OverlongLine = true; }, false},
      {"tampered line", [](TOptions& O) { O.TamperSealed = true; }, false},
      {"replayed line", [](TOptions& O) { O.ReplaySealed = true; }, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    FPhones.clear();
    TDialTethering T;
    TOptions O;
    C.Set(O);
    TFakeDialPhone& P = Phone(O);
    TRecorder R(T);
    T.Pair(ManagerOf(P, O.Text));
    ASSERT_TRUE(WaitFor([&] { return !R.Failures.isEmpty(); }));
    Settle(100);
    EXPECT_EQ(R.Failures, QStringList{S("bad message")});
    // In the replay case the first copy of the line is good and delivers the profiles; its repeat
    // is then refused. The other two fail before any profile is known.
    EXPECT_EQ(R.Profiles.size(), C.ProfilesFirst ? 1 : 0);
    // Only a profile that was reported as connected is reported as lost, so the first two cases
    // give a failure and no disconnection.
    EXPECT_EQ(R.Disconnected, C.ProfilesFirst ? QStringList{P.ProfileId()} : QStringList{});
    EXPECT_FALSE(T.IsPaired());
    EXPECT_TRUE(T.ConnectedProfiles().isEmpty());
    // The phone sees its connection closed.
    EXPECT_TRUE(WaitFor([&] { return !P.HasConnection(); }));
  }
}

TEST_F(DialTethering, NothingListeningOrASilentPeerFails) {
  // A port where nothing listens: refused at once, long before the connect
  // time-out (made long here, so that it cannot pass for a refusal).
  TRefusingPort Refusing;
  const quint16 ClosedPort = quint16(Refusing.Port());
  ASSERT_GT(ClosedPort, 0);
  // The first value limits the connect, the second the handshake. Both are a minute here, far
  // beyond the 20 seconds that the test waits.
  Tethering.SetTimeouts(60000, 60000);
  TRecorder R(Tethering);
  QElapsedTimer Clock;
  Clock.start();
  Tethering.Pair({S("x"), S("Varnok Dial - Gone"), QHostAddress(QHostAddress::LocalHost), ClosedPort});
  ASSERT_TRUE(WaitFor([&] { return !R.Failures.isEmpty(); }, 20000));
  // "At once" with room for a loaded machine; a wait for the time-out would
  // take a minute.
  EXPECT_LT(Clock.elapsed(), 10000);
  EXPECT_EQ(R.Failures, QStringList{S("refused")});

  // A peer that accepts and never answers runs into the handshake time (the
  // connect time-out, far longer, cannot end it first).
  QTcpServer Silent;
  // The system completes the connection for a listening socket even though the test never takes it
  // up, so the desktop gets through and then hears nothing.
  ASSERT_TRUE(Silent.listen(QHostAddress(QHostAddress::LocalHost), 0));
  TDialTethering T;
  // Only the handshake limit is short, so the "time-out" below must come from it.
  T.SetTimeouts(60000, 300);
  TRecorder R2(T);
  T.Pair({S("y"), S("Varnok Dial - Silent"), QHostAddress(QHostAddress::LocalHost), Silent.serverPort()});
  ASSERT_TRUE(WaitFor([&] { return !R2.Failures.isEmpty(); }, 20000));
  EXPECT_EQ(R2.Failures, QStringList{S("time-out")});
}

TEST_F(DialTethering, OnlyDeviceConnectionProfilesAreConnectedAndReportedSortedById) {
  TOptions O;
  // Together with the foreign one the phone offers three profiles, of which two may be connected.
  O.SecondProfile = true;
  O.ForeignProfile = true;
  TFakeDialPhone& P = Phone(O);
  TRecorder R(Tethering);
  PairWith(P, R);
  ASSERT_TRUE(R.Failures.isEmpty());
  // Reported in the order first, second, foreign; connected and sorted:
  // second ("0000-…") before the random hex id.
  EXPECT_EQ(P.ConnectRequests(), (QStringList{P.ProfileId(), TFakeDialPhone::SecondProfileId()}));
  ASSERT_EQ(R.Profiles.size(), 1);
  const QList<TDialRemoteProfile> Expected{{TFakeDialPhone::SecondProfileId(), S("127.0.0.1"), O.AppCode},
                                           {P.ProfileId(), S("127.0.0.1"), O.AppCode}};
  EXPECT_EQ(R.Profiles[0], Expected);
  P.DisconnectNow();
  // One hang-up loses both profiles, and each gets its own signal, again sorted by id.
  ASSERT_TRUE(WaitFor([&] { return R.Disconnected.size() == 2; }));
  EXPECT_EQ(R.Disconnected, (QStringList{TFakeDialPhone::SecondProfileId(), P.ProfileId()}));
}

TEST_F(DialTethering, MalformedHandshakeAnswersFailThePairing) {
  // The rogue peer answers the hello with the first text and the desktop's
  // nonce with the second. Its commitments are right where the case is not
  // about them, so each answer fails on what it is about.
  const QByteArray Nonce(16, '\x05');
  const QByteArray Pub(32, '\x09');
  const auto B64 = [](const QByteArray& A) { return A.toBase64(); };
  struct TCase {
    const char* Name;
    // A function and not a fixed text, because a matching commitment covers the desktop's id, and
    // each round has a new layer.
    std::function<QByteArray(const QString& ADeskId)> First;
    QByteArray Second;
  };
  // Puts any id and any value into a well-formed line, so that the length cases differ from a good
  // commitment in one point only.
  const auto Commit = [&](const QByteArray& AId, const QByteArray& AValue) {
    return "{\"t\":\"commit\",\"id\":\"" + AId + "\",\"commit\":\"" + B64(AValue) + "\"}\n";
  };
  const auto CommitTo = [&](const QByteArray& ANonce, const QByteArray& APub) {
    // Captured by value: the arguments can be temporaries such as Nonce.left(15), which are gone
    // by the time the rogue peer calls this function.
    return [=](const QString& ADeskId) { return Commit("p", DialProtocol::Commitment(ANonce, APub, S("p"), ADeskId)); };
  };
  const auto Reveal = [&](const QByteArray& ANonce, const QByteArray& APub) {
    return "{\"t\":\"reveal\",\"nonce\":\"" + B64(ANonce) + "\",\"pub\":\"" + B64(APub) + "\"}\n";
  };
  // An empty second text means that the pairing must already fail on the commitment. In the last
  // case the reveal is valid, and the line after it travels in the same write.
  const TCase Cases[] = {
      {"garbage", [](const S&) { return QByteArray("garbage\n"); }, {}},
      {"short commitment", [&](const S&) { return Commit("p", QByteArray(31, '\x01')); }, {}},
      {"empty id", [&](const S&) { return Commit("", QByteArray(32, '\x01')); }, {}},
      {"over-long id", [&](const S&) { return Commit(QByteArray(65, 'p'), QByteArray(32, '\x01')); }, {}},
      {"short key", CommitTo(Nonce, Pub.left(31)), Reveal(Nonce, Pub.left(31))},
      {"all-zero key", CommitTo(Nonce, QByteArray(32, '\0')), Reveal(Nonce, QByteArray(32, '\0'))},
      {"short nonce", CommitTo(Nonce.left(15), Pub), Reveal(Nonce.left(15), Pub)},
      {"no reveal", CommitTo(Nonce, Pub), "{\"t\":\"hello\"}\n"},
      // a valid reveal, then a line in clear where a sealed one must follow
      {"clear after reveal", CommitTo(Nonce, Pub),
       Reveal(Nonce, Pub) + "{\"t\":\"profiles\",\"proof\":\"x\",\"profiles\":[]}\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDialTethering T;
    QTcpServer Server;
    ASSERT_TRUE(Server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QTcpSocket* Peer = nullptr;
    // Counts the desktop's lines to pick the answer: the first is its hello, the second its nonce.
    int Lines = 0;
    QObject::connect(&Server, &QTcpServer::newConnection, [&] {
      Peer = Server.nextPendingConnection();
      QObject::connect(Peer, &QTcpSocket::readyRead, [&] {
        // Data may arrive in pieces or several lines at once, so only complete lines are taken,
        // and all that are there.
        while (Peer->canReadLine()) {
          Peer->readLine();
          ++Lines;
          if (Lines == 1) Peer->write(C.First(T.Id()));
          else if (Lines == 2 && !C.Second.isEmpty()) Peer->write(C.Second);
        }
      });
    });
    TRecorder R(T);
    T.Pair({S("p"), S("Varnok Dial - Rogue"), QHostAddress(QHostAddress::LocalHost), Server.serverPort()});
    ASSERT_TRUE(WaitFor([&] { return !R.Failures.isEmpty(); }));
    EXPECT_EQ(R.Failures, QStringList{S("bad message")});
    EXPECT_TRUE(R.Profiles.isEmpty());
    // No code may be offered for comparison after a failure, not even where the reveal itself was
    // valid.
    EXPECT_TRUE(T.VerificationCode().isEmpty());
  }
}

#ifdef VARNOK_FAKE_DIAL_PHONE
// The stand-in program as started by hand: its switches reach the phone.
TEST_F(DialTethering, StandInProgramIsFoundPairedAndAnswers) {
  for (const bool Deny : {false, true}) {
    SCOPED_TRACE(Deny ? "deny" : "confirm");
    QProcess Program;
    // Port 0 lets the system choose the discovery port, so that runs side by side do not collide;
    // the program prints the one it got.
    QStringList Args{S("--text"), S("Varnok Dial - Prog"), S("--concode"), S("87654321"), S("--discovery-port"), S("0")};
    if (Deny) Args << S("--deny");
    Program.start(S(VARNOK_FAKE_DIAL_PHONE), Args);
    ASSERT_TRUE(Program.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return Program.canReadLine(); }));
    // The program's first line has three words: LISTENING, the TCP port for pairing and the UDP
    // port for discovery.
    const QStringList Listening = QString::fromUtf8(Program.readLine()).trimmed().split(u' ');
    ASSERT_EQ(Listening.size(), 3);
    ASSERT_EQ(Listening[0], S("LISTENING"));
    TDialTethering T;
    TRecorder R(T);
    T.StartDiscovery(DiscoveryMs, {{QHostAddress(QHostAddress::LocalHost), quint16(Listening[2].toUInt())}});
    ASSERT_TRUE(WaitFor([&] { return !R.Discoveries.isEmpty(); }));
    ASSERT_EQ(R.Discoveries[0].size(), 1);
    EXPECT_EQ(R.Discoveries[0][0].Text, S("Varnok Dial - Prog"));
    EXPECT_EQ(R.Discoveries[0][0].Port, Listening[1].toUInt());
    T.Pair(R.Discoveries[0][0]);
    // Failures are not watched here, so a failed pairing shows up as this wait running out.
    ASSERT_TRUE(WaitFor([&] { return R.Profiles.size() == 1; }));
    ASSERT_EQ(R.Profiles[0].size(), 1);
    ASSERT_TRUE(WaitFor([&] { return Program.canReadLine(); }));
    // The program prints the code that it worked out in its own process, which has to match the
    // desktop's.
    EXPECT_EQ(QString::fromUtf8(Program.readLine()).trimmed(), S("PAIRED code ") + T.VerificationCode());
    ASSERT_TRUE(T.SendResource(R.Profiles[0][0].Id, S("GetConCode"), S("getconcodeprobe")));
    ASSERT_TRUE(WaitFor([&] { return !R.Resources.isEmpty(); }));
    EXPECT_EQ(R.Resources[0].second, Deny ? S("no") : S("87654321"));
    ASSERT_TRUE(WaitFor([&] { return Program.canReadLine(); }));
    // The program repeats the request text, which shows that it arrived unchanged.
    EXPECT_EQ(QString::fromUtf8(Program.readLine()).trimmed(), S("GETCONCODE getconcodeprobe"));
    // The program would go on listening, so it is ended here and waited for before the next round
    // starts another one.
    Program.kill();
    Program.waitForFinished(5000);
  }
}
#endif
