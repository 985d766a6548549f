// The vehicles pane and the parking place driven as a dealer drives them:
// mouse clicks and keys sent to the shown window at the controls' places
// (after checking that the control is what lies there), menus picked by a
// click on their entry. The view switch of both panes, the card view's keys
// with the page in the browser column, "Drucken" in a card's own menu and
// the page after the shown vehicle left its list. A main database in the
// test's home, fake dialogs, clock, launcher and call services, and a
// browser that logs what it is asked.

#include "FakeRowServices.h"
#include "PaneBrowser.h"
#include "StoredRowsTestSupport.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "gui/KTV.OSX.GUI.Panes.Parking.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

namespace {

class TPanesInputTest : public TStoredRowsTest {
protected:
  void SetUp() override {
    TStoredRowsTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);
    ServicesSeam = &Services;
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    Services.JoinWorkers();
    TStoredRowsTest::TearDown();
  }
  // The signed-in window AWidth x AHeight (the browser column has room
  // from 1050 pixels on), the car list of AGroup shown, hot keys on as the
  // setting turns them on, the browser's log empty.
  TMain& Open(TListGroup AGroup, int AWidth = 1600, int AHeight = 1000) {
    WriteConfig("[view]\nusedcachedbrowserview=0\n");
    Browser = new TPaneBrowser;
    if (FWindow) Remake(false, PaneBrowserDeps(Browser));
    else Make(false, PaneBrowserDeps(Browser));
    ShowSignedIn();
    // The sign-in layer goes as after a sign-in (the start-up that would
    // hide it does not run here).
    W().UnlockWindow();
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), AHeight);
    QCoreApplication::processEvents();
    if (AGroup == lgVehicles) W().CarsOnButtonClick(W().VehicleButton(0));
    else W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
    Cars(AGroup).Model().EnableHotKeys = true;
    Settle();
    Browser->Calls.clear();
    return W();
  }
  TKTVDataList& Cars(TListGroup AGroup) { return *L(AGroup, 0); }
  // Mobile.de ads (their page is always the rendered one) reading top to
  // bottom as given, each with its own address.
  void FillVehicles(const QStringList& AIntIDs) {
    for (qsizetype I = AIntIDs.size() - 1; I >= 0; --I) {
      std::unique_ptr<TDataEntry> Ad = MarkedAd(sePKW, AIntIDs.at(I), false);
      Ad->Marketplace = mpMobile;
      Ad->SetURL(QStringLiteral("https://suchen.mobile.de/fahrzeuge/details.html?id=%1").arg(7000 + I));
      Ad->Telephone = {QStringLiteral("0171 100%1").arg(I)};
      Cars(lgVehicles).AddDataEntry(std::move(Ad), dmCars, true);
    }
    Settle();
  }
  void FillParking(const QStringList& AIntIDs) {
    for (qsizetype I = AIntIDs.size() - 1; I >= 0; --I) {
      TDataEntry& Ad = StoredParkedAd(Cars(lgParking), sePKW, AIntIDs.at(I));
      Ad.Marketplace = mpMobile;
      Ad.SetURL(QStringLiteral("https://suchen.mobile.de/fahrzeuge/details.html?id=%1").arg(8000 + I));
    }
    Settle();
  }
  TDataEntry& AdAt(TListGroup AGroup, int ARow) { return *Cars(AGroup).Items()[ARow]->TagObject()->CarsData(); }
  // Every task of the pool done and its answer served.
  void Settle() {
    QThreadPool::globalInstance()->waitForDone();
    ServePostedSoFar();
    QCoreApplication::processEvents();
  }

  // A click of AButton at ALocal of ATarget, sent to the window where the
  // dealer's pointer would be: what lies there must be ATarget.
  void ClickAt(QWidget* ATarget, const QPoint& ALocal, Qt::MouseButton AButton = Qt::LeftButton) {
    ASSERT_NE(ATarget, nullptr);
    ASSERT_TRUE(ATarget->isVisible()) << ATarget->objectName().toStdString();
    QWidget* Window = ATarget->window();
    const QPoint Global = ATarget->mapToGlobal(ALocal);
    ASSERT_EQ(QApplication::widgetAt(Global), ATarget) << "under the pointer: " << Describe(QApplication::widgetAt(Global)).toStdString();
    QTest::mouseClick(Window->windowHandle(), AButton, Qt::NoModifier, ATarget->mapTo(Window, ALocal));
    QCoreApplication::processEvents();
  }
  // A widget by its class, name and place, with its parents'.
  static QString Describe(const QWidget* AWidget) {
    QStringList Chain;
    for (const QWidget* W = AWidget; W; W = W->parentWidget()) {
      const QRect G = W->geometry();
      Chain << QStringLiteral("%1 '%2' %3,%4 %5x%6")
                   .arg(QLatin1String(W->metaObject()->className()), W->objectName())
                   .arg(G.x()).arg(G.y()).arg(G.width()).arg(G.height());
    }
    return Chain.isEmpty() ? QStringLiteral("nothing") : Chain.join(QStringLiteral(" < "));
  }
  void ClickCentre(QWidget* ATarget) { ClickAt(ATarget, ATarget->rect().center()); }
  // A key pressed and released in the window: it goes where the focus is.
  void Press(Qt::Key AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
    QTest::keyClick(W().windowHandle(), AKey, AMods);
    QCoreApplication::processEvents();
  }
  // A spot of card ARow of AList's card view where no object lies.
  QPoint CardSpot(TKTVDataList& AList, int ARow) {
    TKTVDataListView* View = AList.CardView();
    const QRect R = View->RowRect(ARow);
    const QPoint Local(60, 60);
    EXPECT_EQ(View->HitTest(ARow, Local), QStringLiteral("General"));
    return R.topLeft() + Local;
  }
  void ClickCard(TKTVDataList& AList, int ARow, Qt::MouseButton AButton = Qt::LeftButton) {
    ClickAt(AList.CardView()->viewport(), CardSpot(AList, ARow), AButton);
  }
  void ClickTableRow(TKTVDataList& AList, int ARow, Qt::MouseButton AButton = Qt::LeftButton) {
    TKTVDataListTable* Table = AList.TableView();
    ASSERT_NE(Table, nullptr);
    ClickAt(Table->viewport(), Table->visualRect(AList.Model().index(ARow, 2)).center(), AButton);
  }
  // Clicks the entry ACaption of the popup menu that is open now.
  void PickInOpenMenu(const QString& ACaption) {
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(Menu, nullptr) << "no menu open";
    QAction* Entry = nullptr;
    for (QAction* A : Menu->actions())
      if (A->text() == ACaption) Entry = A;
    ASSERT_NE(Entry, nullptr) << ACaption.toStdString();
    ASSERT_TRUE(Entry->isEnabled()) << ACaption.toStdString();
    QTest::mouseClick(Menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, Menu->actionGeometry(Entry).center());
    QCoreApplication::processEvents();
  }
  // A right click at ALocal of ATarget whose menu runs its own loop (a
  // card's menu): ACaption is picked in it once it shows.
  void RightClickAndPick(QWidget* ATarget, const QPoint& ALocal, const QString& ACaption) {
    bool Picked = false;
    QTimer Poll;
    Poll.setInterval(10);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      if (Picked || !qobject_cast<QMenu*>(QApplication::activePopupWidget())) return;
      Picked = true;
      PickInOpenMenu(ACaption);
    });
    Poll.start();
    ClickAt(ATarget, ALocal, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Picked && !QApplication::activePopupWidget(); }, 5000))
        << "no card menu came";
  }
  QToolButton* Button(const char* AName) { return W().findChild<QToolButton*>(QLatin1String(AName)); }
  // The toolbar button that runs AAction.
  QToolButton* ButtonOf(QAction* AAction) {
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->defaultAction() == AAction && B->isVisible()) return B;
    return nullptr;
  }
  QString LastLoad() { return Browser->Loads().isEmpty() ? QString() : Browser->Loads().last(); }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TFakeRowServices Services;
  TPaneBrowser* Browser = nullptr;
};

