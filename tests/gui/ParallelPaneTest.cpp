// The parallel-search pane on the signed-in window: the hits the data module
// shows (ShowAssetSearch), the menu entry, "Neu" and "Bearbeiten", a saved
// car search sent from the search-masks pane, what a click shows in the
// browser column, parking a hit, the park button and the pictures. A real
// data module with its main database and file cache in a temporary home,
// fake online services (re-reads, pictures), fake dialogs and clock, a
// browser that logs what it is asked and a fake parallel-search form.

#include "FakeRowServices.h"
#include "gui/KTV.App.ParallelSearchFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "app/KTV.Browser.History.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Panes.ParallelSearch.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"
#include "storage/KTV.System.FileCache.h"
#include "MainWindowTestSupport.h"
#include "PaneBrowser.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

// The parallel-search form as the window sees it: made by class name, given
// a search (LoadSearch) and started (DoInit). Finish does what the real form
// does when its search is done. In an unnamed namespace it stays apart from
// the real form that the same test program links.
namespace {
class TKFZParallelSearch final : public QWidget {
  Q_OBJECT

public:
  explicit TKFZParallelSearch(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("KFZParallelSearch"));
    auto* Column = new QVBoxLayout(this);
    Column->addWidget(new QLabel(QStringLiteral("Bestandsuche"), this));
  }
  QSize sizeHint() const override { return QSize(520, 320); }
  void DoInit() {
    ++DoInits;
    LoadingAtInit = FDoLoadSearch;
  }
  // The search is done: it becomes the last search, the hits go to the
  // data module (they stay the form's), the sheet closes.
  void Finish() {
    DMMain()->LastParallelSearch()->Assign(&FSearchEntry);
    DMMain()->ShowAssetSearch(FEntries);
    FI->Hide();
    FI->Close();
  }

  TKFZSearchEntry FSearchEntry;
  bool FDoLoadSearch = false;
  _TObjectlist<TKFZDataEntry> FEntries;
  TStandEntry* FI = nullptr;
  int DoInits = 0;
  bool LoadingAtInit = false;
};

const TDateTime Now = EncodeDateTime(2026, 3, 14, 12, 0, 0);

// A hit as the search service delivers one: no row id.
std::unique_ptr<TKFZDataEntry> Hit(int AN, TMarketPlaces AMarketplace = mpMobile, double AAgeSeconds = 600,
                                   bool AWithNumber = true) {
  std::unique_ptr<TDataEntry> Ad = ListCar(AN, QStringLiteral("Hit %1").arg(AN));
  auto* Car = static_cast<TKFZDataEntry*>(Ad.release());
  Car->ID = 0;
  Car->IntID = QStringLiteral("ps%1").arg(AN);
  Car->Marketplace = AMarketplace;
  Car->Date = Now - AAgeSeconds / 86400.0;
  Car->SetURL(QStringLiteral("https://ads.example/%1").arg(AN));
  Car->Description = QStringLiteral("Gepflegt");
  Car->PicURL.clear();
  if (!AWithNumber) Car->Telephone.clear();
  return std::unique_ptr<TKFZDataEntry>(Car);
}

bool SameSearch(const TKFZSearchEntry& A, const TKFZSearchEntry& B) {
  return A.ID == B.ID && A.CarLabel == B.CarLabel && A.Model == B.Model && A.CostsTo == B.CostsTo &&
         A.FieldsEqual(B);
}

