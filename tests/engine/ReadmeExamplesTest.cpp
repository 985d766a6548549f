// The commands of the README's "Watching the stream locally" section, run as
// they are written there: the stand-in data server with the example folder,
// its request example (through the program's own HTTP client instead of
// curl) and the stream probe. Only the port (the one the server printed) and
// the "build/" prefix (this build's folder) are replaced.

#include "core/KTV.Net.HTTP.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

#ifndef VARNOK_FAKE_DATASERVER_EXE
#error "the stand-in server program is needed"
#endif

namespace {

// The checkout: the examples live in <source>/tools/fake-dataserver/examples.
QString SourceDir() {
  QDir Dir(QStringLiteral(VARNOK_FAKE_DATASERVER_EXAMPLES));
  for (int I = 0; I < 3; ++I) Dir.cdUp();
  return Dir.absolutePath();
}

// The build folder: the server is <build>/tools/fake-dataserver/fake-dataserver.
QString BuildDir() {
  QDir Dir = QFileInfo(QStringLiteral(VARNOK_FAKE_DATASERVER_EXE)).dir();
  Dir.cdUp();
  Dir.cdUp();
  return Dir.absolutePath();
}

// The text of one "## " section of README.md, without its heading.
QString ReadmeSection(const QString& AHeading) {
  QFile File(SourceDir() + QStringLiteral("/README.md"));
  if (!File.open(QIODevice::ReadOnly)) return QString();
  const QString Text = QString::fromUtf8(File.readAll());
  const QString Heading = QStringLiteral("## ") + AHeading + u'\n';
  const qsizetype Start = Text.indexOf(Heading);
  if (Start < 0) return QString();
  const qsizetype Body = Start + Heading.size();
  const qsizetype End = Text.indexOf(QStringLiteral("\n## "), Body);
  return Text.mid(Body, End < 0 ? -1 : End - Body);
}

// The lines of the section's fenced code blocks.
QStringList CodeLines(const QString& ASection) {
  QStringList Lines;
  bool Inside = false;
  for (const QString& Line : ASection.split(u'\n')) {
    if (Line.startsWith(QStringLiteral("```"))) {
      Inside = !Inside;
      continue;
    }
    if (Inside && !Line.trimmed().isEmpty()) Lines << Line.trimmed();
  }
  return Lines;
}

// A shell command line split into words: blanks separate, single quotes
// keep a word together; a final "&" (run in the background) is dropped.
QStringList Words(const QString& ALine) {
  QStringList Result;
  QString Word;
  bool Quoted = false, Have = false;
  for (const QChar C : ALine) {
    if (C == u'\'') {
      Quoted = !Quoted;
      Have = true;
    } else if (C == u' ' && !Quoted) {
      if (Have) Result << Word;
      Word.clear();
      Have = false;
    } else {
      Word += C;
      Have = true;
    }
  }
  if (Have) Result << Word;
  if (!Result.isEmpty() && Result.last() == u"&") Result.removeLast();
  return Result;
}

// A program the README names under "build/", in this build.
QString Program(const QString& AWord) {
  EXPECT_TRUE(AWord.startsWith(QStringLiteral("build/"))) << AWord.toStdString();
  return BuildDir() + AWord.mid(5);
}

// The line of ALines that starts with APrefix.
QString LineStartingWith(const QStringList& ALines, const QString& APrefix) {
  for (const QString& L : ALines)
    if (L.startsWith(APrefix)) return L;
  return QString();
}

class ReadmeExamples : public TTempHomeTest {
protected:
  void TearDown() override {
    if (FServer.state() != QProcess::NotRunning) {
      FServer.terminate();
      FServer.waitForFinished(5000);
    }
    TTempHomeTest::TearDown();
  }

