#include "web/KTV.GUI.LinkQuestionBox.h"

#include "core/KTV.Threads.Inbox.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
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
// A question longer than this holds far more than any screen shows
// readable: it is not laid out at all.
constexpr qsizetype TextMax = 10000;
// The window manager's frame around the box, while it is not known (before
// the box is on the screen): the room a usual title bar and border take.
const QMargins UsualFrame(10, 40, 10, 10);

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

  // Whether the box can show its whole text inside the available part of
  // AScreen (the widest the box may grow to).
  bool FitsOn(const QScreen& AScreen) {
    if (text().size() > TextMax) return false;
    const QSize Room = RoomOn(AScreen);
    // Laid out as the box lays out a long text once it is shown: wrapped.
    if (auto* Label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) Label->setWordWrap(true);
    ensurePolished();
    layout()->activate();
    const int Height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(Room.width())
                                                     : layout()->totalMinimumSize().height();
    return Height <= Room.height() && layout()->totalMinimumSize().width() <= Room.width();
  }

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
    // The message box gives itself its size (for a long text: 500 pixels
    // wide, as tall as the text needs) and its place over the parent.
    QMessageBox::showEvent(AEvent);
    FitToScreen();
    FCancel->setFocus(Qt::OtherFocusReason);
  }

  bool event(QEvent* AEvent) override {
    // The message box sizes itself anew at every layout request.
    const bool Done = QMessageBox::event(AEvent);
    if (AEvent->type() == QEvent::LayoutRequest && isVisible()) FitToScreen();
    return Done;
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
  // The room for the box on AScreen: its available part less the window
  // manager's frame.
  QSize RoomOn(const QScreen& AScreen) const {
    const QMargins Frame = FrameMargins();
    return AScreen.availableGeometry().size() - QSize(Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
  }
  QMargins FrameMargins() const {
    const QMargins Known = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return Known.isNull() ? UsualFrame : Known;
  }

  // Keeps the box, with its frame, inside the available part of its screen:
  // a text too tall for the screen makes the box wider (the narrowest width
  // at which the text fits in height, at most the screen's), and the box
  // moves in where it would stand out. (OpenLinkQuestionBox shows no text
  // that does not fit at all.)
  void FitToScreen() {
    const QScreen* Screen = screen();
    if (!Screen) return;
    const QSize Room = RoomOn(*Screen);
    QSize Size = size();
    if (Size.height() > Room.height() && layout()->hasHeightForWidth()) {
      const auto HeightAt = [&](int AWidth) { return layout()->totalHeightForWidth(AWidth); };
      int Narrow = Size.width(), Wide = std::max(Size.width(), Room.width());
      if (HeightAt(Wide) <= Room.height()) {
        while (Narrow < Wide) {
          const int Middle = Narrow + (Wide - Narrow) / 2;
          if (HeightAt(Middle) <= Room.height()) Wide = Middle;
          else Narrow = Middle + 1;
        }
      }
      Size = QSize(Wide, HeightAt(Wide));
    }
    Size = Size.boundedTo(Room);
    if (Size != size()) {
      setFixedSize(Size);
      // Its own size stands: no second sizing by the message box.
      QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
    const QMargins Frame = FrameMargins();
    const QRect Available = Screen->availableGeometry();
    const QRect Outer = QRect(geometry().topLeft(), Size).marginsAdded(Frame);
    QPoint Shift;
    if (Outer.right() > Available.right()) Shift.rx() = Available.right() - Outer.right();
    if (Outer.left() + Shift.x() < Available.left()) Shift.rx() = Available.left() - Outer.left();
    if (Outer.bottom() > Available.bottom()) Shift.ry() = Available.bottom() - Outer.bottom();
    if (Outer.top() + Shift.y() < Available.top()) Shift.ry() = Available.top() - Outer.top();
    if (!Shift.isNull()) {
      move(pos() + Shift);
      // Not a place of the dealer's: the dialog may place itself again.
      setAttribute(Qt::WA_Moved, false);
    }
  }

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
  const QScreen* Screen = AParent ? AParent->screen() : QGuiApplication::primaryScreen();
  if (Screen && !Box->FitsOn(*Screen)) {
    // A question the dealer cannot read whole lets nothing leave.
    qCWarning(lcLinkQuestion) << "the question about a link does not fit on the screen: it is answered"
                              << "\"Abbrechen\" without being shown," << AText.size() << "characters";
    QTimer::singleShot(0, Box, [Box] { Box->reject(); });
    return Box;
  }
  // Window-modal, without a nested event loop.
  Box->open();
  // The window behind takes no input while the question is open; a window
  // manager may still give it the keyboard when the dealer clicks it, and
  // his Escape or Return would then go nowhere. The question takes the
  // keyboard back.
  const QPointer<QWidget> Behind = AParent ? AParent->window() : nullptr;
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, Box, [Box, Behind](QWindow* AFocus) {
    if (!AFocus || !Behind || !Box->isVisible() || AFocus != Behind->windowHandle()) return;
    qCInfo(lcLinkQuestion) << "the window behind the question got the keyboard: the question takes it back";
    QTimer::singleShot(0, Box, [Box] {
      if (!Box->isVisible()) return;
      Box->raise();
      Box->activateWindow();
    });
  });
  return Box;
}
