#pragma once

// The running program and the programs it starts: its version, the single
// instance, start checks, the updater and the remote-support application,
// opening URLs and starting other programs, the user's login name, and
// waiting while the window stays alive. No state beyond the instance lock;
// every function may be called from any thread unless its comment says
// otherwise.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// The four parts of a version text "Major.Minor.Patch.Build".
struct TKTVVersion {
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Patch = 0;
  int32_t Build = 0;
};

// What the update check found; handed to StartUpdater by value.
struct TUpdateInfo {
  QString LocalVersion;
  QString NewVersion;
  bool Required = false;
  QString DownloadURL;
  QString ChangelogURL;
  QString AuthKey;
  int32_t Port = 0;
  QString MinOSVer;
  QString MinVer;
  QString FullUrl;
  QString DownloadURLNew;
};

namespace KTV::Process {

// ---- versions ------------------------------------------------------------

// The program's version, followed by " (Linux64)" unless HideAttach.
QString GetLocalVersion(bool HideAttach = false);
QString GetVersion();
QString GetAppVersion(const QString& sFile = QString());  // always ""
// "1.2.3.4 (Linux64)" -> 1,2,3,4; missing or non-integer parts give 0; a
// text without "." gives zeros.
TKTVVersion ParseVersion(const QString& Version);
// True for a plain version text: one to four whole numbers of ASCII
// digits joined by "." ("3", "3.6", "3.6.0.12"), nothing before or after.
// Only such texts are handed to the updater.
bool IsVersionText(const QString& AText);

// ---- single instance -----------------------------------------------------

// The first caller in the user's session takes the instance lock for the
// life of the process, listens for a second start and answers false; while
// another live process holds the lock the answer is true. A lock left by a
// crashed process is taken over. Call it on the main thread (the listener
// lives there). The lock and the socket lie in the runtime folder when it is
// private (a folder, no link, the user's, mode 0700), else in the private
// run folder below the program folder (GetKTVRunDirPath), never in the
// shared temporary folder; when neither is private the program runs alone
// (false, with a log line).
bool IsKTVRunning();
// Asks the running instance to come to the front. True when the request
// was delivered.
bool RestoreKTV();
// Run on the main thread of the first instance when a second start asks
// for it (the main window sets it).
void SetOnRestoreRequested(std::function<void()> ACallback);
// Gives up the instance lock and the listener (program end, tests).
void ReleaseInstance();
// The fixed identifier of running instances.
QString InstanceIdentifier();

// ---- start checks and other programs ---------------------------------------

// True when the executable runs below "/Volumes/" and no "ignorerun" file
// lies beside it. The overload takes the executable's path and the folder
// in which the marker is looked for (by default the executable's folder).
bool IsStartFromDMG();
bool IsStartFromDMG(const QString& AExePath, const QString& AMarkerDir = QString());

// Starts "<exe dir>/AutoUpdate.app" (its AppRun when it is a folder) with
// the ten update arguments. The sixth (the key) is passed as "", the key
// itself in the environment variable VARNOK_UPDATE_AUTHKEY. No wait, no report.
// Nothing is started (a log line says why) unless NewVersion, MinOSVer and
// MinVer are version texts (IsVersionText): they must never read as options.
// Answers the started process's id; 0 when nothing was started or the
// launcher cannot tell.
qint64 StartUpdater(const TUpdateInfo& AUpdateInfo);
qint64 StartUpdater(const TUpdateInfo& AUpdateInfo, const QString& AExeDir);
// Starts the remote-support application from the custom-files folder after
// its signature verified. True when it was verified and started.
bool StartRemoteTool();

// Opens the URL with the desktop's default handler (no shell, no wait).
void OpenURL(const QString& AURL);
// Starts program AType with the blank-separated words of ACmd and then
// AParam as one more argument (no shell, no wait).
void Exec(const QString& AType, const QString& ACmd, const QString& AParam);
// The login name of the real user id from the account database; USER only
// when the account has no entry there.
QString GetUsername();

// ---- waiting ---------------------------------------------------------------

// Set once the program starts to quit (the main window does); DelayMS ends early then.
extern std::atomic<bool> ApplicationTerminated;

// Waits milliseconds in 10 ms slices, handling pending events once per turn
// when processMessages is set; returns at once for 0 or less and early once
// ApplicationTerminated is set.
void DelayMS(int milliseconds, bool processMessages);

}  // namespace KTV::Process
