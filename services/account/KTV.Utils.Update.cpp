/*
 * Fetches a published update file, decides whether it names a newer version that may be offered
 * here, and passes the result to a receiver on the main thread. DoCheck limits how often this
 * happens and starts a job; the job's Execute runs a chain of tests, and the first that fails ends
 * the check without an event. The record is filled from the file only once the version proved
 * newer, and its texts are tested before the event sees them. The job's event posts a copy of the
 * record back through the job runner, where UpdateFound calls whatever receiver is set by then.
 */
#include "services/account/KTV.Utils.Update.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.IniFile.h"
#include "services/KTV.Services.Config.h"
#include "services/KTV.Services.Context.h"
#include "core/KTV.Utils.Misc.Net.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>

#include <array>

// ---------------------------------------------------------------------------
// Versions and the system

bool IsNewerVersion(const QString& APublished, const QString& ARunning) {
  const TKTVVersion P = KTV::Process::ParseVersion(APublished);
  const TKTVVersion R = KTV::Process::ParseVersion(ARunning);
  const std::array<std::pair<int32_t, int32_t>, 4> Parts{
      {{P.Major, R.Major}, {P.Minor, R.Minor}, {P.Patch, R.Patch}, {P.Build, R.Build}}};
  // Numbers are compared, not texts: "3.10.0" against "3.9.5" is decided at the minor part, 10 >
  // 9, so it is newer, though it would sort lower as text.
  for (const auto& [Published, Running] : Parts)
    if (Published != Running) return Published > Running;
  return false;
}

