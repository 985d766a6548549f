// Program entry: the main routine (RunMain) and what only the program itself
// adds to it: the application object, the built-in browser and
// "--quit-after <ms>", which closes the window after that many milliseconds
// as a halt does (no question, no backup, whatever dialog is open), as a
// check that the program starts and ends cleanly.

#include "main/main.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Log.Writer.h"
#include "engine/KTV.Data.Handling.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "app/KTV.App.ReportPrintService.h"
#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.App.ParallelSearchForm.h"
#include "gui/KTV.App.SheetForms.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.Application.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "gui/KTV.GUI.TrayNotifier.h"
#include "gui/KTV.OSX.GUI.Forms.GetLocation.h"
#include "gui/KTV.OSX.GUI.Forms.Login.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "core/KTV.Paths.h"
#include "platform/KTV.Platform.Register.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Threads.Inbox.h"
#include "services/KTV.Services.Context.h"
#include "services/notify/KTV.Threads.Misc.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.Version.h"
#include "app/uDMMain.h"
#include "gui/uMain.h"
#include "main/KTV.Main.ChildSignals.h"
#include "main/KTV.Main.EndSignals.h"
#include "main/KTV.Main.PipeSignal.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

#ifndef VARNOK_NO_ENTRY_POINT
#include "web/KTV.App.WebSheets.h"
#include "web/KTV.GUI.WebBrowser.h"
#endif

namespace {

TKTVMetal2Status GMetal2Status;

// What the prints leave of the end's bound for the result threads and the
// log's last lines.
constexpr int EndReserveMs = 250;

bool TestMarkers() {
  return qEnvironmentVariableIsSet("VARNOK_TEST_MARKERS");
}

void PrintLine(const QString& AText) {
  QTextStream Out(stdout);
  Out << AText << "\n";
  Out.flush();
}

// The value of "--quit-after <ms>"; -1 without it.
int QuitAfterMs(const QStringList& AArguments) {
  const qsizetype At = AArguments.indexOf(QStringLiteral("--quit-after"));
  if (At < 0 || At + 1 >= AArguments.size()) return -1;
  bool Ok = false;
  const int Ms = AArguments.at(At + 1).toInt(&Ok);
  return Ok && Ms >= 0 ? Ms : -1;
}

// The web tools' sheets, each of which holds a web view of its own.
const char* const WebToolSheetClasses[] = {"TViewLocation", "TRouteFinder", "TRailInfo", "TDAT"};

// Without the web engine the web tools' sheets stand registered as a notice:
// their actions tell the dealer why nothing opens, and no web view is made.
void RegisterWebToolNotices() {
  TSheetFormClass Notice;
  Notice.Create = [](QWidget*) -> QWidget* {
    if (TDMMain* DM = DMMain())
      if (IDialogs* Dialogs = DM->Dialogs()) Dialogs->Inform(WebToolsUnavailableText());
    return nullptr;
  };
  for (const char* Name : WebToolSheetClasses) TSheetForms::Register(QLatin1String(Name), Notice);
}

// The program's message dialogs; with the test markers on each prints
// "DIALOG <kind>: <its first line>" as it opens.
class TMarkedDialogs final : public IDialogs {
public:
  explicit TMarkedDialogs(IDialogs& ADialogs) : FDialogs(ADialogs) {}
  void Show(TDialogKind AKind, const QString& AText, TDialogButtons AButtons, TDialogCallback ACallback) override {
    FDialogs.Show(AKind, AText, AButtons, std::move(ACallback));
    Mark(AKind, AText);
  }
  TDialogButton ShowModal(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) override {
    Mark(AKind, AText);
    return FDialogs.ShowModal(AKind, AText, AButtons);
  }
  void CloseAll() override { FDialogs.CloseAll(); }

private:
  static void Mark(TDialogKind AKind, const QString& AText) {
    if (!TestMarkers()) return;
    // The language file's texts break their lines with CR LF.
    QString First = AText.section(QLatin1Char('\n'), 0, 0);
    if (First.endsWith(QLatin1Char('\r'))) First.chop(1);
    PrintLine(QStringLiteral("DIALOG ") + DialogKindName(AKind) + QStringLiteral(": ") + First);
  }

