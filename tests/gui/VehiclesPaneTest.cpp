// The vehicles pane on the signed-in window: what a row click shows in the
// browser column, the number re-read, the row buttons, the count label, the
// search box, the enabling of the actions, delete all, the shared position
// action and the list area's least width. A real data module on the fake
// online services (re-reads), fake dialogs and clock, and a browser that
// logs what it is asked.

#include "FakeRowServices.h"
#include "PaneBrowser.h"
#include "gui/KTV.App.SheetForms.h"
#include "app/KTV.Browser.History.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"
#include "MainWindowTestSupport.h"
#include "PaneBrowser.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QThreadPool>

namespace {

// The fixed noon that Open sets the clock to. AddAd dates its ads back from it in fractions of a
// day: an age of 86400 seconds gives 2026-03-13 12:00.
const TDateTime Now = EncodeDateTime(2026, 3, 14, 12, 0, 0);

// A place sheet that keeps the place it was given.
QString GPlaceShown;

// A test calls Open first, fills lists with AddAd, fires a row event through Click and calls
// Settle. Only then does it read what came of it: the browser's log, the re-reads noted in
// Services, or GPlaceShown. Before Open there is neither a window nor a Browser.
class VehiclesPane : public TMainWindowTest {
protected:
  // Launcher, fake services and place sheet must be in place before Open makes the window.
  // GPlaceShown is a global and would otherwise carry a city over from the test before.
  void SetUp() override {
    TMainWindowTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);
    ServicesSeam = &Services;
    GPlaceShown.clear();
    TSheetFormClass Place;
    Place.Create = [](QWidget* AParent) { return new QWidget(AParent); };
    // get_if gives null when the sheet data hold something other than a location; GPlaceShown then
    // keeps its value.
    Place.HandOver = [](QWidget*, const TSheetData& AData) {
      if (const auto* L = std::get_if<TLocationEntry>(&AData)) GPlaceShown = L->City;
    };
    TSheetForms::Register(QStringLiteral("TViewLocation"), std::move(Place));
  }
  // Pool tasks and service workers are waited for before the base class tears down, so none of
  // them still runs against objects that are going away. The sheet class is taken out last, since
  // the registration would outlive the test.
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    Services.JoinWorkers();
    TMainWindowTest::TearDown();
    TSheetForms::Unregister(QStringLiteral("TViewLocation"));
  }
  // The window AWidth wide (frame included), the car list current, the
  // browser's log empty. The setting UseCachedBrowserView is on by default.
  TMain& Open(int AWidth = 1300, bool ACachedView = false) {
    // Written before Make, so that the start-up finds the setting. The 0 has to be spelled out
    // because leaving the key away would mean on.
    WriteConfig(ACachedView ? "[view]\nusedcachedbrowserview=1\n" : "[view]\nusedcachedbrowserview=0\n");
    Browser = new TPaneBrowser;
    Make(false, PaneBrowserDeps(Browser));
    ShowSignedIn();
    Clock.Set(Now);
    // resize() counts the width without the frame, so the frame's share is taken off first: with a
    // frame 2 wide in all, 1300 becomes 1298.
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), 760);
    QCoreApplication::processEvents();
    W().CarsOnButtonClick(W().VehicleButton(0));
    // Drops what the start-up and the type button may have asked of the browser, so that a test
    // sees just the calls it causes.
    Browser->Calls.clear();
    return W();
  }
  TVehiclesPane& Pane() { return W().VehiclesPane(); }
  TKTVDataList& Cars() { return *L(lgVehicles, 0); }
  // An ad of AMarketplace, AAgeSeconds old, on top of AList.
  TDataEntry& AddAd(TKTVDataList& AList, int AID, TMarketPlaces AMarketplace, double AAgeSeconds,
                    bool AWithNumber = true) {
    // AMarketplace, the age and AWithNumber are what the tests vary. An ad added with AWithNumber
    // false has an empty Telephone, and a click on it starts the number re-read.
    auto Ad = ListCar(AID, QStringLiteral("Ad %1").arg(AID));
    Ad->Marketplace = AMarketplace;
    Ad->Date = Now - AAgeSeconds / 86400.0;
    Ad->SetURL(QStringLiteral("https://ads.example/%1").arg(AID));
    Ad->Description = QStringLiteral("Gepflegt");
    if (!AWithNumber) Ad->Telephone.clear();
    AList.AddDataEntry(std::move(Ad), dmCars, true);
    // The ad was moved into the list, so it is read back from the top row. Changes through the
    // reference alter the list's own ad; it must not be used once that row is deleted, which is
    // why tests copy the IntID.
    return *AList.Items()[0]->TagObject()->CarsData();
  }
  static int IndexOf(TKTVDataList& AList, const QString& AIntID) { return AList.GetNodeByIntID(AIntID); }
  // Builds the sender a list's events carry. Entry and index are both taken now, so a sender kept
  // while rows come or go would no longer match its row.
  static TRowSender RowSender(TKTVDataList& AList, int AIndex, TRowSenderKind AKind = rskRowModel) {
    return TRowSender{&AList, AList.Items()[AIndex]->TagObject(), AIndex, AKind};
  }
  // Selects the row and then reports the click. The id must be in the list: for an unknown one
  // IndexOf gives -1, which is no valid row.
  void Click(TKTVDataList& AList, const QString& AIntID) {
    const int I = IndexOf(AList, AIntID);
    AList.SetItemIndex(I);
    emit AList.OnClick(RowSender(AList, I));
  }
  // Every task of the pool done and its answer served.
  void Settle() {
    // The order matters: the tasks finish first, then their answers are served on this thread. The
    // condition is never true, so serving goes on for the full 50 ms. A task started by one of
    // those answers is not waited for here.
    QThreadPool::globalInstance()->waitForDone();
    Serve([] { return false; }, 50);
    QCoreApplication::processEvents();
  }
  // A key without a history and one with an empty history both give an empty list.
  QStringList History(TKTVBrowserHistoryType AType, const QString& AKey) {
    QStringList Urls;
    if (const TKTVBrowserHistoryList* L = DM().BrowserHistory()->GetHistoryItems(AType, AKey))
      for (int I = 0; I < L->Count(); ++I) Urls << L->Items(I)->Url;
    return Urls;
  }
  bool Enabled(const char* AName) { return Pane().Action(AName)->isEnabled(); }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TFakeRowServices Services;
  // Set by Open and handed to the window's dependencies; the fixture uses it just to read the log
  // and never deletes it.
  TPaneBrowser* Browser = nullptr;
};

