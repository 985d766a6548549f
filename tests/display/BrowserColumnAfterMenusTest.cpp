// The vehicles pane's browser column keeps the selected car's page through
// what the dealer opens and closes around it, on a real X server with the
// web engine: the pane's "Extras" popup closed with Escape, the card's own
// menu (a right click) closed with Escape and then "Extras", and the
// "Systemstatus" sheet opened and closed. Opening those parks the browser
// (a web page goes, the blank page takes its place); once they are gone,
// the car's page is in the column again, on the screen, and the car still
// selected. Two cars: one whose click shows the program's detail page, one
// whose click shows its marketplace page (served by a site on 127.0.0.1).
//
// Every click and key goes through the X server (XTestInput) at the
// control's on-screen place.

#include "../gui/MaskWindowTestSupport.h"

#include "LoopbackServer.h"
#include "Screenshot.h"
#include "XTestInput.h"
#include "components/KTV.DataList.CardView.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int SettleMs = 15000;

QRect ScreenRect(const QWidget* AWidget) { return QRect(AWidget->mapToGlobal(QPoint(0, 0)), AWidget->size()); }

// The marketplace's page of the ad.
const char MarketplaceTitle[] = "Anzeige 4711";

enum class TCarPage { Detail, Marketplace };

struct TCarCase {
  const char* Name;
  TCarPage Page;
};

const TCarCase CarCases[] = {
    {"detail page", TCarPage::Detail},
    {"marketplace page", TCarPage::Marketplace},
};

}  // namespace

