// tests/components runs its widgets on a QApplication on the offscreen
// platform, with the program's font as the application font.

#include "components/base/KTV.GUI.Fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>

namespace {

TEST(GuiWiring, ComponentTestsRunOnAWidgetApplicationOffscreen) {
  EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QLabel Label(QStringLiteral("Kastenwagen"));
  EXPECT_EQ(QFontInfo(Label.font()).family(), TKTVFonts::Family());
  EXPECT_GT(Label.sizeHint().width(), 40);
}

}  // namespace
