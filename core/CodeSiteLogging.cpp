#include "CodeSiteLogging.h"

#include "KTV.Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TCodeSite CodeSite;

void TLogger::DoLog(const QString& AMSG) {
  std::lock_guard<std::mutex> Guard(FCriticalSection);
  if (FLogFileName.isEmpty()) return;
  QFile F(FLogFileName);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Append)) return;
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

void CodeSiteStartup() {
  const QString Path = CodeSiteDebugLogFile();
  CodeSite.SetOutputFile(Path);
  QDir().mkpath(QFileInfo(Path).absolutePath());
}
