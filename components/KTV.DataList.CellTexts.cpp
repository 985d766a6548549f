#include "components/KTV.DataList.CellTexts.h"

#include "core/KTV.Utils.Graphemes.h"

#include <QApplication>
#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace {

// A text in a font: what the caches are keyed by.
struct TTextKey {
  QString Text;
  QFont Font;
  bool operator==(const TTextKey& AOther) const { return Text == AOther.Text && Font == AOther.Font; }
};

size_t qHash(const TTextKey& AKey, size_t ASeed = 0) {
  return qHashMulti(ASeed, AKey.Text, AKey.Font);
}

// One piece of a text, shaped once: a single line of it, left to right,
// its glyphs kept.
struct TPiece {
  QString Text;
  std::unique_ptr<QTextLayout> Layout;
  qreal Advance = 0;  // to the end of the piece, trailing spaces included
  qreal Natural = 0;  // QTextLine::naturalTextWidth
  qreal Ascent = 0;
  qreal Descent = 0;
  bool Single = false;    // one grapheme
  bool Regional = false;  // a run of regional indicators (flags)
  // The grapheme boundaries and their x, found as far as a cut has needed
  // them.
  mutable std::vector<int> Bounds{0};
  mutable std::vector<qreal> Xs{0};

  QTextLine Line() const { return Layout->lineAt(0); }
  // The next boundary found; false at the piece's end.
  bool Extend() const;
};

using TPieceRef = std::shared_ptr<const TPiece>;

quint64 GPiecesShaped = 0;

TPieceRef ShapePiece(const QString& AText, const QFont& AFont) {
  ++GPiecesShaped;
  auto Piece = std::make_shared<TPiece>();
  Piece->Text = AText;
  // Three indicators and more: a run the font may pair otherwise.
  Piece->Regional = AText.size() > 4 && KTV::Graphemes::RegionalIndicatorAt(AText, 0);
  Piece->Layout = std::make_unique<QTextLayout>(AText, AFont);
  QTextOption Option;
  Option.setWrapMode(QTextOption::ManualWrap);
  Option.setTextDirection(Qt::LeftToRight);
  Piece->Layout->setTextOption(Option);
  Piece->Layout->setCacheEnabled(true);
  Piece->Layout->beginLayout();
  QTextLine Line = Piece->Layout->createLine();
  if (Line.isValid()) {
    Line.setLineWidth(1e6);
    Line.setPosition(QPointF(0, 0));
  }
  Piece->Layout->endLayout();
  if (Line.isValid()) {
    Piece->Advance = Line.cursorToX(int(AText.size()));
    Piece->Natural = Line.naturalTextWidth();
    Piece->Ascent = Line.ascent();
    Piece->Descent = Line.descent();
  }
  return Piece;
}

// The pieces of every text, shared between texts: one emoji is shaped once
// for all of them.
QCache<TTextKey, TPieceRef>& Pieces() {
  static QCache<TTextKey, TPieceRef> Cache(8192);
  return Cache;
}

TPieceRef PieceOf(const QString& AText, const QFont& AFont) {
  TTextKey Key{AText, AFont};
  if (TPieceRef* Found = Pieces().object(Key)) return *Found;
  TPieceRef Piece = ShapePiece(AText, AFont);
  Pieces().insert(std::move(Key), new TPieceRef(Piece));
  return Piece;
}

bool TPiece::Extend() const {
  const int At = Bounds.back();
  if (At >= Text.size()) return false;
  int Next = Single ? int(Text.size()) : Layout->nextCursorPosition(At);
  // A run of flags is cut only where the font's pictures end as well: the
  // font joins two indicators into a flag wherever it knows the pair, so
  // in "🇦🇦🇩🇪" it draws a letter, the flag of "🇦🇩" and a letter. The part
  // before a true end is drawn alone as it is drawn in the run.
  if (Regional)
    while (Next < Text.size() &&
           std::abs(Line().cursorToX(Next) - PieceOf(Text.left(Next), Layout->font())->Advance) > 0.001)
      Next = Layout->nextCursorPosition(Next);
  Bounds.push_back(Next);
  Xs.push_back(Line().cursorToX(Next));
  return true;
}

