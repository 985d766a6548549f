// The list model: adding ads and searches at the top or the end, finding
// rows by listing id, deleting and clearing with their events, the ranked
// vehicle map, the rebuild order, the selection, the process-wide cache size
// and the detail card's borrowed ad. Every model runs under
// QAbstractItemModelTester.

#include "DataListTestSupport.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <sys/resource.h>

namespace {

// How often this thread has given the processor away by itself (a sleep, a
// wait); -1 where the system does not tell.
long VoluntarySwitches() {
#ifdef RUSAGE_THREAD
  // RUSAGE_THREAD limits the numbers to the calling thread, so other threads of the process do not
  // disturb the count. If the call fails, control falls through to the -1 below.
  rusage Usage{};
  if (getrusage(RUSAGE_THREAD, &Usage) == 0) return Usage.ru_nvcsw;
#endif
  // The rebuild test sees the negative value and leaves out its check on pauses.
  return -1;
}

// Adds to the shared fixture a way to compare the order of the rows in one expression.
class ListModel : public TListModelTest {
protected:
  // Gives one text for each row, from the top down. A row without an ad holds a search and gives
  // that search's name, so the same helper serves both kinds of list.
  QStringList IntIDs() const {
    QStringList Result;
    for (const auto& Item : Model.Items()) {
      const TKTVDataEntry* Row = Item->TagObject();
      Result << (Row->CarsData() ? Row->CarsData()->IntID : Row->SearchesData()->Name());
    }
    return Result;
  }
};

TEST_F(ListModel, AddDataEntryPutsTheRowAtTheTopOrTheEndAndAnswersItsIndex) {
  // The spies are attached before the first row, so their counts cover the insertion into the
  // empty list too.
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  QSignalSpy Added(&Model, &TKTVDataListModel::RowAdded);
  // The order grows as a, then a b, then c a b, then c a b d. The answers are the positions at the
  // time of adding, so a stays no longer at 0 once c goes on top.
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("a")), dmCars, true), 0) << "empty list, at the top";
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("b")), dmCars, false), 1);
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("c")), dmCars, true), 0);
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("d")), dmCars, false), 3);
  EXPECT_EQ(IntIDs(), QStringList({"c", "a", "b", "d"}));
  EXPECT_EQ(Model.rowCount(), 4);
  // Has to be an ASSERT, since the lines after it index into the recorded events.
  ASSERT_EQ(Changed.count(), 4);
  for (const auto& Args : Changed) EXPECT_EQ(Args[0].value<QObject*>(), &Model);
  ASSERT_EQ(Added.count(), 4);
  EXPECT_EQ(Added[2][0].toInt(), 0);
  EXPECT_EQ(Added[3][0].toInt(), 3);
  // Every row is item i and model row i, with its ad and its card.
  for (int I = 0; I < 4; ++I) {
    const QModelIndex Index = Model.index(I, 0);
    EXPECT_EQ(Model.data(Index, TKTVDataListModel::RowModelRole).value<TKTVDataEntry*>(), RowAt(I));
    EXPECT_EQ(Model.data(Index).toString(), QStringLiteral("Car ") + IntIDs()[I]);
    EXPECT_EQ(RowAt(I)->Card.ID, IntIDs()[I]);
    EXPECT_EQ(RowAt(I)->Card.Height, 100);
  }
  // The list took four ads over and still holds them all.
  EXPECT_EQ(FreedCount(), 0);
}

