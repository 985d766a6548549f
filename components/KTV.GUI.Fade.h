#pragma once

// Fades of the forms' content.
//
// A fade-in does not use a graphics effect on the content. Qt paints a
// widget with an effect from a picture of it, at the effect's opacity, but
// still counts the opaque widgets inside it (a scroll area's viewport, a
// filled panel) as covering what lies below: neither the panel under the
// content nor the pane under the sheet is painted there, and the window's
// old pixels shine through a half-transparent picture. On a real display the
// pane beneath stayed visible through a sheet, and the content kept the
// faint look of its first frames until a field was repainted on its own.
//
// Instead a cover lies over the content, filled with the colour the content
// lies on (the fill an enclosing panel names in its property "Fill", as the
// sheets' panels do, else the content's window colour), and turns
// transparent: the content paints itself,
// opaque, in every frame, and the cover goes when the fade ends.
//
// Main thread only.

#include <QWidget>

class QPropertyAnimation;

// The cover over AContent (a child of it, on top of its other children,
// always as large as AContent). Visible is the content's share: 0 hides the
// content under the cover's colour, 1 shows it as it is.
class TFadeCover final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double visible READ Visible WRITE SetVisible)

public:
  TFadeCover(QWidget* AContent, double AVisible);

  double Visible() const { return FVisible; }
  void SetVisible(double AValue);

  // The cover of AContent, if a fade is running.
  static TFadeCover* Of(const QWidget& AContent);

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  double FVisible = 1.0;
};

// Fades AContent in from AFrom (its share, 0..1) over AMs; with AMs <= 0 it
// shows at once. The animation belongs to AOwner and is returned (null
// without one). A fade already running on AContent is replaced.
QPropertyAnimation* FadeIn(QWidget& AContent, double AFrom, int AMs, QObject* AOwner);

// Ends a fade of AWidget: its cover and its opacity effect (if any) are
// removed, and the widget repaints in full.
void EndFade(QWidget& AWidget);
