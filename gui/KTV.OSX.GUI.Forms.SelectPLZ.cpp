#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"

#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.PositionLookup.h"
#include "app/KTV.App.WindowContext.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

namespace {

TSelectPLZ* GCurrent = nullptr;
int GAnimationMs = 200;

const QString BadZipText = QStringLiteral("Die eingegebene Postleitzahl hat kein gültiges Format.");

void Inform(const QString& AText) {
  IWindowContext* Context = WindowContext();
  if (Context && Context->Dialogs()) Context->Dialogs()->Inform(AText);
}

void Warn(const QString& AText) {
  IWindowContext* Context = WindowContext();
  if (Context && Context->Dialogs()) Context->Dialogs()->Warn(AText);
}

// Whether a key's text adds a character the postal code does not take:
// anything printable but the point and the ASCII digits. Control keys
// (Return, Escape, Tab, Backspace, Delete) carry control characters or no
// text at all; they keep their usual work in the field and the dialog.
bool RefusedInZip(const QString& AText) {
  for (const QChar C : AText) {
    if (C.category() == QChar::Other_Control) continue;
    if (!(C == u'.' || (C >= u'0' && C <= u'9'))) return true;
  }
  return false;
}

template <typename T>
T* Named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QLatin1String(AName));
  return AWidget;
}

}  // namespace

