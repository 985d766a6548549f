#pragma once

// Steps of a test that runs while a box of a page's scripts may be open:
// while such a box waits for its answer the engine's call that asked for it
// is on the stack, with an event loop above it, so the steps run from a
// timer, inside whatever event loop runs, not from the test's own waits
// below it.

#include "TestSupport.h"
#include "XTestInput.h"
#include "web/KTV.GUI.ScriptBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Steps run one after the other from a timer: each is polled until it says
// it is done, or fails when its deadline passes. A failure answers every box
// on the screen (the program's and any other window-wide one), so that the
// event loops of the boxes end and the test can report.
class TSteps final {
public:
  struct TStep {
    std::string Name;
    std::function<bool()> Done;
    int DeadlineMs;
  };
  void Add(std::string AName, std::function<bool()> ADone, int ADeadlineMs = 20000) {
    FSteps.push_back(TStep{std::move(AName), std::move(ADone), ADeadlineMs});
  }
  // A step that acts once.
  void Do(std::string AName, std::function<void()> AAction) {
    Add(std::move(AName), [Action = std::move(AAction)] {
      Action();
      return true;
    });
  }
  void Fail(const std::string& AWhy) {
    if (FFailure.empty()) FFailure = AWhy;
  }
  ::testing::AssertionResult Run(int ATotalMs = 240000) {
    QTimer Tick;
    Tick.setInterval(10);
    QElapsedTimer Clock;
    Clock.start();
    qint64 StepStart = 0;
    size_t Current = 0;
    QObject::connect(&Tick, &QTimer::timeout, [&] {
      if (!FFailure.empty()) {
        AnswerEveryBox();
        return;
      }
      // A step's action may serve events itself: no second tick meanwhile.
      if (FInStep || Current >= FSteps.size()) return;
      FInStep = true;
      const bool Done = FSteps[Current].Done();
      FInStep = false;
      if (!FFailure.empty()) return;
      if (Done) {
        ++Current;
        StepStart = Clock.elapsed();
      } else if (Clock.elapsed() - StepStart > FSteps[Current].DeadlineMs) {
        Fail("step \"" + FSteps[Current].Name + "\" not done within " + std::to_string(FSteps[Current].DeadlineMs) +
             " ms");
      }
    });
    Tick.start();
    const bool Ended = ServeEventsUntil([&] { return !FFailure.empty() || Current >= FSteps.size(); }, ATotalMs);
    Tick.stop();
    if (!FFailure.empty()) return ::testing::AssertionFailure() << FFailure;
    if (!Ended) return ::testing::AssertionFailure() << "the steps did not end";
    return ::testing::AssertionSuccess();
  }

  static void AnswerEveryBox() {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* Box = qobject_cast<QMessageBox*>(W); Box && Box->isVisible()) Box->reject();
    for (QWidget* W : QApplication::allWidgets())
      if (auto* Box = dynamic_cast<TScriptBox*>(W); Box && Box->isVisible()) Box->Cancel();
  }

private:
  std::vector<TStep> FSteps;
  std::string FFailure;
  bool FInStep = false;
};

// Steps: the dealer clicks AWidget through the X server, and AWidget (or a
// widget inside it) takes the press within moments.
inline void ClickTaken(TSteps& ASteps, const std::string& AName, std::function<QWidget*()> AWidget) {
  struct TCount final : QObject {
    explicit TCount(QWidget* AOn) : FOn(AOn) {}
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
      auto* Widget = qobject_cast<QWidget*>(AObject);
      if (AEvent->type() == QEvent::MouseButtonPress && Widget && FOn && (Widget == FOn || FOn->isAncestorOf(Widget)))
        ++Presses;
      return false;
    }
    QPointer<QWidget> FOn;
    int Presses = 0;
  };
  auto Counter = std::make_shared<std::unique_ptr<TCount>>();
  ASteps.Do(AName, [&ASteps, Counter, AWidget = std::move(AWidget)] {
    QWidget* On = AWidget();
    *Counter = std::make_unique<TCount>(On);
    qApp->installEventFilter(Counter->get());
    if (auto R = XTestInput::Click(On); !R) ASteps.Fail(R.message());
  });
  ASteps.Add(AName + ": taken", [Counter] { return *Counter && (*Counter)->Presses > 0; }, 5000);
  ASteps.Do(AName + ": its counter goes", [Counter] { Counter->reset(); });
}
