// The small forms: the in-window notice closes itself once or on "Ok", the
// start-up progress holds its bar to 1..100, the picture preview closes on a
// click or Return only, the about box opens without blocking and its links
// go to the desktop's handler; the main window shows the progress and the
// notice in its stands. Pictures of each.

#include "FakeCredentialStore.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.AboutVnk.h"
#include "gui/KTV.OSX.GUI.Forms.InitStatus.h"
#include "gui/KTV.OSX.GUI.Forms.WaitStatus.h"
#include "gui/KTV.OSX.GUI.Frames.InternNotification.h"
#include "gui/KTV.OSX.GUI.Frames.PicturePreview.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// Checks the small forms in two ways: some tests drive a form on its own, the others go through
// the signed-in main window and look at the stand that holds the form. SetUp puts a fake launcher
// and a fake credential store in place, so links that are opened end up in a list the test can
// read. Tests that need the window call Window() first, because W() and its stands are used only
// after that. Closing is checked in two steps: the owner lets go of the form at once, while the
// object itself may be deleted later, which Deleted() and a QPointer observe.
class SmallDialogs : public TMainWindowTest {
protected:
  void SetUp() override {
    // Read before the base SetUp runs, so Built keeps the value the environment had on entry;
    // ResourcesDir() is asked only afterwards, and the icon is copied from the one to the other.
    const QString Built = qEnvironmentVariable("VARNOK_RESOURCES");
    TMainWindowTest::SetUp();
    // The program icon of the about box.
    const QString Icon = QStringLiteral("/desktop/varnok-zuro.svg");
    WriteTestFile(ResourcesDir() + Icon, ReadTestFile(Built + Icon));
    // The fixture keeps its own share of the launcher it hands over, so a test can still read
    // URLs() after the window has used it.
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
  }
  void TearDown() override {
    // The base class is torn down while the fake credential store is still in place; resetting the
    // scope first would leave that teardown without it.
    TMainWindowTest::TearDown();
    Credentials.reset();
  }
  // The signed-in window, laid out.
  void Window(bool ADark = false) {
    Make(ADark);
    ShowSignedIn();
  }
  // A 2:1 picture, 600 x 300, whose gradient starts in blue at the top left. The preview test
  // relies on both: the proportions for the fitted size, and the corner pixel not being black.
  static QPixmap Picture() {
    QPixmap P(600, 300);
    QPainter Painter(&P);
    QLinearGradient G(0, 0, 600, 300);
    G.setColorAt(0, QColor(0x2E, 0x6F, 0xB7));
    G.setColorAt(1, QColor(0xB5, 0xEE, 0x86));
    Painter.fillRect(P.rect(), G);
    Painter.setPen(Qt::white);
    QFont F = Painter.font();
    // Sized in pixels rather than points, so the text fills the same part of the picture whatever
    // the screen's resolution.
    F.setPixelSize(48);
    Painter.setFont(F);
    Painter.drawText(P.rect(), Qt::AlignCenter, QStringLiteral("Autohaus Muster"));
    return P;
  }
  // True once AObject has gone; deleteLater's event is handled here, as the
  // event loop at its top level would.
  template <class T>
  static bool Deleted(const QPointer<T>& AObject) {
    // The null receiver delivers the pending deletions of all objects, not just AObject's, so
    // other raw pointers to objects already given to deleteLater dangle after this call. The
    // QPointer becomes null by itself when its object is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return AObject.isNull();
  }
  std::shared_ptr<TFakeLauncher> Launcher;
  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
};

TEST_F(SmallDialogs, TheNoticeClosesItselfOnceAfterItsTime) {
  TInternNotificationFrame Frame;
  int Cancels = 0;
  Frame.OnCancel = [&Cancels] { ++Cancels; };
  EXPECT_EQ(Frame.AutoCloseTime(), 30000);
  EXPECT_FALSE(Frame.tmrAutoClose().isActive()) << "off until AutoClose";
  // The time is set before the timer is switched on, and the interval checked below is this 20 ms,
  // not the default 30000.
  Frame.SetAutoCloseTime(20);
  Frame.SetAutoClose(true);
  EXPECT_TRUE(Frame.AutoClose());
  EXPECT_EQ(Frame.tmrAutoClose().interval(), 20);
  ASSERT_TRUE(ServeEventsUntil([&] { return Cancels > 0; }, 20000));
  // Five times the 20 ms interval: a timer that went on repeating would raise Cancels above 1
  // here.
  ServeEventsFor(100);
  EXPECT_EQ(Cancels, 1);
  // Closing puts the default time back, so a time that was set holds for one showing only.
  EXPECT_EQ(Frame.AutoCloseTime(), 30000);
  EXPECT_FALSE(Frame.tmrAutoClose().isActive());
}

