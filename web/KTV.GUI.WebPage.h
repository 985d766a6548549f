#pragma once

// TUrlSchemePage: every engine page the program makes - the main browser's
// and those of the web-tool sheets (map, route, rail connection,
// valuation) - is of this class, with one set of rules:
//  - a special link (telephone, mail, "extern:") leaves the engine only
//    when the dealer's own input chose that very link, and only after he
//    said yes to the link question that shows where it goes; every other
//    scheme the engine does not load is refused and logged;
//  - a page never opens a window: a link the dealer clicked that asks for
//    one loads in the page's own view under the same rules as any link;
//  - the boxes of a page's scripts (alert, confirm, prompt, "leave this
//    page?") are the program's own box over that page's view only, never a
//    window-wide one; from a site's second box on the dealer may stop that
//    site's boxes; a box is answered "Abbrechen" when its view goes;
//  - a page is deleted only once none of the engine's calls into it is on
//    the stack (DeleteWhenFree).
// A profile that such pages run on is made ready by PreparePageProfile.
// The program's own pages (served by the browser, see TOwnPages) live under
// OwnPageScheme; only the browser shows them.
//
// Main thread only.

#include "app/KTV.App.Browser.h"
#include "web/KTV.GUI.ScriptBox.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QMessageBox;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;

// The scheme of the program's own pages in the engine, and their origin.
// It is registered with the engine when the application object is made,
// before any page exists.
inline constexpr char OwnPageScheme[] = "varnok";
QString OwnPagesOrigin();
// Whether AUrl, an address of the engine's, is one of the program's own
// pages.
inline bool IsOwnPageAddress(const QUrl& AUrl) {
  return AUrl.scheme() == QLatin1String(OwnPageScheme);
}

// The background of the dark look's own pages (blank_dark.html, the pause
// page): a new engine page has it before anything is painted, so that the
// switch to the program's own page never shows the engine's white.
QColor OwnPagesDarkBackground();

// What every profile of the program's engine pages needs: links to schemes
// the engine does not know reach the page (which judges them) only when the
// user's own click or key led there, never from a script, a timer or a
// refresh; no page reads local files.
void PreparePageProfile(QWebEngineProfile& AProfile);

// The page of the main browser: judges every navigation.
//
// What the user chose is noted at the input itself, not when the navigation
// reaches the window thread (by then the page may have put anything under
// the pointer, and a busy window thread may have held the navigation back
// for long): a script in a world of the program's own (ClickWorld),
// installed at every document's creation in every frame, listens, before
// any script of the page can, to the trusted pointer-down and click events
// and to Return on a link the user himself moved the focus to (Tab,
// Shift+Tab or a press on it), and notes the last few inputs: the link ("a"
// or "area", an SVG "a"; inside open shadow roots too) and its address
// under the pointer at the press, confirmed by the click on the same link
// with the same address (a double click's second click is no new choice),
// or the focused link at Return. Each navigation of that frame uses up the
// newest unused input on its address, or every input noted when none is on
// its address, and the script reports it with the input's age in the
// page's own time (the event's time against the time the navigation was
// asked). A navigation that frame reports nothing for (a frame written by
// a script before any page of its own, a new window) passes when the input
// on its address was handled without the page cancelling the link's own
// action. The reports come through the page's console under a prefix that
// only the program's script knows. A special address leaves only with such
// an input, within the hand-over window (HandOverWindowMs) of it.
class TUrlSchemePage final : public QWebEnginePage {
public:
  // The script world of the program's own that notes the inputs.
  static constexpr quint32 ClickWorld = QWebEngineScript::UserWorld + 1;
  // How long after the user's input its link may still leave the browser:
  // a link is handed on within milliseconds of the click; a page that holds
  // it back to send it later is no longer the user's choice.
  static constexpr qint64 HandOverWindowMs = 1000;
  // How long a special navigation waits for the report of the input that
  // chose it (it is sent before the navigation, so it has come unless the
  // frame has no such script); then it is refused.
  static constexpr int ReportWaitMs = 2000;
  // How long the question's button that lets a link leave takes no click.
  static constexpr int QuestionGoDelayMs = 500;

