#pragma once

// TMiscUtils: the program's toolbox of static functions (texts, numbers,
// codes, folders, versions, other programs). It keeps no state; every
// function may be called from any thread unless its comment says otherwise.

#include "KTV.Classes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QImage>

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

// Where an address the program fetches comes from. An address taken from an
// ad or from a reply is outside text: it is fetched over https only, so that
// an ad cannot make the program send a request to a service on the dealer's
// own machine. A configured service address (server.ini) may also be plain
// http to a loopback host, for local stand-ins and tests.
enum TAddressOrigin { aoAd, aoConfigured };

class TMiscUtils {
public:
  TMiscUtils() = delete;

  // ---- addresses -------------------------------------------------------

  // Address check by a small state machine: dot-separated atoms or quoted
  // strings before "@", at least two labels after it that begin with a
  // letter, hold letters, digits and inner hyphens and are joined by single
  // dots. Characters are classified by their UTF-16 code; codes above 255
  // belong to no class.
  static bool ValidEmail(const QString& email);

  // True when the number, without "+49", "-", "Tel.:" (any case) and blanks,
  // begins with a German mobile prefix. The national form "0151..." is not
  // recognised.
  static bool IsMobileNumber(const QString& s);

  // ---- URLs and patterns -------------------------------------------------

  // Percent-encodes a query value: a blank becomes "+" (InQueryString), "_"
  // (Model) or "%20"; "-", ".", digits and ASCII letters stay; everything
  // else (including "&" and "+") becomes "%" and its UTF-16 code in
  // upper-case hex, at least two digits ("%E4", "%20AC").
  static QString URLEncode(const QString& S, bool InQueryString, bool Model);

  // Capture group 1 of the first case-insensitive match of ARegEx in AData;
  // "" when there is no match or no group. Throws ERegExpr for a pattern
  // that does not compile.
  static QString ExtractRegEx(const QString& ARegEx, const QString& AData);

  // True when SubStr, lower-cased, with "%" as "(.*?)" and "-" as "[-\s]?",
  // matches anywhere in Str (case-insensitive). The text is not escaped.
  static bool IsLike(const QString& SubStr, const QString& Str);

  // Decodes &amp; &lt; &gt; &nbsp; &quot; and decimal &#NNN; (the last may
  // end at the end of the text). Anything else after "&" is kept as it is.
  static QString HtmlDecode(const QString& AStr);

  // Splits S at Separator. Limit > 0: at most Limit parts, the last one takes
  // the rest; 0: no limit; < 0 or an empty S: no parts. One separator at the
  // very end gives no empty last part. An empty Separator gives [S].
  static QStringList Explode(const QString& Separator, const QString& S, int Limit = 0);

  // ---- codes -------------------------------------------------------------

  // MD5 of the text, one byte per UTF-16 unit ("?" for codes >= 128), as 32
  // upper-case hex digits.
  static QString GetMD5(const QString& AStr);
  // A fresh code of 8 upper-case hex digits: 32 bits of the system's
  // secure random generator.
  static QString GenerateUniqueCode();
  // MD5 of the push key ([keys] pushauthsecret) followed by the user name.
  static QString GenerateAuthCode(const QString& AUserName);

  // ---- number texts ------------------------------------------------------

  // kW to horsepower: round(kW * 1.35962), half to even.
  static QString GetPSFromKW(int AValue);
  static QString GetPSFromKW(const QString& AValue);
  // First run of digits after removing every "."; 0 when none or too large.
  static int GetKMAsInteger(const QString& AKM);
  // Removes a leading one- or two-character country prefix with a dash.
  static QString FormatPLZ(const QString& APLZ);
  // Inserts "." between groups of three digits of the integer part; the sign
  // and the decimals after "," stay as they are. "beliebig" (any case), "0",
  // "-", "" and texts whose integer part is not made of digits come back
  // unchanged. cTemp is not used.
  static QString ThouSep(const QString& sTemp, QChar cTemp = QLatin1Char('.'));
  // The number in German format (decimal comma), then grouped as above.
  static QString ThouSep(double sTemp, QChar cTemp = QLatin1Char('.'));

  // 1970-01-01 plus UnixTime seconds, no time-zone conversion.
  static double UnixTimeToDateTime(uint32_t UnixTime);

  // ---- program folders and files -------------------------------------------
  // Every folder below is created with its parents when missing (failures
  // are not checked: a later file operation fails instead) and ends with "/",
  // except GetSpecialFolder and GetKTVFilesDir.

