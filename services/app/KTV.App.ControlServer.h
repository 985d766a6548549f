#pragma once

// TControlServer: the local TCP server through which the outside updater,
// started by the data module when an update was found, tells the running
// program to shut down or to remind later.
//
// It listens on 127.0.0.1 only (no other machine may reach it) and only
// while the data module has it active. The protocol is text in UTF-8, one
// message per line (a carriage return before the line feed is dropped);
// a text that gets no line end within QuietMs of quiet counts as one message
// too, for updaters that send one text per write and no line end. Each reply
// is one line ended by "\r\n"; the connection stays open after it.
//
//   a text containing "hello controlserver"       -> "ok" (no key needed)
//   an empty text (blanks only)                    -> no reply
//   not JSON, or JSON that is no object            -> "12: API error"
//   "authkey" missing, not a text or not the key   -> "11: Invalid Auth Key"
//   the key                                        -> "10: ok", then the command
//   the key with a "command" that is not a text    -> "10: ok", "11: Invalid Request"
//   a message over MaxMessageBytes                 -> "11: Invalid Request", closed
//
// A command runs on a later turn of the event loop (the reply is out first,
// and the handler may stop this server without pulling the socket from under
// its own signal handler). A connection that sends nothing but blanks for
// IdleTimeoutMs, or sends MaxWrongKeys wrong keys, is closed: blanks (bytes
// up to 0x20: spaces, empty lines, control characters) keep no connection
// open.
//
// Places. The updater greets without the key and sends its keyed command
// later; in between it looks like any other local program without the key,
// and any local program may connect. A rule among equals (the newcomer
// takes the place of the one longest without the key) gives the updater's
// place to a program that connects again whenever it is closed, since the
// updater, waiting, is then always the oldest. So the updater the program
// started is not an equal: SetUpdaterProcess names its process, and a
// connection whose other end that process (or one it started) holds is the
// updater's. The updater's connections have MaxConnections places of their
// own, which no other connection can take; every other connection shares
// the other MaxConnections places. Within each group, when all places are
// taken, a new connection takes the place of the one that has gone longest
// without the key, counted from when it got its place (it is closed
// without a reply); when every one of the group has sent the key, the new
// one is closed without a reply. What a connection says without the key never
// renews its place. So however many local connections come and go, the
// updater keeps its connection and its keyed command is answered; a flood
// can only slow it down (the server has fewer turns for it).
//
// Who holds the other end is found out once, when a connection comes in
// while an updater is named (KTV::PeerProcess: the kernel is asked for the
// one socket by the connection's ends, then the updater's open files are
// looked at). That runs on a worker thread, never on the window thread: the
// connection waits, unserved and without a place, until its answer has come
// back (queued to the window thread); what it sent meanwhile waits in its
// socket and is served then. A slow answer delays that connection only;
// while MaxChecking connections wait for theirs, newer ones wait to be
// taken in (in the order they came). A connection whose peer closed before
// its answer came back holds no place: what it sent is served and it is
// closed. It fails safe: when it cannot be found out, when no updater is
// named (before it is started, or when its start gave no process id) or
// when the named process has ended (its id may then belong to another
// process: the start time tells them apart), the connection shares the
// other places. Stopping the server forgets the updater and the answers
// still to come: the next one is named anew.
//
// Window thread only (the worker gets copies and answers through a queued
// call that a gone server never receives): no connection threads, no
// blocking reads. The key is never logged, and neither is a received
// "authkey".

#include "services/app/KTV.App.PeerProcess.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <vector>

class TControlServer final : public QObject {
public:
  static constexpr quint16 DefaultPort = 40241;
  static constexpr int MaxConnections = 4;
  static constexpr qsizetype MaxMessageBytes = 64 * 1024;
  static constexpr int MaxWrongKeys = 3;
  // Connections whose owner is being found out at a time, at most.
  static constexpr int MaxChecking = 16;

  // Runs with the message's JSON object once its key was accepted and its
  // "command" (when present) is a text.
  using TCommandHandler = std::function<void(const nlohmann::json& AObject)>;

  // AAuthKey: the key of this run, fixed for the server's life. APort 0:
  // the system picks a port when the server starts listening. Inactive.
  explicit TControlServer(const QString& AAuthKey, quint16 APort = DefaultPort, QObject* AParent = nullptr);
  ~TControlServer() override;

