/*
 * Builds the sign-in form and runs it as a chain of timers. Construction makes the controls and
 * loads the translation; DoInit then waits and calls FormShow, which fades the form in, fills it
 * from the stored login data and may start the auto-login timer. The login button, Return and that
 * timer all end in pcmdLoginClick, which locks the entries, waits, fades out and reaches
 * HideAndClose; the close button goes there directly. In FormClose, FLoginResult decides between
 * LoginOk and DoHalt, and FClosed keeps that from happening twice. TLoginSheet makes the form for
 * the main window and passes it its stand entry.
 */
#include "gui/KTV.OSX.GUI.Forms.Login.h"

#include "app/KTV.App.Contacts.h"
#include "app/KTV.App.LoginTarget.h"
#include "masks/KTV.App.Messages.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.Properties.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "gui/KTV.GUI.FormStand.h"
#include "components/KTV.GUI.Fade.h"
#include "app/KTV.GUI.Translation.h"
#include "gui/KTV.GUI.Utils.LaUtils.h"
#include "components/KTV.GUI.Utils.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "gui/uMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One opener shared by every form. As a function-local static it is built at the first call, so it
// can be set before any form exists; until then it is an empty std::function, which
// pcmdPropertiesClick tests for.
TFormLogin::TSettingsOpener& SettingsOpener() {
  static TFormLogin::TSettingsOpener Opener;
  return Opener;
}

// The light look of the panel and the status bar; in the dark appearance
// both are left to the sheet's own (dark) colours.
const QString StatusBarLight = QStringLiteral(
    "QFrame#StatusBar { background-color: #ECECEC; border-top: 1px solid #C8C8C8; }");
const QString StatusBarDark = QStringLiteral("QFrame#StatusBar { border-top: 1px solid #4A4A4A; }");

QLabel* NewLabel(const QString& AText, const char* AName, QWidget* AParent) {
  auto* Label = new QLabel(AText, AParent);
  Label->setObjectName(QLatin1String(AName));
  return Label;
}

}  // namespace

void TFormLogin::SetSettingsOpener(TSettingsOpener AOpener) {
  SettingsOpener() = std::move(AOpener);
}

// BuildControls has to run first, because FormCreate uses the widgets it makes. The timings are
// copied, while the target is kept as a reference.
TFormLogin::TFormLogin(ILoginTarget& ATarget, const TLoginTimings& ATimings, QWidget* AParent)
    : QWidget(AParent), FTarget(ATarget), FTimings(ATimings) {
  setObjectName(QStringLiteral("FormLogin"));
  BuildControls();
  FormCreate();
}

// Defined here, where TPropertiesHandling and TTranslationHandling are complete types; the header
// only declares them, and their unique_ptr members need the full types to delete them.
TFormLogin::~TFormLogin() = default;

