// The toolbar of the vehicles pane and of the parking place on a real X
// server, light, in the program's dark and under a desktop's dark palette
// (KDE Breeze Dark): "Karten" and "Tabelle" keep their place on the screen
// when the view changes, so that a second click on a view button never
// lands on an action that changes the dealer's data; at the smallest window
// every control of the bar shows whole, the search box has room for a word,
// and typing into it leaves the bar as it is.
//
// Every click and key goes through the X server (XTestInput) at the
// control's on-screen place, after checking that the screen shows that
// control there.

#include "ListPaneDisplayTest.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

class TListToolbarTest : public TListPaneDisplayTest {
protected:
  // From card view to table view and back through real clicks on the view
  // buttons: both keep their screen rectangle, every other control of the
  // bar keeps its own, and none of the actions lies where a view button was.
  void CheckViewButtonsStay(const TPaneBar& APane) {
    auto* Cards = Named<QToolButton>(APane.Cards);
    auto* Table = Named<QToolButton>(APane.Table);
    TKTVDataList& List = Cars(APane.Group);
    if (List.ViewMode() != vmKTV) Click(Cards);
    ASSERT_EQ(List.ViewMode(), vmKTV);
    const std::map<std::string, QRect> InCards = Places(APane);
    Click(Table);
    ASSERT_EQ(List.ViewMode(), vmKTVTable);
    ASSERT_FALSE(Named(APane.Search)->isVisible());
    const std::map<std::string, QRect> InTable = Places(APane);
    const QRect ViewButtons[] = {ScreenRect(Cards), ScreenRect(Table)};
    EXPECT_EQ(Str(InCards.at(APane.Cards)), Str(ViewButtons[0])) << "\"Karten\" moved";
    EXPECT_EQ(Str(InCards.at(APane.Table)), Str(ViewButtons[1])) << "\"Tabelle\" moved";
    for (const auto& [Name, Place] : InTable) {
      if (Name == APane.Cards || Name == APane.Table || Name == APane.Count) continue;
      for (const QRect& View : {InCards.at(APane.Cards), InCards.at(APane.Table)}) {
        EXPECT_FALSE(Place.intersects(View)) << Name << " at " << Str(Place) << " lies where a view button was, "
                                             << Str(View);
      }
      if (InCards.count(Name)) {
        EXPECT_EQ(Str(Place), Str(InCards.at(Name))) << Name << " moved with the view";
      }
    }
    // And back: the cards bring the search box back without moving a thing.
    Click(Cards);
    ASSERT_EQ(List.ViewMode(), vmKTV);
    ASSERT_TRUE(Named(APane.Search)->isVisible());
    for (const auto& [Name, Place] : Places(APane)) {
      if (Name == APane.Count) continue;
      for (const QRect& View : {InTable.at(APane.Cards), InTable.at(APane.Table)}) {
        if (Name != APane.Cards && Name != APane.Table) {
          EXPECT_FALSE(Place.intersects(View)) << Name << " at " << Str(Place) << " lies where a view button was, "
                                               << Str(View);
        }
      }
      EXPECT_EQ(Str(Place), Str(InCards.at(Name))) << Name << " is not back at its place in card view";
    }
  }

};

class ViewButtonsStay : public TListToolbarTest {};

TEST_F(ViewButtonsStay, KartenAndTabelleKeepTheirPlaceAndNoActionSlidesUnderThem) {
  const QSize Sizes[] = {{1000, 700}, {1300, 800}, {1600, 1000}};
  for (const TAppearance& A : Appearances) {
    Start(A);
    for (const TPaneBar& P : PaneBars) {
      ShowPane(P);
      Fill(P, 3);
    }
    for (const QSize& Size : Sizes) {
      Resize(Size.width(), Size.height());
      for (const TPaneBar& P : PaneBars) {
        SCOPED_TRACE(testing::Message() << A.Name << " " << Size.width() << " px " << P.Bar);
        ShowPane(P);
        CheckViewButtonsStay(P);
      }
    }
  }
}

// The dealer's slip: a card selected, "Tabelle" clicked, then a second
// click at the same spot. It lands on "Tabelle" again; no car is parked.
TEST_F(ViewButtonsStay, ASecondClickOnTabelleParksNothing) {
  for (const TAppearance& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Start(A);
    Resize(1000, 700);
    const TPaneBar& P = PaneBars[0];
    ShowPane(P);
    const QStringList Ids = Fill(P, 3);
    TKTVDataList& List = Cars(lgVehicles);
    // A card clicked where no button of it lies.
    TKTVDataListView* View = List.CardView();
    ASSERT_NE(View, nullptr);
    const QPoint Spot = View->RowRect(1).topLeft() + QPoint(60, 60);
    ASSERT_EQ(View->HitTest(1, Spot), u"General"_s);
    QPoint At;
    ASSERT_TRUE(XTestInput::PointOn(View->viewport(), At, Spot));
    {
      TReleaseCounter Releases;
      ASSERT_TRUE(XTestInput::ClickAt(At));
      ASSERT_TRUE(ServeEventsUntil([&] { return Releases.Count > 0; }, SettleMs));
    }
    Settle();
    ASSERT_EQ(List.ItemIndex(), 1);
    auto* Table = Named<QToolButton>(P.Table);
    const QPoint TableSpot = Click(Table);
    ASSERT_EQ(List.ViewMode(), vmKTVTable);
    // Selected still: "Parken" would park this car.
    ASSERT_EQ(List.ItemIndex(), 1);
    ASSERT_TRUE(W().VehiclesPane().Action("acVehiclesPark")->isEnabled());

    const QWidget* There = QApplication::widgetAt(TableSpot);
    {
      TReleaseCounter Releases;
      ASSERT_TRUE(XTestInput::ClickAt(TableSpot));
      ASSERT_TRUE(ServeEventsUntil([&] { return Releases.Count > 0; }, SettleMs)) << "the click did not arrive";
    }
    Settle();
    const auto* ThereButton = qobject_cast<const QToolButton*>(There);
    EXPECT_EQ(There, Table) << "the second click met "
                            << (ThereButton ? "the button \"" + ThereButton->text().toStdString() + "\""
                                            : std::string(There ? There->metaObject()->className() : "nothing"));
    EXPECT_EQ(IntIDs(List), Ids) << "a car left the list";
    EXPECT_TRUE(IntIDs(Cars(lgParking)).isEmpty()) << "a car was parked";
    EXPECT_FALSE(Stored(sePKW, Ids.at(1)).Parked);
    EXPECT_EQ(List.ViewMode(), vmKTVTable);
    EXPECT_TRUE(Table->isChecked());
  }
}

