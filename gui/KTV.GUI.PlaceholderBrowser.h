#pragma once

// TPlaceholderBrowser: the browser's interface on a plain widget that shows
// the address of the page it would show. The window's tests place it where
// the web view would go (they run without a web engine), and the program
// takes it when the web engine cannot start.
//
// It keeps the address as the web view does ("about:blank" for the blank
// page, the base address for a page shown from text), judges its own
// navigations by the same rules (HandleNavigation) and reports every load it
// takes as LoadStarted and LoadFinished at once.
//
// Main thread only.

#include "app/KTV.App.Browser.h"

#include <QWidget>

#include <functional>

class QLabel;

class TPlaceholderBrowser final : public QWidget, public IBrowserView {
public:
  explicit TPlaceholderBrowser(QWidget* AParent = nullptr);

  // What the restore link runs; default: the data module's DoRestore.
  void SetRestoreHandler(std::function<void()> AHandler) { FRestore = std::move(AHandler); }
  // The text the placeholder shows.
  QString ShownText() const;

  QString Url() const override { return FUrl; }
  bool ShowsOwnPage() const override { return FOwn; }
  void Navigate(const QString& AUrl) override;
  void SetHtml(const QString& AHtml, const QUrl& ABaseUrl) override;
  void ShowAboutBlank(bool ADark) override;
  void Stop() override {}
  bool IsShown() const override { return !isHidden(); }
  void SetShown(bool AShown) override { setVisible(AShown); }
  void SetCacheEnabled(bool AEnabled) override { FCache = AEnabled; }
  bool CacheEnabled() const override { return FCache; }
  // The placeholder runs no scripts and keeps no history: the switch is
  // only kept, back and forward are never possible.
  void SetJavaScriptEnabled(bool AEnabled) override { FJavaScript = AEnabled; }
  bool JavaScriptEnabled() const { return FJavaScript; }
  bool CanGoBack() const override { return false; }
  bool CanGoForward() const override { return false; }
  void GoBack() override {}
  void GoForward() override {}
  void Reload() override {}

private:
  void Show(const QString& AUrl, bool AOwn);

  QLabel* FLabel = nullptr;
  QString FUrl;
  bool FOwn = false;
  bool FCache = true;
  bool FJavaScript = true;
  std::function<void()> FRestore;
};
