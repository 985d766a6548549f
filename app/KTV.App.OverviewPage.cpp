/*
 * Picks what the overview pane's browser is asked to load and remembers two things about it: the
 * news address last navigated to and whether the own page came last. Show either navigates, or
 * falls to ShowUnavailable, which drops the address and marks the own page. Later events are
 * judged by this state: a failed load matters while an address is kept, a change of colours while
 * the own page is up. Both also ask whether the overview is the pane shown.
 */
#include "app/KTV.App.OverviewPage.h"

#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Config.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcOverview, "varnok.app.overview", QtWarningMsg)

const QString NewsService = QStringLiteral("news");

// Names under the reserved top-level domain "invalid" never resolve; the
// engine would still look them up.
bool IsReservedInvalidHost(const QString& AHost) {
  QString Host = AHost.toLower();
  // A trailing dot is the fully qualified spelling: "news.invalid." is cut to "news.invalid" and
  // matches, while "myinvalid" does not.
  if (Host.endsWith(QLatin1Char('.'))) Host.chop(1);
  return Host == QLatin1String("invalid") || Host.endsWith(QLatin1String(".invalid"));
}

bool SameOrigin(const QUrl& A, const QUrl& B) {
  return A.scheme().compare(B.scheme(), Qt::CaseInsensitive) == 0 &&
         A.host().compare(B.host(), Qt::CaseInsensitive) == 0 && A.port(-1) == B.port(-1);
}

}  // namespace

QString OverviewNewsUrl() {
  if (!IsServiceConfigured(NewsService)) return QString();
  const QString Origin = TServiceConfig::Service(NewsService);
  if (IsReservedInvalidHost(QUrl(Origin).host())) return QString();
  return Origin + QStringLiteral("/messages/");
}

bool ReadNewsUnavailablePage(bool ADark, QString& AText) {
  return ReadTemplatePage(ADark ? QStringLiteral("news_unavailable_dark.html") : QStringLiteral("news_unavailable.html"),
                          AText);
}

TOverviewPage::TOverviewPage(IBrowserView& ABrowser, std::function<bool()> AIsDark, std::function<bool()> AOnOverview,
                             QObject* AParent)
    : QObject(AParent), FBrowser(ABrowser), FIsDark(std::move(AIsDark)), FOnOverview(std::move(AOnOverview)) {
  connect(FBrowser.Events(), &TBrowserEvents::LoadFailed, this, [this](const QUrl& AUrl) { OnLoadFailed(AUrl); });
}

void TOverviewPage::Show() {
  const QString News = OverviewNewsUrl();
  if (News.isEmpty()) {
    qCDebug(lcOverview) << "no news service configured: own page";
    ShowUnavailable();
    return;
  }
  FOwnShown = false;
  FNews = QUrl(News);
  FBrowser.Navigate(News);
}

void TOverviewPage::ShowUnavailable() {
  // Cleared before the page is set, so a failure reported from here on finds no news address and
  // cannot bring ShowUnavailable up again.
  FNews.clear();
  const bool Dark = FIsDark && FIsDark();
  QString Page;
  if (ReadNewsUnavailablePage(Dark, Page)) {
    FBrowser.SetHtml(Page, OwnPagesBaseUrl());
  } else {
    qCWarning(lcOverview) << "the overview's own page cannot be read: blank page";
    FBrowser.ShowAboutBlank(Dark);
  }
  FOwnShown = true;
}

void TOverviewPage::AppearanceChanged() {
  if (FOwnShown && FOnOverview && FOnOverview()) ShowUnavailable();
}

void TOverviewPage::OnLoadFailed(const QUrl& AUrl) {
  // Only the news page's own failures: a link the user followed from it to
  // another site keeps the engine's answer.
  if (FNews.isEmpty() || !SameOrigin(AUrl, FNews)) return;
  if (!FOnOverview || !FOnOverview()) return;
  qCInfo(lcOverview) << "the news page could not be loaded: own page";
  ShowUnavailable();
}
