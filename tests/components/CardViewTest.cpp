// The card view: clicks by the objects of a card, the repeated-click filter,
// the deselect rule, search-card switches, hot keys, the context menu, the
// scroll lock and the search text. Clicks go to the viewport at positions
// taken from the card's objects.

#include "CardListTestSupport.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {

class CardView : public TCardListTest {};

// --- Plain clicks and the deselect rule

struct TDeselectCase {
  int Card;
  bool IgnoreBefore;
  bool Deselects;
};

TEST_F(CardView, SecondPlainClickDeselectsExceptFirstCardAndAfterIgnoreClick) {
  const TDeselectCase Cases[] = {{2, false, true}, {0, false, false}, {2, true, false}, {3, false, true}};
  MakeCarList(5);
  Record({"Click"});
  for (const TDeselectCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "card " << C.Card << " ignore " << C.IgnoreBefore);
    Events.clear();
    Click(PlainPos(C.Card));
    ASSERT_EQ(List->ItemIndex(), C.Card);
    EXPECT_EQ(Row(C.Card)->SelectionMark, 1);
    EXPECT_TRUE(List->ScrollFixed());
    if (C.IgnoreBefore) List->IgnoreClick();
    Click(PlainPos(C.Card));
    EXPECT_EQ(List->ItemIndex(), C.Deselects ? -1 : C.Card);
    EXPECT_EQ(Row(C.Card)->SelectionMark, C.Deselects ? 0 : 1);
    EXPECT_EQ(List->ScrollFixed(), !C.Deselects);
    EXPECT_FALSE(View().IgnoringNextClick());
    // Both clicks reach OnClick with the row model.
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[1].Sender.Row, Row(C.Card));
    EXPECT_EQ(Events[1].Sender.Kind, rskRowModel);
    EXPECT_EQ(Events[1].Sender.List, List.get());
    // Start the next case from a card of its own.
    Row(C.Card)->SelectionMark = 0;
    List->SetItemIndex(-1);
  }
}

TEST_F(CardView, PlainClickMovesTheMarkFromTheCardSelectedBefore) {
  MakeCarList(5);
  Click(PlainPos(1));
  Click(PlainPos(3));
  EXPECT_EQ(Row(1)->SelectionMark, 0);
  EXPECT_EQ(Row(3)->SelectionMark, 1);
  EXPECT_EQ(List->ItemIndex(), 3);
}

// --- Row buttons and the repeated-click filter

TEST_F(CardView, ParkButtonRaisesParkAndTheSamePlainClickIsFilteredUntilAnotherCard) {
  MakeCarList(5);
  Record({"Click", "Park"});
  List->SetScrollFixed(true);
  Click(ObjectPos(2, QStringLiteral("BtnPark")));
  ASSERT_EQ(EventNames(), QStringList{"Park"});
  EXPECT_EQ(Events[0].Sender.Row, Row(2));
  EXPECT_EQ(Events[0].Sender.Kind, rskRowModel);
  EXPECT_EQ(List->ItemIndex(), 2);
  EXPECT_FALSE(List->ScrollFixed());
  EXPECT_EQ(View().FLastClickItem, 2);
  EXPECT_EQ(View().FLastClickAction, QStringLiteral("General"));

  Click(PlainPos(2));  // the card that is going away: nothing
  Click(PlainPos(2));
  EXPECT_EQ(EventNames(), QStringList{"Park"});
  Click(ObjectPos(2, QStringLiteral("BtnPark")));  // an object click passes
  EXPECT_EQ(EventNames(), (QStringList{"Park", "Park"}));
  Click(PlainPos(3));  // another card passes
  EXPECT_EQ(EventNames(), (QStringList{"Park", "Park", "Click"}));
  Click(PlainPos(2));  // and then the first card again
  EXPECT_EQ(EventNames(), (QStringList{"Park", "Park", "Click", "Click"}));
  EXPECT_EQ(Events.back().Sender.Row, Row(2));
}

TEST_F(CardView, DeleteButtonRaisesRemoveWithTheCard) {
  MakeCarList(4);
  Record({"Click", "Remove"});
  Click(ObjectPos(1, QStringLiteral("BtnDelete")));
  ASSERT_EQ(EventNames(), QStringList{"Remove"});
  EXPECT_EQ(Events[0].Sender.Kind, rskCard);
  EXPECT_EQ(Events[0].Sender.Index, 1);
  EXPECT_EQ(Events[0].Sender.Row, Row(1));
  EXPECT_EQ(List->ItemIndex(), 1);
  EXPECT_FALSE(List->ScrollFixed());
}

