/*
 * Runs the entry of one dial profile as a small state machine over three stacked pages. InitFrame
 * resets the state and picks the first page; entry by hand then leads straight to pcmdOkClick. A
 * pairing goes from SetVerificationCode through pcmdCodeMatchClick, OnGotConCode and the pause
 * timer to ConfirmTimeout, which can end in the same pcmdOkClick. FPending holds the reported
 * profile until the codes are confirmed, and FAnswerAwaited lets a single answer through. The
 * owner is told of each outcome through the callbacks FOnCodeConfirmed, FOnOk and FOnCancel.
 */
#include "gui/KTV.OSX.GUI.Frames.KTVDialAddEdit.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "app/KTV.GUI.Translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One value for all frames of the process. OnGotConCode reads it when it starts the timer, so a
// change does not touch a pause that is already running.
int GConfirmPauseMs = 3000;

const QString NewProfilePort = QStringLiteral("40500");

// The values are page indexes in FPages, so the constructor has to add the pages in this order:
// tiEdit 0, tiWait 1, tiCompare 2.
enum TSheetPage { tiEdit, tiWait, tiCompare };

QLabel* FieldLabel(const QString& AText, QWidget* AParent) {
  auto* Label = new QLabel(AText, AParent);
  Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return Label;
}

QLineEdit* Field(const char* AName, const QString& APrompt, QWidget* AParent) {
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(QLatin1String(AName));
  Edit->setPlaceholderText(APrompt);
  return Edit;
}

QPushButton* SheetButton(const char* AName, const QString& AText, QWidget* AParent) {
  auto* Button = new QPushButton(AText, AParent);
  Button->setObjectName(QLatin1String(AName));
  // In a QDialog, Enter in a field could otherwise press one of these buttons.
  Button->setAutoDefault(false);
  Button->setMinimumWidth(96);
  return Button;
}

}  // namespace

