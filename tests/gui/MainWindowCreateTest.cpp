// Creating the main window: its frame (caption, toolbar, menus, status bar,
// stands, containers, named widgets), the integrity check of the main
// database and the dealer's answer to a damaged one, the mouse press that
// counts as activity, the global Escape, and pictures of the window.

#include "gui/KTV.GUI.FormStand.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include "components/KTV.GUI.PopupEntries.h"
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Adds a lookup by name to the shared fixture and leaves building the window to the tests, because
// the window's dependencies are handed over when it is constructed. Most tests here use Make(),
// and those that need their own data module or the default dependencies assemble the parts by
// hand.
class MainWindowCreate : public TMainWindowTest {
protected:
  // The result is null when no action has that objectName, and the callers use it unchecked, so
  // the name must match exactly.
  QAction* Action(const char* AName) { return W().findChild<QAction*>(QLatin1String(AName)); }
};

TEST_F(MainWindowCreate, CaptionToolbarMenusAndStatusBar) {
  Make();
  EXPECT_EQ(W().windowTitle(), QStringLiteral("Varnok Zuro - Autosuchmaschine"));
  EXPECT_EQ(Main(), &W());
  auto* Bar = W().findChild<QToolBar*>(QStringLiteral("ntMain"));
  ASSERT_NE(Bar, nullptr);
  EXPECT_EQ(Bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_FALSE(Bar->isMovable());
  const QList<QAction*> Items = Bar->actions();
  // An assertion, because the checks below index up to 11. The twelve are the logo at 0, spacers
  // at 3, 6 and 9, and eight actions.
  ASSERT_EQ(Items.size(), 12);
  // The logo is a widget placed in the bar, so it is reached through widgetForAction and not
  // through the action's own icon.
  EXPECT_EQ(Bar->widgetForAction(Items[0])->objectName(), QStringLiteral("nsivLogo"));
  EXPECT_FALSE(qobject_cast<QLabel*>(Bar->widgetForAction(Items[0]))->pixmap().isNull()) << "logo_x2.png";
  const struct {
    // Position in the toolbar. The numbers left out, 0, 3, 6 and 9, are the logo and the spacers.
    int Index;
    const char* Name;
    const char* Label;
    bool Icon;
  } Named[] = {{1, "acShowProperties", "Einstellungen", true}, {2, "acShowSystemStatus", "Systemstatus", true},
               {4, "acDirectCall", "Direktanruf", true},       {5, "acSounds", "Sounds", true},
               {7, "acKTVNotify", "App Benachrichtigung", true}, {8, "acEMailNotify", "E-Mail Benachrichtigung", true},
               {10, "acShowHelp", "Hilfe", true},              {11, "acShowAbout", "Über", true}};
  for (const auto& N : Named) {
    EXPECT_EQ(Items[N.Index]->objectName(), QLatin1String(N.Name)) << N.Index;
    // iconText is the short caption drawn under the picture. text() may be longer: acShowAbout has
    // "Über" here and "Über Varnok Zuro" in the menu.
    EXPECT_EQ(Items[N.Index]->iconText(), QString::fromUtf8(N.Label)) << N.Index;
    EXPECT_FALSE(Items[N.Index]->icon().isNull()) << N.Name;
  }
  for (const int Space : {3, 6, 9}) EXPECT_NE(Bar->widgetForAction(Items[Space]), nullptr) << Space;
  // The last spacer takes the free width, which pushes help and about, at 10 and 11, to the far
  // end of the bar.
  EXPECT_EQ(Bar->widgetForAction(Items[9])->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(Action("acShowAbout")->text(), QStringLiteral("Über Varnok Zuro"));
  // The switches start with their "off" icons (the data module's flags are off).
  EXPECT_EQ(Action("acEMailNotify")->icon().pixmap(32).toImage(),
            QPixmap::fromImage(*W().bcntMainVnk().Find(QStringLiteral("1"))).toImage());

  const QList<QAction*> Menus = W().menuBar()->actions();
  ASSERT_EQ(Menus.size(), 2);
  EXPECT_EQ(Menus[0]->text(), QStringLiteral("Varnok Zuro"));
  QStringList AppItems;
  // Separators are written as "-", so one comparison covers the captions, their order and the
  // place of the dividing lines.
  for (QAction* A : Menus[0]->menu()->actions()) AppItems << (A->isSeparator() ? QStringLiteral("-") : A->text());
  EXPECT_EQ(AppItems, (QStringList{QStringLiteral("Über Varnok Zuro"), QStringLiteral("-"), QStringLiteral("Einstellungen"),
                                   QStringLiteral("-"), QStringLiteral("Beenden")}));
  EXPECT_EQ(Menus[1]->text(), QStringLiteral("Hilfe"));
  // Pointers are compared, so the menu must hold the same action objects that are found by name.
  // The system status action also sits in the toolbar, and a change to it therefore shows in both
  // places.
  EXPECT_EQ(Menus[1]->menu()->actions(), (QList<QAction*>{Action("acShowSystemStatus"), Action("acShowRemoteTool")}));

  EXPECT_EQ(W().statusBar()->objectName(), QStringLiteral("StatusBar"));
  for (const auto& [Name, Text] : {std::pair{"lblStatusBarCaption0", "Fahrzeuge-Insgesamt:"},
                                   std::pair{"lblStatusBarCaption1", "Fahrzeuge-Gefiltert:"},
                                   std::pair{"lblConnection", "Verbunden"}})
    EXPECT_EQ(W().findChild<QLabel*>(QLatin1String(Name))->text(), QString::fromUtf8(Text)) << Name;
  // The texts arrive through the shell interface that the data module is given. They are already
  // formatted: "1.234" must reach the label unchanged.
  Forwarding.SetStatusBar(true, QStringLiteral("1.234"), QStringLiteral("56"));
  EXPECT_EQ(W().findChild<QLabel*>(QStringLiteral("lblStatusBar0"))->text(), QStringLiteral("1.234"));
  EXPECT_EQ(W().findChild<QLabel*>(QStringLiteral("lblStatusBar1"))->text(), QStringLiteral("56"));
  Forwarding.SetConnectionText(QStringLiteral("Getrennt"));
  EXPECT_EQ(W().findChild<QLabel*>(QStringLiteral("lblConnection"))->text(), QStringLiteral("Getrennt"));
}

TEST_F(MainWindowCreate, TheFrameAndItsNamedParts) {
  Make();
  EXPECT_FALSE(W().findChild<QWidget*>(QStringLiteral("lBase"))->isEnabled()) << "until sign-in";
  for (const char* Name : {"lBase", "pMain", "mvMain", "lMenu", "tcMain", "lLogin", "SheetStand", "PopupStand",
                           "NotificationStand", "tbVehicles", "seVehiclesSearch", "tbVehiclesListTypeKTV",
                           "tbVehiclesListTypeTable", "lblCarsCount", "sePPSearch", "tbParkingListTypeKTV",
                           "tbParkingListTypeTable", "lblParkingCount", "lblVersion", "pgrpCars", "pgrpParkingPlace",
                           "pgrpSearchMasks", "pgrpAuctions", "pgrpParallelSearch", "pBrowserStart", "pCarsRight",
                           "pParkingRight", "pParallelSearchRight", "pPRVehiclesRight", "pTPVehiclesRight",
                           "aniCarsBrowser", "aniParkingBrowser", "aniParallelSearch", "aniPriceRanking", "aniTopOffers",
                           "lCarsButtons3", "lParkingPlaceButtons2", "lPSButtons3", "lPRButtons3", "Layout14",
                           "nstvPriceRanking", "nstvTopOffers", "popVehiclesExtras", "popPPExtras", "popPSExtras",
                           "popSearchMasksExtras"})
    EXPECT_NE(W().findChild<QWidget*>(QLatin1String(Name)), nullptr) << Name;
  // Panes in tab order, lists in their group layouts.
  const char* Tabs[] = {"tiOverview", "tiVehicles", "tAuctions", "tParkingPlace",
                        "tSearchMasks", "tParallelSearch", "tPriceRanking", "tiTopOffers"};
  auto* Pages = W().findChild<QStackedWidget*>(QStringLiteral("tcMain"));
  // Asserted first, since widget(I) gives null past the last page and the loop uses the result at
  // once.
  ASSERT_EQ(Pages->count(), 8);
  // The page position is the same number as the Tag of the matching side menu group, for example 3
  // for tParkingPlace and exParkingPlace. Moving a page breaks that match.
  for (int I = 0; I < 8; ++I) EXPECT_EQ(Pages->widget(I)->objectName(), QLatin1String(Tabs[I])) << I;
  // The table of list instances is the expectation here: a list added to it is checked without
  // touching this test.
  for (const TListInstance& I : MainWindowListInstances()) {
    TKTVDataList* List = L(I.Group, I.Index);
    ASSERT_NE(List, nullptr) << I.Name;
    EXPECT_EQ(List->objectName(), QLatin1String(I.Name));
    EXPECT_EQ(List->ViewMode(), I.ViewMode) << I.Name;
    EXPECT_EQ(List->ShowDate(), I.ShowDate) << I.Name;
    // Bitmaps is a set of bits. Both directions are checked: a list without the lbIcons bit must
    // have no container, just as one with the bit must have one.
    EXPECT_EQ(List->BitmapContainer() != nullptr, (I.Bitmaps & lbIcons) != 0) << I.Name;
    EXPECT_EQ(List->BitmapContainerList() != nullptr, (I.Bitmaps & lbLogos) != 0) << I.Name;
    // Addresses are compared, because the widget must show the data module's own model and not a
    // second one. The navigation tests rely on this when they compare the active list with a
    // widget's model.
    EXPECT_EQ(&List->Model(), DM().ListModels().List(I.Group, I.Index)) << I.Name;
  }
  EXPECT_EQ(L(lgVehicles, 3)->parentWidget()->objectName(), QStringLiteral("pgrpCars"));
  EXPECT_EQ(L(lgTopOffers, 0)->parentWidget()->objectName(), QStringLiteral("pTPgrpData"));
  // The side menu's groups top to bottom, the auction group hidden.
  QStringList Groups;
  // Each entry reads name:tag:caption. The tags are page numbers and not menu positions, which is
  // why 6 and 7 stand before 4.
  for (TKTVExpander* E : W().findChild<QWidget*>(QStringLiteral("lMenu"))->findChildren<TKTVExpander*>())
    Groups << QStringLiteral("%1:%2:%3").arg(E->objectName()).arg(E->Tag()).arg(E->Text());
  EXPECT_EQ(Groups, (QStringList{QStringLiteral("exOverview:0:Übersicht"), QStringLiteral("exVehicles:1:Fahrzeuge"),
                                 QStringLiteral("exParkingPlace:3:Parkplatz"), QStringLiteral("exPriceRanking:6:Bewertungen"),
                                 QStringLiteral("exTopOffers:7:Schnäppchen"), QStringLiteral("exSearchMasks:4:Suchfilter"),
                                 QStringLiteral("exAuctions:2:Auktionen"), QStringLiteral("exParallelSearch:5:Bestandsuche")}));
  // isHidden asks whether the group itself was hidden. isVisible would also be false merely
  // because a parent is not shown.
  EXPECT_TRUE(W().Expander(2)->isHidden());
  const QStringList Captions{QStringLiteral("PKW"),      QStringLiteral("Anhänger"), QStringLiteral("Transporter bis 7.5t"),
                             QStringLiteral("LKW"),      QStringLiteral("Auflieger"), QStringLiteral("SZM"),
                             QStringLiteral("Wohnwagen"), QStringLiteral("Motorrad")};
  for (int T = 0; T < 8; ++T) {
    // The three groups use the same tag for the same vehicle type, so tag 3 is "LKW" in all of
    // them and one caption table serves for the three.
    for (TKTVMenuButton* B : {W().VehicleButton(T), W().ParkingButton(T), W().MaskButton(T)}) {
      EXPECT_EQ(B->Tag(), T);
      EXPECT_EQ(B->Label()->text(), Captions[T]);
    }
  }
  // Active group icons differ from the inactive ones, as the pictures do.
  EXPECT_FALSE(W().Expander(1)->IconActive().isNull());
  // Compared as images because QPixmap has no equality operator.
  EXPECT_NE(W().Expander(1)->IconActive().toImage(), W().Expander(1)->IconInactive().toImage());
  // Containers.
  for (const char* Name : {"settings", "system", "help", "about", "0", "1", "2", "3", "4", "5", "6", "7"})
    EXPECT_TRUE(W().bcntMainVnk().Contains(QLatin1String(Name))) << Name;
  EXPECT_TRUE(W().bcntLists().Contains(QStringLiteral("checked")));
  EXPECT_TRUE(W().bcntLists().Contains(QStringLiteral("grayed")));
  for (const char* Name : {"mobile", "autoscout24", "list_private", "list_dealer"})
    EXPECT_FALSE(W().bcntRankedCarsPlatforms().Find(QLatin1String(Name))->isNull()) << Name;
  // The top-offer filters.
  const struct {
    const char* Name;
    // Number of entries. It also finds the last one: with 9 distances the last text is read at
    // index 8.
    int Count;
    const char* First;
    const char* Last;
  } Boxes[] = {{"cboTPDistance", 9, "20 km", "über 500 km"},
               {"cboTPOfferType", 3, "Händler & Privat", "Nur Händler"},
               {"cboTPPrice", 10, "Preis beliebig", "Über 30.000 €"}};
  for (const auto& B : Boxes) {
    auto* Box = W().findChild<QComboBox*>(QLatin1String(B.Name));
    ASSERT_NE(Box, nullptr) << B.Name;
    EXPECT_EQ(Box->count(), B.Count) << B.Name;
    EXPECT_EQ(Box->itemText(0), QString::fromUtf8(B.First)) << B.Name;
    EXPECT_EQ(Box->itemText(B.Count - 1), QString::fromUtf8(B.Last)) << B.Name;
  }
  // Every list with containers knows the window as its form.
  EXPECT_EQ(L(lgVehicles, 0)->OwnerForm(), &W());
  EXPECT_EQ(L(lgTopOffers, 0)->OwnerForm(), &W());
  EXPECT_EQ(W().CurrentTab(), tiOverview);
  // Browser() returns an interface, so the cast is needed to reach the widget. Its parent tells in
  // which pane the browser sits at the moment.
  EXPECT_EQ(dynamic_cast<QWidget*>(W().Browser())->parentWidget()->objectName(), QStringLiteral("pBrowserStart"));
}

TEST_F(MainWindowCreate, ExtrasLabelsRunTheirActions) {
  Make();
  const struct {
    const char* Popup;
    const char* Text;
    const char* Action;
  } Labels[] = {
      {"popVehiclesExtras", "Kaufbestätigung senden", "acVehiclesSendConfirmation"},
      {"popVehiclesExtras", "DAT Gebrauchtfahrzeugwert", "acVehiclesDAT"},
      {"popPPExtras", "Kaufbestätigung senden", "acParkingPlaceSendConfirmation"},
      {"popPPExtras", "DAT Gebrauchtfahrzeugwert", "acParkingPlaceDAT"},
      {"popPSExtras", "Kaufbestätigung senden", "acPSSendConfirmation"},
      {"popPSExtras", "DAT Gebrauchtfahrzeugwert", "acPSDAT"},
      {"popSearchMasksExtras", "In Bestandssuche suchen", "acMasksSearchInAssetSearch"},
  };
  // The popups open from "Extras", which needs a selected ad, as do their
  // actions: each pane's car list holds one, selected.
  for (const TListGroup G : {lgVehicles, lgParking, lgParallSearch}) {
    // One ad goes into list 0 of the group, the list whose selection the popup actions work on
    // here.
    AddCars(G, 0, 1);
    L(G, 0)->SetItemIndex(0);
    // Asserted here so that a missing selection is reported as such, and not later as a click that
    // ran no action.
    ASSERT_EQ(L(G, 0)->ItemIndex(), 0);
  }
  for (const auto& Entry : Labels) {
    QLabel* Found = nullptr;
    // Hidden labels are skipped, since a click on one would prove nothing about what the user can
    // reach.
    for (QLabel* Label : W().findChild<QWidget*>(QLatin1String(Entry.Popup))->findChildren<QLabel*>())
      if (Label->text() == QString::fromUtf8(Entry.Text) && !Label->isHidden()) Found = Label;
    ASSERT_NE(Found, nullptr) << Entry.Popup << " " << Entry.Text;
    // The label under the mouse is the popup's current entry, and none is
    // once the mouse has left the popup.
    EXPECT_FALSE(Found->property(TPopupEntries::CurrentProperty).toBool()) << Entry.Action;
    // The event is sent straight to the label, so the result does not depend on where the real
    // mouse pointer is.
    QEvent Enter(QEvent::Enter);
    QCoreApplication::sendEvent(Found, &Enter);
    EXPECT_TRUE(Found->property(TPopupEntries::CurrentProperty).toBool()) << Entry.Action;
    QEvent Leave(QEvent::Leave);
    // Sent to the label's parent and not to the label: the mark is taken away when the mouse
    // leaves the popup's area.
    QCoreApplication::sendEvent(Found->parentWidget(), &Leave);
    EXPECT_FALSE(Found->property(TPopupEntries::CurrentProperty).toBool()) << Entry.Action;
    int Runs = 0;
    // The handle is kept because the lambda refers to Runs, which ends with this round, while the
    // action lives on. Without the disconnect a later trigger would write to a dead variable.
    QMetaObject::Connection C = QObject::connect(Action(Entry.Action), &QAction::triggered, [&Runs] { ++Runs; });
    QTest::mouseClick(Found, Qt::LeftButton);
    QObject::disconnect(C);
    // Exactly one run: a label connected twice would give 2.
    EXPECT_EQ(Runs, 1) << Entry.Action;
  }
}

TEST_F(MainWindowCreate, ADamagedDatabaseAsksAndOnlyHelpStartsRemoteSupport) {
  struct {
    TDialogButton Answer;
    // Whether the program is asked to end. Just Ignore goes on; None, a dialog left without a
    // choice, ends it as Abort does.
    bool Exits;
    // How often the remote tool is expected to start: once for Help, which also ends the program.
    int RemoteStarts;
  } const Cases[] = {{TDialogButton::Ignore, false, 0},
                     {TDialogButton::Abort, true, 0},
                     {TDialogButton::None, true, 0},
                     {TDialogButton::Help, true, 1}};
  for (const auto& C : Cases) {
    // The window shows models that belong to the data module, so it is released before Destroy().
    FWindow.reset();
    Destroy();
    // These records belong to the fixture and outlast a round. Left as they are, the exit code of
    // the Abort round would also satisfy the None round.
    ExitCodes.clear();
    RemoteToolStarts = 0;
    // Queued before the window exists, because the dialog is answered from this queue as soon as
    // it appears.
    Dialogs.QueueAnswer(C.Answer);
    TMainDeps Deps;
    // Stands in for the real check and reports damage, so no database file has to be broken for
    // the test.
    Deps.CheckIntegrity = [] { return false; };
    Make(false, Deps);
    const std::string What = DialogButtonName(C.Answer).toStdString();
    // The check runs once the window has shown.
    W().show();
    ASSERT_TRUE(ServeEventsUntil([&] { return !Dialogs.Shown().isEmpty(); })) << What;
    const TShownDialog& Shown = Dialogs.Shown().last();
    EXPECT_EQ(Shown.Kind, TDialogKind::Warning) << What;
    EXPECT_EQ(Shown.Text, TMain::DamagedDatabaseText()) << What;
    // Five lines, that is four line breaks in the text.
    EXPECT_EQ(Shown.Text.split(QLatin1Char('\n')).size(), 5);
    EXPECT_EQ(Shown.Buttons, TDialogButton::Abort | TDialogButton::Ignore | TDialogButton::Help) << What;
    // Window-modal, answered through its callback: the loop runs on.
    EXPECT_FALSE(Shown.Modal) << What;
    // Either outcome ends the wait, and the checks below tell which one came. After Ignore no exit
    // code exists and IntegrityReported() is true; after Abort it is the other way round.
    ServeEventsUntil([&] { return !ExitCodes.isEmpty() || W().IntegrityReported(); });
    EXPECT_EQ(!ExitCodes.isEmpty(), C.Exits) << What;
    EXPECT_EQ(RemoteToolStarts, C.RemoteStarts) << What;
    // Going on lets the sign-in come.
    EXPECT_EQ(W().IntegrityReported(), !C.Exits) << What;
  }
}

// Builds the data module and the window by hand, because the start of the tool and the exit must
// be written to one list to compare their order. The exit function belongs to the data module's
// dependencies, the remote tool to the window's.
TEST_F(MainWindowCreate, HelpStartsRemoteSupportBeforeTheProgramEnds) {
  QStringList Order;
  Dialogs.QueueAnswer(TDialogButton::Help);
  TMainDeps Deps;
  Deps.CheckIntegrity = [] { return false; };
  Deps.StartRemoteTool = [&Order] {
    Order << QStringLiteral("remote");
    return true;
  };
  // Set before the window is constructed, so that it starts with a fixed appearance and not with
  // that of the desktop.
  TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(false));
  // The exit function of the data module records into the same order.
  TDMMainDeps D;
  D.Shell = &Forwarding;
  D.Dialogs = &Dialogs;
  D.Clock = &Clock;
  D.OnlineServices = &OnlineServices;
  D.PostalCodeDialog = &PostalCodeDialog;
  // Records the exit without ending the process, so the event loop goes on and the test can look
  // at the order.
  D.Exit = [&Order](int) { Order << QStringLiteral("exit"); };
  D.IPv6Probe = Probe.Function();
  // The data module comes first, since the window's lists are tied to its models during
  // construction.
  FDM = std::make_unique<TDMMain>(D);
  FWindow = std::make_unique<TMain>(Deps);
  FWindow->show();
  // Waits for both entries, in whatever order. If one never comes the assertion fails here, before
  // the order is compared.
  ASSERT_TRUE(ServeEventsUntil([&] { return Order.size() >= 2; }));
  EXPECT_EQ(Order, (QStringList{QStringLiteral("remote"), QStringLiteral("exit")}));
}

TEST_F(MainWindowCreate, AHealthyDatabaseAsksNothing) {
  bool Checked = false;
  TMainDeps Deps;
  // An assignment and not a comparison: it notes that the check ran and returns true, meaning a
  // sound database.
  Deps.CheckIntegrity = [&Checked] { return Checked = true; };
  Make(false, Deps);
  W().show();
  ASSERT_TRUE(ServeEventsUntil([&] { return W().IntegrityReported(); }));
  // IntegrityReported() alone does not show that the supplied function was asked; this flag does.
  EXPECT_TRUE(Checked);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_TRUE(ExitCodes.isEmpty());
}

TEST_F(MainWindowCreate, TheRealIntegrityCheckPassesOnAFreshDatabase) {
  TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(false));
  Create();
  // Constructed without dependencies, so the window uses its own defaults, the integrity check
  // among them, on the database that Create() set up.
  FWindow = std::make_unique<TMain>();
  FWindow->show();
  ASSERT_TRUE(ServeEventsUntil([&] { return W().IntegrityReported(); }));
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_TRUE(ExitCodes.isEmpty());
}