// The two marketplaces take different paths: the mpMobile ad is rendered as HTML from its own
// data, the mpAutoScout24 ad first shows a blank page and then navigates to its address.
TEST_F(VehiclesPane, ClickShowsDetailOrMarketplacePageOncePerPage) {
  Open();
  const QString MobileID = AddAd(Cars(), 1, mpMobile, 86400).IntID;
  const QString As24ID = AddAd(Cars(), 2, mpAutoScout24, 200).IntID;

  Click(Cars(), MobileID);
  Settle();
  EXPECT_EQ(Browser->Loads(), QStringList{QStringLiteral("SetHtml(about:blank)")});
  EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Ad 1"))) << Browser->LastHtml.left(200).toStdString();
  // The list's ad was not touched by the rendering.
  EXPECT_EQ(Cars().Items()[IndexOf(Cars(), MobileID)]->TagObject()->CarsData()->Description, QStringLiteral("Gepflegt"));

  Browser->Calls.clear();
  Click(Cars(), As24ID);
  Settle();
  const QStringList Loads = Browser->Loads();
  ASSERT_EQ(Loads.size(), 2) << Loads.join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(Loads[0], QStringLiteral("ShowAboutBlank(light)"));
  EXPECT_TRUE(Loads[1].startsWith(QStringLiteral("Navigate(")) && Loads[1].contains(QStringLiteral("ads.example/2")))
      << Loads[1].toStdString();
  // One entry now and still one after the repeated click below: a page that is already showing is
  // not put into the history again.
  EXPECT_EQ(History(phtPrevious, QStringLiteral("V:pDataList")).size(), 1);
  EXPECT_EQ(DM().Session().LastCarsUrl(), QStringLiteral("https://ads.example/2"));

  // The same page again: nothing is loaded.
  Browser->Calls.clear();
  Click(Cars(), As24ID);
  Settle();
  EXPECT_TRUE(Browser->Loads().isEmpty()) << Browser->Loads().join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(History(phtPrevious, QStringLiteral("V:pDataList")).size(), 1);
}

