/*
 * Guides the user through downloading, unpacking and starting the remote support tool. The start
 * page asks for consent; the download page then follows the signals of TRemoteToolInstall, which
 * does the actual work, from the first byte to the end of the installation. A finished download
 * leads on to unpacking after a short pause, and a successful installation offers the button that
 * accepts the dialog. While work is under way the dialog refuses to close: bForceClose and the
 * caption of cmdDownloadAbort together decide when it may. ShowRemoteTool opens the form, starts
 * the tool on acceptance and disposes of the form.
 */
#include "gui/KTV.OSX.GUI.Forms.RemoteSupport.h"

#include "core/KTV.App.Clock.h"
#include "app/KTV.App.Contacts.h"
#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.WindowContext.h"
#include "gui/KTV.GUI.Utils.LaUtils.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

// More than a label: cmdDownloadAbortClick and CanClose compare the button's text with it to tell
// whether the process has ended. Any other place that changes the caption changes that state too.
const char* const FinishCaption = "Beenden";

QString Finish() {
  return QString::fromLatin1(FinishCaption);
}

QLabel* NewLabel(QWidget* AParent, const char* AName, const QString& AText) {
  auto* Label = new QLabel(AText, AParent);
  Label->setObjectName(QLatin1String(AName));
  return Label;
}

QPushButton* NewButton(QWidget* AParent, const char* AName, const QString& AText) {
  auto* Button = new QPushButton(AText, AParent);
  Button->setObjectName(QLatin1String(AName));
  return Button;
}

// The data module's seams for the members left empty.
TRemoteSupportDeps Completed(TRemoteSupportDeps ADeps) {
  // Static, so that its address stays valid for every form that falls back to it when there is no
  // window context.
  static const TSystemClock SystemClock;
  IWindowContext* Context = WindowContext();
  // Members the caller has set take precedence. Without a window context, Dialogs and Inbox can
  // remain null, and the code below has to cope with that.
  if (!ADeps.Dialogs && Context) ADeps.Dialogs = Context->Dialogs();
  if (!ADeps.Inbox && Context) ADeps.Inbox = Context->Inbox();
  if (!ADeps.Clock) ADeps.Clock = Context ? &Context->Clock() : &SystemClock;
  return ADeps;
}

}  // namespace

