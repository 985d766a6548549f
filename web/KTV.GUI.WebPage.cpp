#include "web/KTV.GUI.WebPage.h"

#include "web/KTV.GUI.LinkQuestionBox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QThread>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcWebPage, "varnok.web.page", QtWarningMsg)

// Notes the user's inputs in the program's own script world, at the input,
// in every frame, and reports to the program (on the page's console, each
// report behind the prefix %1, which only this script knows) what it saw:
//  - an input on a special link ("input", with its address): the link under
//    the pointer when the primary button goes down, confirmed by the click
//    that follows on the same link with the same address; or Return on a
//    link the user himself moved the focus to (a Tab or Shift+Tab whose
//    own focus move landed there, or a press on it), while it lies in view;
//  - the end of its events ("end"), and whether the page cancelled the
//    link's own action then;
//  - every special navigation the frame asks for ("nav"): the newest unused
//    input on that very address is used up, and its age is taken at once,
//    in the page's own time (the input event's time against now); without
//    one, every input noted so far is used up, so that no later navigation
//    can pass for them, and the report says why. Such a navigation, refused
//    in any case, is cancelled in the page where it can be, and reported at
//    most once a second.
// Only the browser's own (trusted) events count; listening on the window in
// the capturing phase, installed before the document's first script, it
// hears each event before any listener of the page can change the link,
// move it or stop the event. A document rewritten by document.open() loses
// every listener: they are added again when its content is replaced. A
// frame of the same origin that a script wrote before any page of its own
// came gets the same listeners from its parent (the engine runs no script
// of the program's there), and again whenever it is written anew (its load
// tells the parent). A click with a count above one (a double click's
// second) is no new choice.
const char RecordInputScript[] = R"JS(
(function () {
  'use strict';
  var prefix = '%1';
  // Set on each window (of this script world only) that notes inputs.
  var mark = 'varnokNotesInputs';
  // Set on each such window: uses up an input of it, or of its frames.
  var takes = 'varnokTakesInput';
  var info = console.info.bind(console);
  var HTML = 'http://www.w3.org/1999/xhtml', SVG = 'http://www.w3.org/2000/svg';
  function report(o) { info(prefix + JSON.stringify(o)); }
  // An address longer than %2 characters is refused by the program for its
  // length alone: it is no special link here and never reported, so that no
  // report of megabytes reaches the program, and a navigation to it ends in
  // the page (below).
  var longest = %2;
  function specialScheme(href) { return /^(tel|mailto|extern|doapp):/i.test(href); }
  function special(href) { return href.length <= longest && specialScheme(href); }
  function isLink(n) {
    if (!n || n.nodeType !== 1) return false;
    if (n.namespaceURI === HTML) return (n.localName === 'a' || n.localName === 'area') && n.hasAttribute('href');
    if (n.namespaceURI === SVG)
      return n.localName === 'a' && (n.hasAttribute('href') || n.hasAttributeNS('http://www.w3.org/1999/xlink', 'href'));
    return false;
  }
  function linkOf(e) {
    var path = e.composedPath();
    for (var i = 0; i < path.length; ++i) if (isLink(path[i])) return path[i];
    return null;
  }
  function hrefOf(a) {
    if (!a) return '';
    var h = a.href;
    if (typeof h === 'string') return h;
    try { return new URL(h.baseVal, a.baseURI).href; } catch (x) { return ''; }
  }
  function install(win) {
    try {
      if (win[mark]) return;
      Object.defineProperty(win, mark, { value: function () { refresh(); adoptAll(); } });
    } catch (x) {
      return;  // another origin's frame: its own script notes its inputs
    }
    var frame = Math.random().toString(36).slice(2, 10);
    var serial = 0;
    var inputs = [];
    var credit = null;
    var tabKey = null;
    var frames = 0;
    // Special navigations of the page ended here, since the last report.
    var stopped = 0, stoppedReported = -1e9, longReported = -1e9;
    function focused() {
      var a = win.document.activeElement;
      while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
      return a;
    }
    function inView(a) {
      if (a.localName === 'area') return true;
      var r = a.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && r.right > 0 && r.bottom > 0 && r.left < win.innerWidth &&
             r.top < win.innerHeight;
    }
    function newest() { return inputs.length ? inputs[inputs.length - 1] : null; }
    function add(input) {
      input.id = frame + '.' + (++serial);
      inputs.push(input);
      while (inputs.length > 4) inputs.shift();
    }
    function start(input) {
      if (!special(input.href)) return;
      // The origin of the document the input happened in, as the engine
      // knows it (not its address: document.open() gives a document the
      // address of the one that called it, never its origin).
      report({ t: 'input', id: input.id, href: input.href, origin: String(win.origin), top: win === win.top });
      setTimeout(function () { report({ t: 'end', id: input.id, prevented: input.ev.defaultPrevented }); }, 0);
    }
    var listeners = {
      pointerdown: function (e) {
        if (!e.isTrusted) return;
        // A press whose click never came counts for nothing.
        var last = newest();
        if (last && !last.done) last.used = true;
        var a = e.isPrimary && e.button === 0 ? linkOf(e) : null;
        credit = a;
        if (a) add({ el: a, href: hrefOf(a), done: false, key: false, at: 0, used: false, ev: e });
      },
      click: function (e) {
        if (!e.isTrusted) return;
        var last = newest();
        if (!last || last.used) return;
        var a = linkOf(e);
        var same = a !== null && last.el === a && hrefOf(a) === last.href;
        // Return clicks the focused link: a link changed meanwhile loses it.
        if (last.key) { if (same) last.ev = e; else last.used = true; return; }
        if (last.done) return;
        if (!same || e.detail > 1) { last.used = true; return; }
        last.done = true;
        last.at = e.timeStamp;
        last.ev = e;
        start(last);
      },
      keydown: function (e) {
        if (!e.isTrusted) return;
        if (e.key === 'Tab' && !e.altKey && !e.ctrlKey && !e.metaKey) {
          // Its own focus move comes after the page's listeners, in this task.
          tabKey = e;
          setTimeout(function () { if (tabKey === e) tabKey = null; }, 0);
          return;
        }
        tabKey = null;
        if (e.key !== 'Enter' || e.repeat || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
        var a = focused();
        if (!isLink(a) || a !== credit || !inView(a)) return;
        var input = { el: a, href: hrefOf(a), done: true, key: true, at: e.timeStamp, used: false, ev: e };
        add(input);
        start(input);
      },
      focusin: function (e) {
        if (!e.isTrusted) return;
        var t = e.composedPath()[0];
        if (tabKey && tabKey.eventPhase === 0 && !tabKey.defaultPrevented) {
          credit = isLink(t) ? t : null;
          tabKey = null;
        } else if (t !== credit) credit = null;
      }
    };
    // The document's root when the listeners were added: a document written
    // anew has another one, and no listeners.
    var root = null;
    // Uses up the newest unused input on the address url of this frame,
    // else of a frame of this origin inside it (a link there whose target
    // is a frame above it): its id and its age, in the time of the frame
    // the input happened in.
    function take(url, depth) {
      for (var i = inputs.length - 1; i >= 0; --i)
        if (inputs[i].done && !inputs[i].used && inputs[i].href === url) {
          inputs[i].used = true;
          return { id: inputs[i].id, age: Math.round(win.performance.now() - inputs[i].at) };
        }
      return depth < 8 ? takeInFrames(url, depth + 1) : null;
    }
    function takeInFrames(url, depth) {
      for (var i = 0; i < win.frames.length; ++i) {
        try {
          var f = win.frames[i], found = f[takes] ? f[takes](url, depth) : null;
          if (found) return found;
        } catch (x) {}  // another origin's frame: its own script judges its inputs
      }
      return null;
    }
    Object.defineProperty(win, takes, { value: take });
    function listen() {
      root = win.document.documentElement;
      for (var type in listeners) win.addEventListener(type, listeners[type], true);
      win.document.addEventListener('load', frameLoaded, true);
      win.addEventListener('load', adoptAll);
    }
    function refresh() {
      if (win.document.documentElement !== root) listen();
    }
    // Frames of this origin without the engine's copy of this script get
    // this one; those written anew get their listeners again.
    function adoptAll() {
      frames = win.frames.length;
      for (var i = 0; i < frames; ++i) {
        try {
          var f = win.frames[i];
          if (f[mark]) f[mark]();
          else install(f);
        } catch (x) {}
      }
    }
    function frameLoaded(e) {
      var t = e.target;
      if (t && (t.localName === 'iframe' || t.localName === 'frame')) adoptAll();
    }
    listen();
    new MutationObserver(function () {
      refresh();
      if (win.frames.length !== frames) adoptAll();
    }).observe(win.document, { childList: true, subtree: true });
    if (win.navigation) win.navigation.addEventListener('navigate', function (e) {
      var url = e.destination.url, found = null, i;
      for (i = inputs.length - 1; i >= 0; --i)
        if (inputs[i].done && !inputs[i].used && inputs[i].href === url) { found = inputs[i]; break; }
      var why = '';
      if (found) {
        found.used = true;
        found = { id: found.id, age: Math.round(win.performance.now() - found.at) };
      } else if (special(url)) found = takeInFrames(url, 1);
      if (!found) {
        var any = false;
        for (i = 0; i < inputs.length; ++i) {
          if (inputs[i].done && !inputs[i].used) any = true;
          inputs[i].used = true;
        }
        why = any ? 'another address than the links of the user\'s inputs' : 'no input of the user on a link';
      }
      if (url.length > longest && specialScheme(url)) {
        // Refused for its length alone, whoever asked for it: it ends here,
        // before the engine hands megabytes around on the program's window
        // thread. Its scheme is reported at most once a second.
        var ended = e.cancelable;
        if (ended) e.preventDefault();
        var at = win.performance.now();
        if (at - longReported >= 1000) {
          longReported = at;
          report({ t: 'long', scheme: url.slice(0, url.indexOf(':')).toLowerCase(), stopped: ended });
        }
        return;
      }
      if (!special(url)) return;
      if (!found && e.cancelable) {
        // Refused in any case: it ends here, before the engine starts a
        // navigation for it (a page that repeats it would keep the engine
        // from the program's next page), and is reported once a second.
        e.preventDefault();
        ++stopped;
        var now = win.performance.now();
        if (now - stoppedReported < 1000) return;
        stoppedReported = now;
        var act = win.navigator.userActivation;
        report({ t: 'nav', url: url, why: why, stopped: stopped, top: win === win.top, form: !!e.formData,
                 act: !!(act && act.isActive) });
        stopped = 0;
        return;
      }
      report(found ? { t: 'nav', url: url, id: found.id, age: found.age }
                   : { t: 'nav', url: url, why: why });
    });
  }
  install(window);
})();
)JS";

