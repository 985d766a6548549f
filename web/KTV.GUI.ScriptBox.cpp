#include "web/KTV.GUI.ScriptBox.h"

#include "core/KTV.Threads.Inbox.h"
#include "gui/KTV.GUI.FormStand.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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

QString TScriptBox::BoundText(const QString& AText, int ARows, int AColumns, bool ABreakRows, bool* ACut,
                              int AMostPairs) {
  const qsizetype Size = AText.size();
  const auto IsBlank = [](QChar C) { return C == QLatin1Char(' ') || C == QLatin1Char('\t'); };
  // Where the text ends for the box: its end, or the pair of surrogates
  // one past AMostPairs.
  qsizetype Limit = Size;
  int Pairs = 0;
  QString Out;
  qsizetype At = 0;
  for (int Row = 0; Row < ARows && At < Limit; ++Row) {
    // The row: up to a line break, or AColumns characters (a pair of
    // surrogates stays whole).
    qsizetype End = At;
    while (End < Limit && End - At < AColumns && AText[End] != QLatin1Char('\n')) {
      if (AMostPairs >= 0 && AText[End].isHighSurrogate() && End + 1 < Size && AText[End + 1].isLowSurrogate()) {
        if (Pairs == AMostPairs) {
          Limit = End;
          break;
        }
        ++Pairs;
      }
      ++End;
    }
    if (End < Limit && End > At && AText[End - 1].isHighSurrogate() && AText[End].isLowSurrogate()) ++End;
    if (End < Limit && AText[End] == QLatin1Char('\n')) {
      // Ended by the page's own line break, which stays.
      Out += QStringView(AText).mid(At, End + 1 - At);
      At = End + 1;
      continue;
    }
    if (!ABreakRows || End >= Limit) {
      Out += QStringView(AText).mid(At, End - At);
      At = End;
      continue;
    }
    // Too long for one row: a line break of the box's at the row's last
    // blank or the blank just after it (which the break takes the place
    // of), else after the row's last character.
    qsizetype Break = End;
    for (qsizetype I = End; I > At; --I)
      if (IsBlank(AText[I])) {
        Break = I;
        break;
      }
    Out += QStringView(AText).mid(At, Break - At);
    Out += QLatin1Char('\n');
    At = IsBlank(AText[Break]) ? Break + 1 : Break;
  }
  const bool Cut = At < Size;
  if (ACut) *ACut = Cut;
  if (ABreakRows) {
    // A cut shows, after the last kept row.
    if (Cut) {
      while (Out.endsWith(QLatin1Char('\n'))) Out.chop(1);
      Out += QChar(0x2026);
    }
  }
  return Out;
}

TScriptBox::TScriptBox(QWidget* AView, TScriptBoxKind AKind, const QString& AHost, const QString& AMessage,
                       const QString& ADefault, bool AOfferStop,
                       std::function<void(const TScriptBoxAnswer&)> AAnswered, QWidget* AKeyboardScope)
    : QFrame(AView), FKind(AKind), FAnswered(std::move(AAnswered)) {
  AssertMainThread();
  setObjectName(QStringLiteral("ScriptBox"));
  // The sheet around the view leaves the box's keys to it (its Escape
  // would close the sheet under the box).
  setProperty(TFormStand::TakesOwnKeysProperty, true);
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

  const QString Text =
      AKind == sbLeave ? QStringLiteral("Was Sie auf dieser Seite eingegeben haben, geht dann verloren.")
                       : BoundText(AMessage, MessageRows, RowColumns, true);
  // The page's words as plain text, never markup of the program's, laid
  // out once for the box's width (a label would lay them out again for
  // every size it is asked about).
  FMessage = new TScriptBoxText(Text);
  // A long message scrolls in its field; the buttons stay in the box.
  FMessageArea = new QScrollArea(this);
  FMessageArea->setObjectName(QStringLiteral("sbxScriptBoxText"));
  FMessageArea->setFrameShape(QFrame::NoFrame);
  // The text sets its own size (Place): the field never asks it for one.
  FMessageArea->setWidgetResizable(false);
  FMessageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMessageArea->setFocusPolicy(Qt::NoFocus);
  FMessageArea->viewport()->setAutoFillBackground(false);
  FMessageArea->setWidget(FMessage);
  FMessage->setAutoFillBackground(false);
  // A text too dear to lay out at once gets the whole field first; once it
  // is laid out the field is as high as it.
  FMessage->SetOnLaidOut([this] { Place(); });
  FMessageArea->setVisible(!Text.isEmpty());
  Layout->addWidget(FMessageArea);

  if (AKind == sbPrompt) {
    FLine = new QLineEdit(this);
    FLine->setObjectName(QStringLiteral("edtScriptBoxLine"));
    // The line is the page's and the dealer's: whatever he leaves in it
    // goes back whole (a line edit keeps 32767 characters unless told).
    // The page's default comes in as far as a box takes it.
    FLine->setMaxLength(std::numeric_limits<int>::max());
    FLine->setText(BoundText(ADefault, DefaultRows, RowColumns, false, nullptr, DefaultPairs));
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
  // The keyboard comes to the box when the dealer was in the browser or
  // the sheet that holds it (or nowhere in the program), not while he
  // types in a list or a field beside it. A sheet's box is also what the
  // sheet's window gives the keyboard to once it is active again, while
  // another window of the program (the settings, "Über") keeps the
  // dealer's typing until then.
  QWidget* Scope = AKeyboardScope ? AKeyboardScope : AView;
  const auto InScope = [Scope](const QWidget* W) { return W && (W == Scope || Scope->isAncestorOf(W)); };
  QWidget* Focus = QApplication::focusWidget();
  const bool InOtherWindow = AKeyboardScope && Focus && Focus->window() != window() && !isActiveWindow();
  if (!Focus || InScope(Focus) || InOtherWindow) {
    // Where the keyboard is in the box's window (also while another window
    // has it): there it goes back after the answer.
    QWidget* WindowFocus = window()->focusWidget();
    FFocusBefore = InScope(WindowFocus) ? WindowFocus : nullptr;
    setFocus(Qt::OtherFocusReason);
  }
  if (AKeyboardScope) {
    FHeldScope = AKeyboardScope;
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget* AOld, QWidget* ANow) { HoldKeyboard(AOld, ANow); });
  }
}