// Builds both pages and connects the installer. The dependencies are completed in the initialiser
// list, so the body can already rely on FDeps.
TRemoteSupportForm::TRemoteSupportForm(QWidget* AParent, TRemoteSupportDeps ADeps)
    : QDialog(AParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint),
      FDeps(Completed(ADeps)) {
  setObjectName(QStringLiteral("RemoteSupportForm"));
  setWindowTitle(QStringLiteral("Varnok Zuro Remote Support"));
  setFixedSize(353, 300);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(16, 14, 16, 14);
  Root->setSpacing(10);

  // Head: logo, title and the support line.
  auto* Head = new QHBoxLayout;
  Head->setSpacing(12);
  imgLogo = NewLabel(this, "imgLogo", QString());
  imgLogo->setFixedSize(64, 64);
  imgLogo->setScaledContents(true);
  TLabeling::GetAppLogo(imgLogo);
  // Without the picture the texts take its place.
  imgLogo->setVisible(!imgLogo->pixmap().isNull());
  Head->addWidget(imgLogo, 0, Qt::AlignTop);
  auto* Contact = new QVBoxLayout;
  Contact->setSpacing(2);
  lblInfo = NewLabel(this, "lblInfo", QStringLiteral("Varnok Remote Support"));
  QFont TitleFont = lblInfo->font();
  TitleFont.setBold(true);
  // Scales the title relative to the platform's font: 10 pt becomes 13 pt.
  TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.3);
  lblInfo->setFont(TitleFont);
  Contact->addWidget(lblInfo);
  Contact->addSpacing(4);
  Contact->addWidget(NewLabel(this, "Label2", QStringLiteral("Sie haben Fragen ?")));
  lblPhone = NewLabel(this, "lblPhone", TContacts::PhoneLine());
  QFont PhoneFont = lblPhone->font();
  PhoneFont.setBold(true);
  lblPhone->setFont(PhoneFont);
  Contact->addWidget(lblPhone);
  Contact->addWidget(NewLabel(this, "Label4", QStringLiteral("(Zum Ortstarif)")));
  Head->addLayout(Contact, 1);
  Root->addLayout(Head);

  // The pages; their tab strip is never shown.
  tcMain = new QStackedWidget(this);
  tcMain->setObjectName(QStringLiteral("tcMain"));
  Root->addWidget(tcMain, 1);

  tiStart = new QWidget(tcMain);
  tiStart->setObjectName(QStringLiteral("tiStart"));
  auto* StartLayout = new QVBoxLayout(tiStart);
  StartLayout->setContentsMargins(0, 0, 0, 0);
  StartText = NewLabel(tiStart, "TMSFMXHTMLText1",
                       QStringLiteral("Sie haben das <b>Remote Support Modul</b> noch nicht heruntergeladen.<br><br>"
                                      "Soll der Download nun gestartet werden (Downloadgröße ca. <b>50 MB</b>) ?"));
  StartText->setTextFormat(Qt::RichText);
  StartText->setWordWrap(true);
  StartText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  StartLayout->addWidget(StartText, 1);
  auto* StartButtons = new QHBoxLayout;
  StartButtons->addStretch(1);
  cmdAbort = NewButton(tiStart, "cmdAbort", QStringLiteral("Abbrechen"));
  // Keeps Enter on the default button, so that it starts the download instead of cancelling.
  cmdAbort->setAutoDefault(false);
  cmdStartDownload = NewButton(tiStart, "cmdStartDownload", QStringLiteral("Download Starten"));
  cmdStartDownload->setDefault(true);
  StartButtons->addWidget(cmdAbort);
  StartButtons->addWidget(cmdStartDownload);
  StartLayout->addLayout(StartButtons);
  tcMain->addWidget(tiStart);

  tiDownload = new QWidget(tcMain);
  tiDownload->setObjectName(QStringLiteral("tiDownload"));
  auto* DownloadLayout = new QVBoxLayout(tiDownload);
  DownloadLayout->setContentsMargins(0, 0, 0, 0);
  DownloadLayout->addStretch(1);
  pbStatus = new QProgressBar(tiDownload);
  pbStatus->setObjectName(QStringLiteral("pbStatus"));
  pbStatus->setTextVisible(false);
  // A range of 0 to 0 makes a progress bar show a busy indicator; DownloadStarted sets a real
  // range once the size is known.
  pbStatus->setRange(0, 0);
  DownloadLayout->addWidget(pbStatus);
  lblDownloadStatus = NewLabel(tiDownload, "lblDownloadStatus", QStringLiteral("Lade..."));
  lblDownloadStatus->setAlignment(Qt::AlignCenter);
  lblDownloadStatus->setWordWrap(true);
  DownloadLayout->addWidget(lblDownloadStatus);
  DownloadLayout->addStretch(1);
  auto* DownloadButtons = new QHBoxLayout;
  cmdDownloadAbort = NewButton(tiDownload, "cmdDownloadAbort", QStringLiteral("Abbrechen"));
  // Stays disabled until StartDownload has run, as there is nothing to cancel before that.
  cmdDownloadAbort->setEnabled(false);
  cmdDownloadAbort->setAutoDefault(false);
  DownloadButtons->addWidget(cmdDownloadAbort);
  lblDownloadProgress = NewLabel(tiDownload, "lblDownloadProgress", QString());
  lblDownloadProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  DownloadButtons->addWidget(lblDownloadProgress, 1);
  cmdRemoteSupport = NewButton(tiDownload, "cmdRemoteSupport", QStringLiteral("Remote Support starten"));
  cmdRemoteSupport->setVisible(false);
  cmdRemoteSupport->setAutoDefault(false);
  DownloadButtons->addWidget(cmdRemoteSupport);
  DownloadLayout->addLayout(DownloadButtons);
  tcMain->addWidget(tiDownload);
  tcMain->setCurrentWidget(tiStart);

  connect(cmdStartDownload, &QPushButton::clicked, this, [this] { cmdStartDownloadClick(); });
  connect(cmdAbort, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(cmdDownloadAbort, &QPushButton::clicked, this, [this] { cmdDownloadAbortClick(); });
  connect(cmdRemoteSupport, &QPushButton::clicked, this, [this] { cmdRemoteSupportClick(); });

  // The installer needs both services by reference. Without them none is created, and the start
  // button is disabled below.
  if (FDeps.Inbox && FDeps.Clock) {
    FInstall = new TRemoteToolInstall(*FDeps.Inbox, *FDeps.Clock, this);
    connect(FInstall, &TRemoteToolInstall::DownloadStarted, this, &TRemoteSupportForm::DownloadStarted);
    connect(FInstall, &TRemoteToolInstall::Progress, this, &TRemoteSupportForm::DownloadProgress);
    connect(FInstall, &TRemoteToolInstall::DownloadEnded, this,
            [this](TRemoteToolInstall::TDownloadEnd AEnd, int) { DownloadEnded(AEnd); });
    connect(FInstall, &TRemoteToolInstall::InstallEnded, this,
            [this](TRemoteToolInstall::TInstallResult AResult, const QString&) { InstallEnded(AResult); });
  }
  // Without a working folder nothing can be fetched.
  cmdStartDownload->setEnabled(FInstall && FInstall->IsValid());
}

