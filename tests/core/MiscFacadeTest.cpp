// TMiscUtils keeps its long-standing member names as forwarders to the
// concern units. Each forwarder must reach the function of the same name
// with the same arguments: every case runs the call once through the class
// and once through the namespace, in the same state, and compares what it
// gave back or left behind (a value, a recorded start, a file).

#include "core/KTV.Utils.Misc.h"
#include "MiscTestSupport.h"

#include <QFile>
#include <QImage>

#include <functional>

namespace {

using S = QString;

// Fixture that turns the side effects of a call into one text, so that a start or a played sound
// can be compared like a return value.
class MiscFacade : public MiscSystemServices {
protected:
  // What the last call left with the fakes; cleared for the next one.
  S TakeCalls() {
    // Entries are grouped by kind, not by time: URLs first, then programs, then sounds. A program
    // "p" started with "a" and "b" becomes "p | a | b". Programs and Arguments are read by the
    // same index, so the fakes must keep one argument list per program.
    QStringList Calls = Launcher->URLs;
    for (qsizetype I = 0; I < Launcher->Programs.size(); ++I)
      Calls << Launcher->Programs.at(I) + S(" | ") + Launcher->Arguments.at(I).join(S(" | "));
    Calls += Player->Played;
    // Without clearing, the second run of a case would report the first run's calls as well, and
    // the two texts would differ even for a correct forwarder.
    Launcher->URLs.clear();
    Launcher->Programs.clear();
    Launcher->Arguments.clear();
    Player->Played.clear();
    return Calls.join(S("\n"));
  }
};

// The Text overloads give results of different types the one form the case table can hold and
// compare.
S Text(bool AValue) { return AValue ? S("true") : S("false"); }
// The separator keeps the element borders visible: {"a;b", "c"} gives "a;b|c" while {"a", "b;c"}
// gives "a|b;c". An empty list and a list of one empty string both give an empty text.
S Text(const QStringList& AValue) { return AValue.join(S("|")); }
S Text(const TKTVVersion& V) { return S("%1.%2.%3.%4").arg(V.Major).arg(V.Minor).arg(V.Patch).arg(V.Build); }

// Builds the inputs both sides share, then runs a table of call pairs. Only agreement is checked
// here: if the class and the namespace return the same wrong value, the case still passes.
TEST_F(MiscFacade, EveryForwarderReachesItsOwnFunction) {
  WriteTestFile(HomePath(S("res/Sounds/Alert.mp3")), "ID3");
  WriteTestFile(HomePath(S("files/DE.lng")), "x");
  // The file in the subfolder makes the recursion flag count: a forwarder that passed false
  // instead of true would leave EN.lng out of its list.
  WriteTestFile(HomePath(S("files/sub/EN.lng")), "x");
  // Both StartUpdater calls capture this one object by reference, so they are given the same
  // fields.
  TUpdateInfo Update;
  Update.NewVersion = S("3.6.0.12");
  Update.LocalVersion = S("3.5");
  Update.MinOSVer = S("10");
  Update.MinVer = S("3.0");
  Update.Port = 4711;
  Update.AuthKey = S("key");
  // Built by a lambda called on the spot so that the finished picture can be const. QImage leaves
  // the pixels of a new picture uninitialised, hence the fill.
  const QImage Picture = [] {
    QImage P(40, 20, QImage::Format_RGB32);
    P.fill(Qt::red);
    return P;
  }();
  // Takes the resize function as a parameter, so both sides get the same picture and the same
  // arguments. The JPEG bytes are compared as hex, which keeps zero bytes intact in a string and
  // makes a difference readable. A name passed to an auto parameter must not be overloaded, or its
  // type cannot be deduced.
  auto Jpeg = [&Picture](auto AResize) {
    TMemoryStream Stream;
    AResize(Picture, Stream, 30, 50, true);
    return S::fromLatin1(Stream.Bytes().toHex());
  };
  // Sorted because the comparison is about which files were found, not the order in which the
  // folder was read.
  auto Files = [this](auto AFind, bool ARecurse) {
    QStringList List;
    AFind(List, HomePath(S("files")), S("*.lng"), ARecurse);
    List.sort();
    return Text(List);
  };
  // The autostart entry as the call left it.
  auto AutorunEntry = [] {
    QFile F(KTV::Autostart::AutorunFileName());
    return F.open(QIODevice::ReadOnly) ? S::fromUtf8(F.readAll()) : S("<none>");
  };

  // The lambdas run only in the loop below, so the order of the rows is the order of the calls.
  // That matters for autostart: the class's RemoveAutorun starts from what the SetAutorun row
  // left, and the direct one from what the class's call left. Swapping rows changes these starting
  // states. For GenerateUniqueCode only the length is compared, not the code itself.
  const struct {
    const char* Name;
    std::function<S()> ViaClass;
    std::function<S()> Direct;
  } Cases[] = {
      {"IsMobileNumber", [] { return Text(TMiscUtils::IsMobileNumber(S("+49 151-1"))); },
       [] { return Text(KTV::Text::IsMobileNumber(S("+49 151-1"))); }},
      {"URLEncode", [] { return TMiscUtils::URLEncode(S("a b&ä"), false, true); },
       [] { return KTV::Text::URLEncode(S("a b&ä"), false, true); }},
      {"ExtractRegEx", [] { return TMiscUtils::ExtractRegEx(S("([\\d]+)\\s"), S("über 50 km")); },
       [] { return KTV::Text::ExtractRegEx(S("([\\d]+)\\s"), S("über 50 km")); }},
      {"HtmlDecode", [] { return TMiscUtils::HtmlDecode(S("a&amp;b&#228;")); },
       [] { return KTV::Text::HtmlDecode(S("a&amp;b&#228;")); }},
      {"Explode", [] { return Text(TMiscUtils::Explode(S(";"), S("a;b;c;d"), 3)); },
       [] { return Text(KTV::Text::Explode(S(";"), S("a;b;c;d"), 3)); }},
      {"GetMD5", [] { return TMiscUtils::GetMD5(S("abc")); }, [] { return KTV::Text::GetMD5(S("abc")); }},
      {"GenerateAuthCode", [] { return TMiscUtils::GenerateAuthCode(S("dealer")); },
       [] { return KTV::Text::GenerateAuthCode(S("dealer")); }},
      {"GenerateUniqueCode", [] { return S::number(TMiscUtils::GenerateUniqueCode().size()); },
       [] { return S::number(KTV::Text::GenerateUniqueCode().size()); }},
      {"GetPSFromKW(int)", [] { return TMiscUtils::GetPSFromKW(100); }, [] { return KTV::Text::GetPSFromKW(100); }},
      {"GetPSFromKW(text)", [] { return TMiscUtils::GetPSFromKW(S("74")); },
       [] { return KTV::Text::GetPSFromKW(S("74")); }},
      {"GetKMAsInteger", [] { return S::number(TMiscUtils::GetKMAsInteger(S("ca. 125.000 km"))); },
       [] { return S::number(KTV::Text::GetKMAsInteger(S("ca. 125.000 km"))); }},
      {"FormatPLZ", [] { return TMiscUtils::FormatPLZ(S("DE-12345")); },
       [] { return KTV::Text::FormatPLZ(S("DE-12345")); }},
      {"ThouSep(text)", [] { return TMiscUtils::ThouSep(S("-1234567,5")); },
       [] { return KTV::Text::ThouSep(S("-1234567,5")); }},
      {"ThouSep(number)", [] { return TMiscUtils::ThouSep(12500.25); }, [] { return KTV::Text::ThouSep(12500.25); }},

      {"GetSpecialFolder", [] { return TMiscUtils::GetSpecialFolder(); }, [] { return KTV::Files::GetSpecialFolder(); }},
      {"GetKTVDir", [] { return TMiscUtils::GetKTVDir(); }, [] { return KTV::Files::GetKTVDir(); }},
      {"GetKTVDBFile", [] { return TMiscUtils::GetKTVDBFile(); }, [] { return KTV::Files::GetKTVDBFile(); }},
      {"GetKTVCacheDir", [] { return TMiscUtils::GetKTVCacheDir(); }, [] { return KTV::Files::GetKTVCacheDir(); }},
      {"GetKTVFilesDir", [] { return TMiscUtils::GetKTVFilesDir(); }, [] { return KTV::Files::GetKTVFilesDir(); }},
      {"GetKTVBackupFile", [] { return TMiscUtils::GetKTVBackupFile(); },
       [] { return KTV::Files::GetKTVBackupFile(); }},
      {"GetResourcesDir", [] { return TMiscUtils::GetResourcesDir(S("Sounds")); },
       [] { return KTV::Files::GetResourcesDir(S("Sounds")); }},
      {"GetAppsDirectory", [] { return TMiscUtils::GetAppsDirectory(); }, [] { return KTV::Files::GetAppsDirectory(); }},
      {"FindAllFiles", [&] { return Files(TMiscUtils::FindAllFiles, true); },
       [&] { return Files(KTV::Files::FindAllFiles, true); }},
      {"FindAllFiles2", [&] { return Files(TMiscUtils::FindAllFiles2, true); },
       [&] { return Files(KTV::Files::FindAllFiles2, true); }},

      {"GetLocalVersion", [] { return TMiscUtils::GetLocalVersion(); }, [] { return KTV::Process::GetLocalVersion(); }},
      {"GetVersion", [] { return TMiscUtils::GetVersion(); }, [] { return KTV::Process::GetVersion(); }},
      {"ParseVersion", [] { return Text(TMiscUtils::ParseVersion(S("1.2.3.4 (Linux64)"))); },
       [] { return Text(KTV::Process::ParseVersion(S("1.2.3.4 (Linux64)"))); }},
      {"IsStartFromDMG", [] { return Text(TMiscUtils::IsStartFromDMG()); },
       [] { return Text(KTV::Process::IsStartFromDMG()); }},
      {"GetUsername", [] { return TMiscUtils::GetUsername(); }, [] { return KTV::Process::GetUsername(); }},
      {"OpenURL", [&] { TMiscUtils::OpenURL(S("https://a.example/")); return TakeCalls(); },
       [&] { KTV::Process::OpenURL(S("https://a.example/")); return TakeCalls(); }},
      {"StartUpdater", [&] { TMiscUtils::StartUpdater(Update); return TakeCalls(); },
       [&] { KTV::Process::StartUpdater(Update); return TakeCalls(); }},
      {"StartRemoteTool", [&] { const S R = Text(TMiscUtils::StartRemoteTool()); return R + TakeCalls(); },
       [&] { const S R = Text(KTV::Process::StartRemoteTool()); return R + TakeCalls(); }},

      {"ResizeBitmapToJPGStream", [&] { return Jpeg(TMiscUtils::ResizeBitmapToJPGStream); },
       [&] { return Jpeg(KTV::Media::ResizeBitmapToJPGStream); }},
      {"PlaySound", [&] { TMiscUtils::PlaySound(S("Alert.mp3"), true); return TakeCalls(); },
       [&] { KTV::Media::PlaySound(S("Alert.mp3"), true); return TakeCalls(); }},

      {"SetAutorun", [&] { const S R = Text(TMiscUtils::SetAutorun()); return R + AutorunEntry(); },
       [&] { const S R = Text(KTV::Autostart::SetAutorun()); return R + AutorunEntry(); }},
      {"RemoveAutorun", [&] { const S R = Text(TMiscUtils::RemoveAutorun()); return R + AutorunEntry(); },
       [&] { const S R = Text(KTV::Autostart::RemoveAutorun()); return R + AutorunEntry(); }},
  };
  for (const auto& C : Cases) {
    // Two separate statements fix the order, class first. As arguments of EXPECT_EQ the calls
    // could run in either order, and both work on the same fakes and files.
    const S ViaClass = C.ViaClass();
    const S Direct = C.Direct();
    // EXPECT rather than ASSERT, so one wrong forwarder does not hide those after it; the name
    // says which row failed.
    EXPECT_EQ(ViaClass, Direct) << C.Name;
  }
}

}  // namespace
