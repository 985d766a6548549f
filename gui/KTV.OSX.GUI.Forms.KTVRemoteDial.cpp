/*
 * Takes a phone from discovery to a stored dial profile and lets stored profiles be edited or
 * deleted. The scan timer starts discoveries, their results fill the phone list, and a double
 * click pairs; the manager's signals then lead through the sheet's comparison page and the
 * dealer's confirmation to the phone's answer. FPairEntry, FCompareProfile and FAskedProfile
 * record how far a pairing has come. Typed and paired profiles both end in SheetOk, which changes
 * the snapshot fCurProperties and the visible rows; pcmdOkClick hands the snapshot on. Row numbers
 * serve as profile indices, so both lists must keep the same order.
 */
#include "gui/KTV.OSX.GUI.Forms.KTVRemoteDial.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.FormStates.h"
#include "gui/KTV.GUI.StandGeometry.h"
#include "app/KTV.GUI.Translation.h"
#include "gui/KTV.OSX.GUI.Frames.KTVDialAddEdit.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMutexLocker>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Set by Show and cleared when that dialog finishes or is destroyed, so Current does not hand out
// a dead pointer.
TKTVRemoteDial* GCurrent = nullptr;
// With the defaults a discovery of 3000 ms ends about half a second before the next tick at 3500
// ms.
int GScanIntervalMs = 3500;
int GDiscoveryMs = 3000;
QList<TDialTarget> GTargets;
int GSheetShowMs = 500;
int GSheetHideMs = 300;

// The app's older name gives its older port.
const QString OldAppName = QStringLiteral("KTV Dial");
const QString AppName = QStringLiteral("Varnok Dial");
const QString OldAppPort = QStringLiteral("40400");
const QString AppPort = QStringLiteral("40500");
// The sheet's fill: the background dims the dialog at this opacity.
constexpr double SheetBackgroundOpacity = 0.35;
constexpr int SheetSide = 85;
constexpr int SheetBottomLess = 270;

// Null without a window context, so callers test the result before they ask or warn.
IDialogs* Dialogs() {
  IWindowContext* Context = WindowContext();
  return Context ? Context->Dialogs() : nullptr;
}

// The small pictures of the profile tool bar, drawn in the text colour.
enum class TGlyph { Add, Edit, Delete, DeleteAll };

QIcon GlyphIcon(TGlyph AGlyph, const QColor& AColour) {
  // 32 device pixels at a ratio of 2 give the painter a space of 16 by 16 units. The strokes below
  // use those units: the plus runs from 3 to 13 and is centred on 8.
  QPixmap Picture(32, 32);
  Picture.setDevicePixelRatio(2.0);
  Picture.fill(Qt::transparent);
  QPainter P(&Picture);
  P.setRenderHint(QPainter::Antialiasing);
  QPen Pen(AColour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  P.setPen(Pen);
  switch (AGlyph) {
    case TGlyph::Add:
      P.drawLine(QPointF(8, 3), QPointF(8, 13));
      P.drawLine(QPointF(3, 8), QPointF(13, 8));
      break;
    case TGlyph::Edit: {
      // A pencil: its body, the end and the point.
      const QPointF Body[] = {{6, 13}, {3, 10}, {10.5, 2.5}, {13.5, 5.5}};
      P.drawPolygon(Body, 4);
      P.drawLine(QPointF(9, 4), QPointF(12, 7));
      // The brush is set only now, so the body stays an outline while the point is filled. The
      // point shares the corners (3, 10) and (6, 13) with the body and so closes its lower end.
      P.setBrush(AColour);
      const QPointF Point[] = {{3, 10}, {6, 13}, {2, 14}};
      P.drawPolygon(Point, 3);
      break;
    }
    case TGlyph::Delete: P.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
    case TGlyph::DeleteAll:
      P.drawLine(QPointF(4, 4), QPointF(12, 12));
      P.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
  }
  return QIcon(Picture);
}

QToolButton* ToolButton(const char* AName, const QString& AHint, TGlyph AGlyph, QToolBar* ABar) {
  auto* Button = new QToolButton(ABar);
  Button->setObjectName(QLatin1String(AName));
  Button->setToolTip(AHint);
  Button->setAccessibleName(AHint);
  // The colour is drawn into the picture here; the icon does not follow a later change of the
  // palette.
  Button->setIcon(GlyphIcon(AGlyph, ABar->palette().color(QPalette::ButtonText)));
  Button->setIconSize(QSize(16, 16));
  ABar->addWidget(Button);
  return Button;
}

// Fills of the sheet's two layers.
void Fill(QWidget* AWidget, quint32 ARgba, int AAlpha) {
  QColor Colour = QColor::fromRgba(ARgba);
  // Replaces whatever alpha the packed colour carried, so the caller alone decides the opacity.
  Colour.setAlpha(AAlpha);
  QPalette P = AWidget->palette();
  P.setColor(QPalette::Window, Colour);
  AWidget->setPalette(P);
  AWidget->setAutoFillBackground(true);
}

}  // namespace

