// The main window's parts built alone, without the window: the commands
// (TMainToolbar) on a bare QMainWindow, the side menu with its badges
// (TMainNavigation) on a bare row, the frame and panes (TMainPanes) on a
// bare QMainWindow. The data module is there for what the parts read of it
// (the switches' flags, the vehicle counters, the menu mode).

#include "app/KTV.App.NotifyQueues.h"
#include "components/KTV.GUI.PopupEntries.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "gui/KTV.GUI.MainNavigation.h"
#include "gui/KTV.GUI.MainPanes.h"
#include "gui/KTV.GUI.MainToolbar.h"
#include "gui/KTV.GUI.SideMenu.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// The toolbar's picture names, each drawn in a colour of its own.
const char* const PictureNames[] = {"settings", "system", "help", "about", "0", "1", "2", "3", "4", "5", "6", "7"};

// Neighbouring indexes differ by 20 in red and in green, so one pixel is enough to tell the
// pictures apart: index 0 gives (10, 250, 0), index 11 gives (230, 30, 43). Red and green stay
// within 0 to 255 up to index 12; a longer name list needs another formula.
QRgb PictureColour(int AIndex) {
  return qRgb(20 * AIndex + 10, 250 - 20 * AIndex, (97 * AIndex) % 256);
}

// Works on pictures made up here, so an icon can be traced back to its name by colour. The tests
// that read flags or counters call Create() themselves; the others build their parts without it.
class MainWindowParts : public TMainWindowTest {
protected:
  void SetUp() override {
    // The base goes first: it fills the resources folder and sets the shell override that a later
    // Create() may rely on.
    TMainWindowTest::SetUp();
    for (int I = 0; I < int(std::size(PictureNames)); ++I) {
      // One flat colour over the whole picture, so the single pixel that IconPicture reads stands
      // for all of it, even after scaling.
      QImage Picture(8, 8, QImage::Format_RGB32);
      Picture.fill(PictureColour(I));
      FPictures.Add(QLatin1String(PictureNames[I]), Picture);
    }
  }
  // The name of the picture an action's icon shows; empty for none or an
  // unknown one.
  static QString IconPicture(const QAction* AAction) {
    // An action without an icon yields a null pixmap and so a null image, which becomes the empty
    // name. That empty name compares equal to the "" in the toolbar table.
    const QImage Shown = AAction->icon().pixmap(QSize(8, 8)).toImage();
    if (Shown.isNull()) return {};
    for (int I = 0; I < int(std::size(PictureNames)); ++I)
      if (Shown.pixel(4, 4) == PictureColour(I)) return QLatin1String(PictureNames[I]);
    // Something is drawn but matches no known colour. The mark keeps this apart from an action
    // with no icon at all, so a failed comparison tells which of the two happened.
    return QStringLiteral("?");
  }
  // Separators come out as "-", so one list comparison checks the texts, their order and the
  // dividers together.
  static QStringList MenuTexts(const QMenu* AMenu) {
    QStringList Texts;
    for (const QAction* A : AMenu->actions()) Texts << (A->isSeparator() ? QStringLiteral("-") : A->text());
    return Texts;
  }

  // Lent to each TMainToolbar. As a fixture member it is filled before the test body starts and
  // outlives the toolbars created there.
  TBitmapContainer FPictures;
};

