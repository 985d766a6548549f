// A link whose address is too long for the question, or holds a host longer
// than a host can be, is refused before any costly work, and one click on
// any link a page can make holds the window thread for less than 100 ms.
//  - A table of long telephone, mail and outside links, each clicked by the
//    dealer through the X server on a page from a server on 127.0.0.1 in the
//    program's browser: each is refused (nothing leaves, the log says why)
//    or its question comes up with its whole text in a box inside the
//    screen (and "Abbrechen" lets nothing leave). The addresses come from the
//    tester's findings: a mail address with 200,000 and with 2 MB of "&", an
//    outside address with a host of 3,000 and of about a million characters.
//  - One click on a link of the worst kind (a mail address of 2 MB, as long
//    as the web engine takes them) while a probe on the window thread notes
//    its longest gap: under 100 ms.
//  - The rules themselves (AddressRefusal, LinkQuestion, HandleNavigation)
//    on addresses of 2 MB: each call costs the calling thread no more
//    processor time than a few linear passes over the same address, measured
//    beside it; rules that grow faster than the address take seconds.
//  - The question's box for a text taller than the screen at its usual
//    width grows wider and stays inside the screen; one that does not fit
//    even so is answered "Abbrechen" without being shown.

#include "../display/WindowThreadProbe.h"
#include "DataModuleFixture.h"
#include "LinkQuestion.h"
#include "LogLines.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "app/KTV.App.Browser.h"
#include "core/KTV.PlatformServices.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "web/KTV.GUI.LinkQuestionBox.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QUrlQuery>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

using S = QString;

// How long a link of the user's input may take to reach the program: beyond
// any load of the machine (what is tested here is the address).
constexpr qint64 WideWindowMs = 30000;
// The longest the window thread may go without answering while one click on
// a link is handled. What the click costs it with the bounds (the engine's
// own work with a 2 MB address included) is measured at about 25 ms; the
// probe leaves out the time a loaded machine kept the thread from running.
constexpr long long ClickGapMs = 100;
// The processor time of the calling thread one judgement of a 2 MB address
// may take: JudgementFactor times what a linear pass over the same address
// (a decoded copy of its parts, DecodedParts) costs the same thread just
// before and just after the judgement, whichever is dearer, and never less
// than JudgementFloorMs. With the bounds a judgement is one copy of the
// address at most, no dearer than a pass or two (up to 20 ms beside passes
// of 10 to 40 ms; where the parser keeps the decoded parts, well under a
// millisecond); rules that grow faster than the address took seconds. What
// the machine adds (a busy machine, a virtual machine slow to hand out
// fresh memory, whose page faults count as the thread's time) it adds to
// the passes beside the judgement as well.
constexpr double JudgementFactor = 10;
constexpr double JudgementFloorMs = 10;
// A thread's processor time still counts what happened to it meanwhile (a
// page fault that waited on a busy host): a judgement beyond its limit is
// measured again, beside fresh passes, up to JudgementAttempts times in
// all. A rule that grows faster than the address is beyond it every time.
constexpr int JudgementAttempts = 3;

// A link's address as the page builds it: APrefix, then AUnit ACount times,
// then ASuffix (a 2 MB address without a page of 2 MB).
struct TAddress {
  QString Prefix;
  QString Unit;
  int Count = 0;
  QString Suffix;
  QString Whole() const { return Prefix + Unit.repeated(Count) + Suffix; }
};

// The processor time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) * 1000 + double(T.tv_nsec) / 1e6;
}

// The processor time of the calling thread that AWork takes, in milliseconds.
double CpuMsOf(const std::function<void()>& AWork) {
  const double Start = ThreadCpuMs();
  AWork();
  return ThreadCpuMs() - Start;
}

