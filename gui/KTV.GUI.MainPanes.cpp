#include "gui/KTV.GUI.MainPanes.h"

#include "gui/KTV.GUI.BrowserColumnHandle.h"
#include "gui/KTV.GUI.MainWidgets.h"
#include "gui/KTV.GUI.ToolbarRows.h"
#include "components/KTV.GUI.PopupEntries.h"
#include "components/KTV.GUI.Popups.h"
#include "core/KTV.Version.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

using MainWidgets::NamedLabel;
using MainWidgets::NamedWidget;

namespace {

// The height of the price-ranking and top-offers panes' header: their
// native tables start below it.
constexpr int TableHeaderHeight = 57;

// A group layout: the lists of a pane, one above the other, without margins.
QWidget* GroupLayout(QWidget* AParent, const char* AName) {
  QWidget* Group = NamedWidget(AParent, AName);
  auto* Column = new QVBoxLayout(Group);
  Column->setContentsMargins(0, 0, 0, 0);
  return Group;
}

}  // namespace

TMainPanes::TMainPanes(QMainWindow& AWindow) : FWindow(AWindow) {}

template <class T>
T* TMainPanes::Named(const char* AName) const {
  return FWindow.findChild<T*>(QLatin1String(AName));
}

void TMainPanes::BuildFrame() {
  auto* Central = NamedWidget(&FWindow, "lRoot");
  FWindow.setCentralWidget(Central);
  FRoot = Central;
  FBase = NamedWidget(Central, "lBase");
  FBase->setEnabled(false);
  FLogin = NamedWidget(Central, "lLogin");
  FLogin->hide();
  auto* Stack = new QGridLayout(Central);
  Stack->setContentsMargins(0, 0, 0, 0);
  Stack->addWidget(FBase, 0, 0);
  Stack->addWidget(FLogin, 0, 0);

  auto* BaseColumn = new QVBoxLayout(FBase);
  BaseColumn->setContentsMargins(0, 0, 0, 0);
  auto* MainPanel = NamedWidget(FBase, "pMain");
  MainPanel->setProperty("styleLookup", QStringLiteral("topbodystyle"));
  BaseColumn->addWidget(MainPanel);
  FMainPanel = MainPanel;
  // The row of side menu and pages; the menu comes first.
  auto* Row = new QHBoxLayout(MainPanel);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(0);
}

void TMainPanes::BuildPageStack(QWidget* AMenuSlot) {
  auto* Row = static_cast<QHBoxLayout*>(FMainPanel->layout());
  FTabs = new QStackedWidget(FMainPanel);
  FTabs->setObjectName(QStringLiteral("tcMain"));
  Row->addWidget(AMenuSlot);
  Row->addWidget(FTabs, 1);
}

QWidget* TMainPanes::AddPane(TMainTab ATab, const char* AName) {
  QWidget* Pane = NamedWidget(FTabs, AName);
  FTabs->insertWidget(ATab, Pane);
  FPanes[ATab] = Pane;
  return Pane;
}

QWidget* TMainPanes::BrowserColumn(QWidget* APane, const char* AColumn, const char* AIndicator, const char* AButtons) {
  auto* Column = NamedWidget(APane, AColumn);
  // Shown by the layout rules when the window is wide enough.
  Column->hide();
  Column->setFixedWidth(12);
  // The browser fills the column beside the dealer's handle at its left edge.
  auto* Layout = new QVBoxLayout(Column);
  Layout->setContentsMargins(TBrowserColumnHandle::Width, 0, 0, 0);
  Layout->setSpacing(0);
  new TBrowserColumnHandle(Column);
  auto* Indicator = new QProgressBar(Column);
  Indicator->setObjectName(QLatin1String(AIndicator));
  Indicator->setRange(0, 0);
  Indicator->setTextVisible(false);
  Indicator->setFixedSize(20, 6);
  Indicator->hide();
  // The browser buttons' group as the layout rules know it: shown and
  // hidden with the column. It holds nothing and lies in no layout, at the
  // pane's top left corner, right over its toolbar: it takes no room there,
  // or the toolbar's first control under it could not be clicked.
  auto* Buttons = NamedWidget(APane, AButtons);
  Buttons->setFixedSize(0, 0);
  Buttons->setAttribute(Qt::WA_TransparentForMouseEvents);
  Buttons->hide();
  return Column;
}

