/*
 * Routes log messages to Qt logging categories picked from the folder of the calling source file,
 * and appends that file's name and line to the text. Exceptions are turned into text inside the
 * running handler and then go out as warnings. The throttled variants first ask one process-wide
 * table whether the same message from the same place was let through recently. A separate logger
 * appends lines to a file whose name is set at startup.
 */
#include "core/CodeSiteLogging.h"

#include "core/KTV.Classes.h"
#include "core/KTV.Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include <cxxabi.h>

// Warnings and above are on by default; debug and info stay off until Qt's logging rules enable
// them for a category.
Q_LOGGING_CATEGORY(lcVarnokCore, "varnok.core", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVarnokStorage, "varnok.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVarnokEngine, "varnok.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVarnokServices, "varnok.services", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVarnokPlatform, "varnok.platform", QtWarningMsg)

TCodeSite CodeSite;

namespace {

// True when APath has the folder AFolder ("engine/") at its start or after a "/".
bool InFolder(const char* APath, const char* AFolder) {
  const size_t Len = std::strlen(AFolder);
  if (std::strncmp(APath, AFolder, Len) == 0) return true;
  // Compares only right after a slash, so "src/myengine/a.cpp" does not count as lying in
  // "engine/".
  for (const char* P = std::strchr(APath, '/'); P != nullptr; P = std::strchr(P + 1, '/'))
    if (std::strncmp(P + 1, AFolder, Len) == 0) return true;
  return false;
}

QString Where(const TCodeSiteWhere& W) {
  const char* File = W.file_name();
  const char* Slash = std::strrchr(File, '/');
  return QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(Slash ? Slash + 1 : File)).arg(W.line());
}

QString Demangled(const char* AName) {
  int Status = 0;
  // The demangler allocates its result with malloc, hence the free below; when it fails, the raw
  // name is used.
  char* Plain = abi::__cxa_demangle(AName, nullptr, nullptr, &Status);
  QString Result = QString::fromUtf8(Status == 0 && Plain ? Plain : AName);
  std::free(Plain);
  return Result;
}

}  // namespace

// A path holding several of these folders gets the first one tested here, and a path holding none
// logs as core.
const QLoggingCategory& CodeSiteCategoryOf(const char* AFileName) {
  // Deepest match wins: a test under tests/engine/ logs as the engine.
  if (InFolder(AFileName, "storage/")) return lcVarnokStorage();
  if (InFolder(AFileName, "engine/")) return lcVarnokEngine();
  if (InFolder(AFileName, "services/")) return lcVarnokServices();
  if (InFolder(AFileName, "platform/")) return lcVarnokPlatform();
  return lcVarnokCore();
}

QString CodeSiteDescribeCurrentException() {
  const std::exception_ptr Current = std::current_exception();
  // Rethrowing a null exception_ptr is not allowed, so a call made outside a handler ends here.
  if (!Current) return QStringLiteral("no exception");
  try {
    // Rethrowing lets the catch clauses sort the exception by type; a std::runtime_error with text
    // "x" gives "std::runtime_error: x".
    std::rethrow_exception(Current);
  } catch (const Exception& E) {
    return Demangled(typeid(E).name()) + QStringLiteral(": ") + E.Message();
  } catch (const std::exception& E) {
    return Demangled(typeid(E).name()) + QStringLiteral(": ") + QString::fromUtf8(E.what());
  } catch (...) {
    // Reached for thrown values of other types: throw 5 is reported as "int (no message)".
    const std::type_info* Type = abi::__cxa_current_exception_type();
    return Type ? Demangled(Type->name()) + QStringLiteral(" (no message)") : QStringLiteral("unknown exception");
  }
}

// True as soon as one category has debug on; Debug still checks the category of its own caller.
bool TCodeSite::DebugOn() {
  return lcVarnokCore().isDebugEnabled() || lcVarnokStorage().isDebugEnabled() ||
         lcVarnokEngine().isDebugEnabled() || lcVarnokServices().isDebugEnabled() ||
         lcVarnokPlatform().isDebugEnabled();
}

void TCodeSite::Debug(const TWhere& W, const QString& AMSG) {
  const QLoggingCategory& Category = CodeSiteCategoryOf(W.file_name());
  // QMessageLogger does not filter by category itself, so the check stands before it. Building it
  // by hand passes on the caller's location instead of this line's.
  if (Category.isDebugEnabled()) QMessageLogger(W.file_name(), int(W.line()), W.function_name(), Category.categoryName()).debug().noquote() << AMSG + Where(W);
}

void TCodeSite::Info(const TWhere& W, const QString& AMSG) {
  const QLoggingCategory& Category = CodeSiteCategoryOf(W.file_name());
  if (Category.isInfoEnabled()) QMessageLogger(W.file_name(), int(W.line()), W.function_name(), Category.categoryName()).info().noquote() << AMSG + Where(W);
}

