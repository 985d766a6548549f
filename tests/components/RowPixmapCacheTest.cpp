// The process-wide cache of painted card rows: its size, what ClearCache
// keeps, and that a changed row alone is painted again.

#include "CardListTestSupport.h"

namespace {

// Fixture for tests that paint a card list off its viewport and then ask the shared cache what it
// holds. InsertCount only grows over the process, so tests compare it with a value taken earlier,
// while Count and CountOf give what is held now.
class RowPixmapCache : public TCardListTest {
protected:
  void TearDown() override {
    // The size is the process's: the next test starts from the default.
    TKTVDataList Restore;
    // The view mode comes first: a list without a card view ignores SetCacheSize, and the limit
    // set by the last test would stay.
    Restore.SetViewMode(vmKTV);
    Restore.SetCacheSize(30);
    TCardListTest::TearDown();
  }
  TRowPixmapCache& Cache() const { return TRowPixmapCache::Instance(); }
  // Paints every row once, a screenful at a time.
  void PaintAllRows() {
    QScrollBar* Bar = View().verticalScrollBar();
    // The scroll bar clamps Y to its maximum, so the last pass paints the end of the list even
    // when Y overshoots. The check follows the repaint, so a list that needs no scrolling is still
    // painted once.
    for (int Y = 0;; Y += Viewport()->height()) {
      Bar->setValue(Y);
      Viewport()->repaint();
      if (Y >= Bar->maximum()) break;
    }
  }
};

TEST_F(RowPixmapCache, FortyPaintedRowsLeaveThirtyPictures) {
  const quint64 Before = Cache().InsertCount();
  MakeCarList(40);
  ASSERT_EQ(TKTVDataListModel::SharedCacheSize(), 30);
  PaintAllRows();
  // Evicted pictures count as inserts too: 40 rows give 40 inserts, of which 30 pictures remain.
  EXPECT_EQ(Cache().InsertCount() - Before, 40u);
  EXPECT_EQ(Cache().CountOf(&List->Model()), 30);
  EXPECT_EQ(Cache().Count(), 30);
  // The most recent ones stay: the last row's picture is there.
  TKTVDataEntry* Last = Row(39);
  // A picture is found by row, generation, viewport width and theme together.
  EXPECT_TRUE(Cache().Contains({Last, Last->Generation(), Viewport()->width(), int(pdtLight)}));
  EXPECT_FALSE(Cache().Contains({Row(0), Row(0)->Generation(), Viewport()->width(), int(pdtLight)}));
}

TEST_F(RowPixmapCache, ClearCacheOfRowsNotInViewKeepsTheVisibleOnes) {
  MakeCarList(12);
  PaintAllRows();
  // PaintAllRows ends at the bottom, so the top rows are brought back into view before the
  // clearing.
  View().verticalScrollBar()->setValue(0);
  Viewport()->repaint();
  ASSERT_EQ(Cache().CountOf(&List->Model()), 12);
  List->ClearCache(ksClearCacheNonVisible);
  const int W = Viewport()->width();
  int Visible = 0;
  for (int I = 0; I < 12; ++I) {
    const bool InView = View().RowRect(I).intersects(Viewport()->rect());
    Visible += InView;
    EXPECT_EQ(Cache().Contains({Row(I), Row(I)->Generation(), W, int(pdtLight)}), InView) << I;
  }
  // Keeps the loop from passing with hardly a row in view.
  EXPECT_GE(Visible, 4);
  EXPECT_EQ(Cache().CountOf(&List->Model()), Visible);
  List->ClearCache(ksClearCacheAll);
  EXPECT_EQ(Cache().CountOf(&List->Model()), 0);
}

TEST_F(RowPixmapCache, RaisingOneRowsGenerationRepaintsThatRowOnly) {
  MakeCarList(4);
  Viewport()->repaint();
  const quint64 Before = Cache().InsertCount();
  Viewport()->repaint();
  EXPECT_EQ(Cache().InsertCount(), Before);  // all from the cache
  TKTVDataEntry* Changed = Row(2);
  // Taken before UpdatePicture raises it, to look up the outdated picture below.
  const quint64 Old = Changed->Generation();
  Changed->UpdatePicture();  // a picture arrived
  ASSERT_GT(Changed->Generation(), Old);
  Viewport()->repaint();
  EXPECT_EQ(Cache().InsertCount(), Before + 1);
  const int W = Viewport()->width();
  EXPECT_TRUE(Cache().Contains({Changed, Changed->Generation(), W, int(pdtLight)}));
  EXPECT_FALSE(Cache().Contains({Changed, Old, W, int(pdtLight)}));
  // The new picture replaces the old one: four rows, four pictures.
  EXPECT_EQ(Cache().CountOf(&List->Model()), 4);
}

TEST_F(RowPixmapCache, CacheSizeSetThroughOneListAppliesToAll) {
  MakeCarList(60);
  TKTVDataList Other;
  EXPECT_EQ(Other.CacheSize(), 0);
  Other.SetCacheSize(50);  // no card view: not taken
  EXPECT_EQ(List->CacheSize(), 30);
  Other.SetViewMode(vmKTV);
  Other.SetCacheSize(50);
  EXPECT_EQ(List->CacheSize(), 50);
  PaintAllRows();
  EXPECT_EQ(Cache().CountOf(&List->Model()), 50);
  // Lowering the limit evicts at once, without a repaint: 50 pictures become 10.
  List->SetCacheSize(10);
  EXPECT_EQ(Other.CacheSize(), 10);
  EXPECT_EQ(Cache().Count(), 10);
}

TEST_F(RowPixmapCache, RowsThatGoTakeTheirPicturesWithThem) {
  MakeCarList(3);
  Viewport()->repaint();
  ASSERT_EQ(Cache().CountOf(&List->Model()), 3);
  TKTVDataEntry* Gone = Row(1);
  // Read before the row is deleted; afterwards Gone serves only as part of the key.
  const quint64 Generation = Gone->Generation();
  List->DoDeleteRow(1);
  EXPECT_EQ(Cache().CountOf(&List->Model()), 2);
  EXPECT_FALSE(Cache().Contains({Gone, Generation, Viewport()->width(), int(pdtLight)}));
  List->ClearAll();
  EXPECT_EQ(Cache().CountOf(&List->Model()), 0);
  // Gives the list a picture again, so that destroying it has something to remove.
  List->AddDataEntry(ListCar(7), dmCars, false);
  Viewport()->repaint();
  List.reset();
  EXPECT_EQ(Cache().Count(), 0);
}

}  // namespace