TEST_F(ListModel, TheCardIsBuiltWithTheListsDataModeAndViewMode) {
  // The list's mode and the argument below differ on purpose, so it shows which of them each part
  // uses: the painter gets the list's mode, the check entries follow the argument.
  Model.SetDataMode(dmParallel);
  auto Deleted = MakeCar(QStringLiteral("x"));
  Deleted->IsDeleted = true;
  Model.AddDataEntry(std::move(Deleted), dmCars, false);
  // Stops the test if no card was built, because the next lines read the first call.
  ASSERT_EQ(Painter->Calls.size(), 1u);
  EXPECT_EQ(Painter->Calls[0].DataMode, dmParallel) << "the list's mode, not the argument";
  EXPECT_EQ(Painter->Calls[0].ViewMode, vmKTV);
  EXPECT_TRUE(Painter->Calls[0].EntryDeleted);
  EXPECT_EQ(Painter->Calls[0].CardID, QStringLiteral("x"));
  EXPECT_EQ(Painter->Calls[0].CardHeight, 100);
  // The argument chose the check entries (a car in the vehicle lists: 12).
  EXPECT_EQ(RowAt(0)->CheckEntries().Count(), 12);
  // A deleted vehicle ad is shown grey at once.
  EXPECT_TRUE(RowAt(0)->EntryDeleted);
  EXPECT_EQ(RowAt(0)->Card.FindByID(QStringLiteral("BaseHeader"))->FillColor, 0xFF8A8A8Au);
  // The sale service's ads are never marked so.
  auto Sale = std::make_unique<TFlinkMarktDataEntry>();
  // Marked as deleted like the car above, so only the kind of ad can explain the different
  // outcome.
  Sale->IsDeleted = true;
  Sale->ID = 4;
  Model.AddDataEntry(std::move(Sale), dmFlinkmarkt, false);
  EXPECT_FALSE(RowAt(1)->EntryDeleted);
}

TEST_F(ListModel, AnAdWithANegativeIDIsNotListedButTheListChangedEventComes) {
  // MakeCar takes the listing id, the ad's ID and the ranked vehicle id. The car listed first
  // shows that the refused one leaves the rows in place alone.
  Model.AddDataEntry(MakeCar(QStringLiteral("a"), 1, 10), dmCars, false);
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  QSignalSpy Inserted(&Model, &QAbstractItemModel::rowsInserted);
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("n"), -1, 11), dmCars, true), -1);
  EXPECT_EQ(Model.RowCount(), 1);
  // Whoever listens to OnListChanged must not take it as proof of a new row: here it comes without
  // an insertion.
  EXPECT_EQ(Changed.count(), 1);
  EXPECT_EQ(Inserted.count(), 0);
  EXPECT_FALSE(Model.VehicleHash().contains(11));
  EXPECT_EQ(FreedCount(), 1) << "the list took the ad over and freed it";
}

TEST_F(ListModel, InTheTableAddDataEntryAnswersZero) {
  Model.SetViewMode(vmKTVTable);
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  // In the table the answer is no row index: the second row and the refused ad give 0 as well.
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("a"), 1, 7), dmCars, false), 0);
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("b"), 2), dmCars, false), 0);
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("n"), -5), dmCars, false), 0);
  EXPECT_EQ(Model.RowCount(), 2);
  // The map of ranked ids is kept in the table too, though no card is built and no event is
  // raised.
  EXPECT_EQ(Model.VehicleHash().value(7), QStringLiteral("a"));
  // The one freed is the ad with the negative ID, which the table refuses like the other view
  // does.
  EXPECT_EQ(FreedCount(), 1);
  EXPECT_EQ(Changed.count(), 0);
  EXPECT_TRUE(Painter->Calls.empty()) << "the table builds no cards";
}