TKTVRemoteDial::TKTVRemoteDial(QWidget* AParent) : QDialog(AParent) {
  FormCreate();
}

TKTVRemoteDial::~TKTVRemoteDial() {
  // Compared with this, because a newer dialog may already have taken the place; its entry must
  // stay.
  if (GCurrent == this) GCurrent = nullptr;
  FScan->stop();
  if (FSheetAnimation) FSheetAnimation->stop();
  // The stand is a child object and still alive here, since children are deleted only later, in
  // the base class destructor.
  if (FSheetEntry) FStand->Close(FSheetEntry);
  FSheetEntry = nullptr;
  // No signal of the manager reaches a half-destroyed dialog.
  disconnect(FTethering, nullptr, this, nullptr);
  FTethering->CancelDiscovery();
  FTethering->Unpair();
}

void TKTVRemoteDial::SetScanTimes(int AIntervalMs, int ADiscoveryMs) {
  GScanIntervalMs = AIntervalMs;
  GDiscoveryMs = ADiscoveryMs;
}

void TKTVRemoteDial::SetDiscoveryTargets(const QList<TDialTarget>& ATargets) {
  GTargets = ATargets;
}

void TKTVRemoteDial::SetSheetAnimation(int AShowMs, int AHideMs) {
  GSheetShowMs = AShowMs;
  GSheetHideMs = AHideMs;
}

TKTVRemoteDial* TKTVRemoteDial::Current() {
  return GCurrent;
}