TEST_F(VehiclesPane, NarrowWindowLeavesTheBrowserButStartsTheNumberReread) {
  // One below the limit of 1050 checked next, the frame included.
  Open(1049);
  ASSERT_LT(W().WindowWidth(), 1050);
  const QString ID = AddAd(Cars(), 3, mpAutoScout24, 10, false).IntID;
  Browser->Calls.clear();
  Click(Cars(), ID);
  Settle();
  EXPECT_TRUE(Browser->Calls.isEmpty()) << Browser->Calls.join(QStringLiteral(", ")).toStdString();
  // The ad has no number, so the click still asks for it once, and on a thread other than the
  // test's.
  ASSERT_EQ(Services.Reloads.size(), 1);
  EXPECT_EQ(Services.Reloads[0].Kind, QStringLiteral("AutoScout24"));
  EXPECT_NE(Services.Reloads[0].Thread, QThread::currentThread());
}

TEST_F(VehiclesPane, RereadNumberGoesIntoTheRowByListingId) {
  Open(1000);
  Services.ReloadNumbers = {QStringLiteral("0171 1234567")};
  const QString ID = AddAd(Cars(), 4, mpAutoScout24, 500, false).IntID;
  AddAd(Cars(), 5, mpMobile, 500);
  Click(Cars(), ID);
  // A second click while the first re-read runs starts none.
  EXPECT_TRUE(Pane().ClickWork().RefetchRunning(&Cars(), ID));
  // Both checks stand before Settle, which serves the answer and so ends the re-read. A running
  // one is known by its list and listing id.
  EXPECT_FALSE(Pane().ClickWork().StartNumberRefetch(&Cars(), Cars().Items()[IndexOf(Cars(), ID)]->TagObject()));
  Settle();
  TKTVDataEntry* Row = Cars().Items()[IndexOf(Cars(), ID)]->TagObject();
  EXPECT_EQ(Row->CarsData()->Telephone, QStringList{QStringLiteral("0171 1234567")});
  TCardObject* Phone = Row->Card.FindByID(QStringLiteral("PhoneData"));
  ASSERT_NE(Phone, nullptr);
  // The ad keeps the number as it was delivered, while the card shows it in international form:
  // the leading 0 of 0171 gives way to +49.
  EXPECT_EQ(Phone->Text, QStringLiteral("Tel.: +49 171 1234567"));
  EXPECT_TRUE(Phone->Visible);
  EXPECT_EQ(Services.Reloads.size(), 1);

  // A row deleted before the answer: nothing happens to the others.
  const QString Gone = AddAd(Cars(), 6, mpQuoka, 500, false).IntID;
  // The row goes between the click and Settle, so the answer finds no row with its id. The re-read
  // must still be marked as ended, though nothing took its number.
  Click(Cars(), Gone);
  Cars().DoDeleteRow(IndexOf(Cars(), Gone));
  const int Rows = Cars().RowCount();
  Settle();
  EXPECT_EQ(Cars().RowCount(), Rows);
  EXPECT_EQ(IndexOf(Cars(), Gone), -1);
  EXPECT_FALSE(Pane().ClickWork().RefetchRunning(&Cars(), Gone));
}

TEST_F(VehiclesPane, TwoQuickClicksShowTheSecondAd) {
  Open();
  // The first page waits for its slow re-read (no description), the second
  // renders at once: the first arrives last and is dropped.
  Services.ReloadSleepMs = 300;
  TDataEntry& Slow = AddAd(Cars(), 7, mpAutoScout24, 10);
  // The reference reaches the ad inside the list, so the click finds it without a description and
  // must wait 300 ms for the re-read.
  Slow.Description.clear();
  const QString SlowID = Slow.IntID;
  const QString FastID = AddAd(Cars(), 8, mpMobile, 10).IntID;
  Click(Cars(), SlowID);
  Click(Cars(), FastID);
  Settle();
  EXPECT_EQ(Browser->Loads(), QStringList{QStringLiteral("SetHtml(about:blank)")});
  EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Ad 8")));
  EXPECT_FALSE(Browser->LastHtml.contains(QStringLiteral("Ad 7")));
  // Shows that the late page did arrive and was turned away; the single load above would also hold
  // if it had never come.
  EXPECT_EQ(Pane().ClickWork().PagesDropped(), 1);
}

