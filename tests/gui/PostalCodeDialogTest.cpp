// The postal-code dialog: the typed-character filter, the "Ok" rule and the
// five-digit check, the other-country panel with picked coordinates,
// cancel, the sensor lookup on a worker (the window stays responsive but
// cannot be cancelled), its failure messages, DoSelect, and pictures.
// Offscreen, fake sensors, fake geocoder and address search, the position
// wait at 10 ms, no animations.

#include "FakeGeoServices.h"
#include "app/KTV.App.PositionLookup.h"
#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Compared word for word with the text of the warning "Ok" shows, so a change of wording in the
// dialog has to be made here too.
const QString BadZipText = QStringLiteral("Die eingegebene Postleitzahl hat kein gültiges Format.");

// Each test opens its dialog through Open, over fake sensors and fake services, and drives it with
// key events and clicks. The fake geocoder can hold its reply until Release, so a test can look at
// the dialog in the middle of a lookup. The message boxes the dialog raises are read back from
// Dialogs.Shown().
class PostalCodeDialog : public TMainWindowTest {
protected:
  // The animation length and the position wait are set on the classes, not on a dialog, so they
  // would carry over into later tests: TearDown puts 200 and 5000 back.
  void SetUp() override {
    TMainWindowTest::SetUp();
    TSelectPLZ::SetAnimationLength(0);
    TPositionLookup::SetWaitMs(10);
    ServicesSeam = &Geo;
  }
  // Release comes first, so that a worker still held in the fake geocoder by a test that ended
  // early can go on. The dialog goes before the base class takes down what lies under it.
  void TearDown() override {
    Geo.Geo.Release();
    delete Dialog.data();
    TPositionLookup::SetWaitMs(5000);
    TSelectPLZ::SetAnimationLength(200);
    TMainWindowTest::TearDown();
  }
  // May be called repeatedly in one test: each call installs a fresh set of sensors and replaces
  // the dialog, while Create runs only when there is no FDM yet. With ASensors = 0 the list stays
  // empty, as on a computer without a sensor.
  TSelectPLZ& Open(int ASensors = 1) {
    Sensors = std::make_shared<TFakeLocationSensors>();
    for (int I = 0; I < ASensors; ++I) {
      auto S = std::make_shared<TFakeLocationSensor>();
      S->Lat = 50.1;
      S->Lon = 8.6;
      Sensors->Items.push_back(S);
    }
    TPlatformServices::SetLocationSensors(Sensors);
    if (!FDM) Create();
    // The pointer is null on the first call and after a test has deleted the dialog itself;
    // deleting null does nothing.
    delete Dialog.data();
    Dialog = new TSelectPLZ;
    // open() shows the dialog modally but returns at once, where exec() would block the test in a
    // loop of its own.
    Dialog->open();
    QCoreApplication::processEvents();
    return *Dialog;
  }
  // Looks the field up anew on each call, since a pointer kept from before another Open would
  // point into a deleted dialog.
  QLineEdit* Zip() { return Dialog->txtLocationPLZ(); }
  // Runs the lookup until its timer has handed the request to the worker.
  void StartLookup() {
    Dialog->sbGetLocation()->click();
    // The count runs on through the whole test, so this wait only means something for a test's
    // first lookup; a later one would find it above 0 already.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Geo.Geo.SyncCalls() > 0; }, 20000));
  }
  // qWaitFor keeps the event loop running while it polls, which the lookup needs to finish on the
  // main thread.
  void WaitForLookupEnd() { ASSERT_TRUE(QTest::qWaitFor([&] { return !Dialog->LookupRunning(); }, 20000)); }

  TFakeGeoServices Geo;
  std::shared_ptr<TFakeLocationSensors> Sensors;
  // Turns null when the dialog is deleted, so a delete in a test and the one in TearDown never hit
  // the same dialog twice.
  QPointer<TSelectPLZ> Dialog;
};

