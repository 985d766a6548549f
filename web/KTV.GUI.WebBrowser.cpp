#include "web/KTV.GUI.WebBrowser.h"

#include "app/KTV.App.WindowContext.h"
#include "core/KTV.Paths.h"
#include "web/KTV.GUI.PageScrollBars.h"

#include <QChildEvent>
#include <QDir>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace {

Q_LOGGING_CATEGORY(lcWebBrowser, "varnok.web.browser", QtWarningMsg)

}  // namespace

TUrlSchemePage::TUrlSchemePage(QWebEngineProfile* AProfile, std::function<void()> ARestore,
                               std::function<bool()> AIsOwnPage, QObject* AParent)
    : QWebEnginePage(AProfile, AParent), FRestore(std::move(ARestore)), FIsOwnPage(std::move(AIsOwnPage)) {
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
  // kind of navigation, the link the user clicked and the page. The
  // restore loads a page itself: it runs after this answer.
  TNavigationSource Source;
  Source.MainFrame = AIsMainFrame;
  Source.OwnPage = AIsMainFrame && FIsOwnPage && FIsOwnPage();
  Source.LinkClicked = AType == NavigationTypeLinkClicked;
  qCDebug(lcWebBrowser) << "navigation, scheme:" << AUrl.scheme() << "main frame:" << Source.MainFrame
                        << "own page:" << Source.OwnPage << "type:" << int(AType);
  if (AIsMainFrame) FJudged = AUrl;
  const TNavigationAction ByAddress = ClassifyNavigation(AUrl).Action;
  const bool Special = ByAddress != naProceed && ByAddress != naRefuse;
  QStringList Points;
  QList<quint64> Numbers;
  for (const TClick& C : FClicks)
    if (!C.Used) {
      Points << QStringLiteral("[%1,%2]").arg(C.At.x() / zoomFactor()).arg(C.At.y() / zoomFactor());
      Numbers << C.Number;
    }
  if (!Special || !Source.MainFrame || !Source.LinkClicked || Numbers.isEmpty()) return Judge(AUrl, Source);

  // A click on a link may be a page's script at work during the click:
  // which links lie where the recent clicks were released is asked of the
  // page, in the program's own script world, and the navigation judged
  // with the answer. A special address is never loaded, whatever it is.
  const QString Ask = QStringLiteral(
                          "[%1].map(function (p) { var e = document.elementFromPoint(p[0], p[1]);"
                          " var a = e && e.closest ? e.closest('a[href], area[href]') : null;"
                          " return a && typeof a.href === 'string' ? a.href : ''; })")
                          .arg(Points.join(QLatin1Char(',')));
  const QPointer<TUrlSchemePage> Self(this);
  runJavaScript(Ask, QWebEngineScript::ApplicationWorld, [Self, AUrl, Source, Numbers](const QVariant& AHrefs) {
    if (!Self) return;
    const QVariantList Hrefs = AHrefs.toList();
    TNavigationSource Judged = Source;
    for (qsizetype I = 0; I < Hrefs.size() && I < Numbers.size() && !Judged.PointedAt; ++I) {
      if (QUrl(Hrefs[I].toString()) != AUrl) continue;
      for (TClick& C : Self->FClicks)
        if (C.Number == Numbers[I] && !C.Used) {
          C.Used = true;
          Judged.PointedAt = true;
        }
    }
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

void TUrlSchemePage::NoteClick(const QPointF& APos, ulong ATime) {
  if (!FClicks.isEmpty() && FClicks.last().Time == ATime && FClicks.last().At == APos) return;
  FClicks.append(TClick{APos, ATime, ++FClickCount, false});
  while (FClicks.size() > 4) FClicks.removeFirst();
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
      FProfile, [this] { if (FRestore) FRestore(); },
      [this] { return !FOwnPage.isEmpty() && url() == FOwnPage; }, this);
  setPage(FPage);
  FollowLookInPageScrollBars(*FPage);
  connect(this, &QWebEngineView::loadStarted, this, [this] { EmitLoadStarted(); });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
    EmitLoadFinished();
    EmitHistoryChanged();
  });
  // A main frame's page that failed (HTTP error statuses included); a
  // stopped or replaced load reports LoadStoppedStatus instead.
  connect(FPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& AInfo) {
    if (AInfo.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
    qCInfo(lcWebBrowser) << "page not loaded, host:" << AInfo.url().host() << "error:" << AInfo.errorCode();
    EmitLoadFailed(AInfo.url());
  });
  // The history grows or moves with every committed address.
  connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& AUrl) {
    // Any other address shown ends the program's own page.
    if (AUrl != FOwnPage) FOwnPage.clear();
    EmitHistoryChanged();
  });
}

bool TWebBrowser::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ChildAdded)
    if (QObject* Child = static_cast<QChildEvent*>(AEvent)->child(); Child && Child->isWidgetType())
      Child->installEventFilter(this);
  return QWebEngineView::event(AEvent);
}

bool TWebBrowser::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::MouseButtonRelease && FPage && AWatched->isWidgetType()) {
    const auto* Mouse = static_cast<QMouseEvent*>(AEvent);
    FPage->NoteClick(mapFromGlobal(Mouse->globalPosition()), Mouse->timestamp());
  }
  return QWebEngineView::eventFilter(AWatched, AEvent);
}

TWebBrowser::~TWebBrowser() {
  // The page goes before its profile.
  delete FPage;
  FPage = nullptr;
}

QString TWebBrowser::Url() const {
  return url().toString();
}

void TWebBrowser::Navigate(const QString& AUrl) {
  FOwnPage.clear();
  setUrl(QUrl(AUrl));
}

void TWebBrowser::SetHtml(const QString& AHtml, const QUrl& ABaseUrl) {
  // Only the program shows pages from text (pause page, detail page).
  FOwnPage = ABaseUrl;
  setHtml(AHtml, ABaseUrl);
}

void TWebBrowser::ShowAboutBlank(bool ADark) {
  if (!ADark) {
    FOwnPage = QUrl(QStringLiteral("about:blank"));
    setUrl(FOwnPage);
    return;
  }
  QString Page;
  if (ReadTemplatePage(QStringLiteral("blank_dark.html"), Page)) SetHtml(Page, OwnPagesBaseUrl());
}

void TWebBrowser::Stop() {
  stop();
}

void TWebBrowser::SetCacheEnabled(bool AEnabled) {
  FProfile->setHttpCacheType(AEnabled ? QWebEngineProfile::DiskHttpCache : QWebEngineProfile::NoCache);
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
  return FProfile->httpCacheType() != QWebEngineProfile::NoCache;
}
