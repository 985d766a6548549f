/*
 * Decides whether a brand is present purely by a file check, done once at construction and then
 * remembered.
 */
#include "app/KTV.GUI.Utils.Branding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString ProgramFolder() {
  // Qt knows the program's folder only while an application object exists; without one the empty
  // result makes BrandingAvailable answer false.
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

}  // namespace

bool TBrandingUtils::BrandingAvailable() {
  return BrandingAvailable(ProgramFolder());
}

bool TBrandingUtils::BrandingAvailable(const QString& AFolder) {
  if (AFolder.isEmpty()) return false;
  return QFileInfo(QDir(AFolder).filePath(FileName())).isFile();
}

TBrandingUtils::TBrandingUtils() : TBrandingUtils(ProgramFolder()) {}

TBrandingUtils::TBrandingUtils(const QString& AFolder) : FFilePresent(BrandingAvailable(AFolder)) {}
