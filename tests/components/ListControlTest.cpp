// The list control: construction, view switching, theme, the operations
// that forward to the views, and pictures of a car list and a search list.

#include "CardListTestSupport.h"
#include "Screenshot.h"

#include <QPainter>
#include <QPointer>

namespace {

class ListControl : public TCardListTest {};

TEST_F(ListControl, StartsWithoutAViewInTheLightTheme) {
  // A list of its own rather than the fixture's, so that these are the values the constructor
  // leaves.
  TKTVDataList Fresh;
  EXPECT_EQ(Fresh.CardView(), nullptr);
  EXPECT_EQ(Fresh.DetailCard(), nullptr);
  EXPECT_FALSE(Fresh.HasViewMode());
  EXPECT_EQ(Fresh.FillColor(), 0xFFFFFFFFu);
  EXPECT_EQ(Fresh.StrokeColor(), 0xFF808080u);
  EXPECT_EQ(Fresh.DataType(), sePKW);
  EXPECT_EQ(Fresh.focusPolicy(), Qt::StrongFocus);
  EXPECT_FALSE(Fresh.MasksFilterActive());
  EXPECT_FALSE(Fresh.ScrollFixed());
  EXPECT_FALSE(Fresh.Model().EnableHotKeys);
  EXPECT_EQ(Fresh.Model().FLastIndex, -1);
  EXPECT_EQ(Fresh.Theme(), pdtLight);
  EXPECT_EQ(Fresh.ItemIndex(), -1);
  EXPECT_EQ(Fresh.CacheSize(), 0);
  EXPECT_FALSE(Fresh.UseScrollBar());
  // With no view built yet, the questions about positions, pictures and the selection must still
  // answer: -1, a null image and nullptr.
  EXPECT_EQ(Fresh.GetItemFromPos(10, 10), -1);
  EXPECT_TRUE(Fresh.CaptureBitmap().isNull());
  EXPECT_EQ(Fresh.SelectedItem(), nullptr);
}

TEST_F(ListControl, BuildingTheCardViewSetsItsOptions) {
  MakeCarList(3);
  TKTVDataListView& V = View();
  EXPECT_EQ(V.TextSize, 13);
  EXPECT_EQ(V.DetailTextColor, 0xFF1E90FFu);
  EXPECT_EQ(V.IndicatorWidth, 5);
  EXPECT_TRUE(List->UseScrollBar());  // vmKTV turns it on
  EXPECT_FALSE(V.uniformItemSizes());
  EXPECT_EQ(V.RowRect(0).height(), 100);
  EXPECT_EQ(List->CacheSize(), 30);
  List->SetViewMode(vmKTVSearches);
  EXPECT_FALSE(List->UseScrollBar());
}

TEST_F(ListControl, ViewModeSetToItsValueRebuildsAndKeepsTheSelectedRow) {
  MakeCarList(5);
  List->SetItemIndex(3);
  // A guarded pointer: the new view may take the freed old one's address.
  const QPointer<TKTVDataListView> Before = List->CardView();
  ASSERT_FALSE(Before.isNull());
  const quint64 Generation = Row(3)->Generation();
  int Changed = 0;
  // Connected after the list is filled, so the count covers the rebuild alone: replacing the view
  // must report exactly once, and for the whole list rather than for a row.
  QObject::connect(List.get(), &TKTVDataList::OnListChanged, &Receiver, [&](TRowSender S) {
    ++Changed;
    EXPECT_EQ(S.List, List.get());
    EXPECT_EQ(S.Kind, rskList);
  });
  List->SetViewMode(vmKTV);
  EXPECT_NE(List->CardView(), nullptr);
  // Passes whether the old view is already destroyed, which nulls the guarded pointer, or still
  // waits for its deletion beside the new one.
  EXPECT_TRUE(Before.isNull() || Before.data() != List->CardView());  // a new view
  EXPECT_GT(Row(3)->Generation(), Generation);  // the cards were built anew
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(List->ItemIndex(), 3);
  // The index kept by the list is not enough: a new view comes with a new selection model, in
  // which the row has to be selected again.
  EXPECT_TRUE(List->CardView()->selectionModel()->isRowSelected(3, QModelIndex()));
  // Through the table page and back.
  List->SetViewMode(vmKTVTable);
  EXPECT_EQ(List->CardView(), nullptr);
  EXPECT_NE(List->DetailCard(), nullptr);
  EXPECT_EQ(List->ItemIndex(), 3);
  List->SetViewMode(vmKTV);
  EXPECT_EQ(List->ItemIndex(), 3);
}

TEST_F(ListControl, FollowsAViewModeSetOnItsModel) {
  MakeCarList(3);
  List->SetItemIndex(2);
  // Set on the model, past the list's own SetViewMode: the list has to notice the change and swap
  // its view by itself.
  List->Model().SetViewMode(vmKTVTable);
  EXPECT_EQ(List->CardView(), nullptr);
  EXPECT_NE(List->DetailCard(), nullptr);
  ASSERT_NE(List->TableView(), nullptr);
  EXPECT_EQ(List->TableView()->model()->rowCount(), 3);
  EXPECT_EQ(List->ItemIndex(), 2);
  // Rows added now show in the table.
  List->AddDataEntry(ListCar(4), dmCars, true);
  EXPECT_EQ(List->TableView()->model()->rowCount(), 4);
  EXPECT_GT(List->TableView()->rowHeight(0), 0);
  List->Model().SetViewMode(vmKTV);
  EXPECT_EQ(List->TableView(), nullptr);
  ASSERT_NE(List->CardView(), nullptr);
  // Includes the card of the ad that was added while the table was showing and no card view
  // existed.
  for (int I = 0; I < 4; ++I) EXPECT_EQ(List->CardView()->RowRect(I).height(), 100) << I;

  // A list without a view yet builds its first one from the model's mode.
  TKTVDataList Fresh;
  Fresh.Model().SetViewMode(vmKTVTable);
  EXPECT_NE(Fresh.TableView(), nullptr);
  EXPECT_EQ(Fresh.CardView(), nullptr);
}

TEST_F(ListControl, RebuildKeepsTheGreyLookOfADeletedAd) {
  List->SetViewMode(vmKTV);
  auto Ad = ListCar(1);
  Ad->IsDeleted = true;
  List->AddDataEntry(std::move(Ad), dmCars, false);
  List->AddDataEntry(ListCar(2), dmCars, false);
  // Looks the row and its header up anew on each call, because a rebuild makes the cards again and
  // a kept pointer to the header might no longer be valid.
  auto HeaderOf = [&](int AIndex) { return Row(AIndex)->Card.FindByID(QStringLiteral("BaseHeader"))->FillColor; };
  // Found by its ID, so the test does not depend on which of the two rows the ad is sorted to.
  const int Deleted = List->GetNodeByIntID(QStringLiteral("500001"));
  ASSERT_EQ(HeaderOf(Deleted), 0xFF8A8A8Au);
  List->SetViewMode(vmKTVTable);
  List->SetViewMode(vmKTV);
  const int After = List->GetNodeByIntID(QStringLiteral("500001"));
  EXPECT_EQ(HeaderOf(After), 0xFF8A8A8Au);
  EXPECT_EQ(Row(After)->Card.TextColor, 0xFF808080u);
  // With two rows, 1 - After is the other one: 0 gives 1 and 1 gives 0. It must keep the normal
  // header colour.
  EXPECT_EQ(HeaderOf(1 - After), SkinLight.FBaseHeaderColor);
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint) ++Paints;
    // Returning false lets the event go on to the widget, so counting does not suppress the
    // painting.
    return false;
  }
};