TEST_F(MainWindowCreate, AMousePressAnywhereIsUserActivity) {
  Make();
  // Needed before any press: the native window exists only once the window is shown, and the base
  // layout stays disabled until sign-in.
  ShowSignedIn();
  // A press as the desktop delivers it: to the native window, at the
  // widget's place.
  const auto Press = [](QWidget* AWidget) {
    // A native window takes positions relative to itself, so the centre of the widget is mapped to
    // window coordinates first. Whatever lies on top at that point receives the press.
    QTest::mouseClick(AWidget->window()->windowHandle(), Qt::LeftButton, {},
                      AWidget->mapTo(AWidget->window(), AWidget->rect().center()));
  };
  const TDateTime Start = DM().Session().LastUserActivity();
  struct {
    const char* Widget;
    // Puts a sheet over the panes before the press. It is set for tcMain alone, the last case, so
    // the earlier presses meet uncovered widgets.
    bool Sheet;
  } const Cases[] = {{"pdlRankedCars", false}, {"ntMain", false}, {"StatusBar", false}, {"tcMain", true}};
  double Step = 0;
  for (const auto& C : Cases) {
    // Also where a shown sheet takes the input of the panes.
    if (C.Sheet) W().SheetStand()->Show(new QLabel(QStringLiteral("Systemstatus")));
    // The clock moves on by 0.25 per case, to Start + 0.25, + 0.5, + 0.75 and + 1. A press that is
    // not noticed leaves the older value and is found out.
    Step += 0.25;
    Clock.Set(Start + Step);
    Press(W().findChild<QWidget*>(QLatin1String(C.Widget)));
    EXPECT_DOUBLE_EQ(DM().Session().LastUserActivity(), Start + Step) << C.Widget;
  }
  // A press in another window is not the main window's.
  QWidget Other;
  Other.resize(100, 100);
  Other.show();
  // Asserted because Press uses the window handle, which is there only after the widget has been
  // shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Other));
  // Step is 1 after the loop, so the clock now stands at Start + 2. The recorded activity must
  // stay at Start + 1.
  Clock.Set(Start + Step + 1);
  Press(&Other);
  EXPECT_DOUBLE_EQ(DM().Session().LastUserActivity(), Start + Step);
}