TEST_F(VehiclesPane, RowButtonsActOnThePressedRow) {
  Open();
  // Each ad goes on top, so the rows read 13, 12, 11, 10 and the third is ad 11. Once ad 20 is on
  // top, ad 12 is third: a delete that went by row number would hit the wrong ad.
  for (int I = 10; I < 14; ++I) AddAd(Cars(), I, mpMobile, 100);
  // The delete button of the third row, then a new ad on top.
  const QString Pressed = Cars().Items()[2]->TagObject()->CarsData()->IntID;
  emit Cars().OnRemoveClick(RowSender(Cars(), 2, rskCard));
  const QString Newcomer = AddAd(Cars(), 20, mpMobile, 1).IntID;
  const QString NowThird = Cars().Items()[2]->TagObject()->CarsData()->IntID;
  ASSERT_NE(NowThird, Pressed);
  EXPECT_NE(IndexOf(Cars(), Pressed), -1);  // not before the delay
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf(Cars(), Pressed) == -1; }, 20000));
  EXPECT_NE(IndexOf(Cars(), Newcomer), -1);
  EXPECT_NE(IndexOf(Cars(), NowThird), -1);

  // The park button of a row, then the selection moves elsewhere.
  const QString ToPark = Cars().Items()[1]->TagObject()->CarsData()->IntID;
  // The rows are now 20, 13, 12, 10: ad 13 is to be parked while the selection moves to ad 10 in
  // the fourth row. Parking shifts ad 10 to the third row, so the selection is compared by listing
  // id, not by index.
  emit Cars().OnParkClick(RowSender(Cars(), 1));
  Cars().SetItemIndex(3);
  const QString Selected = Cars().SelectedItem()->CarsData()->IntID;
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf(Cars(), ToPark) == -1; }, 20000));
  EXPECT_NE(L(lgParking, 0)->GetNodeByIntID(ToPark), -1);
  EXPECT_NE(IndexOf(Cars(), Selected), -1);
  EXPECT_EQ(L(lgParking, 0)->GetNodeByIntID(Selected), -1);
  ASSERT_NE(Cars().SelectedItem(), nullptr);
  EXPECT_EQ(Cars().SelectedItem()->CarsData()->IntID, Selected);
}

TEST_F(VehiclesPane, CountLabelFollowsTheCurrentListOnly) {
  Open();
  auto* Label = W().findChild<QLabel*>(QStringLiteral("lblCarsCount"));
  ASSERT_NE(Label, nullptr);
  for (int I = 30; I < 33; ++I) AddAd(Cars(), I, mpMobile, 100);
  EXPECT_EQ(Label->text(), CountText(3));
  AddAd(*L(lgVehicles, 1), 40, mpMobile, 100);
  // A row added and a row removed in a list that is not current: neither may reach the label,
  // which stays at three.
  L(lgVehicles, 1)->DoDeleteRow(0);
  EXPECT_EQ(Label->text(), CountText(3));
  // The row actions' hook reaches the same handler.
  Cars().DoDeleteRow(0);
  W().CarsListChange(&Cars());
  EXPECT_EQ(Label->text(), CountText(2));
}

TEST_F(VehiclesPane, SearchFiltersTheCurrentListOnly) {
  Open();
  auto* Search = W().findChild<QLineEdit*>(QStringLiteral("seVehiclesSearch"));
  ASSERT_NE(Search, nullptr);
  EXPECT_EQ(Search->placeholderText(), QStringLiteral("Marke, Model etc."));
  EXPECT_FALSE(Search->focusPolicy() & Qt::TabFocus);
  Search->setText(QStringLiteral("Golf"));
  EXPECT_EQ(Cars().SearchText(), QStringLiteral("Golf"));
  EXPECT_EQ(L(lgVehicles, 1)->SearchText(), QString());
  W().CarsOnButtonClick(W().VehicleButton(1));
  EXPECT_EQ(Pane().CurrentList(), L(lgVehicles, 1));
  Search->setText(QStringLiteral("Anhänger"));
  EXPECT_EQ(L(lgVehicles, 1)->SearchText(), QStringLiteral("Anhänger"));
  // Type 0 and type 1 were each current when text was entered. The others never were and must have
  // no filter.
  for (int T = 2; T < 8; ++T) EXPECT_EQ(L(lgVehicles, T)->SearchText(), QString()) << T;
}