// How many reports of each kind are kept.
constexpr size_t KeptReports = 16;
// The longest special address the input script reports: four times the
// longest address the program lets leave (LinkQuestionAddressLengthMax, in
// its escaped form; the page's form of an address may be up to three times
// as long), so that every address that may leave is reported.
constexpr int ReportedAddressMax = 4 * LinkQuestionAddressLengthMax;
// The longest report the script sends (an address and a few short fields,
// each character escaped at most once more by JSON): anything longer is no
// report of its and is not parsed.
constexpr qsizetype ReportMax = 2 * ReportedAddressMax + 4096;
// How long a navigation's report waits for its navigation (a report whose
// navigation the page cancelled is never used).
constexpr qint64 NavigationReportLifeMs = 10000;

// The program's own pages live under a scheme of their own, which the
// engine must know before its first page exists: with a host, so that its
// documents have an origin of their own ("varnok://page"). (Not as a local
// scheme: the engine gives local documents an opaque origin while local
// content may not read files, which the browser forbids.) That no web page
// gets there is the browser's business: its page refuses every navigation
// there but its own, and TOwnPages serves nothing a page asks for.
void RegisterOwnPageScheme() {
  QWebEngineUrlScheme Scheme(OwnPageScheme);
  Scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  QWebEngineUrlScheme::registerScheme(Scheme);
}