void TFormLogin::BuildControls() {
  // Tag 1 exempts a control from LockCtrls. The containers carry it too, because a disabled Qt
  // parent disables its children and would take the status bar along.
  TGUIUtils::SetTag(this, 1);
  resize(577, 270);
  setMinimumSize(577, 270);

  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  FRectangle = new QWidget(this);
  FRectangle->setObjectName(QStringLiteral("Rectangle1"));
  TGUIUtils::SetTag(FRectangle, 1);
  Outer->addWidget(FRectangle);
  auto* RectLayout = new QVBoxLayout(FRectangle);
  RectLayout->setContentsMargins(0, 0, 0, 0);

  auto* Main = new QWidget(FRectangle);
  Main->setObjectName(QStringLiteral("lMain"));
  TGUIUtils::SetTag(Main, 1);
  RectLayout->addWidget(Main);
  auto* MainColumn = new QVBoxLayout(Main);
  MainColumn->setContentsMargins(0, 0, 0, 0);
  MainColumn->setSpacing(0);

  FPanel = new QFrame(Main);
  FPanel->setObjectName(QStringLiteral("pMain"));
  TGUIUtils::SetTag(FPanel, 1);
  FPanel->setProperty("styleLookup", QStringLiteral("pMainStyle1"));
  MainColumn->addWidget(FPanel, 1);

  const QFont Header = TKTVFonts::Font(15, true);
  // The entries lie centred in the panel's height.
  auto* PanelColumn = new QVBoxLayout(FPanel);
  PanelColumn->setContentsMargins(22, 12, 22, 12);
  auto* Grid = new QGridLayout;
  PanelColumn->addStretch(1);
  PanelColumn->addLayout(Grid);
  PanelColumn->addStretch(1);
  Grid->setContentsMargins(0, 0, 0, 0);
  Grid->setHorizontalSpacing(10);
  Grid->setVerticalSpacing(6);
  // Column 2 stays empty as a gap of at least 24 pixels between the account and the language side;
  // columns 1 and 3 share the spare width equally.
  Grid->setColumnMinimumWidth(2, 24);
  Grid->setColumnStretch(1, 1);
  Grid->setColumnStretch(3, 1);

  // Left: the account.
  auto* LoginHeader = NewLabel(QStringLiteral("Login"), "lblLogin", FPanel);
  LoginHeader->setFont(Header);
  Grid->addWidget(LoginHeader, 0, 0, 1, 2);
  Grid->addWidget(NewLabel(QStringLiteral("Benutzername:"), "Label2", FPanel), 1, 0);
  FUserName = new QLineEdit(FPanel);
  FUserName->setObjectName(QStringLiteral("peUserName"));
  Grid->addWidget(FUserName, 1, 1);
  Grid->addWidget(NewLabel(QStringLiteral("Passwort:"), "Label3", FPanel), 2, 0);
  FPassword = new QLineEdit(FPanel);
  FPassword->setObjectName(QStringLiteral("pePassword"));
  FPassword->setEchoMode(QLineEdit::Password);
  Grid->addWidget(FPassword, 2, 1);
  FSavePassword = new QCheckBox(QStringLiteral("Passwort speichern"), FPanel);
  FSavePassword->setObjectName(QStringLiteral("pchkSavePassword"));
  Grid->addWidget(FSavePassword, 3, 1);

  // Right: language and support contact.
  auto* LanguageHeader = NewLabel(QStringLiteral("Sprache"), "lblLanuage", FPanel);
  LanguageHeader->setFont(Header);
  Grid->addWidget(LanguageHeader, 0, 3);
  FLanguage = new QComboBox(FPanel);
  FLanguage->setObjectName(QStringLiteral("pcboLanguage"));
  // Tab passes over the language box; it takes the focus by a click only.
  FLanguage->setFocusPolicy(Qt::ClickFocus);
  Grid->addWidget(FLanguage, 1, 3);
  auto* Contact = new QWidget(FPanel);
  Contact->setObjectName(QStringLiteral("lContact"));
  auto* ContactColumn = new QVBoxLayout(Contact);
  ContactColumn->setContentsMargins(0, 4, 0, 0);
  ContactColumn->setSpacing(1);
  auto* Questions = NewLabel(QStringLiteral("Bei Fragen:"), "Label1", Contact);
  Questions->setFont(TKTVFonts::Font(12, true));
  ContactColumn->addWidget(Questions);
  FMail = NewLabel(QString(), "Label5", Contact);
  // MakeGlowLink has to come before the next line, which names the graphics effect on the label; a
  // label without one returns null there.
  TGUIUtils::MakeGlowLink(FMail, TGUIUtils::LinkGlowColor, [this] { Label5Click(); });
  FMail->graphicsEffect()->setObjectName(QStringLiteral("GlowEffect1"));
  ContactColumn->addWidget(FMail);
  FPhone = NewLabel(QString(), "Label6", Contact);
  ContactColumn->addWidget(FPhone);
  FFax = NewLabel(QString(), "Label7", Contact);
  ContactColumn->addWidget(FFax);
  auto* Footnote = NewLabel(TContacts::PhoneFootnote(), "Label8", Contact);
  Footnote->setFont(TKTVFonts::Font(10));
  Footnote->setAlignment(Qt::AlignRight);
  ContactColumn->addWidget(Footnote);
  // Spans rows 2 to 5 beside the password, the check box, the gap and the buttons, so the five
  // contact lines need not fit into a single row.
  Grid->addWidget(Contact, 2, 3, 4, 1, Qt::AlignTop);

  // The buttons under the account.
  auto* Buttons = new QHBoxLayout;
  Buttons->setSpacing(8);
  FLogin = new QPushButton(QStringLiteral("Einloggen"), FPanel);
  FLogin->setObjectName(QStringLiteral("pcmdLogin"));
  FLogin->setDefault(true);
  FProperties = new QPushButton(QStringLiteral("Einstellungen"), FPanel);
  FProperties->setObjectName(QStringLiteral("pcmdProperties"));
  FClose = new QPushButton(QStringLiteral("Schließen"), FPanel);
  FClose->setObjectName(QStringLiteral("pcmdClose"));
  Buttons->addWidget(FLogin);
  Buttons->addWidget(FProperties);
  Buttons->addWidget(FClose);
  Buttons->addStretch(1);
  Grid->setRowMinimumHeight(4, 10);
  Grid->addLayout(Buttons, 5, 0, 1, 2);

  // The status bar stays live while the entries are locked (Tag 1).
  FStatusBar = new QFrame(Main);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  TGUIUtils::SetTag(FStatusBar, 1);
  FStatusBar->setProperty("styleLookup", QStringLiteral("StatusBarStyle1"));
  FStatusBar->setFixedHeight(26);
  auto* StatusRow = new QHBoxLayout(FStatusBar);
  StatusRow->setContentsMargins(10, 0, 10, 0);
  FStatus = NewLabel(QStringLiteral("Bitte geben Sie Ihre Zugangsdaten ein."), "lblStatus", FStatusBar);
  TGUIUtils::SetTag(FStatus, 1);
  FVersion = NewLabel(QString(), "lblVersion", FStatusBar);
  TGUIUtils::SetTag(FVersion, 1);
  FVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  StatusRow->addWidget(FStatus, 1);
  StatusRow->addWidget(FVersion);
  MainColumn->addWidget(FStatusBar);

  FLoginTimer.setObjectName(QStringLiteral("tmrDoLogin"));
  FLoginTimer.setSingleShot(true);
  // A starting value only: FormShow sets the stored delay before it starts the timer, and nothing
  // starts it here.
  FLoginTimer.setInterval(5000);

  // textChanged also fires for setText, so filling the entries from the stored data updates the
  // login button as typing does.
  connect(FUserName, &QLineEdit::textChanged, this, [this] { DataChanged(); });
  connect(FPassword, &QLineEdit::textChanged, this, [this] { DataChanged(); });
  connect(FLogin, &QPushButton::clicked, this, [this] { pcmdLoginClick(); });
  connect(FProperties, &QPushButton::clicked, this, [this] { pcmdPropertiesClick(); });
  connect(FClose, &QPushButton::clicked, this, [this] { pcmdCloseClick(); });
  // Fires for changes made by code as well, which is why FormShow blocks the box's signals while
  // it fills it. The handler needs fTranslationHandling, which FormCreate makes later; the box is
  // still empty until then.
  connect(FLanguage, &QComboBox::currentIndexChanged, this, [this] { pcboLanguageChange(); });
  connect(&FLoginTimer, &QTimer::timeout, this, [this] { tmrDoLoginTimer(); });
}

