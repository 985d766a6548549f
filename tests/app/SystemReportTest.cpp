// The system report: its lines from injected probes, "unbekannt" for a probe
// that fails, the uptime in minutes of 60000 ms rounded half to even, the
// conditional IPv6 and theme lines, the appearance answers of the slot, and
// the probes of this machine; RunCommand with an argument list.

#include "DataModuleFixture.h"
#include "app/KTV.OSX.Utils.POpen.h"
#include "app/KTV.OSX.Utils.System.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Every value settable; ThrowFor names a probe that throws instead.
class TFakeSystemProbes final : public ISystemProbes {
public:
  // Compared as a whole with the name each override passes to Check. While it is empty no probe
  // throws, and a misspelled name has the same effect: the report then simply shows the normal
  // values.
  QString ThrowFor;
  // The platform suffix is part of the version text itself, as it is in the real version.
  QString VersionValue = QStringLiteral("4.2.0.17 (Linux64)");
  QString User = QStringLiteral("max");
  qint64 DbBytes = 2 * 1024 * 1024;
  QString Cpu = QStringLiteral("Test CPU");
  std::optional<qint64> MHz = 2400;
  int Cpus = 8;
  QString Load = QStringLiteral("0.52 0.58 0.59");
  // The factor is widened before the multiplication, because 16 * 1073741824 = 17179869184 does
  // not fit in a 32-bit int.
  std::optional<qint64> Memory = qint64(16) * 1073741824;
  std::optional<TDrive> Drive = TDrive{466, 120};
  QString OS = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
  QString Model = QStringLiteral("Test Model");
  std::optional<qint64> Uptime = qint64(30) * 3600 * 1000;
  QString Lang = QStringLiteral("de-DE");
  QDateTime Date = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7));
  // Off by default, so the golden text has no IPv6 line; a test that switches it on gets one line
  // more and must not use the golden line numbers after it.
  bool IPv6 = false;
  bool IPv6Found = false;
  QSize Screen = QSize(1920, 1080);
  bool CanDark = true;
  bool Dark = true;

  QString Version() override { return Check(QStringLiteral("Version"), VersionValue); }
  QString UserName() override { return Check(QStringLiteral("UserName"), User); }
  qint64 DatabaseBytes() override { return Check(QStringLiteral("DatabaseBytes"), DbBytes); }
  QString ProcessorName() override { return Check(QStringLiteral("ProcessorName"), Cpu); }
  std::optional<qint64> FrequencyMHz() override { return Check(QStringLiteral("FrequencyMHz"), MHz); }
  int ProcessorCount() override { return Check(QStringLiteral("ProcessorCount"), Cpus); }
  QString LoadAverage() override { return Check(QStringLiteral("LoadAverage"), Load); }
  std::optional<qint64> MemoryBytes() override { return Check(QStringLiteral("MemoryBytes"), Memory); }
  std::optional<TDrive> MainDrive() override { return Check(QStringLiteral("MainDrive"), Drive); }
  QString OSPrettyName() override { return Check(QStringLiteral("OSPrettyName"), OS); }
  QString MachineModel() override { return Check(QStringLiteral("MachineModel"), Model); }
  std::optional<qint64> UptimeMs() override { return Check(QStringLiteral("UptimeMs"), Uptime); }
  QString Language() override { return Check(QStringLiteral("Language"), Lang); }
  QDateTime Now() override { return Check(QStringLiteral("Now"), Date); }
  bool IPv6Mode() override { return Check(QStringLiteral("IPv6Mode"), IPv6); }
  bool HasIPv6() override { return Check(QStringLiteral("HasIPv6"), IPv6Found); }
  QSize ScreenSize() override { return Check(QStringLiteral("ScreenSize"), Screen); }
  bool CanUseDarkMode() override { return Check(QStringLiteral("CanUseDarkMode"), CanDark); }
  bool IsDarkMode() override { return Check(QStringLiteral("IsDarkMode"), Dark); }