QToolButton* TMainPanes::ExtrasButton(QWidget* AParent, const char* AName, QFrame* APopup) {
  auto* Button = new QToolButton(AParent);
  Button->setObjectName(QLatin1String(AName));
  Button->setText(QStringLiteral("Extras"));
  QObject::connect(Button, &QToolButton::clicked, &FWindow, [Button, APopup] { ShowPopupAt(*APopup, *Button); });
  return Button;
}

void TMainPanes::BuildExtrasPopups() {
  const struct {
    const char* Popup;
    const char* Label;
    const char* Text;
    const char* Action;
    bool Visible;
  } Labels[] = {
      {"popVehiclesExtras", "lblVehiclesSendConfirmation", "Kaufbestätigung senden", "acVehiclesSendConfirmation", true},
      {"popVehiclesExtras", "lblVehiclesDAT", "DAT Gebrauchtfahrzeugwert", "acVehiclesDAT", true},
      {"popPPExtras", "lblPPSendConfirmation", "Kaufbestätigung senden", "acParkingPlaceSendConfirmation", true},
      {"popPPExtras", "lblPPDAT", "DAT Gebrauchtfahrzeugwert", "acParkingPlaceDAT", true},
      {"popPSExtras", "lblPSSendConfirmation", "Kaufbestätigung senden", "acPSSendConfirmation", true},
      {"popPSExtras", "lblPSDAT", "DAT Gebrauchtfahrzeugwert", "acPSDAT", true},
      {"popSearchMasksExtras", "lblMasksSearchInAssetSearch", "In Bestandssuche suchen", "acMasksSearchInAssetSearch", true},
      {"popSearchMasksExtras", "lblMasksDAT", "DAT Gebrauchtfahrzeugwert", "acParkingPlaceDAT", false},
  };
  for (const auto& L : Labels) {
    auto* Popup = Named<QFrame>(L.Popup);
    if (!Popup) {
      Popup = new QFrame(&FWindow, Qt::Popup);
      Popup->setObjectName(QLatin1String(L.Popup));
      Popup->setFrameShape(QFrame::StyledPanel);
      auto* Column = new QVBoxLayout(Popup);
      Column->setContentsMargins(12, 8, 12, 8);
      Column->setSpacing(6);
    }
    QLabel* Label = NamedLabel(Popup, L.Label, QString::fromUtf8(L.Text));
    Label->setCursor(Qt::PointingHandCursor);
    Label->setVisible(L.Visible);
    // The band of the current entry comes from the window's style sheet.
    Label->setStyleSheet(QStringLiteral("QLabel { padding: 2px 6px; }"));
    Label->setProperty("Action", QVariant::fromValue<QObject*>(Named<QAction>(L.Action)));
    Popup->layout()->addWidget(Label);
  }
  // Each popup is worked as a menu, as the type popup under "Neu": the
  // pointer and the arrow keys move the current entry, a click, Return or
  // Enter run its command. The popup is gone before the command runs:
  // nothing of it stays over the sheet or dialog the command opens.
  for (const char* Name : {"popVehiclesExtras", "popPPExtras", "popPSExtras", "popSearchMasksExtras"}) {
    QFrame* Popup = Named<QFrame>(Name);
    if (!Popup) continue;
    new TPopupEntries(*Popup, [Popup](QLabel* ALabel) {
      Popup->hide();
      if (auto* Action = qobject_cast<QAction*>(ALabel->property("Action").value<QObject*>())) Action->trigger();
    });
  }
}

