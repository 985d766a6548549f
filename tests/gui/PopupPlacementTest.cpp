// Popups open where they fit on the screen: below their button or field,
// to its left and above it where the screen's available area ends, never
// cut off by the edge. A chosen entry's popup is gone before the entry's
// action runs, so nothing of it stays over the sheet the action opens.

#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.PaneParts.h"
#include "gui/KTV.GUI.FormStand.h"
#include "components/KTV.GUI.Popups.h"
#include "gui/masks/KTV.Masks.Widgets.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "MaskWindowTestSupport.h"
#include "MaskVocabularyFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The main window's fixture, with the real mask forms on a small
// vocabulary; the tests without a window use none of it.
class PopupPlacement : public TMaskWindowTest {};

// The rule itself, on a screen of 1600 x 1000 whose top 30 pixels a panel
// takes: (anchor, popup size) -> top-left corner.
TEST_F(PopupPlacement, PositionFollowsTheAvailableArea) {
  const QRect Avail(0, 30, 1600, 970);
  const struct {
    const char* Name;
    QRect Anchor;
    QSize Popup;
    QPoint Expected;
  } Cases[] = {
      {"room everywhere: below, left edges aligned", {100, 100, 60, 24}, {200, 80}, {100, 124}},
      {"at the right edge: to the left, right edges aligned", {1540, 100, 60, 24}, {200, 80}, {1400, 124}},
      {"at the bottom edge: above", {100, 950, 60, 24}, {200, 80}, {100, 870}},
      {"in the corner: left and above", {1540, 950, 60, 24}, {200, 80}, {1400, 870}},
      {"wider than the anchor's left side: at the area's left edge", {40, 100, 60, 24}, {1590, 80}, {0, 124}},
      {"fits neither below nor above: pushed up inside", {100, 500, 60, 24}, {200, 900}, {100, 100}},
      {"anchor under the panel: below it, inside", {100, 0, 60, 24}, {200, 80}, {100, 30}},
      {"larger than the area: its top-left corner", {100, 100, 60, 24}, {1700, 1100}, {0, 30}},
  };
  for (const auto& C : Cases) {
    const QPoint At = PopupPosition(C.Anchor, C.Popup, Avail);
    EXPECT_EQ(At, C.Expected) << C.Name;
    if (C.Popup.width() <= Avail.width() && C.Popup.height() <= Avail.height()) {
      EXPECT_TRUE(Avail.contains(QRect(At, C.Popup))) << C.Name;
    }
  }
}

// A window whose button lies at a given spot of the screen, with an extras
// popup and a popup check list.
class PopupHost {
public:
  PopupHost() {
    Window.resize(240, 120);
    Button = new QToolButton(&Window);
    Button->setObjectName(u"tbExtras"_s);
    Button->setText(u"Extras"_s);
    Button->setGeometry(150, 40, 60, 24);
    Field = new TMultiChoiceField(TMultiChoiceBinding{[this]() -> const TMaskChoiceList& { return Choices; },
                                                      [](int, bool) {}, [] {}, [] { return u"[beliebig]"_s; }},
                                  &Window);
    Field->setGeometry(150, 40, 60, 24);
    Field->hide();
    Popup = new QFrame(&Window, Qt::Popup);
    Popup->setObjectName(u"popExtras"_s);
    auto* Column = new QVBoxLayout(Popup);
    Column->addWidget(new QLabel(u"Kaufbestätigung senden"_s, Popup));
    Column->addWidget(new QLabel(u"DAT Gebrauchtfahrzeugwert"_s, Popup));
  }
  // The window placed so that AAnchor's top-left corner lies at AGlobal.
  void PlaceAnchorAt(QWidget* AAnchor, const QPoint& AGlobal) {
    Window.move(AGlobal - AAnchor->pos());
    Window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QCoreApplication::processEvents();
  }

  QWidget Window;
  QToolButton* Button = nullptr;
  TMultiChoiceField* Field = nullptr;
  QFrame* Popup = nullptr;
  TMaskChoiceList Choices;
};