TEST_F(VehiclesPane, EnablingFollowsSelectionRowsAndBrowserHistory) {
  Open();
  // These need a selected row, whereas park all and delete all need only a row in the list. The
  // single ad below is therefore added first and selected afterwards.
  const char* SingleRow[] = {"acVehiclesOpenHP", "acVehiclesMakeCall", "acVehiclesPark", "acVehiclesDelete",
                             "acVehiclesExtras"};
  for (const char* A : SingleRow) EXPECT_FALSE(Enabled(A)) << A;
  EXPECT_FALSE(Enabled("acVehiclesParkAll"));
  EXPECT_FALSE(Enabled("acVehiclesDeleteAll"));
  AddAd(Cars(), 50, mpMobile, 100);
  EXPECT_TRUE(Enabled("acVehiclesParkAll"));
  EXPECT_TRUE(Enabled("acVehiclesDeleteAll"));
  for (const char* A : SingleRow) EXPECT_FALSE(Enabled(A)) << A;
  Cars().SetItemIndex(0);
  for (const char* A : SingleRow) EXPECT_TRUE(Enabled(A)) << A;
  // Another type's empty list becomes current.
  W().CarsOnButtonClick(W().VehicleButton(2));
  for (const char* A : SingleRow) EXPECT_FALSE(Enabled(A)) << A;
  EXPECT_FALSE(Enabled("acVehiclesDeleteAll"));

  EXPECT_FALSE(Enabled("acCarsBrowserBack"));
  // The first argument stands for back, the second for forward.
  Browser->SetCanGo(true, false);
  EXPECT_TRUE(Enabled("acCarsBrowserBack"));
  EXPECT_FALSE(Enabled("acCarsBrowserForward"));
  Pane().Action("acCarsBrowserBack")->trigger();
  EXPECT_TRUE(Browser->Calls.contains(QStringLiteral("GoBack()")));
  Browser->SetCanGo(false, true);
  EXPECT_FALSE(Enabled("acCarsBrowserBack"));
  EXPECT_TRUE(Enabled("acCarsBrowserForward"));
}

TEST_F(VehiclesPane, DeleteAllClearsTheListsBrowserHistory) {
  Open();
  AddAd(Cars(), 60, mpMobile, 100);
  // The same key that a click on the first type's list files its pages under. Both directions get
  // an entry, so clearing just one of them would show.
  DM().BrowserHistory()->AddHistoryItem(phtPrevious, QStringLiteral("V:pDataList"), QStringLiteral("https://a"));
  DM().BrowserHistory()->AddHistoryItem(phtNext, QStringLiteral("V:pDataList"), QStringLiteral("https://b"));
  // Queued before the trigger, because the question is asked while the action runs.
  Dialogs.QueueAnswer(TDialogButton::Yes);
  Pane().Action("acVehiclesDeleteAll")->trigger();
  // The result is dropped on purpose: if the wait runs out, the next line fails and reports the
  // row count.
  static_cast<void>(QTest::qWaitFor([this] { return Cars().RowCount() == 0; }, 20000));
  EXPECT_EQ(Cars().RowCount(), 0);
  EXPECT_TRUE(History(phtPrevious, QStringLiteral("V:pDataList")).isEmpty());
  EXPECT_TRUE(History(phtNext, QStringLiteral("V:pDataList")).isEmpty());
}

TEST_F(VehiclesPane, SharedPositionActionUsesThisPanesSelection) {
  Open();
  TDataEntry& Ad = AddAd(Cars(), 70, mpMobile, 100);
  Ad.City = QStringLiteral("Augsburg");
  Cars().SetItemIndex(0);
  // Another tab is current when the action runs, so the city can only come from this pane's own
  // selection.
  W().SetCurrentTab(tPriceRanking);
  // As the price-ranking pane calls it.
  Pane().acVehiclesShowPositionExecute();
  EXPECT_EQ(GPlaceShown, QStringLiteral("Augsburg"));
}

