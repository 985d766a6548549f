// The window's tests run widgets on the offscreen platform: texts render in
// the program's font, measure the same in every run, and every picture a
// test takes can be looked at afterwards.

#include "components/base/KTV.GUI.Fonts.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The value of the current test's recorded property AKey.
std::string RecordedProperty(const char* AKey) {
  // Google Test ties the result to the running test, so this has to be called from inside a test
  // body; outside one, current_test_info() is null.
  const ::testing::TestResult* Result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int I = 0; I < Result->test_property_count(); ++I)
    if (std::string(Result->GetTestProperty(I).key()) == AKey) return Result->GetTestProperty(I).value();
  // An unrecorded key gives an empty string, which the comparison with a non-empty path then
  // reports as a mismatch.
  return {};
}

TEST(GuiWiring, ALabelRendersAndItsScreenshotIsReadable) {
  QWidget Pane;
  Pane.resize(200, 100);
  Pane.setAutoFillBackground(true);
  auto* Layout = new QVBoxLayout(&Pane);
  auto* Label = new QLabel(QStringLiteral("Varnok Zuro"), &Pane);
  Label->setFont(TKTVFonts::Font(14, true));
  Layout->addWidget(Label);
  Pane.show();

  // RGB32 gives the grab and the reloaded picture one pixel format, so both can be compared with
  // each other and with an opaque palette colour.
  const QImage Grabbed = Pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(Grabbed.size(), QSize(200, 100));
  const QRgb Background = Pane.palette().color(QPalette::Window).rgb();
  // The point (2, 2) lies in the layout's margin, outside the label, so it has to show the plain
  // window colour that the count below measures against.
  EXPECT_EQ(Grabbed.pixel(2, 2), Background);
  int Drawn = 0;
  for (int Y = 0; Y < Grabbed.height(); ++Y)
    for (int X = 0; X < Grabbed.width(); ++X)
      if (Grabbed.pixel(X, Y) != Background) ++Drawn;
  EXPECT_GT(Drawn, 100) << "the label's text drew (almost) nothing";

  const QString Path = TScreenshot::Save(Pane);
  ASSERT_FALSE(Path.isEmpty());
  EXPECT_EQ(QFileInfo(Path).fileName(), QStringLiteral("GuiWiring.ALabelRendersAndItsScreenshotIsReadable.png"));
  const QString Dir = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR");
  if (!Dir.isEmpty()) {
    // Both sides go through absolutePath(), so a relative directory in the variable still matches.
    EXPECT_EQ(QFileInfo(Path).absolutePath(), QDir(Dir).absolutePath());
  }
  EXPECT_EQ(RecordedProperty("screenshot"), Path.toStdString());
  const QImage Saved(Path);
  ASSERT_FALSE(Saved.isNull()) << Path.toStdString();
  // PNG is lossless, so the file must give back exactly the grabbed pixels.
  EXPECT_EQ(Saved.convertToFormat(QImage::Format_RGB32), Grabbed);
}

TEST(GuiWiring, ASecondScreenshotOfATestCarriesItsName) {
  QLabel Label(QStringLiteral("zweites Bild"));
  Label.resize(120, 30);
  const QString First = TScreenshot::Save(Label);
  const QString Second = TScreenshot::Save(Label, QStringLiteral("after click"));
  EXPECT_TRUE(First.endsWith(QStringLiteral("/GuiWiring.ASecondScreenshotOfATestCarriesItsName.png")));
  // The suffix follows the test name after a dot, and its space becomes an underscore: "after
  // click" ends up as "after_click".
  EXPECT_TRUE(Second.endsWith(QStringLiteral("/GuiWiring.ASecondScreenshotOfATestCarriesItsName.after_click.png")))
      << Second.toStdString();
  EXPECT_FALSE(QImage(Second).isNull());
}

TEST(GuiWiring, TheProgramFontIsLiberationSans) {
  EXPECT_EQ(TKTVFonts::Family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("Liberation Sans"));
  QLabel Label(QStringLiteral("Anhänger"));
  // QFontInfo reports the font really matched, not the one asked for, so a silent substitution by
  // another family fails here.
  EXPECT_EQ(QFontInfo(Label.font()).family(), QStringLiteral("Liberation Sans"));
}

// Width of a 14-pixel bold text in this process.
double BoldTextWidth() {
  return QFontMetricsF(TKTVFonts::Font(14, true)).horizontalAdvance(QStringLiteral("Wohnmobil Hymer B 678 DL"));
}

// Runs this very test in a second process, which prints its measurement
// (VARNOK_PRINT_WIDTH) instead of comparing.
TEST(GuiWiring, ABoldTextMeasuresTheSameInTwoRuns) {
  const double Width = BoldTextWidth();
  // The child must return before the QProcess part below; otherwise each child would start another
  // one.
  if (qEnvironmentVariableIsSet("VARNOK_PRINT_WIDTH")) {
    std::printf("WIDTH=%s\n", qPrintable(QString::number(Width, 'f', 4)));
    return;
  }
  EXPECT_GT(Width, 100.0);
  QProcess Child;
  // Starting from the system environment keeps the parent's settings, such as a platform choice
  // made there, so both runs measure under the same conditions.
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("VARNOK_PRINT_WIDTH"), QStringLiteral("1"));
  Child.setProcessEnvironment(Env);
  Child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=GuiWiring.ABoldTextMeasuresTheSameInTwoRuns")});
  ASSERT_TRUE(Child.waitForFinished(60000));
  const QString Out = QString::fromUtf8(Child.readAllStandardOutput());
  const qsizetype At = Out.indexOf(QStringLiteral("WIDTH="));
  ASSERT_GE(At, 0) << Out.toStdString() << Child.readAllStandardError().toStdString();
  // Six is the length of "WIDTH=". With "WIDTH=187.2500\n" at 0 the newline is at 14, so 14 - 0 -
  // 6 = 8 characters are taken: "187.2500".
  const QString ChildWidth = Out.mid(At + 6, Out.indexOf(QLatin1Char('\n'), At) - At - 6);
  // Both widths are compared as text with four decimals, the format the child prints.
  EXPECT_EQ(ChildWidth, QString::number(Width, 'f', 4));
}

}  // namespace