void TKTVRemoteDial::FormCreate() {
  setObjectName(QStringLiteral("KTVRemoteDial"));
  setWindowTitle(QStringLiteral("Varnok - Varnok Dial (App)"));
  resize(DesignWidth, DesignHeight);
  TFormStates::SetMinSize(*this, DesignWidth, DesignHeight);
  TFormStates::SetMaxSize(*this, DesignWidth, DesignHeight);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(12, 12, 12, 12);
  Root->setSpacing(8);
  auto* Groups = new QHBoxLayout;
  Groups->setSpacing(10);

  auto* Available = new QGroupBox(QStringLiteral("Verfügbare Varnok-Dials"), this);
  Available->setObjectName(QStringLiteral("gbAvailable"));
  auto* AvailableLayout = new QVBoxLayout(Available);
  AvailableLayout->setContentsMargins(8, 8, 8, 8);
  AvailableLayout->setSpacing(6);
  FAvailable = new QListWidget(Available);
  FAvailable->setObjectName(QStringLiteral("lbAvailibleKTVRemoteDials"));
  FAvailable->setToolTip(QStringLiteral("Doppelklick koppelt das Gerät"));
  AvailableLayout->addWidget(FAvailable, 1);
  FSearch = new QProgressBar(Available);
  FSearch->setObjectName(QStringLiteral("aniSearch"));
  // A range of 0 to 0 turns a QProgressBar into a busy indicator without a percentage, as the
  // number of phones to expect is unknown.
  FSearch->setRange(0, 0);
  FSearch->setTextVisible(false);
  FSearch->setMaximumHeight(8);
  // The bar keeps its room while no discovery runs, so the list does not jump.
  QSizePolicy Keep = FSearch->sizePolicy();
  Keep.setRetainSizeWhenHidden(true);
  FSearch->setSizePolicy(Keep);
  AvailableLayout->addWidget(FSearch);
  Groups->addWidget(Available, 1);

  auto* Stored = new QGroupBox(QStringLiteral("Gespeicherte Profile"), this);
  Stored->setObjectName(QStringLiteral("gbProfiles"));
  auto* StoredLayout = new QVBoxLayout(Stored);
  StoredLayout->setContentsMargins(8, 8, 8, 4);
  StoredLayout->setSpacing(2);
  FProfiles = new QTreeWidget(Stored);
  FProfiles->setObjectName(QStringLiteral("lvProfiles"));
  FProfiles->setColumnCount(2);
  FProfiles->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Host")});
  FProfiles->setRootIsDecorated(false);
  FProfiles->setUniformRowHeights(true);
  FProfiles->setSelectionMode(QAbstractItemView::SingleSelection);
  FProfiles->header()->setStretchLastSection(true);
  FProfiles->setColumnWidth(0, 100);
  StoredLayout->addWidget(FProfiles, 1);
  FTools = new QToolBar(Stored);
  FTools->setObjectName(QStringLiteral("tbProfiles"));
  FTools->setIconSize(QSize(16, 16));
  FNew = ToolButton("sbProfilesNew", QStringLiteral("Neues Profil"), TGlyph::Add, FTools);
  FEdit = ToolButton("sbProfilesEdit", QStringLiteral("Profil bearbeiten"), TGlyph::Edit, FTools);
  FDelete = ToolButton("sbProfilesDelete", QStringLiteral("Gewähltes Profil löschen"), TGlyph::Delete, FTools);
  FDeleteAll = ToolButton("sbProfilesDeleteAll", QStringLiteral("Alle Profile löschen"), TGlyph::DeleteAll, FTools);
  StoredLayout->addWidget(FTools);
  Groups->addWidget(Stored, 1);
  Root->addLayout(Groups, 1);

  FShowSelection = new QCheckBox(QStringLiteral("Profilauswahl bei Anruf anzeigen"), this);
  FShowSelection->setObjectName(QStringLiteral("pchkShowProfileSelection"));
  FShowSelection->setToolTip(QStringLiteral("Wenn aktiviert, wird ein Profilauswahlfenster angezeigt, nach dem ein "
                                            "Anruf-Button geklickt wurde"));
  Root->addWidget(FShowSelection);
  FIPSync = new QCheckBox(QStringLiteral("IP-Synchronisation aktivieren"), this);
  FIPSync->setObjectName(QStringLiteral("pchkEnableIPSync"));
  FIPSync->setToolTip(QStringLiteral("Wenn aktiviert, wird Ihre Geräte IP-Adresse automatisch synchronisiert"));
  Root->addWidget(FIPSync);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  FAbort = new QPushButton(QStringLiteral("Abbrechen"), this);
  FAbort->setObjectName(QStringLiteral("pCmdAbort"));
  // Push buttons in a dialog are auto-default, so without this a focused Abbrechen would take the
  // Return key from Ok.
  FAbort->setAutoDefault(false);
  FOk = new QPushButton(QStringLiteral("Ok"), this);
  FOk->setObjectName(QStringLiteral("pcmdOk"));
  FOk->setDefault(true);
  Buttons->addWidget(FAbort);
  Buttons->addWidget(FOk);
  Root->addLayout(Buttons);

  connect(FNew, &QToolButton::clicked, this, &TKTVRemoteDial::sbProfilesNewClick);
  connect(FEdit, &QToolButton::clicked, this, &TKTVRemoteDial::sbProfilesEditClick);
  connect(FDelete, &QToolButton::clicked, this, &TKTVRemoteDial::sbProfilesDeleteClick);
  connect(FDeleteAll, &QToolButton::clicked, this, &TKTVRemoteDial::sbProfilesDeleteAllClick);
  connect(FProfiles, &QTreeWidget::itemSelectionChanged, this, &TKTVRemoteDial::lvProfilesChange);
  connect(FOk, &QPushButton::clicked, this, &TKTVRemoteDial::pcmdOkClick);
  connect(FAbort, &QPushButton::clicked, this, &TKTVRemoteDial::pCmdAbortClick);
  connect(FAvailable, &QListWidget::itemDoubleClicked, this, &TKTVRemoteDial::PairWith);

  FTethering = new TDialTethering(this);
  connect(FTethering, &TDialTethering::DiscoveryEnded, this, &TKTVRemoteDial::DiscoveryEnded);
  connect(FTethering, &TDialTethering::RemoteProfiles, this, &TKTVRemoteDial::RemoteProfilesReported);
  connect(FTethering, &TDialTethering::ResourceReceived, this, &TKTVRemoteDial::ResourceReceived);
  connect(FTethering, &TDialTethering::ProfileDisconnected, this, &TKTVRemoteDial::ProfileDisconnected);
  connect(FTethering, &TDialTethering::PairFailed, this, &TKTVRemoteDial::PairFailed);

  FStand = new TFormStand(this);
  FStand->setObjectName(QStringLiteral("fsSheet"));
  connect(FStand, &TFormStand::BeforeShow, this, &TKTVRemoteDial::SheetBeforeShow);

  FScan = new QTimer(this);
  FScan->setObjectName(QStringLiteral("tmrScan"));
  FScan->setInterval(GScanIntervalMs);
  connect(FScan, &QTimer::timeout, this, &TKTVRemoteDial::StartDiscovery);
  FScan->start();

  // The starting state matches an empty dialog: no discovery runs yet and no row exists that could
  // be edited or deleted. FormShow and lvProfilesChange switch the controls on later.
  SetSearching(false);
  FEdit->setEnabled(false);
  FDelete->setEnabled(false);
  FDeleteAll->setEnabled(false);
}

TKTVRemoteDial* TKTVRemoteDial::Show(TTranslationHandling* ATranslation, TPropertiesHandling* APropertiesHandling,
                                     std::function<void(bool)> AOnClosed, QWidget* AParent) {
  auto* Dialog = new TKTVRemoteDial(AParent);
  // Both services must be set before open, because open shows the dialog and the first showEvent
  // runs FormShow, which reads the properties.
  Dialog->fTranslationHandling = ATranslation;
  Dialog->fPropertiesHandling = APropertiesHandling;
  GCurrent = Dialog;
  // finished follows Ok, Abbrechen and the window's close button alike. The current entry is
  // cleared before the callback runs, so the callback already finds Current null and may open a
  // new dialog.
  connect(Dialog, &QDialog::finished, Dialog, [Dialog, OnClosed = std::move(AOnClosed)] {
    if (GCurrent == Dialog) GCurrent = nullptr;
    if (OnClosed) OnClosed(Dialog->bChanged);
    // The dialog is still inside its own signal here; a plain delete would destroy it under the
    // code that is emitting.
    Dialog->deleteLater();
  });
  Dialog->open();
  return Dialog;
}