TEST_F(ListModel, SearchesAreAppendedInTheOrderGivenAndTheTableTakesNone) {
  Model.SetViewMode(vmKTVSearches);
  Model.SetDataMode(dmSearches);
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  // The numbers 30, 10, 20 and the names are both out of order, so sorting by either would show in
  // the next check.
  Model.AddSearchEntry(MakeSearch(QStringLiteral("BMW"), 30));
  Model.AddSearchEntry(MakeSearch(QStringLiteral("Audi"), 10));
  Model.AddSearchEntry(MakeSearch(QStringLiteral("VW"), 20));
  EXPECT_EQ(IntIDs(), QStringList({"BMW", "Audi", "VW"}));
  EXPECT_EQ(Changed.count(), 3);
  EXPECT_EQ(Model.data(Model.index(1, 0)).toString(), QStringLiteral("Audi"));
  // The card of a search carries the search's number as text. That still does not make the row
  // findable by listing id, as the lookup of "10" below shows.
  EXPECT_EQ(RowAt(1)->Card.ID, QStringLiteral("10"));
  EXPECT_EQ(RowAt(1)->Card.Height, 40);
  EXPECT_EQ(RowAt(1)->CheckEntries().Count(), 0);
  EXPECT_TRUE(RowAt(1)->bAfterInit);
  EXPECT_EQ(Model.GetNodeByIntID(QStringLiteral("10")), -1) << "search rows never match";
  // A search row has no listing id, and an empty id must not match it.
  EXPECT_EQ(Model.GetNodeByIntID(QString()), -1);

  // Changing the view keeps the three rows. Only the search added afterwards is turned away,
  // without an event.
  Model.SetViewMode(vmKTVTable);
  Model.AddSearchEntry(MakeSearch(QStringLiteral("Opel"), 40));
  EXPECT_EQ(Model.RowCount(), 3);
  EXPECT_EQ(Changed.count(), 3);
  EXPECT_EQ(FreedCount(), 1) << "the table does not take the search; it is freed";
}

TEST_F(ListModel, RowsAreFoundByListingIdFromTheEnd) {
  for (const char* Id : {"a", "b", "a", "c"}) Model.AddDataEntry(MakeCar(QLatin1String(Id)), dmCars, false);
  // The id "a" stands at 0 and at 2. The lookup starts from the end and so answers 2.
  EXPECT_EQ(Model.GetNodeByIntID(QStringLiteral("a")), 2);
  EXPECT_EQ(Model.GetNodeByIntID(QStringLiteral("c")), 3);
  EXPECT_EQ(Model.GetNodeByIntID(QStringLiteral("A")), -1) << "exact text";
  EXPECT_EQ(Model.GetNodeByIntID(QStringLiteral("zz")), -1);
  // The item list has to choose the same row as the model when an id occurs twice.
  EXPECT_EQ(Model.Items().ItemByID(QStringLiteral("a")), Model.Items()[2]);
  EXPECT_EQ(Model.Items().ItemByID(QStringLiteral("b")), Model.Items()[1]);
  EXPECT_EQ(Model.Items().ItemByID(QStringLiteral("zz")), nullptr);
  EXPECT_EQ(Model.Items().IndexOfRow(RowAt(3)), 3);
}

TEST_F(ListModel, ANeverSetViewModeFindsNothingAndListsNothing) {
  // Hides the fixture's Model, so this test works on a list whose view mode was never set.
  TKTVDataListModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_FALSE(Model.HasViewMode());
  EXPECT_EQ(Model.AddDataEntry(MakeCar(QStringLiteral("a")), dmCars, false), -1);
  Model.AddSearchEntry(MakeSearch(QStringLiteral("BMW"), 1));
  EXPECT_EQ(Model.RowCount(), 0);
  // The ad and the search were both handed over, so the list has to free them even though it lists
  // neither.
  EXPECT_EQ(FreedCount(), 2);
  EXPECT_EQ(Model.GetNodeByIntID(QStringLiteral("a")), -1);
  // The index is dropped, not kept for later. With a view mode set, an index is kept even while
  // the list is empty, as the selection test shows.
  Model.SetItemIndex(0);
  EXPECT_EQ(Model.ItemIndex(), -1) << "not kept without a view";
  EXPECT_EQ(Model.CacheSize(), 0);
  EXPECT_EQ(Model.SelectedItem(), nullptr);
}

