// A forced close ("--quit-after", the updater's "shutdown") ends the program
// whatever is open: the position question at the first start (window-modal
// over the shown window), a search-mask sheet with its choice popup, the
// settings dialog, the close question the dealer left open. Each case runs the event
// loop as the program does and must come back by itself; a watchdog that
// closes everything after ten seconds and a margin marks the case failed.

#include "app/KTV.App.CloseSequence.h"
#include "gui/KTV.App.MaskForms.h"
#include "services/app/KTV.App.ControlServer.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "gui/masks/KTV.Masks.Widgets.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "core/KTV.Paths.h"
#include "ProgramRunTestSupport.h"
#include "MaskVocabularyFolder.h"
#include "main/main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ten seconds, and a margin for a loaded machine.
constexpr int DeadlineMs = 10000 + 10000;

enum class TTrigger { QuitAfter, Shutdown };

const char* TriggerName(TTrigger A) {
  return A == TTrigger::QuitAfter ? "--quit-after" : "shutdown";
}

// Every visible window and popup closed, every loop told to end: what the
// watchdog does when the program did not end by itself.
void CloseEverything() {
  while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
  for (QWidget* Top : QApplication::topLevelWidgets()) {
    if (!Top->isVisible()) continue;
    if (auto* Dialog = qobject_cast<QDialog*>(Top)) Dialog->done(QDialog::Rejected);
    else Top->close();
  }
  QCoreApplication::exit(99);
}

// Arms itself on construction; Stepped() once it had to end the run.
class TWatchdog {
public:
  TWatchdog() {
    FTimer.setInterval(DeadlineMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      FStepped = true;
      FTimer.setInterval(500);
      CloseEverything();
    });
    FTimer.start();
  }
  bool Stepped() const { return FStepped; }

private:
  QTimer FTimer;
  bool FStepped = false;
};

// Sends the updater's "shutdown" with the run's key to the data module's
// control server, from inside whatever loop runs.
class TUpdaterClient {
public:
  void Shutdown(TDMMain& ADM) {
    ADM.UpdateFlow().StartControlServer();
    ASSERT_TRUE(ADM.UpdateFlow().ControlServerActive());
    const QByteArray Message =
        "{\"authkey\":\"" + ADM.UpdateFlow().ControlServerAuthKey().toUtf8() + "\",\"command\":\"shutdown\"}\n";
    QObject::connect(&FSocket, &QTcpSocket::connected, [this, Message] {
      FSocket.write(Message);
      FSocket.flush();
    });
    QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { Replies += FSocket.readAll(); });
    FSocket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(ADM.UpdateFlow().ControlServerPort()));
  }
  QByteArray Replies;

private:
  QTcpSocket FSocket;
};

class ForcedCloseAnyState : public TProgramRunTest {
protected:
  void TearDown() override {
    TProgramRunTest::TearDown();
    UnregisterMaskForms();
    TMaskTimings::Designed();
  }

  // The main routine with the program's dialogs and event loop, on the
  // fixture's clock and without network.
  TRunMainDeps RunDeps() {
    TRunMainDeps D;
    D.Startup = [] {};
    D.IsKTVRunning = [] { return false; };
    D.LoadServiceConfig = [] {};
    D.IsStartFromDMG = [] { return false; };
    D.WebEngineCanStart = [] { return false; };
    D.AdjustDataModule = [this](TDMMainDeps& ADM) {
      ADM.Clock = &Clock;
      ADM.Exit = [this](int ACode) { ExitCodes << ACode; };
      ADM.IPv6Probe = Probe.Function();
      ADM.ControlServerPort = 0;
    };
    D.AdjustWindow = [](TMainDeps& AWindow) {
      AWindow.CheckIntegrity = [] { return true; };
      AWindow.StartRemoteTool = [] { return false; };
    };
    return D;
  }

  // The signed-in window, shown, on the program's own dialogs.
  void SignedIn() {
    QtDialogs = std::make_unique<TQtDialogs>();
    DialogsOverride = QtDialogs.get();
    Make();
    QtDialogs->SetParentWindow(&W());
    ShowSignedIn();
  }