// The engine asks whether to leave a page (a page's "beforeunload") as a
// confirmation with this text of its own.
bool IsLeaveQuestion(const QString& AMessage) {
  return AMessage == QCoreApplication::translate(
                         "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.") ||
         AMessage == QCoreApplication::translate("QWebEnginePage", "Are you sure you want to leave this page?");
}

// How long after the dealer's Back, Forward or Reload a "leave this page?"
// question is his: it comes within moments of it, unless the page is busy.
constexpr qint64 DealerLeaveMs = 10000;

const char* ScriptBoxKindName(TScriptBoxKind AKind) {
  switch (AKind) {
    case sbAlert: return "alert";
    case sbConfirm: return "confirm";
    case sbPrompt: return "prompt";
    case sbLeave: return "leave this page";
  }
  return "";
}

// The address of a link as the page reports it and as the engine asks.
bool SameAddress(const QUrl& AReported, const QUrl& AAsked) {
  return AReported == AAsked || AReported.toString(QUrl::FullyEncoded) == AAsked.toString(QUrl::FullyEncoded);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(RegisterOwnPageScheme)

QString OwnPagesOrigin() {
  return QString::fromLatin1(OwnPageScheme) + QStringLiteral("://page");
}

QColor OwnPagesDarkBackground() {
  return QColor(0x15, 0x18, 0x1c);
}

void PreparePageProfile(QWebEngineProfile& AProfile) {
  QWebEngineSettings* Settings = AProfile.settings();
  // The engine drops links to schemes it does not know before asking the
  // page; the page must see "doapp:", "extern:", "tel:" and "mailto:" (and
  // refuse the rest itself), but only when the user's own click or key led
  // there: a page's script, timer or refresh must not dial, write mails or
  // open the desktop's browser.
  Settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
  // The program's own pages come from memory; no page needs a local file.
  Settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

TUrlSchemePage::TUrlSchemePage(QWebEngineProfile* AProfile, std::function<void()> ARestore, QObject* AParent)
    : QWebEnginePage(AProfile, AParent), FRestore(std::move(ARestore)) {
  FClock.start();
  // No page can write this: it lies only in the program's own script.
  FReportPrefix = QStringLiteral("varnok-input-%1 ")
                      .arg(QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()));
  // The user's inputs are noted in every document of every frame.
  QWebEngineScript Recorder;
  Recorder.setName(QStringLiteral("varnok-input-record"));
  Recorder.setWorldId(ClickWorld);
  Recorder.setInjectionPoint(QWebEngineScript::DocumentCreation);
  Recorder.setRunsOnSubFrames(true);
  Recorder.setSourceCode(QString::fromLatin1(RecordInputScript).arg(FReportPrefix, QString::number(ReportedAddressMax)));
  scripts().insert(Recorder);

  FWaitLimit.setSingleShot(true);
  connect(&FWaitLimit, &QTimer::timeout, this, [this] { Settle(); });
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& ARequest) { OnNewWindow(ARequest); });
  // The boxes' count and stop belong to the site shown, whatever address
  // of it the page goes to (a new fragment, history.replaceState, another
  // page of the site).
  connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& AUrl) { FollowScriptBoxSite(AUrl); });

  // A special link of the main frame starts a load that stops at once. When
  // the engine did not ask acceptNavigationRequest in between, its policy
  // held the link back: no user action led there. (The engine reports no
  // load for a frame's link; those it holds back leave no trace here.)
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& AInfo) {
    if (AInfo.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    const QUrl Url = AInfo.url();
    const bool Judged = Url == FJudged;
    FJudged.clear();
    if (Judged || ClassifyNavigation(Url).Action == naProceed) return;
    qCInfo(lcWebPage) << "special link without the user's action not followed, scheme:" << Url.scheme();
  });
}

