// Program entry. Until the main window exists the program only says what it
// is and which program folder it uses.

#include "CodeSiteLogging.h"
#include "KTV.Paths.h"
#include "KTV.Platform.Register.h"
#include "KTV.Version.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
  QCoreApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral(VARNOK_PRODUCT_NAME));
  QCoreApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION_STRING));

  CodeSiteStartup();
  RegisterPlatformServices();

  QTextStream Out(stdout);
  Out << VARNOK_PRODUCT_NAME << " " << VARNOK_VERSION_STRING << "\n";
  Out << "Program folder: " << GetDataBaseDir() << "\n";
  return 0;
}
