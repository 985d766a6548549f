// Only a click the dealer makes once he can read the question answers it.
// Real input through the X server (XTest) on the browser with pages from a
// server on 127.0.0.1:
//  - The dealer clicks "Nächstes Foto" three times, 300 to 900 ms apart;
//    after the first click the page lays its own telephone link over the
//    whole page, so the second click brings up the question, whose button
//    "Anrufen" then lies under the pointer: the third click hands nothing
//    over.
//  - The window thread is busy for 0.7 s and for 1.5 s from the moment the
//    question is painted (in one piece, or serving its timers but no input);
//    meanwhile the dealer moves onto "Anrufen" and
//    clicks it 100, 250 and 400 ms after the question appeared: the clicks
//    come to the window thread only after the delay, yet hand nothing over.
// Each time, the dealer's click after the delay, with the pointer moved onto
// the button, still answers: the question stays usable. And a double click
// on "Anrufen" once the dealer could read the question, made while the
// window thread is busy, hands the link over once, though its second click
// comes after the first has answered.

#include "DataModuleFixture.h"
#include "LinkQuestion.h"
#include "LogLines.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "core/KTV.PlatformServices.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "web/KTV.GUI.LinkQuestionBox.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using S = QString;

// How long a link of the user's input may take to reach the program: beyond
// any load of the machine (what is tested here is the question).
constexpr qint64 WideWindowMs = 30000;
// How long nothing may leave after the clicks.
constexpr int QuietMs = 1500;

const QString NotAnswered = S("an input on the question's button does not answer it");

class BrowserQuestionClicks : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    ASSERT_TRUE(XTestInput::Available());
    TPlatformServices::SetProcessLauncher(Launcher);
    // /photos?x=&y=: "Nächstes Foto" with its middle at x, y of the view; a
    // click on it lays a telephone link of the page's over the whole page.
    // A telephone link of its own (#tel) at the top. Loaded, the page names
    // itself "ready <load>" (the load's number from its address).
    Site.Server().Get("/photos", [](const httplib::Request& Req, httplib::Response& Res) {
      const int X = std::stoi(Req.get_param_value("x")), Y = std::stoi(Req.get_param_value("y"));
      const int Load = std::stoi(Req.get_param_value("load"));
      Res.set_content(
          S("<!DOCTYPE html><html><head><meta charset='utf-8'><title>lädt</title></head><body style='margin:0'>"
            "<a id='tel' href='tel:+4930123'"
            " style='position:absolute;left:0;top:0;display:block;width:200px;height:40px'>Anrufen</a>"
            "<button id='next' style='position:absolute;left:%1px;top:%2px;width:200px;height:60px;margin:0'>"
            "Nächstes Foto</button>"
            "<script>"
            "document.getElementById('next').addEventListener('click', function () {"
            " var a = document.createElement('a'); a.id = 'cover'; a.href = 'tel:+4930666';"
            " a.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;opacity:0;z-index:9;display:block';"
            " document.body.appendChild(a); document.title = 'covered'; });"
            "window.addEventListener('load', function () { document.title = 'ready %3'; });"
            "</script></body></html>")
              .arg(X - 100)
              .arg(Y - 30)
              .arg(Load)
              .toStdString(),
          "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Site.Start());

    Browser = std::make_unique<TWebBrowser>();
    static_cast<TUrlSchemePage*>(Browser->page())->SetHandOverWindow(WideWindowMs);
    // At the right of the shared X server's screen, where no other test's
    // window lies; the questions come up over it.
    Browser->resize(420, 760);
    Browser->move(Place);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Browser->pos() == Place; }, 10000)) << "the window did not move";
  }
  void TearDown() override {
    CloseOpenDialogs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Browser.reset();
    TDataModuleTest::TearDown();
  }

  // Loads the photo page with "Nächstes Foto" at AAt (the view's
  // coordinates); true once that very page is shown and ready. The view
  // takes the new address at once, while it still shows the page before and
  // before it counts as loading, and the end of an earlier load may come
  // meanwhile: only the new page's own title tells that it has loaded.
  ::testing::AssertionResult LoadPhotos(QPoint AAt) {
    const int Load = ++FLoads;
    const QUrl Page(Site.URL(S("/photos?x=%1&y=%2&load=%3").arg(AAt.x()).arg(AAt.y()).arg(Load)));
    QSignalSpy Loaded(Browser.get(), &QWebEngineView::loadFinished);
    Browser->Navigate(Page.toString());
    if (QTest::qWaitFor(
            [&] {
              return !Loaded.isEmpty() && !Browser->page()->isLoading() && Browser->page()->url() == Page &&
                     Browser->title() == S("ready %1").arg(Load);
            },
            30000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page is not ready: " << Browser->title().toStdString();
  }

  // The dealer answers the open question "AText" with a click after the
  // delay, the pointer moved onto "Anrufen"; true once AExpected left.
  void AnswerAfterTheDelay(const QString& AText, const QString& AExpected) {
    QMessageBox* Box = nullptr;
    ASSERT_TRUE(LinkQuestionShows(AText, Box));
    ASSERT_TRUE(ClickLinkQuestion(*Box, S("Anrufen")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Launcher->URLs().isEmpty(); }, 10000)) << "the yes handed nothing over";
    EXPECT_EQ(Launcher->URLs(), QStringList{AExpected});
  }

  const QPoint Place{1120, 100};
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Site;
  std::unique_ptr<TWebBrowser> Browser;
  int FLoads = 0;
};