TEST_F(PostalCodeDialog, DesignAndFocus) {
  Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.data()));
  EXPECT_EQ(Dialog->windowTitle(), u"Willkommen bei Varnok");
  EXPECT_EQ(Dialog->size(), QSize(304, 310));
  // Equal minimum and maximum sizes mean the user cannot resize the dialog.
  EXPECT_EQ(Dialog->minimumSize(), Dialog->maximumSize());
  EXPECT_EQ(QApplication::focusWidget(), Zip());
  EXPECT_EQ(Dialog->cboLocationCountry()->currentIndex(), 0);
  EXPECT_FALSE(Dialog->pLocationSelect1()->isHidden());
  EXPECT_TRUE(Dialog->pLocationSelect2()->isHidden());
  EXPECT_TRUE(Dialog->aniZIP()->isHidden());
  EXPECT_FALSE(Dialog->pCMDOk()->isEnabled());
  EXPECT_TRUE(Dialog->pCMDOk()->isDefault());
  EXPECT_TRUE(Dialog->txtLocationLat()->isReadOnly());
  const auto* Logo = Dialog->findChild<QLabel*>(QStringLiteral("imgLogo"));
  ASSERT_NE(Logo, nullptr);
  EXPECT_FALSE(Logo->pixmap().isNull()) << "varnok_logo.png in the resources folder";
}

