#pragma once

// The seam between the program and the operating system's desktop services.
// core/, storage/ and services/ call these interfaces; the Linux layer in
// platform/ implements them and the program registers its implementations
// once at start-up (tests register fakes). With nothing registered, a call
// that needs a service does nothing and answers false.
//
// Every slot is a plain C++ interface, also for the user interface's
// libraries (varnok_app reaches the desktop only through these slots; the
// program's main registers platform/'s implementations through
// RegisterPlatformServices). Events a service reports are std::function
// callbacks set with a SetOn… method, called on the main thread; an
// implementation whose source runs on another thread posts them through
// TMainThreadInbox. No Qt signals and no moc here.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Starts other programs. Every value is a separate argument; nothing passes
// through a command shell.
class IProcessLauncher {
public:
  virtual ~IProcessLauncher() = default;
  // Opens the URL with the desktop's default handler. True when the start
  // was handed to the system.
  virtual bool OpenURL(const QString& AURL) = 0;
  // Starts AProgram with AArguments, detached, with AExtraEnvironment added
  // to this process's environment. True when the start was handed to the
  // system.
  virtual bool StartDetached(const QString& AProgram, const QStringList& AArguments,
                             const QMap<QString, QString>& AExtraEnvironment = {}) = 0;
  // As StartDetached; AProcessId gets the started process's id, 0 when it
  // is not known (the default: a launcher that cannot tell).
  virtual bool StartDetachedWithId(const QString& AProgram, const QStringList& AArguments,
                                   const QMap<QString, QString>& AExtraEnvironment, qint64& AProcessId) {
    AProcessId = 0;
    return StartDetached(AProgram, AArguments, AExtraEnvironment);
  }
};

// Checks that a downloaded application folder is the one its maker signed.
class ICodeSignatureCheck {
public:
  virtual ~ICodeSignatureCheck() = default;
  virtual bool Verify(const QString& AFolder) = 0;
};

// Plays a sound file; returns at once.
class ISoundPlayer {
public:
  virtual ~ISoundPlayer() = default;
  virtual void Play(const QString& AFileName) = 0;
};

// The protected store for passwords (the desktop keyring). Never throws.
class ICredentialStore {
public:
  virtual ~ICredentialStore() = default;
  // True when the store can be reached and used right now.
  virtual bool IsAvailable() = 0;
  // The stored text; nothing when there is no entry or the store cannot be used.
  virtual std::optional<QString> Read(const QString& AName) = 0;
  // True when the value is stored.
  virtual bool Write(const QString& AName, const QString& AValue) = 0;
  // True when no entry of that name is left.
  virtual bool Remove(const QString& AName) = 0;
};

// The desktop's appearance (light or dark). Without a registered reader the
// program runs light: CanUseDarkMode and IsDarkMode answer false.
class IAppearance {
public:
  virtual ~IAppearance() = default;
  // True when the desktop offers a dark appearance at all.
  virtual bool CanUseDarkMode() = 0;
  // True while the desktop's dark appearance is on.
  virtual bool IsDarkMode() = 0;
  // Called on the main thread after the desktop's appearance changed; an
  // empty function removes the callback.
  virtual void SetOnChanged(std::function<void()> ACallback) = 0;
};

// Desktop notifications (the notification centre). AIdentifier comes back in
// the click callback, so that the program can find what the notification
// was about. Notifications carry no title and play no sound.
class INotifier {
public:
  virtual ~INotifier() = default;
  // True when notifications can be shown at all.
  virtual bool IsAvailable() = 0;
  // Shows a notification and returns at once; without a server it does
  // nothing. May throw on a failure the caller logs.
  virtual void Notify(const QString& AIdentifier, const QString& ABody) = 0;
  // Called on the main thread with the identifier of a clicked notification;
  // an empty function removes the callback.
  virtual void SetOnClicked(std::function<void(const QString& AIdentifier)> ACallback) = 0;
};

// One position sensor. Latitude and Longitude are degrees; 0 while the
// sensor has no reading.
class ILocationSensor {
public:
  virtual ~ILocationSensor() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual double Latitude() = 0;
  virtual double Longitude() = 0;
};

// The desktop's position sensors. A desktop without any has a manager whose
// Sensors() is empty (the default when nothing is registered).
class ILocationSensors {
public:
  virtual ~ILocationSensors() = default;
  virtual bool IsActive() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // The location sensors of an active manager; empty while it is inactive.
  virtual std::vector<std::shared_ptr<ILocationSensor>> Sensors() = 0;
};

// The machine's sleep and wake-up and changes of the system clock. Each
// callback runs on the main thread; an empty function removes it. Without a
// source (no system bus) none of them is ever called.
class ISystemEvents {
public:
  virtual ~ISystemEvents() = default;
  // The machine is about to sleep.
  virtual void SetOnSleep(std::function<void()> ACallback) = 0;
  // The machine woke up.
  virtual void SetOnWakeUp(std::function<void()> ACallback) = 0;
  // The system clock was set.
  virtual void SetOnTimeChanged(std::function<void()> ACallback) = 0;
};

class TPlatformServices {
public:
  TPlatformServices() = delete;

  static void SetProcessLauncher(std::shared_ptr<IProcessLauncher> AValue);
  static std::shared_ptr<IProcessLauncher> ProcessLauncher();

  static void SetCodeSignatureCheck(std::shared_ptr<ICodeSignatureCheck> AValue);
  static std::shared_ptr<ICodeSignatureCheck> CodeSignatureCheck();

  static void SetSoundPlayer(std::shared_ptr<ISoundPlayer> AValue);
  static std::shared_ptr<ISoundPlayer> SoundPlayer();

  // The settings store falls back to the keyring of storage/ when nothing is
  // registered here (GetCredentialStore in KTV.Data.CredentialStore).
  static void SetCredentialStore(std::shared_ptr<ICredentialStore> AValue);
  static std::shared_ptr<ICredentialStore> CredentialStore();

  // Nothing registered: a light appearance without dark mode.
  static void SetAppearance(std::shared_ptr<IAppearance> AValue);
  static std::shared_ptr<IAppearance> Appearance();

  // May stay empty: the program then shows no desktop notifications.
  static void SetDesktopNotifier(std::shared_ptr<INotifier> AValue);
  static std::shared_ptr<INotifier> DesktopNotifier();

  // Nothing registered: a manager without sensors (one for the whole run
  // until something is registered or Reset runs).
  static void SetLocationSensors(std::shared_ptr<ILocationSensors> AValue);
  static std::shared_ptr<ILocationSensors> LocationSensors();

  // May stay empty: the program then hears of no sleep or wake-up.
  static void SetSystemEvents(std::shared_ptr<ISystemEvents> AValue);
  static std::shared_ptr<ISystemEvents> SystemEvents();

  // Removes every registration (tests).
  static void Reset();
};
