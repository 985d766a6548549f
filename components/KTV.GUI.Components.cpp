/*
 * Gives the widget library's name as one fixed string.
 */
#include "components/KTV.GUI.Components.h"

QString ComponentsLibraryName() {
  return QStringLiteral("varnok_components");
}