TUrlSchemePage::~TUrlSchemePage() {
  // An answer that comes after the page is gone hands nothing out.
  delete FQuestion.data();
  if (FEngineCalls > 0)
    qCWarning(lcWebPage) << "an engine page is deleted while" << FEngineCalls << "of the engine's calls into it wait";
  delete FScriptBox.data();
}

QUrl TUrlSchemePage::SiteOf(const QUrl& AUrl) {
  QUrl Site;
  Site.setScheme(AUrl.scheme().toLower());
  Site.setHost(AUrl.host().toLower());
  Site.setPort(AUrl.port());
  return Site;
}

void TUrlSchemePage::FollowScriptBoxSite(const QUrl& AUrl) {
  const QUrl Site = SiteOf(AUrl);
  if (Site == FScriptBoxesOf) return;
  if (FScriptBoxesStopped) qCInfo(lcWebPage) << "a page of another site: its boxes are shown again";
  FScriptBoxesOf = Site;
  FScriptBoxes = 0;
  FScriptBoxesStopped = false;
}

void TUrlSchemePage::Retire() {
  FRetired = true;
  FWaiting.clear();
  FWaitLimit.stop();
  delete FQuestion.data();
  CancelScriptBox();
  triggerAction(QWebEnginePage::Stop);
}

void TUrlSchemePage::DeleteWhenFree() {
  if (FEngineCalls > 0) {
    qCInfo(lcWebPage) << "an engine page goes once the engine's call into it has returned";
    FDeleteWhenFree = true;
    return;
  }
  deleteLater();
}

void TUrlSchemePage::CancelScriptBox() {
  if (!FScriptBox) return;
  qCInfo(lcWebPage) << "the page's box is taken away";
  FScriptBox->Cancel();
}

void TUrlSchemePage::WhenFree(QObject* AContext, std::function<void()> AWork) {
  if (FEngineCalls > 0) {
    FWhenFree.emplace_back(AContext, std::move(AWork));
    return;
  }
  QTimer::singleShot(0, AContext, std::move(AWork));
}

void TUrlSchemePage::ExpectDealerLeave() {
  FDealerLeaveUntil = FClock.elapsed() + DealerLeaveMs;
}

void TUrlSchemePage::EngineCallEnded() {
  if (--FEngineCalls > 0) return;
  // Still inside the engine's call: what waited for it runs from the event
  // loop, and the page is deleted from there (a deferred deletion posted
  // now is carried out only once control is back in the event loop that
  // made the call).
  auto Work = std::move(FWhenFree);
  FWhenFree.clear();
  for (auto& [Context, Fn] : Work)
    if (Context) QTimer::singleShot(0, Context.data(), std::move(Fn));
  if (FDeleteWhenFree) deleteLater();
}

