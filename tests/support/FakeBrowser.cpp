/*
 * Commands change only the fake's own fields and, apart from the cache and visibility switches,
 * append a line to FCalls; none of them starts a load. A test issues the command and then calls a
 * Simulate method to emit the load events, so it can look at the state in between.
 */
#include "FakeBrowser.h"

void TFakeBrowser::SimulateLoad() {
  EmitLoadStarted();
  EmitLoadFinished();
}

void TFakeBrowser::SimulateFailedLoad(const QUrl& AUrl) {
  EmitLoadStarted();
  // LoadFinished still follows, so a listener that handles it must remember the failure reported
  // just before.
  EmitLoadFailed(AUrl);
  EmitLoadFinished();
}

void TFakeBrowser::Navigate(const QString& AUrl) {
  FCalls << QStringLiteral("Navigate(%1)").arg(AUrl);
  FUrl = AUrl;
  FOwn = false;
}

void TFakeBrowser::SetHtml(const QString& AHtml, const QUrl& ABaseUrl) {
  FCalls << QStringLiteral("SetHtml(%1)").arg(ABaseUrl.toString());
  FLastHtml = AHtml;
  FUrl = ABaseUrl.toString();
  FOwn = true;
}

void TFakeBrowser::ShowAboutBlank(bool ADark) {
  FCalls << QStringLiteral("ShowAboutBlank(%1)").arg(ADark ? QStringLiteral("dark") : QStringLiteral("light"));
  FUrl = ADark ? QStringLiteral("file:///") : QStringLiteral("about:blank");
  FOwn = true;
}

void TFakeBrowser::Stop() {
  FCalls << QStringLiteral("Stop()");
}

void TFakeBrowser::SetJavaScriptEnabled(bool AEnabled) {
  FCalls << (AEnabled ? QStringLiteral("JavaScript(on)") : QStringLiteral("JavaScript(off)"));
  FJavaScript = AEnabled;
}

void TFakeBrowser::SetCanGo(bool ABack, bool AForward) {
  FCanBack = ABack;
  FCanForward = AForward;
  EmitHistoryChanged();
}