// A grapheme that a colour emoji font would draw: one beyond the basic
// plane, one in emoji presentation (U+FE0F, the keycap U+20E3), or one of
// the symbol blocks that emoji fonts cover. Shaped on its own, it is shared
// by every text that holds it.
bool IsEmojiLike(QStringView AGrapheme) {
  if (AGrapheme.isEmpty()) return false;
  const char32_t First = AGrapheme.size() > 1 && AGrapheme[0].isHighSurrogate() && AGrapheme[1].isLowSurrogate()
                             ? QChar::surrogateToUcs4(AGrapheme[0], AGrapheme[1])
                             : AGrapheme[0].unicode();
  if (First >= 0x10000) return true;
  if (AGrapheme.contains(QChar(0xFE0F)) || AGrapheme.contains(QChar(0x20E3))) return true;
  return (First >= 0x2300 && First <= 0x23FF) || (First >= 0x2600 && First <= 0x27BF) ||
         (First >= 0x2B00 && First <= 0x2BFF);
}

// Whether ALine is drawn left to right as its pieces side by side: no
// character of right-to-left or embedded direction, no tab (whose width
// depends on where it stands).
bool LeftToRightOnly(const QString& ALine) {
  for (const QChar C : ALine) {
    if (C == u'\t') return false;
    switch (C.direction()) {
      case QChar::DirR: case QChar::DirAL: case QChar::DirAN: case QChar::DirRLE: case QChar::DirRLO:
      case QChar::DirLRE: case QChar::DirLRO: case QChar::DirPDF: case QChar::DirRLI: case QChar::DirLRI:
      case QChar::DirFSI: case QChar::DirPDI: return false;
      default: break;
    }
  }
  return true;
}

bool HasLineBreak(const QString& AText) {
  for (const QChar C : AText)
    if (C == u'\n' || C == u'\r' || C == QChar::LineSeparator || C == QChar::ParagraphSeparator) return true;
  return false;
}

// The "…" a text is cut with in AFont and its width, as the text engine
// takes them: the font's own ellipsis, else three of its dots, else the
// ellipsis of a fallback font.
struct TEllipsis {
  QString Text;
  qreal Width = 0;
};

TEllipsis EllipsisOf(const QFont& AFont) {
  const QFontMetricsF Metrics(AFont);
  if (Metrics.inFontUcs4(0x2026)) return {QString(QChar(0x2026)), Metrics.horizontalAdvance(QChar(0x2026))};
  if (Metrics.inFontUcs4(u'.')) return {QStringLiteral("..."), 3 * Metrics.horizontalAdvance(QChar(u'.'))};
  return {QString(QChar(0x2026)), Metrics.horizontalAdvance(QChar(0x2026))};
}

// A text (one line) shaped in pieces.
class TShapedText {
public:
  TShapedText(const QString& AText, const QFont& AFont) : FText(AText), FFont(AFont) {
    FSimple = LeftToRightOnly(AText);
    if (!FSimple) {
      // Kept whole: right-to-left runs are ordered over the whole line.
      Add(PieceOf(AText, AFont), 0);
    } else {
      // Every emoji a piece of its own, and every run of flags (whose
      // indicators the font pairs over the whole run), the rest in runs
      // between them.
      int RunStart = 0;
      int Previous = 0;
      int EmojiStart = -1;  // the emoji piece being gathered, from here to Previous
      const auto EndEmoji = [&] {
        if (EmojiStart < 0) return;
        Add(PieceOf(AText.mid(EmojiStart, Previous - EmojiStart), AFont), EmojiStart);
        EmojiStart = -1;
        RunStart = Previous;
      };
      for (const int End : KTV::Graphemes::Ends(AText)) {
        const QStringView Grapheme = QStringView(AText).mid(Previous, End - Previous);
        // A flag right after a flag's last indicator: the same run.
        const bool GoesOnRun = EmojiStart >= 0 && Previous >= 2 &&
                               KTV::Graphemes::RegionalIndicatorAt(AText, Previous - 2) &&
                               KTV::Graphemes::RegionalIndicatorAt(AText, Previous);
        if (!GoesOnRun) EndEmoji();
        if (!GoesOnRun && IsEmojiLike(Grapheme)) {
          if (RunStart < Previous) Add(PieceOf(AText.mid(RunStart, Previous - RunStart), AFont), RunStart);
          EmojiStart = Previous;
        }
        Previous = End;
      }
      EndEmoji();
      if (RunStart < AText.size()) Add(PieceOf(AText.mid(RunStart), AFont), RunStart);
    }
    if (!FPieces.empty()) {
      FNatural = FXs.back() + FPieces.back()->Natural;
      FAdvance = FXs.back() + FPieces.back()->Advance;
    }
  }

