// The tables' cells drawn from texts shaped once (TCellTexts through the
// tables' delegate): pixel for pixel what the style draws (plain texts,
// emoji of every kind, texts cut for "…", centred and right-aligned ones,
// right-to-left ones, the selected row, the program's light and dark style
// sheets), the size the style gives a cell, and a text shaped once: neither
// a repaint nor a new column width nor another text with the same emoji
// shapes it again.

#include "components/KTV.DataList.CellTexts.h"
#include "components/KTV.DataList.TableView.h"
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

// A table of the texts in columns of several widths and alignments, shown.
struct TTableShot {
  QStandardItemModel Model;
  QTableView View;

  // AWrap: the cells wrap their texts at word ends (in rows of ARowHeight).
  explicit TTableShot(bool AOurs, const QStringList& ATexts = CellTexts, bool AWrap = false, int ARowHeight = 19) {
    const int Widths[] = {60, 140, 420, 90, 90};
    const Qt::Alignment Aligns[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                    Qt::AlignRight | Qt::AlignVCenter};
    Model.setColumnCount(int(std::size(Widths)));
    for (const QString& Text : ATexts) {
      QList<QStandardItem*> Row;
      for (size_t C = 0; C < std::size(Widths); ++C) {
        auto* Item = new QStandardItem(Text);
        Item->setData(int(Aligns[C]), Qt::TextAlignmentRole);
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
    for (size_t C = 0; C < std::size(Widths); ++C) View.setColumnWidth(int(C), Widths[C]);
    View.resize(880, 300);
    View.selectRow(2);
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

TEST_F(CellTextsTest, ACellsSizeIsTheStyles) {
  TTableShot Style(false);
  TTableShot Ours(true);
  for (int R = 0; R < Style.Model.rowCount(); ++R)
    for (int C = 0; C < Style.Model.columnCount(); ++C) {
      SCOPED_TRACE(CellTexts[R].toStdString());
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
  for (const QString& Text : CellTexts) {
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
