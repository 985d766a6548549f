// The single-ad actions on the main window: sheets opened by class name
// (stand-in forms carry the web tools' class names, the report is the real
// one), open and print through the launcher, the telephone choice and the
// picture downloads, on a real data module with the fake online services.

#include "FakeRowServices.h"
#include "gui/KTV.App.RowActions.h"
#include "gui/KTV.App.SheetForms.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "gui/KTV.OSX.GUI.Forms.WaitStatus.h"
#include "engine/KTV.Statistics.Platforms.h"
#include "storage/KTV.System.FileCache.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

// What the window did, in order: tabs, browser commands, sheets hidden,
// stand-in forms made, handed their data and started.
QStringList GLog;

// A form with a toolbar button "tbTop", recording what the window does
// with it.
class TStandInSheet : public QWidget {
public:
  // The layout takes the whole sheet: the button on top, the caption filling the rest.
  explicit TStandInSheet(QWidget* AParent) : QWidget(AParent) {
    // A child widget otherwise lets its parent show through, which would spoil the screenshots of
    // the sheet.
    setAutoFillBackground(true);
    auto* Layout = new QVBoxLayout(this);
    tbTop = new QToolButton(this);
    tbTop->setObjectName(QStringLiteral("tbTop"));
    tbTop->setText(QStringLiteral("Schließen"));
    // Lets the button take the focus by mouse and keyboard, whatever the style's default; the
    // valuation test expects it to have the focus when the sheet starts.
    tbTop->setFocusPolicy(Qt::StrongFocus);
    Caption = new QLabel(this);
    Caption->setWordWrap(true);
    Layout->addWidget(tbTop);
    Layout->addWidget(Caption, 1);
  }
  // A fixed size, so the sheet does not grow with the text in its caption.
  QSize sizeHint() const override { return QSize(560, 360); }
  // metaObject() is virtual, so this gives the name of the derived class, provided that class has
  // its own Q_OBJECT.
  QString Name() const { return QLatin1String(metaObject()->className()); }
  // Run once the data has been handed over, since it shows Text. It counts its runs and notes
  // which widget has the focus at that moment, which could no longer be told afterwards.
  void DoInit() {
    ++DoInits;
    FocusAtInit = QApplication::focusWidget();
    Caption->setText(Name() + QStringLiteral(" (stand-in): ") + Text);
    GLog << QStringLiteral("DoInit ") + Name();
  }

  QToolButton* tbTop = nullptr;
  QLabel* Caption = nullptr;
  // A copy of what was handed over. For an ad it holds just the pointer, so Text keeps the
  // readable form taken at that moment.
  TSheetData Data;
  QString Text;  // the data as a line
  TStandEntry* FI = nullptr;
  int DoInits = 0;
  QWidget* FocusAtInit = nullptr;
};

class TViewLocation final : public TStandInSheet {
  Q_OBJECT
public:
  using TStandInSheet::TStandInSheet;
};
class TRouteFinder final : public TStandInSheet {
  Q_OBJECT
public:
  using TStandInSheet::TStandInSheet;
};
class TRailInfo final : public TStandInSheet {
  Q_OBJECT
public:
  using TStandInSheet::TStandInSheet;
};
class TDAT final : public TStandInSheet {
  Q_OBJECT
public:
  using TStandInSheet::TStandInSheet;
};

namespace {

// Turns each kind of sheet data into one line with bars between the fields. An empty field leaves
// two bars together: a place without a street reads 80331||München|48.137|11.575.
QString DataLine(const TSheetData& AData) {
  if (const auto* L = std::get_if<TLocationEntry>(&AData))
    return QStringLiteral("%1|%2|%3|%4|%5").arg(L->PLZ, L->Street, L->City).arg(L->Lat).arg(L->Lon);
  if (const auto* R = std::get_if<TRouteEntry>(&AData))
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(R->StreetFrom, R->PLZFrom, R->CityFrom)
        .arg(R->LatFrom)
        .arg(R->LonFrom)
        .arg(R->StreetTo, R->PLZTo, R->CityTo);
  if (const auto* C = std::get_if<TRailCities>(&AData)) return C->From + QLatin1Char('|') + C->To;
  // The variant can hold a null pointer, which is an ad sheet opened without an ad; that differs
  // from holding no data at all.
  if (const auto* Ad = std::get_if<const TDataEntry*>(&AData)) return *Ad ? (*Ad)->IntID : QStringLiteral("no ad");
  return QStringLiteral("nothing");
}

template <class TForm>
void RegisterStandIn() {
  // The three steps of a sheet's start: Create makes the form, HandOver gives it the data, Init
  // tells it its stand entry and starts it. Each writes to GLog, so a test can check their order
  // among the window's other steps.
  TSheetFormClass Class;
  Class.Create = [](QWidget* AParent) -> QWidget* {
    GLog << QStringLiteral("create ") + QLatin1String(TForm::staticMetaObject.className());
    return new TForm(AParent);
  };
  Class.HandOver = [](QWidget* AForm, const TSheetData& AData) {
    // The cast is valid because the form handed in was made by Create of the same registration.
    auto& Form = static_cast<TForm&>(*AForm);
    Form.Data = AData;
    Form.Text = DataLine(AData);
    GLog << QStringLiteral("handover ") + Form.Name();
  };
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) {
    auto& Form = static_cast<TForm&>(*AForm);
    // Set before DoInit, so that the form knows its entry when it starts.
    Form.FI = AEntry;
    Form.DoInit();
  };
  TSheetForms::Register(QLatin1String(TForm::staticMetaObject.className()), std::move(Class));
}

