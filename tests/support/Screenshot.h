#pragma once

// Pictures of widgets to look at after a test run.

#include <QString>

class QImage;
class QWidget;

class TScreenshot {
public:
  TScreenshot() = delete;

  // Grabs AWidget and writes it as <Suite>.<Test>[.<AName>].png into
  // $VARNOK_SCREENSHOT_DIR (CTest sets <build>/Testing/screenshots), else
  // into the test's temporary folder. Records the path as the test's
  // property "screenshot" and returns it; fails the test and returns an
  // empty text when the file cannot be written.
  static QString Save(QWidget& AWidget, const QString& AName = {});
  // The same for a picture painted by the test.
  static QString Save(const QImage& APicture, const QString& AName = {});
};
