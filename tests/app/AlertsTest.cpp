// The data module's alerts: notification texts, the click on a desktop
// notification, the in-window notice, the telephone side (number choice,
// calls, direct calls by marketplace, re-fetched numbers,
// KTVMsg::DirectCallKeepOn) and the dial app's new host address. A real data module on the fixture's
// fakes; the telephone, the re-fetch and the notifier are recording fakes.

#include "DataModuleFixture.h"
#include "app/KTV.App.Alerts.h"
#include "masks/KTV.App.Messages.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Goes both into the language file written by SetUp and into the expected dialog text, so the two
// cannot drift apart.
const QString Msg144 = QStringLiteral("Direktanrufe eingeschaltet lassen?");
const QString Mobile = QStringLiteral("+49 171 1234567");
const QString Mobile2 = QStringLiteral("+49 160 7654321");
const QString Landline = QStringLiteral("+49 89 123456");

// The sample ad behind most tests. Its label holds a "%" on purpose: AlertText drops that
// character, while the parking texts keep it. It has no telephone numbers and no marketplace set
// here, so tests that call add their own.
std::unique_ptr<TKFZDataEntry> Golf() {
  auto Car = std::make_unique<TKFZDataEntry>();
  Car->IntID = QStringLiteral("4711");
  Car->CarLabel = QStringLiteral("Golf 50% Rabatt");
  Car->ConstructionYear = QStringLiteral("05/2015");
  Car->Kilometer = QStringLiteral("125.000 km");
  Car->Power = QStringLiteral("110 kW (150 PS)");
  Car->Costs = 12345;
  Car->SetURL(QStringLiteral("https://ads.example/4711"));
  return Car;
}

// Stands in for the desktop. It keeps the click callback it is given, so a test can play the
// user's click by calling OnClicked.
class TRecordingNotifier final : public INotifier {
public:
  bool IsAvailable() override { return true; }
  void Notify(const QString& AIdentifier, const QString& ABody) override {
    // Throws before recording, so a failed notification leaves no entry in Shown.
    if (Throw) throw std::runtime_error("notification server gone");
    Shown << AIdentifier + QLatin1Char('|') + ABody;
  }
  void SetOnClicked(std::function<void(const QString&)> ACallback) override { OnClicked = std::move(ACallback); }

  bool Throw = false;
  QStringList Shown;
  std::function<void(const QString&)> OnClicked;
};

// Records the attempt before it throws, so Calls also counts calls that failed; the tests for
// failing calls rely on this order.
class TRecordingTelecom final : public ITelecom {
public:
  bool MakeCall(const QString& ANumber, const TDataEntry& AEntry, int AProfileIndex) override {
    // An entry reads "number id profile", for example "+49 89 123456 4711 -1".
    Calls << QStringLiteral("%1 %2 %3").arg(ANumber, AEntry.IntID).arg(AProfileIndex);
    if (Throw) throw std::runtime_error("telephone application failed");
    return true;
  }
  bool Throw = false;
  QStringList Calls;
};

// The arguments of one StartRefetch call. It owns the entry and keeps the callback, so a test can
// inspect the first and fire the second when it wants.
struct TRefetch {
  TRefetchKind Kind;
  std::unique_ptr<TDataEntry> Entry;
  bool IsDirectCall;
  std::function<void()> OnNotLoaded;
};

class TAlertServices final : public TNullOnlineServices {
public:
  ITelecom& Telecom() override { return Phone; }
  // Records and does nothing more. The re-fetch stays pending until the test itself calls
  // OnNotLoaded, which lets it check the state in between.
  void StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                    std::function<void()> AOnNotLoaded) override {
    Refetches.push_back(TRefetch{AKind, std::move(AEntry), AIsDirectCall, std::move(AOnNotLoaded)});
  }
  TRecordingTelecom Phone;
  std::vector<TRefetch> Refetches;
};