TRemoteSupportForm::~TRemoteSupportForm() = default;

TRemoteSupportForm* TRemoteSupportForm::ShowRemoteTool(QWidget* AParent, std::function<void(int)> AOnFinished,
                                                       TRemoteSupportDeps ADeps) {
  auto* Form = new TRemoteSupportForm(AParent, ADeps);
  // With a parent only its window is blocked; without one there is no window to tie the form to,
  // so the whole application is.
  Form->setWindowModality(AParent ? Qt::WindowModal : Qt::ApplicationModal);
  connect(Form, &QDialog::finished, Form, [Form, OnFinished = std::move(AOnFinished)](int AResult) {
    // Only cmdRemoteSupportClick finishes with Accepted, and that button appears after a
    // successful installation. The tool is started before the caller's callback runs.
    if (AResult == QDialog::Accepted) KTV::Process::StartRemoteTool();
    if (OnFinished) OnFinished(AResult);
    // Deferred because the form is still emitting finished. The returned pointer must not be used
    // after the form has finished.
    Form->deleteLater();
  });
  Form->open();
  return Form;
}

void TRemoteSupportForm::cmdStartDownloadClick() {
  // The page check makes a second click harmless: the first one has already left the start page,
  // and nothing leads back to it, so a form makes one attempt.
  if (!FInstall || tcMain->currentWidget() != tiStart) return;
  tcMain->setCurrentWidget(tiDownload);
  // From here on CanClose refuses until the process ends or the user starts the tool.
  bForceClose = false;
  // The delay lets the new page appear first. The timer is bound to the form and does not fire
  // once the form is destroyed.
  QTimer::singleShot(StartDelayMs, this, [this] { StartDownload(); });
}

void TRemoteSupportForm::StartDownload() {
  pbStatus->setRange(0, 0);
  pbStatus->setValue(0);
  lblDownloadProgress->setText(TRemoteToolInstall::SpeedText(0, 1));
  // Set before the start, so that an end reported during StartDownload() is not overwritten with
  // true.
  FDownloading = true;
  FInstall->StartDownload();
  cmdDownloadAbort->setEnabled(true);
}

void TRemoteSupportForm::DownloadStarted(qint64 ATotal) {
  // Without a length (or one a progress bar cannot hold) the bar stays busy.
  if (ATotal > 0 && ATotal <= std::numeric_limits<int>::max()) {
    pbStatus->setRange(0, int(ATotal));
    pbStatus->setValue(0);
  }
}

void TRemoteSupportForm::DownloadProgress(qint64 ABytes, const QString& ASpeedText) {
  ++FProgressUpdates;
  // A maximum of 0 means the size is unknown and the bar is left alone. The limit is applied in 64
  // bits before the cast, so a count above the maximum, say 1200 of 1000, shows as 1000 and cannot
  // overflow.
  if (pbStatus->maximum() > 0) pbStatus->setValue(int(qMin<qint64>(ABytes, pbStatus->maximum())));
  lblDownloadProgress->setText(ASpeedText);
}