TEST_F(CardView, CallButtonTelephonesOnlyWithASlotAndThePhoneTextIsNoButton) {
  MakeCarList(4);
  Record({"Click"});
  // No telephone slot: a plain click (selects, marks, OnClick).
  Click(ObjectPos(2, QStringLiteral("BtnCall")));
  EXPECT_EQ(EventNames(), QStringList{"Click"});
  EXPECT_EQ(Row(2)->SelectionMark, 1);
  EXPECT_EQ(View().FLastClickItem, -1);

  Record({"Telephone"});
  Events.clear();
  // The telephone text is not hit-testable: a plain click, here on the
  // marked selected card, deselects it.
  const QPoint PhoneText = ObjectPos(1, QStringLiteral("PhoneData"));
  EXPECT_EQ(View().HitTest(1, PhoneText - View().RowRect(1).topLeft()), QStringLiteral("General"));
  Click(PhoneText);
  EXPECT_EQ(EventNames(), QStringList{"Click"});

  Events.clear();
  List->SetScrollFixed(false);
  Click(ObjectPos(3, QStringLiteral("BtnCall")));
  ASSERT_EQ(EventNames(), QStringList{"Telephone"});
  EXPECT_EQ(Events[0].Sender.Row, Row(3));
  EXPECT_EQ(Events[0].Sender.Kind, rskRowModel);
  EXPECT_EQ(List->ItemIndex(), 3);
  EXPECT_TRUE(List->ScrollFixed());
  // The filter was reset: the same click passes again.
  EXPECT_EQ(View().FLastClickItem, -1);
  Click(ObjectPos(3, QStringLiteral("BtnCall")));
  EXPECT_EQ(EventNames(), (QStringList{"Telephone", "Telephone"}));
}

TEST_F(CardView, HitTestFollowsTheWidthAndTakesTheLastObject) {
  MakeCarList(2);
  const int W = Viewport()->width();
  // Right-anchored buttons at the viewport's width, whatever the card was built for.
  Row(0)->Card.SetWidth(300);
  EXPECT_EQ(View().HitTest(0, QPointF(W - 30 + 12, 82)), QStringLiteral("BtnDelete"));
  EXPECT_EQ(View().HitTest(0, QPointF(W - 55 + 12, 82)), QStringLiteral("BtnPark"));
  // Two overlapping hit-testable objects: the one created later wins.
  TCardObject Top;
  Top.Kind = coImage;
  Top.ID = QStringLiteral("Over");
  Top.Bounds = QRectF(W - 60, 60, 50, 30);
  Row(0)->Card.Add(Top);
  EXPECT_EQ(View().HitTest(0, QPointF(W - 30 + 12, 82)), QStringLiteral("Over"));
  // Not hit-testable: ignored.
  const_cast<TCardObject&>(Row(0)->Card.Objects().back()).HitTest = false;
  EXPECT_EQ(View().HitTest(0, QPointF(W - 30 + 12, 82)), QStringLiteral("BtnDelete"));
}

// --- Switches of a search card

TEST_F(CardView, SearchSwitchFlipsItsFieldAndRaisesOnceEvenForQuickClicks) {
  MakeSearchList({QStringLiteral("BMW bis 20000"), QStringLiteral("Audi A4"), QStringLiteral("Kombi")});
  Record({"Click", "EMailNotify", "Active"});
  TSearchEntry* Search = Row(1)->SearchesData();
  ASSERT_FALSE(Search->DoEmailNotify);
  const QPoint Mail = ObjectPos(1, QStringLiteral("MailNotifyEnable"));
  const quint64 Before = Row(1)->Generation();
  Click(Mail);
  EXPECT_TRUE(Search->DoEmailNotify);
  EXPECT_TRUE(Row(1)->Card.FindByID(QStringLiteral("MailNotifyEnable"))->Checked);
  EXPECT_GT(Row(1)->Generation(), Before);
  ASSERT_EQ(EventNames(), QStringList{"EMailNotify"});
  EXPECT_EQ(Events[0].Sender.Row, Row(1));
  EXPECT_EQ(Events[0].Sender.Kind, rskRowModel);

  // A double click on the switch: both clicks are handled.
  Events.clear();
  DoubleClick(Mail);
  EXPECT_EQ(EventNames(), (QStringList{"EMailNotify", "EMailNotify"}));
  EXPECT_TRUE(Search->DoEmailNotify);  // flipped three times
  // Two quick plain clicks on one search card: no repeated-click filter.
  Events.clear();
  Click(PlainPos(2));
  Click(PlainPos(2));
  EXPECT_EQ(EventNames(), (QStringList{"Click", "Click"}));
  EXPECT_EQ(List->ItemIndex(), 2);     // a search list never deselects

  Events.clear();
  Click(ObjectPos(0, QStringLiteral("SearchEnable")));
  EXPECT_FALSE(Row(0)->SearchesData()->IsActive);
  EXPECT_EQ(EventNames(), QStringList{"Active"});
}

