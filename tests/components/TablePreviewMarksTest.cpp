// The card under the table (table view) draws the ticks of the check rows
// as the card view draws them for the same ad, whether the list got its
// icons before or after it turned to the table.

#include "CardListTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

namespace {

// A tick in a colour nothing else on a card has.
constexpr QRgb TickColour = 0xFF12C456;

struct TTicks {
  int Pixels = 0;
  QRect Bounds;
};

TTicks TicksIn(const QImage& AImage) {
  TTicks R;
  const QImage Image = AImage.convertToFormat(QImage::Format_ARGB32);
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (Image.pixel(X, Y) == TickColour) {
        ++R.Pixels;
        R.Bounds |= QRect(X, Y, 1, 1);
      }
  return R;
}

class TablePreviewMarks : public TCardListTest {
protected:
  void SetUp() override {
    TCardListTest::SetUp();
    QImage Tick(16, 16, QImage::Format_ARGB32);
    Tick.fill(TickColour);
    Marks.Add(QStringLiteral("checked"), Tick);
  }

  // A fresh list with one car (ABS, air conditioning and navigation ticked).
  void MakeList() {
    List = std::make_unique<TKTVDataList>();
    List->resize(720, 420);
    TKTVDataListLanguage Captions;
    Captions.Lang = QStringLiteral("Deutsch");
    List->SetTranslation(Captions);
    List->SetShowDate(true);
  }
  QImage CardViewPicture() {
    EXPECT_NE(List->CardView(), nullptr);
    if (!List->CardView()) return {};
    List->SetItemIndex(0);
    QApplication::processEvents();
    return List->CardView()->viewport()->grab(List->CardView()->RowRect(0)).toImage();
  }
  // The card under the table once it shows the chosen ad. The card lays
  // its row out in an event of its own after the row was chosen, as many
  // turns of the event loop later as the machine's load makes it: its
  // picture is taken when two in a row, with the events served in between,
  // are the same and show more than the card's empty fill.
  QImage PreviewPicture() {
    List->SetItemIndex(0);
    EXPECT_NE(List->DetailCard(), nullptr);
    if (!List->DetailCard()) return {};
    EXPECT_EQ(List->DetailCard()->ListModel().rowCount(), 1);
    QWidget* Card = List->DetailCard()->viewport();
    QImage Before, Now;
    const auto Empty = [](const QImage& AImage) {
      for (int Y = 0; Y < AImage.height(); ++Y)
        for (int X = 0; X < AImage.width(); ++X)
          if (AImage.pixel(X, Y) != AImage.pixel(0, 0)) return false;
      return true;
    };
    const bool Settled = QTest::qWaitFor(
        [&] {
          Now = Card->grab().toImage();
          const bool Same = Now == Before && !Empty(Now);
          Before = Now;
          return Same;
        },
        10000);
    EXPECT_TRUE(Settled) << "the card under the table did not settle on the chosen ad";
    return Now;
  }

  TBitmapContainer Marks;
};

TEST_F(TablePreviewMarks, ThePreviewCardDrawsTheTicksTheCardViewDraws) {
  // What the card view draws for the car.
  MakeList();
  List->SetBitmapContainer(&Marks);
  List->SetViewMode(vmKTV);
  List->AddDataEntry(ListCar(1), dmCars, false);
  Show();
  const TTicks InCards = TicksIn(CardViewPicture());
  // Three ticks of 16 x 16, in the check rows (from x 270, y 62 on).
  ASSERT_GE(InCards.Pixels, 3 * 200);
  EXPECT_GE(InCards.Bounds.left(), 270);
  EXPECT_GE(InCards.Bounds.top(), 62);

  const struct {
    const char* Name;
    bool IconsFirst;
  } Cases[] = {{"icons given before the table is built", true}, {"icons given to the table page", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    MakeList();
    if (C.IconsFirst) List->SetBitmapContainer(&Marks);
    List->SetViewMode(vmKTVTable);
    List->AddDataEntry(ListCar(1), dmCars, false);
    if (!C.IconsFirst) List->SetBitmapContainer(&Marks);
    Show();
    const TTicks InPreview = TicksIn(PreviewPicture());
    EXPECT_EQ(InPreview.Pixels, InCards.Pixels);
    EXPECT_EQ(InPreview.Bounds.size(), InCards.Bounds.size());
    EXPECT_GE(InPreview.Bounds.left(), 270);
    EXPECT_GE(InPreview.Bounds.top(), 62);
  }
}

}  // namespace
