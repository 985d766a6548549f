// The main window on a real X server, with the web engine, as the program
// builds it: for each pane, list view, search mask (new and edit, every
// type), the purchase confirmation, the settings dialog's pages, the extras
// popups and the context menus, what the screen shows (read back from the
// X server) agrees with what the widgets render themselves, once every fade
// has ended; popups and sheets lie inside the screen. The screen's pixels
// catch what an offscreen grab cannot: a fade that leaves the content
// half-transparent with the pane beneath painting through, a popup cut off
// at the screen's edge.
//
// Every click and key goes through the X server (XTestInput) at the
// control's on-screen place, after checking that the screen shows that
// control there: a covered button fails its step as it fails the dealer.
// The window signs in and runs the program's start-up after the sign-in,
// so that it shows what a dealer sees (the lists' captions from the
// program's language file, the lists filled from the database).
//
// The screen grabs are left in <screenshots>/display/<size>-<step>.png.
// With VARNOK_DOC_PICTURES=<folder> (relative: to the source tree) the
// light and dark runs also write the README's pictures there, 1200 pixels
// wide.

#include "../gui/MaskWindowTestSupport.h"
#include "../web/PagePainted.h"

#include "DesktopPalettes.h"
#include "FakeCredentialStore.h"
#include "app/KTV.App.Startup.h"
#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.SheetForms.h"
#include "components/KTV.GUI.Fade.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "web/KTV.GUI.WebBrowser.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "core/KTV.VehicleTypes.h"
#include "LoopbackServer.h"
#include "MaskVocabularyFolder.h"
#include "XTestInput.h"
#include "XWindows.h"
#include "components/KTV.DataList.CardView.h"
#include "gui/KTV.GUI.SideMenu.h"
#include "gui/KTV.GUI.MainNavigation.h"
#include "components/ktvexpender.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLinearGradient>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The build's resources folder, as the test run names it (the fixture
// points VARNOK_RESOURCES at the test's own folder later).
const QString BuiltResources = qEnvironmentVariable("VARNOK_RESOURCES");

// Anti-aliasing and a text cursor's blink differ between two renderings of
// the same state; a sheet at half opacity over a pane differs in far more.
constexpr int ChannelTolerance = 24;
constexpr double AgreeingShare = 0.995;
// How long a step may take to settle (fades, slides, relayouts, the first
// frames of the web engine) on a loaded machine.
constexpr int SettleMs = 15000;
// A screen that stands still this long and still disagrees stays so: the
// step has failed (the event loop is served all the while).
constexpr int StaleMs = 4000;
// After this many failed steps a test stops checking: the pictures of those
// tell what is wrong, and the run ends soon.
constexpr int MaxFailedSteps = 6;

struct TAgreement {
  double Share = 0;     // of the compared pixels, those within the tolerance
  qint64 Compared = 0;  // pixels compared
  QImage Difference;    // white where a pixel is outside the tolerance
};

// Compares two pictures of equal size pixel by pixel, leaving out
// AExcluded (in the pictures' coordinates).
TAgreement Compare(const QImage& AShown, const QImage& AOwn, const QList<QRect>& AExcluded) {
  TAgreement R;
  const QImage A = AShown.convertToFormat(QImage::Format_RGB32);
  const QImage B = AOwn.convertToFormat(QImage::Format_RGB32);
  if (A.size() != B.size()) return R;
  R.Difference = QImage(A.size(), QImage::Format_RGB32);
  R.Difference.fill(Qt::black);
  std::vector<uchar> Out(size_t(A.width()) * size_t(A.height()), 0);
  for (const QRect& E : AExcluded) {
    const QRect C = E.intersected(A.rect());
    for (int Y = C.top(); Y <= C.bottom(); ++Y)
      std::fill_n(Out.begin() + qsizetype(Y) * A.width() + C.left(), C.width(), uchar(1));
  }
  qint64 Good = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    const auto* LA = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
    const auto* LB = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
    auto* LD = reinterpret_cast<QRgb*>(R.Difference.scanLine(Y));
    const uchar* LO = Out.data() + qsizetype(Y) * A.width();
    for (int X = 0; X < A.width(); ++X) {
      if (LO[X]) {
        LD[X] = qRgb(0, 0, 96);
        continue;
      }
      ++R.Compared;
      const QRgb P = LA[X], Q = LB[X];
      if (std::abs(qRed(P) - qRed(Q)) <= ChannelTolerance && std::abs(qGreen(P) - qGreen(Q)) <= ChannelTolerance &&
          std::abs(qBlue(P) - qBlue(Q)) <= ChannelTolerance)
        ++Good;
      else
        LD[X] = qRgb(255, 255, 255);
    }
  }
  R.Share = R.Compared ? double(Good) / double(R.Compared) : 1.0;
  return R;
}

QString ScreenshotFolder() {
  QString Base = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR");
  if (Base.isEmpty()) Base = QDir::tempPath() + u"/varnok-screenshots"_s;
  const QString Dir = Base + u"/display"_s;
  QDir().mkpath(Dir);
  return Dir;
}

// The folder of the README's pictures; empty when none are asked for.
QString DocPictureFolder() {
  QString Dir = qEnvironmentVariable("VARNOK_DOC_PICTURES");
  if (Dir.isEmpty()) return {};
  if (QDir::isRelativePath(Dir)) Dir = QStringLiteral(VARNOK_SOURCE_DIR) + u'/' + Dir;
  QDir().mkpath(Dir);
  return Dir;
}

// AWidget as it renders itself at full strength: every fade in it (a
// fade's cover, an opacity effect) is switched off for the picture and
// back on after it. A fade that never ended leaves the screen paler than
// this picture, or with what lies beneath shining through.
QImage FullRendering(QWidget& AWidget) {
  QList<QGraphicsEffect*> Effects;
  QList<QWidget*> Covers;
  QList<QWidget*> All = AWidget.findChildren<QWidget*>();
  All.prepend(&AWidget);
  for (QWidget* W : All) {
    if (auto* Effect = qobject_cast<QGraphicsOpacityEffect*>(W->graphicsEffect()); Effect && Effect->isEnabled()) {
      Effect->setEnabled(false);
      Effects << Effect;
    }
    if (qobject_cast<TFadeCover*>(W) && !W->isHidden()) Covers << W;
  }
  for (QWidget* Cover : Covers) Cover->hide();
  const QImage Picture = AWidget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Nothing is painted in between: no event is served.
  for (QWidget* Cover : Covers) Cover->show();
  for (QGraphicsEffect* Effect : Effects) Effect->setEnabled(true);
  return Picture;
}

QRect ScreenRect(const QWidget& AWidget) {
  return QRect(AWidget.mapToGlobal(QPoint(0, 0)), AWidget.size());
}

