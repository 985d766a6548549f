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
// those, a link leaves the browser only when the user's own input chose
// that very link: a script of the program's own, in a script world the
// page's scripts cannot reach, notes in every frame at the user's input
// which link lies under it and judges there, in the page's own time, the
// navigation that follows (see TUrlSchemePage). A page that changes a link,
// lays a link of its own under the pointer or sends itself to a special
// address during or after the user's click gets nothing out, and each input
// hands out at most one address. Even so, whatever lies under the pointer
// counts, and a page can put anything there: a telephone, mail or outside
// link of any page but the program's own leaves only after the dealer said
// yes to a question that shows him its address (OpenLinkQuestionBox), and
// while that question is open every other special link is refused. A new
// window a page asks for is refused; one the user's click on a special link
// with a target asks for is judged as that link. The restore link besides
// only works from one of the program's own pages, and only from the page
// itself. Everything else is cancelled and logged.
//
// The program's own pages (SetHtml, ShowAboutBlank: the detail page, the
// pause and blank pages, the overview's own page) are shown under an address
// of the program's own scheme ("varnok://page/<n>", OwnPageScheme), served
// from memory by the browser (TOwnPages) to the browser alone: no web page
// can load it, embed it in a frame, open it in a window, fetch it or
// redirect to it, so no document of a web page ever has its origin - not
// even one a page rewrote with document.open(), which takes the address of
// the document that called it but keeps its own origin. Whether a
// link is on one of the program's own pages is decided by the origin of the
// document the dealer's input happened in, as the engine gives it to the
// program's own script (never the document's address, never what the
// program has asked for): only the main frame's document of that origin
// counts.
//
// A web page never holds the program's own page back: the program's own
// page goes into a page of the engine's that no web page has ever been in.
// When the page on screen has held a web page (a link, a load of the
// program's, Back), the program's own page is loaded into a new engine page
// that takes its place at once; the old one, with whatever its scripts do
// (a box it waits on, stopping every load, sending itself elsewhere), is
// retired and deleted once none of the engine's calls into it is on the
// stack. Back and Forward still lead to the pages it held, in the order
// the dealer saw them: past the new engine page's own history they load
// those pages again, each into an engine page of its own.
//
// A page's script boxes (alert, confirm, prompt) are the program's own
// (TScriptBox): over the browser only, while the rest of the window takes
// input; the engine's call waits for the answer in an event loop of its
// own, and the box goes (answered "Abbrechen") with its page, when the
// browser leaves the screen, and before any load of the program's, which
// then goes into a new engine page at once. A page's "leave this page?"
// is asked only for the dealer's own Back, Forward or Reload; the
// program's loads leave the page without asking.
//
// The program's loads (Navigate, SetHtml, ShowAboutBlank) never overlap a
// load in the engine: one asked for while the engine loads anything - one
// of the program's own pages still fetching its pictures, a slow web page,
// a page the engine went to itself - stops that load and goes out as soon
// as the engine has reported its end (a failing page asked for meanwhile
// would report no failure); of those waiting only the latest goes out. (One
// of the program's own pages asked for while a web page is in the engine
// goes into a new engine page instead, see above.) A load of the program's
// that the engine has not taken on yet, or one it reports no load for (a
// "#fragment" of the page shown), holds nothing back: the next one takes
// its place. A load whose end the engine never reports holds the next one
// back for LoadGuardMs at most. A load the engine drops for the dealer's
// click on a link of the page before, which it then refuses (a telephone
// link just then), goes out again (MaxLoadRetries). A page's script that
// keeps sending itself to special addresses holds nothing back either:
// those navigations end in the page itself (see TUrlSchemePage). A web
// address of the program's that the engine ends without a page of its own
// (an answer without content, a download) is reported as LoadFailed, as a
// page that failed is.
//
// ShowsOwnPage (which page to remember before a pause) is the browser's own
// record (from SetHtml or ShowAboutBlank); links never use it. The record
// follows the engine: a navigation the engine starts itself (a link, Back
// or Forward, a form, a page's script or redirect), also while the
// program's page still loads, ends it, and Url() then answers the engine's
// address. A view that has shown nothing yet is a (light) blank page
// already: the light blank page is recorded there, not loaded.
//
// Move it between panes by reparenting; never delete it to move it.
// Main thread only.

#include "web/KTV.GUI.WebPage.h"

#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <map>
#include <optional>
#include <vector>

class QWebEngineProfile;

// Serves the program's own pages from memory: each page asked for gets an
// address of its own ("varnok://page/<n>"); the latest OwnPagesKept stay, so
// that Back and Reload find them. Anything else of the scheme is not found.
//
// One of the program's own pages asked for again (Back, Reload) after it
// was dropped gets a short page of the program's in its place, in the look
// of the time, that says so.
class TOwnPages final : public QWebEngineUrlSchemeHandler {
public:
  static constexpr size_t OwnPagesKept = 32;
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  // The text of the page that stands in for a page no longer kept.
  static const QString& NoLongerKeptText();

