#include "gui/KTV.OSX.GUI.Forms.WaitStatus.h"

#include "components/base/KTV.GUI.Fonts.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TWaitStatus::TWaitStatus(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("WaitStatus"));
  setWindowTitle(QStringLiteral("Bitte warten..."));
  setFixedSize(400, 90);
  // The design's panel stays hidden: the stand's panel is the background.
  auto* Panel = new QFrame(this);
  Panel->setObjectName(QStringLiteral("pMain"));
  Panel->hide();

  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(24, 14, 24, 18);
  Column->setSpacing(10);
  FWait = new QLabel(QStringLiteral("Bitte warten..."), this);
  FWait->setObjectName(QStringLiteral("nslWait"));
  FWait->setAlignment(Qt::AlignCenter);
  FWait->setFont(TKTVFonts::Font(14));
  FWait->setTextInteractionFlags(Qt::NoTextInteraction);
  Column->addWidget(FWait);
  FAni = new QProgressBar(this);
  FAni->setObjectName(QStringLiteral("nspiAni"));
  // No range: the bar shows that work goes on, not how much is done.
  FAni->setRange(0, 0);
  FAni->setTextVisible(false);
  Column->addWidget(FAni);
}
