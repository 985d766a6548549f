// The commands that open the program's dialogs: settings (one at a time,
// the settings read again when it closes), about, help (the configured
// address to the desktop), system status (overview first on the two table
// tabs, browser hidden, shown once in the default stand), remote support
// (the download dialog when the tool cannot be started).

#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.DialogFactory.h"
#include "gui/KTV.GUI.FormStand.h"
#include "core/KTV.ServiceConfig.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

namespace {

// Records what the window asked for; the system information is a plain
// widget shown in the stand it is given.
class TFakeDialogFactory final : public IDialogFactory {
public:
  // The callback is only stored, so the window treats the dialog as open until a test calls
  // OnClosed itself.
  bool ShowSettings(QWidget*, std::function<void()> AOnClosed) override {
    Log << QStringLiteral("Settings");
    OnClosed = std::move(AOnClosed);
    return true;
  }
  void ShowAbout(QWidget*) override { Log << QStringLiteral("About"); }
  // Tab and browser are read at the moment of the call. A window that left the table tab or hid
  // the browser only after asking for the information would be caught by these two values.
  QWidget* ShowSystemInfo(TFormStand& AStand) override {
    Log << QStringLiteral("SystemInfo");
    TabAtSystemInfo = Main()->CurrentTab();
    BrowserShownAtSystemInfo = Main()->Browser()->IsShown();
    auto* Form = new QWidget;
    Form->setFixedSize(500, 300);
    AStand.Show(Form);
    return Form;
  }
  void ShowRemoteSupportDownload(QWidget*) override { Log << QStringLiteral("RemoteSupportDownload"); }

  QStringList Log;
  std::function<void()> OnClosed;
  // The start values differ from what the first status case expects (tiOverview, browser hidden),
  // so a call that never came cannot pass for a good one. Neither value is reset between cases.
  TMainTab TabAtSystemInfo = tiVehicles;
  bool BrowserShownAtSystemInfo = true;
};

class Launchers : public TMainWindowTest {
protected:
  // Makes the window on the first call and replaces it on later ones, so a loop can open a fresh
  // window for each case. The windows share one Factory, whose Log goes on growing until a test
  // clears it.
  TMain& Open(std::function<bool()> AStartRemoteTool = {}) {
    TMainDeps Deps;
    Deps.DialogFactory = &Factory;
    Deps.StartRemoteTool = std::move(AStartRemoteTool);
    if (FWindow) Remake(false, Deps);
    else Make(false, Deps);
    ShowSignedIn();
    return W();
  }
  // The name must be the object name of an existing QAction, as the result of findChild is used
  // unchecked. A disabled action ignores trigger().
  void Trigger(const char* AAction) { W().findChild<QAction*>(QLatin1String(AAction))->trigger(); }

