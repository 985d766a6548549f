#pragma once

// The dial request to the companion phone app. The desktop sends the ad's
// dial object (with the pairing code and the number) straight to the phone
// over TCP when it is reachable on the local network, and through the
// operator's dial relay otherwise ("dialrelay", HTTPS port 442: "/send",
// "/getip/<code>").
//
// The request goes in clear over the local network, pairing code included,
// with every character above 7-bit ASCII as "?": that is what the phone app
// reads. Anyone on that network can read the pairing code. Neither the codes
// nor the dial text are ever logged.
//
// Everything a peer answers (the phone's reply line, the relay's address) is
// unchecked input: the reply line is bounded in time and length, and a new
// address is taken only when it is an IP literal or a plain host name, at
// most three times per dial.

#include "services/KTV.Services.Jobs.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// What a dial reports to the data module, on the main thread. Context() is
// the object whose life bounds the reports: once it is freed, a running dial
// reports nothing more (and never touches this object).
class IDialReports {
public:
  virtual ~IDialReports() = default;
  virtual QObject* Context() = 0;
  // The phone refused the pairing code.
  virtual void InvalidPairingCode() = 0;
  // The phone was not reachable and the dial mode allows no relay.
  virtual void CouldNotConnect() = 0;
  // The relay named a new address of the phone of the profile at
  // AProfileIndex; AConnectionCode tells whether that index still means the
  // same phone (the list may have changed while the dial ran).
  virtual void GotNewIP(const QString& AHost, int AProfileIndex, const QString& AConnectionCode) = 0;
};

// How long the phone may take to accept the connection and to answer.
struct TDialTimeouts {
  int ConnectMs = 1200;
  int ReadMs = 2500;
};

// The phone's port when no valid one is given.
inline constexpr quint16 DefaultDialPort = 40500;
// Only a profile with exactly this port text asks the relay for the phone's
// current address.
inline constexpr char ReSyncPortText[] = "40400";
// The relay's port and the user agent of both relay requests.
inline constexpr int DialRelayPort = 442;
inline constexpr char DialUserAgent[] = "Varnok Zuro";
// The longest reply line of the phone (LF excluded).
inline constexpr qsizetype MaxDialReplyLine = 786500;
// New addresses taken from the relay per dial.
inline constexpr int MaxDialNewAddresses = 3;

// A text of ASCII digits only with a value 1..65535 gives that port;
// anything else DefaultDialPort.
quint16 DialPortFromText(const QString& AText);
// The bytes that go to the phone: one byte per UTF-16 unit, "?" for every
// unit above 127.
QByteArray DialSevenBit(const QString& AText);
// The code as one path segment: every byte of its UTF-8 outside ASCII
// letters, digits, "-", ".", "_", "~" percent-encoded.
QString DialPercentEncoded(const QString& ACode);
// The relay's "/getip/" reply as an address: nullopt for a text with "{",
// or one that (trimmed of characters up to U+0020) is neither an IP literal
// nor a host name of at most 253 characters whose labels are 1..63 ASCII
// letters, digits and inner "-".
std::optional<QString> DialAddressFromReply(const QString& AText);
// The relay's "/send" body {"code":…,"data":…} (compact UTF-8), "data" the
// dial text parsed with its key order; nullopt when the text is no JSON
// object.
std::optional<QByteArray> DialRelayBody(const QString& ACode, const QString& AJSONData);

// One dial. Made on the main thread (it takes its own copies of every value
// and a guarded pointer to the reports' context); Execute runs it, in a job
// of the services or directly in tests.
class TKTVRemoteDialThread {
public:
  TKTVRemoteDialThread(TServiceJobs& AJobs, IDialReports& AReports, const QString& Host, const QString& Port,
                       const QString& ConCode, const QString& JSONData, int Mode, int AProfileIndex, bool AReSyncIP);

  void SetTimeouts(const TDialTimeouts& ATimeouts) { FTimeouts = ATimeouts; }

  // Mode 0 and 1 try the phone on the local network first (with a re-sync
  // of its address through the relay when asked and allowed); then mode 0
  // sends through the relay, mode 1 reports CouldNotConnect. Any other mode
  // sends through the relay only. Each report waits until it has run on the
  // main thread. Never throws.
  void Execute(const TJobToken& AToken = {});

  // The current address (a re-sync may have replaced it) and the number of
  // connection attempts so far.
  const QString& Host() const { return FHost; }
  int Attempts() const { return FAttempts; }

private:
  enum class TAttempt { Done, Failed };
  TAttempt TryLocalNetwork(const TJobToken& AToken);
  std::optional<QString> QueryAddress(const TJobToken& AToken);
  void SendThroughRelay(const TJobToken& AToken);
  void Report(std::function<void(IDialReports&)> AReport);

  TServiceJobs& FJobs;
  IDialReports* FReports;
  QPointer<QObject> FContext;
  QString FHost;
  QString FPort;
  QString FCode;
  int FMode;
  QString FJSONData;
  int FProfileIndex;
  bool FReSyncIP;
  TDialTimeouts FTimeouts;
  int FAttempts = 0;
};

// What starts a companion-app dial (TKTVRemoteDialHandling; tests put a
// recorder in its place).
class IKTVRemoteDialStarter {
public:
  virtual ~IKTVRemoteDialStarter() = default;
  virtual bool MakeCall(const QString& Host, const QString& Port, const QString& ConCode, const QString& JSONData,
                        int Mode, int AProfileIndex, bool AReSyncIP, IDialReports& AReports) = 0;
};

// Starts one dial as a job of the services' own threads and returns at
// once; the job owns its copies of everything, so this object (and its
// caller) may be freed right after. Main thread.
class TKTVRemoteDialHandling : public IKTVRemoteDialStarter {
public:
  explicit TKTVRemoteDialHandling(TServiceJobs& AJobs) : FJobs(AJobs) {}
  void SetTimeouts(const TDialTimeouts& ATimeouts) { FTimeouts = ATimeouts; }
  // False when the job could not be queued.
  bool MakeCall(const QString& Host, const QString& Port, const QString& ConCode, const QString& JSONData, int Mode,
                int AProfileIndex, bool AReSyncIP, IDialReports& AReports) override;

private:
  TServiceJobs& FJobs;
  TDialTimeouts FTimeouts;
};