  // The program's folder: the XDG data folder + "/varnok-zuro". AFolder is not used.
  static QString GetSpecialFolder(int AFolder = 0);
  static QString GetKTVDir();        // .../zozodadivi/
  static QString GetKTVTempDir();    // <TMP|TMPDIR|TEMP|/tmp>/zozodadivi/temp/
  static QString GetKTVDBFile();     // .../zozodadivi/varnok.pdb (nothing created)
  static QString GetKTVBackupDir();  // .../zozodadivi/backup/
  static QString GetKTVCacheDir();   // .../zozodadivi/cache/
  static QString GetKTVFilesDir();   // .../zozodadivi/custom_files (no trailing "/")
  // Where the next database backup goes. Keeps two generations: once both
  // "backup.pdb" and "backup2.pdb" exist, the older is deleted and the newer
  // renamed to "backup.pdb" before "backup2.pdb" is handed out again. Call it
  // once per backup.
  static QString GetKTVBackupFile();
  // The resources folder (or its subfolder ASubFolder), ending with "/".
  static QString GetResourcesDir(const QString& ASubFolder = QString());
  // Where installed desktop programs are listed.
  static QString GetAppsDirectory();

  // Appends the full paths of the files of RootFolder matching Mask (a QDir
  // name filter); with Recurse, the files of every subfolder come first.
  static void FindAllFiles(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse);
  // As FindAllFiles, but RootFolder's own files are appended by name without
  // their last four characters ("DE.lng" -> "DE"); subfolders still give full paths.
  static void FindAllFiles2(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse);

  // ---- versions ------------------------------------------------------------

  // The program's version, followed by " (Linux64)" unless HideAttach.
  static QString GetLocalVersion(bool HideAttach = false);
  static QString GetVersion();
  static QString GetAppVersion(const QString& sFile = QString());  // always ""
  // "1.2.3.4 (Linux64)" -> 1,2,3,4; missing or non-integer parts give 0; a
  // text without "." gives zeros.
  static TKTVVersion ParseVersion(const QString& Version);
  // True for a plain version text: one to four whole numbers of ASCII
  // digits joined by "." ("3", "3.6", "3.6.0.12"), nothing before or after.
  // Only such texts are handed to the updater.
  static bool IsVersionText(const QString& AText);

  // ---- instances and other programs ----------------------------------------

  // Single instance. The first caller in the user's session takes the
  // instance lock for the life of the process, listens for a second start
  // and answers false; while another live process holds the lock the answer
  // is true. A lock left by a crashed process is taken over. Call it on the
  // main thread (the listener lives there). The lock and the socket lie in
  // the runtime folder when it is private (a folder, no link, the user's,
  // mode 0700), else in the private run folder below the program folder
  // (GetKTVRunDirPath), never in the shared temporary folder; when neither
  // is private the program runs alone (false, with a log line).
  static bool IsKTVRunning();
  // Asks the running instance to come to the front. True when the request
  // was delivered.
  static bool RestoreKTV();
  // Run on the main thread of the first instance when a second start asks
  // for it (the main window sets it).
  static void SetOnRestoreRequested(std::function<void()> ACallback);
  // Gives up the instance lock and the listener (program end, tests).
  static void ReleaseInstance();
  // The fixed identifier of running instances.
  static QString InstanceIdentifier();

  // True when the executable runs below "/Volumes/" and no "ignorerun" file
  // lies beside it. The overload takes the executable's path and the folder
  // in which the marker is looked for (by default the executable's folder).
  static bool IsStartFromDMG();
  static bool IsStartFromDMG(const QString& AExePath, const QString& AMarkerDir = QString());

  // Starts "<exe dir>/AutoUpdate.app" (its AppRun when it is a folder) with
  // the ten update arguments. The sixth (the key) is passed as "", the key
  // itself in the environment variable VARNOK_UPDATE_AUTHKEY. No wait, no report.
  // Nothing is started (a log line says why) unless NewVersion, MinOSVer and
  // MinVer are version texts (IsVersionText): they must never read as options.
  static void StartUpdater(const TUpdateInfo& AUpdateInfo);
  static void StartUpdater(const TUpdateInfo& AUpdateInfo, const QString& AExeDir);
  // Starts the remote-support application from the custom-files folder after
  // its signature verified. True when it was verified and started.
  static bool StartRemoteTool();

  // ---- network tests (they block: call them on worker threads) --------------

  // One ICMP echo to the host of the "onlinecheck" service (unprivileged ping
  // socket); when the kernel refuses that socket, a TCP connection to the
  // origin's port instead. True only when the reply (or the connection)
  // arrives within 2000 ms, name resolution included; every error is false.
  static bool IsOnline();
  static bool IsOnline(const QString& AHost, int APort);
  // A TCP connection over IPv6 only to the host of the "ipv6probe" service
  // (port 80 unless the origin names one), closed at once; true when it
  // connects within 1500 ms, name resolution included.
  static bool HasIPv6();
  static bool HasIPv6(const QString& AHost, int APort);

  // ---- pictures (QImage only: any thread) -----------------------------------