class ParallelPane : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);
    ServicesSeam = &Services;
    TSheetFormClass Form;
    Form.Create = [](QWidget* AParent) -> QWidget* { return new TKFZParallelSearch(AParent); };
    Form.Init = [](QWidget* AForm, TStandEntry* AEntry) { static_cast<TKFZParallelSearch*>(AForm)->FI = AEntry; };
    TSheetForms::Register(QLatin1String(TParallelSearchFormAccess::FormClass), std::move(Form));
    TParallelSearchFormAccess::SetDoInit([](QWidget* AForm) { static_cast<TKFZParallelSearch*>(AForm)->DoInit(); });
    TParallelSearchFormAccess::SetLoadSearch([](QWidget* AForm, const TKFZSearchEntry& ASearch) {
      auto* Form = static_cast<TKFZParallelSearch*>(AForm);
      Form->FSearchEntry.Assign(const_cast<TKFZSearchEntry*>(&ASearch));
      Form->FDoLoadSearch = true;
    });
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    Services.JoinWorkers();
    TMainWindowTest::TearDown();
    TSheetForms::Unregister(QLatin1String(TParallelSearchFormAccess::FormClass));
    TParallelSearchFormAccess::SetDoInit({});
    TParallelSearchFormAccess::SetLoadSearch({});
  }
  // The signed-in window AWidth wide (frame included), the browser's log empty.
  TMain& Open(int AWidth = 1300, bool ADark = false) {
    WriteConfig("[view]\nusedcachedbrowserview=0\n");
    Browser = new TPaneBrowser;
    const TMainDeps Deps = PaneBrowserDeps(Browser);
    if (FWindow) Remake(ADark, Deps);
    else Make(ADark, Deps);
    ShowSignedIn();
    Clock.Set(Now);
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), 760);
    QCoreApplication::processEvents();
    W().SetCurrentTab(tParallelSearch);
    Browser->Calls.clear();
    return W();
  }
  TParallelSearchPane& Pane() { return W().ParallelSearchPane(); }
  TKTVDataList& Hits() { return *L(lgParallSearch, 0); }
  TKTVDataList& Parking() { return *L(lgParking, 0); }
  QWidget* Area() { return W().findChild<QWidget*>(QStringLiteral("pgrpParallelSearch")); }
  QString CountLabel() { return W().findChild<QLabel*>(QStringLiteral("lblParallelSearchCount"))->text(); }
  // The listing ids of the list's rows, top to bottom.
  static QStringList IDs(const TKTVDataList& AList) {
    QStringList R;
    for (int I = 0; I < AList.Items().Count(); ++I) R << AList.Items()[I]->TagObject()->CarsData()->IntID;
    return R;
  }
  // The rows the card view shows.
  int ShownRows() {
    int N = 0;
    for (int I = 0; I < Hits().Items().Count(); ++I) N += Hits().CardView()->isRowHidden(I) ? 0 : 1;
    return N;
  }
  // The hits of a search, as the form holds them.
  static void MakeHits(_TObjectlist<TKFZDataEntry>& AList, std::initializer_list<int> ANs) {
    for (int N : ANs) AList.Add(Hit(N));
  }
  // The data module shows hits ANs, handed over as the form does.
  void ShowHits(std::initializer_list<int> ANs) {
    _TObjectlist<TKFZDataEntry> List;
    MakeHits(List, ANs);
    DM().ShowAssetSearch(List);
  }
  // The form the stand shows; null when it shows none.
  TKFZParallelSearch* ShownForm() {
    TStandEntry* Entry = W().DefaultStand()->Find(TKFZParallelSearch::staticMetaObject);
    return Entry && Entry->IsShown() ? static_cast<TKFZParallelSearch*>(Entry->Widget()) : nullptr;
  }
  void CloseForm() {
    if (TKFZParallelSearch* Form = ShownForm()) {
      Form->FI->Hide();
      Form->FI->Close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Triggers AAction, whose question gets AAnswer, and serves the loop
  // until the answer has been handled.
  void TriggerAnswering(QAction* AAction, TDialogButton AAnswer) {
    Dialogs.QueueAnswer(AAnswer);
    const int Shown = Dialogs.Shown().size();
    AAction->trigger();
    static_cast<void>(QTest::qWaitFor([&] { return Dialogs.Shown().size() > Shown; }, 20000));
    ASSERT_TRUE(ServePostedSoFar());
    ServeEventsFor(20);
  }
  static TRowSender RowSender(TKTVDataList& AList, int AIndex, TRowSenderKind AKind = rskRowModel) {
    return TRowSender{&AList, AList.Items()[AIndex]->TagObject(), AIndex, AKind};
  }
  void Click(const QString& AIntID) {
    const int I = Hits().GetNodeByIntID(AIntID);
    Hits().SetItemIndex(I);
    emit Hits().OnClick(RowSender(Hits(), I));
  }
  void Settle() {
    QThreadPool::globalInstance()->waitForDone();
    Serve([] { return false; }, 50);
    QCoreApplication::processEvents();
  }
  QAction* Act(const char* AName) { return Pane().Action(AName); }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TFakeRowServices Services;
  TPaneBrowser* Browser = nullptr;
};

TEST_F(ParallelPane, HitsShowReversedWithTheirCountAndStayTheCallers) {
  Open();
  Area()->setEnabled(false);
  _TObjectlist<TKFZDataEntry> Found;
  MakeHits(Found, {1, 2, 3});
  const TKFZDataEntry* Callers[] = {Found.Items(0), Found.Items(1), Found.Items(2)};
  DM().ShowAssetSearch(Found);

  EXPECT_EQ(IDs(Hits()), (QStringList{QStringLiteral("ps3"), QStringLiteral("ps2"), QStringLiteral("ps1")}));
  EXPECT_EQ(CountLabel(), QStringLiteral("Fahrzeuge: 3"));
  EXPECT_TRUE(Area()->isEnabled());
  // The list shows copies; the caller's three are his, as they were.
  ASSERT_EQ(Found.Count(), 3);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Found.Items(I), Callers[I]);
    EXPECT_EQ(Found.Items(I)->IntID, QStringLiteral("ps%1").arg(I + 1));
    EXPECT_EQ(Found.Items(I)->CarLabel, QStringLiteral("Hit %1").arg(I + 1));
    EXPECT_NE(Hits().Items()[2 - I]->TagObject()->CarsData(), Callers[I]);
  }
  // The list goes; the caller's hits live on (the sanitizers watch).
  Hits().ClearAll();
  EXPECT_EQ(Found.Items(2)->CarLabel, QStringLiteral("Hit 3"));

  // Two new hits replace the rows; a result without hits changes nothing.
  ShowHits({4, 5});
  EXPECT_EQ(IDs(Hits()), (QStringList{QStringLiteral("ps5"), QStringLiteral("ps4")}));
  Area()->setEnabled(false);
  _TObjectlist<TKFZDataEntry> None;
  DM().ShowAssetSearch(None);
  EXPECT_EQ(IDs(Hits()), (QStringList{QStringLiteral("ps5"), QStringLiteral("ps4")}));
  EXPECT_EQ(CountLabel(), QStringLiteral("Fahrzeuge: 2"));
  EXPECT_FALSE(Area()->isEnabled());
}

