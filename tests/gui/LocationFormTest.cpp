// The location form against a stand-in geocoding service: the design, the
// found places as address rows with coordinate child rows, what OK takes
// from an address row and from a coordinate row, cancel, the three
// messages, the background search from the start, the address-search
// adapter's callback, a form closed before its answer, and pictures.
// Offscreen; the background result wait at 0 ms.

#include "FakeServiceServer.h"
#include "gui/KTV.OSX.GUI.Forms.GetLocation.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using S = QString;

const QByteArray GeoPath = "/maps/api/geocode/json";
// The three messages mark where a search stopped: the first comes before any request, the second
// after an answer reporting failure, the third on OK when there is no row to take.
const QString BadAddressText = S("Bitte geben Sie eine korrekte Adresse ein.");
const QString NotFoundText = S("Die eingegebene Adresse scheint nicht korrekt zu sein.");
const QString NoChoiceText = S("Sie haben keine korrekte Adresse gewählt.");

// The tests rely on the order: Berlin is row 0, Schkeuditz row 1. All four coordinates differ, so
// a swapped row or a swapped latitude and longitude shows up.
const QByteArray TwoPlaces = R"({"results":[
  {"formatted_address":"Invalidenstraße 1, 10115 Berlin, Deutschland",
   "geometry":{"location":{"lat":52.5323,"lng":13.3846}}},
  {"formatted_address":"Invalidenstraße 1, 04435 Schkeuditz, Deutschland",
   "geometry":{"location":{"lat":51.3975,"lng":12.2211}}}],"status":"OK"})";

class LocationForm : public TMainWindowTest {
protected:
  // A failed ASSERT in SetUp keeps the test body from running, so no test searches without a
  // server address. The address has to be known before it is entered as the geocoding service.
  void SetUp() override {
    TMainWindowTest::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{S("geocoding"), Server.Origin()}}, {{S("geocodingkey"), S("k-1")}});
    Server.SetReply("GET", GeoPath, {200, "application/json", TwoPlaces});
    TfrGetLocation::SetResultDelay(0);
  }
  // The form goes first, before the base class takes down its own part, since the searches run as
  // jobs of the data module. Delay and service addresses are static settings and would otherwise
  // carry over into the next test.
  void TearDown() override {
    delete Form.data();
    TfrGetLocation::SetResultDelay(1000);
    TServiceConfig::ResetToDefaults();
    TMainWindowTest::TearDown();
  }
  // Gives each call a new form with an empty tree and deletes the one before; the data module is
  // created only once. open() returns at once, unlike exec(), so the test can go on working with
  // the form.
  TfrGetLocation& Open(bool AFromStart = false) {
    if (!FDM) Create();
    delete Form.data();
    Form = new TfrGetLocation;
    Form->Setup(nullptr, AFromStart);
    Form->open();
    QCoreApplication::processEvents();
    return *Form;
  }
  // Types AText and presses Enter; waits for the answer.
  void Search(const QString& AText) {
    Form->txtLocation()->setText(AText);
    QTest::keyClick(Form->txtLocation(), Qt::Key_Return);
    // The condition already holds when an address is refused without a request, so the helper
    // serves those cases too. A timeout ends only this helper, not the calling test.
    ASSERT_TRUE(Serve([&] { return !Form->Searching(); }, 20000));
    QCoreApplication::processEvents();
  }
  QTreeWidget* Tree() { return Form->lvLocationResult(); }

  TFakeServiceServer Server;
  // Becomes null when the form is deleted, so Open and TearDown can delete it without knowing
  // whether a test already did.
  QPointer<TfrGetLocation> Form;
};

