#pragma once

// TInternNotificationFrame: a notice inside the main window (its
// notification stand): a centred, word-wrapped text and an "Ok" button. With
// AutoClose it closes itself after AutoCloseTime ms. "Ok" and the timer do
// the same: stop the timer, set the time back to 30000 ms and call OnCancel,
// in which the owner removes the frame; without OnCancel the frame stays
// until its owner removes it.
//
// Main thread only.

#include <QFrame>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

class TInternNotificationFrame final : public QFrame {
  Q_OBJECT

public:
  static constexpr int DefaultAutoCloseTime = 30000;

  explicit TInternNotificationFrame(QWidget* AParent = nullptr);

  QString Text() const;
  void SetText(const QString& AValue);
  // The text's colour, ARGB.
  quint32 FontColor() const { return FFontColor; }
  void SetFontColor(quint32 AValue);
  bool AutoClose() const { return FAutoClose; }
  // True starts the timer with AutoCloseTime; false stops it.
  void SetAutoClose(bool AValue);
  int AutoCloseTime() const { return FAutoCloseTime; }
  // Takes effect at the next SetAutoClose(true).
  void SetAutoCloseTime(int AValue) { FAutoCloseTime = AValue; }

  // Called by "Ok" and by the timer; the owner removes the frame here (it
  // may delete it).
  std::function<void()> OnCancel;

  void cmdCloseClick();
  void tmrAutoCloseTimer();

  QLabel* lblInfo() const { return FInfo; }
  QPushButton* cmdClose() const { return FClose; }
  const QTimer& tmrAutoClose() const { return FTimer; }

  QSize sizeHint() const override { return QSize(420, 130); }

private:
  QLabel* FInfo;
  QPushButton* FClose;
  QTimer FTimer;
  quint32 FFontColor = 0xFF000000;
  bool FAutoClose = false;
  int FAutoCloseTime = DefaultAutoCloseTime;
};
