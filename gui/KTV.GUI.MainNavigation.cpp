#include "gui/KTV.GUI.MainNavigation.h"
#include "app/KTV.App.MainLayout.h"

#include "gui/KTV.GUI.MainWidgets.h"
#include "gui/KTV.GUI.SideMenu.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "components/ktvexpender.h"
#include "app/KTV.App.WindowContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using MainWidgets::NamedWidget;
using MainWidgets::ResourceFile;

namespace {

// The vehicle-type buttons' captions and the stems of the per-type names.
const char* const TypeCaptions[8] = {"PKW",       "Anhänger", "Transporter bis 7.5t", "LKW",
                                     "Auflieger", "SZM",      "Wohnwagen",            "Motorrad"};
const char* const TypeStems[8] = {"PKW", "Tumbril", "TruckSmall", "TruckBig", "Trailer", "Tractor", "Camper", "Bike"};

}  // namespace

// ---------------------------------------------------------------------------
// TKTVMenuButton

TKTVMenuButton::TKTVMenuButton(int ATag, const QString& AText, QWidget* AParent) : QFrame(AParent), FTag(ATag) {
  setProperty("Tag", ATag);
  setFixedHeight(25);
  setCursor(Qt::PointingHandCursor);
  auto* Row = new QHBoxLayout(this);
  Row->setContentsMargins(36, 0, 10, 0);
  FLabel = new QLabel(AText, this);
  FLabel->setProperty("Tag", ATag);
  Row->addWidget(FLabel, 1);
}

QLabel* TKTVMenuButton::AddBadge(const QString& AName) {
  FBadge = new QLabel(this);
  FBadge->setObjectName(AName);
  FBadge->setAlignment(Qt::AlignCenter);
  FBadge->setMinimumWidth(22);
  FBadge->setFixedHeight(16);
  FBadge->setStyleSheet(QStringLiteral(
      "QLabel { background-color: #E03131; color: #FFFFFF; border-radius: 8px; padding: 0 4px; font-weight: bold; }"));
  FBadge->hide();
  layout()->addWidget(FBadge);
  return FBadge;
}

void TKTVMenuButton::SetFill(quint32 AValue) {
  FFill = AValue;
  // The text stays readable on the grey of the pressed button in both themes.
  FLabel->setStyleSheet(AValue ? QStringLiteral("color: #000000;") : QString());
  update();
}

void TKTVMenuButton::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint())) emit Clicked(this);
  QFrame::mouseReleaseEvent(AEvent);
}

void TKTVMenuButton::paintEvent(QPaintEvent* AEvent) {
  if (FFill) {
    QPainter P(this);
    P.fillRect(rect(), QColor::fromRgba(FFill));
  }
  QFrame::paintEvent(AEvent);
}

// ---------------------------------------------------------------------------
// Building the menu

TKTVExpander* TMainNavigation::AddGroup(int ATag, const char* AName, const QString& ACaption,
                                        const QString& AIconStem) {
  auto* Group = new TKTVExpander(FMenuLayout);
  Group->setObjectName(QLatin1String(AName));
  Group->SetTag(ATag);
  Group->SetText(ACaption);
  if (!AIconStem.isEmpty()) {
    Group->SetIconActive(QPixmap(ResourceFile(QStringLiteral("menu_main_%1_active.png").arg(AIconStem))));
    Group->SetIconInactive(QPixmap(ResourceFile(QStringLiteral("menu_main_%1_inactive.png").arg(AIconStem))));
  }
  // The design heights of the open groups; the overview and auction groups
  // take theirs again whenever they open.
  switch (ATag) {
    case 0:
    case 5:
    case 6: Group->SetExpandedHeight(35); break;
    case 1: Group->SetExpandedHeight(240); break;
    case 2: Group->SetExpandedHeight(63); break;
    case 3: Group->SetExpandedHeight(244); break;
    case 4: Group->SetExpandedHeight(241); break;
    default: Group->SetExpandedHeight(30); break;
  }
  FMenuLayout->layout()->addWidget(Group);
  return Group;
}