  IDialogs& FDialogs;
};

// The program's position question (TSelectPLZ over the main window); with
// the test markers on it prints "POSITION QUESTION" as it opens.
class TProgramPostalCodeDialog final : public IPostalCodeDialog {
public:
  void SetParentWindow(QWidget* AParent) { FDialog.SetParentWindow(AParent); }
  void DoSelect(TSelectPLZCallback ACallback) override {
    FDialog.DoSelect(std::move(ACallback));
    if (TestMarkers()) PrintLine(QStringLiteral("POSITION QUESTION"));
  }

private:
  TSelectPLZDialog FDialog;
};

}  // namespace

bool WebEngineCanStart(const TWebEngineStartConditions& AConditions) {
  if (qEnvironmentVariableIsSet("VARNOK_NO_WEBENGINE")) return false;
  const bool HelperFound = AConditions.HelperFound ? AConditions.HelperFound() : [] {
    QString Helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (Helper.isEmpty())
      Helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(Helper).isExecutable();
  }();
  if (!HelperFound) return false;
  if (!(AConditions.IsRoot ? AConditions.IsRoot() : geteuid() == 0)) return true;
  // As root the helper runs only with its sandbox off; the engine takes
  // either switch (the variable counts whatever its value).
  return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")) ||
         qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
}

QString WebToolsUnavailableText() {
  return QStringLiteral("Der eingebaute Browser kann auf diesem Rechner nicht gestartet werden.\n\n"
                        "Karte, Route, Bahnverbindung und DAT-Bewertung stehen deshalb nicht zur Verfügung.");
}

const TKTVMetal2Status& Metal2Status() {
  return GMetal2Status;
}

QString StartFromDiskImageText() {
  return QStringLiteral("Bitte kopieren Sie Varnok Zuro in Ihr Applikationsverzeichnis.\n\n"
                        "Der Start aus einem DMG Image ist nicht möglich.\nVarnok Zuro wird nun beendet.");
}

