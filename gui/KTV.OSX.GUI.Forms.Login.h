#pragma once

// TFormLogin: the sign-in form, the first thing the dealer sees. Shown in the
// main window's default stand over the sign-in area; DoInit starts it.
//
// The dealer enters user name and password, decides whether both are filled
// in again at the next start ("Passwort speichern"), may pick the form's
// language and open the settings, and confirms ("Einloggen", Return) or
// leaves ("Schließen", which ends the program). With the stored auto-login
// settings the form confirms by itself once, after the stored delay.
//
// Confirming shows KTVMsg::LoginChecking and KTVMsg::LoginAccepted of the
// form's own translation, locks every control but those tagged 1
// (TGUIUtils::LockCtrls), waits, fades out and closes; closing writes the
// "userdata" keys and hands user name and password to the data module
// (ILoginTarget::LoginOk), or ends the program (DoHalt) when the dealer left. The password reaches the credential store
// only while "Passwort speichern" is ticked (unticked, a stored one is
// removed); for the run it goes to the settings store's in-memory slot
// (TPropertiesHandling::SetRunLogin), where the password's readers find it.
//
// Every wait is a timer or an animation on the main thread; their lengths
// come from one TLoginTimings value. Main thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class ILoginTarget;
class ISignInSheet;
class QCheckBox;
class QComboBox;
class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class TPropertiesHandling;
class TStandEntry;
class TTranslationHandling;

// The form's waits, in milliseconds.
struct TLoginTimings {
  int ShowDelay = 250;       // DoInit to the show-time work
  int FadeIn = 300;          // the form fades in
  int StatusWait = 1000;     // after KTVMsg::LoginAccepted, before the fade-out
  int FadeOut = 200;         // the form fades out
  int HideDelay = 750;       // fade-out start to closing
  int SecondLength = 1000;   // one second of the stored auto-login delay
};

class TFormLogin final : public QWidget {
  Q_OBJECT

public:
  // The opener of the settings dialog for the sign-in form; it calls
  // SettingsClosed on the form when the dialog has finished.
  using TSettingsOpener = std::function<void(TFormLogin&)>;
  static void SetSettingsOpener(TSettingsOpener AOpener);

  // ATarget: the data module (not owned, outlives the form).
  explicit TFormLogin(ILoginTarget& ATarget, const TLoginTimings& ATimings = {}, QWidget* AParent = nullptr);
  ~TFormLogin() override;

  // After the stand showed the form: the show-time work, ShowDelay later.
  void DoInit();

  // Auto login armed; writing it stops tmrDoLogin.
  bool DoAutoLogin() const { return FDoRealAutoLogin; }
  void SetDoAutoLogin(bool AValue);

  // The handlers.
  void FormShow();
  void DataChanged();
  void pcmdLoginClick();
  void pcmdPropertiesClick();
  void pcmdCloseClick();
  void pcboLanguageChange();
  void Label5Click();
  void tmrDoLoginTimer();
  // The settings dialog opened by pcmdPropertiesClick has finished.
  void SettingsClosed();

  bool LoginResult() const { return FLoginResult; }
  bool AlreadyShown() const { return FAlreadyShown; }
  int LoginInterval() const { return FLoginInterval; }
  const QTimer& tmrDoLogin() const { return FLoginTimer; }
  TTranslationHandling& Translation() const { return *fTranslationHandling; }
  TPropertiesHandling& PropertiesHandling() const { return *fPropertiesHandling; }

  QWidget* Rectangle1() const { return FRectangle; }
  QLabel* lblStatus() const { return FStatus; }
  QLabel* lblVersion() const { return FVersion; }
  QComboBox* pcboLanguage() const { return FLanguage; }
  QLineEdit* peUserName() const { return FUserName; }
  QLineEdit* pePassword() const { return FPassword; }
  QCheckBox* pchkSavePassword() const { return FSavePassword; }
  QPushButton* pcmdLogin() const { return FLogin; }
  QPushButton* pcmdProperties() const { return FProperties; }
  QPushButton* pcmdClose() const { return FClose; }
  QLabel* Label5() const { return FMail; }

  QSize sizeHint() const override { return QSize(577, 270); }

  // The stand entry, once shown.
  TStandEntry* FI = nullptr;

signals:
  // lblStatus took AText.
  void StatusChanged(const QString& AText);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  void FormCreate();
  void BuildControls();
  // Writes the "userdata" keys and hands over (LoginOk) or ends (DoHalt).
  void FormClose();
  // The stand entry hidden and closed, then the form closed.
  void HideAndClose();
  void SetStatus(const QString& AText);
  void Fade(double ATo, int AMs, bool ALinear);
  bool BothFilled() const;
  static QString LanguageFile(const QString& ALanguage);

  ILoginTarget& FTarget;
  TLoginTimings FTimings;
  std::unique_ptr<TPropertiesHandling> fPropertiesHandling;
  std::unique_ptr<TTranslationHandling> fTranslationHandling;
  bool FAlreadyShown = false;
  bool FLoginResult = false;
  bool FDoRealAutoLogin = false;
  bool FDoLoginTimer = false;
  int FLoginInterval = 1;
  bool FConfirming = false;
  bool FClosed = false;
  QTimer FLoginTimer;

  QWidget* FRectangle = nullptr;
  // The effect of a running fade; a finished fade-in removes it.
  QPointer<QGraphicsOpacityEffect> FOpacity;
  QFrame* FPanel = nullptr;
  QFrame* FStatusBar = nullptr;
  QLabel* FStatus = nullptr;
  QLabel* FVersion = nullptr;
  QComboBox* FLanguage = nullptr;
  QLineEdit* FUserName = nullptr;
  QLineEdit* FPassword = nullptr;
  QCheckBox* FSavePassword = nullptr;
  QPushButton* FLogin = nullptr;
  QPushButton* FProperties = nullptr;
  QPushButton* FClose = nullptr;
  QLabel* FMail = nullptr;
  QLabel* FPhone = nullptr;
  QLabel* FFax = nullptr;
};

// The main window's sign-in sheet: makes a TFormLogin on the data module
// (ATarget) and starts it once the stand shows it.
std::unique_ptr<ISignInSheet> CreateLoginSheet(ILoginTarget& ATarget, const TLoginTimings& ATimings = {});
