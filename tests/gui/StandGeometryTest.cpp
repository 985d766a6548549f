// The stands' geometry as pure functions (sheet, popup; half-to-even
// rounding), their colours, and the stands of the main window: the sheet
// hangs from the top, the popup is centred, the form keeps its size, the
// browser hides around the parallel-search form and around a notification
// frame on the overview; pictures in both themes.

#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.StandGeometry.h"
#include "gui/KTV.GUI.ToolButtonStyles.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Text(const QMargins& M) {
  return QStringLiteral("(%1, %2, %3, %4)").arg(M.left()).arg(M.top()).arg(M.right()).arg(M.bottom());
}

class StandGeometry : public TMainWindowTest {
protected:
  // A form of AWidth x AHeight with a caption and a button.
  static QWidget* Form(int AWidth, int AHeight, const QString& AName = {}) {
    auto* F = new QWidget;
    F->setObjectName(AName);
    F->setFixedSize(AWidth, AHeight);
    auto* Column = new QVBoxLayout(F);
    Column->addWidget(new QLabel(QStringLiteral("Systeminformationen"), F));
    Column->addStretch(1);
    Column->addWidget(new QPushButton(QStringLiteral("Schließen"), F), 0, Qt::AlignRight);
    return F;
  }
  QWidget* Base() { return W().findChild<QWidget*>(QStringLiteral("lBase")); }
  // The panel's geometry once the slide is over.
  QRect Settled(TStandEntry* AEntry, const QRect& AExpected) {
    static_cast<void>(QTest::qWaitFor([&] { return AEntry->ContentBackground()->geometry() == AExpected; }, 20000));
    return AEntry->ContentBackground()->geometry();
  }
};

TEST_F(StandGeometry, SheetHangsFromTheTopCentredWithHalfToEvenRounding) {
  const struct {
    QSize Base, Form;
    int Percent;
    const char* Margins;
  } Cases[] = {
      {{1000, 600}, {600, 400}, 40, "(200, 0, 200, 200)"},
      {{1000, 600}, {1200, 700}, 0, "(0, 0, 0, 0)"},  // larger than the base: fills it
      {{1000, 600}, {995, 400}, 0, "(0, 0, 0, 200)"},  // p = 0.5 rounds to 0
      {{200, 100}, {195, 100}, 2, "(2, 0, 2, 0)"},     // p = 2.5 rounds to 2 (half up: 3)
      {{100, 100}, {99, 50}, 1, "(0, 0, 0, 50)"},      // side = 0.5 rounds to 0
      {{300, 100}, {297, 100}, 1, "(2, 0, 2, 0)"},     // side = 1.5 rounds to 2
  };
  for (const auto& C : Cases) {
    const TSheetGeometry G = SheetGeometry(C.Base, C.Form);
    EXPECT_EQ(G.Percent, C.Percent) << C.Margins;
    EXPECT_EQ(Text(G.Margins), QLatin1String(C.Margins));
    EXPECT_EQ(G.Height, std::min(C.Form.height(), C.Base.height()));
    EXPECT_EQ(G.FreeHeight, C.Base.height() - G.Height);
  }
}

TEST_F(StandGeometry, PopupIsCentredWithItsTwoPixelFrame) {
  const struct {
    QSize Base, Form;
    int Top, Side, ContentHeight;
  } Cases[] = {
      {{1000, 600}, {600, 400}, 98, 198, 404},
      {{1000, 600}, {1200, 700}, -2, -2, 604},  // larger than the base: the -2 stays
      {{1000, 600}, {601, 399}, 98, 198, 404},  // 100.5 and 199.5: half to even
      {{1000, 600}, {603, 397}, 100, 196, 400},  // 101.5 and 198.5
  };
  for (const auto& C : Cases) {
    const TPopupGeometry G = PopupGeometry(C.Base, C.Form);
    EXPECT_EQ(G.Top, C.Top) << C.Form.width();
    EXPECT_EQ(G.Side, C.Side) << C.Form.width();
    EXPECT_EQ(G.Content, QSize(C.Base.width(), C.ContentHeight)) << C.Form.width();
    EXPECT_EQ(G.Margins, QMargins(C.Side, C.Top, C.Side, C.Top)) << C.Form.width();
  }
}