int RunMain(const QStringList& AArguments, const TRunMainDeps& ADeps) {
  GMetal2Status = ADeps.ReadMetal2 ? ADeps.ReadMetal2() : IsMetal2Enabled();

  std::unique_ptr<QCoreApplication> App = ADeps.CreateApplication ? ADeps.CreateApplication() : nullptr;
  // A log-out, a shut-down, a closed terminal or Ctrl-C closes the program
  // as "Beenden" does, without the question. Before the window is up the
  // request waits for the window, which closes as soon as the loop runs; a
  // question the data module asks while it is made (the database cannot be
  // opened) is closed as its cancel, and nothing more is asked (the data
  // module knows the close is asked for). A close that comes while the
  // window's start has not got to the sign-in gives that start up
  // (TMain::StartGivenUp): nothing opens after it.
  // Once the loop has ended the close has run: a signal then changes
  // nothing (a second one still ends the process at once). Once this
  // routine has returned, a signal ends the process at once, with the log's
  // queued lines (TEndSignals).
  enum class TStage { Starting, Running, Ending };
  TStage Stage = TStage::Starting;
  bool CloseRequested = false;
  TEndSignals EndSignals([&Stage, &CloseRequested](int) {
    if (TestMarkers()) PrintLine(QStringLiteral("SIGNAL CLOSE"));
    TDMMain* DM = DMMain();
    if (Stage == TStage::Running && DM) {
      DM->CloseWithoutQuestion();
    } else if (Stage == TStage::Starting) {
      CloseRequested = true;
      // Only inside a question's own loop while the data module is made.
      if (DM) DM->CloseWithoutQuestion();
    }
  });
  // "--quit-after" counts from here: a question the data module may have to
  // ask while it is made (a database it cannot read) runs a loop of its own,
  // in which the timer fires as well. The timer goes with this routine.
  QObject QuitAfter;
  if (const int Ms = QuitAfterMs(AArguments); Ms >= 0)
    QTimer::singleShot(Ms, &QuitAfter, [] {
      if (TestMarkers()) PrintLine(QStringLiteral("FORCED CLOSE"));
      if (TDMMain* DM = DMMain()) DM->DoHalt();
    });
  // No picture from outside may make a reader take more memory than this.
  TImageDownload::LimitDecoding();
  if (ADeps.Startup) {
    ADeps.Startup();
  } else {
    CodeSiteStartup();
    RegisterPlatformServices();
    // Without a notification server the tray's balloons stand in, when there is a tray.
    if (!TPlatformServices::DesktopNotifier() && QSystemTrayIcon::isSystemTrayAvailable())
      TPlatformServices::SetDesktopNotifier(std::shared_ptr<TTrayNotifier>(new TTrayNotifier, [](TTrayNotifier* P) {
        if (QCoreApplication::instance()) P->deleteLater();
      }));
  }

  // One instance per user: a second start brings the first to the front and
  // leaves settings and database alone.
  if (ADeps.IsKTVRunning ? ADeps.IsKTVRunning() : KTV::Process::IsKTVRunning()) {
    if (!(ADeps.RestoreKTV ? ADeps.RestoreKTV() : KTV::Process::RestoreKTV()))
      CodeSite.SendError(QStringLiteral("Main: the running instance did not take the restore request"));
    return 0;
  }
  if (ADeps.LoadServiceConfig) ADeps.LoadServiceConfig();
  else TServerDataHandling::LoadServiceConfig();

  TQtDialogs QtDialogs;
  TMarkedDialogs Dialogs(ADeps.Dialogs ? *ADeps.Dialogs : static_cast<IDialogs&>(QtDialogs));
  if (ADeps.IsStartFromDMG ? ADeps.IsStartFromDMG() : KTV::Process::IsStartFromDMG()) {
    Dialogs.ShowModal(TDialogKind::Information, StartFromDiskImageText(), TDialogButton::Ok);
    return 0;
  }

  PrintLine(QStringLiteral(VARNOK_PRODUCT_NAME " " VARNOK_VERSION_STRING));
  PrintLine(QStringLiteral("Program folder: ") + GetDataBaseDir());
  PrintLine(QStringLiteral("Resources: ") + KTV::Files::GetResourcesDir());

  // The data module exists before the window and goes after it; the window
  // attaches itself to the forwarding shell. The online services' registry
  // outlives the data module.
  TForwardingShell Shell;
  TOnlineServicesApp OnlineServices;
  TLocationSearch AddressSearch;
  OnlineServices.SetAddressSearch(&AddressSearch);
  TDMMainDeps DataModuleDeps;
  DataModuleDeps.Shell = &Shell;
  DataModuleDeps.Dialogs = &Dialogs;
  DataModuleDeps.OnlineServices = &OnlineServices;
  // The position question of a start without a stored position: asked by
  // the window once it has shown, window-modal over it.
  TProgramPostalCodeDialog PostalCodeDialog;
  DataModuleDeps.PostalCodeDialog = &PostalCodeDialog;
  if (ADeps.AdjustDataModule) ADeps.AdjustDataModule(DataModuleDeps);
  auto DataModule = std::make_unique<TDMMain>(DataModuleDeps);
  // The dealer chose to end at a question of its making (no database):
  // nothing more is shown, and the data module goes in order (what it had
  // read and opened is closed).
  if (DataModule->EndCode() != 0) {
    const int Code = DataModule->EndCode();
    // As after the loop: a signal no longer reaches the data module.
    Stage = TStage::Ending;
    DataModule.reset();
    return Code;
  }
  // The online services ask the data module for settings, the day's token
  // and the IPv6 test; cleared again before the data module goes.
  TServiceContext::Set(DataModule.get());

  // The sign-in form on the data module, shown by the window once it is up;
  // its settings button opens the settings dialog.
  TfrProperties::RegisterLoginOpener();
  const std::unique_ptr<ISignInSheet> SignIn = CreateLoginSheet(*DataModule);
  // The purchase confirmation as a sheet; the window refuses it while the
  // Metal switch read at start is on.
  TSheetForms::Register(QLatin1String(TReport::staticMetaObject.className()), ReportSheetClass());
  // The web tools' sheets (the program's entry brings them) only with a web
  // engine that can start: a web view made without one ends the process.
  // Otherwise their actions show a notice.
  if (ADeps.WebEngineCanStart ? ADeps.WebEngineCanStart() : ::WebEngineCanStart()) {
    if (ADeps.RegisterWebSheets) ADeps.RegisterWebSheets();
  } else {
    RegisterWebToolNotices();
  }
  TMainDeps WindowDeps;
  WindowDeps.SignIn = SignIn.get();
  WindowDeps.Metal2AtStart = [] { return Metal2Status().IsEnabled; };
  if (ADeps.AdjustWindow) ADeps.AdjustWindow(WindowDeps);
  auto Window = std::make_unique<TMain>(WindowDeps);
  if (!ADeps.Dialogs) QtDialogs.SetParentWindow(Window.get());
  PostalCodeDialog.SetParentWindow(Window.get());
  TMain* const W = Window.get();
  KTV::Process::SetOnRestoreRequested([W] {
    W->RestoreWindow();
    if (TestMarkers()) PrintLine(QStringLiteral("RESTORE"));
  });
  Window->show();
  if (TestMarkers()) QTimer::singleShot(0, W, [] { PrintLine(QStringLiteral("WINDOW READY")); });
  // A forced close ("--quit-after", the updater's "shutdown") that came
  // while the data module was being made (inside its open-failure question)
  // closed that question; the window did not exist yet, so it closes now,
  // once the loop runs.
  if (DataModule->ForcedClose())
    QTimer::singleShot(0, W, [] {
      if (TDMMain* DM = DMMain()) DM->DoHalt();
    });
  // The same for a close requested by a signal meanwhile.
  Stage = TStage::Running;
  if (CloseRequested)
    QTimer::singleShot(0, W, [] {
      if (TDMMain* DM = DMMain()) DM->CloseWithoutQuestion();
    });

  int Code = ADeps.Exec ? ADeps.Exec() : QCoreApplication::exec();
  Stage = TStage::Ending;
  // An end the dealer chose at a question of the start (the database cannot
  // be used) ran as a forced close; its code is the program's.
  if (Code == 0) Code = DataModule->EndCode();

  // The end begins: from here on every wait keeps one deadline, the bound of
  // the end (the log's last lines in EndProgramProcess too).
  BeginProcessEnd();
  KTV::Process::SetOnRestoreRequested(nullptr);
  // A print still being sent: waited for (serving the inbox, as every wait
  // for a worker does), leaving the rest of the bound to the stream's
  // threads and the log. One that does not end in time is cut off with the
  // process; the dealer's window has gone, so the log says it.
  const int PrintWaitMs = std::max(0, ProcessEndRemainingMs() - EndReserveMs);
  if (TMainThreadInbox* Inbox = DataModule->Inbox())
    Inbox->WaitUntil([] { return TBackgroundPrints::Running() == 0; }, PrintWaitMs);
  else
    TBackgroundPrints::WaitUntil(SteadyClockMs() + PrintWaitMs);
  const int PrintsCutOff = TBackgroundPrints::Running();
  if (PrintsCutOff > 0)
    CodeSite.SendError(QStringLiteral("Main: %1 still being sent to the printer at the end of the program; "
                                      "cut off, print the confirmation again")
                           .arg(PrintsCutOff == 1 ? QStringLiteral("a print was")
                                                  : QStringLiteral("%1 prints were").arg(PrintsCutOff)));
  Window.reset();
  TServiceContext::Set(nullptr);
  // The result threads are waited for within what is left of the bound.
  if (TDataHandlingAll* Stream = DataModule->DataHandling())
    Stream->SetShutdownWaitMs(std::min(Stream->ShutdownWaitMs(), ProcessEndRemainingMs()));
  DataModule.reset();
  // A print thread still paints with the application's fonts and printing
  // support: the application object stays, and the process ends without the
  // clean-up that would take them away (EndProgramProcess).
  if (PrintsCutOff > 0 && TBackgroundPrints::Running() > 0) (void)App.release();
  return Code;
}