QImage GrabScreen(const QRect& AGlobal) {
  QScreen* Screen = QGuiApplication::primaryScreen();
  return Screen->grabWindow(0, AGlobal.x(), AGlobal.y(), AGlobal.width(), AGlobal.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The colour of the car's body in its picture.
constexpr QRgb CarBody = 0xff2d3e50;

// A car's picture: a body and two wheels on a sky of colour AVariant.
QByteArray CarPicture(int AVariant) {
  static const QColor Skies[] = {QColor("#6a8caf"), QColor("#a3b18a"), QColor("#c9a66b"), QColor("#8d7aa8")};
  QImage Image(320, 210, QImage::Format_RGB32);
  QPainter P(&Image);
  QLinearGradient G(0, 0, 0, 210);
  G.setColorAt(0, Skies[AVariant % 4]);
  G.setColorAt(1, QColor("#e8ecf0"));
  P.fillRect(Image.rect(), G);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(CarBody));
  P.drawRoundedRect(50, 95, 220, 55, 20, 20);
  P.drawRoundedRect(95, 65, 120, 45, 16, 16);
  P.setBrush(QColor("#1b1b1b"));
  P.drawEllipse(80, 130, 44, 44);
  P.drawEllipse(196, 130, 44, 44);
  P.end();
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Bytes;
}

class RealDisplay : public TMaskWindowTest {
protected:
  // The masks' fade really runs, short.
  RealDisplay() : TMaskWindowTest(true) {}

  void SetUp() override {
    TMaskWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    // The ads' pictures, from 127.0.0.1.
    Pictures.Server().Get(R"(/car(\d)\.png)", [](const httplib::Request& AReq, httplib::Response& ARes) {
      const QByteArray Png = CarPicture(std::stoi(AReq.matches[1]));
      ARes.set_content(Png.constData(), size_t(Png.size()), "image/png");
    });
    ASSERT_TRUE(Pictures.Start());
    TSheetForms::Register(QLatin1String(TReport::staticMetaObject.className()), ReportSheetClass());
    // The program's own language file (the lists' captions come from it),
    // in place of the window tests' small one.
    const QString Lang = ResourcesDir() + u"/lang/Deutsch.lng"_s;
    QFile::remove(Lang);
    ASSERT_TRUE(QFile::copy(BuiltResources + u"/lang/Deutsch.lng"_s, Lang)) << BuiltResources.toStdString();
    // The result stream is not started for real.
    StreamSeam = &Stream;
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    if (TfrProperties* Settings = TfrProperties::Current()) Settings->done(QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMaskWindowTest::TearDown();
    TSheetForms::Unregister(QLatin1String(TReport::staticMetaObject.className()));
    Credentials.reset();
  }

  // The window with the web engine's browser at ASize in the screen's
  // top-left corner, signed in the way the program signs in: the window
  // shows locked, the sign-in unlocks it, and the start-up after it (list
  // captions from the program's language file, the lists' views, the
  // stored lists, the overview) runs to its end. Then ads in the car lists
  // and the parking place's car list and one saved search of every type.
  void Open(const QSize& ASize, bool ADark) {
    TMainDeps Deps;
    auto* Web = new TWebBrowser;
    FWeb = Web;
    Deps.BrowserWidget = Web;
    Deps.Browser = Web;
    QObject::connect(Web, &QWebEngineView::loadFinished, [this](bool) { ++PagesLoaded; });
    Make(ADark, Deps);
    W().move(0, 0);
    W().resize(ASize);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    W().DoInitCreate(u"dealer"_s, u"pw"_s);
    ASSERT_TRUE(ServeEventsUntil([&] { return W().Startup().Finished(); }, 60000)) << "the start-up never ended";
    ASSERT_TRUE(W().findChild<QWidget*>(u"lLogin"_s)->isHidden());
    ASSERT_TRUE(ServeEventsUntil([&] { return W().size() == ASize && !W().RelayoutPending(); }, SettleMs));
    AddAds(lgVehicles, 100, 9, dmCars);
    AddAds(lgParking, 200, 5, dmCars);
    AddAds(lgParallSearch, 300, 4, dmParallel);
    for (int T = 0; T < SearchableEntryTypeCount; ++T) StoreSearch(TSearchEntryType(T));
    for (int T = 0; T < SearchableEntryTypeCount; ++T) W().DoReloadMasks(T);
    Prefix = QString::number(ASize.width());
    Dark = ADark;
  }
  // ACount cars; their pictures come from the picture server (the detail
  // page shows them).
  void AddAds(TListGroup AGroup, int AFirstID, int ACount, TDataMode AMode) {
    const QStringList Labels{u"Volkswagen Golf 1.4 TSI"_s, u"BMW 320d Touring"_s, u"Opel Astra K Sports Tourer"_s};
    for (int I = 0; I < ACount; ++I) {
      std::unique_ptr<TDataEntry> Ad = ListCar(AFirstID + I + 1, Labels.at(I % 3));
      Ad->PicURL = Pictures.URL(u"/car%1.png"_s.arg(I % 4));
      L(AGroup, 0)->AddDataEntry(std::move(Ad), AMode, true);
    }
  }
  void StoreSearch(TSearchEntryType AType) {
    VisitVehicleType(AType, [&](auto ATraits) {
      typename decltype(ATraits)::TSearch S;
      S.SetName(u"Gespeichert"_s);
      S.CarLabel = AType == sePKW ? u"BMW"_s : u"MAN"_s;
      S.CostsTo = u"20000"_s;
      S.ConstructionYearFrom = S.ConstructionYearTo = u"beliebig"_s;
      int ID = 0;
      EXPECT_TRUE(DM().DBHandling()->AddSearchEntry(S, ID));
    });
  }

  // The other windows on the screen over AWidget's rectangle (popups,
  // dialogs), and the web engine's views in it, which it draws out of
  // process: in AWidget's coordinates.
  QList<QRect> Excluded(QWidget& AWidget) {
    QList<QRect> Out;
    const QRect Mine = ScreenRect(AWidget);
    // Popups and dialogs lie above the main window, never below.
    if (AWidget.window() == &W())
      for (QWidget* Top : QApplication::topLevelWidgets())
        if (Top != AWidget.window() && Top->isVisible() && Top->windowType() != Qt::Desktop)
          if (const QRect R = ScreenRect(*Top).intersected(Mine); !R.isEmpty()) Out << R.translated(-Mine.topLeft());
    for (QWebEngineView* View : AWidget.window()->findChildren<QWebEngineView*>())
      if (View->isVisible()) {
        const QRect R = ScreenRect(*View).intersected(Mine);
        if (!R.isEmpty()) Out << R.translated(-Mine.topLeft());
      }
    return Out;
  }

  // Fades that have not ended in the window: a fade's cover, or an opacity
  // effect below full on a visible widget.
  static QStringList FadesLeft(QWidget& ATop) {
    QStringList Left;
    for (QWidget* Child : ATop.findChildren<QWidget*>()) {
      if (!Child->isVisible()) continue;
      if (qobject_cast<TFadeCover*>(Child)) Left << u"a fade cover over "_s + Child->parentWidget()->objectName();
      if (auto* Effect = qobject_cast<QGraphicsOpacityEffect*>(Child->graphicsEffect());
          Effect && Effect->isEnabled() && Effect->opacity() < 1.0)
        Left << u"an opacity effect of %1 on "_s.arg(Effect->opacity()) + Child->objectName();
    }
    return Left;
  }

  // The visible sheets of the window's stands: their panels.
  QList<QWidget*> Sheets() {
    QList<QWidget*> Out;
    for (TFormStand* Stand : {W().SheetStand(), W().PopupStand()})
      for (TStandEntry* E : Stand->Entries())
        if (E->Widget() && E->Widget()->isVisible() && E->ContentBackground() && E->ContentBackground()->isVisible())
          Out << E->ContentBackground();
    return Out;
  }

  // What the screen shows over ASubject agrees with ASubject's own
  // rendering at full strength (FullRendering), once the screen has settled (two grabs in a row agree) and
  // no fade is left; ASubject lies inside the screen. The screen's picture
  // is kept as <size>-<AStep>.png (the diff beside it when they disagree).
  void Check(const QString& AStep, QWidget& ASubject) {
    SCOPED_TRACE(AStep.toStdString());
    if (FailedSteps >= MaxFailedSteps) return;
    const QRect Avail = ASubject.screen() ? ASubject.screen()->availableGeometry() : QRect();
    const QRect OnScreen = ScreenRect(ASubject);
    if (ASubject.isWindow())
      EXPECT_TRUE(Avail.contains(ASubject.frameGeometry()))
          << AStep.toStdString() << ": " << ASubject.metaObject()->className() << " at " << OnScreen.x() << ","
          << OnScreen.y() << " " << OnScreen.width() << "x" << OnScreen.height() << " leaves the screen";
    else
      EXPECT_TRUE(Avail.contains(OnScreen) && ScreenRect(*ASubject.window()).contains(OnScreen))
          << AStep.toStdString() << ": " << ASubject.metaObject()->className() << " leaves the screen or the window";

    QImage Before, Shown, Own;
    TAgreement Last;
    QList<QRect> Out;
    // Since when the screen has stood still while it disagreed.
    QElapsedTimer Stale;
    // Each round lets the event loop run a while (the fade's and the
    // slide's frames, the repaints they ask for) before the screen is read.
    const auto Round = [&] {
      ServeEventsFor(40);
      QApplication::sync();
      Shown = GrabScreen(ScreenRect(ASubject));
      Own = FullRendering(ASubject);
      Out = Excluded(ASubject);
      const bool Settled = !Before.isNull() && Compare(Before, Shown, Out).Share >= AgreeingShare;
      Before = Shown;
      if (!Settled) {
        Stale.invalidate();
        return false;
      }
      Last = Compare(Shown, Own, Out);
      if (Last.Share >= AgreeingShare && FadesLeft(*ASubject.window()).isEmpty()) return true;
      if (!Stale.isValid()) Stale.start();
      return false;
    };
    QElapsedTimer Clock;
    Clock.start();
    bool Agreed = false;
    while (!(Agreed = Round()) && Clock.elapsed() < SettleMs && !(Stale.isValid() && Stale.elapsed() > StaleMs)) {
    }
    if (!Agreed && Last.Compared == 0 && !Shown.isNull() && Shown.size() == Own.size())
      Last = Compare(Shown, Own, Out);
    const QString Base = ScreenshotFolder() + u'/' + Prefix + u'-' + AStep;
    if (!Shown.isNull()) Shown.save(Base + u".png"_s);
    if (!Agreed) {
      if (!Own.isNull()) Own.save(Base + u"-own.png"_s);
      if (!Last.Difference.isNull()) Last.Difference.save(Base + u"-diff.png"_s);
    }
    EXPECT_TRUE(FadesLeft(*ASubject.window()).isEmpty())
        << FadesLeft(*ASubject.window()).join(u", "_s).toStdString();
    if (!Agreed || !FadesLeft(*ASubject.window()).isEmpty()) ++FailedSteps;
    if (FailedSteps == MaxFailedSteps) ADD_FAILURE() << "stopped checking after " << MaxFailedSteps << " failed steps";
    EXPECT_TRUE(Agreed) << AStep.toStdString() << ": " << ASubject.metaObject()->className() << " "
                        << ASubject.objectName().toStdString() << ": only " << Last.Share * 100
                        << " % of " << Last.Compared << " pixels on the screen agree with its own rendering";
    ++Checks;
  }

  // The window, and each visible sheet on its own.
  void CheckWindow(const QString& AStep) {
    Check(AStep, W());
    int N = 0;
    for (QWidget* Sheet : Sheets()) Check(AStep + u"-sheet"_s + (N++ ? QString::number(N) : QString()), *Sheet);
  }

  // AControl clicked through the X server at ALocal (its centre when not
  // given), once it lies on the screen with nothing over it there and has
  // stopped moving (a group of the side menu opening, a relayout).
  bool ClickOn(const QWidget* AControl, QPoint ALocal = QPoint(-1, -1), Qt::MouseButton AButton = Qt::LeftButton) {
    QPoint At, Before;
    testing::AssertionResult On = testing::AssertionFailure();
    const bool Still = ServeEventsUntil(
        [&] {
          On = XTestInput::PointOn(AControl, Before, ALocal);
          if (!On) return false;
          ServeEventsFor(60);
          On = XTestInput::PointOn(AControl, At, ALocal);
          return On && At == Before && !W().RelayoutPending();
        },
        SettleMs);
    EXPECT_TRUE(Still) << On.message();
    if (!Still) return false;
    const testing::AssertionResult Clicked = XTestInput::ClickAt(At, AButton);
    EXPECT_TRUE(Clicked);
    return Clicked;
  }
  // The key ASym, once AControl has the keyboard focus.
  bool KeyOn(const QWidget* AControl, uint32_t ASym) {
    testing::AssertionResult Sent = testing::AssertionFailure();
    ServeEventsUntil([&] { return QApplication::focusWidget() && AControl && AControl->isActiveWindow() &&
                                  (QApplication::focusWidget() == AControl || AControl->isAncestorOf(QApplication::focusWidget())); },
                     SettleMs);
    Sent = XTestInput::KeyTo(AControl, ASym);
    EXPECT_TRUE(Sent);
    return Sent;
  }
  // AControl clicked, then the event loop served until AOutcome holds.
  template <class F>
  bool ClickUntil(const QWidget* AControl, F AOutcome, const char* AWhat, QPoint ALocal = QPoint(-1, -1),
                  Qt::MouseButton AButton = Qt::LeftButton) {
    if (!ClickOn(AControl, ALocal, AButton)) return false;
    const bool Done = ServeEventsUntil(AOutcome, SettleMs);
    EXPECT_TRUE(Done) << "after a click on " << (AControl ? AControl->objectName().toStdString() : "") << ": "
                      << AWhat;
    return Done;
  }
  QToolButton* Button(const char* AName) { return W().findChild<QToolButton*>(QLatin1String(AName)); }

  // Where row ARow of AList lies on the screen: in card view a spot of the
  // card that is no button or switch, in table view the row's widest cell.
  std::pair<QWidget*, QPoint> RowSpot(TKTVDataList& AList, int ARow) {
    if (TKTVDataListView* Cards = AList.CardView(); Cards && Cards->isVisible()) {
      const QRect R = Cards->RowRect(ARow);
      for (int Y = R.top() + 4; Y < R.bottom() - 4; Y += 6)
        for (int X = R.left() + 4; X < R.right() - 4; X += 6)
          if (Cards->HitTest(ARow, QPointF(QPoint(X, Y) - R.topLeft())) == u"General"_s)
            return {Cards->viewport(), QPoint(X, Y)};
      return {Cards->viewport(), R.center()};
    }
    if (QTableView* Table = AList.TableView(); Table && Table->isVisible()) {
      QRect Best;
      for (int C = 0; C < Table->model()->columnCount(); ++C)
        if (!Table->isColumnHidden(C))
          if (const QRect R = Table->visualRect(Table->model()->index(ARow, C)); R.width() > Best.width()) Best = R;
      return {Table->viewport(), Best.center()};
    }
    return {nullptr, {}};
  }
  // Row ARow of AList chosen by a click on it.
  bool ChooseRow(TKTVDataList& AList, int ARow) {
    const auto [Where, Spot] = RowSpot(AList, ARow);
    return ClickUntil(Where, [&] { return AList.ItemIndex() == ARow; }, "the row is chosen", Spot);
  }

  // The group ATag of the side menu opened by a click on its header, which
  // brings the pane ATab.
  bool OpenGroup(int ATag, TMainTab ATab) {
    TKTVExpander* Group = W().Expander(ATag);
    if (!Group) return false;
    if (W().CurrentTab() == ATab && Group->IsExpanded()) return true;
    return ClickUntil(Group, [&] { return W().CurrentTab() == ATab; }, "its pane shows",
                      QPoint(std::min(Group->width() / 2, TSideMenu::DefaultCollapsedWidth / 2),
                             TKTVExpander::HeaderHeight / 2));
  }

  // The popup that opened (the active one), checked, then closed by Escape.
  void CheckPopup(const QString& AStep) {
    QWidget* Popup = nullptr;
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return (Popup = QApplication::activePopupWidget()) && Popup->isVisible(); }, SettleMs))
        << AStep.toStdString() << ": no popup opened";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup));
    Check(AStep, *Popup);
    ClosePopup(Popup);
  }
  void ClosePopup(QWidget* APopup) {
    const QPointer<QWidget> Gone(APopup);
    ASSERT_EQ(QApplication::activePopupWidget(), APopup);
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
    ASSERT_TRUE(ServeEventsUntil([&] { return Gone.isNull() || !Gone->isVisible(); }, SettleMs))
        << "Escape leaves the popup open";
  }

  // The popup AOpen opens, checked and closed by Escape. A menu may run
  // a loop of its own until it closes (QMenu::exec): the check runs from a
  // timer, which that loop serves too.
  template <class F>
  void OpenAndCheckPopup(const QString& AStep, F AOpen) {
    bool Started = false, Done = false;
    QTimer Poll;
    Poll.setInterval(20);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      QWidget* Popup = QApplication::activePopupWidget();
      if (Started || !Popup || !Popup->isVisible()) return;
      Started = true;
      Poll.stop();
      CheckPopup(AStep);
      Done = true;
    });
    Poll.start();
    if (!AOpen()) return;
    // The check itself may take up to a settling time.
    EXPECT_TRUE(ServeEventsUntil([&] { return Done; }, 4 * SettleMs)) << AStep.toStdString() << ": no popup opened";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << AStep.toStdString() << ": a popup is left open";
  }

  // The current pane's visible Extras button, clicked.
  void CheckExtras(const QString& AStep) {
    QToolButton* Extras = nullptr;
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->objectName().endsWith(u"Extras"_s) && B->isVisible()) Extras = B;
    ASSERT_NE(Extras, nullptr) << AStep.toStdString();
    ASSERT_TRUE(Extras->isEnabled()) << AStep.toStdString() << ": " << Extras->objectName().toStdString();
    OpenAndCheckPopup(AStep, [&] { return ClickOn(Extras); });
  }

  // The context menu a right click on row 0 of AList opens: the card's own
  // menu in card view, the pane's menu in table view.
  void CheckContextMenu(const QString& AStep, TKTVDataList& AList) {
    const auto [Where, Spot] = RowSpot(AList, 0);
    OpenAndCheckPopup(AStep, [&] { return ClickOn(Where, Spot, Qt::RightButton); });
  }

  // Each open sheet closed by a click on its own "Abbrechen" (a mask) or
  // "Schließen" (the purchase confirmation).
  void CloseSheets() {
    for (TStandEntry* E : W().DefaultStand()->Entries()) {
      QWidget* Form = E->Widget();
      if (!Form || !Form->isVisible()) continue;
      QAbstractButton* Close = nullptr;
      for (QAbstractButton* B : Form->findChildren<QAbstractButton*>())
        if (B->isVisible() && (B->text() == u"Abbrechen"_s || B->text() == u"Schließen"_s)) Close = B;
      ASSERT_NE(Close, nullptr) << Form->metaObject()->className() << " shows no Abbrechen or Schließen";
      const QPointer<QWidget> Gone(Form);
      ASSERT_TRUE(ClickUntil(Close, [&] { return Gone.isNull() || !Gone->isVisible(); }, "the sheet closes"));
    }
    ASSERT_TRUE(ServeEventsUntil([&] { return Sheets().isEmpty(); }, SettleMs));
  }

  TStandEntry* WaitForSheet(const char* AClass) {
    TStandEntry* Entry = nullptr;
    EXPECT_TRUE(ServeEventsUntil(
        [&] {
          Entry = W().DefaultStand()->Find(AClass);
          return Entry && Entry->Widget() && Entry->Widget()->isVisible();
        },
        SettleMs))
        << AClass;
    return Entry;
  }

  // The vehicles pane with the first type's list as cards or table, its
  // first ad chosen (its detail page in the browser beside the list).
  void ShowCars(bool ACards) {
    ASSERT_TRUE(OpenGroup(1, tiVehicles));
    TKTVDataList& Cars = *L(lgVehicles, 0);
    ASSERT_TRUE(ClickUntil(W().VehicleButton(0), [&] { return Cars.isVisible(); }, "the first type's list shows"));
    // A dealer switches the view only when it is not the one he wants.
    if (Cars.ViewMode() != (ACards ? vmKTV : vmKTVTable)) {
      ASSERT_TRUE(ClickUntil(Button(ACards ? "tbVehiclesListTypeKTV" : "tbVehiclesListTypeTable"),
                             [&] { return Cars.ViewMode() == (ACards ? vmKTV : vmKTVTable); }, "the view changes"));
    }
    ASSERT_TRUE(ChooseRow(Cars, 0));
  }
  void ShowParking(bool ACards) {
    ASSERT_TRUE(OpenGroup(3, tParkingPlace));
    TKTVDataList& Parked = *L(lgParking, 0);
    ASSERT_TRUE(
        ClickUntil(W().ParkingButton(0), [&] { return Parked.isVisible(); }, "the first type's list shows"));
    // A dealer switches the view only when it is not the one he wants.
    if (Parked.ViewMode() != (ACards ? vmKTV : vmKTVTable)) {
      ASSERT_TRUE(ClickUntil(Button(ACards ? "tbParkingListTypeKTV" : "tbParkingListTypeTable"),
                             [&] { return Parked.ViewMode() == (ACards ? vmKTV : vmKTVTable); }, "the view changes"));
    }
    ASSERT_TRUE(ChooseRow(Parked, 0));
  }
  void ShowMasks(int AType) {
    ASSERT_TRUE(OpenGroup(4, tSearchMasks));
    TKTVDataList& Masks = *L(lgMasks, AType);
    ASSERT_TRUE(ClickUntil(W().MaskButton(AType), [&] { return Masks.isVisible(); }, "the type's searches show"));
    ASSERT_TRUE(ChooseRow(Masks, 0));
  }
  // The type popup of "Neu" opened by a click.
  void OpenNewPopup() {
    ASSERT_TRUE(ClickUntil(Button("tbMasksNew"), [] { return QApplication::activePopupWidget() != nullptr; },
                           "the type popup opens"));
  }
  TStandEntry* OpenNewMask(int AType) {
    ShowMasks(0);
    OpenNewPopup();
    if (testing::Test::HasFatalFailure()) return nullptr;
    if (!ClickOn(W().MasksPane().NewLabel(AType))) return nullptr;
    return WaitForSheet(TMaskFormAccess::NewMaskClass(TSearchEntryType(AType)));
  }
  TStandEntry* OpenEditMask(int AType) {
    ShowMasks(AType);
    if (testing::Test::HasFatalFailure() || !ClickOn(Button("tbMasksEdit"))) return nullptr;
    return WaitForSheet(TMaskFormAccess::EditMaskClass(TSearchEntryType(AType)));
  }
  // The purchase confirmation of the vehicles pane's first ad, from the
  // pane's Extras popup (the view stays as it is).
  TStandEntry* OpenReport() {
    if (!OpenGroup(1, tiVehicles)) return nullptr;
    TKTVDataList& Cars = *L(lgVehicles, 0);
    if (!ClickUntil(W().VehicleButton(0), [&] { return Cars.isVisible(); }, "the first type's list shows") ||
        !ChooseRow(Cars, 0))
      return nullptr;
    if (!ClickUntil(Button("tbVehiclesExtras"), [] { return QApplication::activePopupWidget() != nullptr; },
                    "the Extras popup opens"))
      return nullptr;
    auto* Confirmation =
        QApplication::activePopupWidget()->findChild<QLabel*>(u"lblVehiclesSendConfirmation"_s);
    EXPECT_NE(Confirmation, nullptr) << "the Extras popup has no \"Kaufbestätigung senden\"";
    if (!Confirmation || !ClickOn(Confirmation)) return nullptr;
    return WaitForSheet("TReport");
  }
  // The main tool bar's button of the action AName.
  QToolButton* ToolButtonOf(const char* AName) {
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->defaultAction() && B->defaultAction()->objectName() == QLatin1String(AName) && B->isVisible()) return B;
    return nullptr;
  }

  // The whole tour at the window's present size.
  void Tour() {
    ASSERT_TRUE(OpenGroup(0, tiOverview));
    CheckWindow(u"overview"_s);

    ShowCars(true);
    CheckWindow(u"cars-cards"_s);
    CheckContextMenu(u"cars-menu"_s, *L(lgVehicles, 0));
    CheckExtras(u"cars-extras"_s);
    ShowCars(false);
    CheckWindow(u"cars-table"_s);
    CheckContextMenu(u"cars-table-menu"_s, *L(lgVehicles, 0));

    ShowParking(true);
    CheckWindow(u"parking-cards"_s);
    CheckContextMenu(u"parking-menu"_s, *L(lgParking, 0));
    CheckExtras(u"parking-extras"_s);
    ShowParking(false);
    CheckWindow(u"parking-table"_s);
    CheckContextMenu(u"parking-table-menu"_s, *L(lgParking, 0));

    ShowMasks(0);
    CheckWindow(u"masks"_s);
    CheckExtras(u"masks-extras"_s);
    OpenAndCheckPopup(u"masks-new"_s, [&] { return ClickOn(Button("tbMasksNew")); });

    for (const auto& [Group, Tab, Name] : {std::tuple{5, tParallelSearch, "parallel"},
                                           std::tuple{6, tPriceRanking, "pricerank"},
                                           std::tuple{7, tiTopOffers, "topoffers"}}) {
      ASSERT_TRUE(OpenGroup(Group, Tab)) << Name;
      CheckWindow(QLatin1String(Name));
    }
    ASSERT_TRUE(OpenGroup(5, tParallelSearch));
    ASSERT_TRUE(ChooseRow(*L(lgParallSearch, 0), 0));
    CheckExtras(u"parallel-extras"_s);

    for (int T = 0; T < SearchableEntryTypeCount; ++T) {
      ASSERT_NE(OpenNewMask(T), nullptr) << T;
      CheckWindow(u"mask-new-%1"_s.arg(T));
      CloseSheets();
      ASSERT_NE(OpenEditMask(T), nullptr) << T;
      CheckWindow(u"mask-edit-%1"_s.arg(T));
      CloseSheets();
    }

    ASSERT_NE(OpenReport(), nullptr);
    CheckWindow(u"report"_s);
    CloseSheets();

    ASSERT_TRUE(ClickUntil(ToolButtonOf("acShowProperties"), [] { return TfrProperties::Current() != nullptr; },
                           "the settings open"));
    QPointer<TfrProperties> Settings = TfrProperties::Current();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Settings.data()));
    const QList<QAction*> Pages = Settings->ntMain()->actions();
    ASSERT_GE(Pages.size(), int(TfrProperties::PageCount));
    for (int Page = 0; Page < TfrProperties::PageCount; ++Page) {
      QAction* Action = Pages.at(Page);
      ASSERT_TRUE(ClickUntil(Settings->ntMain()->widgetForAction(Action), [&] { return Action->isChecked(); },
                             "its page is chosen"));
      Check(u"settings-%1"_s.arg(Page), *Settings);
    }
    ASSERT_TRUE(KeyOn(Settings.data(), XTestInput::Keys::Escape));
    ASSERT_TRUE(ServeEventsUntil([&] { return Settings.isNull() || !Settings->isVisible(); }, SettleMs))
        << "Escape leaves the settings open";
  }

  // The README's pictures of this appearance: the window with the cards
  // and the detail page, the parking place, a search mask, the purchase
  // confirmation.
  void DocPictures() {
    const QString Dir = DocPictureFolder();
    if (Dir.isEmpty()) return;
    const QString Look = Dark ? u"dark"_s : u"light"_s;
    // ADetailPage: the browser shows an ad's detail page, with its picture.
    const auto Save = [&](const QString& AName, bool ADetailPage) {
      // The pointer rests on the status bar's right end, away from what is shown.
      EXPECT_TRUE(XTestInput::MoveTo(ScreenRect(W()).bottomRight() - QPoint(4, 4)));
      EXPECT_TRUE(WaitForSettledWindow()) << AName.toStdString();
      // Two grabs of the screen in a row can agree before the web engine's
      // first frame of the page: the page is on the screen once the car's
      // body of its picture shows where the browser is.
      if (ADetailPage) {
        EXPECT_TRUE(ServeEventsUntil(
            [&] {
              QApplication::sync();
              return ImageShowsColour(GrabScreen(ScreenRect(*FWeb)), CarBody);
            },
            SettleMs))
            << "the detail page's picture never reached the screen";
      }
      // The rest has settled when two grabs of the screen in a row agree.
      QImage Before, Now;
      ServeEventsUntil(
          [&] {
            QApplication::sync();
            Now = GrabScreen(ScreenRect(W()));
            const bool Same = !Before.isNull() && Before == Now;
            Before = Now;
            return Same;
          },
          SettleMs);
      const QImage Small = Now.scaledToWidth(1200, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
      EXPECT_TRUE(Small.save(Dir + u'/' + AName + u'-' + Look + u".png"_s, "PNG", 9)) << AName.toStdString();
    };
    CloseSheets();
    const int Loaded = PagesLoaded;
    ShowCars(true);
    // The detail page has loaded in the browser.
    ServeEventsUntil([&] { return PagesLoaded > Loaded; }, SettleMs);
    Save(u"window-cards"_s, true);
    ShowParking(true);
    Save(u"parking"_s, false);
    ASSERT_NE(OpenNewMask(0), nullptr);
    Save(u"search-mask"_s, false);
    CloseSheets();
    ASSERT_NE(OpenReport(), nullptr);
    Save(u"purchase-confirmation"_s, false);
    CloseSheets();
  }

  // The result stream the start-up starts: a stand-in that stays idle.
  TIdleStreamControl Stream;
  TLoopbackServer Pictures;
  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  QString Prefix;
  bool Dark = false;
  int Checks = 0;
  int FailedSteps = 0;
  int PagesLoaded = 0;
  // The window's browser.
  TWebBrowser* FWeb = nullptr;
};

