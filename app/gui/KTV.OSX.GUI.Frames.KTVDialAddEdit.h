#pragma once

// TKTVDialAddEditFrame: the sheet of the dial-profile dialog in which one
// profile is entered by hand or completed by pairing.
//
// Two pages: the edit page with the profile's fields, and the waiting page
// shown while a paired phone asks its user to confirm ("Bitte bestätigen Sie
// die Anfrage auf Ihrem Smartphone...") with the six-digit verification code
// the dealer compares with the phone's.
//
// "Ok" takes the fields only when name, host, port and pairing code are all
// filled (else KTVMsg::DialProfileIncomplete as a warning, and the sheet
// stays) and then runs FOnOk(true); what becomes of the fields is the
// owner's business (ProfileFromFields). "Abbrechen" runs FOnCancel.
//
// Main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class IDialogs;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TKTVRemoteDialProfile;
class TTranslationHandling;

using TKTVDialAddEditResult = std::function<void(bool)>;

class TKTVDialAddEditFrame final : public QWidget {
  Q_OBJECT

public:
  explicit TKTVDialAddEditFrame(QWidget* AParent = nullptr);
  ~TKTVDialAddEditFrame() override;

  // The callout beside the dial-mode combo.
  static QString DialModeInfoText();
  // The pause between the phone's answer and its effect (3000 ms; tests
  // shorten it).
  static void SetConfirmPause(int AMs);
  static int ConfirmPause();
  // "123456" -> "123 456"; any other text as it is.
  static QString GroupCode(const QString& ACode);

  // Fills the fields from AProfile (none: empty fields, port "40500", not
  // default, automatic dialling) and shows the edit page; in automatic mode
  // (pairing) the waiting page instead. A pending confirmation is dropped.
  void InitFrame(const TKTVRemoteDialProfile* AProfile, bool AAutoMode);
  // The verification code of the pairing, shown on the waiting page.
  void SetVerificationCode(const QString& ACode);
  // The phone's answer to the pairing-code request: anything but "no" goes
  // into the pairing-code field. After ConfirmPause a filled field confirms
  // the sheet as "Ok" does; an empty one brings the edit page back.
  void OnGotConCode(const QString& AText);
  // A new profile from the fields.
  std::unique_ptr<TKTVRemoteDialProfile> ProfileFromFields() const;

  void pcmdOkClick();
  void pcmdCancelClick();

  bool IsWaiting() const;
  bool ConfirmPending() const;

  QLineEdit* txtName() const { return FName; }
  QLineEdit* txtHost() const { return FHost; }
  QLineEdit* txtPort() const { return FPort; }
  QLineEdit* txtPairingCode() const { return FPairingCode; }
  QLineEdit* txtConnectionCode() const { return FConnectionCode; }
  QCheckBox* chkDefault() const { return FDefault; }
  QComboBox* cboDialMode() const { return FDialMode; }
  QLabel* lblVerificationCode() const { return FCode; }
  QFrame* cpanDialModeInfo() const { return FInfo; }

  QSize sizeHint() const override { return QSize(330, 270); }

  bool FAutoMode = false;
  TTranslationHandling* fTranslationHandling = nullptr;
  // Where KTVMsg::DialProfileIncomplete is shown; null: the data module's dialogs.
  IDialogs* Dialogs = nullptr;
  std::function<void()> FOnCancel;
  TKTVDialAddEditResult FOnOk;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ConfirmTimeout();
  void ShowInfo(bool AShow);

  QStackedWidget* FPages = nullptr;
  QLineEdit* FName = nullptr;
  QLineEdit* FHost = nullptr;
  QLineEdit* FPort = nullptr;
  QLineEdit* FPairingCode = nullptr;
  QLineEdit* FConnectionCode = nullptr;
  QCheckBox* FDefault = nullptr;
  QComboBox* FDialMode = nullptr;
  QToolButton* FInfoButton = nullptr;
  QFrame* FInfo = nullptr;
  QLabel* FInfoText = nullptr;
  QProgressBar* FBusy = nullptr;
  QLabel* FCode = nullptr;
  QTimer* FConfirm = nullptr;
};
