/*
 * Lays out a notice with a text and a button and runs the one-shot timer that can close it. Button
 * and timer both end in cmdCloseClick, which leaves the removal to the owner through OnCancel. A
 * caller that wants its own closing time sets it before SetAutoClose(true), which loads it into
 * the timer.
 */
#include "gui/KTV.OSX.GUI.Frames.InternNotification.h"

#include "components/base/KTV.GUI.Fonts.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TInternNotificationFrame::TInternNotificationFrame(QWidget* AParent) : QFrame(AParent) {
  setObjectName(QStringLiteral("InternNotification"));
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(16, 12, 16, 12);
  FInfo = new QLabel(this);
  FInfo->setObjectName(QStringLiteral("lblInfo"));
  FInfo->setAlignment(Qt::AlignCenter);
  FInfo->setWordWrap(true);
  FInfo->setFont(TKTVFonts::Font(14));
  Column->addWidget(FInfo, 1);

  auto* Layout1 = new QWidget(this);
  Layout1->setObjectName(QStringLiteral("Layout1"));
  auto* Row = new QHBoxLayout(Layout1);
  Row->setContentsMargins(0, 0, 0, 0);
  FClose = new QPushButton(QStringLiteral("Ok"), Layout1);
  FClose->setObjectName(QStringLiteral("cmdClose"));
  FClose->setDefault(true);
  FClose->setMinimumWidth(90);
  Row->addStretch(1);
  Row->addWidget(FClose);
  Row->addStretch(1);
  Column->addWidget(Layout1);

  FTimer.setObjectName(QStringLiteral("tmrAutoClose"));
  FTimer.setSingleShot(true);
  FTimer.setInterval(DefaultAutoCloseTime);
  connect(&FTimer, &QTimer::timeout, this, [this] { tmrAutoCloseTimer(); });
  connect(FClose, &QPushButton::clicked, this, [this] { cmdCloseClick(); });
  // Applies the initial 0xFF000000, opaque black, so the label has its own colour even when no
  // caller sets one.
  SetFontColor(FFontColor);
}

QString TInternNotificationFrame::Text() const {
  return FInfo->text();
}

void TInternNotificationFrame::SetText(const QString& AValue) {
  FInfo->setText(AValue);
}

void TInternNotificationFrame::SetFontColor(quint32 AValue) {
  FFontColor = AValue;
  // The label's own sheet: it wins over the stand's colour for labels.
  const QColor C = QColor::fromRgba(AValue);
  // Alpha is kept: 0x80FF0000 gives "color: rgba(255, 0, 0, 128);".
  FInfo->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);").arg(C.red()).arg(C.green()).arg(C.blue()).arg(C.alpha()));
}

void TInternNotificationFrame::SetAutoClose(bool AValue) {
  FAutoClose = AValue;
  if (AValue) {
    FTimer.setInterval(FAutoCloseTime);
    // Starting a running timer restarts it, so a repeated call with true begins the full time
    // anew.
    FTimer.start();
  } else {
    FTimer.stop();
  }
}

void TInternNotificationFrame::cmdCloseClick() {
  // Stopped first, so that a click on the button is not followed by a timeout that calls OnCancel
  // again.
  FTimer.stop();
  FTimer.setInterval(DefaultAutoCloseTime);
  FAutoCloseTime = DefaultAutoCloseTime;
  // OnCancel may delete this frame: nothing after it.
  if (OnCancel) {
    // The callback runs from a copy, because deleting the frame destroys OnCancel while the
    // function is still executing.
    const std::function<void()> Cancel = OnCancel;
    Cancel();
  }
}

void TInternNotificationFrame::tmrAutoCloseTimer() {
  cmdCloseClick();
}