TEST_F(ListModel, DeletingARowFreesItsAdDropsItsCarFromTheMapAndTellsTheList) {
  Model.AddDataEntry(MakeCar(QStringLiteral("a"), 1, 100), dmCars, false);
  // An ad of another class between the cars. It never enters the map, and it is the one row left
  // at the end.
  Model.AddDataEntry(MakeAd(seTumbril, QStringLiteral("t"), 2), dmCars, false);
  Model.AddDataEntry(MakeCar(QStringLiteral("b"), 3, 200), dmCars, false);
  EXPECT_EQ(Model.VehicleHash(), (QHash<int, QString>{{100, "a"}, {200, "b"}})) << "cars only";
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  // Removes car 100 from the rows and from the map together. An entry left behind would point to
  // an ad that has been freed.
  Model.DoDeleteRow(0);
  EXPECT_EQ(IntIDs(), QStringList({"t", "b"}));
  EXPECT_EQ(Model.VehicleHash(), (QHash<int, QString>{{200, "b"}}));
  EXPECT_EQ(FreedCount(), 1);
  EXPECT_EQ(Changed.count(), 1);
  // Through the item list, the same way.
  Model.Items().DoDelete(1);
  EXPECT_EQ(IntIDs(), QStringList({"t"}));
  EXPECT_TRUE(Model.VehicleHash().isEmpty());
  EXPECT_EQ(FreedCount(), 2);
  EXPECT_EQ(Changed.count(), 2);
  // An index outside the rows does nothing.
  Model.DoDeleteRow(1);
  // One row is left, so 1 is the first index past the end and -1 lies before the start. Neither
  // may raise an event.
  Model.DoDeleteRow(-1);
  EXPECT_EQ(Model.RowCount(), 1);
  EXPECT_EQ(Changed.count(), 2);
}

TEST_F(ListModel, ARankedIdTwoCarsShareKeepsTheLaterOne) {
  Model.AddDataEntry(MakeCar(QStringLiteral("a"), 1, 5), dmCars, false);
  Model.AddDataEntry(MakeCar(QStringLiteral("b"), 2, 5), dmCars, false);
  // The map leads from the ranked id to the listing id. The car added last wins here although it
  // stands lower; after ReAddData the one nearer the top wins.
  EXPECT_EQ(Model.VehicleHash().value(5), QStringLiteral("b"));
  EXPECT_EQ(Model.VehicleHash().size(), 1);
}

TEST_F(ListModel, ClearAllFreesEveryRowAndRaisesOneListChanged) {
  for (int I = 0; I < 5; ++I) Model.AddDataEntry(MakeCar(QString::number(I), I, I), dmCars, false);
  // Selection and last index both get a value other than -1, so that the reset below can be seen.
  Model.SetItemIndex(3);
  Model.FLastIndex = 2;
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  Model.ClearAll();
  // One event for the whole clearing, not one for each of the five rows.
  ASSERT_EQ(Changed.count(), 1);
  EXPECT_EQ(Changed[0][0].value<QObject*>(), &Model);
  EXPECT_EQ(Model.RowCount(), 0);
  EXPECT_TRUE(Model.VehicleHash().isEmpty());
  EXPECT_EQ(Model.FLastIndex, -1);
  EXPECT_EQ(Model.ItemIndex(), -1);
  EXPECT_EQ(FreedCount(), 5);
  // An empty list still tells once.
  Model.ClearAll();
  EXPECT_EQ(Changed.count(), 2);
}