TEST_F(ListControl, ThemeSetToItsValueTriggersNoRepaint) {
  MakeCarList(3);
  TPaintCounter Counter;
  // A scroll area draws its content on the viewport, so the paint events have to be counted there
  // and not on the list.
  Viewport()->installEventFilter(&Counter);
  QApplication::processEvents();
  // Paints still pending from building and showing the list were handled just above; zeroing here
  // leaves only those the theme causes.
  Counter.Paints = 0;
  // The cache is one shared instance that other tests fill too, so only the difference in its
  // count means anything.
  const quint64 Inserts = TRowPixmapCache::Instance().InsertCount();
  List->SetTheme(pdtLight);
  QApplication::processEvents();
  EXPECT_EQ(Counter.Paints, 0);
  EXPECT_EQ(TRowPixmapCache::Instance().InsertCount(), Inserts);

  List->SetTheme(pdtDark);
  QApplication::processEvents();
  EXPECT_GT(Counter.Paints, 0);
  EXPECT_EQ(List->FillColor(), 0xFF000000u);
  EXPECT_EQ(List->StrokeColor(), 0xFF000000u);
  EXPECT_EQ(View().SelectionColor(), 0xFF3D3A05u);
}

TEST_F(ListControl, SelectionColourBeforeAndAfterATheme) {
  // The model is declared before the view, so the view, which refers to it, is destroyed first.
  TKTVDataListModel Model;
  Model.SetViewMode(vmKTV);
  TKTVDataListView V(&Model);
  // The colour before a theme is set is not that of the light theme, so a view without SetTheme
  // looks different from one set to pdtLight.
  EXPECT_EQ(V.SelectionColor(), 0xFFECF9D6u);
  V.SetTheme(pdtLight);
  EXPECT_EQ(V.SelectionColor(), 0xFFFAFAB4u);
  EXPECT_EQ(V.AlternateColor(), 0u);
  V.SetViewMode(vmKTVSearches);
  V.SetTheme(pdtDark);
  EXPECT_EQ(V.AlternateColor(), 0xFF292929u);
  EXPECT_EQ(V.BackgroundColor(), 0xFF1D1D1Du);
}

