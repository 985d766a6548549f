/*
 * Tells whether the desktop is dark, asking the portal first and falling back to the palette, and
 * reports possible changes through one callback. Two paths lead to Changed: the application's
 * palette event, caught by an event filter, and the portal's signal, which has to pass a sender
 * check and then a namespace and key check. The callback carries no value, so a listener that
 * wants the new state calls IsDarkMode, which blocks on the bus for up to ReadTimeoutMs.
 */
#include "platform/KTV.Platform.Appearance.h"

#include "core/CodeSiteLogging.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value once (ReadOne) or twice (Read, in older
// portals): unwrapped down to the number.
int ColorSchemeOf(QVariant AValue) {
  // A value wrapped twice takes two rounds. The bound of four ends the loop on deeper nesting;
  // what is left then is no number and gives -1.
  for (int Depth = 0; Depth < 4 && AValue.metaType() == QMetaType::fromType<QDBusVariant>(); ++Depth)
    AValue = qvariant_cast<QDBusVariant>(AValue).variant();
  bool Ok = false;
  const uint Value = AValue.toUInt(&Ok);
  return Ok ? int(Value) : -1;
}

}  // namespace

TDesktopAppearance::TDesktopAppearance(QDBusConnection ABus) : FBus(std::move(ABus)) {
  // Installed before the bus is looked at, so palette changes are reported on a machine without a
  // bus too.
  if (QCoreApplication* App = QCoreApplication::instance()) App->installEventFilter(this);
  if (!FBus.isConnected()) return;
  FPortal = new TBusNameOwner(FBus, PortalService, 5000, this);
  FPortal->SetOnChanged([this] { PortalOwnerKnown(); });
  FWatchingPortal = FBus.connect(QString(), PortalPath, PortalSettings, QStringLiteral("SettingChanged"), this,
                                 SLOT(PortalSettingChanged(QDBusMessage)));
  if (!FWatchingPortal)
    CodeSite.SendError(QStringLiteral("Appearance: the portal's changes are not watched: %1").arg(FBus.lastError().message()));
}

TDesktopAppearance::~TDesktopAppearance() {
  if (FWatchingPortal)
    FBus.disconnect(QString(), PortalPath, PortalSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(PortalSettingChanged(QDBusMessage)));
}

int TDesktopAppearance::ReadPortalColorScheme() {
  if (!FBus.isConnected()) return -1;
  QDBusMessage Call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalSettings, QStringLiteral("Read"));
  Call << AppearanceNamespace << ColorSchemeKey;
  // A desktop without the portal answers at once with an error; a portal
  // that hangs is given up after the limit.
  const QDBusMessage Reply = FBus.call(Call, QDBus::Block, ReadTimeoutMs);
  if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty()) return -1;
  return ColorSchemeOf(Reply.arguments().constFirst());
}

bool TDesktopAppearance::PaletteIsDark() {
  if (!qGuiApp) return false;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool TDesktopAppearance::IsDarkMode() {
  // 0, -1 and values not known here all fall to the palette.
  switch (ReadPortalColorScheme()) {
    case 1: return true;
    case 2: return false;
    default: return PaletteIsDark();
  }
}

bool TDesktopAppearance::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // A filter on the application object sees the events of other objects as well, hence the
  // comparison with the instance.
  if (AEvent->type() == QEvent::ApplicationPaletteChange && AWatched == QCoreApplication::instance()) Changed();
  return QObject::eventFilter(AWatched, AEvent);
}

void TDesktopAppearance::PortalSettingChanged(const QDBusMessage& ASignal) {
  // An empty owner is a known answer: such signals are not held but refused by IsFrom. Only a
  // missing answer fills the list, up to 16 signals; later ones are dropped.
  if (!FPortal->Owner()) {
    if (FHeld.size() < 16) FHeld.append(ASignal);
    return;
  }
  if (FPortal->IsFrom(ASignal)) Handle(ASignal);
}

void TDesktopAppearance::PortalOwnerKnown() {
  // Emptied before the loop, because this runs again at each later owner change and must not
  // replay old signals.
  const auto Held = std::exchange(FHeld, {});
  for (const QDBusMessage& Signal : Held)
    if (FPortal->IsFrom(Signal)) Handle(Signal);
}

void TDesktopAppearance::Handle(const QDBusMessage& ASignal) {
  // SettingChanged(namespace, key, value)
  const QVariantList Args = ASignal.arguments();
  if (Args.size() < 2 || Args.at(0).toString() != AppearanceNamespace || Args.at(1).toString() != ColorSchemeKey) return;
  Changed();
}

void TDesktopAppearance::Changed() {
  // A copy, so that a handler may call SetOnChanged without destroying the function that is
  // running.
  const std::function<void()> Callback = FOnChanged;
  if (!Callback) return;
  try {
    Callback();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("Appearance: change handler: %1").arg(QString::fromUtf8(E.what())));
  }
}