class BrowserColumnAfterMenus : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    ASSERT_TRUE(XTestInput::Available());
    ASSERT_GE(QGuiApplication::primaryScreen()->geometry().width(), 1600);
    Site.Server().Get("/ad/4711", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(std::string("<!DOCTYPE html><html><head><meta charset='utf-8'><title>") + MarketplaceTitle +
                          "</title></head><body style='margin:0;background:rgb(20,160,60)'>"
                          "<h1 style='color:white'>Anzeige 4711</h1></body></html>",
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Site.Start());
  }
  void TearDown() override {
    FMenuPoll.reset();
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    QThreadPool::globalInstance()->waitForDone();
    TMainWindowTest::TearDown();
  }

  void Settle() {
    QThreadPool::globalInstance()->waitForDone();
    ServePostedSoFar();
    QCoreApplication::processEvents();
    ServePostedSoFar();
  }

  // The signed-in window with the web engine at 1600 x 1000 in the
  // screen's top left corner, the car of ACase in the vehicles pane's car
  // list, chosen by a click on its card: its page in the column.
  void Open(const TCarCase& ACase) {
    FReference = QImage();
    // A window of an earlier case goes first (its data module writes its
    // settings when it goes).
    if (FWindow) {
      FWindow.reset();
      Destroy();
    }
    // The dealer's setting decides whether a click shows the detail page
    // (the program's default) or the marketplace's.
    WriteConfig(ACase.Page == TCarPage::Detail ? "[view]\nusedcachedbrowserview=1\n"
                                               : "[view]\nusedcachedbrowserview=0\n");
    TMainDeps Deps;
    Web = new TWebBrowser;
    Deps.BrowserWidget = Web;
    Deps.Browser = Web;
    Make(false, Deps);
    ShowSignedIn();
    W().UnlockWindow();
    W().move(0, 0);
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(1600, 1000);
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return DM().LayoutRules().Relayouts() > Before && !W().RelayoutPending(); }, SettleMs));
    Settle();
    std::unique_ptr<TDataEntry> Car = std::make_unique<TKFZDataEntry>();
    auto& Kfz = static_cast<TKFZDataEntry&>(*Car);
    Kfz.ID = 1;
    Kfz.IntID = u"4711"_s;
    Kfz.CarLabel = u"Volkswagen Golf 1.4 TSI Highline"_s;
    Kfz.Costs = 12500;
    // Old enough that only the marketplace decides which page its click shows.
    Kfz.Date = EncodeDateTime(2024, 2, 1, 13, 45, 0);
    Kfz.City = u"Leipzig"_s;
    Kfz.Postalcode = u"04109"_s;
    Kfz.ConstructionYear = u"03/2019"_s;
    Kfz.Kilometer = u"42.000"_s;
    if (ACase.Page == TCarPage::Detail) {
      Kfz.Marketplace = mpMobile;
      Kfz.SetURL(u"https://suchen.mobile.de/fahrzeuge/details.html?id=4711"_s);
    } else {
      Kfz.Marketplace = mpEbay;
      AdUrl = Site.URL(u"/ad/4711"_s);
      Kfz.SetURL(AdUrl);
    }
    L(lgVehicles, 0)->AddDataEntry(std::move(Car), dmCars, true);
    W().CarsOnButtonClick(W().VehicleButton(0));
    Settle();
    ASSERT_TRUE(XTestInput::Click(CardView()->viewport(), Qt::LeftButton, CardSpot()));
    ASSERT_TRUE(ServeEventsUntil([&] { return L(lgVehicles, 0)->ItemIndex() == 0; }, SettleMs));
    ASSERT_TRUE(PageShown(ACase, "after the click on the card")) << "the car's page did not come";
  }

  TKTVDataListView* CardView() { return L(lgVehicles, 0)->CardView(); }
  // A spot of the card's general data (not a button of it).
  QPoint CardSpot() {
    TKTVDataListView* View = CardView();
    const QRect R = View->RowRect(0);
    for (int X = R.left() + 60; X < R.right(); X += 4)
      if (View->HitTest(0, QPointF(QPoint(X, R.center().y()) - R.topLeft())) == u"General"_s)
        return QPoint(X, R.center().y());
    return R.center();
  }

  // AScript run in the page, its answer (null when it gave none in time).
  QVariant RunScript(const QString& AScript) {
    std::optional<QVariant> Answer;
    Web->page()->runJavaScript(AScript, QWebEngineScript::ApplicationWorld,
                               [&](const QVariant& AResult) { Answer = AResult; });
    if (!ServeEventsUntil([&] { return Answer.has_value(); }, SettleMs)) return {};
    return *Answer;
  }

  // Whether the page the page of ACase is: the detail page's card, or the
  // marketplace's page loaded.
  bool HoldsCarPage(const TCarCase& ACase) {
    if (!Web->isVisible() || Web->page()->isLoading()) return false;
    if (ACase.Page == TCarPage::Marketplace)
      return Web->url() == QUrl(AdUrl) && Web->title() == QLatin1String(MarketplaceTitle);
    return RunScript(u"document.querySelectorAll('.card').length"_s).toInt() > 0 &&
           RunScript(u"document.body.innerText.indexOf('Golf') >= 0"_s).toBool();
  }

  // The web view's place as the screen shows it.
  QImage ScreenOfView() {
    const QRect View = ScreenRect(Web);
    return QGuiApplication::primaryScreen()->grabWindow(0, View.x(), View.y(), View.width(), View.height()).toImage();
  }
  // How much of AShot (sampled every 4 pixels) differs from AReference by
  // more than a little in a colour channel: 0 to 1.
  static double Difference(const QImage& AShot, const QImage& AReference) {
    if (AShot.size() != AReference.size() || AShot.isNull()) return 1;
    int Differ = 0, All = 0;
    for (int Y = 0; Y < AShot.height(); Y += 4)
      for (int X = 0; X < AShot.width(); X += 4) {
        const QColor A = AShot.pixelColor(X, Y), B = AReference.pixelColor(X, Y);
        ++All;
        if (std::abs(A.red() - B.red()) > 24 || std::abs(A.green() - B.green()) > 24 ||
            std::abs(A.blue() - B.blue()) > 24)
          ++Differ;
      }
    return All ? double(Differ) / All : 1;
  }
  // Distinct colours in AShot (sampled every 4 pixels), up to 3.
  static int Colours(const QImage& AShot) {
    QList<QRgb> Seen;
    for (int Y = 0; Y < AShot.height() && Seen.size() < 3; Y += 4)
      for (int X = 0; X < AShot.width() && Seen.size() < 3; X += 4)
        if (!Seen.contains(AShot.pixel(X, Y))) Seen << AShot.pixel(X, Y);
    return int(Seen.size());
  }

  // The column shows the car's page, on the screen too, and the car is
  // still selected; waits for it (the page may come back with a load).
  // The first time the screen's picture of the page is kept; later it must
  // show that picture again (a blank column, or one the screen no longer
  // draws, does not).
  testing::AssertionResult PageShown(const TCarCase& ACase, const char* AWhen) {
    QWidget* Column = W().findChild<QWidget*>(u"pCarsRight"_s);
    if (!Column || !Column->isVisible()) return testing::AssertionFailure() << AWhen << ": no browser column";
    if (!ServeEventsUntil([&] { return HoldsCarPage(ACase); }, SettleMs))
      return testing::AssertionFailure()
             << AWhen << ": the column shows " << Web->url().toString().toStdString() << " (\""
             << Web->title().toStdString() << "\", " << (Web->isVisible() ? "shown" : "hidden") << ")";
    if (L(lgVehicles, 0)->ItemIndex() != 0)
      return testing::AssertionFailure() << AWhen << ": the car is no longer selected";
    QImage Shot;
    bool OnScreen = false;
    if (FReference.isNull()) {
      // The page drawn and still: two pictures a moment apart agree, and
      // the page is more than one colour.
      QImage Before;
      OnScreen = ServeEventsUntil(
          [&] {
            Before = Shot;
            ServeEventsFor(200);
            Shot = ScreenOfView();
            return !Before.isNull() && Difference(Shot, Before) == 0 && Colours(Shot) > 1;
          },
          SettleMs);
      FReference = Shot;
    } else {
      OnScreen = ServeEventsUntil(
          [&] {
            Shot = ScreenOfView();
            return Difference(Shot, FReference) < 0.02;
          },
          SettleMs);
    }
    TScreenshot::Save(Shot, u"%1-%2"_s.arg(++FPictures).arg(QString::fromLatin1(AWhen)).replace(u' ', u'-'));
    if (!OnScreen)
      return testing::AssertionFailure() << AWhen << ": the screen does not show the car's page in the column ("
                                         << int(100 * Difference(Shot, FReference)) << " % differ, "
                                         << Colours(Shot) << " colours)";
    return testing::AssertionSuccess();
  }

  // "Extras" clicked, its popup up, Escape: the popup gone.
  void ExtrasThenEscape() {
    auto* Button = W().findChild<QToolButton*>(u"tbVehiclesExtras"_s);
    auto* Popup = W().findChild<QWidget*>(u"popVehiclesExtras"_s);
    ASSERT_NE(Button, nullptr);
    ASSERT_NE(Popup, nullptr);
    ASSERT_TRUE(Button->isEnabled());
    ASSERT_TRUE(XTestInput::Click(Button));
    ASSERT_TRUE(ServeEventsUntil([&] { return QApplication::activePopupWidget() == Popup; }, SettleMs))
        << "the click on \"Extras\" opened no popup";
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
    ASSERT_TRUE(ServeEventsUntil([&] { return !Popup->isVisible(); }, SettleMs)) << "Escape left the popup open";
    Settle();
  }
  // The card's menu opened by a right click on the card and closed with
  // Escape. The menu runs a loop of its own: Escape is pressed from a
  // timer that loop serves.
  void CardMenuThenEscape() {
    bool Seen = false;
    FMenuPoll = std::make_unique<QTimer>();
    FMenuPoll->setInterval(30);
    QObject::connect(FMenuPoll.get(), &QTimer::timeout, [&] {
      auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!Menu || !Menu->isVisible() || Seen) return;
      Seen = true;
      FMenuPoll->stop();
      if (!XTestInput::Key(XTestInput::Keys::Escape)) Menu->close();
    });
    FMenuPoll->start();
    ASSERT_TRUE(XTestInput::Click(CardView()->viewport(), Qt::RightButton, CardSpot()));
    EXPECT_TRUE(ServeEventsUntil([&] { return Seen && !QApplication::activePopupWidget(); }, SettleMs))
        << "the card's menu did not open and close";
    FMenuPoll.reset();
    Settle();
  }
  // "Systemstatus" in the window's toolbar clicked, its sheet closed with
  // its "Schließen".
  void SystemStatusOpenedAndClosed() {
    QWidget* Button = nullptr;
    for (QToolBar* Bar : W().findChildren<QToolBar*>())
      if (QWidget* B = Bar->widgetForAction(W().findChild<QAction*>(u"acShowSystemStatus"_s)); B && B->isVisible())
        Button = B;
    ASSERT_NE(Button, nullptr);
    ASSERT_TRUE(XTestInput::Click(Button));
    QPushButton* Close = nullptr;
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          Close = nullptr;
          for (QPushButton* B : W().findChildren<QPushButton*>(u"cmdClose"_s))
            if (B->isVisible() && B->window() == &W() && B->parentWidget() &&
                B->parentWidget()->inherits("TSystemInfo"))
              Close = B;
          return Close && SheetsSettled();
        },
        SettleMs))
        << "the click on \"Systemstatus\" showed no sheet";
    Settle();
    ASSERT_TRUE(XTestInput::Click(Close));
    // The sheet, and its button with it, is deleted once it has closed.
    const QPointer<QPushButton> Closing = Close;
    ASSERT_TRUE(ServeEventsUntil([&] { return (!Closing || !Closing->isVisible()) && SheetsSettled(); }, SettleMs))
        << "\"Schließen\" left the sheet open";
    Settle();
  }

  TLoopbackServer Site;
  TWebBrowser* Web = nullptr;
  QString AdUrl;
  std::unique_ptr<QTimer> FMenuPoll;
  int FPictures = 0;
  QImage FReference;
};

