// Program entry. Until the main window exists the program only says what it
// is and which program folder it uses.

#include "CodeSiteLogging.h"
#include "KTV.GUI.Fonts.h"
#include "KTV.Paths.h"
#include "KTV.Platform.Register.h"
#include "KTV.Data.Properties.h"
#include "KTV.GUI.Dialogs.h"
#include "KTV.Version.h"
#include "uDMMain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
  // The built-in browser shares its OpenGL contexts with the window; Qt
  // takes this only before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral(VARNOK_PRODUCT_NAME));
  QCoreApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION_STRING));
  QApplication::setFont(TKTVFonts::ApplicationFont());

  CodeSiteStartup();
  RegisterPlatformServices();
  TServerDataHandling::LoadServiceConfig();

  // The data module exists before the window and goes after it; the window
  // attaches itself to the forwarding shell.
  TForwardingShell Shell;
  TQtDialogs Dialogs;
  TDMMainDeps Deps;
  Deps.Shell = &Shell;
  Deps.Dialogs = &Dialogs;
  TDMMain DataModule(Deps);

  QTextStream Out(stdout);
  Out << VARNOK_PRODUCT_NAME << " " << VARNOK_VERSION_STRING << "\n";
  Out << "Program folder: " << GetDataBaseDir() << "\n";
  return 0;
}
