/*
 * Builds a small window of fixed size with a status label above a progress bar. The constructor
 * makes both widgets once; each later step of the work goes through UpdateProgress, which changes
 * text and bar together.
 */
#include "gui/KTV.OSX.GUI.Forms.InitStatus.h"

#include "components/base/KTV.GUI.Fonts.h"
#include "gui/KTV.GUI.Utils.LaUtils.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TInitStatus::TInitStatus(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("InitStatus"));
  setWindowTitle(TLabeling::IsVarnok() ? QStringLiteral("Varnok - Initialisiere...")
                                       : QStringLiteral("KTV - Initialisiere..."));
  setFixedSize(420, 101);
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* Panel = new QFrame(this);
  Panel->setObjectName(QStringLiteral("pMain"));
  Panel->setProperty("styleLookup", QStringLiteral("pMainStyle1"));
  Outer->addWidget(Panel);

  auto* Column = new QVBoxLayout(Panel);
  Column->setContentsMargins(20, 16, 20, 20);
  Column->setSpacing(10);
  FStatus = new QLabel(Panel);
  FStatus->setObjectName(QStringLiteral("lblStatus"));
  FStatus->setFont(TKTVFonts::Font(13));
  Column->addWidget(FStatus);
  FBar = new QProgressBar(Panel);
  FBar->setObjectName(QStringLiteral("ProgressBar"));
  FBar->setRange(1, 100);
  FBar->setValue(1);
  FBar->setTextVisible(false);
  Column->addWidget(FBar);
}

// A position outside the range is pulled to the nearer end: 0 becomes 1 and 150 becomes 100.
void TInitStatus::UpdateProgress(int APosition, const QString& AText) {
  // setValue keeps the old value for one outside the range.
  FBar->setValue(qBound(FBar->minimum(), APosition, FBar->maximum()));
  FStatus->setText(AText);
  // repaint draws at once, where update would only queue a paint event that a busy main thread
  // does not get to.
  FStatus->repaint();
  FBar->repaint();
}
