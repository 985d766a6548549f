// The main window's texts and switches shown whole at the wide layout and at
// the narrow one below 1300 pixels: the switches of a saved search's row
// inside the search-filter pane, the date and time of a vehicle card in the
// US form (the longest of the forms).

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Helper.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "core/KTV.VehicleTypes.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace {

class TextsFit : public TMainWindowTest {
protected:
  void TearDown() override {
    ResetDefaultFormatSettings();
    TMainWindowTest::TearDown();
  }
  void Open() {
    Make();
    ShowSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !W().RelayoutPending(); }, 3000));
  }
  // The window's frame AWidth wide, then the re-layout it starts.
  void FrameWidth(int AWidth, int AHeight = 800) {
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), AHeight);
    QCoreApplication::processEvents();
    ASSERT_EQ(W().WindowWidth(), AWidth);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DM().LayoutRules().Relayouts() > Before; }, 3000)) << AWidth;
    QCoreApplication::processEvents();
  }
  // Stores a car search with every switch on and reads the car searches.
  void StoreSearch() {
    TKFZSearchEntry S;
    S.CarLabel = QStringLiteral("Mercedes-Benz");
    S.SetName(QStringLiteral("Mercedes-Benz E-Klasse T-Modell bis 45.000 €"));
    S.CostsTo = QStringLiteral("45000");
    S.PostalCode = QStringLiteral("10115");
    S.PostalRadius = QStringLiteral("100");
    S.IsActive = S.DoEmailNotify = S.DoAppNotify = S.DoDirectCall = true;
    int ID = 0;
    ASSERT_TRUE(DM().DBHandling()->AddSearchEntry(S, ID));
    W().DoReloadMasks(0);
  }
  // Row 0 of AList's card view placed for the view's width; its rectangle
  // in viewport coordinates.
  static QRect PlacedRow(TKTVDataList& AList) {
    TKTVDataListView& View = *AList.CardView();
    AList.Items()[0]->TagObject()->Card.SetWidth(View.viewport()->width());
    return View.RowRect(0);
  }
};

TEST_F(TextsFit, TheSavedSearchSwitchesStayInsideThePaneWideAndNarrow) {
  Open();
  StoreSearch();
  W().MasksClick();
  W().SearchMasksOnButtonClick(W().MaskButton(0));
  QWidget* Pane = W().findChild<QWidget*>(QStringLiteral("tSearchMasks"));
  ASSERT_NE(Pane, nullptr);
  TKTVDataList& List = *L(lgMasks, 0);
  ASSERT_EQ(List.RowCount(), 1);
  // The room kept free between a switch and the pane's edge.
  constexpr int Margin = 4;
  for (const int Width : {1600, 1100}) {
    FrameWidth(Width);
    SCOPED_TRACE(Width);
    ASSERT_TRUE(Pane->isVisible());
    // The pane itself ends inside the window.
    EXPECT_LE(Pane->mapTo(&W(), QPoint(Pane->width(), 0)).x(), W().width());
    const QRect Row = PlacedRow(List);
    ASSERT_FALSE(Row.isEmpty());
    const TCardLayout& Card = List.Items()[0]->TagObject()->Card;
    int Switches = 0;
    for (const TCardObject& O : Card.Objects()) {
      if (O.Kind != coSwitch) continue;
      ++Switches;
      const QRect InView = O.Bounds.toAlignedRect().translated(Row.topLeft());
      const QRect InPane(List.CardView()->viewport()->mapTo(Pane, InView.topLeft()), InView.size());
      SCOPED_TRACE(O.ID.toStdString());
      EXPECT_TRUE(Pane->rect().adjusted(Margin, 0, -Margin, 0).contains(InPane))
          << InPane.left() << ".." << InPane.right() << " in a pane " << Pane->width() << " wide";
    }
    EXPECT_EQ(Switches, 4);
    TScreenshot::Save(W(), QStringLiteral("masks-%1").arg(Width));
  }
}

TEST_F(TextsFit, TheCardsDateAndTimeFitInTheUsFormWideAndNarrow) {
  SetDefaultFormatSettings(TFormatSettings::Create(QStringLiteral("en_US")));
  Open();
  auto Ad = ListCar(1, QStringLiteral("Mercedes-Benz E 220 d T-Modell Avantgarde"));
  Ad->Date = EncodeDateTime(2026, 12, 15, 12, 49, 51);
  L(lgVehicles, 0)->AddDataEntry(std::move(Ad), dmCars, true);
  W().VehiclesClick();
  TKTVDataList& List = *L(lgVehicles, 0);
  for (const int Width : {1600, 1100}) {
    FrameWidth(Width);
    SCOPED_TRACE(Width);
    ASSERT_NE(List.CardView(), nullptr);
    ASSERT_TRUE(List.CardView()->isVisible());
    PlacedRow(List);
    const TCardLayout& Card = List.Items()[0]->TagObject()->Card;
    const QString Text = DateTimeToStr(List.Items()[0]->TagObject()->CarsData()->Date, DefaultFormatSettings());
    ASSERT_EQ(Text, QStringLiteral("12/15/26 12:49:51 PM"));
    const TCardObject* Date = nullptr;
    for (const TCardObject& O : Card.Objects())
      if (O.Kind == coText && O.Text == Text) Date = &O;
    ASSERT_NE(Date, nullptr);
    const QFontMetricsF Metrics(TKTVFonts::Font(Date->FontPixelSize, Date->Bold, Date->Italic));
    const QRectF Box = Date->Bounds.intersected(QRectF(0, 0, Card.Width, Card.Height));
    EXPECT_EQ(Metrics.elidedText(Text, Qt::ElideRight, Box.width()), Text);
    TScreenshot::Save(W(), QStringLiteral("cards-%1").arg(Width));
  }
}

}  // namespace
