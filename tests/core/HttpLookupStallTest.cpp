// A transfer whose name lookup does not come back ends as soon as its owner
// aborts it: the lookup (getaddrinfo, which cannot be interrupted) is left
// to end by itself. Run in a child process with the stalled lookup preloaded,
// so libcurl's own resolver meets the stall.

#include "StalledLookup.h"
#include "core/KTV.Net.HTTP.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(HttpLookupStall, AnAbortEndsATransferWhoseNameLookupHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TStalledLookup Stalled(QStringLiteral("data.lookup-stalls.test"));
  EXPECT_EXIT(
      {
        // Should anything hang for good, the child ends with another code.
        std::thread([] {
          std::this_thread::sleep_for(60s);
          std::_Exit(4);
        }).detach();
        // The library in use can leave a lookup behind (Debian's libcurl can).
        if (!TKTVHTTPNative::LookupIsAbortable()) std::exit(5);
        TKTVHTTP Client;
        std::atomic<bool> Abort{false};
        Client.SetAbortCheck([&Abort] { return Abort.load(); });
        QElapsedTimer SinceAbort;
        std::atomic<bool> Begun{false};
        std::thread Owner([&] {
          // The abort comes once the lookup is under way.
          QElapsedTimer Wait;
          Wait.start();
          while (TStalledLookup::LookupsBegun() == 0 && Wait.elapsed() < 20000) std::this_thread::sleep_for(5ms);
          Begun = TStalledLookup::LookupsBegun() > 0;
          std::this_thread::sleep_for(300ms);
          SinceAbort.start();
          Abort = true;
        });
        const bool Ok = Client.HTTPMethod(QStringLiteral("GET"), QStringLiteral("https://data.lookup-stalls.test/"), true);
        const qint64 Took = SinceAbort.isValid() ? SinceAbort.elapsed() : -1;
        Owner.join();
        std::fprintf(stderr, "the request ended %lld ms after its abort\n", static_cast<long long>(Took));
        if (!Begun) std::exit(6);  // the stall was not in place: nothing was shown
        if (Ok) std::exit(7);
        // The bound is the subject: the abort check is asked every 50 ms; a
        // transfer that waited for the lookup would take the rest of its
        // 10 s. The margin is for a loaded machine.
        std::exit(Took >= 0 && Took < 2000 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "the request ended [0-9]+ ms after its abort");
}

}  // namespace