void TCodeSite::Warning(const TWhere& W, const QString& AMSG) {
  const QLoggingCategory& Category = CodeSiteCategoryOf(W.file_name());
  if (Category.isWarningEnabled()) QMessageLogger(W.file_name(), int(W.line()), W.function_name(), Category.categoryName()).warning().noquote() << AMSG + Where(W);
}

// Call it from within a catch block; elsewhere the text ends in "no exception".
void TCodeSite::SendException(bool AGlobal, TWhere W) {
  Warning(W, (AGlobal ? QStringLiteral("Unhandled exception: ") : QStringLiteral("Caught exception: ")) +
                 CodeSiteDescribeCurrentException());
}

void TCodeSite::SendException(const QString& AContext, TWhere W) {
  Warning(W, AContext + QStringLiteral(": ") + CodeSiteDescribeCurrentException());
}

void TCodeSite::SendErrorThrottled(const QString& AMSG, TWhere W) {
  // Leaves before the throttle is asked, so messages of a switched-off category take no place in
  // its table.
  if (!CodeSiteCategoryOf(W.file_name()).isWarningEnabled()) return;
  static TLogThrottle Throttle;
  int LeftOut = 0;
  // The text is part of the key: a message with a changing number in it counts as new each time
  // and is not held back.
  const QString Key =
      QString::fromUtf8(W.file_name()) + QLatin1Char(':') + QString::number(W.line()) + QLatin1Char('\n') + AMSG;
  if (!Throttle.Admit(Key, LeftOut)) return;
  Warning(W, LeftOut > 0 ? AMSG + QStringLiteral(" (%1 repeats not written)").arg(LeftOut) : AMSG);
}

void TCodeSite::SendExceptionThrottled(const QString& AContext, TWhere W) {
  // Checked here as well to save the rethrow and demangling when nothing would be written.
  if (!CodeSiteCategoryOf(W.file_name()).isWarningEnabled()) return;
  SendErrorThrottled(AContext + QStringLiteral(": ") + CodeSiteDescribeCurrentException(), W);
}

// The interval runs from the last admitted message, not the last repeat, so a steady stream still
// gets through once per interval. With an interval of 1000, calls at 0, 300, 900 and 1200 ms are
// admitted, refused, refused, and admitted with ALeftOut 2.
bool TLogThrottle::Admit(const QString& AKey, qint64 ANowMs, int& ALeftOut) {
  ALeftOut = 0;
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FSeen.find(AKey);
  if (It != FSeen.end()) {
    if (ANowMs - It->second.first < FIntervalMs) {
      ++It->second.second;
      return false;
    }
    ALeftOut = It->second.second;
    It->second = {ANowMs, 0};
    return true;
  }
  // Bounds the table at 256 keys. Clearing it also drops the counts of repeats, and known messages
  // are admitted again as new.
  if (FSeen.size() >= 256) FSeen.clear();
  FSeen.emplace(AKey, std::make_pair(ANowMs, 0));
  return true;
}

bool TLogThrottle::Admit(const QString& AKey, int& ALeftOut) {
  // Started once, on the first call, and shared by every throttle, so times are comparable between
  // calls.
  static const QElapsedTimer Clock = [] {
    QElapsedTimer T;
    T.start();
    return T;
  }();
  return Admit(AKey, Clock.elapsed(), ALeftOut);
}

void TLogger::DoLog(const QString& AMSG) {
  // Covers the file name as well as the write, so lines from several threads do not mix. The file
  // is opened anew for each message, and the message is dropped when that fails.
  std::lock_guard<std::mutex> Guard(FCriticalSection);
  if (FLogFileName.isEmpty()) return;
  QFile F(FLogFileName);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  // Append mode starts at the end of the file, so position 0 means it is still empty; this runs
  // before any text goes in.
  if (F.pos() == 0) MakeFilePrivate(F);  // new: the user's alone
  F.write(AMSG.toUtf8());
  F.write("\n");
}

TCodeSite::TCodeSite() : FLogger(std::make_unique<TLogger>()) {}

void TCodeSite::SetEnableOutputToFile(bool AValue) {
  FEnableOutputToFile = AValue;
  FLogger->SetLogToFile(AValue);
}

void TCodeSite::SetOutputFile(const QString& AValue) {
  FOutputFile = AValue;
  FLogger->SetLogFileName(AValue);
}

QString CodeSiteDebugLogFile() {
  return GetDataBaseDir() + QStringLiteral("/zozudor/debug.log");
}

// Sets the file's name and prepares its folder but does not touch the output switch; DoLog creates
// the file on its first write.
void CodeSiteStartup() {
  const QString Path = CodeSiteDebugLogFile();
  CodeSite.SetOutputFile(Path);
  MakePrivatePath(QFileInfo(Path).absolutePath());
  MakeFilePrivate(Path);  // a log from before logs were made private
}
