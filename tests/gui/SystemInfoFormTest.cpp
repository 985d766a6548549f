// The system-information sheet: opened by the main window's command in the
// default stand, filled with a fresh report; "Senden" asks first, sends on a
// pool thread and says truthfully what happened; closing it before the
// answer touches nothing. Pictures light and dark.

#include "masks/KTV.App.Messages.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.SystemInfo.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <mutex>
#include <semaphore>

namespace {

// Answers a settable result; records who called it from which thread; may
// wait for the test before it answers.
class TFakeSysInfoSender final : public ISysInfoSender {
public:
  // Test and sender share this state through a shared_ptr, so the test can still read the call
  // after the sender object has gone. Lock guards the plain fields, which a pool thread writes;
  // Release is a gate of its own and is used outside the lock.
  struct TState {
    std::mutex Lock;
    bool Result = true;
    int Calls = 0;
    QString User, Report;
    QThread* Thread = nullptr;
    // Starts with its one permit available, so a sender passes at once unless the test has taken
    // the permit first.
    std::binary_semaphore Release{1};
  };
  explicit TFakeSysInfoSender(std::shared_ptr<TState> AState) : FState(std::move(AState)) {}
  bool Send(const QString& AUserName, const QString& AReport) override {
    // Takes the permit and puts it straight back: the count goes 1, 0, 1, and a later call passes
    // as well. While the test holds the permit, the call blocks here.
    FState->Release.acquire();
    FState->Release.release();
    // Locked only after the gate, so Calls() on the test's thread never blocks on a sender that is
    // still waiting.
    std::lock_guard Guard(FState->Lock);
    ++FState->Calls;
    FState->User = AUserName;
    FState->Report = AReport;
    FState->Thread = QThread::currentThread();
    return FState->Result;
  }

private:
  std::shared_ptr<TState> FState;
};

class TSenderServices final : public TNullOnlineServices {
public:
  // Each sender gets the same State, so the calls add up across senders.
  std::unique_ptr<ISysInfoSender> CreateSysInfoSender() override { return std::make_unique<TFakeSysInfoSender>(State); }
  std::shared_ptr<TFakeSysInfoSender::TState> State = std::make_shared<TFakeSysInfoSender::TState>();
};

class SystemInfoForm : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    // The chained arg() calls bind to the last literal only, before the concatenation. FatalText()
    // and OpenFailedText() are therefore not searched for place markers, and "%s" stays as it is.
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() +
                   QStringLiteral("\n120=%s Fahrzeuge in der Liste\n%1=%2\n%3=%4\n")
                       .arg(KTVMsg::SendSystemReport)
                       .arg(Question())
                       .arg(KTVMsg::SystemReportSent)
                       .arg(Sent()))
                      .toUtf8());
    // Set before Open() makes the window. Services belongs to the fixture and so outlives the test
    // body.
    ServicesSeam = &Services;
  }
  static QString Question() { return QStringLiteral("Möchten Sie den Bericht senden?"); }
  static QString Sent() { return QStringLiteral("Der Bericht wurde gesendet."); }

  // The signed-in window with the sheet opened by its command.
  TSystemInfo& Open(bool ADark = false) {
    Make(ADark);
    ShowSignedIn();
    W().findChild<QAction*>(QStringLiteral("acShowSystemStatus"))->trigger();
    QCoreApplication::processEvents();
    const QList<TStandEntry*> Entries = W().DefaultStand()->Entries();
    // The last entry is taken as the sheet just opened; the cast below fails the test if it is
    // another form.
    TStandEntry* Top = Entries.isEmpty() ? nullptr : Entries.last();
    EXPECT_NE(Top, nullptr);
    auto* Form = Top ? qobject_cast<TSystemInfo*>(Top->Widget()) : nullptr;
    EXPECT_NE(Form, nullptr);
    return *Form;
  }
  // Waits until the sheet lies wholly inside the stand (it slides in).
  bool SlidIn(TSystemInfo& AForm) {
    return ServeEventsUntil(
        [&] {
          const QRect R(AForm.mapTo(W().DefaultStand(), QPoint(0, 0)), AForm.size());
          return W().DefaultStand()->rect().contains(R);
        },
        20000);
  }
  static QPlainTextEdit* Memo(TSystemInfo& AForm) { return AForm.findChild<QPlainTextEdit*>(QStringLiteral("mSysInfo")); }
  static QPushButton* SendButton(TSystemInfo& AForm) {
    return AForm.findChild<QPushButton*>(QStringLiteral("pCMDSendReport"));
  }
  int Calls() {
    std::lock_guard Guard(Services.State->Lock);
    return Services.State->Calls;
  }

  void TearDown() override {
    // Only when the test still holds the permit: a second release would push the binary semaphore
    // above its maximum of 1, which is undefined behaviour.
    if (Held) Services.State->Release.release();  // a failed step must not leave the pool waiting
    TMainWindowTest::TearDown();
  }

  TSenderServices Services;
  // True exactly while the test holds the permit of Release; set and cleared next to the acquire
  // and the release.
  bool Held = false;
};