TEST_F(ListModel, ReAddDataOrdersByIdLargestFirstAndRebuildsCardsAndMap) {
  // The adds leave the order c b a m d, with the IDs 1, 9, 5, 7, 12. The rebuild has to give 12,
  // 9, 7, 5, 1, whatever the kind of ad.
  Model.AddDataEntry(MakeCar(QStringLiteral("a"), 5, 50), dmCars, false);
  Model.AddDataEntry(MakeCar(QStringLiteral("b"), 9, 90), dmCars, true);
  Model.AddDataEntry(MakeAd(seBike, QStringLiteral("m"), 7), dmCars, false);
  Model.AddDataEntry(MakeCar(QStringLiteral("c"), 1, 10), dmCars, true);
  Model.AddDataEntry(MakeCar(QStringLiteral("d"), 12, 50), dmCars, false);
  const quint64 Generation = RowAt(0)->Generation();
  // Forgets the cards built while adding, so the count below is that of the rebuild alone.
  Painter->Calls.clear();
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  QSignalSpy Reset(&Model, &QAbstractItemModel::modelReset);
  Model.ReAddData();
  EXPECT_EQ(IntIDs(), QStringList({"d", "b", "m", "a", "c"}));
  EXPECT_EQ(Changed.count(), 1);
  // The rebuild reaches the views as one model reset, after which persistent indexes and a view's
  // own selection are no longer valid.
  EXPECT_EQ(Reset.count(), 1);
  EXPECT_EQ(Painter->Calls.size(), 5u) << "every card built anew";
  // Of the two cars with ranked id 50, the one nearer the top.
  EXPECT_EQ(Model.VehicleHash(), (QHash<int, QString>{{50, "d"}, {90, "b"}, {10, "c"}}));
  EXPECT_GT(Model.data(Model.index(3, 0), TKTVDataListModel::GenerationRole).toULongLong(), Generation);
}

TEST_F(ListModel, ReAddDataNeitherPausesNorLetsEventsInBetween) {
  // A list of its own, filled before its tester attaches: the tester checks
  // the whole model after every insertion, which would make the filling
  // quadratic. It checks the filled model once and then the rebuild.
  TKTVDataListModel Big;
  Big.SetPainter(std::make_unique<TFakePainter>());
  Big.SetViewMode(vmKTV);
  // The IDs rise from the top down, so the rebuild has to turn the whole list round.
  for (int I = 0; I < 5000; ++I) Big.AddDataEntry(MakeCar(QString::number(I), I), dmCars, false);
  QAbstractItemModelTester BigTester(&Big, QAbstractItemModelTester::FailureReportingMode::Fatal);
  bool TimerRan = false;
  // A zero timer fires as soon as events are processed. Nothing here does that before the rebuild,
  // so it can run early only if the rebuild itself processes events.
  QTimer::singleShot(0, &Big, [&] { TimerRan = true; });
  // Starts as true, so the test also fails if OnListChanged never comes and the handler never
  // stores the real value.
  bool TimerRanDuringRebuild = true;
  QObject::connect(&Big, &TKTVDataListModel::OnListChanged, &Big, [&] { TimerRanDuringRebuild = TimerRan; });
  // Read directly around the rebuild, so that filling the list and the tester's own checks do not
  // count.
  const long SleepsBefore = VoluntarySwitches();
  Big.ReAddData();
  const long Sleeps = VoluntarySwitches() - SleepsBefore;
  EXPECT_FALSE(TimerRanDuringRebuild) << "no event processing inside the rebuild";
  // Pausing every 50 rows would give the processor away 100 times here. A
  // busy machine takes it away often too, but that does not count as the
  // thread's own giving; some to spare for a page read in from the disk.
  if (SleepsBefore >= 0) {
    EXPECT_LT(Sleeps, 20) << "the rebuild of 5000 rows paused " << Sleeps << " times";
  }
  EXPECT_EQ(Big.Items()[0]->TagObject()->CarsData()->ID, 4999);
  EXPECT_EQ(Big.Items()[4999]->TagObject()->CarsData()->ID, 0);
}