TEST_F(RealDisplay, AtTheScreensSize) {
  Open(QSize(1600, 1000), false);
  // The README's pictures first: the cards as the window shows them after
  // the start-up.
  DocPictures();
  Tour();
  EXPECT_GE(Checks, 40);
}

TEST_F(RealDisplay, AtASmallerSize) {
  Open(QSize(1100, 700), false);
  Tour();
  EXPECT_GE(Checks, 40);
}

// The dark appearance: the views of the README's pictures, checked too.
TEST_F(RealDisplay, DarkAtTheScreensSize) {
  Open(QSize(1600, 1000), true);
  Prefix += u"-dark"_s;
  ShowCars(true);
  CheckWindow(u"cars-cards"_s);
  ShowParking(true);
  CheckWindow(u"parking-cards"_s);
  ASSERT_NE(OpenNewMask(0), nullptr);
  CheckWindow(u"mask-new-0"_s);
  CloseSheets();
  ASSERT_NE(OpenReport(), nullptr);
  CheckWindow(u"report"_s);
  CloseSheets();
  DocPictures();
}

}  // namespace

namespace {

// "Karten" after "Tabelle", clicked where the bar shows them, brings the
// cards back, in the vehicles pane and on the parking place, however often
// the dealer switches.
class CardsAfterTable : public RealDisplay {};

TEST_F(CardsAfterTable, OnTheRealDisplayKartenBringsTheCardsBackInBothPanes) {
  Open(QSize(1600, 1000), false);
  const struct {
    TListGroup Group;
    int MenuGroup;
    TMainTab Tab;
    const char* Cards;
    const char* Table;
  } Panes[] = {{lgVehicles, 1, tiVehicles, "tbVehiclesListTypeKTV", "tbVehiclesListTypeTable"},
               {lgParking, 3, tParkingPlace, "tbParkingListTypeKTV", "tbParkingListTypeTable"}};
  for (const auto& P : Panes) {
    SCOPED_TRACE(P.Cards);
    ASSERT_TRUE(OpenGroup(P.MenuGroup, P.Tab));
    TKTVDataList& List = *L(P.Group, 0);
    ASSERT_TRUE(ClickUntil(P.Group == lgVehicles ? W().VehicleButton(0) : W().ParkingButton(0),
                           [&] { return List.isVisible(); }, "the first type's list shows"));
    for (int Round = 0; Round < 2; ++Round) {
      ASSERT_TRUE(ClickUntil(Button(P.Table), [&] { return List.ViewMode() == vmKTVTable && List.TableView() &&
                                                           List.TableView()->isVisible(); },
                             "the table shows"));
      ASSERT_TRUE(ClickUntil(Button(P.Cards), [&] { return List.ViewMode() == vmKTV && List.CardView() &&
                                                           List.CardView()->isVisible(); },
                             "the cards show again"));
    }
    CheckWindow(QLatin1String(P.Cards) + u"-again"_s);
  }
}

// The welcome dialog's position question answered from the keyboard, the
// keys sent through the X server into its postal-code field: digits go in,
// Return takes them ("Ok" is the default button), Escape cancels.
class PositionKeys : public RealDisplay {};

TEST_F(PositionKeys, OnTheRealDisplayDigitsReturnAndEscape) {
  Open(QSize(1600, 1000), false);
  const struct {
    QString Typed;
    uint32_t Key;
    bool Ok;
  } Cases[] = {{u"10115"_s, XTestInput::Keys::Return, true}, {u"8"_s, XTestInput::Keys::Escape, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Typed.toStdString());
    std::optional<TSelectPLZResult> Result;
    TSelectPLZ::DoSelect([&](const TSelectPLZResult& AResult) { Result = AResult; }, &W());
    QPointer<TSelectPLZ> Dialog = TSelectPLZ::Current();
    ASSERT_FALSE(Dialog.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.data()));
    ASSERT_EQ(Dialog->windowTitle(), u"Willkommen bei Varnok"_s);
    QLineEdit* Zip = Dialog->txtLocationPLZ();
    for (const QChar C : Case.Typed) ASSERT_TRUE(KeyOn(Zip, C.unicode()));
    ASSERT_TRUE(ServeEventsUntil([&] { return Zip->text() == Case.Typed; }, SettleMs))
        << "the field shows \"" << Zip->text().toStdString() << "\"";
    ASSERT_TRUE(KeyOn(Zip, Case.Key));
    ASSERT_TRUE(ServeEventsUntil([&] { return Result.has_value(); }, SettleMs)) << "the key left the dialog open";
    EXPECT_EQ(Result->Ok, Case.Ok);
    if (Case.Ok) {
      EXPECT_EQ(Result->UserZIP, Case.Typed);
    }
    EXPECT_TRUE(ServeEventsUntil([&] { return Dialog.isNull() || !Dialog->isVisible(); }, SettleMs));
  }
}