void TMainNavigation::Build(QWidget* AParent) {
  FMenuSlot = NamedWidget(AParent, "mvMainSlot");
  FSideMenu = new TSideMenu(AParent, FMenuSlot);
  FSideMenu->SetMode(TSideMenu::Panel, MenuWidth);
  QWidget* const Menu = FSideMenu;
  auto* Column = new QVBoxLayout(Menu);
  Column->setContentsMargins(0, 0, 0, 0);
  FMenuLayout = NamedWidget(Menu, "lMenu");
  auto* Groups = new QVBoxLayout(FMenuLayout);
  Groups->setContentsMargins(0, 6, 0, 6);
  Groups->setSpacing(2);
  Column->addWidget(FMenuLayout);
  Column->addStretch(1);

  TKTVExpander* Overview = AddGroup(0, "exOverview", QStringLiteral("Übersicht"), QStringLiteral("welcome"));
  TKTVExpander* Vehicles = AddGroup(1, "exVehicles", QStringLiteral("Fahrzeuge"), QStringLiteral("vehicles"));
  TKTVExpander* Parking = AddGroup(3, "exParkingPlace", QStringLiteral("Parkplatz"), QStringLiteral("parkingplace"));
  AddGroup(6, "exPriceRanking", QStringLiteral("Bewertungen"), QStringLiteral("ratings"));
  AddGroup(7, "exTopOffers", QStringLiteral("Schnäppchen"), QStringLiteral("topoffers"));
  TKTVExpander* Masks = AddGroup(4, "exSearchMasks", QStringLiteral("Suchfilter"), QStringLiteral("searchfilter"));
  TKTVExpander* Auctions = AddGroup(2, "exAuctions", QStringLiteral("Auktionen"), QString());
  AddGroup(5, "exParallelSearch", QStringLiteral("Bestandsuche"), QStringLiteral("parallelsearch"));
  Auctions->hide();

  // The content starts 5 pixels below the header: a group of 35 shows its
  // header alone.
  for (TKTVExpander* Group : {Overview, Vehicles, Parking, Masks, Auctions})
    Group->ContentLayout()->setContentsMargins(0, 5, 0, 0);
  FOverviewButton = new TKTVMenuButton(0, QStringLiteral("Willkommen"), Overview->Content());
  FOverviewButton->setObjectName(QStringLiteral("reButtonOverview"));
  Overview->ContentLayout()->addWidget(FOverviewButton);
  auto* Flinkmarkt = new TKTVMenuButton(0, QStringLiteral("Flinkmarkt"), Auctions->Content());
  Flinkmarkt->setObjectName(QStringLiteral("reButtonAuctions"));
  Auctions->ContentLayout()->addWidget(Flinkmarkt);
  for (int T = 0; T < 8; ++T) {
    const QString Caption = QString::fromUtf8(TypeCaptions[T]);
    const QString Stem = QLatin1String(TypeStems[T]);
    FVehicleButtons[T] = new TKTVMenuButton(T, Caption, Vehicles->Content());
    FVehicleButtons[T]->setObjectName(QStringLiteral("reButtonVehicles") + Stem);
    FVehicleButtons[T]->AddBadge(QStringLiteral("bdButtonVehicles") + Stem);
    Vehicles->ContentLayout()->addWidget(FVehicleButtons[T]);
    FParkingButtons[T] = new TKTVMenuButton(T, Caption, Parking->Content());
    FParkingButtons[T]->setObjectName(QStringLiteral("reButtonParking") + Stem);
    Parking->ContentLayout()->addWidget(FParkingButtons[T]);
    FMaskButtons[T] = new TKTVMenuButton(T, Caption, Masks->Content());
    FMaskButtons[T]->setObjectName(QStringLiteral("reButtonMasks") + Stem);
    Masks->ContentLayout()->addWidget(FMaskButtons[T]);
  }
}

// ---------------------------------------------------------------------------
// Groups

TKTVExpander* TMainNavigation::Expander(int ATag) const {
  for (TKTVExpander* E : FMenuLayout->findChildren<TKTVExpander*>(Qt::FindDirectChildrenOnly))
    if (E->Tag() == ATag) return E;
  return nullptr;
}

void TMainNavigation::CloseExpanders(int ATag) {
  for (TKTVExpander* E : FMenuLayout->findChildren<TKTVExpander*>(Qt::FindDirectChildrenOnly)) {
    if (ATag != -1 && E->Tag() == ATag) {
      E->SetIsExpanded(true);
      E->SetShowBadge(false);
    } else {
      E->SetIsExpanded(false);
      E->SetShowBadge(true);
    }
  }
}

void TMainNavigation::MenuOnResize(TKTVExpander* ASender) {
  switch (ASender->Tag()) {
    case 0:
    case 5:
    case 6: ASender->SetExpandedHeight(35); break;
    case 1: ASender->SetExpandedHeight(240); break;
    case 2: ASender->SetExpandedHeight(63); break;
    case 3: ASender->SetExpandedHeight(244); break;
    case 4: ASender->SetExpandedHeight(241); break;
    default: break;
  }
}

void TMainNavigation::ResetMenuButtons(TKTVExpander* AGroup) {
  for (TKTVMenuButton* B : AGroup->Content()->findChildren<TKTVMenuButton*>(Qt::FindDirectChildrenOnly)) B->SetFill(0);
}

// ---------------------------------------------------------------------------
// Badges

void TMainNavigation::UpdateTypeBadge(int ATag) {
  QLabel* Badge = FVehicleButtons[ATag]->Badge();
  const int Count = WindowContext()->VehicleCounterMenu()->VehiclesCount().value(TSearchEntryType(ATag));
  if (WindowContext()->LayoutRules().MenuMode() == KTVSmallMenu || Count <= 0) {
    Badge->clear();
    Badge->hide();
    return;
  }
  Badge->setText(Count < 100 ? QString::number(Count) : QStringLiteral("99+"));
  Badge->show();
}

void TMainNavigation::UpdateBadges() {
  const TVehicleCounterMenu* Counter = WindowContext()->VehicleCounterMenu();
  Expander(1)->SetBadgeValue(Counter->VehiclesCountAll());
  for (int T = 0; T < 8; ++T) UpdateTypeBadge(T);
  Expander(3)->SetBadgeValue(Counter->ParkingPlaceCountAll());
}
