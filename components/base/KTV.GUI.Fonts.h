#pragma once

// The one place the lists, cards and windows take their fonts from.
//
// The cards' and tables' sizes and positions are laid out for the metrics of
// the Helvetica family, which Linux does not have; fontconfig would
// substitute some other font without a word and move every position.
// "Liberation Sans" has Helvetica's metrics (package fonts-liberation2);
// "DejaVu Sans" (fonts-dejavu-core) is the fallback when it is missing.
//
// Sizes are device-independent pixels (QFont::setPixelSize), never points:
// a point at 96 dpi is 1.33 pixels, and every card would grow by a third.
//
// Call these once a QGuiApplication exists; main thread or any other.

#include <QFont>
#include <QString>

class TKTVFonts {
public:
  TKTVFonts() = delete;

  static QString PreferredFamily();  // "Liberation Sans"
  static QString FallbackFamily();   // "DejaVu Sans"

  // The family the program draws with: the preferred one when it is
  // installed, else the fallback; empty when neither is (texts would then
  // be drawn in whatever fontconfig picks).
  static QString Family();

  // A font of Family() at APixelSize device-independent pixels.
  static QFont Font(int APixelSize, bool ABold = false, bool AItalic = false);

  // The application's default font: Family() at the size the platform gives
  // the default font.
  static QFont ApplicationFont();

  // True when AFamily is installed, that is a font of that family is what
  // the system really draws with when asked for it (no substitute).
  static bool IsInstalled(const QString& AFamily);
};
