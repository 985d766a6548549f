#pragma once

// TTrayNotifier: desktop notifications as balloon messages of a system-tray
// icon, for desktops that have a tray but no notification server. A balloon
// has no identifier of its own: a click reports the identifier of the last
// message shown.
//
// Main thread only.

#include "core/KTV.PlatformServices.h"

#include <QObject>
#include <QString>

class QSystemTrayIcon;

class TTrayNotifier final : public QObject, public INotifier {
public:
  explicit TTrayNotifier(QObject* AParent = nullptr);
  ~TTrayNotifier() override;

  // True while the desktop has a system tray.
  bool IsAvailable() override;
  // The icon appears with the first message. No title, no sound.
  void Notify(const QString& AIdentifier, const QString& ABody) override;
  void SetOnClicked(std::function<void(const QString& AIdentifier)> ACallback) override;

  QSystemTrayIcon* Tray() const { return FTray; }
  const QString& LastIdentifier() const { return FLastIdentifier; }

private:
  QSystemTrayIcon* FTray = nullptr;
  QString FLastIdentifier;
  std::function<void(const QString&)> FOnClicked;
};
