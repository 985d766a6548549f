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
// The screen grabs are left in <screenshots>/display/<size>-<step>.png.
// With VARNOK_DOC_PICTURES=<folder> (relative: to the source tree) the
// light and dark runs also write the README's pictures there, 1200 pixels
// wide.

#include "../gui/MaskWindowTestSupport.h"

#include "FakeCredentialStore.h"
#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.SheetForms.h"
#include "components/KTV.GUI.Fade.h"
#include "gui/KTV.GUI.FormStand.h"
#include "web/KTV.GUI.WebBrowser.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "core/KTV.VehicleTypes.h"
#include "LoopbackServer.h"
#include "MaskVocabularyFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QLinearGradient>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QWebEngineView>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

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
  P.setBrush(QColor("#2d3e50"));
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
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    if (TfrProperties* Settings = TfrProperties::Current()) Settings->done(QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMaskWindowTest::TearDown();
    TSheetForms::Unregister(QLatin1String(TReport::staticMetaObject.className()));
    Credentials.reset();
  }

  // The window with the web engine's browser, signed in, at ASize in the
  // screen's top-left corner, with ads in the car lists and the parking
  // place's car list and one saved search of every type.
  void Open(const QSize& ASize, bool ADark) {
    TMainDeps Deps;
    auto* Web = new TWebBrowser;
    Deps.BrowserWidget = Web;
    Deps.Browser = Web;
    QObject::connect(Web, &QWebEngineView::loadFinished, [this](bool) { ++PagesLoaded; });
    Make(ADark, Deps);
    ShowSignedIn();
    W().move(0, 0);
    W().resize(ASize);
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

  // The popup that opened (the active one), checked, then closed.
  void CheckPopup(const QString& AStep) {
    QWidget* Popup = nullptr;
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return (Popup = QApplication::activePopupWidget()) && Popup->isVisible(); }, SettleMs))
        << AStep.toStdString() << ": no popup opened";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup));
    Check(AStep, *Popup);
    const QPointer<QWidget> Gone(Popup);
    Popup->close();
    ASSERT_TRUE(ServeEventsUntil([&] { return Gone.isNull() || !Gone->isVisible(); }, SettleMs));
  }

  // The current pane's visible Extras button, pressed.
  void CheckExtras(const QString& AStep) {
    QToolButton* Button = nullptr;
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->objectName().endsWith(u"Extras"_s) && B->isVisible()) Button = B;
    ASSERT_NE(Button, nullptr) << AStep.toStdString();
    ASSERT_TRUE(Button->isEnabled()) << AStep.toStdString() << ": " << Button->objectName().toStdString();
    QTest::mouseClick(Button, Qt::LeftButton);
    CheckPopup(AStep);
  }

  // AList's context menu, asked for near its bottom-right corner, where it
  // must open towards the inside of the screen.
  void CheckContextMenu(const QString& AStep, QWidget& AList) {
    ASSERT_EQ(AList.contextMenuPolicy(), Qt::CustomContextMenu) << AStep.toStdString();
    emit AList.customContextMenuRequested(QPoint(AList.width() - 8, AList.height() - 8));
    CheckPopup(AStep);
  }

  void CloseSheets() {
    W().CloseAllSheets();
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

  void ShowCars(bool ACards) {
    W().VehiclesClick();
    W().CarsOnButtonClick(W().VehicleButton(0));
    if (ACards) W().acVehiclesListTypeKTVExecute();
    else W().acVehiclesListTypeTableExecute();
    // The first ad chosen: its detail page in the browser beside the list.
    TKTVDataList& Cars = *L(lgVehicles, 0);
    Cars.SetItemIndex(0);
    emit Cars.OnClick(TRowSender{&Cars, Cars.Items()[0]->TagObject(), 0, rskRowModel});
  }
  void ShowParking(bool ACards) {
    W().ParkingPlaceClick();
    W().ParkingPlaceOnButtonClick(W().ParkingButton(0));
    if (ACards) W().tbParkingListTypeKTVClick();
    else W().tbParkingListTypeTableClick();
    L(lgParking, 0)->SetItemIndex(0);
  }
  void ShowMasks(int AType) {
    W().MasksClick();
    W().SearchMasksOnButtonClick(W().MaskButton(AType));
    L(lgMasks, AType)->SetItemIndex(0);
  }
  TStandEntry* OpenNewMask(int AType) {
    ShowMasks(0);
    W().MasksPane().acMasksNew()->trigger();
    QTest::mouseClick(W().MasksPane().NewLabel(AType), Qt::LeftButton);
    return WaitForSheet(TMaskFormAccess::NewMaskClass(TSearchEntryType(AType)));
  }
  TStandEntry* OpenEditMask(int AType) {
    ShowMasks(AType);
    L(lgMasks, AType)->SetItemIndex(0);
    W().MasksPane().acMasksEdit()->trigger();
    return WaitForSheet(TMaskFormAccess::EditMaskClass(TSearchEntryType(AType)));
  }
  TStandEntry* OpenReport() {
    ShowCars(true);
    W().ShowReportSheet(L(lgVehicles, 0)->SelectedItem()->CarsData());
    return WaitForSheet("TReport");
  }

  // The whole tour at the window's present size.
  void Tour() {
    W().OverviewClick();
    CheckWindow(u"overview"_s);

    ShowCars(true);
    CheckWindow(u"cars-cards"_s);
    CheckContextMenu(u"cars-menu"_s, *L(lgVehicles, 0));
    CheckExtras(u"cars-extras"_s);
    ShowCars(false);
    CheckWindow(u"cars-table"_s);
    CheckContextMenu(u"cars-table-menu"_s, *L(lgVehicles, 0));

    W().exAuctionsClick();
    CheckWindow(u"auctions"_s);

    ShowParking(true);
    CheckWindow(u"parking-cards"_s);
    CheckContextMenu(u"parking-menu"_s, *L(lgParking, 0));
    CheckExtras(u"parking-extras"_s);
    ShowParking(false);
    CheckWindow(u"parking-table"_s);

    ShowMasks(0);
    CheckWindow(u"masks"_s);
    CheckExtras(u"masks-extras"_s);
    W().MasksPane().acMasksNew()->trigger();
    CheckPopup(u"masks-new"_s);

    for (const auto& [Tab, Name] : {std::pair{tParallelSearch, "parallel"}, std::pair{tPriceRanking, "pricerank"},
                                    std::pair{tiTopOffers, "topoffers"}}) {
      W().SetCurrentTab(Tab);
      CheckWindow(QLatin1String(Name));
    }
    W().SetCurrentTab(tParallelSearch);
    L(lgParallSearch, 0)->SetItemIndex(0);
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

    W().acShowPropertiesExecute();
    QPointer<TfrProperties> Settings = TfrProperties::Current();
    ASSERT_FALSE(Settings.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Settings.data()));
    for (int Page = 0; Page < TfrProperties::PageCount; ++Page) {
      Settings->SelectPage(Page);
      Check(u"settings-%1"_s.arg(Page), *Settings);
    }
    Settings->done(QDialog::Rejected);
    ASSERT_TRUE(ServeEventsUntil([&] { return Settings.isNull() || !Settings->isVisible(); }, SettleMs));
  }

  // The README's pictures of this appearance: the window with the cards
  // and the detail page, the parking place, a search mask, the purchase
  // confirmation.
  void DocPictures() {
    const QString Dir = DocPictureFolder();
    if (Dir.isEmpty()) return;
    const QString Look = Dark ? u"dark"_s : u"light"_s;
    const auto Save = [&](const QString& AName) {
      // The web engine's first frames of the page have arrived when two
      // grabs of the screen in a row agree.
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
      QTest::qWait(300);
      Now = GrabScreen(ScreenRect(W()));
      const QImage Small = Now.scaledToWidth(1200, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
      EXPECT_TRUE(Small.save(Dir + u'/' + AName + u'-' + Look + u".png"_s, "PNG", 9)) << AName.toStdString();
    };
    CloseSheets();
    const int Loaded = PagesLoaded;
    ShowCars(true);
    // The detail page has loaded in the browser.
    ServeEventsUntil([&] { return PagesLoaded > Loaded; }, SettleMs);
    Save(u"window-cards"_s);
    ShowParking(true);
    Save(u"parking"_s);
    ASSERT_NE(OpenNewMask(0), nullptr);
    Save(u"search-mask"_s);
    CloseSheets();
    ASSERT_NE(OpenReport(), nullptr);
    Save(u"purchase-confirmation"_s);
    CloseSheets();
  }

  TLoopbackServer Pictures;
  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  QString Prefix;
  bool Dark = false;
  int Checks = 0;
  int FailedSteps = 0;
  int PagesLoaded = 0;
};

TEST_F(RealDisplay, AtTheScreensSize) {
  Open(QSize(1600, 1000), false);
  Tour();
  EXPECT_GE(Checks, 40);
  DocPictures();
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
