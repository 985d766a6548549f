// Every text of a card and of the table shown whole: the card's date and
// time in the German, the C and the US locale's forms; every table header
// with its sort arrow; the offeror texts and badges and the marketplace
// logos in their columns. Measured in the fonts really drawn with, against
// the rectangles the card painter and the table give them.

#include "CardListTestSupport.h"
#include "components/base/KTV.DataList.Columns.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "components/base/datapainter_fmx.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>

#include <utility>

namespace {

class TextsFit : public TCardListTest {
protected:
  void TearDown() override {
    ResetDefaultFormatSettings();
    TCardListTest::TearDown();
  }
  TKTVDataListTable& Table() const { return *List->TableView(); }

  // The window's table pictures, as it loads them: the logos from the
  // cards' logo files, the offeror badges from their own.
  void LoadTablePictures() {
    const QString Dir = KTV::Files::GetResourcesDir();
    for (int Code = 0; Code <= 255; ++Code) {
      const QString Name = MarketplaceLogoName(TMarketPlaces(Code));
      bool Scaled = false;
      const QString File = TDataPainter::MarketplaceLogo(Code, Scaled);
      if (Name.isEmpty() || File.isEmpty()) continue;
      const QImage Picture(Dir + (Scaled ? File + QStringLiteral("_x1.png") : File));
      ASSERT_FALSE(Picture.isNull()) << File.toStdString();
      Pictures.Add(Name, Picture);
      LogoCodes << Code;
    }
    Pictures.Add(QStringLiteral("list_private"), QImage(Dir + QStringLiteral("privat_de_x1.png")));
    Pictures.Add(QStringLiteral("list_dealer"), QImage(Dir + QStringLiteral("haendler_de_x1.png")));
    ASSERT_FALSE(Pictures.Find(QStringLiteral("list_dealer"))->isNull());
  }

  // A table of AType, shown, with one ad per marketplace that has a logo,
  // dealers and private sellers by turns.
  void MakeTable(TSearchEntryType AType) {
    List = std::make_unique<TKTVDataList>();
    List->resize(1200, 420);
    List->SetBitmapContainer(&Icons);
    List->SetBitmapContainerList(UsePictures ? &Pictures : nullptr);
    List->SetDataType(AType);
    List->SetShowDate(true);
    List->SetViewMode(vmKTVTable);
    const QList<int> Codes = LogoCodes.isEmpty() ? QList<int>{mpMobile, mpAutoScout24} : LogoCodes;
    for (int I = 0; I < Codes.size(); ++I) {
      auto Ad = NewDataEntry(AType);
      ASSERT_NE(Ad, nullptr);
      Ad->ID = I + 1;
      Ad->IntID = QString::number(700 + I);
      Ad->CarLabel = QStringLiteral("Fahrzeug %1").arg(I);
      Ad->Marketplace = TMarketPlaces(Codes[I]);
      Ad->Offeror = I % 2 ? ofPrivate : ofDealer;
      List->AddDataEntry(std::move(Ad), dmCars, false);
    }
    Show();
  }