void TFormLogin::FormCreate() {
  // The form starts fully transparent and stays so until FormShow fades it in. FRectangle owns the
  // effect.
  FOpacity = new QGraphicsOpacityEffect(FRectangle);
  FOpacity->setOpacity(0);
  FRectangle->setGraphicsEffect(FOpacity);

  const bool Dark = FTarget.IsDarkMode();
  if (Dark) {
    FPanel->setProperty("styleLookup", QString());
    FStatusBar->setProperty("styleLookup", QString());
  }
  FStatusBar->setStyleSheet(Dark ? StatusBarDark : StatusBarLight);
  // The sheet colours labels only; the check box's text follows them.
  FSavePassword->setStyleSheet(Dark ? QStringLiteral("QCheckBox { color: #F0F0F0; }") : QString());

  setWindowTitle(QStringLiteral("Varnok Zuro - Login"));
  FVersion->setText(QStringLiteral("Version: ") + KTV::Process::GetLocalVersion());

  FLoginResult = false;
  FDoRealAutoLogin = false;
  FDoLoginTimer = false;
  FAlreadyShown = false;
  FLoginInterval = 1;

  // Under any other labelling the mail, phone and fax lines stay empty.
  if (TLabeling::IsVarnok()) {
    FMail->setText(TContacts::SupportMail());
    FPhone->setText(TContacts::PhoneLine());
    FFax->setText(TContacts::FaxLine());
  }

  fPropertiesHandling = std::make_unique<TPropertiesHandling>();
  // The snapshot comes first because its SelectedLanguage names the translation file to load. Both
  // handling objects must exist before the first click or timer, as the handlers use them without
  // a null test.
  TProperties Snapshot;
  fPropertiesHandling->GetProperties(Snapshot, true);
  fTranslationHandling = std::make_unique<TTranslationHandling>(LanguageFile(Snapshot.SelectedLanguage));
  // No text has changed yet, so this call is what disables the login button for the empty entries.
  DataChanged();
}