TEST_F(StandGeometry, ColoursAndToolButtonStyles) {
  EXPECT_EQ(StandFill(true), 0xFF292929u);
  EXPECT_EQ(StandFill(false), 0xFFE0E0E0u);
  QToolButton Button;
  SetToolButtonDarkStyle(Button);
  for (const char* Colour : {"#ff737272", "#ff89ba2d", "#ff5d9125", "#ffffffff"})
    EXPECT_TRUE(Button.styleSheet().contains(QLatin1String(Colour))) << Colour;
  SetToolButtonLightStyle(Button);
  for (const char* Colour : {"#ffe1e0e0", "#fff5deb3", "#ff000000"})
    EXPECT_TRUE(Button.styleSheet().contains(QLatin1String(Colour))) << Colour;
  EXPECT_FALSE(Button.styleSheet().contains(QLatin1String("#ff5d9125"))) << "pressed stays as normal";
}


TEST_F(StandGeometry, SheetsAndPopupsInBothThemes) {
  for (const bool Dark : {false, true}) {
    Remake(Dark);
    ShowSignedIn();
    const QSize B = Base()->size();
    const QString Theme = Dark ? QStringLiteral("dark") : QStringLiteral("light");

    QWidget* SheetForm = Form(600, 400);
    TStandEntry* Sheet = W().SheetStand()->Show(SheetForm);
    const TSheetGeometry G = SheetGeometry(B, QSize(600, 400));
    const QRect SheetRect = QRect(QPoint(0, 0), B).marginsRemoved(G.Margins);
    EXPECT_EQ(Settled(Sheet, SheetRect), SheetRect) << Theme.toStdString();
    EXPECT_EQ(SheetRect.top(), 0);
    EXPECT_EQ(SheetForm->size(), QSize(600, 400)) << "the form keeps its size";
    EXPECT_EQ(Sheet->Margins(), G.Margins);
    for (QWidget* Layer : {Sheet->Background(), Sheet->ContentBackground()})
      EXPECT_EQ(Layer->property("Fill").toUInt(), Dark ? 0xFF292929u : 0xFFE0E0E0u) << Theme.toStdString();
    // The form's caption takes no colour of its own: it is light on the
    // dark panel and dark on the light one.
    QLabel* CaptionLabel = SheetForm->findChild<QLabel*>();
    const QRect CaptionRect(CaptionLabel->mapTo(Sheet->ContentBackground(), QPoint(0, 0)), CaptionLabel->size());
    const QImage Caption = Sheet->ContentBackground()->grab().toImage().copy(CaptionRect);
    int Readable = 0;
    for (int Y = 0; Y < Caption.height(); ++Y)
      for (int X = 0; X < Caption.width(); ++X) {
        const int Lightness = QColor(Caption.pixel(X, Y)).lightness();
        if (Dark ? Lightness > 180 : Lightness < 80) ++Readable;
      }
    EXPECT_GT(Readable, 20) << Theme.toStdString();
    TScreenshot::Save(W(), QStringLiteral("sheet.") + Theme);
    Sheet->Close();

    QWidget* PopupForm = Form(600, 400);
    TStandEntry* Popup = W().PopupStand()->Show(PopupForm);
    const TPopupGeometry P = PopupGeometry(B, QSize(600, 400));
    // No slide: the popup is in place at once.
    EXPECT_EQ(Popup->ContentBackground()->geometry(), QRect(QPoint(0, 0), B).marginsRemoved(P.Margins));
    QCoreApplication::processEvents();
    // Centred in the panel, a frame of 2 around it (an odd base height
    // leaves one pixel less above).
    const QRect Panel = Popup->ContentBackground()->rect();
    EXPECT_EQ(PopupForm->size(), QSize(600, 400));
    EXPECT_EQ(Panel.size(), QSize(B.width() - 2 * P.Side, B.height() - 2 * P.Top));
    EXPECT_NEAR(PopupForm->x(), 2, 1);
    EXPECT_NEAR(PopupForm->y(), 2, 1);
    EXPECT_NEAR(Panel.width() - PopupForm->geometry().right() - 1, 2, 1);
    TScreenshot::Save(W(), QStringLiteral("popup.") + Theme);
    Popup->Close();
  }
}