// Three clicks on "Nächstes Foto"; the second lands on the page's link laid
// over it and brings up the question with "Anrufen" under the pointer.
TEST_F(BrowserQuestionClicks, RepeatedClicksOnOneSpotDoNotAnswer) {
  // Where "Anrufen" comes up: the question about the page's own telephone
  // link, which has the same text, over the same window.
  ASSERT_TRUE(LoadPhotos(QPoint(300, 700)));
  QPoint TelAt;
  ASSERT_TRUE(ElementCentre(*Browser, S("#tel"), TelAt));
  ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, TelAt));
  QMessageBox* Probe = nullptr;
  ASSERT_TRUE(LinkQuestionShows(S("+4930123 anrufen?"), Probe));
  QAbstractButton* ProbeGo = nullptr;
  ASSERT_TRUE(LinkQuestionButton(*Probe, S("Anrufen"), ProbeGo));
  const QPoint Spot = ProbeGo->mapToGlobal(ProbeGo->rect().center());
  ASSERT_TRUE(KeyToLinkQuestion(*Probe, XTestInput::Keys::Escape));
  ASSERT_TRUE(QTest::qWaitFor([&] { return OpenLinkQuestion() == nullptr; }, 10000));
  EXPECT_TRUE(Launcher->URLs().isEmpty());
  const QPoint InView = Browser->mapFromGlobal(Spot);

  const struct {
    int FirstMs, SecondMs;  // the time between the first and the second click, the second and the third
  } Cases[] = {{300, 300}, {600, 600}, {700, 900}, {900, 800}, {900, 300}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.FirstMs) + " ms, " + std::to_string(C.SecondMs) + " ms");
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    ASSERT_TRUE(LoadPhotos(InView));
    QPoint NextAt;
    ASSERT_TRUE(ElementCentre(*Browser, S("#next"), NextAt));
    ASSERT_LE((NextAt - InView).manhattanLength(), 2)
        << "the page's button is not where the question's button comes up: at " << NextAt.x() << "," << NextAt.y()
        << ", the question's button at " << InView.x() << "," << InView.y() << " (" << Spot.x() << "," << Spot.y()
        << " on the screen, the window at " << Browser->x() << "," << Browser->y() << " " << Browser->width() << "x"
        << Browser->height() << ")";
    TLogLines Log;
    QPoint At;
    ASSERT_TRUE(XTestInput::PointOn(Browser->focusProxy(), At, Browser->focusProxy()->mapFrom(Browser.get(), InView)));
    ASSERT_TRUE(XTestInput::ClickAt(At));
    QTest::qWait(C.FirstMs);
    ASSERT_TRUE(XTestInput::ClickAt(At));
    QElapsedTimer Since;
    Since.start();
    bool GoEnabled = false;
    // A click that is no double click's second brings up the question, with
    // "Anrufen" under the pointer; the dealer clicks again at his pace, or
    // as soon as the question is there when a loaded machine brings it later.
    const bool Asks = C.FirstMs >= 600;
    if (Asks) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return Since.elapsed() >= C.SecondMs && OpenLinkQuestion(); }, 20000))
          << "the second click brought no question\n" << Log.Text().toStdString();
      QMessageBox* Box = OpenLinkQuestion();
      QAbstractButton* Go = nullptr;
      for (QAbstractButton* B : Box->buttons())
        if (B->text() == u"Anrufen") Go = B;
      ASSERT_NE(Go, nullptr);
      ASSERT_EQ(QApplication::widgetAt(At), Go) << "the pointer is not on \"Anrufen\"";
      // The third click reaches the button once it is enabled; before, it
      // reaches nothing at all.
      GoEnabled = Go->isEnabled();
    } else {
      QTest::qWait(C.SecondMs);
    }
    ASSERT_TRUE(XTestInput::ClickAt(At));
    QTest::qWait(QuietMs);
    EXPECT_TRUE(Launcher->URLs().isEmpty()) << "handed over: " << Launcher->URLs().join(u' ').toStdString() << "\n"
                                            << Log.Text().toStdString();
    EXPECT_EQ(Browser->title(), u"covered") << "the page did not lay its link over itself";
    if (GoEnabled) {
      EXPECT_TRUE(Log.Text().contains(NotAnswered)) << "the third click did not reach the button\n"
                                                    << Log.Text().toStdString();
    }
    // The question, where it came, still answers a click after the delay.
    if (OpenLinkQuestion() && Launcher->URLs().isEmpty()) AnswerAfterTheDelay(S("+4930666 anrufen?"), S("tel:+4930666"));
    CloseOpenDialogs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenLinkQuestion() == nullptr; }, 10000));
  }
}