void TRemoteSupportForm::DownloadEnded(TRemoteToolInstall::TDownloadEnd AEnd) {
  FDownloading = false;
  if (AEnd == TRemoteToolInstall::TDownloadEnd::Completed) {
    // Fills the bar even if the last progress report came before the final bytes.
    if (pbStatus->maximum() > 0) pbStatus->setValue(pbStatus->maximum());
    lblDownloadStatus->setText(QStringLiteral("Download abgeschlossen."));
    lblDownloadProgress->clear();
    StartInstall();
    return;
  }
  lblDownloadProgress->clear();
  // The installer reports a cancelled and a failed download through the same signal; bWasCanceled,
  // set when the user confirmed, picks the text.
  ShowEnd(bWasCanceled ? QStringLiteral("Abgebrochen.") : QStringLiteral("Es ist ein Fehler aufgetreten."));
}

void TRemoteSupportForm::StartInstall() {
  // "Download abgeschlossen." stays readable for a moment.
  QTimer::singleShot(InstallDelayMs, this, [this] {
    lblDownloadStatus->setText(QStringLiteral("Entpacke..."));
    DoInstall();
  });
}

void TRemoteSupportForm::DoInstall() {
  // Unpacking offers no cancel, so the bar and the button disappear until InstallEnded reports the
  // outcome.
  pbStatus->setVisible(false);
  cmdDownloadAbort->setVisible(false);
  FInstall->Install();
}

void TRemoteSupportForm::InstallEnded(TRemoteToolInstall::TInstallResult AResult) {
  switch (AResult) {
    case TRemoteToolInstall::TInstallResult::Installed:
      lblDownloadStatus->setText(QStringLiteral("Abgeschlossen."));
      cmdRemoteSupport->setVisible(true);
      cmdRemoteSupport->setDefault(true);
      cmdRemoteSupport->setFocus();
      return;
    // A file that is not an archive points to a bad download rather than a failed installation, so
    // the user is asked to try again later. Other failures get the general text.
    case TRemoteToolInstall::TInstallResult::NotAnArchive:
      ShowEnd(QStringLiteral("Es ist ein Fehler beim Download aufgetreten.") + QStringLiteral("\r\n") +
              QStringLiteral("Bitte probieren Sie es später erneut."));
      return;
    default:
      ShowEnd(QStringLiteral("Es ist ein Fehler aufgetreten."));
      return;
  }
}

void TRemoteSupportForm::ShowEnd(const QString& AStatus) {
  lblDownloadStatus->setText(AStatus);
  // The new caption is what allows the form to close. The button must also be enabled and shown
  // again, because DoInstall hides it before an installation can fail.
  cmdDownloadAbort->setText(Finish());
  cmdDownloadAbort->setEnabled(true);
  cmdDownloadAbort->setVisible(true);
}

void TRemoteSupportForm::cmdDownloadAbortClick() {
  // After an end the same button closes the form; during a download it asks whether to cancel.
  if (cmdDownloadAbort->text() == Finish()) {
    bForceClose = true;
    done(QDialog::Rejected);
    return;
  }
  // Between the end of the download and the end of unpacking there is nothing to cancel, so a
  // click has no effect.
  if (!FDownloading || !FDeps.Dialogs) return;
  // The answer arrives later through a callback, when the form may already be gone; the guarded
  // pointer is then null.
  QPointer<TRemoteSupportForm> Self(this);
  FDeps.Dialogs->Confirm(QStringLiteral("Soll der Download wirklich abgebrochen werden?"), [Self] {
    // The download may have ended while the question was open.
    if (!Self || !Self->FDownloading) return;
    // Set before Cancel(), so that DownloadEnded finds it even if the end is reported during that
    // call.
    Self->bWasCanceled = true;
    Self->FInstall->Cancel();
  });
}

void TRemoteSupportForm::cmdRemoteSupportClick() {
  // Without this done() would refuse, as the caption still reads "Abbrechen" after a successful
  // installation.
  bForceClose = true;
  done(QDialog::Accepted);
}

bool TRemoteSupportForm::CanClose() const {
  return bForceClose || cmdDownloadAbort->text() == Finish();
}

void TRemoteSupportForm::done(int AResult) {
  // Escape, the window's button and every other way out end here.
  if (!CanClose()) return;
  QDialog::done(AResult);
}

void TRemoteSupportForm::closeEvent(QCloseEvent* AEvent) {
  // Ignoring the event keeps the window open. If closing is allowed, the base class goes on to
  // reject() and so reaches done(), which emits finished.
  if (!CanClose()) {
    AEvent->ignore();
    return;
  }
  QDialog::closeEvent(AEvent);
}
