#pragma once

// The update check: TKTVUpdateHandler finds out whether a newer program
// version is published. It fetches the small update file from the update
// server in a job of its own (TUpdateCheckThread), compares the published
// version with the running one, makes sure that the addresses the file names
// may be handed on and that this system is new enough for the new version,
// and then hands a filled TUpdateInfo to its OnUpdateFound on the main
// thread. The data module owns the one handler, calls DoCheck once the
// start-up has started the result stream, and answers OnUpdateFound by
// starting the separate updater (which shows the offer to the user).
//
// The update file ("/data/zozodadivi_linux_ver.ini" below the origin of the
// "update" service) is an INI text in UTF-8, with or without BOM:
//   [versionsinfo]   version     published version, dotted numbers
//                    isrequired  a whole number other than 0: the update is mandatory
//                    url         download address
//   [changes]        url_de      the German list of changes
//   [versionsinfoex] minosver    lowest system version (major.minor), default "10.13"
//                    minversion  lowest installed version the update applies to, default "3.5.0"
//                    url_new     second download address
//                    fullurl     the full package
// The server must send it with a content type other than exactly
// "text/plain", "text/html", "application/json" or "application/javascript":
// the check reads the client's document, which keeps only other bodies.
//
// Every address of the file is handed to a program that downloads and runs
// code: each must be empty or https (plain http only to a loopback host, for
// local stand-ins), else no update is offered at all. The same holds for the
// three version texts (version, minosver, minversion), which become the
// updater's arguments: each must be one to four dot-separated whole numbers
// (KTV::Process::IsVersionText), else no update is offered (with a log line).

#include "core/KTV.Net.HTTP.h"
#include "services/KTV.Services.Jobs.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The update file below the update server's origin.
inline constexpr char UpdateFilePath[] = "/data/zozodadivi_linux_ver.ini";
// Checks stay at least this far apart …
inline constexpr qint64 UpdateCheckIntervalMs = 1800000;
// … and this much more once the user asked to be reminded later.
inline constexpr qint64 UpdateRemindLaterExtraMs = 14400000;
// The largest update file taken; it holds a handful of lines.
inline constexpr qint64 UpdateFileMaxBytes = 256 * 1024;

// True when APublished is newer than ARunning: both read by
// KTV::Process::ParseVersion (major, minor, release, build; an unreadable text
// is 0.0.0.0), compared part by part, the first differing part decides.
// Equal versions are not newer.
bool IsNewerVersion(const QString& APublished, const QString& ARunning);

// The operating system's version as far as the update check looks at it.
struct TOSVersionNumber {
  int Major = 0;
  int Minor = 0;
};

// Which system the program runs on. Any thread.
class IOSVersion {
public:
  virtual ~IOSVersion() = default;
  // Major and minor of the running system; empty when its version does not
  // read as a number.
  virtual std::optional<TOSVersionNumber> Current() const = 0;
};

// The distribution's version (QSysInfo::productVersion()).
class TLinuxOSVersion final : public IOSVersion {
public:
  std::optional<TOSVersionNumber> Current() const override;
  // "12" -> 12.0, "22.04" -> 22.4; texts that are no dotted number
  // ("unknown", "rolling", "") -> empty. Text from the first blank on is ignored.
  static std::optional<TOSVersionNumber> FromText(const QString& AText);
};

// True when a version whose lowest system is AMinOSVer (read by ParseVersion)
// runs on ASystem: its major is above the minimum's, or equal with a minor
// not below it. An unknown system passes.
bool IsOSSupported(const std::optional<TOSVersionNumber>& ASystem, const QString& AMinOSVer);

// True when every address of the record may be handed to the updater: empty,
// https, or plain http to a loopback host. AOffending gets the first one that
// may not.
bool HasAcceptedUpdateAddresses(const TUpdateInfo& AInfo, QString* AOffending = nullptr);

using TUpdateFoundEvent = std::function<void(const TUpdateInfo& UpdateInfo)>;

// One check, run as a job (jpOwnThread) on a shared copy. Made on the main
// thread: it reads the settings' EnableIPv6 and the context's HasIPv6 there.
// Execute runs on the job's thread and calls OnUpdateFound there, once at
// most; whoever sets the event takes it to the main thread.
class TUpdateCheckThread {
public:
  // AOSVersion: the system's version (null: TLinuxOSVersion).
  explicit TUpdateCheckThread(std::shared_ptr<const IOSVersion> AOSVersion = nullptr);
  TUpdateCheckThread(const TUpdateCheckThread&) = delete;
  TUpdateCheckThread& operator=(const TUpdateCheckThread&) = delete;

  void SetOnUpdateFound(TUpdateFoundEvent AEvent) { FUpdateFoundEvent = std::move(AEvent); }
  const TUpdateFoundEvent& OnUpdateFound() const { return FUpdateFoundEvent; }

  // Fetches and reads the update file and reports a newer, supported
  // version with its record. Every failure ends the check silently.
  void Execute(const TJobToken& AToken);

  // The check's client (redirects on; UseIPv6 as found at creation).
  const TKTVHTTP& HTTP() const { return FHTTP; }

private:
  TKTVHTTP FHTTP;
  TUpdateInfo FData;
  TUpdateFoundEvent FUpdateFoundEvent;
  std::shared_ptr<const IOSVersion> FOSVersion;
};

// The program's one update handler. Main thread only.
class TKTVUpdateHandler : public QObject {
  Q_OBJECT
public:
  // A monotonic clock in milliseconds.
  using TTickClock = std::function<qint64()>;

  // AJobs runs the checks (it outlives this object). AOSVersion: null for
  // TLinuxOSVersion; AClock: empty for ProcessTickMs.
  explicit TKTVUpdateHandler(TServiceJobs& AJobs, std::shared_ptr<const IOSVersion> AOSVersion = nullptr,
                             TTickClock AClock = {}, QObject* AParent = nullptr);

  // Starts a check and returns at once, unless a check started less than
  // UpdateCheckIntervalMs ago (plus UpdateRemindLaterExtraMs with
  // RemindMeLater); a check that finds nothing counts as well.
  void DoCheck();

  // Set by the user's "remind me later"; nothing clears it while the program runs.
  bool RemindMeLater() const { return FRemindMeLater; }
  void SetRemindMeLater(bool AValue) { FRemindMeLater = AValue; }

  // When the last check started; empty before the first one.
  std::optional<qint64> LastCheck() const { return FLastCheck; }

  // Called on the main thread with the receiver's own copy of the record
  // when a check found a newer version. Only an event assigned when the
  // result arrives gets it; a handler freed by then gets nothing.
  void SetOnUpdateFound(TUpdateFoundEvent AEvent) { FUpdateFoundEvent = std::move(AEvent); }
  const TUpdateFoundEvent& OnUpdateFound() const { return FUpdateFoundEvent; }

  // Milliseconds on a steady clock shared by the whole process.
  static qint64 ProcessTickMs();

private:
  // The checks' event, on the main thread.
  void UpdateFound(const TUpdateInfo& AUpdateInfo);

  TServiceJobs& FJobs;
  std::shared_ptr<const IOSVersion> FOSVersion;
  TTickClock FClock;
  bool FRemindMeLater = false;
  std::optional<qint64> FLastCheck;
  TUpdateFoundEvent FUpdateFoundEvent;
};