// --- Keys

struct TKeyCase {
  const char* Name;
  int Key;
  Qt::KeyboardModifiers Mods;
  TViewMode Mode;
  const char* Event;     // "" for none
  TRowSenderKind Kind;
  int IndexAfter;        // selection after the key (from card 2)
};

TEST_F(CardView, HotKeysRaiseTheirEventsOrMoveTheSelection) {
  const TKeyCase Cases[] = {
      {"shift return", Qt::Key_Return, Qt::ShiftModifier, vmKTV, "Park", rskRowModel, 2},
      {"return", Qt::Key_Return, Qt::NoModifier, vmKTV, "Marketplace", rskRowModel, 2},
      {"space", Qt::Key_Space, Qt::NoModifier, vmKTV, "Telephone", rskRowModel, 2},
      {"delete", Qt::Key_Delete, Qt::NoModifier, vmKTV, "Remove", rskCard, 2},
      // The card the arrows move to is clicked, as a table row is by its keys.
      {"down", Qt::Key_Down, Qt::NoModifier, vmKTV, "Click", rskRowModel, 3},
      {"up", Qt::Key_Up, Qt::NoModifier, vmKTV, "Click", rskRowModel, 1},
      {"down in searches", Qt::Key_Down, Qt::NoModifier, vmKTVSearches, "", rskList, 2},
      {"up in searches", Qt::Key_Up, Qt::NoModifier, vmKTVSearches, "", rskList, 2},
  };
  for (const TKeyCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    List = std::make_unique<TKTVDataList>();
    List->resize(720, 420);
    Events.clear();
    List->SetDataMode(C.Mode == vmKTV ? dmCars : dmSearches);
    List->SetViewMode(C.Mode);
    for (int I = 1; I <= 6; ++I) {
      if (C.Mode == vmKTV) List->AddDataEntry(ListCar(I), dmCars, false);
      else List->AddSearchEntry(ListSearch(I, QStringLiteral("Suche %1").arg(I)));
    }
    Show();
    Record({"Park", "Marketplace", "Telephone", "Remove", "Click"});
    List->Model().EnableHotKeys = true;
    List->SetItemIndex(2);
    Key(C.Key, C.Mods);
    if (*C.Event) {
      ASSERT_EQ(EventNames(), QStringList{QLatin1String(C.Event)});
      EXPECT_EQ(Events[0].Sender.Row, Row(C.IndexAfter));
      EXPECT_EQ(Events[0].Sender.Kind, C.Kind);
    } else {
      EXPECT_TRUE(Events.empty());
    }
    EXPECT_EQ(List->ItemIndex(), C.IndexAfter);
  }
}

TEST_F(CardView, CtrlEndAndCtrlHomeReachBottomAndTop) {
  MakeCarList(20);
  List->Model().EnableHotKeys = true;
  QScrollBar* Bar = View().verticalScrollBar();
  ASSERT_GT(Bar->maximum(), 0);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Bar->value(), Bar->maximum());
  EXPECT_EQ(View().RowAt(QPoint(10, Viewport()->height() - 5)), 19);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Bar->value(), 0);
}

// Counts the key events that reach a widget.
class TKeyCounter : public QObject {
public:
  int Keys = 0;
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::KeyRelease) ++Keys;
    return false;
  }
};

TEST_F(CardView, KeysAreConsumedWithHotKeysOnOrOff) {
  MakeCarList(6);
  Record({"Park", "Marketplace", "Telephone", "Remove"});
  TKeyCounter Parent;
  List->installEventFilter(&Parent);
  for (const bool HotKeys : {false, true}) {
    SCOPED_TRACE(HotKeys);
    List->Model().EnableHotKeys = HotKeys;
    List->SetItemIndex(2);
    Events.clear();
    for (const int K : {int(Qt::Key_Return), int(Qt::Key_Space), int(Qt::Key_Delete), int(Qt::Key_A),
                        int(Qt::Key_PageDown), int(Qt::Key_End), int(Qt::Key_Home)})
      Key(K);
    EXPECT_EQ(Events.size(), HotKeys ? 3u : 0u);
    // The list view would have moved the selection on PageDown, End, Home.
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(Parent.Keys, 0);
  }
}

// --- Context menu

