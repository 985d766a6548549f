#pragma once

// The work a click on a vehicle row starts besides the row's selection, for
// every pane that shows ads in a browser column (vehicles, parking place,
// parallel search, price ranking, top offers):
//  - the number re-read of an AutoScout24 or Quoka ad without telephone
//    number: a task of the global thread pool on a copy of the ad; numbers
//    it finds go, on the main thread, into the row of that listing id in
//    that list, if it is still there, whose card shows the first;
//  - the detail page: rendered off the main thread from a copy
//    (RenderDetailPageAsync) and loaded into the browser with the base
//    address "about:blank"; a page whose click is no longer the pane's
//    latest is dropped.
//
// One object per pane. Main thread only.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class IBrowserView;
struct TBrowserClickDecision;
class TDataEntry;
class TKTVDataEntry;
class TKTVDataList;

class TItemClickWork final : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

  // Whether the ad's marketplace has its numbers re-read on a click.
  static bool NeedsNumberRefetch(const TDataEntry& AAd);
  // Starts the re-read for ARow of AList when its marketplace needs one and
  // no re-read of the same listing id in the same list is running. True
  // when one was started.
  bool StartNumberRefetch(TKTVDataList* AList, TKTVDataEntry* ARow);
  bool RefetchRunning(const TKTVDataList* AList, const QString& AIntID) const;

  // A new click of the pane: every page still being rendered for an
  // earlier one is dropped when it arrives.
  void NewClick() { ++FClickSerial; }
  // Renders the detail page of a copy of AAd (AParked: the parking variant)
  // and loads it into ABrowser, unless NewClick ran meanwhile. An
  // AutoScout24 copy without description is read again first.
  void ShowDetailPage(const TDataEntry& AAd, bool AParked, IBrowserView* ABrowser);
  // Carries out a click's browser decision (KTV.App.BrowserClick) for AAd
  // in ABrowser: the load in progress stopped and JavaScript set as
  // decided; then, when the decision loads a page, the detail page
  // (ShowDetailPage) or the blank page followed by the marketplace page at
  // the data module's GetURL. True when the marketplace page was loaded (the pane
  // records it where it keeps a history).
  bool ServeBrowserClick(const TBrowserClickDecision& ADecision, TDataEntry& AAd, IBrowserView* ABrowser);
  // Pages rendered and loaded, and pages dropped as stale (for tests and logs).
  int PagesLoaded() const { return FPagesLoaded; }
  int PagesDropped() const { return FPagesDropped; }

signals:
  // A re-read put numbers into a row.
  void NumbersApplied(TKTVDataList* AList, const QString& AIntID);

private:
  // The key of a running re-read: the list's address and the listing id.
  static QString Key(const TKTVDataList* AList, const QString& AIntID);
  void ApplyNumbers(QPointer<TKTVDataList> AList, const QString& AIntID, const QStringList& ANumbers);

  QSet<QString> FRunning;
  quint64 FClickSerial = 0;
  int FPagesLoaded = 0;
  int FPagesDropped = 0;
};