TEST_F(MainWindowCreate, EscapeClosesTheNotificationsShown) {
  Make();
  ShowSignedIn();
  // QPointer turns null when its widget is deleted, which lets the test see that closed
  // notifications are also freed.
  QPointer<QWidget> First = new QLabel(QStringLiteral("Neues Fahrzeug"));
  QPointer<QWidget> Second = new QLabel(QStringLiteral("Noch eins"));
  W().NotificationStand()->Show(First);
  W().NotificationStand()->Show(Second);
  ASSERT_EQ(W().NotificationStand()->Entries().size(), 2);
  QTest::keyClick(W().windowHandle(), Qt::Key_Escape);
  // One key press must close both entries. Serving events is necessary because the entries need
  // not be gone when keyClick returns.
  EXPECT_TRUE(Serve([&] { return W().NotificationStand()->Entries().isEmpty(); }, 20000));
  // A second wait, since the widgets may be deleted later than their entries leave the stand.
  EXPECT_TRUE(QTest::qWaitFor([&] { return First.isNull() && Second.isNull(); }, 20000));
  // Without notifications Escape changes nothing.
  QTest::keyClick(W().windowHandle(), Qt::Key_Escape);
  // Gives a delayed reaction to the key the chance to run before the stand is looked at again.
  QCoreApplication::processEvents();
  EXPECT_TRUE(W().NotificationStand()->Entries().isEmpty());
  // Every press counts, whichever widget has the focus.
  for (const bool ToFrame : {false, true, true}) {
    // The line edit takes the focus and handles keys itself, the label does not, so both ways to
    // the handler are covered. The cast gives the two arms of the conditional a common type.
    QWidget* Frame = ToFrame ? static_cast<QWidget*>(new QLineEdit(QStringLiteral("Notiz")))
                             : new QLabel(QStringLiteral("Neues Fahrzeug"));
    W().NotificationStand()->Show(Frame);
    // Focus arrives through the event loop. Without the wait the key could go to the widget that
    // had the focus before.
    if (ToFrame) { EXPECT_TRUE(QTest::qWaitFor([Frame] { return Frame->hasFocus(); }, 20000)); }
    QTest::keyClick(W().windowHandle(), Qt::Key_Escape);
    // Waiting for an empty stand also keeps the rounds apart: the next one starts with just its
    // own notification.
    EXPECT_TRUE(Serve([&] { return W().NotificationStand()->Entries().isEmpty(); }, 20000)) << ToFrame;
  }
}

