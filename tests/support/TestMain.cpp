// GoogleTest entry for every test executable: a QCoreApplication exists for
// the whole run (event loop, timers, queued calls).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  QCoreApplication App(argc, argv);
  return RUN_ALL_TESTS();
}
