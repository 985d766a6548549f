// What the list tells those who follow its clicks (the panes' pages) when
// the row of the last click leaves the list: the row selected then, or that
// there is none. Card view and table.

#include "CardListTestSupport.h"

namespace {

class PageFollowsRemoval : public TCardListTest {
protected:
  // Records OnClick (as "Click") and OnClickedRowGone (as "Gone").
  void RecordFollow() {
    Record({"Click"});
    QObject::connect(List.get(), &TKTVDataList::OnClickedRowGone, &Receiver,
                     [this](TRowSender ASender) { Events.push_back({QStringLiteral("Gone"), ASender}); });
  }
};

TEST_F(PageFollowsRemoval, TheListNamesTheSelectedRowOrNoneWhenTheClickedOneGoes) {
  for (const TViewMode Mode : {vmKTV, vmKTVTable}) {
    SCOPED_TRACE(Mode == vmKTV ? "cards" : "table");
    List = std::make_unique<TKTVDataList>();
    List->resize(720, 420);
    MakeCarList(5);
    List->SetViewMode(Mode);
    RecordFollow();
    // A click on row 1 (a table row is clicked by selecting it).
    if (Mode == vmKTV) Click(PlainPos(1));
    else List->TableView()->SelectRow(1);
    ASSERT_EQ(EventNames(), QStringList{"Click"});
    TKTVDataEntry* Clicked = Row(1);
    ASSERT_EQ(Events[0].Sender.Row, Clicked);

    // Rows added and another row going leave it be (the table names the
    // same row again where its selection moved with it).
    List->AddDataEntry(ListCar(9), dmCars, true);
    const int At = List->Items().IndexOfRow(Clicked);
    List->DoDeleteRow(At == 0 ? 1 : 0);
    for (const TRecordedEvent& E : Events) {
      EXPECT_EQ(E.Name, QStringLiteral("Click"));
      EXPECT_EQ(E.Sender.Row, Clicked);
    }

    // The clicked row goes while another one is selected: that one is named
    // (the table names it as soon as it is selected).
    TKTVDataEntry* Other = Row(List->Items().Count() - 1);
    Events.clear();
    List->Model().SetItemIndex(List->Items().Count() - 1);
    List->DoDeleteRow(List->Items().IndexOfRow(Clicked));
    ASSERT_FALSE(Events.empty());
    EXPECT_FALSE(EventNames().contains(QStringLiteral("Gone")));
    EXPECT_EQ(Events.back().Name, QStringLiteral("Click"));
    EXPECT_EQ(Events.back().Sender.Row, Other);
    // (The table named it at its index then.)
    if (Mode == vmKTV) {
      EXPECT_EQ(Events.back().Sender.Index, List->Items().Count() - 1);
    }

    // Now that one goes with nothing else selected: none.
    Events.clear();
    List->DoDeleteRow(List->Items().IndexOfRow(Other));
    ASSERT_EQ(EventNames(), QStringList{"Gone"});
    EXPECT_EQ(Events[0].Sender.List, List.get());
    EXPECT_EQ(Events[0].Sender.Row, nullptr);

    // Once said, a further removal says nothing.
    Events.clear();
    List->DoDeleteRow(0);
    EXPECT_TRUE(Events.empty());
  }
}

TEST_F(PageFollowsRemoval, ClearingTheListSaysTheClickedRowIsGone) {
  MakeCarList(3);
  RecordFollow();
  Click(PlainPos(2));
  Events.clear();
  List->ClearAll();
  EXPECT_EQ(EventNames(), QStringList{"Gone"});
}

TEST_F(PageFollowsRemoval, SwitchingTheViewIsNoRemoval) {
  MakeCarList(3);
  RecordFollow();
  Click(PlainPos(2));
  Events.clear();
  List->SetViewMode(vmKTVTable);
  List->SetViewMode(vmKTV);
  for (const TRecordedEvent& E : Events) EXPECT_NE(E.Name, QStringLiteral("Gone"));
}

}  // namespace
