// Program entry: the main routine (RunMain) and what only the program itself
// adds to it: the application object, the built-in browser and
// "--quit-after <ms>", which closes the window after that many milliseconds
// as a halt does (no question, no backup), as a check that the program
// starts and ends cleanly.

#include "main.h"

#include "CodeSiteLogging.h"
#include "KTV.App.OnlineServicesApp.h"
#include "KTV.App.MaskForms.h"
#include "KTV.App.ParallelSearchForm.h"
#include "KTV.App.SheetForms.h"
#include "KTV.Data.Properties.h"
#include "KTV.GUI.Application.h"
#include "KTV.GUI.Dialogs.h"
#include "KTV.GUI.Fonts.h"
#include "KTV.GUI.TrayNotifier.h"
#include "KTV.OSX.GUI.Forms.GetLocation.h"
#include "KTV.OSX.GUI.Forms.Login.h"
#include "KTV.OSX.GUI.Forms.Report.h"
#include "KTV.OSX.GUI.Forms.Properties.h"
#include "KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "KTV.Paths.h"
#include "KTV.Platform.Register.h"
#include "KTV.PlatformServices.h"
#include "KTV.Services.Context.h"
#include "KTV.Threads.Misc.h"
#include "KTV.Utils.Misc.h"
#include "KTV.Version.h"
#include "uDMMain.h"
#include "uMain.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

#ifndef VARNOK_NO_ENTRY_POINT
#include "KTV.App.WebSheets.h"
#include "KTV.GUI.WebBrowser.h"

#include <QFileInfo>
#include <QLibraryInfo>

#include <unistd.h>
#endif

namespace {

TKTVMetal2Status GMetal2Status;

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

}  // namespace

const TKTVMetal2Status& Metal2Status() {
  return GMetal2Status;
}

QString StartFromDiskImageText() {
  return QStringLiteral("Bitte kopieren Sie Varnok Zuro in Ihr Applikationsverzeichnis.\n\n"
                        "Der Start aus einem DMG Image ist nicht möglich.\nVarnok Zuro wird nun beendet.");
}

int RunMain(const QStringList& AArguments, const TRunMainDeps& ADeps) {
  GMetal2Status = ADeps.ReadMetal2 ? ADeps.ReadMetal2() : IsMetal2Enabled();

  const std::unique_ptr<QCoreApplication> App = ADeps.CreateApplication ? ADeps.CreateApplication() : nullptr;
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
  if (ADeps.IsKTVRunning ? ADeps.IsKTVRunning() : TMiscUtils::IsKTVRunning()) {
    if (!(ADeps.RestoreKTV ? ADeps.RestoreKTV() : TMiscUtils::RestoreKTV()))
      CodeSite.SendError(QStringLiteral("Main: the running instance did not take the restore request"));
    return 0;
  }
  if (ADeps.LoadServiceConfig) ADeps.LoadServiceConfig();
  else TServerDataHandling::LoadServiceConfig();

  TQtDialogs QtDialogs;
  IDialogs& Dialogs = ADeps.Dialogs ? *ADeps.Dialogs : static_cast<IDialogs&>(QtDialogs);
  if (ADeps.IsStartFromDMG ? ADeps.IsStartFromDMG() : TMiscUtils::IsStartFromDMG()) {
    Dialogs.ShowModal(TDialogKind::Information, StartFromDiskImageText(), TDialogButton::Ok);
    return 0;
  }

  PrintLine(QStringLiteral(VARNOK_PRODUCT_NAME " " VARNOK_VERSION_STRING));
  PrintLine(QStringLiteral("Program folder: ") + GetDataBaseDir());
  PrintLine(QStringLiteral("Resources: ") + TMiscUtils::GetResourcesDir());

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
  TSelectPLZDialog PostalCodeDialog;
  DataModuleDeps.PostalCodeDialog = &PostalCodeDialog;
  if (ADeps.AdjustDataModule) ADeps.AdjustDataModule(DataModuleDeps);
  auto DataModule = std::make_unique<TDMMain>(DataModuleDeps);
  // The online services ask the data module for settings, the day's token
  // and the IPv6 test; cleared again before the data module goes.
  TServiceContext::Set(DataModule.get());

  // The sign-in form on the data module, shown by the window once it is up;
  // its settings button opens the settings dialog.
  TfrProperties::RegisterLoginOpener();
  const std::unique_ptr<ISignInSheet> SignIn = CreateLoginSheet(*DataModule);
  // The purchase confirmation as a sheet (the program's entry adds the web
  // tools'); the window refuses it while the Metal switch read at start is on.
  TSheetForms::Register(QLatin1String(TReport::staticMetaObject.className()), ReportSheetClass());
  TMainDeps WindowDeps;
  WindowDeps.SignIn = SignIn.get();
  WindowDeps.Metal2AtStart = [] { return Metal2Status().IsEnabled; };
  if (ADeps.AdjustWindow) ADeps.AdjustWindow(WindowDeps);
  auto Window = std::make_unique<TMain>(WindowDeps);
  if (!ADeps.Dialogs) QtDialogs.SetParentWindow(Window.get());
  TMain* const W = Window.get();
  TMiscUtils::SetOnRestoreRequested([W] {
    W->RestoreWindow();
    if (TestMarkers()) PrintLine(QStringLiteral("RESTORE"));
  });
  Window->show();
  if (TestMarkers()) QTimer::singleShot(0, W, [] { PrintLine(QStringLiteral("WINDOW READY")); });
  if (const int Ms = QuitAfterMs(AArguments); Ms >= 0)
    QTimer::singleShot(Ms, W, [] {
      if (TDMMain* DM = DMMain()) DM->DoHalt();
    });

  const int Code = ADeps.Exec ? ADeps.Exec() : QCoreApplication::exec();

  TMiscUtils::SetOnRestoreRequested(nullptr);
  Window.reset();
  TServiceContext::Set(nullptr);
  DataModule.reset();
  return Code;
}

#ifndef VARNOK_NO_ENTRY_POINT

namespace {

// The web engine starts its helper process; without it, and as root without
// the sandbox switched off (the helper refuses to run then), the window gets
// the placeholder browser instead, so the program never stops for lack of it.
bool WebEngineCanStart() {
  if (qEnvironmentVariableIsSet("VARNOK_NO_WEBENGINE")) return false;
  QString Helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (Helper.isEmpty())
    Helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
  if (!QFileInfo(Helper).isExecutable()) return false;
  if (geteuid() == 0 && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
    return false;
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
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
        QStringLiteral("varnok-zuro"), QIcon(TMiscUtils::GetResourcesDir(QStringLiteral("desktop")) +
                                             QStringLiteral("varnok-zuro.svg"))));
    return App;
  };
  Deps.AdjustWindow = [](TMainDeps& AWindow) {
    // The web tools' sheets, which the window cannot link.
    RegisterWebSheets();
    // The search masks, which the window opens by class name.
    RegisterMaskForms();
    // The parallel-search form, which the window opens through its access.
    RegisterParallelSearchForm();
    if (!WebEngineCanStart()) return;
    // The window owns the browser from here on.
    auto* Web = new TWebBrowser;
    AWindow.BrowserWidget = Web;
    AWindow.Browser = Web;
  };
  return RunMain(Arguments, Deps);
}

#endif
