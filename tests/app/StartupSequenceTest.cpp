// The start-up after sign-in on the data module with the fake shell, a real
// temporary main database and fakes of the account server, the update check
// and the result stream: the order of its steps and texts, the lists it
// fills (searches in the reverse of the database's order, parked vehicles
// newest first, a failing row skipped), the switches restored, the views,
// filters and captions set, a second sign-in that only unlocks, and a main
// thread that keeps ticking and rounding to nearest throughout.

#include "DataModuleFixture.h"
#include "Heartbeat.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.Startup.h"
#include "app/KTV.App.StepSequence.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "components/base/datapainter_fmx.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cfenv>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

// One log for the account reports, the update check and the stream, so the
// test sees their order.
struct TStartupLog {
  QStringList Lines;
};

class TReportingAccount final : public IAccountServer {
public:
  explicit TReportingAccount(TStartupLog& ALog) : FLog(ALog) {}
  void SetUserVersion(const QString& AUser, const QString& AVersion) override {
    FLog.Lines << QStringLiteral("version %1 %2").arg(AUser, AVersion);
  }
  void SetUserLang(const QString& AUser, const QString& ALang) override {
    FLog.Lines << QStringLiteral("lang %1 %2").arg(AUser, ALang);
  }
  void SetUserPlatformsCount(const QString&, const QString&, std::function<void()> ADone) override {
    if (ADone) ADone();
  }

private:
  TStartupLog& FLog;
};

class TCountingUpdate final : public IUpdateHandler {
public:
  explicit TCountingUpdate(TStartupLog& ALog) : FLog(ALog) {}
  void DoCheck() override { FLog.Lines << QStringLiteral("check"); }
  void SetRemindMeLater(bool) override {}
  bool RemindMeLater() const override { return false; }

private:
  TStartupLog& FLog;
};

class TStartupServices final : public TNullOnlineServices {
public:
  explicit TStartupServices(TStartupLog& ALog) : FLog(ALog) {}
  std::unique_ptr<IAccountServer> CreateAccountServer(TServiceJobs& /*AJobs*/) override { return std::make_unique<TReportingAccount>(FLog); }
  std::unique_ptr<IUpdateHandler> CreateUpdateHandler(TServiceJobs& /*AJobs*/) override { return std::make_unique<TCountingUpdate>(FLog); }

private:
  TStartupLog& FLog;
};

// The stream as the start-up drives it; OnStart looks at the state the
// stream finds when it starts.
class TStartLog final : public IStreamControl {
public:
  explicit TStartLog(TStartupLog& ALog) : FLog(ALog) {}
  bool IsRunning() override { return Running; }
  void Start(TStopMode AMode) override {
    Running = true;
    FLog.Lines << QStringLiteral("start %1").arg(int(AMode));
    if (OnStart) OnStart();
  }
  void Stop(TStopMode AMode) override {
    Running = false;
    FLog.Lines << QStringLiteral("stop %1").arg(int(AMode));
  }
  bool Running = false;
  std::function<void()> OnStart;

private:
  TStartupLog& FLog;
};

// The program's card painter, failing for the search named "Kaputt", as a
// card that cannot be built.
class TFailingPainter final : public TDataPainter {
public:
  void DoPaint(TCardLayout& ACard, TDataMode ADataMode, TViewMode AViewMode, const TKTVDataListModel& AList,
               TKTVDataEntry& ARow, bool AEntryDeleted) override {
    if (const TSearchEntry* S = ARow.SearchesData(); S && S->Name() == QStringLiteral("Kaputt"))
      throw std::runtime_error("card failed");
    TDataPainter::DoPaint(ACard, ADataMode, AViewMode, AList, ARow, AEntryDeleted);
  }
};

QString Msg(int ANumber) {
  return QStringLiteral("Text %1").arg(ANumber);
}

