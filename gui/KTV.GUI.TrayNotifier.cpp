#include "gui/KTV.GUI.TrayNotifier.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Room around the text, inside the frame.
constexpr int BalloonPadding = 8;
// Distance from the icon, respectively from the screen's edges.
constexpr int BalloonGap = 4;
// The tray's balloon colours: black on pale yellow, a black frame.
const QColor BalloonFill(0xff, 0xff, 0xe1);
const QColor BalloonInk(Qt::black);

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

  // Wrapped at word ends where it can, anywhere where a word is too long.
  FLayout.setText(AText);
  FLayout.setFont(font());
  QTextOption Option;
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  FLayout.setTextOption(Option);
  FLayout.setCacheEnabled(true);
  const qreal Limit = std::max(120, Free.width() / 3 - 2 * BalloonPadding);
  qreal Height = 0;
  qreal Width = 0;
  FLayout.beginLayout();
  for (QTextLine Line = FLayout.createLine(); Line.isValid(); Line = FLayout.createLine()) {
    Line.setLineWidth(Limit);
    Line.setPosition(QPointF(0, Height));
    Height += Line.height();
    Width = std::max(Width, Line.naturalTextWidth());
  }
  FLayout.endLayout();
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

void TTrayBalloon::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QPen(BalloonInk, 1));
  P.setBrush(BalloonFill);
  P.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  P.setPen(BalloonInk);
  FLayout.draw(&P, QPointF(BalloonPadding, BalloonPadding));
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
