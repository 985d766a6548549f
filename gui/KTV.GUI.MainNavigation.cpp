/*
 * Builds the side menu's groups and buttons, paints the buttons and refreshes their counts. Build
 * has to run first: it creates the slot, the menu and the column, lets AddGroup append the groups
 * and fills them with buttons, and the other members use those pointers unchecked. Later a group
 * is found by its tag among the column's children, a type button by its index, which equals its
 * tag. Setters on a button store state that paintEvent draws, and a left click leaves it as
 * Clicked. Counts run from the window context's counter menu through UpdateBadges and
 * UpdateTypeBadge into the label's or the painted badge.
 */
#include "gui/KTV.GUI.MainNavigation.h"
#include "app/KTV.App.MainLayout.h"

#include "gui/KTV.GUI.MainWidgets.h"
#include "gui/KTV.GUI.SideMenu.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "components/ktvexpender.h"
#include "app/KTV.App.WindowContext.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using MainWidgets::NamedWidget;
using MainWidgets::ResourceFile;

namespace {

// The vehicle-type buttons' captions and the stems of the per-type names.
const char* const TypeCaptions[8] = {"PKW",       "Anhänger", "Transporter bis 7.5t", "LKW",
                                     "Auflieger", "SZM",      "Wohnwagen",            "Motorrad"};
// Same order as TypeCaptions, and the index is also the tag that UpdateTypeBadge casts to
// TSearchEntryType, so an entry can't be moved in one place alone. Stems end up in object names
// and, in lower case, in icon file names: "TruckSmall" gives "reButtonVehiclesTruckSmall" and
// "menu_type_trucksmall.png".
const char* const TypeStems[8] = {"PKW", "Tumbril", "TruckSmall", "TruckBig", "Trailer", "Tractor", "Camper", "Bike"};

}  // namespace

// ---------------------------------------------------------------------------
// TKTVMenuButton

namespace {

// The icon's place: centred under the group headers' icons, inside the
// collapsed pane's 36 pixels.
constexpr int IconSize = 20;
constexpr int IconLeft = 10;
constexpr int CollapsedWidth = 36;
constexpr int IconBadgeHeight = 12;
constexpr int IconBadgePixelSize = 9;

// Used both for measuring in IconBadgeRect and for drawing in paintEvent; with two different fonts
// the text would no longer fit its badge.
QFont IconBadgeFont(const QFont& ABase) {
  QFont F(ABase);
  F.setPixelSize(IconBadgePixelSize);
  F.setBold(true);
  return F;
}

}  // namespace

// The tag is also set as a dynamic property on the frame and on its label, so it can be read from
// a plain QObject. IconRect repeats the fixed height of 25 to centre the icon; change both
// together.
TKTVMenuButton::TKTVMenuButton(int ATag, const QString& AText, QWidget* AParent) : QFrame(AParent), FTag(ATag) {
  setProperty("Tag", ATag);
  setFixedHeight(25);
  setCursor(Qt::PointingHandCursor);
  auto* Row = new QHBoxLayout(this);
  // The label starts after the collapsed pane's strip, where the icon is.
  Row->setContentsMargins(CollapsedWidth, 0, 10, 0);
  FLabel = new QLabel(AText, this);
  FLabel->setProperty("Tag", ATag);
  Row->addWidget(FLabel, 1);
}

// The label before it takes all the stretch, which pushes the badge to the right edge. It starts
// hidden and without text until UpdateTypeBadge fills it.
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

// Zero means no fill, so paintEvent then skips the rectangle and the label goes back to its
// inherited text colour.
void TKTVMenuButton::SetFill(quint32 AValue) {
  FFill = AValue;
  // The text stays readable on the grey of the pressed button in both themes.
  FLabel->setStyleSheet(AValue ? QStringLiteral("color: #000000;") : QString());
  update();
}

void TKTVMenuButton::SetIcon(const QPixmap& AIcon) {
  FIcon = AIcon;
  update();
}

QRect TKTVMenuButton::IconRect() {
  // The integer division gives (25 - 20) / 2 = 2, so the icon covers x 10 to 29 and y 2 to 21,
  // within the 36 pixel strip.
  return QRect(IconLeft, (25 - IconSize) / 2, IconSize, IconSize);
}

