#include "web/KTV.GUI.ScriptBox.h"

#include "core/KTV.Threads.Inbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// The widest the box grows, and its distance to the browser's edges.
constexpr int WidestBox = 460;
constexpr int Margin = 12;

QString Headline(TScriptBoxKind AKind, const QString& AHost) {
  if (AKind == sbLeave) return QStringLiteral("Die Seite %1 verlassen?").arg(AHost);
  return QStringLiteral("Die Seite %1 meldet:").arg(AHost);
}

}  // namespace

TScriptBox::TScriptBox(QWidget* AView, TScriptBoxKind AKind, const QString& AHost, const QString& AMessage,
                       const QString& ADefault, bool AOfferStop,
                       std::function<void(const TScriptBoxAnswer&)> AAnswered)
    : QFrame(AView), FKind(AKind), FAnswered(std::move(AAnswered)) {
  AssertMainThread();
  setObjectName(QStringLiteral("ScriptBox"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  // A click on the box's free space gives the keyboard to its buttons.
  setFocusPolicy(Qt::ClickFocus);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(14, 12, 14, 12);
  FHost = new QLabel(Headline(AKind, AHost), this);
  FHost->setObjectName(QStringLiteral("lblScriptBoxHost"));
  FHost->setTextFormat(Qt::PlainText);
  FHost->setWordWrap(true);
  QFont Bold = FHost->font();
  Bold.setBold(true);
  FHost->setFont(Bold);
  Layout->addWidget(FHost);

  QString Text = AKind == sbLeave ? QStringLiteral("Was Sie auf dieser Seite eingegeben haben, geht dann verloren.")
                                  : AMessage;
  if (Text.size() > TextMax) {
    qsizetype End = TextMax;
    if (Text[End - 1].isHighSurrogate()) --End;
    Text = Text.left(End) + QChar(0x2026);
  }
  FMessage = new QLabel(Text, this);
  FMessage->setObjectName(QStringLiteral("lblScriptBoxText"));
  // The page's words, never markup of the program's.
  FMessage->setTextFormat(Qt::PlainText);
  FMessage->setWordWrap(true);
  FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FMessage->setVisible(!Text.isEmpty());
  Layout->addWidget(FMessage);

  if (AKind == sbPrompt) {
    FLine = new QLineEdit(this);
    FLine->setObjectName(QStringLiteral("edtScriptBoxLine"));
    // The line is the page's and the dealer's: whatever he leaves in it
    // goes back whole (a line edit keeps 32767 characters unless told).
    FLine->setMaxLength(std::numeric_limits<int>::max());
    FLine->setText(ADefault);
    FLine->setCursorPosition(0);
    Layout->addWidget(FLine);
  }
  if (AOfferStop) {
    FStop = new QCheckBox(QStringLiteral("Keine weiteren Meldungen dieser Seite zulassen"), this);
    FStop->setObjectName(QStringLiteral("chkScriptBoxStop"));
    Layout->addWidget(FStop);
  }

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  if (AKind != sbAlert) {
    FCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    FCancel->setObjectName(QStringLiteral("pcmdScriptBoxCancel"));
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this, [this] { Answer(false); });
    Buttons->addWidget(FCancel);
  }
  FOk = new QPushButton(AKind == sbLeave ? QStringLiteral("Verlassen") : QStringLiteral("OK"), this);
  FOk->setObjectName(QStringLiteral("pcmdScriptBoxOk"));
  FOk->setAutoDefault(false);
  FOk->setDefault(true);
  connect(FOk, &QPushButton::clicked, this, [this] { Answer(true); });
  Buttons->addWidget(FOk);
  Layout->addLayout(Buttons);
  setFocusProxy(FLine ? static_cast<QWidget*>(FLine) : FOk);

  AView->installEventFilter(this);
  Place();
  show();
  raise();
  // The keyboard comes to the box when the dealer was in the browser (or
  // nowhere in the window), not while he types in a list or a field
  // beside it.
  QWidget* Focus = QApplication::focusWidget();
  if (!Focus || Focus == AView || AView->isAncestorOf(Focus)) setFocus(Qt::OtherFocusReason);
}

TScriptBox::~TScriptBox() {
  // Whatever takes the box away answers it.
  if (FAnswered) {
    auto Answered = std::move(FAnswered);
    FAnswered = nullptr;
    Answered(TScriptBoxAnswer{});
  }
}

void TScriptBox::Cancel() {
  Answer(false);
}

void TScriptBox::Answer(bool AOk) {
  if (!FAnswered) return;
  TScriptBoxAnswer Result;
  // An alert has only its "OK": Escape closes it all the same.
  Result.Ok = AOk || FKind == sbAlert;
  if (FLine) Result.Text = FLine->text();
  Result.Stop = FStop && FStop->isChecked();
  auto Answered = std::move(FAnswered);
  FAnswered = nullptr;
  hide();
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  deleteLater();
  Answered(Result);
}

void TScriptBox::Place() {
  QWidget* View = parentWidget();
  if (!View) return;
  const int Width = std::max(0, std::min(WidestBox, View->width() - 2 * Margin));
  setFixedWidth(Width);
  const int ForWidth = heightForWidth(Width);
  const int Height = std::min(ForWidth > 0 ? ForWidth : sizeHint().height(), std::max(0, View->height() - 2 * Margin));
  setGeometry((View->width() - Width) / 2, Margin, Width, Height);
}

bool TScriptBox::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == parentWidget()) {
    if (AEvent->type() == QEvent::Resize) Place();
    // The page's own widgets come and go beneath it: the box stays on top.
    if (AEvent->type() == QEvent::ChildAdded || AEvent->type() == QEvent::ChildPolished) raise();
  }
  return QFrame::eventFilter(AWatched, AEvent);
}

void TScriptBox::keyPressEvent(QKeyEvent* AEvent) {
  switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return answers with the default, wherever the box's focus is (a
      // focused "Abbrechen" answers itself: the button takes Space).
      if (FCancel && FCancel->hasFocus()) Answer(false);
      else Answer(true);
      return;
    case Qt::Key_Escape:
      Answer(false);
      return;
    default: QFrame::keyPressEvent(AEvent);
  }
}