class StartupSequence : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    QString Lang = QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() + u'\n';
    for (int N : {int(KTVMsg::VersionCaption), int(KTVMsg::StartupCleanup), int(KTVMsg::StartupSearches),
                  int(KTVMsg::StartupParking), int(KTVMsg::StartupSettings), int(KTVMsg::StartupServer),
                  int(KTVMsg::StartupDone)})
      Lang += QStringLiteral("%1=%2\n").arg(N).arg(Msg(N));
    Lang += QStringLiteral("[datalist]\n1=Erstzulassung\n");
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"), Lang.toUtf8());
  }
  void TearDown() override {
    Routine.reset();
    TDataModuleTest::TearDown();
  }

  // The data module on AConfig, with the routine as its start-up handler.
  void Make(const QByteArray& AConfig = "[internal]\nsoundsactive=0\n") {
    WriteConfig(AConfig);
    ServicesSeam = &Services;
    StreamSeam = &Stream;
    Create();
    Routine = std::make_unique<TStartupRoutine>(DM());
    Routine->StartDelayMs = 20;
    Routine->SheetWaitMs = 20;
    DM().SetStartupHandler([this](const QString& AUser, const QString& APassword) { Routine->DoInitCreate(AUser, APassword); });
  }
  // Signs in and serves the loop until the start-up has run to its end.
  void SignIn() {
    DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
    ASSERT_TRUE(ServeEventsUntil([&] { return Routine->Finished(); }, 20000)) << Routine->Trace().join(u',').toStdString();
  }

  TDBHandling& DB() { return *DM().DBHandling(); }
  void AddCarSearch(const QString& AName) {
    TKFZSearchEntry S;
    S.SetName(AName);
    ASSERT_TRUE(DB().AddSearchEntry(S));
  }
  // ACount rows in the table of AType: "<prefix>0" the oldest, one minute
  // apart; parked or not, their date AAgeHours before now.
  void AddRows(const char* ATable, const QString& APrefix, int ACount, bool AParked, double AAgeHours = 1) {
    const TDateTime Now = DM().Clock().Now();
    for (int I = 0; I < ACount; ++I)
      ASSERT_GE(DB().DB->Exec(QStringLiteral("INSERT INTO %1 (IntID, date, IsParked) VALUES (?, ?, ?)").arg(QLatin1String(ATable)),
                              {APrefix + QString::number(I), DateTimeToSQLStr(Now - AAgeHours / 24 - (ACount - I) / 1440.0),
                               AParked ? 1 : 0}),
                0);
  }
  QStringList Column(const QString& AQuery) {
    QStringList Values;
    EXPECT_TRUE(DB().DB->GetResultsAsStrings(AQuery, Values));
    return Values;
  }
  TKTVDataListModel& List(TListGroup AGroup, TSearchEntryType AType) { return *DM().ListModels().List(AGroup, int(AType)); }
  static QStringList SearchNames(const TKTVDataListModel& AList) {
    QStringList Names;
    for (int I = 0; I < AList.RowCount(); ++I) Names << AList.Items()[I]->TagObject()->SearchesData()->Name();
    return Names;
  }
  static QStringList AdIds(const TKTVDataListModel& AList) {
    QStringList Ids;
    for (int I = 0; I < AList.RowCount(); ++I) Ids << AList.Items()[I]->TagObject()->CarsData()->IntID;
    return Ids;
  }
  // The shell's calls whose names are among ANames, in order.
  QStringList ShellCalls(const QStringList& ANames) const {
    QStringList Lines;
    for (const QString& Line : Shell.Calls())
      if (ANames.contains(Line.section(u'(', 0, 0))) Lines << Line;
    return Lines;
  }
  int RowsOf(TListGroup AGroup) {
    int N = 0;
    for (int I = 0; I < ListGroupSize(AGroup); ++I) N += DM().ListModels().List(AGroup, I)->RowCount();
    return N;
  }

  TStartupLog Log;
  TStartupServices Services{Log};
  TStartLog Stream{Log};
  std::unique_ptr<TStartupRoutine> Routine;
};

QStringList PerType(const QString& AStep) {
  QStringList Steps;
  for (const char* Name : {"sePKW", "seTumbril", "seTruckSmall", "seTruckBig", "seTrailer", "seTractor", "seCamper", "seBike"})
    Steps << AStep.arg(QLatin1String(Name));
  return Steps;
}

