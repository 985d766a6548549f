// A close signal (SIGTERM, SIGHUP, SIGINT) or a forced close
// ("--quit-after") while a question of the start is open: the database
// cannot be opened ("… ohne Datenbank fortfahren?"), the box that follows
// the dealer's "Nein" ("Ohne Datenbank kann Varnok Zuro nicht arbeiten"),
// the damaged-database warning, the position question. The question is
// closed as its cancel, nothing more is asked, and the process ends by
// itself within 5 s of the close (a deadline: a close that waits for the
// dealer never ends), with exit code 0; at the damaged database the close
// keeps the window's frame and closes the database cleanly (no -wal or
// -shm file left). The dealer's own end at those boxes (Escape: "Nein",
// then the box closed; the damaged-database warning closed without a
// choice) ends the program in the same order, with exit code 1.
//
// The program itself runs on an X server of this test's own (Xvfb), on a
// home of its own: the database made unusable by a folder where the file
// lies, or damaged by an index that does not match its table. The test
// waits for the box on that server (its marker line, then the window),
// sends the signal (or lets "--quit-after" come), and watches both the
// program's marker lines and the server's window list for a box that
// opens after the close. The dealer's keys go through the server (XTEST)
// to the box that has the keyboard focus there.

#include "ProgramRunTestSupport.h"
#include "XTestInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sqlite3.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// From the close to the end of the process (see the head of the file).
constexpr int EndDeadlineMs = 5000;
// How long a start may take to show its question on a loaded machine.
constexpr int QuestionDeadlineMs = 60000;
// "--quit-after" counts from the program's start: the question must be
// open by then (the test says so when it was not).
constexpr int QuitAfterMs = 15000;

// The main window's title; every other window the program shows is a box
// or a question.
const QString MainWindowTitle = u"Varnok Zuro - Autosuchmaschine"_s;
// The message boxes' title.
const QString BoxTitle = u"Varnok Zuro"_s;

// The questions of the start. DamagedAtFirstStart: the damaged-database
// warning on a home without settings, the position question open beside it.
enum class TQuestion { OpenFailed, NoDatabase, Damaged, DamagedAtFirstStart, Position };
// What closes the program.
enum class TClose { Term, HangUp, Interrupt, QuitAfter };

const char* CloseName(TClose A) {
  switch (A) {
    case TClose::Term: return "SIGTERM";
    case TClose::HangUp: return "SIGHUP";
    case TClose::Interrupt: return "SIGINT";
    case TClose::QuitAfter: return "--quit-after";
  }
  return "";
}

int SignalOf(TClose A) {
  return A == TClose::Term ? SIGTERM : A == TClose::HangUp ? SIGHUP : SIGINT;
}

// The marker line of each question as it opens.
QString MarkerOf(TQuestion A) {
  switch (A) {
    case TQuestion::OpenFailed: return u"DIALOG Confirmation: Die Datenbank konnte nicht geöffnet werden."_s;
    case TQuestion::NoDatabase: return u"DIALOG Error: Ohne Datenbank kann Varnok Zuro nicht arbeiten."_s;
    case TQuestion::Damaged:
    case TQuestion::DamagedAtFirstStart: return u"DIALOG Warning: Ihre Datenbank ist beschädigt."_s;
    case TQuestion::Position: return u"POSITION QUESTION"_s;
  }
  return QString();
}

// What the program prints as it opens a box or a question.
bool IsQuestionLine(const QString& ALine) {
  return ALine.startsWith(u"DIALOG "_s) || ALine == u"POSITION QUESTION"_s;
}

