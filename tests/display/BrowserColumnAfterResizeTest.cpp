// The vehicles pane's browser column after the window changed its size, on
// a real X server with the web engine: whatever size the window had before,
// the column has the width it would have had had the window started at its
// present size (window width - 1000; none below 1050), or the width the
// dealer dragged its handle to, as far as it fits beside a card's width of
// list. The detail page of the clicked car then shows its card whole: no
// part of it runs over the card's right edge, which the screen shows inside
// the column.
//
// The car is clicked, the handle dragged and double-clicked through the X
// server (XTestInput) at their on-screen places; the window's size changes
// as a window manager would change it.

#include "../gui/MaskWindowTestSupport.h"

#include "Screenshot.h"
#include "XTestInput.h"
#include "components/KTV.DataList.CardView.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int SettleMs = 15000;
// Below this the detail page's card cannot show whole (it is the least
// width the dealer can drag the column to).
constexpr int CardWholeFrom = 300;
// The handle's strip at the column's left edge; the browser fills the rest.
constexpr int HandleWidth = 6;

QRect ScreenRect(const QWidget* AWidget) { return QRect(AWidget->mapToGlobal(QPoint(0, 0)), AWidget->size()); }

QColor ScreenPixel(QPoint AGlobal) {
  return QGuiApplication::primaryScreen()->grabWindow(0, AGlobal.x(), AGlobal.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool Near(const QColor& A, const QColor& B) {
  return std::abs(A.red() - B.red()) <= 24 && std::abs(A.green() - B.green()) <= 24 && std::abs(A.blue() - B.blue()) <= 24;
}

// "rgb(12, 34, 56)" as a colour.
QColor CssColour(const QString& AText) {
  const QString Inner = AText.section(u'(', 1).section(u')', 0, 0);
  const QStringList P = Inner.split(u',');
  if (P.size() < 3) return {};
  return QColor(P[0].trimmed().toInt(), P[1].trimmed().toInt(), P[2].trimmed().toInt());
}

// The detail page's card as the page lays it out (CSS pixels of the view).
struct TPageCard {
  double ViewWidth = 0;    // the page's viewport
  double ScrollWidth = 0;  // the document's width: more than the viewport runs over it
  double Left = 0, Top = 0, Bottom = 0;  // the first card's
  double Right = 0;    // the right edge of the card furthest right
  double Overrun = 0;  // how far a card's contents run over its right edge
  QColor Page;
};

// Every card of the page: how far right the cards reach and how far the
// contents of any of them run over its right edge; the first card's place,
// the page's colour.
const QString CardScript = uR"((function() {
  const cards = document.querySelectorAll('.card');
  if (!cards.length) return null;
  let right = 0, over = -1e9;
  for (const c of cards) {
    const r = c.getBoundingClientRect();
    right = Math.max(right, r.right);
    let m = r.left;
    for (const e of c.querySelectorAll('*')) m = Math.max(m, e.getBoundingClientRect().right);
    const range = document.createRange();
    range.selectNodeContents(c);
    for (const t of range.getClientRects()) m = Math.max(m, t.right);
    over = Math.max(over, m - r.right);
  }
  const f = cards[0].getBoundingClientRect();
  return [window.innerWidth, document.documentElement.scrollWidth, f.left, right, f.top, f.bottom, over,
          getComputedStyle(document.body).backgroundColor];
})())"_s;

}  // namespace