std::optional<TOSVersionNumber> TLinuxOSVersion::FromText(const QString& AText) {
  // Anchored at both ends and needing at least one digit, so "12-beta" and an empty text are both
  // refused.
  static const QRegularExpression Number(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
  // Trimmed first, since a leading blank would make the first section empty. "22.04 LTS" becomes
  // "22.04", which gives 22.4.
  const QString Text = AText.trimmed().section(QLatin1Char(' '), 0, 0);
  if (!Number.match(Text).hasMatch()) return std::nullopt;
  // ParseVersion reads a text without "." as 0.0: a bare major ("12") is
  // the major with minor 0.
  const TKTVVersion V = KTV::Process::ParseVersion(Text.contains(QLatin1Char('.')) ? Text : Text + QStringLiteral(".0"));
  return TOSVersionNumber{V.Major, V.Minor};
}

std::optional<TOSVersionNumber> TLinuxOSVersion::Current() const {
  return FromText(QSysInfo::productVersion());
}

bool IsOSSupported(const std::optional<TOSVersionNumber>& ASystem, const QString& AMinOSVer) {
  if (!ASystem) return true;
  const TKTVVersion Min = KTV::Process::ParseVersion(AMinOSVer);
  // With a minimum of 10.13, system 12.0 passes on its major alone, while 10.9 fails because 9 is
  // below 13.
  return ASystem->Major > Min.Major || (ASystem->Major == Min.Major && ASystem->Minor >= Min.Minor);
}

// Stops at the first refused address, in the order of the list. AOffending is written only then;
// on success it keeps what it held.
bool HasAcceptedUpdateAddresses(const TUpdateInfo& AInfo, QString* AOffending) {
  for (const QString* Address : {&AInfo.DownloadURL, &AInfo.DownloadURLNew, &AInfo.FullUrl, &AInfo.ChangelogURL}) {
    if (Address->isEmpty() || KTV::Net::IsFetchableURL(*Address, aoConfigured)) continue;
    if (AOffending) *AOffending = *Address;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TUpdateCheckThread

TUpdateCheckThread::TUpdateCheckThread(std::shared_ptr<const IOSVersion> AOSVersion)
    : FOSVersion(AOSVersion ? std::move(AOSVersion) : std::make_shared<TLinuxOSVersion>()) {
  FHTTP.SetDoRedirect(true);
  FHTTP.SetMaxBodyBytes(UpdateFileMaxBytes);
  // Both the setting and the context must allow IPv6. Without a context the client keeps its own
  // default.
  if (IStreamContext* const Context = TServiceContext::Get())
    FHTTP.SetUseIPv6(Context->CurrentProperties().EnableIPv6 && Context->HasIPv6());
}

void TUpdateCheckThread::Execute(const TJobToken& AToken) {
  if (AToken.IsCancelled()) return;
  // Must be set before the request, so that a cancelled job can also end a transfer that is
  // already running.
  FHTTP.SetAbortCheck(AToken.AbortCheck());
  if (!FHTTP.HTTPMethod(QStringLiteral("GET"), ServiceURL(QStringLiteral("update"), QString::fromLatin1(UpdateFilePath)),
                        true))
    return;
  // An error page is no update file, whatever it holds.
  if (FHTTP.ResultCode() < 200 || FHTTP.ResultCode() > 299) {
    CodeSite.SendError(QStringLiteral("Update check: the update server answered %1").arg(FHTTP.ResultCode()));
    return;
  }

  // The client keeps a body served exactly as one of its plain text types
  // out of the document; an update file sent as "text/plain" is read from
  // the response itself, so the content type the server picks never hides it.
  TKTVIniFile Ini{QString()};
  const bool InDocument = FHTTP.Document()->Size() > 0;
  Ini.SetText(FHTTP.GetText(TKTVTextEncoding::UTF8, InDocument).toUtf8());

  // The running version doubles as the default: a file without a version entry compares as equal
  // and ends the check as "not newer".
  const QString Running = KTV::Process::GetLocalVersion(true);
  const QString Published = Ini.ReadString(QStringLiteral("versionsinfo"), QStringLiteral("version"), Running);
  // The version texts become arguments of the updater: a text that is not
  // plain dotted numbers ("99.0 ; echo", "--help") is no update at all.
  if (!KTV::Process::IsVersionText(Published)) {
    CodeSite.SendError(QStringLiteral("Update check: the update file's version \"%1\" is no version, no update is offered")
                           .arg(Published.left(100)));
    return;
  }
  if (!IsNewerVersion(Published, Running) || !FUpdateFoundEvent) return;

  FData.LocalVersion = Running;
  FData.NewVersion = Ini.ReadString(QStringLiteral("versionsinfo"), QStringLiteral("version"), QString());
  FData.Required = Ini.ReadBool(QStringLiteral("versionsinfo"), QStringLiteral("isrequired"), false);
  FData.DownloadURL = Ini.ReadString(QStringLiteral("versionsinfo"), QStringLiteral("url"), QString());
  FData.ChangelogURL = Ini.ReadString(QStringLiteral("changes"), QStringLiteral("url_de"), QString());
  // These two defaults are dotted numbers themselves, so a file without this section still passes
  // the version test below. MinVer is only tested for its form here, not compared with the running
  // version; that is left to the receiver.
  FData.MinOSVer = Ini.ReadString(QStringLiteral("versionsinfoex"), QStringLiteral("minosver"), QStringLiteral("10.13"));
  FData.MinVer = Ini.ReadString(QStringLiteral("versionsinfoex"), QStringLiteral("minversion"), QStringLiteral("3.5.0"));
  FData.DownloadURLNew = Ini.ReadString(QStringLiteral("versionsinfoex"), QStringLiteral("url_new"), QString());
  FData.FullUrl = Ini.ReadString(QStringLiteral("versionsinfoex"), QStringLiteral("fullurl"), QString());

  for (const QString* Version : {&FData.MinOSVer, &FData.MinVer}) {
    if (KTV::Process::IsVersionText(*Version)) continue;
    CodeSite.SendError(QStringLiteral("Update check: the update file names \"%1\" as a lowest version, no update is offered")
                           .arg(Version->left(100)));
    return;
  }

  // The updater downloads from these addresses and runs what it got.
  QString Offending;
  if (!HasAcceptedUpdateAddresses(FData, &Offending)) {
    CodeSite.SendError(
        QStringLiteral("Update check: the update file names an address that is not https, no update is offered: %1")
            .arg(Offending));
    return;
  }
  // Comes after the version test, so MinOSVer is known to be dotted numbers when it is parsed.
  if (!IsOSSupported(FOSVersion->Current(), FData.MinOSVer)) return;
  FUpdateFoundEvent(FData);
}

// ---------------------------------------------------------------------------
// TKTVUpdateHandler

TKTVUpdateHandler::TKTVUpdateHandler(TServiceJobs& AJobs, std::shared_ptr<const IOSVersion> AOSVersion,
                                     TTickClock AClock, QObject* AParent)
    : QObject(AParent),
      FJobs(AJobs),
      FOSVersion(std::move(AOSVersion)),
      FClock(AClock ? std::move(AClock) : TTickClock(&TKTVUpdateHandler::ProcessTickMs)) {}

qint64 TKTVUpdateHandler::ProcessTickMs() {
  // Started once, by the first call, so the values count from there and not from the program's
  // start.
  static const QElapsedTimer Timer = [] {
    QElapsedTimer T;
    T.start();
    return T;
  }();
  return Timer.elapsed();
}

void TKTVUpdateHandler::DoCheck() {
  const qint64 Now = FClock();
  // The first check runs at once, as FLastCheck is still empty. After a check at 1000000 the next
  // one needs a tick above 2800000, or above 17200000 with FRemindMeLater; a tick exactly on the
  // limit is still refused.
  if (FLastCheck && Now <= *FLastCheck + UpdateCheckIntervalMs + (FRemindMeLater ? UpdateRemindLaterExtraMs : 0))
    return;
  // Shared, because the check cannot be copied while the job's function may be; the function's
  // reference keeps it alive until the job is done.
  auto Check = std::make_shared<TUpdateCheckThread>(FOSVersion);
  // The result reaches this handler only while it exists: the context is
  // checked on the main thread when the call runs.
  const QPointer<QObject> Self(this);
  // The event runs on the job's thread, so it captures the job runner itself and does not reach
  // through this handler, which may be gone by then.
  TServiceJobs* const Jobs = &FJobs;
  Check->SetOnUpdateFound([Jobs, Self](const TUpdateInfo& AUpdateInfo) {
    Jobs->RunOnMain(Self, [Self, AUpdateInfo] { static_cast<TKTVUpdateHandler*>(Self.data())->UpdateFound(AUpdateInfo); });
  });
  if (!FJobs.Run(jpOwnThread, [Check](const TJobToken& AToken) { Check->Execute(AToken); }))
    CodeSite.SendError(QStringLiteral("Update check: the check could not be started"));
  // Set after a refused start too, so a refusal also waits out the interval.
  FLastCheck = FClock();
}

void TKTVUpdateHandler::UpdateFound(const TUpdateInfo& AUpdateInfo) {
  // Looked at when the result arrives, not when the check started: without a receiver at that
  // moment the result is dropped.
  if (!FUpdateFoundEvent) return;
  // The receiver's own copies: it may replace the event or keep the record.
  const TUpdateFoundEvent Event = FUpdateFoundEvent;
  const TUpdateInfo Copy = AUpdateInfo;
  Event(Copy);
}