// Joins directory, name and ending as they are: a language "X" gives the directory followed by
// "X.lng". No separator is added, so the directory has to end in one.
QString TFormLogin::LanguageFile(const QString& ALanguage) {
  return KTV::Files::GetResourcesDir(QStringLiteral("lang")) + ALanguage + QStringLiteral(".lng");
}

// The form is the timer's context object, so the call is dropped if the form is deleted during the
// delay.
void TFormLogin::DoInit() {
  QTimer::singleShot(FTimings.ShowDelay, this, [this] { FormShow(); });
}

// Stops the timer even when AValue is true, so a caller that wants the countdown must arm first
// and start the timer afterwards, as FormShow does.
void TFormLogin::SetDoAutoLogin(bool AValue) {
  FDoRealAutoLogin = AValue;
  FLoginTimer.stop();
}

void TFormLogin::FormShow() {
  // A second call would overwrite what the dealer has typed with the stored data.
  if (FAlreadyShown) return;
  FAlreadyShown = true;

  Fade(1.0, FTimings.FadeIn, false);

  // The languages by name: a folder listing has no fixed order.
  QStringList Languages;
  // The list has to hold names without ".lng": LanguageFile adds the ending, and indexOf below
  // compares the entries with SelectedLanguage.
  KTV::Files::FindAllFiles2(Languages, KTV::Files::GetResourcesDir(QStringLiteral("lang")), QStringLiteral("*.lng"),
                            false);
  std::sort(Languages.begin(), Languages.end());
  {
    // Adding items to an empty box selects the first one; unblocked, that would load its
    // translation through pcboLanguageChange. Index -1 then takes the selection back.
    const QSignalBlocker Quiet(FLanguage);
    FLanguage->clear();
    FLanguage->addItems(Languages);
    FLanguage->setCurrentIndex(-1);
  }

  TLoginData Login;
  fPropertiesHandling->GetLoginData(Login);
  FSavePassword->setChecked(Login.SavePassword);
  if (Login.SavePassword) {
    FUserName->setText(Login.Username);
    FPassword->setText(Login.Password);
  }
  if (FUserName->text().isEmpty()) FUserName->setFocus();
  else FLogin->setFocus();

  if (Login.DoAutoLogin) {
    SetDoAutoLogin(true);
    FDoLoginTimer = Login.LoginTimer;
    FLoginInterval = Login.LoginTimerTime;
    if (FDoLoginTimer) {
      // A stored 3 gives 3 * 1000 = 3000 ms with the default SecondLength; a negative value
      // becomes 0 and fires as soon as the event loop runs.
      FLoginTimer.setInterval(std::max(0, FLoginInterval) * FTimings.SecondLength);
      FLoginTimer.start();
    }
  }

  TProperties Snapshot;
  fPropertiesHandling->GetProperties(Snapshot, true);
  {
    const QSignalBlocker Quiet(FLanguage);
    // An unknown language gives -1 and leaves the box without a selection. The signal stays
    // blocked because FormCreate has already loaded the selected translation.
    FLanguage->setCurrentIndex(Languages.indexOf(Snapshot.SelectedLanguage));
  }
  DataChanged();
}