// The window thread is busy from the question's first paint; the dealer's
// clicks, made while it is, come to it only afterwards.
// Busy in one piece (a long job), or waiting for a worker while serving its
// timers and posted events but no input (as a wait of the program's does):
// then the button turns enabled on time, and the clicks come only after it.
// Every click is followed to where it landed: the question's window and
// "Anrufen" itself record each press and release they get, with the place
// and the time the input carries (when the dealer made it). Each must have
// reached the button, be the hand's click by its own time and have come to
// the window thread after the dealer could read the question; the first,
// at least, made before he could. (A loaded machine may hold the hand's
// later clicks back past that moment: they are judged by their own time as
// well, and answer nothing either, the pointer having come onto the button
// before.)
TEST_F(BrowserQuestionClicks, ClicksMadeBeforeTheDelayDoNotAnswerWhenTheyArriveLate) {
  const struct {
    int BusyMs;
    bool Serving;
  } Cases[] = {{700, false}, {1500, false}, {700, true}, {1500, true}};
  // When the dealer's hand clicks, in ms after the question's first paint.
  constexpr int ClickMs[] = {100, 250, 400};
  constexpr int Clicks = int(std::size(ClickMs));
  // The question's own clock may run a few ms behind ours (a coarse clock):
  // the slack when an input's own time is matched with the hand's click.
  constexpr qint64 ClockSlackMs = 50;
  // How often a case is tried when the machine keeps the hand from clicking
  // in time.
  constexpr int Attempts = 3;
  for (const auto& [BusyMs, Serving] : Cases) {
    SCOPED_TRACE("busy " + std::to_string(BusyMs) + " ms" + (Serving ? ", serving timers" : ""));
    for (int Attempt = 1;; ++Attempt) {
      Launcher = std::make_shared<TFakeLauncher>();
      TPlatformServices::SetProcessLauncher(Launcher);
      ASSERT_TRUE(LoadPhotos(QPoint(300, 700)));
      TLogLines Log;

      // A press or release of the mouse's button as it reached the question.
      struct TInput {
        QEvent::Type Type = QEvent::None;
        QPoint Global;                 // where, on the screen
        std::optional<qint64> MadeMs;  // when the dealer made it, by its own time (the monotonic clock)
        qint64 ArrivedMs = 0;          // when the window thread got it
        bool GoEnabled = false;        // "Anrufen" took input then
      };
      // The first paint of the question in its window on the screen: the
      // window thread turns busy, and the dealer's hand starts to move; from
      // then on, what the question's window and its button get of the mouse's
      // button.
      struct TWatch final : QObject {
        int BusyMs = 0;
        bool Serving = false;
        const int* ClickMs = nullptr;
        std::thread Hand;
        std::atomic<bool> Busy{false};   // the window thread has turned busy
        std::atomic<qint64> MovedBy{0};  // when the move onto "Anrufen" had reached the server
        qint64 Made[Clicks][2] = {};     // each click: just before it was sent, and once the server had it
        bool Seen = false;
        qint64 Shown = 0;
        QPointer<QMessageBox> Box;
        QPointer<QAbstractButton> Go;
        QRect GoOnScreen;
        std::vector<TInput> OnWindow, OnGo;
        bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
          const QEvent::Type Type = AEvent->type();
          if (Seen) {
            // A widget gets the press of a click that follows another one
            // closely as a double click.
            const bool OnButton = Box && Go && AWatched == Go &&
                                  (Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonDblClick ||
                                   Type == QEvent::MouseButtonRelease);
            const bool OnItsWindow = Box && Go && AWatched == Box->windowHandle() &&
                                     (Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonRelease);
            if (OnButton || OnItsWindow) {
              const auto* Mouse = static_cast<const QMouseEvent*>(AEvent);
              const qint64 Now = MonotonicNowMs();
              (OnButton ? OnGo : OnWindow)
                  .push_back({Type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : Type,
                              Mouse->globalPosition().toPoint(), InputEventTimeMs(Mouse->timestamp(), Now), Now,
                              Go->isEnabled()});
            }
            return false;
          }
          auto* Question = qobject_cast<QMessageBox*>(AWatched);
          if (Type != QEvent::Paint || !Question || Question->objectName() != u"HandOverQuestion" ||
              !Question->windowHandle() || !Question->windowHandle()->isExposed())
            return false;
          QAbstractButton* Button = nullptr;
          for (QAbstractButton* B : Question->buttons())
            if (B->text() == u"Anrufen") Button = B;
          if (!Button) return false;
          Seen = true;
          Shown = MonotonicNowMs();
          Box = Question;
          Go = Button;
          GoOnScreen = QRect(Button->mapToGlobal(QPoint(0, 0)), Button->size());
          const QPoint At = GoOnScreen.center();
          // The hand moves while the window thread is busy: all it does comes
          // to the window thread only afterwards.
          Hand = std::thread([this, At] {
            const auto Until = [this](int AMs) {
              std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(Shown + AMs)));
            };
            for (int I = 0; I < 10000 && !Busy; ++I) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Until(20);
            XTestInput::MoveTo(At);
            MovedBy = MonotonicNowMs() - Shown;
            for (int I = 0; I < Clicks; ++I) {
              Until(this->ClickMs[I]);
              Made[I][0] = MonotonicNowMs();
              XTestInput::ClickAt(At);
              Made[I][1] = MonotonicNowMs();
            }
          });
          const int Ms = BusyMs;
          if (Serving) {
            QTimer::singleShot(0, [this, Ms] {
              Busy = true;
              QElapsedTimer Clock;
              Clock.start();
              while (Clock.elapsed() < Ms) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
                QThread::msleep(5);
              }
              // The wait ends with the worker's answer, posted to the window
              // thread: that wakes its event loop, and the input held back
              // meanwhile follows at once.
              QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
            });
          } else {
            QTimer::singleShot(0, [this, Ms] {
              Busy = true;
              QThread::msleep(Ms);
            });
          }
          return false;
        }
        // The inputs as a line each: what, where, made and arrived (ms after
        // the question came), and whether "Anrufen" took input then.
        std::string Text(const std::vector<TInput>& AInputs) const {
          std::string Out;
          for (const TInput& I : AInputs)
            Out += std::string(I.Type == QEvent::MouseButtonPress ? "  press" : "  release") + " at " +
                   std::to_string(I.Global.x()) + "," + std::to_string(I.Global.y()) + ", made " +
                   (I.MadeMs ? std::to_string(*I.MadeMs - Shown) : std::string("?")) + ", arrived " +
                   std::to_string(I.ArrivedMs - Shown) + (I.GoEnabled ? ", enabled\n" : ", disabled\n");
          return Out;
        }
        int Count(const std::vector<TInput>& AInputs, QEvent::Type AType) const {
          return int(std::count_if(AInputs.begin(), AInputs.end(), [AType](const TInput& I) { return I.Type == AType; }));
        }
      } Watch;
      Watch.BusyMs = BusyMs;
      Watch.Serving = Serving;
      Watch.ClickMs = ClickMs;
      qApp->installEventFilter(&Watch);
      QPoint TelAt;
      ASSERT_TRUE(ElementCentre(*Browser, S("#tel"), TelAt));
      ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, TelAt));
      const bool Painted = QTest::qWaitFor([&] { return Watch.Seen; }, 20000);
      // Every press and release of the hand's clicks reaches the question's
      // window, however late.
      const bool Arrived =
          Painted && QTest::qWaitFor(
                         [&] {
                           return Watch.Count(Watch.OnWindow, QEvent::MouseButtonPress) >= Clicks &&
                                  Watch.Count(Watch.OnWindow, QEvent::MouseButtonRelease) >= Clicks;
                         },
                         30000);
      qApp->removeEventFilter(&Watch);
      if (Watch.Hand.joinable()) Watch.Hand.join();
      ASSERT_TRUE(Painted) << "the question was never painted\n" << Log.Text().toStdString();
      const qint64 Readable = Watch.Shown + TUrlSchemePage::QuestionGoDelayMs;
      // Only a hand that reached the button, and clicked first, well within
      // the delay tells anything. The hand starts once the window thread has
      // turned busy; when the machine's load kept it from doing so until the
      // delay had nearly run out, the question is asked anew.
      const bool FirstInTime =
          !Watch.OnWindow.empty() && Watch.OnWindow.front().MadeMs && *Watch.OnWindow.front().MadeMs < Readable;
      if ((Watch.MovedBy.load() >= 300 || (Arrived && !FirstInTime)) && Attempt < Attempts) {
        CloseOpenDialogs();
        ASSERT_TRUE(QTest::qWaitFor([&] { return OpenLinkQuestion() == nullptr; }, 10000));
        continue;
      }
      ASSERT_LT(Watch.MovedBy.load(), 300) << "the machine is too slow for this test's hand";
      const std::string Inputs =
          "the question's window got:\n" + Watch.Text(Watch.OnWindow) + "\"Anrufen\" got:\n" + Watch.Text(Watch.OnGo);
      SCOPED_TRACE(Inputs);
      ASSERT_TRUE(Arrived) << "the clicks did not all reach the question";
      ASSERT_EQ(Watch.OnWindow.size(), size_t(2 * Clicks)) << "the question got other presses besides the hand's";
      // Each click on "Anrufen", made (by its own time) when the hand made it,
      // and come to the window thread only after the dealer could read the
      // question.
      ASSERT_EQ(Watch.OnGo.size(), Watch.OnWindow.size()) << "not every press and release reached \"Anrufen\"";
      int EarlyAtEnabledGo = 0, LateAtEnabledGo = 0;
      for (int I = 0; I < 2 * Clicks; ++I) {
        const TInput& In = Watch.OnWindow[size_t(I)];
        const TInput& Go = Watch.OnGo[size_t(I)];
        const int Click = I / 2;
        SCOPED_TRACE(testing::Message() << "click " << Click + 1
                                        << (In.Type == QEvent::MouseButtonPress ? ", press" : ", release"));
        EXPECT_EQ(In.Type, I % 2 ? QEvent::MouseButtonRelease : QEvent::MouseButtonPress);
        EXPECT_EQ(Go.Type, In.Type);
        EXPECT_TRUE(Watch.GoOnScreen.contains(In.Global))
            << "landed at " << In.Global.x() << "," << In.Global.y() << ", \"Anrufen\" lies at " << Watch.GoOnScreen.x()
            << "," << Watch.GoOnScreen.y() << " " << Watch.GoOnScreen.width() << "x" << Watch.GoOnScreen.height();
        ASSERT_TRUE(In.MadeMs.has_value()) << "the input carries no time on the program's clock";
        EXPECT_EQ(Go.MadeMs, In.MadeMs) << "\"Anrufen\" got another input than the window";
        EXPECT_GE(*In.MadeMs, Watch.Made[Click][0] - ClockSlackMs) << "not the hand's click";
        EXPECT_LE(*In.MadeMs, Watch.Made[Click][1] + ClockSlackMs) << "not the hand's click";
        EXPECT_GE(In.ArrivedMs, Readable) << "came " << In.ArrivedMs - Watch.Shown
                                          << " ms after the question, before the dealer could read it";
        if (In.Type == QEvent::MouseButtonPress && Go.GoEnabled)
          ++(*In.MadeMs < Readable ? EarlyAtEnabledGo : LateAtEnabledGo);
      }
      ASSERT_LT(*Watch.OnWindow.front().MadeMs, Readable)
          << "the first click was made " << *Watch.OnWindow.front().MadeMs - Watch.Shown
          << " ms after the question came: the machine is too slow for this test's hand";
      QTest::qWait(QuietMs);
      EXPECT_TRUE(Launcher->URLs().isEmpty()) << "handed over: " << Launcher->URLs().join(u' ').toStdString() << "\n"
                                              << Log.Text().toStdString();
      // A click that found the button enabled was judged by its own time (made
      // before the dealer could read the question, or after it with the
      // pointer resting where it came before); one that found it still
      // disabled went nowhere.
      EXPECT_EQ(Log.Text().count(S("made before the dealer could read the question")), EarlyAtEnabledGo)
          << Log.Text().toStdString();
      EXPECT_EQ(Log.Text().count(S("the pointer has not moved onto the button since it could be read")), LateAtEnabledGo)
          << Log.Text().toStdString();
      // The question is still open and still answers a click after the delay.
      ASSERT_NE(OpenLinkQuestion(), nullptr) << "the question went\n" << Log.Text().toStdString();
      if (Launcher->URLs().isEmpty()) AnswerAfterTheDelay(S("+4930123 anrufen?"), S("tel:+4930123"));
      CloseOpenDialogs();
      ASSERT_TRUE(QTest::qWaitFor([&] { return OpenLinkQuestion() == nullptr; }, 10000));
      break;
    }
  }
}