TEST_F(LocationForm, DesignAndFocus) {
  Create();
  QWidget Owner;
  Owner.setGeometry(100, 80, 900, 700);
  Owner.show();
  // Made by hand and not through Open, because centring can only be checked against an owner
  // window.
  Form = new TfrGetLocation(&Owner);
  Form->open();
  // Position and focus are settled only once the window is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.data()));
  EXPECT_EQ(Form->windowTitle(), S("Varnok Zuro - Standort Ermitteln"));
  EXPECT_EQ(Form->size(), QSize(374, 331));
  // Allows a pixel each way for rounding: without a frame, 700 - 331 leaves 369 pixels of height,
  // which cannot be split evenly.
  EXPECT_LE((Form->frameGeometry().center() - Owner.frameGeometry().center()).manhattanLength(), 2);
  EXPECT_EQ(QApplication::focusWidget(), Form->txtLocation());
  for (const char* Name : {"Label1", "txtLocation", "grpLocationResults", "lvLocationResult", "aniMain", "pcmdOk",
                           "pcmdAbort"})
    EXPECT_NE(Form->findChild<QWidget*>(S(Name)), nullptr) << Name;
  EXPECT_EQ(Form->ClearEditButton1()->objectName(), S("ClearEditButton1"));
  EXPECT_EQ(Form->EditButton1()->objectName(), S("EditButton1"));
  EXPECT_EQ(Form->txtLocation()->placeholderText(), S("Im Format: Strasse, PLZ, Ort"));
  EXPECT_EQ(Form->Label1()->text(), S("Bitte geben Sie Ihren Standort ein:"));
  EXPECT_EQ(Form->grpLocationResults()->title(), S("Gefundene Adressen:"));
  const QTreeWidgetItem* Header = Form->lvLocationResult()->headerItem();
  EXPECT_EQ((QStringList{Header->text(0), Header->text(1), Header->text(2)}), (QStringList{"Adresse", "Lat", "Lon"}));
  EXPECT_EQ(Form->lvLocationResult()->header()->sectionResizeMode(0), QHeaderView::Stretch);
  EXPECT_TRUE(Form->aniMain()->isHidden());
  EXPECT_FALSE(Form->pcmdOk()->isEnabled());
  EXPECT_EQ(Form->pcmdOk()->text(), S("Übernehmen"));
  EXPECT_EQ(Form->pcmdAbort()->text(), S("Abbrechen"));
  Form->txtLocation()->setText(S("Invalidenstraße"));
  Form->ClearEditButton1()->trigger();
  EXPECT_EQ(Form->txtLocation()->text(), S());
}

TEST_F(LocationForm, TwoResultsShowAsAddressAndCoordinateRows) {
  Open();
  Form->txtLocation()->setText(S("Invalidenstraße 1"));
  Form->EditButton1()->trigger();
  // These two checks come before Serve: the trigger must return while the search still runs, with
  // the progress bar visible.
  EXPECT_TRUE(Form->Searching());
  EXPECT_FALSE(Form->aniMain()->isHidden());
  ASSERT_TRUE(Serve([&] { return !Form->Searching(); }, 20000));
  ASSERT_EQ(Tree()->topLevelItemCount(), 2);
  QTreeWidgetItem* First = Tree()->topLevelItem(0);
  QTreeWidgetItem* Second = Tree()->topLevelItem(1);
  EXPECT_EQ(First->text(0), S("Invalidenstraße 1, 10115 Berlin, Deutschland"));
  // The address takes the whole width of its row, which is why the coordinates stand in columns 1
  // and 2 of a child row.
  EXPECT_TRUE(First->isFirstColumnSpanned());
  EXPECT_TRUE(First->isExpanded());
  EXPECT_FALSE(Second->isExpanded());
  ASSERT_EQ(First->childCount(), 1);
  // The rows show a decimal comma, 52.5323 as 52,5323. DataResult gives the coordinates as
  // numbers, which OkTakesTheChosenPlace checks.
  EXPECT_EQ(First->child(0)->text(1), S("52,5323"));
  EXPECT_EQ(First->child(0)->text(2), S("13,3846"));
  EXPECT_EQ(Second->child(0)->text(1), S("51,3975"));
  // Only the first place is expanded, yet the second is selected. OK without another click
  // therefore takes Schkeuditz, not Berlin.
  EXPECT_TRUE(Second->isSelected());
  EXPECT_TRUE(Form->pcmdOk()->isEnabled());
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_TRUE(Form->aniMain()->isHidden());
}

