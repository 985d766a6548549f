/*
 * Builds a form that shows a generated system report in a read-only memo and, once the user
 * agrees, sends its text from a worker thread. Open creates the form, shows it in the stand and
 * then fills it through DoInit. A send passes through three stages: the question to the user, a
 * task in the thread pool, and SendDone, which the task posts to the main thread's inbox. The
 * later stages reach the form through a QPointer, because it may have been closed in the meantime.
 */
#include "gui/KTV.OSX.GUI.Forms.SystemInfo.h"

#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.WindowContext.h"
#include "gui/KTV.GUI.FormStand.h"
#include "app/KTV.OSX.Utils.System.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "core/KTV.Threads.Inbox.h"
#include "app/KTV.App.SessionState.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <exception>

TSystemInfo::TSystemInfo(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("SystemInfo"));
  setWindowTitle(QStringLiteral("Varnok - Systeminformation"));
  // The stand gives it its size hint, less where the window is smaller.
  resize(367, 527);
  setMinimumSize(300, 300);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(12, 12, 12, 12);
  fraSysInfo = new QGroupBox(QStringLiteral("Aktuelle Systeminformationen"), this);
  fraSysInfo->setObjectName(QStringLiteral("fraSysInfo"));
  auto* Group = new QVBoxLayout(fraSysInfo);
  mSysInfo = new QPlainTextEdit(fraSysInfo);
  mSysInfo->setObjectName(QStringLiteral("mSysInfo"));
  // The send handler reads the report back from this memo, so what goes out is the very text the
  // user sees.
  mSysInfo->setReadOnly(true);
  Group->addWidget(mSysInfo);
  pCMDSendReport = new QPushButton(QStringLiteral("Senden"), fraSysInfo);
  pCMDSendReport->setObjectName(QStringLiteral("pCMDSendReport"));
  Group->addWidget(pCMDSendReport, 0, Qt::AlignRight);
  Layout->addWidget(fraSysInfo, 1);

  auto* Tips = new QLabel(QStringLiteral("Optimierungs-Tipps:"), this);
  Tips->setObjectName(QStringLiteral("phlblLanguage"));
  QFont Bold = Tips->font();
  Bold.setBold(true);
  Tips->setFont(Bold);
  Layout->addWidget(Tips);
  for (const char* Tip : {"- Schließen Sie unnötige Programme", "- Verwenden Sie detailierte Suchmasken",
                          "- Verringern Sie die Anzahl Ihrer Suchabfragen"})
    Layout->addWidget(new QLabel(QString::fromUtf8(Tip), this));

  cmdClose = new QPushButton(QStringLiteral("Schließen"), this);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  cmdClose->setDefault(true);
  cmdClose->setAutoDefault(true);
  Layout->addWidget(cmdClose, 0, Qt::AlignRight);

  connect(cmdClose, &QPushButton::clicked, this, [this] { cmdCloseClick(); });
  connect(pCMDSendReport, &QPushButton::clicked, this, [this] { pCMDSendReportClick(); });
}

TSystemInfo::~TSystemInfo() = default;

TSystemInfo* TSystemInfo::Open(TFormStand& AStand) {
  auto* Form = new TSystemInfo;
  // FI keeps the entry that Show returns; cmdCloseClick needs it to take the form out of the stand
  // again.
  Form->FI = AStand.Show(Form);
  Form->DoInit();
  return Form;
}

void TSystemInfo::DoInit() {
  // The memo follows the program's appearance; the styles leave text fields
  // of sheets light.
  IWindowContext* Context = WindowContext();
  // Without a window context the form counts as light.
  const bool Dark = Context && Context->IsDarkMode();
  mSysInfo->setStyleSheet(Dark ? QStringLiteral("QPlainTextEdit { background: #1f1f1f; color: #e6e6e6; }") : QString());
  mSysInfo->setPlainText(TKTVSystemInfo().GenerateSystemReport());
}

void TSystemInfo::cmdCloseClick() {
  if (FI) {
    // FI is cleared before the entry is hidden and closed, so a nested or repeated call skips the
    // stand part and cannot close the same entry twice.
    TStandEntry* Entry = FI;
    FI = nullptr;
    Entry->Hide();
    Entry->Close();
  }
  close();
}

QString TSystemInfo::SendFailedText() {
  return QStringLiteral("Der Bericht konnte nicht gesendet werden. Bitte versuchen Sie es später erneut.");
}

void TSystemInfo::pCMDSendReportClick() {
  IWindowContext* Context = WindowContext();
  // Without dialogs the question cannot be put, and then nothing is sent.
  if (!Context || !Context->Dialogs()) return;
  QPointer<TSystemInfo> Self(this);
  Context->Dialogs()->Confirm(Context->GetMSG(KTVMsg::SendSystemReport), [Self] {
    // The answer comes through a callback, when the form or the context may be gone. The context
    // is therefore fetched anew and the form tested through Self.
    IWindowContext* Context = WindowContext();
    if (!Self || !Context || !Context->BackgroundWorker()) return;
    // Whatever the task needs is collected here, on the main thread: it works on its own copies of
    // the user name and the text, and the shared pointer keeps the sender alive until the task has
    // finished.
    std::shared_ptr<ISysInfoSender> Sender = Context->OnlineServices().CreateSysInfoSender();
    TMainThreadInbox* Inbox = Context->Inbox();
    const QString User = Context->Session().TUsername();
    const QString Report = Self->mSysInfo->toPlainText();
    Context->BackgroundWorker()->WorkerThread()->start([Sender, Inbox, User, Report, Self] {
      // Ok stays false when Send throws, so an exception ends as a failed send for the user. Both
      // handlers are needed because Qt does not support exceptions that leave a pool task.
      bool Ok = false;
      try {
        Ok = Sender->Send(User, Report);
      } catch (const std::exception& E) {
        qWarning("system report not sent: %s", E.what());
      } catch (...) {
        qWarning("system report not sent");
      }
      // Widgets may be used only on the main thread, so the task merely carries Self along; it is
      // tested in the posted function, right before SendDone.
      Inbox->Post([Self, Ok] {
        if (Self) Self->SendDone(Ok);
      });
    });
  });
}

void TSystemInfo::SendDone(bool AOk) {
  IWindowContext* Context = WindowContext();
  // The button is disabled before the context is tested, so this also happens when no dialog can
  // be shown.
  if (AOk) pCMDSendReport->setEnabled(false);
  if (!Context || !Context->Dialogs()) return;
  if (AOk)
    Context->Dialogs()->Inform(Context->GetMSG(KTVMsg::SystemReportSent));
  else
    Context->Dialogs()->Warn(SendFailedText());
}
