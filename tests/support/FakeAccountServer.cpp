/*
 * Makes each account reply when its request comes in, from what the test has scripted so far. The
 * setters and Answer share the data, the delays, the held commands and the answer mode under
 * FLock, and FReleased wakes held requests. Answer waits first and reads the script afterwards, so
 * what is set during a hold counts.
 */
#include "FakeAccountServer.h"

#include "storage/KTV.Data.Security.h"
#include "core/KTV.ServiceConfig.h"

TFakeAccountServer::TFakeAccountServer() {
  FServer.SetResponder("GET", "/", [this](const TFakeRequest& ARequest) { return Answer(ARequest); });
}

TFakeAccountServer::~TFakeAccountServer() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FHeld.clear();
  }
  FReleased.notify_all();
}

void TFakeAccountServer::SetData(const QByteArray& ACmd, const QString& AData) {
  std::lock_guard<std::mutex> Guard(FLock);
  FData[ACmd] = AData;
}

void TFakeAccountServer::SetAnswer(TAnswer AAnswer) {
  std::lock_guard<std::mutex> Guard(FLock);
  FAnswer = AAnswer;
}

void TFakeAccountServer::SetDelayMs(const QByteArray& ACmd, int AMs) {
  std::lock_guard<std::mutex> Guard(FLock);
  FDelays[ACmd] = AMs;
}

void TFakeAccountServer::Hold(const QByteArray& ACmd) {
  std::lock_guard<std::mutex> Guard(FLock);
  FHeld.insert(ACmd);
}

void TFakeAccountServer::Release(const QByteArray& ACmd) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FHeld.erase(ACmd);
  }
  FReleased.notify_all();
}

TFakeReply TFakeAccountServer::Answer(const TFakeRequest& ARequest) {
  const QByteArray Cmd = ARequest.Param("cmd");
  QString Token = QString::fromUtf8(ARequest.Param("hash"));
  TFakeReply Reply;
  Reply.ContentType = "text/plain";
  std::unique_lock<std::mutex> Guard(FLock);
  // The wait gives FLock up, so Release and the setters can run meanwhile; after 30 seconds the
  // reply is made even if the command is still held.
  FReleased.wait_for(Guard, std::chrono::seconds(30), [&] { return FHeld.count(Cmd) == 0; });
  Reply.DelayMs = FDelays.value(Cmd);
  if (FAnswer == faNothing) return Reply;
  // The second word covers a request whose own token is "zzzz", so the two always differ.
  if (FAnswer == faWrongToken) Token = Token == QStringLiteral("zzzz") ? QStringLiteral("yyyy") : QStringLiteral("zzzz");
  // With hash "abcd" and data "1" this is "xxabcd]]1"; a command without data ends at the
  // brackets.
  const QString Plain = QStringLiteral("xx") + Token + QStringLiteral("]]") + FData.value(Cmd);
  Reply.Body = FAnswer == faPlainText
                   ? Plain.toUtf8()
                   : TKTVSecurity::EncryptString(TServiceConfig::Key(QStringLiteral("accountkey")), Plain).toLatin1();
  return Reply;
}
