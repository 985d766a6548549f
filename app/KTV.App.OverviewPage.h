#pragma once

// What the overview pane's browser shows: the messages page of the news
// service when that service is configured (server.ini, section [services],
// name "news"), otherwise the program's own page "The news are not
// available" with the logo, in the appearance's colours. The own page also
// replaces the web engine's error page when the news page cannot be loaded
// (no answer, a refused connection, an HTTP error status), and the page
// before when the news service answers without a page (no content, a
// download).
//
// An unconfigured service keeps its built-in origin under the reserved
// domain ".invalid"; such an address never reaches the browser, so the web
// engine looks nothing up and sends nothing for a fresh install.
//
// Main thread only.

#include "app/KTV.App.Browser.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// The address of the news service's messages page (its origin + "/messages/");
// empty while the service is not configured or its host lies under ".invalid".
QString OverviewNewsUrl();

// The program's own overview page: "news_unavailable_dark.html" (dark) or
// "news_unavailable.html" of the resources folder "templates". False (and
// AText unchanged) when it cannot be read.
bool ReadNewsUnavailablePage(bool ADark, QString& AText);

class TOverviewPage final : public QObject {
public:
  // AIsDark answers the appearance in use; AOnOverview whether the overview
  // pane is the one shown (the browser is shared by the panes).
  TOverviewPage(IBrowserView& ABrowser, std::function<bool()> AIsDark, std::function<bool()> AOnOverview,
                QObject* AParent = nullptr);

  // Loads the news page, or shows the own page when there is none.
  void Show();
  // Shows the own page (the blank page when its file cannot be read).
  void ShowUnavailable();
  // The appearance changed: while the overview shows the own page, it is
  // shown again in the new colours.
  void AppearanceChanged();

private:
  void OnLoadFailed(const QUrl& AUrl);

  IBrowserView& FBrowser;
  std::function<bool()> FIsDark;
  std::function<bool()> FOnOverview;
  // The news address asked for last (empty: none since the own page).
  QUrl FNews;
  // The own page was the last thing asked of the browser.
  bool FOwnShown = false;
};