TEST_F(StartupSequence, RunsItsStepsInOrderAndFillsTheListsBeforeTheStreamStarts) {
  Make();
  for (const char* Name : {"Erste", "Zweite", "Dritte"}) AddCarSearch(QLatin1String(Name));
  AddRows("ktvdata_tumbril", QStringLiteral("t"), 21, true);
  int CarMasksAtStart = -1, TrailersAtStart = -1;
  bool ProgressClosedAtStart = false;
  Stream.OnStart = [&] {
    CarMasksAtStart = List(lgMasks, sePKW).RowCount();
    TrailersAtStart = List(lgParking, seTumbril).RowCount();
    ProgressClosedAtStart = Shell.CallCount(QStringLiteral("CloseProgress")) == 1;
  };
  SignIn();

  QStringList Expected{QStringLiteral("close sheets"), QStringLiteral("progress sheet"), QStringLiteral("wait"),
                       QStringLiteral("report user"), QStringLiteral("progress clean-up"), QStringLiteral("clean-up"),
                       QStringLiteral("progress searches")};
  Expected << PerType(QStringLiteral("mask list %1")) << QStringLiteral("progress parking") << QStringLiteral("tempdata");
  for (const QString& Type : PerType(QStringLiteral("%1")))
    Expected << QStringLiteral("parking list ") + Type << QStringLiteral("parking pictures ") + Type;
  Expected << QStringLiteral("progress settings") << QStringLiteral("progress server") << QStringLiteral("server address")
           << QStringLiteral("progress done") << QStringLiteral("close progress") << QStringLiteral("direct call")
           << QStringLiteral("e-mail") << QStringLiteral("push") << QStringLiteral("sounds") << QStringLiteral("overview")
           << QStringLiteral("start stream") << QStringLiteral("update check");
  EXPECT_EQ(Routine->Trace(), Expected);

  // The window's side of it, in order, with the progress texts.
  const QString V = KTV::Process::GetLocalVersion(false);
  EXPECT_EQ(ShellCalls({QStringLiteral("UnlockWindow"), QStringLiteral("SetVersionLabel"), QStringLiteral("CloseAllSheets"),
                        QStringLiteral("ShowProgress"), QStringLiteral("CloseProgress"), QStringLiteral("WelcomeClick")}),
            (QStringList{QStringLiteral("UnlockWindow()"), QStringLiteral("SetVersionLabel(%1\n%2)").arg(Msg(13), V),
                         QStringLiteral("CloseAllSheets()"), QStringLiteral("ShowProgress(1, %1)").arg(Msg(138)),
                         QStringLiteral("ShowProgress(15, %1)").arg(Msg(138)), QStringLiteral("ShowProgress(1, %1)").arg(Msg(139)),
                         QStringLiteral("ShowProgress(45, %1)").arg(Msg(140)), QStringLiteral("ShowProgress(70, %1)").arg(Msg(141)),
                         QStringLiteral("ShowProgress(85, %1)").arg(Msg(142)), QStringLiteral("ShowProgress(100, %1)").arg(Msg(143)),
                         QStringLiteral("CloseProgress()"), QStringLiteral("WelcomeClick()")}));
  // The two reports first, the stream and the update check last.
  EXPECT_EQ(Log.Lines, (QStringList{QStringLiteral("version dealer %1").arg(V), QStringLiteral("lang dealer Deutsch"),
                                    QStringLiteral("start 0"), QStringLiteral("check")}));
  EXPECT_EQ(CarMasksAtStart, 3);
  EXPECT_EQ(TrailersAtStart, 21);
  EXPECT_TRUE(ProgressClosedAtStart);

  // Searches in the reverse of the database's order; parked vehicles newest first.
  EXPECT_EQ(SearchNames(List(lgMasks, sePKW)),
            (QStringList{QStringLiteral("Dritte"), QStringLiteral("Zweite"), QStringLiteral("Erste")}));
  QStringList Newest;
  for (int I = 20; I >= 0; --I) Newest << QStringLiteral("t%1").arg(I);
  EXPECT_EQ(AdIds(List(lgParking, seTumbril)), Newest);
  EXPECT_EQ(RowsOf(lgMasks), 3);
  EXPECT_EQ(RowsOf(lgParking), 21);
  EXPECT_EQ(List(lgParking, seTumbril).UpdateCount(), 0);  // every list update ended
  EXPECT_EQ(Routine->TmpUsername(), QStringLiteral("dealer"));
}