private:
  // All overrides go through here, so any probe can be made to fail by its name alone. T is the
  // field's own type, which lets an empty optional pass through unchanged: "not found" and
  // "throws" stay two separate cases.
  template <typename T>
  T Check(const QString& AName, const T& AValue) {
    if (AName == ThrowFor) throw std::runtime_error("probe failed");
    return AValue;
  }
};

// Gives each test a fresh set of fake probes and a report built from them. The tests change fields
// of Probes and then ask for the report again; tests that construct TKTVSystemInfo without an
// argument bypass the fake.
class SystemReport : public TTempHomeTest {
protected:
  // The platform services are static, so an appearance set by one test would still answer in the
  // next one without this reset.
  void TearDown() override {
    TPlatformServices::Reset();
    TTempHomeTest::TearDown();
  }
  // Builds a new TKTVSystemInfo on each call, so a value changed in Probes between two calls shows
  // up in the second report.
  QString Report() { return TKTVSystemInfo(Probes).GenerateSystemReport(); }
  QStringList Lines() { return Report().split(QLatin1Char('\n')); }
  std::shared_ptr<TFakeSystemProbes> Probes = std::make_shared<TFakeSystemProbes>();
};

// The source folder is joined to the path at compile time. The file is read as UTF-8 because the
// labels contain umlauts.
QString Golden() {
  return QString::fromUtf8(ReadTestFile(QStringLiteral(VARNOK_SOURCE_DIR "/tests/app/data/system-report.txt")));
}

// The expected file belongs to the default values of TFakeSystemProbes: whoever changes a default
// there must change the file too, and the failing-probe test compares against the same text.
TEST_F(SystemReport, GoldenTextLineByLine) {
  const QString Text = Report();
  const QStringList Got = Text.split(QLatin1Char('\n'));
  const QStringList Want = Golden().split(QLatin1Char('\n'));
  ASSERT_FALSE(Want.isEmpty());
  // Runs to the end of the longer text. The shorter one answers "<missing>" past its end, so a
  // lost or extra line is reported with its number instead of being read out of range.
  for (qsizetype I = 0; I < std::max(Got.size(), Want.size()); ++I)
    EXPECT_EQ(Got.value(I, QStringLiteral("<missing>")), Want.value(I, QStringLiteral("<missing>"))) << "line " << I + 1;
  EXPECT_TRUE(Text.endsWith(QStringLiteral("Theme: Dark\n\n")));
  // 30 lines without the IPv6 line, and the empty line of the load line.
  EXPECT_EQ(Text.count(QLatin1Char('\n')), 31);
}

TEST_F(SystemReport, ConditionalNetworkAndThemeLines) {
  // The first row has IPv6 found but the mode off, the last has dark on but dark mode not
  // available: in both the second flag must have no effect and the line stays away.
  struct {
    bool IPv6, Found, CanDark, Dark;
    const char* IPv6Line;  // null: no such line
    const char* ThemeLine;
  } const Cases[] = {
      {false, true, true, false, nullptr, "Theme: Light"},
      {true, false, true, true, "IPv6 Verfügbar: Nein", "Theme: Dark"},
      {true, true, false, true, "IPv6 Verfügbar: Ja", nullptr},
  };
  for (const auto& C : Cases) {
    Probes->IPv6 = C.IPv6;
    Probes->IPv6Found = C.Found;
    Probes->CanDark = C.CanDark;
    Probes->Dark = C.Dark;
    const QStringList L = Lines();
    // If the heading were absent, indexOf would give -1 and the comparison below would look at the
    // first line of the report.
    const QString Mode = L.value(L.indexOf(QStringLiteral("Netzwerk")) + 1);
    EXPECT_EQ(Mode, C.IPv6 ? QStringLiteral("IP-Modus: IPv6") : QStringLiteral("IP-Modus: IPv4"));
    // The filter collects every line with this text, so comparing whole lists also catches a line
    // that appears twice.
    const QStringList V6 = L.filter(QStringLiteral("IPv6 Verfügbar"));
    EXPECT_EQ(V6, C.IPv6Line ? QStringList{QString::fromUtf8(C.IPv6Line)} : QStringList{});
    // The availability line has to follow the mode line directly.
    if (C.IPv6Line) { EXPECT_EQ(L.indexOf(V6.value(0)), L.indexOf(Mode) + 1); }
    const QStringList Theme = L.filter(QStringLiteral("Theme"));
    EXPECT_EQ(Theme, C.ThemeLine ? QStringList{QString::fromUtf8(C.ThemeLine)} : QStringList{});
    // Line 31 (empty) always closes the report.
    EXPECT_EQ(L.mid(L.size() - 2), (QStringList{QString(), QString()}));
  }
}

