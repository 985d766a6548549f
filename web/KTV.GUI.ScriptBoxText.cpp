#include "web/KTV.GUI.ScriptBoxText.h"

#include "core/KTV.Threads.Inbox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <array>

#include <time.h>

namespace {

// How much of the window thread's processor time laying out paragraphs
// takes at once (when the box comes: enough for a few rows of emoji, which
// then need no second look at the field's height) and in one later turn of
// the event loop; a paragraph (at most a box's row) is laid out whole once
// begun. Processor time, not the clock's: a busy machine that keeps the
// thread waiting does not cut a cheap text short.
constexpr qint64 AtOnceNs = 24'000'000;
constexpr qint64 TurnNs = 8'000'000;

qint64 ThreadNs() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return qint64(Now.tv_sec) * 1'000'000'000 + Now.tv_nsec;
}

}  // namespace

TScriptBoxText::TScriptBoxText(const QString& AText, QWidget* AParent) : QWidget(AParent), FText(AText) {
  AssertMainThread();
  setObjectName(QStringLiteral("lblScriptBoxText"));
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::IBeamCursor);
  setAccessibleName(AText);
  qsizetype Start = 0;
  for (;;) {
    const qsizetype Break = FText.indexOf(QLatin1Char('\n'), Start);
    TParagraph Paragraph;
    Paragraph.Start = Start;
    Paragraph.Length = (Break < 0 ? FText.size() : Break) - Start;
    FParagraphs.push_back(std::move(Paragraph));
    if (Break < 0) break;
    Start = Break + 1;
  }
  FLine = QFontMetricsF(font()).lineSpacing();
  FGoOn.setSingleShot(true);
  FGoOn.setInterval(0);
  QObject::connect(&FGoOn, &QTimer::timeout, this, [this] { GoOn(); });
}

TScriptBoxText::~TScriptBoxText() = default;

QString TScriptBoxText::selectedText() const {
  const qsizetype From = std::min(FAnchor, FCursor);
  return FText.mid(From, std::max(FAnchor, FCursor) - From);
}

int TScriptBoxText::SetTextWidth(int AWidth, int AShown) {
  AWidth = std::max(1, AWidth);
  if (AWidth != FWidth) {
    FWidth = AWidth;
    FLaidOut = 0;
    DropPictures();
  }
  const auto LaidHeight = [this] {
    return FLaidOut ? FParagraphs[FLaidOut - 1].Top + FParagraphs[FLaidOut - 1].Height : qreal(0);
  };
  // At once: the paragraphs that fill AShown, as far as one turn allows.
  const qint64 Turn = ThreadNs();
  while (FLaidOut < FParagraphs.size() && LaidHeight() <= AShown && ThreadNs() - Turn < AtOnceNs) LayOutNext();
  FitHeight();
  if (LaidOut()) return qCeil(Height());
  // The rest from the event loop; a text dearer than a turn fills AShown.
  FGoOn.start();
  return std::max(qCeil(Height()), AShown + 1);
}

