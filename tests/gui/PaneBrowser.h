#pragma once

// The panes' tests: the main browser as a widget.

#include "app/KTV.App.Browser.h"
#include "gui/uMain.h"

#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

// The main browser as a widget, logging its commands like TFakeBrowser; it
// shows a page given as text (roughly: a text browser), so that screenshots
// show the detail page in the browser column.
class TPaneBrowser final : public QTextBrowser, public IBrowserView {
public:
  QString Url() const override { return FUrl; }
  bool ShowsOwnPage() const override { return FOwn; }
  void Navigate(const QString& AUrl) override {
    Calls << QStringLiteral("Navigate(%1)").arg(AUrl);
    FUrl = AUrl;
    FOwn = false;
  }
  void SetHtml(const QString& AHtml, const QUrl& ABaseUrl) override {
    Calls << QStringLiteral("SetHtml(%1)").arg(ABaseUrl.toString());
    LastHtml = AHtml;
    setHtml(AHtml);
    FUrl = ABaseUrl.toString();
    FOwn = true;
  }
  void ShowAboutBlank(bool ADark) override {
    Calls << QStringLiteral("ShowAboutBlank(%1)").arg(ADark ? QStringLiteral("dark") : QStringLiteral("light"));
    FUrl = QStringLiteral("about:blank");
    FOwn = true;
  }
  void Stop() override { Calls << QStringLiteral("Stop()"); }
  bool IsShown() const override { return FShown; }
  void SetShown(bool AShown) override {
    FShown = AShown;
    setVisible(AShown);
  }
  void SetCacheEnabled(bool) override {}
  bool CacheEnabled() const override { return false; }
  void SetJavaScriptEnabled(bool AOn) override {
    Calls << (AOn ? QStringLiteral("JavaScript(on)") : QStringLiteral("JavaScript(off)"));
  }
  bool CanGoBack() const override { return FBack; }
  bool CanGoForward() const override { return FForward; }
  void GoBack() override { Calls << QStringLiteral("GoBack()"); }
  void GoForward() override { Calls << QStringLiteral("GoForward()"); }
  void Reload() override { Calls << QStringLiteral("Reload()"); }
  void SetCanGo(bool ABack, bool AForward) {
    FBack = ABack;
    FForward = AForward;
    EmitHistoryChanged();
  }
  // The loading commands only (not JavaScript and history questions).
  QStringList Loads() const {
    QStringList R;
    for (const QString& C : Calls)
      if (!C.startsWith(QLatin1String("JavaScript"))) R << C;
    return R;
  }

  QStringList Calls;
  QString LastHtml;

private:
  QString FUrl;
  bool FOwn = false;
  bool FShown = true;
  bool FBack = false;
  bool FForward = false;
};

// The window's parts with ABrowser as its main browser, on a screen 1920
// pixels wide.
inline TMainDeps PaneBrowserDeps(TPaneBrowser* ABrowser) {
  TMainDeps Deps;
  Deps.BrowserWidget = ABrowser;
  Deps.Browser = ABrowser;
  Deps.ScreenWidth = [] { return 1920; };
  return Deps;
}
