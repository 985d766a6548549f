#pragma once

// TFakeTcpPeer: a TCP listener on 127.0.0.1 (a port the OS picks) that plays
// a script on every connection it accepts: read from the client's first bytes
// until it pauses (recording the bytes), answer given bytes, stay silent,
// close at once.
// For peers that speak their own protocol over TCP (the phone's dial
// protocol, …). RefusedPort() gives a port where connections are refused.

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct TTcpStep {
  enum TKind { Read, Send, Silent, Close };
  TKind Kind = Read;
  QByteArray Bytes;   // Send: what goes out
  // Read: waits for the first bytes as long as the connection is open, then
  // ends after this long without more data, or when the client closes.
  int PauseMs = 200;

  static TTcpStep ReadUntilPause(int APauseMs = 200) { return {Read, {}, APauseMs}; }
  static TTcpStep Answer(const QByteArray& ABytes) { return {Send, ABytes, 0}; }
  // Holds the connection open without a word until the client closes it or
  // the peer stops.
  static TTcpStep StaySilent() { return {Silent, {}, 0}; }
  static TTcpStep CloseNow() { return {Close, {}, 0}; }
};
using TTcpScript = std::vector<TTcpStep>;

class TFakeTcpPeer {
public:
  // Binds and listens at once; Port() is 0 when that failed.
  TFakeTcpPeer();
  ~TFakeTcpPeer();
  TFakeTcpPeer(const TFakeTcpPeer&) = delete;
  TFakeTcpPeer& operator=(const TFakeTcpPeer&) = delete;

  // The scripts of the next accepted connections in order; the last one
  // repeats. Without one a connection is read until a pause and closed. A
  // script that ends without Close closes the connection at its end.
  void SetScripts(std::vector<TTcpScript> AScripts);
  int Port() const { return FPort; }

  // Connections accepted so far.
  int Connections() const;
  bool WaitForConnections(int ACount, int ATimeoutMs) const;
  // Waits until connection AIndex (0 = the first) has played its script.
  bool WaitForScriptEnd(int AIndex, int ATimeoutMs) const;
  // The bytes each read step of connection AIndex received, in order.
  std::vector<QByteArray> Received(int AIndex) const;

  // A port on 127.0.0.1 where connecting is refused: held bound, never
  // listening, for the rest of the process.
  static int RefusedPort();

private:
  struct TConnection {
    int Fd = -1;
    std::thread Thread;
    std::vector<QByteArray> Received;
    bool Ended = false;
  };

  void Accept();
  void Play(TConnection* AConnection, const TTcpScript& AScript);
  // Waits for data on AFd up to AMs, checking for the stop; false on stop.
  bool WaitReadable(int AFd, int AMs, bool& AReadable) const;

  int FListenFd = -1;
  int FPort = 0;
  std::thread FAcceptThread;
  std::atomic<bool> FStopping{false};
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::vector<TTcpScript> FScripts;
  std::vector<std::unique_ptr<TConnection>> FConnections;
};