// ---------------------------------------------------------------------------
// "Karten" and "Tabelle"

class CardsAfterTable : public TPanesInputTest {};

// Both panes, at the two window sizes a dealer meets: "Tabelle" shows the
// table, "Karten" (where the bar has put it once the search box went)
// brings the cards and the search box back, again and again.
TEST_F(CardsAfterTable, RealClicksOnTheViewButtonsSwitchBothWays) {
  const struct {
    TListGroup Group;
    const char* Cards;
    const char* Table;
    const char* Search;
  } Panes[] = {
      {lgVehicles, "tbVehiclesListTypeKTV", "tbVehiclesListTypeTable", "seVehiclesSearch"},
      {lgParking, "tbParkingListTypeKTV", "tbParkingListTypeTable", "sePPSearch"},
  };
  const QSize Sizes[] = {{1600, 1000}, {1100, 700}};
  for (const QSize& Size : Sizes) {
    for (const auto& P : Panes) {
      SCOPED_TRACE(testing::Message() << Size.width() << "x" << Size.height() << " " << P.Cards);
      Open(P.Group, Size.width(), Size.height());
      // Listing ids of their own: the main database stays across the rounds.
      const QString Id = QStringLiteral("%1-%2-").arg(P.Group).arg(Size.width());
      if (P.Group == lgVehicles) FillVehicles({Id + u'1', Id + u'2', Id + u'3'});
      else FillParking({Id + u'1', Id + u'2', Id + u'3'});
      TKTVDataList& List = Cars(P.Group);
      auto* Search = W().findChild<QLineEdit*>(QLatin1String(P.Search));
      ASSERT_NE(Search, nullptr);
      for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        ClickCentre(Button(P.Table));
        ASSERT_EQ(List.ViewMode(), vmKTVTable);
        ASSERT_NE(List.TableView(), nullptr);
        EXPECT_TRUE(List.TableView()->isVisible());
        EXPECT_FALSE(Search->isVisible());
        EXPECT_TRUE(Button(P.Table)->isChecked());

        ClickCentre(Button(P.Cards));
        ASSERT_EQ(List.ViewMode(), vmKTV);
        ASSERT_NE(List.CardView(), nullptr);
        EXPECT_TRUE(List.CardView()->isVisible());
        EXPECT_TRUE(Search->isVisible());
        EXPECT_TRUE(Button(P.Cards)->isChecked());
        EXPECT_EQ(List.RowCount(), 3);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The card view's keys

class CardKeysFollow : public TPanesInputTest {};

// Click a card, Down twice: the page shows the highlighted car, and
// Return, Space and Delete act on that car. Up goes back the same way.
TEST_F(CardKeysFollow, ThePageAndTheKeysActOnTheHighlightedCar) {
  Open(lgVehicles);
  FillVehicles({"k1", "k2", "k3", "k4"});
  TKTVDataList& List = Cars(lgVehicles);

  ClickCard(List, 0);
  Settle();
  ASSERT_EQ(List.ItemIndex(), 0);
  ASSERT_EQ(LastLoad(), QStringLiteral("SetHtml(about:blank)"));
  EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug k1")));

  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  Settle();
  ASSERT_EQ(List.ItemIndex(), 2);
  EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug k3"))) << Browser->LastHtml.left(300).toStdString();
  EXPECT_FALSE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug k1")));

  // Return opens the highlighted ad, Space calls its seller.
  Press(Qt::Key_Return);
  ASSERT_FALSE(Launcher->URLs().isEmpty());
  EXPECT_TRUE(Launcher->URLs().last().contains(QStringLiteral("id=7002"))) << Launcher->URLs().last().toStdString();
  Press(Qt::Key_Space);
  Settle();
  ASSERT_FALSE(Services.Calls.isEmpty());
  EXPECT_EQ(Services.Calls.last().IntID, QStringLiteral("k3"));

  Press(Qt::Key_Up);
  Settle();
  ASSERT_EQ(List.ItemIndex(), 1);
  EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug k2")));

  // Delete removes the highlighted car, and the page does not keep it.
  Press(Qt::Key_Delete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return List.GetNodeByIntID(QStringLiteral("k2")) < 0; }, 5000));
  Settle();
  EXPECT_EQ(IntIDs(List), QStringList({"k1", "k3", "k4"}));
  EXPECT_EQ(LastLoad(), QStringLiteral("ShowAboutBlank(light)"));
}

// ---------------------------------------------------------------------------
// "Drucken" in a card's menu

class CardMenuPrint : public TPanesInputTest {};

// The right-clicked card's ad goes to the print view, as the pane's
// "Drucken" sends the selected one's, in the vehicles pane and the parking
// place; the selection stays where it was.
TEST_F(CardMenuPrint, TheCardsMenuPrintsThatCardsAd) {
  for (const TListGroup Group : {lgVehicles, lgParking}) {
    SCOPED_TRACE(Group == lgVehicles ? "vehicles" : "parking");
    Open(Group);
    if (Group == lgVehicles) FillVehicles({"v1", "v2", "v3"});
    else FillParking({"p1", "p2", "p3"});
    TKTVDataList& List = Cars(Group);
    ClickCard(List, 0);
    const QString Expected = AdAt(Group, 1).GetPrintURL();
    ASSERT_FALSE(Expected.isEmpty());
    ASSERT_NE(Expected, AdAt(Group, 0).GetPrintURL());
    const qsizetype Before = Launcher->URLs().size();

    RightClickAndPick(List.CardView()->viewport(), CardSpot(List, 1), QStringLiteral("Drucken"));
    ASSERT_EQ(Launcher->URLs().size(), Before + 1);
    EXPECT_EQ(Launcher->URLs().last(), Expected);
    EXPECT_EQ(List.ItemIndex(), 0);
  }
}

// ---------------------------------------------------------------------------
// The page after its vehicle left the list

class PageFollowsRemoval : public TPanesInputTest {};

// Park and delete from the table's menu (right click on the row): the
// browser column no longer shows the vehicle that went.
TEST_F(PageFollowsRemoval, ParkAndDeleteFromTheTablesMenuLeaveNoPageOfTheGoneAd) {
  Open(lgVehicles);
  FillVehicles({"t1", "t2", "t3"});
  TKTVDataList& List = Cars(lgVehicles);
  W().acVehiclesListTypeTableExecute();
  QCoreApplication::processEvents();
  ASSERT_EQ(List.ViewMode(), vmKTVTable);

  const struct {
    const char* IntID;
    const char* Entry;
  } Steps[] = {{"t2", "Parken"}, {"t1", "Löschen"}};
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Entry);
    const QString IntID = QString::fromUtf8(S.IntID);
    const int Row = List.GetNodeByIntID(IntID);
    ASSERT_GE(Row, 0);
    ClickTableRow(List, Row);
    Settle();
    ASSERT_TRUE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug ") + IntID));
    Browser->Calls.clear();

    ClickTableRow(List, Row, Qt::RightButton);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    PickInOpenMenu(QString::fromUtf8(S.Entry));
    Settle();
    ASSERT_LT(List.GetNodeByIntID(IntID), 0);
    EXPECT_EQ(List.ItemIndex(), -1);
    EXPECT_EQ(LastLoad(), QStringLiteral("ShowAboutBlank(light)"));
  }
  EXPECT_EQ(IntIDs(Cars(lgParking)), QStringList({"t2"}));
}