  // True while listening. Setting the current value does nothing; true
  // starts listening (a failure is logged and the server stays inactive),
  // false stops listening and closes every connection.
  bool Active() const;
  void SetActive(bool AValue);
  // The port listened on; 0 while inactive.
  quint16 Port() const;
  // The address listened on: 127.0.0.1.
  QHostAddress Address() const;
  // The connections open now.
  int ConnectionCount() const { return int(FConnections.size()); }
  void SetOnCommand(TCommandHandler AHandler) { FOnCommand = std::move(AHandler); }
  // The process of the updater the program started (its id as the start
  // reported it); 0 or an id of no running process: no updater is known.
  // Connections that came before keep the places they have.
  void SetUpdaterProcess(qint64 APid);
  // The updater's connections open now.
  int UpdaterConnectionCount() const;
  // The connections waiting for the answer who holds their other end.
  int CheckingCount() const { return int(FChecking.size()); }

  // Whether the other end of a connection is held by the updater's process
  // (or one it started): runs on a worker thread with copies of the
  // connection's ends; KTV::PeerProcess::PeerHeldBy by default. Tests set
  // one that is slow or waits for them.
  using TOwnerCheck = std::function<bool(const QHostAddress& APeer, quint16 APeerPort, const QHostAddress& AServer,
                                         quint16 AServerPort, const TProcessIdentity& AUpdater)>;
  void SetOwnerCheck(TOwnerCheck ACheck);

  // Bounds in milliseconds (tests shorten them).
  int QuietMs = 50;
  int IdleTimeoutMs = 30000;

  // The clock the idle rule reads, in milliseconds of a steady count; by
  // default the system's monotonic clock. Tests set their own and then call
  // CloseIdleConnections after moving it.
  using TClock = std::function<qint64()>;
  void SetClock(TClock AClock);
  // Closes every connection that has sent nothing but blanks for
  // IdleTimeoutMs by the clock. Each connection's idle timer calls it for
  // its own connection; a timer that fires early is started again for the
  // rest of the time.
  void CloseIdleConnections();

  // A new key: 16 bytes of the system's random source as 32 upper-case
  // hexadecimal characters.
  static QString NewAuthKey();
  // Equal texts, in a time that does not depend on where they differ.
  static bool SameKey(const QByteArray& A, const QByteArray& B);
  // The member "command" with characters up to U+0020 removed at both ends;
  // "" when it is missing. False (and ACommand empty) when it is present
  // but not a text.
  static bool CommandOf(const nlohmann::json& AObject, QString& ACommand);

private:
  class TConnection;
  struct TGate;
  // A connection waiting for the answer who holds its other end.
  struct TChecking {
    quint64 Id;
    QTcpSocket* Socket;
  };

  // Takes in the connections that came, as long as fewer than MaxChecking
  // wait for their answer.
  void AcceptConnections();
  // Finds out on a worker whether the other end of ASocket is the
  // updater's; CheckDone gets the answer.
  void StartCheck(QTcpSocket* ASocket);
  void CheckDone(quint64 AId, bool AUpdater);
  // ASocket gets a place among the updater's connections or the others.
  void Place(QTcpSocket* ASocket, bool AUpdater);
  // Forgets the connections waiting for their answer and closes them.
  void AbortChecks();
  // The connection whose place a new one takes: of those of the same group
  // (the updater's or the others) that never sent the key, the one that
  // got its place first; null when every one of the group has sent it.
  TConnection* Replaceable(bool AUpdater) const;
  int CountOf(bool AUpdater) const;
  // Closes AConnection when it has been idle for IdleTimeoutMs; otherwise
  // its idle timer runs for the rest of that time.
  void CheckIdle(TConnection* AConnection);
  qint64 Now() const;
  void Drop(TConnection* AConnection);
  void CloseAll();
  // One turn: the reply (if any) to one message of AConnection.
  void Turn(TConnection& AConnection, const QByteArray& AMessage);

  QByteArray FAuthKey;
  quint16 FPort;
  QTcpServer FServer;
  std::vector<TConnection*> FConnections;
  TCommandHandler FOnCommand;
  TClock FClock;
  TProcessIdentity FUpdater;
  TOwnerCheck FOwnerCheck;
  // What the workers answer through; cleared when this server goes.
  std::shared_ptr<TGate> FGate;
  std::vector<TChecking> FChecking;
  quint64 FLastCheckId = 0;
};