void TMainPanes::BuildPanes() {
  // 0 overview: welcome caption, browser area, user panel.
  {
    QWidget* Pane = AddPane(tiOverview, "tiOverview");
    auto* Column = new QVBoxLayout(Pane);
    auto* Caption = NamedLabel(Pane, "lblWelcome", QStringLiteral("Willkommen bei Varnok Zuro"));
    QFont F = Caption->font();
    F.setPointSizeF(F.pointSizeF() * 1.6);
    F.setBold(true);
    Caption->setFont(F);
    Column->addWidget(Caption);
    Column->addWidget(NamedWidget(Pane, "pBrowserStart"), 1);
    auto* User = NamedWidget(Pane, "pUser");
    auto* UserRow = new QHBoxLayout(User);
    UserRow->setContentsMargins(0, 0, 0, 0);
    UserRow->addStretch(1);
    UserRow->addWidget(NamedLabel(User, "lblVersion", QStringLiteral("Version %1").arg(QStringLiteral(VARNOK_VERSION_STRING))));
    Column->addWidget(User);
  }
  // 1 vehicles and 3 parking place: toolbar, lists, browser column.
  auto ListPane = [this](TMainTab ATab, const char* AName, const char* ABar, const char* ASearch, const char* AKTV,
                         const char* ATable, const char* ACount, const char* AExtras, const char* APopup,
                         const char* AGroup, const char* AColumn, const char* AIndicator, const char* AButtons) {
    QWidget* Pane = AddPane(ATab, AName);
    auto* Column = new QVBoxLayout(Pane);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    auto* Bar = NamedWidget(Pane, ABar);
    // On a narrow window the bar takes a second row instead of squeezing
    // its buttons.
    auto* BarRow = new TToolbarRows(Bar);
    BarRow->setContentsMargins(8, 6, 8, 6);
    auto* Search = new TToolbarSearchBox(Bar);
    Search->setObjectName(QLatin1String(ASearch));
    Search->setPlaceholderText(QStringLiteral("Suchen"));
    Search->setClearButtonEnabled(true);
    // The table view hides the search box; its room stays, so that the
    // view buttons and the actions after it stay where the dealer's
    // pointer found them: a second click on "Tabelle" must not land on
    // "Parken".
    QSizePolicy Keep = Search->sizePolicy();
    Keep.setRetainSizeWhenHidden(true);
    Search->setSizePolicy(Keep);
    auto* Cards = new QToolButton(Bar);
    Cards->setObjectName(QLatin1String(AKTV));
    Cards->setText(QStringLiteral("Karten"));
    Cards->setCheckable(true);
    auto* Table = new QToolButton(Bar);
    Table->setObjectName(QLatin1String(ATable));
    Table->setText(QStringLiteral("Tabelle"));
    Table->setCheckable(true);
    auto* Views = new QButtonGroup(Bar);
    Views->setExclusive(true);
    Views->addButton(Cards);
    Views->addButton(Table);
    Cards->setChecked(true);
    auto* Count = NamedLabel(Bar, ACount, QString());
    BarRow->addWidget(Search);
    BarRow->addWidget(Cards);
    BarRow->addWidget(Table);
    BarRow->addSpacing(12);
    BarRow->addWidget(Count, 1);
    if (AExtras) BarRow->addWidget(ExtrasButton(Bar, AExtras, Named<QFrame>(APopup)));
    Column->addWidget(Bar);
    auto* Body = new QHBoxLayout;
    Body->setSpacing(0);
    auto* Group = GroupLayout(Pane, AGroup);
    Body->addWidget(Group, 1);
    if (AColumn) Body->addWidget(BrowserColumn(Pane, AColumn, AIndicator, AButtons));
    Column->addLayout(Body, 1);
    return std::tuple{Search, Cards, Table, Count};
  };
  std::tie(FVehiclesSearch, FVehiclesKTV, FVehiclesTable, FCarsCount) =
      ListPane(tiVehicles, "tiVehicles", "tbVehicles", "seVehiclesSearch", "tbVehiclesListTypeKTV",
               "tbVehiclesListTypeTable", "lblCarsCount", "tbVehiclesExtras", "popVehiclesExtras", "pgrpCars",
               "pCarsRight", "aniCarsBrowser", "lCarsButtons3");
  {
    QWidget* Pane = AddPane(tAuctions, "tAuctions");
    auto* Column = new QVBoxLayout(Pane);
    Column->setContentsMargins(0, 0, 0, 0);
    auto* Group = GroupLayout(Pane, "pgrpAuctions");
    Column->addWidget(Group);
  }
  std::tie(FParkingSearch, FParkingKTV, FParkingTable, FParkingCount) =
      ListPane(tParkingPlace, "tParkingPlace", "tbParkingPlace", "sePPSearch", "tbParkingListTypeKTV",
               "tbParkingListTypeTable", "lblParkingCount", "tbPPExtras", "popPPExtras", "pgrpParkingPlace",
               "pParkingRight", "aniParkingBrowser", "lParkingPlaceButtons2");
  {
    // The search-filter pane has neither a search box, a view switch nor a
    // count; its caption and toolbar come with TSearchMasksPane.
    QWidget* Pane = AddPane(tSearchMasks, "tSearchMasks");
    auto* Column = new QVBoxLayout(Pane);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    auto* Group = GroupLayout(Pane, "pgrpSearchMasks");
    Column->addWidget(Group, 1);
  }
  {
    // Caption and toolbar come with TParallelSearchPane.
    QWidget* Pane = AddPane(tParallelSearch, "tParallelSearch");
    auto* Column = new QVBoxLayout(Pane);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    auto* Row = new QHBoxLayout;
    Row->setSpacing(0);
    auto* Group = GroupLayout(Pane, "pgrpParallelSearch");
    Row->addWidget(Group, 1);
    Row->addWidget(BrowserColumn(Pane, "pParallelSearchRight", "aniParallelSearch", "lPSButtons3"));
    Column->addLayout(Row, 1);
  }
  // 6 price ranking and 7 top offers: native table over the one-card list.
  auto TablePane = [this](TMainTab ATab, const char* AName, const char* AGroup, const char* ATable,
                          const char* AColumn, const char* AIndicator, const char* AButtons) {
    QWidget* Pane = AddPane(ATab, AName);
    // A header of TableHeaderHeight over the data area: the native table
    // lies over the data area's top, the one-card list at its bottom.
    auto* PaneColumn = new QVBoxLayout(Pane);
    PaneColumn->setContentsMargins(0, 0, 0, 0);
    PaneColumn->setSpacing(0);
    auto* Header = NamedWidget(Pane, ATab == tPriceRanking ? "pPRHeader" : "pTPHeader");
    Header->setFixedHeight(TableHeaderHeight);
    auto* HeaderRow = new QHBoxLayout(Header);
    HeaderRow->setContentsMargins(0, 0, 0, 0);
    PaneColumn->addWidget(Header);
    auto* Row = new QHBoxLayout;
    Row->setContentsMargins(0, 0, 0, 0);
    PaneColumn->addLayout(Row, 1);
    auto* Group = NamedWidget(Pane, AGroup);
    auto* Column = new QVBoxLayout(Group);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->addStretch(1);
    // The table lies beside the menu over the panes (PlaceNativeTables).
    QWidget* Table = NamedWidget(FTabs->parentWidget(), ATable);
    Table->hide();
    Row->addWidget(Group, 1);
    Row->addWidget(BrowserColumn(Pane, AColumn, AIndicator, AButtons));
    return std::pair{Header, Table};
  };
  FPriceRankingTable =
      TablePane(tPriceRanking, "tPriceRanking", "pPRgrpData", "nstvPriceRanking", "pPRVehiclesRight", "aniPriceRanking",
                "lPRButtons3")
          .second;
  auto [TopHeader, TopTable] = TablePane(tiTopOffers, "tiTopOffers", "pTPgrpData", "nstvTopOffers", "pTPVehiclesRight",
                                        "aniTopOffers", "Layout14");
  FTopOffersTable = TopTable;
  auto* Filters = new QWidget(TopHeader);
  auto* FilterRow = new QHBoxLayout(Filters);
  FilterRow->setContentsMargins(8, 6, 8, 6);
  const struct {
    const char* Name;
    QStringList Items;
    const char* Hint;
  } Boxes[] = {
      {"cboTPDistance",
       {QStringLiteral("20 km"), QStringLiteral("50 km"), QStringLiteral("100 km"), QStringLiteral("200 km"),
        QStringLiteral("250 km"), QStringLiteral("350 km"), QStringLiteral("450 km"), QStringLiteral("500 km"),
        QStringLiteral("über 500 km")},
       "Fahrzeuge im Umkreis von"},
      // The design writes the ampersand doubled (a single one would mark a
      // shortcut there); shown, it is one.
      {"cboTPOfferType",
       {QStringLiteral("Händler & Privat"), QStringLiteral("Nur Privat"), QStringLiteral("Nur Händler")},
       nullptr},
      // Ten entries for the poller's eleven bands (none for 25,000): the
      // settings keep the entry, the poller gets PriceBandOfBoxEntry of it
      // (KTV.Data.TOPOffers.h).
      {"cboTPPrice",
       {QStringLiteral("Preis beliebig"), QStringLiteral("Bis 1.500 €"), QStringLiteral("Bis 3.000 €"),
        QStringLiteral("Bis 5.000 €"), QStringLiteral("Bis 8.000 €"), QStringLiteral("Bis 12.000 €"),
        QStringLiteral("Bis 15.000 €"), QStringLiteral("Bis 20.000 €"), QStringLiteral("Bis 30.000 €"),
        QStringLiteral("Über 30.000 €")},
       nullptr},
  };
  for (const auto& B : Boxes) {
    auto* Box = new QComboBox(Filters);
    Box->setObjectName(QLatin1String(B.Name));
    Box->addItems(B.Items);
    if (B.Hint) Box->setToolTip(QString::fromUtf8(B.Hint));
    FilterRow->addWidget(Box);
  }
  FilterRow->addStretch(1);
  TopHeader->layout()->addWidget(Filters);
}

