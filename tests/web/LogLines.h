#pragma once

// Collects the program's log lines (every "varnok.*" category switched on)
// while it lives, for tests that read what the browser decided and why.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

class TLogLines {
public:
  TLogLines() {
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().clear();
    QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
    FPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& AText) {
      std::lock_guard<std::mutex> Guard(Lock());
      Lines() << AText;
    });
  }
  ~TLogLines() {
    qInstallMessageHandler(FPrevious);
    QLoggingCategory::setFilterRules(QString());
  }
  TLogLines(const TLogLines&) = delete;
  TLogLines& operator=(const TLogLines&) = delete;
  QString Text() const {
    std::lock_guard<std::mutex> Guard(Lock());
    return Lines().join(QLatin1Char('\n'));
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
  QtMessageHandler FPrevious = nullptr;
};