TEST_F(ParallelPane, ShowingHitsHandlesNoEvents) {
  Open();
  // A click queued while the hits are copied would free them or clear the
  // pane under the copy: nothing queued may run before the copy is done.
  bool Fired = false;
  QTimer::singleShot(0, &W(), [&Fired] { Fired = true; });
  _TObjectlist<TKFZDataEntry> Found;
  for (int N = 1; N <= 95; ++N) Found.Add(Hit(N));
  DM().ShowAssetSearch(Found);
  EXPECT_FALSE(Fired);
  EXPECT_EQ(Hits().RowCount(), 95);
  static_cast<void>(QTest::qWaitFor([&Fired] { return Fired; }, 20000));
  EXPECT_TRUE(Fired);
}

TEST_F(ParallelPane, MenuEntryOpensTheFormOnlyWithoutHits) {
  Open();
  W().SetCurrentTab(tiVehicles);
  // A click on the menu group's header.
  emit W().Expander(5)->HeaderClicked(W().Expander(5));
  EXPECT_EQ(W().CurrentTab(), tParallelSearch);
  EXPECT_TRUE(W().Expander(5)->IsExpanded());
  EXPECT_FALSE(W().Expander(1)->IsExpanded());
  EXPECT_FALSE(Area()->isEnabled());
  TKFZParallelSearch* Form = ShownForm();
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->DoInits, 1);
  EXPECT_FALSE(Form->FDoLoadSearch);

  // The form's search ends with two hits: shown, the form closed.
  Form->FSearchEntry.CarLabel = QStringLiteral("Porsche");
  Form->FEntries.Add(Hit(7));
  Form->FEntries.Add(Hit(8));
  Form->Finish();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ShownForm(), nullptr);
  EXPECT_EQ(IDs(Hits()), (QStringList{QStringLiteral("ps8"), QStringLiteral("ps7")}));
  EXPECT_EQ(DM().LastParallelSearch()->CarLabel, QStringLiteral("Porsche"));

  // With hits the entry shows them and opens nothing.
  Area()->setEnabled(false);
  W().SetCurrentTab(tiVehicles);
  Pane().exParallelSearchClick(W().Expander(5));
  EXPECT_EQ(W().CurrentTab(), tParallelSearch);
  EXPECT_TRUE(Area()->isEnabled());
  EXPECT_EQ(ShownForm(), nullptr);
}