TEST_F(BrowserColumnAfterMenus, TheSelectedCarsPageComesBackAfterExtras) {
  for (const TCarCase& C : CarCases) {
    SCOPED_TRACE(C.Name);
    Open(C);
    for (int Round = 1; Round <= 2; ++Round) {
      SCOPED_TRACE(Round);
      ExtrasThenEscape();
      EXPECT_TRUE(PageShown(C, "Extras closed with Escape"));
    }
  }
}

TEST_F(BrowserColumnAfterMenus, TheSelectedCarsPageComesBackAfterTheCardMenuAndExtras) {
  for (const TCarCase& C : CarCases) {
    SCOPED_TRACE(C.Name);
    Open(C);
    for (int Round = 1; Round <= 2; ++Round) {
      SCOPED_TRACE(Round);
      CardMenuThenEscape();
      EXPECT_TRUE(PageShown(C, "the card menu closed with Escape"));
      ExtrasThenEscape();
      EXPECT_TRUE(PageShown(C, "then Extras closed with Escape"));
    }
  }
}

TEST_F(BrowserColumnAfterMenus, TheSelectedCarsPageComesBackAfterTheSystemStatus) {
  for (const TCarCase& C : CarCases) {
    SCOPED_TRACE(C.Name);
    Open(C);
    for (int Round = 1; Round <= 2; ++Round) {
      SCOPED_TRACE(Round);
      SystemStatusOpenedAndClosed();
      EXPECT_TRUE(PageShown(C, "Systemstatus opened and closed"));
    }
  }
}
