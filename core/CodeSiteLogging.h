#pragma once

// Diagnostic logging facade. Code all over the program reports method entry
// and exit, messages, values and errors through the global CodeSite, which
// forwards them to Qt logging categories (below). A file logger sits behind
// the facade but nothing asks it to write.

#include <QLoggingCategory>
#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

class TLogger {
public:
  TLogger() = default;

  bool LogToFile() const { return FLogToFile; }
  void SetLogToFile(bool AValue) { FLogToFile = AValue; }
  QString LogFileName() const { return FLogFileName; }
  void SetLogFileName(const QString& AValue) { FLogFileName = AValue; }

  // Appends AMSG and a line feed to the log file, creating it when missing.
  void DoLog(const QString& AMSG);

  void i(const QString&) {}
  void e(const QString&) {}
  void d(const QString&) {}

private:
  std::mutex FCriticalSection;
  bool FLogToFile = false;
  QString FLogFileName;
};

// Lets an error that repeats through once per interval at most. It keeps at
// most 256 texts and starts afresh when there would be more. Thread-safe.
class TLogThrottle {
public:
  explicit TLogThrottle(qint64 AIntervalMs = 60000) : FIntervalMs(AIntervalMs) {}

  // True when AKey may be written at ANowMs (milliseconds on any steady
  // clock); ALeftOut then holds how many repeats of it were held back since
  // it was last written.
  bool Admit(const QString& AKey, qint64 ANowMs, int& ALeftOut);
  // The same on the process's own steady clock.
  bool Admit(const QString& AKey, int& ALeftOut);

private:
  std::mutex FLock;
  std::unordered_map<QString, std::pair<qint64, int>> FSeen;  // key -> (last written, held back)
  qint64 FIntervalMs;
};

// Which library a line comes from: the folder of the calling source file.
// Categories "varnok.core", "varnok.storage", "varnok.engine",
// "varnok.services", "varnok.platform"; debug and info are off by default and
// warnings on, so a default run stays quiet except for caught errors.
// QT_LOGGING_RULES (for example "varnok.*=true") turns the rest on.
Q_DECLARE_LOGGING_CATEGORY(lcVarnokCore)
Q_DECLARE_LOGGING_CATEGORY(lcVarnokStorage)
Q_DECLARE_LOGGING_CATEGORY(lcVarnokEngine)
Q_DECLARE_LOGGING_CATEGORY(lcVarnokServices)
Q_DECLARE_LOGGING_CATEGORY(lcVarnokPlatform)

// The category of a source file's folder (core for anything else).
const QLoggingCategory& CodeSiteCategoryOf(const char* AFileName);

// The file, line and function of a logging call. As a defaulted argument
// it takes the place of the call (the compiler built-ins behave so in gcc
// and clang alike; std::source_location is not there in every clang that
// builds the fuzz targets).
struct TCodeSiteWhere {
  constexpr TCodeSiteWhere(const char* AFile = __builtin_FILE(), unsigned ALine = __builtin_LINE(),
                           const char* AFunction = __builtin_FUNCTION())
      : FFile(AFile), FLine(ALine), FFunction(AFunction) {}
  constexpr const char* file_name() const { return FFile; }
  constexpr unsigned line() const { return FLine; }
  constexpr const char* function_name() const { return FFunction; }

private:
  const char* FFile;
  unsigned FLine;
  const char* FFunction;
};

// Method entry and exit and values go out at debug level, SendMsg at info,
// SendError and SendException at warning. Every call names the file and line
// of its caller. Nothing is formatted unless its level is on. Callers never
// pass passwords, keys or account names.
class TCodeSite {
public:
  using TWhere = TCodeSiteWhere;

  TCodeSite();