TEST_F(ListControl, IgnoreClickInASearchListChangesNothing) {
  MakeSearchList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  // What IgnoreClick does depends on the mode: a search list takes no note of it, while the card
  // view skips its next click.
  List->IgnoreClick();
  EXPECT_FALSE(View().IgnoringNextClick());
  List->SetViewMode(vmKTV);
  List->IgnoreClick();
  EXPECT_TRUE(List->CardView()->IgnoringNextClick());
}

TEST_F(ListControl, EmptyListHasNoSelectedItem) {
  List->SetViewMode(vmKTV);
  EXPECT_EQ(List->SelectedItem(), nullptr);
  // Selecting row 0 of an empty list must not lead to a read past its end; there is still no
  // selected item.
  List->SetItemIndex(0);
  EXPECT_EQ(List->SelectedItem(), nullptr);
  List->AddDataEntry(ListCar(1), dmCars, false);
  List->SetItemIndex(0);
  EXPECT_EQ(List->SelectedItem(), Row(0));
  List->ClearAll();
  EXPECT_EQ(List->SelectedItem(), nullptr);
}

TEST_F(ListControl, ClearItemsHidesTheCardsUntilTheNextRebuild) {
  MakeCarList(3);
  List->ClearItems();
  // The entries stay in the list and only their rows are hidden, so the count is still 3.
  EXPECT_EQ(List->Items().Count(), 3);
  for (int I = 0; I < 3; ++I) EXPECT_TRUE(View().isRowHidden(I));
  List->AddDataEntry(ListCar(9), dmCars, true);
  // Only row 0 is checked after the insert; that all four rows show again is checked after the
  // rebuild below.
  EXPECT_FALSE(View().isRowHidden(0));
  List->SetViewMode(vmKTV);
  for (int I = 0; I < 4; ++I) EXPECT_FALSE(List->CardView()->isRowHidden(I));
}

