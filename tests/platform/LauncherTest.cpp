/*
 * Starts programs through TXdgLauncher and checks what reached them. The fixture puts executable
 * shell scripts in a folder at the front of PATH, one of them under the name xdg-open, so a launch
 * runs a script that writes its arguments to a record file. The started program is detached, so
 * the tests poll for that file and compare its contents with what they passed in. Further tests
 * cover the signal mask a started program begins with, launches that must fail, and the service
 * slots filled at registration.
 */
#include "platform/KTV.Platform.Launcher.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

#include <pthread.h>

namespace {

using S = QString;

// A stand-in program that writes its argument count, its arguments (each
// followed by NUL) and VARNOK_PROBE to $VARNOK_RECORD, then renames the file
// into place so a reader never sees half of it.
const char* const RecorderScript =
    "#!/bin/sh\n"
    "out=\"$VARNOK_RECORD.part\"\n"
    "printf '%s\\n' \"$#\" > \"$out\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out\"; done\n"
    "printf 'probe=%s' \"$VARNOK_PROBE\" >> \"$out\"\n"
    "mv \"$out\" \"$VARNOK_RECORD\"\n";

struct TRecord {
  // Stays -1 until a record is read, which keeps "nothing read" apart from a program started with
  // no arguments (0).
  int Count = -1;
  QStringList Arguments;
  S Probe;  // "probe=<VARNOK_PROBE>"
};

class Launcher : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FSavedPath = qgetenv("PATH");
    BinDir = HomePath(S("bin"));
    for (const char* Name : {"xdg-open", "recorder"}) {
      const S Path = BinDir + S("/") + S::fromLatin1(Name);
      WriteTestFile(Path, RecorderScript);
      // The launcher can only run the script as a program with the execute bit set; the other
      // permissions stay as they were.
      QFile::setPermissions(Path, QFile::permissions(Path) | QFileDevice::ExeOwner);
    }
    // The scripts' folder comes first so that its xdg-open wins over an installed one; the old
    // PATH stays behind it because the script itself needs mv.
    qputenv("PATH", BinDir.toUtf8() + ":" + FSavedPath);
    RecordFile = HomePath(S("record"));
    qputenv("VARNOK_RECORD", RecordFile.toUtf8());
    // A value inherited from the test run's own environment would show up in the record, where one
    // test expects an empty probe.
    qunsetenv("VARNOK_PROBE");
  }
  void TearDown() override {
    // The environment belongs to the whole process, so later tests would otherwise still search
    // this test's folder.
    qputenv("PATH", FSavedPath);
    qunsetenv("VARNOK_RECORD");
    TTempHomeTest::TearDown();
  }

  // Waits up to 15 s for the stand-in's record (a loaded machine can be slow to start it).
  bool WaitForRecord(TRecord& ARecord) {
    QElapsedTimer Timer;
    Timer.start();
    while (!QFileInfo::exists(RecordFile) && Timer.elapsed() < 15000) QThread::msleep(10);
    if (!QFileInfo::exists(RecordFile)) return false;
    const QByteArray Data = ReadTestFile(RecordFile);
    const qsizetype Eol = Data.indexOf('\n');
    ARecord.Count = Data.left(Eol).toInt();
    // An argument cannot contain NUL, so spaces, line breaks and empty arguments survive the
    // split. For "2\na\0\0probe=k", Count is 2, the loop takes "a" and then "", and "probe=k" is
    // left for Probe.
    QByteArray Rest = Data.mid(Eol + 1);
    for (int I = 0; I < ARecord.Count; ++I) {
      const qsizetype Nul = Rest.indexOf('\0');
      ARecord.Arguments << S::fromUtf8(Rest.left(Nul));
      Rest = Rest.mid(Nul + 1);
    }
    ARecord.Probe = S::fromUtf8(Rest);
    return true;
  }

  QByteArray FSavedPath;
  S BinDir;
  S RecordFile;
};

TEST_F(Launcher, OpenURLPassesTheURLAsItsOnlyArgument) {
  // No launch should create this file: it appears only if a shell runs one of the touch commands
  // embedded in the URLs.
  const S Marker = HomePath(S("p"));
  const struct {
    S URL;
  } Cases[] = {
      {S("https://a.example/?q=\"x\";touch ") + Marker},
      {S("https://a.example/$(touch ") + Marker + S(")`touch ") + Marker + S("`")},
      {S("tel:+49 151 1234 & touch ") + Marker + S(" | cat")},
  };
  for (const auto& C : Cases) {
    // A record left by the previous case would end the wait at once and be compared with the wrong
    // URL.
    QFile::remove(RecordFile);
    ASSERT_TRUE(TXdgLauncher().OpenURL(C.URL));
    TRecord R;
    ASSERT_TRUE(WaitForRecord(R)) << C.URL.toStdString();
    EXPECT_EQ(R.Count, 1);
    EXPECT_EQ(R.Arguments, QStringList{C.URL});
  }
  // Gives a wrongly started touch time to finish before its file is looked for.
  QThread::msleep(100);
  EXPECT_FALSE(QFileInfo::exists(Marker));
}