void TKTVRemoteDial::showEvent(QShowEvent* AEvent) {
  QDialog::showEvent(AEvent);
  // A show event can come more than once for the same dialog. Running FormShow again would load a
  // fresh snapshot and lose the changes made so far.
  if (FShownOnce) return;
  FShownOnce = true;
  FormShow();
}

void TKTVRemoteDial::FormShow() {
  fCurProperties = std::make_unique<TProperties>();
  // Without a service the snapshot stays as TProperties constructs it, and the rest of the dialog
  // can still work on it.
  if (fPropertiesHandling) fPropertiesHandling->GetProperties(*fCurProperties);
  FProfiles->clear();
  const TKTVRemoteDialProfiles& List = fCurProperties->KTVRemoteDialProfiles;
  for (int I = 0; I < List.Count(); ++I) AddRow(List[I]->PhoneName, List[I]->Host);
  FDeleteAll->setEnabled(FProfiles->topLevelItemCount() > 0);
  FShowSelection->setChecked(fCurProperties->ShowProfileSelection);
  FIPSync->setChecked(fCurProperties->EnableIPSync);
  // The timer's first tick comes a full interval after construction; this discovery spares the
  // dealer that wait.
  StartDiscovery();
}

// ---------------------------------------------------------------------------
// Finding phones

void TKTVRemoteDial::SetSearching(bool AOn) {
  FSearch->setEnabled(AOn);
  FSearch->setVisible(AOn);
}

void TKTVRemoteDial::StartDiscovery() {
  // done sets FClosing, so a late call cannot start a search behind a closing dialog.
  if (FClosing) return;
  if (GTargets.isEmpty()) FTethering->StartDiscovery(GDiscoveryMs);
  else FTethering->StartDiscovery(GDiscoveryMs, GTargets);
  SetSearching(true);
}

void TKTVRemoteDial::DiscoveryEnded(const QList<TDialManager>& AManagers) {
  SetSearching(false);
  QList<TDialManager> Managers = AManagers;
  // The phone a pairing runs for stays listed (and chosen) until the pairing
  // has ended, even when a round did not hear it: its answer came late or
  // got lost, and the phone's profiles are only taken while its entry is
  // chosen.
  if (!FPairEntry.isEmpty()) {
    const auto Same = [this](const TDialManager& M) { return M.Text == FPairEntry; };
    const auto Old = std::find_if(FManagers.cbegin(), FManagers.cend(), Same);
    // The old entry is added only if this round missed the phone; if the phone was heard again,
    // its new entry is used and it is not listed twice.
    if (Old != FManagers.cend() && std::none_of(Managers.cbegin(), Managers.cend(), Same)) Managers.append(*Old);
  }
  // Keeps the whole result, while the list below shows only entries with one of the app names.
  // Positions in the two can therefore differ, which is why PairWith looks a phone up by its text.
  FManagers = Managers;
  FAvailable->clear();
  for (const TDialManager& M : std::as_const(FManagers))
    if (M.Text.contains(OldAppName) || M.Text.contains(AppName)) FAvailable->addItem(M.Text);
  // A pairing already asked for keeps its entry chosen: it goes on with it.
  if (!FPairEntry.isEmpty()) {
    const QList<QListWidgetItem*> Same = FAvailable->findItems(FPairEntry, Qt::MatchExactly);
    if (!Same.isEmpty()) FAvailable->setCurrentItem(Same.first());
  }
}

void TKTVRemoteDial::PairWith(QListWidgetItem* AItem) {
  if (!AItem) return;
  // The scan rests while the old connection is given up and the new one is asked for, and starts
  // again at the end.
  FScan->stop();
  FTethering->Unpair();
  {
    QMutexLocker Lock(&FLock);
    FRemoteProfiles.clear();  // they went with the connection
  }
  FCompareProfile.clear();
  FAskedProfile.clear();
  // In a list with single selection this also selects the item. AddProfileFromList needs it both
  // current and selected, or the reported profile would open no sheet.
  FAvailable->setCurrentItem(AItem);
  FPairEntry = AItem->text();
  for (const TDialManager& M : FManagers) {
    if (M.Text != AItem->text()) continue;
    // FManagers may have been replaced since the entry was drawn, so the phone is searched by
    // text. The loop ends at the first match and starts one pairing at the most.
    FTethering->Pair(M);
    break;
  }
  // Starting the timer anew gives the pairing a full interval before the next discovery.
  FScan->start(GScanIntervalMs);
}

void TKTVRemoteDial::RemoteProfilesReported(const QList<TDialRemoteProfile>& AProfiles) {
  QMutexLocker Lock(&FLock);
  // Reports are merged by id, and a known id keeps its first values. With A and C stored, a report
  // of B and C adds only B, and sorting then gives A, B, C.
  for (const TDialRemoteProfile& P : AProfiles) {
    const bool Known = std::any_of(FRemoteProfiles.cbegin(), FRemoteProfiles.cend(),
                                   [&P](const TDialRemoteProfile& R) { return R.Id == P.Id; });
    if (!Known) FRemoteProfiles.append(P);
  }
  std::sort(FRemoteProfiles.begin(), FRemoteProfiles.end(),
            [](const TDialRemoteProfile& A, const TDialRemoteProfile& B) { return A.Id < B.Id; });
  // This call locks FLock a second time on the same thread, which the recursive mutex allows. Its
  // early unlock releases only the inner level; the outer one is held until this method returns.
  AddProfileFromList();
  // The pairing has come to its end, with or without a profile.
  FPairEntry.clear();
}