void TKTVMenuButton::SetIconBadge(const QString& AText) {
  // UpdateBadges sets all eight buttons each time; an unchanged text costs no repaint.
  if (FIconBadge == AText) return;
  FIconBadge = AText;
  update();
}

QRect TKTVMenuButton::IconBadgeRect() const {
  if (FIconBadge.isEmpty()) return QRect();
  // At least as wide as high, so a short text gets a circle. A text 5 pixels wide gives 11, raised
  // to 12; one of 17 gives 23, and the badge then starts at 36 - 1 - 23 = 12.
  const int Width = std::max(IconBadgeHeight, QFontMetrics(IconBadgeFont(font())).horizontalAdvance(FIconBadge) + 6);
  // Over the icon's top-right corner, ending a pixel before the strip's edge.
  return QRect(CollapsedWidth - 1 - Width, 0, Width, IconBadgeHeight);
}

void TKTVMenuButton::mouseReleaseEvent(QMouseEvent* AEvent) {
  // The pressed widget keeps receiving the mouse until release, so the position test lets the user
  // cancel by dragging off the button. The base handler still runs on this object after the
  // signal, so a connected slot must not delete the button directly; deleteLater is the way.
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint())) emit Clicked(this);
  QFrame::mouseReleaseEvent(AEvent);
}