  QProcess FServer;
};

TEST_F(ReadmeExamples, StreamCommandsDoWhatTheSectionSays) {
  const QString Section = ReadmeSection(QStringLiteral("Watching the stream locally"));
  ASSERT_FALSE(Section.isEmpty()) << "README.md has no such section";
  const QStringList Code = CodeLines(Section);
  const QStringList ServerCommand = Words(LineStartingWith(Code, QStringLiteral("build/tools/fake-dataserver/")));
  const QStringList CurlCommand = Words(LineStartingWith(Code, QStringLiteral("curl ")));
  const QStringList ProbeCommand = Words(LineStartingWith(Code, QStringLiteral("build/tools/stream-probe/")));
  ASSERT_FALSE(ServerCommand.isEmpty()) << Code.join(u'\n').toStdString();
  ASSERT_FALSE(CurlCommand.isEmpty()) << Code.join(u'\n').toStdString();
  ASSERT_FALSE(ProbeCommand.isEmpty()) << Code.join(u'\n').toStdString();

  // The server, on a port the system picks ("--port 0", as the section says).
  QStringList ServerArgs = ServerCommand.mid(1);
  const qsizetype PortAt = ServerArgs.indexOf(QStringLiteral("--port"));
  ASSERT_GE(PortAt, 0);
  ASSERT_LT(PortAt + 1, ServerArgs.size());
  const QString ReadmeHost = QStringLiteral("127.0.0.1:") + ServerArgs[PortAt + 1];
  ServerArgs[PortAt + 1] = QStringLiteral("0");
  FServer.setWorkingDirectory(SourceDir());
  FServer.start(Program(ServerCommand[0]), ServerArgs);
  ASSERT_TRUE(FServer.waitForStarted(5000));
  QElapsedTimer Timer;
  Timer.start();
  while (!FServer.canReadLine() && Timer.elapsed() < 10000) FServer.waitForReadyRead(100);
  const QString First = QString::fromUtf8(FServer.readLine()).trimmed();
  ASSERT_TRUE(First.startsWith(QStringLiteral("LISTENING "))) << First.toStdString();
  const QString Host = QStringLiteral("127.0.0.1:") + First.mid(10);
  auto WithPort = [&](QString AWord) { return AWord.replace(ReadmeHost, Host); };

  // The request example: the car reply of the example folder.
  QString URL;
  for (const QString& W : CurlCommand)
    if (W.startsWith(QStringLiteral("http"))) URL = W;
  ASSERT_TRUE(URL.contains(ReadmeHost)) << URL.toStdString();
  TKTVHTTP Client;
  ASSERT_TRUE(Client.HTTPMethod(QStringLiteral("GET"), WithPort(URL), true)) << Client.LastErrorText().toStdString();
  EXPECT_EQ(Client.ResultCode(), 200);
  const QByteArray Body = Client.ResponseBytes();
  const nlohmann::json Reply = nlohmann::json::parse(Body.constData(), Body.constData() + Body.size(), nullptr, false);
  ASSERT_TRUE(Reply.is_object()) << Body.left(200).toStdString();
  EXPECT_EQ(Reply.at("items").size(), 120u);

  // The probe, as written (its ten seconds), in the checkout.
  QStringList ProbeArgs;
  bool HasHost = false;
  for (const QString& W : ProbeCommand.mid(1)) {
    HasHost = HasHost || W.contains(ReadmeHost);
    ProbeArgs << WithPort(W);
  }
  ASSERT_TRUE(HasHost) << ProbeCommand.join(u' ').toStdString();
  QProcess Probe;
  Probe.setWorkingDirectory(SourceDir());
  Probe.start(Program(ProbeCommand[0]), ProbeArgs);
  ASSERT_TRUE(Probe.waitForStarted(5000));
  const bool Finished = Probe.waitForFinished(60000);
  if (!Finished) {
    Probe.kill();
    Probe.waitForFinished(2000);
  }
  ASSERT_TRUE(Finished);
  const QString Err = QString::fromUtf8(Probe.readAllStandardError());
  EXPECT_EQ(Probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Probe.exitCode(), 0) << Err.toStdString();
  const QStringList Lines = QString::fromUtf8(Probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  const std::string Output = Lines.join(u'|').toStdString();

  // What the section promises: its quoted output lines, among them the three
  // cars, the three trailers and the end of the truck thread.
  QStringList Promised;
  const QRegularExpression Quoted(QStringLiteral("`((?:COUNT|BATCH|ENDED|STOPPED)[^`]*)`"));
  for (auto It = Quoted.globalMatch(Section); It.hasNext();) {
    const QString Line = It.next().captured(1);
    if (!Line.contains(u'<')) Promised << Line;  // not a placeholder form
  }
  for (const char* Must : {"COUNT sePKW 120 3", "BATCH sePKW 3", "BATCH seTumbril 3", "ENDED seTruckBig te403Limit",
                           "STOPPED"})
    EXPECT_TRUE(Promised.contains(QString::fromLatin1(Must))) << Must << " is not promised any more";
  for (const QString& P : Promised) EXPECT_EQ(Lines.count(P), 1) << P.toStdString() << " in " << Output;
  ASSERT_FALSE(Lines.isEmpty());
  EXPECT_EQ(Lines.last(), QStringLiteral("STOPPED")) << Output;

  // The truck thread asked five times before it ended.
  QString Log;
  do {
    Log += QString::fromUtf8(FServer.readAllStandardOutput());
  } while (FServer.waitForReadyRead(300));
  EXPECT_EQ(Log.count(QStringLiteral("&dt=4&")), 5) << Log.toStdString();
}

}  // namespace
