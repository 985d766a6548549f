/*
 * Prepares the process for GUI tests in two steps, one on each side of creating the application
 * object, and lets environment variables override the defaults.
 */
#include "GuiTestSupport.h"

#include "components/base/KTV.GUI.Fonts.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>

void PrepareGuiTestPlatform(const char* ADefaultPlatform) {
  // A variable that is set but empty counts as unset here and is replaced.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", ADefaultPlatform);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The font check comes first, so a failure leaves font and logging rules unchanged.
bool PrepareGuiTestApplication() {
  if (TKTVFonts::Family().isEmpty()) {
    std::fprintf(stderr,
                 "Neither \"%s\" nor \"%s\" is installed (Debian packages fonts-liberation2, fonts-dejavu-core; "
                 "scripts/bootstrap installs them). Without them every text measures wrong.\n",
                 qPrintable(TKTVFonts::PreferredFamily()), qPrintable(TKTVFonts::FallbackFamily()));
    return false;
  }
  QGuiApplication::setFont(TKTVFonts::ApplicationFont());
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
    QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
  return true;
}
