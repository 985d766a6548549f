// Every text of the card view and of the table reads on every background it
// is painted on, in both themes: a contrast ratio (relative luminance) of at
// least 4.5 : 1, 3 : 1 for bold text of 14 px and more.
//
// The pairs are taken from what the painter and the views really use: the
// text objects of built cards (also after a price change and a row update),
// the canvas road's data and check rows, the search cards' title and
// criteria line, the table's cell colours and fonts; the backgrounds are the
// header band under title and date, the view's plain, alternate and
// selected rows, the table's plain, alternate and selected rows. The highlight colour of a saved search is only a stripe
// painted over the card's left edge, after the texts: no text lies on it.

#include "CardListTestSupport.h"
#include "components/base/KTV.GUI.CardCanvas.h"
#include "Screenshot.h"
#include "components/base/datapainter_fmx.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

double Channel(int AValue) {
  const double C = AValue / 255.0;
  return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

// The relative luminance of an sRGB colour; alpha is ignored.
double RelativeLuminance(QRgb AColor) {
  return 0.2126 * Channel(qRed(AColor)) + 0.7152 * Channel(qGreen(AColor)) + 0.0722 * Channel(qBlue(AColor));
}

// 1 (same luminance) to 21 (black on white), the same either way round.
double ContrastRatio(QRgb A, QRgb B) {
  const double La = RelativeLuminance(A);
  const double Lb = RelativeLuminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

// Bold text from 14 px reads as large text and needs less.
double RequiredRatio(bool ABold, int APixelSize) {
  return ABold && APixelSize >= 14 ? 3.0 : 4.5;
}

struct TTextUse {
  std::string Role;
  quint32 Color;
  bool Bold;
  int PixelSize;
};

struct TBackground {
  std::string Role;
  quint32 Color;
};

// Texts and the backgrounds they are drawn on; each text is checked against
// each of its backgrounds.
struct TPairs {
  struct TGroup {
    std::vector<TTextUse> Texts;
    std::vector<TBackground> Backgrounds;
  };
  std::vector<TGroup> Groups;

  // Checks each distinct pair once; answers how many.
  int Check(const std::string& AWhere) const {
    std::set<std::tuple<quint32, bool, int, quint32>> Seen;
    int Checked = 0;
    for (const TGroup& G : Groups)
      for (const TTextUse& T : G.Texts)
        for (const TBackground& B : G.Backgrounds) {
          if (!Seen.insert({T.Color, T.Bold, T.PixelSize, B.Color}).second) continue;
          const double Ratio = ContrastRatio(T.Color, B.Color);
          EXPECT_GE(Ratio, RequiredRatio(T.Bold, T.PixelSize))
              << AWhere << ": " << T.Role << " " << QColor::fromRgba(T.Color).name().toStdString()
              << (T.Bold ? " bold " : " ") << T.PixelSize << " px on " << B.Role << " "
              << QColor::fromRgba(B.Color).name().toStdString();
          ++Checked;
        }
    return Checked;
  }
};

// Records the canvas road's texts.
class TTextCanvas : public TMeasuringCardCanvas {
public:
  std::vector<TTextUse> Texts;
  void DrawText(const QString& AText, const QFont& AFont, quint32 AColor, const QRectF& /*ABox*/) override {
    Texts.push_back({AText.toStdString(), AColor, AFont.bold(), AFont.pixelSize()});
  }
  void DrawPicture(const QImage&, const QRectF&, const QString&) override {}
};

class SkinContrast : public TCardListTest {
protected:
  // The texts of every built card of the list: those on the header band
  // (by the band object of that card) and those on the row.
  void AddCardTexts(std::vector<TTextUse>& AOnBand, std::vector<TBackground>& ABands,
                    std::vector<TTextUse>& AOnRow) {
    for (int I = 0; I < List->Items().Count(); ++I) {
      const TCardLayout& Card = Row(I)->Card;
      const TCardObject* Band = Card.FindByID(QStringLiteral("BaseHeader"));
      ASSERT_NE(Band, nullptr);
      ABands.push_back({"header band", Band->FillColor});
      for (const TCardObject& O : Card.Objects()) {
        if (O.Kind != coText || !O.Visible || O.Text.trimmed().isEmpty()) continue;
        const std::string Role = (O.ID.isEmpty() ? O.Text : O.ID).toStdString();
        const TTextUse Use{Role, O.TextColor, O.Bold, O.FontPixelSize};
        (O.Bounds.top() < Band->Bounds.bottom() ? AOnBand : AOnRow).push_back(Use);
      }
      TTextCanvas Canvas;
      auto& Painter = dynamic_cast<TDataPainter&>(*List->Model().Painter());
      Painter.DrawMainData(Canvas, List->Model(), *Row(I), QRectF(270, 22, 250, 40), List->Theme());
      Painter.DrawCheckData(Canvas, List->Model(), *Row(I), QRectF(270, 62, 250, 40), List->Theme());
      AOnRow.insert(AOnRow.end(), Canvas.Texts.begin(), Canvas.Texts.end());
    }
  }

  // A fresh list in that theme.
  void NewList(TKTVDataListTheme ATheme) {
    List = std::make_unique<TKTVDataList>();
    List->resize(720, 420);
    List->SetBitmapContainer(&Icons);
    List->SetTheme(ATheme);
  }
};

TEST_F(SkinContrast, ContrastRatioFollowsTheRelativeLuminanceFormula) {
  struct TCase {
    QRgb A, B;
    double Ratio;
  };
  for (const TCase& C : {TCase{0xFF000000, 0xFFFFFFFF, 21.0}, TCase{0xFFFFFFFF, 0xFF000000, 21.0},
                         TCase{0xFF777777, 0xFF777777, 1.0}, TCase{0xFFFF0000, 0xFFFFFFFF, 3.998},
                         TCase{0xFF777777, 0xFFFFFFFF, 4.478}, TCase{0xFFFDEC38, 0xFFFFFFFF, 1.220}}) {
    SCOPED_TRACE(testing::Message() << std::hex << C.A << " " << C.B);
    EXPECT_NEAR(ContrastRatio(C.A, C.B), C.Ratio, 0.002);
  }
  EXPECT_EQ(RequiredRatio(true, 14), 3.0);
  EXPECT_EQ(RequiredRatio(false, 14), 4.5);
  EXPECT_EQ(RequiredRatio(true, 13), 4.5);
}

TEST_F(SkinContrast, EveryTextColourReadsOnEveryBackgroundItIsDrawnOn) {
  int Checked = 0;
  for (const TKTVDataListTheme Theme : {pdtLight, pdtDark}) {
    const std::string Where = Theme == pdtDark ? "dark" : "light";
    SCOPED_TRACE(Where);

    // --- Vehicle cards: built, after a price change, after a row update.
    NewList(Theme);
    MakeCarList(4);
    Row(0)->CostsChanged = true;
    List->Model().ReAddData();
    Row(1)->CostsChanged = true;
    Row(1)->UpdateEntry();
    Row(2)->UpdateEntry();
    std::vector<TTextUse> OnBand, OnRow;
    std::vector<TBackground> Bands;
    AddCardTexts(OnBand, Bands, OnRow);
    const TKTVListSkin& Skin = Theme == pdtDark ? SkinDark : SkinLight;
    // The changed price is among them, bold and 14 px.
    ASSERT_TRUE(std::any_of(OnRow.begin(), OnRow.end(), [&](const TTextUse& T) {
      return T.Color == Skin.FPriceChangedTextColor && T.Bold && T.PixelSize == 14;
    }));
    std::vector<TBackground> Rows = {{"card", View().BackgroundColor()},
                                     {"selected card", View().SelectionColor()},
                                     {"painted row", TDataPainter::BackgroundColor(Theme)}};
    if (View().AlternateColor() != 0) Rows.push_back({"alternate card", View().AlternateColor()});
    // A card view whose theme was never set selects in its own colour.
    if (Theme == pdtLight) {
      TKTVDataListModel Model;
      Model.SetViewMode(vmKTV);
      TKTVDataListView Unset(&Model);
      Rows.push_back({"selected card, no theme", Unset.SelectionColor()});
    }
    TPairs Cards;
    Cards.Groups.push_back({OnBand, Bands});
    Cards.Groups.push_back({OnRow, Rows});
    Checked += Cards.Check(Where + " vehicle card");

    // The telephone line stands apart from the other texts of the row.
    const QColor Phone = QColor::fromRgba(Skin.FGeneralTextColor2);
    EXPECT_GE(Phone.hsvSaturation(), 128);
    EXPECT_NE(Skin.FGeneralTextColor2, Skin.FGeneralDataColor);
    EXPECT_NE(Skin.FGeneralTextColor2, Skin.FGeneralTextColor3);

    // --- Search cards: title and criteria line in the view's colours.
    NewList(Theme);
    MakeSearchList({QStringLiteral("Golf"), QStringLiteral("Astra"), QStringLiteral("Fabia")});
    std::vector<TBackground> SearchRows = {{"search card", View().BackgroundColor()},
                                           {"selected search card", View().SelectionColor()}};
    if (View().AlternateColor() != 0) SearchRows.push_back({"alternate search card", View().AlternateColor()});
    TPairs Searches;
    Searches.Groups.push_back({{{"search title", View().TitleColor(), false, View().TextSize + 1},
                                {"criteria line", View().SubTitleColor(), false, View().TextSize - 1}},
                               SearchRows});
    Checked += Searches.Check(Where + " search card");

    // --- The table: every column's colour and font on plain, alternate and
    // selected rows. The table is built in the other theme first: it follows
    // the list's theme as the cell colours do.
    NewList(Theme == pdtDark ? pdtLight : pdtDark);
    MakeCarList(2);
    List->SetViewMode(vmKTVTable);
    List->SetTheme(Theme);
    QApplication::processEvents();
    TKTVDataListTable* Table = List->TableView();
    ASSERT_NE(Table, nullptr);
    const QPalette& P = Table->palette();
    std::vector<TTextUse> Cells;
    const TKTVDataListModel& M = List->Model();
    for (int C = 0; C < M.columnCount(); ++C) {
      const QModelIndex I = M.index(0, C);
      const QVariant Fore = M.data(I, Qt::ForegroundRole);
      const QVariant Font = M.data(I, Qt::FontRole);
      const QFont F = Font.isValid() ? Font.value<QFont>() : Table->font();
      Cells.push_back({"column " + M.headerData(C, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
                       Fore.isValid() ? Fore.value<QColor>().rgba() : P.color(QPalette::Text).rgba(), F.bold(),
                       F.pixelSize()});
    }
    ASSERT_FALSE(Cells.empty());
    TPairs Table1;
    Table1.Groups.push_back({Cells,
                             {{"table row", P.color(QPalette::Base).rgba()},
                              {"alternate table row", P.color(QPalette::AlternateBase).rgba()}}});
    // A selected row shows every value in the highlighted text colour.
    Table1.Groups.push_back({{{"selected value", P.color(QPalette::HighlightedText).rgba(), false, -1}},
                             {{"selected table row", P.color(QPalette::Highlight).rgba()}}});
    Checked += Table1.Check(Where + " table");
  }
  // Both themes, every group: many more pairs than colours.
  EXPECT_GT(Checked, 40);
}

// The telephone line as a card view paints it on the selected card: the
// pixels the number adds (a card with the number against the same card
// without) reach the contrast against the selection colour.
TEST_F(SkinContrast, TelephoneOfTheSelectedCardReadsAsPainted) {
  for (const TKTVDataListTheme Theme : {pdtLight, pdtDark}) {
    const std::string Where = Theme == pdtDark ? "dark" : "light";
    SCOPED_TRACE(Where);
    QImage Shots[2];
    QRect PhoneBox;
    quint32 Selection = 0;
    for (const bool WithPhone : {true, false}) {
      NewList(Theme);
      List->SetDataMode(dmCars);
      List->SetShowDate(true);
      List->SetViewMode(vmKTV);
      // New rows go on top: the one with or without the number is row 0.
      List->AddDataEntry(ListCar(8), dmCars, true);
      auto Ad = ListCar(7, QStringLiteral("Opel Astra Sports Tourer"));
      if (!WithPhone) Ad->Telephone.clear();
      List->AddDataEntry(std::move(Ad), dmCars, true);
      Show();
      List->SetItemIndex(0);
      QApplication::processEvents();
      Shots[WithPhone ? 0 : 1] = Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (WithPhone) {
        TScreenshot::Save(*List, QString::fromStdString(Where));
        PhoneBox = QRectF(Row(0)->Card.FindByID(QStringLiteral("PhoneData"))->Bounds)
                       .translated(View().RowRect(0).topLeft())
                       .toAlignedRect()
                       .intersected(Shots[0].rect());
        Selection = View().SelectionColor();
      }
    }
    ASSERT_FALSE(PhoneBox.isEmpty());
    ASSERT_EQ(Shots[0].size(), Shots[1].size());
    // The box shows the selected background where the number is not.
    std::map<QRgb, int> Counts;
    int Changed = 0;
    double Strongest = 1.0;
    QRgb StrongestPixel = 0;
    for (int Y = PhoneBox.top(); Y <= PhoneBox.bottom(); ++Y)
      for (int X = PhoneBox.left(); X <= PhoneBox.right(); ++X) {
        const QRgb With = Shots[0].pixel(X, Y) | 0xFF000000;
        ++Counts[Shots[1].pixel(X, Y) | 0xFF000000];
        if (With == (Shots[1].pixel(X, Y) | 0xFF000000)) continue;
        ++Changed;
        const double Ratio = ContrastRatio(With, Selection);
        if (Ratio > Strongest) {
          Strongest = Ratio;
          StrongestPixel = With;
        }
      }
    const auto Most = std::max_element(Counts.begin(), Counts.end(),
                                       [](const auto& A, const auto& B) { return A.second < B.second; });
    EXPECT_EQ(Most->first, Selection | 0xFF000000) << "background under the number";
    // "Tel.: +49 (0)305557" leaves many pixels.
    EXPECT_GT(Changed, 100);
    EXPECT_GE(Strongest, 4.5) << "telephone pixel " << QColor(StrongestPixel).name().toStdString() << " on "
                              << QColor::fromRgba(Selection).name().toStdString();
  }
}

}  // namespace
