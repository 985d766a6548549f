#pragma once

// The one asynchronous road to a detail page, for every pane that shows one
// (vehicles, parking place, parallel search, price ranking, top offers).
//
// On the calling (main) thread: the ad is copied into a new record of its
// class and the dark-appearance flag is read. On a worker of the global
// thread pool: the optional prepare step runs on the copy (the panes pass the
// re-reading of an AutoScout24 page without description), then the page is
// rendered from the copy. The text comes back through the inbox to the
// callback on the main thread; the panes load it into their browser with the
// base URL "about:blank".
//
// The worker touches nothing but its copy, so the list row may be deleted or
// changed meanwhile, and two quick clicks render two independent pages.

#include <QString>

#include <functional>

class TDataEntry;
class TMainThreadInbox;

using TDetailPageCallback = std::function<void(const QString& AHtml)>;
using TDetailPagePrepare = std::function<void(TDataEntry& ACopy)>;

// Where the dark-appearance flag comes from. The data module sets its
// IsDarkMode here once it exists; until then (and after a reset with an
// empty function) pages render light. Main thread only.
void SetDetailPageDarkModeSource(std::function<bool()> ASource);

// Main thread only. ACallback runs on the main thread, served by AInbox,
// with the page text; whoever it captures must still exist then (panes
// capture a guarded pointer to themselves). When the template file cannot
// be read, or APrepare throws, the caught error is logged and ACallback gets
// "Error: " and the message. When AInbox is closed by then, nothing is called.
// The task uses AInbox up to its last line: whoever frees the inbox waits for
// the global thread pool first (QThreadPool::globalInstance()->waitForDone()).
void RenderDetailPageAsync(TMainThreadInbox& AInbox, const TDataEntry& AEntry, bool AParked,
                           TDetailPageCallback ACallback, TDetailPagePrepare APrepare = {});