// The main browser, logging what the window asks of it into GLog.
class TLoggingBrowser final : public QWidget, public IBrowserView {
public:
  QString Url() const override { return FUrl; }
  bool ShowsOwnPage() const override { return FOwn; }
  // A real address was opened, so the page is no longer the window's own.
  void Navigate(const QString& AUrl) override {
    GLog << QStringLiteral("Navigate");
    FUrl = AUrl;
    FOwn = false;
  }
  void SetHtml(const QString&, const QUrl& ABaseUrl) override {
    FUrl = ABaseUrl.toString();
    FOwn = true;
  }
  // Counts as the window's own page, just as SetHtml does, but leaves a line in the log as well.
  void ShowAboutBlank(bool) override {
    GLog << QStringLiteral("ShowAboutBlank");
    FUrl = QStringLiteral("about:blank");
    FOwn = true;
  }
  void Stop() override {}
  bool IsShown() const override { return FShown; }
  // The wanted state is kept in FShown, because a widget's own visibility is also false while its
  // parent is hidden.
  void SetShown(bool AShown) override {
    GLog << QStringLiteral("SetShown(%1)").arg(AShown ? QStringLiteral("true") : QStringLiteral("false"));
    FShown = AShown;
    setVisible(AShown);
  }
  void SetCacheEnabled(bool) override {}
  bool CacheEnabled() const override { return false; }
  void SetJavaScriptEnabled(bool) override {}
  bool CanGoBack() const override { return false; }
  bool CanGoForward() const override { return false; }
  void GoBack() override {}
  void GoForward() override {}
  void Reload() override {}
  // Not part of the browser interface: a test uses it to put the browser on a page as if the user
  // had gone there, without a line in the log.
  void SetUrl(const QString& AUrl) {
    FUrl = AUrl;
    FOwn = false;
  }

private:
  QString FUrl;
  bool FOwn = false;
  bool FShown = true;
};

// TearDown takes these names out again, so a class registered in SetUp has to be listed here as
// well.
const QStringList StandInClasses{QStringLiteral("TViewLocation"), QStringLiteral("TRouteFinder"),
                                 QStringLiteral("TRailInfo"), QStringLiteral("TDAT"), QStringLiteral("TReport")};

class TRowActionsTest : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);
    ServicesSeam = &Services;
    // The log is global and would otherwise still hold the lines of the test before.
    GLog.clear();
    RegisterStandIn<TViewLocation>();
    RegisterStandIn<TRouteFinder>();
    RegisterStandIn<TRailInfo>();
    RegisterStandIn<TDAT>();
    // The report is the real form; the confirmation test looks at the ad it keeps.
    TSheetForms::Register(QStringLiteral("TReport"), ReportSheetClass());
  }
  void TearDown() override {
    Services.ReleasePictures();
    Services.JoinWorkers();
    TMainWindowTest::TearDown();
    // The register is shared by the tests, so the names go out again, after the base class has
    // taken down the window that uses them.
    for (const QString& Name : StandInClasses) TSheetForms::Unregister(Name);
  }
  // The signed-in window on the logging browser, its hidden sheets logged.
  TMain& Open(bool ADark = false, TMainDeps ADeps = {}) {
    // A new browser for each window. It is passed twice, as the widget to place and as the
    // interface to command; both are the same object.
    Browser = new TLoggingBrowser;
    ADeps.BrowserWidget = Browser;
    ADeps.Browser = Browser;
    Make(ADark, ADeps);
    ShowSignedIn();
    // Connected after the sign-in, so what happens while the window is being built does not appear
    // in the log.
    QObject::connect(W().DefaultStand(), &TFormStand::AfterHide, [](TStandEntry* AEntry) {
      GLog << QStringLiteral("hidden ") +
                  (AEntry->Widget() ? QLatin1String(AEntry->Widget()->metaObject()->className()) : QLatin1String("?"));
    });
    QObject::connect(W().findChild<QStackedWidget*>(QStringLiteral("tcMain")), &QStackedWidget::currentChanged,
                     [](int AIndex) { GLog << QStringLiteral("tab %1").arg(AIndex); });
    return W();
  }
  TKTVDataList& Cars() { return *L(lgVehicles, 0); }
  // A car in the vehicles' car list, selected.
  TDataEntry& SelectedCar(const QString& APostalcode = QStringLiteral("D-80331")) {
    // The postal code carries a country prefix by default, and the sheets are expected to get it
    // without: D-80331 becomes 80331. The returned reference is the list's own ad and is valid as
    // long as its row exists.
    auto Ad = ListCar(7, QStringLiteral("BMW 320d Touring"), QStringLiteral("München"));
    Ad->Postalcode = APostalcode;
    Ad->Lat = 48.137;
    Ad->Lon = 11.575;
    Cars().AddDataEntry(std::move(Ad), dmCars, true);
    Cars().SetItemIndex(0);
    return *Cars().SelectedItem()->CarsData();
  }
  TStandInSheet* Sheet(const char* AClassName) {
    TStandEntry* E = W().DefaultStand()->Find(AClassName);
    return E ? dynamic_cast<TStandInSheet*>(E->Widget()) : nullptr;
  }
  // The first place of the line in the log, or -1 when it is missing. In a chain of comparisons
  // the first index must therefore be checked against 0; the later ones are then covered by being
  // larger.
  int Index(const QString& AEntry) const { return int(GLog.indexOf(AEntry)); }
  // The sender of a row event of the row at AIndex.
  static TRowSender RowOf(TKTVDataList& AList, int AIndex) {
    // The sender is built as a row event would build it, with the list, the row's entry and its
    // index.
    return TRowSender{&AList, AList.Items()[AIndex]->TagObject(), AIndex, rskRowModel};
  }
  // A new ad at the top of AList, its telephone pressed in the parking pane
  // or a vehicle pane.
  void CallNewAd(TKTVDataList& AList, std::unique_ptr<TDataEntry> AAd, bool AParkingPane = false) {
    // The ad goes to the top, which is why the click below always uses row 0.
    AList.AddDataEntry(std::move(AAd), dmCars, true);
    if (AParkingPane) W().ParkingTelephoneClick(RowOf(AList, 0));
    else W().VehiclesOnTelephoneClick(RowOf(AList, 0));
  }
  // The picture of the row at AIndex of AList, asked for by the parking
  // pane's routine (else the vehicle lists'); the fake answers it with
  // APicture.
  void AskPicture(TKTVDataList& AList, int AIndex, const QByteArray& APicture, bool AParkingPane = true) {
    // The address is made from the listing id, so each row asks for a picture of its own.
    const QString URL =
        QStringLiteral("https://img.example/%1.jpg").arg(AList.Items()[AIndex]->TagObject()->CarsData()->IntID);
    {
      // The reply is put in place before the download is asked for, because a worker may fetch it
      // at once.
      std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
      Services.Pictures->Replies.insert(URL, APicture);
    }
    if (AParkingPane) W().ParkingPlaceOnDownloadPicture(RowOf(AList, AIndex), URL);
    else W().VehiclesOnDownloadPicture(RowOf(AList, AIndex), URL);
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TFakeRowServices Services;
  TLoggingBrowser* Browser = nullptr;
};

