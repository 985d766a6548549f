#pragma once

// TFakeAccountServer: stands in for the account server on 127.0.0.1 (on a
// TFakeServiceServer). It answers every GET of "/" as the server does: the
// token of the "hash" parameter and the data scripted for the "cmd" word,
// framed "xx" + token + "]]" + data and RC4-encrypted under the configured
// [keys] accountkey (read when the reply is made). Point the client at it
// with TServiceConfig::Configure({{"account", Server.Origin()}}, {}).

#include "FakeServiceServer.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <set>

class TFakeAccountServer {
public:
  enum TAnswer {
    faData,        // the framed, encrypted reply
    faWrongToken,  // the same with another token than the request's
    faPlainText,   // the framed reply without encryption
    faNothing,     // status 200 and an empty body
  };

  TFakeAccountServer();
  // Lets held replies go, so that the server can stop.
  ~TFakeAccountServer();

  // The data of the replies to command ACmd ("GETDOWNLOADURL"); "" until set.
  void SetData(const QByteArray& ACmd, const QString& AData);
  // How every later reply is made.
  void SetAnswer(TAnswer AAnswer);
  // Wait before answering command ACmd.
  void SetDelayMs(const QByteArray& ACmd, int AMs);
  // Replies to command ACmd wait until Release(ACmd) (at most 30 s): a reply
  // that must come after others, whatever the machine's speed.
  void Hold(const QByteArray& ACmd);
  void Release(const QByteArray& ACmd);

  QString Origin() const { return FServer.Origin(); }
  TFakeServiceServer& Server() { return FServer; }

private:
  TFakeReply Answer(const TFakeRequest& ARequest);

  mutable std::mutex FLock;
  std::condition_variable FReleased;
  QMap<QByteArray, QString> FData;
  QMap<QByteArray, int> FDelays;
  std::set<QByteArray> FHeld;
  TAnswer FAnswer = faData;
  // Last: its thread calls Answer until it has stopped.
  TFakeServiceServer FServer;
};