class BrowserColumnAfterResize : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    ASSERT_TRUE(XTestInput::Available());
    ASSERT_GE(QGuiApplication::primaryScreen()->geometry().width(), 1600);
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    TMainWindowTest::TearDown();
  }

  // The signed-in window with the web engine at 1600 x 900, in the
  // screen's top left corner, a car in the vehicles pane's car list, chosen
  // by a click: its detail page in the column.
  void Open() {
    TMainDeps Deps;
    Web = new TWebBrowser;
    Deps.BrowserWidget = Web;
    Deps.Browser = Web;
    Make(false, Deps);
    ShowSignedIn();
    W().UnlockWindow();
    W().move(0, 0);
    Resize(1600);
    std::unique_ptr<TDataEntry> Car = std::make_unique<TKFZDataEntry>();
    auto& Kfz = static_cast<TKFZDataEntry&>(*Car);
    Kfz.ID = 1;
    Kfz.IntID = u"441122"_s;
    Kfz.CarLabel = u"Porsche 911 Carrera 4S Cabriolet PDK Sport Chrono"_s;
    Kfz.Costs = 129900;
    Kfz.Date = EncodeDateTime(2024, 2, 1, 13, 45, 0);
    Kfz.Marketplace = mpMobile;
    Kfz.SetURL(u"https://suchen.mobile.de/fahrzeuge/details.html?id=441122"_s);
    Kfz.City = u"Leipzig"_s;
    Kfz.Postalcode = u"04109"_s;
    Kfz.ConstructionYear = u"03/2019"_s;
    Kfz.Kilometer = u"42.000"_s;
    Kfz.Power = u"331"_s;
    Kfz.Fuel = u"Benzin"_s;
    Kfz.Gear = u"Automatik"_s;
    Kfz.Build = u"Sportwagen/Coupé"_s;
    Kfz.Color = u"Enzianblau Metallic"_s;
    L(lgVehicles, 0)->AddDataEntry(std::move(Car), dmCars, true);
    W().CarsOnButtonClick(W().VehicleButton(0));
    Settle();
    TKTVDataListView* View = L(lgVehicles, 0)->CardView();
    ASSERT_NE(View, nullptr);
    const QRect R = View->RowRect(0);
    QPoint Spot = R.center();
    for (int X = R.left() + 60; X < R.right(); X += 4)
      if (View->HitTest(0, QPointF(QPoint(X, R.center().y()) - R.topLeft())) == u"General"_s) {
        Spot = QPoint(X, R.center().y());
        break;
      }
    ASSERT_TRUE(XTestInput::Click(View->viewport(), Qt::LeftButton, Spot));
    ASSERT_TRUE(ServeEventsUntil([&] { return L(lgVehicles, 0)->ItemIndex() == 0; }, SettleMs));
    ASSERT_TRUE(ServeEventsUntil([&] { return Card().has_value(); }, SettleMs)) << "no detail page";
  }
  void Settle() {
    QThreadPool::globalInstance()->waitForDone();
    ServePostedSoFar();
    QCoreApplication::processEvents();
    ServePostedSoFar();
  }
  // The window AWidth wide, as a window manager makes it, and its
  // re-layout done.
  void Resize(int AWidth) {
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(AWidth, 900);
    ASSERT_TRUE(ServeEventsUntil([&] { return W().width() == std::max(AWidth, W().minimumWidth()); }, SettleMs));
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return DM().LayoutRules().Relayouts() > Before && !W().RelayoutPending(); }, SettleMs))
        << AWidth;
    Settle();
  }
  QWidget* Column() { return W().findChild<QWidget*>(u"pCarsRight"_s); }
  QWidget* Handle() {
    return Column() ? Column()->findChild<QWidget*>(u"BrowserColumnHandle"_s, Qt::FindDirectChildrenOnly) : nullptr;
  }
  // AScript run in the page, its answer (null when it gave none in time).
  QVariant RunScript(const QString& AScript) {
    std::optional<QVariant> Answer;
    Web->page()->runJavaScript(AScript, QWebEngineScript::ApplicationWorld,
                               [&](const QVariant& AResult) { Answer = AResult; });
    if (!ServeEventsUntil([&] { return Answer.has_value(); }, SettleMs)) return {};
    return *Answer;
  }
  // The card's layout, asked of the page (nothing while it has no card).
  std::optional<TPageCard> Card() {
    const QVariantList V = RunScript(CardScript).toList();
    if (V.size() < 8) return std::nullopt;
    TPageCard C;
    C.ViewWidth = V[0].toDouble();
    C.ScrollWidth = V[1].toDouble();
    C.Left = V[2].toDouble();
    C.Right = V[3].toDouble();
    C.Top = V[4].toDouble();
    C.Bottom = V[5].toDouble();
    C.Overrun = V[6].toDouble();
    C.Page = CssColour(V[7].toString());
    return C;
  }
  // The column as a start at the window's present size shows it: AWidth
  // wide (-1: hidden), inside the window, the browser beside its handle;
  // from CardWholeFrom on the detail page's card whole, its right edge
  // drawn on the screen inside the column.
  void ExpectColumn(int AWidth, const char* AWhy) {
    SCOPED_TRACE(testing::Message() << "window " << W().width() << ": " << AWhy);
    QWidget* C = Column();
    ASSERT_NE(C, nullptr);
    if (AWidth < 0) {
      EXPECT_TRUE(C->isHidden()) << "the column shows " << C->width() << " px wide";
      return;
    }
    ASSERT_FALSE(C->isHidden()) << "no column";
    EXPECT_EQ(C->width(), AWidth);
    const QRect Window = ScreenRect(&W());
    EXPECT_TRUE(Window.contains(ScreenRect(C))) << "the column runs out of the window";
    EXPECT_EQ(Web->parentWidget(), C);
    EXPECT_EQ(Web->width(), AWidth - HandleWidth);
    if (AWidth < CardWholeFrom) return;
    // The page laid out for the view's new width.
    std::optional<TPageCard> Page;
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return (Page = Card()) && std::abs(Page->ViewWidth - Web->width()) < 1; }, SettleMs))
        << "the page was not laid out for " << Web->width() << " px";
    EXPECT_LE(Page->ScrollWidth, Page->ViewWidth) << "the page runs over the view's right edge";
    EXPECT_LE(Page->Right, Page->ViewWidth) << "the card is cut at the right edge";
    EXPECT_LE(Page->Overrun, 0.5) << "a card's contents run over its right edge";
    // What the screen shows: the card's right border, then the page beside
    // it, inside the column. The borders are painted in a colour of their
    // own first (the same width), so that the screen's pixel tells the
    // border from the page around it, and a frame from before the resize
    // (the engine draws a new one a little later) from the new one.
    RunScript(u"document.querySelectorAll('.card').forEach(c => c.style.borderColor = 'rgb(255, 0, 255)')"_s);
    const int Y = int((Page->Top + std::min(Page->Bottom, double(Web->height()))) / 2);
    // The first card's right edge (the cards are one column, as wide).
    const QPoint Border = Web->mapToGlobal(QPoint(int(Page->Right) - 1, Y));
    const QPoint Beside = Web->mapToGlobal(QPoint(int(Page->Right) + 3, Y));
    ASSERT_TRUE(ScreenRect(C).contains(Border));
    const QColor Marker(255, 0, 255);
    EXPECT_TRUE(ServeEventsUntil([&] { return Near(ScreenPixel(Border), Marker); }, SettleMs))
        << "the screen shows " << ScreenPixel(Border).name().toStdString() << " where the card's right border is";
    if (ScreenRect(Web).contains(Beside)) {
      EXPECT_TRUE(Near(ScreenPixel(Beside), Page->Page)) << "beside the card";
    }
    // The column as the screen shows it, to look at.
    const QRect OnScreen = ScreenRect(C);
    TScreenshot::Save(QGuiApplication::primaryScreen()
                          ->grabWindow(0, OnScreen.x(), OnScreen.y(), OnScreen.width(), OnScreen.height())
                          .toImage(),
                      u"%1-%2-column-%3"_s.arg(++FPictures).arg(W().width()).arg(AWidth));
  }
  // The handle dragged by ADx pixels (right: narrower) with real input.
  void Drag(int ADx) {
    QWidget* H = Handle();
    ASSERT_NE(H, nullptr) << "the column has no handle to drag";
    QPoint At;
    ASSERT_TRUE(XTestInput::PointOn(H, At));
    ASSERT_TRUE(XTestInput::MoveTo(At));
    ASSERT_TRUE(XTestInput::Press());
    ASSERT_TRUE(ServeEventsUntil([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }, SettleMs))
        << "the window never saw the press";
    // In steps, as a hand moves.
    for (int Step = 1; Step <= 5; ++Step) {
      ASSERT_TRUE(XTestInput::MoveTo(At + QPoint(ADx * Step / 5, 0)));
      ServeEventsFor(30);
    }
    ASSERT_TRUE(XTestInput::Release());
    // The release reaches the window when its X connection has read it (a
    // busy machine takes its time): done once the window holds no button.
    ASSERT_TRUE(ServeEventsUntil([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, SettleMs))
        << "the window never saw the release";
    Settle();
  }

  TWebBrowser* Web = nullptr;
  int FPictures = 0;
};