TEST_F(SmallDialogs, OkStopsTheTimerAndCallsOnCancelWhenThereIsOne) {
  // The second round leaves OnCancel unset: "Ok" must still stop the timer and reset the time,
  // without calling an empty function.
  for (const bool WithCancel : {true, false}) {
    SCOPED_TRACE(WithCancel);
    TInternNotificationFrame Frame;
    int Cancels = 0;
    if (WithCancel) Frame.OnCancel = [&Cancels] { ++Cancels; };
    Frame.SetAutoCloseTime(150);
    Frame.SetAutoClose(true);
    QTest::mouseClick(Frame.cmdClose(), Qt::LeftButton);
    EXPECT_EQ(Cancels, WithCancel ? 1 : 0);
    EXPECT_FALSE(Frame.tmrAutoClose().isActive());
    EXPECT_EQ(Frame.AutoCloseTime(), 30000);
    // Twice the 150 ms the timer was set to, so a timer still running after the click would have
    // fired by now.
    ServeEventsFor(300);
    EXPECT_EQ(Cancels, WithCancel ? 1 : 0) << "the timer does not fire after Ok";
    Frame.SetAutoClose(false);
    EXPECT_FALSE(Frame.tmrAutoClose().isActive());
  }
}

TEST_F(SmallDialogs, TheProgressBarIsHeldToItsRangeAndPaintedAtOnce) {
  TInitStatus Sheet;
  EXPECT_EQ(Sheet.windowTitle(), QStringLiteral("Varnok - Initialisiere..."));
  EXPECT_EQ(Sheet.size(), QSize(420, 101));
  EXPECT_EQ(Sheet.ProgressBar()->value(), 1);
  Sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Sheet));
  const struct {
    int Position;
    const char* Text;
    int Shown;
  } Cases[] = {{0, "a", 1}, {50, "b", 50}, {150, "c", 100}, {-5, "d", 1}, {100, "e", 100}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Position);
    Sheet.UpdateProgress(C.Position, QString::fromUtf8(C.Text));
    EXPECT_EQ(Sheet.ProgressBar()->value(), C.Shown);
    // The text is taken over even when the position was out of range.
    EXPECT_EQ(Sheet.lblStatus()->text(), QString::fromUtf8(C.Text));
  }
}

