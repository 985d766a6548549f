#pragma once

// TKTVDialAddEditFrame: the sheet of the dial-profile dialog in which one
// profile is entered by hand or completed by pairing.
//
// Three pages: the edit page with the profile's fields; the comparison page
// of a pairing, with the six-digit verification code that the dealer
// compares with the one his phone shows; and the waiting page shown while
// the phone asks its user to confirm ("Bitte bestätigen Sie die Anfrage auf
// Ihrem Smartphone...").
//
// The password of the pairing is the same in every copy of the program, so
// the code comparison is the only proof that the phone on the other end is
// the dealer's. Until he confirms that the codes agree, what the phone
// reported stays out of the fields and no answer of the phone is taken;
// "Stimmt nicht überein" and "Abbrechen" drop it all.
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
  // default, automatic dialling) and shows the edit page. In automatic mode
  // (pairing) the fields stay empty and AProfile (what the phone reported)
  // is held back for the comparison page, which is shown instead; it goes
  // into the fields only when the dealer confirms the code. A pending
  // confirmation is dropped.
  void InitFrame(const TKTVRemoteDialProfile* AProfile, bool AAutoMode);
  // The verification code of the pairing, shown on the comparison page;
  // without one (not six digits) the codes cannot be confirmed.
  void SetVerificationCode(const QString& ACode);
  // The dealer's verdict on the comparison page. Agreeing fills the fields
  // with what the phone reported, shows the waiting page and runs
  // FOnCodeConfirmed (the owner asks the phone for its pairing code now);
  // disagreeing is "Abbrechen".
  void pcmdCodeMatchClick();
  void pcmdCodeMismatchClick();
  // The phone's answer to the pairing-code request, taken only while one is
  // awaited (after the dealer confirmed the code, once): anything but "no"
  // goes into the pairing-code field. After ConfirmPause a filled field
  // confirms the sheet as "Ok" does; an empty one brings the edit page back.
  // False when the answer was not awaited and is dropped.
  bool OnGotConCode(const QString& AText);
  // A new profile from the fields.
  std::unique_ptr<TKTVRemoteDialProfile> ProfileFromFields() const;

  void pcmdOkClick();
  // In automatic mode also empties the fields: nothing of a pairing that
  // was given up stays in the sheet.
  void pcmdCancelClick();

  bool IsComparing() const;
  bool IsWaiting() const;
  // True from the dealer's confirmation of the code until the phone's answer.
  bool AnswerAwaited() const { return FAnswerAwaited; }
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
  // The dealer has confirmed that the codes agree.
  std::function<void()> FOnCodeConfirmed;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ConfirmTimeout();
  void ShowInfo(bool AShow);
  void ClearFields();
  void FillFields(const TKTVRemoteDialProfile& AProfile);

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
  QPushButton* FCodeMatch = nullptr;
  QTimer* FConfirm = nullptr;
  // What the phone reported, until the dealer has confirmed the code.
  std::unique_ptr<TKTVRemoteDialProfile> FPending;
  bool FAnswerAwaited = false;
};