TEST_F(ParallelPane, NewAsksBeforeDiscardingAndEditOpensTheLastSearch) {
  Open();
  EXPECT_FALSE(Act("acPSEditSearch")->isEnabled()) << "no hits";
  EXPECT_TRUE(Act("acPSNewSearch")->isEnabled());
  ShowHits({1, 2, 3});
  DM().LastParallelSearch()->SetName(QStringLiteral("Audi bis 20000"));
  DM().LastParallelSearch()->CarLabel = QStringLiteral("Audi");
  DM().LastParallelSearch()->CostsTo = QStringLiteral("20000");
  ASSERT_TRUE(Act("acPSEditSearch")->isEnabled());

  // "Bearbeiten": the form with the last search.
  Act("acPSEditSearch")->trigger();
  TKFZParallelSearch* Form = ShownForm();
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->FDoLoadSearch);
  EXPECT_TRUE(Form->LoadingAtInit) << "the search is there before DoInit";
  EXPECT_TRUE(SameSearch(Form->FSearchEntry, *DM().LastParallelSearch()));
  EXPECT_NE(&Form->FSearchEntry, DM().LastParallelSearch());
  CloseForm();

  // "Neu", No: all stays.
  Hits().SetItemIndex(1);
  TriggerAnswering(Act("acPSNewSearch"), TDialogButton::No);
  ASSERT_EQ(Dialogs.ShownLines().size(), 1);
  EXPECT_EQ(Dialogs.ShownLines()[0], QStringLiteral("Confirmation [Yes|No] Suchergebnisse verwerfen? -> No"));
  EXPECT_EQ(ShownRows(), 3);
  EXPECT_TRUE(Area()->isEnabled());
  EXPECT_EQ(ShownForm(), nullptr);

  // Yes: no hit shown (the rows stay until the next result), the area
  // disabled, the form open without a search; "Bearbeiten" is off.
  TriggerAnswering(Act("acPSNewSearch"), TDialogButton::Yes);
  EXPECT_EQ(ShownRows(), 0);
  EXPECT_EQ(Hits().RowCount(), 3);
  EXPECT_EQ(Hits().ItemIndex(), -1);
  EXPECT_FALSE(Pane().HoldsHits());
  EXPECT_FALSE(Area()->isEnabled());
  Form = ShownForm();
  ASSERT_NE(Form, nullptr);
  EXPECT_FALSE(Form->FDoLoadSearch);
  EXPECT_FALSE(Act("acPSEditSearch")->isEnabled());
  EXPECT_FALSE(Act("acPSPark")->isEnabled());
  CloseForm();
  // "Neu" again asks nothing: the list counts as empty.
  Act("acPSNewSearch")->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(Dialogs.Shown().size(), 2);
  EXPECT_NE(ShownForm(), nullptr);
  CloseForm();

  // The next result takes the hidden rows' place.
  ShowHits({9});
  EXPECT_EQ(IDs(Hits()), QStringList{QStringLiteral("ps9")});
  EXPECT_EQ(ShownRows(), 1);
  EXPECT_TRUE(Act("acPSEditSearch")->isEnabled());
}

