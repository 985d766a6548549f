// varnok-geodb <out.db> <csv>...: builds the geodata file from postal-code lists.

#include "tools/GeoDbBuilder.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  const QStringList Args = App.arguments();
  if (Args.size() < 3) {
    std::fprintf(stderr, "usage: varnok-geodb <out.db> <csv>...\n");
    return 2;
  }
  QString Error;
  if (!GeoDb::BuildGeoDb(Args.at(1), Args.mid(2), Error)) {
    std::fprintf(stderr, "varnok-geodb: %s\n", qPrintable(Error));
    return 1;
  }
  return 0;
}