TScriptBoxAnswer TUrlSchemePage::RunScriptBox(TScriptBoxKind AKind, const QUrl& AOrigin, const QString& AMessage,
                                              const QString& ADefault) {
  const char* Kind = ScriptBoxKindName(AKind);
  // The boxes of one site: a page of another site starts without any.
  FollowScriptBoxSite(url());
  const char* Why = nullptr;
  QWebEngineView* View = QWebEngineView::forPage(this);
  if (FRetired) Why = "the page is no longer shown";
  else if (FScriptBoxesStopped) Why = "the dealer stopped the page's boxes";
  else if (FScriptBox) Why = "a box of the page is open";
  else if (!View || !View->isVisible()) Why = "the browser is not on the screen";
  else if (QCoreApplication::closingDown() || QThread::currentThread()->loopLevel() > 1)
    // A wait of the program's (a modal dialog, the end) is running: a box
    // would hold it back until the dealer answered.
    Why = "the program waits for something else";
  if (Why) {
    qCInfo(lcWebPage).nospace() << "a page's box (" << Kind << ") answered \"Abbrechen\" without being shown: "
                                   << Why;
    return {};
  }
  ++FScriptBoxes;
  qCInfo(lcWebPage).nospace() << "a page's box (" << Kind << ") waits for the dealer, box " << FScriptBoxes
                                 << " of the page";
  TScriptBoxAnswer Result;
  bool Answered = false;
  QEventLoop Loop;
  FScriptBox = new TScriptBox(View, AKind, ShownPageHost(AOrigin), AMessage, ADefault, FScriptBoxes >= 2,
                              [&](const TScriptBoxAnswer& AAnswer) {
                                Result = AAnswer;
                                Answered = true;
                                Loop.quit();
                              },
                              FScriptBoxScope.data());
  ++FEngineCalls;
  // The page's address and history as they are now (the engine's own
  // signals of them wait with its call).
  if (FOnScriptBox) FOnScriptBox();
  // The engine's call waits here while the rest of the program goes on;
  // the box is answered, or cancelled with the page (Retire), or the
  // program ends (which ends every event loop).
  Loop.exec();
  if (!Answered) CancelScriptBox();
  FScriptBox.clear();
  Result.Shown = true;
  if (Result.Stop) {
    FScriptBoxesStopped = true;
    qCInfo(lcWebPage) << "the dealer stopped the boxes of the page";
  }
  qCInfo(lcWebPage).nospace() << "a page's box (" << Kind << ") answered: "
                                 << (Result.Ok ? "OK" : "Abbrechen");
  // Once the engine has taken the answer (a navigation it held back for
  // the box goes on, or is given up), what the history holds is told again.
  if (FOnScriptBox)
    for (const int After : {0, 300})
      QTimer::singleShot(After, this, [this] {
        if (FOnScriptBox && !FRetired) FOnScriptBox();
      });
  EngineCallEnded();
  return Result;
}

void TUrlSchemePage::javaScriptAlert(const QUrl& ASecurityOrigin, const QString& AMessage) {
  RunScriptBox(sbAlert, ASecurityOrigin, AMessage, QString());
}

bool TUrlSchemePage::javaScriptConfirm(const QUrl& ASecurityOrigin, const QString& AMessage) {
  if (IsLeaveQuestion(AMessage)) {
    // Only the dealer's own Back, Forward or Reload asks; the program's
    // loads, and whatever else makes the page go, leave it at once.
    if (FRetired || FDealerLeaveUntil < 0 || FClock.elapsed() > FDealerLeaveUntil) {
      qCInfo(lcWebPage) << "a page's \"leave this page?\" answered \"leave\" without being shown";
      return true;
    }
    FDealerLeaveUntil = -1;
    // A question that cannot be shown never keeps the dealer on the page.
    const TScriptBoxAnswer Answer = RunScriptBox(sbLeave, ASecurityOrigin, QString(), QString());
    return Answer.Ok || !Answer.Shown;
  }
  return RunScriptBox(sbConfirm, ASecurityOrigin, AMessage, QString()).Ok;
}

bool TUrlSchemePage::javaScriptPrompt(const QUrl& ASecurityOrigin, const QString& AMessage, const QString& ADefault,
                                      QString* AResult) {
  const TScriptBoxAnswer Answer = RunScriptBox(sbPrompt, ASecurityOrigin, AMessage, ADefault);
  if (Answer.Ok && AResult) *AResult = Answer.Text;
  return Answer.Ok;
}

