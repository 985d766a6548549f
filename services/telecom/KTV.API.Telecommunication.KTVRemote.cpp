/*
 * Delivers one dial request to the phone, directly over TCP or through the relay.
 * TKTVRemoteDialHandling::MakeCall wraps the values in a TKTVRemoteDialThread and queues its
 * Execute as a job. Execute loops over TryLocalNetwork, may replace FHost with an address from
 * QueryAddress between attempts, and falls back to SendThroughRelay or a report according to
 * FMode. The free functions turn texts into ports, bytes, addresses and bodies without touching
 * the dial's state. Results reach the main thread through Report alone.
 */
#include "services/telecom/KTV.API.Telecommunication.KTVRemote.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Classes.h"
#include "core/KTV.Net.HTTP.h"
#include "services/KTV.Services.Config.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <memory>

namespace {

// The relay's address reply is a few characters; anything long is no address.
constexpr qint64 MaxAddressReplyBytes = 4096;

// Spelled out because QChar's own letter test would also accept letters such as "ä", which a plain
// host name must not hold.
bool IsAsciiLetterOrDigit(QChar C) {
  const char16_t U = C.unicode();
  return (U >= u'0' && U <= u'9') || (U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z');
}

bool IsHostName(const QString& AText) {
  if (AText.isEmpty() || AText.size() > 253) return false;
  // split keeps empty parts, so "a..b" and "host." each yield an empty label and are refused,
  // while "phone-1.local" passes.
  for (const QStringView Label : QStringView(AText).split(u'.')) {
    if (Label.isEmpty() || Label.size() > 63) return false;
    if (Label.front() == u'-' || Label.back() == u'-') return false;
    for (const QChar C : Label)
      if (!IsAsciiLetterOrDigit(C) && C != u'-') return false;
  }
  return true;
}

bool IsIPLiteral(const QString& AText) {
  QHostAddress Address;
  // An IPv6 address with a zone, such as "fe80::1%eth0", parses but is refused for its scope id.
  return Address.setAddress(AText) && Address.scopeId().isEmpty();
}


void PrepareRelayClient(TKTVHTTP& AHTTP, const TJobToken& AToken) {
  AHTTP.SetUserAgent(QString::fromLatin1(DialUserAgent));
  AHTTP.SetAbortCheck(AToken.AbortCheck());
}

}  // namespace

quint16 DialPortFromText(const QString& AText) {
  // Five digits at most keep Value at or below 99999, so the sum below cannot overflow. "70000"
  // passes this test but fails the range check and gives DefaultDialPort; "00080" gives 80.
  if (AText.isEmpty() || AText.size() > 5) return DefaultDialPort;
  int Value = 0;
  for (const QChar C : AText) {
    if (C < u'0' || C > u'9') return DefaultDialPort;
    Value = Value * 10 + (C.unicode() - u'0');
  }
  return Value >= 1 && Value <= 65535 ? quint16(Value) : DefaultDialPort;
}

QByteArray DialSevenBit(const QString& AText) {
  QByteArray Result;
  Result.reserve(AText.size());
  for (const QChar C : AText) Result.append(C.unicode() > 127 ? '?' : char(C.unicode()));
  return Result;
}

// A "/" in the code becomes "%2F" and so cannot start another path segment in the "/getip/" URL.
QString DialPercentEncoded(const QString& ACode) {
  return QString::fromLatin1(ACode.toUtf8().toPercentEncoding());
}

std::optional<QString> DialAddressFromReply(const QString& AText) {
  if (AText.contains(u'{')) return std::nullopt;
  const QString Address = Trim(AText);
  if (IsIPLiteral(Address) || IsHostName(Address)) return Address;
  return std::nullopt;
}

std::optional<QByteArray> DialRelayBody(const QString& ACode, const QString& AJSONData) {
  nlohmann::ordered_json Data;
  try {
    Data = nlohmann::ordered_json::parse(AJSONData.toStdString());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!Data.is_object()) return std::nullopt;
  nlohmann::ordered_json Body;
  Body["code"] = ACode.toStdString();
  Body["data"] = std::move(Data);
  // The replace handler writes a substitute character for invalid UTF-8, where the default handler
  // would throw outside the try block above.
  return QByteArray::fromStdString(Body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// ---------------------------------------------------------------------------

TKTVRemoteDialThread::TKTVRemoteDialThread(TServiceJobs& AJobs, IDialReports& AReports, const QString& Host,
                                           const QString& Port, const QString& ConCode, const QString& JSONData,
                                           int Mode, int AProfileIndex, bool AReSyncIP)
    : FJobs(AJobs),
      FReports(&AReports),
      FContext(AReports.Context()),
      FHost(Host),
      FPort(Port),
      FCode(ConCode),
      FMode(Mode),
      FJSONData(JSONData),
      FProfileIndex(AProfileIndex),
      FReSyncIP(AReSyncIP) {}

void TKTVRemoteDialThread::Report(std::function<void(IDialReports&)> AReport) {
  // FReports is touched only inside the call, on the main thread, and only
  // while its context still exists.
  FJobs.RunOnMain(FContext, [Reports = FReports, AReport = std::move(AReport)] { AReport(*Reports); });
}

void TKTVRemoteDialThread::Execute(const TJobToken& AToken) {
  try {
    if (AToken.IsCancelled()) return;
    if (FMode != 0 && FMode != 1) {
      SendThroughRelay(AToken);
      return;
    }
    int NewAddresses = 0;
    // With MaxDialNewAddresses at 3, the phone is tried at most four times: once at the given
    // address and once at each new one. The fourth failure skips the query, leaves Address empty
    // and ends in the fallback.
    while (TryLocalNetwork(AToken) == TAttempt::Failed) {
      // A cancelled attempt also comes back as Failed, so this check keeps a cancelled dial from
      // asking the relay.
      if (AToken.IsCancelled()) return;
      std::optional<QString> Address;
      if (FReSyncIP && FPort == QLatin1String(ReSyncPortText) && NewAddresses < MaxDialNewAddresses)
        Address = QueryAddress(AToken);
      // The relay naming the address that has just failed counts as no new address; trying it
      // again would only repeat the failure.
      if (!Address || *Address == FHost) {
        if (AToken.IsCancelled()) return;
        if (FMode == 0)
          SendThroughRelay(AToken);
        else
          Report([](IDialReports& R) { R.CouldNotConnect(); });
        return;
      }
      FHost = *Address;
      ++NewAddresses;
      // The report carries copies, so the main thread does not read this job's own fields.
      Report([Host = FHost, Index = FProfileIndex, Code = FCode](IDialReports& R) { R.GotNewIP(Host, Index, Code); });
    }
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Companion-app dial"));
  }
}

// Failed means the caller may try another way; Done means the request counts as delivered, with or
// without a reply, and stops further sending.
TKTVRemoteDialThread::TAttempt TKTVRemoteDialThread::TryLocalNetwork(const TJobToken& AToken) {
  ++FAttempts;
  if (AToken.IsCancelled()) return TAttempt::Failed;
  // Made in this thread: its waitFor calls need no event loop.
  QTcpSocket Socket;
  const auto Close = [&Socket] {
    Socket.abort();
  };
  Socket.connectToHost(FHost, DialPortFromText(FPort));
  if (!Socket.waitForConnected(FTimeouts.ConnectMs)) {
    Close();
    return TAttempt::Failed;
  }
  const QByteArray Request = DialSevenBit(FJSONData);
  QElapsedTimer Clock;
  // One clock covers writing and reading: if writing takes 1000 of the default 2500 ms, 1500 ms
  // remain for the reply. Connecting has its own limit.
  Clock.start();
  if (Socket.write(Request) != Request.size()) {
    Close();
    return TAttempt::Failed;
  }
  while (Socket.bytesToWrite() > 0) {
    const qint64 Left = FTimeouts.ReadMs - Clock.elapsed();
    if (Left <= 0 || !Socket.waitForBytesWritten(int(Left))) {
      Close();
      return TAttempt::Failed;
    }
  }

  QByteArray Line;
  bool Complete = false;
  for (;;) {
    // The 2 extra bytes leave room for CR and LF after a line of full length. Since longer
    // unfinished lines are refused below, each read asks for at least 2 bytes.
    Line += Socket.read(MaxDialReplyLine + 2 - Line.size());
    const qsizetype LF = Line.indexOf('\n');
    if (LF >= 0) {
      Line.truncate(LF);
      if (Line.endsWith('\r')) Line.chop(1);
      Complete = Line.size() <= MaxDialReplyLine;
      if (!Complete) {
        Close();
        return TAttempt::Failed;
      }
      break;
    }
    if (Line.size() > MaxDialReplyLine) {
      Close();
      return TAttempt::Failed;
    }
    // A closed connection may still have buffered bytes, so the loop goes on until those are read.
    if (Socket.state() != QAbstractSocket::ConnectedState && Socket.bytesAvailable() == 0) {
      // The phone hung up before its line was complete.
      Close();
      return TAttempt::Failed;
    }
    const qint64 Left = FTimeouts.ReadMs - Clock.elapsed();
    // Leaves with Complete false, so a partial line is never searched for the refusal, yet the
    // attempt still ends as Done.
    if (Left <= 0 || AToken.IsCancelled()) break;
    if (!Socket.waitForReadyRead(int(Left)) && Socket.bytesAvailable() == 0) {
      if (Socket.state() != QAbstractSocket::ConnectedState) {
        Close();
        return TAttempt::Failed;
      }
      // Silence until the time-out: the request went out, the dial counts.
      break;
    }
  }
  Close();
  if (Complete && Line.contains("11:")) Report([](IDialReports& R) { R.InvalidPairingCode(); });
  return TAttempt::Done;
}

std::optional<QString> TKTVRemoteDialThread::QueryAddress(const TJobToken& AToken) {
  TKTVHTTP HTTP;
  PrepareRelayClient(HTTP, AToken);
  HTTP.SetMaxBodyBytes(MaxAddressReplyBytes);
  const QString URL =
      ServiceURL(QStringLiteral("dialrelay"), QStringLiteral("/getip/") + DialPercentEncoded(FCode), DialRelayPort);
  if (!HTTP.HTTPMethod(QStringLiteral("GET"), URL, true)) return std::nullopt;
  if (HTTP.ResultCode() < 200 || HTTP.ResultCode() > 299) return std::nullopt;
  return DialAddressFromReply(HTTP.Text());
}

void TKTVRemoteDialThread::SendThroughRelay(const TJobToken& AToken) {
  // Parsed again from the original text, not from the 7-bit form, so umlauts reach the relay
  // intact.
  const std::optional<QByteArray> Body = DialRelayBody(FCode, FJSONData);
  if (!Body) {
    CodeSite.SendError(QStringLiteral("Companion-app dial: the dial text is no JSON object, nothing sent"));
    return;
  }
  TKTVHTTP HTTP;
  PrepareRelayClient(HTTP, AToken);
  HTTP.SetMimeType(QStringLiteral("application/json; charset=utf-8"));
  HTTP.Document()->SetBytes(*Body);
  // The relay's answer tells the desktop nothing it could act on.
  HTTP.HTTPMethod(QStringLiteral("POST"), ServiceURL(QStringLiteral("dialrelay"), QStringLiteral("/send"), DialRelayPort),
                  false);
}

// ---------------------------------------------------------------------------

bool TKTVRemoteDialHandling::MakeCall(const QString& Host, const QString& Port, const QString& ConCode,
                                      const QString& JSONData, int Mode, int AProfileIndex, bool AReSyncIP,
                                      IDialReports& AReports) {
  auto Dial = std::make_shared<TKTVRemoteDialThread>(FJobs, AReports, Host, Port, ConCode, JSONData, Mode,
                                                     AProfileIndex, AReSyncIP);
  // Must come before Run, since the job may read the timeouts as soon as it is queued.
  Dial->SetTimeouts(FTimeouts);
  // The lambda's shared pointer keeps the dial alive after this method returns.
  const bool Queued = FJobs.Run(jpOwnThread, [Dial](const TJobToken& AToken) { Dial->Execute(AToken); });
  if (!Queued) CodeSite.SendError(QStringLiteral("Companion-app dial: the dial could not be started"));
  return Queued;
}
