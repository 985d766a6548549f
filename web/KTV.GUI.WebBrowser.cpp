#include "web/KTV.GUI.WebBrowser.h"

#include "app/KTV.App.WindowContext.h"
#include "core/KTV.Paths.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "web/KTV.GUI.PageScrollBars.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHideEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>

#include <algorithm>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcWebBrowser, "varnok.web.browser", QtWarningMsg)

}  // namespace

const QString& TOwnPages::NoLongerKeptText() {
  static const QString Text = QStringLiteral("Diese Seite ist nicht mehr verfügbar.");
  return Text;
}

QUrl TOwnPages::Add(const QString& AHtml) {
  const quint64 Serial = ++FSerial;
  FPages[Serial] = AHtml.toUtf8();
  while (FPages.size() > OwnPagesKept) FPages.erase(FPages.begin());
  return QUrl(OwnPagesOrigin() + QStringLiteral("/") + QString::number(Serial));
}

void TOwnPages::requestStarted(QWebEngineUrlRequestJob* AJob) {
  const QUrl Url = AJob->requestUrl();
  bool Number = false;
  const quint64 Serial = Url.path().mid(1).toULongLong(&Number);
  const auto Page = FPages.find(Serial);
  // Only the browser itself asks (a load of the program's, Back, Reload: no
  // page started it) or one of the own pages, and only for the pages
  // handed out: a web page's frame, picture, fetch or redirect gets nothing.
  const QString Initiator = AJob->initiator().toString();
  const bool ByBrowser = Initiator.isEmpty() || Initiator == OwnPagesOrigin();
  if (ByBrowser && Url.host() == u"page" && Number && Serial > 0 && Serial <= FSerial && Page == FPages.end() &&
      AJob->requestMethod() == "GET") {
    // Back or Reload to one of the program's own pages dropped since: a
    // short page of the program's says so.
    qCInfo(lcWebBrowser) << "the program's own page" << Serial << "is no longer kept (the latest" << OwnPagesKept
                         << "are): a notice stands in for it";
    const bool Dark = PagesLookDark();
    const QString Html =
        QStringLiteral("<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\"><title>%4</title>"
                       "<style>:root { color-scheme: %1; } html, body { margin: 0; background: %2; color: %3;"
                       " font-family: sans-serif; } p { margin: 24px; }</style></head><body><p>%4</p></body></html>")
            .arg(Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                 Dark ? OwnPagesDarkBackground().name() : QStringLiteral("#ffffff"),
                 Dark ? QStringLiteral("#e8eaed") : QStringLiteral("#202124"), NoLongerKeptText());
    auto* Body = new QBuffer(AJob);
    Body->setData(Html.toUtf8());
    AJob->reply(QByteArrayLiteral("text/html;charset=utf-8"), Body);
    return;
  }
  if (!ByBrowser || Url.host() != u"page" || !Number || Page == FPages.end() || AJob->requestMethod() != "GET") {
    qCInfo(lcWebBrowser) << "the program's own page not served to a page of the web, initiator:"
                         << AJob->initiator().scheme();
    AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* Body = new QBuffer(AJob);
  Body->setData(Page->second);
  AJob->reply(QByteArrayLiteral("text/html;charset=utf-8"), Body);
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

  PreparePageProfile(*FProfile);
  FOwnPages = new TOwnPages(this);
  FProfile->installUrlSchemeHandler(OwnPageScheme, FOwnPages);

  FPage = MakePage();
  setPage(FPage);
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
  // The history grows or moves with every committed address.
  connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& AUrl) {
    // Anything but the program's own pages in this engine page, even for a
    // moment, and it is no longer trusted to give way to them.
    if (!AUrl.isEmpty() && !IsOwnPageAddress(AUrl)) FTainted = true;
    // While a load of the program's waits or runs, the address the engine
    // commits is that load's. After it, any other address is a navigation
    // elsewhere: a link, a script, the history. It ends the own page.
    if (!FInFlight && !FQueued && !AUrl.isEmpty() && AUrl != FEngineAddress) FOwn = false;
    EmitHistoryChanged();
  });
}

