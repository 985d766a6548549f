// The narrow menu (window below 1300) as the dealer sees it: the collapsed
// pane's strip shows every vehicle type's icon, the types with new
// vehicles carry their count over the icon, each names its type as
// tooltip, and a click on the icon chooses that type's list. Checked from
// what is drawn (the menu grabbed) and with real mouse clicks. Offscreen.

#include "gui/KTV.GUI.SideMenu.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

namespace {

class NarrowPaneTypes : public TMainWindowTest {
protected:
  void Open(bool ADark) {
    TMainDeps Deps;
    Deps.ScreenWidth = [] { return 1920; };
    Make(ADark, Deps);
    ShowSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !W().RelayoutPending(); }, 3000));
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(1100 - (W().frameGeometry().width() - W().width()), 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DM().LayoutRules().Relayouts() > Before; }, 3000));
    QCoreApplication::processEvents();
    ASSERT_EQ(DM().LayoutRules().MenuMode(), KTVSmallMenu);
    ASSERT_FALSE(W().SideMenu()->IsShown());
    ASSERT_EQ(W().SideMenu()->width(), TSideMenu::DefaultCollapsedWidth);
  }
  // The strip of the menu the window shows, as drawn.
  QImage Strip() { return W().SideMenu()->grab().toImage(); }
  // The strip once it has settled after a change (a group opened, the
  // counts set): no re-layout of the window pending, and two pictures in a
  // row, with the events served in between, the same. A picture taken at
  // once may show the strip before its buttons were laid out and painted.
  QImage SettledStrip() {
    QImage Before, Now;
    QElapsedTimer Clock;
    Clock.start();
    do {
      ServeEventsFor(40);
      Now = Strip();
      if (!W().RelayoutPending() && Now == Before) return Now;
      Before = Now;
    } while (Clock.elapsed() < 10000);
    ADD_FAILURE() << "the strip did not settle";
    return Now;
  }
  // Where the menu cuts AWidget off: the part of its rectangle that every
  // widget between it and the menu leaves, in the menu's coordinates.
  QRect ShownInMenu(const QWidget* AWidget) {
    QRect R(AWidget->mapTo(W().SideMenu(), QPoint(0, 0)), AWidget->size());
    for (const QWidget* P = AWidget->parentWidget(); P && P != W().SideMenu(); P = P->parentWidget())
      R &= QRect(P->mapTo(W().SideMenu(), QPoint(0, 0)), P->size());
    return R;
  }
  // True once the group AGroup has been laid out open: it is as high as an
  // open group is, and AButton in it shows whole, nothing between it and the
  // menu cutting it off. Opening a group changes its height; the menu's
  // layouts follow in events of their own, as many as the machine's load
  // lets one turn of the event loop leave for the next.
  bool LaidOutOpen(const TKTVExpander* AGroup, const QWidget* AButton) {
    return AGroup->IsExpanded() && AGroup->height() == AGroup->ExpandedHeight() && AButton->isVisible() &&
           ShownInMenu(AButton) == QRect(AButton->mapTo(W().SideMenu(), QPoint(0, 0)), AButton->size());
  }
  // The rectangle R of button B in the strip's coordinates.
  static QRect InStrip(const TKTVMenuButton* B, const QRect& R, const QWidget* AStrip) {
    return QRect(B->mapTo(AStrip, R.topLeft()), R.size());
  }
};

// How many pixels of AArea differ clearly from the colour at its own
// left edge's middle (the button's fill there, beside the icon).
int InkPixels(const QImage& AImage, const QRect& AArea, const QColor& ABackground) {
  int N = 0;
  for (int Y = AArea.top(); Y <= AArea.bottom(); ++Y)
    for (int X = AArea.left(); X <= AArea.right(); ++X) {
      const QColor C = AImage.pixelColor(X, Y);
      if (std::abs(C.red() - ABackground.red()) + std::abs(C.green() - ABackground.green()) +
              std::abs(C.blue() - ABackground.blue()) > 120)
        ++N;
    }
  return N;
}

int RedPixels(const QImage& AImage, const QRect& AArea) {
  int N = 0;
  for (int Y = AArea.top(); Y <= AArea.bottom(); ++Y)
    for (int X = AArea.left(); X <= AArea.right(); ++X) {
      const QColor C = AImage.pixelColor(X, Y);
      if (C.red() > 180 && C.green() < 90 && C.blue() < 90) ++N;
    }
  return N;
}

