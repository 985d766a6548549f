#include "web/KTV.GUI.WebBrowser.h"

#include "app/KTV.App.WindowContext.h"
#include "core/KTV.Paths.h"
#include "web/KTV.GUI.PageScrollBars.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

Q_LOGGING_CATEGORY(lcWebBrowser, "varnok.web.browser", QtWarningMsg)

// The name, in the program's own script world, of the function that hands
// a navigation the address of the user's input that chose it, using that
// input up.
constexpr char TakeInputName[] = "varnokTakeInput";

// Notes the user's inputs in the program's own script world, at the input:
// the link under the pointer when the primary button goes down, confirmed
// by the click that follows on the same link with the same address, or the
// focused link when Return is pressed. Only the browser's own (trusted)
// events count; listening on the window in the capturing phase, installed
// before the document's first script, it hears each event before any
// listener of the page can change the link, move it or stop the event.
// The last few inputs are kept: the engine may report a link's navigation
// after the user's next click. A navigation's question (TakeInputName, with
// its address in the forms it may take) finds the newest unused input on
// that very address and uses it up; one that finds none uses up every
// input noted so far, so that no later navigation can pass for them. It
// answers with the input's address, or why there is none.
const char RecordInputScript[] = R"JS(
(function () {
  'use strict';
  var inputs = [];
  function linkOf(node) {
    var e = node;
    while (e && e.nodeType !== 1) e = e.parentNode;
    return e && e.closest ? e.closest('a[href], area[href]') : null;
  }
  function hrefOf(a) { return a ? String(a.href) : ''; }
  function newest() { return inputs.length ? inputs[inputs.length - 1] : null; }
  function add(input) {
    inputs.push(input);
    while (inputs.length > 4) inputs.shift();
  }
  window.addEventListener('pointerdown', function (e) {
    if (!e.isTrusted) return;
    // A press whose click never came counts for nothing.
    var last = newest();
    if (last && !last.done) last.used = true;
    var a = e.isPrimary && e.button === 0 ? linkOf(e.target) : null;
    if (a) add({ el: a, href: hrefOf(a), done: false, key: false, at: 0, used: false });
  }, true);
  window.addEventListener('click', function (e) {
    if (!e.isTrusted) return;
    var last = newest();
    if (!last || last.used) return;
    var a = linkOf(e.target);
    var same = a !== null && last.el === a && hrefOf(a) === last.href;
    // Return clicks the focused link: a link changed meanwhile loses it.
    if (last.key) { if (!same) last.used = true; return; }
    if (last.done) return;
    if (same) { last.done = true; last.at = Date.now(); } else last.used = true;
  }, true);
  window.addEventListener('keydown', function (e) {
    if (!e.isTrusted || e.key !== 'Enter' || e.repeat || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    var a = document.activeElement;
    if (a && (a.localName === 'a' || a.localName === 'area') && a.hasAttribute('href'))
      add({ el: a, href: hrefOf(a), done: true, key: true, at: Date.now(), used: false });
  }, true);
  Object.defineProperty(window, '%1', { value: function (now, limit, hrefs) {
    var i;
    for (i = inputs.length - 1; i >= 0; --i) {
      var input = inputs[i];
      if (input.done && !input.used && hrefs.indexOf(input.href) >= 0) {
        input.used = true;
        if (now - input.at > limit) return { why: 'the input came ' + (now - input.at) + ' ms before' };
        return { why: '', href: input.href };
      }
    }
    var any = false;
    for (i = 0; i < inputs.length; ++i) {
      if (inputs[i].done && !inputs[i].used) any = true;
      inputs[i].used = true;
    }
    return { why: any ? 'another address than the links of the user\'s inputs' : 'no input of the user on a link' };
  } });
})();
)JS";

}  // namespace

TUrlSchemePage::TUrlSchemePage(QWebEngineProfile* AProfile, std::function<void()> ARestore,
                               std::function<bool()> AIsOwnPage, QObject* AParent)
    : QWebEnginePage(AProfile, AParent), FRestore(std::move(ARestore)), FIsOwnPage(std::move(AIsOwnPage)) {
  // The user's inputs are noted in every document of the main frame.
  QWebEngineScript Recorder;
  Recorder.setName(QStringLiteral("varnok-input-record"));
  Recorder.setWorldId(ClickWorld);
  Recorder.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // Only the main frame's links may leave the browser.
  Recorder.setRunsOnSubFrames(false);
  Recorder.setSourceCode(QString::fromLatin1(RecordInputScript).arg(QLatin1String(TakeInputName)));
  scripts().insert(Recorder);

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
    qCInfo(lcWebBrowser) << "special link without the user's action not followed, scheme:" << Url.scheme();
  });
}

