// fake-dial-phone: a stand-in for the companion dial app on this machine,
// found by the desktop's discovery on the LAN. Prints "LISTENING <tcp port>
// <discovery port>", the verification code after each pairing and every
// connection-code request.

#include "tools/fake-dial-phone/TFakeDialPhone.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  QCommandLineParser Parser;
  Parser.setApplicationDescription(QStringLiteral("Stand-in for the companion dial app"));
  Parser.addHelpOption();
  const QCommandLineOption Text(QStringLiteral("text"), QStringLiteral("Manager text."), QStringLiteral("text"),
                                QStringLiteral("Varnok Dial - Test"));
  const QCommandLineOption ConCode(QStringLiteral("concode"), QStringLiteral("Pairing code (digits)."),
                                   QStringLiteral("code"));
  const QCommandLineOption Password(QStringLiteral("password"), QStringLiteral("Tethering password."),
                                    QStringLiteral("password"));
  const QCommandLineOption Deny(QStringLiteral("deny"), QStringLiteral("Answer \"no\" to GetConCode."));
  const QCommandLineOption Unasked(QStringLiteral("unasked"),
                                   QStringLiteral("Send the pairing code without waiting for GetConCode."));
  const QCommandLineOption NoCommit(QStringLiteral("no-commitment"),
                                    QStringLiteral("Send nonce and key at once, without a commitment."));
  const QCommandLineOption BreakCommit(QStringLiteral("break-commitment"),
                                       QStringLiteral("Reveal another nonce than the committed one."));
  const QCommandLineOption Gap(QStringLiteral("handshake-gap"),
                               QStringLiteral("Least milliseconds between two handshakes (default 1000)."),
                               QStringLiteral("ms"), QStringLiteral("1000"));
  const QCommandLineOption Port(QStringLiteral("discovery-port"), QStringLiteral("UDP discovery port."),
                                QStringLiteral("port"), QStringLiteral("40410"));
  Parser.addOptions({Text, ConCode, Password, Deny, Unasked, NoCommit, BreakCommit, Gap, Port});
  Parser.process(App);

  TFakeDialPhone::TOptions Options;
  Options.Text = Parser.value(Text);
  Options.ConCode = Parser.value(ConCode);
  Options.Password = Parser.value(Password);
  Options.Deny = Parser.isSet(Deny);
  Options.ConCodeUnasked = Parser.isSet(Unasked);
  if (Parser.isSet(NoCommit)) Options.CommitForm = TFakeDialPhone::TCommitForm::None;
  if (Parser.isSet(BreakCommit)) Options.CommitForm = TFakeDialPhone::TCommitForm::OtherNonce;
  bool GapOk = false;
  Options.HandshakeGapMs = Parser.value(Gap).toInt(&GapOk);
  if (!GapOk || Options.HandshakeGapMs < 0) {
    std::fprintf(stderr, "fake-dial-phone: bad --handshake-gap\n");
    return 2;
  }
  Options.Bind = QHostAddress(QHostAddress::AnyIPv4);
  bool PortOk = false;
  const uint DiscoveryPort = Parser.value(Port).toUInt(&PortOk);
  if (!PortOk || DiscoveryPort > 65535) {
    std::fprintf(stderr, "fake-dial-phone: bad --discovery-port\n");
    return 2;
  }
  Options.DiscoveryPort = quint16(DiscoveryPort);
  const bool DigitsOnly = std::all_of(Options.ConCode.cbegin(), Options.ConCode.cend(),
                                      [](QChar C) { return C >= u'0' && C <= u'9'; });
  if (!DigitsOnly) {
    std::fprintf(stderr, "fake-dial-phone: --concode takes digits only\n");
    return 2;
  }

  TFakeDialPhone Phone(Options);
  if (!Phone.Start()) {
    std::fprintf(stderr, "fake-dial-phone: cannot bind its sockets\n");
    return 1;
  }
  QObject::connect(&Phone, &TFakeDialPhone::Paired, [](const QString& ACode) {
    std::printf("PAIRED code %s\n", qPrintable(ACode));
    std::fflush(stdout);
  });
  QObject::connect(&Phone, &TFakeDialPhone::ConCodeRequested, [](const QString& AValue) {
    std::printf("GETCONCODE %s\n", qPrintable(AValue));
    std::fflush(stdout);
  });
  std::printf("LISTENING %u %u\n", unsigned(Phone.TcpPort()), unsigned(Phone.DiscoveryPort()));
  std::fflush(stdout);
  return App.exec();
}
