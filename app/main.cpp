// Program entry. Until the main window exists the program only says what it
// is, which program folder it uses and where it found its resources.

#include "CodeSiteLogging.h"
#include "KTV.GUI.Fonts.h"
#include "KTV.App.OnlineServicesApp.h"
#include "KTV.Paths.h"
#include "KTV.Platform.Register.h"
#include "KTV.Services.Context.h"
#include "KTV.Data.Properties.h"
#include "KTV.GUI.Dialogs.h"
#include "KTV.Utils.Misc.h"
#include "KTV.Version.h"
#include "uDMMain.h"

#include <QApplication>
#include <QIcon>
#include <QTextStream>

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
  // for every window the program opens (the main window does not exist yet).
  QGuiApplication::setDesktopFileName(QStringLiteral("varnok-zuro"));
  QGuiApplication::setWindowIcon(QIcon::fromTheme(
      QStringLiteral("varnok-zuro"), QIcon(TMiscUtils::GetResourcesDir(QStringLiteral("desktop")) +
                                           QStringLiteral("varnok-zuro.svg"))));

  CodeSiteStartup();
  RegisterPlatformServices();
  TServerDataHandling::LoadServiceConfig();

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

  QTextStream Out(stdout);
  Out << VARNOK_PRODUCT_NAME << " " << VARNOK_VERSION_STRING << "\n";
  Out << "Program folder: " << GetDataBaseDir() << "\n";
  Out << "Resources: " << TMiscUtils::GetResourcesDir() << "\n";
  return 0;
}