TScriptBox::~TScriptBox() {
  // The focus changes that the rest of its destruction makes (~QWidget
  // takes the keyboard from its controls) no longer reach the box: its
  // own parts are gone by then.
  disconnect(FFocusWatch);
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
  QWidget* Focus = QApplication::focusWidget();
  const bool HadKeyboard = Focus && (Focus == this || isAncestorOf(Focus));
  hide();
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  // The keyboard goes back to where the dealer was (the page, the sheet's
  // button), as long as that is still there to take it.
  if (HadKeyboard) {
    QWidget* Back = FFocusBefore ? FFocusBefore.data() : parentWidget();
    if (Back && Back->isVisible() && Back->isEnabled()) Back->setFocus(Qt::OtherFocusReason);
  }
  deleteLater();
  Answered(Result);
}

void TScriptBox::Place() {
  QWidget* View = parentWidget();
  if (!View) return;
  const int Width = std::max(0, std::min(WidestBox, View->width() - 2 * Margin));
  setFixedWidth(Width);
  // The message's field: as high as its text, up to two fifths of the view
  // (at least a few lines); beyond that it scrolls. The text keeps room for
  // the field's scroll bar, so that one layout serves with and without it.
  if (FMessageArea->isVisibleTo(this)) {
    const QMargins Outer = layout()->contentsMargins();
    const int Lines = FMessage->fontMetrics().lineSpacing();
    const int TextWidth =
        Width - Outer.left() - Outer.right() - FMessageArea->verticalScrollBar()->sizeHint().width();
    const int Most = std::max(3 * Lines, View->height() * 2 / 5);
    const int TextHeight = FMessage->SetTextWidth(TextWidth, Most);
    FMessageArea->setFixedHeight(std::min(std::max(TextHeight, Lines), Most));
  }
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

void TScriptBox::HoldKeyboard(QWidget* AOld, QWidget* ANow) {
  if (!FAnswered || !FHeldScope || !ANow || !isVisible()) return;
  if (ANow == this || isAncestorOf(ANow)) return;
  if (ANow != FHeldScope && !FHeldScope->isAncestorOf(ANow)) return;
  // Back to the box's control it came from (a click into the page), else
  // to the box (its line, or its default button).
  QWidget* Back = AOld && isAncestorOf(AOld) && AOld->isVisible() ? AOld : this;
  Back->setFocus(Qt::OtherFocusReason);
}

bool TScriptBox::focusNextPrevChild(bool ANext) {
  // Over the browser, and while the box goes, Tab walks the window as ever.
  if (!FHeldScope || !FAnswered) return QFrame::focusNextPrevChild(ANext);
  QList<QWidget*> Stops;
  for (QWidget* W : {static_cast<QWidget*>(FLine), static_cast<QWidget*>(FStop), static_cast<QWidget*>(FCancel),
                     static_cast<QWidget*>(FOk)})
    if (W && W->isVisible() && W->isEnabled()) Stops << W;
  if (Stops.isEmpty()) return QFrame::focusNextPrevChild(ANext);
  const qsizetype N = Stops.size();
  const qsizetype At = Stops.indexOf(QApplication::focusWidget());
  const qsizetype To = At < 0 ? (ANext ? 0 : N - 1) : (At + (ANext ? 1 : N - 1)) % N;
  Stops.at(To)->setFocus(ANext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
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
