/*
 * Puts one static inline call in front of each unit function, so a call through the class hands
 * its arguments on in the same order and gives back the result unchanged. No state is held, and
 * nothing is checked or caught on the way: preconditions, failures and exceptions are those of the
 * unit's function. No order of calls is imposed here. Including this header pulls in all six
 * units, so a change to one of their headers recompiles everything that includes it.
 */
#pragma once

// TMiscUtils: the program's toolbox under its long-standing name. The
// functions live by concern in their own units (KTV.Utils.Misc.Text, .Files,
// .Process, .Net, .Media, .Autostart); new code includes the unit it needs
// and calls the namespace function. This class keeps the names that callers
// know as TMiscUtils members working, each a forwarder to the same function.

#include "core/KTV.Utils.Misc.Autostart.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Media.h"
#include "core/KTV.Utils.Misc.Net.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.Utils.Misc.Text.h"

class TMiscUtils {
public:
  // Every member is static, so an object would serve nothing; the deleted constructor turns an
  // attempt to create one into a compile error.
  TMiscUtils() = delete;

  // Texts, numbers and codes (KTV::Text).
  static bool IsMobileNumber(const QString& s) { return KTV::Text::IsMobileNumber(s); }
  // Two adjacent bools: swapped arguments still compile, so mind the order at the call,
  // InQueryString first, then Model.
  static QString URLEncode(const QString& S, bool InQueryString, bool Model) {
    return KTV::Text::URLEncode(S, InQueryString, Model);
  }
  static QString ExtractRegEx(const QString& ARegEx, const QString& AData) {
    return KTV::Text::ExtractRegEx(ARegEx, AData);
  }
  static QString HtmlDecode(const QString& AStr) { return KTV::Text::HtmlDecode(AStr); }
  // The default of Limit takes effect here: a call without it passes an explicit 0, so a default
  // declared in KTV::Text is not consulted through this class. The same holds for the other
  // defaults below.
  static QStringList Explode(const QString& Separator, const QString& S, int Limit = 0) {
    return KTV::Text::Explode(Separator, S, Limit);
  }
  static QString GetMD5(const QString& AStr) { return KTV::Text::GetMD5(AStr); }
  static QString GenerateUniqueCode() { return KTV::Text::GenerateUniqueCode(); }
  static QString GenerateAuthCode(const QString& AUserName) { return KTV::Text::GenerateAuthCode(AUserName); }
  static QString GetPSFromKW(int AValue) { return KTV::Text::GetPSFromKW(AValue); }
  // The argument's type picks the overload: GetPSFromKW(75) takes the int form, a QString holding
  // "75" takes this one.
  static QString GetPSFromKW(const QString& AValue) { return KTV::Text::GetPSFromKW(AValue); }
  static int GetKMAsInteger(const QString& AKM) { return KTV::Text::GetKMAsInteger(AKM); }
  static QString FormatPLZ(const QString& APLZ) { return KTV::Text::FormatPLZ(APLZ); }
  static QString ThouSep(const QString& sTemp, QChar cTemp = QLatin1Char('.')) {
    return KTV::Text::ThouSep(sTemp, cTemp);
  }
  // An int argument lands here too, since it converts to double but not to QString: ThouSep(1500)
  // passes 1500.0.
  static QString ThouSep(double sTemp, QChar cTemp = QLatin1Char('.')) { return KTV::Text::ThouSep(sTemp, cTemp); }

  // Folders and files (KTV::Files).
  static QString GetSpecialFolder(int AFolder = 0) { return KTV::Files::GetSpecialFolder(AFolder); }
  static QString GetKTVDir() { return KTV::Files::GetKTVDir(); }
  static QString GetKTVDBFile() { return KTV::Files::GetKTVDBFile(); }
  static QString GetKTVCacheDir() { return KTV::Files::GetKTVCacheDir(); }
  static QString GetKTVFilesDir() { return KTV::Files::GetKTVFilesDir(); }
  static QString GetKTVBackupFile() { return KTV::Files::GetKTVBackupFile(); }
  static QString GetResourcesDir(const QString& ASubFolder = QString()) {
    return KTV::Files::GetResourcesDir(ASubFolder);
  }
  static QString GetAppsDirectory() { return KTV::Files::GetAppsDirectory(); }
  // FileList is the caller's own list, handed on by reference; the call returns nothing, so
  // results can only come back through it.
  static void FindAllFiles(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse) {
    KTV::Files::FindAllFiles(FileList, RootFolder, Mask, Recurse);
  }
  static void FindAllFiles2(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse) {
    KTV::Files::FindAllFiles2(FileList, RootFolder, Mask, Recurse);
  }

  // The program and other programs (KTV::Process).
  static QString GetLocalVersion(bool HideAttach = false) { return KTV::Process::GetLocalVersion(HideAttach); }
  static QString GetVersion() { return KTV::Process::GetVersion(); }
  static TKTVVersion ParseVersion(const QString& Version) { return KTV::Process::ParseVersion(Version); }
  static bool IsKTVRunning() { return KTV::Process::IsKTVRunning(); }
  static bool RestoreKTV() { return KTV::Process::RestoreKTV(); }
  static bool IsStartFromDMG() { return KTV::Process::IsStartFromDMG(); }
  static qint64 StartUpdater(const TUpdateInfo& AUpdateInfo) { return KTV::Process::StartUpdater(AUpdateInfo); }
  static bool StartRemoteTool() { return KTV::Process::StartRemoteTool(); }
  static void OpenURL(const QString& AURL) { KTV::Process::OpenURL(AURL); }
  static QString GetUsername() { return KTV::Process::GetUsername(); }

  // Network probe (KTV::Net), pictures and sounds (KTV::Media).
  static bool HasIPv6() { return KTV::Net::HasIPv6(); }
  // Height comes before Width, the reverse of QSize and QImage; a swapped pair compiles and
  // exchanges the two dimensions.
  static void ResizeBitmapToJPGStream(const QImage& Bit, TMemoryStream& AStream, int Height, int Width,
                                      bool AIsDark) {
    KTV::Media::ResizeBitmapToJPGStream(Bit, AStream, Height, Width, AIsDark);
  }
  static void PlaySound(const QString& AFileName, bool ARessource) { KTV::Media::PlaySound(AFileName, ARessource); }

  // Start at log-in (KTV::Autostart).
  static bool SetAutorun() { return KTV::Autostart::SetAutorun(); }
  static bool RemoveAutorun() { return KTV::Autostart::RemoveAutorun(); }
};

// The unit-level routines under their long-standing names.
using KTV::Process::DelayMS;
using KTV::Text::EncodeFullURL;
using KTV::Text::WriteStringToStream;
