/*
 * Wraps Qt's event delivery in a try block, so that an exception from a handler becomes a report
 * and the answer false. The report goes to the window context when there is one, else to standard
 * output.
 */
#include "gui/KTV.GUI.Application.h"

#include "app/KTV.App.WindowContext.h"

#include <cstdio>
#include <stdexcept>

namespace {

void ReportException(const std::exception& E) {
  if (IWindowContext* Context = WindowContext()) {
    Context->AppException(E);
    return;
  }
  std::fprintf(stdout, "Exception: %s ()\n", E.what());
  std::fflush(stdout);
}

}  // namespace

TVarnokApplication::TVarnokApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVarnokApplication::notify(QObject* AReceiver, QEvent* AEvent) {
  return Guarded([&] { return QApplication::notify(AReceiver, AEvent); });
}

bool TVarnokApplication::Guarded(const std::function<bool()>& ADeliver) {
  try {
    return ADeliver();
  } catch (const std::exception& E) {
    ReportException(E);
  } catch (...) {
    // Wrapped because a thrown non-standard type carries no what().
    ReportException(std::runtime_error("unknown exception"));
  }
  return false;
}