// OK on the address row selected for the dealer takes its coordinate row.
TEST_F(LocationForm, OkTakesTheChosenPlace) {
  // Top is the index of the address row; Child chooses the coordinate row below it. Both rows of
  // one place must give the same result.
  struct TCase {
    const char* Name;
    int Top;
    bool Child;
    double Lat, Lon;
  };
  const std::vector<TCase> Cases = {
      {"second address row (preselected)", 1, false, 51.3975, 12.2211},
      {"first address row", 0, false, 52.5323, 13.3846},
      {"coordinate row of the first", 0, true, 52.5323, 13.3846},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Open();
    Search(S("Invalidenstraße 1"));
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    QTreeWidgetItem* Row = Tree()->topLevelItem(Case.Top);
    if (Case.Child) Row = Row->child(0);
    Tree()->setCurrentItem(Row);
    Form->pcmdOk()->click();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_TRUE(Form->DataResult().Ok);
    EXPECT_DOUBLE_EQ(Form->DataResult().Lat, Case.Lat);
    EXPECT_DOUBLE_EQ(Form->DataResult().Lon, Case.Lon);
    EXPECT_TRUE(Dialogs.Shown().isEmpty());
  }
}

TEST_F(LocationForm, CancelReturnsNothing) {
  Open();
  Search(S("Invalidenstraße 1"));
  // A row with coordinates is chosen first, so that the zeros below come from cancelling and not
  // from a missing choice.
  Tree()->setCurrentItem(Tree()->topLevelItem(0)->child(0));
  Form->pcmdAbort()->click();
  EXPECT_EQ(Form->result(), QDialog::Rejected);
  EXPECT_FALSE(Form->DataResult().Ok);
  EXPECT_EQ(Form->DataResult().Lat, 0);
  EXPECT_EQ(Form->DataResult().Lon, 0);
}

TEST_F(LocationForm, Messages) {
  struct TCase {
    const char* Name;
    QString Address;
    TFakeReply Reply;
    int Requests;
    QString Shown;  // "" for none
    TDialogKind Kind;
  };
  // "Berlin" is refused before any request, while "Invalidenstraße 1" with its 17 characters is
  // sent. The first two cases have two good places in the reply: the tree must stay empty because
  // nothing was asked, or because the status is 500. An empty list with status OK is no error and
  // gives no message.
  const std::vector<TCase> Cases = {
      {"six characters", S("Berlin"), {200, "application/json", TwoPlaces}, 0, BadAddressText,
       TDialogKind::Information},
      {"server error", S("Invalidenstraße 1"), {500, "application/json", TwoPlaces}, 1, NotFoundText,
       TDialogKind::Warning},
      {"not found", S("Invalidenstraße 1"), {200, "application/json", R"({"results":[],"status":"ZERO_RESULTS"})"}, 1,
       NotFoundText, TDialogKind::Warning},
      {"empty list", S("Invalidenstraße 1"), {200, "application/json", R"({"results":[],"status":"OK"})"}, 1, S(),
       TDialogKind::Information},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Server.SetReply("GET", GeoPath, Case.Reply);
    // Requests and shown dialogs add up over the whole test, so each case looks only at what came
    // after its own starting counts.
    const int Before = Server.RequestCount();
    Open();
    const int Seen = Dialogs.Shown().size();
    // Queued before the search, which brings up the message. The case without a message queues
    // nothing, or the answer would be left over for a later dialog.
    if (!Case.Shown.isEmpty()) Dialogs.QueueAnswer(TDialogButton::Ok);
    Search(Case.Address);
    EXPECT_EQ(Server.RequestCount() - Before, Case.Requests);
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(Form->aniMain()->isHidden());
    const QList<TShownDialog> Shown = Dialogs.Shown().mid(Seen);
    if (Case.Shown.isEmpty()) {
      EXPECT_TRUE(Shown.isEmpty());
    } else {
      ASSERT_EQ(Shown.size(), 1);
      EXPECT_EQ(Shown[0].Kind, Case.Kind);
      EXPECT_EQ(Shown[0].Text, Case.Shown);
    }
  }
  // OK with an empty tree (the last case left it so).
  const int Seen = Dialogs.Shown().size();
  Dialogs.QueueAnswer(TDialogButton::Ok);
  // Calls the handler directly: OK starts out disabled, and click() does nothing on a disabled
  // button.
  Form->pcmdOkClick();
  ASSERT_EQ(Dialogs.Shown().size(), Seen + 1);
  EXPECT_EQ(Dialogs.Shown().last().Kind, TDialogKind::Warning);
  EXPECT_EQ(Dialogs.Shown().last().Text, NoChoiceText);
  EXPECT_FALSE(Form->DataResult().Ok);
  // The message does not close the form, so the dealer can search again.
  EXPECT_TRUE(Form->isVisible());
}

