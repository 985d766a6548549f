// The data module's life: the services built in their order and freed in
// theirs, a database that cannot be opened (the question comes with its
// texts, although the translation is made one step later), a missing
// language file, the style, and a background result that arrives while the
// module is being freed.

#include "DataModuleFixture.h"
#include "HeldProbe.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.WindowContext.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "app/KTV.GUI.Translation.h"
#include "engine/KTV.Threads.BackgroundWorker.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

const QStringList BuildOrder = {
    QStringLiteral("VehicleCounterMenu"), QStringLiteral("NotificationCenter"), QStringLiteral("TickCounts"),
    QStringLiteral("BGWorker"),           QStringLiteral("PropertiesHandling"), QStringLiteral("LocationSensor"),
    QStringLiteral("PriceRanking"),       QStringLiteral("TOPOffers"),          QStringLiteral("AppNotifyClient"),
    QStringLiteral("UserPosition"),       QStringLiteral("DBHandling"),         QStringLiteral("TranslationHandling"),
    QStringLiteral("ServerHandling"),     QStringLiteral("PlgHandling"),        QStringLiteral("PlatformStatCounter"),
    QStringLiteral("MailNotifyList"),     QStringLiteral("GeoHandling"),        QStringLiteral("DataHandling"),
    QStringLiteral("BusyTimeout"),        QStringLiteral("FileCache"),          QStringLiteral("BrowserHistory"),
    QStringLiteral("Switches"),           QStringLiteral("UpdateHandler"),      QStringLiteral("OwnBrowser"),
    QStringLiteral("Counters"),
};

const QStringList FreeOrder = {
    QStringLiteral("~BGWorker"),        QStringLiteral("~MailNotifyList"),     QStringLiteral("~FlinkmarktList"),
    QStringLiteral("~AppNotifyList"),   QStringLiteral("~PriceRanking"),       QStringLiteral("~TOPOffers"),
    QStringLiteral("~TempVehicles"),    QStringLiteral("~FileCache"),          QStringLiteral("~BrowserHistory"),
    QStringLiteral("~DBHandling"),      QStringLiteral("~PropertiesHandling"), QStringLiteral("~TranslationHandling"),
    QStringLiteral("~ServerHandling"),  QStringLiteral("~PlgHandling"),        QStringLiteral("~PlatformStatCounter"),
    QStringLiteral("~AppNotifyClient"), QStringLiteral("~LastParallelSearch"), QStringLiteral("~DataHandling"),
    QStringLiteral("~GeoHandling"),     QStringLiteral("~UpdateHandler"),      QStringLiteral("~VehicleCounterMenu"),
    QStringLiteral("~CurProperties"),
};

class DMMainLifecycle : public THeldProbeTest {
protected:
  void WriteUnreadableDatabase() {
    QByteArray Bytes(8192, '\0');
    QRandomGenerator Random(4711);
    for (char& C : Bytes) C = char(Random.bounded(256));
    WriteTestFile(DatabaseFile(), Bytes);
  }
};