TEST_F(SystemInfoForm, TheCommandShowsTheSheetOnceWithAFreshReport) {
  TSystemInfo& Form = Open();
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Varnok - Systeminformation"));
  EXPECT_EQ(Form.sizeHint(), QSize(367, 527));
  // Once it has slid in, the whole sheet lies inside the stand at the window's design size.
  EXPECT_TRUE(SlidIn(Form));
  EXPECT_TRUE(Memo(Form)->isReadOnly());
  const QString Text = Memo(Form)->toPlainText();
  EXPECT_TRUE(Text.startsWith(QStringLiteral("Varnok Zuro\nVersion: "))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QStringLiteral("\nTheme: Light\n"))) << Text.toStdString();
  EXPECT_TRUE(Form.findChild<QPushButton*>(QStringLiteral("cmdClose"))->isDefault());
  EXPECT_TRUE(Form.findChild<QLabel*>(QStringLiteral("phlblLanguage"))->font().bold());
  // Shown already: the command leaves it as it is.
  W().findChild<QAction*>(QStringLiteral("acShowSystemStatus"))->trigger();
  // Still one entry after the second trigger, so no second sheet was stacked.
  EXPECT_EQ(W().DefaultStand()->Entries().size(), 1);
  // "Schließen" takes it out of the stand.
  QPointer<TSystemInfo> Gone(&Form);
  Form.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
  EXPECT_TRUE(W().DefaultStand()->Entries().isEmpty());
}

TEST_F(SystemInfoForm, SendAnsweredNoSendsNothing) {
  TSystemInfo& Form = Open();
  // Queued before the click, so that the answer is ready when the question appears.
  Dialogs.QueueAnswer(TDialogButton::No);
  SendButton(Form)->click();
  // That nothing is sent shows only by waiting: a sender started by mistake gets time to be
  // counted.
  ServeEventsFor(300);
  EXPECT_EQ(Calls(), 0);
  EXPECT_TRUE(SendButton(Form)->isEnabled());
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Text, Question());
}

TEST_F(SystemInfoForm, SendSaysTruthfullyWhatHappened) {
  for (const bool Ok : {true, false}) {
    SCOPED_TRACE(Ok);
    // The second round needs a new window, so the first round's is taken down before Open() makes
    // the next.
    if (FWindow) {
      FWindow.reset();
      Destroy();
    }
    // Written without the lock, because no sender runs before the click below.
    Services.State->Result = Ok;
    Services.State->Calls = 0;
    TSystemInfo& Form = Open();
    DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
    // Dialogs are counted from here: the question is at index Before, the result message at Before
    // + 1.
    const qsizetype Before = Dialogs.Shown().size();
    Dialogs.QueueAnswer(TDialogButton::Yes);
    Dialogs.QueueAnswer(TDialogButton::Ok);
    SendButton(Form)->click();
    ASSERT_TRUE(ServeEventsUntil([&] { return Dialogs.Shown().size() == Before + 2; })) << Dialogs.ShownLines().join(QLatin1Char('|')).toStdString() << " calls " << Calls();
    EXPECT_EQ(Calls(), 1);
    // Read without the lock: the result message is shown only after Send has returned.
    EXPECT_EQ(Services.State->User, QStringLiteral("dealer"));
    EXPECT_EQ(Services.State->Report, Memo(Form)->toPlainText());
    EXPECT_NE(Services.State->Thread, QThread::currentThread());
    EXPECT_EQ(Dialogs.Shown()[Before + 1].Text, Ok ? Sent() : TSystemInfo::SendFailedText());
    // After a success the button stays disabled; after a failure the user can try again.
    EXPECT_EQ(SendButton(Form)->isEnabled(), !Ok);
  }
}

TEST_F(SystemInfoForm, AnAnswerAfterTheSheetHasGoneTouchesNothing) {
  TSystemInfo& Form = Open();
  Services.State->Release.acquire();  // the sender waits
  Held = true;
  Dialogs.QueueAnswer(TDialogButton::Yes);
  SendButton(Form)->click();
  ASSERT_TRUE(ServePostedSoFar());  // "Yes" has started the sender
  QPointer<TSystemInfo> Gone(&Form);
  Form.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
  ASSERT_TRUE(W().DefaultStand()->Entries().isEmpty());
  // Carries out a pending deleteLater now, so that the sheet is destroyed before the sender may
  // answer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(Gone.isNull());
  Services.State->Release.release();
  Held = false;
  // Closing the sheet does not cancel the sending: the call is still counted once.
  ASSERT_TRUE(ServeEventsUntil([&] { return Calls() == 1; }));
  // Calls() rises before Send returns, so the answer needs this extra time to reach the main
  // thread.
  ServeEventsFor(300);
  EXPECT_EQ(Dialogs.Shown().size(), 1);  // the question only
}

TEST_F(SystemInfoForm, Screenshot) {
  for (const bool Dark : {false, true}) {
    if (FWindow) {
      FWindow.reset();
      Destroy();
    }
    TSystemInfo& Form = Open(Dark);
    // Waits for the slide to end, otherwise the picture could catch the sheet halfway.
    ASSERT_TRUE(SlidIn(Form));
    EXPECT_FALSE(TScreenshot::Save(W(), Dark ? QStringLiteral("SystemInfoForm-dark") : QStringLiteral("SystemInfoForm-light")).isEmpty());
    EXPECT_FALSE(TScreenshot::Save(Form, Dark ? QStringLiteral("SystemInfoForm-sheet-dark") : QStringLiteral("SystemInfoForm-sheet-light")).isEmpty());
  }
}

}  // namespace
