#pragma once

// The program's application object. An exception that leaves an event
// handler (a slot, a timer, an event override) must not travel through Qt's
// event loop: notify catches it, hands it to the data module's exception
// handler (one "Exception: …" line on standard output; before and after the
// data module the same line is written here) and the program goes on, as
// if the event had not been handled.

#include <QApplication>

#include <functional>

class TVarnokApplication final : public QApplication {
public:
  TVarnokApplication(int& argc, char** argv);

  bool notify(QObject* AReceiver, QEvent* AEvent) override;

  // What notify does around the delivery: ADeliver's answer, or false after
  // an exception was reported.
  static bool Guarded(const std::function<bool()>& ADeliver);
};
