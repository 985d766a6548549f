/*
 * Runs the settings dialog from creation to close. An opener hands over the services and then
 * opens the dialog; the first show event draws the pairing code, reads one snapshot from the
 * store, lets each page fill its controls from it and runs the enabling rules again. Closing goes
 * through done(), which has the pages write into a freshly read snapshot before the finished
 * signal lets the openers clean up. One page number serves the toolbar actions, the page stack,
 * the page list and the height table, so their order must stay the same. File-level variables hold
 * the open dialog, the animation length and the pairing hook, shared by all instances.
 */
#include "gui/KTV.OSX.GUI.Forms.Properties.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.FormStates.h"
#include "gui/KTV.GUI.NotifyPairing.h"
#include "app/KTV.GUI.Translation.h"
#include "gui/KTV.OSX.GUI.Forms.Login.h"
#include "core/KTV.Utils.Misc.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

// ---------------------------------------------------------------------------
// TfrProperties

namespace {

// Not an owner. Both openers set it, and it is cleared when the dialog finishes or is destroyed,
// whichever comes first.
TfrProperties* GCurrent = nullptr;
int GAnimationMs = 300;
std::function<void(TfrProperties&)> GNotifyQRCodeHook;

// Indexed by TPage, in pixels. Each value has to lie between MinHeight and MaxHeight, or the size
// limits set in FormCreate would stop the window short of it; the telephony page (index 3) uses
// the full 526.
const int PageHeights[TfrProperties::PageCount] = {446, 405, 392, 526, 446, 386};

}  // namespace

using PropertiesControls::Named;

TfrProperties::TfrProperties(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("frProperties"));
  // The service pointers are still null at this point, so creation only builds controls; settings
  // are loaded on the first show.
  FormCreate();
}

TfrProperties::~TfrProperties() {
  // The pages go first, while the dialog is whole: lightboxes closed,
  // position timer stopped, sensors off.
  for (TPropertiesPage*& Page : FPageList) {
    delete Page;
    Page = nullptr;
  }
  if (FHeightAnimation) FHeightAnimation->stop();
  // Covers a dialog destroyed without finishing, for example together with its parent; Current()
  // would otherwise return a dangling pointer.
  if (GCurrent == this) GCurrent = nullptr;
}

void TfrProperties::SetAnimationLength(int AMs) {
  // Negative lengths become 0, which Slide and AnimateHeight take as "switch at once".
  GAnimationMs = std::max(0, AMs);
}

int TfrProperties::AnimationLength() {
  return GAnimationMs;
}

int TfrProperties::PageHeight(int APage) {
  return (APage >= 0 && APage < PageCount) ? PageHeights[APage] : 550;
}

TfrProperties* TfrProperties::Current() {
  return GCurrent;
}

// ---------------------------------------------------------------------------
// Creation

void TfrProperties::FormCreate() {
  setWindowTitle(QStringLiteral("Varnok Zuro - Einstellungen"));
  resize(DesignWidth, DesignHeight);
  TFormStates::SetMinSize(*this, DesignWidth, MinHeight);
  TFormStates::SetMaxSize(*this, DesignWidth, MaxHeight);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(0, 0, 0, 0);
  Root->setSpacing(0);
  BuildToolBar();
  Root->addWidget(FToolBar);
  auto* Line = new QFrame(this);
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);
  Root->addWidget(Line);

  FPages = Named(new QStackedWidget(this), "tcMain");
  // The array index is the TPage value, and the loop below adds the pages to the stack in array
  // order. Stack index and TPage therefore agree, which SelectPage relies on.
  FPageList[tiGeneral] = FGeneral = new TPropertiesPageGeneral(*this);
  FPageList[tiViewSettings] = FAppearance = new TPropertiesPageAppearance(*this);
  FPageList[tiNotifications] = FNotifications = new TPropertiesPageNotifications(*this);
  FPageList[tiTelecommunication] = FTelecom = new TPropertiesPageTelecom(*this);
  FPageList[tiReporting] = FReport = new TPropertiesPageReport(*this);
  FPageList[tiMisc] = FAdvanced = new TPropertiesPageAdvanced(*this);
  for (TPropertiesPage* Page : FPageList) {
    FPages->addWidget(Page);
    FBindings.insert(FBindings.end(), Page->Bindings().begin(), Page->Bindings().end());
  }
  Root->addWidget(FPages, 1);
  FNotifyPairing = new TNotifyPairingGroup(*this);

  // The first page, the design's values.
  FPages->setCurrentIndex(tiGeneral);
  FPageActions->actions().at(tiGeneral)->setChecked(true);
  resize(DesignWidth, DesignHeight);
  FIsLogin = false;
  FFromStart = false;
  FIsAnimate = false;

  // Without a notification centre nothing would show a notification: the
  // stored choice is shown but cannot be changed.
  IWindowContext* Context = WindowContext();
  if (!Context || !Context->NotificationCenter()) Ctl<QCheckBox>("pchkShowNotifications")->setEnabled(false);

  // Gives the controls a consistent enabled state even if no store is set, because GetProperties
  // then returns before its own run of the rules.
  RunAllRules();
}

