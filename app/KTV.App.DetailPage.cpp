/*
 * Renders an ad's page on a pool thread from a private copy and hands the text back through the
 * main thread's inbox. What belongs to the main thread, the copy and the dark flag, is taken
 * before the task starts; the worker then owns the copy, and errors become page text, so the
 * callback gets a text on either path.
 */
#include "app/KTV.App.DetailPage.h"

#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Threads.Inbox.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <exception>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcDetailPage, "varnok.app", QtWarningMsg)

std::function<bool()>& DarkModeSource() {
  static std::function<bool()> Source;
  return Source;
}

}  // namespace

void SetDetailPageDarkModeSource(std::function<bool()> ASource) {
  AssertMainThread();
  DarkModeSource() = std::move(ASource);
}

void RenderDetailPageAsync(TMainThreadInbox& AInbox, const TDataEntry& AEntry, bool AParked,
                           TDetailPageCallback ACallback, TDetailPagePrepare APrepare) {
  KTV_ASSERT_MAIN_THREAD(&AInbox);
  // The source is called here and not in the task because it belongs to the main thread. An unset
  // source means light.
  const bool Dark = DarkModeSource() ? DarkModeSource()() : false;
  // The pool's tasks are copyable functions: the copy travels in a shared
  // holder, and the task takes it out.
  auto Holder = std::make_shared<std::unique_ptr<TDataEntry>>(CopyDataEntry(AEntry));
  TMainThreadInbox* Inbox = &AInbox;
  QThreadPool::globalInstance()->start([Inbox, Holder, AParked, Dark, Callback = std::move(ACallback),
                                        Prepare = std::move(APrepare)]() mutable {
    std::unique_ptr<TDataEntry> Copy = std::move(*Holder);
    QString Html;
    try {
      if (Prepare) Prepare(*Copy);
      Html = RenderDataEntryHTML(std::move(Copy), AParked, Dark);
    } catch (const std::exception& E) {
      qCWarning(lcDetailPage, "Detail page not rendered: %s", E.what());
      Html = QStringLiteral("Error: %1\r\n").arg(QString::fromUtf8(E.what()));
    } catch (...) {
      qCWarning(lcDetailPage, "Detail page not rendered: unknown error");
      Html = QStringLiteral("Error: unknown error\r\n");
    }
    // After a successful render the copy has already been moved away; when the prepare step threw,
    // it is still held and is freed here, before the answer is posted.
    Copy.reset();
    if (!Callback) return;
    Inbox->Post([Callback = std::move(Callback), Html = std::move(Html)] { Callback(Html); });
  });
}
