#pragma once

// Where a text's user-perceived characters (graphemes) begin and end, as
// Unicode's text segmentation has them.
//
// Qt's own grapheme finder (QTextBoundaryFinder, and the cursor positions
// of a QTextLayout, which come from the same tables) pairs the regional
// indicators of a flag wrongly when an emoji or a symbol stands right before
// them: "🚗🇩🇪" comes out as 🚗, 🇩 and 🇪, and "🚗🇩🇪🇺🇦" as 🚗, 🇩, 🇪🇺 and 🇦. A
// flag cut there is drawn as two letters, or two flags as a third between
// two letters. Here the runs of regional indicators are paired from their
// start, as the standard pairs them; every other boundary is Qt's.
//
// No state; any thread.

#include <QStringView>

#include <vector>

namespace KTV::Graphemes {

// Whether C is a regional indicator (U+1F1E6..U+1F1FF), the letters of
// which flags are made.
constexpr bool IsRegionalIndicator(char32_t C) {
  return C >= 0x1F1E6 && C <= 0x1F1FF;
}

// Whether the code point at APos of AText (a surrogate pair there) is a
// regional indicator.
bool RegionalIndicatorAt(QStringView AText, qsizetype APos);

// The ends of AText's graphemes, in order (each a UTF-16 position; the last
// is AText.size()); empty for an empty text.
std::vector<int> Ends(QStringView AText);

}  // namespace KTV::Graphemes
