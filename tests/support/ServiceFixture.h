#pragma once

// TServiceFixture: the base of the online services' tests. Each test runs
// in its own HOME (TTempHomeTest) with a FakeStreamContext installed as the
// services' context (TServiceContext) and an inbox of its own for the main
// thread; TServiceConfig is back at its built-in defaults before and after
// every test, so a configured origin or key never leaks into the next one.
// No proxy comes from the environment.

#include "FakeStreamContext.h"
#include "core/KTV.Threads.Inbox.h"
#include "TestSupport.h"

#include <memory>

// Clears the proxy variables libcurl would take from the environment, so
// that the fakes on 127.0.0.1 are reached directly.
void UnsetProxyEnvironment();

class TServiceFixture : public TTempHomeTest {
protected:
  void SetUp() override;
  void TearDown() override;

  FakeStreamContext& Context() { return *FContext; }
  TMainThreadInbox& Inbox() { return *FInbox; }

private:
  std::unique_ptr<TMainThreadInbox> FInbox;
  std::unique_ptr<FakeStreamContext> FContext;
};