TKTVDialAddEditFrame::TKTVDialAddEditFrame(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("KTVDialAddEdit"));
  FConfirm = new QTimer(this);
  FConfirm->setSingleShot(true);
  connect(FConfirm, &QTimer::timeout, this, &TKTVDialAddEditFrame::ConfirmTimeout);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(0, 0, 0, 0);
  FPages = new QStackedWidget(this);
  FPages->setObjectName(QStringLiteral("tcSheet"));
  Root->addWidget(FPages);

  // Edit page
  auto* Edit = new QWidget(FPages);
  Edit->setObjectName(QStringLiteral("tiEdit"));
  auto* Grid = new QGridLayout(Edit);
  Grid->setContentsMargins(14, 12, 14, 10);
  Grid->setHorizontalSpacing(8);
  Grid->setVerticalSpacing(5);
  FName = Field("txtName", QStringLiteral("Gerätename Ihrer Wahl"), Edit);
  FHost = Field("txtHost", QStringLiteral("Host / IP-Adresse Ihres Gerätes"), Edit);
  FPort = Field("txtPort", QString(), Edit);
  // Zero digits are allowed as well, so that the field can be emptied while typing; pcmdOkClick
  // turns an empty port down.
  FPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), FPort));
  FPairingCode = Field("txtPairingCode", QString(), Edit);
  // The phone issues digits only.
  FPairingCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), FPairingCode));
  FConnectionCode = Field("txtConnectionCode", QString(), Edit);
  // The app's code is upper case; what the dealer types becomes so at once.
  connect(FConnectionCode, &QLineEdit::textEdited, this, [this](const QString& AText) {
    const QString Upper = AText.toUpper();
    if (Upper == AText) return;
    // setText moves the cursor to the end, so its place is saved and restored: an "x" typed into
    // "ABCD" after the "B" gives "ABxCD" with the cursor at 3, and "ABXCD" has it at 3 again.
    // setText does not emit textEdited, so this handler is not entered a second time.
    const int Cursor = FConnectionCode->cursorPosition();
    FConnectionCode->setText(Upper);
    FConnectionCode->setCursorPosition(Cursor);
  });
  FDefault = new QCheckBox(QStringLiteral("Als Standard-Profil verwenden"), Edit);
  FDefault->setObjectName(QStringLiteral("chkDefault"));
  FDialMode = new QComboBox(Edit);
  FDialMode->setObjectName(QStringLiteral("cboDialMode"));
  // The position of an entry is the DialMode value that FillFields reads and ProfileFromFields
  // writes. Reordering the entries would change the meaning of existing profiles.
  FDialMode->addItems({QStringLiteral("Automatisch"), QStringLiteral("WLAN-Modus Bevorzugen"),
                       QStringLiteral("Nur Push-Modus")});
  FInfoButton = new QToolButton(Edit);
  FInfoButton->setObjectName(QStringLiteral("sbDialModeInfo"));
  FInfoButton->setText(QStringLiteral("i"));
  FInfoButton->setFixedSize(20, 20);
  FInfoButton->setStyleSheet(QStringLiteral("QToolButton#sbDialModeInfo { border: 1px solid #7A7A7A; border-radius: 10px; "
                                            "font-weight: bold; color: #3A7BD5; background: transparent; }"));
  // The callout hangs on hover and mouse events rather than on a click, so eventFilter watches the
  // button.
  FInfoButton->installEventFilter(this);

  int Row = 0;
  // Captions go into column 0 and fields span columns 1 and 2. The dial-mode row below is laid out
  // by hand, because it needs column 2 for the info button.
  const auto AddRow = [&](const QString& ACaption, QWidget* AField) {
    Grid->addWidget(FieldLabel(ACaption, Edit), Row, 0);
    Grid->addWidget(AField, Row++, 1, 1, 2);
  };
  AddRow(QStringLiteral("Name:"), FName);
  AddRow(QStringLiteral("Host:"), FHost);
  AddRow(QStringLiteral("Port:"), FPort);
  AddRow(QStringLiteral("Verbindungscode:"), FPairingCode);
  AddRow(QStringLiteral("Anwendungscode:"), FConnectionCode);
  Grid->addWidget(FDefault, Row++, 1, 1, 2);
  Grid->addWidget(FieldLabel(QStringLiteral("Wahlmodus:"), Edit), Row, 0);
  Grid->addWidget(FDialMode, Row, 1);
  Grid->addWidget(FInfoButton, Row++, 2);
  Grid->setColumnStretch(1, 1);
  // An empty row takes the spare height, which keeps the fields together at the top and the
  // buttons at the bottom.
  Grid->setRowStretch(Row++, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  QPushButton* Cancel = SheetButton("pcmdCancel", QStringLiteral("Abbrechen"), Edit);
  QPushButton* Ok = SheetButton("pcmdOk", QStringLiteral("Ok"), Edit);
  Buttons->addWidget(Cancel);
  Buttons->addWidget(Ok);
  Grid->addLayout(Buttons, Row, 0, 1, 3);
  connect(Ok, &QPushButton::clicked, this, &TKTVDialAddEditFrame::pcmdOkClick);
  connect(Cancel, &QPushButton::clicked, this, &TKTVDialAddEditFrame::pcmdCancelClick);
  FPages->addWidget(Edit);

  // Waiting page
  auto* Wait = new QWidget(FPages);
  Wait->setObjectName(QStringLiteral("tiWait"));
  auto* Column = new QVBoxLayout(Wait);
  Column->setContentsMargins(20, 30, 20, 12);
  Column->setSpacing(12);
  FBusy = new QProgressBar(Wait);
  FBusy->setObjectName(QStringLiteral("aniWait"));
  FBusy->setRange(0, 0);
  FBusy->setTextVisible(false);
  Column->addWidget(FBusy);
  auto* Ask = new QLabel(QStringLiteral("Bitte bestätigen Sie die Anfrage auf Ihrem Smartphone..."), Wait);
  Ask->setObjectName(QStringLiteral("lblWait"));
  Ask->setAlignment(Qt::AlignCenter);
  Ask->setWordWrap(true);
  Column->addWidget(Ask);
  Column->addStretch();
  auto* WaitButtons = new QHBoxLayout;
  WaitButtons->addStretch();
  QPushButton* WaitCancel = SheetButton("pcmdWaitCancel", QStringLiteral("Abbrechen"), Wait);
  WaitButtons->addWidget(WaitCancel);
  Column->addLayout(WaitButtons);
  connect(WaitCancel, &QPushButton::clicked, this, &TKTVDialAddEditFrame::pcmdCancelClick);
  FPages->addWidget(Wait);

  // Comparison page: the code of this pairing, which the phone shows too.
  auto* Compare = new QWidget(FPages);
  Compare->setObjectName(QStringLiteral("tiCompare"));
  auto* CompareColumn = new QVBoxLayout(Compare);
  CompareColumn->setContentsMargins(20, 24, 20, 12);
  CompareColumn->setSpacing(12);
  auto* Look = new QLabel(QStringLiteral("Zeigt Ihr Smartphone denselben Code? Nur dann ist es Ihr Gerät."), Compare);
  Look->setObjectName(QStringLiteral("lblCompare"));
  Look->setAlignment(Qt::AlignCenter);
  Look->setWordWrap(true);
  CompareColumn->addWidget(Look);
  FCode = new QLabel(Compare);
  FCode->setObjectName(QStringLiteral("lblVerificationCode"));
  FCode->setAlignment(Qt::AlignCenter);
  QFont Big = FCode->font();
  Big.setPointSizeF(Big.pointSizeF() * 1.4);
  Big.setBold(true);
  FCode->setFont(Big);
  CompareColumn->addWidget(FCode);
  CompareColumn->addStretch();
  auto* CompareButtons = new QHBoxLayout;
  CompareButtons->addStretch();
  QPushButton* Mismatch = SheetButton("pcmdCodeMismatch", QStringLiteral("Stimmt nicht überein"), Compare);
  FCodeMatch = SheetButton("pcmdCodeMatch", QStringLiteral("Stimmt überein"), Compare);
  CompareButtons->addWidget(Mismatch);
  CompareButtons->addWidget(FCodeMatch);
  CompareColumn->addLayout(CompareButtons);
  connect(Mismatch, &QPushButton::clicked, this, &TKTVDialAddEditFrame::pcmdCodeMismatchClick);
  connect(FCodeMatch, &QPushButton::clicked, this, &TKTVDialAddEditFrame::pcmdCodeMatchClick);
  FPages->addWidget(Compare);

  // The callout lies over the edit page while the info button is pressed or hovered.
  FInfo = new QFrame(this);
  // The callout belongs to the frame and to no layout, so ShowInfo can place it freely above the
  // pages.
  FInfo->setObjectName(QStringLiteral("cpanDialModeInfo"));
  FInfo->setFrameShape(QFrame::StyledPanel);
  FInfo->setAutoFillBackground(true);
  auto* InfoLayout = new QVBoxLayout(FInfo);
  InfoLayout->setContentsMargins(8, 6, 8, 6);
  FInfoText = new QLabel(FInfo);
  FInfoText->setTextFormat(Qt::RichText);
  FInfoText->setWordWrap(true);
  InfoLayout->addWidget(FInfoText);
  FInfo->hide();
}