// The length of AUrl's parts decoded: one linear pass over the address, as
// costly as a copy of it (the reference a judgement is measured against).
qsizetype DecodedParts(const QUrl& AUrl) {
  return AUrl.userName(QUrl::FullyDecoded).size() + AUrl.password(QUrl::FullyDecoded).size() +
         AUrl.host(QUrl::FullyDecoded).size() + AUrl.path(QUrl::FullyDecoded).size() +
         AUrl.query(QUrl::FullyDecoded).size() + AUrl.fragment(QUrl::FullyDecoded).size();
}

// The log line of a refusal of the browser's rules.
QString RefusalLine(const char* AWhy, const char* AScheme) {
  return S("navigation refused (%1), scheme: \"%2\"").arg(QString::fromUtf8(AWhy), QString::fromUtf8(AScheme));
}

// Whether ABox, open on the screen, shows its whole text and its buttons
// inside the available part of its screen.
::testing::AssertionResult ShownWholeOnTheScreen(QMessageBox& ABox) {
  const QRect Available = ABox.screen()->availableGeometry();
  const QRect Outer = ABox.frameGeometry();
  if (!Available.contains(Outer))
    return ::testing::AssertionFailure() << "the box (" << Outer.x() << ", " << Outer.y() << ", " << Outer.width()
                                         << " x " << Outer.height() << ") is not inside the screen ("
                                         << Available.width() << " x " << Available.height() << ")";
  const auto* Label = ABox.findChild<QLabel*>(S("qt_msgbox_label"));
  if (!Label) return ::testing::AssertionFailure() << "the box has no label";
  const QRect LabelRect(Label->mapTo(&ABox, QPoint(0, 0)), Label->size());
  if (!ABox.rect().contains(LabelRect)) return ::testing::AssertionFailure() << "the label lies outside the box";
  const int Needed = Label->wordWrap() ? Label->heightForWidth(Label->width()) : Label->sizeHint().height();
  if (Needed > Label->height())
    return ::testing::AssertionFailure() << "the text needs " << Needed << " pixels, the label has " << Label->height();
  if (!Label->wordWrap() && Label->sizeHint().width() > Label->width())
    return ::testing::AssertionFailure() << "the text needs " << Label->sizeHint().width() << " pixels of width, the label has "
                                         << Label->width();
  for (const QAbstractButton* B : ABox.buttons()) {
    const QRect ButtonRect(B->mapTo(&ABox, QPoint(0, 0)), B->size());
    if (!B->isVisible() || !ABox.rect().contains(ButtonRect))
      return ::testing::AssertionFailure() << "the button \"" << B->text().toStdString() << "\" is not in the box";
  }
  return ::testing::AssertionSuccess();
}

