#pragma once

// TWarningCapture: every warning and error line the program writes, from any
// thread, while it lives (the program's diagnostics go through Qt's logging).
// One at a time; the handler in place before it comes back when it goes.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class TWarningCapture {
public:
  TWarningCapture() {
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().clear();
    FPrevious = qInstallMessageHandler(&Handler);
  }
  ~TWarningCapture() { qInstallMessageHandler(FPrevious); }
  TWarningCapture(const TWarningCapture&) = delete;
  TWarningCapture& operator=(const TWarningCapture&) = delete;
  QStringList Taken() const {
    std::lock_guard<std::mutex> Guard(Lock());
    return Lines();
  }

private:
  static std::mutex& Lock() {
    static std::mutex M;
    return M;
  }
  static QStringList& Lines() {
    static QStringList L;
    return L;
  }
  static void Handler(QtMsgType AType, const QMessageLogContext&, const QString& AText) {
    if (AType == QtDebugMsg || AType == QtInfoMsg) return;
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().append(AText);
  }
  QtMessageHandler FPrevious = nullptr;
};