class RowActionsSheets : public TRowActionsTest {};
class TelephoneChoice : public TRowActionsTest {};
class PictureDownload : public TRowActionsTest {};

// ---------------------------------------------------------------------------
// Sheets

TEST_F(RowActionsSheets, PlaceSheetLeavesTheRankingTabClosesTheReportAndOpensOnce) {
  Open();
  TDataEntry& Ad = SelectedCar();
  // The report is opened first so that there is a sheet to be closed by the next request.
  W().ShowReportSheet(&Ad);
  ASSERT_NE(W().DefaultStand()->Find("TReport"), nullptr);
  W().SetCurrentTab(tPriceRanking);
  Browser->SetUrl(QStringLiteral("https://ranking.example/list"));
  GLog.clear();

  W().RowActions().ShowPosition(&Cars());

  EXPECT_EQ(W().CurrentTab(), tiOverview);
  const int Tab = Index(QStringLiteral("tab 0"));
  const int Hide = Index(QStringLiteral("SetShown(false)"));
  const int Closed = Index(QStringLiteral("hidden TReport"));
  const int Made = Index(QStringLiteral("create TViewLocation"));
  const int Init = Index(QStringLiteral("DoInit TViewLocation"));
  // Five steps in strict order: change the tab, hide the browser, close the report, make the new
  // form, start it. As Tab must be at least 0 and each index larger than the last, a missing step
  // fails too.
  EXPECT_TRUE(Tab >= 0 && Tab < Hide && Hide < Closed && Closed < Made && Made < Init) << GLog.join(", ").toStdString();
  EXPECT_EQ(W().DefaultStand()->Find("TReport"), nullptr);
  EXPECT_FALSE(Browser->IsShown());

  TStandInSheet* Place = Sheet("TViewLocation");
  ASSERT_NE(Place, nullptr);
  // The street is empty and the postal code has lost its country prefix.
  EXPECT_EQ(Place->Text, QStringLiteral("80331||München|48.137|11.575"));
  EXPECT_EQ(Place->DoInits, 1);
  ASSERT_NE(Place->FI, nullptr);
  EXPECT_TRUE(Place->FI->IsShown());
  EXPECT_EQ(GLog.count(QStringLiteral("DoInit TViewLocation")), 1);
  // Waits for the slide to end, or the picture would show the sheet halfway in.
  ASSERT_TRUE(WaitForSettledWindow()) << "the sheet did not finish sliding in";
  TScreenshot::Save(W(), QStringLiteral("place"));

  // A second request while it is shown changes nothing, not even its data.
  GLog.clear();
  // A different city, so that data handed over by mistake would change the text compared below.
  TLocationEntry Other;
  Other.City = QStringLiteral("Hamburg");
  W().ShowLocationSheet(Other);
  EXPECT_TRUE(GLog.isEmpty()) << GLog.join(", ").toStdString();
  EXPECT_EQ(Sheet("TViewLocation"), Place);
  EXPECT_EQ(Place->DoInits, 1);
  EXPECT_EQ(Place->Text, QStringLiteral("80331||München|48.137|11.575"));
  EXPECT_EQ(W().DefaultStand()->Entries().size(), 1);
}

TEST_F(RowActionsSheets, PlaceRouteAndRailParkTheBrowserAndHandTheirData) {
  // One table for three actions of the same shape. The route joins the user's own address with the
  // ad's place; the rail sheet gets the two cities alone.
  struct TCase {
    const char* Class;
    void (TVehicleRowActions::*Action)(TKTVDataList*);
    const char* Text;
  } Cases[] = {
      {"TViewLocation", &TVehicleRowActions::ShowPosition, "80331||München|48.137|11.575"},
      {"TRouteFinder", &TVehicleRowActions::ShowRoute, "Hauptstr. 1|10115|Berlin|52.52|13.405||80331|München"},
      {"TRailInfo", &TVehicleRowActions::ShowRailInfo, "Berlin|München"},
  };
  Open();
  TProperties& P = DM().CurrentPropertiesRef();
  // The user's address from the settings is where route and rail journey begin.
  P.Street = QStringLiteral("Hauptstr. 1");
  P.Postalcode = QStringLiteral("10115");
  P.City = QStringLiteral("Berlin");
  P.UserLat = 52.52;
  P.UserLon = 13.405;
  SelectedCar();
  for (const TCase& C : Cases) {
    // The action before left the browser hidden and on a blank page, so each round first returns
    // to the vehicles and gives it a page again.
    W().VehiclesClick();
    Browser->SetShown(true);
    Browser->SetUrl(QStringLiteral("https://ads.example/page"));
    GLog.clear();
    (W().RowActions().*C.Action)(&Cars());
    // Blanked (the page is kept to come back to), hidden, then the sheet.
    const int Blank = Index(QStringLiteral("ShowAboutBlank"));
    EXPECT_TRUE(Blank >= 0 && Blank < Index(QStringLiteral("SetShown(false)")) &&
                Index(QStringLiteral("SetShown(false)")) < Index(QStringLiteral("create ") + QLatin1String(C.Class)))
        << C.Class << ": " << GLog.join(", ").toStdString();
    // Blanking has replaced the address in the browser, so the session must have kept the old one.
    EXPECT_EQ(DM().Session().LastUrl(), QStringLiteral("https://ads.example/page")) << C.Class;
    TStandInSheet* Form = Sheet(C.Class);
    ASSERT_NE(Form, nullptr) << C.Class;
    EXPECT_EQ(Form->Text, QString::fromUtf8(C.Text)) << C.Class;
    EXPECT_EQ(Form->DoInits, 1) << C.Class;
    // The one sheet shown: the one before was closed.
    EXPECT_EQ(W().DefaultStand()->Entries().size(), 1) << C.Class;
  }
}