TEST_F(StandGeometry, TheReLayoutCentresTheShownSheetAndFrameAgain) {
  Make();
  ShowSignedIn();
  TStandEntry* Sheet = W().DefaultStand()->Show(Form(600, 300));
  TStandEntry* Frame = W().NotificationStand()->Show(Form(420, 90));
  W().resize(1400, 800);
  QCoreApplication::processEvents();
  const TSheetGeometry G = SheetGeometry(Base()->size(), QSize(600, 300));
  const TSheetGeometry F = SheetGeometry(Base()->size(), QSize(420, 90));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Sheet->Margins() == G.Margins; }, 20000))
      << Text(Sheet->Margins()).toStdString();
  EXPECT_EQ(Settled(Sheet, QRect(QPoint(0, 0), Base()->size()).marginsRemoved(G.Margins)).left(), G.Side);
  EXPECT_EQ(Frame->Margins(), F.Margins) << Text(Frame->Margins()).toStdString();
  EXPECT_EQ(Settled(Frame, QRect(QPoint(0, 0), Base()->size()).marginsRemoved(F.Margins)).top(), 0);
  TScreenshot::Save(W(), QStringLiteral("frame_over_sheet"));
}

TEST_F(StandGeometry, TheSheetSlidesDownTheFramesToo) {
  Make();
  ShowSignedIn();
  for (TFormStand* Stand : {W().SheetStand(), W().NotificationStand()}) {
    TStandEntry* Entry = Stand->Show(Form(500, 240));
    // It starts its own height above the top edge and comes down to 0.
    EXPECT_EQ(Entry->ContentBackground()->y(), -240) << Stand->objectName().toStdString();
    const QRect Final = QRect(QPoint(0, 0), Base()->size()).marginsRemoved(SheetGeometry(Base()->size(), {500, 240}).Margins);
    EXPECT_EQ(Settled(Entry, Final), Final) << Stand->objectName().toStdString();
    Entry->Close();
  }
}

TEST_F(StandGeometry, TheBrowserHidesAroundTheParallelSearchFormAndFrames) {
  Make();
  ShowSignedIn();
  IBrowserView* Browser = W().Browser();
  W().SetCurrentTab(tiVehicles);
  for (TFormStand* Stand : {W().SheetStand(), W().PopupStand()}) {
    Browser->SetShown(true);
    TStandEntry* Other = Stand->Show(Form(300, 200));
    EXPECT_TRUE(Browser->IsShown()) << "another form leaves the browser";
    Browser->SetShown(false);
    Other->Close();
    EXPECT_FALSE(Browser->IsShown()) << "no own browser on the offscreen screen";

    Browser->SetShown(true);
    TStandEntry* Search = Stand->Show(Form(300, 200, QStringLiteral("KFZParallelSearch")));
    EXPECT_FALSE(Browser->IsShown());
    Search->Hide();
    EXPECT_TRUE(Browser->IsShown());
    Search->Close();
  }
  // With a browser of its own (wide screen and window) the browser comes
  // back after every form.
  Remake(false, [] {
    TMainDeps Deps;
    Deps.ScreenWidth = [] { return 1920; };
    return Deps;
  }());
  ShowSignedIn();
  W().resize(1300, 700);
  QCoreApplication::processEvents();
  ASSERT_TRUE(DM().LayoutRules().OwnBrowser());
  Browser = W().Browser();
  W().SetCurrentTab(tiVehicles);
  for (TFormStand* Stand : {W().SheetStand(), W().PopupStand()}) {
    TStandEntry* Other = Stand->Show(Form(300, 200));
    Browser->SetShown(false);
    Other->Close();
    EXPECT_TRUE(Browser->IsShown()) << Stand->objectName().toStdString();
  }
  // A notification frame hides the browser on the overview only.
  for (const TMainTab Tab : {tiOverview, tiVehicles}) {
    W().SetCurrentTab(Tab);
    Browser->SetShown(true);
    TStandEntry* Frame = W().NotificationStand()->Show(Form(400, 80));
    EXPECT_EQ(Browser->IsShown(), Tab != tiOverview) << MainTabName(Tab).toStdString();
    if (Tab == tiOverview) {
      ASSERT_TRUE(WaitForSettledWindow()) << "the frame did not finish sliding in";
      TScreenshot::Save(W(), QStringLiteral("frame_on_overview"));
    }
    Browser->SetShown(false);
    Frame->Close();
    EXPECT_EQ(Browser->IsShown(), Tab == tiOverview) << MainTabName(Tab).toStdString();
  }
}

}  // namespace