void TScriptBoxText::LayOutNext() {
  TParagraph& Paragraph = FParagraphs[FLaidOut];
  if (!Paragraph.Layout) {
    const QString Text = FText.mid(Paragraph.Start, Paragraph.Length);
    Paragraph.Layout = std::make_unique<QTextLayout>(Text, font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The paragraph's own direction (its first strong character's); it
    // starts at its side.
    const bool RightToLeft = Text.isRightToLeft();
    Option.setTextDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    Option.setAlignment(RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    Paragraph.Layout->setTextOption(Option);
    Paragraph.Layout->setCacheEnabled(true);
  }
  QTextLayout& Layout = *Paragraph.Layout;
  qreal Y = 0;
  Layout.beginLayout();
  for (;;) {
    QTextLine Line = Layout.createLine();
    if (!Line.isValid()) break;
    Line.setLineWidth(FWidth);
    Line.setLeadingIncluded(true);
    Line.setPosition(QPointF(0, Y));
    Y += Line.height();
  }
  Layout.endLayout();
  Paragraph.Top = FLaidOut ? FParagraphs[FLaidOut - 1].Top + FParagraphs[FLaidOut - 1].Height : 0;
  // Whole pixels: the paragraphs' pictures stand on pixel rows.
  Paragraph.Height = qCeil(Y);
  Paragraph.Picture = QPixmap();
  ++FLaidOut;
  ++FLayouts;
}

qreal TScriptBoxText::Height() const {
  const qreal Laid = FLaidOut ? FParagraphs[FLaidOut - 1].Top + FParagraphs[FLaidOut - 1].Height : 0;
  return Laid + qreal(FParagraphs.size() - FLaidOut) * FLine;
}

void TScriptBoxText::FitHeight() {
  const QSize Size(FWidth, qCeil(Height()));
  if (size() != Size) resize(Size);
}

void TScriptBoxText::GoOn() {
  if (LaidOut() || FWidth <= 0) return;
  const size_t First = FLaidOut;
  const qint64 Turn = ThreadNs();
  while (FLaidOut < FParagraphs.size() && (FLaidOut == First || ThreadNs() - Turn < TurnNs)) LayOutNext();
  FitHeight();
  // The new paragraphs, and those below them, which moved.
  const int From = qFloor(FParagraphs[First].Top);
  update(QRect(0, From, width(), std::max(0, height() - From)));
  if (!LaidOut()) FGoOn.start();
  else if (FOnLaidOut) FOnLaidOut();
}

void TScriptBoxText::paintEvent(QPaintEvent* AEvent) {
  const QRect Area = AEvent->rect();
  const QPalette& Colours = palette();
  const QColor Text = Colours.color(foregroundRole());
  const QBrush Highlight = Colours.brush(QPalette::Highlight);
  const QBrush HighlightedText = Colours.brush(QPalette::HighlightedText);
  const qsizetype SelFrom = std::min(FAnchor, FCursor), SelTo = std::max(FAnchor, FCursor);
  const qreal Ratio = devicePixelRatioF();
  // The pictures hold the colours they were drawn in (the window's
  // activation or a new palette may change them).
  const std::array<QRgb, 3> InUse = {Text.rgba(), Highlight.color().rgba(), HighlightedText.color().rgba()};
  if (InUse != FColours) {
    DropPictures();
    FColours = InUse;
  }
  QPainter Painter(this);
  for (size_t I = ParagraphAt(Area.top()); I < FLaidOut; ++I) {
    TParagraph& Paragraph = FParagraphs[I];
    if (Paragraph.Top > Area.bottom()) break;
    const qsizetype From = std::clamp(SelFrom - Paragraph.Start, qsizetype(0), Paragraph.Length);
    const qsizetype To = std::clamp(SelTo - Paragraph.Start, qsizetype(0), Paragraph.Length);
    QPixmap& Picture = Paragraph.Picture;
    if (Picture.isNull() || Paragraph.PictureFrom != From || Paragraph.PictureTo != To ||
        Picture.devicePixelRatio() != Ratio) {
      Picture = QPixmap(QSize(qCeil(FWidth * Ratio), qCeil(std::max<qreal>(1, Paragraph.Height) * Ratio)));
      Picture.setDevicePixelRatio(Ratio);
      Picture.fill(Qt::transparent);
      QPainter Drawer(&Picture);
      Drawer.setPen(Text);
      QList<QTextLayout::FormatRange> Selection;
      if (From < To) {
        QTextLayout::FormatRange Range;
        Range.start = int(From);
        Range.length = int(To - From);
        Range.format.setBackground(Highlight);
        Range.format.setForeground(HighlightedText);
        Selection.append(Range);
      }
      Paragraph.Layout->draw(&Drawer, QPointF(0, 0), Selection);
      Paragraph.PictureFrom = From;
      Paragraph.PictureTo = To;
      ++FDrawings;
    }
    Painter.drawPixmap(QPointF(0, Paragraph.Top), Picture);
  }
}

qsizetype TScriptBoxText::ParagraphAt(qreal AY) const {
  // The last laid-out paragraph that starts at or above AY.
  const auto End = FParagraphs.begin() + qsizetype(FLaidOut);
  const auto After =
      std::upper_bound(FParagraphs.begin(), End, AY, [](qreal Y, const TParagraph& P) { return Y < P.Top; });
  return After == FParagraphs.begin() ? 0 : (After - FParagraphs.begin()) - 1;
}

qsizetype TScriptBoxText::PositionAt(QPointF APoint) const {
  if (FLaidOut == 0) return 0;
  const TParagraph& Paragraph = FParagraphs[size_t(ParagraphAt(APoint.y()))];
  const QTextLayout& Layout = *Paragraph.Layout;
  const qreal Y = APoint.y() - Paragraph.Top;
  if (Layout.lineCount() == 0) return Paragraph.Start;
  int Index = 0;
  while (Index + 1 < Layout.lineCount() && Layout.lineAt(Index + 1).y() <= Y) ++Index;
  if (Y >= Paragraph.Height && &Paragraph == &FParagraphs[FLaidOut - 1]) {
    // Below the last laid-out paragraph: its end.
    return Paragraph.Start + Paragraph.Length;
  }
  return Paragraph.Start + Layout.lineAt(Index).xToCursor(APoint.x());
}

void TScriptBoxText::Select(qsizetype AAnchor, qsizetype ACursor) {
  if (AAnchor == FAnchor && ACursor == FCursor) return;
  FAnchor = AAnchor;
  FCursor = ACursor;
  // Only the pictures whose part of the selection changed are drawn again.
  update();
}

void TScriptBoxText::SelectAll() {
  Select(0, FText.size());
}

void TScriptBoxText::Copy() const {
  if (hasSelectedText()) QGuiApplication::clipboard()->setText(selectedText());
}

void TScriptBoxText::DropPictures() {
  for (TParagraph& Paragraph : FParagraphs) Paragraph.Picture = QPixmap();
}

void TScriptBoxText::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(AEvent);
    return;
  }
  // A third click in a row: the paragraph.
  if (FDoubleClickAt >= 0 && qint64(AEvent->timestamp()) - FDoubleClickAt < QApplication::doubleClickInterval() &&
      (AEvent->position() - FDoubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
    FDoubleClickAt = -1;
    const qsizetype At = PositionAt(AEvent->position());
    for (const TParagraph& Paragraph : FParagraphs)
      if (At >= Paragraph.Start && At <= Paragraph.Start + Paragraph.Length) {
        Select(Paragraph.Start, Paragraph.Start + Paragraph.Length);
        break;
      }
    FSelecting = false;
    return;
  }
  const qsizetype At = PositionAt(AEvent->position());
  if (AEvent->modifiers() & Qt::ShiftModifier) Select(FAnchor, At);
  else Select(At, At);
  FSelecting = true;
}

