/*
 * Walks a form's widget tree depth first, the same way for saving and loading.
 */
#include "gui/KTV.GUI.ComponentHandling.h"

#include "core/KTV.IniFile.h"

#include <QWidget>

TComponentHandling::TComponentHandling(const QString& AFileName) : FIni(std::make_unique<TKTVIniFile>(AFileName)) {}

// Defined here because unique_ptr needs the complete TKTVIniFile to delete it.
TComponentHandling::~TComponentHandling() = default;

void TComponentHandling::SaveSettings(QWidget* AForm) {
  Walk(AForm);
}

void TComponentHandling::LoadSettings(QWidget* AForm) {
  Walk(AForm);
}

void TComponentHandling::Walk(QWidget* AWidget) {
  if (!AWidget) return;
  for (QWidget* Child : AWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) Walk(Child);
}
