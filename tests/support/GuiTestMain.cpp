// GoogleTest entry for the test executables that need a window system: a
// QApplication (or, with VARNOK_TEST_WIDGETS=0, a QGuiApplication, so that
// the executable links no widget) exists for the whole run on the platform
// VARNOK_TEST_PLATFORM unless QT_QPA_PLATFORM names another. The executable
// defines both (varnok_add_test_executable in tests/CMakeLists.txt).

#include "GuiTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if !defined(VARNOK_TEST_WIDGETS) || !defined(VARNOK_TEST_PLATFORM)
#error "VARNOK_TEST_WIDGETS and VARNOK_TEST_PLATFORM are set by varnok_add_test_executable"
#endif

#if VARNOK_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  PrepareGuiTestPlatform(VARNOK_TEST_PLATFORM);
  TTestApplication App(argc, argv);
  if (!PrepareGuiTestApplication()) return 1;
  return RUN_ALL_TESTS();
}