TSelectPLZ::TSelectPLZ(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("SelectPLZ"));
  setWindowTitle(QStringLiteral("Willkommen bei Varnok"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::CustomizeWindowHint);
  setFixedSize(DesignWidth, DesignHeight);
  // The program's dark style colours the dialog, not its labels.
  if (IWindowContext* Context = WindowContext(); Context && Context->IsDarkMode())
    setStyleSheet(QStringLiteral("QLabel { color: #e6e6e6; }"));

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(16, 14, 16, 12);
  Root->setSpacing(8);

  auto* Head = new QHBoxLayout;
  Head->setSpacing(10);
  auto* Logo = Named(new QLabel(this), "imgLogo");
  Logo->setPixmap(QPixmap(QDir(KTV::Files::GetResourcesDir()).filePath(QStringLiteral("varnok_logo.png"))));
  Logo->setFixedSize(56, 56);
  Head->addWidget(Logo, 0, Qt::AlignTop);
  auto* Texts = new QVBoxLayout;
  Texts->setSpacing(2);
  auto* Ask = new QLabel(QStringLiteral("<b>Bitte wählen Sie Ihren Standort:</b>"), this);
  Ask->setWordWrap(true);
  Texts->addWidget(Ask);
  auto* Why = new QLabel(QStringLiteral("(Dieser wird für die Entferungsanzeige benötigt.)"), this);
  Why->setWordWrap(true);
  Texts->addWidget(Why);
  Texts->addStretch();
  Head->addLayout(Texts, 1);
  Root->addLayout(Head);

  auto* CountryRow = new QHBoxLayout;
  CountryRow->addWidget(new QLabel(QStringLiteral("Land:"), this));
  FCountry = Named(new QComboBox(this), "cboLocationCountry");
  FCountry->addItems({QStringLiteral("Deutschland"), QStringLiteral("Anderes Land")});
  CountryRow->addWidget(FCountry, 1);
  Root->addLayout(CountryRow);

  FSelect1 = Named(new QWidget(this), "pLocationSelect1");
  auto* S1 = new QVBoxLayout(FSelect1);
  S1->setContentsMargins(0, 4, 0, 0);
  S1->addWidget(new QLabel(QStringLiteral("Ihre Postleitzahl:"), FSelect1));
  auto* ZipRow = new QHBoxLayout;
  FZip = Named(new QLineEdit(FSelect1), "txtLocationPLZ");
  FZip->setClearButtonEnabled(true);
  FZip->installEventFilter(this);
  ZipRow->addWidget(FZip, 1);
  FGetLocation = Named(new QToolButton(FSelect1), "sbGetLocation");
  FGetLocation->setText(QStringLiteral("Ermitteln"));
  FGetLocation->setToolTip(QStringLiteral("Aktuellen Standort automatisch ermitteln"));
  ZipRow->addWidget(FGetLocation);
  FBusy = Named(new QProgressBar(FSelect1), "aniZIP");
  FBusy->setRange(0, 0);
  FBusy->setTextVisible(false);
  FBusy->setFixedSize(40, 10);
  FBusy->setEnabled(false);
  FBusy->hide();
  ZipRow->addWidget(FBusy);
  S1->addLayout(ZipRow);
  Root->addWidget(FSelect1);

  FSelect2 = Named(new QWidget(this), "pLocationSelect2");
  auto* S2 = new QGridLayout(FSelect2);
  S2->setContentsMargins(0, 4, 0, 0);
  S2->addWidget(new QLabel(QStringLiteral("Ihre Standort Koordinaten:"), FSelect2), 0, 0, 1, 2);
  S2->addWidget(new QLabel(QStringLiteral("Latitude:"), FSelect2), 1, 0);
  FLat = Named(new QLineEdit(FSelect2), "txtLocationLat");
  FLat->setReadOnly(true);
  S2->addWidget(FLat, 1, 1);
  S2->addWidget(new QLabel(QStringLiteral("Longitude:"), FSelect2), 2, 0);
  FLon = Named(new QLineEdit(FSelect2), "txtLocationLon");
  FLon->setReadOnly(true);
  S2->addWidget(FLon, 2, 1);
  // Read-only fields show no clear button of their own.
  for (QLineEdit* Field : {FLat, FLon}) {
    QAction* Clear = Field->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    Clear->setObjectName(Field->objectName() + QStringLiteral("Clear"));
    connect(Clear, &QAction::triggered, Field, &QLineEdit::clear);
  }
  FGetLatLon = Named(new QToolButton(FSelect2), "cmdLocationGetLatLon");
  FGetLatLon->setText(QStringLiteral("Koordinaten ermitteln"));
  FGetLatLon->setToolTip(QStringLiteral("Ihre Standort Koordinaten ermitteln"));
  S2->addWidget(FGetLatLon, 3, 1, Qt::AlignRight);
  FSelect2->hide();
  Root->addWidget(FSelect2);
  Root->addStretch(1);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  FAbort = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "pCMDAbort");
  FAbort->setAutoDefault(false);
  Buttons->addWidget(FAbort);
  FOk = Named(new QPushButton(QStringLiteral("Ok"), this), "pCMDOk");
  FOk->setDefault(true);
  FOk->setEnabled(false);
  Buttons->addWidget(FOk);
  Root->addLayout(Buttons);

  FLookup = new TPositionLookup(this);
  FLookup->OnDone = [this](bool ASuccess, const QString& AReply) { LookupDone(ASuccess, AReply); };
  // The blocking request starts when the wait ends: the controls stay locked
  // until it has answered.
  connect(&FLookup->tmrWaitForLocation(), &QTimer::timeout, this, [this] {
    if (FLookup->IsRunning()) SetLocked(true);
  });

  connect(FCountry, &QComboBox::currentIndexChanged, this, [this] { cboLocationCountryChange(); });
  connect(FZip, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(FGetLocation, &QToolButton::clicked, this, [this] { sbGetLocationClick(); });
  connect(FGetLatLon, &QToolButton::clicked, this, [this] { cmdLocationGetLatLonClick(); });
  connect(FOk, &QPushButton::clicked, this, [this] { pCMDOkClick(); });
  connect(FAbort, &QPushButton::clicked, this, [this] { pCMDAbortClick(); });
  FZip->setFocus();
}

TSelectPLZ::~TSelectPLZ() {
  StopFollowingOwner();
  if (FHeightAnimation) FHeightAnimation->stop();
  if (GCurrent == this) GCurrent = nullptr;
}

void TSelectPLZ::SetAnimationLength(int AMs) {
  GAnimationMs = std::max(0, AMs);
}

TSelectPLZ* TSelectPLZ::Current() {
  return GCurrent;
}

void TSelectPLZ::DoSelect(TSelectPLZCallback ACallback, QWidget* AParent) {
  auto* Dialog = new TSelectPLZ(AParent);
  // Without a translation the address search keeps its own texts.
  if (IWindowContext* Context = WindowContext()) Dialog->fTranslationHandling = Context->TranslationHandling();
  GCurrent = Dialog;
  connect(Dialog, &QDialog::finished, Dialog, [Dialog, ACallback = std::move(ACallback)] {
    const TSelectPLZResult Result = Dialog->fDataResult;
    Dialog->hide();
    Dialog->deleteLater();
    if (GCurrent == Dialog) GCurrent = nullptr;
    if (ACallback) ACallback(Result);
  });
  // The window stays painted and movable behind it; only its input waits.
  Dialog->setWindowModality(Qt::WindowModal);
  Dialog->open();
}