  // Runs the event loop as the program does until it ends by itself (the
  // window closed last) and checks what a forced close leaves: the close
  // sequence ran without a question, nothing is shown any more.
  void RunUntilTheEnd(TTrigger ATrigger) {
    TUpdaterClient Updater;
    // What the program's timer does for --quit-after, once the loop runs.
    QTimer::singleShot(100, &W(), [&] {
      if (ATrigger == TTrigger::QuitAfter) DM().DoHalt();
      else Updater.Shutdown(DM());
    });
    TWatchdog Watchdog;
    const int Code = QCoreApplication::exec();
    EXPECT_FALSE(Watchdog.Stepped()) << "the program did not end within the deadline";
    EXPECT_EQ(Code, 0);
    EXPECT_FALSE(W().isVisible());
    ASSERT_NE(W().CloseSequence(), nullptr);
    EXPECT_TRUE(W().CloseSequence()->Finished());
    EXPECT_TRUE(W().CloseSequence()->Trace().contains(u"stop stream"_s)) << W().CloseSequence()->Trace().join(u", "_s).toStdString();
    EXPECT_FALSE(W().CloseSequence()->Trace().contains(u"confirm"_s));
    for (QWidget* Top : QApplication::topLevelWidgets())
      EXPECT_FALSE(Top->isVisible()) << Top->metaObject()->className() << " " << Top->objectName().toStdString();
    if (ATrigger == TTrigger::Shutdown) {
      EXPECT_EQ(Updater.Replies, QByteArray("10: ok\r\n"));
    }
  }

  std::unique_ptr<TQtDialogs> QtDialogs;
};

// The program itself on a fresh home: its window opens with the position
// question over it. "--quit-after" counts from the program's start, so its
// time is what the question may take to open: a quit that came first would
// end the program before anything is asked (nothing to cancel). The start
// takes well under a second on an idle machine; the time given holds with
// every processor busy several times over, and the test says when the
// question was not open in time instead of what the settings lack.
TEST_F(ForcedCloseAnyState, TheProgramEndsOnQuitAfterWhileThePositionQuestionIsOpen) {
  constexpr int QuitAfterMs = 15000;
  QProcessEnvironment Env = ProgramEnvironment();
  Env.insert(u"VARNOK_TEST_MARKERS"_s, u"1"_s);
  Program.setProcessEnvironment(Env);
  const QString Config = HomePath(u".local/share/varnok-zuro/zozodadivi/config.ini"_s);
  ASSERT_FALSE(QFileInfo::exists(Config));
  Program.start(QStringLiteral(VARNOK_PROGRAM), {u"--quit-after"_s, QString::number(QuitAfterMs)});
  ASSERT_TRUE(Program.waitForStarted(10000));
  // The quit's time counts from the application object: the process's own
  // start comes before it, and the close after it; both take seconds on a
  // loaded machine.
  EXPECT_TRUE(Program.waitForFinished(QuitAfterMs + 3 * DeadlineMs)) << "still running";
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 0) << Program.readAllStandardError().toStdString();
  const QByteArray Out = Program.readAllStandardOutput();
  ASSERT_TRUE(Out.contains("POSITION QUESTION\n")) << "the question was not open when the quit came\n" << Out.toStdString();
  // The question ended as cancelled: no position, and it will be asked again.
  const QString Settings = QString::fromUtf8(ReadTestFile(Config));
  EXPECT_TRUE(Settings.contains(u"plzselected=0"_s) && Settings.contains(u"userzip=\n"_s)) << Settings.toStdString();
}

