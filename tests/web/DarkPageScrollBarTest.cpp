// In the dark look the built-in browser's pages scroll with bars a dealer
// can find: the thumb, read from the browser's rendering, stands out from
// its track by at least 3 : 1, on one of the program's own dark pages (a
// dark colour scheme) and on an outside page alike.

#include "DataModuleFixture.h"
#include "../gui/ControlPixels.h"
#include "web/KTV.GUI.WebBrowser.h"
#include "core/KTV.PlatformServices.h"
#include "LoopbackServer.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSignalSpy>
#include <QTest>

using namespace ControlPixels;

namespace {

// A page ten screens long.
std::string LongPage(const std::string& AScheme) {
  std::string Body = "<!DOCTYPE html><html><head><meta charset='utf-8'><style>:root { color-scheme: " + AScheme +
                     "; }</style></head><body>";
  for (int I = 0; I < 400; ++I) Body += "<p>Zeile " + std::to_string(I) + "</p>";
  return Body + "</body></html>";
}

struct TBar {
  QRgb Thumb = 0, Track = 0;
  double Ratio() const { return Contrast(Thumb, Track); }
};

// The vertical bar at the right edge of AShot, the page scrolled to its
// top: the track is the colour of the bar's lower half, the thumb the most
// frequent other colour in its upper quarter.
TBar ReadBar(const QImage& AShot) {
  TBar B;
  const int Left = AShot.width() - 11, Right = AShot.width() - 5;
  B.Track = Dominant(AShot, QRect(QPoint(Left, AShot.height() / 2), QPoint(Right, AShot.height() - 20)));
  QHash<QRgb, int> Count;
  for (int Y = 0; Y < AShot.height() / 4; ++Y)
    for (int X = Left; X <= Right; ++X)
      if (const QRgb P = AShot.pixel(X, Y) | 0xFF000000u; P != B.Track) ++Count[P];
  int Most = 0;
  for (auto It = Count.cbegin(); It != Count.cend(); ++It)
    if (It.value() > Most) {
      Most = It.value();
      B.Thumb = It.key();
    }
  return B;
}

class DarkPageScrollBar : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    Server.Server().Get("/long", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(LongPage("normal"), "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Server.Start());
    TPlatformServices::SetAppearance(Appearance);
  }
  void TearDown() override {
    Browser.reset();
    Destroy();
    TDataModuleTest::TearDown();
  }

  void Open(bool ADark) {
    Appearance->Dark = ADark;
    Create();
    Browser = std::make_unique<TWebBrowser>();
    Browser->resize(420, 600);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
  }

  void LoadWith(const std::function<void()>& AStep) {
    QSignalSpy Loaded(Browser.get(), &QWebEngineView::loadFinished);
    AStep();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Loaded.count() > 0; }, 20000)) << "no page within 20 s";
  }

  // The bar as drawn, once it reaches ARatio (a few seconds at most for
  // the page to be painted with its bars).
  TBar DrawnBar(double ARatio, const QString& AName) {
    TBar B;
    QImage Shot;
    // A bar that never gets there is returned as last read: the caller's
    // checks then say what it showed.
    const bool Reached = QTest::qWaitFor(
        [&] {
          Shot = Browser->grab().toImage();
          B = ReadBar(Shot);
          return B.Thumb != 0 && B.Ratio() >= ARatio;
        },
        5000);
    TScreenshot::Save(Shot, Reached ? AName : AName + QStringLiteral("-not-reached"));
    return B;
  }

  std::shared_ptr<TSwitchableAppearance> Appearance = std::make_shared<TSwitchableAppearance>();
  TLoopbackServer Server;
  std::unique_ptr<TWebBrowser> Browser;
};

TEST_F(DarkPageScrollBar, TheThumbStandsOutFromItsTrackOnEveryPageInTheDarkLook) {
  Open(true);
  const struct {
    const char* Name;
    std::function<void()> Load;
  } Pages[] = {
      {"own dark page",
       [&] { Browser->SetHtml(QString::fromStdString(LongPage("dark")), QUrl(QStringLiteral("about:blank"))); }},
      {"outside page", [&] { Browser->Navigate(Server.URL("/long")); }},
  };
  for (const auto& P : Pages) {
    SCOPED_TRACE(P.Name);
    LoadWith(P.Load);
    const TBar B = DrawnBar(3.0, QStringLiteral("dark-page-scrollbar-") + QString::fromLatin1(P.Name).replace(u' ', u'-'));
    EXPECT_GE(B.Ratio(), 3.0) << P.Name << ": thumb " << Name(B.Thumb).toStdString() << " on track "
                              << Name(B.Track).toStdString();
    // A dark bar in the dark look.
    EXPECT_LT(Luminance(B.Track), 0.05) << P.Name << ": track " << Name(B.Track).toStdString();
  }
}

}  // namespace