bool TUrlSchemePage::acceptNavigationRequest(const QUrl& AUrl, NavigationType AType, bool AIsMainFrame) {
  // Redirects and sub-frames come here as well. Links to special schemes
  // only arrive after the user's own input (the engine's policy, set by the
  // browser); which of them may leave the browser depends on the frame, the
  // kind of navigation, the link the user's input chose and the page. The
  // restore loads a page itself: it runs after this answer.
  TNavigationSource Source;
  Source.MainFrame = AIsMainFrame;
  Source.OwnPage = AIsMainFrame && FIsOwnPage && FIsOwnPage();
  Source.LinkClicked = AType == NavigationTypeLinkClicked;
  qCDebug(lcWebBrowser) << "navigation, scheme:" << AUrl.scheme() << "main frame:" << Source.MainFrame
                        << "own page:" << Source.OwnPage << "type:" << int(AType);
  if (!AIsMainFrame) return Judge(AUrl, Source);
  FJudged = AUrl;

  // Every navigation of the main frame uses up the user's input on its
  // address, or all inputs noted when it has none, whatever it is judged:
  // one input, one address at most.
  const QString Hrefs = QString::fromUtf8(
      QJsonDocument(QJsonArray{AUrl.toString(QUrl::FullyEncoded), AUrl.toString()}).toJson(QJsonDocument::Compact));
  const QString Take = QStringLiteral("(function (f) { return f ? f(%1, %2, %3) : null; })(window.%4)")
                           .arg(QString::number(QDateTime::currentMSecsSinceEpoch()), QString::number(FHandOverWindowMs),
                                Hrefs, QLatin1String(TakeInputName));
  const TNavigationAction ByAddress = ClassifyNavigation(AUrl).Action;
  const bool Special = ByAddress != naProceed && ByAddress != naRefuse;
  if (!Special || !Source.LinkClicked) {
    runJavaScript(Take, ClickWorld);
    return Judge(AUrl, Source);
  }

  // The address leaves only when it is the one noted at the user's input.
  // The answer comes from the program's own script world, which no script
  // of the page reaches; a special address is never loaded, whatever it is.
  const QPointer<TUrlSchemePage> Self(this);
  runJavaScript(Take, ClickWorld, [Self, AUrl, Source](const QVariant& ARecord) {
    if (!Self) return;
    const QVariantMap Record = ARecord.toMap();
    QString Why = Record.value(QStringLiteral("why")).toString();
    if (!ARecord.isValid() || ARecord.isNull()) Why = QStringLiteral("no record of the user's input on this page");
    else if (Why.isEmpty() && QUrl(Record.value(QStringLiteral("href")).toString()) != AUrl)
      Why = QStringLiteral("another address than the link of the user's input");
    TNavigationSource Judged = Source;
    Judged.PointedAt = Why.isEmpty();
    if (!Judged.PointedAt)
      qCInfo(lcWebBrowser).nospace() << "special link not chosen by the user's input (" << Why.toUtf8().constData()
                                     << "), scheme: " << AUrl.scheme();
    Self->Judge(AUrl, Judged);
  });
  return false;
}

bool TUrlSchemePage::Judge(const QUrl& AUrl, const TNavigationSource& ASource) {
  return HandleNavigation(AUrl, ASource, [this] {
    QTimer::singleShot(0, this, [this] {
      if (FRestore) FRestore();
    });
  });
}

QWebEnginePage* TUrlSchemePage::createWindow(WebWindowType AType) {
  qCInfo(lcWebBrowser) << "new window asked for by the page refused, kind:" << int(AType);
  return nullptr;
}