// Each probe that throws leaves "unbekannt" in its own line and every other
// line as in the golden text.
TEST_F(SystemReport, AFailingProbeGivesUnbekanntInItsLineOnly) {
  struct {
    const char* Probe;
    int Line;  // 1-based, in the golden text
    const char* Text;
    // Set for MainDrive only, because that one probe feeds two lines, the size in 16 and the free
    // space in 17.
    const char* NextText = nullptr;  // the line after it, when it changes too
  } const Cases[] = {
      {"ProcessorName", 6, "unbekannt"},
      {"FrequencyMHz", 7, "Geschwindigkeit: unbekannt MHz"},
      {"ProcessorCount", 8, "Prozessoren: unbekannt"},
      {"LoadAverage", 9, "Auslastung: unbekannt"},
      {"MemoryBytes", 12, "Insgesamt: unbekannt GB"},
      {"MainDrive", 16, "Hauptlaufwerk Größe: 0 GB", "Hauptlaufwerk Frei: 0 GB"},
      {"OSPrettyName", 19, "Linux (unbekannt)"},
      {"MachineModel", 20, "Typ: unbekannt"},
      {"UptimeMs", 21, "Laufzeit: unbekannt"},
      {"Language", 22, "Sprache: unbekannt"},
      {"Now", 23, "Datum: unbekannt"},
      {"ScreenSize", 29, "Auflösung: unbekannt"},
      {"IsDarkMode", 30, "Theme: unbekannt"},
  };
  const QStringList Want = Golden().split(QLatin1Char('\n'));
  for (const auto& C : Cases) {
    // Overwrites the previous name, so exactly one probe fails in each round.
    Probes->ThrowFor = QString::fromLatin1(C.Probe);
    const QStringList Got = Lines();
    // Has to stop the test on a mismatch, since the loop below indexes Got without a bounds check.
    ASSERT_EQ(Got.size(), Want.size()) << C.Probe;
    for (qsizetype I = 0; I < Want.size(); ++I)
      EXPECT_EQ(Got[I], I + 1 == C.Line                      ? QString::fromUtf8(C.Text)
                        : I == C.Line && C.NextText != nullptr ? QString::fromUtf8(C.NextText)
                                                               : Want[I])
          << C.Probe << " line " << I + 1;
  }
}

