/*
 * Creates widgets and labels that already carry their objectName, so findChild and style sheets
 * can address them, and builds paths to resource files.
 */
#include "gui/KTV.GUI.MainWidgets.h"

#include "core/KTV.Utils.Misc.h"

#include <QLabel>
#include <QWidget>

namespace MainWidgets {

QString ResourceFile(const QString& AName) {
  // The name is appended as it is; no separator is put between.
  return TMiscUtils::GetResourcesDir() + AName;
}

QWidget* NamedWidget(QWidget* AParent, const char* AName) {
  auto* W = new QWidget(AParent);
  W->setObjectName(QLatin1String(AName));
  return W;
}

QLabel* NamedLabel(QWidget* AParent, const char* AName, const QString& AText) {
  auto* L = new QLabel(AText, AParent);
  L->setObjectName(QLatin1String(AName));
  return L;
}

}  // namespace MainWidgets