// The narrow side menu (a window below 1300 pixels wide) shows the vehicle
// types where the dealer sees them: each type button draws its icon in the
// menu's narrow column, names its type in its tooltip, shows the badge of
// its new vehicles there, and a click on it switches the type.
class NarrowPaneTypes : public RealDisplay {
protected:
  // What the screen shows at AGlobal once it has settled on the window's
  // picture there: two grabs in a row, with the events served in between,
  // agree, and they agree with the window's own rendering of that place. A
  // place just laid out or changed reaches the screen as late as the
  // machine's load lets it.
  QImage SettledScreen(const QRect& AGlobal, const QString& AWhere) {
    QImage Before, Screen, Own;
    TAgreement Last;
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < SettleMs) {
      ServeEventsFor(40);
      QApplication::sync();
      Screen = GrabScreen(AGlobal);
      const bool Still = !Before.isNull() && Compare(Before, Screen, {}).Share >= AgreeingShare;
      Before = Screen;
      if (!Still) continue;
      Own = W().grab(QRect(W().mapFromGlobal(AGlobal.topLeft()), AGlobal.size()))
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
      Last = Compare(Screen, Own, {});
      if (Last.Share >= AgreeingShare) return Screen;
    }
    Screen.save(ScreenshotFolder() + u"/"_s + AWhere + u"-unsettled.png"_s);
    if (!Own.isNull()) Own.save(ScreenshotFolder() + u"/"_s + AWhere + u"-own.png"_s);
    ADD_FAILURE() << AWhere.toStdString() << ": the screen did not settle on what the window draws there ("
                  << Last.Share << " of the pixels agree)";
    return Screen;
  }
};