TEST_F(NarrowPaneTypes, TheStripShowsEveryTypesIconAndTheCountsOfNewVehicles) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    if (FWindow) {
      FWindow.reset();
      Destroy();
    }
    Open(Dark);
    // New vehicles of two types; the vehicles group open.
    DM().VehicleCounterMenu()->IncV(seTruckBig, 7);
    DM().VehicleCounterMenu()->IncV(seBike, 140);
    W().UpdateBadges();
    W().Expander(1)->SetIsExpanded(true);
    const QImage Image = SettledStrip();
    TScreenshot::Save(*W().SideMenu(), Dark ? QStringLiteral("narrow-types-dark") : QStringLiteral("narrow-types"));
    for (int T = 0; T < 8; ++T) {
      SCOPED_TRACE(T);
      TKTVMenuButton* B = W().VehicleButton(T);
      ASSERT_TRUE(B->isVisible());
      const QRect Icon = InStrip(B, TKTVMenuButton::IconRect(), W().SideMenu());
      ASSERT_TRUE(Image.rect().contains(Icon)) << "the icon lies in the collapsed strip";
      const QColor Fill = Image.pixelColor(Icon.left() - 4, Icon.center().y());
      // Ink of the icon: a shape, not a blank bar (a 20 x 20 icon has at
      // least some dozens of clearly drawn pixels).
      EXPECT_GE(InkPixels(Image, Icon, Fill), 40);
      // The tooltip names the type.
      EXPECT_FALSE(B->toolTip().isEmpty());
      EXPECT_EQ(B->toolTip(), B->Label()->text());
      // The count over the icon for the types with new vehicles.
      const QString Expected = T == seTruckBig ? QStringLiteral("7") : T == seBike ? QStringLiteral("99+") : QString();
      EXPECT_EQ(B->IconBadge(), Expected);
      const QRect Badge = InStrip(B, QRect(0, 0, TSideMenu::DefaultCollapsedWidth, B->height()), W().SideMenu());
      if (Expected.isEmpty()) {
        EXPECT_EQ(RedPixels(Image, Badge), 0);
      } else {
        ASSERT_TRUE(Image.rect().contains(InStrip(B, B->IconBadgeRect(), W().SideMenu())));
        EXPECT_GE(RedPixels(Image, Badge), 40) << "the badge is drawn in the strip";
      }
      // The panel's badge stays hidden in the narrow menu.
      EXPECT_TRUE(B->Badge()->isHidden());
    }
    // The parking group shows the icons too.
    W().Expander(1)->SetIsExpanded(false);
    W().Expander(3)->SetIsExpanded(true);
    const QImage Parking = SettledStrip();
    for (int T = 0; T < 8; ++T) {
      TKTVMenuButton* B = W().ParkingButton(T);
      const QRect Icon = InStrip(B, TKTVMenuButton::IconRect(), W().SideMenu());
      ASSERT_TRUE(Parking.rect().contains(Icon)) << T;
      EXPECT_GE(InkPixels(Parking, Icon, Parking.pixelColor(Icon.left() - 4, Icon.center().y())), 40) << T;
    }
    // Back on the full panel the count moves to the label's badge.
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(1400 - (W().frameGeometry().width() - W().width()), 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DM().LayoutRules().Relayouts() > Before; }, 3000));
    EXPECT_EQ(W().VehicleButton(seTruckBig)->IconBadge(), QString());
    EXPECT_FALSE(W().VehicleButton(seTruckBig)->Badge()->isHidden());
  }
}

TEST_F(NarrowPaneTypes, AClickOnATypesIconChoosesThatType) {
  Open(false);
  const struct {
    TListGroup Group;
    int Type;
  } Clicks[] = {{lgVehicles, seBike}, {lgVehicles, sePKW}, {lgVehicles, 3}, {lgParking, 6}, {lgParking, 1}};
  for (const auto& C : Clicks) {
    SCOPED_TRACE(testing::Message() << C.Group << " " << C.Type);
    // The group open as its header's click leaves it, the others closed.
    TKTVExpander* Group = W().Expander(C.Group == lgVehicles ? 1 : 3);
    W().Expander(C.Group == lgVehicles ? 3 : 1)->SetIsExpanded(false);
    Group->SetIsExpanded(true);
    TKTVMenuButton* B = C.Group == lgVehicles ? W().VehicleButton(C.Type) : W().ParkingButton(C.Type);
    // The dealer clicks once the menu shows the open group.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaidOutOpen(Group, B); }, 10000))
        << "the open group was not laid out: " << Group->height() << " high (open: " << Group->ExpandedHeight()
        << "), the button " << (B->isVisible() ? "shows " : "hidden, ") << ShownInMenu(B).height() << " of "
        << B->height() << " pixels high";
    // Where the dealer clicks: the icon's middle, inside the strip, and the
    // button is what lies there.
    const QPoint At = TKTVMenuButton::IconRect().center();
    const QPoint InMenu = B->mapTo(W().SideMenu(), At);
    ASSERT_LT(InMenu.x(), W().SideMenu()->width());
    QWidget* There = W().SideMenu()->childAt(InMenu);
    ASSERT_EQ(There, B) << (There ? There->metaObject()->className() : "none") << " "
                        << (There ? There->objectName().toStdString() : std::string());
    QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, At);
    const TMainTab Tab = C.Group == lgVehicles ? tiVehicles : tParkingPlace;
    const QStringList Chosen{L(C.Group, C.Type)->objectName()};
    // What the click chooses, as soon as the window shows it.
    QTest::qWaitFor([&] { return W().CurrentTab() == Tab && ShownLists(C.Group) == Chosen; }, 10000);
    EXPECT_EQ(W().CurrentTab(), Tab);
    EXPECT_EQ(ShownLists(C.Group), Chosen);
  }
}

}  // namespace
