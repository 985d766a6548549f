#pragma once

// A client of the control server on the same thread as the server: every
// wait serves the event loop, so the server gets its turns meanwhile. And
// the program's log lines, all levels on, while a test looks at them.

#include "TestSupport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QStringList>
#include <QTcpSocket>

// Collects every log line of the program's categories (debug included)
// from construction until Text() or destruction.
class TLogLines {
public:
  TLogLines() {
    Lines().clear();
    QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
    FPrevious =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& AText) { Lines() << AText; });
  }
  ~TLogLines() { Stop(); }
  // The lines so far, one per line; collecting ends.
  QString Text() {
    Stop();
    return Lines().join(QLatin1Char('\n'));
  }

private:
  static QStringList& Lines() {
    static QStringList L;
    return L;
  }
  void Stop() {
    if (FStopped) return;
    FStopped = true;
    qInstallMessageHandler(FPrevious);
    QLoggingCategory::setFilterRules(QString());
  }
  QtMessageHandler FPrevious = nullptr;
  bool FStopped = false;
};

class TControlClient {
public:
  explicit TControlClient(quint16 APort, const QHostAddress& AAddress = QHostAddress(QHostAddress::LocalHost)) {
    FSocket.connectToHost(AAddress, APort);
  }

  // True once connected (the server may still close it at once).
  bool WaitConnected(int AMs = 5000) {
    return ServeEventsUntil([this] { return FSocket.state() == QAbstractSocket::ConnectedState; }, AMs);
  }
  // Waits for the connection first (a closed one takes nothing).
  void Send(const QByteArray& AText) {
    ServeEventsUntil([this] { return FSocket.state() == QAbstractSocket::ConnectedState || Gone(); }, 5000);
    if (Gone()) return;
    FSocket.write(AText);
    FSocket.flush();
  }
  // Serves until AText (the raw bytes, "\r\n" included) has arrived after
  // what was taken before, then takes it. On a time-out, or when other bytes
  // arrived, answers what arrived (and takes it) so that the test shows it.
  QByteArray Expect(const QByteArray& AText, int AMs = 5000) {
    ServeEventsUntil(
        [&] {
          Collect();
          return FReceived.size() >= AText.size() || Gone();
        },
        AMs);
    Collect();
    return Take();
  }
  // Whatever arrives within AMs (to show that nothing does).
  QByteArray ReceivedWithin(int AMs) {
    ServeEventsFor(AMs);
    Collect();
    return Take();
  }
  // True once the server has closed the connection.
  bool WaitClosed(int AMs = 5000) {
    return ServeEventsUntil([this] { return Gone(); }, AMs);
  }
  bool Gone() const { return FSocket.state() == QAbstractSocket::UnconnectedState; }
  void Close() { FSocket.abort(); }

private:
  void Collect() { FReceived += FSocket.readAll(); }
  QByteArray Take() {
    QByteArray Result = FReceived;
    FReceived.clear();
    return Result;
  }

  QTcpSocket FSocket;
  QByteArray FReceived;
};
