#pragma once

// TInitStatus: the progress sheet of the start-up after sign-in: a status
// text above a bar from 1 to 100. The start-up keeps the main thread busy
// between its steps, so UpdateProgress paints both widgets at once instead
// of waiting for the event loop (which it never enters).
//
// Main thread only.

#include <QWidget>

class QLabel;
class QProgressBar;
class TStandEntry;

class TInitStatus final : public QWidget {
  Q_OBJECT

public:
  explicit TInitStatus(QWidget* AParent = nullptr);

  // The bar at APosition (held to 1..100) and the status text AText, both
  // painted before it returns.
  void UpdateProgress(int APosition, const QString& AText);

  QSize sizeHint() const override { return QSize(420, 101); }

  QLabel* lblStatus() const { return FStatus; }
  QProgressBar* ProgressBar() const { return FBar; }

  // The stand entry, once shown.
  TStandEntry* FI = nullptr;

private:
  QLabel* FStatus;
  QProgressBar* FBar;
};
