// The tables' cells drawn from texts shaped once (TCellTexts through the
// tables' delegate): pixel for pixel what the style draws (plain texts,
// emoji of every kind, texts cut for "…", centred and right-aligned ones,
// right-to-left ones, the selected row, the program's light and dark style
// sheets), the size the style gives a cell, and a text shaped once: neither
// a repaint nor a new column width nor another text with the same emoji
// shapes it again.

#include "components/KTV.DataList.CellTexts.h"
#include "components/KTV.DataList.TableView.h"
#include "core/KTV.Utils.Graphemes.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextLayout>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The texts of the cells: plain, emoji of every kind (beyond the basic
// plane, in emoji presentation, joined families, skin tones, flags,
// keycaps), marks, right-to-left runs, a tab, trailing spaces.
const QStringList CellTexts = {
    u"Volkswagen Golf VII 1.4 TSI Highline"_s,
    u"🚗 Golf 🔥🔥 TÜV neu ✨ 8-fach bereift 💰💰💰"_s,
    u"👨‍👩‍👧‍👦 Familienauto 👍🏽 Top ❤️ Zustand 🇩🇪 1️⃣ Hand ☀️⛽"_s,
    u"🚗🚙🚕🛻🚐🚚🏎️🚓🚑🚒🚜🛵🏍️🚲🛴🚘🚖🚔🚍🚌🚎🚛🚗🚙🚕🛻🚐🚚🏎️🚓🚑🚒🚜🛵"_s,
    u"Café Ångström naïve Ĳssel Ǆ ﬁnale"_s,
    u"Golf Variant 🚗🔥🔥 Kombi"_s,
    u"Audi A4 سيارة للبيع 🚗 رائعة Avant"_s,
    u"עברית Golf 🔥"_s,
    u"Preis\tVB 🔥"_s,
    u"Opel Astra 🚗  "_s,
    u"9.500"_s,
    u"x"_s,
    u"🔥"_s,
};

// Flags after an emoji or a symbol, in runs, in odd runs and in a run the
// font pairs otherwise than the standard ("🇦🇦🇩🇪": a letter, the flag of
// "🇦🇩", a letter), beside the other sequences the texts are cut at.
const QStringList FlagTexts = {
    u"Import 🚗🇩🇪🇺🇦 Export"_s,
    u"✅🇩🇪 TÜV neu 🔥🇩🇪"_s,
    u"©🇩🇪 Händler ♥🇦🇹 ☀️🇨🇭 ⭐🇫🇷"_s,
    u"🇩🇪🇦🇹🇨🇭🇫🇷🇮🇹🇳🇱🇧🇪🇵🇱🇨🇿🇩🇰🇸🇪🇳🇴"_s,
    u"Flaggen 🇩🇪🇺🇦🇫 und 🇦🇦🇩🇪 und 🇩́🇪"_s,
    u"🏳️‍🌈🇩🇪 👍🏽🇦🇹 1️⃣🇨🇭 👨‍👩‍👧🇮🇹 🚗‍🇩🇪 🏴󠁧󠁢󠁥󠁮󠁧󠁿🇬🇧"_s,
    u"🇺🇦🚗🇩🇪🔥🇦🇹💰"_s,
};

// A column of a table: its width and its texts' alignment.
struct TColumn {
  int Width;
  Qt::Alignment Align;
};

const std::vector<TColumn> MixedColumns = {{60, Qt::AlignLeft | Qt::AlignVCenter},
                                           {140, Qt::AlignLeft | Qt::AlignVCenter},
                                           {420, Qt::AlignLeft | Qt::AlignVCenter},
                                           {90, Qt::AlignCenter},
                                           {90, Qt::AlignRight | Qt::AlignVCenter}};

// A table of the texts in columns of several widths and alignments, shown.
struct TTableShot {
  QStandardItemModel Model;
  QTableView View;