// A database the program opens and whose full check fails: the index of a
// table of its own says it holds another column than the one it holds.
// The program makes its own tables beside it.
bool WriteDamagedDatabase(const QString& AFile, std::string& AError) {
  sqlite3* Db = nullptr;
  if (sqlite3_open(QFile::encodeName(AFile).constData(), &Db) != SQLITE_OK) {
    AError = sqlite3_errmsg(Db);
    sqlite3_close(Db);
    return false;
  }
  char* Message = nullptr;
  const int Rc = sqlite3_exec(Db,
                              "PRAGMA encoding = 'UTF-16';"
                              "CREATE TABLE kept(a INTEGER, b TEXT);"
                              "CREATE INDEX kept_a ON kept(a);"
                              "INSERT INTO kept VALUES (1, 'x'), (2, 'y'), (3, 'z');"
                              "PRAGMA writable_schema = ON;"
                              "UPDATE sqlite_master SET sql = 'CREATE INDEX kept_a ON kept(b)' WHERE name = 'kept_a';"
                              "PRAGMA writable_schema = OFF;",
                              nullptr, nullptr, &Message);
  if (Rc != SQLITE_OK) AError = Message ? Message : "sqlite3_exec failed";
  sqlite3_free(Message);
  sqlite3_close(Db);
  if (Rc != SQLITE_OK) return false;
  // The fixture itself: the full check must fail on it.
  sqlite3_open(QFile::encodeName(AFile).constData(), &Db);
  sqlite3_stmt* Check = nullptr;
  QString First;
  if (sqlite3_prepare_v2(Db, "PRAGMA integrity_check", -1, &Check, nullptr) == SQLITE_OK && sqlite3_step(Check) == SQLITE_ROW)
    First = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(Check, 0)));
  sqlite3_finalize(Check);
  sqlite3_close(Db);
  if (First == u"ok"_s) {
    AError = "the damaged database passes its check";
    return false;
  }
  return true;
}

class StartQuestionsClose : public TProgramRunTest {
protected:
  void SetUp() override {
    TProgramRunTest::SetUp();
    Server = std::make_unique<TOwnXServer>();
    ASSERT_FALSE(Server->Display.isEmpty()) << "Xvfb did not start";
    // The dealer's keys go to that server.
    qputenv("DISPLAY", Server->Display.toLatin1());
    ASSERT_TRUE(XTestInput::Available());
  }
  void TearDown() override {
    Kill();
    TProgramRunTest::TearDown();
    Server.reset();
  }

  // The program's folder on the run's home.
  QString ProgramFile(const QString& AName) const { return Home + u"/.local/share/varnok-zuro/zozodadivi/"_s + AName; }

  // A home for AQuestion: a stored position (no position question) and a
  // database that cannot be opened or that is damaged; a home without
  // settings for the position question and the damaged database at the
  // first start.
  void PrepareHome(TQuestion AQuestion) {
    Home = HomePath(u"run-%1"_s.arg(++Runs));
    Env = FreshHomeEnvironment(Home);
    Env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    Env.insert(u"DISPLAY"_s, Server->Display);
    if (AQuestion == TQuestion::Position) return;
    if (AQuestion != TQuestion::DamagedAtFirstStart)
      WriteTestFile(ProgramFile(u"config.ini"_s), StoredPosition);
    if (AQuestion == TQuestion::Damaged || AQuestion == TQuestion::DamagedAtFirstStart) {
      ASSERT_TRUE(QDir().mkpath(ProgramFile(QString())));
      std::string Error;
      ASSERT_TRUE(WriteDamagedDatabase(ProgramFile(u"varnok.pdb"_s), Error)) << Error;
    } else {
      // A folder where the file lies: the database cannot be opened.
      ASSERT_TRUE(QDir().mkpath(ProgramFile(u"varnok.pdb"_s)));
    }
  }

  void Start(const QStringList& AArguments) {
    Lines.clear();
    Pending.clear();
    Err.clear();
    Program.setProcessEnvironment(Env);
    Program.setProcessChannelMode(QProcess::SeparateChannels);
    // As a desktop session starts it: the three signals in their default
    // state, whatever the test run's shell left them in.
    Program.setChildProcessModifier([] {
      for (const int S : {SIGTERM, SIGHUP, SIGINT}) ::signal(S, SIG_DFL);
      sigset_t None;
      sigemptyset(&None);
      ::sigprocmask(SIG_SETMASK, &None, nullptr);
    });
    Program.start(QStringLiteral(VARNOK_PROGRAM), AArguments);
    ASSERT_TRUE(Program.waitForStarted(30000));
  }