TUrlSchemePage* TWebBrowser::MakePage() {
  auto* Page = new TUrlSchemePage(FProfile, [this] { if (FRestore) FRestore(); }, this);
  if (FPage) Page->SetHandOverWindow(FPage->HandOverWindow());
  // Painted in the look's background from the start: the engine's white
  // never shows before the program's own page (the first load of a new
  // engine page) in the dark look.
  Page->setBackgroundColor(PagesLookDark() ? OwnPagesDarkBackground() : QColor(Qt::white));
  Page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, FJavaScriptEnabled);
  FollowLookInPageScrollBars(*Page);
  // Back and Forward show what the page's history holds while its box is
  // open, as the dealer may want to leave the page.
  Page->SetOnScriptBox([this] { EmitHistoryChanged(); });
  // A link that asked for a new window loads here: a page the engine goes
  // to as for any link of the page (nothing lies ahead of it any more).
  Page->SetOnWindowLink([this](const QUrl& AUrl) {
    FCarriedForward.clear();
    OnEngineNavigation(AUrl, false);
  });
  // Every end of a load comes with its status. A main frame's page that
  // failed (HTTP error statuses included) is reported; so is a web address
  // of the program's that the engine ended without showing it (an answer
  // without content, a download: the engine stops that load and stays on
  // the address before). A load that was stopped or replaced, or a refused
  // link, reports LoadStoppedStatus as well and is no failure.
  connect(Page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& AInfo) {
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
    // The dealer's click on a link of the page still on screen replaces a
    // load of the program's that the engine has not shown yet; when the
    // engine then refuses that link (a special address, or one no page may
    // open), it stays on the page before without a word of the program's
    // load. That load goes out again.
    // (Not when the engine went elsewhere by itself meanwhile, Back for
    // one; an "about:" address or one of the program's own pages is no
    // page's link.)
    const QString Scheme = AInfo.url().scheme();
    if (!Failed && FInFlight && FStartSeen && !FStopAsked && !FFollowEngine && !FQueued && FInFlightLoad &&
        AInfo.url() != FInFlightUrl && Scheme != u"data" && Scheme != u"about" &&
        Scheme != QLatin1String(OwnPageScheme) &&
        ClassifyNavigation(AInfo.url()).Action != naProceed && !page()->isLoading() && url() != FInFlightUrl &&
        FRetries < MaxLoadRetries) {
      qCInfo(lcWebBrowser) << "the program's load was dropped for a refused link of the page before, scheme:"
                           << AInfo.url().scheme() << "- it goes out again";
      ++FRetries;
      TLoad Again = *FInFlightLoad;
      Start(std::move(Again), true);
      return;
    }
    // The next load goes out first: whoever hears of the failure may ask
    // for a page of its own.
    OnLoadEnded(false);
    if (Failed) EmitLoadFailed(AInfo.url());
  });
  // Every navigation of the main frame the engine carries out (refused ones
  // are not reported here): those the program did not ask for end its
  // record of the page.
  connect(Page, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest& ARequest) {
    if (!ARequest.isMainFrame()) return;
    // A new page of the engine's own (a link, a form, a script): nothing
    // lies ahead of it any more.
    const auto Type = ARequest.navigationType();
    if (Type != QWebEngineNavigationRequest::TypedNavigation && Type != QWebEngineNavigationRequest::ReloadNavigation &&
        Type != QWebEngineNavigationRequest::BackForwardNavigation &&
        Type != QWebEngineNavigationRequest::RedirectNavigation)
      FCarriedForward.clear();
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
  return Page;
}

