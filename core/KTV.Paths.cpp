#include "KTV.Paths.h"

#include <QDir>
#include <QStandardPaths>

QString GetDataBaseDir() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/varnok-zuro"));
}