TEST_F(StartupSequence, ASearchThatFailsToAddIsSkippedAndTheOthersAreListed) {
  Make();
  for (const char* Name : {"Erste", "Kaputt", "Dritte"}) AddCarSearch(QLatin1String(Name));
  List(lgMasks, sePKW).SetPainter(std::make_unique<TFailingPainter>());
  SignIn();
  EXPECT_EQ(SearchNames(List(lgMasks, sePKW)), (QStringList{QStringLiteral("Dritte"), QStringLiteral("Erste")}));
  EXPECT_EQ(Log.Lines.count(QStringLiteral("start 0")), 1);
}

TEST_F(StartupSequence, ASecondSignInOnlyUnlocksTheWindow) {
  Make();
  AddCarSearch(QStringLiteral("Erste"));
  SignIn();
  const QStringList Trace = Routine->Trace();
  Shell.ClearCalls();
  DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
  ServeEventsFor(150);  // longer than both shortened waits
  EXPECT_EQ(Shell.Calls(), QStringList{QStringLiteral("UnlockWindow()")});
  EXPECT_EQ(Routine->Trace(), Trace);
  EXPECT_EQ(Log.Lines.count(QStringLiteral("start 0")), 1);
  EXPECT_EQ(RowsOf(lgMasks), 1);
  // Run again by hand, nothing starts either.
  Routine->RunStartup();
  ServeEventsFor(50);
  EXPECT_EQ(Routine->Trace(), Trace);
}

// A close decided while the start-up runs (or before it began) must not see
// the stream started after the close sequence stopped it.
TEST_F(StartupSequence, AnAbortForTheCloseStartsNoStreamAndTakesTheProgressSheetAway) {
  for (const bool BeforeRun : {false, true}) {
    SCOPED_TRACE(BeforeRun ? "during the 500 ms delay" : "in the clean-up");
    Make();
    AddCarSearch(QStringLiteral("Erste"));
    Log.Lines.clear();
    Shell.ClearCalls();
    DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
    if (!BeforeRun) {
      ASSERT_TRUE(ServeEventsUntil([&] { return Routine->Trace().contains(QStringLiteral("clean-up")); }, 20000));
    }
    Routine->Abort();
    ServeEventsFor(300);  // far beyond both shortened waits and the clean-up
    EXPECT_TRUE(Routine->Aborted());
    EXPECT_FALSE(Routine->Running());
    EXPECT_FALSE(Routine->Finished());
    EXPECT_FALSE(Log.Lines.contains(QStringLiteral("start 0"))) << Log.Lines.join(u'|').toStdString();
    EXPECT_FALSE(Log.Lines.contains(QStringLiteral("check")));
    EXPECT_FALSE(Stream.Running);
    EXPECT_EQ(Shell.CallCount(QStringLiteral("ShowProgress")) > 0, !BeforeRun);
    EXPECT_EQ(Shell.CallCount(QStringLiteral("CloseProgress")), BeforeRun ? 0 : 1);
    Routine->RunStartup();  // too late: nothing starts any more
    ServeEventsFor(100);
    EXPECT_FALSE(Log.Lines.contains(QStringLiteral("start 0")));
    Routine.reset();
    Destroy();
    Stream.Running = false;
  }
}

TEST_F(StartupSequence, WithoutSearchesAndParkedVehiclesTheListsStayEmptyAndTheStreamStarts) {
  Make();
  SignIn();
  EXPECT_EQ(RowsOf(lgMasks), 0);
  EXPECT_EQ(RowsOf(lgParking), 0);
  EXPECT_EQ(Log.Lines.mid(Log.Lines.size() - 2), (QStringList{QStringLiteral("start 0"), QStringLiteral("check")}));
  EXPECT_TRUE(Stream.Running);
}

TEST_F(StartupSequence, TheDefaultViewsPutTheirListsInTableViewAndHideTheCardParts) {
  struct TCase {
    const char* Config;
    TViewMode Vehicles, Parking;
    QStringList Hidden;
  };
  const TCase Cases[] = {
      {"[view]\ncarsdefaultview=1\n", vmKTVTable, vmKTV, {QStringLiteral("HideCardViewParts(0)")}},
      {"[view]\nparkingdefaultview=1\n", vmKTV, vmKTVTable, {QStringLiteral("HideCardViewParts(1)")}},
      {"[view]\ncarsdefaultview=0\nparkingdefaultview=2\n", vmKTV, vmKTV, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Config);
    Make(C.Config);
    Routine->ScheduleRunStartup = false;
    DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
    for (int I = 0; I < 8; ++I) {
      EXPECT_EQ(DM().ListModels().List(lgVehicles, I)->ViewMode(), C.Vehicles) << I;
      EXPECT_EQ(DM().ListModels().List(lgParking, I)->ViewMode(), C.Parking) << I;
    }
    EXPECT_EQ(ShellCalls({QStringLiteral("HideCardViewParts")}), C.Hidden);
    Routine.reset();
    Destroy();
    // The lists went with the data module: the next one starts with its own.
    Shell.ClearCalls();
  }
}