TKTVDialAddEditFrame::~TKTVDialAddEditFrame() = default;

QString TKTVDialAddEditFrame::DialModeInfoText() {
  return QStringLiteral("Im Modus <b>Automatisch</b> versucht Varnok-Zuro zuerst eine Verbindung über ihr lokales "
                        "WLAN herzustellen, schlägt dies fehl, so wird eine Push Nachricht versendet.");
}

void TKTVDialAddEditFrame::SetConfirmPause(int AMs) {
  GConfirmPauseMs = AMs;
}

int TKTVDialAddEditFrame::ConfirmPause() {
  return GConfirmPauseMs;
}

QString TKTVDialAddEditFrame::GroupCode(const QString& ACode) {
  if (ACode.size() != 6) return ACode;
  return ACode.left(3) + QLatin1Char(' ') + ACode.mid(3);
}

void TKTVDialAddEditFrame::ClearFields() {
  FName->clear();
  FHost->clear();
  FPort->setText(NewProfilePort);
  FPairingCode->clear();
  FDefault->setChecked(false);
  FConnectionCode->clear();
  FDialMode->setCurrentIndex(0);
}

void TKTVDialAddEditFrame::FillFields(const TKTVRemoteDialProfile& AProfile) {
  FName->setText(AProfile.PhoneName);
  FHost->setText(AProfile.Host);
  FPort->setText(AProfile.Port);
  FPairingCode->setText(AProfile.PairingCode);
  FDefault->setChecked(AProfile.IsDefault);
  FConnectionCode->setText(AProfile.ConnectionCode);
  // A mode outside the list, such as -1 or 3 with these three entries, falls back to 0. Passing -1
  // on would leave the combo without a selection.
  FDialMode->setCurrentIndex(AProfile.DialMode >= 0 && AProfile.DialMode < FDialMode->count() ? AProfile.DialMode : 0);
}

