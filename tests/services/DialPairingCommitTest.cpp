// The phone's commitment in the pairing handshake. The tethering password is
// in every copy of the app, so a phone in the middle passes the password
// proofs; what must stop it is that it cannot choose its nonce and key after
// it has seen the desktop's, which it could use to try values until the
// desktop's six-digit code equals the real phone's. These tests pair the
// desktop's layer with the stand-in phone, with peers that break the
// commitment, and with a middle that grinds nonces, all on 127.0.0.1.

#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Net.DialProtocol.h"
#include "services/KTV.Net.DialTethering.h"
#include "tools/fake-dial-phone/TDialMiddle.h"
#include "tools/fake-dial-phone/TFakeDialPhone.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>

namespace {

using S = QString;
using TOptions = TFakeDialPhone::TOptions;
using TCommitForm = TFakeDialPhone::TCommitForm;
using nlohmann::json;

bool WaitFor(const std::function<bool()>& APredicate, int AMs = 20000) {
  QElapsedTimer Clock;
  Clock.start();
  while (!APredicate()) {
    if (Clock.elapsed() > AMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

void Settle(int AMs) { WaitFor([] { return false; }, AMs); }

struct TOutcome {
  QList<QList<TDialRemoteProfile>> Profiles;
  QStringList Failures;
  QStringList CodesSeen;  // the desktop's code whenever something was reported

  explicit TOutcome(TDialTethering& T) {
    QObject::connect(&T, &TDialTethering::RemoteProfiles, [this, &T](const QList<TDialRemoteProfile>& P) {
      Profiles << P;
      CodesSeen << T.VerificationCode();
    });
    QObject::connect(&T, &TDialTethering::PairFailed, [this, &T](const S& R) {
      Failures << R;
      CodesSeen << T.VerificationCode();
    });
  }
  bool Ended() const { return !Profiles.isEmpty() || !Failures.isEmpty(); }
};

// The JSON lines of a raw byte stream.
QList<json> Lines(const QByteArray& ARaw) {
  QList<json> Out;
  for (const QByteArray& Line : ARaw.split('\n'))
    if (!Line.isEmpty()) Out << json::parse(Line.toStdString(), nullptr, false);
  return Out;
}

QByteArray Bytes(const json& AObject, const char* AName) {
  return QByteArray::fromBase64(QByteArray::fromStdString(AObject.value(AName, std::string())));
}

class DialPairingCommit : public ::testing::Test {
protected:
  void SetUp() override { TServiceConfig::ResetToDefaults(); }
  void TearDown() override { TServiceConfig::ResetToDefaults(); }

  TFakeDialPhone& Phone(TOptions AOptions) {
    FPhones.push_back(std::make_unique<TFakeDialPhone>(std::move(AOptions)));
    EXPECT_TRUE(FPhones.back()->Start());
    return *FPhones.back();
  }
  static TDialManager ManagerOf(quint16 APort) {
    return {S("phone"), S("Varnok Dial - Test"), QHostAddress(QHostAddress::LocalHost), APort};
  }

  std::vector<std::unique_ptr<TFakeDialPhone>> FPhones;
};

}  // namespace

TEST_F(DialPairingCommit, CommitmentIsTheHashOfNonceKeyAndBothIds) {
  const QByteArray Nonce(16, '\x11');
  const QByteArray Pub(32, '\x22');
  // "varnok-dial-commit" ‖ Np ‖ Xp ‖ len ‖ phone id ‖ len ‖ desktop id
  const QByteArray Expected = QCryptographicHash::hash(QByteArrayLiteral("varnok-dial-commit") + Nonce + Pub +
                                                           QByteArray("\x00\x01p", 3) + QByteArray("\x00\x02" "dd", 4),
                                                       QCryptographicHash::Sha256);
  const QByteArray C = DialProtocol::Commitment(Nonce, Pub, S("p"), S("dd"));
  EXPECT_EQ(C, Expected);
  EXPECT_TRUE(DialProtocol::CommitmentHolds(C, Nonce, Pub, S("p"), S("dd")));
  // Every value it binds changes it; a cut or empty commitment holds nothing.
  QByteArray OtherNonce = Nonce;
  OtherNonce[15] = '\x12';
  QByteArray OtherPub = Pub;
  OtherPub[0] = '\x23';
  EXPECT_FALSE(DialProtocol::CommitmentHolds(C, OtherNonce, Pub, S("p"), S("dd")));
  EXPECT_FALSE(DialProtocol::CommitmentHolds(C, Nonce, OtherPub, S("p"), S("dd")));
  EXPECT_FALSE(DialProtocol::CommitmentHolds(C, Nonce, Pub, S("q"), S("dd")));
  EXPECT_FALSE(DialProtocol::CommitmentHolds(C, Nonce, Pub, S("p"), S("de")));
  // The lengths keep "p"+"dd" apart from "pd"+"d".
  EXPECT_FALSE(DialProtocol::CommitmentHolds(C, Nonce, Pub, S("pd"), S("d")));
  EXPECT_FALSE(DialProtocol::CommitmentHolds(C.left(31), Nonce, Pub, S("p"), S("dd")));
  EXPECT_FALSE(DialProtocol::CommitmentHolds(QByteArray(), Nonce, Pub, S("p"), S("dd")));
}

TEST_F(DialPairingCommit, AnHonestPhoneCommitsFirstAndPairsWithEqualCodes) {
  TFakeDialPhone& P = Phone({});
  TDialTethering T;
  TOutcome R(T);
  T.Pair(ManagerOf(P.TcpPort()));
  ASSERT_TRUE(WaitFor([&] { return R.Ended(); }));
  ASSERT_TRUE(R.Failures.isEmpty()) << R.Failures.join(',').toStdString();
  ASSERT_EQ(R.Profiles.size(), 1);
  EXPECT_EQ(T.VerificationCode().size(), 6);
  EXPECT_EQ(T.VerificationCode(), P.VerificationCode());
  EXPECT_TRUE(P.DesktopProved());

  // On the wire: our hello carries no nonce or key; the phone's commitment
  // comes before our nonce and key, and its reveal gives that commitment.
  const QList<json> Desk = Lines(P.RawReceived());
  const QList<json> Ph = Lines(P.RawSent());
  ASSERT_GE(Desk.size(), 3);
  ASSERT_GE(Ph.size(), 3);
  EXPECT_EQ(Desk[0].value("t", ""), "hello");
  EXPECT_EQ(Desk[0].value("v", 0), 2);
  EXPECT_FALSE(Desk[0].contains("nonce"));
  EXPECT_FALSE(Desk[0].contains("pub"));
  EXPECT_EQ(Ph[0].value("t", ""), "commit");
  EXPECT_EQ(Desk[1].value("t", ""), "nonce");
  EXPECT_EQ(Ph[1].value("t", ""), "reveal");
  EXPECT_EQ(Desk[2].value("t", ""), "auth");
  EXPECT_EQ(Bytes(Ph[0], "commit"), DialProtocol::Commitment(Bytes(Ph[1], "nonce"), Bytes(Ph[1], "pub"), P.Id(),
                                                            T.Id()));
}

TEST_F(DialPairingCommit, ARevealThatDoesNotMatchTheCommitmentIsRefusedWithoutACode) {
  for (const TCommitForm Form : {TCommitForm::OtherNonce, TCommitForm::OtherKey}) {
    SCOPED_TRACE(Form == TCommitForm::OtherNonce ? "other nonce" : "other key");
    FPhones.clear();
    TOptions O;
    O.CommitForm = Form;
    TFakeDialPhone& P = Phone(O);
    TDialTethering T;
    TOutcome R(T);
    T.Pair(ManagerOf(P.TcpPort()));
    ASSERT_TRUE(WaitFor([&] { return R.Ended(); }));
    Settle(100);
    EXPECT_EQ(R.Failures, QStringList{S("bad commitment")});
    EXPECT_TRUE(TDialTethering::BrokeCommitment(R.Failures.value(0)));
    // No code, then or later; nothing paired or connected.
    EXPECT_EQ(R.CodesSeen, QStringList{S("")});
    EXPECT_TRUE(T.VerificationCode().isEmpty());
    EXPECT_TRUE(R.Profiles.isEmpty());
    EXPECT_FALSE(T.IsPaired());
    // The phone got no proof of the password and was asked for nothing.
    EXPECT_FALSE(P.DesktopProved());
    EXPECT_TRUE(P.ConnectRequests().isEmpty());
    EXPECT_EQ(Lines(P.RawReceived()).size(), 2);  // hello and nonce only
    EXPECT_TRUE(WaitFor([&] { return !P.HasConnection(); }));
  }
}

TEST_F(DialPairingCommit, APhoneThatSendsNoCommitmentBeforeOurNonceIsRefused) {
  // The stand-in sending its values at once, and a peer speaking the older
  // handshake, whose answer to the hello is its nonce and key.
  struct TCase {
    const char* Name;
    bool StandIn;
  };
  for (const TCase C : {TCase{"values at once", true}, TCase{"older handshake", false}}) {
    SCOPED_TRACE(C.Name);
    FPhones.clear();
    TDialTethering T;
    TOutcome R(T);
    QTcpServer Server;
    QByteArray Heard;  // what the older peer received
    quint16 Port = 0;
    if (C.StandIn) {
      TOptions O;
      O.CommitForm = TCommitForm::None;
      Port = Phone(O).TcpPort();
    } else {
      ASSERT_TRUE(Server.listen(QHostAddress(QHostAddress::LocalHost), 0));
      Port = Server.serverPort();
      QObject::connect(&Server, &QTcpServer::newConnection, [&] {
        QTcpSocket* Peer = Server.nextPendingConnection();
        QObject::connect(Peer, &QTcpSocket::readyRead, [&, Peer] {
          const QByteArray Data = Peer->readAll();
          if (Heard.isEmpty())
            Peer->write("{\"t\":\"auth\",\"id\":\"p\",\"nonce\":\"" + QByteArray(16, '\x05').toBase64() +
                        "\",\"pub\":\"" + QByteArray(32, '\x09').toBase64() + "\"}\n");
          Heard += Data;
        });
      });
    }
    T.Pair(ManagerOf(Port));
    ASSERT_TRUE(WaitFor([&] { return R.Ended(); }));
    Settle(100);
    EXPECT_EQ(R.Failures, QStringList{S("no commitment")});
    EXPECT_TRUE(TDialTethering::BrokeCommitment(R.Failures.value(0)));
    EXPECT_EQ(R.CodesSeen, QStringList{S("")});
    EXPECT_TRUE(R.Profiles.isEmpty());
    // Our nonce and key never went out: only the hello did.
    const QByteArray Received = C.StandIn ? FPhones.back()->RawReceived() : Heard;
    ASSERT_EQ(Lines(Received).size(), 1);
    EXPECT_EQ(Lines(Received)[0].value("t", ""), "hello");
    EXPECT_FALSE(Received.contains("nonce"));
    EXPECT_FALSE(Received.contains("pub"));
  }
}

TEST_F(DialPairingCommit, AMiddleThatGrindsNoncesGetsNoCodeShown) {
  // The middle sits in front of the real phone (the stand-in), pairs with it
  // to learn the phone's code, commits towards the desktop, and once it has
  // the desktop's nonce tries nonces to make the codes agree (a number of
  // tries rather than a time, so that the test does not depend on the
  // machine). Whatever it then reveals, it has not committed to.
  struct TCase {
    TDialMiddle::TStrategy Strategy;
    const char* Reason;
  };
  for (const TCase C : {TCase{TDialMiddle::TStrategy::Grind, "bad commitment"},
                        TCase{TDialMiddle::TStrategy::NoCommitment, "no commitment"}}) {
    SCOPED_TRACE(C.Reason);
    FPhones.clear();
    TFakeDialPhone& Real = Phone({});
    TDialMiddle::TOptions MO;
    MO.PhonePort = Real.TcpPort();
    MO.Strategy = C.Strategy;
    MO.MaxTries = 20000;
    MO.BudgetMs = 8000;
    TDialMiddle Middle(MO);
    ASSERT_TRUE(Middle.Start());
    TDialTethering T;
    TOutcome R(T);
    T.Pair(ManagerOf(Middle.TcpPort()));
    ASSERT_TRUE(WaitFor([&] { return R.Ended(); }));
    Settle(100);
    EXPECT_EQ(R.Failures, QStringList{S(C.Reason)});
    EXPECT_EQ(R.CodesSeen, QStringList{S("")});
    EXPECT_TRUE(R.Profiles.isEmpty());
    EXPECT_TRUE(T.VerificationCode().isEmpty());
    if (C.Strategy == TDialMiddle::TStrategy::Grind) {
      // It did grind against the phone's code before it revealed.
      EXPECT_GT(Middle.Result().Tries, 0);
      EXPECT_EQ(Middle.Result().PhoneCode.size(), 6);
      EXPECT_EQ(Middle.Result().PhonePairings, 1);
    }
  }
}

TEST_F(DialPairingCommit, AMiddleThatKeepsItsCommitmentCannotChangeTheDesktopsCode) {
  // Keeping its commitment, the middle can only pair with the phone again
  // for another code; the stand-in answers one handshake per gap, so in a
  // budget of 2.5 s with a gap of 1 s it gets at most three of them, however
  // fast the machine is.
  TOptions O;
  O.HandshakeGapMs = 1000;
  TFakeDialPhone& Real = Phone(O);
  TDialMiddle::TOptions MO;
  MO.PhonePort = Real.TcpPort();
  MO.Strategy = TDialMiddle::TStrategy::Reconnect;
  MO.BudgetMs = 2500;
  TDialMiddle Middle(MO);
  ASSERT_TRUE(Middle.Start());
  TDialTethering T;
  TOutcome R(T);
  T.Pair(ManagerOf(Middle.TcpPort()));
  ASSERT_TRUE(WaitFor([&] { return R.Ended(); }));
  ASSERT_TRUE(R.Failures.isEmpty()) << R.Failures.join(',').toStdString();
  // The desktop shows the code fixed by the committed values.
  EXPECT_EQ(T.VerificationCode(), Middle.Result().DesktopCode);
  EXPECT_GE(Middle.Result().PhonePairings, 1);
  EXPECT_LE(Middle.Result().PhonePairings, 3);
  EXPECT_LE(Real.HandshakesAnswered(), 3);
}
