#pragma once

// TWebBrowser: the main window's one built-in browser, a web view that
// presents itself to sites as a phone (PhoneUserAgent) and implements
// IBrowserView for the data module and the panes.
//
// It has a profile of its own, named "browser", whose files lie below the
// program folder ("browser/"); its HTTP cache is on when the browser is made
// and off once the window places it in a pane (SetCacheEnabled).
//
// Every navigation (main frame and sub-frames, links, redirects, forms, the
// program's own Navigate) passes TUrlSchemePage::acceptNavigationRequest,
// which lets HandleNavigation judge it: the restore link runs the restore
// handler, "extern:" web addresses, "tel:" and "mailto:" go to the launcher,
// and none of them, nor any other special address, is loaded. A main
// frame's page that fails to load is reported as LoadFailed (the overview
// replaces the engine's error page with the program's own).
//
// Special links are the user's, never a page's: the web engine passes links
// to schemes it does not know on only when the user's own input (a click, a
// key) led to them, so a script, a timer or a refresh gets nowhere. Of
// those, only a click on a link of the main frame leaves the browser, and
// only to the address of a link one of the user's last clicks landed on:
// the page is asked, from a script world of the program's own that the
// page's scripts cannot reach, which links lie where the mouse button was
// released. A page's click handler that sets the address itself, or clicks
// a hidden link of its own, while the user clicks an ordinary link, gets
// nothing out, and each click hands out at most one address. A new window
// a page asks for is refused. The restore link besides only works while the
// page shown is one of the program's own (SetHtml, ShowAboutBlank, until
// another address is shown). Everything else is cancelled and logged.
//
// Move it between panes by reparenting; never delete it to move it.
// Main thread only.

#include "app/KTV.App.Browser.h"

#include <QPointF>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;

class TUrlSchemePage final : public QWebEnginePage {
public:
  // ARestore runs (queued, from the event loop) for the restore link;
  // AIsOwnPage tells whether the page shown is one the program rendered.
  TUrlSchemePage(QWebEngineProfile* AProfile, std::function<void()> ARestore, std::function<bool()> AIsOwnPage,
                 QObject* AParent = nullptr);

  // The user released a mouse button at APos (the view's coordinates) at
  // ATime (the event's time stamp: one release seen twice counts once).
  void NoteClick(const QPointF& APos, ulong ATime);

protected:
  bool acceptNavigationRequest(const QUrl& AUrl, NavigationType AType, bool AIsMainFrame) override;
  // No page opens windows of its own (a pop-up, a link with a target, a
  // script's window.open): refused and logged.
  QWebEnginePage* createWindow(WebWindowType AType) override;

private:
  bool Judge(const QUrl& AUrl, const TNavigationSource& ASource);

  std::function<void()> FRestore;
  std::function<bool()> FIsOwnPage;
  // The last few clicks, oldest first: where each was released, its number
  // and whether it handed out an address already. The engine may report a
  // click's navigation after later clicks.
  struct TClick {
    QPointF At;
    ulong Time = 0;
    quint64 Number = 0;
    bool Used = false;
  };
  QList<TClick> FClicks;
  quint64 FClickCount = 0;
  // The address of the main frame's navigation this page was asked about
  // last, until its load ends (empty: none).
  QUrl FJudged;
};

class TWebBrowser final : public QWebEngineView, public IBrowserView {
public:
  explicit TWebBrowser(QWidget* AParent = nullptr);
  ~TWebBrowser() override;

  // What the restore link runs; default: the data module's DoRestore.
  void SetRestoreHandler(std::function<void()> AHandler) { FRestore = std::move(AHandler); }
  QWebEngineProfile* Profile() const { return FProfile; }

  QString Url() const override;
  void Navigate(const QString& AUrl) override;
  void SetHtml(const QString& AHtml, const QUrl& ABaseUrl) override;
  void ShowAboutBlank(bool ADark) override;
  void Stop() override;
  bool IsShown() const override { return !isHidden(); }
  void SetShown(bool AShown) override { setVisible(AShown); }
  void SetCacheEnabled(bool AEnabled) override;
  bool CacheEnabled() const override;
  void SetJavaScriptEnabled(bool AEnabled) override;
  bool CanGoBack() const override;
  bool CanGoForward() const override;
  void GoBack() override { back(); }
  void GoForward() override { forward(); }
  void Reload() override { reload(); }

protected:
  // The engine's input widget is a child of the view, made when a page
  // first shows: the view watches the clicks it gets.
  bool event(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  QWebEngineProfile* FProfile = nullptr;
  TUrlSchemePage* FPage = nullptr;
  std::function<void()> FRestore;
  // The address of the program's own page that was asked for last (empty:
  // none); it is forgotten as soon as another address is shown.
  QUrl FOwnPage;
};