TEST_F(ListControl, GetItemFromPosAnswersTheRowUnderThePoint) {
  MakeCarList(3);
  // RowRect counts from the viewport, GetItemFromPos from the list, so the point has to be mapped
  // first.
  const QPoint InList = Viewport()->mapTo(List.get(), View().RowRect(1).center());
  EXPECT_EQ(List->GetItemFromPos(InList.x(), InList.y()), 1);
  // Three cards of 100 pixels end at 300, so this point near the lower edge lies below them as
  // long as the list is clearly taller than that.
  EXPECT_EQ(List->GetItemFromPos(10, List->height() - 3), -1);
}

TEST_F(ListControl, DetailCardShowsTheAdWithoutOwningIt) {
  List->SetViewMode(vmKTVTable);
  List->AddDataEntry(ListCar(1), dmCars, false);
  TKTVDataListView* Detail = List->DetailCard();
  ASSERT_NE(Detail, nullptr);
  List->Model().SetDetailIndex(0);
  ASSERT_EQ(Detail->ListModel().rowCount(), 1);
  TKTVDataEntry* Shown = Detail->ListModel().Items()[0]->TagObject();
  // Both entries point at the same ad, and only the list's row may free it; if the detail card's
  // entry owned it as well, it would be deleted twice.
  EXPECT_EQ(Shown->CarsData(), Row(0)->CarsData());
  EXPECT_FALSE(Shown->OwnsCarsData());
  EXPECT_TRUE(Detail->ShowDate);
  EXPECT_FALSE(Detail->ListModel().ShowDelete || Detail->ListModel().ShowParking ||
               Detail->ListModel().ShowTelephone);
  EXPECT_FALSE(Detail->EventBound);
  List->DoDeleteRow(0);  // the row goes: the detail card empties first
  EXPECT_EQ(Detail->ListModel().rowCount(), 0);
}

// --- Sorting the table keeps the selected row; everything follows its ad

// Ad I of a table whose columns each order the ads differently.
std::unique_ptr<TDataEntry> SortCar(int AID) {
  // 7 is prime, so for the IDs 1 to 6 each step used here gives six different remainders: step 4
  // gives 4, 1, 5, 2, 6, 3. No two of these ads tie in a column's value, and the order changes
  // with the step.
  const auto Pick = [AID](int AStep) { return (AID * AStep) % 7; };
  auto Ad = ListCar(AID, QStringLiteral("Marke %1").arg(QChar(u'A' + Pick(3))));
  auto* Car = static_cast<TKFZDataEntry*>(Ad.get());
  Car->Date = EncodeDateTime(2024, 2, 1 + Pick(5), 13, 45, 0);
  // For the ads 1 to 6 this makes 10000, 9250, 10250, 9500, 10500 and 9750.
  Car->Costs = 9000 + Pick(4) * 250;
  Car->Postalcode = QStringLiteral("%1").arg(10000 + Pick(2) * 1111);
  Car->Kilometer = QStringLiteral("%1.000").arg(10 + Pick(6) * 20);
  Car->Build = QStringLiteral("Aufbau %1").arg(Pick(3));
  Car->Gear = QStringLiteral("Getriebe %1").arg(Pick(2));
  Car->Fuel = QStringLiteral("Kraftstoff %1").arg(Pick(4));
  Car->Color = QStringLiteral("Farbe %1").arg(Pick(5));
  Car->Distance = 10 + Pick(6);
  return Ad;
}

