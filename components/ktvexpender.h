#pragma once

// TKTVExpander: one collapsible group of the main window's side menu. A
// header (icon at the left, caption, number badge at the right) over a
// content widget that holds the group's buttons. Clicking the header
// toggles the group and then reports HeaderClicked; the menu decides what
// follows.
//
// The header's icon shows IconActive while the group is open and
// IconInactive while it is closed. The badge (for example the new vehicles
// of a group) shows only while the group is closed and ShowBadge is set and
// its text is not empty; BadgeValue above 0 writes the text and sets
// ShowBadge, 0 or less clears both. Opening the group does not hide the
// badge by itself: the menu clears ShowBadge of the group it opens.
//
// Main thread only.

#include <QFrame>
#include <QPixmap>

class QLabel;
class QVBoxLayout;

class TKTVExpander : public QFrame {
  Q_OBJECT

public:
  // The header's height in pixels.
  static constexpr int HeaderHeight = 30;

  explicit TKTVExpander(QWidget* AParent = nullptr);
  ~TKTVExpander() override;

  // The group's number (menu groups are told apart by it).
  int Tag() const { return FTag; }
  void SetTag(int AValue) { FTag = AValue; }
  QString Text() const;
  void SetText(const QString& AValue);

  // The widget below the header; the group's buttons go into its layout.
  QWidget* Content() const { return FContent; }
  QVBoxLayout* ContentLayout() const { return FContentLayout; }
  // The group's whole height (header included) while it is open; the
  // content gets what the header leaves and is cut off below it.
  int ExpandedHeight() const { return FExpandedHeight; }
  void SetExpandedHeight(int AValue);

  bool IsExpanded() const { return FExpanded; }
  // Opens or closes the group; nothing when it is in that state already.
  void SetIsExpanded(bool AValue);

  // Copied; the header shows the copy of the state it is in.
  const QPixmap& IconActive() const { return FIconActive; }
  void SetIconActive(const QPixmap& AValue);
  const QPixmap& IconInactive() const { return FIconInactive; }
  void SetIconInactive(const QPixmap& AValue);
  // The picture the header's icon place shows.
  QPixmap ShownIcon() const;

  bool ShowBadge() const { return FShowBadge; }
  void SetShowBadge(bool AValue);
  int BadgeValue() const { return FBadgeValue; }
  void SetBadgeValue(int AValue);
  void IncBadgeValue(int AInc);
  // Never below 0.
  void DecBadgeVal(int ADec);
  // The badge label of the header (never null).
  QLabel* Badge() const { return FBadge; }
  // The badge is shown (as far as the expander decides).
  bool BadgeShown() const;

signals:
  // The group has opened (after the state changed); closing reports nothing.
  void OnExpandChange(TKTVExpander* ASender);
  // The header was clicked (after the toggle).
  void HeaderClicked(TKTVExpander* ASender);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ExpandedChanged();
  void UpdateBadge();
  void UpdateIcon();
  void UpdateHeight();

  QWidget* FHeader = nullptr;
  QLabel* FImage = nullptr;
  QLabel* FCaption = nullptr;
  QLabel* FBadge = nullptr;
  QWidget* FContent = nullptr;
  QVBoxLayout* FContentLayout = nullptr;
  QPixmap FIconActive;
  QPixmap FIconInactive;
  int FTag = 0;
  int FBadgeValue = 0;
  bool FShowBadge = false;
  bool FExpanded = false;
  int FExpandedHeight = 0;
};