  void Kill() {
    if (Program.state() == QProcess::NotRunning) return;
    Program.kill();
    Program.waitForFinished(30000);
  }

  // What the program printed so far, line by line; each turn also looks at
  // the server's window list.
  void ReadSome(int AWaitMs) {
    Program.waitForReadyRead(AWaitMs);
    Pending += QString::fromUtf8(Program.readAllStandardOutput());
    Err += QString::fromUtf8(Program.readAllStandardError());
    qsizetype End;
    while ((End = Pending.indexOf(QLatin1Char('\n'))) >= 0) {
      Lines << Pending.left(End);
      Pending.remove(0, End + 1);
    }
    if (Watching) {
      for (const TOwnXServer::TWindow& W : Server->Shown())
        if (!Seen.contains(W.Id) && !W.Name.isEmpty() && !W.Name.startsWith(MainWindowTitle)) {
          Seen.insert(W.Id);
          Later << W.Name;
        }
    }
  }

  // Reads until APredicate holds or the program has ended; false after AMs.
  bool ReadUntil(const std::function<bool()>& APredicate, int AMs) {
    QElapsedTimer T;
    T.start();
    while (!APredicate()) {
      if (T.elapsed() > AMs || Program.state() == QProcess::NotRunning) {
        ReadSome(0);
        return APredicate();
      }
      ReadSome(20);
    }
    return true;
  }

  bool Said(const QString& ALine) const { return Lines.contains(ALine); }

  // The box with the marker AMarker on the screen: its marker line, then a
  // window of the boxes' title on the server.
  uint32_t WaitForBox(const QString& AMarker) {
    uint32_t Box = 0;
    const bool Open = ReadUntil(
        [&] {
          if (!Said(AMarker)) return false;
          for (const TOwnXServer::TWindow& W : Server->Shown())
            if (W.Name == BoxTitle && !Answered.contains(W.Id)) Box = W.Id;
          return Box != 0;
        },
        QuestionDeadlineMs);
    EXPECT_TRUE(Open) << "the box did not open: " << AMarker.toStdString() << "\n" << Report();
    return Open ? Box : 0;
  }

  // The dealer's Escape at the box ABox, which has the keyboard focus.
  void Escape(uint32_t ABox) {
    ASSERT_TRUE(ReadUntil([&] { return Server->Focus() == ABox; }, 10000)) << "the box has no keyboard focus\n"
                                                                             << Report();
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
    Answered.insert(ABox);
  }

  // From here on a window that was not on the screen before is a box that
  // opened after the close.
  void WatchForLaterBoxes() {
    Seen.clear();
    for (const TOwnXServer::TWindow& W : Server->Shown()) Seen.insert(W.Id);
    Later.clear();
    Watching = true;
  }

  // Waits for the end after the close; false when it did not come in time.
  bool WaitForEnd() {
    const bool Ended = ReadUntil([this] { return Program.state() == QProcess::NotRunning; }, EndDeadlineMs);
    Watching = false;
    ReadSome(0);
    return Ended;
  }

  // The lines after the close's own marker that open a box or a question.
  QStringList QuestionsAfter(const QString& AMarker) const {
    const qsizetype At = Lines.indexOf(AMarker);
    QStringList After;
    for (qsizetype I = At + 1; At >= 0 && I < Lines.size(); ++I)
      if (IsQuestionLine(Lines.at(I))) After << Lines.at(I);
    return After;
  }

  std::string Report() const {
    return (u"--- output:\n"_s + Lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + Pending +
            u"--- error output:\n"_s + Err.right(4000))
        .toStdString();
  }

