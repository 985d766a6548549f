#pragma once

// The focus ring of a mask form: a ring drawn round the control that has
// the keyboard focus, whatever the style draws for it. The system style
// marks the focus of check boxes, lists and boxes faintly or not at all
// (and not at all where the program's style sheet draws a control), so a
// dealer walking the form with Tab would not see where he is.
//
// The ring is a child of the form that lies over everything in it and lets
// every click through; it follows the focus (an editable box's field counts
// as the box, a date field's edit as the date field) and the control's
// moves, and is hidden while no control of the form has the focus or its
// window is not active. Its colour stands out from the form's panel by at
// least 3 : 1 (4.5 : 1 against the palette's window colour). Main thread
// only.

#include <QPointer>
#include <QWidget>

class TMaskFocusRing final : public QWidget {
  Q_OBJECT
public:
  // Follows the focus inside AForm, as AForm's child.
  explicit TMaskFocusRing(QWidget* AForm);

  // The control the ring is round; null while it is hidden.
  QWidget* Target() const { return isVisible() ? FTarget.data() : nullptr; }
  // The ring's colour on a panel of AWindow's colour: the highlight colour,
  // darkened or lightened until it stands out by 4.5 : 1.
  static QColor RingColor(const QColor& AWindow, const QColor& AHighlight);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void FocusChanged(QWidget* AOld, QWidget* ANew);
  void Follow(QWidget* ATarget);
  void Place();
  void Unwatch();

  QWidget* FForm;
  QPointer<QWidget> FTarget;
  QList<QPointer<QWidget>> FWatched;
};
