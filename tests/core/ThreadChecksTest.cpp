#include "core/KTV.Threads.Inbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A main-thread-only operation as the engine marks them.
void MainOnly([[maybe_unused]] const TMainThreadInbox* AInbox) {  // unused without thread checks
  KTV_ASSERT_MAIN_THREAD(AInbox);
}

// A main-thread-only operation of the user interface (no inbox at hand).
void WindowOnly() {
  AssertMainThread();
}

TEST(ThreadChecks, MainThreadCallsPass) {
  TMainThreadInbox Inbox;
  MainOnly(&Inbox);
  MainOnly(nullptr);
  WindowOnly();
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

TEST(ThreadChecksDeathTest, AWorkerCallingAWindowOperationStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread Worker([] { WindowOnly(); });
        Worker.join();
      },
      "WindowOnly runs on the main thread only");
}
#endif

}  // namespace