  // One start that gets to AQuestion and is closed there by AClose.
  void CloseAt(TQuestion AQuestion, TClose AClose) {
    SCOPED_TRACE(u"%1 at %2"_s.arg(QLatin1String(CloseName(AClose)), MarkerOf(AQuestion)).toStdString());
    PrepareHome(AQuestion);
    if (HasFatalFailure()) return;
    QStringList Arguments;
    if (AClose == TClose::QuitAfter) Arguments << u"--quit-after"_s << QString::number(QuitAfterMs);
    Start(Arguments);
    if (HasFatalFailure()) return;
    Answered.clear();
    // The box that follows "Nein": the dealer's Escape answers the first.
    if (AQuestion == TQuestion::NoDatabase) {
      const uint32_t First = WaitForBox(MarkerOf(TQuestion::OpenFailed));
      if (!First) return;
      Escape(First);
      if (HasFatalFailure()) return;
    }
    if (AQuestion == TQuestion::Position) {
      ASSERT_TRUE(ReadUntil([&] { return Said(MarkerOf(AQuestion)); }, QuestionDeadlineMs))
          << "the question did not open\n" << Report();
    } else if (!WaitForBox(MarkerOf(AQuestion))) {
      return;
    }
    // At the first start both are open when the close comes.
    if (AQuestion == TQuestion::DamagedAtFirstStart) {
      ASSERT_TRUE(ReadUntil([&] { return Said(MarkerOf(TQuestion::Position)); }, QuestionDeadlineMs))
          << "the position question did not open\n" << Report();
    }
    QString CloseMarker;
    if (AClose == TClose::QuitAfter) {
      CloseMarker = u"FORCED CLOSE"_s;
      // The question was open before the quit came (see QuitAfterMs).
      ASSERT_FALSE(Said(CloseMarker)) << "the quit came before the question was open\n" << Report();
      WatchForLaterBoxes();
      ASSERT_TRUE(ReadUntil([&] { return Said(CloseMarker); }, QuitAfterMs + QuestionDeadlineMs))
          << "no quit\n" << Report();
    } else {
      CloseMarker = u"SIGNAL CLOSE"_s;
      WatchForLaterBoxes();
      ASSERT_EQ(::kill(pid_t(Program.processId()), SignalOf(AClose)), 0);
    }
    QElapsedTimer Since;
    Since.start();
    const bool Ended = WaitForEnd();
    std::printf("%s at %s: %s %lld ms after the close\n", CloseName(AClose), MarkerOf(AQuestion).toUtf8().constData(),
                Ended ? "ended" : "still running", static_cast<long long>(Since.elapsed()));
    if (!Ended) {
      const QStringList Boxes = Later;
      Kill();
      ReadSome(0);
      ADD_FAILURE() << "the program did not end within " << EndDeadlineMs << " ms of the close; boxes opened since: "
                    << Boxes.join(u", "_s).toStdString() << "\n"
                    << Report();
      return;
    }
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Report();
    EXPECT_EQ(Program.exitCode(), 0) << Report();
    EXPECT_TRUE(Said(CloseMarker)) << Report();
    EXPECT_EQ(QuestionsAfter(CloseMarker), QStringList()) << "asked after the close\n" << Report();
    EXPECT_EQ(Later, QStringList()) << "windows opened after the close\n" << Report();
    if (AQuestion == TQuestion::Damaged || AQuestion == TQuestion::DamagedAtFirstStart) ExpectOrderlyEnd(AQuestion);
  }

  // What an orderly end leaves at a damaged database: the settings (those
  // stored kept as they were: nothing changed them before the sign-in; at
  // the first start the position question's cancel written) and the
  // window's frame written, the database closed (its log files gone).
  void ExpectOrderlyEnd(TQuestion AQuestion) {
    const QByteArray Config = ReadTestFile(ProgramFile(u"config.ini"_s));
    if (AQuestion == TQuestion::DamagedAtFirstStart)
      EXPECT_TRUE(Config.contains("plzselected=0") && Config.contains("userzip=\n")) << Config.toStdString();
    else
      EXPECT_EQ(Config, StoredPosition);
    const QString Frames = QString::fromUtf8(ReadTestFile(ProgramFile(u"formstates.ini"_s)));
    EXPECT_TRUE(Frames.contains(QRegularExpression(u"\\[TMain\\]\\s*\\ngeometry=\\S+"_s))) << Frames.toStdString();
    EXPECT_TRUE(QFileInfo::exists(ProgramFile(u"varnok.pdb"_s)));
    EXPECT_FALSE(QFileInfo::exists(ProgramFile(u"varnok.pdb-wal"_s))) << "the database was not closed";
    EXPECT_FALSE(QFileInfo::exists(ProgramFile(u"varnok.pdb-shm"_s))) << "the database was not closed";
  }

