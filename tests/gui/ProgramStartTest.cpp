// The program's start: one instance per user (a second start brings the
// first to the front, ends with 0 and leaves settings and database alone),
// the refusal of a start from a disk image, the order of the main routine,
// and exceptions that leave an event handler.

#include "gui/KTV.GUI.Application.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"
#include "main/main.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

namespace {

// The refusal as the dealer reads it: three lines, an empty one after the first.
const QString DiskImageText = QStringLiteral(
    "Bitte kopieren Sie Varnok Zuro in Ihr Applikationsverzeichnis.\n\n"
    "Der Start aus einem DMG Image ist nicht möglich.\nVarnok Zuro wird nun beendet.");

// ---------------------------------------------------------------------------
// The main routine with fakes

class ProgramStart : public TMainWindowTest {
protected:
  void SetUp() override {
    BuiltResources = qEnvironmentVariable("VARNOK_RESOURCES");
    TMainWindowTest::SetUp();
    TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(false));
    MarkerDir = HomePath(QStringLiteral("image"));
    QDir().mkpath(MarkerDir);
  }
  void TearDown() override {
    for (QProcess* P : {&First, &Second}) {
      if (P->state() == QProcess::NotRunning) continue;
      P->kill();
      P->waitForFinished(30000);
    }
    KTV::Process::SetOnRestoreRequested(nullptr);
    TMainWindowTest::TearDown();
  }
  // Deps that log every step; IsStartFromDMG is the real check of an
  // executable on a mounted image, with its marker looked for in MarkerDir.
  TRunMainDeps Deps() {
    TRunMainDeps D;
    D.ReadMetal2 = [this] {
      Steps << QStringLiteral("Metal2");
      return TKTVMetal2Status{true, 1};
    };
    D.Startup = [this] { Steps << QStringLiteral("Startup"); };
    D.IsKTVRunning = [this] {
      Steps << QStringLiteral("IsKTVRunning");
      return SecondInstance;
    };
    D.RestoreKTV = [this] {
      Steps << QStringLiteral("RestoreKTV");
      return true;
    };
    D.LoadServiceConfig = [this] { Steps << QStringLiteral("LoadServiceConfig"); };
    D.IsStartFromDMG = [this] {
      Steps << QStringLiteral("IsStartFromDMG");
      return KTV::Process::IsStartFromDMG(QStringLiteral("/Volumes/Varnok Zuro/Varnok Zuro.app/varnok"), MarkerDir);
    };
    D.Dialogs = &Dialogs;
    D.AdjustDataModule = [this](TDMMainDeps& ADM) {
      Steps << QStringLiteral("DataModule");
      ADM.Clock = &Clock;
      ADM.PostalCodeDialog = &PostalCodeDialog;
      ADM.Exit = [this](int ACode) { ExitCodes << ACode; };
      ADM.IPv6Probe = Probe.Function();
    };
    D.AdjustWindow = [this](TMainDeps& AWindow) {
      Steps << QStringLiteral("Window");
      AWindow.CheckIntegrity = [] { return true; };
      AWindow.StartRemoteTool = [] { return false; };
    };
    D.Exec = [this] {
      Steps << QStringLiteral("Exec");
      // The loop runs with both made and the window shown.
      EXPECT_NE(DMMain(), nullptr);
      EXPECT_NE(Main(), nullptr);
      if (Main()) { EXPECT_TRUE(Main()->isVisible()); }
      return 3;
    };
    return D;
  }