// Every failure ends the pairing's state. Only a broken commitment also brings a warning, and that
// not while the dialog is closing.
void TKTVRemoteDial::PairFailed(const QString& AReason) {
  // Copied before the clearing below, because the warning names the entry.
  const QString Entry = FPairEntry;
  FPairEntry.clear();
  FCompareProfile.clear();
  FAskedProfile.clear();
  // A phone that did not bind itself to its values before it saw ours could
  // have chosen them to make the codes agree: the dealer is told that it was
  // refused, and gets no code to compare.
  if (!TDialTethering::BrokeCommitment(AReason) || FClosing) return;
  if (IDialogs* Target = Dialogs()) Target->Warn(RefusedText(Entry));
}

// An empty entry gives the sentence without a phone; otherwise the entry's text is quoted in it.
QString TKTVRemoteDial::RefusedText(const QString& AEntry) {
  const QString Pairing =
      AEntry.isEmpty() ? QStringLiteral("Die Kopplung") : QStringLiteral("Die Kopplung mit „%1“").arg(AEntry);
  return Pairing + QStringLiteral(" wurde abgelehnt: Das Gerät hat sich nicht an das sichere Kopplungsverfahren "
                                  "gehalten. Möglicherweise gibt sich ein anderes Gerät als Ihr Smartphone aus. "
                                  "Es wurde nichts gespeichert.");
}

// Only the stored profile goes. If its code is still being compared, FCompareProfile keeps the id,
// and CodeConfirmed then finds the profile missing and gives the pairing up.
void TKTVRemoteDial::ProfileDisconnected(const QString& AProfile) {
  QMutexLocker Lock(&FLock);
  FRemoteProfiles.removeIf([&AProfile](const TDialRemoteProfile& R) { return R.Id == AProfile; });
}

QList<TDialRemoteProfile> TKTVRemoteDial::RemoteProfiles() const {
  // The cast is needed because the method is const and FLock is not mutable. The caller gets a
  // copy taken under the lock, which later reports do not change.
  QMutexLocker Lock(const_cast<QRecursiveMutex*>(&FLock));
  return FRemoteProfiles;
}

void TKTVRemoteDial::AddProfileFromList() {
  QListWidgetItem* Entry = FAvailable->currentItem();
  // Qt keeps the current and the selected item apart; an entry that is current but no longer
  // selected does not count as chosen.
  if (!Entry || !Entry->isSelected()) return;
  QMutexLocker Lock(&FLock);
  if (FRemoteProfiles.isEmpty()) return;
  // The list is sorted by id, so of several profiles the one with the lowest id is taken, whatever
  // order they were reported in.
  const TDialRemoteProfile Remote = FRemoteProfiles.first();
  const QString Text = Entry->text();
  TKTVRemoteDialProfile Temp;
  Temp.Host = Remote.Host;
  Temp.ConnectionCode = Remote.AppCode;
  // The entry "KTV Dial - Büro" gives port 40400 and the phone name "Büro"; "Varnok Dial - Büro"
  // gives port 40500 and the same name.
  Temp.Port = Text.contains(OldAppName) ? OldAppPort : AppPort;
  Temp.PhoneName = QString(Text).remove(OldAppName + QStringLiteral(" - ")).remove(AppName + QStringLiteral(" - "));
  // The phone is asked for its pairing code only once the dealer has seen
  // the same code on both screens (CodeConfirmed).
  FCompareProfile = Remote.Id;
  FAskedProfile.clear();
  Lock.unlock();
  TKTVDialAddEditFrame* Frame = EnsureSheet();
  // -1 makes SheetOk add the profile instead of overwriting one that was edited before.
  FEditIndex = -1;
  Frame->InitFrame(&Temp, true);
  Frame->SetVerificationCode(FTethering->VerificationCode());
  ShowSheet();
}

void TKTVRemoteDial::CodeConfirmed() {
  QMutexLocker Lock(&FLock);
  const QString Profile = FCompareProfile;
  // The id is used up here: a second confirmation finds it empty and sends no request.
  FCompareProfile.clear();
  const bool Connected =
      !Profile.isEmpty() && std::any_of(FRemoteProfiles.cbegin(), FRemoteProfiles.cend(),
                                        [&Profile](const TDialRemoteProfile& R) { return R.Id == Profile; });
  // The test for a live profile comes first, so the login name in the request is not sent for a
  // phone that has gone. A failed send falls through to the same clean-up as a lost phone.
  if (Connected && FTethering->SendResource(Profile, QStringLiteral("GetConCode"),
                                            QStringLiteral("getconcode") + KTV::Process::GetUsername())) {
    // From here on ResourceReceived accepts one answer, and only from this id.
    FAskedProfile = Profile;
    return;
  }
  Lock.unlock();
  CodeSite.SendMsg(QStringLiteral("Dial pairing: the phone went away before it could be asked for its code"));
  // No answer can be expected any more, so the connection and its data are dropped and the sheet
  // is emptied and closed instead of waiting on.
  DropPairing();
  if (LFrameKTVDialAddEdit) LFrameKTVDialAddEdit->InitFrame(nullptr, false);
  HideSheet();
}