void EndProgramProcess(int ACode) {
  // The last log lines out before the process ends, with the counts of
  // repeats held back, within what is left of the end's bound (the whole
  // bound when the end begins here); what the output does not take by then
  // is let go (at once when no log writer is installed). The flush that
  // exit runs keeps the same deadline.
  FinishLogWriter();
  // A result thread that did not end within its owner's bound is still in
  // its call (its owner left it behind with what it uses), and a print cut
  // off is still painting. Everything that must reach the disk is written by
  // now: the settings, the backup, the database closed. The static clean-up
  // that exit would run is what such a thread could still reach as it comes
  // back (Qt's thread bookkeeping, the logging shim, the fonts), so the
  // process ends without it. (Each thread left was logged.)
  if (TDataHandlingAll::ThreadsLeftBehind() > 0 || TBackgroundPrints::Running() > 0) {
    std::fflush(nullptr);
    // A crash being handled ends the process with its signal, not with ACode.
    StayWhileCrashHandled();
    std::_Exit(ACode);
  }
  // The same (exit's own call of FinishLogWriter waits as well).
  StayWhileCrashHandled();
  std::exit(ACode);
}

#ifndef VARNOK_NO_ENTRY_POINT

int main(int argc, char* argv[]) {
  // The close signals are taken by a thread of their own (TEndSignals):
  // blocked here, before any thread is made, every thread inherits the mask.
  // One that comes before the handling is in place waits for it.
  TEndSignals::BlockInThisThread();
  TChildSignals::Install();  // no program started from here on inherits them blocked
  // A reader of the output that has gone (`varnok | less`, the pager quit)
  // makes a write fail instead of ending the program; what the program
  // starts still gets SIGPIPE's default.
  TPipeSignal::Install();
  // Log lines leave through a thread of their own, from the first one on: a
  // full pipe on standard error never holds the window.
  InstallLogWriter();
  QStringList Arguments;
  for (int I = 0; I < argc; ++I) Arguments << QString::fromLocal8Bit(argv[I]);

  TRunMainDeps Deps;
  Deps.CreateApplication = [&argc, argv]() -> std::unique_ptr<QCoreApplication> {
    // The built-in browser shares its OpenGL contexts with the window; Qt
    // takes this only before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto App = std::make_unique<TVarnokApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(VARNOK_PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION_STRING));
    QApplication::setFont(TKTVFonts::ApplicationFont());
    // Desktops match the windows to the menu entry by this name; the icon is
    // the installed theme icon, else the one in the resources folder. Set
    // here for every window the program opens.
    QGuiApplication::setDesktopFileName(QStringLiteral("varnok-zuro"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("varnok-zuro"), QIcon(KTV::Files::GetResourcesDir(QStringLiteral("desktop")) +
                                             QStringLiteral("varnok-zuro.svg"))));
    return App;
  };
  // The web engine is asked once, with the application object made: the
  // web tools' sheets and the window's browser follow the one answer. Without
  // it the window gets the placeholder browser instead, so the program never
  // stops for lack of the engine.
  std::optional<bool> WebEngine;
  const auto CanStartWebEngine = [&WebEngine] {
    if (!WebEngine) WebEngine = WebEngineCanStart();
    return *WebEngine;
  };
  Deps.WebEngineCanStart = CanStartWebEngine;
  // The web tools' sheets, which the window cannot link.
  Deps.RegisterWebSheets = [] { RegisterWebSheets(); };
  Deps.AdjustWindow = [CanStartWebEngine](TMainDeps& AWindow) {
    // The search masks, which the window opens by class name.
    RegisterMaskForms();
    // The parallel-search form, which the window opens through its access.
    RegisterParallelSearchForm();
    if (!CanStartWebEngine()) return;
    // The window owns the browser from here on.
    auto* Web = new TWebBrowser;
    AWindow.BrowserWidget = Web;
    AWindow.Browser = Web;
  };
  EndProgramProcess(RunMain(Arguments, Deps));
}

#endif
