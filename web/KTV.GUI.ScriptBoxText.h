#pragma once

// The message in a web page's box (TScriptBox): the page's plain text, which
// the dealer reads, selects with the mouse and copies, as a label shows it.
//
// Some text is dear to lay out and to draw. With a colour emoji font (a
// picture per glyph) the font engine decodes a glyph's picture again each
// time the text is measured or drawn, about a tenth of a millisecond per
// emoji and pass; a box's message of two thousand emoji costs a third of a
// second per pass. A label lays its whole text out again for every size it
// is asked about (several per layout of the box) and draws all of it at
// every paint: seconds in a row. This text is laid out once for the width
// it is given (SetTextWidth), at most a couple of dozen milliseconds'
// worth at once (from the first paragraph on) and the rest a few
// milliseconds at a time from the event loop, and each laid-out paragraph is drawn once into a picture that
// later paints copy (the box moved or uncovered, a scroll, the window
// activated); a paint draws only the paragraphs in sight. The height counts
// a paragraph still to come as one line until its turn.
//
// Each paragraph (the text between line breaks) takes its direction from its
// first strong character and starts at its side, as in a label: a
// right-to-left paragraph stands at the right. Lines wrap at word
// boundaries, or anywhere in a word wider than a line.
//
// Selection: a press and a drag (Shift extends), a double click selects a
// word, a third click its paragraph; the selection goes to the X selection
// when the button is released; Ctrl+C copies it, Ctrl+A selects all, and
// the context menu offers both. It is dropped when the keyboard goes
// elsewhere. Every other key goes on to the box (Return, Escape, the
// scrolled field's keys).
//
// Main thread only.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTextLayout;

class TScriptBoxText final : public QWidget {
public:
  explicit TScriptBoxText(const QString& AText, QWidget* AParent = nullptr);
  ~TScriptBoxText() override;

  QString text() const { return FText; }
  bool hasSelectedText() const { return FAnchor != FCursor; }
  QString selectedText() const;

  // The text laid out AWidth wide (at least one pixel): at once the
  // paragraphs that fill the first AShown pixels, as far as a couple of
  // dozen milliseconds of the thread's processor time allow, the others
  // from the event loop. Returns the height:
  // exact when every paragraph is laid out at once (a text no higher than
  // AShown that is not dear to lay out), else more than AShown. The widget
  // takes that width and its height (which grows as the others are laid
  // out).
  int SetTextWidth(int AWidth, int AShown);
  // Whether every paragraph is laid out at the current width.
  bool LaidOut() const { return FLaidOut == FParagraphs.size(); }
  // Runs when the paragraphs left to the event loop are all laid out (the
  // height is exact now).
  void SetOnLaidOut(std::function<void()> AOnLaidOut) { FOnLaidOut = std::move(AOnLaidOut); }
  // How many times a paragraph was laid out (shaped) and drawn so far: the
  // work the text has cost, for tests and benchmarks.
  int Layouts() const { return FLayouts; }
  int Drawings() const { return FDrawings; }

  QSize sizeHint() const override { return size(); }
  QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
  bool event(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

private:
  struct TParagraph {
    qsizetype Start = 0;  // where it starts in the text
    qsizetype Length = 0;
    std::unique_ptr<QTextLayout> Layout;
    qreal Top = 0;
    qreal Height = 0;  // once laid out
    QPixmap Picture;   // as drawn last, empty when to be drawn again
    qsizetype PictureFrom = 0, PictureTo = 0;  // the selection it shows
  };

  // Lays out the next paragraph at FWidth.
  void LayOutNext();
  // The height with the paragraphs still to come as one line each.
  qreal Height() const;
  void FitHeight();
  // Lays out more paragraphs, for a short while, and comes again while any
  // are left.
  void GoOn();
  // The paragraph at the widget's y, and the position in the text at APoint.
  qsizetype ParagraphAt(qreal AY) const;
  qsizetype PositionAt(QPointF APoint) const;
  void Select(qsizetype AAnchor, qsizetype ACursor);
  void SelectAll();
  void Copy() const;
  void DropPictures();

  QString FText;
  std::vector<TParagraph> FParagraphs;
  size_t FLaidOut = 0;  // paragraphs laid out, from the first on
  int FWidth = 0;
  qreal FLine = 0;  // a line's height
  QTimer FGoOn;
  std::function<void()> FOnLaidOut;
  qsizetype FAnchor = 0;
  qsizetype FCursor = 0;
  bool FSelecting = false;
  // A third click in a row selects the paragraph.
  qint64 FDoubleClickAt = -1;
  QPointF FDoubleClickPoint;
  // The text's and the selection's colours the pictures were drawn in.
  std::array<QRgb, 3> FColours{};
  int FLayouts = 0;
  int FDrawings = 0;
};