TEST_F(ParallelPane, SavedCarSearchOpensTheFormLoadedWithIt) {
  Open();
  TKTVDataList& Masks = *L(lgMasks, int(sePKW));
  auto Saved = std::make_unique<TKFZSearchEntry>();
  Saved->ID = 42;
  Saved->SetName(QStringLiteral("BMW 320d"));
  Saved->CarLabel = QStringLiteral("BMW");
  Saved->Model = QStringLiteral("320d");
  Saved->CostsTo = QStringLiteral("18000");
  Masks.AddSearchEntry(std::move(Saved));
  QAction* InAssetSearch = W().findChild<QAction*>(QStringLiteral("acMasksSearchInAssetSearch"));
  ASSERT_NE(InAssetSearch, nullptr);

  // No row selected: nothing.
  W().SetCurrentTab(tSearchMasks);
  InAssetSearch->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(W().CurrentTab(), tSearchMasks);
  EXPECT_TRUE(DM().LastParallelSearch()->CarLabel.isEmpty());
  EXPECT_EQ(ShownForm(), nullptr);

  // Selected, no hits: it becomes the last search and loads the form.
  Masks.SetItemIndex(0);
  InAssetSearch->trigger();
  EXPECT_EQ(W().CurrentTab(), tParallelSearch);
  EXPECT_TRUE(W().Expander(5)->IsExpanded());
  EXPECT_FALSE(Area()->isEnabled());
  EXPECT_TRUE(SameSearch(*DM().LastParallelSearch(), static_cast<TKFZSearchEntry&>(*Masks.Items()[0]->TagObject()->SearchesData())));
  TKFZParallelSearch* Form = ShownForm();
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->FDoLoadSearch);
  EXPECT_TRUE(SameSearch(Form->FSearchEntry, *DM().LastParallelSearch()));
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  CloseForm();

  // With hits the dealer is asked; No leaves hits, last search and form alone.
  ShowHits({1, 2});
  DM().LastParallelSearch()->CarLabel = QStringLiteral("Mini");
  W().SetCurrentTab(tSearchMasks);
  TriggerAnswering(InAssetSearch, TDialogButton::No);
  ASSERT_EQ(Dialogs.ShownLines().size(), 1);
  EXPECT_EQ(Dialogs.ShownLines()[0], QStringLiteral("Information [Yes|No] Aktuelle Suche verwerfen? -> No"));
  EXPECT_EQ(ShownRows(), 2);
  EXPECT_EQ(DM().LastParallelSearch()->CarLabel, QStringLiteral("Mini"));
  EXPECT_EQ(W().CurrentTab(), tSearchMasks);
  EXPECT_EQ(ShownForm(), nullptr);
  // Yes: the hits go out of view and the form opens with the search.
  TriggerAnswering(InAssetSearch, TDialogButton::Yes);
  EXPECT_EQ(ShownRows(), 0);
  EXPECT_EQ(DM().LastParallelSearch()->CarLabel, QStringLiteral("BMW"));
  ASSERT_NE(ShownForm(), nullptr);
  EXPECT_TRUE(ShownForm()->FDoLoadSearch);
}

TEST_F(ParallelPane, ToolbarFollowsTheSelectionAndTheSearchBoxFilters) {
  Open();
  auto* Bar = W().findChild<QWidget*>(QStringLiteral("tbParallelSearch"));
  ASSERT_NE(Bar, nullptr);
  QHash<QString, QToolButton*> Buttons;
  for (QToolButton* B : Bar->findChildren<QToolButton*>()) Buttons.insert(B->text(), B);
  const QStringList ForTheHit{QStringLiteral("Anrufen  "), QStringLiteral("Parken  "), QStringLiteral("Öffnen  "),
                              QStringLiteral("Extras  ")};
  for (const QString& T : ForTheHit + QStringList{QStringLiteral("Neu  "), QStringLiteral("Bearbeiten  ")})
    ASSERT_TRUE(Buttons.contains(T)) << T.toStdString();
  _TObjectlist<TKFZDataEntry> Found;
  MakeHits(Found, {1, 2, 3});
  Found.Items(1)->CarLabel = QStringLiteral("BMW 118i");
  DM().ShowAssetSearch(Found);
  for (const QString& T : ForTheHit) EXPECT_FALSE(Buttons[T]->isEnabled()) << T.toStdString();
  EXPECT_TRUE(Buttons[QStringLiteral("Neu  ")]->isEnabled());
  EXPECT_TRUE(Buttons[QStringLiteral("Bearbeiten  ")]->isEnabled());
  Hits().SetItemIndex(1);
  for (const QString& T : ForTheHit) EXPECT_TRUE(Buttons[T]->isEnabled()) << T.toStdString();
  QTest::mouseClick(Buttons[QStringLiteral("Parken  ")], Qt::LeftButton);
  EXPECT_EQ(IDs(Parking()), QStringList{QStringLiteral("ps2")});

  // The search box filters the hits; they are still held.
  auto* Search = Bar->findChild<QLineEdit*>(QStringLiteral("sePSSearch"));
  ASSERT_NE(Search, nullptr);
  EXPECT_EQ(Search->placeholderText(), QStringLiteral("Marke, Model etc."));
  Search->setText(QStringLiteral("bmw"));
  EXPECT_EQ(Hits().SearchText(), QStringLiteral("bmw"));
  EXPECT_EQ(ShownRows(), 1);
  EXPECT_TRUE(Pane().HoldsHits());
  EXPECT_EQ(L(lgVehicles, 0)->SearchText(), QString());
  Search->clear();
  EXPECT_EQ(ShownRows(), 3);
}

