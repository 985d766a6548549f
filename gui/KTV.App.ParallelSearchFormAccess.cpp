/*
 * Holds two replaceable callbacks in one shared slot and forwards form calls to them; the slot has
 * no lock, hence the main-thread assertions.
 */
#include "gui/KTV.App.ParallelSearchFormAccess.h"

#include "core/KTV.Threads.Inbox.h"

namespace {

struct TCalls {
  TParallelSearchFormAccess::TDoInit DoInit;
  TParallelSearchFormAccess::TLoadSearch LoadSearch;
};

// Built on first use, so it is ready even for calls during static initialisation.
TCalls& Calls() {
  static TCalls GCalls;
  return GCalls;
}

}  // namespace

void TParallelSearchFormAccess::SetDoInit(TDoInit AFn) {
  AssertMainThread();
  Calls().DoInit = std::move(AFn);
}

void TParallelSearchFormAccess::SetLoadSearch(TLoadSearch AFn) {
  AssertMainThread();
  Calls().LoadSearch = std::move(AFn);
}

void TParallelSearchFormAccess::DoInit(QWidget* AForm) {
  AssertMainThread();
  // Calling an empty std::function would throw, hence the second test.
  if (AForm && Calls().DoInit) Calls().DoInit(AForm);
}

void TParallelSearchFormAccess::LoadSearch(QWidget* AForm, const TKFZSearchEntry& ASearch) {
  AssertMainThread();
  if (AForm && Calls().LoadSearch) Calls().LoadSearch(AForm, ASearch);
}