TEST_F(DMMainLifecycle, BuildsTheServicesInOrderAndFreesThemInOrder) {
  ASSERT_EQ(BuildOrder.size(), 25);
  ASSERT_EQ(FreeOrder.size(), 22);
  EXPECT_EQ(DMMain(), nullptr);
  TDMMain& M = Create();
  EXPECT_EQ(DMMain(), &M);
  EXPECT_EQ(ServiceLog(), BuildOrder);

  // Every service exists, the database is open, the texts come from the file.
  EXPECT_NE(M.Inbox(), nullptr);
  EXPECT_NE(M.BackgroundWorker(), nullptr);
  ASSERT_NE(M.DBHandling(), nullptr);
  EXPECT_TRUE(M.DBHandling()->Connected());
  EXPECT_NE(M.PropertiesHandling(), nullptr);
  ASSERT_NE(M.TranslationHandling(), nullptr);
  EXPECT_EQ(M.GetMSG(KTVMsg::DatabaseFatal), FatalText());
  EXPECT_NE(M.DataHandling(), nullptr);
  EXPECT_NE(M.GeoHandling(), nullptr);
  EXPECT_NE(M.FileCache(), nullptr);
  EXPECT_NE(M.BrowserHistory(), nullptr);
  EXPECT_NE(M.PlatformStatCounter(), nullptr);
  EXPECT_NE(M.MailNotifyList(), nullptr);
  EXPECT_NE(M.AppNotifyList(), nullptr);
  EXPECT_NE(M.FlinkmarktList(), nullptr);
  EXPECT_NE(M.TempVehicles(), nullptr);
  EXPECT_NE(M.PriceRanking(), nullptr);
  EXPECT_NE(M.TOPOffers(), nullptr);
  EXPECT_NE(M.AppNotifyClient(), nullptr);
  EXPECT_NE(M.ServerHandling(), nullptr);
  EXPECT_NE(M.PlgHandling(), nullptr);
  EXPECT_NE(M.UpdateHandler(), nullptr);
  EXPECT_NE(M.VehicleCounterMenu(), nullptr);
  EXPECT_NE(M.LastParallelSearch(), nullptr);
  EXPECT_EQ(M.NotificationCenter(), nullptr);  // none registered: no notifications

  // The main connection waits 50 s for other writers, with no handler of its own.
  QStringList Timeout;
  ASSERT_TRUE(M.DBHandling()->DB->GetResultsAsStrings(QStringLiteral("PRAGMA busy_timeout"), Timeout));
  EXPECT_EQ(Timeout, QStringList{QStringLiteral("50000")});

  // Switches until the start-up restores them; bookkeeping of the ticks.
  EXPECT_FALSE(M.Session().CanDirectCall());
  EXPECT_FALSE(M.Session().EnableMails());
  EXPECT_FALSE(M.Session().EnableAppNotify());
  EXPECT_TRUE(M.Session().EnableSounds());
  EXPECT_FALSE(M.ForcedClose());
  EXPECT_EQ(M.Session().LastParkingNotifyID(), -1);
  EXPECT_EQ(M.Session().LastParkingNotify(), Clock.TickMs());
  EXPECT_EQ(M.Session().LastMSGNotify(), Clock.TickMs() - 600000);
  EXPECT_DOUBLE_EQ(M.LastIPv6Check(), Clock.Now() - 60.0 / 1440.0);
  EXPECT_EQ(M.Statistics().ReceivedTotal(), 0);
  EXPECT_EQ(M.Statistics().Matched(seBike), 0);
  // The stream's context answers with the module's own objects.
  EXPECT_EQ(&M.CurrentProperties(), &M.CurrentPropertiesRef());
  double Lat = 0, Lon = 0;
  EXPECT_TRUE(M.GetLatLonFromPLZ(QStringLiteral("10115"), Lat, Lon));
  EXPECT_DOUBLE_EQ(Lat, 52.53);
  EXPECT_FALSE(M.GetLatLonFromPLZ(QStringLiteral("99999"), Lat, Lon));

  Destroy();
  EXPECT_EQ(DMMain(), nullptr);
  EXPECT_EQ(ServiceLog(), BuildOrder + FreeOrder);
}

// The window's files reach the data module only through IWindowContext: it
// answers the same services while the data module lives, and null outside.
TEST_F(DMMainLifecycle, TheWindowContextAnswersTheDataModulesServicesWhileItLives) {
  EXPECT_EQ(WindowContext(), nullptr);
  TDMMain& M = Create();
  IWindowContext* Context = WindowContext();
  ASSERT_NE(Context, nullptr);
  EXPECT_EQ(Context->Inbox(), M.Inbox());
  EXPECT_EQ(Context->DBHandling(), M.DBHandling());
  EXPECT_EQ(Context->TranslationHandling(), M.TranslationHandling());
  EXPECT_EQ(&Context->CurrentPropertiesRef(), &M.CurrentPropertiesRef());
  EXPECT_EQ(&Context->Clock(), &M.Clock());
  EXPECT_EQ(Context->GetMSG(KTVMsg::ListCount), M.GetMSG(KTVMsg::ListCount));
  Destroy();
  EXPECT_EQ(WindowContext(), nullptr);
}

TEST_F(DMMainLifecycle, UnreadableDatabaseAnsweredNoShowsBothTextsFromTheLanguageFileAndExits) {
  WriteUnreadableDatabase();
  Dialogs.QueueAnswer(TDialogButton::No);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  TDMMain& M = Create();
  EXPECT_EQ(Dialogs.ShownLines(),
            (QStringList{QStringLiteral("Confirmation [Yes|No] modal ") + OpenFailedText() + QStringLiteral(" -> No"),
                         QStringLiteral("Error [Ok] modal ") + FatalText() + QStringLiteral(" -> Ok")}));
  EXPECT_EQ(ExitCodes, QList<int>{1});
  // The recorded exit returns: creation still completes, without a connection.
  EXPECT_EQ(ServiceLog(), BuildOrder);
  EXPECT_FALSE(M.DBHandling()->Connected());
}