TEST_F(CardView, ContextMenuOffersFiveActionsOnCarCardsOnly) {
  MakeCarList(3);
  std::unique_ptr<QMenu> Menu = View().CreateContextMenu(1);
  ASSERT_NE(Menu, nullptr);
  QStringList Captions;
  for (QAction* A : Menu->actions()) Captions << (A->isSeparator() ? QStringLiteral("-") : A->text());
  EXPECT_EQ(Captions, (QStringList{"Öffnen", "Drucken", "-", "Ort", "Route", "Bahn"}));
  EXPECT_EQ(View().CreateContextMenu(7), nullptr);  // no card there

  // A parallel-search list and a search list offer none.
  List = std::make_unique<TKTVDataList>();
  MakeCarList(2, dmParallel);
  EXPECT_EQ(View().CreateContextMenu(0), nullptr);
  List = std::make_unique<TKTVDataList>();
  MakeSearchList({QStringLiteral("A"), QStringLiteral("B")});
  EXPECT_EQ(View().CreateContextMenu(0), nullptr);
}

TEST_F(CardView, ContextMenuChoiceRaisesItsEvent) {
  MakeCarList(3);
  Record({"Maps", "Provider", "Route", "Trail"});
  QStringList Offered;
  QString Choice = QStringLiteral("Ort");
  View().ExecMenu = [&](QMenu& AMenu, const QPoint&) -> QAction* {
    QAction* Chosen = nullptr;
    for (QAction* A : AMenu.actions()) {
      if (!A->isSeparator()) Offered << A->text();
      if (A->text() == Choice) Chosen = A;
    }
    return Chosen;
  };
  // Right click on card 1.
  const QPoint Pos = PlainPos(1);
  QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, Viewport()->mapToGlobal(Pos));
  QApplication::sendEvent(Viewport(), &Event);
  ASSERT_EQ(EventNames(), QStringList{"Maps"});
  EXPECT_EQ(Events[0].Sender.Kind, rskCard);
  EXPECT_EQ(Events[0].Sender.Row, Row(1));
  EXPECT_EQ(Offered.size(), 5);

  // The menu key on the selected card; "Öffnen" is the provider 0 with the row model.
  Events.clear();
  Choice = QStringLiteral("Öffnen");
  List->SetItemIndex(2);
  Key(Qt::Key_Menu);
  ASSERT_EQ(EventNames(), QStringList{"Provider"});
  EXPECT_EQ(Events[0].Sender.Kind, rskRowModel);
  EXPECT_EQ(Events[0].Sender.Row, Row(2));
  EXPECT_EQ(Events[0].Provider, 0);

  // An empty spot: no menu.
  Offered.clear();
  Events.clear();
  const QPoint Empty(10, Viewport()->height() - 5);
  ASSERT_EQ(View().RowAt(Empty), -1);
  QContextMenuEvent None(QContextMenuEvent::Mouse, Empty, Viewport()->mapToGlobal(Empty));
  QApplication::sendEvent(Viewport(), &None);
  EXPECT_TRUE(Offered.isEmpty());
  EXPECT_TRUE(Events.empty());
}

TEST_F(CardView, ActionCaptionsOutsideTheMenuAreHandledWhenBound) {
  MakeCarList(3);
  Record({"Park", "Telephone"});
  View().DoActionButtonClick(1, QStringLiteral("Parken"));
  View().DoActionButtonClick(1, QStringLiteral("Anrufen"));
  View().DoActionButtonClick(1, QStringLiteral("Löschen"));  // not bound: nothing
  EXPECT_EQ(EventNames(), (QStringList{"Park", "Telephone"}));
}

// --- Scroll lock

TEST_F(CardView, SelectedCardScrolledOutOfViewReleasesTheScrollLock) {
  MakeCarList(12);
  Click(PlainPos(3));
  ASSERT_EQ(List->ItemIndex(), 3);
  ASSERT_TRUE(List->ScrollFixed());
  QScrollBar* Bar = View().verticalScrollBar();
  Bar->setValue(250);  // card 3 (300..400) still partly in view
  EXPECT_TRUE(List->ScrollFixed());
  Bar->setValue(420);
  EXPECT_FALSE(List->ScrollFixed());
}

TEST_F(CardView, InsertionAtTheTopKeepsTheCardsBelowTheSelectionInView) {
  List->resize(720, 252);
  MakeCarList(10);
  View().scrollTo(List->Model().index(3, 0));
  QApplication::processEvents();
  Click(PlainPos(3));
  ASSERT_EQ(List->ItemIndex(), 3);
  ASSERT_TRUE(List->ScrollFixed());
  List->AddDataEntry(ListCar(50), dmCars, true);
  QApplication::processEvents();
  ASSERT_EQ(List->ItemIndex(), 4);  // the selection stays on its ad
  const QRect Five = View().RowRect(5);
  EXPECT_TRUE(Viewport()->rect().contains(Five)) << Five.top() << ".." << Five.bottom();
}

