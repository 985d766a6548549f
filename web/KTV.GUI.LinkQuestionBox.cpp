#include "web/KTV.GUI.LinkQuestionBox.h"

#include "core/KTV.Threads.Inbox.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <time.h>

namespace {

Q_LOGGING_CATEGORY(lcLinkQuestion, "varnok.web.question", QtWarningMsg)

// An input older than this is no input of the dealer's on the question: its
// time is on another clock (or made up).
constexpr qint64 OldestInputMs = 600000;
// The window system's clock may run a few milliseconds behind ours (a
// coarse clock): a time that far ahead is still now.
constexpr qint64 AheadSlackMs = 50;
// The button shows enabled only this long after the delay ran out, so that
// the dealer's first input on it never lies before that moment.
constexpr int EnableMarginMs = 20;

class TLinkQuestionBox;

// The button that lets the link go: it takes a click or a key only when the
// box says the input is the dealer's answer.
class TGoButton final : public QPushButton {
public:
  TGoButton(const QString& AText, TLinkQuestionBox& ABox) : QPushButton(AText), FBox(ABox) {}

protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  TLinkQuestionBox& FBox;
};

class TLinkQuestionBox final : public QMessageBox {
public:
  TLinkQuestionBox(QWidget* AParent, const QString& AText, const QString& AGo, int ADelayMs)
      : QMessageBox(AParent), FDelayMs(std::max(0, ADelayMs)) {
    setObjectName(QStringLiteral("HandOverQuestion"));
    setWindowTitle(QStringLiteral("Varnok Zuro"));
    setIcon(QMessageBox::Question);
    setTextFormat(Qt::PlainText);
    setText(AText);
    FGo = new TGoButton(AGo, *this);
    FGo->setObjectName(QStringLiteral("pcmdGo"));
    // Return never reaches it: it answers "Abbrechen" wherever the focus is.
    FGo->setAutoDefault(false);
    addButton(FGo, QMessageBox::AcceptRole);
    FCancel = addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    FCancel->setObjectName(QStringLiteral("pcmdCancel"));
    setDefaultButton(FCancel);
    setEscapeButton(FCancel);
    FGo->setEnabled(false);
    FEnable.setSingleShot(true);
    FEnable.setTimerType(Qt::PreciseTimer);
    connect(&FEnable, &QTimer::timeout, this, [this] { EnableWhenReady(); });
  }

  QAbstractButton* Go() const { return FGo; }

  // Whether AEvent, an input on the button that lets the link go, answers
  // the question: made (by its own time) once the delay after the box came
  // on the screen had run out; for a click besides, after the pointer moved
  // onto the button since then.
  bool Answers(const QInputEvent& AEvent, bool AClick) {
    const qint64 At = InputTimeMs(AEvent);
    const char* Why = nullptr;
    if (!FReadyAt || At < *FReadyAt) Why = "made before the dealer could read the question";
    else if (AClick && !FMovedOn) Why = "the pointer has not moved onto the button since it could be read";
    if (!Why) return true;
    qCInfo(lcLinkQuestion) << "an input on the question's button does not answer it:" << Why;
    return false;
  }

protected:
  void paintEvent(QPaintEvent* AEvent) override {
    QMessageBox::paintEvent(AEvent);
    if (FReadyAt || !windowHandle() || !windowHandle()->isExposed()) return;
    // On the screen from now: the dealer can read it once the delay ran out.
    FReadyAt = MonotonicNowMs() + FDelayMs;
    FPointer = QCursor::pos();
    windowHandle()->installEventFilter(this);
    FEnable.start(FDelayMs + EnableMarginMs);
  }

  void showEvent(QShowEvent* AEvent) override {
    QMessageBox::showEvent(AEvent);
    FCancel->setFocus(Qt::OtherFocusReason);
  }

