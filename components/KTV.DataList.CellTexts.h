#pragma once

// The texts of table cells, shaped once and then drawn, measured and cut
// for "…" without shaping them again.
//
// Shaping a text (finding its glyphs and their advances) is what drawing it
// costs most, and a colour emoji font makes it dear: the font engine keeps
// no glyph of such a font, so every emoji is read from the font file again
// each time a text holding it is shaped. An item view's style shapes a
// cell's text several times on every repaint (for its place, its "…" and its
// drawing), so a table of emoji-laden titles stops the window for as long as
// it takes to read every emoji of every visible cell, again and again.
//
// Here a text is shaped once per font, in pieces that texts share: every
// emoji (a grapheme beyond the basic plane or in emoji presentation) on its
// own, so that each emoji is read once for all texts, a run of flags whole
// (the font pairs their regional indicators over the run), and the runs of
// other characters between them. The graphemes are the standard's
// (core/KTV.Utils.Graphemes.h), not Qt's, which split a flag after an emoji
// into two letters; a text is cut for "…" only between whole graphemes, and
// inside a run of flags only where the font's pictures end. Cut apart there, the pieces shape as the whole
// text does (the font engine shapes the runs of each font apart anyway);
// drawn side by side they give the same pixels. A text with right-to-left
// characters, tabs or line breaks is kept whole (its "…" is found by the
// font metrics, once per width).
//
// PaintCell paints a text cell as the view's style paints it (background,
// selection, focus by the style; the text in the colour the style gives it,
// at the place and with the "…" the style gives it, also in a row of one
// wrapped line), and CellSize measures it as the style does; both answer
// false for the cells they do not take (pictures, check boxes, edited
// cells, other elisions, some alignments), which the style then handles as
// before.
//
// Main thread only.

#include <QFont>
#include <QSize>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace TCellTexts {

// Paints the cell of AOption (its initStyleOption done) as its widget's
// style would; false, having painted nothing, for a cell it does not take.
bool PaintCell(QPainter& APainter, const QStyleOptionViewItem& AOption);
// The size the style would give the cell of AOption; false for a cell
// PaintCell does not take.
bool CellSize(const QStyleOptionViewItem& AOption, QSize& ASize);

// The width of ALine (no line breaks) in AFont as one laid-out line of it
// is wide (QTextLine::naturalTextWidth), from the shared pieces.
qreal NaturalWidth(const QString& ALine, const QFont& AFont);
// How often a text piece was shaped since the start (the pieces' cache
// misses), for tests and benchmarks.
quint64 PiecesShaped();
// Forgets the text colours learnt from the styles (a view's style or
// palette changed).
void ForgetColours();
// Forgets every shaped text and the colours learnt from the styles.
void Clear();

}  // namespace TCellTexts