void TMainPanes::BuildStatusBar() {
  QStatusBar* Bar = FWindow.statusBar();
  Bar->setObjectName(QStringLiteral("StatusBar"));
  Bar->setSizeGripEnabled(false);
  auto* Box = new QWidget(Bar);
  auto* Row = new QHBoxLayout(Box);
  Row->setContentsMargins(8, 0, 8, 0);
  Row->setSpacing(6);
  Row->addWidget(NamedLabel(Box, "lblStatusBarCaption0", QStringLiteral("Fahrzeuge-Insgesamt:")));
  FStatusCount = NamedLabel(Box, "lblStatusBar0", QStringLiteral("0"));
  Row->addWidget(FStatusCount);
  Row->addSpacing(16);
  Row->addWidget(NamedLabel(Box, "lblStatusBarCaption1", QStringLiteral("Fahrzeuge-Gefiltert:")));
  FStatusFiltered = NamedLabel(Box, "lblStatusBar1", QStringLiteral("0"));
  Row->addWidget(FStatusFiltered);
  Row->addStretch(1);
  Bar->addWidget(Box, 1);
  FConnection = NamedLabel(Bar, "lblConnection", QStringLiteral("Verbunden"));
  FConnection->setContentsMargins(0, 0, 8, 0);
  Bar->addPermanentWidget(FConnection);
}
