#include "gui/KTV.GUI.TrayNotifier.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

TTrayNotifier::TTrayNotifier(QObject* AParent) : QObject(AParent), FTray(new QSystemTrayIcon(this)) {
  FTray->setIcon(QGuiApplication::windowIcon());
  FTray->setToolTip(QStringLiteral("Varnok Zuro"));
  connect(FTray, &QSystemTrayIcon::messageClicked, this, [this] {
    if (FOnClicked && !FLastIdentifier.isNull()) FOnClicked(FLastIdentifier);
  });
}

TTrayNotifier::~TTrayNotifier() = default;

bool TTrayNotifier::IsAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayNotifier::Notify(const QString& AIdentifier, const QString& ABody) {
  FLastIdentifier = AIdentifier;
  if (!FTray->isVisible()) FTray->show();
  FTray->showMessage(QString(), ABody, QSystemTrayIcon::NoIcon);
}

void TTrayNotifier::SetOnClicked(std::function<void(const QString&)> ACallback) {
  FOnClicked = std::move(ACallback);
}