  TBitmapContainer Pictures;
  QList<int> LogoCodes;
  bool UsePictures = true;
};

// The rectangle the painter gives a text object of a card: its bounds, cut
// at the card's edges.
QRectF PaintedBox(const TCardLayout& ACard, const TCardObject& AObject) {
  return AObject.Bounds.intersected(QRectF(0, 0, ACard.Width, ACard.Height));
}

TEST_F(TextsFit, TheCardsDateAndTimeFitInTheGermanCAndUsForms) {
  // Noon and late evening: "12:49:51 PM" is the US form's longest time.
  const TDateTime Dates[] = {EncodeDateTime(2026, 12, 15, 12, 49, 51), EncodeDateTime(2026, 12, 28, 23, 58, 58)};
  // Under LANG=C the program takes the US forms; QLocale's own C forms too.
  const std::pair<const char*, TFormatSettings> Forms[] = {
      {"de_DE", TFormatSettings::Create(QStringLiteral("de_DE"))},
      {"C", EnglishFormatSettings},
      {"QLocale C", TFormatSettings::Create(QStringLiteral("C"))},
      {"en_US", TFormatSettings::Create(QStringLiteral("en_US"))}};
  for (const auto& [Locale, Settings] : Forms) {
    SetDefaultFormatSettings(Settings);
    // The card list beside the narrow menu, beside the wide one, and a
    // narrow card.
    for (const int Width : {1050, 740, 520}) {
      List = std::make_unique<TKTVDataList>();
      List->resize(Width, 420);
      List->SetBitmapContainer(&Icons);
      List->SetDataMode(dmCars);
      List->SetShowDate(true);
      List->SetViewMode(vmKTV);
      for (int I = 0; I < 2; ++I) {
        auto Ad = ListCar(I + 1);
        Ad->Date = Dates[I];
        List->AddDataEntry(std::move(Ad), dmCars, true);
      }
      Show();
      const int CardWidth = List->CardView()->viewport()->width();
      for (int R = 0; R < List->Items().Count(); ++R) {
        TCardLayout& Card = Row(R)->Card;
        Card.SetWidth(CardWidth);
        const QString Text = DateTimeToStr(Row(R)->CarsData()->Date, Settings);
        SCOPED_TRACE(testing::Message() << Locale << " " << Width << " " << Text.toStdString());
        const TCardObject* Date = nullptr;
        for (const TCardObject& O : Card.Objects())
          if (O.Kind == coText && O.Text == Text) Date = &O;
        ASSERT_NE(Date, nullptr);
        const QFont Font = TKTVFonts::Font(Date->FontPixelSize, Date->Bold, Date->Italic);
        const QRectF Box = PaintedBox(Card, *Date);
        EXPECT_LE(QFontMetricsF(Font).horizontalAdvance(Text), Box.width());
        EXPECT_EQ(QFontMetricsF(Font).elidedText(Text, Qt::ElideRight, Box.width()), Text);
        // Clear of the card's right edge.
        EXPECT_LE(Box.left() + QFontMetricsF(Font).horizontalAdvance(Text), CardWidth - 1.0);
      }
    }
  }
}

TEST_F(TextsFit, EveryTableHeaderFitsWithTheSortArrowOfEitherDirection) {
  for (int T = 0; T < SearchableEntryTypeCount; ++T) {
    MakeTable(TSearchEntryType(T));
    const QHeaderView& Header = *Table().horizontalHeader();
    const int Margin = Header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &Header);
    // A highlighted section draws its label bold.
    QFont Bold = Header.font();
    Bold.setBold(true);
    for (int C = 0; C < List->Model().columnCount(); ++C) {
      const QString Name = List->Model().GetColumnName(C);
      for (TKTVSortDirection D : {sdAscending, sdDescending}) {
        const QString Text = TKTVDataListModel::SortHeaderText(Name, D);
        SCOPED_TRACE(testing::Message() << "type " << T << " " << Text.toStdString());
        const int Room = Header.sectionSize(C) - 2 * Margin;
        for (const QFont& F : {Header.font(), Bold}) {
          EXPECT_LE(QFontMetricsF(F).horizontalAdvance(Text), Room);
          EXPECT_EQ(QFontMetricsF(F).elidedText(Text, Qt::ElideRight, Room), Text);
        }
      }
    }
    // The header the car table opens with.
    if (T == sePKW) {
      EXPECT_EQ(List->Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Datum  ▼"));
    }
  }
}

TEST_F(TextsFit, TheOfferorTextsFitTheirColumnWithoutPictures) {
  UsePictures = false;
  for (int T = 0; T < SearchableEntryTypeCount; ++T) {
    MakeTable(TSearchEntryType(T));
    int Column = -1;
    for (int C = 0; C < List->Model().columnCount(); ++C)
      if (TableColumnKind(List->Model().GetColumnName(C)) == ckOfferor) Column = C;
    ASSERT_GE(Column, 0);
    const int Margin = Table().style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &Table()) + 1;
    for (int R = 0; R < List->Items().Count(); ++R) {
      const QModelIndex Index = List->Model().index(R, Column);
      const QString Text = Index.data(Qt::DisplayRole).toString();
      SCOPED_TRACE(testing::Message() << "type " << T << " " << Text.toStdString());
      ASSERT_FALSE(Text.isEmpty());
      const int Room = Table().visualRect(Index).width() - 2 * Margin;
      EXPECT_LE(QFontMetricsF(Table().font()).horizontalAdvance(Text), Room);
      EXPECT_EQ(QFontMetricsF(Table().font()).elidedText(Text, Qt::ElideRight, Room), Text);
    }
  }
}