class SortKeepsTheAd : public TCardListTest {
protected:
  void SetUp() override {
    TCardListTest::SetUp();
    List->SetDataMode(dmCars);
    List->SetViewMode(vmKTVTable);
    for (int I = 1; I <= 6; ++I) List->AddDataEntry(SortCar(I), dmCars, false);
    Show();
    // Recording starts after the rows are in, so ClickedAd() sees no events from the filling.
    Record({QStringLiteral("Click")});
  }
  // The ad the detail card below the table shows.
  const TDataEntry* CardAd() const {
    const TKTVDataListModel& Card = List->DetailCard()->ListModel();
    // The detail card holds one row or none; nullptr for none makes the comparison with the
    // selected ad fail instead of reading a missing row.
    return Card.rowCount() == 1 ? Card.Items()[0]->TagObject()->CarsData() : nullptr;
  }
  // The ad of the last click the window heard of (it opens its page).
  const TDataEntry* ClickedAd() const {
    return Events.empty() || Events.back().Sender.Row == nullptr ? nullptr : Events.back().Sender.Row->CarsData();
  }
  // The card, the clicked ad and the ad the actions take are the ad at the
  // selected row; returns it.
  const TDataEntry* ExpectOneAd(const std::string& AStep) const {
    const int Selected = List->TableView()->SelectedRow();
    EXPECT_GE(Selected, 0) << AStep;
    // An EXPECT does not stop the function, so this return keeps Row() from being called with -1.
    if (Selected < 0) return nullptr;
    // Ads are compared by address, so two ads with equal fields would still count as different.
    const TDataEntry* AtRow = Row(Selected)->CarsData();
    EXPECT_EQ(List->Model().ItemIndex(), Selected) << AStep;
    EXPECT_TRUE(List->SelectedItem() != nullptr && List->SelectedItem()->CarsData() == AtRow) << AStep;
    EXPECT_EQ(CardAd(), AtRow) << AStep;
    EXPECT_EQ(ClickedAd(), AtRow) << AStep;
    return AtRow;
  }
};

TEST_F(SortKeepsTheAd, EverySortShowsAndActsOnTheAdAtTheSelectedRow) {
  List->TableView()->SelectRow(2);
  QApplication::processEvents();
  const TDataEntry* Shown = ExpectOneAd("selected");
  int AdChanges = 0;
  for (int C = 0; C < List->Model().columnCount(); ++C) {
    for (const char* Direction : {"first", "second"}) {
      List->Model().DoColumnClick(C);
      QApplication::processEvents();
      const std::string Step = "column " + std::to_string(C) + ", " + Direction + " click";
      // The row number stays and the ad under it changes: by price, row 2 holds 9750 (ad 6)
      // ascending and 10000 (ad 1) descending. The detail card, the last click and the selected
      // item must all move on to the new ad.
      EXPECT_EQ(List->TableView()->SelectedRow(), 2) << Step;
      const TDataEntry* Now = ExpectOneAd(Step);
      if (Now != Shown) ++AdChanges;
      Shown = Now;
    }
  }
  // Without this the test would also pass if sorting did nothing at all.
  EXPECT_GT(AdChanges, 0);  // the sorts did bring other ads to the row
}

TEST_F(SortKeepsTheAd, RowsInsertedAfterASortKeepTheAd) {
  List->TableView()->SelectRow(2);
  QApplication::processEvents();
  ExpectOneAd("selected");
  List->Model().DoColumnClick(3);  // by price, descending (the date's direction)
  QApplication::processEvents();
  const TDataEntry* Selected = ExpectOneAd("sorted by price");
  struct TCase {
    int ID;
    double Costs;
    bool Above;
  };
  // Sorted descending, the selected row 2 is the ad at 10000. 99000 goes in above it and moves it
  // to 3, 1000 goes below and leaves it at 3, and 98000 goes above again and moves it to 4.
  const TCase Cases[] = {{20, 99000, true}, {21, 1000, false}, {22, 98000, true}};
  int Expected = 2;
  for (const TCase& C : Cases) {
    auto Ad = SortCar(C.ID);
    // The price is set before the ad is added, because the sorted list picks its row when it is
    // inserted.
    static_cast<TKFZDataEntry*>(Ad.get())->Costs = C.Costs;
    List->AddDataEntry(std::move(Ad), dmCars, false);
    QApplication::processEvents();
    if (C.Above) ++Expected;
    const std::string Step = "ad " + std::to_string(C.ID);
    EXPECT_EQ(List->TableView()->SelectedRow(), Expected) << Step;
    // Here the selection follows the ad and not the row number, the reverse of what a click on a
    // column does.
    EXPECT_EQ(ExpectOneAd(Step), Selected) << Step;
  }
}

// --- Pictures to look at