class LinkQuestionBounds : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    ASSERT_TRUE(XTestInput::Available());
    TPlatformServices::SetProcessLauncher(Launcher);
    // /link?p=&u=&n=&s=&load=: one link (#link) whose address the page's
    // script makes of p, u repeated n times and s, before the page says
    // "ready <load>".
    Site.Server().Get("/link", [](const httplib::Request& Req, httplib::Response& Res) {
      const QJsonArray Parts{S::fromStdString(Req.get_param_value("p")), S::fromStdString(Req.get_param_value("u")),
                             S::fromStdString(Req.get_param_value("s"))};
      const QByteArray Json = QJsonDocument(Parts).toJson(QJsonDocument::Compact);
      Res.set_header("Cache-Control", "no-store");
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'><title>lädt</title></head>"
                      "<body style='margin:0'><a id='link' style='display:block;width:300px;height:80px;margin:40px'>"
                      "Link</a><script>var p = " +
                          Json.toStdString() + "; document.getElementById('link').href = p[0] + p[1].repeat(" +
                          std::to_string(std::stoi(Req.get_param_value("n"))) + ") + p[2]; document.title = 'ready " +
                          std::to_string(std::stoi(Req.get_param_value("load"))) + "';</script></body></html>",
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Site.Start());

    Browser = std::make_unique<TWebBrowser>();
    static_cast<TUrlSchemePage*>(Browser->page())->SetHandOverWindow(WideWindowMs);
    // At the right of the shared X server's screen, where no other test's
    // window lies; the questions come up over it.
    Browser->resize(420, 600);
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

  // The page whose one link goes to AAddress, shown and ready.
  ::testing::AssertionResult LoadLink(const TAddress& AAddress) {
    QUrlQuery Query;
    Query.addQueryItem(S("p"), QString::fromLatin1(QUrl::toPercentEncoding(AAddress.Prefix)));
    Query.addQueryItem(S("u"), QString::fromLatin1(QUrl::toPercentEncoding(AAddress.Unit)));
    Query.addQueryItem(S("n"), QString::number(AAddress.Count));
    Query.addQueryItem(S("s"), QString::fromLatin1(QUrl::toPercentEncoding(AAddress.Suffix)));
    Query.addQueryItem(S("load"), QString::number(++FLoads));
    QUrl Page(Site.URL(S("/link")));
    Page.setQuery(Query);
    const QString Ready = S("ready %1").arg(FLoads);
    QSignalSpy Loaded(Browser.get(), &QWebEngineView::loadFinished);
    Browser->Navigate(Page.toString());
    if (QTest::qWaitFor(
            [&] {
              return !Loaded.isEmpty() && !Browser->page()->isLoading() && Browser->page()->url() == Page &&
                     Browser->title() == Ready;
            },
            30000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page is not ready: " << Browser->title().toStdString();
  }

  // The dealer clicks the page's link through the X server.
  ::testing::AssertionResult ClickLink() {
    QPoint At;
    if (auto Found = ElementCentre(*Browser, S("#link"), At); !Found) return Found;
    return XTestInput::Click(Browser.get(), Qt::LeftButton, At);
  }

  const QPoint Place{1120, 100};
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Site;
  std::unique_ptr<TWebBrowser> Browser;
  int FLoads = 0;
};

// Each row: the link's address, and either the reason of its refusal or a
// part of the question's text (without its wrap marks) that shows it.
TEST_F(LinkQuestionBounds, ALongLinkIsRefusedOrShownWholeInABoxOnTheScreen) {
  const QString Label63 = S("a").repeated(63) + u'.';
  const QString Host253 = S("a").repeated(62) + u'.' + Label63.repeated(2) + S("b").repeated(54) + S(".example");
  ASSERT_EQ(Host253.size(), LinkQuestionHostMax);
  const struct {
    const char* Name;
    TAddress Address;
    const char* Why;  // the refusal's reason, or none
    const char* Scheme;
    QString Shows;  // what the question shows, where it asks
  } Rows[] = {
      {"mail address with 2 MB of \"&\"", {S("mailto:a@b.example?"), S("&"), 2097088, S()}, AddressTooLongRefusal,
       "mailto", S()},
      {"mail address with 200,000 \"&\"", {S("mailto:a@b.example?"), S("&"), 200000, S()}, AddressTooLongRefusal,
       "mailto", S()},
      {"mail address with 1,500 empty fields", {S("mailto:a@b.example?"), S("&"), 1500, S()},
       "recipients too many to show whole", "mailto", S()},
      {"mail address with 401 field names", {S("mailto:a@b.example?"), S("cc&"), 400, S("cc")},
       "recipients too many to show whole", "mailto", S()},
      {"mail recipient with a host of 300 characters", {S("mailto:a@"), S("b"), 300, S(".example")},
       "a host too long to show whole", "mailto", S()},
      {"outside address with a host of 3,000 characters", {S("extern:https://"), Label63, 47, S("example/")},
       "a host too long to show whole", "extern", S()},
      {"outside address with a host of about a million characters", {S("extern:https://"), Label63, 16000, S("example/")},
       AddressTooLongRefusal, "extern", S()},
      {"telephone number of 2 MB", {S("tel:"), S("1"), 2097000, S()}, AddressTooLongRefusal, "tel", S()},
      {"telephone number of 400 digits", {S("tel:"), S("1234567890"), 40, S()}, nullptr, "tel",
       S("1234567890").repeated(40) + S(" anrufen?")},
      {"outside address with a host of 253 characters", {S("extern:https://"), Host253, 1, S("/")}, nullptr, "extern",
       Host253 + S("\nhttps://") + Host253 + S("/ im Browser öffnen?")},
      {"outside address with a path of 16,000 characters", {S("extern:https://b.example/"), S("w"), 16000, S()}, nullptr,
       "extern", S("b.example\nhttps://b.example/") + S("w").repeated(LinkQuestionAddressMax - 1) + QChar(0x2026)},
      {"mail address with 980 characters shown whole and a long body",
       {S("mailto:a@b.example?cc="), S("WWWWWWWWW@b.example,"), 48, S("&body=") + S("W").repeated(3000)}, nullptr,
       "mailto", S("E-Mail an a@b.example?cc=") + S("WWWWWWWWW@b.example,").repeated(48)},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    ASSERT_TRUE(LoadLink(R.Address));
    TLogLines Log;
    ASSERT_TRUE(ClickLink());
    if (R.Why) {
      const QString Line = RefusalLine(R.Why, R.Scheme);
      EXPECT_TRUE(QTest::qWaitFor([&] { return Log.Text().contains(Line) || OpenLinkQuestion(); }, 60000))
          << "no refusal within 60 s\n" << Log.Text().left(4000).toStdString();
      QTest::qWait(300);
      EXPECT_TRUE(Log.Text().contains(Line)) << Log.Text().left(4000).toStdString();
      if (QMessageBox* Open = OpenLinkQuestion()) {
        ADD_FAILURE() << "it asks, " << Open->text().size() << " characters, in a box of " << Open->width() << " x "
                      << Open->height();
        CloseOpenDialogs();
        ASSERT_TRUE(QTest::qWaitFor([&] { return OpenLinkQuestion() == nullptr; }, 10000));
      }
      EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').left(200).toStdString();
      continue;
    }
    QMessageBox* Box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (Box = OpenLinkQuestion()) != nullptr; }, 20000))
        << "no question\n" << Log.Text().left(4000).toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Box));
    EXPECT_TRUE(QString(Box->text()).remove(QChar(0x200B)).contains(R.Shows))
        << "it asks: " << Box->text().left(2000).toStdString();
    EXPECT_TRUE(ShownWholeOnTheScreen(*Box)) << Box->text().size() << " characters";
    ASSERT_TRUE(KeyToLinkQuestion(*Box, XTestInput::Keys::Escape));
    QTest::qWait(300);
    EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').left(200).toStdString();
  }
}