bool TUrlSchemePage::acceptNavigationRequest(const QUrl& AUrl, NavigationType AType, bool AIsMainFrame) {
  // Redirects and sub-frames come here as well. Links to special schemes
  // only arrive after the user's own input (the engine's policy, set by the
  // browser); which of them may leave the browser depends on the frame, the
  // kind of navigation, the link the user's input chose and the page. The
  // restore loads a page itself: it runs after this answer.
  TNavigationSource Source;
  Source.MainFrame = AIsMainFrame;
  // Whether it comes from one of the program's own pages is the document
  // of the input that chose it (Decide).
  Source.OwnPage = false;
  Source.LinkClicked = AType == NavigationTypeLinkClicked;
  qCDebug(lcWebPage) << "navigation, scheme:" << AUrl.scheme() << "main frame:" << Source.MainFrame
                        << "type:" << int(AType);
  if (AIsMainFrame) FJudged = AUrl;
  if (FRetired) {
    qCInfo(lcWebPage) << "navigation of a page no longer shown refused, scheme:" << AUrl.scheme();
    return false;
  }
  if (IsOwnPageAddress(AUrl)) {
    // The program's own pages come only from the program (an address it
    // gives the engine) and the engine's history; a page can never go
    // there, nor put one in a frame (the engine refuses that as well).
    if (AIsMainFrame && (AType == NavigationTypeTyped || AType == NavigationTypeBackForward ||
                         AType == NavigationTypeReload))
      return true;
    qCInfo(lcWebPage) << "a page's way to the program's own pages refused, type:" << int(AType);
    return false;
  }
  const TNavigationAction ByAddress = ClassifyNavigation(AUrl).Action;
  if (ByAddress == naProceed || ByAddress == naRefuse) {
    const bool Go = Judge(AUrl, Source);
    // A web page draws on the engine's usual white where it sets no
    // background of its own (the dark one is for the program's pages).
    if (Go && AIsMainFrame && backgroundColor() != QColor(Qt::white)) setBackgroundColor(Qt::white);
    return Go;
  }

  // A special address is never loaded, whatever it is; whether it leaves
  // depends on the input the frame's script reported for it.
  FWaiting.push_back(TWaiting{AUrl, Source, false, FClock.elapsed()});
  Settle();
  return false;
}

QWebEnginePage* TUrlSchemePage::createWindow(WebWindowType) {
  return nullptr;
}

void TUrlSchemePage::OnNewWindow(QWebEngineNewWindowRequest& ARequest) {
  const QUrl Url = ARequest.requestedUrl();
  if (FRetired) return;
  const TNavigationAction ByAddress = ClassifyNavigation(Url).Action;
  if (ByAddress == naRefuse || IsOwnPageAddress(Url)) {
    qCInfo(lcWebPage) << "new window asked for by the page refused, scheme:" << Url.scheme();
    return;
  }
  if (ByAddress == naProceed) {
    // A web link that asks for a window of its own ("target=_blank", a
    // script's window.open on the dealer's click): the view has one page,
    // so the link loads there, judged as any link of the page. A window a
    // page asks for by itself (a timer, a page's load) is refused.
    const QString Scheme = Url.scheme().toLower();
    if (!ARequest.isUserInitiated() || (Scheme != u"http" && Scheme != u"https")) {
      qCInfo(lcWebPage) << "new window asked for by the page refused, user's input:" << ARequest.isUserInitiated()
                        << "scheme:" << Url.scheme();
      return;
    }
    TNavigationSource Source;
    Source.MainFrame = true;
    Source.LinkClicked = true;
    if (!Judge(Url, Source)) return;
    qCInfo(lcWebPage) << "a link that asked for a new window loads in the page's own view, host:" << Url.host();
    // From the event loop: the engine's call that asks for the window
    // returns first.
    QTimer::singleShot(0, this, [this, Url] {
      if (FRetired) return;
      if (backgroundColor() != QColor(Qt::white)) setBackgroundColor(Qt::white);
      if (FOnWindowLink) FOnWindowLink(Url);
      load(Url);
    });
    return;
  }
  // A special link with a target: no window, but the link as if it had
  // none, when the user's click on it asked for the window.
  TNavigationSource Source;
  Source.LinkClicked = true;
  FWaiting.push_back(TWaiting{Url, Source, true, FClock.elapsed()});
  Settle();
}

void TUrlSchemePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel ALevel, const QString& AMessage,
                                              int ALine, const QString& ASource) {
  if (AMessage.startsWith(FReportPrefix)) {
    if (!FRetired) OnReport(AMessage.mid(FReportPrefix.size()));
    return;
  }
  QWebEnginePage::javaScriptConsoleMessage(ALevel, AMessage, ALine, ASource);
}