  // AWrap: the cells wrap their texts at word ends (in rows of ARowHeight).
  explicit TTableShot(bool AOurs, const QStringList& ATexts = CellTexts, bool AWrap = false, int ARowHeight = 19,
                      const std::vector<TColumn>& AColumns = MixedColumns, int ASelectedRow = 2) {
    Model.setColumnCount(int(AColumns.size()));
    for (const QString& Text : ATexts) {
      QList<QStandardItem*> Row;
      for (const TColumn& Column : AColumns) {
        auto* Item = new QStandardItem(Text);
        Item->setData(int(Column.Align), Qt::TextAlignmentRole);
        Item->setEditable(false);
        Row << Item;
      }
      Model.appendRow(Row);
    }
    View.setModel(&Model);
    if (AOurs) View.setItemDelegate(new TFitPictureDelegate(&View));
    View.setSelectionBehavior(QAbstractItemView::SelectRows);
    View.setWordWrap(AWrap);
    View.setAlternatingRowColors(true);
    View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View.verticalHeader()->setMinimumSectionSize(ARowHeight);
    View.verticalHeader()->setDefaultSectionSize(ARowHeight);
    int Wide = 40;
    for (size_t C = 0; C < AColumns.size(); ++C) {
      View.setColumnWidth(int(C), AColumns[C].Width);
      Wide += AColumns[C].Width;
    }
    View.resize(std::max(880, Wide), std::max(300, 40 + ARowHeight * int(ATexts.size())));
    if (ASelectedRow >= 0) View.selectRow(ASelectedRow);
    View.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
  }
  QImage Shot() {
    QApplication::processEvents();
    return View.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
};

int DifferentPixels(const QImage& A, const QImage& B) {
  if (A.size() != B.size()) return -1;
  int Count = 0;
  for (int Y = 0; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X) Count += A.pixel(X, Y) != B.pixel(X, Y);
  return Count;
}

QString StyleFile(const QString& AName) {
  QFile File(KTV::Files::GetResourcesDir() + u"styles/"_s + AName);
  return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

class CellTextsTest : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    TCellTexts::Clear();
  }
  void TearDown() override {
    qApp->setStyleSheet(QString());
    TCellTexts::Clear();
    TTempHomeTest::TearDown();
  }
};

TEST_F(CellTextsTest, TheColourEmojiFontIsThere) {
  // Every check below means more with the font that makes emoji dear.
  EXPECT_TRUE(QFontDatabase::families().contains(u"Noto Color Emoji"_s))
      << "the colour emoji font (fonts-noto-color-emoji) is not installed";
}

TEST_F(CellTextsTest, EveryCellLooksAsTheStyleDrawsIt) {
  // One line per row (the vehicles table), and wrapped texts in rows of
  // one line (the ranked tables).
  for (const bool Wrap : {false, true})
  for (const char* Sheet : {"", "app_light.qss", "app_dark.qss"}) {
    SCOPED_TRACE(testing::Message() << Sheet << (Wrap ? " wrapped" : ""));
    const QString Text = *Sheet ? StyleFile(QString::fromLatin1(Sheet)) : QString();
    if (*Sheet) {
      ASSERT_FALSE(Text.isEmpty()) << Sheet;
    }
    qApp->setStyleSheet(Text);
    TTableShot Style(false, CellTexts, Wrap, Wrap ? 17 : 19);
    TTableShot Ours(true, CellTexts, Wrap, Wrap ? 17 : 19);
    const QImage Expected = Style.Shot();
    const QImage Drawn = Ours.Shot();
    const int Differ = DifferentPixels(Expected, Drawn);
    EXPECT_EQ(Differ, 0) << "pixels that differ from the style's drawing";
    if (Differ != 0) {
      // Both pictures beside the other screenshots, to look at.
      if (const QString Dir = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR"); !Dir.isEmpty()) {
        QDir().mkpath(Dir);
        const QString Name = QString::fromLatin1(Sheet) + (Wrap ? u"-wrapped"_s : QString()) + u".png"_s;
        Expected.save(Dir + u"/CellTexts-style-"_s + Name);
        Drawn.save(Dir + u"/CellTexts-ours-"_s + Name);
      }
      // Which cells differ, for the failure's message.
      for (int R = 0; R < Style.Model.rowCount(); ++R)
        for (int C = 0; C < Style.Model.columnCount(); ++C) {
          const QRect Cell = Style.View.visualRect(Style.Model.index(R, C));
          if (DifferentPixels(Expected.copy(Cell), Drawn.copy(Cell)) != 0)
            ADD_FAILURE() << "row " << R << " column " << C << ": " << CellTexts[R].toStdString();
        }
    }
  }
}