  // The address under which AHtml is served from now on.
  QUrl Add(const QString& AHtml);
  void requestStarted(QWebEngineUrlRequestJob* AJob) override;

private:
  quint64 FSerial = 0;
  std::map<quint64, QByteArray> FPages;
};

class TWebBrowser final : public QWebEngineView, public IBrowserView {
public:
  explicit TWebBrowser(QWidget* AParent = nullptr);
  ~TWebBrowser() override;

  // What the restore link runs; default: the data module's DoRestore.
  void SetRestoreHandler(std::function<void()> AHandler) { FRestore = std::move(AHandler); }
  // The time an input's link may take to arrive, for this page and every
  // page that takes its place (TUrlSchemePage::SetHandOverWindow).
  void SetHandOverWindow(qint64 AMs);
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
  // The box of the page's scripts on screen, if any.
  TScriptBox* ScriptBox() const { return FPage->ScriptBox(); }
  bool CanGoBack() const override;
  bool CanGoForward() const override;
  // Back and Forward walk the pages in the order the dealer saw them: the
  // engine page's own history first, then the pages of the engine pages it
  // took the place of (FCarriedBack), respectively those Back left
  // (FCarriedForward); each of those goes into an engine page of its own
  // again. While a box of the page's scripts is open, it is answered
  // "Abbrechen" first and the step follows once its call has returned.
  void GoBack() override;
  void GoForward() override;
  void Reload() override;

public:
  // How long a load of the program's may run without the engine reporting
  // its end before the load waiting behind it goes out all the same. Far
  // beyond any page that ends at all; only an engine that lost track of a
  // load meets it.
  static constexpr int LoadGuardMs = 15000;
  // How often a load of the program's goes out again after the engine
  // dropped it for a link of the page before that it then refused (the
  // dealer's click on that page's telephone link just then).
  static constexpr int MaxLoadRetries = 5;

protected:
  // A browser that leaves the screen answers its page's box "Abbrechen".
  void hideEvent(QHideEvent* AEvent) override;

private:
  // One load the program asks for.
  struct TLoad {
    enum TKind { lkAddress, lkHtml } Kind = lkAddress;
    QUrl Url;  // the address, or the base address of a page from text
    QString Html;
    bool Own = false;  // a page the program rendered itself
    // What goes to the engine: the address, or for one of the program's
    // own pages its address under OwnPageScheme.
    QUrl Engine;
  };
  // A new engine page with the browser's settings and handlers.
  TUrlSchemePage* MakePage();
  // What the pages of the engine page replaced become.
  enum TCarry {
    cyNewLoad,   // a load of the program's: they lie behind (Back), nothing lies ahead any more
    cyBackward,  // Back from its first page: they lie ahead (Forward)
    cyForward,   // Forward from its last page: they lie behind, what lies ahead stays
  };
  // A new engine page takes the place of the one in the view, which is
  // retired and deleted once none of the engine's calls into it is on the
  // stack; nothing of its loads is waited for.
  void ReplacePage(TCarry ACarry = cyNewLoad);
  // Loads AUrl (an engine address: a web page or one of the program's own
  // pages kept) into a new engine page, for Back or Forward (ACarry).
  void StartCarried(const QUrl& AUrl, TCarry ACarry);
  // Hands ALoad to the engine now, or stops the engine's load and hands it
  // over after that load's end.
  void Request(TLoad ALoad);
  // AAgain: the same load once more, after the engine dropped it.
  void Start(TLoad ALoad, bool AAgain = false);
  // The engine reports a load that it runs (or the end of which is on its
  // way): a load asked for now must wait for that end.
  bool EngineBusy() const { return page()->isLoading() || (FInFlight && FStartSeen); }
  // The engine reported the end of a load (or the guard ran out).
  void OnLoadEnded(bool AGuard);
  // The engine starts a navigation of the main frame that it was not asked
  // for by Start.
  void OnEngineNavigation(const QUrl& AUrl, bool ARedirect);

  QWebEngineProfile* FProfile = nullptr;
  TOwnPages* FOwnPages = nullptr;
  TUrlSchemePage* FPage = nullptr;
  // The engine page has held something other than the program's own pages
  // (a web page, or anything the engine went to by itself): it is not
  // trusted to give way to the program's next own page.
  bool FTainted = false;
  bool FJavaScriptEnabled = true;
  // The pages (web pages and the program's own) of the engine pages
  // replaced, in the order the dealer saw them: behind the engine page's
  // history (oldest first), and ahead of it (nearest first); at most
  // CarriedMax each.
  static constexpr size_t CarriedMax = 32;
  std::vector<QUrl> FCarriedBack;
  std::vector<QUrl> FCarriedForward;
  // The address the latest load went to in the engine.
  QUrl FEngineAddress;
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
  // The load in flight, for when the engine drops it for a page's link it
  // then refuses; how often it went out again for that.
  std::optional<TLoad> FInFlightLoad;
  int FRetries = 0;
  // The latest load asked for while another ran.
  std::optional<TLoad> FQueued;
  // Anything was ever handed to the engine.
  bool FLoadedOnce = false;
  QTimer FGuard;
};
