// stream-probe, the headless runner, as a program: against the stand-in data
// server (also as a program), with searches from a file or a main database,
// and with bad arguments and inputs.

#include "storage/KTV.Database.Base.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <string>

#ifndef VARNOK_FAKE_DATASERVER_EXE
#error "the stand-in server program is needed"
#endif

namespace {

// The probe is built beside the stand-in server: build/tools/stream-probe/.
QString ProbeExe() {
  QDir Tools = QFileInfo(QStringLiteral(VARNOK_FAKE_DATASERVER_EXE)).dir();
  Tools.cdUp();
  return Tools.filePath(QStringLiteral("stream-probe/stream-probe"));
}

QString Examples() { return QStringLiteral(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic"); }

// The run time of a probe whose printed events a test looks at: the stream's
// first replies must come within it, also on a loaded machine. (The run time
// itself is checked by RunsForItsSecondsAndStopsSoonAfter.)
const QString EventSeconds = QStringLiteral("5");

struct TRun {
  int ExitCode = -1;
  bool Finished = false;
  QStringList Lines;
  QString Err;
  qint64 Ms = 0;
};

class StreamProbe : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    ASSERT_TRUE(QFileInfo::exists(ProbeExe())) << ProbeExe().toStdString();
  }
  void TearDown() override {
    if (FServer.state() != QProcess::NotRunning) {
      FServer.terminate();
      FServer.waitForFinished(5000);
    }
    TTempHomeTest::TearDown();
  }

  // Starts fake-dataserver on a port the OS picks; answers "127.0.0.1:<port>".
  QString StartServer(const QString& AScript = Examples()) {
    FServer.setProgram(QStringLiteral(VARNOK_FAKE_DATASERVER_EXE));
    FServer.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--script"), AScript});
    FServer.start();
    EXPECT_TRUE(FServer.waitForStarted(5000));
    QElapsedTimer Timer;
    Timer.start();
    while (!FServer.canReadLine() && Timer.elapsed() < 10000) FServer.waitForReadyRead(100);
    const QString First = QString::fromUtf8(FServer.readLine()).trimmed();
    EXPECT_TRUE(First.startsWith(QStringLiteral("LISTENING "))) << First.toStdString();
    return QStringLiteral("127.0.0.1:") + First.mid(10);
  }
  // The server's request lines so far.
  QStringList ServerLog() {
    // Without an event loop the pipe is read by the waits.
    do {
      FLog += QString::fromUtf8(FServer.readAllStandardOutput());
    } while (FServer.waitForReadyRead(300));
    return FLog.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  static TRun Probe(const QStringList& AArguments, int ATimeoutMs = 20000) {
    QProcess P;
    P.start(ProbeExe(), AArguments);
    TRun R;
    QElapsedTimer Timer;
    Timer.start();
    if (!P.waitForStarted(5000)) return R;
    R.Finished = P.waitForFinished(ATimeoutMs);
    R.Ms = Timer.elapsed();
    if (!R.Finished) {
      P.kill();
      P.waitForFinished(2000);
    }
    R.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    R.Lines = QString::fromUtf8(P.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    R.Err = QString::fromUtf8(P.readAllStandardError());
    return R;
  }

  QProcess FServer;
  QString FLog;
};

}  // namespace

TEST_F(StreamProbe, ShowsTheExampleScriptsCountsAndBatches) {
  const QString Server = StartServer();
  const QStringList Arguments = {QStringLiteral("--server"), Server, QStringLiteral("--searches"),
                                 Examples() + QStringLiteral("/searches.json"), QStringLiteral("--seconds"),
                                 EventSeconds};
  const TRun R = Probe(Arguments);
  ASSERT_TRUE(R.Finished) << R.Err.toStdString();
  EXPECT_EQ(R.ExitCode, 0) << R.Err.toStdString();
  const qsizetype Count = R.Lines.indexOf(QStringLiteral("COUNT sePKW 120 3"));
  const qsizetype Batch = R.Lines.indexOf(QStringLiteral("BATCH sePKW 3"));
  ASSERT_GE(Count, 0) << R.Lines.join(QLatin1Char('|')).toStdString();
  ASSERT_GE(Batch, 0) << R.Lines.join(QLatin1Char('|')).toStdString();
  EXPECT_LT(Count, Batch);
  ASSERT_FALSE(R.Lines.isEmpty());
  EXPECT_EQ(R.Lines.last(), QStringLiteral("STOPPED"));
  EXPECT_EQ(R.Lines.count(QStringLiteral("STOPPED")), 1);
  // Without --verbose no ad lines.
  for (const QString& L : R.Lines) EXPECT_FALSE(L.startsWith(QStringLiteral("AD "))) << L.toStdString();
  // The probe's own token ends the user agent; the first request starts at 0.
  const QStringList Log = ServerLog();
  ASSERT_FALSE(Log.isEmpty());
  EXPECT_TRUE(Log.filter(QStringLiteral("lid=0&dt=1&")).size() == 1) << Log.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Log[0].endsWith(QStringLiteral(" - PROBE001"))) << Log[0].toStdString();

  // The run time has a test of its own (RunsForItsSecondsAndStopsSoonAfter): a
  // bound here would fail under load for reasons this test is not about.
}

// "--seconds N" promises at least N seconds of stream, and then the probe
// stops its threads and ends. The floor is taken from before the process
// starts, so load cannot break it (a timer firing early does). The ceiling
// is taken from the first stream line, which comes after the stream and its
// timer started, so a slow process start under load does not count; the
// margin is for stopping the threads on a loaded machine.
TEST_F(StreamProbe, RunsForItsSecondsAndStopsSoonAfter) {
  const QString Server = StartServer();
  QProcess P;
  QElapsedTimer Timer;
  Timer.start();
  P.start(ProbeExe(), {QStringLiteral("--server"), Server, QStringLiteral("--searches"),
                       Examples() + QStringLiteral("/searches.json"), QStringLiteral("--seconds"),
                       QStringLiteral("3")});
  ASSERT_TRUE(P.waitForStarted(5000));
  ASSERT_TRUE(P.waitForReadyRead(20000)) << P.readAllStandardError().toStdString();
  const qint64 FirstLine = Timer.elapsed();
  const bool Finished = P.waitForFinished(20000);
  const qint64 End = Timer.elapsed();
  if (!Finished) P.kill();
  ASSERT_TRUE(Finished);
  EXPECT_EQ(P.exitCode(), 0);
  const QStringList Lines = QString::fromUtf8(P.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(Lines.isEmpty());
  EXPECT_EQ(Lines.last(), QStringLiteral("STOPPED"));
  EXPECT_GE(End, 3000);
  EXPECT_LT(End - FirstLine, 3000 + 5000) << "first line after " << FirstLine << " ms, end after " << End << " ms";
}

TEST_F(StreamProbe, VerboseOptionsReachTheRequestsAndTheLines) {
  const QString Server = StartServer();
  const TRun R = Probe({QStringLiteral("--server"), Server, QStringLiteral("--searches"),
                        Examples() + QStringLiteral("/searches.json"), QStringLiteral("--seconds"), EventSeconds,
                        QStringLiteral("--verbose"), QStringLiteral("--view"), QStringLiteral("1"),
                        QStringLiteral("--marketplaces"), QStringLiteral("1,4,12"), QStringLiteral("--lat"),
                        QStringLiteral("52.52"), QStringLiteral("--lon"), QStringLiteral("13.40")});
  ASSERT_TRUE(R.Finished);
  EXPECT_EQ(R.ExitCode, 0) << R.Err.toStdString();
  const QStringList Ads = R.Lines.filter(QRegularExpression(QStringLiteral("^AD ")));
  // Only marketplace positions 1, 4 and 12 (codes 2, 10, 16) are accepted.
  for (const QString& Ad : Ads)
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^AD se[A-Za-z]+ \\S+ se=\\d+ call=[01] mail=[01] app=[01]$"))
                    .match(Ad)
                    .hasMatch())
        << Ad.toStdString();
  const QStringList Log = ServerLog();
  ASSERT_FALSE(Log.isEmpty());
  for (const QString& L : Log) {
    EXPECT_TRUE(L.contains(QStringLiteral("&p=2%7C10%7C&cvt=new&of=json"))) << L.toStdString();
  }
  EXPECT_EQ(R.Lines.last(), QStringLiteral("STOPPED"));
}

TEST_F(StreamProbe, VerbosePrintsOneLinePerAd) {
  const QString Server = StartServer();
  const TRun R = Probe({QStringLiteral("--server"), Server, QStringLiteral("--searches"),
                        Examples() + QStringLiteral("/searches.json"), QStringLiteral("--seconds"), EventSeconds,
                        QStringLiteral("--verbose")});
  ASSERT_TRUE(R.Finished);
  const qsizetype Batch = R.Lines.indexOf(QStringLiteral("BATCH sePKW 3"));
  ASSERT_GE(Batch, 0) << R.Lines.join(QLatin1Char('|')).toStdString();
  ASSERT_GT(R.Lines.size(), Batch + 3);
  for (int I = 1; I <= 3; ++I)
    EXPECT_TRUE(R.Lines[Batch + I].startsWith(QStringLiteral("AD sePKW ")) &&
                R.Lines[Batch + I].endsWith(QStringLiteral(" se=1 call=0 mail=1 app=0")))
        << R.Lines[Batch + I].toStdString();
}

TEST_F(StreamProbe, AThreadThatEndsByItselfIsPrinted) {
  const QString Server = StartServer();
  const QString File = HomePath(QStringLiteral("trucks.json"));
  WriteTestFile(File, R"({"searches": [{"type": "seTruckBig", "ID": 7, "CarLabel": "Alle"}]})");
  const TRun R = Probe({QStringLiteral("--server"), Server, QStringLiteral("--searches"), File,
                        QStringLiteral("--seconds"), QStringLiteral("10")});
  ASSERT_TRUE(R.Finished);
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(R.Lines.count(QStringLiteral("ENDED seTruckBig te403Limit")), 1) << R.Lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(R.Lines.last(), QStringLiteral("STOPPED"));
}

TEST_F(StreamProbe, VerboseTurnsTheDiagnosticCategoriesOnOnStandardError) {
  // A refused address ends the car thread at once: a warning always, the
  // owner's debug line only with --verbose.
  const QStringList Arguments{QStringLiteral("--server"), QStringLiteral("http://203.0.113.5:80"),
                              QStringLiteral("--searches"), Examples() + QStringLiteral("/searches.json"),
                              QStringLiteral("--seconds"), EventSeconds};
  const TRun Quiet = Probe(Arguments);
  const TRun Verbose = Probe(Arguments + QStringList{QStringLiteral("--verbose")});
  ASSERT_TRUE(Quiet.Finished && Verbose.Finished);
  const QString Refused = QStringLiteral("varnok.engine: Data server address refused: http://203.0.113.5:80");
  const QString Ended = QStringLiteral("varnok.engine: DataHandling: the result thread of PKW ended by itself");
  EXPECT_TRUE(Quiet.Err.contains(Refused)) << Quiet.Err.toStdString();
  EXPECT_FALSE(Quiet.Err.contains(Ended)) << Quiet.Err.toStdString();
  EXPECT_TRUE(Verbose.Err.contains(Ended)) << Verbose.Err.toStdString();
  // The event lines stay on standard output alone.
  EXPECT_TRUE(Verbose.Lines.contains(QStringLiteral("ENDED sePKW teAddressRefused"))) << Verbose.Lines.join(QLatin1Char('|')).toStdString();
  for (const QString& Line : Verbose.Lines) EXPECT_FALSE(Line.startsWith(QStringLiteral("varnok."))) << Line.toStdString();
}

TEST_F(StreamProbe, BadArgumentsAndFilesExitWithTwo) {
  const QString Searches = Examples() + QStringLiteral("/searches.json");
  const QString Unknown = HomePath(QStringLiteral("unknown.json"));
  WriteTestFile(Unknown, R"({"searches": [{"type": "sePKW", "ID": 1, "Colour": "rot"}]})");
  const QString WrongKind = HomePath(QStringLiteral("kind.json"));
  WriteTestFile(WrongKind, R"({"KFZ": [{"ID": 1, "HasABS": "ja"}]})");
  const QString BadType = HomePath(QStringLiteral("type.json"));
  WriteTestFile(BadType, R"({"searches": [{"type": "seBoat", "ID": 1}]})");
  const QString BadKey = HomePath(QStringLiteral("key.json"));
  WriteTestFile(BadKey, R"({"Boats": []})");
  const QString NoJSON = HomePath(QStringLiteral("broken.json"));
  WriteTestFile(NoJSON, "{\"searches\": [");
  const QString BadPLZ = HomePath(QStringLiteral("plz.json"));
  WriteTestFile(BadPLZ, R"({"postalcodes": {"10115": [52.5]}})");
  const QString Garbage = HomePath(QStringLiteral("garbage"));
  WriteTestFile(Garbage + QStringLiteral("/varnok.pdb"), QByteArray(4096, 'x'));
  const QString Empty = HomePath(QStringLiteral("empty"));
  QDir().mkpath(Empty);

  const QString S = QStringLiteral("127.0.0.1:9");
  struct TCase {
    QStringList Args;
    const char* Message;  // part of the message on stderr
  } Cases[] = {
      {{"--searches", Searches}, "--server"},
      {{"--server", S}, "--searches or --db"},
      {{"--server", S, "--searches", Searches, "--db", Empty}, "--searches or --db"},
      {{"--server", S, "--searches", Searches, "--bogus"}, "--bogus"},
      {{"--server", S, "--searches", Searches, "--seconds", "abc"}, "--seconds"},
      {{"--server", S, "--searches", Searches, "--seconds"}, "needs a value"},
      {{"--server", S, "--searches", Searches, "--marketplaces", "0,14"}, "--marketplaces"},
      {{"--server", S, "--searches", Searches, "--view", "4"}, "--view"},
      {{"--server", S, "--searches", Searches, "--lat", "52.5"}, "--lat and --lon"},
      {{"--server", S, "--searches", Searches, "--lat", "52,5", "--lon", "13"}, "--lat"},
      {{"--server", S, "--searches", Searches, "--geo", Garbage}, "--geo"},
      {{"--server", S, "--searches", HomePath(QStringLiteral("missing.json"))}, "missing.json"},
      {{"--server", S, "--searches", Unknown}, "searches[0].Colour"},
      {{"--server", S, "--searches", WrongKind}, "KFZ[0].HasABS"},
      {{"--server", S, "--searches", BadType}, "seBoat"},
      {{"--server", S, "--searches", BadKey}, "Boats"},
      {{"--server", S, "--searches", NoJSON}, "no JSON"},
      {{"--server", S, "--searches", BadPLZ}, "postalcodes.10115"},
      {{"--server", S, "--db", Empty}, "varnok.pdb"},
      {{"--server", S, "--db", HomePath(QStringLiteral("nowhere"))}, "varnok.pdb"},
      {{"--server", S, "--db", Garbage}, "varnok.pdb"},
  };
  for (const TCase& C : Cases) {
    const TRun R = Probe(C.Args, 10000);
    const std::string Label = C.Args.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(R.Finished) << Label;
    EXPECT_EQ(R.ExitCode, 2) << Label;
    EXPECT_TRUE(R.Err.contains(QString::fromUtf8(C.Message))) << Label << ": " << R.Err.toStdString();
    // Finished within the 10 s given to Probe: no tighter bound, a loaded
    // machine can stretch a process start well beyond a second.
    EXPECT_TRUE(R.Lines.isEmpty()) << Label;
  }
}

TEST_F(StreamProbe, SearchesFromAMainDatabase) {
  const QString Folder = HomePath(QStringLiteral("dealer"));
  QDir().mkpath(Folder);
  {
    TDBHandling DB(Folder + QStringLiteral("/varnok.pdb"), true);
    ASSERT_TRUE(DB.Connected());
    _TObjectlist<TKFZSearchEntry> Existing;
    ASSERT_TRUE(DB.GetSearchEntries(Existing, false));
    for (const auto& E : Existing) DB.RemoveSearchEntry(*E);
    const QString Open = QStringLiteral("beliebig");
    auto Fill = [&](TKFZSearchEntry& E, const QString& ALabel, const QString& ACostsTo, bool AActive) {
      E.CarLabel = ALabel;
      E.Model = QStringLiteral("Alle");
      E.CostsFrom = Open;
      E.CostsTo = ACostsTo;
      E.ConstructionYearFrom = E.ConstructionYearTo = E.KilometerFrom = E.KilometerTo = Open;
      for (const TSearchFieldDesc& D : E.FieldDescs())
        if (auto* M = std::get_if<QString TSearchEntry::*>(&D.Member)) static_cast<TSearchEntry&>(E).*(*M) = Open;
      E.IsActive = AActive;
      E.DoEmailNotify = true;
    };
    TKFZSearchEntry BMW;
    Fill(BMW, QStringLiteral("BMW"), QStringLiteral("20000"), true);
    ASSERT_TRUE(DB.AddSearchEntry(BMW));
    // Inactive and matching everything: taken, it would change the counts.
    TKFZSearchEntry All;
    Fill(All, QStringLiteral("Alle"), Open, false);
    ASSERT_TRUE(DB.AddSearchEntry(All));
  }
  const QString Server = StartServer();
  const TRun R = Probe({QStringLiteral("--server"), Server, QStringLiteral("--db"), Folder, QStringLiteral("--seconds"),
                        EventSeconds});
  ASSERT_TRUE(R.Finished);
  EXPECT_EQ(R.ExitCode, 0) << R.Err.toStdString();
  const qsizetype Count = R.Lines.indexOf(QStringLiteral("COUNT sePKW 120 3"));
  ASSERT_GE(Count, 0) << R.Lines.join(QLatin1Char('|')).toStdString() << R.Err.toStdString();
  EXPECT_LT(Count, R.Lines.indexOf(QStringLiteral("BATCH sePKW 3")));
  EXPECT_EQ(R.Lines.last(), QStringLiteral("STOPPED"));
}
