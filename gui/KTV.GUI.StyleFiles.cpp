/*
 * Reads a UTF-8 style sheet and points its image search path at the sheet's folder, replacing
 * earlier folders.
 */
#include "gui/KTV.GUI.StyleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ReadStyleSheet(const QString& APath) {
  QFile File(APath);
  if (!File.open(QIODevice::ReadOnly)) return {};
  QDir::setSearchPaths(QStringLiteral("varnokstyles"), {QFileInfo(APath).absolutePath()});
  return QString::fromUtf8(File.readAll());
}