// The probes return normally here but have nothing to tell: an empty text, an empty optional, -1
// or an invalid size. The report must read just as if they had thrown, even with all of them
// missing at once.
TEST_F(SystemReport, ValuesThatAreNotFoundReadUnbekannt) {
  Probes->Cpu.clear();
  Probes->MHz.reset();
  Probes->Cpus = -1;
  Probes->Memory.reset();
  // A missing drive reads as 0 GB in both of its lines, not as "unbekannt".
  Probes->Drive.reset();
  Probes->Uptime.reset();
  Probes->Screen = QSize();
  const QStringList L = Lines();
  EXPECT_EQ(L.value(5), QStringLiteral("unbekannt"));
  EXPECT_EQ(L.value(6), QStringLiteral("Geschwindigkeit: unbekannt MHz"));
  EXPECT_EQ(L.value(7), QStringLiteral("Prozessoren: unbekannt"));
  EXPECT_EQ(L.value(11), QStringLiteral("Insgesamt: unbekannt GB"));
  EXPECT_EQ(L.value(15), QStringLiteral("Hauptlaufwerk Größe: 0 GB"));
  EXPECT_EQ(L.value(16), QStringLiteral("Hauptlaufwerk Frei: 0 GB"));
  EXPECT_EQ(L.value(20), QStringLiteral("Laufzeit: unbekannt"));
  EXPECT_EQ(L.value(28), QStringLiteral("Auflösung: unbekannt"));
}