TEST_F(ListModel, TheSelectedItemIsTheRowAtItemIndexAndFollowsItsRow) {
  EXPECT_EQ(Model.SelectedItem(), nullptr);
  // An index may be set before there are rows. It is taken back below, so that the rows added next
  // do not meet an old selection.
  Model.SetItemIndex(2);
  EXPECT_EQ(Model.SelectedItem(), nullptr) << "empty list, index set";
  Model.SetItemIndex(-1);
  for (const char* Id : {"a", "b", "c"}) Model.AddDataEntry(MakeCar(QLatin1String(Id)), dmCars, false);
  // The selection stays with b: a row on top moves the index from 1 to 2, deleting that row moves
  // it back to 1, and deleting b itself leaves -1 rather than the next row.
  Model.SetItemIndex(1);
  EXPECT_EQ(Model.SelectedItem(), RowAt(1));
  Model.AddDataEntry(MakeCar(QStringLiteral("top")), dmCars, true);
  EXPECT_EQ(Model.ItemIndex(), 2);
  EXPECT_EQ(Model.SelectedItem()->CarsData()->IntID, QStringLiteral("b"));
  Model.DoDeleteRow(0);
  EXPECT_EQ(Model.ItemIndex(), 1);
  EXPECT_EQ(Model.SelectedItem()->CarsData()->IntID, QStringLiteral("b"));
  Model.DoDeleteRow(1);
  EXPECT_EQ(Model.ItemIndex(), -1);
  EXPECT_EQ(Model.SelectedItem(), nullptr);
  Model.SetItemIndex(7);
  EXPECT_EQ(Model.SelectedItem(), nullptr) << "an index past the rows";
}

TEST_F(ListModel, TheCacheSizeIsOneValueForTheWholeProcess) {
  TKTVDataListModel Other;
  Other.SetViewMode(vmKTVSearches);
  TKTVDataListModel Table;
  Table.SetViewMode(vmKTVTable);
  // The value outlives this test, so it has to be put back at the end. Otherwise the test of the
  // starting value fails when it runs later in the same process.
  const int Saved = Model.CacheSize();
  Model.SetCacheSize(77);
  EXPECT_EQ(Other.CacheSize(), 77);
  Other.SetCacheSize(12);
  EXPECT_EQ(Model.CacheSize(), 12);
  EXPECT_EQ(Table.CacheSize(), 0) << "a list without cards has no cache";
  // Setting the size through the table is ignored and must not reach the shared value, which stays
  // at 12.
  Table.SetCacheSize(99);
  EXPECT_EQ(Model.CacheSize(), 12);
  Model.SetCacheSize(Saved);
}

TEST_F(ListModel, TheCacheSizeStartsAt30) {
  // Every test that changes it puts it back.
  EXPECT_EQ(Model.CacheSize(), 30);
}

// The detail card is a second row object for an ad that a listed row owns. It must never free the
// ad, and it has to let go before the owner does.
TEST_F(ListModel, TheDetailCardShowsAnAdWithoutOwningItAndLetsGoWhenItsRowGoes) {
  Model.SetViewMode(vmKTVTable);
  Model.AddDataEntry(MakeCar(QStringLiteral("a"), 1), dmCars, false);
  Model.AddDataEntry(MakeCar(QStringLiteral("b"), 2), dmCars, false);
  QSignalSpy DetailChanged(&Model, &TKTVDataListModel::DetailEntryChanged);
  Model.SetDetailIndex(1);
  TKTVDataEntry* Detail = Model.DetailEntry();
  ASSERT_NE(Detail, nullptr);
  EXPECT_EQ(Detail->CarsData(), AdAt(1));
  EXPECT_FALSE(Detail->OwnsCarsData());
  EXPECT_EQ(Detail->CheckEntries().Count(), 12);
  EXPECT_EQ(Model.Items().IndexOfRow(Detail), -1) << "the detail card adds no item";
  // Another selection: the old detail row goes, the ad stays.
  Model.SetDetailIndex(0);
  // Replacing the detail row destroys the old one. A count of 1 here would mean that it freed the
  // ad it had only borrowed.
  EXPECT_EQ(FreedCount(), 0);
  EXPECT_EQ(Model.DetailEntry()->CarsData(), AdAt(0));
  // Deleting another row keeps it; deleting its row empties it first.
  Model.DoDeleteRow(1);
  // Row 1 is not the one on show, so the card stays. An ASSERT, since losing it here would empty
  // the next step of its meaning.
  ASSERT_NE(Model.DetailEntry(), nullptr);
  Model.DoDeleteRow(0);
  EXPECT_EQ(Model.DetailEntry(), nullptr);
  EXPECT_EQ(FreedCount(), 2) << "each ad freed once, by its own row";
  // The three changes are the two selections and the emptying when row 0 went. Deleting row 1
  // raised none.
  EXPECT_EQ(DetailChanged.count(), 3);
  // Cleared with the list, and no index empties it.
  Model.AddDataEntry(MakeCar(QStringLiteral("c"), 3), dmCars, false);
  Model.SetDetailIndex(0);
  Model.ClearAll();
  EXPECT_EQ(Model.DetailEntry(), nullptr);
  Model.AddDataEntry(MakeCar(QStringLiteral("d"), 4), dmCars, false);
  Model.SetDetailIndex(0);
  Model.SetDetailIndex(-1);
  EXPECT_EQ(Model.DetailEntry(), nullptr);
  // Destroying the list with a detail row in place frees each ad once (the
  // sanitizer build checks the rest).
  Model.SetDetailIndex(0);
  // These are a, b and c. The ad d still lives here, with its row and the detail card, and goes
  // with the model after the test body.
  EXPECT_EQ(FreedCount(), 3);
}