void TWebBrowser::ReplacePage(TCarry ACarry) {
  TUrlSchemePage* Old = FPage;
  // The pages the old engine page held keep their place in the order the
  // dealer saw them: web pages and the program's own (blank pages and
  // pages from text under other addresses are no stops of Back).
  const auto Kept = [](const QUrl& AUrl) {
    return AUrl.scheme() == u"http" || AUrl.scheme() == u"https" || IsOwnPageAddress(AUrl);
  };
  QWebEngineHistory* History = Old->history();
  if (ACarry == cyBackward) {
    // Back from the old page's first page: it and the pages after it lie
    // ahead, nearest first.
    std::vector<QUrl> Ahead;
    if (Kept(History->currentItem().url())) Ahead.push_back(History->currentItem().url());
    for (const QWebEngineHistoryItem& Item : History->forwardItems(int(CarriedMax)))
      if (Kept(Item.url())) Ahead.push_back(Item.url());
    FCarriedForward.insert(FCarriedForward.begin(), Ahead.begin(), Ahead.end());
    if (FCarriedForward.size() > CarriedMax) FCarriedForward.resize(CarriedMax);
  } else {
    for (const QWebEngineHistoryItem& Item : History->backItems(int(CarriedMax)))
      if (Kept(Item.url())) FCarriedBack.push_back(Item.url());
    if (Kept(History->currentItem().url())) FCarriedBack.push_back(History->currentItem().url());
    if (FCarriedBack.size() > CarriedMax)
      FCarriedBack.erase(FCarriedBack.begin(), FCarriedBack.end() - qsizetype(CarriedMax));
    if (ACarry == cyNewLoad) FCarriedForward.clear();
  }
  FPage = MakePage();
  // Nothing of the old page reaches the browser any more; it lets nothing
  // leave, its box goes, and it is deleted once the engine's call that
  // waits for that box (if any) has returned.
  disconnect(Old, nullptr, this, nullptr);
  Old->Retire();
  setPage(FPage);
  Old->DeleteWhenFree();
  FTainted = false;
  FInFlight = false;
  FStartSeen = false;
  FStopAsked = false;
  FInFlightLoad.reset();
  FQueued.reset();
  FRetries = 0;
  FGuard.stop();
  EmitHistoryChanged();
}

void TWebBrowser::SetHandOverWindow(qint64 AMs) {
  FPage->SetHandOverWindow(AMs);
}

void TWebBrowser::hideEvent(QHideEvent* AEvent) {
  // A box no one can see would hold the page back for nothing (a window
  // the desktop minimises keeps it, as the page).
  if (!AEvent->spontaneous()) FPage->CancelScriptBox();
  QWebEngineView::hideEvent(AEvent);
}

TWebBrowser::~TWebBrowser() {
  // The pages (the one shown and those retired but not yet deleted) go
  // before their profile.
  delete FPage;
  FPage = nullptr;
  for (QObject* Child : children())
    if (qobject_cast<QWebEnginePage*>(Child)) delete Child;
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
  Request(TLoad{TLoad::lkAddress, Url, QString(), false, {}});
}

void TWebBrowser::SetHtml(const QString& AHtml, const QUrl& ABaseUrl) {
  // Only the program shows pages from text (pause page, detail page).
  Request(TLoad{TLoad::lkHtml, ABaseUrl, AHtml, true, {}});
}

