/*
 * Stands in for a web view by showing a page's address in a label. Navigate, SetHtml and
 * ShowAboutBlank all end in Show, which stores the address and reports the load.
 */
#include "gui/KTV.GUI.PlaceholderBrowser.h"

#include "app/KTV.App.WindowContext.h"

#include <QLabel>
#include <QVBoxLayout>

TPlaceholderBrowser::TPlaceholderBrowser(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("MainBrowser"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(8, 8, 8, 8);
  FLabel = new QLabel(this);
  FLabel->setAlignment(Qt::AlignCenter);
  FLabel->setWordWrap(true);
  FLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FLabel->setTextFormat(Qt::PlainText);
  Layout->addWidget(FLabel);
  FRestore = [] {
    if (IWindowContext* Context = WindowContext()) Context->DoRestore();
  };
}

QString TPlaceholderBrowser::ShownText() const {
  return FLabel->text();
}

void TPlaceholderBrowser::Show(const QString& AUrl, bool AOwn) {
  EmitLoadStarted();
  // Changed between the two reports: a LoadStarted listener still reads the old address, a
  // LoadFinished listener the new one.
  FUrl = AUrl;
  FOwn = AOwn;
  FLabel->setText(AUrl);
  EmitLoadFinished();
}

void TPlaceholderBrowser::Navigate(const QString& AUrl) {
  if (HandleNavigation(QUrl(AUrl), FRestore)) Show(AUrl, false);
}

void TPlaceholderBrowser::SetHtml(const QString&, const QUrl& ABaseUrl) {
  Show(ABaseUrl.toString(), true);
}

void TPlaceholderBrowser::ShowAboutBlank(bool ADark) {
  if (!ADark) {
    Show(QStringLiteral("about:blank"), true);
    return;
  }
  QString Page;
  // When the template cannot be read, the old address stays and no load is reported.
  if (ReadTemplatePage(QStringLiteral("blank_dark.html"), Page)) SetHtml(Page, OwnPagesBaseUrl());
}