TEST_F(StartupSequence, HotKeysTopOfferFiltersAndCaptionsComeFromTheSettings) {
  Make("[general]\nenablehotkeys=1\n[misc]\ntopoffersdistance=250\ntopofferstype=2\ntopofferspricetype=8\n");
  Routine->ScheduleRunStartup = false;
  DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
  for (const TListInstance& I : MainWindowListInstances()) {
    const bool Expected = I.Group == lgVehicles || I.Group == lgParking || I.Group == lgParallSearch;
    EXPECT_EQ(DM().ListModels().List(I.Group, I.Index)->EnableHotKeys, Expected) << I.Name;
    // Every one of the 28 lists has its caption set, the search-filter lists too.
    EXPECT_EQ(DM().ListModels().List(I.Group, I.Index)->Translation().EZ, QStringLiteral("Erstzulassung")) << I.Name;
  }
  // The views of all but the eight search-filter lists follow their captions.
  EXPECT_EQ(Shell.ListTranslationUpdates(), 20);
  EXPECT_EQ(ShellCalls({QStringLiteral("SetTopOffersFilters")}), QStringList{QStringLiteral("SetTopOffersFilters(4, 2, 8)")});
  ASSERT_NE(DM().TOPOffers(), nullptr);
  EXPECT_EQ(DM().TOPOffers()->Distance(), 250);
  EXPECT_EQ(DM().TOPOffers()->OfferorType(), ofDealer);
  // The box shows its entry 8 ("Bis 30.000 €"), the poller has its band 9
  // (up to 30,000; its band 8 is up to 25,000).
  EXPECT_EQ(DM().TOPOffers()->PriceRangeType(), 9);
  EXPECT_FALSE(Routine->Running());  // not scheduled
}

TEST_F(StartupSequence, TheSwitchesAreRestoredByOppositeThenToggle) {
  struct TCase {
    const char* Config;
    std::function<bool(TDMMain&)> Flag;
    bool Expected;
    QString Icon;  // "" for none
    std::function<bool(const TProperties&)> Stored;
    bool ExpectedStored;
  };
  const TCase Cases[] = {
      {"[internal]\ndirectcallactive=1\nsoundsactive=0\n", [](TDMMain& D) { return D.Session().DirectCallStatus(); }, true,
       QStringLiteral("SetToolbarIcon(4, 2)"), [](const TProperties& P) { return P.DirectCallActive; }, true},
      {"[internal]\ndirectcallactive=0\nsoundsactive=0\n", [](TDMMain& D) { return D.Session().DirectCallStatus(); }, false,
       QStringLiteral("SetToolbarIcon(4, 3)"), [](const TProperties& P) { return P.DirectCallActive; }, false},
      // Without a receiver e-mail stays off; neither icon nor setting change.
      {"[internal]\nmailnotifyactive=1\nsoundsactive=0\n", [](TDMMain& D) { return D.Session().EnableMails(); }, false, QString(),
       [](const TProperties& P) { return P.MailNotifyActive; }, true},
      {"[internal]\nmailnotifyactive=1\nsoundsactive=0\n[view]\nmailnotifyreciever=haendler@example.org\n",
       [](TDMMain& D) { return D.Session().EnableMails(); }, true, QStringLiteral("SetToolbarIcon(8, 0)"),
       [](const TProperties& P) { return P.MailNotifyActive; }, true},
      {"[internal]\nappnotifyactive=1\nsoundsactive=0\n", [](TDMMain& D) { return D.Session().EnableAppNotify(); }, true,
       QStringLiteral("SetToolbarIcon(7, 6)"), [](const TProperties& P) { return P.AppNotifyActive; }, true},
      {"[internal]\nsoundsactive=1\n", [](TDMMain& D) { return D.Session().EnableSounds(); }, true, QStringLiteral("SetToolbarIcon(5, 4)"),
       [](const TProperties& P) { return P.SoundsActive; }, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Config);
    Make(C.Config);
    SignIn();
    EXPECT_EQ(C.Flag(DM()), C.Expected);
    const QStringList Icons = ShellCalls({QStringLiteral("SetToolbarIcon")});
    if (C.Icon.isEmpty()) {
      EXPECT_FALSE(Icons.join(u' ').contains(QStringLiteral("(8, "))) << Icons.join(u' ').toStdString();
    } else {
      EXPECT_TRUE(Icons.contains(C.Icon)) << Icons.join(u' ').toStdString();
    }
    EXPECT_EQ(C.Stored(*ReadConfig()), C.ExpectedStored);
    EXPECT_EQ(Dialogs.ShownLines(), QStringList()) << "no warning at start";
    Routine.reset();
    Destroy();
    Shell.ClearCalls();
    Log.Lines.clear();
  }
}

