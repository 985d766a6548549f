#pragma once

// Every drop-down of the program opens a list as wide as its widest entry.
//
// The toolkit sizes a combo box's list from the box: its width, or the
// width the box needs for its texts in its own metrics. The list draws its
// entries as menu entries, with room for the check mark and the paddings of
// the style sheets, so a long entry ("Anderes Land") could be cut at the
// list's right edge. Installed once on the application, this filter widens
// each combo box's list as it opens, before it reaches the screen: to the
// width its entries ask for (as the list itself draws them), its frame and,
// when the list scrolls, its scroll bar. A list that would leave the screen
// moves left; one wider than the screen takes the screen's width.
//
// Main thread only.

#include <QObject>

class QComboBox;
class QWidget;

class TDropDownWidth final : public QObject {
  Q_OBJECT

public:
  // Installs the filter on the application; once installed, later calls do
  // nothing. It goes with the application.
  static void Install();

  // The width ACombo's list view needs to show every entry whole.
  static int NeededViewWidth(const QComboBox& ACombo);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  explicit TDropDownWidth(QObject* AParent);
  // APopup is ACombo's list window, about to be shown.
  static void Widen(const QComboBox& ACombo, QWidget& APopup);
};