  // ARestore runs (queued, from the event loop) for the restore link.
  TUrlSchemePage(QWebEngineProfile* AProfile, std::function<void()> ARestore, QObject* AParent = nullptr);
  ~TUrlSchemePage() override;

  // The time an input's link may take to arrive (HandOverWindowMs unless
  // set): tests widen it beyond any machine's load, or shorten it.
  void SetHandOverWindow(qint64 AMs) { FHandOverWindowMs = AMs; }
  qint64 HandOverWindow() const { return FHandOverWindowMs; }

  // The page leaves the view for good: from now on it lets nothing leave
  // and asks nothing; an open question about one of its links goes, and
  // so does an open box of its scripts (answered "Abbrechen").
  void Retire();
  // Deletes the page once none of the engine's calls into it is on the
  // stack (a box of its scripts waits for its answer in such a call): at
  // once when there is none, else as soon as the last one has returned.
  void DeleteWhenFree();
  // A call of the engine's into the page is on the stack: the box of one
  // of its scripts waits for the dealer.
  bool InEngineCall() const { return FEngineCalls > 0; }
  // The box of the page's scripts on screen, if any.
  TScriptBox* ScriptBox() const { return FScriptBox; }
  // Answers the open box of the page's scripts "Abbrechen" (its engine
  // call returns once the event loop gets back to it).
  void CancelScriptBox();
  // Runs AWork from the event loop once no engine call into the page is
  // on the stack (from the event loop in any case). The browser's own work
  // on the page (Back, Reload, Stop) waits so for a box's call to return.
  void WhenFree(QObject* AContext, std::function<void()> AWork);
  // The dealer's own Back, Forward or Reload is on its way: a "leave this
  // page?" question that comes for it is asked; every other one (the
  // program's loads, a page's script) is answered "leave" at once.
  void ExpectDealerLeave();
  // Where the dealer is when a box of the page's scripts takes the
  // keyboard: the page's view (unless set), or the sheet that holds it.
  void SetScriptBoxScope(QWidget* AScope) { FScriptBoxScope = AScope; }
  // Runs when a box of the page's scripts opens (the engine reports
  // nothing while it waits for it: the browser answers for what it knows).
  void SetOnScriptBox(std::function<void()> AOnBox) { FOnScriptBox = std::move(AOnBox); }
  // Runs just before the page loads, in its own view, a web address whose
  // link asked for a new window (the view's owner takes it as a link of
  // the page's).
  void SetOnWindowLink(std::function<void(const QUrl&)> AOnLink) { FOnWindowLink = std::move(AOnLink); }
  // The site (scheme, host, port) whose boxes the page counts, and whether
  // the dealer stopped them.
  QUrl ScriptBoxSite() const { return FScriptBoxesOf; }
  bool ScriptBoxesStopped() const { return FScriptBoxesStopped; }
  // The site of an address: its scheme, host and port.
  static QUrl SiteOf(const QUrl& AUrl);
  // A load of the program's goes out: no such question is the dealer's.
  void ForgetDealerLeave() { FDealerLeaveUntil = -1; }

protected:
  bool acceptNavigationRequest(const QUrl& AUrl, NavigationType AType, bool AIsMainFrame) override;
  // The engine's new windows are never opened: a link the dealer clicked
  // that asks for one loads in the page's own view (see OnNewWindow).
  QWebEnginePage* createWindow(WebWindowType AType) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel ALevel, const QString& AMessage, int ALine,
                                const QString& ASource) override;
  // The script boxes: the program's own box over the browser (TScriptBox),
  // never the engine's window-wide one.
  void javaScriptAlert(const QUrl& ASecurityOrigin, const QString& AMessage) override;
  bool javaScriptConfirm(const QUrl& ASecurityOrigin, const QString& AMessage) override;
  bool javaScriptPrompt(const QUrl& ASecurityOrigin, const QString& AMessage, const QString& ADefault,
                        QString* AResult) override;

