#pragma once

// A popup of labels worked as a menu. Some popups are a frame (Qt::Popup)
// with one label per entry, such as the vehicle types under "Neu"; the
// dealer expects of them what a menu does:
//  - one entry at a time is current, and the style sheets give it the band
//    of the program's menus (the rule for QLabel[current="true"] inside the
//    popup);
//  - the entry under the pointer becomes current; when the pointer leaves
//    the popup, no entry is current;
//  - Down and Up move the current entry to the next and the previous one,
//    round from the last to the first and back; Home and End take the first
//    and the last; a popup opens without a current entry, so that the first
//    Down takes the first entry and the first Up the last;
//  - Return and Enter choose the current entry, a click chooses the entry
//    clicked.
// Hidden and disabled labels are passed over. The entries are the popup's
// labels in the order of its layout, also those added later.
//
// Main thread only. A child of the popup: it lives as long as the popup.

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class TPopupEntries final : public QObject {
  Q_OBJECT

public:
  // AOnChoose is run with the chosen label; the popup stays open unless it
  // closes the popup itself.
  TPopupEntries(QWidget& APopup, std::function<void(QLabel*)> AOnChoose);

  // The labels that can be current now, in the order of the popup's layout.
  QList<QLabel*> Entries() const;
  // The current entry; none while the popup is closed.
  QLabel* Current() const { return FCurrent; }
  // Makes ALabel (one of the popup's labels; nullptr: none) the current
  // entry and draws the change.
  void SetCurrent(QLabel* ALabel);

  // The label's dynamic property that the style sheets mark the band by.
  static const char* const CurrentProperty;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Watch(QObject* AChild);
  bool IsEntry(const QObject* AObject) const;
  // AKey of a key press on the popup; true when it was a key of the menu.
  bool Key(int AKey);

  QWidget& FPopup;
  QPointer<QLabel> FCurrent;
  std::function<void(QLabel*)> FOnChoose;
};
