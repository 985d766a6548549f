/*
 * Checks that the logging layer prepares its folder at startup yet writes no log file, while a
 * separate TLogger appends lines to a file it is given. The folder tests take their path from
 * CodeSiteDebugLogFile, and that folder exists only once CodeSiteStartup has run. A folder that
 * cannot be made must not stop the startup.
 */
#include "core/CodeSiteLogging.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Inside this namespace the plain name means this fixture, so the tests reach the global logger of
// the same name as ::CodeSite.
class CodeSite : public TTempHomeTest {};

TEST_F(CodeSite, StartupCreatesTheLogFolderButNoFile) {
  const QString LogFile = CodeSiteDebugLogFile();
  EXPECT_TRUE(LogFile.startsWith(HomeDir())) << LogFile.toStdString();
  EXPECT_TRUE(LogFile.startsWith(GetDataBaseDir() + QStringLiteral("/zozudor/")));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(LogFile).absolutePath()));
  CodeSiteStartup();
  EXPECT_TRUE(QFileInfo(QFileInfo(LogFile).absolutePath()).isDir());
  EXPECT_FALSE(QFileInfo::exists(LogFile));
  EXPECT_FALSE(::CodeSite.EnableOutputToFile());
  EXPECT_EQ(::CodeSite.OutputFile(), LogFile);
}

TEST_F(CodeSite, ReportingDoesNothing) {
  CodeSiteStartup();
  ::CodeSite.EnterMethod(nullptr, QStringLiteral("X"));
  ::CodeSite.EnterMethod(QStringLiteral("X"));
  ::CodeSite.Send(QStringLiteral("m"));
  ::CodeSite.Send(QStringLiteral("m"), true);
  ::CodeSite.Send(QStringLiteral("m"), 42);
  ::CodeSite.Send(QStringLiteral("m"), QStringLiteral("v"));
  ::CodeSite.Send(QStringLiteral("m"), static_cast<const void*>(nullptr));
  ::CodeSite.Send(QRectF(0, 0, 1, 1));
  ::CodeSite.SendMsg(QStringLiteral("m"));
  ::CodeSite.SendError(QStringLiteral("e"));
  ::CodeSite.SendException(true);
  ::CodeSite.ExitMethod(nullptr, QStringLiteral("X"));
  EXPECT_FALSE(QFileInfo::exists(CodeSiteDebugLogFile()));
  EXPECT_TRUE(QDir(QFileInfo(CodeSiteDebugLogFile()).absolutePath()).isEmpty());
}

TEST_F(CodeSite, FolderThatCannotBeCreatedIsNotReported) {
  // A file where the folder should be: creation fails silently.
  WriteTestFile(GetDataBaseDir() + QStringLiteral("/zozudor"), "x");
  EXPECT_NO_THROW(CodeSiteStartup());
}

TEST_F(CodeSite, LoggerAppendsLines) {
  TLogger Logger;
  EXPECT_FALSE(Logger.LogToFile());
  Logger.SetLogFileName(HomePath(QStringLiteral("log.txt")));
  Logger.DoLog(QStringLiteral("eins"));
  Logger.DoLog(QStringLiteral("zwei ä"));
  // Each call adds its text in UTF-8 and one line feed, keeping what was there before.
  EXPECT_EQ(ReadTestFile(HomePath(QStringLiteral("log.txt"))), QByteArray("eins\nzwei \xc3\xa4\n"));
}

}  // namespace