// Builds in the order actions, toolbar, menu bar, then walks the toolbar against a table. The
// actions come first because the toolbar's items are expected to be the window's own action
// objects, not copies.
TEST_F(MainWindowParts, TheToolbarAloneLaysOutItsCommandsByIndex) {
  QMainWindow Window;
  TMainToolbar Commands(Window, FPictures);
  Commands.BuildActions();
  Commands.BuildToolbar();
  Commands.BuildMenuBar();

  QToolBar* Bar = Commands.ToolBar();
  ASSERT_NE(Bar, nullptr);
  EXPECT_EQ(Bar->objectName(), QStringLiteral("ntMain"));
  EXPECT_EQ(Window.toolBarArea(Bar), Qt::TopToolBarArea);
  EXPECT_EQ(Window.contextMenuPolicy(), Qt::NoContextMenu);
  // QToolBar wraps an added widget in an action too, so the logo and the spaces count here. That
  // is why the indexes in the table run without gaps from 0 to 11.
  const QList<QAction*> Items = Bar->actions();
  ASSERT_EQ(Items.size(), 12);
  // Items of an action: its name, text, short text and picture (none for
  // the switches until their states are shown); the others are widgets.
  const struct {
    // The position in the toolbar, which is also the number SetToolbarIcon and SetToolbarTip take.
    // Moving an item means changing this table and the callers that use the index.
    int Index;
    // Null marks a widget item; its kind is then read from SpaceWidth.
    const char* Action;
    const char* Text;
    const char* IconText;
    const char* Picture;
    // Counts only for widget items: above 0 is a space of that fixed width, and 0 is the logo.
    int SpaceWidth;  // -1: stretches
  } Expected[] = {
      {0, nullptr, nullptr, nullptr, nullptr, 0},
      {1, "acShowProperties", "Einstellungen", "Einstellungen", "settings", 0},
      {2, "acShowSystemStatus", "Systemstatus", "Systemstatus", "system", 0},
      {3, nullptr, nullptr, nullptr, nullptr, 24},
      {4, "acDirectCall", "Direktanruf", "Direktanruf", "", 0},
      {5, "acSounds", "Sounds", "Sounds", "", 0},
      {6, nullptr, nullptr, nullptr, nullptr, 24},
      {7, "acKTVNotify", "App Benachrichtigung", "App Benachrichtigung", "", 0},
      {8, "acEMailNotify", "E-Mail Benachrichtigung", "E-Mail Benachrichtigung", "", 0},
      {9, nullptr, nullptr, nullptr, nullptr, -1},
      {10, "acShowHelp", "Hilfe", "Hilfe", "help", 0},
      {11, "acShowAbout", "Über Varnok Zuro", "Über", "about", 0},
  };
  for (const auto& E : Expected) {
    QAction* Item = Items[E.Index];
    if (!E.Action) {
      // For a widget item the toolbar hands back the widget itself, so its name and size limits
      // can be read without showing the window.
      QWidget* Widget = Bar->widgetForAction(Item);
      ASSERT_NE(Widget, nullptr) << E.Index;
      if (E.SpaceWidth > 0) {
        // Equal minimum and maximum widths are what makes the space fixed; with either one missing
        // the layout could stretch or squeeze it.
        EXPECT_EQ(Widget->minimumWidth(), E.SpaceWidth) << E.Index;
        EXPECT_EQ(Widget->maximumWidth(), E.SpaceWidth) << E.Index;
      } else if (E.SpaceWidth < 0) {
        // The one expanding space takes up the spare width and so pushes the help and about items
        // to the far end.
        EXPECT_EQ(Widget->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding) << E.Index;
      } else {
        EXPECT_EQ(Widget->objectName(), QStringLiteral("nsivLogo"));
      }
      continue;
    }
    EXPECT_EQ(Item->objectName(), QLatin1String(E.Action)) << E.Index;
    // The window's own action, found by its name.
    EXPECT_EQ(Window.findChild<QAction*>(QLatin1String(E.Action)), Item) << E.Action;
    // The window as parent owns the action, and it is what lets findChild reach it by name.
    EXPECT_EQ(Item->parent(), &Window) << E.Action;
    // Decoded as UTF-8 because of the umlaut in the about text; the object names are plain ASCII,
    // so Latin-1 is enough for them.
    EXPECT_EQ(Item->text(), QString::fromUtf8(E.Text)) << E.Action;
    // QAction derives the short text from the full one unless it is set. Only the about command
    // needs its own: "Über" in place of "Über Varnok Zuro".
    EXPECT_EQ(Item->iconText(), QString::fromUtf8(E.IconText)) << E.Action;
    EXPECT_EQ(IconPicture(Item), QLatin1String(E.Picture)) << E.Action;
    EXPECT_TRUE(Item->shortcut().isEmpty()) << E.Action;
  }

  // The commands outside the toolbar: the menu's, and the lists' (their
  // texts come with the panes).
  EXPECT_EQ(Window.findChild<QAction*>(QStringLiteral("acShowAbout"))->menuRole(), QAction::AboutRole);
  auto* Quit = Window.findChild<QAction*>(QStringLiteral("acQuit"));
  ASSERT_NE(Quit, nullptr);
  // On macOS Qt uses the role to move the entry into the application menu, whatever its text is.
  EXPECT_EQ(Quit->menuRole(), QAction::QuitRole);
  EXPECT_EQ(Window.findChild<QAction*>(QStringLiteral("acShowRemoteTool"))->text(), QStringLiteral("Fernwartung"));
  for (const char* Name : {"acVehiclesSendConfirmation", "acVehiclesDAT", "acParkingPlaceSendConfirmation",
                           "acParkingPlaceDAT", "acPSSendConfirmation", "acPSDAT", "acMasksSearchInAssetSearch"})
    EXPECT_NE(Window.findChild<QAction*>(QLatin1String(Name)), nullptr) << Name;

  const QList<QAction*> Menus = Window.menuBar()->actions();
  ASSERT_EQ(Menus.size(), 2);
  EXPECT_EQ(Menus[0]->text(), QStringLiteral("Varnok Zuro"));
  // A menu shows the full text and not the short one, so the about entry reads "Über Varnok Zuro"
  // here although its toolbar item says "Über".
  EXPECT_EQ(MenuTexts(Menus[0]->menu()), (QStringList{QStringLiteral("Über Varnok Zuro"), QStringLiteral("-"),
                                                      QStringLiteral("Einstellungen"), QStringLiteral("-"),
                                                      QStringLiteral("Beenden")}));
  EXPECT_EQ(Menus[1]->text(), QStringLiteral("Hilfe"));
  EXPECT_EQ(MenuTexts(Menus[1]->menu()), (QStringList{QStringLiteral("Systemstatus"), QStringLiteral("Fernwartung")}));

  // Quit closes the window it was built into.
  Window.show();
  // Without this check the last expectation would also hold for a window that had never been
  // shown.
  ASSERT_TRUE(Window.isVisible());
  // No events are served between the trigger and the check, so the window has to close within this
  // call.
  Quit->trigger();
  EXPECT_FALSE(Window.isVisible());
}