private:
  // An input of the user on a special link, as a frame's script reported it.
  struct TInputReport {
    QString Id;
    QUrl Href;
    bool Ended = false;      // its events are handled
    bool Prevented = false;  // the page cancelled the link's own action
    bool Used = false;       // an address went out for it
    // It happened in the main frame's document, and that document has the
    // origin of the program's own pages.
    bool OwnDocument = false;
  };
  // A special navigation a frame asked for, as its script judged it.
  struct TNavigationReport {
    QUrl Url;
    QString InputId;  // the input it used up; empty: none
    qint64 AgeMs = 0;
    QString Why;  // why no input chose it
    bool Used = false;
    qint64 At = 0;  // FClock when it came
  };
  // A special navigation or new window waiting for the reports it needs.
  struct TWaiting {
    QUrl Url;
    TNavigationSource Source;
    bool Window = false;
    qint64 Since = 0;  // FClock
  };

  // A page asks for a new window: never opened. A web link the dealer
  // clicked loads in this page instead, under the rules of every link of
  // the page; a special link's own window is judged as that link; anything
  // else is refused.
  void OnNewWindow(QWebEngineNewWindowRequest& ARequest);
  void OnReport(const QString& AJson);
  // Decides every waiting navigation whose reports have come (or waited
  // ReportWaitMs), in order.
  void Settle();
  // Whether the user's input chose AWaiting's address (AWhy: why not);
  // nothing while the reports that tell have not come.
  // AOwnDocument: the input that chose it happened in one of the
  // program's own pages, in the main frame.
  std::optional<bool> ChosenByInput(const TWaiting& AWaiting, QString& AWhy, bool& AOwnDocument);
  void Decide(const TWaiting& AWaiting, bool AChosen, const QString& AWhy, bool AOwnDocument);
  bool Judge(const QUrl& AUrl, const TNavigationSource& ASource);
  void Ask(const TLinkQuestion& AQuestion, std::function<void()> AOnYes);

  // Shows a box of the page's scripts and waits for the answer (or the
  // page's retirement) in an event loop of its own.
  TScriptBoxAnswer RunScriptBox(TScriptBoxKind AKind, const QUrl& AOrigin, const QString& AMessage,
                                const QString& ADefault);
  // A page of AUrl's site is shown: the boxes of another site before it
  // are forgotten.
  void FollowScriptBoxSite(const QUrl& AUrl);
  // After an engine call into the page returned: its deletion or the
  // work that waited for it.
  void EngineCallEnded();

  std::function<void()> FRestore;
  bool FRetired = false;
  // Engine calls into the page on the stack; the page is to go once none
  // is; work waiting for that.
  int FEngineCalls = 0;
  bool FDeleteWhenFree = false;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FWhenFree;
  QPointer<TScriptBox> FScriptBox;
  QPointer<QWidget> FScriptBoxScope;
  std::function<void()> FOnScriptBox;
  std::function<void(const QUrl&)> FOnWindowLink;
  // The boxes of the site shown (scheme, host, port): how many came, and
  // whether the dealer stopped them; both start anew once a page of
  // another site is loaded here (a page that changes its own address, or
  // goes to another address of its site, keeps them).
  int FScriptBoxes = 0;
  bool FScriptBoxesStopped = false;
  QUrl FScriptBoxesOf;
  // Until then (FClock) a "leave this page?" question is the dealer's own.
  qint64 FDealerLeaveUntil = -1;
  qint64 FHandOverWindowMs = HandOverWindowMs;
  // The address of the main frame's navigation this page was asked about
  // last, until its load ends (empty: none).
  QUrl FJudged;
  // What the program's script writes before each report (random per page).
  QString FReportPrefix;
  QElapsedTimer FClock;
  std::deque<TInputReport> FInputs;
  std::deque<TNavigationReport> FNavigations;
  std::deque<TWaiting> FWaiting;
  QTimer FWaitLimit;
  QPointer<QMessageBox> FQuestion;
};
