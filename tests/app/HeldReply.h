#pragma once

// A reply of a fake server that waits until the test lets it go, for tests
// about a request the program must give up: whether the program waited for
// the answer shows in the order of events, not on the clock.

#include "FakeServiceServer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class THeldReply {
public:
  // A responder that holds each request until Let(), then answers AReply.
  // It holds 30 s at most: a program that waits for the answer does not hang
  // the test, and gets it before its own 60 s request time-out runs out, so
  // that Answered() shows the wait. Shared with the server's thread, which
  // may still run it after the test.
  static std::pair<std::shared_ptr<THeldReply>, TFakeServiceServer::TResponder> Make(TFakeReply AReply) {
    auto Held = std::make_shared<THeldReply>();
    TFakeServiceServer::TResponder Responder = [Held, AReply](const TFakeRequest&) {
      const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!Held->FLet && std::chrono::steady_clock::now() < End)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Held->FAnswered = true;
      return AReply;
    };
    return {Held, Responder};
  }

  void Let() { FLet = true; }
  // True once a held request was answered.
  bool Answered() const { return FAnswered; }

private:
  std::atomic<bool> FLet{false};
  std::atomic<bool> FAnswered{false};
};