TEST_F(DMMainLifecycle, UnreadableDatabaseAnsweredYesCompletesWithoutConnection) {
  WriteUnreadableDatabase();
  const QByteArray Before = ReadTestFile(DatabaseFile());
  Dialogs.QueueAnswer(TDialogButton::Yes);
  TDMMain& M = Create();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Text, OpenFailedText());
  EXPECT_TRUE(ExitCodes.isEmpty());
  EXPECT_EQ(ServiceLog(), BuildOrder);
  EXPECT_FALSE(M.DBHandling()->Connected());
  ASSERT_NE(M.DataHandling(), nullptr);
  EXPECT_EQ(M.DataHandling()->SearchEntryCount(sePKW), 0);
  Destroy();
  EXPECT_EQ(ReadTestFile(DatabaseFile()), Before) << "the damaged file is left as it was";
  EXPECT_EQ(ServiceLog(), BuildOrder + FreeOrder);
}

// A close asked for while a box of the unreadable database is open (a
// signal: the session's end; a forced close) closes that box as cancelled:
// nothing more is asked, the program is not ended from in there (the close
// ends it once the window is up), and the creation completes without a
// connection. The dialogs below stand for the program's: the close comes
// while the box waits for the dealer, and closing it answers None.
TEST_F(DMMainLifecycle, ACloseWhileABoxOfTheUnreadableDatabaseIsOpenAsksNothingMore) {
  class TClosedWhileOpen final : public IDialogs {
  public:
    TClosedWhileOpen(std::function<void()> AClose, TDialogButton AFirst) : FClose(std::move(AClose)), FFirst(AFirst) {}
    void Show(TDialogKind, const QString&, TDialogButtons, TDialogCallback) override { ADD_FAILURE() << "Show"; }
    TDialogButton ShowModal(TDialogKind, const QString& AText, TDialogButtons) override {
      Shown << AText;
      // The first box answered as the case says, the next one closed by the close.
      if (Shown.size() == 1 && FFirst != TDialogButton::None) return FFirst;
      FClose();
      return Closed ? TDialogButton::None : TDialogButton::Ok;
    }
    void CloseAll() override { Closed = true; }
    QStringList Shown;
    bool Closed = false;

  private:
    std::function<void()> FClose;
    TDialogButton FFirst;
  };
  const struct {
    const char* Name;
    bool Forced;
    TDialogButton First;  // None: the close comes at the first box
  } Cases[] = {{"a signal at the question", false, TDialogButton::None},
               {"a forced close at the question", true, TDialogButton::None},
               {"a signal at the box after No", false, TDialogButton::No},
               {"a forced close at the box after No", true, TDialogButton::No}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteUnreadableDatabase();
    ExitCodes.clear();
    TClosedWhileOpen Boxes(
        [&C] {
          if (C.Forced) DMMain()->DoHalt();
          else DMMain()->CloseWithoutQuestion();
        },
        C.First);
    DialogsOverride = &Boxes;
    TDMMain& M = Create();
    EXPECT_TRUE(Boxes.Closed);
    const QStringList Expected =
        C.First == TDialogButton::None ? QStringList{OpenFailedText()} : QStringList{OpenFailedText(), FatalText()};
    EXPECT_EQ(Boxes.Shown, Expected);
    EXPECT_TRUE(ExitCodes.isEmpty()) << "ended from inside the question";
    EXPECT_EQ(M.EndCode(), 0);
    EXPECT_EQ(M.ForcedClose(), C.Forced);
    EXPECT_EQ(M.ClosingWithoutQuestion(), !C.Forced);
    EXPECT_EQ(ServiceLog(), BuildOrder);
    EXPECT_FALSE(M.DBHandling()->Connected());
    Destroy();
    DialogsOverride = nullptr;
  }
}

