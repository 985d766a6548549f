// The card list beside the browser column as the window is made narrower
// and wider again: at every width the list keeps the width of a card, so
// that every card's marketplace logo and buttons lie inside the part of the
// list the dealer sees; the browser column gives way and comes back.
// Offscreen, on a screen wide enough for the window's own browser.

#include "components/KTV.DataList.CardView.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

namespace {

class CardListWidth : public TMainWindowTest {
protected:
  void Open() {
    TMainDeps Deps;
    Deps.ScreenWidth = [] { return 1920; };
    Make(false, Deps);
    ShowSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !W().RelayoutPending(); }, 3000));
    AddCars(lgVehicles, 0, 6);
    W().CarsOnButtonClick(W().VehicleButton(0));
    QCoreApplication::processEvents();
  }
  // The window's frame AWidth wide, then the re-layout it starts.
  void FrameWidth(int AWidth, int AHeight = 760) {
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), AHeight);
    QCoreApplication::processEvents();
    ASSERT_EQ(W().WindowWidth(), AWidth);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DM().LayoutRules().Relayouts() > Before; }, 3000)) << AWidth;
    QCoreApplication::processEvents();
  }
  QWidget* Named(const char* AName) { return W().findChild<QWidget*>(QLatin1String(AName)); }
  TKTVDataListView* Cards() { return L(lgVehicles, 0)->findChild<TKTVDataListView*>(); }
  // The part of W that the window shows: its rectangle cut by every
  // ancestor's, in window coordinates.
  QRect ShownRect(const QWidget* AWidget) {
    QRect R(AWidget->mapTo(&W(), QPoint(0, 0)), AWidget->size());
    for (const QWidget* P = AWidget->parentWidget(); P; P = P->parentWidget())
      R &= QRect(P->mapTo(&W(), QPoint(0, 0)), P->size());
    return R;
  }
};

TEST_F(CardListWidth, EveryCardsButtonsStayInTheVisibleListWhileTheColumnGivesWay) {
  Open();
  const char* const Buttons[] = {"MPPic", "BtnCall", "BtnPark", "BtnDelete"};
  struct TStep {
    int Width;
    bool ColumnAtItsOwnWidth;
  } Steps[] = {{1600, true}, {1300, false}, {1100, false}, {1300, false}, {1600, true}};
  int OwnWidth = -1;
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Width);
    FrameWidth(S.Width);
    TKTVDataListView* View = Cards();
    ASSERT_NE(View, nullptr);
    ASSERT_FALSE(L(lgVehicles, 0)->isHidden());
    QWidget* Viewport = View->viewport();
    // Drawn once at this width (offscreen nothing paints by itself).
    (void)W().grab();
    const QRect Visible = ShownRect(Viewport);
    ASSERT_FALSE(Visible.isEmpty());
    // The list keeps a card's width beside the column, inside the window.
    EXPECT_GE(Visible.width(), TMainLayoutRules::CardListMinWidth - View->verticalScrollBar()->width());
    EXPECT_LE(ShownRect(Named("tcMain")).right(), W().rect().right());
    QWidget* Column = Named("pCarsRight");
    ASSERT_FALSE(Column->isHidden());
    EXPECT_EQ(ShownRect(Column).width(), Column->width()) << "the column is not cut off either";
    if (OwnWidth < 0) OwnWidth = Column->width();
    EXPECT_EQ(Column->width() == OwnWidth, S.ColumnAtItsOwnWidth) << Column->width();
    EXPECT_LE(Column->width(), OwnWidth);
    for (int Row = 0; Row < View->model()->rowCount(); ++Row) {
      const QRect Card = View->RowRect(Row);
      if (Card.isEmpty() || Card.bottom() > Viewport->height()) continue;  // scrolled below the view
      // The card's objects are placed for the width it was drawn with.
      TKTVDataEntry* Entry = View->model()->index(Row, 0).data(TKTVDataListModel::RowModelRole).value<TKTVDataEntry*>();
      ASSERT_NE(Entry, nullptr);
      EXPECT_EQ(Entry->Card.Width, Card.width()) << Row;
      for (const char* Id : Buttons) {
        const TCardObject* O = Entry->Card.FindByID(QLatin1String(Id));
        if (!O || !O->Visible) continue;
        const QRect InWindow = O->Bounds.toAlignedRect().translated(Viewport->mapTo(&W(), Card.topLeft()));
        EXPECT_TRUE(Visible.contains(InWindow)) << Row << " " << Id << " at " << InWindow.x() << ".."
                                                << InWindow.right() << ", list shows " << Visible.x() << ".."
                                                << Visible.right();
      }
    }
    TScreenshot::Save(W(), QStringLiteral("cards-%1").arg(S.Width));
  }
}

}  // namespace