void TfrProperties::BuildToolBar() {
  FToolBar = Named(new QToolBar(this), "ntMain");
  FToolBar->setMovable(false);
  FToolBar->setFloatable(false);
  FToolBar->setIconSize(QSize(32, 32));
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  FToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  FPageActions = new QActionGroup(this);
  FPageActions->setExclusive(true);
  const struct {
    const char* Name;
    const char* Text;
    const char* Icon;
  } Items[] = {
      {"tbiGeneral", "Allgemein", "vnkgeneral.png"},
      {"tbiView", "Darstellung", "vnkview.png"},
      {"tbiNotifications", "Benachrichtigungen", "vnknotify.png"},
      {"tbiTelecommunication", "Telefonie & Internet", "vnknetwork.png"},
      {"tbiReporting", "Reporting", "vnkreporting.png"},
      {"tbiMisc", "Erweitert", "vnkadvanced.png"},
  };
  const QString Dir = TMiscUtils::GetResourcesDir();
  for (int I = 0; I < PageCount; ++I) {
    auto* Action = new QAction(QIcon(Dir + QLatin1String(Items[I].Icon)), QString::fromUtf8(Items[I].Text), this);
    Action->setObjectName(QLatin1String(Items[I].Name));
    Action->setCheckable(true);
    // "&" would be taken as a mnemonic marker.
    Action->setIconText(QString::fromUtf8(Items[I].Text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    FPageActions->addAction(Action);
    FToolBar->addAction(Action);
    // triggered comes from a user's click but not from setChecked(), so SelectPage can check the
    // action itself without calling itself again.
    connect(Action, &QAction::triggered, this, [this, I] { SelectPage(I); });
  }
  // The expanding empty widget takes up the free width and pushes the Ok button to the right edge.
  auto* Spacer = new QWidget(FToolBar);
  Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  FToolBar->addWidget(Spacer);
  FOk = Named(new QPushButton(QStringLiteral("Ok"), FToolBar), "cmdOk");
  FOk->setAutoDefault(false);
  FOk->setMinimumWidth(64);
  FToolBar->addWidget(FOk);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrProperties::RunAllRules() {
  for (TPropertiesPage* Page : FPageList) Page->RunRules();
}

// ---------------------------------------------------------------------------
// Showing, loading, saving

void TfrProperties::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // Spontaneous show events come from the window system, for example after minimising. Loading
  // again on those, or on a second show, would overwrite what the user has changed but not yet
  // saved.
  if (AEvent->spontaneous() || FShownOnce) return;
  FShownOnce = true;
  FormShow();
}

void TfrProperties::FormShow() {
  if (!FIsLogin) {
    QWidget* Notify = Ctl<QWidget>("grpKTVNotify");
    Notify->setEnabled(true);
    Notify->setVisible(true);
  }
  GenerateNotifyQRCode();
  GetProperties();
}

void TfrProperties::GenerateNotifyQRCode() {
  // Before sign-in there is no account to pair with.
  if (!Ctl<QWidget>("grpKTVNotify")->isEnabled()) return;
  if (GNotifyQRCodeHook) GNotifyQRCodeHook(*this);
  FNotifyPairing->GenerateNotifyQRCode();
}

void TfrProperties::SetNotifyQRCodeHook(std::function<void(TfrProperties&)> AHook) {
  GNotifyQRCodeHook = std::move(AHook);
}

void TfrProperties::GetProperties() {
  // Comes before the store check, so the languages are listed even in a dialog without a store.
  FAppearance->ListLanguages();
  if (!fPropertiesHandling) return;

  TProperties P;
  fPropertiesHandling->GetProperties(P, false);
  // All pages read the same snapshot, so they cannot show settings from different moments.
  for (TPropertiesPage* Page : FPageList) Page->Load(P);

  if (IWindowContext* Context = WindowContext())
    Ctl<QLabel>("httxtUniqueID")->setText(QStringLiteral("<b>Unique-ID:</b> ") + Context->CurrentProperties().UniqueID);

  // Loading sets controls without the user: the rules run once more.
  RunAllRules();
}

void TfrProperties::SaveProperties() {
  if (!fPropertiesHandling) return;
  // Read again, so that settings the dialog does not show keep their values.
  TProperties P;
  fPropertiesHandling->GetProperties(P, false);
  for (TPropertiesPage* Page : FPageList) Page->Save(P);
  // An empty file name means there is no translation to reload. The reload does not depend on the
  // store's answer below, so the language changes even if saving fails.
  if (const QString Language = FAppearance->ChosenLanguageFile(); !Language.isEmpty() && fTranslationHandling)
    fTranslationHandling->ReloadTranslation(Language);

  // A failure is only logged; done() closes the dialog regardless.
  if (!fPropertiesHandling->SetProperties(P))
    CodeSite.SendError(QStringLiteral("Properties: the settings could not all be saved: %1")
                           .arg(fPropertiesHandling->LastError()));
}

void TfrProperties::reject() {
  done(QDialog::Accepted);
}

void TfrProperties::done(int) {
  if (!FSaved) {
    // Set before saving, so that a nested or repeated call of done() cannot save a second time.
    FSaved = true;
    if (FHeightAnimation) FHeightAnimation->stop();
    FGeneral->popAutoLoginExt()->hide();
    SaveProperties();
  }
  // Has to come after saving: this emits finished, and the openers' callbacks may expect the new
  // settings to be stored. The result passed in is ignored.
  QDialog::done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------
// Pages

int TfrProperties::CurrentPage() const {
  return FPages->currentIndex();
}

void TfrProperties::SelectPage(int APage) {
  if (APage < 0 || APage >= PageCount) return;
  // Needed for calls from code; after a click the action is already checked.
  FPageActions->actions().at(APage)->setChecked(true);
  const int From = FPages->currentIndex();
  if (From != APage) {
    Slide(From, APage);
    FNotifyPairing->PageChanged(APage == tiNotifications);
  }
  // Also runs when the page stays the same, which brings a window the user has resized back to the
  // page's height.
  AnimateHeight(PageHeight(APage));
}

void TfrProperties::Slide(int AFrom, int ATo) {
  // A hidden window has nothing to animate, so the page changes directly.
  if (GAnimationMs <= 0 || !isVisible()) {
    FPages->setCurrentIndex(ATo);
    return;
  }
  QWidget* Old = FPages->widget(AFrom);
  QWidget* New = FPages->widget(ATo);
  const int W = FPages->width();
  // Towards a lower page the slide runs the other way.
  const int Direction = ATo > AFrom ? 1 : -1;
  // Example with a width of 648: from page 0 to 3 the new page starts at x = 648 and the old one
  // leaves towards -648. From 3 to 0 the signs are reversed.
  New->setGeometry(Direction * W, 0, W, FPages->height());
  // The stack keeps pages other than the current one hidden, so the new page must be shown and
  // raised by hand to be visible during the slide.
  New->show();
  New->raise();
  auto* Group = new QParallelAnimationGroup(this);
  auto* OldMove = new QPropertyAnimation(Old, "pos", Group);
  OldMove->setStartValue(QPoint(0, 0));
  OldMove->setEndValue(QPoint(-Direction * W, 0));
  auto* NewMove = new QPropertyAnimation(New, "pos", Group);
  NewMove->setStartValue(QPoint(Direction * W, 0));
  NewMove->setEndValue(QPoint(0, 0));
  for (QPropertyAnimation* A : {OldMove, NewMove}) {
    A->setDuration(GAnimationMs);
    A->setEasingCurve(QEasingCurve::Linear);
  }
  connect(Group, &QAbstractAnimation::finished, this, [this, Old, ATo] {
    // The stack changes its index only here, so CurrentPage() still names the old page while the
    // slide runs. The old page ended outside the visible area and is moved back for its next use.
    FPages->setCurrentIndex(ATo);
    Old->move(0, 0);
  });
  Group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TfrProperties::AnimateHeight(int ATarget) {
  FHeightTarget = ATarget;
  // Two running animations would both resize the window. The new one starts from the height
  // reached so far, so an interrupted change continues without a jump: from 446 to 526 in 300 ms,
  // the window is at 486 halfway.
  if (FHeightAnimation) FHeightAnimation->stop();
  if (GAnimationMs <= 0) {
    resize(width(), ATarget);
    return;
  }
  FIsAnimate = true;
  auto* Animation = new QVariantAnimation(this);
  Animation->setStartValue(height());
  Animation->setEndValue(ATarget);
  Animation->setDuration(GAnimationMs);
  Animation->setEasingCurve(QEasingCurve::Linear);
  connect(Animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& AValue) { resize(width(), AValue.toInt()); });
  FHeightAnimation = Animation;
  Animation->start(QAbstractAnimation::DeleteWhenStopped);
  FIsAnimate = false;
}

// ---------------------------------------------------------------------------
// Openers

bool TfrProperties::ShowPopup(TTranslationHandling* ATranslation, TPropertiesHandling* APropertiesHandling,
                              IPluginLoader* APlgHandling, std::function<void()> AOnClosed, QWidget* AParent) {
  if (GCurrent) {
    GCurrent->raise();
    GCurrent->activateWindow();
    return false;
  }
  auto* Dialog = new TfrProperties(AParent);
  Dialog->setSizeGripEnabled(true);
  // The services must be set before open(), because showing the dialog already loads the settings
  // through them.
  Dialog->fTranslationHandling = ATranslation;
  Dialog->fPropertiesHandling = APropertiesHandling;
  Dialog->fPlgHandling = APlgHandling;
  GCurrent = Dialog;
  connect(Dialog, &QDialog::finished, Dialog, [Dialog, OnClosed = std::move(AOnClosed)] {
    // Cleared before the callback runs, so that the callback can open a new dialog. deleteLater is
    // used because the dialog is still emitting its own signal.
    if (GCurrent == Dialog) GCurrent = nullptr;
    Dialog->deleteLater();
    if (OnClosed) OnClosed();
  });
  Dialog->open();
  return true;
}

void TfrProperties::RegisterLoginOpener() {
  TFormLogin::SetSettingsOpener([](TFormLogin& AForm) {
    if (GCurrent) {
      GCurrent->raise();
      return;
    }
    auto* Dialog = new TfrProperties(AForm.window());
    Dialog->fTranslationHandling = &AForm.Translation();
    Dialog->fPropertiesHandling = &AForm.PropertiesHandling();
    Dialog->fPlgHandling = nullptr;
    // Must be set before open(): FormShow reads it to decide whether to enable and show the Notify
    // group.
    Dialog->FIsLogin = true;
    Dialog->FFromStart = true;
    GCurrent = Dialog;
    // The sign-in form may be destroyed while the dialog is open; the guarded pointer then turns
    // null and the notification is skipped.
    const QPointer<TFormLogin> Form(&AForm);
    connect(Dialog, &QDialog::finished, Dialog, [Dialog, Form] {
      if (GCurrent == Dialog) GCurrent = nullptr;
      Dialog->deleteLater();
      if (Form) Form->SettingsClosed();
    });
    Dialog->open();
  });
}