// Sets the four flags, lets the toolbar re-read them and compares the pictures; then it changes
// single items by index, inside and outside the valid range.
TEST_F(MainWindowParts, TheSwitchIconsFollowTheFlagsAndTheItemsTakeIconsAndTips) {
  // UpdateSwitchIcons reads the flags from the data module, so that must exist before the first
  // update.
  Create();
  QMainWindow Window;
  TMainToolbar Commands(Window, FPictures);
  Commands.BuildActions();
  Commands.BuildToolbar();
  // Looks the action up by name on each call and reads its present icon, so the result reflects
  // the latest update.
  const auto Icon = [&Window](const char* AAction) {
    return IconPicture(Window.findChild<QAction*>(QLatin1String(AAction)));
  };
  // All off, all on, and two mixed rows. The third row, for example, must give picture 0 for
  // mails, 3 for the call, 4 for sounds and 7 for the app.
  const struct {
    bool Mails, Call, Sounds, App;
  } Cases[] = {{false, false, false, false}, {true, true, true, true}, {true, false, true, false}, {false, true, false, true}};
  for (const auto& C : Cases) {
    DM().Session().SetMailsStatus(C.Mails);
    DM().Session().SetDirectCallStatus(C.Call);
    DM().Session().SetSoundsStatus(C.Sounds);
    // The app flag lives with the notify queues, the other three with the session; the toolbar has
    // to gather them from both places.
    DM().NotifyQueues()->SetAppNotifyStatus(C.App);
    Commands.UpdateSwitchIcons();
    const std::string What = QStringLiteral("mails %1 call %2 sounds %3 app %4")
                                 .arg(C.Mails).arg(C.Call).arg(C.Sounds).arg(C.App).toStdString();
    // Each switch has a pair of pictures, the even number for on and the next odd one for off:
    // mails 0/1, call 2/3, sounds 4/5, app 6/7.
    EXPECT_EQ(Icon("acEMailNotify"), C.Mails ? QStringLiteral("0") : QStringLiteral("1")) << What;
    EXPECT_EQ(Icon("acDirectCall"), C.Call ? QStringLiteral("2") : QStringLiteral("3")) << What;
    EXPECT_EQ(Icon("acSounds"), C.Sounds ? QStringLiteral("4") : QStringLiteral("5")) << What;
    EXPECT_EQ(Icon("acKTVNotify"), C.App ? QStringLiteral("6") : QStringLiteral("7")) << What;
  }
  DM().NotifyQueues()->SetAppNotifyStatus(false);

  // By item index: 5 is the sounds switch, 8 the mail one.
  Commands.SetToolbarIcon(5, 4);
  // The last case left the sounds off and thus on picture 5, so picture 4 can only come from the
  // call by index.
  EXPECT_EQ(Icon("acSounds"), QStringLiteral("4"));
  Commands.SetToolbarTip(8, QStringLiteral("Empfänger fehlt"));
  EXPECT_EQ(Window.findChild<QAction*>(QStringLiteral("acEMailNotify"))->toolTip(), QStringLiteral("Empfänger fehlt"));
  // Outside the toolbar nothing changes.
  QStringList Before;
  // Picture name and tip are joined per item, so a stray change to either one on any of the twelve
  // items shows up in the comparison.
  for (QAction* A : Commands.ToolBar()->actions()) Before << IconPicture(A) + A->toolTip();
  // One below the first index, the first one past the end (the last item is 11), and one far
  // beyond.
  for (const int Item : {-1, 12, 40}) {
    // No item shows picture 0 at this point, as the mail switch is off, so a write that landed
    // anywhere would be noticed.
    Commands.SetToolbarIcon(Item, 0);
    Commands.SetToolbarTip(Item, QStringLiteral("x"));
  }
  QStringList After;
  for (QAction* A : Commands.ToolBar()->actions()) After << IconPicture(A) + A->toolTip();
  EXPECT_EQ(After, Before);
}