class ToolbarAtSmallestWidth : public TListToolbarTest {};

// At the window's smallest width every control of both bars shows whole,
// the search box holds a word, and typing into it (real keys) changes no
// control's place.
TEST_F(ToolbarAtSmallestWidth, EveryControlWholeAndTypingMovesNothing) {
  for (const TAppearance& A : Appearances) {
    Start(A);
    const QSize Smallest = W().minimumSize();
    ASSERT_GE(Smallest.width(), 600) << "the window has no minimum width";
    Resize(Smallest.width(), Smallest.height());
    ASSERT_EQ(W().width(), Smallest.width());
    for (const TPaneBar& P : PaneBars) {
      SCOPED_TRACE(testing::Message() << A.Name << " " << W().width() << " px " << P.Bar);
      ShowPane(P);
      const QStringList Ids = Fill(P, 12);
      TKTVDataList& List = Cars(P.Group);
      if (List.ViewMode() != vmKTV) Click(Named(P.Cards));
      auto* Bar = Named(P.Bar);
      const QRect Window = ScreenRect(&W());
      const std::map<std::string, QWidget*> Shown = Controls(P);
      ASSERT_TRUE(Shown.count(P.Search) && Shown.count(P.Cards) && Shown.count(P.Table) && Shown.count(P.Count));
      for (const auto& [Name, C] : Shown) {
        const QRect Place = ScreenRect(C);
        // Whole: as wide as its text asks, nothing of it cut off by its
        // neighbours, the bar's end or the window's.
        if (C != Named(P.Search)) {
          EXPECT_GE(C->width(), C->sizeHint().width()) << Name << " is squeezed: " << C->width() << " of "
                                                       << C->sizeHint().width() << " px";
        }
        EXPECT_EQ(C->visibleRegion(), QRegion(C->rect()))
            << Name << " is cut off: shows " << Str(C->visibleRegion().boundingRect()) << " of " << Str(C->rect());
        EXPECT_TRUE(ScreenRect(Bar).contains(Place)) << Name << " at " << Str(Place) << " beyond the bar "
                                                     << Str(ScreenRect(Bar));
        EXPECT_TRUE(Window.contains(Place)) << Name << " at " << Str(Place) << " beyond the window " << Str(Window);
        for (const auto& [Other, D] : Shown) {
          if (Other < Name) {
            EXPECT_FALSE(ScreenRect(D).intersects(Place)) << Name << " overlaps " << Other;
          }
        }
      }
      // The search box: room for a word of about ten characters of its
      // font, besides its frame and its clear button.
      auto* Search = Named<QLineEdit>(P.Search);
      QStyleOptionFrame Option;
      Option.initFrom(Search);
      Option.rect = Search->rect();
      Option.lineWidth = Search->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, Search);
      int Room = Search->style()->subElementRect(QStyle::SE_LineEditContents, &Option, Search).width();
      Room -= Search->textMargins().left() + Search->textMargins().right();
      for (QToolButton* Part : Search->findChildren<QToolButton*>()) Room -= Part->width();
      const int Word = 10 * Search->fontMetrics().averageCharWidth();
      EXPECT_GE(Room, Word) << "the search box has " << Room << " px for text, a word needs " << Word;

      // Typing a car's name filters the list and leaves the bar as it is.
      const std::map<std::string, QRect> Before = Places(P);
      W().activateWindow();
      ASSERT_TRUE(ServeEventsUntil([&] { return W().isActiveWindow(); }, SettleMs));
      Click(Search);
      ASSERT_TRUE(ServeEventsUntil([&] { return Search->hasFocus(); }, SettleMs));
      const QString Typed = Ids.at(6);
      ASSERT_TRUE(XTestInput::TypeInto(Search, Typed));
      ASSERT_TRUE(ServeEventsUntil([&] { return Search->text() == Typed; }, SettleMs)) << Search->text().toStdString();
      Settle();
      int Showing = 0;
      for (int I = 0; I < List.RowCount(); ++I) Showing += List.CardView()->isRowHidden(I) ? 0 : 1;
      EXPECT_EQ(Showing, 1) << "the list was not filtered";
      const std::map<std::string, QRect> After = Places(P);
      for (const auto& [Name, Place] : Before) {
        ASSERT_TRUE(After.count(Name)) << Name << " went while typing";
        EXPECT_EQ(Str(After.at(Name)), Str(Place)) << Name << " moved while typing";
      }
      EXPECT_EQ(After.size(), Before.size());
      Search->clear();
      Settle();
    }
  }
}