// Where the text fits, a flag is drawn as the style draws it: after an
// emoji or a symbol, in runs, in odd runs, in a run the font pairs
// otherwise; left, centred and right, light and dark, selected or not.
TEST_F(CellTextsTest, AFlagLooksAsTheStyleDrawsItWhereTheTextFits) {
  const std::vector<TColumn> Fitting = {{640, Qt::AlignLeft | Qt::AlignVCenter},
                                        {640, Qt::AlignCenter},
                                        {640, Qt::AlignRight | Qt::AlignVCenter}};
  for (const QString& Text : FlagTexts) {
    ASSERT_LT(TCellTexts::NaturalWidth(Text, QApplication::font()), 600) << Text.toStdString();
  }
  for (const char* Sheet : {"", "app_light.qss", "app_dark.qss"}) {
    SCOPED_TRACE(Sheet);
    const QString SheetText = *Sheet ? StyleFile(QString::fromLatin1(Sheet)) : QString();
    ASSERT_EQ(SheetText.isEmpty(), !*Sheet) << Sheet;
    qApp->setStyleSheet(SheetText);
    TTableShot Style(false, FlagTexts, false, 19, Fitting, 1);
    TTableShot Ours(true, FlagTexts, false, 19, Fitting, 1);
    const QImage Expected = Style.Shot();
    const QImage Drawn = Ours.Shot();
    ASSERT_EQ(Expected.size(), Drawn.size());
    for (int R = 0; R < Style.Model.rowCount(); ++R)
      for (int C = 0; C < Style.Model.columnCount(); ++C) {
        const QRect Cell = Style.View.visualRect(Style.Model.index(R, C));
        const int Differ = DifferentPixels(Expected.copy(Cell), Drawn.copy(Cell));
        EXPECT_EQ(Differ, 0) << "row " << R << " column " << C << ": " << FlagTexts[R].toStdString();
        if (const QString Dir = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR"); Differ != 0 && !Dir.isEmpty()) {
          QDir().mkpath(Dir);
          const QString Name = u"/CellTexts-flags-%1-%2-%3-"_s.arg(QString::fromLatin1(Sheet)).arg(R).arg(C);
          Expected.copy(Cell).save(Dir + Name + u"style.png"_s);
          Drawn.copy(Cell).save(Dir + Name + u"ours.png"_s);
        }
      }
  }
}

