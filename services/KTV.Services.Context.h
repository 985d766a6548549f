#pragma once

// The data module's answers for the online services: the current settings,
// the day's request token and the cached IPv6 test, through the result
// stream's IStreamContext (the data module implements it). The program sets
// it once at start and clears it before the data module goes; tests set a
// fake. Nothing in the services probes the network for IPv6 itself: they
// ask HasIPv6 here.
//
// Thread rules are those of IStreamContext: CurrentProperties and HasIPv6
// on the main thread only (a job takes its copy of the settings on the main
// thread when it is created), DataHash from any thread.

#include "engine/KTV.Data.StreamContext.h"

class TServiceContext {
public:
  TServiceContext() = delete;

  // Installs AContext (not owned; null clears it). Main thread.
  static void Set(IStreamContext* AContext);
  // The installed context; null when none is. Any thread.
  static IStreamContext* Get();
};