  // As wide as one laid-out line of the text (trailing spaces left out).
  qreal Natural() const { return FNatural; }
  qreal Ascent() const { return FAscent; }
  qreal Descent() const { return FDescent; }

  // Draws the text into ARoom (the cell's text rectangle less its margins)
  // as the style does: the whole text when it fits; else, in a cell of one
  // line, the text cut for "…" where the text engine cuts it; in a cell of
  // wrapped lines that shows only the first, that line and "…" (cut further
  // when both are wider than the room). ABefore runs first, once the text
  // is known to be drawn here. False, having drawn nothing, for what it
  // leaves to the style: centred or right-aligned texts that do not fit or
  // end in spaces, wrapped texts of right-to-left runs or in rows that show
  // more than one line.
  bool Paint(QPainter& APainter, const QRect& ARoom, Qt::Alignment AAlignment, bool AWrap,
             const std::function<void()>& ABefore) {
    const int Width = ARoom.width();
    const Qt::Alignment Horizontal =
        QStyle::visualAlignment(Qt::LeftToRight, AAlignment) & Qt::AlignHorizontal_Mask;
    const bool Left = !(Horizontal & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
    if (FNatural <= Width) {
      if (!Left && ((Horizontal & Qt::AlignJustify) || FText.back().isSpace())) return false;
      // As the text engine aligns a line, in its fixed point (1/64 pixel),
      // by the advance of its text: a last glyph that reaches beyond its
      // advance (the "t" of many fonts) does not move it.
      qreal AlignX = 0;
      if (!Left) {
        const qint64 Free = qRound64((Width - FAdvance) * 64);
        AlignX = (Horizontal & Qt::AlignRight) ? Free / 64.0 : (Free / 2) / 64.0;
      }
      const qreal Top = AlignedTop(ARoom, AAlignment, qCeil(FAscent + FDescent), Width);
      ABefore();
      DrawUpTo(APainter, QPointF(ARoom.x() + AlignX, Top + FAscent), int(FText.size()), false);
      return true;
    }
    if (!Left) return false;

    const TEllipsis Ellipsis = EllipsisOf(FFont);
    // The characters shown before the "…"; -1: nothing, -2: the font
    // metrics' own cut.
    int Kept = -2;
    int BoxHeight = qCeil(FAscent + FDescent);
    if (AWrap) {
      if (!FSimple) return false;
      const int LineEnd = FirstLineEnd(Width);
      const qreal FirstHeight = Height(0, LineEnd);
      // The style shows every line that fits: one line only here.
      if (2 * FirstHeight <= ARoom.height()) return false;
      BoxHeight = std::max(qCeil(FirstHeight), qCeil(Height(LineEnd, int(FText.size()))));
      Kept = LineEnd;
      // The first line and "…", cut where both do not fit.
      qreal End = 0;
      DotsX(LineEnd, &End);
      if (End > Width) {
        const std::optional<int> Cut = FindCut(Width - Ellipsis.Width);
        if (!Cut || *Cut > LineEnd) return false;
        Kept = *Cut;
      }
    } else if (Width - Ellipsis.Width < 0) {
      Kept = -1;
    } else if (FSimple && FText.size() > 1) {
      if (FCutWidth != Width) {
        const std::optional<int> Cut = FindCut(Width - Ellipsis.Width);
        FCutWidth = Width;
        FCut = Cut ? *Cut : -2;
      }
      Kept = FCut;
    }
    const qreal Top = AlignedTop(ARoom, AAlignment, BoxHeight, Width);
    ABefore();
    if (Kept == -1) return true;  // nothing fits: the engine shows nothing
    if (Kept == -2) {
      // The font metrics' own cut, once per width.
      if (!FElided || FElidedWidth != Width) {
        FElided = ShapePiece(QFontMetrics(FFont).elidedText(FText, Qt::ElideRight, Width), FFont);
        FElidedWidth = Width;
      }
      FElided->Layout->draw(&APainter, QPointF(ARoom.x(), Top));
      return true;
    }
    DrawUpTo(APainter, QPointF(ARoom.x(), Top + AscentUpTo(Kept)), Kept, true);
    return true;
  }

private:
  void Add(TPieceRef APiece, int AStart) {
    FXs.push_back(FPieces.empty() ? 0 : FXs.back() + FPieces.back()->Advance);
    FStarts.push_back(AStart);
    FAscent = std::max(FAscent, APiece->Ascent);
    FDescent = std::max(FDescent, APiece->Descent);
    FPieces.push_back(std::move(APiece));
  }
  // The top of the text's layout, AHeight high, placed in ARoom as the
  // style places it (as wide as the room, or as the text when wider).
  qreal AlignedTop(const QRect& ARoom, Qt::Alignment AAlignment, int AHeight, int AWidth) const {
    const QSize Box(qRound(std::max<qreal>(AWidth, FNatural)), AHeight);
    return QStyle::alignedRect(Qt::LayoutDirectionAuto, AAlignment, Box, ARoom).top();
  }
  // The piece that holds character APos.
  size_t PieceAt(int APos) const {
    const auto It = std::upper_bound(FStarts.begin(), FStarts.end(), APos);
    return It == FStarts.begin() ? 0 : size_t(It - FStarts.begin() - 1);
  }
  // Where character APos starts on the line.
  qreal XAt(int APos) const {
    if (FPieces.empty()) return 0;
    if (APos >= FText.size()) return FXs.back() + FPieces.back()->Advance;
    const size_t I = PieceAt(APos);
    const int Within = APos - FStarts[I];
    return FXs[I] + (Within == 0 ? 0 : FPieces[I]->Line().cursorToX(Within));
  }
  // The last grapheme boundary before APos (> 0), as the pieces have them.
  int BoundBefore(int APos) const {
    if (FPieces.empty() || APos <= 0) return 0;
    const size_t I = PieceAt(APos - 1);
    const TPiece& P = *FPieces[I];
    const int Within = APos - FStarts[I];
    while (P.Bounds.back() < Within && P.Extend()) {}
    const auto After = std::lower_bound(P.Bounds.begin(), P.Bounds.end(), Within);
    return FStarts[I] + *(After - 1);
  }
  // The height of a line of the characters AFrom to ATo: the highest
  // ascent and descent of their pieces.
  qreal Height(int AFrom, int ATo) const {
    if (AFrom >= ATo) return 0;
    qreal Up = 0, Down = 0;
    for (size_t I = PieceAt(AFrom); I < FPieces.size() && FStarts[I] < ATo; ++I) {
      Up = std::max(Up, FPieces[I]->Ascent);
      Down = std::max(Down, FPieces[I]->Descent);
    }
    return Up + Down;
  }
  // The ascent of the first AKept characters and a "…".
  qreal AscentUpTo(int AKept) const {
    qreal Up = PieceOf(EllipsisOf(FFont).Text, FFont)->Ascent;
    for (size_t I = 0; I < FPieces.size() && FStarts[I] < AKept; ++I) Up = std::max(Up, FPieces[I]->Ascent);
    return Up;
  }
  // Draws the first AKept characters, and "…" after them when ADots, on
  // the baseline through ABaseline.
  void DrawUpTo(QPainter& APainter, QPointF ABaseline, int AKept, bool ADots) const {
    for (size_t I = 0; I < FPieces.size() && FStarts[I] < AKept; ++I) {
      const TPiece& P = *FPieces[I];
      const QPointF TopLeft = ABaseline + QPointF(FXs[I], -P.Ascent);
      const int Within = AKept - FStarts[I];
      if (Within >= P.Text.size()) {
        P.Layout->draw(&APainter, TopLeft);
      } else {
        for (const QGlyphRun& Run : P.Layout->glyphRuns(0, Within)) APainter.drawGlyphRun(TopLeft, Run);
      }
    }
    if (!ADots) return;
    const TPieceRef Dots = PieceOf(EllipsisOf(FFont).Text, FFont);
    Dots->Layout->draw(&APainter, ABaseline + QPointF(DotsX(AKept), -Dots->Ascent));
  }
  // Where the "…" after the first AKept characters starts, and (AEnd)
  // where it ends. The engine shapes the cut text anew: the last grapheme
  // kept is followed by the "…", no longer by what it was kerned with.
  qreal DotsX(int AKept, qreal* AEnd = nullptr) const {
    const QString Dots = EllipsisOf(FFont).Text;
    if (AKept <= 0) {
      if (AEnd) *AEnd = PieceOf(Dots, FFont)->Advance;
      return 0;
    }
    const int Last = BoundBefore(AKept);
    const TPieceRef Pair = PieceOf(FText.mid(Last, AKept - Last) + Dots, FFont);
    const qreal Start = XAt(Last);
    if (AEnd) *AEnd = Start + Pair->Advance;
    return Start + Pair->Line().cursorToX(AKept - Last);
  }
  // Where the text engine cuts the text for "…" when AAvailable is what the
  // room leaves beside the "…": before the grapheme that reaches it. None
  // when the cut would put a joiner before the "…" (the font metrics cut
  // then).
  std::optional<int> FindCut(qreal AAvailable) const {
    qreal Current = 0;
    for (size_t I = 0; I < FPieces.size(); ++I) {
      const TPiece& P = *FPieces[I];
      for (size_t B = 1;; ++B) {
        if (B >= P.Bounds.size() && !P.Extend()) break;
        Current += P.Xs[B] - P.Xs[B - 1];
        const int Next = FStarts[I] + P.Bounds[B];
        if (Next < FText.size() && Current < AAvailable) continue;
        const int Cut = FStarts[I] + P.Bounds[B - 1];
        if (NextCharJoins(Cut)) return std::nullopt;
        return Cut;
      }
    }
    return std::nullopt;
  }
  // Whether the character at APos (past its non-spacing marks) joins the
  // one before it: the engine then puts a joiner before the "…".
  bool NextCharJoins(int APos) const {
    while (APos < FText.size() && FText[APos].category() == QChar::Mark_NonSpacing) ++APos;
    if (APos >= FText.size()) return false;
    const QChar::JoiningType Joining = FText[APos].joiningType();
    return Joining != QChar::Joining_None && Joining != QChar::Joining_Transparent;
  }
  // Where the first line ends when the text is wrapped at word ends to
  // AWidth, as the text engine wraps it: after the last break whose text
  // (less the spaces before it) fits, or after the first when none does.
  int FirstLineEnd(int AWidth) const {
    int End = -1;
    QTextBoundaryFinder Breaks(QTextBoundaryFinder::Line, FText);
    for (qsizetype Next = Breaks.toNextBoundary(); Next > 0; Next = Breaks.toNextBoundary()) {
      int Ink = int(Next);
      while (Ink > 0 && FText[Ink - 1].isSpace()) --Ink;
      if (End >= 0 && XAt(Ink) > AWidth) break;
      End = int(Next);
      if (Next >= FText.size()) break;
    }
    return End < 0 ? int(FText.size()) : End;
  }

  QString FText;
  QFont FFont;
  bool FSimple = true;
  std::vector<TPieceRef> FPieces;
  std::vector<qreal> FXs;     // where each piece starts
  std::vector<int> FStarts;   // its first character
  qreal FNatural = 0;
  qreal FAdvance = 0;  // to the text's end (it ends in no space where it is aligned)
  qreal FAscent = 0;
  qreal FDescent = 0;
  // The last cut of a line: the width it was found for and the characters
  // kept (-2: the font metrics cut).
  int FCutWidth = -1;
  int FCut = -2;
  // The font metrics' cut of a text kept whole, and its width.
  TPieceRef FElided;
  int FElidedWidth = -1;
};

QCache<TTextKey, TShapedText>& Texts() {
  static QCache<TTextKey, TShapedText> Cache(4096);
  return Cache;
}

TShapedText& ShapedText(const QString& AText, const QFont& AFont) {
  TTextKey Key{AText, AFont};
  if (TShapedText* Found = Texts().object(Key)) return *Found;
  auto* Shaped = new TShapedText(AText, AFont);
  Texts().insert(std::move(Key), Shaped);
  return *Shaped;
}

// ---------------------------------------------------------------------------
// The colour of a cell's text.
//
// The style decides it, and a style sheet's item rules (the selected and the
// hovered entry) change it on the way. It is learnt from the style itself:
// the style draws the cell with a one-letter text on a device that keeps
// nothing but the pen the text is drawn with.

class TPenProbeEngine final : public QPaintEngine {
public:
  TPenProbeEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override {
    Caught = false;
    return true;
  }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& AState) override {
    if (AState.state() & QPaintEngine::DirtyPen) FPen = AState.pen();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF&, const QTextItem&) override {
    if (Caught) return;
    Caught = true;
    TextPen = FPen;
  }
  Type type() const override { return QPaintEngine::User; }