void TKTVRemoteDial::DropPairing() {
  // The connection ends first, so the clearing below also catches anything reported while it goes
  // down.
  FTethering->Unpair();
  QMutexLocker Lock(&FLock);
  FRemoteProfiles.clear();
  FPairEntry.clear();
  FCompareProfile.clear();
  FAskedProfile.clear();
}

void TKTVRemoteDial::ResourceReceived(const QString& AProfile, const QString& AValue) {
  // Only the answer to our own request, after the dealer's confirmation,
  // while the sheet still waits for it; a phone that offers a code unasked
  // gets nothing stored.
  if (!LFrameKTVDialAddEdit || !SheetShown() || FAskedProfile.isEmpty() || AProfile != FAskedProfile) {
    CodeSite.SendMsg(QStringLiteral("Dial pairing: a pairing code that was not asked for is dropped"));
    return;
  }
  // Cleared before the value is passed on, so a second answer to the same request is dropped.
  FAskedProfile.clear();
  OnGotConCode(AValue);
}

void TKTVRemoteDial::OnGotConCode(const QString& AText) {
  if (LFrameKTVDialAddEdit) LFrameKTVDialAddEdit->OnGotConCode(AText);
}

// Without FAutoMode the sheet just closes, and a connection that exists is left alone.
void TKTVRemoteDial::SheetCancel() {
  // A pairing given up leaves nothing behind: its connection, the phone's
  // profiles and what the sheet held of them go.
  if (LFrameKTVDialAddEdit && LFrameKTVDialAddEdit->FAutoMode) DropPairing();
  HideSheet();
}

// ---------------------------------------------------------------------------
// The sheet

TKTVDialAddEditFrame* TKTVRemoteDial::EnsureSheet() {
  // One frame serves all showings. The QPointer turns null if the frame is deleted elsewhere, and
  // the next call then makes a new one.
  if (LFrameKTVDialAddEdit) return LFrameKTVDialAddEdit;
  auto* Frame = new TKTVDialAddEditFrame(this);
  Frame->fTranslationHandling = fTranslationHandling;
  // The flag is ignored, because SheetOk tells adding from editing by FEditIndex.
  Frame->FOnOk = [this](bool) { SheetOk(); };
  Frame->FOnCancel = [this] { SheetCancel(); };
  Frame->FOnCodeConfirmed = [this] { CodeConfirmed(); };
  LFrameKTVDialAddEdit = Frame;
  return Frame;
}

TKTVDialAddEditFrame* TKTVRemoteDial::Sheet() const {
  return LFrameKTVDialAddEdit;
}

bool TKTVRemoteDial::SheetShown() const {
  // Hiding leaves FSheetEntry set, so a pointer alone does not mean that the sheet is visible.
  return FSheetEntry && FSheetEntry->IsShown();
}

void TKTVRemoteDial::SheetBeforeShow(TStandEntry* AEntry) {
  IWindowContext* Context = WindowContext();
  // The dark mode is read anew on each run, so the colours follow a change between two showings.
  // Without a window context the light colours are used.
  const quint32 Rgba = StandFill(Context && Context->IsDarkMode());
  const bool Dark = Context && Context->IsDarkMode();
  // Adding a half before the cut rounds to the nearest value: 0.35 * 255 is 89.25, plus 0.5 is
  // 89.75, which becomes 89.
  const int Dim = int(SheetBackgroundOpacity * 255.0 + 0.5);
  Fill(AEntry->Background(), Rgba, Dim);
  // The program's style sheet would paint over the palette.
  AEntry->Background()->setAttribute(Qt::WA_StyledBackground);
  const QColor Shade = QColor::fromRgba(Rgba);
  // The object name in the selector keeps the rule to this widget; a bare background colour would
  // pass on to its children.
  AEntry->Background()->setStyleSheet(QStringLiteral("QWidget#background { background-color: rgba(%1, %2, %3, %4); }")
                                          .arg(Shade.red())
                                          .arg(Shade.green())
                                          .arg(Shade.blue())
                                          .arg(Dim));
  QWidget* Content = AEntry->ContentBackground();
  Fill(Content, Rgba, 255);
  Content->setAttribute(Qt::WA_StyledBackground);
  Content->setStyleSheet(QStringLiteral("QWidget#content_background { background-color: %1; }\n"
                                        "QWidget#content_background QLabel, QWidget#content_background QCheckBox "
                                        "{ color: %2; }")
                             .arg(QColor::fromRgba(Rgba).name(), Dark ? QStringLiteral("#F0F0F0")
                                                                     : QStringLiteral("#101010")));
  // A content widget that is shown again already has its shadow, and one is enough.
  if (!Content->graphicsEffect()) {
    auto* Shadow = new QGraphicsDropShadowEffect(Content);
    Shadow->setBlurRadius(16);
    Shadow->setOffset(0, 3);
    Shadow->setColor(QColor(0, 0, 0, 120));
    Content->setGraphicsEffect(Shadow);
  }
  // At the design size the sides leave 500 - 2 * 85 = 330 pixels of width, and the bottom margin
  // is 337 - 270 = 67.
  AEntry->SetMargins(QMargins(SheetSide, 0, SheetSide, height() - SheetBottomLess));
}

