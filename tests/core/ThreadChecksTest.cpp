#include "KTV.Threads.Inbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A main-thread-only operation as the engine marks them.
void MainOnly(const TMainThreadInbox* AInbox) {
  KTV_ASSERT_MAIN_THREAD(AInbox);
}

TEST(ThreadChecks, MainThreadCallsPass) {
  TMainThreadInbox Inbox;
  MainOnly(&Inbox);
  MainOnly(nullptr);
  SUCCEED();
}

#ifdef KTV_THREAD_CHECKS
TEST(ThreadChecksDeathTest, AWorkerCallingAMainThreadOperationStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TMainThreadInbox Inbox;
        std::thread Worker([&] { MainOnly(&Inbox); });
        Worker.join();
      },
      "MainOnly.*runs on the main thread only");
}
#endif

}  // namespace
