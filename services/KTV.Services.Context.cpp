/*
 * Holds one process-wide context pointer in an atomic, so workers can read what the main thread
 * installs.
 */
#include "services/KTV.Services.Context.h"

#include <atomic>

namespace {

std::atomic<IStreamContext*> GContext{nullptr};

}  // namespace

void TServiceContext::Set(IStreamContext* AContext) {
  KTV_ASSERT_MAIN_THREAD(nullptr);
  GContext.store(AContext);
}

IStreamContext* TServiceContext::Get() {
  return GContext.load();
}