// From the start the search runs in the background as well (the window
// keeps answering) and its result shows as soon as it comes.
TEST_F(LocationForm, FromStartSearchesInTheBackground) {
  // Far longer than the 20000 allowed to Serve below. If a search from the start waited out this
  // delay, the test would fail.
  TfrGetLocation::SetResultDelay(60000);
  Open(true);
  Form->txtLocation()->setText(S("Invalidenstraße 1"));
  Form->DoSearch();
  EXPECT_TRUE(Form->Searching());
  EXPECT_FALSE(Form->aniMain()->isHidden());
  ASSERT_TRUE(Serve([&] { return !Form->Searching(); }, 20000));
  EXPECT_EQ(Server.RequestCount(), 1);
  ASSERT_EQ(Tree()->topLevelItemCount(), 2);
  EXPECT_TRUE(Tree()->topLevelItem(1)->isSelected());
  EXPECT_TRUE(Form->aniMain()->isHidden());
}

// The dealer closes the form while its background search runs: the late
// answer goes nowhere.
TEST_F(LocationForm, ClosedFormGetsNoAnswer) {
  // A 500 reply brings up a warning in an open form, as Messages shows. An empty dialog list at
  // the end therefore means that the answer was dropped.
  Server.SetReply("GET", GeoPath, {500, "application/json", TwoPlaces, 300});
  Open();
  Form->txtLocation()->setText(S("Invalidenstraße 1"));
  Form->DoSearch();
  // The request must have reached the server before the form closes; otherwise the test might
  // close it before there is an answer to come late.
  ASSERT_TRUE(Server.WaitForRequests(1, 20000));
  Form->pcmdAbort()->click();
  delete Form.data();
  // Only when no job is running any more, and the queued events have been handled, does the
  // missing message prove anything.
  ASSERT_TRUE(Serve([&] { return DM().ServiceJobs()->RunningCount() == 0; }, 20000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(LocationForm, AddressSearchAdapterCallsBackOnce) {
  Create();
  TLocationSearch Search;
  for (const bool Take : {true, false}) {
    SCOPED_TRACE(Take ? "OK" : "Cancel");
    int Calls = 0;
    TLocationResult Result;
    Search.ShowNormal(nullptr, false, [&](const TLocationResult& AResult) {
      ++Calls;
      Result = AResult;
    });
    // ShowNormal does not hand out its form here, so the test looks for the visible one among the
    // top-level windows.
    TfrGetLocation* Opened = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* F = qobject_cast<TfrGetLocation*>(W); F && F->isVisible()) Opened = F;
    ASSERT_NE(Opened, nullptr);
    QPointer<TfrGetLocation> Guard(Opened);
    // Feeds the answer straight into the form, without server or waiting. The second place is
    // preselected, so OK returns 51.3975 and 12.2211.
    Opened->ShowResult(true, S::fromUtf8(TwoPlaces));
    if (Take) Opened->pcmdOk()->click();
    else Opened->pcmdAbort()->click();
    // A deleteLater() is not carried out by a plain processEvents() at this level, so the deferred
    // deletes are sent explicitly. After that the guard must be null: the form is gone after OK
    // and after Cancel alike.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Result.Ok, Take);
    EXPECT_DOUBLE_EQ(Result.Lat, Take ? 51.3975 : 0);
    EXPECT_DOUBLE_EQ(Result.Lon, Take ? 12.2211 : 0);
    EXPECT_TRUE(Guard.isNull());
  }
}

TEST_F(LocationForm, Screenshot) {
  for (const bool Dark : {false, true}) {
    // The window is made light or dark first and the form opened afterwards, so each picture shows
    // a new form.
    if (FWindow) Remake(Dark);
    else Make(Dark);
    Open();
    Form->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.data()));
    Search(S("Invalidenstraße 1"));
    TScreenshot::Save(*Form, Dark ? S("results-dark") : S("results"));
  }
}

}  // namespace