// Where a cell cuts its text for "…", it keeps whole graphemes: the cell
// looks exactly as the style draws the text's first whole graphemes and a
// "…" (the style, cutting the text itself, splits a flag after an emoji
// and shows a letter), and it keeps as many as fit.
TEST_F(CellTextsTest, ACutTextKeepsItsFlagsWhole) {
  const QString Dots(QChar(0x2026));
  const int Widths[] = {24, 45, 70, 100, 130, 170, 220, 300};
  int Cut = 0;
  for (const char* Sheet : {"", "app_dark.qss"})
  for (const bool Selected : {false, true}) {
    SCOPED_TRACE(testing::Message() << Sheet << (Selected ? " selected" : ""));
    const QString SheetText = *Sheet ? StyleFile(QString::fromLatin1(Sheet)) : QString();
    ASSERT_EQ(SheetText.isEmpty(), !*Sheet) << Sheet;
    qApp->setStyleSheet(SheetText);
    for (const int Width : Widths) {
      SCOPED_TRACE(testing::Message() << Width << " pixels");
      const std::vector<TColumn> Column = {{Width, Qt::AlignLeft | Qt::AlignVCenter}};
      const auto Prepare = [&](TTableShot& AShot) {
        AShot.View.setAlternatingRowColors(false);
        AShot.View.setFocusPolicy(Qt::NoFocus);
        AShot.View.clearFocus();
        AShot.View.clearSelection();
        if (Selected) AShot.View.selectAll();
      };
      TTableShot Ours(true, FlagTexts, false, 19, Column, -1);
      Prepare(Ours);
      const QImage Drawn = Ours.Shot();
      const QStyle& Style = *Ours.View.style();
      // The text's room: the cell less its grid line and the style's
      // margins.
      const int Room = Width - (Ours.View.showGrid() ? 1 : 0) -
                       2 * (Style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &Ours.View) + 1);
      const auto Wide = [&](const QString& AText) { return TCellTexts::NaturalWidth(AText, Ours.View.font()); };
      // Per text: its first k whole graphemes and "…", for every k; the
      // whole text last. Those that fit the room drawn by the style, all in
      // one table.
      QStringList Candidates;
      QStringList Fitting;
      std::vector<int> First;
      std::vector<int> Row;  // where a candidate stands in the table; -1: too wide
      for (const QString& Text : FlagTexts) {
        First.push_back(int(Candidates.size()));
        const std::vector<int> Ends = KTV::Graphemes::Ends(Text);
        Candidates << Dots;
        for (size_t K = 0; K + 1 < Ends.size(); ++K) Candidates << Text.left(Ends[K]) + Dots;
        Candidates << Text;
      }
      First.push_back(int(Candidates.size()));
      for (const QString& Candidate : Candidates) {
        Row.push_back(Wide(Candidate) <= Room + 0.5 ? int(Fitting.size()) : -1);
        if (Row.back() >= 0) Fitting << Candidate;
      }
      TTableShot Expected(false, Fitting, false, 19, Column, -1);
      Prepare(Expected);
      const QImage Pictures = Expected.Shot();
      for (int R = 0; R < FlagTexts.size(); ++R) {
        const QString& Text = FlagTexts[R];
        SCOPED_TRACE(Text.toStdString());
        const std::vector<int> Ends = KTV::Graphemes::Ends(Text);
        const QStringList Mine = Candidates.mid(First[size_t(R)], First[size_t(R) + 1] - First[size_t(R)]);
        const QImage Cell = Drawn.copy(Ours.View.visualRect(Ours.Model.index(R, 0)));
        int Match = -1;
        for (int K = 0; K < Mine.size() && Match < 0; ++K) {
          const int At = Row[size_t(First[size_t(R)] + K)];
          if (At < 0) continue;
          if (DifferentPixels(Cell, Pictures.copy(Expected.View.visualRect(Expected.Model.index(At, 0)))) == 0)
            Match = K;
        }
        if (Match < 0) {
          ADD_FAILURE() << "the cell shows no whole graphemes and \"…\"";
          if (const QString Dir = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR"); !Dir.isEmpty()) {
            QDir().mkpath(Dir);
            Cell.save(Dir + u"/CellTexts-cut-%1-%2.png"_s.arg(Width).arg(R));
          }
          continue;
        }
        Cut += Match + 1 < Mine.size();
        // As many as fit: one grapheme more and the "…" do not (a flag's
        // indicator the font pairs with the one after it is no end).
        if (Match + 1 < Mine.size()) {
          const int End = Match + 1 < Mine.size() - 1 ? Ends[size_t(Match)] : int(Text.size());
          // Where the font draws a flag over the end, the text is no longer
          // as wide there as its first graphemes alone.
          const auto XAt = [&](const QString& AText, int APos) {
            QTextLayout Layout(AText, Ours.View.font());
            Layout.beginLayout();
            QTextLine Line = Layout.createLine();
            Line.setLineWidth(1e6);
            Layout.endLayout();
            return Line.cursorToX(APos);
          };
          const bool FontPairsOver = std::abs(XAt(Text, End) - XAt(Text.left(End), End)) > 0.5;
          if (!FontPairsOver)
            EXPECT_GT(Wide(Mine[Match + 1]), Room - 1.0)
                << "kept " << Mine[Match].toStdString() << ", and " << Mine[Match + 1].toStdString()
                << " would fit";
        }
      }
    }
  }
  EXPECT_GT(Cut, 50) << "texts cut for \"…\"";
}

