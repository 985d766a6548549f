// The shell seam: the data module's TForwardingShell answers neutrally until
// the main window attaches, forwards while it is attached, and stops when it
// detaches; the fake logs commands as readable lines.

#include "FakeBrowser.h"
#include "FakeShell.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.Shell.h"

#include <gtest/gtest.h>

namespace {

// Expects a shell without a target: queries give zero, false, the first tab or null, and commands
// merely have to return. Whether a command reached a window can't be seen from here, so a caller
// that has a fake window checks its log afterwards. The call is not free of effects: the style
// applied here is remembered by the shell and sent to the next window that attaches.
void ExpectNeutral(TForwardingShell& AShell) {
  EXPECT_EQ(AShell.ScreenWidth(), 0);
  EXPECT_EQ(AShell.WindowWidth(), 0);
  EXPECT_FALSE(AShell.IsMinimized());
  EXPECT_EQ(AShell.CurrentTab(), tiOverview);
  EXPECT_EQ(AShell.Browser(), nullptr);
  AShell.ApplyAppStyle(QStringLiteral("/res/styles/app.qss"));  // goes nowhere
  AShell.CloseMainWindow();
  AShell.SetBrowserActivity(tiVehicles, true);
  AShell.SetCarsCountLabel(QStringLiteral("3 Fahrzeuge"));
  AShell.UpdateBadges();
  AShell.SetStatusBar(true, QStringLiteral("1"), QStringLiteral("2"));
  AShell.SetConnectionText(QStringLiteral("Verbunden"));
  AShell.OpenVehicleList(seBike);
  AShell.OverviewClick();
  AShell.RestoreWindow();
  AShell.UpdateTheme(true);
  AShell.DoOnGlobalEsc();
}

// Runs through three states in order: no window, attached, detached. The same neutral check frames
// the attached part, so a value cached from the window would show up after the detach.
TEST(Shell, TheForwardingShellAnswersNeutrallyUntilAWindowAttachesAndAfterItDetaches) {
  TForwardingShell Shell;
  ExpectNeutral(Shell);

  TFakeShell Window;
  // These values all differ from the neutral answers, so a query that is not forwarded fails
  // below.
  Window.SetScreenWidth(2560);
  Window.SetWindowWidth(1400);
  Window.SetMinimized(true);
  Window.SetCurrentTab(tPriceRanking);
  TFakeBrowser Browser;
  Window.SetBrowser(&Browser);
  // Attaching sends the remembered style at once, before any later command. That is why the log
  // expected below begins with app.qss, which ExpectNeutral applied, and only then has
  // app_dark.qss.
  Shell.SetTarget(&Window);
  EXPECT_EQ(Shell.Target(), &Window);
  EXPECT_EQ(Shell.ScreenWidth(), 2560);
  EXPECT_EQ(Shell.WindowWidth(), 1400);
  EXPECT_TRUE(Shell.IsMinimized());
  EXPECT_EQ(Shell.CurrentTab(), tPriceRanking);
  EXPECT_EQ(Shell.Browser(), &Browser);
  Shell.ApplyAppStyle(QStringLiteral("/res/styles/app_dark.qss"));
  Shell.CloseMainWindow();
  Shell.SetBrowserActivity(tPriceRanking, true);
  Shell.SetBrowserActivity(tPriceRanking, false);
  Shell.SetCarsCountLabel(QStringLiteral("12 Fahrzeuge"));
  Shell.UpdateBadges();
  Shell.SetStatusBar(true, QStringLiteral("1.234"), QStringLiteral("56"));
  Shell.SetStatusBar(false, QString(), QString());
  Shell.SetConnectionText(QStringLiteral("Verbunden"));
  // The fake logs the vehicle type as its number, so seTruckBig appears as 3 in the expected line.
  Shell.OpenVehicleList(seTruckBig);
  Shell.OverviewClick();
  Shell.RestoreWindow();
  Shell.UpdateTheme(false);
  Shell.DoOnGlobalEsc();
  Shell.ShowParallelSearchCount(QStringLiteral("Fahrzeuge: 3"));
  // The picture call takes a list model, so a real set of lists is needed; the fake logs that list
  // by its name, pdlParallSearchData, and not by group and index.
  TListModels Lists;
  Shell.RaiseDownloadPicture(Lists.List(lgParallSearch, 0), 2, QStringLiteral("https://pics.example/1.jpg"));
  // The style applied before the window attached reached it when it attached.
  EXPECT_EQ(Window.Calls(), (QStringList{QStringLiteral("ApplyAppStyle(app.qss)"),
                                         QStringLiteral("ApplyAppStyle(app_dark.qss)"),
                                         QStringLiteral("CloseMainWindow()"),
                                         QStringLiteral("SetBrowserActivity(tPriceRanking, true)"),
                                         QStringLiteral("SetBrowserActivity(tPriceRanking, false)"),
                                         QStringLiteral("SetCarsCountLabel(12 Fahrzeuge)"),
                                         QStringLiteral("UpdateBadges()"),
                                         QStringLiteral("SetStatusBar(true, 1.234, 56)"),
                                         QStringLiteral("SetStatusBar(false)"),
                                         QStringLiteral("SetConnectionText(Verbunden)"),
                                         QStringLiteral("OpenVehicleList(3)"),
                                         QStringLiteral("OverviewClick()"),
                                         QStringLiteral("RestoreWindow()"),
                                         QStringLiteral("UpdateTheme(false)"),
                                         QStringLiteral("DoOnGlobalEsc()"),
                                         QStringLiteral("ShowParallelSearchCount(Fahrzeuge: 3)"),
                                         QStringLiteral("RaiseDownloadPicture(pdlParallSearchData, 2, "
                                                        "https://pics.example/1.jpg)")}));
  // The log shortens the style to its file name; the full path can be checked only here.
  EXPECT_EQ(Window.LastStylePath(), QStringLiteral("/res/styles/app_dark.qss"));

  Shell.SetTarget(nullptr);  // the window's destructor
  // Clearing after the detach removes the lines of the attached part, so the empty log at the end
  // speaks for the calls of ExpectNeutral alone.
  Window.ClearCalls();
  ExpectNeutral(Shell);
  EXPECT_TRUE(Window.Calls().isEmpty());
}

// Only the last style counts: app_light.qss is replaced by app_dark.qss before a window exists, so
// the window gets a single call and not a replay of both.
TEST(Shell, TheStyleAppliedBeforeTheWindowReachesItWhenItAttaches) {
  TForwardingShell Shell;
  Shell.ApplyAppStyle(QStringLiteral("/res/styles/app_light.qss"));
  Shell.ApplyAppStyle(QStringLiteral("/res/styles/app_dark.qss"));
  TFakeShell Window;
  Shell.SetTarget(&Window);
  EXPECT_EQ(Window.Calls(), QStringList{QStringLiteral("ApplyAppStyle(app_dark.qss)")});
  EXPECT_EQ(Window.LastStylePath(), QStringLiteral("/res/styles/app_dark.qss"));
  // A window attached later (a second one, after the first went) gets it too.
  Shell.SetTarget(nullptr);
  // Sending the style to the first window must not use it up, and detaching must not forget it;
  // otherwise this second window would stay unstyled.
  TFakeShell Next;
  Shell.SetTarget(&Next);
  EXPECT_EQ(Next.Calls(), QStringList{QStringLiteral("ApplyAppStyle(app_dark.qss)")});
  // Without a style applied nothing is sent.
  TForwardingShell Plain;
  // The empty log also shows that attaching by itself sends no other command.
  TFakeShell Other;
  Plain.SetTarget(&Other);
  EXPECT_TRUE(Other.Calls().isEmpty());
}

// A shell that kept itself as target would call itself without end on the first query. The target
// is checked first, then ExpectNeutral goes through the calls, which would exhaust the stack if
// they came back to the same shell.
TEST(Shell, AForwardingShellNeverForwardsToItself) {
  TForwardingShell Shell;
  Shell.SetTarget(&Shell);
  EXPECT_EQ(Shell.Target(), nullptr);
  ExpectNeutral(Shell);
}

// Pins both the numeric value and the printed name of each tab, so inserting or moving an
// enumerator fails here. For example, tPriceRanking has to be 6 and MainTabName has to spell it
// exactly so.
TEST(Shell, MainTabsFollowTheTabStripOrder) {
  const char* const Names[] = {"tiOverview",   "tiVehicles",      "tAuctions",     "tParkingPlace",
                               "tSearchMasks", "tParallelSearch", "tPriceRanking", "tiTopOffers"};
  // Names and Tabs are read with the same index, so they must keep the same order; a further tab
  // needs an entry in both and a higher loop bound.
  const TMainTab Tabs[] = {tiOverview,   tiVehicles,      tAuctions,     tParkingPlace,
                           tSearchMasks, tParallelSearch, tPriceRanking, tiTopOffers};
  for (int I = 0; I < 8; ++I) {
    EXPECT_EQ(int(Tabs[I]), I) << Names[I];
    EXPECT_EQ(MainTabName(Tabs[I]), QLatin1String(Names[I]));
  }
}

}  // namespace
