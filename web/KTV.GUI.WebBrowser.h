#pragma once

// TWebBrowser: the main window's one built-in browser, a web view that
// presents itself to sites as a phone (PhoneUserAgent) and implements
// IBrowserView for the data module and the panes.
//
// It has a profile of its own, named "browser", whose files lie below the
// program folder ("browser/"); its HTTP cache is on when the browser is made
// and off once the window places it in a pane (SetCacheEnabled; off keeps
// nothing, yet never empties the disk cache under a running load).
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
// those, only a link of the main frame leaves the browser, and only when
// the user's own input chose that very link: a script of the program's own,
// in a script world the page's scripts cannot reach, notes at the user's
// input which link lies under it (see TUrlSchemePage). A page that changes
// a link, lays a link of its own under the pointer or sends itself to a
// special address during or after the user's click gets nothing out, and
// each input hands out at most one address. A new window a page asks for
// is refused. The restore link besides only works while the page shown is
// one of the program's own (SetHtml, ShowAboutBlank, until another address
// is shown). Everything else is cancelled and logged.
//
// The program's loads (Navigate, SetHtml, ShowAboutBlank) never overlap a
// load in the engine: one asked for while the engine loads anything - one
// of the program's own pages still fetching its pictures, a slow web page,
// a page the engine went to itself - stops that load and goes out as soon
// as the engine has reported its end; of those waiting only the latest
// goes out. (A page from text asked for while another page loads is
// otherwise committed under its raw "data:" address, and a failing page
// asked for then reports no failure.) A load of the program's that the
// engine has not taken on yet, or one it reports no load for (a
// "#fragment" of the page shown), holds nothing back: the next one takes
// its place. A load whose end the engine never reports holds the next one
// back for LoadGuardMs at most. A web address of the program's that the
// engine ends without a page of its own (an answer without content, a
// download) is reported as LoadFailed, as a page that failed is.
//
// Which page is the program's own is the browser's own record (from SetHtml
// or ShowAboutBlank), never the engine's idea of the address. The record
// follows the engine: a navigation the engine starts itself (a link, Back
// or Forward, a form, a page's script or redirect), also while the
// program's page still loads, ends it, and Url() then answers the engine's
// address. A view that has shown nothing yet is a (light) blank page
// already: the light blank page is recorded there, not loaded.
//
// Move it between panes by reparenting; never delete it to move it.
// Main thread only.

#include "app/KTV.App.Browser.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <QTimer>

#include <functional>
#include <optional>

class QWebEngineProfile;

// The page of the main browser: judges every navigation.
//
// What the user chose is noted at the input itself, not when the navigation
// arrives (by then the page may have put anything under the pointer): a
// script in a world of the program's own (ClickWorld), installed at every
// document's creation in the main frame, listens, before any script of the
// page can, to the trusted pointer-down and click events and to Return on a
// focused link, and notes the last few inputs: the link ("a" or "area") and
// its address under the pointer at the press, confirmed by the click on the
// same link with the same address (or Return on the focused link). A
// special address leaves only when it is the address of such an input, the
// navigation arrives within the hand-over window (HandOverWindowMs) of it, and the input has not
// been used: every navigation of the main frame uses up the input on its
// address, or every input noted when none is on its address.
class TUrlSchemePage final : public QWebEnginePage {
public:
  // The script world of the program's own that holds the inputs noted.
  static constexpr quint32 ClickWorld = QWebEngineScript::UserWorld + 1;
  // How long after the user's input its link may still leave the browser:
  // a link is handed on within milliseconds of the click; a page that holds
  // it back to send it later is no longer the user's choice.
  static constexpr qint64 HandOverWindowMs = 1000;

  // ARestore runs (queued, from the event loop) for the restore link;
  // AIsOwnPage tells whether the page shown is one the program rendered.
  TUrlSchemePage(QWebEngineProfile* AProfile, std::function<void()> ARestore, std::function<bool()> AIsOwnPage,
                 QObject* AParent = nullptr);

