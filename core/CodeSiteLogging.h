#pragma once

// Diagnostic logging facade. Code all over the program reports method entry
// and exit, messages, values and errors through the global CodeSite; every
// reporting call does nothing (inline, free at run time). A file logger sits
// behind the facade but nothing asks it to write.

#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>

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

class TCodeSite {
public:
  TCodeSite();

  // Reporting: all of these do nothing.
  void EnterMethod(const void* /*ASender*/, const QString& /*AName*/) {}
  void EnterMethod(const QString& /*AName*/) {}
  void ExitMethod(const void* /*ASender*/, const QString& /*AName*/) {}
  void ExitMethod(const QString& /*AName*/) {}
  void Send(const QString& /*AMSG*/) {}
  void Send(const QString& /*AMSG*/, bool /*Expression*/) {}
  void Send(const QString& /*AMSG*/, const QString& /*Expression*/) {}
  void Send(const QString& /*AMSG*/, const char* /*Expression*/) {}
  void Send(const QString& /*AMSG*/, int /*Expression*/) {}
  void Send(const QString& /*AMSG*/, qint64 /*Expression*/) {}
  void Send(const QString& /*AMSG*/, double /*Expression*/) {}
  void Send(const QString& /*AMSG*/, const void* /*Expression*/) {}
  void Send(const QRectF& /*Expression*/) {}
  void SendMsg(const QString& /*AMSG*/) {}
  void SendError(const QString& /*AMSG*/) {}
  void SendException(bool /*AGlobal*/ = false) {}

  bool EnableOutputToFile() const { return FEnableOutputToFile; }
  void SetEnableOutputToFile(bool AValue);
  QString OutputFile() const { return FOutputFile; }
  void SetOutputFile(const QString& AValue);

  TLogger& Logger() { return *FLogger; }

private:
  bool FEnableOutputToFile = false;
  QString FOutputFile;
  std::unique_ptr<TLogger> FLogger;
};

extern TCodeSite CodeSite;

// Path of the debug log: <program base folder>/zozudor/debug.log.
QString CodeSiteDebugLogFile();

// Called once at program start (not from a static initialiser): points the
// logger at the debug log and makes sure its folder exists. Opens no file.
// A folder that cannot be created is not reported.
void CodeSiteStartup();