TEST_F(NarrowPaneTypes, OnTheRealDisplayTheTypesShowAndSwitch) {
  Open(QSize(1100, 700), false);
  ASSERT_TRUE(OpenGroup(1, tiVehicles));
  for (int T = 0; T < 8; ++T) {
    TKTVMenuButton* Type = W().VehicleButton(T);
    SCOPED_TRACE(Type->objectName().toStdString());
    // Where the button shows: inside the narrow column.
    QPoint At;
    ASSERT_TRUE(ServeEventsUntil([&] { return XTestInput::PointOn(Type, At); }, SettleMs))
        << XTestInput::PointOn(Type, At).message();
    const QRect Shown(Type->mapToGlobal(Type->visibleRegion().boundingRect().topLeft()),
                      Type->visibleRegion().boundingRect().size());
    EXPECT_LE(Shown.width(), TSideMenu::DefaultCollapsedWidth) << "the menu is not narrow";
    // An icon: more than a blank bar of one colour on the screen.
    const QImage Screen = SettledScreen(Shown, u"narrow-type-%1"_s.arg(T));
    QHash<QRgb, int> Counts;
    for (int Y = 0; Y < Screen.height(); ++Y)
      for (int X = 0; X < Screen.width(); ++X) ++Counts[Screen.pixel(X, Y)];
    QRgb Ground = 0;
    for (auto It = Counts.cbegin(); It != Counts.cend(); ++It)
      if (It.value() > Counts.value(Ground)) Ground = It.key();
    int Drawn = 0;
    for (int Y = 0; Y < Screen.height(); ++Y)
      for (int X = 0; X < Screen.width(); ++X) {
        const QRgb P = Screen.pixel(X, Y);
        if (std::abs(qRed(P) - qRed(Ground)) + std::abs(qGreen(P) - qGreen(Ground)) + std::abs(qBlue(P) - qBlue(Ground)) > 96)
          ++Drawn;
      }
    EXPECT_GE(Drawn, 30) << "the type's place in the narrow menu is blank";
    Screen.save(ScreenshotFolder() + u"/narrow-type-%1.png"_s.arg(T));
    // Its name, as the tooltip of what lies under the pointer there.
    QString Tip;
    for (QWidget* Wd = QApplication::widgetAt(At); Wd && Tip.isEmpty(); Wd = Wd->parentWidget()) {
      Tip = Wd->toolTip();
      if (Wd == Type) break;
    }
    const QString Name = Type->Label()->text();
    EXPECT_FALSE(Tip.isEmpty()) << "no tooltip names the type";
    EXPECT_TRUE(!Tip.isEmpty() && (Tip == Name || Name.startsWith(Tip)))
        << "tooltip \"" << Tip.toStdString() << "\" for " << Name.toStdString();
  }
  // The badge of the first type's new vehicles, in its place on the
  // screen: the place shows more than it showed without new vehicles.
  TKTVMenuButton* First = W().VehicleButton(0);
  const auto Place = [&] {
    const QRect R = First->visibleRegion().boundingRect();
    return QRect(First->mapToGlobal(R.topLeft()), R.size());
  };
  const QImage Without = SettledScreen(Place(), u"narrow-type-0-no-badge"_s);
  DM().VehicleCounterMenu()->IncV(sePKW, 3);
  W().UpdateBadges();
  const QImage With = SettledScreen(Place(), u"narrow-type-0-badge"_s);
  EXPECT_TRUE(With != Without) << "three new vehicles of the type show no badge in the narrow menu";
  With.save(ScreenshotFolder() + u"/narrow-type-0-badge.png"_s);
  // A click on a type switches to its list.
  for (const int T : {2, 0}) {
    TKTVDataList& List = *L(lgVehicles, T);
    ASSERT_TRUE(ClickUntil(W().VehicleButton(T), [&] { return List.isVisible(); }, "the type's list shows"));
  }
  CheckWindow(u"narrow-types"_s);
}