// Spaces count as filled. pcmdLoginClick does not test this itself: the button is disabled without
// both entries, while Return and the timer ask here first.
bool TFormLogin::BothFilled() const {
  return !FUserName->text().isEmpty() && !FPassword->text().isEmpty();
}

void TFormLogin::DataChanged() {
  FLogin->setEnabled(BothFilled());
}

void TFormLogin::SetStatus(const QString& AText) {
  FStatus->setText(AText);
  emit StatusChanged(AText);
}

void TFormLogin::Fade(double ATo, int AMs, bool ALinear) {
  if (!FOpacity) {
    // The fade-in is over: the fade starts from the opaque form.
    FOpacity = new QGraphicsOpacityEffect(FRectangle);
    FOpacity->setOpacity(1.0);
    FRectangle->setGraphicsEffect(FOpacity);
  }
  auto* Animation = new QPropertyAnimation(FOpacity, "opacity", this);
  Animation->setDuration(std::max(0, AMs));
  Animation->setEndValue(ATo);
  Animation->setEasingCurve(ALinear ? QEasingCurve::Linear : QEasingCurve::OutQuad);
  // Faded in, the form paints itself again (no picture of it through the
  // effect), unless a fade-out has begun meanwhile.
  if (ATo >= 1.0)
    connect(Animation, &QAbstractAnimation::finished, FRectangle, [this] {
      if (FOpacity && FOpacity->opacity() >= 1.0) EndFade(*FRectangle);
    });
  Animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// FConfirming is never reset, so further clicks, Return or the timer during the waits do nothing.
// With the default timings the fade-out starts after 1000 ms and the form closes at 1000 + 750 =
// 1750 ms, well after the 200 ms fade has ended.
void TFormLogin::pcmdLoginClick() {
  if (FConfirming || FClosed) return;
  FConfirming = true;
  if (FDoRealAutoLogin) SetDoAutoLogin(false);
  SetStatus(fTranslationHandling->GetMSG(KTVMsg::LoginChecking));
  // The entries stay locked from here on, because FormClose reads them only when the waits are
  // over.
  TGUIUtils::LockCtrls(FRectangle, true, 1);
  SetStatus(fTranslationHandling->GetMSG(KTVMsg::LoginAccepted));
  QTimer::singleShot(FTimings.StatusWait, this, [this] {
    FLoginResult = true;
    Fade(0.0, FTimings.FadeOut, true);
    QTimer::singleShot(FTimings.HideDelay, this, [this] { HideAndClose(); });
  });
}

void TFormLogin::HideAndClose() {
  // FI is cleared first so that a second run leaves the entry alone. The QPointer turns null
  // should the entry be deleted while FormClose hands over, and the last line tests it again for
  // that.
  const QPointer<TStandEntry> Entry = FI;
  FI = nullptr;
  if (Entry) Entry->Hide();
  FormClose();
  close();
  // The stand deletes the form later, from the event loop.
  if (Entry) Entry->Close();
}

void TFormLogin::FormClose() {
  // A close timer still pending after the form has closed ends here, so LoginOk or DoHalt is
  // called once at most.
  if (FClosed) return;
  FClosed = true;
  FLoginTimer.stop();
  const QString User = FUserName->text();
  const QString Password = FPassword->text();
  const bool Save = FSavePassword->isChecked();
  // The password reaches the credential store only when the dealer asked
  // for it; an empty one removes what was stored.
  TLoginData Login;
  // The user name is written even when saving is off, but FormShow fills it in again only with
  // SavePassword set. All of this is stored for both outcomes, also when the dealer leaves.
  Login.Username = User;
  Login.Password = Save ? Password : QString();
  Login.SavePassword = Save;
  fPropertiesHandling->SetLoginData(Login);
  if (FLoginResult) {
    // Set before LoginOk, so that the password can already be found during the hand-over even if
    // it was not saved.
    TPropertiesHandling::SetRunLogin(User, Password);
    FTarget.LoginOk(User, Password);
  } else {
    FTarget.DoHalt();
  }
}

// Leaves without status text or fade; the false result makes FormClose call DoHalt.
void TFormLogin::pcmdCloseClick() {
  if (FClosed) return;
  FLoginResult = false;
  HideAndClose();
}

// A line edit passes Return on to its parent, so it arrives here from both entries. It is accepted
// even when an entry is empty and then goes no further up.
void TFormLogin::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() != Qt::Key_Return && AEvent->key() != Qt::Key_Enter) {
    QWidget::keyPressEvent(AEvent);
    return;
  }
  AEvent->accept();
  if (!BothFilled()) return;
  if (FDoRealAutoLogin) SetDoAutoLogin(false);
  pcmdLoginClick();
}