// No ink of the label within AInset pixels of the badge's left and right
// inner edges (ABorder pixels of frame), over the badge's middle half (clear
// of its rounded corners): a label that runs into its frame reads as cut.
// Ink: a pixel far from the fill's lightness.
bool LabelKeepsClearOfTheEdges(const QImage& ABadge, int ABorder, int AInset) {
  const QImage Picture = ABadge.convertToFormat(QImage::Format_ARGB32);
  const int H = Picture.height();
  const int Fill = QColor::fromRgba(Picture.pixel(Picture.width() / 2, ABorder + 1)).lightness();
  for (int Y = H / 4 + 1; Y < H - H / 4 - 1; ++Y)
    for (int D = 0; D < AInset; ++D)
      for (const int X : {ABorder + D, Picture.width() - 1 - ABorder - D}) {
        if (qAbs(QColor::fromRgba(Picture.pixel(X, Y)).lightness() - Fill) > 60) return false;
      }
  return true;
}

TEST_F(TextsFit, TheOfferorBadgesAndTheLogosAreShownWholeInTheirColumns) {
  LoadTablePictures();
  // The labels stay inside their badges (the logos' frame is 2 pixels, the
  // offeror badges' fill reaches their edge).
  for (const int Code : LogoCodes) {
    SCOPED_TRACE(Code);
    EXPECT_TRUE(LabelKeepsClearOfTheEdges(*Pictures.Find(MarketplaceLogoName(TMarketPlaces(Code))), 2, 2));
  }
  for (const char* Name : {"list_private", "list_dealer"}) {
    SCOPED_TRACE(Name);
    EXPECT_TRUE(LabelKeepsClearOfTheEdges(*Pictures.Find(QLatin1String(Name)), 0, 3));
  }
  for (int T = 0; T < SearchableEntryTypeCount; ++T) {
    MakeTable(TSearchEntryType(T));
    for (int C = 0; C < List->Model().columnCount(); ++C) {
      const TKTVColumnKind Kind = TableColumnKind(List->Model().GetColumnName(C));
      if (Kind != ckOfferor && Kind != ckMarketplace) continue;
      for (int R = 0; R < List->Items().Count(); ++R) {
        const QModelIndex Index = List->Model().index(R, C);
        const QImage Picture = Index.data(Qt::DecorationRole).value<QImage>();
        SCOPED_TRACE(testing::Message() << "type " << T << " column " << C << " row " << R);
        ASSERT_FALSE(Picture.isNull());
        const QRect Cell = Table().visualRect(Index);
        const QSize Drawn = TFitPictureDelegate::FitSize(Picture.size(), Cell, TKTVDataListTable::PictureMarginX);
        // Never cut: inside the cell with its margins.
        EXPECT_LE(Drawn.width() + 2 * TKTVDataListTable::PictureMarginX, Cell.width());
        // A badge that fits the row's height is drawn at its own size: shrunk
        // further, its label could not be read.
        if (Picture.height() <= Cell.height() - 4) { EXPECT_EQ(Drawn, Picture.size()); }
      }
    }
  }
}

}  // namespace