// Compares the menu with tables of its groups and buttons, then tries the operations that act on
// whole groups: restoring heights, opening one group and clearing the fills.
TEST_F(MainWindowParts, TheMenuAloneHasItsGroupsButtonsAndHeights) {
  QWidget Row;
  // A layout created with a widget as its parent installs itself there and is owned by it, so no
  // pointer is kept. It is in place before Build receives the row.
  new QHBoxLayout(&Row);
  TMainNavigation Navigation;
  Navigation.Build(&Row);

  ASSERT_NE(Navigation.SideMenu(), nullptr);
  EXPECT_EQ(Navigation.SideMenu()->parentWidget(), &Row);
  EXPECT_EQ(Navigation.SideMenu()->Mode(), TSideMenu::Panel);
  EXPECT_EQ(Navigation.SideMenu()->MenuWidth(), 193);
  EXPECT_EQ(Navigation.MenuSlot()->objectName(), QStringLiteral("mvMainSlot"));
  EXPECT_EQ(Navigation.MenuLayout()->objectName(), QStringLiteral("lMenu"));
  EXPECT_EQ(Navigation.MenuLayout()->parentWidget(), Navigation.SideMenu());

  // Top to bottom, with the design heights of the open groups.
  const struct {
    // The number Expander() takes. It is not the position: from top to bottom the tags run 0, 1,
    // 3, 6, 7, 4, 2, 5.
    int Tag;
    const char* Name;
    int Height;
    int Buttons;
  } Groups[] = {{0, "exOverview", 35, 1},     {1, "exVehicles", 240, 8},     {3, "exParkingPlace", 244, 8},
                {6, "exPriceRanking", 35, 0}, {7, "exTopOffers", 30, 0},     {4, "exSearchMasks", 241, 8},
                {2, "exAuctions", 63, 1},     {5, "exParallelSearch", 35, 0}};
  // Direct children come back in the order of the parent's child list, so the table also fixes the
  // order in which the groups were added.
  const QList<TKTVExpander*> Shown =
      Navigation.MenuLayout()->findChildren<TKTVExpander*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(Shown.size(), int(std::size(Groups)));
  for (int I = 0; I < Shown.size(); ++I) {
    const auto& G = Groups[I];
    TKTVExpander* Group = Shown[I];
    EXPECT_EQ(Group->objectName(), QLatin1String(G.Name)) << I;
    EXPECT_EQ(Group->Tag(), G.Tag) << G.Name;
    EXPECT_EQ(Navigation.Expander(G.Tag), Group) << G.Name;
    EXPECT_EQ(Group->ExpandedHeight(), G.Height) << G.Name;
    // Only the auctions group starts hidden. isHidden() reads the widget's own state; isVisible()
    // would be false for every group, since the row is never shown.
    EXPECT_EQ(Group->isHidden(), G.Tag == 2) << G.Name;
    EXPECT_EQ(Group->Content()->findChildren<TKTVMenuButton*>(Qt::FindDirectChildrenOnly).size(), G.Buttons) << G.Name;
    // An opened group takes its design height again (the top offers keep
    // what they were given).
    Group->SetExpandedHeight(99);
    // 99 matches no design height, so a reset is always visible: the vehicles go from 99 back to
    // 240, while the top offers stay at 99 and do not return to 30.
    TMainNavigation::MenuOnResize(Group);
    EXPECT_EQ(Group->ExpandedHeight(), G.Tag == 7 ? 99 : G.Height) << G.Name;
  }
  // The tags end at 7; an unknown tag gives null, which callers have to expect.
  EXPECT_EQ(Navigation.Expander(8), nullptr);

  // The position is the button's tag, and the same number indexes the vehicle, parking and mask
  // buttons, so a type keeps its number in all three groups.
  const char* const Stems[] = {"PKW", "Tumbril", "TruckSmall", "TruckBig", "Trailer", "Tractor", "Camper", "Bike"};
  for (int T = 0; T < 8; ++T) {
    const QString Stem = QLatin1String(Stems[T]);
    EXPECT_EQ(Navigation.VehicleButton(T)->objectName(), QStringLiteral("reButtonVehicles") + Stem);
    EXPECT_EQ(Navigation.VehicleButton(T)->parentWidget(), Navigation.Expander(1)->Content());
    ASSERT_NE(Navigation.VehicleButton(T)->Badge(), nullptr) << T;
    EXPECT_EQ(Navigation.VehicleButton(T)->Badge()->objectName(), QStringLiteral("bdButtonVehicles") + Stem);
    EXPECT_EQ(Navigation.ParkingButton(T)->objectName(), QStringLiteral("reButtonParking") + Stem);
    EXPECT_EQ(Navigation.ParkingButton(T)->parentWidget(), Navigation.Expander(3)->Content());
    // Vehicle buttons carry a badge of their own, parking buttons do not. Code that walks both
    // kinds has to allow for null here.
    EXPECT_EQ(Navigation.ParkingButton(T)->Badge(), nullptr) << T;
    EXPECT_EQ(Navigation.MaskButton(T)->objectName(), QStringLiteral("reButtonMasks") + Stem);
    EXPECT_EQ(Navigation.MaskButton(T)->parentWidget(), Navigation.Expander(4)->Content());
    for (TKTVMenuButton* B : {Navigation.VehicleButton(T), Navigation.ParkingButton(T), Navigation.MaskButton(T)})
      EXPECT_EQ(B->Tag(), T) << B->objectName().toStdString();
  }
  EXPECT_EQ(Navigation.OverviewButton()->objectName(), QStringLiteral("reButtonOverview"));

  // One group opens, the others close; only the open one hides its badge.
  Navigation.CloseExpanders(3);
  // Covers every group, the hidden auctions group included: the tag given to CloseExpanders is the
  // one that stays open.
  for (const auto& G : Groups) {
    EXPECT_EQ(Navigation.Expander(G.Tag)->IsExpanded(), G.Tag == 3) << G.Name;
    EXPECT_EQ(Navigation.Expander(G.Tag)->ShowBadge(), G.Tag != 3) << G.Name;
  }
  // Resetting a group clears its buttons' fill and no other group's.
  Navigation.ParkingButton(2)->SetFill(TMain::PressedButtonFill);
  // The same type in another group serves as the control: a reset that went by type rather than by
  // group would clear this one too.
  Navigation.VehicleButton(2)->SetFill(TMain::PressedButtonFill);
  TMainNavigation::ResetMenuButtons(Navigation.Expander(3));
  // A fill of 0 means that no fill is set.
  EXPECT_EQ(Navigation.ParkingButton(2)->Fill(), 0u);
  EXPECT_EQ(Navigation.VehicleButton(2)->Fill(), TMain::PressedButtonFill);
}