// Fires once: with an entry missing, nothing restarts the timer and the dealer has to confirm by
// hand.
void TFormLogin::tmrDoLoginTimer() {
  if (!FDoRealAutoLogin) return;
  FLoginTimer.stop();
  if (BothFilled()) pcmdLoginClick();
}

// Index -1 means no selection and keeps the loaded translation. The choice is not written to the
// properties here.
void TFormLogin::pcboLanguageChange() {
  if (FLanguage->currentIndex() < 0) return;
  fTranslationHandling->ReloadTranslation(LanguageFile(FLanguage->currentText()));
}

void TFormLogin::pcmdPropertiesClick() {
  // Disarmed so that the form does not confirm and close while the settings are open;
  // SettingsClosed does not arm it again.
  if (FDoRealAutoLogin) SetDoAutoLogin(false);
  if (const TSettingsOpener& Opener = SettingsOpener()) Opener(*this);
}

void TFormLogin::SettingsClosed() {
  raise();
  FLogin->setFocus();
}

void TFormLogin::Label5Click() {
  KTV::Process::OpenURL(QStringLiteral("mailto:") + TContacts::SupportMail());
}

// ---------------------------------------------------------------------------
// The main window's sign-in sheet

namespace {

// Keeps the target by reference, so the target must outlive the sheet and its forms; the timings
// are a copy passed to each form.
class TLoginSheet final : public ISignInSheet {
public:
  TLoginSheet(ILoginTarget& ATarget, const TLoginTimings& ATimings) : FTarget(ATarget), FTimings(ATimings) {}
  QWidget* CreateSignInForm() override { return new TFormLogin(FTarget, FTimings); }
  void DoInit(QWidget* AForm, TStandEntry* AEntry) override {
    auto* Form = qobject_cast<TFormLogin*>(AForm);
    if (!Form) return;
    // The entry is set before the start, since HideAndClose needs it to hide and close the stand.
    // A widget of another class is ignored.
    Form->FI = AEntry;
    Form->DoInit();
  }

private:
  ILoginTarget& FTarget;
  TLoginTimings FTimings;
};

}  // namespace

std::unique_ptr<ISignInSheet> CreateLoginSheet(ILoginTarget& ATarget, const TLoginTimings& ATimings) {
  return std::make_unique<TLoginSheet>(ATarget, ATimings);
}