  // ---- the program itself
  void Start(QProcess& AProcess) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("VARNOK_NO_WEBENGINE"), QStringLiteral("1"));
    Env.insert(QStringLiteral("VARNOK_TEST_MARKERS"), QStringLiteral("1"));
    Env.insert(QStringLiteral("VARNOK_RESOURCES"), BuiltResources);
    // No session or system bus of the caller's: the test stays on its own.
    Env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    Env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/varnok-bus"));
    AProcess.setProcessEnvironment(Env);
    AProcess.setProcessChannelMode(QProcess::SeparateChannels);
    AProcess.start(QStringLiteral(VARNOK_PROGRAM), {});
  }
  // Reads the process's standard output until it holds ALine.
  static bool WaitForLine(QProcess& AProcess, QString& AOutput, const QString& ALine, int AMs) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < AMs) {
      AOutput += QString::fromUtf8(AProcess.readAllStandardOutput());
      if (AOutput.split(QLatin1Char('\n')).contains(ALine)) return true;
      if (AProcess.state() == QProcess::NotRunning) return false;
      AProcess.waitForReadyRead(100);
    }
    return false;
  }
  struct TFileState {
    QDateTime Modified;
    QByteArray Hash;
    bool operator==(const TFileState&) const = default;
  };
  static TFileState StateOf(const QString& APath) {
    QFile F(APath);
    if (!F.open(QIODevice::ReadOnly)) return {};
    return {QFileInfo(APath).lastModified(), QCryptographicHash::hash(F.readAll(), QCryptographicHash::Md5)};
  }

  QStringList Steps;
  bool SecondInstance = false;
  QString MarkerDir;
  QProcess First, Second;
  // The build's resources folder (the fixture points the tests elsewhere).
  QString BuiltResources;
};

TEST_F(ProgramStart, TheMainRoutineStopsEarlyForASecondStartAndADiskImage) {
  const QStringList Checks{QStringLiteral("Metal2"), QStringLiteral("Startup"), QStringLiteral("IsKTVRunning")};
  const QStringList Running = Checks + QStringList{QStringLiteral("RestoreKTV")};
  const QStringList Refused = Checks + QStringList{QStringLiteral("LoadServiceConfig"), QStringLiteral("IsStartFromDMG")};
  const QStringList Started = Refused + QStringList{QStringLiteral("DataModule"), QStringLiteral("Window"),
                                                     QStringLiteral("Exec")};
  struct {
    const char* Name;
    bool SecondInstance;
    bool Marker;
    QStringList Steps;
    QStringList Dialogs;
    int Code;
  } const Cases[] = {
      {"a second start", true, false, Running, {}, 0},
      {"a second start from the image", true, true, Running, {}, 0},
      {"from the image", false, false, Refused,
       {QStringLiteral("Information [Ok] modal ") + DiskImageText + QStringLiteral(" -> Ok")}, 0},
      {"from the image with the marker", false, true, Started, {}, 3},
  };
  for (const auto& C : Cases) {
    Steps.clear();
    SecondInstance = C.SecondInstance;
    QFile::remove(MarkerDir + QStringLiteral("/ignorerun"));
    if (C.Marker) WriteTestFile(MarkerDir + QStringLiteral("/ignorerun"), "");
    const int DialogsBefore = int(Dialogs.Shown().size());
    if (!C.Dialogs.isEmpty()) Dialogs.QueueAnswer(TDialogButton::Ok);
    EXPECT_EQ(RunMain({QStringLiteral("varnok")}, Deps()), C.Code) << C.Name;
    EXPECT_EQ(Steps, C.Steps) << C.Name;
    EXPECT_EQ(Dialogs.ShownLines().mid(DialogsBefore), C.Dialogs) << C.Name;
    // Nothing is left behind: no data module, no window.
    EXPECT_EQ(DMMain(), nullptr) << C.Name;
    EXPECT_EQ(Main(), nullptr) << C.Name;
    // The graphics switches are read and kept, whatever follows.
    EXPECT_TRUE(Metal2Status().IsEnabled) << C.Name;
    EXPECT_EQ(Metal2Status().APIMode, 1) << C.Name;
  }
  EXPECT_TRUE(ExitCodes.isEmpty());
}

TEST_F(ProgramStart, TheDiskImageRefusalIsAnInformationWithOneButton) {
  TRunMainDeps D = Deps();
  D.Dialogs = nullptr;  // the program's own dialogs
  QString Text;
  QStringList Buttons;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  // The box's own loop runs this.
  QTimer::singleShot(0, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(Box, nullptr);
    Text = Box->text();
    Icon = Box->icon();
    for (QAbstractButton* B : Box->buttons()) Buttons << B->text();
    TScreenshot::Save(*Box, QStringLiteral("DiskImageRefusal"));
    Box->buttons().value(0)->click();
  });
  EXPECT_EQ(RunMain({QStringLiteral("varnok")}, D), 0);
  EXPECT_EQ(Text, DiskImageText);
  EXPECT_EQ(Icon, QMessageBox::Information);
  EXPECT_EQ(Buttons, QStringList{QStringLiteral("OK")});
  EXPECT_FALSE(Steps.contains(QStringLiteral("DataModule")));
}