// Without an exit function of its own the data module ends the program in
// order: "No" and the box after it make a forced close with exit code 1,
// which the main routine returns once the window has gone; nothing exits
// from inside the box.
TEST_F(DMMainLifecycle, TheDealersNoEndsTheProgramInOrderWithCodeOne) {
  WriteUnreadableDatabase();
  Dialogs.QueueAnswer(TDialogButton::No);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  TDMMainDeps Deps;
  Deps.Shell = &Shell;
  Deps.Dialogs = &Dialogs;
  Deps.Clock = &Clock;
  Deps.OnlineServices = &OnlineServices;
  Deps.PostalCodeDialog = &PostalCodeDialog;
  Deps.IPv6Probe = Probe.Function();
  Deps.ControlServerPort = 0;
  FDM = std::make_unique<TDMMain>(Deps);
  EXPECT_EQ(Dialogs.Shown().size(), 2);
  EXPECT_EQ(FDM->EndCode(), 1);
  EXPECT_TRUE(FDM->ForcedClose());
  EXPECT_EQ(ServiceLog(), BuildOrder);
  Destroy();
  EXPECT_EQ(ServiceLog(), BuildOrder + FreeOrder);
}

TEST_F(DMMainLifecycle, WithoutLanguageFileCreationCompletesAndEveryTextIsEmpty) {
  ASSERT_TRUE(QDir(ResourcesDir() + QStringLiteral("/lang")).removeRecursively());
  TDMMain& M = Create();
  EXPECT_EQ(ServiceLog(), BuildOrder);
  EXPECT_TRUE(M.DBHandling()->Connected());
  for (const int N : KTVMsg::AllMessages) EXPECT_EQ(M.GetMSG(N), QString()) << N;
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(DMMainLifecycle, TheStyleFollowsTheDesktopAppearance) {
  struct TAppearance final : IAppearance {
    bool Can = false, Dark = false;
    bool CanUseDarkMode() override { return Can; }
    bool IsDarkMode() override { return Dark; }
    void SetOnChanged(std::function<void()>) override {}
  };
  struct TCase {
    const char* Name;
    bool Register, Can, Dark, RemoveStyles;
    QStringList Calls;
    bool IsDark;
  } Cases[] = {
      {"nothing registered", false, false, false, false, {QStringLiteral("ApplyAppStyle(app_light.qss)")}, false},
      {"dark desktop", true, true, true, false, {QStringLiteral("ApplyAppStyle(app_dark.qss)")}, true},
      {"light desktop", true, true, false, false, {QStringLiteral("ApplyAppStyle(app_light.qss)")}, false},
      {"dark without support", true, false, true, false, {QStringLiteral("ApplyAppStyle(app_light.qss)")}, false},
      {"style files missing", true, true, true, true, {}, true},
  };
  for (const TCase& C : Cases) {
    TPlatformServices::Reset();
    if (C.Register) {
      auto A = std::make_shared<TAppearance>();
      A->Can = C.Can;
      A->Dark = C.Dark;
      TPlatformServices::SetAppearance(A);
    }
    if (C.RemoveStyles) { ASSERT_TRUE(QDir(ResourcesDir() + QStringLiteral("/styles")).removeRecursively()); }
    Shell.ClearCalls();
    TDMMain& M = Create();
    EXPECT_EQ(Shell.Calls(), C.Calls) << C.Name;
    EXPECT_EQ(M.IsDarkMode(), C.IsDark) << C.Name;
    if (!C.Calls.isEmpty()) {
      EXPECT_EQ(Shell.LastStylePath(), ResourcesDir() + QStringLiteral("/styles/") + C.Calls[0].mid(14).chopped(1))
          << C.Name;
    }
    Destroy();
  }
}

TEST_F(DMMainLifecycle, AProbeThatFinishesWhileTheModuleIsFreedChangesNothing) {
  Probe.SetResult(true);
  // Creation starts the probe on the pool; it is held there, so it surely
  // still runs when the shut-down begins.
  CreateWithHeldProbe();
  ASSERT_TRUE(Gate->WaitEntered());
  EXPECT_EQ(Probe.Finished(), 0);
  const int DroppedBefore = TDMMain::LateResultsDropped();

  // Let go from another thread a moment later, mostly while the main thread
  // is inside the shut-down. Whenever it comes, the result reaches the main
  // thread only after the shut-down has begun (nothing serves the inbox
  // before), and the shut-down must wait for the probe.
  std::thread Releaser([Held = Gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Held->Open();
  });
  Destroy();
  Releaser.join();
  // The pool went first and waited for the probe, whose result arrived
  // after shut-down had begun and was dropped.
  EXPECT_EQ(Probe.Finished(), 1);
  EXPECT_EQ(TDMMain::LateResultsDropped(), DroppedBefore + 1);
  EXPECT_EQ(ServiceLog().value(25), QStringLiteral("~BGWorker"));
  EXPECT_EQ(ServiceLog(), BuildOrder + FreeOrder);
  EXPECT_EQ(Probe.Started(), 1);
}

}  // namespace