void TKTVDialAddEditFrame::InitFrame(const TKTVRemoteDialProfile* AProfile, bool AAutoMode) {
  // The frame can be used again, so leftovers go first: a timer still running could confirm the
  // new profile, and an answer still awaited would let a late reply into its fields.
  FConfirm->stop();
  FAnswerAwaited = false;
  FPending.reset();
  FAutoMode = AAutoMode;
  FInfoText->setText(DialModeInfoText());
  FPages->setCurrentIndex(tiEdit);
  ClearFields();
  FCode->clear();
  // Stays locked until SetVerificationCode delivers a valid code. That call therefore has to come
  // after InitFrame, which would otherwise wipe the code again.
  FCodeMatch->setEnabled(false);
  if (FAutoMode) {
    // What the phone reported waits for the dealer's comparison of the code.
    FPending = std::make_unique<TKTVRemoteDialProfile>();
    // FPending exists in automatic mode even when no profile was passed, because
    // pcmdCodeMatchClick does nothing without it.
    if (AProfile) {
      FPending->PhoneName = AProfile->PhoneName;
      FPending->Host = AProfile->Host;
      FPending->Port = AProfile->Port;
      FPending->PairingCode = AProfile->PairingCode;
      FPending->ConnectionCode = AProfile->ConnectionCode;
      FPending->IsDefault = AProfile->IsDefault;
      FPending->DialMode = AProfile->DialMode;
    }
    FPages->setCurrentIndex(tiCompare);
  } else if (AProfile) {
    FillFields(*AProfile);
  }
  FBusy->setVisible(FAutoMode);
}

// "482913" is shown as "482 913" and unlocks the button for agreeing. "48291" or "48291a" empties
// the label and locks the button, also when a valid code was shown before.
void TKTVDialAddEditFrame::SetVerificationCode(const QString& ACode) {
  static const QRegularExpression SixDigits(QStringLiteral("^[0-9]{6}$"));
  const bool Valid = SixDigits.match(ACode).hasMatch();
  FCode->setText(Valid ? QStringLiteral("Bestätigungscode: ") + GroupCode(ACode) : QString());
  FCodeMatch->setEnabled(Valid);
}

void TKTVDialAddEditFrame::pcmdCodeMatchClick() {
  // The method is public and can be called without a click, so it checks the state itself: a
  // pairing with a held profile, the comparison page in front and a valid code.
  if (!FAutoMode || !FPending || !IsComparing() || !FCodeMatch->isEnabled()) return;
  // Moving the profile out leaves FPending null, so a second call stops at the check above and the
  // profile is taken over once.
  const std::unique_ptr<TKTVRemoteDialProfile> Confirmed = std::move(FPending);
  FillFields(*Confirmed);
  // The state and the page are set before FOnCodeConfirmed runs, so an answer that arrives while
  // the callback is still executing is already accepted.
  FAnswerAwaited = true;
  FPages->setCurrentIndex(tiWait);
  FBusy->show();
  if (FOnCodeConfirmed) FOnCodeConfirmed();
}

void TKTVDialAddEditFrame::pcmdCodeMismatchClick() {
  pcmdCancelClick();
}

bool TKTVDialAddEditFrame::OnGotConCode(const QString& AText) {
  if (!FAnswerAwaited) {
    CodeSite.SendMsg(QStringLiteral("Dial pairing: an answer of the phone that was not asked for is dropped"));
    return false;
  }
  // Cleared with the first answer, so a second one is dropped even while the pause is still
  // running.
  FAnswerAwaited = false;
  if (AText != QLatin1String("no")) FPairingCode->setText(AText);
  // The answer itself is not remembered. When the pause ends, ConfirmTimeout decides by whether
  // the pairing-code field is filled.
  FConfirm->start(GConfirmPauseMs);
  return true;
}

void TKTVDialAddEditFrame::ConfirmTimeout() {
  if (!FPairingCode->text().isEmpty()) {
    // pcmdOkClick still checks the other required fields, so a reported profile without a name,
    // for instance, ends with the warning and the edit page.
    pcmdOkClick();
    return;
  }
  // The phone said no: the dealer may complete the profile by hand.
  FBusy->hide();
  FPages->setCurrentIndex(tiEdit);
}

bool TKTVDialAddEditFrame::IsComparing() const {
  return FPages->currentIndex() == tiCompare;
}

bool TKTVDialAddEditFrame::IsWaiting() const {
  return FPages->currentIndex() == tiWait;
}

bool TKTVDialAddEditFrame::ConfirmPending() const {
  return FConfirm->isActive();
}

