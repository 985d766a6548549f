// tests/app runs on a QGuiApplication: the data module's tests have fonts
// and pictures but no widget (the executable does not even link Qt Widgets).

#include "components/base/KTV.GUI.Fonts.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

TEST(GuiWiring, AppTestsRunOnAGuiApplicationWithoutWidgets) {
  QCoreApplication* App = QCoreApplication::instance();
  ASSERT_NE(App, nullptr);
  EXPECT_TRUE(App->inherits("QGuiApplication"));
  EXPECT_FALSE(App->inherits("QApplication"));
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  EXPECT_EQ(QGuiApplication::font().family(), TKTVFonts::Family());

  // Text drawn on an image, as the card painter does without a widget.
  QImage Image(120, 30, QImage::Format_ARGB32);
  Image.fill(Qt::white);
  {
    QPainter P(&Image);
    P.setFont(TKTVFonts::Font(14, true));
    P.setPen(Qt::black);
    P.drawText(Image.rect(), Qt::AlignCenter, QStringLiteral("Varnok"));
  }
  int Dark = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (qGray(Image.pixel(X, Y)) < 128) ++Dark;
  EXPECT_GT(Dark, 40);
}

}  // namespace