TEST_F(ForcedCloseAnyState, ThePositionQuestionAtTheFirstStart) {
  for (const TTrigger Trigger : {TTrigger::QuitAfter, TTrigger::Shutdown}) {
    SCOPED_TRACE(TriggerName(Trigger));
    QFile::remove(ConfigFile());
    TUpdaterClient Updater;
    bool Asked = false;
    bool OverTheWindow = false;
    // Watches for the question from the program's loop.
    QTimer Look;
    QObject::connect(&Look, &QTimer::timeout, [&] {
      TSelectPLZ* Question = TSelectPLZ::Current();
      if (Asked || !Question || !Question->isVisible()) return;
      Asked = true;
      QWidget* Parent = Question->parentWidget();
      OverTheWindow = qobject_cast<TMain*>(Parent) && Parent->isVisible() &&
                      Question->windowModality() == Qt::WindowModal;
      // What the program's timer does for --quit-after, now that the
      // question is open (the argument itself: the test above).
      if (Trigger == TTrigger::QuitAfter) DMMain()->DoHalt();
      else Updater.Shutdown(*DMMain());
    });
    Look.start(20);
    TWatchdog Watchdog;
    const int Code = RunMain({u"varnok"_s}, RunDeps());
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(OverTheWindow);
    EXPECT_FALSE(Watchdog.Stepped()) << "the program did not end within the deadline";
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(DMMain(), nullptr);
    EXPECT_EQ(TSelectPLZ::Current(), nullptr);
    if (Trigger == TTrigger::Shutdown) {
      EXPECT_EQ(Updater.Replies, QByteArray("10: ok\r\n"));
    }
    EXPECT_TRUE(ExitCodes.isEmpty());
  }
}

TEST_F(ForcedCloseAnyState, ASearchMaskSheetWithItsChoicePopup) {
  WriteMaskVocabulary(ResourcesDir() + u"/ktvdata.db"_s);
  TMaskTimings::None();
  RegisterMaskForms();
  for (const TTrigger Trigger : {TTrigger::QuitAfter, TTrigger::Shutdown}) {
    SCOPED_TRACE(TriggerName(Trigger));
    SignedIn();
    W().MasksClick();
    W().MasksPane().acMasksNew()->trigger();
    QTest::mouseClick(W().MasksPane().NewLabel(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    TStandEntry* Entry = W().DefaultStand()->Find("TKFZNewMask");
    ASSERT_NE(Entry, nullptr);
    ASSERT_TRUE(Entry->Widget()->isVisible());
    auto* Fuel = qobject_cast<TMultiChoiceField*>(Entry->Widget()->findChild<QLineEdit*>(u"txtFuel"_s));
    ASSERT_NE(Fuel, nullptr);
    Fuel->TogglePopup();
    const QPointer<QFrame> Popup = Fuel->Popup();
    ASSERT_TRUE(Popup->isVisible());
    RunUntilTheEnd(Trigger);
    EXPECT_TRUE(!Popup || !Popup->isVisible());
    // The sheet was closed, not only hidden with the window.
    EXPECT_EQ(EntriesOf("TKFZNewMask"), 0);
    FWindow.reset();
    Destroy();
  }
}

TEST_F(ForcedCloseAnyState, TheSettingsDialog) {
  for (const TTrigger Trigger : {TTrigger::QuitAfter, TTrigger::Shutdown}) {
    SCOPED_TRACE(TriggerName(Trigger));
    SignedIn();
    W().acShowPropertiesExecute();
    QPointer<TfrProperties> Settings = TfrProperties::Current();
    ASSERT_NE(Settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Settings.data()));
    RunUntilTheEnd(Trigger);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Settings.isNull());
    FWindow.reset();
    Destroy();
  }
}

// The dealer closed the window and the close question is open over it.
TEST_F(ForcedCloseAnyState, TheCloseQuestion) {
  for (const TTrigger Trigger : {TTrigger::QuitAfter, TTrigger::Shutdown}) {
    SCOPED_TRACE(TriggerName(Trigger));
    SignedIn();
    EXPECT_FALSE(W().close());
    QPointer<QMessageBox> Box;
    ASSERT_TRUE(ServeEventsUntil([&] {
      for (QWidget* Top : QApplication::topLevelWidgets())
        if (auto* B = qobject_cast<QMessageBox*>(Top); B && B->isVisible()) Box = B;
      return !Box.isNull();
    }));
    RunUntilTheEnd(Trigger);
    EXPECT_TRUE(Box.isNull() || !Box->isVisible());
    // The forced close made no backup.
    EXPECT_FALSE(QFileInfo::exists(GetKTVBackupDirPath() + u"backup.pdb"_s));
    FWindow.reset();
    Destroy();
  }
}

}  // namespace