void TScriptBoxText::mouseMoveEvent(QMouseEvent* AEvent) {
  if (FSelecting && (AEvent->buttons() & Qt::LeftButton)) Select(FAnchor, PositionAt(AEvent->position()));
  else QWidget::mouseMoveEvent(AEvent);
}

void TScriptBoxText::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton || !FSelecting) {
    QWidget::mouseReleaseEvent(AEvent);
    return;
  }
  FSelecting = false;
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (hasSelectedText() && Clipboard->supportsSelection()) Clipboard->setText(selectedText(), QClipboard::Selection);
}

void TScriptBoxText::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(AEvent);
    return;
  }
  // The word under the pointer.
  const qsizetype At = PositionAt(AEvent->position());
  for (const TParagraph& Paragraph : FParagraphs) {
    if (At < Paragraph.Start || At > Paragraph.Start + Paragraph.Length) continue;
    const QString Words = FText.mid(Paragraph.Start, Paragraph.Length);
    QTextBoundaryFinder Finder(QTextBoundaryFinder::Word, Words);
    const qsizetype Local = At - Paragraph.Start;
    Finder.setPosition(Local);
    qsizetype From = Finder.isAtBoundary() ? Local : Finder.toPreviousBoundary();
    Finder.setPosition(Local);
    qsizetype To = Finder.toNextBoundary();
    if (From < 0) From = 0;
    if (To < 0) To = Words.size();
    Select(Paragraph.Start + From, Paragraph.Start + To);
    break;
  }
  FSelecting = false;
  FDoubleClickAt = qint64(AEvent->timestamp());
  FDoubleClickPoint = AEvent->position();
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (hasSelectedText() && Clipboard->supportsSelection()) Clipboard->setText(selectedText(), QClipboard::Selection);
}

bool TScriptBoxText::event(QEvent* AEvent) {
  // Copy and select-all are the text's while it has the keyboard, not the
  // window's shortcuts.
  if (AEvent->type() == QEvent::ShortcutOverride) {
    auto* Key = static_cast<QKeyEvent*>(AEvent);
    if (Key == QKeySequence::Copy || Key == QKeySequence::SelectAll) {
      Key->accept();
      return true;
    }
  }
  return QWidget::event(AEvent);
}

void TScriptBoxText::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent == QKeySequence::Copy) {
    Copy();
    return;
  }
  if (AEvent == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  // Return, Escape and the rest are the box's and its field's.
  AEvent->ignore();
}

void TScriptBoxText::contextMenuEvent(QContextMenuEvent* AEvent) {
  // Shown without a wait of its own: the box may be answered or taken away
  // meanwhile, and the menu goes with it.
  auto* Menu = new QMenu(this);
  Menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* CopyAction = Menu->addAction(QStringLiteral("&Kopieren"), this, [this] { Copy(); });
  CopyAction->setShortcut(QKeySequence::Copy);
  CopyAction->setEnabled(hasSelectedText());
  Menu->addSeparator();
  QAction* AllAction = Menu->addAction(QStringLiteral("Alles auswählen"), this, [this] { SelectAll(); });
  AllAction->setShortcut(QKeySequence::SelectAll);
  Menu->popup(AEvent->globalPos());
}

void TScriptBoxText::focusOutEvent(QFocusEvent* AEvent) {
  // As a label's selectable text: the selection goes with the keyboard,
  // not for the context menu or another window.
  if (AEvent->reason() != Qt::PopupFocusReason && AEvent->reason() != Qt::ActiveWindowFocusReason)
    Select(FCursor, FCursor);
  QWidget::focusOutEvent(AEvent);
}

void TScriptBoxText::changeEvent(QEvent* AEvent) {
  switch (AEvent->type()) {
    case QEvent::FontChange:
      // Laid out again in the new font, from the first paragraph.
      FLine = QFontMetricsF(font()).lineSpacing();
      for (TParagraph& Paragraph : FParagraphs) Paragraph.Layout.reset();
      FLaidOut = 0;
      DropPictures();
      FitHeight();
      FGoOn.start();
      break;
    default: break;
  }
  QWidget::changeEvent(AEvent);
}