TEST_F(ParallelPane, CachesAreTrimmedOnlyWithThirtyCachedVehiclesOrLess) {
  Open();
  TKTVDataList& Masks = *L(lgMasks, int(sePKW));
  Masks.AddSearchEntry(std::make_unique<TKFZSearchEntry>());
  Masks.SetItemIndex(0);
  QAction* InAssetSearch = W().findChild<QAction*>(QStringLiteral("acMasksSearchInAssetSearch"));
  // The clears of two lists: the current vehicle list is not spared.
  QString Cleared;
  for (TKTVDataList* List : {L(lgVehicles, 0), L(lgParking, 0)})
    QObject::connect(&List->Model(), &TKTVDataListModel::CacheClearRequested, &W(),
                     [&Cleared](TKTVClearCacheType AType) { Cleared += AType == ksClearCacheAll ? 'A' : 'N'; });
  const struct {
    const char* Entry;
    int MaxCached;
    const char* Expected;
  } Cases[] = {{"menu", 30, "NN"}, {"menu", 31, ""}, {"saved search", 30, "NN"}, {"saved search", 31, ""}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Entry) + " " + std::to_string(C.MaxCached));
    DM().CurrentPropertiesRef().MaxCachedVehicles = C.MaxCached;
    Cleared.clear();
    if (qstrcmp(C.Entry, "menu") == 0) Pane().exParallelSearchClick(W().Expander(5));
    else InAssetSearch->trigger();
    EXPECT_EQ(Cleared, QLatin1String(C.Expected));
    EXPECT_NE(ShownForm(), nullptr);
    CloseForm();
  }
}

TEST_F(ParallelPane, ClickShowsTheDetailOrTheMarketplacePageEveryTime) {
  struct TCase {
    const char* What;
    TMarketPlaces Marketplace;
    double AgeSeconds;
    bool Detail;
  } const Cases[] = {
      {"mobile.de, a day old", mpMobile, 86400, true},
      {"AutoScout24, 100 s", mpAutoScout24, 100, true},
      {"AutoScout24, 200 s", mpAutoScout24, 200, false},
      {"Quoka, 10 s", mpQuoka, 10, false},
  };
  Open();
  _TObjectlist<TKFZDataEntry> Found;
  int N = 0;
  for (const TCase& C : Cases) Found.Add(Hit(++N, C.Marketplace, C.AgeSeconds));
  DM().ShowAssetSearch(Found);
  N = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const QString ID = QStringLiteral("ps%1").arg(++N);
    // Twice: a marketplace page is loaded again, as is a detail page.
    for (int Round = 0; Round < 2; ++Round) {
      Browser->Calls.clear();
      Click(ID);
      Settle();
      const QStringList Loads = Browser->Loads();
      ASSERT_FALSE(Loads.isEmpty());
      EXPECT_EQ(Loads[0], QStringLiteral("Stop()"));
      if (C.Detail) {
        EXPECT_EQ(Loads.mid(1), QStringList{QStringLiteral("SetHtml(about:blank)")});
        EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Hit %1").arg(N)));
      } else {
        EXPECT_EQ(Loads.mid(1), (QStringList{QStringLiteral("ShowAboutBlank(light)"),
                                             QStringLiteral("Navigate(https://ads.example/%1)").arg(N)}));
      }
    }
  }
  // Quoka's page without JavaScript, the others' with it.
  EXPECT_TRUE(Browser->Calls.contains(QStringLiteral("JavaScript(off)")));
  // No history is kept of these pages.
  EXPECT_EQ(DM().BrowserHistory()->GetHistoryItems(phtPrevious, QStringLiteral("V:pdlParallSearchData")), nullptr);
}

