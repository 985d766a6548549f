#pragma once

// The desktop's light or dark appearance: the program's one reader of it.
//
// IsDarkMode asks the desktop portal for the setting "color-scheme" of the
// namespace "org.freedesktop.appearance" (org.freedesktop.portal.Settings.Read
// on the user's message bus, at most ReadTimeoutMs): 1 is dark, 2 light. No
// portal, no bus, no answer in time or 0 ("no preference"): the application
// palette's window colour decides (lightness below 128: dark).
//
// The change callback runs for the portal's SettingChanged of that namespace
// and key (the portal broadcasts every namespace: the others are ignored) and
// for every change of the application palette; without a portal or a bus
// only for the latter.
//
// The portal's signal is connected without a service name (a connect with
// one waits for the bus to name the owner) and its sender checked against
// the owner as TBusNameOwner follows it; signals that come before the bus
// named the owner wait for that answer.
//
// Make it on the main thread once the QGuiApplication exists; it lives there
// and its callback runs there.

#include "core/KTV.PlatformServices.h"
#include "platform/KTV.Platform.BusName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

#include <functional>

class TDesktopAppearance final : public QObject, public IAppearance {
  Q_OBJECT

public:
  static constexpr int ReadTimeoutMs = 500;

  // ABus: the user's message bus in the program; tests hand in their own
  // (or a connection that is not connected, for a machine without one).
  explicit TDesktopAppearance(QDBusConnection ABus = QDBusConnection::sessionBus());
  ~TDesktopAppearance() override;

  bool CanUseDarkMode() override { return true; }
  bool IsDarkMode() override;
  void SetOnChanged(std::function<void()> ACallback) override { FOnChanged = std::move(ACallback); }

  // The portal's answer: 0 no preference, 1 dark, 2 light; -1 when there was
  // none (no bus, no portal, an error or no answer within the limit).
  int ReadPortalColorScheme();
  // Dark by the application palette alone.
  static bool PaletteIsDark();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private slots:
  void PortalSettingChanged(const QDBusMessage& ASignal);

private:
  void Changed();
  void PortalOwnerKnown();
  void Handle(const QDBusMessage& ASignal);

  QDBusConnection FBus;
  bool FWatchingPortal = false;
  TBusNameOwner* FPortal = nullptr;
  QList<QDBusMessage> FHeld;
  std::function<void()> FOnChanged;
};