TEST_F(ProgramStart, AnExceptionLeavingAnEventHandlerIsReportedAndTheProgramGoesOn) {
  {
    TStdoutCapture Out;
    EXPECT_FALSE(TVarnokApplication::Guarded([]() -> bool { throw std::runtime_error("Liste leer"); }));
    EXPECT_FALSE(TVarnokApplication::Guarded([]() -> bool { throw 42; }));
    EXPECT_TRUE(TVarnokApplication::Guarded([] { return true; }));
    EXPECT_EQ(Out.Text(), QStringLiteral("Exception: Liste leer ()\nException: unknown exception ()\n"));
  }
  // With the data module its handler writes the line.
  Create();
  TStdoutCapture Out;
  EXPECT_FALSE(TVarnokApplication::Guarded([]() -> bool { throw std::runtime_error("Zeitüberschreitung"); }));
  EXPECT_EQ(Out.Text(), QStringLiteral("Exception: Zeitüberschreitung ()\n"));
}

// The program itself: two starts in one user's session.
TEST_F(ProgramStart, ASecondStartBringsTheFirstForwardAndLeavesItsFilesAlone) {
  QString FirstOut;
  // A position in the settings: without one the start asks for the postal code first.
  WriteTestFile(HomePath(QStringLiteral(".local/share/varnok-zuro/zozodadivi/config.ini")),
                "[location]\nuserzip=10115\n");
  Start(First);
  ASSERT_TRUE(WaitForLine(First, FirstOut, QStringLiteral("WINDOW READY"), 60000))
      << FirstOut.toStdString() << First.readAllStandardError().toStdString();
  const QString Folder = HomePath(QStringLiteral(".local/share/varnok-zuro/zozodadivi/"));
  const TFileState Database = StateOf(Folder + QStringLiteral("varnok.pdb"));
  const TFileState Settings = StateOf(Folder + QStringLiteral("config.ini"));
  ASSERT_FALSE(Database.Hash.isEmpty()) << "the first start made the database";
  ASSERT_FALSE(Settings.Hash.isEmpty()) << "the first start wrote the settings";

  // A second start that went on as a program of its own would never end;
  // a slow machine only makes the start slower.
  Start(Second);
  ASSERT_TRUE(Second.waitForFinished(60000)) << "the second start ends by itself";
  EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Second.exitCode(), 0);
  const QString SecondOut = QString::fromUtf8(Second.readAllStandardOutput());
  EXPECT_FALSE(SecondOut.contains(QLatin1String("WINDOW READY"))) << SecondOut.toStdString();
  EXPECT_FALSE(SecondOut.contains(QLatin1String("Program folder"))) << SecondOut.toStdString();

  EXPECT_TRUE(WaitForLine(First, FirstOut, QStringLiteral("RESTORE"), 30000)) << FirstOut.toStdString();
  EXPECT_EQ(First.state(), QProcess::Running) << "the first instance keeps running";
  EXPECT_TRUE(StateOf(Folder + QStringLiteral("varnok.pdb")) == Database) << "varnok.pdb untouched";
  EXPECT_TRUE(StateOf(Folder + QStringLiteral("config.ini")) == Settings) << "config.ini untouched";

  // Once the first has ended, a start is a first start again.
  First.terminate();
  ASSERT_TRUE(First.waitForFinished(30000));
  QString AgainOut;
  Start(Second);
  EXPECT_TRUE(WaitForLine(Second, AgainOut, QStringLiteral("WINDOW READY"), 60000)) << AgainOut.toStdString();
}

TEST_F(ProgramStart, TheImageReadersTakeAtMost128MBFromTheStart) {
  const int Before = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(512);
  SecondInstance = true;  // the shortest way through the main routine
  EXPECT_EQ(RunMain({QStringLiteral("varnok")}, Deps()), 0);
  EXPECT_EQ(QImageReader::allocationLimit(), 128);
  QImageReader::setAllocationLimit(Before);
}

}  // namespace
