// The question to the print service before printing: a service that
// answers, one that takes the connection and never answers, and none at all;
// the answer always comes on the main thread, never inside the question's
// constructor, and within the bound. A print on a thread of its own lets
// go of what it holds before it counts as ended.

#include "app/KTV.App.ReportPrintService.h"
#include "core/KTV.Log.Writer.h"
#include "StandInPrintService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

class ReportPrintService : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FSocketPath = u"/tmp/varnok-ps-%1.sock"_s.arg(QCoreApplication::applicationPid());
    qputenv("CUPS_SERVER", FSocketPath.toLocal8Bit());
  }
  void TearDown() override {
    qunsetenv("CUPS_SERVER");
    TTempHomeTest::TearDown();
  }
  QString FSocketPath;
};

TEST_F(ReportPrintService, TheAnswerTellsWhetherTheServiceAnswers) {
  using TMode = TStandInPrintService::TMode;
  const struct {
    const char* Case;
    std::optional<TMode> Service;  // none: no socket at all
    TPrintServiceState Expected;
    QStringList Printers;
  } Cases[] = {
      {"answering", TMode::Answering, TPrintServiceState::Answered, {u"Büro"_s, u"Lager-Laser"_s}},
      {"answering without printers", TMode::Answering, TPrintServiceState::Answered, {}},
      {"silent", TMode::Silent, TPrintServiceState::NoAnswer, {}},
      {"refused", TMode::Refused, TPrintServiceState::Absent, {}},
      {"no socket", std::nullopt, TPrintServiceState::Absent, {}},
  };
  constexpr int BoundMs = 3000;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    std::optional<TStandInPrintService> Service;
    if (C.Service) Service.emplace(FSocketPath, *C.Service, C.Printers);
    int Calls = 0;
    TPrintServiceAnswer Answer;
    bool OnMainThread = false;
    QElapsedTimer Timer;
    Timer.start();
    TPrintServiceQuestion Question(BoundMs, [&](const TPrintServiceAnswer& A) {
      ++Calls;
      Answer = A;
      OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    EXPECT_EQ(Calls, 0) << "answered inside the constructor";
    ASSERT_TRUE(ServeEventsUntil([&] { return Calls > 0; }, 20000));
    const qint64 Elapsed = Timer.elapsed();
    ServeEventsFor(100);
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(OnMainThread);
    EXPECT_TRUE(Question.IsDone());
    EXPECT_EQ(Answer.State, C.Expected);
    EXPECT_EQ(Answer.Printers, C.Printers);
    EXPECT_EQ(Answer.Server, FSocketPath);
    // Margins for a loaded two-core machine.
    if (C.Expected == TPrintServiceState::NoAnswer) {
      EXPECT_GE(Elapsed, BoundMs) << "gave up before the bound";
      // A late answer is no answer: the bound is what the dealer waits.
      EXPECT_LT(Elapsed, BoundMs + 3000);
      EXPECT_GE(Service->Accepted(), 1);
    } else {
      // Well before the bound: nobody waits for a service that is there or
      // plainly not there.
      EXPECT_LT(Elapsed, BoundMs);
    }
    if (C.Expected == TPrintServiceState::Answered) { EXPECT_GE(Service->Answered(), 1); }
  }
}

TEST_F(ReportPrintService, AQuestionDroppedBeforeItsAnswerNeverCalls) {
  TStandInPrintService Service(FSocketPath, TStandInPrintService::TMode::Silent);
  int Calls = 0;
  auto Question = std::make_unique<TPrintServiceQuestion>(600, [&](const TPrintServiceAnswer&) { ++Calls; });
  ASSERT_TRUE(ServeEventsUntil([&] { return Service.Accepted() == 1; }));
  Question.reset();
  ServeEventsFor(1200);
  EXPECT_EQ(Calls, 0);
}

// A print on its thread holds the printer and a copy of the page; the end of
// the program waits for the count of running prints to drop and may then free
// the application. So everything the job holds has gone by the time it no
// longer counts, whether the job ended normally or threw.
TEST_F(ReportPrintService, APrintLetsGoOfWhatItHoldsBeforeItCountsAsEnded) {
  // Stands for the printer: notes, as it goes, whether its print still counts.
  struct THeld {
    std::shared_ptr<std::atomic<int>> RunningAtRelease;
    ~THeld() { RunningAtRelease->store(TBackgroundPrints::Running()); }
  };
  const struct {
    const char* Case;
    bool Throws;
  } Cases[] = {{"the print ends", false}, {"the print throws", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    const int Before = TBackgroundPrints::Running();
    auto RunningAtRelease = std::make_shared<std::atomic<int>>(-1);
    std::shared_ptr<THeld> Held(new THeld{RunningAtRelease});
    const bool Throws = C.Throws;
    ASSERT_TRUE(TBackgroundPrints::Start([Held, Throws] {
      if (Throws) throw std::runtime_error("the printer went away");
    }));
    Held.reset();  // the job's copy is the last one
    EXPECT_EQ(TBackgroundPrints::WaitUntil(SteadyClockMs() + 20000), Before);
    // The count dropped only after the job had let go.
    EXPECT_EQ(RunningAtRelease->load(), Before + 1);
  }
}

}  // namespace