TEST_F(SmallDialogs, TheWaitSheet) {
  TWaitStatus Sheet;
  EXPECT_EQ(Sheet.size(), QSize(400, 90));
  EXPECT_EQ(Sheet.nslWait()->text(), QStringLiteral("Bitte warten..."));
  EXPECT_EQ(Sheet.nslWait()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator instead of a
  // percentage.
  EXPECT_EQ(Sheet.nspiAni()->minimum(), 0);
  EXPECT_EQ(Sheet.nspiAni()->maximum(), 0) << "busy";
  // The sheet does not fill FI by itself; whoever shows it in a stand stores the entry there, as
  // the Screenshot test does.
  EXPECT_EQ(Sheet.FI, nullptr);
}

TEST_F(SmallDialogs, ThePreviewClosesOnAClickOrReturnOnly) {
  TPicturePreviewFrame Frame;
  int Cancels = 0;
  Frame.OnCancel = [&Cancels] { ++Cancels; };
  const struct {
    Qt::Key Key;
    bool Accepted;
    int Cancels;
  } Keys[] = {{Qt::Key_Escape, false, 0}, {Qt::Key_A, false, 0}, {Qt::Key_Return, true, 1}, {Qt::Key_Enter, true, 2}};
  for (const auto& K : Keys) {
    SCOPED_TRACE(K.Key);
    QKeyEvent Press(QEvent::KeyPress, K.Key, Qt::NoModifier);
    QCoreApplication::sendEvent(&Frame, &Press);
    // An event left unaccepted is one the frame did not use; Qt would offer such a key to the
    // parent widget next.
    EXPECT_EQ(Press.isAccepted(), K.Accepted);
    EXPECT_EQ(Cancels, K.Cancels);
  }
  Frame.resize(300, 200);
  Frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  QTest::mouseClick(Frame.PictureImage(), Qt::LeftButton, {}, Frame.PictureImage()->rect().center());
  EXPECT_EQ(Cancels, 3) << "a click on the picture";
  // Sent to the frame itself, close to its corner, so the frame has to react without help from the
  // picture's label. The total goes on from the keys: 2, then 3 and 4.
  QTest::mouseClick(&Frame, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(Cancels, 4) << "a click on the frame";
  // Without OnCancel nothing happens.
  Frame.OnCancel = nullptr;
  QKeyEvent Return(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&Frame, &Return);
  EXPECT_EQ(Cancels, 4);
}

TEST_F(SmallDialogs, ThePreviewFitsACopyOfThePicture) {
  TPicturePreviewFrame Frame;
  Frame.resize(316, 216);
  Frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  QPixmap Source = Picture();
  Frame.SetBitmap(Source);
  // Blackens the caller's pixmap after it was handed over. A frame that only referred to Source
  // would now show black at (0, 0), where the gradient is blue.
  Source.fill(Qt::black);
  EXPECT_EQ(Frame.Bitmap().size(), QSize(600, 300));
  EXPECT_NE(Frame.Bitmap().toImage().pixelColor(0, 0), QColor(Qt::black)) << "a copy";
  // Fitted with its proportions into the 300 x 200 room inside the margins.
  EXPECT_EQ(Frame.PictureImage()->pixmap().size(), QSize(300, 150));
}

TEST_F(SmallDialogs, TheAboutBoxOpensWithoutBlockingAndItsLinksGoToTheDesktop) {
  Window();
  TFormAbout* Box = TFormAbout::Show(&W());
  ASSERT_NE(Box, nullptr);
  EXPECT_TRUE(Box->isVisible()) << "open() returns at once";
  EXPECT_EQ(Box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(Box->size(), QSize(355, 367));
  EXPECT_EQ(Box->windowTitle(), QStringLiteral("Über Varnok Zuro"));
  EXPECT_EQ(TFormAbout::Show(&W()), Box) << "one box at a time";
  EXPECT_TRUE(Box->lblVersion()->text().startsWith(QStringLiteral("Version: ")));
  EXPECT_TRUE(Box->lblVersion()->text().endsWith(QStringLiteral(" (Linux64)")));
  EXPECT_TRUE(Box->Credits()->text().contains(QStringLiteral("GeoNames")));
  // The CC BY licence requires attribution, so the credits must go on naming both the source and
  // the licence.
  EXPECT_TRUE(Box->Credits()->text().contains(QStringLiteral("CC BY 4.0")));
  for (QLabel* Link : {Box->lblMail(), Box->lblURL()}) {
    auto* Glow = qobject_cast<QGraphicsDropShadowEffect*>(Link->graphicsEffect());
    ASSERT_NE(Glow, nullptr);
    EXPECT_EQ(Glow->color().rgba(), 0xFFB5EE86u);
    EXPECT_FALSE(Glow->isEnabled()) << "only under the mouse";
  }
  QTest::mouseClick(Box->lblMail(), Qt::LeftButton);
  QTest::mouseClick(Box->lblURL(), Qt::LeftButton);
  Box->TMSFMXHTMLText1AnchorClick(QStringLiteral("https://www.geonames.org"));
  // Compares the whole list, so the order counts and a link opened twice would fail as well.
  EXPECT_EQ(Launcher->URLs(), (QStringList{QStringLiteral("mailto:support@varnok.invalid"),
                                           QStringLiteral("https://www.varnok.invalid"),
                                           QStringLiteral("https://www.geonames.org")}));
  // Finished: the box goes.
  QPointer<TFormAbout> Watch(Box);
  Box->reject();
  // reject() itself must clear Current(); the object may live on until its deferred deletion is
  // handled, hence the wait below.
  EXPECT_EQ(TFormAbout::Current(), nullptr);
  EXPECT_TRUE(ServeEventsUntil([&] { return Deleted(Watch); }, 20000));
}

TEST_F(SmallDialogs, TheAboutCommandOpensTheBox) {
  Window();
  W().acShowAboutExecute();
  ASSERT_NE(TFormAbout::Current(), nullptr);
  EXPECT_EQ(TFormAbout::Current()->parentWidget(), &W());
  // Show() hands back a box that is still current, so this one is finished before the test ends.
  TFormAbout::Current()->reject();
}

TEST_F(SmallDialogs, TheWindowShowsTheProgressInTheSheetStandUntilItIsClosed) {
  Window();
  IShell& Shell = Forwarding;
  Shell.ShowProgress(50, QStringLiteral("b"));
  TInitStatus* Sheet = W().ProgressSheet();
  ASSERT_NE(Sheet, nullptr);
  ASSERT_NE(Sheet->FI, nullptr);
  EXPECT_EQ(Sheet->FI->Stand(), W().SheetStand());
  EXPECT_TRUE(Sheet->FI->IsShown());
  EXPECT_EQ(Sheet->ProgressBar()->value(), 50);
  EXPECT_EQ(Sheet->lblStatus()->text(), QStringLiteral("b"));
  Shell.ShowProgress(150, QStringLiteral("c"));
  EXPECT_EQ(W().ProgressSheet(), Sheet) << "one sheet for the whole start-up";
  EXPECT_EQ(Sheet->ProgressBar()->value(), 100);
  QPointer<TInitStatus> Watch(Sheet);
  Shell.CloseProgress();
  // The window forgets the sheet and the stand is empty as soon as CloseProgress returns. Sheet
  // must not be used from here on; only Watch may be asked.
  EXPECT_EQ(W().ProgressSheet(), nullptr);
  EXPECT_FALSE(W().SheetStand()->ShowsAny());
  EXPECT_TRUE(ServeEventsUntil([&] { return Deleted(Watch); }, 20000));
  // Closing again with no sheet open must do nothing.
  Shell.CloseProgress();
}

TEST_F(SmallDialogs, TheWindowShowsTheNoticeInTheNotificationStandUntilItHasClosed) {
  Window();
  IShell& Shell = Forwarding;
  EXPECT_FALSE(Shell.NotificationShowing());
  Shell.ShowInternNotification(QStringLiteral("x"), 0xFFFF0000, 20);
  EXPECT_TRUE(Shell.NotificationShowing());
  auto* Frame = W().NotificationStand()->findChild<TInternNotificationFrame*>();
  ASSERT_NE(Frame, nullptr);
  EXPECT_EQ(Frame->Text(), QStringLiteral("x"));
  EXPECT_EQ(Frame->FontColor(), 0xFFFF0000u);
  // Makes Qt apply the style to the label now; the palette read next could otherwise still lack
  // the notice's colour.
  Frame->lblInfo()->ensurePolished();
  EXPECT_EQ(Frame->lblInfo()->palette().color(Frame->lblInfo()->foregroundRole()), QColor(Qt::red))
      << "the notice's colour wins over the stand's colour for labels";
  EXPECT_TRUE(ServeEventsUntil([&] { return !Shell.NotificationShowing(); }, 20000));
  // Waited for separately, because the notice may count as closed before its entry has left the
  // stand.
  EXPECT_TRUE(ServeEventsUntil([&] { return W().NotificationStand()->Entries().isEmpty(); }, 20000));
  // "Ok" closes the next one at once.
  Shell.ShowInternNotification(QStringLiteral("y"), 0xFF000000, 30000);
  Frame = W().NotificationStand()->findChild<TInternNotificationFrame*>(QString(), Qt::FindChildrenRecursively);
  // The search above may find nothing yet or another notice, so the frame is picked by its text.
  ASSERT_TRUE(ServeEventsUntil([&] {
    for (auto* F : W().NotificationStand()->findChildren<TInternNotificationFrame*>())
      if (F->Text() == QStringLiteral("y")) Frame = F;
    return Frame && Frame->Text() == QStringLiteral("y");
  }));
  QTest::mouseClick(Frame->cmdClose(), Qt::LeftButton);
  // Checked without serving events: with 30000 ms to run, only the click can have closed it.
  EXPECT_FALSE(Shell.NotificationShowing());
}

TEST_F(SmallDialogs, Screenshot) {
  for (const bool Dark : {false, true}) {
    const QString Look = Dark ? QStringLiteral("dark") : QStringLiteral("light");
    Remake(Dark);
    ShowSignedIn();
    W().ShowInternNotification(QStringLiteral("Ihre Fahrzeuglisten sind voll. Neue Treffer werden verworfen, bis Sie "
                                              "Fahrzeuge löschen oder parken."),
                               0xFFD32F2F, 30000);
    // A picture taken during the slide would show the notice halfway; each form below is waited
    // for in the same way.
    ASSERT_TRUE(WaitForSettledWindow()) << "the notification did not finish sliding in";
    TScreenshot::Save(W(), QStringLiteral("notification-") + Look);
    W().DoOnGlobalEsc();
    W().ShowProgress(42, QStringLiteral("Suchaufträge werden geladen …"));
    ASSERT_TRUE(WaitForSettledWindow()) << "the progress sheet did not finish sliding in";
    TScreenshot::Save(W(), QStringLiteral("progress-") + Look);
    W().CloseProgress();
    auto* Wait = new TWaitStatus;
    Wait->FI = W().SheetStand()->Show(Wait);
    ASSERT_TRUE(WaitForSettledWindow()) << "the wait sheet did not finish sliding in";
    TScreenshot::Save(W(), QStringLiteral("wait-") + Look);
    Wait->FI->Close();
    auto* Preview = new TPicturePreviewFrame;
    Preview->SetBitmap(Picture());
    TStandEntry* Entry = W().PopupStand()->Show(Preview);
    ASSERT_TRUE(WaitForSettledWindow()) << "the preview did not settle";
    TScreenshot::Save(W(), QStringLiteral("preview-") + Look);
    Entry->Close();
    TFormAbout* Box = TFormAbout::Show(&W());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Box));
    // The about box is a window of its own, so it is saved by itself instead of through W().
    TScreenshot::Save(*Box, QStringLiteral("about-") + Look);
    Box->reject();
    QCoreApplication::processEvents();
  }
}

}  // namespace