// One click on a mail link of 2 MB: the window thread never goes 100 ms
// without answering, from the click until the refusal is logged. The
// pointer rests on the link before (the engine hands the address of the
// link under the pointer to the window thread as it gets there, at its own
// cost: the probe starts after that) and clicks where it is.
TEST_F(LinkQuestionBounds, OneClickOnATwoMegabyteLinkLeavesTheWindowThreadFree) {
  const TAddress Address{S("mailto:a@b.example?"), S("&"), 2097088, S()};
  ASSERT_TRUE(LoadLink(Address));
  QPoint At;
  ASSERT_TRUE(ElementCentre(*Browser, S("#link"), At));
  QPoint Global;
  ASSERT_TRUE(XTestInput::PointOn(Browser.get(), Global, At));
  QSignalSpy Hovered(Browser->page(), &QWebEnginePage::linkHovered);
  // From outside the window (where an earlier test may have left the
  // pointer on the same spot) onto the link.
  ASSERT_TRUE(XTestInput::MoveTo(QPoint(Place.x() - 40, Global.y())));
  ASSERT_TRUE(XTestInput::MoveTo(Global));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Hovered.isEmpty() && !Hovered.last().first().toString().isEmpty(); }, 20000))
      << "the engine never saw the pointer on the link";
  EXPECT_EQ(Hovered.last().first().toString().size(), Address.Whole().size());
  TLogLines Log;
  const QString Line = RefusalLine(AddressTooLongRefusal, "mailto");
  TWindowThreadProbe Probe(2);
  ASSERT_TRUE(XTestInput::ClickAt(Global));
  const bool Refused = QTest::qWaitFor([&] { return Log.Text().contains(Line) || OpenLinkQuestion(); }, 60000);
  // Whatever the click still sets off comes within this time.
  QTest::qWait(500);
  Probe.Stop();
  ASSERT_TRUE(Refused) << "no refusal within 60 s\n" << Log.Text().left(4000).toStdString();
  EXPECT_EQ(OpenLinkQuestion(), nullptr);
  EXPECT_TRUE(Launcher->URLs().isEmpty());
  EXPECT_GT(Probe.Answered(), 10);
  EXPECT_LT(Probe.LongestGapMs(), ClickGapMs) << "gaps: " << Probe.GapsOver(20);
}