// "Löschen" in the parking place's toolbar: the page of the deleted vehicle goes.
TEST_F(PageFollowsRemoval, ParkingDeleteLeavesNoPageOfTheGoneVehicle) {
  Open(lgParking);
  FillParking({"q1", "q2", "q3"});
  TKTVDataList& List = Cars(lgParking);
  ClickCard(List, 1);
  Settle();
  ASSERT_TRUE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug q2")));
  Browser->Calls.clear();

  ClickCentre(ButtonOf(W().ParkingPane().Action("acParkingPlaceDelete")));
  Settle();
  EXPECT_EQ(IntIDs(List), QStringList({"q1", "q3"}));
  EXPECT_EQ(LastLoad(), QStringLiteral("ShowAboutBlank(light)"));

  // Another vehicle's click shows its page again.
  ClickCard(List, 1);
  Settle();
  EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug q3")));
}

// A vehicle that is not the one on the page leaves the page alone.
TEST_F(PageFollowsRemoval, AnotherVehicleGoingLeavesThePage) {
  Open(lgVehicles);
  FillVehicles({"o1", "o2", "o3"});
  TKTVDataList& List = Cars(lgVehicles);
  ClickCard(List, 0);
  Settle();
  ASSERT_TRUE(Browser->LastHtml.contains(QStringLiteral("Fahrzeug o1")));
  Browser->Calls.clear();
  List.DoDeleteRow(2);
  Settle();
  EXPECT_TRUE(Browser->Calls.isEmpty()) << Browser->Calls.join(u',').toStdString();
  EXPECT_EQ(List.ItemIndex(), 0);
}

}  // namespace