bool TSelectPLZ::LookupRunning() const {
  return FLookup->IsRunning();
}

void TSelectPLZ::cboLocationCountryChange() {
  const bool Germany = FCountry->currentIndex() == 0;
  FSelect2->setVisible(!Germany);
  FSelect1->setVisible(Germany);
  FHeightTarget = Germany ? HeightGermany : HeightOther;
  if (FHeightAnimation) FHeightAnimation->stop();
  if (GAnimationMs == 0) {
    setFixedHeight(FHeightTarget);
    return;
  }
  auto* Animation = new QVariantAnimation(this);
  Animation->setStartValue(height());
  Animation->setEndValue(FHeightTarget);
  Animation->setDuration(GAnimationMs);
  connect(Animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& AValue) {
    setFixedHeight(AValue.toInt());
  });
  FHeightAnimation = Animation;
  Animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TSelectPLZ::sbGetLocationClick() {
  if (FLookup->IsRunning()) return;
  if (!FLookup->Start(TPositionLookup::lmWorker)) {
    Inform(TPositionLookup::NoSensorText());
    return;
  }
  FBusy->setEnabled(true);
  FBusy->show();
  FGetLocation->setEnabled(false);
  FAbort->setEnabled(false);
}

void TSelectPLZ::LookupDone(bool ASuccess, const QString& APostalCode) {
  SetLocked(false);
  FBusy->setEnabled(false);
  FBusy->hide();
  FGetLocation->setEnabled(true);
  FAbort->setEnabled(true);
  if (!ASuccess) {
    Warn(TPositionLookup::LookupFailedText());
    return;
  }
  if (!APostalCode.isEmpty()) FZip->setText(APostalCode);
}

void TSelectPLZ::SetLocked(bool ALocked) {
  for (QWidget* W : std::initializer_list<QWidget*>{FCountry, FZip, FGetLatLon, FOk})
    W->setEnabled(!ALocked);
  if (!ALocked) UpdateOk();
}

void TSelectPLZ::cmdLocationGetLatLonClick() {
  const QPointer<TSelectPLZ> Self(this);
  CurrentAddressSearch().ShowNormal(fTranslationHandling, true, [Self](const TLocationResult& AResult) {
    if (!Self || !AResult.Ok) return;
    Self->FLat->setText(FloatToStr(AResult.Lat, GermanFormatSettings));
    Self->FLon->setText(FloatToStr(AResult.Lon, GermanFormatSettings));
    Self->FOk->setEnabled(true);
  });
}

void TSelectPLZ::UpdateOk() {
  FOk->setEnabled(!FZip->text().isEmpty());
}

void TSelectPLZ::pCMDOkClick() {
  const bool Germany = FCountry->currentIndex() == 0;
  // ASCII digits only: "\d" would also take digits of other scripts.
  static const QRegularExpression FiveDigits(QStringLiteral("[0-9]{5}"));
  if (Germany && !FiveDigits.match(FZip->text()).hasMatch()) {
    Warn(BadZipText);
    return;
  }
  fDataResult.Ok = true;
  fDataResult.UserIsInDE = Germany;
  fDataResult.UserZIP = FZip->text();
  fDataResult.UserLat = FLat->text();
  fDataResult.UserLon = FLon->text();
  accept();
}

void TSelectPLZ::pCMDAbortClick() {
  if (FLookup->IsRunning()) return;
  fDataResult = TSelectPLZResult{};
  QDialog::reject();
}

void TSelectPLZ::reject() {
  pCMDAbortClick();
}

QPoint TSelectPLZ::CentredOn(const QRect& AOwnerFrame, const QMargins& AFrame, const QSize& ASize,
                             const QRect& AScreen) {
  const QSize Outer = ASize.grownBy(AFrame);
  // Integer halves of the two differences: the same rounding on both sides.
  QPoint TopLeft(AOwnerFrame.x() + (AOwnerFrame.width() - Outer.width()) / 2,
                 AOwnerFrame.y() + (AOwnerFrame.height() - Outer.height()) / 2);
  if (!AScreen.isEmpty()) {
    TopLeft.setX(std::max(AScreen.left(), std::min(TopLeft.x(), AScreen.x() + AScreen.width() - Outer.width())));
    TopLeft.setY(std::max(AScreen.top(), std::min(TopLeft.y(), AScreen.y() + AScreen.height() - Outer.height())));
  }
  return TopLeft;
}

