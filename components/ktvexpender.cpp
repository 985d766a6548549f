/*
 * Builds a collapsible panel from a fixed-height header and a content area below it, and keeps
 * both in step with one open flag. A left click on the header arrives through an event filter and
 * flips that flag, which then drives the content's visibility, the widget's fixed height and the
 * icon. The height, icon and badge setters store their value and run the matching update method at
 * once, so they work while the group is open or closed.
 */
#include "components/ktvexpender.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

TKTVExpander::TKTVExpander(QWidget* AParent) : QFrame(AParent) {
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(0);

  FHeader = new QWidget(this);
  FHeader->setObjectName(QStringLiteral("header"));
  FHeader->setFixedHeight(HeaderHeight);
  FHeader->setCursor(Qt::PointingHandCursor);
  // The header is a plain QWidget with no click signal, so its mouse events are caught in
  // eventFilter.
  FHeader->installEventFilter(this);
  auto* Row = new QHBoxLayout(FHeader);
  Row->setContentsMargins(8, 0, 8, 0);
  Row->setSpacing(8);
  FImage = new QLabel(FHeader);
  FImage->setObjectName(QStringLiteral("image"));
  FImage->setFixedSize(20, 20);
  FImage->setScaledContents(true);
  FCaption = new QLabel(FHeader);
  FCaption->setObjectName(QStringLiteral("text"));
  FBadge = new QLabel(FHeader);
  FBadge->setObjectName(QStringLiteral("badge"));
  FBadge->setAlignment(Qt::AlignCenter);
  FBadge->setMinimumWidth(22);
  FBadge->setFixedHeight(18);
  // A red pill with white digits: readable on the light and the dark menu.
  FBadge->setStyleSheet(QStringLiteral(
      "QLabel { background-color: #E03131; color: #FFFFFF; border-radius: 9px; padding: 0 5px; font-weight: bold; }"));
  FBadge->hide();
  Row->addWidget(FImage);
  Row->addWidget(FCaption, 1);
  Row->addWidget(FBadge);
  Outer->addWidget(FHeader);

  FContent = new QWidget(this);
  FContent->setObjectName(QStringLiteral("content"));
  FContentLayout = new QVBoxLayout(FContent);
  FContentLayout->setContentsMargins(0, 0, 0, 0);
  FContentLayout->setSpacing(0);
  FContentLayout->setAlignment(Qt::AlignTop);
  FContent->hide();
  Outer->addWidget(FContent);
  UpdateHeight();
}

TKTVExpander::~TKTVExpander() = default;

QString TKTVExpander::Text() const {
  return FCaption->text();
}

void TKTVExpander::SetText(const QString& AValue) {
  FCaption->setText(AValue);
}

void TKTVExpander::SetExpandedHeight(int AValue) {
  FExpandedHeight = AValue;
  UpdateHeight();
}

void TKTVExpander::SetIsExpanded(bool AValue) {
  // Without this return, setting the open state again would raise OnExpandChange a second time.
  if (FExpanded == AValue) return;
  FExpanded = AValue;
  FContent->setVisible(FExpanded);
  UpdateHeight();
  ExpandedChanged();
}

void TKTVExpander::ExpandedChanged() {
  UpdateIcon();
  if (FExpanded) emit OnExpandChange(this);
}

void TKTVExpander::SetIconActive(const QPixmap& AValue) {
  FIconActive = AValue.copy();
  UpdateIcon();
}

void TKTVExpander::SetIconInactive(const QPixmap& AValue) {
  FIconInactive = AValue.copy();
  UpdateIcon();
}

QPixmap TKTVExpander::ShownIcon() const {
  return FImage->pixmap();
}

void TKTVExpander::UpdateIcon() {
  FImage->setPixmap(FExpanded ? FIconActive : FIconInactive);
}

void TKTVExpander::SetShowBadge(bool AValue) {
  FShowBadge = AValue;
  UpdateBadge();
}

void TKTVExpander::UpdateBadge() {
  FBadge->setVisible(!FBadge->text().isEmpty() && FShowBadge && !FExpanded);
}

bool TKTVExpander::BadgeShown() const {
  // Asks for the badge's own hidden flag: isVisible would also be false while the menu or window
  // around it is hidden.
  return !FBadge->isHidden();
}

void TKTVExpander::SetBadgeValue(int AValue) {
  FBadgeValue = AValue;
  if (AValue > 0) {
    FBadge->setText(QString::number(AValue));
    // The text has to be in place first, because UpdateBadge hides a badge whose text is empty.
    SetShowBadge(true);
  } else {
    SetShowBadge(false);
    FBadge->clear();
  }
}

void TKTVExpander::IncBadgeValue(int AInc) {
  SetBadgeValue(FBadgeValue + AInc);
}

void TKTVExpander::DecBadgeVal(int ADec) {
  // Taking 5 from a value of 3 gives 0, which clears the badge.
  SetBadgeValue(std::max(0, FBadgeValue - ADec));
}

void TKTVExpander::UpdateHeight() {
  // An expanded height of 130 gives the content 100 and the widget 130 open, 30 closed. A value
  // below the header's height, such as the initial 0, counts as 30, so the content height never
  // goes negative.
  const int Open = std::max(HeaderHeight, FExpandedHeight);
  FContent->setFixedHeight(Open - HeaderHeight);
  setFixedHeight(FExpanded ? Open : HeaderHeight);
}

bool TKTVExpander::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FHeader && AEvent->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
    // When this opens the group, OnExpandChange is raised inside the call and so comes before
    // HeaderClicked.
    SetIsExpanded(!FExpanded);
    emit HeaderClicked(this);
    return true;
  }
  return QFrame::eventFilter(AWatched, AEvent);
}