// A search mask walked with the keyboard as a dealer walks it, on the
// screen: whichever way it was opened ("Neu" and the type, "Bearbeiten",
// a double click on a saved search), its first field has the focus at once
// with a ring round it that the screen shows, and what the dealer types
// goes there. Tab goes round every stop of the form and comes back to the
// first field, Shift+Tab goes round the other way through the same stops;
// at every stop the screen shows a ring round the control that stands out
// by 3 : 1 from what lies there without the focus. Light, the program's
// dark, and a desktop's Breeze Dark palette.
class MaskFocusRound : public RealDisplay {
protected:
  void TearDown() override {
    RealDisplay::TearDown();
    if (FPalette) QApplication::setPalette(*FPalette);
  }

  void OpenIn(const char* ALook) {
    const std::string Look = ALook;
    if (!FPalette) FPalette = QApplication::palette();
    QApplication::setPalette(Look == "Breeze Dark" ? BreezeDarkPalette() : *FPalette);
    Open(QSize(1400, 900), Look != "light");
    FLook = QString::fromStdString(Look).replace(u' ', u'-');
  }

  // The control a focused widget stands for (an editable box for its
  // field, a date field for its edit).
  static QWidget* StopOf(QWidget* AFocused) {
    if (!AFocused) return nullptr;
    QWidget* P = AFocused->parentWidget();
    if (P && (qobject_cast<QComboBox*>(P) || qobject_cast<QAbstractSpinBox*>(P))) return P;
    return AFocused;
  }
  static QString NameOf(const QWidget* AWidget) {
    if (!AWidget) return u"<none>"_s;
    QString Name = AWidget->objectName();
    for (const QWidget* P = AWidget->parentWidget(); Name.isEmpty() && P; P = P->parentWidget())
      if (!P->objectName().isEmpty()) Name = P->objectName() + u"/"_s + QLatin1String(AWidget->metaObject()->className());
    return Name;
  }