TEST_F(ParallelPane, NarrowWindowStartsTheRereadButLeavesTheBrowser) {
  Open(1050);
  ASSERT_EQ(W().WindowWidth(), 1050);
  _TObjectlist<TKFZDataEntry> Found;
  Found.Add(Hit(1, mpAutoScout24, 10, false));
  DM().ShowAssetSearch(Found);
  Browser->Calls.clear();
  Click(QStringLiteral("ps1"));
  Settle();
  EXPECT_TRUE(Browser->Calls.isEmpty()) << Browser->Calls.join(QStringLiteral(", ")).toStdString();
  ASSERT_EQ(Services.Reloads.size(), 1);
  EXPECT_EQ(Services.Reloads[0].Kind, QStringLiteral("AutoScout24"));
}

TEST_F(ParallelPane, ParkingAHitKeepsItAmongTheHitsWithoutALimit) {
  Open();
  DM().CurrentPropertiesRef().SetMaxCarsParking(500);
  Parking().BeginUpdate();
  for (int I = 1; I <= 499; ++I) Parking().AddDataEntry(ListCar(1000 + I), dmCars, true);
  Parking().EndUpdate();
  ShowHits({1, 2, 3});
  Hits().SetItemIndex(1);
  ASSERT_TRUE(Act("acPSPark")->isEnabled());
  Act("acPSPark")->trigger();

  ASSERT_EQ(Parking().RowCount(), 500);
  const TDataEntry* Parked = Parking().Items()[0]->TagObject()->CarsData();
  EXPECT_EQ(Parked->IntID, QStringLiteral("ps2"));
  EXPECT_TRUE(Parked->IsParked);
  EXPECT_GT(Parked->ID, 0);
  EXPECT_EQ(IDs(Hits()), (QStringList{QStringLiteral("ps3"), QStringLiteral("ps2"), QStringLiteral("ps1")}));
  EXPECT_FALSE(Hits().Items()[1]->TagObject()->CarsData()->IsParked) << "the hit itself is not changed";
  EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Dialogs.ShownLines().join(QStringLiteral("; ")).toStdString();
}

TEST_F(ParallelPane, ParkButtonParksThePressedHitAfterItsDelay) {
  Open();
  ShowHits({1, 2, 3, 4});
  // The park button of the top hit; then the dealer selects another one.
  emit Hits().OnParkClick(RowSender(Hits(), 0));
  Hits().SetItemIndex(2);
  EXPECT_EQ(Parking().RowCount(), 0) << "not before the delay";
  ASSERT_TRUE(QTest::qWaitFor([this] { return Parking().RowCount() > 0; }, 20000));
  QTest::qWait(50);  // nothing more is parked
  EXPECT_EQ(IDs(Parking()), QStringList{QStringLiteral("ps4")});
  EXPECT_EQ(Hits().RowCount(), 4);
  EXPECT_EQ(Hits().ItemIndex(), 2);

  // The map button selects its row and shows that hit's place.
  QString Place;
  TSheetFormClass Location;
  Location.Create = [](QWidget* AParent) { return new QWidget(AParent); };
  Location.HandOver = [&Place](QWidget*, const TSheetData& AData) {
    if (const auto* L = std::get_if<TLocationEntry>(&AData)) Place = L->City;
  };
  TSheetForms::Register(QStringLiteral("TViewLocation"), std::move(Location));
  Hits().Items()[3]->TagObject()->CarsData()->City = QStringLiteral("Passau");
  emit Hits().OnMapsClick(RowSender(Hits(), 3, rskCard));
  TSheetForms::Unregister(QStringLiteral("TViewLocation"));
  EXPECT_EQ(Hits().ItemIndex(), 3);
  EXPECT_EQ(Place, QStringLiteral("Passau"));
}