TWebBrowser::TWebBrowser(QWidget* AParent) : QWebEngineView(AParent) {
  setObjectName(QStringLiteral("MainBrowser"));
  FRestore = [] {
    if (IWindowContext* Context = WindowContext()) Context->DoRestore();
  };

  const QString Folder = QDir(GetDataBaseDir()).filePath(QStringLiteral("browser"));
  // The engine keeps cookies and history there: the user's alone.
  MakePrivatePath(Folder);
  FProfile = new QWebEngineProfile(QStringLiteral("browser"), this);
  FProfile->setPersistentStoragePath(Folder);
  FProfile->setCachePath(QDir(Folder).filePath(QStringLiteral("cache")));
  FProfile->setHttpUserAgent(PhoneUserAgent);
  FProfile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);

  QWebEngineSettings* Settings = FProfile->settings();
  // The engine drops links to schemes it does not know before asking the
  // page; the page must see "doapp:", "extern:", "tel:" and "mailto:", but
  // only when the user's own click or key led there: a page's script, timer
  // or refresh must not dial, write mails or open the desktop's browser.
  Settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
  // Our own pages have a local base address; they need no other local file.
  Settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

  FPage = new TUrlSchemePage(
      FProfile, [this] { if (FRestore) FRestore(); }, [this] { return OwnPageOnScreen(); }, this);
  setPage(FPage);
  FollowLookInPageScrollBars(*FPage);
  FGuard.setSingleShot(true);
  FGuard.setInterval(LoadGuardMs);
  connect(&FGuard, &QTimer::timeout, this, [this] { OnLoadEnded(true); });
  connect(this, &QWebEngineView::loadStarted, this, [this] {
    if (FInFlight) FStartSeen = true;
    // A load the engine starts while the program's next page waits (a
    // page's script went elsewhere meanwhile) is stopped as well; the
    // engine's call is done first.
    if (FQueued)
      QTimer::singleShot(0, this, [this] {
        if (FQueued && page()->isLoading()) stop();
      });
    EmitLoadStarted();
  });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
    EmitLoadFinished();
    EmitHistoryChanged();
  });
  // Every end of a load comes with its status. A main frame's page that
  // failed (HTTP error statuses included) is reported; so is a web address
  // of the program's that the engine ended without showing it (an answer
  // without content, a download: the engine stops that load and stays on
  // the address before). A load that was stopped or replaced, or a refused
  // link, reports LoadStoppedStatus as well and is no failure.
  connect(FPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& AInfo) {
    if (AInfo.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    bool Failed = AInfo.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    if (Failed) {
      qCInfo(lcWebBrowser) << "page not loaded, host:" << AInfo.url().host() << "error:" << AInfo.errorCode();
    } else if (AInfo.status() == QWebEngineLoadingInfo::LoadStoppedStatus && FInFlight && FStartSeen &&
               !FCurrentOwn && !FStopAsked && !FFollowEngine && !FQueued && AInfo.url() == FInFlightUrl &&
               url() != FInFlightUrl) {
      qCInfo(lcWebBrowser) << "page not shown (no content or a download), host:" << AInfo.url().host();
      Failed = true;
    }
    // The next load goes out first: whoever hears of the failure may ask
    // for a page of its own.
    OnLoadEnded(false);
    if (Failed) EmitLoadFailed(AInfo.url());
  });
  // Every navigation of the main frame the engine carries out (refused ones
  // are not reported here): those the program did not ask for end its
  // record of the page.
  connect(FPage, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest& ARequest) {
    if (!ARequest.isMainFrame()) return;
    switch (ARequest.navigationType()) {
      case QWebEngineNavigationRequest::TypedNavigation:
        // Only Start hands addresses to the engine.
        return;
      case QWebEngineNavigationRequest::ReloadNavigation:
        // The same page again.
        return;
      default:
        OnEngineNavigation(ARequest.url(),
                           ARequest.navigationType() == QWebEngineNavigationRequest::RedirectNavigation);
    }
  });
  // The history grows or moves with every committed address.
  connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& AUrl) {
    // While a load of the program's waits or runs, the address the engine
    // commits is that load's (a page from text may show up under its
    // "data:" address). After it, any other address is a navigation
    // elsewhere: a link, a script, the history. It ends the own page.
    if (!FInFlight && !FQueued && AUrl != FAddress) FOwn = false;
    EmitHistoryChanged();
  });
}

TWebBrowser::~TWebBrowser() {
  // The page goes before its profile.
  delete FPage;
  FPage = nullptr;
}

QString TWebBrowser::Url() const {
  if (FQueued || (FInFlight && !FFollowEngine) || FOwn) return FAddress.toString();
  return url().toString();
}

void TWebBrowser::Navigate(const QString& AUrl) {
  const QUrl Url(AUrl);
  // What the engine would refuse (special addresses, local files) is
  // refused here, before it takes the place of a load that may go out.
  if (ClassifyNavigation(Url).Action != naProceed) {
    qCInfo(lcWebBrowser) << "the program's navigation refused, scheme:" << Url.scheme();
    return;
  }
  Request(TLoad{TLoad::lkAddress, Url, QString(), false});
}

void TWebBrowser::SetHtml(const QString& AHtml, const QUrl& ABaseUrl) {
  // Only the program shows pages from text (pause page, detail page).
  Request(TLoad{TLoad::lkHtml, ABaseUrl, AHtml, true});
}