TEST_F(MainWindowCreate, ShowingTheWindowShowsTheSignInAreaAndTheFormAfterAWait) {
  // Stands in for the sign-in and records the calls: how often a form was made, and what DoInit
  // found when it was called.
  struct TSheet final : ISignInSheet {
    QWidget* CreateSignInForm() override {
      ++Created;
      auto* Form = new QLabel(QStringLiteral("Anmeldung"));
      Form->setFixedSize(360, 220);
      return Form;
    }
    void DoInit(QWidget* AForm, TStandEntry* AEntry) override {
      // True only if there is an entry and it already holds the form just created, so the form
      // must be placed on the stand before DoInit runs.
      Inits << (AEntry && AEntry->Widget() == AForm);
      // The base layout is still disabled; the form must not be.
      Enabled << AForm->isEnabled();
    }
    QList<bool> Enabled;
    int Created = 0;
    QList<bool> Inits;
  } Sheet;
  TMainDeps Deps;
  Deps.SignIn = &Sheet;
  Make(false, Deps);
  W().show();
  EXPECT_FALSE(W().findChild<QWidget*>(QStringLiteral("lLogin"))->isHidden());
  EXPECT_FALSE(W().Browser()->IsShown());
  // Checked before any events are processed. The form may come only while qWaitFor below runs the
  // event loop.
  EXPECT_EQ(Sheet.Created, 0) << "not before the wait";
  EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet.Created == 1; }, 20000));
  // Comparing with a list of one element also proves that DoInit was called exactly once.
  EXPECT_EQ(Sheet.Inits, QList<bool>{true});
  EXPECT_EQ(Sheet.Enabled, QList<bool>{true});
  // The panes stay locked while the form on the sheet can be used, so the form must not take its
  // enabled state from the base layout.
  EXPECT_FALSE(W().findChild<QWidget*>(QStringLiteral("lBase"))->isEnabled());
  EXPECT_TRUE(W().SheetStand()->ShowsAny());
  TScreenshot::Save(W());
}