// Drives the counters directly and checks three things: what a button's badge shows for a count,
// the sums on the groups, and that nothing changes until an update is asked for.
TEST_F(MainWindowParts, TheMenusBadgesFollowTheCounters) {
  Create();
  QWidget Row;
  new QHBoxLayout(&Row);
  TMainNavigation Navigation;
  Navigation.Build(&Row);
  TVehicleCounterMenu& Counter = *DM().VehicleCounterMenu();
  // Takes off the present count and adds the new one, since the counter is changed here by steps
  // only. Going from 99 to 100 trailers is DecV by 99, then IncV by 100.
  const auto SetCount = [&Counter](TSearchEntryType AType, int AValue) {
    Counter.DecV(AType, Counter.VehiclesCount().value(AType));
    Counter.IncV(AType, AValue);
  };
  const struct {
    // The counts sit on the limits: 0 hides the badge, 99 is the last number written out, and 100
    // is the first to become "99+". In the small menu even 42 shows nothing.
    int Count;
    TKTVMenuType Menu;
    const char* Text;  // nullptr: hidden
  } Cases[] = {{0, KTVBigMenu, nullptr}, {1, KTVBigMenu, "1"},     {99, KTVBigMenu, "99"},
               {100, KTVBigMenu, "99+"}, {2500, KTVBigMenu, "99+"}, {42, KTVSmallMenu, nullptr}};
  for (const auto& C : Cases) {
    DM().LayoutRules().SetMenuMode(C.Menu);
    // The case's count on the trailers, 3 on the cars and 1 on the bikes.
    SetCount(seTrailer, C.Count);
    // The cars and bikes add a fixed 4 to the group's sum, which is not cut off as the button's
    // text is: 2500 trailers give 2504, and 42 give 46 in the small menu.
    SetCount(sePKW, 3);
    SetCount(seBike, 1);
    Navigation.UpdateBadges();
    const std::string What = std::to_string(C.Count) + (C.Menu == KTVSmallMenu ? " small" : " big");
    QLabel* Badge = Navigation.VehicleButton(seTrailer)->Badge();
    EXPECT_EQ(!Badge->isHidden(), C.Text != nullptr) << What;
    // A hidden badge must also have lost its text, so the number from the case before does not
    // linger in it.
    EXPECT_EQ(Badge->text(), C.Text ? QLatin1String(C.Text) : QString()) << What;
    EXPECT_EQ(Navigation.VehicleButton(sePKW)->Badge()->text(), C.Menu == KTVSmallMenu ? QString() : QStringLiteral("3"))
        << What;
    // The group shows the sum in either menu.
    EXPECT_EQ(Navigation.Expander(1)->BadgeValue(), C.Count + 4) << What;
  }
  // The last case ran in the small menu and left the button badges hidden. Back in the big menu
  // they stay hidden until the next update, which the checks below build on.
  DM().LayoutRules().SetMenuMode(KTVBigMenu);

  // One type's badge alone follows its count.
  SetCount(seCamper, 7);
  // Changed but deliberately not updated, to show that UpdateTypeBadge touches no type but the one
  // it is given.
  SetCount(seTractor, 5);
  Navigation.UpdateTypeBadge(seCamper);
  EXPECT_EQ(Navigation.VehicleButton(seCamper)->Badge()->text(), QStringLiteral("7"));
  EXPECT_TRUE(Navigation.VehicleButton(seTractor)->Badge()->isHidden()) << "not updated yet";

  // The parking group shows the parked vehicles' sum.
  Counter.IncP(seCamper, 4);
  // Parked vehicles are counted apart from the others: 4 and 2 make the 6 expected on the parking
  // group.
  Counter.IncP(seTruckSmall, 2);
  Navigation.UpdateBadges();
  EXPECT_EQ(Navigation.Expander(3)->BadgeValue(), 6);
  // The full update also catches up on the tractors' count, which had been waiting since it was
  // set.
  EXPECT_EQ(Navigation.VehicleButton(seTractor)->Badge()->text(), QStringLiteral("5"));
}