void TUrlSchemePage::OnReport(const QString& AJson) {
  if (AJson.size() > ReportMax) {
    qCWarning(lcWebPage) << "input report of" << AJson.size() << "characters not read";
    return;
  }
  const QJsonObject Report = QJsonDocument::fromJson(AJson.toUtf8()).object();
  const QString Kind = Report.value(QStringLiteral("t")).toString();
  if (Kind == u"long") {
    // A special address longer than any that may leave, which the page's
    // script ended (one it could not end comes to acceptNavigationRequest,
    // which refuses it by its address).
    if (Report.value(QStringLiteral("stopped")).toBool())
      qCInfo(lcWebPage).nospace() << "navigation refused (" << AddressTooLongRefusal
                                     << "), scheme: " << Report.value(QStringLiteral("scheme")).toString();
    return;
  }
  const QString Id = Report.value(QStringLiteral("id")).toString();
  // The addresses are the page's: their schemes are enough to trace.
  qCDebug(lcWebPage) << "input report:" << Kind << Id
                        << QUrl(Report.value(Kind == u"input" ? QStringLiteral("href") : QStringLiteral("url")).toString())
                               .scheme()
                        << Report.value(QStringLiteral("why")).toString();
  if (Kind == u"input") {
    TInputReport Input{Id, QUrl(Report.value(QStringLiteral("href")).toString())};
    // The program's own pages are the main frame's documents of their
    // origin, which no web page's document can have (see OwnPagesOrigin).
    Input.OwnDocument = Report.value(QStringLiteral("top")).toBool() &&
                        Report.value(QStringLiteral("origin")).toString() == OwnPagesOrigin();
    FInputs.push_back(Input);
    if (FInputs.size() > KeptReports) FInputs.pop_front();
  } else if (Kind == u"end") {
    for (TInputReport& Input : FInputs)
      if (Input.Id == Id) {
        Input.Ended = true;
        Input.Prevented = Report.value(QStringLiteral("prevented")).toBool();
      }
  } else if (Kind == u"nav" && Report.contains(QStringLiteral("stopped"))) {
    // The page's script ended a navigation no input of the user chose: the
    // engine never asks for it. It is logged as the engine's refusal would
    // have been (without the user's action) or as the judgement of one the
    // engine asked for (after it).
    const QUrl Url(Report.value(QStringLiteral("url")).toString());
    const int Stopped = Report.value(QStringLiteral("stopped")).toInt();
    if (Stopped > 1)
      qCInfo(lcWebPage) << "special links the page sent itself to, stopped in the page since the last report:"
                           << Stopped;
    if (!Report.value(QStringLiteral("act")).toBool()) {
      qCInfo(lcWebPage) << "special link without the user's action not followed, scheme:" << Url.scheme();
      return;
    }
    TNavigationSource Source;
    Source.MainFrame = Report.value(QStringLiteral("top")).toBool();
    Source.OwnPage = false;
    Source.LinkClicked = !Report.value(QStringLiteral("form")).toBool();
    Decide(TWaiting{Url, Source, false, FClock.elapsed()}, false, Report.value(QStringLiteral("why")).toString(),
           false);
    return;
  } else if (Kind == u"nav") {
    TNavigationReport Navigation;
    Navigation.Url = QUrl(Report.value(QStringLiteral("url")).toString());
    Navigation.InputId = Id;
    Navigation.AgeMs = qint64(Report.value(QStringLiteral("age")).toDouble());
    Navigation.Why = Report.value(QStringLiteral("why")).toString();
    Navigation.At = FClock.elapsed();
    FNavigations.push_back(Navigation);
    if (FNavigations.size() > KeptReports) FNavigations.pop_front();
  } else {
    return;
  }
  Settle();
}