// The rules on addresses of 2 MB: refused, and each judgement costs the
// calling thread no more processor time than a few linear passes over the
// same address, whatever the address is made of.
TEST_F(LinkQuestionBounds, JudgingAnAddressOfTwoMegabytesCostsLittle) {
  const QString Label63 = S("a").repeated(63) + u'.';
  const struct {
    const char* Name;
    TAddress Address;
    TNavigationDecision Decision;  // a decision for its target, made by hand
  } Rows[] = {
      {"mail address of \"&\"", {S("mailto:a@b.example?"), S("&"), 2097088, S()}, {naHandToSystem, {}}},
      {"mail address of \"%\"", {S("mailto:a@b.example?body="), S("%"), 2097000, S()}, {naHandToSystem, {}}},
      {"mail address of escaped letters", {S("mailto:"), S("%D0%B0"), 349000, S("@b.example")}, {naHandToSystem, {}}},
      {"mail address of \"ü\"", {S("mailto:a@b.example?cc="), QString(QChar(0xFC)), 2097000, S()}, {naHandToSystem, {}}},
      {"telephone number of spaces", {S("tel:"), S(" "), 2097000, S()}, {naHandToSystem, {}}},
      {"outside address with a host of a million characters", {S("extern:https://"), Label63, 16000, S("example/")},
       {naOpenExternal, {}}},
      {"outside address with a path of 2 MB", {S("extern:https://b.example/"), S("%"), 2097000, S()}, {naOpenExternal, {}}},
  };
  const TNavigationSource SiteLink{true, false, true, true};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    const QString Whole = R.Address.Whole();
    const QUrl Url(Whole);
    ASSERT_TRUE(Url.isValid());
    TNavigationDecision Decision = R.Decision;
    Decision.Target = R.Decision.Action == naOpenExternal ? Whole.mid(7) : Whole;
    const struct {
      const char* Call;
      std::function<void()> Run;
    } Calls[] = {
        {"AddressRefusal", [&] { EXPECT_STRNE(AddressRefusal(Url), ""); }},
        {"ClassifyNavigation", [&] { EXPECT_EQ(ClassifyNavigation(Url).Action, naRefuse); }},
        {"LinkQuestion", [&] { EXPECT_EQ(LinkQuestion(Decision), TLinkQuestion()); }},
        {"HandleNavigation",
         [&] {
           bool Asked = false;
           EXPECT_FALSE(HandleNavigation(Url, SiteLink, {}, [&](const TLinkQuestion&, std::function<void()>) { Asked = true; }));
           EXPECT_FALSE(Asked);
         }},
    };
    // Per call: within its limit at some attempt; what each attempt took,
    // beside its limit.
    bool Within[std::size(Calls)] = {};
    QString Costs[std::size(Calls)];
    volatile qsizetype Passed = 0;
    for (int Attempt = 0; Attempt < JudgementAttempts; ++Attempt) {
      // The address is judged afresh each time: the rules forget the last
      // address they judged once they judge another one.
      (void)AddressRefusal(QUrl(S("tel:0")));
      for (size_t I = 0; I < std::size(Calls); ++I) {
        SCOPED_TRACE(Calls[I].Call);
        // A call already within its limit still runs, so that each later
        // one is judged as it is the first time (after those before it).
        if (Within[I]) {
          Calls[I].Run();
          continue;
        }
        const double Before = CpuMsOf([&] { Passed = Passed + DecodedParts(Url); });
        const double Took = CpuMsOf(Calls[I].Run);
        const double After = CpuMsOf([&] { Passed = Passed + DecodedParts(Url); });
        const double Limit = std::max(JudgementFloorMs, JudgementFactor * std::max(Before, After));
        Within[I] = Took <= Limit;
        Costs[I] += S(" %1 ms (limit %2 ms)").arg(Took, 0, 'f', 2).arg(Limit, 0, 'f', 2);
      }
      if (std::all_of(std::begin(Within), std::end(Within), [](bool B) { return B; })) break;
    }
    for (size_t I = 0; I < std::size(Calls); ++I)
      EXPECT_TRUE(Within[I]) << Calls[I].Call << " on " << Whole.size() << " characters took"
                             << Costs[I].toStdString();
    RecordProperty(R.Name, QStringList(std::begin(Costs), std::end(Costs)).join(S(" /")).toStdString());
    EXPECT_TRUE(Launcher->URLs().isEmpty());
  }
}

