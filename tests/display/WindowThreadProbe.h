#pragma once

// TWindowThreadProbe: how long the window thread goes without answering.
// A thread of its own posts a call to the window thread every few
// milliseconds (one at a time, as a window manager's ping waits for its
// answer) and the window thread answers it when its event loop gets to it.
// A post's gap is the time from the post to its answer, less the time the
// window thread waited for a processor meanwhile (Linux tells it in the
// thread's schedstat): a window thread stuck in a wait on a socket, a lock or
// a sleep counts whole, one that a loaded machine kept from running does not.
// A post still unanswered when the probe stops counts up to then.
// Each gap's busy time is the part of it the window thread spent on a
// processor: its own work, which a loaded machine stretches little, where
// waits for other processes (the X server, the web engine) that load
// stretches count nothing.
//
// Construct and stop it on the window thread.

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

class TWindowThreadProbe {
public:
  explicit TWindowThreadProbe(int AEveryMs = 10) : S(std::make_shared<TState>()) {
    S->TaskStat = "/proc/self/task/" + std::to_string(long(syscall(SYS_gettid))) + "/schedstat";
    S->EveryMs = AEveryMs;
    FThread = std::thread([State = S] { Run(State); });
  }
  ~TWindowThreadProbe() { Stop(); }

  // Ends the posting; the gap of a post still unanswered counts until now.
  void Stop() {
    if (!FThread.joinable()) return;
    S->Stopped.store(true);
    FThread.join();
    std::lock_guard Guard(S->Lock);
    if (S->Outstanding) S->Note(S->Pending(), S->PendingBusy());
    S->Outstanding = false;
  }

  // The longest busy time of a gap so far, in milliseconds.
  long long LongestBusyMs() const {
    std::lock_guard Guard(S->Lock);
    long long Longest = S->LongestBusyNs;
    if (S->Outstanding) Longest = std::max(Longest, S->PendingBusy());
    return Longest / 1000000;
  }
  // The longest gap so far, in milliseconds.
  long long LongestGapMs() const {
    std::lock_guard Guard(S->Lock);
    long long Longest = S->LongestNs;
    if (S->Outstanding) Longest = std::max(Longest, S->Pending());
    return Longest / 1000000;
  }
  int Answered() const { return S->Answered.load(); }
  // The gaps of more than AMs, "at 1234 ms: 250 ms", for a failure's message.
  std::string GapsOver(long long AMs) const {
    std::lock_guard Guard(S->Lock);
    std::string Text;
    for (const auto& [At, Gap, Busy] : S->Gaps)
      if (Gap / 1000000 > AMs)
        Text += "at " + std::to_string((At - S->StartNs) / 1000000) + " ms: " + std::to_string(Gap / 1000000) +
                " ms (busy " + std::to_string(Busy / 1000000) + " ms); ";
    return Text;
  }
  // The gaps whose busy time was more than AMs, as GapsOver.
  std::string BusyGapsOver(long long AMs) const {
    std::lock_guard Guard(S->Lock);
    std::string Text;
    for (const auto& [At, Gap, Busy] : S->Gaps)
      if (Busy / 1000000 > AMs)
        Text += "at " + std::to_string((At - S->StartNs) / 1000000) + " ms: " + std::to_string(Gap / 1000000) +
                " ms (busy " + std::to_string(Busy / 1000000) + " ms); ";
    return Text;
  }
  // False where the system does not tell a thread's waits for a processor
  // (then the gaps are plain elapsed times).
  bool KnowsWaits() const { return S->WaitedNs() >= 0; }
  // False where the system does not tell a thread's time on a processor
  // (then the busy times are 0).
  bool KnowsBusy() const { return S->RanNs() >= 0; }

private:
  // Shared with the posted calls, which may still be queued when the probe goes.
  struct TState {
    std::string TaskStat;
    int EveryMs = 10;
    mutable std::mutex Lock;
    bool Outstanding = false;
    long long PostedNs = 0;
    long long PostedWaitedNs = 0;
    long long PostedRanNs = 0;
    long long LongestNs = 0;
    long long LongestBusyNs = 0;
    int Seq = 0;
    long long StartNs = NowNs();
    // Every gap, when its post went out and its busy time.
    std::vector<std::tuple<long long, long long, long long>> Gaps;
    std::atomic<int> Answered{0};
    std::atomic<bool> Stopped{false};

    static long long NowNs() {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    }
    // The window thread's time waiting for a processor so far, in
    // nanoseconds; -1 when unknown.
    long long WaitedNs() const {
      std::ifstream File(TaskStat);
      long long Ran = 0, Waited = 0;
      if (!(File >> Ran >> Waited)) return -1;
      return Waited;
    }
    // The window thread's time on a processor so far, in nanoseconds; -1
    // when unknown.
    long long RanNs() const {
      std::ifstream File(TaskStat);
      long long Ran = 0;
      if (!(File >> Ran)) return -1;
      return Ran;
    }
    // The gap of the outstanding post until now.
    long long Pending() const { return NowNs() - PostedNs - (std::max(0LL, WaitedNs()) - PostedWaitedNs); }
    long long PendingBusy() const { return std::max(0LL, RanNs()) - PostedRanNs; }
    void Note(long long ANs, long long ABusyNs) {
      LongestNs = std::max(LongestNs, ANs);
      LongestBusyNs = std::max(LongestBusyNs, ABusyNs);
      Gaps.emplace_back(PostedNs, ANs, ABusyNs);
    }
  };

  static void Run(std::shared_ptr<TState> AState) {
    TState& St = *AState;
    while (!St.Stopped.load()) {
      {
        std::lock_guard Guard(St.Lock);
        if (!St.Outstanding) {
          St.Outstanding = true;
          St.PostedWaitedNs = std::max(0LL, St.WaitedNs());
          St.PostedRanNs = std::max(0LL, St.RanNs());
          St.PostedNs = TState::NowNs();
          const int Seq = ++St.Seq;
          QMetaObject::invokeMethod(
              QCoreApplication::instance(), [AState, Seq] { Answer(*AState, Seq); }, Qt::QueuedConnection);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(St.EveryMs));
    }
  }
  // On the window thread.
  static void Answer(TState& St, int ASeq) {
    const long long Waited = std::max(0LL, St.WaitedNs());
    const long long Ran = std::max(0LL, St.RanNs());
    const long long Now = TState::NowNs();
    std::lock_guard Guard(St.Lock);
    if (!St.Outstanding || ASeq != St.Seq) return;
    St.Note(Now - St.PostedNs - (Waited - St.PostedWaitedNs), Ran - St.PostedRanNs);
    St.Outstanding = false;
    ++St.Answered;
  }

  std::shared_ptr<TState> S;
  std::thread FThread;
};