// A double click on "Anrufen" after the delay, made while the window thread
// is busy: both clicks come to the question at once, the second after the
// first has answered it and closed it. The link goes once.
TEST_F(BrowserQuestionClicks, ADoubleClickThatArrivesLateHandsOverOnce) {
  ASSERT_TRUE(LoadPhotos(QPoint(300, 700)));
  TLogLines Log;
  QPoint TelAt;
  ASSERT_TRUE(ElementCentre(*Browser, S("#tel"), TelAt));
  ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, TelAt));
  QMessageBox* Box = nullptr;
  ASSERT_TRUE(LinkQuestionShows(S("+4930123 anrufen?"), Box));
  // The delay has run out ("Anrufen" takes clicks); the dealer moves onto it.
  QAbstractButton* Go = nullptr;
  ASSERT_TRUE(LinkQuestionButton(*Box, S("Anrufen"), Go));
  QPoint At;
  ASSERT_TRUE(XTestInput::PointOn(Go, At));
  ASSERT_TRUE(XTestInput::MoveTo(At));

  // The presses and releases the question's window gets, and whether the
  // question was still open when each came.
  struct TWatch final : QObject {
    QPointer<QWindow> Window;
    QPointer<QMessageBox> Box;
    QList<std::pair<QEvent::Type, bool>> Inputs;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
      if (Window && AWatched == Window &&
          (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonRelease))
        Inputs << std::make_pair(AEvent->type(), Box && Box->isVisible());
      return false;
    }
    int Count(QEvent::Type AType) const {
      return int(std::count_if(Inputs.cbegin(), Inputs.cend(), [AType](const auto& I) { return I.first == AType; }));
    }
  } Watch;
  Watch.Window = Box->windowHandle();
  Watch.Box = Box;
  qApp->installEventFilter(&Watch);
  // The window thread turns busy; meanwhile the dealer double-clicks.
  std::atomic<bool> Busy{false};
  QTimer::singleShot(0, [&Busy] {
    Busy = true;
    QThread::msleep(700);
  });
  std::thread Hand([&Busy, At] {
    for (int I = 0; I < 10000 && !Busy; ++I) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    XTestInput::ClickAt(At, Qt::LeftButton, 2);
  });
  const bool Arrived = QTest::qWaitFor(
      [&] { return Watch.Count(QEvent::MouseButtonPress) >= 2 && Watch.Count(QEvent::MouseButtonRelease) >= 2; },
      20000);
  Hand.join();
  qApp->removeEventFilter(&Watch);
  ASSERT_TRUE(Arrived) << "the double click did not reach the question\n" << Log.Text().toStdString();
  ASSERT_EQ(Watch.Inputs.size(), qsizetype(4));
  EXPECT_TRUE(Watch.Inputs[0].second) << "the question was closed before the first click came";
  EXPECT_FALSE(Watch.Inputs[2].second) << "the second click came before the first had answered";
  QTest::qWait(QuietMs);
  EXPECT_EQ(Launcher->URLs(), QStringList{S("tel:+4930123")}) << Log.Text().toStdString();
}

}  // namespace
