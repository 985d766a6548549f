#pragma once

// The colour emoji font a dealer's desktop draws emoji with (Debian's
// fonts-noto-color-emoji, which scripts/bootstrap installs): tests that
// measure what emoji cost the window must meet it, as fontconfig finds it
// for the program's font, and say so plainly when it is missing.
//
// Needs a QGuiApplication.

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

namespace ColourEmoji {

inline const QString& Family() {
  static const QString Name = QStringLiteral("Noto Color Emoji");
  return Name;
}

// A car: a picture in that font.
inline QString Car() {
  return QString::fromUcs4(U"\U0001F697", 1);
}

// The family that draws AText's first glyph in AFont (fallback included),
// as the text layout picks it.
inline QString DrawnIn(const QString& AText, const QFont& AFont) {
  QTextLayout Layout(AText, AFont);
  Layout.beginLayout();
  Layout.createLine();
  Layout.endLayout();
  const QList<QGlyphRun> Runs = Layout.glyphRuns();
  return Runs.isEmpty() ? QString() : Runs.first().rawFont().familyName();
}

// Why a test that needs the font cannot run, or empty when it draws AFont's
// emoji.
inline QString Missing(const QFont& AFont) {
  const QString Drawn = DrawnIn(Car(), AFont);
  if (Drawn == Family()) return QString();
  return QStringLiteral("emoji are drawn in \"%1\", not in the colour emoji font \"%2\" (Debian package "
                        "fonts-noto-color-emoji, which scripts/bootstrap installs)")
      .arg(Drawn, Family());
}

}  // namespace ColourEmoji
