#pragma once

// TMainNavigation: the main window's side menu (TSideMenu "mvMain" in its
// slot "mvMainSlot") with its groups (TKTVExpander, told apart by their
// tags) top to bottom: overview 0, vehicles 1, parking place 3, price
// ranking 6, top offers 7, search filters 4, auctions 2 (hidden) and the
// parallel search 5. The overview, vehicles, parking, search-filter and
// auction groups hold buttons (TKTVMenuButton), the three groups of eight
// one per vehicle type; the vehicle buttons carry the number badges.
//
// The badges follow the data module's vehicle counters (UpdateBadges): the
// vehicle group shows the sum of the new vehicles of all types, each type
// button its own count ("99+" from 100 on, hidden at 0 and in the narrow
// menu), the parking group the sum of the parked ones.
//
// It builds the menu and keeps it in order; what a click does is wired by
// the window (the buttons' Clicked, the groups' HeaderClicked and
// OnExpandChange).
//
// Main thread only. The badges read the data module (DMMain() must exist
// for UpdateBadges and UpdateTypeBadge).

#include <QFrame>

#include <array>

class QLabel;
class QWidget;
class TKTVExpander;
class TSideMenu;

// One button of a menu group: a rectangle with a label (and, for the
// vehicle group, a number badge). Its tag is the vehicle type's ordinal.
//
// A vehicle type's button shows the type's icon at its left, inside the
// 36 pixels the collapsed navigation pane leaves visible, so that the
// narrow menu still shows (and takes clicks for) every type; there the
// icon carries a small count badge of its own (IconBadge), since the
// label's badge lies beyond the visible strip. The icon is a mask drawn in
// the label's text colour, so that it reads on the light and the dark menu
// and on the pressed button's grey.
class TKTVMenuButton final : public QFrame {
  Q_OBJECT

public:
  TKTVMenuButton(int ATag, const QString& AText, QWidget* AParent = nullptr);
  int Tag() const { return FTag; }
  QLabel* Label() const { return FLabel; }
  // The badge at the right; null for a button without one.
  QLabel* Badge() const { return FBadge; }
  QLabel* AddBadge(const QString& AName);
  // The rectangle's fill (ARGB); 0 for none.
  quint32 Fill() const { return FFill; }
  void SetFill(quint32 AValue);
  // The icon (its alpha is used; null for none) and where it is drawn, in
  // the button's coordinates.
  void SetIcon(const QPixmap& AIcon);
  const QPixmap& Icon() const { return FIcon; }
  static QRect IconRect();
  // The count drawn over the icon's corner; empty for none.
  QString IconBadge() const { return FIconBadge; }
  void SetIconBadge(const QString& AText);
  // Where the icon's badge is drawn for its text (button coordinates; empty
  // without a text).
  QRect IconBadgeRect() const;
  // The icon's badge is red with white text.
  static constexpr quint32 IconBadgeFill = 0xFFE03131;

signals:
  void Clicked(TKTVMenuButton* ASender);

protected:
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  int FTag;
  QLabel* FLabel;
  QLabel* FBadge = nullptr;
  quint32 FFill = 0;
  QPixmap FIcon;
  QString FIconBadge;
};

class TMainNavigation final {
public:
  // The menu's width as a panel and shown as a navigation pane.
  static constexpr int MenuWidth = 193;

  // Builds the slot and the menu into AParent (the row of menu and panes;
  // the caller puts the slot into the row's layout), then the groups and
  // their buttons.
  void Build(QWidget* AParent);

  TSideMenu* SideMenu() const { return FSideMenu; }
  // The menu's place in the row.
  QWidget* MenuSlot() const { return FMenuSlot; }
  // The column of groups ("lMenu").
  QWidget* MenuLayout() const { return FMenuLayout; }
  // The group with ATag; null for none.
  TKTVExpander* Expander(int ATag) const;
  TKTVMenuButton* VehicleButton(int ATag) const { return FVehicleButtons[ATag]; }
  TKTVMenuButton* ParkingButton(int ATag) const { return FParkingButtons[ATag]; }
  TKTVMenuButton* MaskButton(int ATag) const { return FMaskButtons[ATag]; }
  TKTVMenuButton* OverviewButton() const { return FOverviewButton; }

  // Opens the group with ATag (none for -1) and closes the others; the
  // opened group's badge hides, the others' show again.
  void CloseExpanders(int ATag);
  // The group's height when it opens, by its tag.
  static void MenuOnResize(TKTVExpander* ASender);
  // Every button of AGroup without its fill.
  static void ResetMenuButtons(TKTVExpander* AGroup);
  // The vehicle button ATag's badge (0 to 7): the label's badge on the
  // full panel, the icon's badge in the narrow pane.
  void UpdateTypeBadge(int ATag);
  // The groups' sums and every type button's badge.
  void UpdateBadges();

private:
  TKTVExpander* AddGroup(int ATag, const char* AName, const QString& ACaption, const QString& AIconStem);

  TSideMenu* FSideMenu = nullptr;
  QWidget* FMenuSlot = nullptr;
  QWidget* FMenuLayout = nullptr;
  std::array<TKTVMenuButton*, 8> FVehicleButtons{};
  std::array<TKTVMenuButton*, 8> FParkingButtons{};
  std::array<TKTVMenuButton*, 8> FMaskButtons{};
  TKTVMenuButton* FOverviewButton = nullptr;
};