TEST_F(PostalCodeDialog, OnlyTypedDigitsPointAndBackspaceGetIn) {
  Open();
  QTest::keyClicks(Zip(), QStringLiteral("12a.34"));
  EXPECT_EQ(Zip()->text(), u"12.34");
  // Of these five characters only the 5 gets in; the comma is refused although the point is
  // allowed.
  QTest::keyClicks(Zip(), QStringLiteral(" x-,5"));
  EXPECT_EQ(Zip()->text(), u"12.345");
  QTest::keyClick(Zip(), Qt::Key_Backspace);
  EXPECT_EQ(Zip()->text(), u"12.34");
  // A shortcut is no typed character: paste passes, "Ok" checks the result.
  QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
  QTest::keyClick(Zip(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Zip()->text(), u"12.34ab");
}

// The button only asks whether the field is empty: a single digit enables it, though a click would
// then be answered with the warning.
TEST_F(PostalCodeDialog, OkFollowsTheField) {
  Open();
  EXPECT_FALSE(Dialog->pCMDOk()->isEnabled());
  QTest::keyClicks(Zip(), QStringLiteral("1"));
  EXPECT_TRUE(Dialog->pCMDOk()->isEnabled());
  QTest::keyClick(Zip(), Qt::Key_Backspace);
  EXPECT_FALSE(Dialog->pCMDOk()->isEnabled());
}

// The five digits may stand anywhere in the text: "1234.56789" passes by its run 56789, while
// "12.345" has five digits but no run longer than three.
TEST_F(PostalCodeDialog, GermanPostalCodeNeedsFiveDigitsInARow) {
  const struct {
    QString Text;
    bool Accepted;
  } Cases[] = {
      {QStringLiteral("12345"), true},
      {QStringLiteral("123456"), true},
      {QStringLiteral("1234.56789"), true},
      {QStringLiteral("1234"), false},
      {QStringLiteral("12.345"), false},
      // Digits of other scripts are no postal code.
      {QStringLiteral("\uFF11\uFF12\uFF13\uFF14\uFF15"), false},
      {QStringLiteral("\u0661\u0662\u0663\u0664\u0665"), false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text.toStdString());
    Open();
    // Shown() keeps the messages of the earlier cases, so each case looks only at those added
    // after this count.
    const int ShownBefore = int(Dialogs.Shown().size());
    if (!Case.Accepted) Dialogs.QueueAnswer(TDialogButton::Ok);
    // setText bypasses the filter on typed characters, so the digits of other scripts reach the
    // check behind "Ok".
    Zip()->setText(Case.Text);
    Dialog->pCMDOk()->click();
    QCoreApplication::processEvents();
    const QList<TShownDialog> Shown = Dialogs.Shown().mid(ShownBefore);
    if (Case.Accepted) {
      EXPECT_TRUE(Shown.isEmpty());
      EXPECT_EQ(Dialog->result(), QDialog::Accepted);
      EXPECT_FALSE(Dialog->isVisible());
      const TSelectPLZResult& R = Dialog->DataResult();
      EXPECT_TRUE(R.Ok);
      EXPECT_TRUE(R.UserIsInDE);
      // The text comes back whole, not cut down to the five digits found: "123456" stays "123456".
      EXPECT_EQ(R.UserZIP, Case.Text);
      EXPECT_EQ(R.UserLat, QString());
      EXPECT_EQ(R.UserLon, QString());
    } else {
      ASSERT_EQ(Shown.size(), 1);
      EXPECT_EQ(Shown[0].Kind, TDialogKind::Warning);
      EXPECT_EQ(Shown[0].Text, BadZipText);
      EXPECT_TRUE(Dialog->isVisible());
      EXPECT_FALSE(Dialog->DataResult().Ok);
    }
  }
}

TEST_F(PostalCodeDialog, OtherCountryTakesPickedCoordinatesWithoutCheck) {
  Open();
  Dialog->cboLocationCountry()->setCurrentIndex(1);
  EXPECT_TRUE(Dialog->pLocationSelect1()->isHidden());
  EXPECT_FALSE(Dialog->pLocationSelect2()->isHidden());
  EXPECT_EQ(Dialog->height(), TSelectPLZ::HeightOther);
  EXPECT_FALSE(Dialog->pCMDOk()->isEnabled());
  Dialog->cmdLocationGetLatLon()->click();
  EXPECT_EQ(Geo.Search.LastFromStart, true);
  // The search was closed without a choice: the coordinates stay empty and "Ok" stays disabled.
  ASSERT_TRUE(Geo.Search.Answer({false, 0, 0}));
  EXPECT_EQ(Dialog->txtLocationLat()->text(), QString());
  EXPECT_FALSE(Dialog->pCMDOk()->isEnabled());
  Dialog->cmdLocationGetLatLon()->click();
  ASSERT_TRUE(Geo.Search.Answer({true, 52.52, 13.405}));
  // The number 52.52 becomes text with a decimal comma, and the result hands on that same text.
  EXPECT_EQ(Dialog->txtLocationLat()->text(), u"52,52");
  EXPECT_EQ(Dialog->txtLocationLon()->text(), u"13,405");
  ASSERT_TRUE(Dialog->pCMDOk()->isEnabled());
  Dialog->pCMDOk()->click();
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  const TSelectPLZResult& R = Dialog->DataResult();
  EXPECT_TRUE(R.Ok);
  EXPECT_FALSE(R.UserIsInDE);
  EXPECT_EQ(R.UserZIP, QString());
  EXPECT_EQ(R.UserLat, u"52,52");
  EXPECT_EQ(R.UserLon, u"13,405");

  // The read-only coordinates have clear buttons of their own.
  for (QLineEdit* Field : {Dialog->txtLocationLat(), Dialog->txtLocationLon()}) {
    // The clear action is found by its object name, the field's own name followed by "Clear";
    // renaming either one breaks this lookup.
    auto* Clear = Field->findChild<QAction*>(Field->objectName() + QStringLiteral("Clear"));
    ASSERT_NE(Clear, nullptr);
    Clear->trigger();
    EXPECT_EQ(Field->text(), QString());
  }

  // Back to Germany: the postal-code panel and its height.
  Open();
  Dialog->cboLocationCountry()->setCurrentIndex(1);
  Dialog->cboLocationCountry()->setCurrentIndex(0);
  EXPECT_FALSE(Dialog->pLocationSelect1()->isHidden());
  EXPECT_TRUE(Dialog->pLocationSelect2()->isHidden());
  EXPECT_EQ(Dialog->height(), TSelectPLZ::HeightGermany);

  // An answer after the dialog has gone is dropped.
  Dialog->cboLocationCountry()->setCurrentIndex(1);
  Dialog->cmdLocationGetLatLon()->click();
  delete Dialog.data();
  EXPECT_TRUE(Geo.Search.Answer({true, 1, 2}));
}

TEST_F(PostalCodeDialog, CancelAndEscapeReturnNothing) {
  for (const bool Escape : {false, true}) {
    SCOPED_TRACE(Escape ? "Escape" : "Abbrechen");
    Open();
    // A valid code is in the field before the cancel, so the empty result shows that cancelling
    // drops what was typed.
    QTest::keyClicks(Zip(), QStringLiteral("12345"));
    if (Escape) QTest::keyClick(Dialog.data(), Qt::Key_Escape);
    else Dialog->pCMDAbort()->click();
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(Dialog->isVisible());
    const TSelectPLZResult& R = Dialog->DataResult();
    EXPECT_FALSE(R.Ok);
    // False although Germany is the selected country: the country is reported only with an "Ok".
    EXPECT_FALSE(R.UserIsInDE);
    EXPECT_EQ(R.UserZIP, QString());
    EXPECT_EQ(R.UserLat, QString());
    EXPECT_EQ(R.UserLon, QString());
  }
}

TEST_F(PostalCodeDialog, SensorLookupRunsOnAWorkerAndCannotBeCancelled) {
  Open();
  // The last argument makes the geocoder hold this reply until Release, which keeps the lookup
  // running for the checks in between.
  Geo.Geo.SetSyncReply(QStringLiteral(R"({"results": [{"address_components": [)"
                                      R"({"long_name": "60311", "types": ["postal_code"]}]}]})"),
                       true);
  // The timer fires only while the main thread's event loop turns, so growing ticks prove that the
  // window is not blocked.
  int Ticks = 0;
  QTimer Tick;
  QObject::connect(&Tick, &QTimer::timeout, [&] { ++Ticks; });
  Tick.start(10);
  StartLookup();
  EXPECT_FALSE(Geo.Geo.SyncCalledOnMainThread());
  EXPECT_DOUBLE_EQ(Geo.Geo.LastLat(), 50.1);
  EXPECT_TRUE(Dialog->LookupRunning());
  EXPECT_FALSE(Dialog->pCMDAbort()->isEnabled());
  EXPECT_FALSE(Dialog->sbGetLocation()->isEnabled());
  EXPECT_FALSE(Dialog->aniZIP()->isHidden());
  EXPECT_FALSE(Zip()->isEnabled());
  // The main thread goes on while the request blocks (until Release below).
  const int Before = Ticks;
  EXPECT_TRUE(QTest::qWaitFor([&] { return Ticks - Before >= 5; }, 20000));
  // Three ways to close are tried, the key, a direct reject() and the window's close event, and
  // the running lookup has to withstand them all.
  QTest::keyClick(Dialog.data(), Qt::Key_Escape);
  Dialog->reject();
  Dialog->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_TRUE(Dialog->LookupRunning());

  Geo.Geo.Release();
  WaitForLookupEnd();
  EXPECT_EQ(Zip()->text(), u"60311");
  EXPECT_TRUE(Zip()->isEnabled());
  EXPECT_TRUE(Dialog->pCMDOk()->isEnabled());
  EXPECT_TRUE(Dialog->pCMDAbort()->isEnabled());
  EXPECT_TRUE(Dialog->sbGetLocation()->isEnabled());
  EXPECT_TRUE(Dialog->aniZIP()->isHidden());
  // Exactly one stop: the sensor is neither left running nor stopped again when the lookup ends.
  EXPECT_EQ(Sensors->Items[0]->Stops, 1);
  EXPECT_FALSE(Sensors->IsActive());
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  // Cancel works again.
  Dialog->pCMDAbort()->click();
  EXPECT_FALSE(Dialog->isVisible());
}

TEST_F(PostalCodeDialog, LookupFailuresKeepTheField) {
  const struct {
    const char* Name;
    int Sensors;
    QString Reply;
    TDialogKind Kind;
    const char* Message;  // "" for none
  } Cases[] = {
      {"no sensor", 0, QString(), TDialogKind::Information, "Ihr Standort konnte nicht ermittelt werden."},
      {"empty answer", 1, QString(), TDialogKind::Warning, "Standort konnte nicht ermittelt werden."},
      {"no postal code", 1, QStringLiteral(R"({"results": [{"address_components": [)"
                                           R"({"long_name": "Zeil", "types": ["route"]}]}]})"),
       TDialogKind::Warning, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Open(Case.Sensors);
    const int ShownBefore = int(Dialogs.Shown().size());
    const int AskedBefore = Geo.Geo.SyncCalls();
    Geo.Geo.SetSyncReply(Case.Reply);
    // Tests the first character, which is the terminating zero for "", so the case without a
    // message queues no answer.
    if (*Case.Message) Dialogs.QueueAnswer(TDialogButton::Ok);
    // A text of its own in the field, so that a failure that cleared or overwrote it would be
    // noticed.
    Zip()->setText(QStringLiteral("1"));
    Dialog->sbGetLocation()->click();
    if (Case.Sensors == 0) {
      // At once, and nothing else.
      EXPECT_FALSE(Dialog->LookupRunning());
      EXPECT_TRUE(Dialog->pCMDAbort()->isEnabled());
      // Five times the position wait of 10 ms, so a lookup started by mistake would show up in the
      // count of calls.
      QTest::qWait(50);
      EXPECT_EQ(Geo.Geo.SyncCalls(), AskedBefore);
    } else {
      WaitForLookupEnd();
      EXPECT_EQ(Geo.Geo.SyncCalls(), AskedBefore + 1);
      EXPECT_FALSE(Sensors->IsActive());
    }
    EXPECT_EQ(Zip()->text(), u"1");
    EXPECT_TRUE(Dialog->pCMDAbort()->isEnabled());
    EXPECT_TRUE(Dialog->sbGetLocation()->isEnabled());
    const QList<TShownDialog> Shown = Dialogs.Shown().mid(ShownBefore);
    if (*Case.Message) {
      ASSERT_EQ(Shown.size(), 1);
      EXPECT_EQ(Shown[0].Kind, Case.Kind);
      EXPECT_EQ(Shown[0].Text, QString::fromUtf8(Case.Message));
    } else {
      EXPECT_TRUE(Shown.isEmpty());
    }
  }
}

TEST_F(PostalCodeDialog, DestroyedDuringTheLookupDropsTheAnswer) {
  Open();
  Geo.Geo.SetSyncReply(QStringLiteral(R"({"results": []})"), true);
  StartLookup();
  // The worker is still held in its request here, so its answer can only come once the dialog no
  // longer exists.
  delete Dialog.data();
  EXPECT_FALSE(Sensors->IsActive());
  Geo.Geo.Release();
  // There is no event to wait for when nothing should happen; the pause gives the late answer time
  // to arrive and be handled.
  QTest::qWait(100);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(PostalCodeDialog, DoSelectHandsTheResultToTheCallback) {
  Create();
  std::optional<TSelectPLZResult> Answer;
  QEventLoop Loop;
  // The dialog is opened from inside the running loop, because a quit() before exec() has no
  // effect and the test would sit until the time-out.
  QTimer::singleShot(0, [&] {
    TSelectPLZ::DoSelect([&](const TSelectPLZResult& R) {
      Answer = R;
      Loop.quit();
    });
    // DoSelect returns at once while the event loop runs.
    EXPECT_FALSE(Answer.has_value());
    TSelectPLZ* Shown = TSelectPLZ::Current();
    ASSERT_NE(Shown, nullptr);
    EXPECT_TRUE(Shown->isModal());
    QTest::keyClicks(Shown->txtLocationPLZ(), QStringLiteral("10115"));
    Shown->pCMDOk()->click();
  });
  // Ends the loop if the callback never comes, so the test fails at the check below instead of
  // hanging.
  QTimer::singleShot(5000, &Loop, &QEventLoop::quit);
  Loop.exec();
  ASSERT_TRUE(Answer.has_value());
  EXPECT_TRUE(Answer->Ok);
  EXPECT_TRUE(Answer->UserIsInDE);
  EXPECT_EQ(Answer->UserZIP, u"10115");
  // The dialog is deleted by a posted event, and the loop that would have handled it has ended, so
  // the event is sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TSelectPLZ::Current(), nullptr);
}

TEST_F(PostalCodeDialog, Screenshot) {
  for (const bool Dark : {false, true}) {
    // The first pass makes the light window, the second remakes it dark; only the light pass goes
    // on to the other-country picture.
    if (FWindow) Remake(Dark);
    else Make(Dark);
    Open();
    Dialog->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.data()));
    QTest::keyClicks(Zip(), QStringLiteral("60311"));
    TScreenshot::Save(*Dialog, Dark ? QStringLiteral("germany-dark") : QStringLiteral("germany"));
    if (Dark) continue;
    Dialog->cboLocationCountry()->setCurrentIndex(1);
    // Read-only stops the user's typing, not setText, so the picture needs no address search.
    Dialog->txtLocationLat()->setText(QStringLiteral("52,52"));
    Dialog->txtLocationLon()->setText(QStringLiteral("13,405"));
    QCoreApplication::processEvents();
    TScreenshot::Save(*Dialog, QStringLiteral("other-country"));
  }
}

}  // namespace
