#include "KTV.GUI.WebBrowser.h"

#include "KTV.Paths.h"
#include "uDMMain.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

TUrlSchemePage::TUrlSchemePage(QWebEngineProfile* AProfile, std::function<void()> ARestore, QObject* AParent)
    : QWebEnginePage(AProfile, AParent), FRestore(std::move(ARestore)) {}

bool TUrlSchemePage::acceptNavigationRequest(const QUrl& AUrl, NavigationType, bool) {
  // Redirects and sub-frames come here as well; every one is judged alike.
  // The restore loads a page itself: it runs after this answer.
  return HandleNavigation(AUrl, [this] {
    QTimer::singleShot(0, this, [this] {
      if (FRestore) FRestore();
    });
  });
}

TWebBrowser::TWebBrowser(QWidget* AParent) : QWebEngineView(AParent) {
  setObjectName(QStringLiteral("MainBrowser"));
  FRestore = [] {
    if (TDMMain* DM = DMMain()) DM->DoRestore();
  };

  const QString Folder = QDir(GetDataBaseDir()).filePath(QStringLiteral("browser"));
  FProfile = new QWebEngineProfile(QStringLiteral("browser"), this);
  FProfile->setPersistentStoragePath(Folder);
  FProfile->setCachePath(QDir(Folder).filePath(QStringLiteral("cache")));
  FProfile->setHttpUserAgent(PhoneUserAgent);
  FProfile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);

  QWebEngineSettings* Settings = FProfile->settings();
  // The engine drops links to schemes it does not know before asking the
  // page; the page must see "doapp:", "extern:", "tel:" and "mailto:".
  Settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  // Our own pages have a local base address; they need no other local file.
  Settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

  FPage = new TUrlSchemePage(FProfile, [this] { if (FRestore) FRestore(); }, this);
  setPage(FPage);
  connect(this, &QWebEngineView::loadStarted, this, [this] { EmitLoadStarted(); });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
    EmitLoadFinished();
    EmitHistoryChanged();
  });
  // The history grows or moves with every committed address.
  connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl&) { EmitHistoryChanged(); });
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
  setUrl(QUrl(AUrl));
}

void TWebBrowser::SetHtml(const QString& AHtml, const QUrl& ABaseUrl) {
  setHtml(AHtml, ABaseUrl);
}

void TWebBrowser::ShowAboutBlank(bool ADark) {
  if (!ADark) {
    setUrl(QUrl(QStringLiteral("about:blank")));
    return;
  }
  QString Page;
  if (ReadTemplatePage(QStringLiteral("blank_dark.html"), Page)) setHtml(Page, OwnPagesBaseUrl());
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
