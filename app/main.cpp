// Program entry: says what it is, which program folder it uses and where it
// found its resources, builds the data module and the main window and runs
// the event loop.
//
// "--quit-after <ms>" closes the window after that many milliseconds, as a
// halt does (no question, no backup): for checks that the program starts
// and ends cleanly.

#include "CodeSiteLogging.h"
#include "KTV.GUI.Fonts.h"
#include "KTV.App.OnlineServicesApp.h"
#include "KTV.Paths.h"
#include "KTV.Platform.Register.h"
#include "KTV.Services.Context.h"
#include "KTV.Data.Properties.h"
#include "KTV.GUI.Dialogs.h"
#include "KTV.GUI.WebBrowser.h"
#include "KTV.Utils.Misc.h"
#include "KTV.Version.h"
#include "uDMMain.h"
#include "uMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTimer>

#include <memory>

#include <unistd.h>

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

// The value of "--quit-after <ms>"; -1 without it.
int QuitAfterMs(const QStringList& AArguments) {
  const qsizetype At = AArguments.indexOf(QStringLiteral("--quit-after"));
  if (At < 0 || At + 1 >= AArguments.size()) return -1;
  bool Ok = false;
  const int Ms = AArguments.at(At + 1).toInt(&Ok);
  return Ok && Ms >= 0 ? Ms : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The built-in browser shares its OpenGL contexts with the window; Qt
  // takes this only before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral(VARNOK_PRODUCT_NAME));
  QCoreApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION_STRING));
  QApplication::setFont(TKTVFonts::ApplicationFont());
  // Desktops match the windows to the menu entry by this name; the icon is
  // the installed theme icon, else the one in the resources folder. Set here
  // for every window the program opens.
  QGuiApplication::setDesktopFileName(QStringLiteral("varnok-zuro"));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(
      QStringLiteral("varnok-zuro"), QIcon(TMiscUtils::GetResourcesDir(QStringLiteral("desktop")) +
                                           QStringLiteral("varnok-zuro.svg"))));

  CodeSiteStartup();
  RegisterPlatformServices();
  TServerDataHandling::LoadServiceConfig();

  QTextStream Out(stdout);
  Out << VARNOK_PRODUCT_NAME << " " << VARNOK_VERSION_STRING << "\n";
  Out << "Program folder: " << GetDataBaseDir() << "\n";
  Out << "Resources: " << TMiscUtils::GetResourcesDir() << "\n";
  Out.flush();

  // The data module exists before the window and goes after it; the window
  // attaches itself to the forwarding shell. The online services' registry
  // outlives the data module.
  TForwardingShell Shell;
  TQtDialogs Dialogs;
  TOnlineServicesApp OnlineServices;
  TDMMainDeps Deps;
  Deps.Shell = &Shell;
  Deps.Dialogs = &Dialogs;
  Deps.OnlineServices = &OnlineServices;
  TDMMain DataModule(Deps);
  // The online services ask the data module for settings, the day's token
  // and the IPv6 test; cleared again before the data module goes.
  TServiceContext::Set(&DataModule);
  struct TClearServiceContext {
    ~TClearServiceContext() { TServiceContext::Set(nullptr); }
  } ClearServiceContext;

  TMainDeps WindowDeps;
  std::unique_ptr<TWebBrowser> Web;
  if (WebEngineCanStart()) {
    Web = std::make_unique<TWebBrowser>();
    WindowDeps.BrowserWidget = Web.get();
    WindowDeps.Browser = Web.get();
  }
  TMain Window(WindowDeps);
  // The window owns the browser from here on.
  (void)Web.release();
  Dialogs.SetParentWindow(&Window);
  Window.show();

  if (const int Ms = QuitAfterMs(QCoreApplication::arguments()); Ms >= 0)
    QTimer::singleShot(Ms, &Window, [] { DMMain()->DoHalt(); });
  return App.exec();
}
