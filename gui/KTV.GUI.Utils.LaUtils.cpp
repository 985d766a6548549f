/*
 * Supplies the product name and logo to labels and pixmaps. The label form of GetAppLogo loads
 * through the pixmap form, which asks LogoFile for the path, so a missing or unreadable picture
 * changes nothing.
 */
#include "gui/KTV.GUI.Utils.LaUtils.h"

#include "core/KTV.Utils.Misc.Files.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

namespace {

// The logo file, or "" when the resources folder holds none.
QString LogoFile() {
  const QString Path = KTV::Files::GetResourcesDir() + QStringLiteral("app.png");
  return QFileInfo(Path).isFile() ? Path : QString();
}

}  // namespace

QString TLabeling::GetAppIdent(bool ALong) {
  if (IsVarnok()) return ALong ? QStringLiteral("Varnok Zuro - Autosuchmaschine") : QStringLiteral("Varnok Zuro");
  return QString();
}

void TLabeling::FormatAppIdent(QLabel* ALabel, bool ALong) {
  if (!ALabel || (!IsVarnok() && !IsKTV())) return;
  ALabel->setText(GetAppIdent(ALong));
}

void TLabeling::GetAppLogo(QLabel* ALabel) {
  if (!ALabel) return;
  QPixmap Logo;
  GetAppLogo(Logo);
  if (!Logo.isNull()) ALabel->setPixmap(Logo);
}

void TLabeling::GetAppLogo(QPixmap& ABitmap) {
  const QString Path = LogoFile();
  if (Path.isEmpty()) return;
  QPixmap Loaded;
  // A failed load leaves its pixmap null, so it goes into a local one first.
  if (Loaded.load(Path)) ABitmap = Loaded;
}