void TWebBrowser::ShowAboutBlank(bool ADark) {
  if (ADark) {
    QString Page;
    if (ReadTemplatePage(QStringLiteral("blank_dark.html"), Page))
      Request(TLoad{TLoad::lkHtml, OwnPagesBaseUrl(), Page, true});
    return;
  }
  const QUrl Blank(QStringLiteral("about:blank"));
  if (!FLoadedOnce && !page()->isLoading()) {
    // A view that has shown nothing is a blank page already: loading one
    // would only hold back the first real page. (The dark blank page has
    // colours of its own and is loaded.)
    FAddress = Blank;
    FOwn = true;
    FFollowEngine = false;
    return;
  }
  Request(TLoad{TLoad::lkAddress, Blank, QString(), true});
}

void TWebBrowser::Request(TLoad ALoad) {
  FAddress = ALoad.Url;
  FOwn = ALoad.Own;
  FFollowEngine = false;
  if (!EngineBusy()) {
    // Nothing runs in the engine: a load of ours that it has not taken on
    // yet, or one it reported no load for (a "#fragment" of the page
    // shown), gives way to this one.
    FQueued.reset();
    Start(std::move(ALoad));
    return;
  }
  // Whatever the engine loads is stopped, the program's own pages
  // included (a detail page may wait long for its picture); the end of
  // that load lets this one go. The guard counts from the first stop.
  if (!FQueued) FGuard.start();
  FQueued = std::move(ALoad);
  FStopAsked = true;
  stop();
}

void TWebBrowser::Start(TLoad ALoad) {
  FInFlight = true;
  FStartSeen = false;
  FStopAsked = false;
  FLoadedOnce = true;
  FCurrentOwn = ALoad.Own;
  FInFlightUrl = ALoad.Url;
  FGuard.start();
  if (ALoad.Kind == TLoad::lkHtml) setHtml(ALoad.Html, ALoad.Url);
  else setUrl(ALoad.Url);
  // The engine may take the load on at once; the start it reports later is
  // this load's then.
  if (page()->isLoading()) FStartSeen = true;
}

void TWebBrowser::OnLoadEnded(bool AGuard) {
  if (!AGuard) {
    // An end reported while the engine still loads is not the last one;
    // one before the engine took the load in flight on is an older load's,
    // unless the program stopped the engine since: the stop ends a load
    // not taken on yet without a word, and the engine is idle now.
    if (page()->isLoading()) return;
    if (FInFlight && !FStartSeen && !FStopAsked) return;
  } else if (FQueued) {
    qCWarning(lcWebBrowser) << "no end of the load before reported within" << LoadGuardMs
                            << "ms: the next load goes out all the same";
  }
  FInFlight = false;
  FGuard.stop();
  if (!FQueued) return;
  TLoad Next = std::move(*FQueued);
  FQueued.reset();
  Start(std::move(Next));
}

void TWebBrowser::OnEngineNavigation(const QUrl& AUrl, bool ARedirect) {
  // While the program's next page waits, that page's record stands: it
  // goes out once the engine's load has ended.
  if (FQueued) return;
  // A redirect of a web page the program asked for, while it loads, is
  // that page's own way to its address.
  if (ARedirect && FInFlight && !FCurrentOwn && !FFollowEngine) {
    FInFlightUrl = AUrl;
    return;
  }
  // The engine goes elsewhere by itself: a link, Back or Forward, a form, a
  // page's script or redirect. What it shows is no page of the program's.
  if (FOwn) qCDebug(lcWebBrowser) << "the engine leaves the program's own page";
  FOwn = false;
  FFollowEngine = true;
}

void TWebBrowser::Stop() {
  FStopAsked = true;
  stop();
}

void TWebBrowser::SetCacheEnabled(bool AEnabled) {
  // The engine's own mode without a cache empties the disk cache when it is
  // switched on and renews the profile's network connections once that is
  // done, a moment later: a page that loads just then may never report its
  // end (the overview stayed empty when it was opened soon after the
  // start). Off is therefore an in-memory cache of one byte, which keeps
  // nothing: every page comes from the site, and the switch is done at
  // once. The disk cache stays as it is for when the cache is on again.
  if (AEnabled) {
    FProfile->setHttpCacheMaximumSize(0);  // the engine's own choice
    FProfile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  } else {
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setHttpCacheMaximumSize(1);
  }
}

void TWebBrowser::SetJavaScriptEnabled(bool AEnabled) {
  // The page's own settings: the profile's stay as they are for the sheets.
  page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, AEnabled);
}

bool TWebBrowser::CanGoBack() const {
  return history()->canGoBack();
}

bool TWebBrowser::CanGoForward() const {
  return history()->canGoForward();
}

bool TWebBrowser::CacheEnabled() const {
  return FProfile->httpCacheType() == QWebEngineProfile::DiskHttpCache;
}
