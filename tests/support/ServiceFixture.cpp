/*
 * Sets up and takes down the surroundings of a service test. The base fixture is set up first and
 * taken down last, so everything here lives inside its temporary home.
 */
#include "ServiceFixture.h"

#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Context.h"

#include <cstdlib>

void UnsetProxyEnvironment() {
  for (const char* Name :
       {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(Name);
}

void TServiceFixture::SetUp() {
  TTempHomeTest::SetUp();
  UnsetProxyEnvironment();
  TServiceConfig::ResetToDefaults();
  FInbox = std::make_unique<TMainThreadInbox>();
  FContext = std::make_unique<FakeStreamContext>();
  TServiceContext::Set(FContext.get());
}

void TServiceFixture::TearDown() {
  // Unset before the reset below, so TServiceContext does not keep a pointer to a destroyed
  // object.
  TServiceContext::Set(nullptr);
  FContext.reset();
  // What workers still queued runs before the inbox goes.
  if (FInbox) FInbox->Close();
  FInbox.reset();
  TServiceConfig::ResetToDefaults();
  TTempHomeTest::TearDown();
}