QMargins TSelectPLZ::Decorations(const QRect& AFrame, const QRect& AClient) {
  const QMargins Margins(AClient.left() - AFrame.left(), AClient.top() - AFrame.top(), AFrame.right() - AClient.right(),
                         AFrame.bottom() - AClient.bottom());
  if (Margins.left() < 0 || Margins.top() < 0 || Margins.right() < 0 || Margins.bottom() < 0) return QMargins();
  return Margins;
}

void TSelectPLZ::CentreOnOwner() {
  const QWidget* Owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (!Owner || !Owner->isVisible()) return;
  // The owner's frame as the window system placed it: the geometry and
  // the decorations round it, not a mapping of (0, 0), which can still
  // read the origin of a window the server has just placed.
  const QRect OwnerClient = Owner->geometry();
  const QMargins OwnerDecorations = Decorations(Owner->frameGeometry(), OwnerClient);
  const QRect OwnerFrame = OwnerClient.marginsAdded(OwnerDecorations);
  // The dialog's decorations once the window manager has framed it; before
  // that the owner's stand in for them (without a window manager both
  // have none).
  const QMargins Own = isVisible() ? Decorations(frameGeometry(), geometry()) : QMargins();
  const QMargins Frame = Own.isNull() ? OwnerDecorations : Own;
  const QScreen* Screen = Owner->screen();
  const QPoint FrameAt = CentredOn(OwnerFrame, Frame, size(), Screen ? Screen->availableGeometry() : QRect());
  // The client area is placed, not the frame: a move of the frame goes by
  // the decorations Qt knows of the dialog, none until the window
  // manager's framing has come in, and would then put the client area
  // where the frame belongs (a title bar too high).
  setGeometry(QRect(FrameAt + QPoint(Frame.left(), Frame.top()), size()));
}

void TSelectPLZ::FollowOwnerUntilShown() {
  QWidget* Owner = parentWidget() ? parentWidget()->window() : nullptr;
  QWindow* Handle = Owner ? Owner->windowHandle() : nullptr;
  if (!Handle || Handle->isExposed() || FOwnerHandle == Handle) return;
  // At the program's start the question comes right after the owner's
  // show, before the window manager has placed and framed it: until then
  // the owner's position is the one it asked for, not the one it gets.
  // The question moves with the owner until the owner is on the screen.
  FOwner = Owner;
  FOwnerHandle = Handle;
  Owner->installEventFilter(this);
  Handle->installEventFilter(this);
}

void TSelectPLZ::StopFollowingOwner() {
  if (FOwner) FOwner->removeEventFilter(this);
  if (FOwnerHandle) FOwnerHandle->removeEventFilter(this);
  FOwner = nullptr;
  FOwnerHandle = nullptr;
}

void TSelectPLZ::showEvent(QShowEvent* AEvent) {
  CentreOnOwner();
  FollowOwnerUntilShown();
  QDialog::showEvent(AEvent);
}

void TSelectPLZ::closeEvent(QCloseEvent* AEvent) {
  if (FLookup->IsRunning()) {
    AEvent->ignore();
    return;
  }
  QDialog::closeEvent(AEvent);
}

bool TSelectPLZ::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched && (AWatched == FOwner || AWatched == FOwnerHandle)) {
    const QEvent::Type Type = AEvent->type();
    if (isVisible() && (Type == QEvent::Move || Type == QEvent::Resize)) CentreOnOwner();
    if (Type == QEvent::Expose && FOwnerHandle && FOwnerHandle->isExposed()) {
      // Placed and framed: the last move. Later moves of the owner are
      // the dealer's, and the question stays where it is.
      if (isVisible()) CentreOnOwner();
      StopFollowingOwner();
    }
    return false;
  }
  if (AWatched == FZip && AEvent->type() == QEvent::KeyPress) {
    // Only typed characters are filtered; shortcuts (paste among them) go
    // through, and "Ok" checks the result.
    const auto* Key = static_cast<QKeyEvent*>(AEvent);
    const bool Shortcut = Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!Shortcut && RefusedInZip(Key->text())) return true;
  }
  return QDialog::eventFilter(AWatched, AEvent);
}
