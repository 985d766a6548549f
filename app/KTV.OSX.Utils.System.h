#pragma once

// TKTVSystemInfo: the plain-text report of the machine the program runs on
// (program, user, database, processor, memory, main drive, system, uptime,
// language, date, network mode, screen, appearance) that the dealer sends
// to support, and the two appearance answers of the data module.
//
// Every value comes from an ISystemProbes member on its own: a member that
// throws or finds nothing puts "unbekannt" into its line and the report goes
// on, so that one unreadable source never costs the whole report.
// TLinuxSystemProbes reads files below /proc, /sys and /etc and calls
// statvfs, sysconf and clock_gettime; it never starts a shell or another
// program.
//
// Main thread (the real probes read the data module and the screen).

#include <QDateTime>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class ISystemProbes {
public:
  virtual ~ISystemProbes() = default;
  // The program's version with its platform suffix ("0.1.0 (Linux64)").
  virtual QString Version() = 0;
  // "username" of [userdata] in config.ini; "" without the file.
  virtual QString UserName() = 0;
  // Bytes of the main database; 0 when it is missing.
  virtual qint64 DatabaseBytes() = 0;
  // Empty, nullopt or a value <= 0: not found.
  virtual QString ProcessorName() = 0;
  virtual std::optional<qint64> FrequencyMHz() = 0;
  virtual int ProcessorCount() = 0;
  // The three load averages separated by blanks ("0.52 0.58 0.59").
  virtual QString LoadAverage() = 0;
  virtual std::optional<qint64> MemoryBytes() = 0;
  // Size and free space of "/" in whole GiB; nullopt when statvfs fails.
  struct TDrive {
    qint64 SizeGiB = 0;
    qint64 FreeGiB = 0;
  };
  virtual std::optional<TDrive> MainDrive() = 0;
  virtual QString OSPrettyName() = 0;
  virtual QString MachineModel() = 0;
  // Milliseconds since the machine started (sleep included).
  virtual std::optional<qint64> UptimeMs() = 0;
  virtual QString Language() = 0;
  virtual QDateTime Now() = 0;
  // The setting "enableipv6" and the data module's IPv6 test.
  virtual bool IPv6Mode() = 0;
  virtual bool HasIPv6() = 0;
  // Logical size of the primary screen; empty when there is none.
  virtual QSize ScreenSize() = 0;
  virtual bool CanUseDarkMode() = 0;
  virtual bool IsDarkMode() = 0;
};

// The probes of this machine. Paths are members so that tests can point a
// source at a file of their own.
class TLinuxSystemProbes : public ISystemProbes {
public:
  QString Version() override;
  QString UserName() override;
  qint64 DatabaseBytes() override;
  QString ProcessorName() override;
  std::optional<qint64> FrequencyMHz() override;
  int ProcessorCount() override;
  QString LoadAverage() override;
  std::optional<qint64> MemoryBytes() override;
  std::optional<TDrive> MainDrive() override;
  QString OSPrettyName() override;
  QString MachineModel() override;
  std::optional<qint64> UptimeMs() override;
  QString Language() override;
  QDateTime Now() override;
  bool IPv6Mode() override;
  bool HasIPv6() override;
  QSize ScreenSize() override;
  // From the appearance slot of TPlatformServices: false without one.
  bool CanUseDarkMode() override;
  bool IsDarkMode() override;

  QString CpuInfoPath = QStringLiteral("/proc/cpuinfo");
  QString MaxFreqPath = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  QString LoadAvgPath = QStringLiteral("/proc/loadavg");
  QString MemInfoPath = QStringLiteral("/proc/meminfo");
  QString OSReleasePath = QStringLiteral("/etc/os-release");
  QString ProductNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
};

class TKTVSystemInfo {
public:
  // Null: the probes of this machine.
  explicit TKTVSystemInfo(std::shared_ptr<ISystemProbes> AProbes = nullptr);

  // The report's lines, each ending with a line feed.
  QString GenerateSystemReport();
  bool CanUseDarkMode();
  bool IsDarkMode();

  // "Laufzeit: " … for AMilliseconds of uptime: minutes rounded half to
  // even, hours of those minutes truncated.
  static QString UptimeLine(qint64 AMilliseconds);

private:
  std::shared_ptr<ISystemProbes> FProbes;
};