// Runs the build steps in their working order, then checks the layers, pages, list bars, popups
// and status bar, first unshown and at the end with the window on screen.
TEST_F(MainWindowParts, ThePanesAloneBuildTheFramePagesPopupsAndStatusBar) {
  QMainWindow Window;
  TMainToolbar Commands(Window, FPictures);
  // The actions must exist before the popups are built, because the labels there are tied to them.
  // The toolbar itself is not needed.
  Commands.BuildActions();
  TMainPanes Panes(Window);
  // The frame creates the main panel, which is both the parent of the slot below and the place
  // where the page stack goes.
  Panes.BuildFrame();
  // In place of the side menu's slot.
  auto* Slot = new QWidget(Panes.MainPanel());
  Panes.BuildPageStack(Slot);
  Panes.BuildExtrasPopups();
  Panes.BuildPanes();
  Panes.BuildStatusBar();

  // The layers: the base disabled until sign-in, the sign-in area hidden.
  EXPECT_EQ(Window.centralWidget(), Panes.Root());
  EXPECT_EQ(Panes.Root()->objectName(), QStringLiteral("lRoot"));
  EXPECT_EQ(Panes.Base()->objectName(), QStringLiteral("lBase"));
  EXPECT_FALSE(Panes.Base()->isEnabled());
  EXPECT_EQ(Panes.Login()->objectName(), QStringLiteral("lLogin"));
  EXPECT_TRUE(Panes.Login()->isHidden());
  EXPECT_EQ(Panes.MainPanel()->objectName(), QStringLiteral("pMain"));
  EXPECT_EQ(Panes.MainPanel()->parentWidget(), Panes.Base());
  // The menu's slot, then the pages taking the rest of the row.
  auto* Row = qobject_cast<QHBoxLayout*>(Panes.MainPanel()->layout());
  // The cast gives null if the panel has no layout or one of another kind, so the test stops here
  // and not at a null pointer.
  ASSERT_NE(Row, nullptr);
  // Exactly two: the native tables are children of the same panel but must stay out of its layout,
  // or they would take room from the pages.
  ASSERT_EQ(Row->count(), 2);
  EXPECT_EQ(Row->itemAt(0)->widget(), Slot);
  EXPECT_EQ(Row->itemAt(1)->widget(), Panes.Tabs());
  EXPECT_EQ(Row->stretch(1), 1);

  const char* const Pages[] = {"tiOverview",   "tiVehicles",      "tAuctions",     "tParkingPlace",
                               "tSearchMasks", "tParallelSearch", "tPriceRanking", "tiTopOffers"};
  ASSERT_EQ(Panes.Tabs()->objectName(), QStringLiteral("tcMain"));
  ASSERT_EQ(Panes.Tabs()->count(), 8);
  for (int T = 0; T < 8; ++T) {
    EXPECT_EQ(Panes.Tabs()->widget(T)->objectName(), QLatin1String(Pages[T])) << T;
    // The tab enumeration and the page index are the same number, so the pages must be added in
    // the order of the enumeration.
    EXPECT_EQ(Panes.Pane(TMainTab(T)), Panes.Tabs()->widget(T)) << T;
  }
  // The list panes' bars, each pane's own.
  const struct {
    TMainTab Tab;
    QLineEdit* Search;
    QToolButton* Cards;
    QToolButton* Table;
    QLabel* Count;
    // In the order of the Parts list below: search field, card button, table button, count label.
    const char* Names[4];
  } Bars[] = {{tiVehicles, Panes.VehiclesSearch(), Panes.VehiclesKTV(), Panes.VehiclesTable(), Panes.CarsCount(),
               {"seVehiclesSearch", "tbVehiclesListTypeKTV", "tbVehiclesListTypeTable", "lblCarsCount"}},
              {tParkingPlace, Panes.ParkingSearch(), Panes.ParkingKTV(), Panes.ParkingTable(), Panes.ParkingCount(),
               {"sePPSearch", "tbParkingListTypeKTV", "tbParkingListTypeTable", "lblParkingCount"}}};
  for (const auto& B : Bars) {
    const QList<QWidget*> Parts{B.Search, B.Cards, B.Table, B.Count};
    for (int I = 0; I < 4; ++I) {
      ASSERT_NE(Parts[I], nullptr) << B.Names[I];
      EXPECT_EQ(Parts[I]->objectName(), QLatin1String(B.Names[I]));
      // Asks for any depth below the pane, so the bar may be nested in further containers but must
      // not lie on another page.
      EXPECT_TRUE(Panes.Pane(B.Tab)->isAncestorOf(Parts[I])) << B.Names[I];
    }
    // The two view buttons exclude each other; the cards start pressed.
    EXPECT_TRUE(B.Cards->isChecked()) << B.Names[1];
    // Set from code and not clicked: the base is still disabled at this point, and a disabled
    // button ignores clicks.
    B.Table->setChecked(true);
    EXPECT_FALSE(B.Cards->isChecked()) << B.Names[1];
  }
  // The native tables lie beside the menu over the pages, hidden.
  for (QWidget* Table : {Panes.PriceRankingTable(), Panes.TopOffersTable()}) {
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Table->parentWidget(), Panes.MainPanel()) << Table->objectName().toStdString();
    EXPECT_TRUE(Table->isHidden()) << Table->objectName().toStdString();
  }
  EXPECT_EQ(Panes.PriceRankingTable()->objectName(), QStringLiteral("nstvPriceRanking"));
  EXPECT_EQ(Panes.TopOffersTable()->objectName(), QStringLiteral("nstvTopOffers"));

  // The Extras labels carry the window's actions; each popup is worked as
  // a menu, the label under the mouse its current entry.
  const struct {
    const char* Popup;
    const char* Label;
    const char* Action;
    // Whether the label is offered at all; the hidden one still exists and carries its action.
    bool Visible;
  } Labels[] = {{"popVehiclesExtras", "lblVehiclesSendConfirmation", "acVehiclesSendConfirmation", true},
                {"popVehiclesExtras", "lblVehiclesDAT", "acVehiclesDAT", true},
                {"popPPExtras", "lblPPSendConfirmation", "acParkingPlaceSendConfirmation", true},
                {"popPPExtras", "lblPPDAT", "acParkingPlaceDAT", true},
                {"popPSExtras", "lblPSSendConfirmation", "acPSSendConfirmation", true},
                {"popPSExtras", "lblPSDAT", "acPSDAT", true},
                {"popSearchMasksExtras", "lblMasksSearchInAssetSearch", "acMasksSearchInAssetSearch", true},
                {"popSearchMasksExtras", "lblMasksDAT", "acParkingPlaceDAT", false}};
  for (const auto& L : Labels) {
    auto* Popup = Window.findChild<QFrame*>(QLatin1String(L.Popup));
    ASSERT_NE(Popup, nullptr) << L.Popup;
    EXPECT_EQ(Popup->parent(), &Window) << L.Popup;
    // As a popup it is a window of its own and closes on a click outside, although the main window
    // owns it.
    EXPECT_TRUE(Popup->windowFlags().testFlag(Qt::Popup)) << L.Popup;
    auto* Label = Popup->findChild<QLabel*>(QLatin1String(L.Label));
    ASSERT_NE(Label, nullptr) << L.Label;
    EXPECT_EQ(Label->property("Action").value<QObject*>(), Window.findChild<QAction*>(QLatin1String(L.Action)))
        << L.Label;
    // The popup has not been opened, so only the label's own hidden state can be read, not its
    // visibility.
    EXPECT_EQ(!Label->isHidden(), L.Visible) << L.Label;
    auto* Entries = Popup->findChild<TPopupEntries*>();
    ASSERT_NE(Entries, nullptr) << L.Popup;
    // Sent straight to the label, which handles it before the call returns; no real mouse and no
    // open popup are needed, and it works for the hidden label too.
    QEvent Enter(QEvent::Enter);
    QCoreApplication::sendEvent(Label, &Enter);
    EXPECT_EQ(Entries->Current(), Label) << L.Label;
    // The current entry is recorded twice, in the entries object and as a property on the label,
    // and the two must agree.
    EXPECT_TRUE(Label->property(TPopupEntries::CurrentProperty).toBool()) << L.Label;
  }
  // The Extras button opens its pane's popup (once the base is enabled, as
  // at sign-in).
  Panes.Base()->setEnabled(true);
  Window.resize(1000, 650);
  Window.show();
  // The click below opens a popup window, so the main window has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  // The Extras button lies on the vehicles page, so that page must be the current one.
  Panes.Tabs()->setCurrentIndex(tiVehicles);
  auto* Extras = Window.findChild<QToolButton*>(QStringLiteral("tbVehiclesExtras"));
  ASSERT_NE(Extras, nullptr);
  Extras->click();
  auto* Popup = Window.findChild<QFrame*>(QStringLiteral("popVehiclesExtras"));
  EXPECT_TRUE(Popup->isVisible());
  EXPECT_FALSE(Window.findChild<QFrame*>(QStringLiteral("popPPExtras"))->isVisible());
  // An open popup grabs mouse and keyboard, so it is closed before the test goes on.
  Popup->hide();

  // The status bar: captions, counts and the connection.
  EXPECT_EQ(Window.statusBar()->objectName(), QStringLiteral("StatusBar"));
  // The two numbers start at "0", and the connection label already reads as connected right after
  // building, before any network is involved.
  const struct {
    QLabel* Label;
    const char* Name;
    const char* Text;
  } Status[] = {{Panes.StatusCount(), "lblStatusBar0", "0"},
                {Panes.StatusFiltered(), "lblStatusBar1", "0"},
                {Panes.Connection(), "lblConnection", "Verbunden"}};
  for (const auto& S : Status) {
    ASSERT_NE(S.Label, nullptr) << S.Name;
    EXPECT_EQ(S.Label->objectName(), QLatin1String(S.Name));
    EXPECT_EQ(S.Label->text(), QLatin1String(S.Text)) << S.Name;
    EXPECT_TRUE(Window.statusBar()->isAncestorOf(S.Label)) << S.Name;
  }
}

}  // namespace