TEST_F(ListModel, StoredSettings) {
  Model.MasksFilterList = {3, 4};
  Model.SetMasksFilterActive(true);
  EXPECT_EQ(Model.MasksFilterList, QList<int>({3, 4}));
  Model.SetMasksFilterActive(false);
  // The numbers are not kept for the next time: whoever switches the filter on again has to fill
  // the list again.
  EXPECT_TRUE(Model.MasksFilterList.isEmpty()) << "switching the filter off empties its list";

  Model.AddDataEntry(MakeCar(QStringLiteral("a")), dmCars, false);
  QSignalSpy Theme(&Model, &TKTVDataListModel::ThemeChanged);
  QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
  // The row's generation tells whether its card has to be drawn again. It must stay the same when
  // the theme does not change.
  const quint64 Generation = RowAt(0)->Generation();
  Model.SetTheme(pdtLight);
  EXPECT_EQ(Theme.count(), 0) << "the theme in place changes nothing";
  EXPECT_EQ(RowAt(0)->Generation(), Generation);
  Model.SetTheme(pdtDark);
  EXPECT_EQ(Theme.count(), 1);
  EXPECT_EQ(Changed.count(), 1);
  EXPECT_EQ(RowAt(0)->Generation(), Generation + 1) << "every card drawn again";

  TKTVDataListLanguage Captions;
  Captions.Klima = QStringLiteral("Klimaanlage");
  Model.SetTranslation(Captions);
  // Changes the caller's captions after handing them over, which must not reach the list.
  Captions.Klima = QStringLiteral("später");
  EXPECT_EQ(Model.Translation().Klima, QStringLiteral("Klimaanlage")) << "the list keeps its own copy";

  QSignalSpy ViewMode(&Model, &TKTVDataListModel::ViewModeChanged);
  Model.SetViewMode(vmKTV);
  EXPECT_EQ(ViewMode.count(), 1) << "the mode in place still rebuilds the views";

  // Updates nest: after two begins, the first end raises nothing and only the second raises
  // UpdateEnded.
  Model.BeginUpdate();
  Model.BeginUpdate();
  QSignalSpy Ended(&Model, &TKTVDataListModel::UpdateEnded);
  Model.EndUpdate();
  EXPECT_EQ(Ended.count(), 0);
  Model.EndUpdate();
  EXPECT_EQ(Ended.count(), 1);
  // One end too many leaves the count at 0. If it fell to -1, the next BeginUpdate would only
  // bring it back to 0.
  Model.EndUpdate();
  EXPECT_EQ(Model.UpdateCount(), 0);
}

}  // namespace