class TAlertsTest : public TDataModuleTest {
protected:
  // Language file, launcher, notifier and services are in place before Create() builds the data
  // module. NotificationClick depends on this: it expects the click callback to be registered as
  // soon as set-up is done.
  void SetUp() override {
    TDataModuleTest::SetUp();
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n1=Angemeldet.\n144=") + Msg144 + QStringLiteral("\n")).toUtf8());
    TPlatformServices::SetProcessLauncher(Launcher);
    TPlatformServices::SetDesktopNotifier(Notifier);
    ServicesSeam = &Services;
    Create();
  }
  TAlerts& A() { return DM().AlertsHandling(); }
  // Selects which of an ad's numbers is called; the NumberChoice table shows the effect of each
  // value.
  void SetNumberSel(int AValue) { DM().CurrentPropertiesRef().NumberSel = AValue; }
  // Runs queued calls and the dialogs' answers (whatever the machine's
  // speed), then serves the loop a little longer for what must not follow.
  void Settle() {
    RunQueued();
    ServeEventsFor(50);
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  // Shared ownership keeps the fake alive after Destroy(), so a test can still look at it when the
  // data module is gone.
  std::shared_ptr<TRecordingNotifier> Notifier = std::make_shared<TRecordingNotifier>();
  TAlertServices Services;
};

// The suites, each on the same data module.
class AlertTexts : public TAlertsTest {};
class NotificationClick : public TAlertsTest {};
class InternNotice : public TAlertsTest {};
class DirectCall : public TAlertsTest {};

// ---------------------------------------------------------------------------

TEST_F(AlertTexts, NewAdBodyAndIdentifier) {
  auto Car = Golf();
  const TAlertText Text = AlertText(*Car);
  // The "%" is gone but the space after it stays, and two spaces separate mileage and power. The
  // comparison is exact, so a changed separator fails here.
  EXPECT_EQ(Text.Body, QStringLiteral("Golf 50 Rabatt EZ: 05/2015 125.000 km  110 kW (150 PS) - Preis: 12.345 EUR"));
  // The number before "=" is the vehicle type, the rest the ad's id. A click on the notification
  // uses that number to pick the list to open, so both sides must agree on the form.
  EXPECT_EQ(Text.Identifier, QStringLiteral("0=4711"));

  // A fraction appears after a decimal comma without padding: 12345.5 gives "12.345,5", not
  // "12.345,50".
  Car->Costs = 12345.5;
  EXPECT_TRUE(AlertText(*Car).Body.endsWith(QStringLiteral("Preis: 12.345,5 EUR"))) << AlertText(*Car).Body.toStdString();

  // A label is never a format: "%s%n" loses its "%" and nothing else.
  Car->CarLabel = QStringLiteral("%s%n");
  EXPECT_TRUE(AlertText(*Car).Body.startsWith(QStringLiteral("sn EZ: 05/2015 "))) << AlertText(*Car).Body.toStdString();

  // Colour emoji (joined, skin-toned, flags, keycaps) stay as they are.
  Car->CarLabel = QStringLiteral("🚗 Golf 👨‍👩‍👧 👍🏽 🇩🇪 1️⃣ Hand ✨ 100%");
  EXPECT_TRUE(AlertText(*Car).Body.startsWith(QStringLiteral("🚗 Golf 👨‍👩‍👧 👍🏽 🇩🇪 1️⃣ Hand ✨ 100 EZ: 05/2015 ")))
      << AlertText(*Car).Body.toStdString();
}

TEST_F(AlertTexts, ValuesTheClassLacksStayEmptyInPlace) {
  TTrailerDataEntry Trailer;
  Trailer.IntID = QStringLiteral("12");
  Trailer.CarLabel = QStringLiteral("Schmitz");
  Trailer.ConstructionYear = QStringLiteral("2010");
  Trailer.Costs = 3000;
  const TAlertText Text = AlertText(Trailer);
  // Mileage and power are empty here but their separators remain: one space after the year, two
  // between the missing values and one before the dash make the four spaces.
  EXPECT_EQ(Text.Body, QStringLiteral("Schmitz EZ: 2010    - Preis: 3.000 EUR"));
  EXPECT_EQ(Text.Identifier, QStringLiteral("4=12"));

  struct TCase {
    std::unique_ptr<TDataEntry> Entry;
    QString Identifier;
  };
  // Two more types, checked for the number in the identifier only: 1 and 7, beside 0 for the car
  // and 4 for the trailer.
  TCase Cases[] = {{std::make_unique<TTumbrilDataEntry>(), QStringLiteral("1=9")},
                   {std::make_unique<TBikeDataEntry>(), QStringLiteral("7=9")}};
  for (TCase& C : Cases) {
    C.Entry->IntID = QStringLiteral("9");
    EXPECT_EQ(AlertText(*C.Entry).Identifier, C.Identifier);
  }
}

TEST_F(AlertTexts, ParkingTexts) {
  auto Car = Golf();
  Car->CarLabel = QStringLiteral("Golf");
  // The old price shows up only in the text of kind 2; the text of kind 1 must not mention it.
  Car->OldCosts = 13000;
  // Shared by both kinds. Unlike in AlertText the values are separated by tabs, and the line ends
  // in "\n\r", in that order.
  const QString FirstLine = QStringLiteral("EZ: 05/2015\t125.000 km \t110 kW (150 PS)\n\r");

  const auto Deleted = AlertParkingText(*Car, 1);
  ASSERT_TRUE(Deleted);
  EXPECT_EQ(Deleted->Identifier, QStringLiteral("Gelöscht - Golf"));
  EXPECT_EQ(Deleted->Body, FirstLine + QStringLiteral("Preis: 12.345 EUR"));

  const auto Changed = AlertParkingText(*Car, 2);
  ASSERT_TRUE(Changed);
  EXPECT_EQ(Changed->Identifier, QStringLiteral("Aktualisiert - Golf"));
  EXPECT_EQ(Changed->Body, FirstLine + QStringLiteral("Neuer Preis: 12.345 EUR\n\rAlter Preis: 13.000 EUR"));

  // Only 1 and 2 have a text. Other kinds give an empty optional, which the caller must test
  // before using it.
  EXPECT_FALSE(AlertParkingText(*Car, 0));
  EXPECT_FALSE(AlertParkingText(*Car, 3));
}

TEST_F(AlertTexts, ReachTheNotifierWithoutTitle) {
  auto Car = Golf();
  A().ShowAlert(*Car);
  A().ShowAlertParking(*Car, 1);
  A().ShowAlertParking(*Car, 7);
  // Three calls but two notifications, because kind 7 has no text. ASSERT stops the test here, as
  // the lines below index into the list.
  ASSERT_EQ(Notifier->Shown.size(), 2);
  EXPECT_EQ(Notifier->Shown[0], QStringLiteral("0=4711|") + AlertText(*Car).Body);
  // The title of a parking notification keeps the "%" of the label, while the body of a new ad
  // loses it.
  EXPECT_TRUE(Notifier->Shown[1].startsWith(QStringLiteral("Gelöscht - Golf 50% Rabatt|EZ: 05/2015\t")));

  // A failing notifier is logged and otherwise ignored.
  Notifier->Throw = true;
  EXPECT_NO_THROW(A().ShowAlert(*Car));
}

// ---------------------------------------------------------------------------

TEST_F(NotificationClick, OpensTheListOfTheIdentifiersType) {
  struct TCase {
    QString Identifier;
    bool Minimized;
    QStringList Calls;
  };
  // The number before "=" picks the list. An identifier without one, such as a parking title or an
  // empty string, opens list 0. A minimized window is restored after the list has opened, but in
  // the row for 9 the group opens and no restore follows.
  const TCase Cases[] = {
      {QStringLiteral("7=abc"), false, {QStringLiteral("OpenVehicleList(7)")}},
      {QStringLiteral("7=abc"), true, {QStringLiteral("OpenVehicleList(7)"), QStringLiteral("RestoreWindow()")}},
      {QStringLiteral("Gelöscht - x"), false, {QStringLiteral("OpenVehicleList(0)")}},
      {QStringLiteral("3=1"), true, {QStringLiteral("OpenVehicleList(3)"), QStringLiteral("RestoreWindow()")}},
      {QStringLiteral("9=1"), true, {QStringLiteral("OpenVehiclesGroup()")}},
      {QString(), false, {QStringLiteral("OpenVehicleList(0)")}},
  };
  for (const TCase& C : Cases) {
    // The shell is shared by all rows, so calls of the row before must go first.
    Shell.ClearCalls();
    Shell.SetMinimized(C.Minimized);
    A().NotificationCenterReceiveLocalNotification(C.Identifier);
    EXPECT_EQ(Shell.Calls(), C.Calls) << C.Identifier.toStdString();
  }
}

TEST_F(NotificationClick, ArrivesThroughTheNotifiersCallbackUntilTheDataModuleGoes) {
  // Nothing in this test registers the callback; it has to be there from set-up, and calling an
  // empty std::function would throw.
  ASSERT_TRUE(Notifier->OnClicked);
  Shell.ClearCalls();
  Notifier->OnClicked(QStringLiteral("2=55"));
  EXPECT_EQ(Shell.Calls(), QStringList{QStringLiteral("OpenVehicleList(2)")});
  Destroy();
  // The callback is taken back when the data module goes, so a late click cannot reach a destroyed
  // object.
  EXPECT_FALSE(Notifier->OnClicked);
}

// ---------------------------------------------------------------------------

TEST_F(InternNotice, ColoursAndTabs) {
  struct TCase {
    int Kind;
    TMainTab Tab;
    QStringList Calls;
  };
  // Kind 1 is shown in red, 0 and 2 in black. On the price ranking and top offers tabs
  // OverviewClick() must come before the notice; on the vehicles and parking tabs the notice comes
  // alone.
  const TCase Cases[] = {
      {1, tiVehicles, {QStringLiteral("ShowInternNotification(Achtung, #ffff0000, 30000)")}},
      {0, tiVehicles, {QStringLiteral("ShowInternNotification(Achtung, #ff000000, 30000)")}},
      {2, tParkingPlace, {QStringLiteral("ShowInternNotification(Achtung, #ff000000, 30000)")}},
      {1, tPriceRanking,
       {QStringLiteral("OverviewClick()"), QStringLiteral("ShowInternNotification(Achtung, #ffff0000, 30000)")}},
      {0, tiTopOffers,
       {QStringLiteral("OverviewClick()"), QStringLiteral("ShowInternNotification(Achtung, #ff000000, 30000)")}},
  };
  for (const TCase& C : Cases) {
    Shell.ClearCalls();
    Shell.SetCurrentTab(C.Tab);
    A().ShowInternNotification(QStringLiteral("Achtung"), C.Kind);
    EXPECT_EQ(Shell.Calls(), C.Calls) << C.Kind << " " << MainTabName(C.Tab).toStdString();
  }
}

TEST_F(InternNotice, IsDroppedWhileOneShows) {
  // A tab that would normally cause OverviewClick(), so the empty call list proves that neither
  // the tab change nor the notice happens.
  Shell.SetCurrentTab(tPriceRanking);
  Shell.SetNotificationShowing(true);
  Shell.ClearCalls();
  A().ShowInternNotification(QStringLiteral("Zweite"), 1);
  EXPECT_TRUE(Shell.Calls().isEmpty()) << Shell.Calls().join(QLatin1Char(';')).toStdString();
}

// ---------------------------------------------------------------------------

TEST_F(DirectCall, NumberChoice) {
  struct TCase {
    QStringList Numbers;
    int NumberSel;
    QString Expected;
  };
  // Selection 0 takes the first landline number, 1 the first mobile one, and both fall back to the
  // first number of the list when there is none of that sort. Other values, here 2 and -1, take
  // the first number whatever it is. An empty list gives an empty string.
  const TCase Cases[] = {
      {{Mobile, Landline}, 0, Landline}, {{Mobile, Mobile2}, 0, Mobile}, {{Landline, Mobile}, 1, Mobile},
      {{Landline, Landline}, 1, Landline}, {{Mobile, Landline}, 2, Mobile}, {{Landline, Mobile}, -1, Landline},
      {{}, 0, QString()},  {{}, 1, QString()},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ChooseCallNumber(C.Numbers, C.NumberSel), C.Expected) << C.Numbers.join(QLatin1Char(',')).toStdString()
                                                                     << " sel " << C.NumberSel;
}

TEST_F(DirectCall, MakeCarCallMarksTheAdAndOpensItsPage) {
  SetNumberSel(0);
  auto Car = Golf();
  Car->Telephone = {Mobile, Landline};
  A().MakeCarCall(*Car);
  // The landline number is called although the mobile one is listed first, because the selection
  // is 0.
  EXPECT_EQ(Services.Phone.Calls, QStringList{Landline + QStringLiteral(" 4711 -1")});
  EXPECT_TRUE(Car->AlreadyCalled);
  EXPECT_EQ(Launcher->URLs(), QStringList{QStringLiteral("https://ads.example/4711")});
}

TEST_F(DirectCall, AFailingCallLeavesAlreadyCalledAndStillOpensThePage) {
  // The fake records the call and then throws, so one entry in Calls together with AlreadyCalled
  // still false shows that the mark is set only after a call that went through.
  Services.Phone.Throw = true;
  auto Car = Golf();
  Car->Telephone = {Mobile};
  EXPECT_NO_THROW(A().MakeCarCall(*Car));
  EXPECT_EQ(Services.Phone.Calls.size(), 1);
  EXPECT_FALSE(Car->AlreadyCalled);
  EXPECT_EQ(Launcher->URLs(), QStringList{QStringLiteral("https://ads.example/4711")});
}

// Without a number the ad's page stays closed too; opening it belongs to the call.
TEST_F(DirectCall, MakeCarCallWithoutNumbersDoesNothing) {
  auto Car = Golf();
  A().MakeCarCall(*Car);
  EXPECT_TRUE(Services.Phone.Calls.isEmpty());
  EXPECT_TRUE(Launcher->URLs().isEmpty());
}

// Marketplace × numbers × vehicle type: what reaches the fakes.
TEST_F(DirectCall, FollowsTheMarketplaceTable) {
  enum TOutcome { None, Call, Refetch };
  struct TCase {
    int Marketplace;
    bool WithNumbers;
    bool Trailer;
    TOutcome Outcome;
    // Matters only in rows with the outcome Refetch; the others leave the default.
    TRefetchKind Kind = TRefetchKind::rkMobile;
  };
  // The rows show three patterns. mpMobile calls with numbers and re-fetches without;
  // mpAutoScout24 and mpQuoka re-fetch even when numbers are there, as does mpWebMobil24 for the
  // car but not for the trailer; mpEbayKleinanzeigen and mpTruckScout24 call with numbers and do
  // nothing without. The last three rows, including the values 3 and 100, do nothing at all.
  const TCase Cases[] = {
      {mpMobile, true, false, Call},
      {mpMobile, false, false, Refetch, TRefetchKind::rkMobile},
      {mpAutoScout24, true, false, Refetch, TRefetchKind::rkAutoScout24},
      {mpAutoScout24, false, true, Refetch, TRefetchKind::rkAutoScout24},
      {mpWebMobil24, true, false, Refetch, TRefetchKind::rkWebMobil24},
      {mpWebMobil24, false, false, Refetch, TRefetchKind::rkWebMobil24},
      {mpWebMobil24, true, true, None},
      {mpQuoka, true, false, Refetch, TRefetchKind::rkQuoka},
      {mpQuoka, false, true, Refetch, TRefetchKind::rkQuoka},
      {mpEbayKleinanzeigen, true, true, Call},
      {mpEbayKleinanzeigen, false, false, None},
      {mpTruckScout24, true, false, Call},
      {mpTruckScout24, false, false, None},
      {mpEbay, true, false, None},
      {3, true, false, None},
      {100, true, false, None},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "marketplace " << C.Marketplace << (C.WithNumbers ? " with" : " without")
                                      << " numbers" << (C.Trailer ? ", trailer" : ", car"));
    Services.Phone.Calls.clear();
    Services.Refetches.clear();
    // Drops an answer that a round before did not use, so it cannot answer a dialog of this round.
    Dialogs.ClearAnswers();
    // The list of shown dialogs grows over the rounds, so only the difference counts.
    const int DialogsBefore = Dialogs.Shown().size();
    // Switched on at the start of each round; otherwise the "off" left by the previous row would
    // hide whether this one changes it.
    DM().Session().SetDirectCallStatus(true);

    std::unique_ptr<TDataEntry> Entry;
    if (C.Trailer) Entry = std::make_unique<TTrailerDataEntry>();
    else Entry = Golf();
    Entry->IntID = QStringLiteral("4711");
    Entry->Marketplace = TMarketPlaces(C.Marketplace);
    if (C.WithNumbers) Entry->Telephone = {Mobile};
    TKTVDataEntry Row;
    // Taken before the entry moves into Row, which owns it from then on. The pointer is good only
    // as long as Row lives, that is, to the end of this round.
    TDataEntry* Ad = Entry.get();
    Row.SetCarsData(std::move(Entry));
    // Only a call raises the question. Cancel is chosen because it leaves direct calls off, so the
    // check after Settle() is the same as the one before.
    if (C.Outcome == Call) Dialogs.QueueAnswer(TDialogButton::Cancel);

    A().DirectCall(Row);

    EXPECT_EQ(Services.Phone.Calls.size(), C.Outcome == Call ? 1 : 0);
    EXPECT_EQ(Ad->AlreadyCalled, C.Outcome == Call);
    // ASSERT, because front() below must not be reached with an empty vector.
    ASSERT_EQ(int(Services.Refetches.size()), C.Outcome == Refetch ? 1 : 0);
    if (C.Outcome == Refetch) {
      const TRefetch& R = Services.Refetches.front();
      EXPECT_EQ(RefetchKindName(R.Kind), RefetchKindName(C.Kind));
      EXPECT_TRUE(R.IsDirectCall);
      ASSERT_TRUE(R.Entry);
      EXPECT_NE(R.Entry.get(), Ad);  // a copy, the row keeps its own
      EXPECT_EQ(R.Entry->IntID, QStringLiteral("4711"));
    }
    // A call and a re-fetch both switch direct calls off at once; a row without an outcome leaves
    // them on.
    EXPECT_EQ(DM().Session().DirectCallStatus(), C.Outcome == None);
    EXPECT_EQ(Dialogs.Shown().size() - DialogsBefore, C.Outcome == Call ? 1 : 0);
    Settle();
    // Cancel leaves direct calls off; a re-fetch waits for its answer.
    EXPECT_EQ(DM().Session().DirectCallStatus(), C.Outcome == None);
  }
}

