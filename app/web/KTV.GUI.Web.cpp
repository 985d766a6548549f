/*
 * Hands out the library's fixed name, a literal needing no run-time conversion.
 */
#include "KTV.GUI.Web.h"

QString WebLibraryName() {
  return QStringLiteral("varnok_web");
}