  // True when an address of origin AOrigin may be fetched: https to any host;
  // plain http only to a loopback host ("localhost", 127.0.0.0/8, ::1) and
  // only for aoConfigured; no other scheme. Every redirect target is to be
  // checked with the origin of the first address, before it is followed.
  static bool IsFetchableURL(const QString& AURL, TAddressOrigin AOrigin);

  // Downloads URL (processing events while it waits) into ABitmap and makes
  // a thumbnail of it (height 70 when Height <= 0). False on any error. URL
  // and every redirect are fetched only when IsFetchableURL holds for them
  // with AOrigin; an ad's picture address is aoAd, the default.
  static bool DownloadJPGToBitmap(const QString& URL, QImage& ABitmap, int Height, int Width,
                                  TAddressOrigin AOrigin = aoAd);
  // Replaces Bit by a JPEG-compressed (quality 50) thumbnail that fits into
  // Width x Height keeping its aspect ratio; a size <= 0 does not limit.
  static void ResizeBitmap(QImage& Bit, int Height, int Width);
  // A Width x Height JPEG (quality 70) at AStream's position: background
  // A9A9A9 (AIsDark) or white, the whole picture fitted and centred with the
  // fast (non-smoothing) scaling. The stream's position is 0 afterwards.
  // Throws Exception when the picture cannot be encoded (size <= 0).
  static void ResizeBitmapToJPGStream(const QImage& Bit, TMemoryStream& AStream, int Height, int Width,
                                      bool AIsDark);
  // The stream begins with "BM" / with FF D8 FF. Both rewind the stream.
  static bool IsBMP(TMemoryStream& Stream);
  static bool IsJPEG(TMemoryStream& Stream);

  // ---- other programs, sounds, user, screen ----------------------------------

  // Opens the URL with the desktop's default handler (no shell, no wait).
  static void OpenURL(const QString& AURL);
  // Starts program AType with the blank-separated words of ACmd and then
  // AParam as one more argument (no shell, no wait).
  static void Exec(const QString& AType, const QString& ACmd, const QString& AParam);
  // Starts playing a sound and returns at once: with ARessource the name is
  // taken in the resources "Sounds" folder, otherwise AFileName is a full
  // path. A missing or unreadable file plays nothing.
  static void PlaySound(const QString& AFileName, bool ARessource);
  // The login name of the real user id from the account database; USER only
  // when the account has no entry there.
  static QString GetUsername();
  // The primary screen's device pixel ratio; 1.0 without a GUI application.
  static double GetScreenScale();

  // ---- start at log-in -------------------------------------------------------
  // The desktop starts the program at log-in through an autostart entry,
  // AutorunFileName(). Both operations log a failure and answer false; they
  // never throw (the settings store passes the answer on).

  // Writes the entry for the running executable (atomically, mode 0644): a
  // Desktop Entry whose Exec names the executable's absolute path, and
  // fixed texts besides. The overload writes it for AExePath, which must be
  // an absolute path without control characters.
  static bool SetAutorun();
  static bool SetAutorun(const QString& AExePath);
  // Removes the entry and nothing else; a missing entry is success.
  static bool RemoveAutorun();
  // $XDG_CONFIG_HOME/autostart/varnok-zuro.desktop ($XDG_CONFIG_HOME: when
  // unset, empty or relative, ~/.config).
  static QString AutorunFileName();
  // The entry's text for AExePath; "" when the path cannot be named in an
  // entry (relative, empty, control characters, undecodable file name).
  static QString AutorunEntryText(const QString& AExePath);
  // One argument of a Desktop Entry's Exec key as it stands in the file:
  // quoted when it holds a reserved character (inside the quotes " ` $ and
  // \ get a backslash), "%" doubled, and then every backslash doubled by
  // the file's string escaping.
  static QString QuoteExecArgument(const QString& AArgument);

  // Library registration: nothing to do on this system.
  static void RegisterDLL(const QString& /*ADLL*/) {}
  static void UnregisterDLL(const QString& /*ADLL*/) {}
};

// Percent-encodes a whole URL: protocol and host stay, path, document and
// query have every byte of their UTF-8 form outside 33..126 and the
// characters * # % < > [ ] encoded as upper-case "%XX".
QString EncodeFullURL(const QString& URL);

// Writes the bytes of S at the stream's position (no length, no terminator).
void WriteStringToStream(TMemoryStream& AStream, const QByteArray& S);

// Set once the program starts to quit (the main window does); DelayMS ends early then.
extern std::atomic<bool> ApplicationTerminated;

// Waits milliseconds in 10 ms slices, handling pending events once per turn
// when processMessages is set; returns at once for 0 or less and early once
// ApplicationTerminated is set.
void DelayMS(int milliseconds, bool processMessages);