TEST_F(DirectCall, Message144IsAskedWithoutWaitingAndOnlyOkSwitchesDirectCallsOn) {
  struct TCase {
    TDialogButton Answer;
    bool StatusAfter;
  };
  const TCase Cases[] = {{TDialogButton::Ok, true}, {TDialogButton::Cancel, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(DialogButtonName(C.Answer).toStdString());
    // Set again in each round, so that the "off" seen below comes from DirectCall and not from an
    // earlier answer.
    DM().Session().SetDirectCallStatus(true);
    auto Entry = Golf();
    Entry->Marketplace = mpMobile;
    Entry->Telephone = {Mobile};
    TKTVDataEntry Row;
    Row.SetCarsData(std::move(Entry));
    // Queued before the call but delivered only while Settle() runs the event loop. That gap is
    // what lets the checks in between see the question still open.
    Dialogs.QueueAnswer(C.Answer);
    A().DirectCall(Row);
    // The question is open and the intake goes on: direct calls stay off
    // until the answer, so no second call starts meanwhile.
    ASSERT_FALSE(Dialogs.Shown().isEmpty());
    const TShownDialog& Asked = Dialogs.Shown().last();
    // A modal question would hold up the code that asked it.
    EXPECT_FALSE(Asked.Modal);
    EXPECT_EQ(Asked.Kind, TDialogKind::Information);
    EXPECT_EQ(Asked.Text, Msg144);
    EXPECT_EQ(Asked.Buttons, TDialogButtons(TDialogButton::Ok | TDialogButton::Cancel));
    EXPECT_FALSE(DM().Session().DirectCallStatus());
    Settle();
    EXPECT_EQ(DM().Session().DirectCallStatus(), C.StatusAfter);
  }
}

TEST_F(DirectCall, Message144IsAskedAfterAFailedCallToo) {
  // With the marketplace and number set below this is a row that calls, so the exception is raised
  // in the telephone fake. The page must open and the question must appear all the same.
  Services.Phone.Throw = true;
  DM().Session().SetDirectCallStatus(true);
  auto Entry = Golf();
  Entry->Marketplace = mpTruckScout24;
  Entry->Telephone = {Landline};
  TDataEntry* Ad = Entry.get();
  TKTVDataEntry Row;
  Row.SetCarsData(std::move(Entry));
  Dialogs.QueueAnswer(TDialogButton::Ok);
  A().DirectCall(Row);
  EXPECT_FALSE(Ad->AlreadyCalled);
  EXPECT_EQ(Launcher->URLs(), QStringList{QStringLiteral("https://ads.example/4711")});
  // ASSERT, since without the dialog the status checked below would have no answer to come from.
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  Settle();
  EXPECT_TRUE(DM().Session().DirectCallStatus());
}

TEST_F(DirectCall, ARefetchWithoutNumbersSwitchesDirectCallsOnAgain) {
  DM().Session().SetDirectCallStatus(true);
  auto Entry = Golf();
  // No telephone numbers are added and this marketplace re-fetches, so the ad ends up in Refetches
  // instead of being called.
  Entry->Marketplace = mpAutoScout24;
  TKTVDataEntry Row;
  Row.SetCarsData(std::move(Entry));
  A().DirectCall(Row);
  ASSERT_EQ(Services.Refetches.size(), 1u);
  EXPECT_FALSE(DM().Session().DirectCallStatus());
  // Played by hand in place of the real service. Direct calls come back on inside this very call,
  // with no event loop and no question to the user.
  Services.Refetches.front().OnNotLoaded();
  EXPECT_TRUE(DM().Session().DirectCallStatus());
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(DirectCall, ReloadedNumbersOfADirectCallAreCalledAndAsked) {
  // Selection 1 asks for a mobile number. The JSON lists the landline number first, so the
  // expected call proves that the selection also applies to re-fetched numbers.
  SetNumberSel(1);
  // The companion-app form a re-fetch delivers, with both numbers.
  const QString Json = QStringLiteral(R"({"intid":"4711","carlabel":"Golf","price":12345,)"
                                      R"("url":"https://ads.example/reloaded","phone":["%1","%2"]})")
                           .arg(Landline, Mobile);

  auto Notify = std::make_unique<TNumberReloadThreadNotify>();
  Notify->URL = QStringLiteral("https://ads.example/reloaded");
  Notify->VehicleType = sePKW;
  Dialogs.QueueAnswer(TDialogButton::Ok);
  // Starts switched off, so the "on" at the end can only come from the Ok answer.
  DM().Session().SetDirectCallStatus(false);
  A().UMNUMBER_RELOADED_DIRECTCALL(std::move(Notify), Json);
  // The id 4711 comes from the JSON, as the notification object is given only a URL and a type.
  EXPECT_EQ(Services.Phone.Calls, QStringList{Mobile + QStringLiteral(" 4711 -1")});
  EXPECT_EQ(Launcher->URLs(), QStringList{QStringLiteral("https://ads.example/reloaded")});
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().front().Text, Msg144);
  Settle();
  EXPECT_TRUE(DM().Session().DirectCallStatus());

  // Without the direct-call mark: the call only.
  auto Plain = std::make_unique<TNumberReloadThreadNotify>();
  Plain->VehicleType = sePKW;
  A().UMNUMBER_RELOADED(std::move(Plain), Json);
  EXPECT_EQ(Services.Phone.Calls.size(), 2);
  // Still the one dialog of the first half: this path calls the number but does not ask the
  // question.
  EXPECT_EQ(Dialogs.Shown().size(), 1);

  // A type outside the eight, and broken JSON: nothing, and nothing thrown.
  auto Other = std::make_unique<TNumberReloadThreadNotify>();
  Other->VehicleType = seFlinkmarkt;
  A().UMNUMBER_RELOADED_DIRECTCALL(std::move(Other), Json);
  auto Broken = std::make_unique<TNumberReloadThreadNotify>();
  EXPECT_NO_THROW(A().UMNUMBER_RELOADED_DIRECTCALL(std::move(Broken), QStringLiteral("{nicht json")));
  // Both counts stand where the plain reload left them, so neither of the two last reports called
  // or asked anything.
  EXPECT_EQ(Services.Phone.Calls.size(), 2);
  EXPECT_EQ(Dialogs.Shown().size(), 1);
}

TEST_F(DirectCall, TheNullRefetchAnswersNotLoadedOnTheNextTurn) {
  TNullOnlineServices Null;
  bool NotLoaded = false;
  Null.StartRefetch(TRefetchKind::rkQuoka, Golf(), true, [&] { NotLoaded = true; });
  // The callback must not run inside StartRefetch, so a caller can finish its own steps before the
  // answer comes. The lambda holds a reference to a local, which is fine because the test waits
  // for it before leaving the scope.
  EXPECT_FALSE(NotLoaded);
  EXPECT_TRUE(ServeEventsUntil([&] { return NotLoaded; }));
}

// ---------------------------------------------------------------------------

class DialProfileHost : public TAlertsTest {
protected:
  void SetUp() override {
    TAlertsTest::SetUp();
    // Two profiles with the same host but different codes: index 0 belongs to "AAA", index 1 to
    // "BBB". A report that hits the wrong profile therefore shows up as a host changed in the
    // wrong place.
    for (const char* Code : {"AAA", "BBB"}) {
      auto Profile = std::make_unique<TKTVRemoteDialProfile>();
      Profile->PhoneName = QStringLiteral("Telefon ") + QLatin1String(Code);
      Profile->Host = QStringLiteral("10.0.0.1");
      Profile->ConnectionCode = QLatin1String(Code);
      DM().CurrentPropertiesRef().KTVRemoteDialProfiles.Add(Profile.release());
    }
  }
  // The hosts as they are on disk after the last save.
  QStringList SavedHosts() {
    // Reads the configuration anew instead of asking the data module, so a change made in memory
    // but not saved is noticed.
    auto Stored = ReadConfig();
    QStringList Hosts;
    for (int I = 0; I < Stored->KTVRemoteDialProfiles.Count(); ++I) Hosts << Stored->KTVRemoteDialProfiles[I]->Host;
    return Hosts;
  }
  QStringList Hosts() {
    QStringList Result;
    auto& List = DM().CurrentPropertiesRef().KTVRemoteDialProfiles;
    for (int I = 0; I < List.Count(); ++I) Result << List[I]->Host;
    return Result;
  }
};

TEST_F(DialProfileHost, OnlyAPlainAddressForTheProfileWithTheReportsCodeIsStored) {
  struct TCase {
    QString NewIP;
    int Index;
    QString Code;
    QStringList Hosts;
  };
  const QString Old = QStringLiteral("10.0.0.1");
  // The first two rows are accepted, one IPv4 and one IPv6 address. Each later row breaks one
  // condition: an index past the end or below 0, a code that belongs to the other profile, or text
  // that is no plain address, such as trailing characters, an empty string, a leading space, a
  // zone suffix or a host name. A refused report leaves both hosts untouched.
  const TCase Cases[] = {
      {QStringLiteral("192.168.1.20"), 1, QStringLiteral("BBB"), {Old, QStringLiteral("192.168.1.20")}},
      {QStringLiteral("fe80::1"), 0, QStringLiteral("AAA"), {QStringLiteral("fe80::1"), Old}},
      {QStringLiteral("192.168.1.20"), 2, QStringLiteral("BBB"), {Old, Old}},
      {QStringLiteral("192.168.1.20"), -1, QStringLiteral("AAA"), {Old, Old}},
      {QStringLiteral("192.168.1.20"), 0, QStringLiteral("BBB"), {Old, Old}},
      {QStringLiteral("1.2.3.4; rm -rf /"), 1, QStringLiteral("BBB"), {Old, Old}},
      {QString(), 1, QStringLiteral("BBB"), {Old, Old}},
      {QStringLiteral(" 192.168.1.20"), 1, QStringLiteral("BBB"), {Old, Old}},
      {QStringLiteral("fe80::1%eth0"), 1, QStringLiteral("BBB"), {Old, Old}},
      {QStringLiteral("phone.example"), 1, QStringLiteral("BBB"), {Old, Old}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.NewIP.toStdString() << " @" << C.Index << " " << C.Code.toStdString());
    auto& List = DM().CurrentPropertiesRef().KTVRemoteDialProfiles;
    // Undoes the round before in memory, and the save below does the same on disk. Without both,
    // an address accepted earlier would still stand there when a refused row is checked.
    List[0]->Host = Old;
    List[1]->Host = Old;
    ASSERT_TRUE(DM().PropertiesHandling()->SetProperties(DM().CurrentPropertiesRef()));
    A().WM_KTVDIAL_GOT_NEW_IP(C.NewIP, C.Index, C.Code);
    // Memory and disk are compared with the same list: an accepted address must be saved at once,
    // a refused one must appear in neither.
    EXPECT_EQ(Hosts(), C.Hosts);
    EXPECT_EQ(SavedHosts(), C.Hosts);
  }
}

}  // namespace