TEST_F(MainWindowCreate, ScreenshotsOfTheWindow) {
  for (const bool Dark : {false, true}) {
    // A new window for each appearance, so that the dark pictures start from the same state as the
    // light ones.
    Remake(Dark);
    AddCars(lgVehicles, 0, 3);
    // Adding to the counters is not enough for the pictures: UpdateBadges() below brings the
    // numbers to the menu.
    DM().VehicleCounterMenu()->IncV(seTruckBig, 12);
    DM().VehicleCounterMenu()->IncV(seBike, 140);
    DM().VehicleCounterMenu()->IncP(sePKW, 2);
    W().UpdateBadges();
    ShowSignedIn();
    // Opens list 0 of the vehicles, the one that received three cars above.
    Forwarding.OpenVehicleList(sePKW);
    Forwarding.SetStatusBar(true, QStringLiteral("12.480"), QStringLiteral("3"));
    // Lets pending layout and painting finish, as before each picture below; otherwise it could
    // show the previous state.
    QCoreApplication::processEvents();
    // A fixed size keeps the pictures comparable from run to run.
    EXPECT_EQ(W().size(), QSize(1000, 650));
    const QString Theme = Dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The name joins appearance and view, "light.cars" or "dark.cars", so the two rounds do not
    // overwrite each other.
    EXPECT_FALSE(TScreenshot::Save(W(), Theme + QStringLiteral(".cars")).isEmpty());
    W().acVehiclesListTypeTableExecute();
    QCoreApplication::processEvents();
    TScreenshot::Save(W(), Theme + QStringLiteral(".table"));
    W().OverviewClick();
    QCoreApplication::processEvents();
    TScreenshot::Save(W(), Theme + QStringLiteral(".overview"));
    // Filled before the button with the same number, 3, is pressed, so the parking picture shows a
    // list with entries.
    AddCars(lgParking, 3, 2);
    W().ParkingPlaceClick();
    W().ParkingPlaceOnButtonClick(W().ParkingButton(3));
    QCoreApplication::processEvents();
    TScreenshot::Save(W(), Theme + QStringLiteral(".parking"));
    W().MasksClick();
    W().SearchMasksOnButtonClick(W().MaskButton(0));
    QCoreApplication::processEvents();
    TScreenshot::Save(W(), Theme + QStringLiteral(".masks"));
    W().SetCurrentTab(tiTopOffers);
    QCoreApplication::processEvents();
    TScreenshot::Save(W(), Theme + QStringLiteral(".topoffers"));
  }
}