void TKTVMenuButton::paintEvent(QPaintEvent* AEvent) {
  {
    // The enclosing block ends this painter before QFrame::paintEvent runs, since a widget can
    // have only one active painter at a time.
    QPainter P(this);
    if (FFill) P.fillRect(rect(), QColor::fromRgba(FFill));
    if (!FIcon.isNull()) {
      // The icon's shape in the colour the label's text has now.
      FLabel->ensurePolished();
      const QColor Ink = FFill ? QColor(Qt::black) : FLabel->palette().color(FLabel->foregroundRole());
      // Sized in device pixels with the icon's ratio copied over: a 40 pixel icon at ratio 2 stays
      // sharp and fills the copy exactly when drawn at the origin.
      QPixmap Tinted(FIcon.size());
      Tinted.setDevicePixelRatio(FIcon.devicePixelRatio());
      // A new pixmap's content is undefined, and leftovers would count as part of the shape in the
      // SourceIn step.
      Tinted.fill(Qt::transparent);
      {
        QPainter T(&Tinted);
        T.drawPixmap(0, 0, FIcon);
        // SourceIn keeps the alpha already in the pixmap and replaces the colour, so the icon must
        // be drawn before the fill. T must also end before P draws the pixmap.
        T.setCompositionMode(QPainter::CompositionMode_SourceIn);
        T.fillRect(Tinted.rect(), Ink);
      }
      P.setRenderHint(QPainter::SmoothPixmapTransform);
      P.drawPixmap(IconRect(), Tinted);
    }
    if (!FIconBadge.isEmpty()) {
      const QRect R = IconBadgeRect();
      P.setRenderHint(QPainter::Antialiasing);
      P.setPen(Qt::NoPen);
      P.setBrush(QColor::fromRgba(IconBadgeFill));
      P.drawRoundedRect(R, IconBadgeHeight / 2.0, IconBadgeHeight / 2.0);
      P.setPen(Qt::white);
      P.setFont(IconBadgeFont(font()));
      P.drawText(R, Qt::AlignCenter, FIconBadge);
    }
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
  // An empty stem leaves the group without icons, as Build does for the auctions group.
  if (!AIconStem.isEmpty()) {
    Group->SetIconActive(QPixmap(ResourceFile(QStringLiteral("menu_main_%1_active.png").arg(AIconStem))));
    Group->SetIconInactive(QPixmap(ResourceFile(QStringLiteral("menu_main_%1_inactive.png").arg(AIconStem))));
  }
  // The design heights of the open groups; the overview and auction groups
  // take theirs again whenever they open.
  switch (ATag) {
    // MenuOnResize repeats these heights for tags 0 to 6; keep the two in step. Tag 7 gets its 30
    // only here, from the default branch.
    case 0:
    case 5:
    case 6: Group->SetExpandedHeight(35); break;
    case 1: Group->SetExpandedHeight(240); break;
    case 2: Group->SetExpandedHeight(63); break;
    case 3: Group->SetExpandedHeight(244); break;
    case 4: Group->SetExpandedHeight(241); break;
    default: Group->SetExpandedHeight(30); break;
  }
  // Groups stand in the order of the AddGroup calls, not of their tags.
  FMenuLayout->layout()->addWidget(Group);
  return Group;
}

void TMainNavigation::Build(QWidget* AParent) {
  FMenuSlot = NamedWidget(AParent, "mvMainSlot");
  // The slot is handed to the side menu, so it has to exist before it.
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
  // No member keeps this button; it can be reached through its object name or as a child of the
  // group's content.
  auto* Flinkmarkt = new TKTVMenuButton(0, QStringLiteral("Flinkmarkt"), Auctions->Content());
  Flinkmarkt->setObjectName(QStringLiteral("reButtonAuctions"));
  Auctions->ContentLayout()->addWidget(Flinkmarkt);
  // T serves as tag, array index and index into both name tables. Only the vehicle button gets a
  // badge label, so Badge() stays null on the parking and mask buttons.
  for (int T = 0; T < 8; ++T) {
    const QString Caption = QString::fromUtf8(TypeCaptions[T]);
    const QString Stem = QLatin1String(TypeStems[T]);
    const QPixmap Icon(ResourceFile(QStringLiteral("menu_type_%1.png").arg(Stem.toLower())));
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
    // The narrow pane shows the icon alone: the name comes as tooltip.
    for (TKTVMenuButton* B : {FVehicleButtons[T], FParkingButtons[T], FMaskButtons[T]}) {
      B->SetIcon(Icon);
      B->setToolTip(Caption);
    }
  }
}

// ---------------------------------------------------------------------------
// Groups

TKTVExpander* TMainNavigation::Expander(int ATag) const {
  // Only direct children are searched, so an expander nested inside a group's content could not be
  // mistaken for a group.
  for (TKTVExpander* E : FMenuLayout->findChildren<TKTVExpander*>(Qt::FindDirectChildrenOnly))
    if (E->Tag() == ATag) return E;
  return nullptr;
}

void TMainNavigation::CloseExpanders(int ATag) {
  for (TKTVExpander* E : FMenuLayout->findChildren<TKTVExpander*>(Qt::FindDirectChildrenOnly)) {
    // A tag that no group carries closes everything, just as -1 does.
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
    // Other tags, such as 7, keep the height they already have.
    default: break;
  }
}

void TMainNavigation::ResetMenuButtons(TKTVExpander* AGroup) {
  // Reaches only buttons whose parent is the content widget itself, which is how Build creates
  // them. Clearing the fill also resets the label's text colour.
  for (TKTVMenuButton* B : AGroup->Content()->findChildren<TKTVMenuButton*>(Qt::FindDirectChildrenOnly)) B->SetFill(0);
}

// ---------------------------------------------------------------------------
// Badges

void TMainNavigation::UpdateTypeBadge(int ATag) {
  // ATag indexes the array unchecked. The badge used below exists because Build called AddBadge on
  // each vehicle button.
  TKTVMenuButton* Button = FVehicleButtons[ATag];
  QLabel* Badge = Button->Badge();
  const int Count = WindowContext()->VehicleCounterMenu()->VehiclesCount().value(TSearchEntryType(ATag));
  const bool Narrow = WindowContext()->LayoutRules().MenuMode() == KTVSmallMenu;
  // 0 or less gives an empty text, 99 gives "99" and 100 gives "99+".
  const QString Text = Count <= 0 ? QString() : Count < 100 ? QString::number(Count) : QStringLiteral("99+");
  // Set in both modes, so that leaving the narrow menu clears the painted badge. The result
  // depends on the menu mode as well as on the count, so a change of mode needs another call.
  Button->SetIconBadge(Narrow ? Text : QString());
  if (Narrow || Count <= 0) {
    Badge->clear();
    Badge->hide();
    return;
  }
  Badge->setText(Text);
  Badge->show();
}

void TMainNavigation::UpdateBadges() {
  const TVehicleCounterMenu* Counter = WindowContext()->VehicleCounterMenu();
  // The result of Expander is used unchecked here and for tag 3, so both groups must have been
  // built. The sums are passed on uncapped, unlike the type counts.
  Expander(1)->SetBadgeValue(Counter->VehiclesCountAll());
  for (int T = 0; T < 8; ++T) UpdateTypeBadge(T);
  Expander(3)->SetBadgeValue(Counter->ParkingPlaceCountAll());
}