TEST_F(Launcher, OpenURLRefusesOptionLikeText) {
  EXPECT_FALSE(TXdgLauncher().OpenURL(S("--help")));
  EXPECT_FALSE(TXdgLauncher().OpenURL(S("")));
  // A detached program would write its record a little later, so checking at once could miss it.
  QThread::msleep(200);
  EXPECT_FALSE(QFileInfo::exists(RecordFile));
}

TEST_F(Launcher, StartDetachedKeepsArgumentsAndAddsEnvironment) {
  // Each entry would change if a shell or a joined command line came between: the empty one would
  // vanish, "*" and "$HOME" would expand, and the spaces and quotes would split or merge
  // arguments.
  const QStringList Arguments = {S("-a"), S("Phone"), S(""), S("tel:+49 151 \"x\";y"), S("*"), S("$HOME")};
  ASSERT_TRUE(TXdgLauncher().StartDetached(BinDir + S("/recorder"), Arguments, {{S("VARNOK_PROBE"), S("k3y")}}));
  TRecord R;
  ASSERT_TRUE(WaitForRecord(R));
  EXPECT_EQ(R.Count, 6);
  EXPECT_EQ(R.Arguments, Arguments);
  EXPECT_EQ(R.Probe, S("probe=k3y"));
  // The extra variable is for the started program only.
  EXPECT_FALSE(qEnvironmentVariableIsSet("VARNOK_PROBE"));
}

TEST_F(Launcher, StartDetachedFindsProgramsOnThePath) {
  ASSERT_TRUE(TXdgLauncher().StartDetached(S("recorder"), {S("x y")}));
  TRecord R;
  ASSERT_TRUE(WaitForRecord(R));
  EXPECT_EQ(R.Arguments, QStringList{S("x y")});
  EXPECT_EQ(R.Probe, S("probe="));
}

// The program keeps SIGTERM, SIGHUP and SIGINT blocked in every thread but
// the one that takes them; a program it starts begins with them unblocked
// (else it could not be ended by them), and the caller keeps its mask.
TEST_F(Launcher, AProgramStartedWhileTheCloseSignalsAreBlockedStartsWithThemUnblocked) {
  sigset_t End, Before, During;
  sigemptyset(&End);
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&End, Signal);
  pthread_sigmask(SIG_BLOCK, &End, &Before);
  const S Copy = HomePath(S("status"));
  // cp copies its own status, with the mask it started with.
  const bool Started = TXdgLauncher().StartDetached(S("/bin/cp"), {S("/proc/self/status"), Copy});
  // Restores the mask before the first assertion, so a failure cannot leave the signals blocked
  // for later tests, and fetches into During the mask as the launch left it.
  pthread_sigmask(SIG_SETMASK, &Before, &During);
  ASSERT_TRUE(Started);
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) EXPECT_EQ(sigismember(&During, Signal), 1) << Signal;
  QByteArray Blocked;
  QElapsedTimer Timer;
  Timer.start();
  // The copy may not exist or be complete yet, so it is read again until the SigBlk line has a
  // value.
  while (Blocked.isEmpty() && Timer.elapsed() < 15000) {
    for (const QByteArray& Line : ReadTestFile(Copy).split('\n'))
      if (Line.startsWith("SigBlk:") && Line.size() > 8) Blocked = Line.mid(7).trimmed();
    if (Blocked.isEmpty()) QThread::msleep(10);
  }
  ASSERT_FALSE(Blocked.isEmpty()) << "the program did not run";
  const qulonglong Mask = Blocked.toULongLong(nullptr, 16);
  // Signal n is bit n-1 of the hexadecimal mask: SIGHUP (1) is bit 0, SIGINT (2) bit 1 and SIGTERM
  // (15) bit 14, so a mask inherited with all three blocked would contain 0x4003.
  for (const int Signal : {SIGTERM, SIGHUP, SIGINT}) EXPECT_EQ((Mask >> (Signal - 1)) & 1, 0u) << Signal;
}

TEST_F(Launcher, StartDetachedOfAMissingProgramFails) {
  EXPECT_FALSE(TXdgLauncher().StartDetached(HomePath(S("no/such/program")), {}));
  EXPECT_FALSE(TXdgLauncher().StartDetached(S(""), {}));
}

}  // namespace

#include "platform/KTV.Platform.Appearance.h"
#include "platform/KTV.Platform.CodeSignature.h"
#include "platform/KTV.Platform.Register.h"
#include "platform/KTV.Platform.SystemEvents.h"

namespace {

TEST_F(Launcher, RegisterPlatformServicesFillsTheSlots) {
  // Empties the slots first, so that what is found below comes from this registration.
  TPlatformServices::Reset();
  RegisterPlatformServices();
  // The cast gives null for an empty slot as well as for a service of another type, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<TXdgLauncher*>(TPlatformServices::ProcessLauncher().get()), nullptr);
  EXPECT_NE(dynamic_cast<TManifestSignatureCheck*>(TPlatformServices::CodeSignatureCheck().get()), nullptr);
  EXPECT_NE(dynamic_cast<TLogindSystemEvents*>(TPlatformServices::SystemEvents().get()), nullptr);
  EXPECT_NE(dynamic_cast<TDesktopAppearance*>(TPlatformServices::Appearance().get()), nullptr);
  TPlatformServices::Reset();
  EXPECT_EQ(TPlatformServices::SystemEvents(), nullptr);
}

}  // namespace
