#include "components/base/KTV.GUI.Fonts.h"

#include <QFontInfo>
#include <QGuiApplication>

QString TKTVFonts::PreferredFamily() {
  return QStringLiteral("Liberation Sans");
}

QString TKTVFonts::FallbackFamily() {
  return QStringLiteral("DejaVu Sans");
}

bool TKTVFonts::IsInstalled(const QString& AFamily) {
  QFont Probe(AFamily);
  Probe.setPixelSize(14);
  // Ask for this family alone: without a match the font database falls back
  // to a substitute, and QFontInfo names what was really taken.
  Probe.setStyleStrategy(QFont::NoFontMerging);
  return QFontInfo(Probe).family().compare(AFamily, Qt::CaseInsensitive) == 0;
}

QString TKTVFonts::Family() {
  // Fonts are not installed while the program runs: look once.
  static const QString Chosen = [] {
    if (IsInstalled(PreferredFamily())) return PreferredFamily();
    if (IsInstalled(FallbackFamily())) return FallbackFamily();
    return QString();
  }();
  return Chosen;
}

QFont TKTVFonts::Font(int APixelSize, bool ABold, bool AItalic) {
  QFont F;
  const QString Name = Family();
  if (!Name.isEmpty()) F.setFamilies({Name});
  F.setStyleHint(QFont::SansSerif);
  F.setPixelSize(APixelSize);
  F.setBold(ABold);
  F.setItalic(AItalic);
  return F;
}

QFont TKTVFonts::ApplicationFont() {
  QFont F = QGuiApplication::font();
  const QString Name = Family();
  if (!Name.isEmpty()) F.setFamilies({Name});
  F.setStyleHint(QFont::SansSerif);
  return F;
}