TEST_F(ParallelPane, PicturesComeFromTheCacheOrAreRequested) {
  Open();
  QList<QPair<QString, QString>> Requested;
  QObject::connect(&Hits(), &TKTVDataList::OnDownloadPicture, &W(),
                   [&Requested](const TRowSender& ASender, const QString& AURL) {
                     Requested.append({ASender.Row->CarsData()->IntID, AURL});
                   });
  TMemoryStream Cached;
  Cached.SetBytes(QByteArray(64, 'c'));
  ASSERT_TRUE(DM().FileCache()->AddToCache(QStringLiteral("ps1.dat"), Cached, 0));
  _TObjectlist<TKFZDataEntry> Found;
  for (int N = 1; N <= 4; ++N) Found.Add(Hit(N));
  Found.Items(0)->PicURL = QStringLiteral("https://pics.example/1.jpg");  // cached
  Found.Items(1)->PicURL = QStringLiteral("https://pics.example/2.jpg");  // not cached
  Found.Items(2)->PicURL = QStringLiteral("https://pics.example/3.jpg");  // has its picture
  Found.Items(2)->Picture()->SetBytes(QByteArray(64, 'p'));
  // The fourth has no picture address.

  DM().CurrentPropertiesRef().AutoloadPictures = false;
  DM().ShowAssetSearch(Found);
  EXPECT_TRUE(Requested.isEmpty());
  EXPECT_FALSE(Hits().Items()[3]->TagObject()->CarsData()->HasPicture());

  DM().CurrentPropertiesRef().AutoloadPictures = true;
  DM().ReloadParallelImages(&Hits().Model());
  const TDataEntry* First = Hits().Items()[3]->TagObject()->CarsData();
  ASSERT_EQ(First->IntID, QStringLiteral("ps1"));
  EXPECT_TRUE(First->HasPicture());
  EXPECT_EQ(const_cast<TDataEntry*>(First)->Picture()->Bytes(), QByteArray(64, 'c'));
  EXPECT_EQ(Requested, (QList<QPair<QString, QString>>{{QStringLiteral("ps2"), QStringLiteral("https://pics.example/2.jpg")}}));
  // The request reached the picture download of the vehicles' handler.
  const auto Fetched = [this] {
    std::lock_guard<std::mutex> Lock(Services.Pictures->Lock);
    return Services.Pictures->Fetches.size() == 1 &&
           Services.Pictures->Fetches[0].URL == QStringLiteral("https://pics.example/2.jpg");
  };
  EXPECT_TRUE(QTest::qWaitFor(Fetched, 20000));
}

TEST_F(ParallelPane, ItsListAreaKeepsTheVehiclesListAreaAtItsLeastWidth) {
  Open();
  auto* Cars = W().findChild<QWidget*>(QStringLiteral("pgrpCars"));
  ASSERT_TRUE(Cars->isHidden() || !Cars->isVisible()) << "another tab";
  // Hidden, the vehicles' area gets no resize event of its own.
  Cars->resize(700, Cars->height());
  ASSERT_EQ(Cars->width(), 700);
  Area()->resize(Area()->width() - 10, Area()->height());
  EXPECT_EQ(Cars->width(), TVehiclesPane::MinListAreaWidth);
}

TEST_F(ParallelPane, Screenshot) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark);
    Open(1300, Dark);
    // As after the start-up: the browser column shows its page.
    W().UnlockWindow();
    ASSERT_TRUE(ServeEventsUntil([&] { return !W().RelayoutPending(); }, 15000) && WaitForSettledWindow())
        << "the window did not settle";
    _TObjectlist<TKFZDataEntry> Found;
    Found.Add(Hit(1, mpMobile, 3600));
    Found.Add(Hit(2, mpAutoScout24, 300));
    Found.Add(Hit(3, mpQuoka, 900));
    Found.Items(0)->CarLabel = QStringLiteral("BMW 320d Touring");
    Found.Items(1)->CarLabel = QStringLiteral("Volkswagen Golf 1.4 TSI");
    Found.Items(2)->CarLabel = QStringLiteral("Opel Astra K Sports Tourer");
    DM().ShowAssetSearch(Found);
    Pane().exParallelSearchClick(W().Expander(5));
    Click(QStringLiteral("ps1"));
    Settle();
    ASSERT_TRUE(WaitForSettledWindow()) << "the pane did not settle";
    TScreenshot::Save(W(), QStringLiteral("parallel-search") + (Dark ? QStringLiteral("-dark") : QString()));
  }
}

}  // namespace

#include "ParallelPaneTest.moc"