TEST_F(VehiclesPane, TableSortShowsAndActsOnTheAdAtTheSelectedRow) {
  Open();
  Cars().SetViewMode(vmKTVTable);
  // Newest first by date: 10, 11, 12, 13; by price (descending): 13 … 10.
  for (int I = 10; I < 14; ++I) AddAd(Cars(), I, mpMobile, 100 * (I - 9));
  for (int I = 0; I < Cars().Items().Count(); ++I) {
    TDataEntry* Ad = Cars().Items()[I]->TagObject()->CarsData();
    // Named after the ad's ID rather than its row, so the city tells which ad was used however the
    // table is sorted.
    Ad->City = QStringLiteral("Ort %1").arg(Ad->ID);
  }
  ASSERT_NE(Cars().TableView(), nullptr);
  struct TStep {
    const char* Name;
    int SortColumn;  // -1: none, the row is selected
    int Shown;
  };
  // Only the first step selects; the sorts leave row 1 selected while another ad moves into it.
  // The expected ad changes at each step (11, 12, 11), so a page or city left over from the step
  // before fails the check.
  const TStep Steps[] = {{"selected", -1, 11}, {"by price", 3, 12}, {"by date", 1, 11}};
  for (const TStep& Step : Steps) {
    Browser->Calls.clear();
    if (Step.SortColumn < 0) Cars().TableView()->SelectRow(1);
    else Cars().Model().DoColumnClick(Step.SortColumn);
    Settle();
    const QString Label = QStringLiteral("Ad %1").arg(Step.Shown);
    ASSERT_EQ(Cars().TableView()->SelectedRow(), 1) << Step.Name;
    ASSERT_NE(Cars().SelectedItem(), nullptr) << Step.Name;
    EXPECT_EQ(Cars().SelectedItem()->CarsData()->CarLabel, Label) << Step.Name;
    ASSERT_NE(Cars().Model().DetailEntry(), nullptr) << Step.Name;
    EXPECT_EQ(Cars().Model().DetailEntry()->CarsData()->CarLabel, Label) << Step.Name;
    EXPECT_TRUE(Browser->LastHtml.contains(Label)) << Step.Name << ": " << Browser->LastHtml.left(200).toStdString();
    Pane().acVehiclesShowPositionExecute();
    EXPECT_EQ(GPlaceShown, QStringLiteral("Ort %1").arg(Step.Shown)) << Step.Name;
  }
}

TEST_F(VehiclesPane, ListAreaKeepsItsLeastWidth) {
  Open();
  auto* Area = W().findChild<QWidget*>(QStringLiteral("pgrpCars"));
  ASSERT_NE(Area, nullptr);
  // Asks for 700 and must get 800, the least width.
  Area->resize(700, Area->height());
  EXPECT_EQ(Area->width(), 800);
}

TEST_F(VehiclesPane, Screenshot) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark);
    Browser = new TPaneBrowser;
    // The first round has no window yet and makes one; the second replaces it with a dark one.
    // Each window gets a new browser.
    if (FWindow) Remake(Dark, PaneBrowserDeps(Browser));
    else Make(Dark, PaneBrowserDeps(Browser));
    ShowSignedIn();
    Clock.Set(Now);
    W().resize(1300, 760);
    W().CarsOnButtonClick(W().VehicleButton(0));
    AddAd(Cars(), 81, mpMobile, 100);
    AddAd(Cars(), 82, mpAutoScout24, 300);
    AddAd(Cars(), 83, mpQuoka, 900);
    // Ad 82 is the middle one of three by age as well as by insertion, so row 1 is the
    // mpAutoScout24 ad either way.
    Click(Cars(), Cars().Items()[1]->TagObject()->CarsData()->IntID);
    Settle();
    // A picture taken earlier could catch the window halfway through a change; the same wait
    // follows the switch to the table.
    ASSERT_TRUE(WaitForSettledWindow()) << "the cards did not settle";
    const QString Suffix = Dark ? QStringLiteral("-dark") : QString();
    TScreenshot::Save(W(), QStringLiteral("vehicles-cards") + Suffix);
    W().acVehiclesListTypeTableExecute();
    ASSERT_TRUE(WaitForSettledWindow()) << "the table did not settle";
    TScreenshot::Save(W(), QStringLiteral("vehicles-table") + Suffix);
  }
}

}  // namespace
