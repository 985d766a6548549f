#pragma once

// The browser as the data module sees it, for tests without a web engine:
// keeps the address as a web view would ("about:blank" after the light blank
// page, the base address after SetHtml and the dark blank page) and logs
// every command as a readable line ("Navigate(https://a.example/x)",
// "SetHtml(file:///)", "ShowAboutBlank(dark)", "Stop()"). Questions are not
// logged.

#include "app/KTV.App.Browser.h"

#include <QStringList>

class TFakeBrowser final : public IBrowserView {
public:
  // The address as if a web page had been shown; not logged.
  void SetUrl(const QString& AUrl) {
    FUrl = AUrl;
    FOwn = false;
  }
  const QStringList& Calls() const { return FCalls; }
  void ClearCalls() { FCalls.clear(); }
  // The text of the last SetHtml.
  const QString& LastHtml() const { return FLastHtml; }
  // LoadStarted, then LoadFinished, as the engine reports a page.
  void SimulateLoad();
  // LoadStarted, LoadFailed(AUrl), then LoadFinished, as the engine reports
  // a page that could not be loaded; the address stays as it was.
  void SimulateFailedLoad(const QUrl& AUrl);

  QString Url() const override { return FUrl; }
  // True from SetHtml or ShowAboutBlank until Navigate or SetUrl.
  bool ShowsOwnPage() const override { return FOwn; }
  void Navigate(const QString& AUrl) override;
  void SetHtml(const QString& AHtml, const QUrl& ABaseUrl) override;
  void ShowAboutBlank(bool ADark) override;
  void Stop() override;
  bool IsShown() const override { return FShown; }
  void SetShown(bool AShown) override { FShown = AShown; }
  void SetCacheEnabled(bool AEnabled) override { FCache = AEnabled; }
  bool CacheEnabled() const override { return FCache; }
  // Logged as "JavaScript(on)" / "JavaScript(off)", "GoBack()", "GoForward()",
  // "Reload()"; back and forward answer what SetCanGo set.
  void SetJavaScriptEnabled(bool AEnabled) override;
  bool JavaScriptEnabled() const { return FJavaScript; }
  bool CanGoBack() const override { return FCanBack; }
  bool CanGoForward() const override { return FCanForward; }
  void GoBack() override { FCalls << QStringLiteral("GoBack()"); }
  void GoForward() override { FCalls << QStringLiteral("GoForward()"); }
  void Reload() override { FCalls << QStringLiteral("Reload()"); }
  // Sets the answers of CanGoBack and CanGoForward and emits HistoryChanged.
  void SetCanGo(bool ABack, bool AForward);

private:
  QString FUrl;
  QString FLastHtml;
  bool FOwn = false;
  QStringList FCalls;
  bool FShown = true;
  bool FCache = true;
  bool FJavaScript = true;
  bool FCanBack = false;
  bool FCanForward = false;
};
