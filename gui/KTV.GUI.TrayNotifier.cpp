#include "gui/KTV.GUI.TrayNotifier.h"

#include "core/KTV.Utils.Graphemes.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Room around the text, inside the frame.
constexpr int BalloonPadding = 8;
// Distance from the icon, respectively from the screen's edges.
constexpr int BalloonGap = 4;
// The tray's balloon colours: black on pale yellow, a black frame.
const QColor BalloonFill(0xff, 0xff, 0xe1);
const QColor BalloonInk(Qt::black);

// The first ABound characters of a message at most, cut after a whole
// grapheme (a flag or an emoji sequence is kept or left out whole).
QString ShownPart(const QString& AText, int ABound) {
  if (AText.size() <= ABound) return AText;
  // A grapheme is rarely longer than a few dozen characters; the ends are
  // looked for a little past the bound only.
  const QString Head = AText.left(ABound + 64);
  const std::vector<int> Ends = KTV::Graphemes::Ends(Head);
  int Cut = 0;
  for (const int End : Ends) {
    if (End > ABound || End >= Head.size()) break;
    Cut = End;
  }
  if (Cut == 0) {
    // One grapheme longer than the bound (a letter under thousands of
    // marks): cut at the bound, never inside a surrogate pair.
    Cut = ABound;
    if (AText[Cut - 1].isHighSurrogate()) --Cut;
  }
  return AText.left(Cut);
}

// ALine (one line of a wrapped text) and "…", as much of the line as fits
// into AWidth beside it, cut after a whole grapheme.
QString WithDots(const QString& ALine, const QFont& AFont, qreal AWidth) {
  const QString Dots(QChar(0x2026));
  const qreal DotsWidth = QFontMetricsF(AFont).horizontalAdvance(Dots);
  QTextLayout Layout(ALine, AFont);
  Layout.beginLayout();
  QTextLine Line = Layout.createLine();
  Layout.endLayout();
  if (!Line.isValid()) return Dots;
  int Kept = 0;
  for (const int End : KTV::Graphemes::Ends(ALine)) {
    if (Line.cursorToX(End) + DotsWidth > AWidth) break;
    Kept = End;
  }
  while (Kept > 0 && ALine[Kept - 1].isSpace()) --Kept;
  return ALine.left(Kept) + Dots;
}

}  // namespace