  static constexpr const char* StoredPosition = "[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=1\n";

  std::unique_ptr<TOwnXServer> Server;
  QString Home;
  QProcessEnvironment Env;
  int Runs = 0;
  QStringList Lines;
  QString Pending;
  QString Err;
  std::set<uint32_t> Answered;
  bool Watching = false;
  std::set<uint32_t> Seen;
  QStringList Later;
};

// "Die Datenbank konnte nicht geöffnet werden … ohne Datenbank fortfahren?"
TEST_F(StartQuestionsClose, TheOpenFailureQuestion) {
  for (const TClose C : {TClose::Term, TClose::HangUp, TClose::Interrupt, TClose::QuitAfter}) {
    CloseAt(TQuestion::OpenFailed, C);
    if (HasFatalFailure()) return;
  }
}

// "Ohne Datenbank kann Varnok Zuro nicht arbeiten", after the dealer's "Nein".
TEST_F(StartQuestionsClose, TheBoxAfterNein) {
  for (const TClose C : {TClose::Term, TClose::QuitAfter}) {
    CloseAt(TQuestion::NoDatabase, C);
    if (HasFatalFailure()) return;
  }
}

// "Ihre Datenbank ist beschädigt" (abort, ignore, remote support).
TEST_F(StartQuestionsClose, TheDamagedDatabaseWarning) {
  for (const TClose C : {TClose::Term, TClose::HangUp, TClose::Interrupt, TClose::QuitAfter}) {
    CloseAt(TQuestion::Damaged, C);
    if (HasFatalFailure()) return;
  }
  for (const TClose C : {TClose::Term, TClose::QuitAfter}) {
    CloseAt(TQuestion::DamagedAtFirstStart, C);
    if (HasFatalFailure()) return;
  }
}

// The position question of a start without a stored position.
TEST_F(StartQuestionsClose, ThePositionQuestion) {
  for (const TClose C : {TClose::Term, TClose::QuitAfter}) {
    CloseAt(TQuestion::Position, C);
    if (HasFatalFailure()) return;
  }
}

// The dealer ends the program at the boxes of the start: "Nein" and the box
// that follows closed, or the damaged-database warning closed without a
// choice (as "Beenden"). The program ends with exit code 1, nothing more
// asked, in order: at the damaged database the window's frame is written and
// the database closed.
TEST_F(StartQuestionsClose, TheDealersEndAtTheStartIsOrderly) {
  for (const TQuestion Q : {TQuestion::NoDatabase, TQuestion::Damaged}) {
    SCOPED_TRACE(MarkerOf(Q).toStdString());
    PrepareHome(Q);
    if (HasFatalFailure()) return;
    Start({});
    if (HasFatalFailure()) return;
    Answered.clear();
    if (Q == TQuestion::NoDatabase) {
      const uint32_t First = WaitForBox(MarkerOf(TQuestion::OpenFailed));
      if (!First) return;
      Escape(First);
      if (HasFatalFailure()) return;
    }
    const uint32_t Box = WaitForBox(MarkerOf(Q));
    if (!Box) return;
    WatchForLaterBoxes();
    Escape(Box);
    if (HasFatalFailure()) return;
    const qsizetype Asked = Lines.size();
    if (!WaitForEnd()) {
      Kill();
      ADD_FAILURE() << "the program did not end within " << EndDeadlineMs << " ms of the answer\n" << Report();
      return;
    }
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Report();
    EXPECT_EQ(Program.exitCode(), 1) << Report();
    QStringList After;
    for (qsizetype I = Asked; I < Lines.size(); ++I)
      if (IsQuestionLine(Lines.at(I))) After << Lines.at(I);
    EXPECT_EQ(After, QStringList()) << Report();
    EXPECT_EQ(Later, QStringList()) << "windows opened after the answer\n" << Report();
    if (Q == TQuestion::Damaged) ExpectOrderlyEnd(Q);
  }
}

}  // namespace
