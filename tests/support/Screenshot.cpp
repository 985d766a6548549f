/*
 * Names a picture after the running test, makes the folder and writes the PNG there. The widget
 * overload only grabs an image and passes it on, so naming, folder choice and error reporting live
 * in the QImage overload. Failures are added to the test without stopping it.
 */
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

// Parameterised tests have "/" in their names.
QString FileNamePart(const char* AText) {
  QString S = QString::fromUtf8(AText);
  for (QChar& C : S)
    if (C == QLatin1Char('/') || C == QLatin1Char('\\') || C == QLatin1Char(' ')) C = QLatin1Char('_');
  return S;
}

}  // namespace

QString TScreenshot::Save(QWidget& AWidget, const QString& AName) {
  const QPixmap Picture = AWidget.grab();
  return Save(Picture.toImage(), AName);
}

QString TScreenshot::Save(const QImage& APicture, const QString& AName) {
  const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite "Sizes/View", test "Draws/0" and AName "dark mode" give
  // "Sizes_View.Draws_0.dark_mode.png". A second picture with the same names replaces the first,
  // so several in one test need different ANames.
  QString Name = Info ? FileNamePart(Info->test_suite_name()) + QLatin1Char('.') + FileNamePart(Info->name())
                      : QStringLiteral("NoTest");
  if (!AName.isEmpty()) Name += QLatin1Char('.') + FileNamePart(AName.toUtf8().constData());
  QString Dir = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR");
  if (Dir.isEmpty()) Dir = QString::fromStdString(::testing::TempDir());
  if (!QDir().mkpath(Dir)) {
    ADD_FAILURE() << "cannot create the screenshot folder " << Dir.toStdString();
    return QString();
  }
  const QString Path = QDir(Dir).absoluteFilePath(Name + QStringLiteral(".png"));
  if (APicture.isNull() || !APicture.save(Path, "PNG")) {
    ADD_FAILURE() << "cannot write the screenshot " << Path.toStdString();
    return QString();
  }
  ::testing::Test::RecordProperty("screenshot", Path.toStdString());
  return Path;
}