  void EnterMethod(const void* /*ASender*/, const QString& AName, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, QStringLiteral("Enter ") + AName);
  }
  void EnterMethod(const QString& AName, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, QStringLiteral("Enter ") + AName);
  }
  void ExitMethod(const void* /*ASender*/, const QString& AName, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, QStringLiteral("Exit ") + AName);
  }
  void ExitMethod(const QString& AName, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, QStringLiteral("Exit ") + AName);
  }
  void Send(const QString& AMSG, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, AMSG);
  }
  void Send(const QString& AMSG, bool Expression, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, AMSG + QStringLiteral(" = ") + (Expression ? QStringLiteral("True") : QStringLiteral("False")));
  }
  void Send(const QString& AMSG, const QString& Expression, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, AMSG + QStringLiteral(" = ") + Expression);
  }
  void Send(const QString& AMSG, const char* Expression, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, AMSG + QStringLiteral(" = ") + QString::fromUtf8(Expression));
  }
  void Send(const QString& AMSG, int Expression, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, AMSG + QStringLiteral(" = ") + QString::number(Expression));
  }
  void Send(const QString& AMSG, qint64 Expression, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, AMSG + QStringLiteral(" = ") + QString::number(Expression));
  }
  void Send(const QString& AMSG, double Expression, TWhere W = TWhere()) {
    if (DebugOn()) Debug(W, AMSG + QStringLiteral(" = ") + QString::number(Expression, 'g', 15));
  }
  void Send(const QString& AMSG, const void* Expression, TWhere W = TWhere()) {
    if (DebugOn())
      Debug(W, AMSG + QStringLiteral(" = 0x") + QString::number(quintptr(Expression), 16));
  }
  void Send(const QRectF& Expression, TWhere W = TWhere()) {
    if (DebugOn())
      Debug(W, QStringLiteral("Rect(%1, %2, %3, %4)")
                   .arg(Expression.left()).arg(Expression.top()).arg(Expression.width()).arg(Expression.height()));
  }
  void SendMsg(const QString& AMSG, TWhere W = TWhere()) { Info(W, AMSG); }
  void SendError(const QString& AMSG, TWhere W = TWhere()) { Warning(W, AMSG); }
  // Inside a catch block: logs the exception being handled (its type and
  // what() where it has one). Outside a catch block it logs that nothing was
  // caught.
  void SendException(bool AGlobal = false, TWhere W = TWhere());
  // The same with a word on what was being done ("Reading the reply").
  void SendException(const QString& AContext, TWhere W = TWhere());
  // For errors that can repeat on every item or every turn of a stream: the
  // same text from the same place goes out once a minute at most, and the
  // next line written for it says how many were held back.
  void SendErrorThrottled(const QString& AMSG, TWhere W = TWhere());
  void SendExceptionThrottled(const QString& AContext, TWhere W = TWhere());

  bool EnableOutputToFile() const { return FEnableOutputToFile; }
  void SetEnableOutputToFile(bool AValue);
  QString OutputFile() const { return FOutputFile; }
  void SetOutputFile(const QString& AValue);

  TLogger& Logger() { return *FLogger; }

private:
  // True when any category writes debug lines (one atomic read each).
  static bool DebugOn();
  static void Debug(const TWhere& W, const QString& AMSG);
  static void Info(const TWhere& W, const QString& AMSG);
  static void Warning(const TWhere& W, const QString& AMSG);

  bool FEnableOutputToFile = false;
  QString FOutputFile;
  std::unique_ptr<TLogger> FLogger;
};

// Type and message of the exception being handled ("std::bad_alloc:
// std::bad_alloc", "EJSONError: …", "unknown exception"); only valid inside
// a catch block.
QString CodeSiteDescribeCurrentException();

extern TCodeSite CodeSite;

// Path of the debug log: <program base folder>/zozudor/debug.log.
QString CodeSiteDebugLogFile();

// Called once at program start (not from a static initialiser): points the
// logger at the debug log and makes sure its folder exists. Opens no file.
// A folder that cannot be created is not reported.
void CodeSiteStartup();