TEST_F(RowActionsSheets, ValuationTakesTheCarListsSelectionWhicheverTypeIsCurrent) {
  Open();
  // Focus exists only in an active window; without waiting for it, the focus check further down
  // would find none.
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  TDataEntry& Car = SelectedCar();
  auto Truck = std::make_unique<TTruckBigDataEntry>();
  Truck->IntID = QStringLiteral("truck-1");
  L(lgVehicles, 3)->AddDataEntry(std::move(Truck), dmCars, true);
  L(lgVehicles, 3)->SetItemIndex(0);
  W().CarsOnButtonClick(W().VehicleButton(3));
  // Makes sure the trucks really are the current list, so that a valuation following the current
  // type would pick the wrong ad.
  ASSERT_EQ(DM().ListModels().CarsActiveList(), &L(lgVehicles, 3)->Model());

  W().RowActions().ShowValuation(lgVehicles);
  TStandInSheet* Valuation = Sheet("TDAT");
  ASSERT_NE(Valuation, nullptr);
  ASSERT_NE(std::get_if<const TDataEntry*>(&Valuation->Data), nullptr);
  // The addresses are compared: the valuation gets the row's own ad, unlike the confirmation,
  // which works on a copy.
  EXPECT_EQ(*std::get_if<const TDataEntry*>(&Valuation->Data), &Car);
  // The toolbar has the focus when the sheet starts.
  EXPECT_EQ(Valuation->FocusAtInit, Valuation->tbTop);

  // Without a car the sheet opens empty.
  W().DefaultStand()->CloseAll("TDAT");
  // The first sheet had to be closed before this, since a request for a sheet that is already
  // shown does nothing.
  W().ShowDATSheet(nullptr);
  ASSERT_NE(Sheet("TDAT"), nullptr);
  EXPECT_EQ(Sheet("TDAT")->Text, QStringLiteral("no ad"));
  EXPECT_EQ(Sheet("TDAT")->DoInits, 1);
}

TEST_F(RowActionsSheets, ConfirmationIsRefusedWhileTheMetalCanvasIsInUse) {
  const QString Refusal = QStringLiteral(
      "Um die Kaufbestätigung nutzen zu können, deaktivieren Sie bitte die Option \"Metal2 API verwenden\" in den "
      "Einstellungen (Erweitert).\n\nBitte starten Sie danach Varnok Zuro erneut.");
  // Either condition alone is enough: the setting is switched on now, or the canvas was in use
  // when the program started. A setting switched off again therefore takes effect after a restart.
  for (const auto& [Setting, AtStart] : {std::pair{true, false}, std::pair{false, true}}) {
    TMainDeps Deps;
    // The binding is copied into the lambda by name, since C++17 does not allow capturing it
    // directly. The copy also outlives the loop's round.
    Deps.Metal2AtStart = [AtStart = AtStart] { return AtStart; };
    // The window of the round before has to go before Open() builds the next one with other start
    // conditions.
    if (FWindow) {
      FWindow.reset();
      Destroy();
    }
    Open(false, Deps);
    DM().CurrentPropertiesRef().EnableMetal2API = Setting;
    SelectedCar();
    Dialogs.QueueAnswer(TDialogButton::Ok);
    GLog.clear();
    W().RowActions().ShowConfirmation(&Cars());
    ASSERT_FALSE(Dialogs.Shown().isEmpty());
    EXPECT_EQ(Dialogs.Shown().last().Kind, TDialogKind::Information);
    EXPECT_EQ(Dialogs.Shown().last().Text, Refusal);
    EXPECT_EQ(Dialogs.Shown().last().Buttons, TDialogButtons(TDialogButton::Ok));
    EXPECT_EQ(W().DefaultStand()->Find("TReport"), nullptr);
    // The refusal comes before any other step: no tab changes, no browser is hidden and no sheet
    // is closed.
    EXPECT_TRUE(GLog.isEmpty()) << GLog.join(", ").toStdString();
    // Served within the round, before the window that asked is taken down.
    ASSERT_TRUE(ServePostedSoFar());  // the answer
  }
}