void TWebBrowser::ShowAboutBlank(bool ADark) {
  if (ADark) {
    QString Page;
    if (ReadTemplatePage(QStringLiteral("blank_dark.html"), Page))
      Request(TLoad{TLoad::lkHtml, OwnPagesBaseUrl(), Page, true, {}});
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
  Request(TLoad{TLoad::lkAddress, Blank, QString(), true, {}});
}

void TWebBrowser::Request(TLoad ALoad) {
  FAddress = ALoad.Url;
  FOwn = ALoad.Own;
  FFollowEngine = false;
  // A new page of the program's: nothing lies ahead of it.
  FCarriedForward.clear();
  if (ALoad.Own) {
    ALoad.Engine = FOwnPages->Add(ALoad.Kind == TLoad::lkHtml ? ALoad.Html : QString());
    ALoad.Html.clear();
  } else {
    ALoad.Engine = ALoad.Url;
  }
  // A box of the page's scripts waits for the dealer, and with it the
  // engine; or a web page has been in this engine page and may still be on
  // screen or on its way (whatever its scripts do, they never hold the
  // program's own page back): the load goes into a new engine page at once,
  // and the page before goes (its box answered "Abbrechen").
  const bool Held = FPage->InEngineCall();
  if (Held || (ALoad.Own && FTainted)) {
    if (Held) qCInfo(lcWebBrowser) << "the program's load goes into a new engine page: the page before waits for its box";
    else qCDebug(lcWebBrowser) << "the program's own page goes into a new engine page";
    ReplacePage();
    Start(std::move(ALoad));
    return;
  }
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

void TWebBrowser::Start(TLoad ALoad, bool AAgain) {
  if (!AAgain) FRetries = 0;
  FInFlightLoad = ALoad;
  FInFlight = true;
  FStartSeen = false;
  FStopAsked = false;
  FLoadedOnce = true;
  FCurrentOwn = ALoad.Own;
  FInFlightUrl = ALoad.Engine;
  FEngineAddress = ALoad.Engine;
  if (!ALoad.Own) FTainted = true;
  FPage->ForgetDealerLeave();
  // The program's own page on the look's background; a web page on white
  // (its navigation sets that as well).
  const QColor Background = ALoad.Own && PagesLookDark() ? OwnPagesDarkBackground() : QColor(Qt::white);
  if (FPage->backgroundColor() != Background) FPage->setBackgroundColor(Background);
  FGuard.start();
  setUrl(ALoad.Engine);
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
  FInFlightLoad.reset();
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
  FTainted = true;
}

void TWebBrowser::Stop() {
  if (FPage->InEngineCall()) {
    FPage->CancelScriptBox();
    FPage->WhenFree(this, [this] { Stop(); });
    return;
  }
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
  FJavaScriptEnabled = AEnabled;
  // Only a change goes to the engine: every setting applied hands the whole
  // set to the page shown anew, on every click on a car.
  if (page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled) == AEnabled) return;
  page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, AEnabled);
}

bool TWebBrowser::CanGoBack() const {
  return history()->canGoBack() || !FCarriedBack.empty();
}

bool TWebBrowser::CanGoForward() const {
  return history()->canGoForward() || !FCarriedForward.empty();
}

void TWebBrowser::StartCarried(const QUrl& AUrl, TCarry ACarry) {
  // As the engine's own Back does: the page shown is the engine's address,
  // no page the program rendered now.
  FAddress = AUrl;
  FOwn = false;
  FFollowEngine = false;
  FQueued.reset();
  ReplacePage(ACarry);
  Start(TLoad{TLoad::lkAddress, AUrl, QString(), false, AUrl});
  EmitHistoryChanged();
}

void TWebBrowser::GoBack() {
  if (FPage->InEngineCall()) {
    // The box goes first; the step follows once its call has returned.
    qCInfo(lcWebBrowser) << "Back follows once the page's box is gone";
    FPage->CancelScriptBox();
    FPage->WhenFree(this, [this] { GoBack(); });
    return;
  }
  if (history()->canGoBack()) {
    qCDebug(lcWebBrowser) << "Back in the engine page's history";
    FPage->ExpectDealerLeave();
    back();
    return;
  }
  if (FCarriedBack.empty()) return;
  const QUrl Url = FCarriedBack.back();
  FCarriedBack.pop_back();
  StartCarried(Url, cyBackward);
}

void TWebBrowser::GoForward() {
  if (FPage->InEngineCall()) {
    FPage->CancelScriptBox();
    FPage->WhenFree(this, [this] { GoForward(); });
    return;
  }
  if (history()->canGoForward()) {
    FPage->ExpectDealerLeave();
    forward();
    return;
  }
  if (FCarriedForward.empty()) return;
  const QUrl Url = FCarriedForward.front();
  FCarriedForward.erase(FCarriedForward.begin());
  StartCarried(Url, cyForward);
}

void TWebBrowser::Reload() {
  if (FPage->InEngineCall()) {
    FPage->CancelScriptBox();
    FPage->WhenFree(this, [this] { Reload(); });
    return;
  }
  FPage->ExpectDealerLeave();
  reload();
}

bool TWebBrowser::CacheEnabled() const {
  return FProfile->httpCacheType() == QWebEngineProfile::DiskHttpCache;
}