// Takes the fields as they stand and checks nothing. When called from FOnOk(true), name, host,
// port and pairing code are known to be filled, because pcmdOkClick has just tested them.
std::unique_ptr<TKTVRemoteDialProfile> TKTVDialAddEditFrame::ProfileFromFields() const {
  auto Profile = std::make_unique<TKTVRemoteDialProfile>();
  Profile->IsDefault = FDefault->isChecked();
  Profile->PhoneName = FName->text();
  Profile->Host = FHost->text();
  Profile->Port = FPort->text();
  Profile->PairingCode = FPairingCode->text();
  Profile->ConnectionCode = FConnectionCode->text();
  Profile->DialMode = FDialMode->currentIndex();
  return Profile;
}

void TKTVDialAddEditFrame::pcmdOkClick() {
  // Without this, an "Ok" given during the pause would be followed by the timeout, which would run
  // FOnOk a second time.
  FConfirm->stop();
  // The connection code is not among the required fields and may stay empty.
  if (FName->text().isEmpty() || FHost->text().isEmpty() || FPort->text().isEmpty() ||
      FPairingCode->text().isEmpty()) {
    // The frame's own Dialogs comes before those of the context, and the text comes from
    // fTranslationHandling before the context. With no dialogs at all the warning is left out, but
    // the profile is still refused.
    IDialogs* Target = Dialogs;
    IWindowContext* Context = WindowContext();
    if (!Target && Context) Target = Context->Dialogs();
    const QString Text = fTranslationHandling ? fTranslationHandling->GetMSG(KTVMsg::DialProfileIncomplete)
                                              : (Context ? Context->GetMSG(KTVMsg::DialProfileIncomplete) : QString());
    if (Target) Target->Warn(Text);
    // The call may come from the waiting page through ConfirmTimeout; the user has to get back to
    // the fields to complete them.
    FPages->setCurrentIndex(tiEdit);
    return;
  }
  if (FOnOk) FOnOk(true);
}

void TKTVDialAddEditFrame::pcmdCancelClick() {
  // Stopping the timer and clearing FAnswerAwaited closes the two ways in which a pairing could go
  // on after the cancel: a running pause and a late answer.
  FConfirm->stop();
  FAnswerAwaited = false;
  // After entry by hand the fields keep their texts here; the next InitFrame empties them.
  if (FAutoMode) {
    FPending.reset();
    ClearFields();
    FCode->clear();
    FCodeMatch->setEnabled(false);
  }
  // Called last, so the owner finds the state already reset.
  if (FOnCancel) FOnCancel();
}

void TKTVDialAddEditFrame::ShowInfo(bool AShow) {
  if (!AShow) {
    FInfo->hide();
    return;
  }
  // The callout is at most 260 wide and otherwise leaves 16 pixels of the frame free: a frame 330
  // wide gives min(260, 314) = 260.
  const int Width = std::min(260, width() - 16);
  // The width has to be fixed before adjustSize, because the height of the wrapped text depends on
  // it.
  FInfo->setFixedWidth(Width);
  FInfo->adjustSize();
  // At is the top right corner of the info button in the frame's coordinates. The callout ends at
  // that x and 4 pixels above it, kept 8 pixels off the sides: with At.x() 316, a frame 330 wide
  // and Width 260, its left edge is max(8, min(56, 62)) = 56. If the room above is too small, it
  // starts at the frame's top edge.
  const QPoint At = FInfoButton->mapTo(this, QPoint(FInfoButton->width(), 0));
  FInfo->move(std::max(8, std::min(At.x() - Width, width() - Width - 8)), std::max(0, At.y() - FInfo->height() - 4));
  FInfo->raise();
  FInfo->show();
}

bool TKTVDialAddEditFrame::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FInfoButton) {
    switch (AEvent->type()) {
      case QEvent::Enter:
      case QEvent::MouseButtonPress: ShowInfo(true); break;
      case QEvent::Leave:
      // Hide is handled too, because the button vanishes with its page while the callout, a child
      // of the frame, would remain.
      case QEvent::Hide: ShowInfo(false); break;
      case QEvent::MouseButtonRelease:
        // While the pointer is still over the button the callout stays, since hovering alone shows
        // it; it goes when the press was released elsewhere.
        if (!FInfoButton->underMouse()) ShowInfo(false);
        break;
      default: break;
    }
  }
  // The events are only observed here and go on to the base class, so the button still receives
  // them.
  return QWidget::eventFilter(AWatched, AEvent);
}