  TFakeDialogFactory Factory;
};

TEST_F(Launchers, RemoteSupportStartsTheVerifiedToolOrOffersTheDownload) {
  for (const bool Verified : {true, false}) {
    Factory.Log.clear();
    int Starts = 0;
    // The window keeps this function, which refers to locals of the loop body. The command
    // therefore has to be triggered within the same pass.
    Open([&] {
      ++Starts;
      return Verified;
    });
    Trigger("acShowRemoteTool");
    EXPECT_EQ(Starts, 1) << Verified;
    EXPECT_EQ(Factory.Log, Verified ? QStringList() : QStringList{QStringLiteral("RemoteSupportDownload")}) << Verified;
  }
}

TEST_F(Launchers, SystemStatusLeavesTheTableTabsAndShowsTheInformationOnce) {
  // The first two tabs must give way to the overview; tiVehicles shows that other tabs are left as
  // they are.
  const struct {
    TMainTab Tab;
    TMainTab Then;
  } Cases[] = {{tPriceRanking, tiOverview}, {tiTopOffers, tiOverview}, {tiVehicles, tiVehicles}};
  for (const auto& C : Cases) {
    Factory.Log.clear();
    Open();
    W().SetCurrentTab(C.Tab);
    // Shown on purpose, so that a hidden browser later can only come from the command.
    W().Browser()->SetShown(true);
    Trigger("acShowSystemStatus");
    Trigger("acShowSystemStatus");
    const std::string What = MainTabName(C.Tab).toStdString();
    EXPECT_EQ(Factory.Log, QStringList{QStringLiteral("SystemInfo")}) << What;
    EXPECT_EQ(Factory.TabAtSystemInfo, C.Then) << What;
    EXPECT_FALSE(Factory.BrowserShownAtSystemInfo) << What;
    EXPECT_EQ(W().CurrentTab(), C.Then) << What;
    // Stops the test here if the stand is empty, because first() needs an entry.
    ASSERT_EQ(W().DefaultStand()->Entries().size(), 1) << What;
    EXPECT_TRUE(W().DefaultStand()->Entries().first()->IsShown()) << What;
    // Closed, it is shown again at the next command.
    W().DefaultStand()->Entries().first()->Close();
    // Runs what the close may have left in the event queue before the next command.
    QCoreApplication::processEvents();
    Trigger("acShowSystemStatus");
    EXPECT_EQ(Factory.Log.size(), 2) << What;
  }
}

TEST_F(Launchers, TheSettingsDialogOpensOnceAndItsCloseReloadsTheSettings) {
  Open();
  ASSERT_EQ(DM().CurrentProperties().MaxCars(), 3000);
  Trigger("acShowProperties");
  Trigger("acShowProperties");
  EXPECT_EQ(Factory.Log, QStringList{QStringLiteral("Settings")});
  EXPECT_TRUE(W().SettingsOpen());
  // The dialog stores its settings, as the settings dialog does.
  const auto Store = [this](int AMaxCars) {
    // Reads the stored settings first, so that writing them back changes MaxCars alone.
    TProperties Stored;
    DM().PropertiesHandling()->GetProperties(Stored);
    Stored.SetMaxCars(AMaxCars);
    // A failed ASSERT leaves only this lambda; the test itself goes on.
    ASSERT_TRUE(DM().PropertiesHandling()->SetProperties(Stored));
  };
  Store(500);
  EXPECT_EQ(DM().CurrentProperties().MaxCars(), 3000) << "nothing is read while the dialog is open";
  // The copy keeps the function alive while it runs, even if OnClosed were assigned anew during
  // the call.
  auto Closed = Factory.OnClosed;
  Closed();
  EXPECT_EQ(DM().CurrentProperties().MaxCars(), 500);
  EXPECT_FALSE(W().SettingsOpen());
  // A second value stored after the close: a late or repeated read would turn 500 into 700 within
  // the wait.
  Store(700);
  QTest::qWait(50);
  EXPECT_EQ(DM().CurrentProperties().MaxCars(), 500) << "read once, when it closed";
  Trigger("acShowProperties");
  EXPECT_EQ(Factory.Log.size(), 2);
}

TEST_F(Launchers, AboutBlanksTheBrowserAndHelpOpensTheConfiguredAddress) {
  auto Launcher = std::make_shared<TFakeLauncher>();
  TPlatformServices::SetProcessLauncher(Launcher);
  TServiceConfig::Configure({{QStringLiteral("help"), QStringLiteral("https://hilfe.example.org")}}, {});
  Open();
  W().SetCurrentTab(tiVehicles);
  // Gives About a page to blank. The browser must then show about:blank while the session still
  // remembers this address.
  W().Browser()->Navigate(QStringLiteral("https://www.example.org/ad/1"));
  Trigger("acShowAbout");
  EXPECT_EQ(Factory.Log, QStringList{QStringLiteral("About")});
  EXPECT_EQ(W().Browser()->Url(), QStringLiteral("about:blank"));
  EXPECT_EQ(DM().Session().LastUrl(), QStringLiteral("https://www.example.org/ad/1"));
  Trigger("acShowHelp");
  EXPECT_EQ(Launcher->URLs(), QStringList{QStringLiteral("https://hilfe.example.org")});
  // The setter is static, so the fake is taken out again here and not left for later tests.
  TPlatformServices::SetProcessLauncher(nullptr);
}

}  // namespace