  // Every motion of the pointer over the box's window, before a control of
  // it sees it: the pointer moved onto the button when it came there from
  // another place, by a motion made after the delay ran out.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::MouseMove && AWatched == windowHandle()) {
      const auto* Move = static_cast<const QMouseEvent*>(AEvent);
      const QPoint Global = Move->globalPosition().toPoint();
      const bool Moved = FPointer != Global;
      FPointer = Global;
      if (Moved && !FMovedOn && FGo->isVisible() && FGo->rect().contains(FGo->mapFromGlobal(Global))) {
        if (FReadyAt && InputTimeMs(*Move) >= *FReadyAt) FMovedOn = true;
      }
    }
    return QMessageBox::eventFilter(AWatched, AEvent);
  }

private:
  // When AEvent was made, on the monotonic clock. A window system whose
  // input times are on another clock (a display on another machine) gives
  // no usable time: such an input counts from when it arrived, so that the
  // question stays answerable there; the first one is logged.
  static qint64 InputTimeMs(const QInputEvent& AEvent) {
    const qint64 Now = MonotonicNowMs();
    if (const std::optional<qint64> At = InputEventTimeMs(AEvent.timestamp(), Now)) return *At;
    static bool Logged = false;
    if (!Logged) {
      Logged = true;
      qCWarning(lcLinkQuestion) << "the window system's input times are not on the program's clock;"
                                << "inputs on the question count from when they arrive";
    }
    return Now;
  }

  void EnableWhenReady() {
    const qint64 Left = *FReadyAt + EnableMarginMs - MonotonicNowMs();
    if (Left > 0) {
      FEnable.start(int(Left));
      return;
    }
    FGo->setEnabled(true);
  }

  int FDelayMs;
  TGoButton* FGo = nullptr;
  QPushButton* FCancel = nullptr;
  QTimer FEnable;
  // When the dealer can read the question (on the monotonic clock), from
  // its first paint on the screen.
  std::optional<qint64> FReadyAt;
  // Where the pointer was last seen (when the box came on the screen, then
  // at each motion over the box).
  QPoint FPointer;
  bool FMovedOn = false;
};

void TGoButton::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton && !FBox.Answers(*AEvent, true)) {
    AEvent->accept();
    return;
  }
  QPushButton::mousePressEvent(AEvent);
}

void TGoButton::keyPressEvent(QKeyEvent* AEvent) {
  // The keys a button takes as a click (Return and Enter go on to the box,
  // whose default is "Abbrechen").
  const bool Clicks = AEvent->key() == Qt::Key_Space || AEvent->key() == Qt::Key_Select;
  if (Clicks && (AEvent->isAutoRepeat() || !FBox.Answers(*AEvent, false))) {
    AEvent->accept();
    return;
  }
  QPushButton::keyPressEvent(AEvent);
}

}  // namespace

qint64 MonotonicNowMs() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return qint64(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

std::optional<qint64> InputEventTimeMs(quint64 ATimestamp, qint64 ANowMs) {
  // The window system counts milliseconds in 32 bits on the same clock:
  // the difference of the low 32 bits is the input's age, across a wrap too.
  const qint32 Age = qint32(quint32(quint64(ANowMs)) - quint32(ATimestamp));
  if (Age < -AheadSlackMs || Age > OldestInputMs) return std::nullopt;
  return ANowMs - Age;
}

QMessageBox* OpenLinkQuestionBox(QWidget* AParent, const QString& AText, const QString& AGo, int AGoDelayMs,
                                 std::function<void(bool AGo)> AAnswered) {
  AssertMainThread();
  auto* Box = new TLinkQuestionBox(AParent, AText, AGo, AGoDelayMs);
  // Once: input the window thread gets late (the second click of a double
  // click, held back while it was busy) can reach the closed box and
  // finish it again.
  QObject::connect(
      Box, &QDialog::finished, Box,
      [Box, Answered = std::move(AAnswered)](int) {
        const bool Yes = Box->clickedButton() == Box->Go();
        Box->deleteLater();
        if (Answered) Answered(Yes);
      },
      Qt::SingleShotConnection);
  // Window-modal, without a nested event loop.
  Box->open();
  return Box;
}