// The extras popup of a pane and a mask's popup check list, opened from a
// button at each edge of the screen, lie inside its available area and
// beside their anchor.
TEST_F(PopupPlacement, PopupsAtTheScreensEdgesStayOnTheScreen) {
  const QRect Avail = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* Name;
    QPoint Anchor;  // about the anchor's top-left corner on the screen
    bool Left;      // the popup opens to the anchor's left
    bool Above;     // and above it
  } Cases[] = {
      {"room", Avail.topLeft() + QPoint(10, 10), false, false},
      {"right edge", QPoint(Avail.right() - 70, Avail.top() + 10), true, false},
      {"bottom edge", QPoint(Avail.left() + 10, Avail.bottom() - 34), false, true},
      {"bottom-right corner", QPoint(Avail.right() - 70, Avail.bottom() - 34), true, true},
  };
  for (const bool CheckList : {false, true}) {
    for (const auto& C : Cases) {
      const std::string What = std::string(CheckList ? "check list, " : "extras, ") + C.Name;
      PopupHost Host;
      QWidget* Anchor = CheckList ? static_cast<QWidget*>(Host.Field) : Host.Button;
      Anchor->show();
      Host.PlaceAnchorAt(Anchor, C.Anchor);
      QWidget* Popup = CheckList ? static_cast<QWidget*>(Host.Field->Popup()) : Host.Popup;
      if (CheckList) Host.Field->TogglePopup();
      else OpenExtrasPopup(Host.Window, "popExtras", "tbExtras");
      ASSERT_TRUE(Popup->isVisible()) << What;
      const QRect Shown = Popup->geometry();
      const QRect At(Anchor->mapToGlobal(QPoint(0, 0)), Anchor->size());
      EXPECT_TRUE(Avail.contains(Shown)) << What << ": popup " << Shown.x() << "," << Shown.y() << " "
                                         << Shown.width() << "x" << Shown.height();
      if (C.Left) EXPECT_EQ(Shown.right(), At.right()) << What;
      else EXPECT_EQ(Shown.left(), At.left()) << What;
      if (C.Above) EXPECT_EQ(Shown.bottom(), At.top() - 1) << What;
      else EXPECT_EQ(Shown.top(), At.bottom() + 1) << What;
      Popup->hide();
    }
  }
}

// Each entry of the panes' extras popups: when its action runs, its popup
// is hidden already.
TEST_F(PopupPlacement, AnExtrasEntrysPopupIsGoneBeforeItsActionRuns) {
  Make();
  ShowSignedIn();
  const struct {
    const char* Popup;
    const char* Text;
    const char* Action;
  } Entries[] = {
      {"popVehiclesExtras", "Kaufbestätigung senden", "acVehiclesSendConfirmation"},
      {"popVehiclesExtras", "DAT Gebrauchtfahrzeugwert", "acVehiclesDAT"},
      {"popPPExtras", "Kaufbestätigung senden", "acParkingPlaceSendConfirmation"},
      {"popPPExtras", "DAT Gebrauchtfahrzeugwert", "acParkingPlaceDAT"},
      {"popPSExtras", "Kaufbestätigung senden", "acPSSendConfirmation"},
      {"popPSExtras", "DAT Gebrauchtfahrzeugwert", "acPSDAT"},
      {"popSearchMasksExtras", "In Bestandssuche suchen", "acMasksSearchInAssetSearch"},
  };
  // The popups open from "Extras", which needs a selected ad, as do their
  // actions: each pane's car list holds one, selected.
  for (const TListGroup G : {lgVehicles, lgParking, lgParallSearch}) {
    AddCars(G, 0, 1);
    L(G, 0)->SetItemIndex(0);
    ASSERT_EQ(L(G, 0)->ItemIndex(), 0);
  }
  for (const auto& E : Entries) {
    auto* Popup = W().findChild<QFrame*>(QLatin1String(E.Popup));
    ASSERT_NE(Popup, nullptr) << E.Popup;
    QLabel* Label = nullptr;
    for (QLabel* L : Popup->findChildren<QLabel*>())
      if (L->text() == QString::fromUtf8(E.Text) && !L->isHidden()) Label = L;
    ASSERT_NE(Label, nullptr) << E.Action;
    Popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup)) << E.Action;
    int Runs = 0;
    bool ShownWhileRunning = false;
    QMetaObject::Connection C =
        QObject::connect(W().findChild<QAction*>(QLatin1String(E.Action)), &QAction::triggered,
                         [&] { ++Runs, ShownWhileRunning = Popup->isVisible(); });
    QTest::mouseClick(Label, Qt::LeftButton);
    QObject::disconnect(C);
    EXPECT_EQ(Runs, 1) << E.Action;
    EXPECT_FALSE(ShownWhileRunning) << E.Action << ": the popup was still shown when the action ran";
    EXPECT_FALSE(Popup->isVisible()) << E.Action;
    Popup->hide();
  }
}

// The New popup of the search-filter pane is gone before the chosen type's
// mask sheet shows.
TEST_F(PopupPlacement, TheNewPopupIsGoneBeforeTheMaskSheetShows) {
  Make();
  ShowSignedIn();
  W().MasksClick();
  TSearchMasksPane& Pane = W().MasksPane();
  Pane.acMasksNew()->trigger();
  ASSERT_TRUE(Pane.popMasksNew()->isVisible());
  int Shows = 0;
  bool ShownWithTheSheet = false;
  QObject::connect(W().DefaultStand(), &TFormStand::BeforeShow, &W(), [&](TStandEntry*) {
    ++Shows;
    ShownWithTheSheet = Pane.popMasksNew()->isVisible();
  });
  QTest::mouseClick(Pane.NewLabel(0), Qt::LeftButton);
  EXPECT_EQ(Shows, 1);
  EXPECT_FALSE(ShownWithTheSheet) << "the New popup was still shown when the sheet showed";
  EXPECT_FALSE(Pane.popMasksNew()->isVisible());
  EXPECT_NE(W().DefaultStand()->Find("TKFZNewMask"), nullptr);
}

}  // namespace
