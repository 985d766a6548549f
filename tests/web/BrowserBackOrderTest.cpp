// Back and Forward across the engine pages the browser replaces (the
// program's own page after a web page goes into a new engine page): they
// walk the pages in the order the dealer saw them, and CanGoBack and
// CanGoForward say exactly whether there is a page to go to. One of the
// program's own pages no longer kept (the latest 32 are) comes back as a
// short page of the program's that says so, never as the engine's error
// page, and the log says what happened.
//
// And the switch from a web page to the program's own page in the dark
// look: the new engine page shows no white before the own page is painted.

#include "DataModuleFixture.h"
#include "LoopbackServer.h"
#include "LogLines.h"
#include "app/KTV.App.Browser.h"
#include "core/KTV.Paths.h"
#include "web/KTV.GUI.PageScrollBars.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>

#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

class TBrowserFixture : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    // /page/<name>: a web page titled <name>; /dark/<name> the same on a
    // dark background.
    Server.Server().Get(R"(/(page|dark)/(\w+))", [](const httplib::Request& Req, httplib::Response& Res) {
      const std::string Name = Req.matches[2];
      const bool Dark = Req.matches[1] == "dark";
      Res.set_header("Cache-Control", "no-store");
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + Name + "</title></head><body" +
                          (Dark ? " style='background:#101214;color:#333'" : "") + "><h1>" + Name + "</h1></body></html>",
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Server.Start());
  }
  void MakeBrowser() {
    Browser = std::make_unique<TWebBrowser>();
    Browser->resize(480, 600);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
  }
  void TearDown() override {
    Browser.reset();
    SetPageScrollBarsDarkSource({});
    TDataModuleTest::TearDown();
  }

  // Waits until the browser has ended a load since AFinished and shows a
  // page; its title (a page without one: its text).
  QString ShownAfter(int AFinished) {
    const bool Loaded = QTest::qWaitFor(
        [&] { return Finished > AFinished && !Browser->page()->isLoading() && !Browser->title().isEmpty(); }, 20000);
    EXPECT_TRUE(Loaded) << "no page shown";
    return Browser->title();
  }
  QString Web(const QString& AName) {
    const int Before = Finished;
    Browser->Navigate(Server.URL(u"/page/"_s + AName));
    return ShownAfter(Before);
  }
  QString Own(const QString& AName) {
    const int Before = Finished;
    Browser->SetHtml(u"<!DOCTYPE html><html><head><title>"_s + AName + u"</title></head><body><h1>"_s + AName +
                         u"</h1></body></html>"_s,
                     OwnPagesBaseUrl());
    return ShownAfter(Before);
  }
  QString Step(bool ABack) {
    const int Before = Finished;
    if (ABack) Browser->GoBack();
    else Browser->GoForward();
    return ShownAfter(Before);
  }
  void CountLoads() {
    QObject::connect(Browser.get(), &QWebEngineView::loadFinished, Browser.get(), [this](bool) { ++Finished; });
  }

  TLoopbackServer Server;
  std::unique_ptr<TWebBrowser> Browser;
  int Finished = 0;
};

struct TOrderCase {
  const char* Name;
  // The pages shown, in order: "w:<name>" a web page, "o:<name>" one of the
  // program's own.
  std::vector<std::string> Pages;
  // What Back shows, step by step until it can go back no more; then what
  // Forward shows until it can go forward no more.
  std::vector<std::string> Back;
  std::vector<std::string> Forward;
};