  // The time an input's link may take to arrive (HandOverWindowMs unless
  // set): tests widen it beyond any machine's load, or shorten it.
  void SetHandOverWindow(qint64 AMs) { FHandOverWindowMs = AMs; }

protected:
  bool acceptNavigationRequest(const QUrl& AUrl, NavigationType AType, bool AIsMainFrame) override;
  // No page opens windows of its own (a pop-up, a link with a target, a
  // script's window.open): refused and logged.
  QWebEnginePage* createWindow(WebWindowType AType) override;

private:
  bool Judge(const QUrl& AUrl, const TNavigationSource& ASource);

  std::function<void()> FRestore;
  std::function<bool()> FIsOwnPage;
  qint64 FHandOverWindowMs = HandOverWindowMs;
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

  // While a load asked for waits or runs: its address (the base address
  // of a page from text, "about:blank"); then the address of the program's
  // own page as it gave it, or the engine's address of a web page. Once the
  // engine went elsewhere by itself, the engine's address.
  QString Url() const override;
  bool ShowsOwnPage() const override { return FOwn; }
  void Navigate(const QString& AUrl) override;
  void SetHtml(const QString& AHtml, const QUrl& ABaseUrl) override;
  void ShowAboutBlank(bool ADark) override;
  // Stops the engine's load; a load asked for and waiting goes out after it.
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

public:
  // How long a load of the program's may run without the engine reporting
  // its end before the load waiting behind it goes out all the same. Far
  // beyond any page that ends at all; only an engine that lost track of a
  // load meets it.
  static constexpr int LoadGuardMs = 15000;

private:
  // One load the program asks for.
  struct TLoad {
    enum TKind { lkAddress, lkHtml } Kind = lkAddress;
    QUrl Url;  // the address, or the base address of a page from text
    QString Html;
    bool Own = false;  // a page the program rendered itself
  };
  // Hands ALoad to the engine now, or stops the engine's load and hands it
  // over after that load's end.
  void Request(TLoad ALoad);
  void Start(TLoad ALoad);
  // The engine reports a load that it runs (or the end of which is on its
  // way): a load asked for now must wait for that end.
  bool EngineBusy() const { return page()->isLoading() || (FInFlight && FStartSeen); }
  // The engine reported the end of a load (or the guard ran out).
  void OnLoadEnded(bool AGuard);
  // The engine starts a navigation of the main frame that it was not asked
  // for by Start.
  void OnEngineNavigation(const QUrl& AUrl, bool ARedirect);
  // Whether the page on screen is one of the program's own: recorded as own
  // and no other load asked for since.
  bool OwnPageOnScreen() const { return FOwn && !FInFlight && !FQueued; }

  QWebEngineProfile* FProfile = nullptr;
  TUrlSchemePage* FPage = nullptr;
  std::function<void()> FRestore;
  // The latest load asked for: its address and whether the page is one of
  // the program's own. Own stays until the engine moves to another address
  // after that load, or starts a navigation of its own.
  QUrl FAddress;
  bool FOwn = false;
  // The engine went elsewhere by itself since the latest load asked for.
  bool FFollowEngine = false;
  // A load of the program's is with the engine and has not ended; whether
  // the engine reported it started (an end reported before is an older
  // load's).
  bool FInFlight = false;
  bool FStartSeen = false;
  // The load in flight is one of the program's own pages; the address it
  // is on its way to (after its site's redirects).
  bool FCurrentOwn = false;
  QUrl FInFlightUrl;
  // The program stopped the engine since the load in flight went out: the
  // end that follows is no failure of that load's page.
  bool FStopAsked = false;
  // The latest load asked for while another ran.
  std::optional<TLoad> FQueued;
  // Anything was ever handed to the engine.
  bool FLoadedOnce = false;
  QTimer FGuard;
};
