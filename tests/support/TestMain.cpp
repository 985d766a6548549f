// GoogleTest entry for the test executables without a window system (library
// varnok_testsupport_main): a QCoreApplication exists for the whole run
// (event loop, timers, queued calls). GUI tests have GuiTestMain.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  QCoreApplication App(argc, argv);
  // Every diagnostic line of the program is written (and so every logging
  // path runs) unless QT_LOGGING_RULES says otherwise. Set here, not in the
  // environment, so programs that a test starts keep their own defaults.
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
    QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
  return RUN_ALL_TESTS();
}
