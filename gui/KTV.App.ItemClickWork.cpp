/*
 * Serves a click on an ad: it fetches missing phone numbers in a pool thread and fills the
 * window's browser with a detail page or the ad's own address. Both slow jobs work on captured
 * values and guarded pointers, and their results are checked again on arrival, because the list,
 * the row or this object may be gone by then. A set of running keys prevents a second number fetch
 * for the same ad, and a click serial rejects outdated pages.
 */
#include "gui/KTV.App.ItemClickWork.h"

#include "app/KTV.App.Browser.h"
#include "app/KTV.App.BrowserClick.h"
#include "app/KTV.App.DetailPage.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.WindowContext.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Threads.Inbox.h"
#include "components/ktvdatalist_fmx.h"

#include <QThreadPool>
#include <QUrl>

#include <memory>

bool TItemClickWork::NeedsNumberRefetch(const TDataEntry& AAd) {
  return AAd.Marketplace == mpAutoScout24 || AAd.Marketplace == mpQuoka;
}

// The list's address in hex plus the ad's id, so the same ad in two lists counts as two jobs: a
// list at 0x1f40 with id "77" gives "1f40|77".
QString TItemClickWork::Key(const TKTVDataList* AList, const QString& AIntID) {
  return QString::number(quintptr(AList), 16) + QLatin1Char('|') + AIntID;
}

bool TItemClickWork::RefetchRunning(const TKTVDataList* AList, const QString& AIntID) const {
  return FRunning.contains(Key(AList, AIntID));
}

// True only when a task was queued; a missing context, list or ad, another marketplace or a
// running fetch gives false.
bool TItemClickWork::StartNumberRefetch(TKTVDataList* AList, TKTVDataEntry* ARow) {
  IWindowContext* Context = WindowContext();
  TDataEntry* Ad = ARow ? ARow->CarsData() : nullptr;
  if (!Context || !AList || !Ad || !NeedsNumberRefetch(*Ad)) return false;
  const QString IntID = Ad->IntID;
  const QString K = Key(AList, IntID);
  if (FRunning.contains(K)) return false;
  FRunning.insert(K);

  // The task owns its copy; the list keeps its ad to itself.
  std::shared_ptr<TDataEntry> Copy(CopyDataEntry(*Ad).release());
  INumberRefetch* Refetch = &Context->OnlineServices();
  TMainThreadInbox* Inbox = Context->Inbox();
  QPointer<TItemClickWork> Self(this);
  QPointer<TKTVDataList> List(AList);
  QThreadPool::globalInstance()->start([Copy, Refetch, Inbox, Self, List, IntID] {
    // A copy that already has numbers skips the request, yet still posts them, so the key is
    // released the same way.
    if (Copy->Telephone.isEmpty()) {
      if (Copy->Marketplace == mpAutoScout24) Refetch->ReloadAS24Data(*Copy);
      else Refetch->ReloadQuokaData(*Copy);
    }
    const QStringList Numbers = Copy->Telephone;
    Inbox->Post([Self, List, IntID, Numbers] {
      if (Self) Self->ApplyNumbers(List, IntID, Numbers);
    });
  });
  return true;
}

void TItemClickWork::ApplyNumbers(QPointer<TKTVDataList> AList, const QString& AIntID, const QStringList& ANumbers) {
  FRunning.remove(Key(AList.data(), AIntID));
  // The key is released before this test, so a fetch without numbers can be started again; first()
  // below needs a non-empty list.
  if (!AList || ANumbers.isEmpty()) return;
  // Looked up afresh by id, since rows may have moved or gone during the fetch.
  const int Index = AList->GetNodeByIntID(AIntID);
  if (Index < 0) return;
  TKTVDataEntry* Row = AList->Items()[Index]->TagObject();
  if (!Row || !Row->CarsData()) return;
  Row->CarsData()->Telephone = ANumbers;
  Row->UpdatePhone(ANumbers.first());
  emit NumbersApplied(AList.data(), AIntID);
}

void TItemClickWork::ShowDetailPage(const TDataEntry& AAd, bool AParked, IBrowserView* ABrowser) {
  IWindowContext* Context = WindowContext();
  if (!Context || !ABrowser) return;
  // Taken at the start and compared on delivery: a page begun at serial 4 is dropped if the
  // counter is at 5 by then.
  const quint64 Serial = FClickSerial;
  QPointer<TItemClickWork> Self(this);
  TDetailPagePrepare Prepare;
  if (AAd.Marketplace == mpAutoScout24 && AAd.Description.isEmpty()) {
    INumberRefetch* Refetch = &Context->OnlineServices();
    Prepare = [Refetch](TDataEntry& ACopy) { Refetch->ReloadAS24Data(ACopy); };
  }
  RenderDetailPageAsync(
      *Context->Inbox(), AAd, AParked,
      [Self, Serial, ABrowser](const QString& AHtml) {
        if (!Self) return;
        if (Serial != Self->FClickSerial) {
          ++Self->FPagesDropped;
          return;
        }
        // The browser is the window's and lives as long as the pane.
        ABrowser->SetHtml(AHtml, QUrl(QStringLiteral("about:blank")));
        ++Self->FPagesLoaded;
      },
      std::move(Prepare));
}

bool TItemClickWork::ServeBrowserClick(const TBrowserClickDecision& ADecision, TDataEntry& AAd,
                                       IBrowserView* ABrowser) {
  IWindowContext* Context = WindowContext();
  if (ADecision.Page == TBrowserClickPage::None || !ABrowser || !Context) return false;
  if (ADecision.StopLoadFirst) ABrowser->Stop();
  // Applied before the Load test, so a decision that loads nothing still switches scripting.
  if (ADecision.SetJavaScript) ABrowser->SetJavaScriptEnabled(!ADecision.JavaScriptOff);
  if (!ADecision.Load) return false;
  if (ADecision.Page == TBrowserClickPage::Detail) {
    ShowDetailPage(AAd, ADecision.ParkingVariant, ABrowser);
    // False although a page may follow: true is returned only after Navigate.
    return false;
  }
  ABrowser->ShowAboutBlank(Context->IsDarkMode());
  ABrowser->Navigate(Context->GetURL(AAd, AAd.URL()));
  return true;
}