// The box for a text taller than the screen at the message box's usual
// width: wider, inside the screen, the whole text shown. One that does not
// fit even at the screen's width is not shown and answers "Abbrechen".
TEST_F(LinkQuestionBounds, TheBoxGrowsWiderForATallTextAndRefusesOneThatDoesNotFit) {
  QWidget Window;
  Window.setWindowTitle(S("Seite"));
  Window.resize(420, 500);
  Window.move(Place);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  const QSize Screen = Window.screen()->availableGeometry().size();
  const QString Word = S("Wagenmeister ");
  const struct {
    const char* Name;
    QString Text;
    bool Shown;
  } Rows[] = {
      // About 6,000 characters: some 90 lines at 500 pixels, far taller
      // than the screen; at its width a third of that.
      {"6,000 characters", Word.repeated(460) + S("anrufen?"), true},
      {"200,000 characters", S("&").repeated(200000) + S(" schreiben?"), false},
      {"a text of lines that does not fit", S("Zeile\n").repeated(Screen.height() / 4) + S("anrufen?"), false},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    TLogLines Log;
    std::optional<bool> Answer;
    OpenLinkQuestionBox(&Window, R.Text, S("Anrufen"), TUrlSchemePage::QuestionGoDelayMs, [&](bool AGo) { Answer = AGo; });
    if (R.Shown) {
      QMessageBox* Box = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (Box = OpenLinkQuestion()) != nullptr; }, 10000)) << "no box";
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Box));
      EXPECT_TRUE(ShownWholeOnTheScreen(*Box)) << "a box of " << Box->width() << " x " << Box->height();
      EXPECT_GT(Box->width(), 600) << "the box did not grow wider";
      ASSERT_TRUE(KeyToLinkQuestion(*Box, XTestInput::Keys::Escape));
      ASSERT_TRUE(QTest::qWaitFor([&] { return Answer.has_value(); }, 10000));
      EXPECT_FALSE(*Answer);
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Answer.has_value() || OpenLinkQuestion(); }, 10000)) << "no answer";
    if (QMessageBox* Open = OpenLinkQuestion()) {
      ADD_FAILURE() << "a box of " << Open->width() << " x " << Open->height() << " came up";
      CloseOpenDialogs();
      ASSERT_TRUE(QTest::qWaitFor([&] { return Answer.has_value(); }, 10000));
    }
    EXPECT_FALSE(Answer.value_or(true));
    EXPECT_TRUE(Log.Text().contains(S("does not fit on the screen"))) << Log.Text().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
