/*
 * Gathers facts about the machine and the program and writes them as a German text report. The
 * probes read small system files, system calls, the window context and the platform services, and
 * mark a missing value by an empty string, nullopt or a value that is not positive. The report
 * asks them one after another and turns such a result, or an exception, into a fallback for that
 * line alone. It reaches the probes only through the interface, so another set can be passed in.
 */
#include "app/KTV.OSX.Utils.System.h"

#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStringList>

#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <functional>

namespace {

const QString Unknown = QStringLiteral("unbekannt");

// The whole text of a small file of /proc or /sys ("" when unreadable);
// their sizes are 0 or 4096, so it is read until its end.
QString ReadSmallFile(const QString& APath) {
  QFile F(APath);
  if (!F.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(F.readAll());
}

// The value of the first "key : value" line of a /proc file for AKey.
QString FirstField(const QString& AText, const QString& AKey) {
  for (const QString& Line : AText.split(QLatin1Char('\n'))) {
    const qsizetype Colon = Line.indexOf(QLatin1Char(':'));
    if (Colon < 0) continue;
    // The whole trimmed key must match, so "model" does not find "model name". Only the first
    // colon separates, so the value may contain colons itself.
    if (Line.left(Colon).trimmed() == AKey) return Line.mid(Colon + 1).trimmed();
  }
  return {};
}

// The value of a probe; "unbekannt" when it throws or is empty.
QString Guarded(const std::function<QString()>& AProbe) {
  // Probes signal "not found" by an empty string, so the lambdas of the report map their own
  // failure values to an empty string before they return. The catch-all keeps an exception inside
  // the one line it belongs to.
  try {
    const QString Value = AProbe();
    return Value.isEmpty() ? Unknown : Value;
  } catch (...) {
    return Unknown;
  }
}

// The value passes through a double, which is exact for whole numbers up to 2^53, far above the
// MHz and GB figures formatted here.
QString Whole(qint64 AValue) { return FormatWholeNumber(double(AValue), DefaultFormatSettings()); }

}  // namespace

// ---------------------------------------------------------------------------
// TLinuxSystemProbes

QString TLinuxSystemProbes::Version() { return KTV::Process::GetLocalVersion(false); }

QString TLinuxSystemProbes::UserName() {
  // Directory and file name are joined without a separator, so GetKTVDir() has to end with one;
  // the database path below relies on the same.
  const QString Path = KTV::Files::GetKTVDir() + QStringLiteral("config.ini");
  if (!QFileInfo::exists(Path)) return {};
  return TKTVIniFile(Path).ReadString(QStringLiteral("userdata"), QStringLiteral("username"), QString());
}

qint64 TLinuxSystemProbes::DatabaseBytes() {
  const QFileInfo Info(KTV::Files::GetKTVDir() + QStringLiteral("varnok.pdb"));
  return Info.exists() ? Info.size() : 0;
}

QString TLinuxSystemProbes::ProcessorName() { return FirstField(ReadSmallFile(CpuInfoPath), QStringLiteral("model name")); }

// Prefers the maximum frequency, which the kernel gives in kHz: 3600000 becomes 3600. Where that
// file is missing or not a positive number, the first "cpu MHz" field of the processor list is
// used with its fraction cut off, so 2593.906 becomes 2593. An unreadable file yields an empty
// text, which fails the conversion and leads on to the next source.
std::optional<qint64> TLinuxSystemProbes::FrequencyMHz() {
  bool Ok = false;
  const qint64 KHz = ReadSmallFile(MaxFreqPath).trimmed().toLongLong(&Ok);
  if (Ok && KHz > 0) return KHz / 1000;
  const double MHz = FirstField(ReadSmallFile(CpuInfoPath), QStringLiteral("cpu MHz")).toDouble(&Ok);
  if (Ok && MHz > 0) return qint64(std::trunc(MHz));
  return std::nullopt;
}

// sysconf returns -1 on failure; the report accepts only counts above 0.
int TLinuxSystemProbes::ProcessorCount() { return int(sysconf(_SC_NPROCESSORS_ONLN)); }

QString TLinuxSystemProbes::LoadAverage() {
  const QStringList Fields = ReadSmallFile(LoadAvgPath).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (Fields.size() < 3) return {};
  // The line goes on after the averages, as in "0.52 0.58 0.59 1/467 12345"; only the first three
  // fields are kept.
  return Fields.mid(0, 3).join(QLatin1Char(' '));
}

std::optional<qint64> TLinuxSystemProbes::MemoryBytes() {
  // "MemTotal:       16318904 kB"
  const QString Value = FirstField(ReadSmallFile(MemInfoPath), QStringLiteral("MemTotal")).section(QLatin1Char(' '), 0, 0);
  bool Ok = false;
  const qint64 KiB = Value.toLongLong(&Ok);
  if (!Ok || KiB <= 0) return std::nullopt;
  // The kernel's "kB" here means 1024 bytes: 16318904 gives 16710557696.
  return KiB * 1024;
}

std::optional<ISystemProbes::TDrive> TLinuxSystemProbes::MainDrive() {
  struct statvfs S {};
  if (statvfs("/", &S) != 0) return std::nullopt;
  constexpr quint64 GiB = 1073741824ULL;
  // Block counts are in units of f_frsize; f_bsize stands in when that is 0. With 4096-byte units,
  // 26214400 blocks make exactly 100 GiB, and any remainder is dropped. The free figure uses
  // f_bavail, the blocks open to unprivileged users, so it can be lower than all the free blocks.
  const quint64 Unit = S.f_frsize ? quint64(S.f_frsize) : quint64(S.f_bsize);
  return TDrive{qint64(quint64(S.f_blocks) * Unit / GiB), qint64(quint64(S.f_bavail) * Unit / GiB)};
}

QString TLinuxSystemProbes::OSPrettyName() {
  for (const QString& Line : ReadSmallFile(OSReleasePath).split(QLatin1Char('\n'))) {
    if (!Line.startsWith(QStringLiteral("PRETTY_NAME="))) continue;
    // 12 is the length of "PRETTY_NAME=".
    QString Value = Line.mid(12).trimmed();
    // Quotes go only as a matching pair, single or double. The size test keeps a lone quote
    // character from counting as both its own start and end.
    if (Value.size() >= 2 && (Value.front() == QLatin1Char('"') || Value.front() == QLatin1Char('\'')) &&
        Value.back() == Value.front())
      Value = Value.mid(1, Value.size() - 2);
    return Value;
  }
  return {};
}

QString TLinuxSystemProbes::MachineModel() { return ReadSmallFile(ProductNamePath).trimmed(); }

// CLOCK_BOOTTIME also runs while the machine is suspended, unlike CLOCK_MONOTONIC. Whole seconds
// and the nanosecond rest are added up: 5 s and 250000000 ns give 5250 ms.
std::optional<qint64> TLinuxSystemProbes::UptimeMs() {
  timespec T{};
  if (clock_gettime(CLOCK_BOOTTIME, &T) != 0) return std::nullopt;
  return qint64(T.tv_sec) * 1000 + qint64(T.tv_nsec) / 1000000;
}

QString TLinuxSystemProbes::Language() {
  const QStringList Languages = QLocale::system().uiLanguages();
  return Languages.isEmpty() ? QString() : Languages.first();
}

QDateTime TLinuxSystemProbes::Now() { return QDateTime::currentDateTime(); }

// Without a window context the answer is false, which the report shows as IPv4.
bool TLinuxSystemProbes::IPv6Mode() { return WindowContext() && WindowContext()->CurrentProperties().EnableIPv6; }

bool TLinuxSystemProbes::HasIPv6() { return WindowContext() && WindowContext()->HasIPv6(); }

QSize TLinuxSystemProbes::ScreenSize() {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  return Screen ? Screen->size() : QSize();
}

bool TLinuxSystemProbes::CanUseDarkMode() {
  const auto Appearance = TPlatformServices::Appearance();
  return Appearance && Appearance->CanUseDarkMode();
}

bool TLinuxSystemProbes::IsDarkMode() {
  const auto Appearance = TPlatformServices::Appearance();
  // Dark mode counts only where the platform supports it, so this is never true while
  // CanUseDarkMode() is false.
  return Appearance && Appearance->CanUseDarkMode() && Appearance->IsDarkMode();
}

// ---------------------------------------------------------------------------
// TKTVSystemInfo

TKTVSystemInfo::TKTVSystemInfo(std::shared_ptr<ISystemProbes> AProbes)
    : FProbes(AProbes ? std::move(AProbes) : std::make_shared<TLinuxSystemProbes>()) {}

bool TKTVSystemInfo::CanUseDarkMode() { return FProbes->CanUseDarkMode(); }

bool TKTVSystemInfo::IsDarkMode() { return FProbes->IsDarkMode(); }

QString TKTVSystemInfo::UptimeLine(qint64 AMilliseconds) {
  // Rounding to even holds under the default floating-point mode: 5430000 ms are 90.5 minutes and
  // become 90. The hours come from the rounded minutes by integer division, so 90 minutes show as
  // 1 hour.
  const qint64 Minutes = qint64(std::nearbyint(double(AMilliseconds) / 60000.0));
  return QStringLiteral("Laufzeit: %1 Min. (~%2 Std.)").arg(Minutes).arg(Minutes / 60);
}

// Builds the lines in a fixed order; an empty entry in L becomes a blank line between two blocks.
// The lambdas run inside Guarded before the next line is added, so capturing by reference is fine.
QString TKTVSystemInfo::GenerateSystemReport() {
  ISystemProbes& P = *FProbes;
  QStringList L;
  L << QStringLiteral("Varnok Zuro");
  L << QStringLiteral("Version: ") + Guarded([&] { return P.Version(); }) + QStringLiteral(" x64");
  QString User;
  // Not passed through Guarded, because an empty name is a valid result here: without a config
  // file the line stays blank after its label, and only an exception gives "unbekannt".
  try {
    User = P.UserName();
  } catch (...) {
    User = Unknown;
  }
  L << QStringLiteral("Benutzer: ") + User;
  // A missing database counts as 0 bytes and shows as "0 KB", since "0" is not an empty string.
  // The division drops the rest: 2047 bytes show as 1 KB.
  L << QStringLiteral("DB Größe: ") + Guarded([&] { return QString::number(P.DatabaseBytes() / 1024); }) +
           QStringLiteral(" KB");
  L << QStringLiteral("CPU");
  L << Guarded([&] { return P.ProcessorName().trimmed(); });
  L << QStringLiteral("Geschwindigkeit: ") + Guarded([&] {
         const auto MHz = P.FrequencyMHz();
         return MHz && *MHz > 0 ? Whole(*MHz) : QString();
       }) + QStringLiteral(" MHz");
  L << QStringLiteral("Prozessoren: ") + Guarded([&] {
         const int N = P.ProcessorCount();
         return N > 0 ? QString::number(N) : QString();
       });
  // The load line ends with a line feed of its own: an empty line follows.
  L << QStringLiteral("Auslastung: ") + Guarded([&] { return P.LoadAverage().trimmed(); }) + QLatin1Char('\n');
  L << QStringLiteral("RAM");
  L << QStringLiteral("Insgesamt: ") + Guarded([&] {
         const auto Bytes = P.MemoryBytes();
         // Whole GiB, rounded down: 16710557696 bytes show as 15, although they are about 15.56
         // GiB.
         return Bytes && *Bytes > 0 ? Whole(*Bytes / 1073741824) : QString();
       }) + QStringLiteral(" GB");
  L << QString();
  L << QStringLiteral("HDD");
  L << QStringLiteral("Hauptlaufwerk: /");
  // Stays empty when the probe throws or finds nothing; both drive lines then show 0 instead of
  // "unbekannt".
  std::optional<ISystemProbes::TDrive> Drive;
  try {
    Drive = P.MainDrive();
  } catch (...) {
  }
  L << QStringLiteral("Hauptlaufwerk Größe: ") + (Drive ? QString::number(Drive->SizeGiB) : QStringLiteral("0")) +
           QStringLiteral(" GB");
  L << QStringLiteral("Hauptlaufwerk Frei: ") + (Drive ? QString::number(Drive->FreeGiB) : QStringLiteral("0")) +
           QStringLiteral(" GB");
  L << QString();
  L << QStringLiteral("Linux (") + Guarded([&] { return P.OSPrettyName(); }) + QLatin1Char(')');
  L << QStringLiteral("Typ: ") + Guarded([&] { return P.MachineModel(); });
  try {
    const auto Ms = P.UptimeMs();
    // A missing uptime replaces the whole text after the label, because UptimeLine needs a number
    // to work with.
    L << (Ms ? UptimeLine(*Ms) : QStringLiteral("Laufzeit: ") + Unknown);
  } catch (...) {
    L << QStringLiteral("Laufzeit: ") + Unknown;
  }
  L << QStringLiteral("Sprache: ") + Guarded([&] { return P.Language(); });
  L << QStringLiteral("Datum: ") + Guarded([&] {
         const QDateTime Now = P.Now();
         if (!Now.isValid()) return QString();
         const TDateTime Value = QDateTimeToDateTime(Now);
         return DateToStr(Value, DefaultFormatSettings()) + QLatin1Char(' ') + TimeToStr(Value, DefaultFormatSettings());
       });
  L << QString();
  L << QStringLiteral("Netzwerk");
  // Remains false if the probe throws, so the mode reads IPv4 and the availability line, added
  // only in IPv6 mode, is left out.
  bool IPv6 = false;
  try {
    IPv6 = P.IPv6Mode();
  } catch (...) {
  }
  L << QStringLiteral("IP-Modus: ") + (IPv6 ? QStringLiteral("IPv6") : QStringLiteral("IPv4"));
  if (IPv6)
    L << QStringLiteral("IPv6 Verfügbar: ") + Guarded([&] { return P.HasIPv6() ? QStringLiteral("Ja") : QStringLiteral("Nein"); });
  L << QString();
  L << QStringLiteral("Bildschirm");
  L << QStringLiteral("Auflösung: ") + Guarded([&] {
         const QSize S = P.ScreenSize();
         // A size counts as empty when either side is 0 or less, so a missing screen gives
         // "unbekannt" and not a pair of meaningless numbers.
         return S.isEmpty() ? QString() : QStringLiteral("%1x%2").arg(S.width()).arg(S.height());
       });
  bool CanDark = false;
  try {
    CanDark = P.CanUseDarkMode();
  } catch (...) {
  }
  // The theme line appears only where dark mode is possible; elsewhere, or when the probe throws,
  // it is omitted.
  if (CanDark)
    L << QStringLiteral("Theme: ") + Guarded([&] { return P.IsDarkMode() ? QStringLiteral("Dark") : QStringLiteral("Light"); });
  L << QString();
  // join puts line feeds only between entries, so one is added for the last. As the last entry is
  // empty, the report ends with a blank line.
  return L.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