// --- Search text

TEST_F(CardView, SearchTextHidesRowsWithoutTheTextAndFollowsNewRows) {
  List->SetDataMode(dmCars);
  List->SetViewMode(vmKTV);
  List->AddDataEntry(ListCar(1, QStringLiteral("Opel Astra Kombi")), dmCars, false);
  List->AddDataEntry(ListCar(2, QStringLiteral("BMW 320d")), dmCars, false);
  List->AddDataEntry(ListCar(3, QStringLiteral("Audi A6"), QStringLiteral("Kombihausen")), dmCars, false);
  List->AddDataEntry(ListCar(4, QStringLiteral("Skoda Octavia")), dmCars, false);
  Show();
  auto Hidden = [&] {
    QList<bool> H;
    for (int I = 0; I < List->RowCount(); ++I) H << View().isRowHidden(I);
    return H;
  };
  List->SetSearchText(QStringLiteral("kombi"));
  EXPECT_EQ(Hidden(), (QList<bool>{false, true, false, true}));
  // A row that matches only by another card text (its price).
  List->AddDataEntry(ListCar(5, QStringLiteral("Kombi-Van")), dmCars, false);
  List->AddDataEntry(ListCar(6, QStringLiteral("Ford Focus")), dmCars, false);
  EXPECT_EQ(Hidden(), (QList<bool>{false, true, false, true, false, true}));
  List->SetSearchText(QStringLiteral("10.250"));
  EXPECT_EQ(Hidden(), (QList<bool>{true, true, true, true, false, true}));
  List->SetSearchText(QString());
  EXPECT_EQ(Hidden(), (QList<bool>(6, false)));
}

// The row actions act on the selected row: a row the search text hides is
// never it. The selection goes when the text hides its row, stays gone when
// the text is cleared, and the row's next click selects it (it is no second
// click that deselects). A row the text leaves keeps its selection; the
// table shows every row, so there the text takes nothing.
TEST_F(CardView, ARowTheSearchTextHidesIsNeverSelected) {
  MakeCarList(5);
  Show();
  const QString Hider = QStringLiteral("kein-solcher-wagen");
  Click(PlainPos(2));
  ASSERT_EQ(List->ItemIndex(), 2);
  ASSERT_EQ(Row(2)->SelectionMark, 1);
  // A text its card holds keeps it.
  List->SetSearchText(Row(2)->CarsData()->CarLabel);
  EXPECT_EQ(List->ItemIndex(), 2);
  List->SetSearchText(Hider);
  EXPECT_TRUE(View().isRowHidden(2));
  EXPECT_EQ(List->ItemIndex(), -1);
  EXPECT_EQ(List->SelectedItem(), nullptr);
  EXPECT_EQ(Row(2)->SelectionMark, 0);
  // Asked for while hidden, it is not selected either.
  List->SetItemIndex(2);
  EXPECT_EQ(List->ItemIndex(), -1);
  List->SetSearchText(QString());
  EXPECT_FALSE(View().isRowHidden(2));
  EXPECT_EQ(List->ItemIndex(), -1) << "the selection came back with the row";
  Click(PlainPos(2));
  EXPECT_EQ(List->ItemIndex(), 2) << "the first click after the search deselected";

  // A card whose texts change so that the text no longer holds it.
  List->SetSearchText(Row(2)->CarsData()->CarLabel);
  ASSERT_EQ(List->ItemIndex(), 2);
  Row(2)->CarsData()->CarLabel = QStringLiteral("Umbenannt");
  List->Model().RowValuesChanged(Row(2));
  EXPECT_TRUE(View().isRowHidden(2));
  EXPECT_EQ(List->ItemIndex(), -1);
  List->SetSearchText(QString());

  // The table shows every row: the stored text hides none, and a selection
  // made there goes once the cards, which apply it, come back.
  Click(PlainPos(3));
  ASSERT_EQ(List->ItemIndex(), 3);
  List->SetViewMode(vmKTVTable);
  List->SetSearchText(Hider);
  EXPECT_EQ(List->ItemIndex(), 3);
  List->SetItemIndex(1);
  EXPECT_EQ(List->ItemIndex(), 1);
  List->SetViewMode(vmKTV);
  EXPECT_EQ(List->ItemIndex(), -1);
  EXPECT_EQ(List->SelectedItem(), nullptr);
}

}  // namespace