void AddShotCars(TKTVDataList& AList) {
  const char* Labels[] = {"Volkswagen Golf VII 1.4 TSI Highline BlueMotion Technology", "BMW 320d Touring",
                          "Opel Astra Sports Tourer Kombi", "Audi A4 Avant 2.0 TDI quattro", "Skoda Fabia"};
  for (int I = 0; I < 5; ++I) {
    auto Ad = ListCar(I + 1, QLatin1String(Labels[I]));
    if (I == 1) Ad->HasChanged = true;
    // The picture test reads this stripe at a fixed height, so the third ad added has to end up on
    // row 2.
    if (I == 2) {
      Ad->HighlightVehicle = true;
      Ad->HighlightColor = 0xFFE8590C;
    }
    AList.AddDataEntry(std::move(Ad), dmCars, false);
  }
}

TEST_F(ListControl, CarListWithFiveCardsInBothThemes) {
  for (const TKTVDataListTheme Theme : {pdtLight, pdtDark}) {
    // A new list for each theme, so nothing drawn or cached in the light one's view is left when
    // the dark one is checked.
    List = std::make_unique<TKTVDataList>();
    List->resize(900, 540);
    List->SetBitmapContainer(&Icons);
    List->SetShowDate(true);
    List->Model().ShowDelete = true;
    List->Model().ShowParking = true;
    List->Model().ShowTelephone = true;
    List->SetViewMode(vmKTV);
    List->SetTheme(Theme);
    AddShotCars(*List);
    Show();
    List->SetItemIndex(1);
    QApplication::processEvents();
    const QImage Shot = List->grab().toImage();
    TScreenshot::Save(*List, Theme == pdtDark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The selected card in the theme's selection colour, the others in the
    // background; the header band of every card in the skin's colour.
    const QPoint Off = Viewport()->mapTo(List.get(), QPoint(0, 0));
    const TKTVListSkin& Skin = Theme == pdtDark ? SkinDark : SkinLight;
    // Cards are 100 pixels high, so 100 + 96 is near the lower edge of row 1, where the card's
    // ground is expected to show. Setting the alpha bits makes the pixel comparable with the
    // opaque colour constants.
    EXPECT_EQ(Shot.pixel(Off + QPoint(250, 100 + 96)) | 0xFF000000, View().SelectionColor());
    EXPECT_EQ(Shot.pixel(Off + QPoint(250, 200 + 96)) | 0xFF000000, View().BackgroundColor());
    EXPECT_EQ(Shot.pixel(Off + QPoint(400, 300 + 10)) | 0xFF000000, Skin.FBaseHeaderColor);
    // The stripe of the highlighted card, 5 pixels wide.
    EXPECT_EQ(Shot.pixel(Off + QPoint(2, 200 + 50)) | 0xFF000000, 0xFFE8590Cu);
    // The stripe covers x 0 to 4: 2 lies inside it and 7 beyond it, so a stripe drawn too wide
    // fails here.
    EXPECT_NE(Shot.pixel(Off + QPoint(7, 200 + 50)) | 0xFF000000, 0xFFE8590Cu);
  }
}

TEST_F(ListControl, SearchListWithThreeSearches) {
  List->resize(900, 200);
  List->SetTheme(pdtLight);
  MakeSearchList({QStringLiteral("BMW 3er bis 20.000 €"), QStringLiteral("<b>Audi</b> A4 Avant"),
                  QStringLiteral("Kombi unter 100.000 km")});
  Row(1)->SearchesData()->DoEmailNotify = true;
  List->SetItemIndex(0);
  QApplication::processEvents();
  TScreenshot::Save(*List);
  const QImage Shot = List->grab().toImage();
  const QPoint Off = Viewport()->mapTo(List.get(), QPoint(0, 0));
  // The switches' green for an active search at the right edge of each card.
  const QPoint Switch = ObjectPos(0, QStringLiteral("SearchEnable"));
  EXPECT_EQ(Shot.pixel(Off + Switch + QPoint(-12, 0)) | 0xFF000000, 0xFF34A853u);
  EXPECT_EQ(View().RowRect(2).height(), 40);
}

}  // namespace