void TKTVRemoteDial::ShowSheet() {
  // A shrink still running would work against the new height. Stopped before its end it does not
  // emit finished, so its handler cannot hide the sheet that is being shown again.
  if (FSheetAnimation) FSheetAnimation->stop();
  FSheetEntry = FStand->Show(LFrameKTVDialAddEdit);
  QWidget* Content = FSheetEntry->ContentBackground();
  // Position and width are taken as the stand laid them out; only the height is animated.
  const QRect Target = Content->geometry();
  const auto SetHeight = [Content, Target](int AHeight) {
    Content->setGeometry(Target.x(), Target.y(), Target.width(), AHeight);
  };
  if (GSheetShowMs <= 0) {
    SetHeight(SheetHeight);
    return;
  }
  // Set before the animation starts, so the sheet does not appear at full height for a moment.
  SetHeight(0);
  auto* Grow = new QVariantAnimation(this);
  Grow->setStartValue(0);
  Grow->setEndValue(SheetHeight);
  Grow->setDuration(GSheetShowMs);
  // Content is the context object, so the connection ends with the widget the lambda writes to.
  connect(Grow, &QVariantAnimation::valueChanged, Content, [SetHeight](const QVariant& V) { SetHeight(V.toInt()); });
  FSheetAnimation = Grow;
  // The animation frees itself when it stops, and the QPointer FSheetAnimation then turns null, so
  // the later tests of it stay valid.
  Grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void TKTVRemoteDial::HideSheet() {
  if (!SheetShown()) return;
  if (FSheetAnimation) FSheetAnimation->stop();
  TStandEntry* Entry = FSheetEntry;
  if (GSheetHideMs <= 0) {
    Entry->Hide();
    return;
  }
  QWidget* Content = Entry->ContentBackground();
  // Taken after the stop, so a sheet closed while still growing shrinks from where it is, for
  // example from 140 to 10 instead of jumping to 280 first.
  const QRect From = Content->geometry();
  auto* Shrink = new QVariantAnimation(this);
  Shrink->setStartValue(From.height());
  Shrink->setEndValue(SheetHiddenHeight);
  Shrink->setDuration(GSheetHideMs);
  connect(Shrink, &QVariantAnimation::valueChanged, Content,
          [Content, From](const QVariant& V) { Content->setGeometry(From.x(), From.y(), From.width(), V.toInt()); });
  connect(Shrink, &QVariantAnimation::finished, this, [this, Entry] {
    // If another entry has become the current one meanwhile, the old pointer is only compared and
    // not used.
    if (Entry == FSheetEntry) Entry->Hide();
  });
  FSheetAnimation = Shrink;
  Shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

void TKTVRemoteDial::SheetOk() {
  TKTVRemoteDialProfiles& List = fCurProperties->KTVRemoteDialProfiles;
  std::unique_ptr<TKTVRemoteDialProfile> Profile = LFrameKTVDialAddEdit->ProfileFromFields();
  // With three profiles, index 2 edits the last one; -1, or an index the list no longer has, adds
  // a new profile.
  if (FEditIndex >= 0 && FEditIndex < List.Count()) {
    // Editing leaves the other profiles' default marks alone.
    List[FEditIndex]->Assign(Profile.get());
    if (QTreeWidgetItem* Row = FProfiles->topLevelItem(FEditIndex)) {
      Row->setText(0, Profile->PhoneName);
      Row->setText(1, Profile->Host);
    }
  } else {
    // The row is filled first, because release below empties the pointer these values are read
    // from.
    AddRow(Profile->PhoneName, Profile->Host);
    TKTVRemoteDialProfilesHelper::AddTo(List, Profile.release());
  }
  FEditIndex = -1;
  // A shrinking sheet still counts as shown until its animation ends; with the id cleared, an
  // answer arriving in that time is dropped.
  FAskedProfile.clear();
  HideSheet();
  // Adding a row does not change the selection and so sends no signal. Called by hand, this
  // enables the delete-all button after the first profile.
  lvProfilesChange();
}

// ---------------------------------------------------------------------------
// Profiles

void TKTVRemoteDial::AddRow(const QString& AName, const QString& AHost) {
  // A row made with the tree as its parent is appended at the end.
  auto* Row = new QTreeWidgetItem(FProfiles);
  Row->setText(0, AName);
  Row->setText(1, AHost);
}

int TKTVRemoteDial::SelectedRow() const {
  const QList<QTreeWidgetItem*> Selected = FProfiles->selectedItems();
  // -1 stands for no selection. The tree allows a single selected row, so the first is the only
  // one.
  return Selected.isEmpty() ? -1 : FProfiles->indexOfTopLevelItem(Selected.first());
}

void TKTVRemoteDial::lvProfilesChange() {
  const bool Selected = SelectedRow() >= 0;
  FEdit->setEnabled(Selected);
  FDelete->setEnabled(Selected);
  FDeleteAll->setEnabled(FProfiles->topLevelItemCount() > 0);
}

void TKTVRemoteDial::sbProfilesNewClick() {
  TKTVDialAddEditFrame* Frame = EnsureSheet();
  FEditIndex = -1;
  Frame->InitFrame(nullptr, false);
  ShowSheet();
}

void TKTVRemoteDial::sbProfilesEditClick() {
  const int Index = SelectedRow();
  if (Index < 0 || Index >= fCurProperties->KTVRemoteDialProfiles.Count()) return;
  TKTVRemoteDialProfile Copy;
  // The sheet works from a copy; giving up leaves the snapshot as it was, and SheetOk writes the
  // fields back.
  Copy.Assign(fCurProperties->KTVRemoteDialProfiles[Index]);
  TKTVDialAddEditFrame* Frame = EnsureSheet();
  FEditIndex = Index;
  Frame->InitFrame(&Copy, false);
  ShowSheet();
}

void TKTVRemoteDial::sbProfilesDeleteClick() {
  // Dialogs is only non-null when a window context exists, so the text lookup below may use the
  // context without a test of its own.
  if (SelectedRow() < 0 || !Dialogs()) return;
  // The answer may come after the dialog has been freed; the QPointer is then null and the handler
  // does nothing.
  const QPointer<TKTVRemoteDial> Self(this);
  const QString Text = fTranslationHandling ? fTranslationHandling->GetMSG(KTVMsg::DialProfileDelete)
                                            : WindowContext()->GetMSG(KTVMsg::DialProfileDelete);
  Dialogs()->Confirm(Text, [Self] {
    if (!Self) return;
    // The row is looked up again at the time of the answer, since the selection may have changed
    // or gone since the question.
    const int Index = Self->SelectedRow();
    if (Index < 0) return;
    if (Index < Self->fCurProperties->KTVRemoteDialProfiles.Count())
      Self->fCurProperties->KTVRemoteDialProfiles.Delete(Index);
    // takeTopLevelItem only detaches the row and leaves it to the caller to delete. The same index
    // was removed from the profiles just before, so both lists still match.
    delete Self->FProfiles->takeTopLevelItem(Index);
    // Qt can move the selection to a neighbouring row when the selected one goes. Clearing it
    // makes the next deletion need a new choice.
    Self->FProfiles->clearSelection();
    Self->FDelete->setEnabled(false);
    Self->FEdit->setEnabled(false);
    if (Self->FProfiles->topLevelItemCount() == 0) Self->FDeleteAll->setEnabled(false);
  });
}

void TKTVRemoteDial::sbProfilesDeleteAllClick() {
  if (FProfiles->topLevelItemCount() == 0 || !Dialogs()) return;
  const QPointer<TKTVRemoteDial> Self(this);
  Dialogs()->Confirm(QStringLiteral("Sollen wirklich alle Profile gelöscht werden?"), [Self] {
    if (!Self) return;
    // Profiles and rows are emptied in one step, so no row is left without its profile.
    Self->fCurProperties->KTVRemoteDialProfiles.Clear();
    Self->FProfiles->clear();
    Self->FEdit->setEnabled(false);
    Self->FDelete->setEnabled(false);
    Self->FDeleteAll->setEnabled(false);
  });
}

// ---------------------------------------------------------------------------
// Closing

void TKTVRemoteDial::pcmdOkClick() {
  // The snapshot exists only after the first showing; before that there is nothing to write, and
  // Ok just closes.
  if (fCurProperties) {
    fCurProperties->ShowProfileSelection = FShowSelection->isChecked();
    fCurProperties->EnableIPSync = FIPSync->isChecked();
    if (fPropertiesHandling) fPropertiesHandling->SetProperties(*fCurProperties);
  }
  // Set before accept, because the finished handler passes it to the callback. Ok reports a change
  // even when nothing was altered.
  bChanged = true;
  accept();
}

void TKTVRemoteDial::pCmdAbortClick() {
  // bChanged stays false, and the snapshot goes with the dialog without being written.
  reject();
}

void TKTVRemoteDial::done(int AResult) {
  // accept, reject and the window's close button all come through here. The flag is set first, so
  // nothing that follows can start another discovery or bring up a warning.
  FClosing = true;
  FScan->stop();
  FTethering->CancelDiscovery();
  SetSearching(false);
  // The base call comes last: it hides the dialog and emits finished, whose handler runs the
  // callback and schedules the deletion.
  QDialog::done(AResult);
}
