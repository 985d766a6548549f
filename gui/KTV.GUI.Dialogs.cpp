#include "gui/KTV.GUI.Dialogs.h"

#include "core/KTV.Threads.Inbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

struct TButtonInfo {
  TDialogButton Button;
  QMessageBox::StandardButton Standard;
  const char* Text;  // UTF-8
};

const TButtonInfo Buttons[] = {
    {TDialogButton::Ok, QMessageBox::Ok, "OK"},
    {TDialogButton::Cancel, QMessageBox::Cancel, "Abbrechen"},
    {TDialogButton::Yes, QMessageBox::Yes, "Ja"},
    {TDialogButton::No, QMessageBox::No, "Nein"},
    {TDialogButton::Abort, QMessageBox::Abort, "Beenden"},
    {TDialogButton::Ignore, QMessageBox::Ignore, "Ignorieren"},
    {TDialogButton::Help, QMessageBox::Help, "Hilfe"},
};

QMessageBox::Icon IconOf(TDialogKind AKind) {
  switch (AKind) {
    case TDialogKind::Information: return QMessageBox::Information;
    case TDialogKind::Warning: return QMessageBox::Warning;
    case TDialogKind::Error: return QMessageBox::Critical;
    case TDialogKind::Confirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// A message box whose Escape and close button give no answer when it has
// neither Cancel nor No. QMessageBox itself would press its only button, or
// its one reject-role button (Abort), in that case.
class TMessageBox final : public QMessageBox {
public:
  TMessageBox(bool AEscapeAnswers, QWidget* AParent) : QMessageBox(AParent), FEscapeAnswers(AEscapeAnswers) {}

protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    if (!FEscapeAnswers && AEvent->matches(QKeySequence::Cancel)) {
      reject();
      return;
    }
    QMessageBox::keyPressEvent(AEvent);
  }

  // QMessageBox would report its escape button only after the dialog has
  // finished, so the answer would read as None: press it instead.
  void closeEvent(QCloseEvent* AEvent) override {
    if (!FEscapeAnswers) {
      QDialog::closeEvent(AEvent);  // rejects without pressing a button
      return;
    }
    if (QAbstractButton* Escape = escapeButton(); Escape && isVisible()) {
      Escape->click();
      AEvent->accept();
      return;
    }
    QMessageBox::closeEvent(AEvent);
  }

private:
  bool FEscapeAnswers;
};

}  // namespace

QMessageBox* OpenHandOverQuestion(QWidget* AParent, const QString& AText, const QString& AGo, int AGoDelayMs,
                                  std::function<void(bool AGo)> AAnswered) {
  AssertMainThread();
  auto* Box = new TMessageBox(true, AParent);
  Box->setObjectName(QStringLiteral("HandOverQuestion"));
  Box->setWindowTitle(QStringLiteral("Varnok Zuro"));
  Box->setIcon(QMessageBox::Question);
  Box->setTextFormat(Qt::PlainText);
  Box->setText(AText);
  QPushButton* Go = Box->addButton(AGo, QMessageBox::AcceptRole);
  Go->setObjectName(QStringLiteral("pcmdGo"));
  QPushButton* Cancel = Box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
  Cancel->setObjectName(QStringLiteral("pcmdCancel"));
  Box->setDefaultButton(Cancel);
  Box->setEscapeButton(Cancel);
  if (AGoDelayMs > 0) {
    Go->setEnabled(false);
    QTimer::singleShot(AGoDelayMs, Go, [Go] { Go->setEnabled(true); });
  }
  QObject::connect(Box, &QDialog::finished, Box, [Box, Go, Answered = std::move(AAnswered)](int) {
    const bool Yes = Box->clickedButton() == Go;
    Box->deleteLater();
    if (Answered) Answered(Yes);
  });
  // Window-modal, without a nested event loop.
  Box->open();
  return Box;
}

TQtDialogs::TQtDialogs(QWidget* AParent) : FParent(AParent) {}

void TQtDialogs::SetParentWindow(QWidget* AParent) {
  AssertMainThread();
  FParent = AParent;
}

QMessageBox* TQtDialogs::CreateBox(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) const {
  QAbstractButton* Escape = nullptr;
  const bool EscapeAnswers = AButtons.testAnyFlags(TDialogButton::Cancel | TDialogButton::No);
  auto* Box = new TMessageBox(EscapeAnswers, FParent.data());
  Box->setWindowTitle(QStringLiteral("Varnok Zuro"));
  Box->setIcon(IconOf(AKind));
  Box->setTextFormat(Qt::PlainText);
  Box->setText(AText);
  for (const TButtonInfo& Info : Buttons) {
    if (!AButtons.testFlag(Info.Button)) continue;
    QAbstractButton* B = Box->addButton(Info.Standard);
    B->setText(QString::fromUtf8(Info.Text));
    if (Info.Button == TDialogButton::Cancel) Escape = B;
    if (Info.Button == TDialogButton::No && !AButtons.testFlag(TDialogButton::Cancel)) Escape = B;
  }
  if (Escape) Box->setEscapeButton(Escape);
  return Box;
}

TDialogButton TQtDialogs::AnswerOf(const QMessageBox& ABox) {
  QAbstractButton* Clicked = ABox.clickedButton();
  if (!Clicked) return TDialogButton::None;
  const QMessageBox::StandardButton Standard = ABox.standardButton(Clicked);
  for (const TButtonInfo& Info : Buttons)
    if (Info.Standard == Standard) return Info.Button;
  return TDialogButton::None;
}

void TQtDialogs::Show(TDialogKind AKind, const QString& AText, TDialogButtons AButtons, TDialogCallback ACallback) {
  AssertMainThread();
  QMessageBox* Box = CreateBox(AKind, AText, AButtons);
  QObject::connect(Box, &QDialog::finished, Box, [Box, Callback = std::move(ACallback)](int) {
    const TDialogButton Answer = AnswerOf(*Box);
    Box->deleteLater();
    if (Callback) Callback(Answer);
  });
  // Window-modal, without a nested event loop.
  Box->open();
}

TDialogButton TQtDialogs::ShowModal(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) {
  AssertMainThread();
  AssertBeforeEventLoop();
  QPointer<QMessageBox> Box = CreateBox(AKind, AText, AButtons);
  Box->exec();
  if (!Box) return TDialogButton::None;  // went with its parent window
  const TDialogButton Answer = AnswerOf(*Box);
  delete Box.data();
  return Answer;
}

void TQtDialogs::CloseAll() {
  AssertMainThread();
  CloseOpenDialogs();
}

void CloseOpenDialogs() {
  AssertMainThread();
  // Popups first: a menu's own loop ends with it. A popup that does not go
  // (it refused its close) must not hold this loop.
  for (int Left = 32; Left > 0; --Left) {
    QWidget* Popup = QApplication::activePopupWidget();
    if (!Popup) break;
    Popup->close();
  }
  // A dialog's close may close or delete others (their callbacks run now).
  QList<QPointer<QDialog>> Dialogs;
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (auto* Dialog = qobject_cast<QDialog*>(Top); Dialog && Dialog->isVisible()) Dialogs << Dialog;
  for (const QPointer<QDialog>& Dialog : Dialogs)
    if (Dialog && Dialog->isVisible()) Dialog->done(QDialog::Rejected);
}