TEST_F(StartupSequence, TheTempDataFlagIsClearedAndResetsTheParking) {
  struct TCase {
    const char* Config;
    bool Reset;
  };
  for (const TCase& C : {TCase{"[tempdata]\ndata=1\n", true}, TCase{"[tempdata]\ndata=0\n", false}}) {
    SCOPED_TRACE(C.Config);
    Make(C.Config);
    const QString Id = QString::fromLatin1(C.Config).right(2).left(1);  // one row per case
    ASSERT_GE(DB().DB->Exec(QStringLiteral("INSERT INTO ktvdata (IntID, date, IsParked, IsDeleted) VALUES (?, ?, ?, ?)"),
                            {Id, DateTimeToSQLStr(DM().Clock().Now()), TLiteDB::BoolToSQLBool(true), TLiteDB::BoolToSQLBool(true)}),
              0);
    SignIn();
    TTempData Temp;
    ASSERT_TRUE(DM().PropertiesHandling()->GetTempData(Temp));
    EXPECT_FALSE(Temp.TempData);
    const QStringList Deleted = Column(QStringLiteral("SELECT IsDeleted FROM ktvdata WHERE IntID = '%1'").arg(Id));
    ASSERT_EQ(Deleted.size(), 1);
    EXPECT_EQ(TLiteDB::SQLBoolToBool(Deleted[0]), !C.Reset);
    Routine.reset();
    Destroy();
  }
}

TEST_F(StartupSequence, TheCleanUpRunsBesideAMainThreadThatKeepsTicking) {
  Make();
  // Old unparked rows with long descriptions (a clean-up of some 40 MB),
  // and many parked rows to list.
  ASSERT_EQ(DB().DB->Exec(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 5000) "
                                         "INSERT INTO ktvdata (IntID, date, IsParked, description) "
                                         "SELECT 'old' || I, ?, ?, hex(randomblob(2000)) FROM N"),
                          {DateTimeToSQLStr(DM().Clock().Now() - 3), TLiteDB::BoolToSQLBool(false)}),
            5000);
  AddRows("ktvdata", QStringLiteral("p"), 500, true);
  for (int I = 0; I < 60; ++I) AddCarSearch(QStringLiteral("Suche %1").arg(I));
  // The parked cars' cards drawn by the program's painter, as in the window.
  List(lgParking, sePKW).SetPainter(std::make_unique<TDataPainter>());
  THeartbeat Beat;
  // The switches' restore writes the settings file four times (each write
  // is synced to disk): their gaps are kept apart from the list filling's.
  qint64 FillGap = 0;
  // Ticks served while the clean-up ran (its step is the last one begun):
  // a clean-up on the main thread would leave none, however fast the machine.
  int CleanupTicks = 0;
  Beat.OnTick = [&](qint64 AGap) {
    const QStringList Trace = Routine->Trace();
    if (!Trace.isEmpty() && Trace.last() == QLatin1String("clean-up")) ++CleanupTicks;
    if (!Trace.contains(QStringLiteral("direct call"))) FillGap = std::max(FillGap, AGap);
  };
  SignIn();
  EXPECT_EQ(List(lgParking, sePKW).RowCount(), 500);
  EXPECT_EQ(List(lgMasks, sePKW).RowCount(), 60);
  // The old unparked rows went, the parked ones stay.
  EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM ktvdata")), QStringList{QStringLiteral("500")});
  EXPECT_GE(CleanupTicks, 3) << "the clean-up held the main thread";
  // The bounds below are what this test is about: no step of the start-up
  // holds the main thread (the lists fill in slices of 8 ms; the clean-up
  // alone takes some 100 ms here). The gaps are the main thread's own
  // processor time between two ticks (some 10 to 20 ms here, idle or with
  // every core busy twice over): the time a loaded machine keeps a ready
  // thread waiting for a processor does not count (label "latency").
  EXPECT_LT(FillGap, 150) << "the main thread stood still";
  EXPECT_LT(Beat.MaxGap, 750);
  EXPECT_GT(Beat.Ticks, 20);
}