void PrintTo(const TOrderCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class BrowserBackOrder : public TBrowserFixture, public ::testing::WithParamInterface<TOrderCase> {};

TEST_P(BrowserBackOrder, BackAndForwardWalkThePagesInTheOrderTheDealerSawThem) {
  const TOrderCase& Case = GetParam();
  MakeBrowser();
  CountLoads();
  for (const std::string& P : Case.Pages) {
    const QString Name = QString::fromStdString(P.substr(2));
    ASSERT_EQ(P[0] == 'w' ? Web(Name) : Own(Name), Name);
  }
  std::vector<std::string> Back, Forward;
  for (size_t I = 0; I < Case.Back.size() + 1 && Browser->CanGoBack(); ++I) Back.push_back(Step(true).toStdString());
  EXPECT_EQ(Back, Case.Back);
  EXPECT_FALSE(Browser->CanGoBack());
  for (size_t I = 0; I < Case.Forward.size() + 1 && Browser->CanGoForward(); ++I)
    Forward.push_back(Step(false).toStdString());
  EXPECT_EQ(Forward, Case.Forward);
  EXPECT_FALSE(Browser->CanGoForward());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BrowserBackOrder,
    ::testing::Values(TOrderCase{"WebWebOwn", {"w:A", "w:B", "o:D"}, {"B", "A"}, {"B", "D"}},
                      TOrderCase{"OwnWebOwn", {"o:O1", "w:W", "o:O2"}, {"W", "O1"}, {"W", "O2"}},
                      TOrderCase{"WebOwnWebOwn", {"w:A", "o:D1", "w:B", "o:D2"}, {"B", "D1", "A"}, {"D1", "B", "D2"}}),
    [](const ::testing::TestParamInfo<TOrderCase>& AInfo) { return std::string(AInfo.param.Name); });

class BrowserBackOrderSteps : public TBrowserFixture {};

TEST_F(BrowserBackOrderSteps, ANewPageAfterBackLeavesNothingAhead) {
  MakeBrowser();
  CountLoads();
  ASSERT_EQ(Web(u"A"_s), u"A"_s);
  ASSERT_EQ(Own(u"D"_s), u"D"_s);
  ASSERT_EQ(Step(true), u"A"_s);
  ASSERT_TRUE(Browser->CanGoForward());
  ASSERT_EQ(Own(u"E"_s), u"E"_s);
  EXPECT_FALSE(Browser->CanGoForward());
  EXPECT_EQ(Step(true), u"A"_s);
}

TEST_F(BrowserBackOrderSteps, AnOwnPageNoLongerKeptComesBackAsTheProgramsNotice) {
  TLogLines Log;
  MakeBrowser();
  CountLoads();
  const int Pages = int(TOwnPages::OwnPagesKept) + 2;
  for (int I = 1; I <= Pages; ++I) ASSERT_EQ(Own(u"P"_s + QString::number(I)), u"P"_s + QString::number(I));
  // The engine's history goes to the oldest page still kept (as the list
  // of a long press on Back does), then the dealer's Back goes on.
  ASSERT_EQ(Browser->history()->count(), Pages);
  {
    const int Before = Finished;
    Browser->history()->goToItem(Browser->history()->itemAt(2));
    ASSERT_EQ(ShownAfter(Before), u"P3"_s);
  }
  QStringList Shown;
  while (Browser->CanGoBack() && Shown.size() < 4) Shown << Step(true);
  EXPECT_EQ(Shown, QStringList({TOwnPages::NoLongerKeptText(), TOwnPages::NoLongerKeptText()}));
  EXPECT_EQ(Step(false), TOwnPages::NoLongerKeptText());
  EXPECT_EQ(Step(false), u"P3"_s);
  EXPECT_TRUE(Log.Text().contains(u"is no longer kept"_s)) << Log.Text().right(1500).toStdString();
  EXPECT_FALSE(Log.Text().contains(u"not served to a page of the web"_s));
}

// The share of a picture's pixels that are bright (a white engine page).
double BrightShare(const QImage& AImage) {
  const QImage Shot = AImage.convertToFormat(QImage::Format_RGB32);
  if (Shot.isNull() || Shot.width() == 0) return 0;
  qint64 Bright = 0;
  for (int Y = 0; Y < Shot.height(); Y += 4) {
    const auto* Line = reinterpret_cast<const QRgb*>(Shot.constScanLine(Y));
    for (int X = 0; X < Shot.width(); X += 4)
      if (qGray(Line[X]) > 160) ++Bright;
  }
  return double(Bright) / double(((Shot.height() + 3) / 4) * ((Shot.width() + 3) / 4));
}

class OwnPageBackground : public TBrowserFixture {};

TEST_F(OwnPageBackground, TheSwitchFromAWebPageToTheOwnPageStaysDarkInTheDarkLook) {
  SetPageScrollBarsDarkSource([] { return true; });
  MakeBrowser();
  CountLoads();
  const QString OwnDark =
      u"<!DOCTYPE html><html><head><title>own</title><style>:root{color-scheme:dark}html,body{margin:0;height:100%;"
      "background:#15181c;color:#555}</style></head><body><p>Pause</p></body></html>"_s;
  for (int Round = 0; Round < 6; ++Round) {
    SCOPED_TRACE(Round);
    const int Before = Finished;
    Browser->Navigate(Server.URL(u"/dark/web"_s + QString::number(Round)));
    ASSERT_FALSE(ShownAfter(Before).isEmpty());
    // Painted dark before the switch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return BrightShare(Browser->grab().toImage()) < 0.05; }, 20000));
    double Worst = 0;
    int Grabs = 0;
    QTimer Grabber;
    Grabber.setInterval(3);
    QObject::connect(&Grabber, &QTimer::timeout, [&] {
      Worst = std::max(Worst, BrightShare(Browser->grab().toImage()));
      ++Grabs;
    });
    Grabber.start();
    const int BeforeOwn = Finished;
    Browser->SetHtml(OwnDark, OwnPagesBaseUrl());
    ASSERT_EQ(ShownAfter(BeforeOwn), u"own"_s);
    QElapsedTimer After;
    After.start();
    QTest::qWaitFor([&] { return After.elapsed() > 300; }, 1000);
    Grabber.stop();
    EXPECT_GT(Grabs, 3);
    EXPECT_LT(Worst, 0.5) << "a light picture during the switch, grabs: " << Grabs;
  }
}

}  // namespace
