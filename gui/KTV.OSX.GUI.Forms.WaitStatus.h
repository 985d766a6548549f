#pragma once

// TWaitStatus: the wait sheet the main window shows over its panes while a
// long list operation runs: "Bitte warten..." above a busy indicator. The
// caller shows it in a stand and hides it again.
//
// Main thread only.

#include <QWidget>

class QLabel;
class QProgressBar;
class TStandEntry;

class TWaitStatus final : public QWidget {
  Q_OBJECT

public:
  explicit TWaitStatus(QWidget* AParent = nullptr);

  QSize sizeHint() const override { return QSize(400, 90); }

  QLabel* nslWait() const { return FWait; }
  QProgressBar* nspiAni() const { return FAni; }

  // The stand entry, once shown.
  TStandEntry* FI = nullptr;

private:
  QLabel* FWait;
  QProgressBar* FAni;
};