TEST_F(StartupSequence, DistanceToIndexMapsTheStoredKilometresToTheBoxItem) {
  struct TCase {
    int Km;
    int Index;
  };
  for (const TCase& C : {TCase{20, 0}, TCase{50, 1}, TCase{100, 2}, TCase{200, 3}, TCase{250, 4}, TCase{350, 5},
                         TCase{450, 6}, TCase{500, 7}, TCase{9000, 8}, TCase{77, 2}, TCase{0, 2}, TCase{-20, 2},
                         TCase{501, 2}})
    EXPECT_EQ(DistanceToIndex(C.Km), C.Index) << C.Km << " km";
}

class MainThreadRounding : public StartupSequence {};

// What the main thread computes with the current floating-point environment.
struct TRoundings {
  qint64 R21, R25, R35, RMinus21;
  QString Printed;
  double Parsed;
  int Mode;
};

TRoundings Measure() {
  TRoundings R;
  R.R21 = Round(2.1);
  R.R25 = Round(2.5);
  R.R35 = Round(3.5);
  R.RMinus21 = Round(-2.1);
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.2f", 0.125);  // 0.12 to nearest, 0.13 upward
  R.Printed = QString::fromLatin1(Buf);
  R.Parsed = std::strtod("0.1", nullptr);
  R.Mode = std::fegetround();
  return R;
}

TEST_F(MainThreadRounding, StaysToNearestAcrossAStepSequenceAndMatchesOtherThreads) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  // The start-up's steps run as a step sequence on the main thread; none of
  // them touches the floating-point environment.
  TStepSequence S;
  S.AddNow(QStringLiteral("one"), [] {}).AddWait(QStringLiteral("wait"), 5).AddNow(QStringLiteral("two"), [] {});
  bool Done = false;
  S.SetOnFinished([&] { Done = true; });
  S.Start();
  ASSERT_TRUE(ServeEventsUntil([&] { return Done; }));

  const TRoundings Main = Measure();
  TRoundings Other{};
  std::thread T([&] { Other = Measure(); });
  T.join();
  EXPECT_EQ(Main.Mode, FE_TONEAREST);
  EXPECT_EQ(Main.R21, 2);
  EXPECT_EQ(Main.R25, 2);  // half to even
  EXPECT_EQ(Main.R35, 4);
  EXPECT_EQ(Main.RMinus21, -2);
  EXPECT_EQ(Main.Printed, QStringLiteral("0.12"));
  EXPECT_EQ(Main.R21, Other.R21);
  EXPECT_EQ(Main.R25, Other.R25);
  EXPECT_EQ(Main.Printed, Other.Printed);
  EXPECT_EQ(Main.Parsed, Other.Parsed);
}

TEST_F(MainThreadRounding, AfterTheStartUpTheMainThreadRoundsToNearestAsOtherThreadsDo) {
  Make();
  AddRows("ktvdata_tumbril", QStringLiteral("t"), 21, true);
  SignIn();
  const TRoundings Main = Measure();
  TRoundings Other{};
  std::thread T([&] { Other = Measure(); });
  T.join();
  EXPECT_EQ(Main.Mode, FE_TONEAREST);
  EXPECT_EQ(Main.R21, 2);  // 3 when rounding upward
  EXPECT_EQ(Main.Printed, QStringLiteral("0.12"));
  EXPECT_EQ(Main.R21, Other.R21);
  EXPECT_EQ(Main.Parsed, Other.Parsed);
}

}  // namespace