TEST_F(RowActionsSheets, ConfirmationGetsACopyOfTheAdsOwnClass) {
  Open();
  // A class with its own type, so that a copy cut down to the base class would show.
  auto Ad = std::make_unique<TTrailerDataEntry>();
  Ad->IntID = QStringLiteral("semi-1");
  Ad->City = QStringLiteral("Bremen");
  Ad->Telephone = {QStringLiteral("0421 1")};
  TKTVDataList& Semis = *L(lgVehicles, 4);
  Semis.AddDataEntry(std::move(Ad), dmCars, true);
  Semis.SetItemIndex(0);
  TDataEntry& Row = *Semis.SelectedItem()->CarsData();

  W().RowActions().ShowConfirmation(&Semis);
  TStandEntry* Entry = W().DefaultStand()->Find("TReport");
  ASSERT_NE(Entry, nullptr);
  auto* Report = qobject_cast<TReport*>(Entry->Widget());
  ASSERT_NE(Report, nullptr);
  EXPECT_EQ(Report->FI, Entry);
  // The cast succeeds only if the copy was made with the class of the original.
  ASSERT_NE(dynamic_cast<TTrailerDataEntry*>(Report->fEntry.get()), nullptr);
  EXPECT_NE(Report->fEntry.get(), &Row);
  EXPECT_EQ(Report->fEntry->IntID, QStringLiteral("semi-1"));
  // Changes the copy and then looks at the row: what is edited in the confirmation must not reach
  // the list.
  Report->fEntry->City = QStringLiteral("Kiel");
  EXPECT_EQ(Row.City, QStringLiteral("Bremen"));
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(RowActionsSheets, CloseAllSheetsClosesEveryListedClassAndNothingElse) {
  Open();
  TDataEntry& Ad = SelectedCar();
  W().ShowReportSheet(&Ad);
  // Shown directly on the stand, because the window's own routines close the sheets before, and
  // four are needed at the same time.
  W().DefaultStand()->Show(new TDAT(nullptr));
  W().DefaultStand()->Show(new TViewLocation(nullptr));
  // Its class is not among the names the window closes, so it must be the one left over.
  auto* Other = new QLabel(QStringLiteral("no sheet of the list"));
  W().DefaultStand()->Show(Other);
  ASSERT_EQ(W().DefaultStand()->Entries().size(), 4);

  W().CloseAllSheets();
  ASSERT_EQ(W().DefaultStand()->Entries().size(), 1);
  EXPECT_EQ(W().DefaultStand()->Entries().first()->Widget(), Other);
  // The list is checked by its length and both ends; adding a sheet class to the window means
  // changing these lines as well.
  EXPECT_EQ(W().SheetClassNames().size(), 23);
  EXPECT_STREQ(W().SheetClassNames().first(), "TKFZNewMask");
  EXPECT_STREQ(W().SheetClassNames().last(), "TDAT");
}

TEST_F(RowActionsSheets, TheWaitSheetComesAfterTheSameStepsAndGoesWithItsEntry) {
  Open();
  TDataEntry& Ad = SelectedCar();
  W().ShowReportSheet(&Ad);
  W().SetCurrentTab(tiTopOffers);
  GLog.clear();

  TStandEntry* Entry = W().ShowWaitStatusSheet();
  ASSERT_NE(Entry, nullptr);
  // The wait sheet uses a stand of its own, so it does not count among the sheets on the default
  // stand.
  EXPECT_EQ(Entry->Stand(), W().SheetStand());
  auto* Wait = qobject_cast<TWaitStatus*>(Entry->Widget());
  ASSERT_NE(Wait, nullptr);
  EXPECT_EQ(Wait->FI, Entry);
  EXPECT_TRUE(Entry->IsShown());
  EXPECT_EQ(W().CurrentTab(), tiOverview);
  EXPECT_FALSE(Browser->IsShown());
  EXPECT_TRUE(Index(QStringLiteral("tab 0")) < Index(QStringLiteral("hidden TReport")))
      << GLog.join(", ").toStdString();
  EXPECT_EQ(W().SheetStand()->Entries().size(), 1);
  ASSERT_TRUE(WaitForSettledWindow()) << "the sheet did not finish sliding in";
  // A null result tells the caller that there is no new entry to close.
  TScreenshot::Save(W(), QStringLiteral("wait"));
  // A second one is not shown while the first is.
  EXPECT_EQ(W().ShowWaitStatusSheet(), nullptr);
  EXPECT_EQ(W().SheetStand()->Entries().size(), 1);

  // The caller ends the wait by closing the entry it was given; the sheet goes with it.
  Entry->Close();
  EXPECT_TRUE(W().SheetStand()->Entries().isEmpty());
}

TEST_F(RowActionsSheets, EveryActionWithoutASelectedRowDoesNothing) {
  Open();
  SelectedCar();
  // No row is selected although the list has one, so the actions cannot fall back on the first
  // row.
  Cars().SetItemIndex(-1);
  using TAction = std::function<void(TKTVDataList*)>;
  TVehicleRowActions& A = W().RowActions();
  const QList<std::pair<const char*, TAction>> Actions{
      {"position", [&](TKTVDataList* L) { A.ShowPosition(L); }},
      {"route", [&](TKTVDataList* L) { A.ShowRoute(L); }},
      {"rail", [&](TKTVDataList* L) { A.ShowRailInfo(L); }},
      {"confirmation", [&](TKTVDataList* L) { A.ShowConfirmation(L); }},
      {"open", [&](TKTVDataList* L) { A.Open(L); }},
      {"print", [&](TKTVDataList* L) { A.Print(L); }},
  };
  for (const auto& [Name, Action] : Actions) {
    // A null list has to be borne as well as a list without a selection.
    for (TKTVDataList* List : {&Cars(), static_cast<TKTVDataList*>(nullptr)}) {
      GLog.clear();
      Action(List);
      EXPECT_TRUE(GLog.isEmpty()) << Name << ": " << GLog.join(", ").toStdString();
    }
  }
  // Kept out of the table because it takes a group of lists instead of one list.
  A.ShowValuation(lgVehicles);
  EXPECT_TRUE(W().DefaultStand()->Entries().isEmpty());
  EXPECT_TRUE(Launcher->URLs().isEmpty());
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  // An opening that did not happen must not be counted either.
  EXPECT_EQ(DM().PlatformStatCounter()->GetStats(mpMobile), 0);
}

TEST_F(RowActionsSheets, OpenAndPrintReachTheLauncher) {
  Open();
  TDataEntry& Ad = SelectedCar();
  Ad.Marketplace = mpAutoScout24;
  Ad.SetURL(QStringLiteral("https://www.autoscout24.de/angebote/bmw-320d-7?cldtidx=1"));
  ASSERT_EQ(Cars().ViewMode(), vmKTV);
  // Checked beforehand, so the flag found later was set by Open.
  ASSERT_FALSE(Cars().CardView()->IgnoringNextClick());

  W().RowActions().Open(&Cars());
  ASSERT_EQ(Launcher->URLs().size(), 1);
  EXPECT_EQ(Launcher->URLs().first(), Ad.URL());
  // The opening is counted for the marketplace of the ad, and the other one stays at zero.
  EXPECT_EQ(DM().PlatformStatCounter()->GetStats(mpAutoScout24), 1);
  EXPECT_EQ(DM().PlatformStatCounter()->GetStats(mpMobile), 0);
  // The cards are told to pass over the next click.
  EXPECT_TRUE(Cars().CardView()->IgnoringNextClick());

  const QString PrintURL = Ad.GetPrintURL();
  ASSERT_FALSE(PrintURL.isEmpty());
  W().RowActions().Print(&Cars());
  ASSERT_EQ(Launcher->URLs().size(), 2);
  EXPECT_EQ(Launcher->URLs().last(), PrintURL);
  // Still 1 after two launches: printing is not counted as an opening.
  EXPECT_EQ(DM().PlatformStatCounter()->GetStats(mpAutoScout24), 1);
}

// ---------------------------------------------------------------------------
// Telephone

std::unique_ptr<TDataEntry> AdOf(TSearchEntryType AType, TMarketPlaces AMarket, const QStringList& ANumbers) {
  std::unique_ptr<TDataEntry> Ad = NewDataEntry(AType);
  // Built from the numbers of type and marketplace. A car from AutoScout24 becomes ad-0-2, the id
  // that later tests look for.
  Ad->IntID = QStringLiteral("ad-%1-%2").arg(int(AType)).arg(int(AMarket));
  Ad->Marketplace = AMarket;
  Ad->Telephone = ANumbers;
  Ad->City = QStringLiteral("Leipzig");
  Ad->SetURL(QStringLiteral("https://ads.example/%1").arg(Ad->IntID));
  return Ad;
}

TEST_F(TelephoneChoice, ANumberIsCalledWithoutOneTheMarketplacePageIsReadAgain) {
  // A known number is called at once. Without one, the marketplace and the type decide: mobile.de
  // and AutoScout24 pages are read again, WebMobil24 for the car but not for the truck, Quoka not
  // at all. Reading a mobile.de page is also marked as a direct call.
  struct TCase {
    const char* Name;
    TSearchEntryType Type;
    TMarketPlaces Market;
    QStringList Numbers;
    bool Calls;
    std::optional<TRefetchKind> Refetch;
    bool DirectCall;
  } Cases[] = {
      {"car with a number", sePKW, mpMobile, {QStringLiteral("0171 1")}, true, std::nullopt, false},
      {"mobile.de car", sePKW, mpMobile, {}, false, TRefetchKind::rkMobile, true},
      {"AutoScout24 car", sePKW, mpAutoScout24, {}, false, TRefetchKind::rkAutoScout24, false},
      {"WebMobil24 car", sePKW, mpWebMobil24, {}, false, TRefetchKind::rkWebMobil24, false},
      {"WebMobil24 truck", seTruckBig, mpWebMobil24, {}, false, std::nullopt, false},
      {"Quoka car", sePKW, mpQuoka, {}, false, std::nullopt, false},
      {"mobile.de motorcycle", seBike, mpMobile, {}, false, TRefetchKind::rkMobile, true},
  };
  Open();
  // Both panes must choose alike, so every case runs through each pane's own routine.
  for (const bool Parking : {false, true}) {
    for (const TCase& C : Cases) {
      const std::string Name = std::string(Parking ? "parking, " : "vehicles, ") + C.Name;
      TKTVDataList& List = *L(Parking ? lgParking : lgVehicles, int(C.Type));
      List.ClearAll();
      List.AddDataEntry(AdOf(C.Type, C.Market, C.Numbers), dmCars, true);
      TKTVDataEntry* Row = List.Items()[0]->TagObject();
      TDataEntry& Ad = *Row->CarsData();
      // Emptied for each case, because the fake keeps its record from one to the next.
      Services.Calls.clear();
      Services.Refetches.clear();

      const TRowSender Sender{&List, Row, 0, rskRowModel};
      if (Parking) W().ParkingTelephoneClick(Sender);
      else W().VehiclesOnTelephoneClick(Sender);

      ASSERT_EQ(Services.Calls.size(), C.Calls ? 1 : 0) << Name;
      if (C.Calls) {
        EXPECT_EQ(Services.Calls.first().Number, QStringLiteral("0171 1")) << Name;
        EXPECT_EQ(Services.Calls.first().IntID, Ad.IntID) << Name;
      }
      ASSERT_EQ(Services.Refetches.size(), C.Refetch ? 1u : 0u) << Name;
      if (!C.Refetch) continue;
      const TFakeRowServices::TRefetchCall& R = Services.Refetches.front();
      EXPECT_EQ(R.Kind, *C.Refetch) << Name;
      EXPECT_EQ(R.IsDirectCall, C.DirectCall) << Name;
      // The request is handed over on the window's thread; the reading itself happens on another,
      // as the next test shows.
      EXPECT_EQ(R.CallerThread, QThread::currentThread()) << Name;
      // A copy of the ad's own class; the row's ad is not touched.
      ASSERT_NE(R.Entry, nullptr) << Name;
      // The worker needs its own copy, since the row may be deleted while the page is being read.
      EXPECT_NE(R.Entry.get(), &Ad) << Name;
      EXPECT_EQ(R.Entry->AsSearchEntryType(), C.Type) << Name;
      EXPECT_EQ(R.Entry->IntID, Ad.IntID) << Name;
      R.Entry->City = QStringLiteral("Halle");
      EXPECT_EQ(Ad.City, QStringLiteral("Leipzig")) << Name;
    }
  }
  // A card's sender is no row model.
  TKTVDataList& List = *L(lgVehicles, 0);
  Services.Calls.clear();
  W().VehiclesOnTelephoneClick(TRowSender{&List, List.Items()[0]->TagObject(), 0, rskCard});
  W().VehiclesOnTelephoneClick(TRowSender{&List, nullptr, -1, rskRowModel});
  EXPECT_TRUE(Services.Calls.isEmpty());
  // The workers post their answers when they end, so they are joined first and the answers served
  // after that, while the window still exists.
  Services.JoinWorkers();
  ASSERT_TRUE(ServePostedSoFar());  // the workers' answers
}

TEST_F(TelephoneChoice, TheRefetchRunsOffTheMainThreadAndItsNumbersPlaceTheCall) {
  Open();
  // The page takes far longer than the steps of the main thread checked
  // against it, whatever the machine's load.
  Services.RefetchSleepMs = 2000;
  Services.RefetchNumbers = {QStringLiteral("0171 2")};
  TKTVDataList& List = *L(lgVehicles, 0);
  // Ticks of the window's loop while the worker still reads the page.
  int TicksWhileReading = 0;
  // Empty until the call has been placed, so the ticker tests the pointer before it reads the
  // flag.
  std::shared_ptr<std::atomic<bool>> Reading;
  QTimer Ticker;
  // At 10 milliseconds there is room for up to 200 ticks during the 2000 the worker sleeps; the
  // test asks for just one, so a slow machine does not fail it.
  Ticker.setInterval(10);
  QObject::connect(&Ticker, &QTimer::timeout, [&] {
    if (Reading && !Reading->load()) ++TicksWhileReading;
  });
  Ticker.start();

  CallNewAd(List, AdOf(sePKW, mpAutoScout24, {}));
  ASSERT_EQ(Services.Refetches.size(), 1u);
  const TFakeRowServices::TRefetchCall& R = Services.Refetches.front();
  Reading = R.Finished;
  EXPECT_FALSE(R.Finished->load());  // back before the page was read
  ASSERT_TRUE(ServeEventsUntil([&] { return !Services.Calls.isEmpty(); }, 20000));
  // The window kept running while the worker waited.
  EXPECT_GT(TicksWhileReading, 0);
  // The thread is read from an atomic, because the worker sets it while the test may be looking.
  EXPECT_NE(R.WorkerThread->load(), nullptr);
  EXPECT_NE(R.WorkerThread->load(), QThread::currentThread());
  // UMNUMBER_RELOADED: the call, and no direct-call question.
  EXPECT_EQ(Services.Calls.first().Number, QStringLiteral("0171 2"));
  EXPECT_EQ(Services.Calls.first().IntID, QStringLiteral("ad-0-2"));
  // The number was found on the worker, but the call has to be placed from the window's thread.
  EXPECT_EQ(Services.Calls.first().Thread, QThread::currentThread());
  // Leaves time for a direct-call question that should not come.
  ServeEventsFor(20);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(TelephoneChoice, MobileNumbersComeBackAsADirectCall) {
  Open();
  Services.RefetchSleepMs = 20;
  Services.RefetchNumbers = {QStringLiteral("0160 3")};
  TKTVDataList& List = *L(lgParking, 7);
  // Queued before the click, as the question comes up by itself when the numbers arrive.
  Dialogs.QueueAnswer(TDialogButton::Cancel);
  CallNewAd(List, AdOf(seBike, mpMobile, {}), true);
  // Waits for both, so the test does not depend on which of call and question comes first.
  ASSERT_TRUE(ServeEventsUntil([&] { return !Services.Calls.isEmpty() && !Dialogs.Shown().isEmpty(); }, 20000));
  EXPECT_EQ(Services.Calls.first().Number, QStringLiteral("0160 3"));
  // UMNUMBER_RELOADED_DIRECTCALL asks whether direct calls stay on.
  EXPECT_EQ(Dialogs.Shown().first().Buttons, TDialogButton::Ok | TDialogButton::Cancel);
  ASSERT_TRUE(ServePostedSoFar());  // the answer
}

TEST_F(TelephoneChoice, NoNumbersFoundChangesNothing) {
  Open();
  // Switched on beforehand, so that the check at the end shows whether an empty result switches it
  // off.
  DM().Session().SetDirectCallStatus(true);
  TKTVDataList& List = *L(lgVehicles, 0);
  CallNewAd(List, AdOf(sePKW, mpMobile, {}));
  // With no call and no dialog to wait for, the counted answer is the one sign that the worker is
  // finished.
  ASSERT_TRUE(ServeEventsUntil([&] { return Services.NotLoadedAnswers == 1; }, 20000));
  ServeEventsFor(20);
  EXPECT_TRUE(Services.Calls.isEmpty());
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_TRUE(DM().Session().DirectCallStatus());
  EXPECT_TRUE(List.Items()[0]->TagObject()->CarsData()->Telephone.isEmpty());
}

TEST_F(TelephoneChoice, DeletingTheRowWhileTheRefetchRunsHarmsNothing) {
  Open();
  // Long enough for the list to be emptied on the next lines before the numbers arrive.
  Services.RefetchSleepMs = 200;
  Services.RefetchNumbers = {QStringLiteral("0171 4")};
  TKTVDataList& List = *L(lgVehicles, 0);
  CallNewAd(List, AdOf(sePKW, mpAutoScout24, {}));
  List.ClearAll();
  ASSERT_TRUE(ServeEventsUntil([&] { return !Services.Calls.isEmpty(); }, 20000));
  // The call still knows its ad although the row is gone, because the worker kept a copy.
  EXPECT_EQ(Services.Calls.first().IntID, QStringLiteral("ad-0-2"));
  EXPECT_EQ(List.RowCount(), 0);
}

// ---------------------------------------------------------------------------
// Pictures

const QByteArray Picture(5000, 'p');

std::unique_ptr<TDataEntry> PictureCar(const QString& AIntID, bool AParked) {
  std::unique_ptr<TDataEntry> Ad = NewDataEntry(sePKW);
  Ad->IntID = AIntID;
  Ad->IsParked = AParked;
  return Ad;
}

TEST_F(PictureDownload, ParkedAdsAreCachedAndOnlyTheVehicleListsAskForTheDarkPicture) {
  // Two independent rules. The pane decides the picture: the vehicle lists follow the window's
  // mode, the parking pane asks for the light one. The ad's parked flag decides the cache,
  // whatever the pane: the fourth case is in the parking pane without being parked and writes no
  // file, the fifth is parked in a vehicle list and gets a dark picture and a file.
  struct TCase {
    bool Dark;
    bool ParkingVariant;
    bool Parked;
    bool ExpectedDark;
  } Cases[] = {{true, false, false, true},
               {false, false, false, false},
               {true, true, true, false},
               {false, true, false, false},
               {true, false, true, true}};
  int N = 0;
  for (const TCase& C : Cases) {
    if (FWindow) {
      // The workers are joined before the window goes, so none of them answers to a window that no
      // longer exists.
      Services.JoinWorkers();
      FWindow.reset();
      Destroy();
    }
    Open(C.Dark);
    ASSERT_EQ(DM().IsDarkMode(), C.Dark);
    const QString IntID = QStringLiteral("pic%1").arg(++N);
    TKTVDataList& List = *L(C.ParkingVariant ? lgParking : lgVehicles, 0);
    List.AddDataEntry(PictureCar(IntID, C.Parked), dmCars, true);
    AskPicture(List, 0, Picture, C.ParkingVariant);
    TDataEntry& Ad = *List.Items()[0]->TagObject()->CarsData();
    ASSERT_TRUE(ServeEventsUntil([&] { return Ad.HasPicture(); }, 20000)) << N;
    EXPECT_EQ(Ad.Picture()->Bytes(), Picture) << N;
    std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
    ASSERT_EQ(Services.Pictures->Fetches.size(), 1) << N;
    EXPECT_EQ(Services.Pictures->Fetches.first().IsDark, C.ExpectedDark) << N;
    EXPECT_EQ(DM().FileCache()->Exists(IntID + QStringLiteral(".dat")), C.Parked) << N;
    // The fake outlives the window, so its record has to be emptied for the count of the next
    // round.
    Services.Pictures->Fetches.clear();
  }
}

TEST_F(PictureDownload, RunsOnTheBackgroundPoolAndLandsInItsOwnRow) {
  Open();
  // Set before the request, so that the fetch stops in the worker and can be looked at there.
  Services.Pictures->Hold = true;
  // The same listing id in the vehicles' and the parking's car lists.
  TKTVDataList& Parking = *L(lgParking, 0);
  TKTVDataList& Vehicles = *L(lgVehicles, 0);
  Vehicles.AddDataEntry(PictureCar(QStringLiteral("second"), false), dmCars, true);
  Parking.AddDataEntry(PictureCar(QStringLiteral("second"), true), dmCars, true);
  // Goes on top and moves the wanted ad to index 1. A result delivered to the first row would then
  // be noticed.
  Parking.AddDataEntry(PictureCar(QStringLiteral("first"), true), dmCars, true);
  ASSERT_EQ(Parking.Items()[1]->TagObject()->CarsData()->IntID, QStringLiteral("second"));

  AskPicture(Parking, 1, Picture);
  // The fetch has reached the worker and waits there, so the thread counts below are taken at a
  // known moment.
  ASSERT_TRUE(ServeEventsUntil([&] { return Services.PicturesWaiting() == 1; }, 20000));
  EXPECT_GE(DM().BackgroundWorker()->WorkerThread()->activeThreadCount(), 1);
  // The download must use the data module's own pool and leave the application's global one alone.
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
  {
    std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
    EXPECT_NE(Services.Pictures->Fetches.first().Thread, QThread::currentThread());
  }
  Services.ReleasePictures();
  TDataEntry& Second = *Parking.Items()[1]->TagObject()->CarsData();
  ASSERT_TRUE(ServeEventsUntil([&] { return Second.HasPicture(); }, 20000));
  // Neither the row above nor the ad with the same id in the other list may get the picture: the
  // id alone does not decide where it lands.
  EXPECT_FALSE(Parking.Items()[0]->TagObject()->CarsData()->HasPicture());
  EXPECT_FALSE(Vehicles.Items()[0]->TagObject()->CarsData()->HasPicture());
}

TEST_F(PictureDownload, AResultForARowThatLeftIsDropped) {
  Open();
  Services.Pictures->Hold = true;
  TKTVDataList& Parking = *L(lgParking, 0);
  Parking.AddDataEntry(PictureCar(QStringLiteral("gone"), true), dmCars, true);
  AskPicture(Parking, 0, Picture);
  ASSERT_TRUE(ServeEventsUntil([&] { return Services.PicturesWaiting() == 1; }, 20000));
  Parking.ClearAll();
  // Takes the place the old ad had, index 0. A result delivered by index would land in this ad.
  Parking.AddDataEntry(PictureCar(QStringLiteral("other"), true), dmCars, true);
  Services.ReleasePictures();
  ServeEventsUntil([&] { return Services.PicturesWaiting() == 0; }, 20000);
  // The fetch is over, but its result still has to travel through the event loop; only after that
  // does an empty row mean something.
  ServeEventsFor(100);
  EXPECT_FALSE(Parking.Items()[0]->TagObject()->CarsData()->HasPicture());
  // The ad was parked, so its picture would have been cached had the result not been dropped.
  EXPECT_FALSE(DM().FileCache()->Exists(QStringLiteral("gone.dat")));
}

TEST_F(PictureDownload, NothingWithoutAURLOrARow) {
  Open();
  TKTVDataList& List = *L(lgVehicles, 0);
  List.AddDataEntry(PictureCar(QStringLiteral("none"), false), dmCars, true);
  W().VehiclesOnDownloadPicture(RowOf(List, 0), QString());
  // The address is good and the row is missing; the first call has it the other way round. Each is
  // enough to stop the download.
  W().VehiclesOnDownloadPicture(TRowSender{&List, nullptr, -1, rskList}, QStringLiteral("https://img.example/x.jpg"));
  W().ParkingPlaceOnDownloadPicture(TRowSender{&List, nullptr, -1, rskList}, QStringLiteral("https://img.example/x.jpg"));
  // Gives a fetch that was started by mistake time to show up in the record.
  ServeEventsFor(100);
  std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
  EXPECT_TRUE(Services.Pictures->Fetches.isEmpty());
}

TEST_F(PictureDownload, AListingIdThatWouldLeaveTheCacheWritesNothing) {
  Open();
  TKTVDataList& Parking = *L(lgParking, 0);
  // Put together with the ending, this id gives ../x.dat, a file beside the cache folder instead
  // of in it.
  Parking.AddDataEntry(PictureCar(QStringLiteral("../x"), true), dmCars, true);
  TDataEntry& Ad = *Parking.Items()[0]->TagObject()->CarsData();
  AskPicture(Parking, 0, Picture);
  // The row gets its picture; no file is written, in the cache or beside it.
  ASSERT_TRUE(ServeEventsUntil([&] { return Ad.HasPicture(); }, 20000));
  // The row has its picture already; this leaves time for a file written later.
  ServeEventsFor(50);
  EXPECT_FALSE(DM().FileCache()->Exists(QStringLiteral("../x.dat")));
  // Searches the whole home of the test, with hidden files and subfolders, as a file could have
  // landed anywhere outside the cache.
  QDirIterator It(HomePath(QString()), {QStringLiteral("x.dat")}, QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  // The message is built only when the check fails, so next() is called just when there is a file
  // to name.
  EXPECT_FALSE(It.hasNext()) << It.next().toStdString();
}

}  // namespace

#include "RowActionsTest.moc"