  // A ring round a control on the screen: AWith (the control with the
  // focus) and AWithout (the same place without it) are grabs of the
  // control's screen rectangle grown by Margin. Of the band of RingBand
  // pixels just outside the control, on each of its four sides at least
  // half of the side's length changed by 3 : 1 or more.
  static constexpr int Margin = 8;
  static constexpr int RingBand = 5;
  static bool RingShown(const QImage& AWith, const QImage& AWithout, QString* AWhy = nullptr) {
    if (AWith.size() != AWithout.size() || AWith.isNull()) return false;
    const QRect Control(Margin, Margin, AWith.width() - 2 * Margin, AWith.height() - 2 * Margin);
    const auto Changed = [&](int X, int Y) {
      return ControlContrast(AWith.pixel(X, Y), AWithout.pixel(X, Y)) >= 3.0;
    };
    int Sides[4] = {0, 0, 0, 0};  // top, bottom, left, right: positions along the side with a change
    for (int X = Control.left(); X <= Control.right(); ++X) {
      bool Top = false, Bottom = false;
      for (int D = 1; D <= RingBand; ++D) {
        Top = Top || Changed(X, Control.top() - D);
        Bottom = Bottom || Changed(X, Control.bottom() + D);
      }
      Sides[0] += Top;
      Sides[1] += Bottom;
    }
    for (int Y = Control.top(); Y <= Control.bottom(); ++Y) {
      bool Left = false, Right = false;
      for (int D = 1; D <= RingBand; ++D) {
        Left = Left || Changed(Control.left() - D, Y);
        Right = Right || Changed(Control.right() + D, Y);
      }
      Sides[2] += Left;
      Sides[3] += Right;
    }
    const bool Ring = 2 * Sides[0] >= Control.width() && 2 * Sides[1] >= Control.width() &&
                      2 * Sides[2] >= Control.height() && 2 * Sides[3] >= Control.height();
    if (AWhy)
      *AWhy = u"changed by 3 : 1 along the sides (top, bottom, left, right): %1, %2 of %3; %4, %5 of %6"_s
                  .arg(Sides[0]).arg(Sides[1]).arg(Control.width()).arg(Sides[2]).arg(Sides[3]).arg(Control.height());
    return Ring;
  }
  static double ControlContrast(QRgb A, QRgb B) {
    const auto Lum = [](QRgb C) {
      const auto Ch = [](int V) {
        const double F = V / 255.0;
        return F <= 0.04045 ? F / 12.92 : std::pow((F + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * Ch(qRed(C)) + 0.7152 * Ch(qGreen(C)) + 0.0722 * Ch(qBlue(C));
    };
    const double La = Lum(A), Lb = Lum(B);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
  }
  static QRect Around(const QWidget* AStop) { return ScreenRect(*AStop).adjusted(-Margin, -Margin, Margin, Margin); }
  static QImage Shown(const QRect& AArea) {
    QApplication::sync();
    return GrabScreen(AArea);
  }

  // The focus in AForm on AStop, as the focus widget and as the screen
  // shows it: the grab of its place once the screen has settled.
  QWidget* FocusedStop(QWidget* AForm) {
    QWidget* Stop = nullptr;
    ServeEventsUntil([&] { return (Stop = StopOf(QApplication::focusWidget())) && AForm->isAncestorOf(Stop); }, SettleMs);
    return Stop && AForm->isAncestorOf(Stop) ? Stop : nullptr;
  }

  // Where the keyboard is: the focus widget and, in a date field, its
  // section (Tab goes from the month to the year before it leaves).
  static std::pair<QWidget*, int> KeyboardAt() {
    QWidget* F = QApplication::focusWidget();
    const auto* Date = qobject_cast<QDateTimeEdit*>(StopOf(F));
    return {F, Date ? Date->currentSectionIndex() : -1};
  }

  // What the screen shows round AStop once it has settled there: two grabs
  // in a row agree, and they agree with the window's own rendering of that
  // place, the ring included. A ring that reaches the screen late is waited
  // for; one that the screen shows only in part disagrees and is seen (its
  // pictures are kept).
  QImage SettledAround(QWidget* AStop, const QString& AWhere) {
    const QRect Area = Around(AStop);
    QWidget* Top = AStop->window();
    QImage Before, Screen, Own;
    TAgreement Last;
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < SettleMs) {
      ServeEventsFor(40);
      Screen = Shown(Area);
      const bool Still = !Before.isNull() && Compare(Before, Screen, {}).Share >= AgreeingShare;
      Before = Screen;
      if (!Still) continue;
      Own = Top->grab(QRect(Top->mapFromGlobal(Area.topLeft()), Area.size()))
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
      // A place that reaches past the window has only its stillness to go by.
      if (Own.size() != Screen.size()) return Screen;
      Last = Compare(Screen, Own, {});
      if (Last.Share >= AgreeingShare) return Screen;
    }
    Screen.save(ScreenshotFolder() + u"/focus-round-"_s + AWhere + u"-unsettled.png"_s);
    if (!Own.isNull()) Own.save(ScreenshotFolder() + u"/focus-round-"_s + AWhere + u"-own.png"_s);
    ADD_FAILURE() << AWhere.toStdString() << ": the screen round the focused control did not settle on what the "
                  << "window draws there (" << Last.Share << " of the pixels agree)";
    return Screen;
  }

  // The ring of AStop, left with the focus: AWith is what the screen
  // showed at its place while it had the focus; that place must differ
  // from it by a ring now (waited for until the screen settles).
  bool RingWasShown(QWidget* AStop, const QImage& AWith, const QString& AWhere) {
    QImage Without;
    QString Why;
    const bool Ring =
        ServeEventsUntil([&] { return RingShown(AWith, Without = Shown(Around(AStop)), &Why); }, 4000);
    if (!Ring) {
      AWith.save(ScreenshotFolder() + u"/focus-round-"_s + AWhere + u"-with.png"_s);
      Without.save(ScreenshotFolder() + u"/focus-round-"_s + AWhere + u"-without.png"_s);
    }
    EXPECT_TRUE(Ring) << AWhere.toStdString() << ": no ring round the focused control on the screen; "
                      << Why.toStdString();
    return Ring;
  }

  // Tab (ABackwards: Shift+Tab) through the X server from the first field
  // round the form; the stops in the order met, the first field first.
  // Every stop is checked for its ring; the round must end back on the
  // first field.
  QList<QWidget*> Round(QWidget* AForm, QWidget* AFirst, bool ABackwards, const QString& AWhere) {
    QList<QWidget*> Stops;
    const Qt::KeyboardModifiers Modifiers = ABackwards ? Qt::ShiftModifier : Qt::NoModifier;
    QWidget* Stop = FocusedStop(AForm);
    EXPECT_EQ(Stop, AFirst) << AWhere.toStdString() << ": the round does not start on the first field";
    int Failed = 0;
    // The stop last met, its place as the screen showed it with the focus,
    // checked once the focus has left it.
    QWidget* Pending = nullptr;
    QImage With;
    QString Where;
    for (int I = 0; I < 150 && Stop && Failed < 3; ++I) {
      if (!Stops.contains(Stop)) {
        Stops << Stop;
        Pending = Stop;
        Where = AWhere + u'-' + QString::number(Stops.size() - 1) + u'-' + NameOf(Stop);
        // What the screen shows of the stop with the focus, once drawn.
        With = SettledAround(Stop, Where);
      }
      const auto Before = KeyboardAt();
      if (!XTestInput::Key(XTestInput::Keys::Tab, Modifiers)) {
        ADD_FAILURE() << Where.toStdString() << ": the key did not go out";
        break;
      }
      if (!ServeEventsUntil([&] { return KeyboardAt() != Before; }, SettleMs)) {
        ADD_FAILURE() << Where.toStdString() << ": the key moved the focus nowhere";
        break;
      }
      QWidget* Next = FocusedStop(AForm);
      if (!Next) {
        ADD_FAILURE() << Where.toStdString() << ": the focus left the form for "
                      << NameOf(QApplication::focusWidget()).toStdString();
        break;
      }
      if (Pending && Next != Pending) {
        if (!RingWasShown(Pending, With, Where)) ++Failed;
        Pending = nullptr;
      }
      if (Next == AFirst) return Stops;
      Stop = Next;
    }
    ADD_FAILURE() << AWhere.toStdString() << ": the round did not come back to the first field ("
                  << Stops.size() << " stops, the last " << NameOf(Stop).toStdString() << ")";
    return Stops;
  }

  // The mask AOpen opens, checked: first field focused with its ring at
  // once, typing shows there, both rounds.
  template <class F>
  void CheckMask(const QString& AWay, F AOpen) {
    SCOPED_TRACE(AWay.toStdString());
    const QString Where = FLook + u'-' + AWay;
    TStandEntry* Entry = AOpen();
    ASSERT_NE(Entry, nullptr);
    QWidget* Form = Entry->Widget();
    auto* First = Form->findChild<QLineEdit*>(u"peName"_s);
    ASSERT_NE(First, nullptr);
    // Filled and faded in; the pointer out of the way of the controls.
    ASSERT_TRUE(ServeEventsUntil([&] { return Form->findChild<QWidget*>(u"lMain"_s)->isVisible() && FadesLeft(W()).isEmpty(); }, SettleMs));
    ASSERT_TRUE(XTestInput::MoveTo(ScreenRect(W()).bottomRight() - QPoint(4, 4)));
    QWidget* Focused = FocusedStop(Form);
    ASSERT_EQ(Focused, First) << Where.toStdString() << ": the mask opens with the focus on "
                              << NameOf(QApplication::focusWidget()).toStdString() << ", not on its first field";
    // The dealer types at once, without a click: it shows in the field.
    // What the field should hold then: the text at its cursor (in place of
    // its selection, where it has one).
    QString Typed = First->text();
    if (First->hasSelectedText()) Typed.replace(First->selectionStart(), First->selectedText().size(), u"Abc"_s);
    else Typed.insert(First->cursorPosition(), u"Abc"_s);
    const QImage Empty = Shown(ScreenRect(*First));
    ASSERT_TRUE(XTestInput::TypeInto(First, u"Abc"_s));
    EXPECT_TRUE(ServeEventsUntil([&] { return First->text() == Typed; }, SettleMs))
        << Where.toStdString() << ": typed text went elsewhere; the field holds \"" << First->text().toStdString() << "\"";
    EXPECT_TRUE(ServeEventsUntil([&] { return Shown(ScreenRect(*First)) != Empty; }, SettleMs))
        << Where.toStdString() << ": the screen does not show the typed text";
    const QList<QWidget*> Forward = Round(Form, First, false, Where + u"-tab"_s);
    const QList<QWidget*> Backward = Round(Form, First, true, Where + u"-backtab"_s);
    EXPECT_GE(Forward.size(), 20) << Where.toStdString();
    // Shift+Tab meets the same stops the other way round.
    QList<QWidget*> Expected{First};
    for (auto It = Forward.crbegin(); It != Forward.crend() - 1; ++It) Expected << *It;
    QStringList Got, Want;
    for (QWidget* S : Backward) Got << NameOf(S);
    for (QWidget* S : Expected) Want << NameOf(S);
    EXPECT_EQ(Got, Want) << Where.toStdString();
    GrabScreen(ScreenRect(W())).save(ScreenshotFolder() + u"/focus-round-"_s + Where + u".png"_s);
    CloseSheets();
  }

  void AllWays(const char* ALook) {
    OpenIn(ALook);
    CheckMask(u"new"_s, [&] { return OpenNewMask(0); });
    CheckMask(u"edit"_s, [&] { return OpenEditMask(0); });
    CheckMask(u"double-click"_s, [&]() -> TStandEntry* {
      ShowMasks(0);
      const auto [Where, Spot] = RowSpot(*L(lgMasks, 0), 0);
      QPoint At;
      if (!Where || !XTestInput::PointOn(Where, At, Spot)) return nullptr;
      EXPECT_TRUE(XTestInput::ClickAt(At, Qt::LeftButton, 2));
      return WaitForSheet(TMaskFormAccess::EditMaskClass(sePKW));
    });
  }

  std::optional<QPalette> FPalette;
  QString FLook;
};

TEST_F(MaskFocusRound, LightEveryWayIntoTheMaskStartsOnTheFirstFieldAndTabGoesRound) { AllWays("light"); }
TEST_F(MaskFocusRound, DarkEveryWayIntoTheMaskStartsOnTheFirstFieldAndTabGoesRound) { AllWays("dark"); }
TEST_F(MaskFocusRound, BreezeDarkEveryWayIntoTheMaskStartsOnTheFirstFieldAndTabGoesRound) { AllWays("Breeze Dark"); }

// The position question stands centred on the main window as the screen
// shows it: the middle of the question's frame is the middle of the
// window's frame, with a window manager (openbox, which frames both and
// places the window itself) and without one. The frames are read from the
// X server, not from what the program believes of them. The window shows
// as the program shows it (placed by the window manager, where there is
// one) and the question opens right after it, as at the program's start.
class PositionCentred : public RealDisplay {
protected:
  void TearDown() override {
    if (TSelectPLZ* Open = TSelectPLZ::Current()) delete Open;
    RealDisplay::TearDown();
    StopWindowManager();
  }

  // openbox on the test's X server, managing from here on; false (with
  // the reason) when it cannot run.
  testing::AssertionResult StartWindowManager() { return FManager.Start(SettleMs); }
  void StopWindowManager() { FManager.Stop(); }
  static QRect FrameOf(WId AWindow) { return XWindows::FrameOf(AWindow); }

  // The window as the program shows it, and the question right after it;
  // true once the question's frame stands centred on the window's frame
  // as the X server has them.
  void AskAndCheck(const char* ACase) {
    SCOPED_TRACE(ACase);
    Make(false);
    W().resize(1000, 650);
    W().show();
    // As at the program's start: the question comes while the window
    // manager may still be placing the window.
    TSelectPLZ::DoSelect([](const TSelectPLZResult&) {}, &W());
    QPointer<TSelectPLZ> Question = TSelectPLZ::Current();
    ASSERT_FALSE(Question.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Question.data()));
    QRect Window, Shown;
    const auto Centred = [&] {
      QApplication::sync();
      Window = FrameOf(W().winId());
      Shown = FrameOf(Question->winId());
      return !Window.isEmpty() && !Shown.isEmpty() && std::abs(Shown.center().x() - Window.center().x()) <= 3 &&
             std::abs(Shown.center().y() - Window.center().y()) <= 3;
    };
    const auto Text = [](const QRect& R) {
      return u"%1,%2 %3x%4"_s.arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
    };
    EXPECT_TRUE(ServeEventsUntil(Centred, SettleMs))
        << "the question's frame " << Text(Shown) << " is not centred on the window's frame " << Text(Window)
        << " (middles " << Shown.center().x() << "," << Shown.center().y() << " and " << Window.center().x() << ","
        << Window.center().y() << ")";
    // And it stays there.
    ServeEventsFor(300);
    EXPECT_TRUE(Centred()) << "moved off the middle: " << Text(Shown) << " on " << Text(Window);
    GrabScreen(QRect(0, 0, 1600, 1000)).save(ScreenshotFolder() + u"/position-centred-"_s + QLatin1String(ACase) + u".png"_s);
  }

  XWindows::TOpenbox FManager;
};

TEST_F(PositionCentred, WithoutAWindowManagerTheQuestionStandsInTheWindowsMiddle) { AskAndCheck("no-wm"); }

TEST_F(PositionCentred, UnderOpenboxTheQuestionStandsInTheMiddleOfTheWindowsFrame) {
  ASSERT_TRUE(StartWindowManager());
  AskAndCheck("openbox");
}

}  // namespace