TEST_F(MainWindowCreate, RestoreWindowBringsItBack) {
  Make();
  ShowSignedIn();
  W().hide();
  // Called through the shell interface, as the data module would do it, and not on the window
  // itself.
  Forwarding.RestoreWindow();
  EXPECT_TRUE(W().isVisible());
  // A minimized window still counts as visible for Qt, so both states have to be checked.
  EXPECT_FALSE(W().isMinimized());
}

TEST_F(MainWindowCreate, ScreenshotOfAnExtrasPopup) {
  for (const bool Dark : {false, true}) {
    Remake(Dark);
    ShowSignedIn();
    Forwarding.OpenVehicleList(sePKW);
    // "Extras" is enabled only with a selected row.
    AddCars(lgVehicles, 0, 1);
    L(lgVehicles, 0)->SetItemIndex(0);
    QTest::mouseClick(W().findChild<QToolButton*>(QStringLiteral("tbVehiclesExtras")), Qt::LeftButton);
    auto* Popup = W().findChild<QFrame*>(QStringLiteral("popVehiclesExtras"));
    // The popup is waited for, because label widths mean little until it has been laid out and
    // shown.
    ASSERT_TRUE(QTest::qWaitFor([Popup] { return Popup->isVisible(); }, 20000));
    for (QLabel* Label : Popup->findChildren<QLabel*>())
      EXPECT_GE(Label->width(), Label->sizeHint().width()) << Label->text().toStdString();
    TScreenshot::Save(*Popup, Dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // Closed before the next round builds a new window.
    Popup->hide();
  }
}

}  // namespace