  bool Caught = false;
  QPen TextPen;

private:
  QPen FPen;
};

class TPenProbe final : public QPaintDevice {
public:
  QPaintEngine* paintEngine() const override { return &FEngine; }
  TPenProbeEngine& Engine() { return FEngine; }

protected:
  int metric(PaintDeviceMetric AMetric) const override {
    switch (AMetric) {
      case PdmWidth:
      case PdmHeight: return 4096;
      case PdmWidthMM:
      case PdmHeightMM: return 4096 * 254 / 960;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

private:
  mutable TPenProbeEngine FEngine;
};

struct TPenKey {
  const QWidget* Widget;
  const QStyle* Style;
  int State;
  int Features;
  int Position;
  int Check;
  QRgb Colours[6];
  bool operator==(const TPenKey& AOther) const {
    return Widget == AOther.Widget && Style == AOther.Style && State == AOther.State &&
           Features == AOther.Features && Position == AOther.Position && Check == AOther.Check &&
           std::equal(std::begin(Colours), std::end(Colours), std::begin(AOther.Colours));
  }
};

size_t qHash(const TPenKey& AKey, size_t ASeed = 0) {
  size_t H = qHashMulti(ASeed, quintptr(AKey.Widget), quintptr(AKey.Style), AKey.State, AKey.Features,
                        AKey.Position, AKey.Check);
  for (const QRgb C : AKey.Colours) H = qHashMulti(H, C);
  return H;
}

QHash<TPenKey, QPen>& Pens() {
  static QHash<TPenKey, QPen> Cache;
  return Cache;
}

QPen TextPen(const QStyleOptionViewItem& AOption, const QStyle& AStyle) {
  const QPalette& P = AOption.palette;
  const QPalette::ColorGroup Group = !(AOption.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (AOption.state & QStyle::State_Active) ? QPalette::Active
                                                                              : QPalette::Inactive;
  const TPenKey Key{AOption.widget,
                    &AStyle,
                    int(AOption.state),
                    int(AOption.features & QStyleOptionViewItem::Alternate),
                    int(AOption.viewItemPosition),
                    int(AOption.checkState),
                    {P.color(Group, QPalette::Text).rgba(), P.color(Group, QPalette::HighlightedText).rgba(),
                     P.color(Group, QPalette::Highlight).rgba(), P.color(Group, QPalette::Base).rgba(),
                     P.color(Group, QPalette::AlternateBase).rgba(), P.color(Group, QPalette::WindowText).rgba()}};
  if (auto Found = Pens().constFind(Key); Found != Pens().constEnd()) return *Found;
  QStyleOptionViewItem Probe = AOption;
  Probe.text = QStringLiteral("x");
  static TPenProbe Device;
  {
    QPainter Painter(&Device);
    AStyle.drawControl(QStyle::CE_ItemViewItem, &Probe, &Painter, AOption.widget);
  }
  // What QCommonStyle does when no text came through.
  QPen Pen = Device.Engine().Caught
                 ? Device.Engine().TextPen
                 : QPen(P.color(Group, (AOption.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
  if (Pens().size() > 512) Pens().clear();
  Pens().insert(Key, Pen);
  return Pen;
}

// The margin the style keeps left and right of a cell's text.
int TextMargin(const QStyle& AStyle, const QWidget* AWidget) {
  return AStyle.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, AWidget) + 1;
}

// Whether the cell of AOption is a plain text cell this unit paints.
bool Takes(const QStyleOptionViewItem& AOption) {
  if (!(AOption.features & QStyleOptionViewItem::HasDisplay) || AOption.text.isEmpty()) return false;
  if (AOption.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
    return false;
  if (AOption.state & QStyle::State_Editing) return false;
  if (AOption.direction != Qt::LeftToRight || AOption.textElideMode != Qt::ElideRight) return false;
  if (!AOption.showDecorationSelected) return false;
  return !HasLineBreak(AOption.text);
}

}  // namespace

namespace TCellTexts {

bool PaintCell(QPainter& APainter, const QStyleOptionViewItem& AOption) {
  if (!Takes(AOption)) return false;
  const QWidget* Widget = AOption.widget;
  const QStyle& Style = Widget ? *Widget->style() : *QApplication::style();
  TShapedText& Text = ShapedText(AOption.text, AOption.font);
  // The style's text rectangle, less its margins.
  QStyleOptionViewItem Bare = AOption;
  Bare.text.clear();
  Bare.features &= ~QStyleOptionViewItem::HasDisplay;
  const int Margin = TextMargin(Style, Widget);
  const QRect Room =
      Style.subElementRect(QStyle::SE_ItemViewItemText, &Bare, Widget).adjusted(Margin, 0, -Margin, 0);
  bool Saved = false;
  const bool Drawn = Text.Paint(APainter, Room, AOption.displayAlignment,
                                AOption.features & QStyleOptionViewItem::WrapText, [&] {
                                  // All but the text, by the style; the text in its colour.
                                  const QPen Pen = TextPen(AOption, Style);
                                  Style.drawControl(QStyle::CE_ItemViewItem, &Bare, &APainter, Widget);
                                  APainter.save();
                                  Saved = true;
                                  APainter.setClipRect(AOption.rect);
                                  APainter.setPen(Pen);
                                });
  if (Saved) APainter.restore();
  return Drawn;
}

bool CellSize(const QStyleOptionViewItem& AOption, QSize& ASize) {
  // A wrapped cell is measured by its lines at its width: the style's.
  if (!Takes(AOption) || (AOption.features & QStyleOptionViewItem::WrapText)) return false;
  const QWidget* Widget = AOption.widget;
  const QStyle& Style = Widget ? *Widget->style() : *QApplication::style();
  TShapedText& Text = ShapedText(AOption.text, AOption.font);
  const int Margin = Style.pixelMetric(QStyle::PM_FocusFrameHMargin, &AOption, Widget) + 1;
  ASize = QSize(int(qCeil(Text.Natural())) + 2 * Margin, int(qCeil(Text.Ascent() + Text.Descent())));
  return true;
}

qreal NaturalWidth(const QString& ALine, const QFont& AFont) {
  return ShapedText(ALine, AFont).Natural();
}

quint64 PiecesShaped() {
  return GPiecesShaped;
}

void ForgetColours() {
  Pens().clear();
}

void Clear() {
  Texts().clear();
  Pieces().clear();
  Pens().clear();
}

}  // namespace TCellTexts