TEST_F(CellTextsTest, ACellsSizeIsTheStyles) {
  const QStringList Texts = CellTexts + FlagTexts;
  TTableShot Style(false, Texts);
  TTableShot Ours(true, Texts);
  for (int R = 0; R < Style.Model.rowCount(); ++R)
    for (int C = 0; C < Style.Model.columnCount(); ++C) {
      SCOPED_TRACE(Texts[R].toStdString());
      EXPECT_EQ(Ours.View.sizeHintForIndex(Ours.Model.index(R, C)),
                Style.View.sizeHintForIndex(Style.Model.index(R, C)));
    }
  // A double click on a column's edge fits the column to its texts.
  Style.View.resizeColumnToContents(2);
  Ours.View.resizeColumnToContents(2);
  EXPECT_EQ(Ours.View.columnWidth(2), Style.View.columnWidth(2));
}

TEST_F(CellTextsTest, ALinesWidthIsTheWidthOfItsLaidOutText) {
  const QFont Font = QApplication::font();
  for (const QString& Text : CellTexts + FlagTexts) {
    SCOPED_TRACE(Text.toStdString());
    QTextLayout Layout(Text, Font);
    Layout.beginLayout();
    QTextLine Line = Layout.createLine();
    Line.setLineWidth(1e6);
    Layout.endLayout();
    EXPECT_DOUBLE_EQ(TCellTexts::NaturalWidth(Text, Font), Line.naturalTextWidth());
  }
}

TEST_F(CellTextsTest, ATextIsShapedOnceAndAnEmojiOnceForEveryText) {
  // Texts drawn left to right (one with right-to-left runs or a tab is
  // kept whole and cut by the font metrics, once for each new width).
  QStringList LeftToRight;
  for (const QString& Text : CellTexts)
    if (!Text.contains(u'\t') && !Text.isRightToLeft() && !Text.contains(u"س"_s) && !Text.contains(u"ע"_s))
      LeftToRight << Text;
  ASSERT_GE(LeftToRight.size(), 8);
  TTableShot Ours(true, LeftToRight);
  Ours.Shot();
  const quint64 Shown = TCellTexts::PiecesShaped();
  EXPECT_GT(Shown, 0u);
  // A repaint and another row selected: nothing is shaped again.
  Ours.View.viewport()->repaint();
  Ours.View.selectRow(5);
  Ours.Shot();
  EXPECT_EQ(TCellTexts::PiecesShaped(), Shown);
  // A wider and a narrower column: the texts are cut elsewhere, and only
  // the grapheme before each new cut is shaped again beside the "…" (the
  // engine shapes the cut text anew, which changes its kerning), no text.
  Ours.View.setColumnWidth(1, 260);
  Ours.Shot();
  Ours.View.setColumnWidth(1, 70);
  Ours.Shot();
  EXPECT_LE(TCellTexts::PiecesShaped() - Shown, quint64(2 * LeftToRight.size()));
  // Back and forth again: nothing at all.
  const quint64 Widths = TCellTexts::PiecesShaped();
  for (const int Width : {260, 70, 140}) {
    Ours.View.setColumnWidth(1, Width);
    Ours.Shot();
  }
  EXPECT_EQ(TCellTexts::PiecesShaped(), Widths);

  // New texts of emoji met before, between new words: only the words are
  // shaped.
  const quint64 Before = TCellTexts::PiecesShaped();
  const QFont Font = Ours.View.font();
  TCellTexts::NaturalWidth(u"🚗🚙🚕 Neu 🔥🔥 Angebot 💰"_s, Font);
  TCellTexts::NaturalWidth(u"🚗🔥💰🚙🚕🔥🔥💰🚗"_s, Font);
  EXPECT_EQ(TCellTexts::PiecesShaped() - Before, 2u) << "\" Neu \" and \" Angebot \"";
}

}  // namespace