TTrayBalloon::TTrayBalloon(const QString& AText, const QRect& AIcon, int ATimeoutMs)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), FText(AText) {
  setObjectName(QStringLiteral("TrayBalloon"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAccessibleName(AText);
  QScreen* Screen = QGuiApplication::screenAt(AIcon.center());
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  const QRect Free = Screen ? Screen->availableGeometry() : QRect(0, 0, 1024, 768);

  // Wrapped at word ends where it can, anywhere where a word is too long;
  // at most MaxLines lines and never taller than the screen, the last cut
  // with "…" when the text goes on. An ad's title comes from outside: only
  // what can fill those lines is laid out.
  const qreal Limit = std::max(120, Free.width() / 3 - 2 * BalloonPadding);
  const qreal Room = Free.height() - 2 * BalloonGap - 2 * BalloonPadding;
  FLayout.setFont(font());
  QTextOption Option;
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  FLayout.setTextOption(Option);
  FLayout.setCacheEnabled(true);
  QString Shown;
  // At most AMaxLines lines of Shown; true when it goes on after them.
  const auto LayOut = [&](int AMaxLines) {
    FLayout.beginLayout();
    int End = 0;
    for (int I = 0; I < AMaxLines; ++I) {
      QTextLine Line = FLayout.createLine();
      if (!Line.isValid()) break;
      Line.setLineWidth(Limit);
      End = Line.textStart() + Line.textLength();
    }
    FLayout.endLayout();
    return End < Shown.size();
  };
  // A beginning of the message that fills the lines: a few hundred
  // characters for most, more for texts of narrow letters, never more than
  // MaxShownChars.
  bool Cut = false;
  for (int Bound = 256;; Bound *= 2) {
    Bound = std::min(Bound, int(MaxShownChars));
    Shown = ShownPart(AText, Bound);
    FLayout.setText(Shown);
    Cut = LayOut(MaxLines);
    if (Cut || Shown.size() == AText.size()) break;
    if (Bound >= MaxShownChars) {
      Cut = true;
      break;
    }
  }
  // As many lines as the screen's height takes, one at least.
  int Fitting = 0;
  qreal Tall = 0;
  for (; Fitting < FLayout.lineCount(); ++Fitting) {
    Tall += FLayout.lineAt(Fitting).height();
    if (Fitting > 0 && Tall > Room) break;
  }
  if (Fitting < FLayout.lineCount()) {
    LayOut(Fitting);
    Cut = true;
  }
  if (Cut && FLayout.lineCount() > 0) {
    // The lines before the last stay in the layout; the last one gets its
    // "…" in a layout of its own.
    const QTextLine Last = FLayout.lineAt(FLayout.lineCount() - 1);
    const QString LastText = Shown.mid(Last.textStart(), Last.textLength());
    LayOut(FLayout.lineCount() - 1);
    FLastLine.setText(WithDots(LastText, font(), Limit));
    FLastLine.setFont(font());
    QTextOption Single;
    Single.setWrapMode(QTextOption::NoWrap);
    FLastLine.setTextOption(Single);
    FLastLine.setCacheEnabled(true);
    FLastLine.beginLayout();
    FLastLine.createLine();
    FLastLine.endLayout();
  }
  qreal Height = 0;
  qreal Width = 0;
  for (int I = 0; I < FLayout.lineCount(); ++I) {
    QTextLine Line = FLayout.lineAt(I);
    Line.setPosition(QPointF(0, Height));
    Height += Line.height();
    Width = std::max(Width, Line.naturalTextWidth());
  }
  if (FLastLine.lineCount() > 0) {
    QTextLine Line = FLastLine.lineAt(0);
    Line.setPosition(QPointF(0, Height));
    Height += Line.height();
    Width = std::max(Width, Line.naturalTextWidth());
  }
  FSize = QSize(int(std::ceil(Width)) + 2 * BalloonPadding, int(std::ceil(Height)) + 2 * BalloonPadding);
  resize(FSize);

  // Over the icon when it is in the screen's lower half, else under it; by
  // the screen's bottom right corner while its place is unknown.
  QPoint At;
  if (AIcon.isValid() && Free.intersects(AIcon)) {
    At.setX(AIcon.center().x() - FSize.width() + BalloonGap * 4);
    At.setY(AIcon.center().y() > Free.center().y() ? AIcon.top() - FSize.height() - BalloonGap
                                                   : AIcon.bottom() + BalloonGap);
  } else {
    At = Free.bottomRight() - QPoint(FSize.width() + BalloonGap, FSize.height() + BalloonGap);
  }
  At.setX(std::clamp(At.x(), Free.left() + BalloonGap, std::max(Free.left(), Free.right() - FSize.width() - BalloonGap)));
  At.setY(std::clamp(At.y(), Free.top() + BalloonGap, std::max(Free.top(), Free.bottom() - FSize.height() - BalloonGap)));
  move(At);
  if (ATimeoutMs > 0) QTimer::singleShot(ATimeoutMs, this, &QWidget::close);
}

QStringList TTrayBalloon::ShownLines() const {
  QStringList Lines;
  for (int I = 0; I < FLayout.lineCount(); ++I) {
    const QTextLine Line = FLayout.lineAt(I);
    Lines << FLayout.text().mid(Line.textStart(), Line.textLength());
  }
  if (FLastLine.lineCount() > 0) Lines << FLastLine.text();
  return Lines;
}

void TTrayBalloon::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(BalloonInk, 1));
  P.setBrush(BalloonFill);
  P.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  P.setPen(BalloonInk);
  FLayout.draw(&P, QPointF(BalloonPadding, BalloonPadding));
  FLastLine.draw(&P, QPointF(BalloonPadding, BalloonPadding));
}

void TTrayBalloon::mousePressEvent(QMouseEvent* AEvent) {
  const bool Left = AEvent->button() == Qt::LeftButton;
  close();
  if (Left) emit Clicked();
}

// ---------------------------------------------------------------------------

TTrayNotifier::TTrayNotifier(QObject* AParent) : QObject(AParent), FTray(new QSystemTrayIcon(this)) {
  FTray->setIcon(QGuiApplication::windowIcon());
  FTray->setToolTip(QStringLiteral("Varnok Zuro"));
  connect(FTray, &QSystemTrayIcon::messageClicked, this, [this] { Clicked(); });
}

TTrayNotifier::~TTrayNotifier() {
  if (FBalloon) delete FBalloon;
}

bool TTrayNotifier::IsAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayNotifier::Notify(const QString& AIdentifier, const QString& ABody) {
  FLastIdentifier = AIdentifier;
  if (!FTray->isVisible()) FTray->show();
  if (FBalloon) FBalloon->close();
  FBalloon = new TTrayBalloon(ABody, FTray->geometry());
  connect(FBalloon, &TTrayBalloon::Clicked, this, [this] { Clicked(); });
  FBalloon->show();
}

void TTrayNotifier::SetOnClicked(std::function<void(const QString&)> ACallback) {
  FOnClicked = std::move(ACallback);
}

void TTrayNotifier::Clicked() {
  if (FOnClicked && !FLastIdentifier.isNull()) FOnClicked(FLastIdentifier);
}
