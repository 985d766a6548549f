#pragma once

// TStandInPrintService: a print service on a Unix socket of the test's own,
// which CUPS_SERVER names to libcups (and so to Qt's print support).
//  - Silent: takes every connection and never sends a byte; the
//    connections stay open until the stand-in goes (a hung print server).
//  - Refused: the socket exists, nobody listens: a connection is refused at
//    once (no print service running).
//  - Answering: answers every request with the printers it was given
//    (an IPP response over HTTP, as a print service does).
// Accepted() counts the connections taken.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TStandInPrintService {
public:
  enum class TMode { Silent, Refused, Answering };

  TStandInPrintService(const QString& APath, TMode AMode, QStringList APrinters = {})
      : FPath(APath.toStdString()), FMode(AMode), FPrinters(std::move(APrinters)) {
    ::unlink(FPath.c_str());
    FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    EXPECT_LT(FPath.size(), sizeof(Address.sun_path));
    std::copy(FPath.begin(), FPath.end(), Address.sun_path);
    EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0) << FPath;
    if (AMode == TMode::Refused) return;
    EXPECT_EQ(::listen(FSocket, 64), 0);
    FThread = std::thread([this] { Serve(); });
  }
  ~TStandInPrintService() {
    FStop.store(true);
    if (FThread.joinable()) FThread.join();
    for (const int C : FConnections) ::close(C);
    ::close(FSocket);
    ::unlink(FPath.c_str());
  }
  TStandInPrintService(const TStandInPrintService&) = delete;
  TStandInPrintService& operator=(const TStandInPrintService&) = delete;

  int Accepted() const { return FAccepted.load(); }
  int Answered() const { return FAnswered.load(); }

private:
  void Serve() {
    while (!FStop.load()) {
      pollfd P{FSocket, POLLIN, 0};
      if (::poll(&P, 1, 20) <= 0) continue;
      const int Connection = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
      if (Connection < 0) continue;
      ++FAccepted;
      if (FMode == TMode::Silent) FConnections.push_back(Connection);
      else {
        Answer(Connection);
        ::close(Connection);
      }
    }
  }

  // Waits up to 2 s for data on AConnection; false at the end or the limit.
  bool Read(int AConnection, QByteArray& ABuffer) {
    pollfd P{AConnection, POLLIN, 0};
    if (::poll(&P, 1, 2000) <= 0) return false;
    char Chunk[4096];
    const ssize_t N = ::recv(AConnection, Chunk, sizeof(Chunk), 0);
    if (N <= 0) return false;
    ABuffer.append(Chunk, N);
    return true;
  }
  static void Send(int AConnection, const QByteArray& ABytes) {
    qsizetype Sent = 0;
    while (Sent < ABytes.size()) {
      const ssize_t N = ::send(AConnection, ABytes.constData() + Sent, size_t(ABytes.size() - Sent), MSG_NOSIGNAL);
      if (N <= 0) return;
      Sent += N;
    }
  }
  static void AddAttribute(QByteArray& AOut, char ATag, const QByteArray& AName, const QByteArray& AValue) {
    AOut.append(ATag);
    AOut.append(char(AName.size() >> 8)).append(char(AName.size() & 0xFF)).append(AName);
    AOut.append(char(AValue.size() >> 8)).append(char(AValue.size() & 0xFF)).append(AValue);
  }

  // Requests on one connection (a client may send several), each answered
  // with the printers.
  void Answer(int AConnection) {
    QByteArray In;
    while (!FStop.load()) {
      qsizetype HeaderEnd;
      while ((HeaderEnd = In.indexOf("\r\n\r\n")) < 0)
        if (!Read(AConnection, In)) return;
      const QByteArray Header = In.left(HeaderEnd).toLower();
      In.remove(0, HeaderEnd + 4);
      qsizetype Length = 0;
      if (const qsizetype At = Header.indexOf("content-length:"); At >= 0)
        Length = Header.mid(At + 15, Header.indexOf("\r\n", At) - At - 15).trimmed().toLongLong();
      if (Header.contains("expect: 100-continue")) Send(AConnection, "HTTP/1.1 100 Continue\r\n\r\n");
      while (In.size() < Length)
        if (!Read(AConnection, In)) return;
      const QByteArray Request = In.left(Length);
      In.remove(0, Length);
      // Version 2.0, successful-ok, the request's id, the charset and
      // language, one group per printer.
      QByteArray Body("\x02\x00\x00\x00", 4);
      Body.append(Request.size() >= 8 ? Request.mid(4, 4) : QByteArray("\x00\x00\x00\x01", 4));
      Body.append('\x01');
      AddAttribute(Body, '\x47', "attributes-charset", "utf-8");
      AddAttribute(Body, '\x48', "attributes-natural-language", "de");
      for (const QString& Printer : FPrinters) {
        Body.append('\x04');
        AddAttribute(Body, '\x42', "printer-name", Printer.toUtf8());
      }
      Body.append('\x03');
      Send(AConnection, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                            QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
      ++FAnswered;
    }
  }

  std::string FPath;
  TMode FMode;
  QStringList FPrinters;
  int FSocket = -1;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<int> FAccepted{0};
  std::atomic<int> FAnswered{0};
  std::vector<int> FConnections;  // the serving thread's, until it has ended
};