// Narrowed to 850 and widened again in steps, as a dealer drags the
// window's edge, and other sizes: the column takes the width of a start at
// that size every time.
TEST_F(BrowserColumnAfterResize, TheColumnHasTheWidthOfAStartAtThatSize) {
  Open();
  ExpectColumn(600, "at the start");
  for (const int Width : {850, 1100, 1300, 1600, 1200, 1450, 1050, 1600, 1500, 1380}) {
    Resize(Width);
    ExpectColumn(Width >= 1050 ? Width - 1000 : -1, "a start at this size");
  }
}

// The dealer drags the handle: his width stays through every resize as far
// as it fits beside a card's width of list (the full menu takes 193), and
// comes back when the window is wide again; a double click gives the
// width back to the window's size.
TEST_F(BrowserColumnAfterResize, TheDealersWidthIsKeptWithinWhatFits) {
  Open();
  ExpectColumn(600, "at the start");
  Drag(150);
  ExpectColumn(450, "dragged 150 px narrower");
  const struct {
    int Window;
    int Column;
    const char* Why;
  } Steps[] = {
      {850, -1, "too narrow for a browser"}, {1300, 300, "only 300 fit"}, {1600, 450, "the dealer's width"},
      {1400, 400, "only 400 fit"},           {1100, 257, "the narrow menu leaves 257"},
      {1600, 450, "the dealer's width again"},
  };
  for (const auto& S : Steps) {
    Resize(S.Window);
    ExpectColumn(S.Column, S.Why);
  }
  // Past what fits: the column stops there.
  Drag(-400);
  ExpectColumn(600, "dragged past what fits");
  Resize(1450);
  ExpectColumn(450, "what fits");
  Resize(1600);
  ExpectColumn(600, "the dealer's width");
  // Narrower than the page's card allows: the least width.
  Drag(500);
  ExpectColumn(CardWholeFrom, "dragged to the least width");
  // A double click: the window's size decides again.
  Resize(1500);
  ExpectColumn(CardWholeFrom, "the dealer's width");
  QPoint At;
  ASSERT_TRUE(XTestInput::PointOn(Handle(), At));
  ASSERT_TRUE(XTestInput::ClickAt(At, Qt::LeftButton, 2));
  // Done when the window has read the double click: the dealer's width is
  // given up.
  ASSERT_TRUE(ServeEventsUntil([&] { return DM().LayoutRules().DealerColumnsWidth() == 0; }, SettleMs))
      << "the double click did not give the width up";
  Settle();
  ExpectColumn(500, "a double click gives the width back to the window");
  Resize(1600);
  ExpectColumn(600, "the window's size decides");
}