std::optional<bool> TUrlSchemePage::ChosenByInput(const TWaiting& AWaiting, QString& AWhy, bool& AOwnDocument) {
  AOwnDocument = false;
  const qint64 Now = FClock.elapsed();
  const bool WaitedEnough = Now - AWaiting.Since >= ReportWaitMs;
  if (!AWaiting.Window) {
    // The frame's own report of this navigation: sent before it was asked.
    for (auto It = FNavigations.rbegin(); It != FNavigations.rend(); ++It) {
      if (It->Used || Now - It->At > NavigationReportLifeMs || !SameAddress(It->Url, AWaiting.Url)) continue;
      It->Used = true;
      if (!It->Why.isEmpty()) {
        AWhy = It->Why;
        return false;
      }
      auto Input = std::find_if(FInputs.begin(), FInputs.end(), [&](const TInputReport& I) { return I.Id == It->InputId; });
      if (Input != FInputs.end() && Input->Used) {
        AWhy = QStringLiteral("the user's input led to another navigation already");
        return false;
      }
      if (Input != FInputs.end()) {
        Input->Used = true;
        AOwnDocument = Input->OwnDocument;
      }
      if (It->AgeMs > FHandOverWindowMs) {
        AWhy = QStringLiteral("the input came %1 ms before").arg(It->AgeMs);
        return false;
      }
      return true;
    }
    // Forms, redirects and the like need no input: they are refused.
    if (!AWaiting.Source.LinkClicked) return false;
  }
  // No report of its own (a new window, a frame whose script learns of no
  // navigation): the input on that very address, if the link's own action
  // asked for it while the input was handled.
  for (auto It = FInputs.rbegin(); It != FInputs.rend(); ++It) {
    if (It->Used || !SameAddress(It->Href, AWaiting.Url)) continue;
    if (!It->Ended && !WaitedEnough) return std::nullopt;
    It->Used = true;
    if (It->Prevented || !It->Ended) {
      AWhy = QStringLiteral("the page cancelled the link's own action");
      return false;
    }
    AOwnDocument = It->OwnDocument;
    return true;
  }
  if (!WaitedEnough) return std::nullopt;
  AWhy = QStringLiteral("no input of the user on a link");
  return false;
}

void TUrlSchemePage::Settle() {
  std::vector<std::tuple<TWaiting, bool, QString, bool>> Decided;
  for (auto It = FWaiting.begin(); It != FWaiting.end();) {
    QString Why;
    bool OwnDocument = false;
    const std::optional<bool> Chosen = ChosenByInput(*It, Why, OwnDocument);
    if (!Chosen) {
      ++It;
      continue;
    }
    Decided.emplace_back(*It, *Chosen, Why, OwnDocument);
    It = FWaiting.erase(It);
  }
  if (FWaiting.empty()) FWaitLimit.stop();
  else FWaitLimit.start(int(std::max<qint64>(0, FWaiting.front().Since + ReportWaitMs - FClock.elapsed())));
  for (const auto& [Waiting, Chosen, Why, OwnDocument] : Decided) Decide(Waiting, Chosen, Why, OwnDocument);
}

void TUrlSchemePage::Decide(const TWaiting& AWaiting, bool AChosen, const QString& AWhy, bool AOwnDocument) {
  const QUrl& Url = AWaiting.Url;
  if (FRetired) return;
  if (FQuestion) {
    qCInfo(lcWebPage) << "special link refused while the question about another one is open, scheme:" << Url.scheme();
    return;
  }
  if (AWaiting.Window && !AChosen) {
    qCInfo(lcWebPage).nospace() << "new window asked for by the page refused (" << AWhy.toUtf8().constData()
                                   << "), scheme: " << Url.scheme();
    return;
  }
  TNavigationSource Source = AWaiting.Source;
  Source.PointedAt = AChosen;
  // One of the program's own pages: the main frame's navigation that the
  // dealer's input in the main frame's document chose, and that document
  // had the origin of the program's own pages - whatever the program asked
  // for meanwhile, whatever address the document shows.
  Source.OwnPage = Source.MainFrame && AChosen && AOwnDocument;
  if (!AChosen && Source.LinkClicked)
    qCInfo(lcWebPage).nospace() << "special link not chosen by the user's input (" << AWhy.toUtf8().constData()
                                   << "), scheme: " << Url.scheme();
  Judge(Url, Source);
}

bool TUrlSchemePage::Judge(const QUrl& AUrl, const TNavigationSource& ASource) {
  return HandleNavigation(
      AUrl, ASource,
      [this] {
        QTimer::singleShot(0, this, [this] {
          if (FRestore) FRestore();
        });
      },
      [this](const TLinkQuestion& AQuestion, std::function<void()> AOnYes) { Ask(AQuestion, std::move(AOnYes)); });
}

void TUrlSchemePage::Ask(const TLinkQuestion& AQuestion, std::function<void()> AOnYes) {
  qCInfo(lcWebPage) << "special link waits for the dealer's answer";
  const QPointer<TUrlSchemePage> Self(this);
  FQuestion = OpenLinkQuestionBox(QWebEngineView::forPage(this), AQuestion.Text, AQuestion.Go, QuestionGoDelayMs,
                                  [Self, OnYes = std::move(AOnYes)](bool AYes) {
                                    // The box goes later; the next special link is judged anew from now.
                                    if (!Self) return;
                                    Self->FQuestion.clear();
                                    qCInfo(lcWebPage) << "the dealer answered the question about a special link:"
                                                         << (AYes ? "go" : "cancel");
                                    if (AYes && OnYes) OnYes();
                                  });
}

