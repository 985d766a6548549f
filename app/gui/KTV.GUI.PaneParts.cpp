/*
 * Builds the caption panel, the toolbar frame and the action buttons as plain Qt widgets that
 * belong to the parent passed in, so a caller may keep the returned pointers without deleting
 * them.
 */
#include "KTV.GUI.PaneParts.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

QFrame* PaneCaptionPanel(QWidget* APane, const char* APanelName, const char* ALabelName, const QString& ACaption) {
  auto* Panel = new QFrame(APane);
  Panel->setObjectName(QLatin1String(APanelName));
  Panel->setFrameShape(QFrame::NoFrame);
  auto* Row = new QHBoxLayout(Panel);
  Row->setContentsMargins(12, 8, 12, 4);
  auto* Caption = new QLabel(ACaption, Panel);
  Caption->setObjectName(QLatin1String(ALabelName));
  QFont F = Caption->font();
  // Scales the label's own size, so a 10 point font gives a 13 point caption.
  F.setPointSizeF(F.pointSizeF() * 1.3);
  F.setBold(true);
  Caption->setFont(F);
  Row->addWidget(Caption);
  Row->addStretch(1);
  return Panel;
}

QFrame* PaneToolbar(QWidget* APane, const char* AName, QHBoxLayout*& ARow) {
  auto* Bar = new QFrame(APane);
  Bar->setObjectName(QLatin1String(AName));
  ARow = new QHBoxLayout(Bar);
  ARow->setContentsMargins(8, 4, 8, 6);
  ARow->setSpacing(4);
  return Bar;
}

QToolButton* ActionTextButton(QWidget* AParent, const char* AName, const QString& AText, QAction* AAction) {
  auto* Button = new QToolButton(AParent);
  if (AName) Button->setObjectName(QLatin1String(AName));
  Button->setText(AText);
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // AAction must not be null. The changed signal reports later changes only, so the starting state
  // is copied here.
  Button->setEnabled(AAction->isEnabled());
  QObject::connect(Button, &QToolButton::clicked, AAction, &QAction::trigger);
  // With the button as context, the connection ends when the button is deleted.
  QObject::connect(AAction, &QAction::changed, Button, [Button, AAction] { Button->setEnabled(AAction->isEnabled()); });
  return Button;
}