TEST_F(SystemReport, UptimeMinutesOf60000MsRoundedHalfToEven) {
  struct {
    // 64 bits are needed for the last row: 60 days are 5184000000 ms, more than 2^32 = 4294967296.
    qint64 Ms;
    const char* Line;
  } const Cases[] = {
      {90'000, "Laufzeit: 2 Min. (~0 Std.)"},     // 1.5 -> 2
      {150'000, "Laufzeit: 2 Min. (~0 Std.)"},    // 2.5 -> 2
      {210'000, "Laufzeit: 4 Min. (~0 Std.)"},    // 3.5 -> 4
      {59'000, "Laufzeit: 1 Min. (~0 Std.)"},
      {qint64(30) * 3600 * 1000, "Laufzeit: 1800 Min. (~30 Std.)"},
      // Beyond the 49.7 days of a 32-bit millisecond count.
      {qint64(60) * 24 * 3600 * 1000, "Laufzeit: 86400 Min. (~1440 Std.)"},
  };
  for (const auto& C : Cases) {
    Probes->Uptime = C.Ms;
    EXPECT_EQ(Lines().value(20), QString::fromUtf8(C.Line)) << C.Ms;
  }
}

TEST_F(SystemReport, TheAppearanceSlotAnswersTheDarkModeQuestions) {
  // The test keeps its own pointer to the registered object, so it can flip the flags later
  // without registering again.
  auto Slot = std::make_shared<TSwitchableAppearance>();
  TPlatformServices::SetAppearance(Slot);
  for (const bool Dark : {true, false}) {
    Slot->Dark = Dark;
    TKTVSystemInfo Info;
    EXPECT_TRUE(Info.CanUseDarkMode());
    EXPECT_EQ(Info.IsDarkMode(), Dark);
    const QStringList L = Info.GenerateSystemReport().split(QLatin1Char('\n'));
    EXPECT_EQ(L.filter(QStringLiteral("Theme:")), QStringList{Dark ? QStringLiteral("Theme: Dark") : QStringLiteral("Theme: Light")});
  }
  // Dark is still false from the last round, so only the missing ability to go dark can remove the
  // theme line.
  Slot->CanDark = false;
  EXPECT_TRUE(TKTVSystemInfo().GenerateSystemReport().split(QLatin1Char('\n')).filter(QStringLiteral("Theme")).isEmpty());
}

TEST_F(SystemReport, RealProbesReadUserAndDatabaseFromTheProgramFolder) {
  TLinuxSystemProbes Real;
  // With no files yet, the user is empty and the database counts 0 bytes, without an exception.
  EXPECT_EQ(Real.UserName(), QString());
  EXPECT_EQ(Real.DatabaseBytes(), 0);
  EXPECT_TRUE(TKTVSystemInfo().GenerateSystemReport().contains(QStringLiteral("\nBenutzer: \nDB Größe: 0 KB\n")));
  WriteTestFile(KTV::Files::GetKTVDir() + QStringLiteral("config.ini"), "[userdata]\nusername=max\n");
  // 1023 bytes above 2 MiB: 2098175 / 1024 is just under 2049, so the expected 2048 KB shows that
  // the size is cut off, not rounded.
  WriteTestFile(KTV::Files::GetKTVDir() + QStringLiteral("varnok.pdb"), QByteArray(2 * 1024 * 1024 + 1023, 'x'));
  // The same object answered with an empty name before, so the probe must read the file anew on
  // each call.
  EXPECT_EQ(Real.UserName(), QStringLiteral("max"));
  EXPECT_TRUE(TKTVSystemInfo().GenerateSystemReport().contains(QStringLiteral("\nBenutzer: max\nDB Größe: 2048 KB\n")));
}

TEST_F(SystemReport, RealProbesReadTheirFiles) {
  QTemporaryDir Dir;
  const auto Path = [&](const char* AName) { return Dir.filePath(QString::fromLatin1(AName)); };
  TLinuxSystemProbes Real;
  Real.CpuInfoPath = Path("cpuinfo");
  Real.MaxFreqPath = Path("max_freq");
  Real.LoadAvgPath = Path("loadavg");
  Real.MemInfoPath = Path("meminfo");
  Real.OSReleasePath = Path("os-release");
  Real.ProductNamePath = Path("product_name");
  // Nothing there: not found, no exception.
  EXPECT_EQ(Real.ProcessorName(), QString());
  EXPECT_EQ(Real.FrequencyMHz(), std::nullopt);
  EXPECT_EQ(Real.LoadAverage(), QString());
  EXPECT_EQ(Real.MemoryBytes(), std::nullopt);
  EXPECT_EQ(Real.OSPrettyName(), QString());
  // Two processors with different values and a different field order: the first entry of each key
  // must win.
  WriteTestFile(Real.CpuInfoPath, "processor\t: 0\nvendor_id\t: X\ncpu MHz\t\t: 1799.998\nmodel name\t: Test CPU @ 2.40GHz\n\n"
                                  "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 900.0\n");
  // Only the three averages may be kept; the process counts after them are dropped.
  WriteTestFile(Real.LoadAvgPath, "0.52 0.58 0.59 1/234 5678\n");
  WriteTestFile(Real.MemInfoPath, "MemTotal:       16318904 kB\nMemFree:         1000 kB\n");
  // NAME stands before PRETTY_NAME and must not be taken for it; the quotes are not part of the
  // value.
  WriteTestFile(Real.OSReleasePath, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  WriteTestFile(Real.ProductNamePath, "Test Model\n");
  EXPECT_EQ(Real.ProcessorName(), QStringLiteral("Test CPU @ 2.40GHz"));
  EXPECT_EQ(Real.FrequencyMHz(), 1799);  // no cpufreq: "cpu MHz" truncated
  // The file holds kHz, so 3600000 becomes 3600 MHz, and it takes precedence over the 1799 from
  // cpuinfo.
  WriteTestFile(Real.MaxFreqPath, "3600000\n");
  EXPECT_EQ(Real.FrequencyMHz(), 3600);
  EXPECT_EQ(Real.LoadAverage(), QStringLiteral("0.52 0.58 0.59"));
  EXPECT_EQ(Real.MemoryBytes(), qint64(16318904) * 1024);
  EXPECT_EQ(Real.OSPrettyName(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
  EXPECT_EQ(Real.MachineModel(), QStringLiteral("Test Model"));
}

// On whatever machine runs the tests, every labelled line has a value.
TEST_F(SystemReport, RealProbesGiveAValueInEveryLine) {
  const QString Text = TKTVSystemInfo().GenerateSystemReport();
  const QStringList L = Text.split(QLatin1Char('\n'));
  // Guards the access to L[1] below.
  ASSERT_GE(L.size(), 31);
  EXPECT_EQ(L[1], QStringLiteral("Version: ") + KTV::Process::GetLocalVersion(false) + QStringLiteral(" x64"));
  // The platform suffix once: the version brings it.
  EXPECT_EQ(L[1].count(QStringLiteral(" (Linux64)")), 1) << L[1].toStdString();
  for (const QString& Line : L) {
    if (Line.startsWith(QStringLiteral("Benutzer:"))) continue;  // no config.ini in the test home
    // A value missing at the end of a line leaves the bare label, one missing before its unit
    // leaves two blanks, as in "Geschwindigkeit:  MHz". "unbekannt" passes both checks.
    EXPECT_FALSE(Line.endsWith(QStringLiteral(": "))) << Line.toStdString();
    EXPECT_FALSE(Line.contains(QStringLiteral(":  "))) << Line.toStdString();
  }
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\nLaufzeit: \\d+ Min\\. \\(~\\d+ Std\\.\\)\n")).match(Text).hasMatch()) << Text.toStdString();
  // The first digit must not be 0, because "0 GB" is what a drive that was not found gives.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\nHauptlaufwerk Größe: [1-9]\\d* GB\n")).match(Text).hasMatch());
}

// ---------------------------------------------------------------------------
// RunCommand


TEST_F(SystemReport, RunCommandLastLineWithoutLineFeedIsKept) {
  QStringList Lines;
  // printf receives a backslash and an "n" and makes the line feed itself, so the output ends
  // right after "b".
  RunCommand(QStringLiteral("printf"), {QStringLiteral("a\\nb")}, &Lines);
  EXPECT_EQ(Lines, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(SystemReport, RunCommandLinesStayWholeAcrossBlockBorders) {
  // 3000 bytes of 7-character lines (6 characters and LF): borders at 1000
  // and 2000 fall inside lines.
  QStringList Want;
  // Stops at 429 lines, 3003 bytes with their line feeds. 1000 = 142 * 7 + 6 and 2000 = 285 * 7 +
  // 5, so neither border meets the start of a line.
  for (int I = 0; Want.size() * 7 < 3000; ++I) Want << QStringLiteral("L%1").arg(I, 5, 10, QLatin1Char('0'));
  QStringList Lines;
  RunCommand(QStringLiteral("printf"), {Want.join(QLatin1Char('\n')) + QLatin1Char('\n')}, &Lines);
  EXPECT_EQ(Lines, Want);
  EXPECT_GE(Want.join(QLatin1Char('\n')).size() + 1, 3000);
}

TEST_F(SystemReport, RunCommandAProgramThatDoesNotExistAppendsNothing) {
  // The earlier entry shows that RunCommand leaves the list's contents alone when the program
  // cannot be started.
  QStringList Lines{QStringLiteral("before")};
  RunCommand(QStringLiteral("/nonexistent/varnok-no-such-program"), {}, &Lines);
  EXPECT_EQ(Lines, QStringList{QStringLiteral("before")});
}

TEST_F(SystemReport, RunCommandAnArgumentReachesTheProgramAsOneArgumentWithoutAShell) {
  QTemporaryDir Dir;
  // If the arguments were pasted into a shell line, the quote could end the quoted part and "touch
  // x" would run as a command of its own.
  const QString Evil = QStringLiteral("\"; touch x");
  QStringList Lines;
  // The "sh" after the script becomes $0, the folder $1 and the text $2, so $# is 2. The script
  // changes into the folder first, which is where a stray file x would appear.
  RunCommand(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && printf '%s\\n' \"$#\" \"$2\""), QStringLiteral("sh"), Dir.path(), Evil},
             &Lines);
  EXPECT_EQ(Lines, (QStringList{QStringLiteral("2"), Evil}));
  // Appends to the same list, so its output is the third entry. This call runs in the current
  // folder, hence the second check for x below.
  RunCommand(QStringLiteral("echo"), {Evil}, &Lines);
  EXPECT_EQ(Lines.value(2), Evil);
  EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("x"))));
  EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("x"))));
}

}  // namespace
