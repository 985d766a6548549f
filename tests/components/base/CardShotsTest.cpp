// Pictures of painted cards to look at: a vehicle card and a search card in
// the light and the dark theme, painted with the build's interface pictures
// through the QPainter canvas, saved as one PNG into the screenshot folder.

#include "DataListTestSupport.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QPainter>

namespace {

class CardShots : public TTempHomeTest {};

// The base ad from MakeCar has ID 1 and the label "Car 1"; the long label set here replaces it,
// and the remaining fields give the card's texts, logo and check boxes something to show.
std::unique_ptr<TDataEntry> ShotCar(const QString& AIntID) {
  auto Ad = MakeCar(AIntID);
  Ad->CarLabel = QStringLiteral("Volkswagen Golf VII 1.4 TSI Highline BlueMotion Technology");
  Ad->Date = EncodeDateTime(2024, 2, 1, 13, 45, 10);
  Ad->Costs = 12345.5;
  Ad->Offeror = ofPrivate;
  Ad->Postalcode = QStringLiteral("10115");
  Ad->City = QStringLiteral("Berlin");
  Ad->Telephone = {QStringLiteral("4930123456")};
  Ad->Distance = 12;
  Ad->Marketplace = mpMobile;
  Ad->ConstructionYear = QStringLiteral("03/2015");
  Ad->Kilometer = QStringLiteral("120.000");
  Ad->Color = QStringLiteral("Blau");
  Ad->Power = QStringLiteral("92");
  Ad->Build = QStringLiteral("Limousine");
  Ad->Fuel = QStringLiteral("Benzin");
  Ad->Gear = QStringLiteral("Schaltgetriebe");
  Ad->HasABS = Ad->HasNavigation = Ad->HasAirCondition = true;
  Ad->PicURL = QStringLiteral("https://example.invalid/p.jpg");
  Ad->HighlightVehicle = true;
  Ad->HighlightColor = 0xFFE8590C;
  return Ad;
}

TEST_F(CardShots, VehicleAndSearchCardsInBothThemes) {
  const QString Resources = KTV::Files::GetResourcesDir();
  TBitmapContainer Icons;
  Icons.Add(QStringLiteral("checked"), QImage(Resources + QStringLiteral("checkbox_checked.png")));
  Icons.Add(QStringLiteral("grayed"), QImage(Resources + QStringLiteral("checkbox_disabled.png")));
  // A QImage built from a path that can't be read is null, so a wrong resources folder stops the
  // test here instead of giving cards without ticks.
  ASSERT_FALSE(Icons.Find(QStringLiteral("checked"))->isNull());

  const int W = 720;
  // Four cards with three gaps of 8: 2 * 140 + 24 = 304. They cover 0-100, 108-148, 156-256 and
  // 264-304, so a changed card height must be changed here and in both steps of Y.
  QImage Shot(W, 2 * (100 + 40) + 3 * 8, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; the grey fill also makes the gaps between the cards
  // visible.
  Shot.fill(QColor(128, 128, 128));
  QPainter P(&Shot);
  int Y = 0;
  for (const TKTVDataListTheme Theme : {pdtLight, pdtDark}) {
    TKTVDataListModel Cars;
    auto Painter = std::make_unique<TDataPainter>();
    // A fixed scale keeps the card at 100 pixels high on any screen, which the pixel positions
    // probed below depend on.
    Painter->SetScaleSource([] { return 1.0; });
    // Taken before the move, because the unique_ptr is empty afterwards. The pointer is good only
    // while Cars keeps this painter.
    TDataPainter* CarPainter = Painter.get();
    Cars.SetPainter(std::move(Painter));
    Cars.SetViewMode(vmKTV);
    Cars.SetTheme(Theme);
    Cars.CardWidth = W;
    Cars.ShowDelete = Cars.ShowParking = Cars.ShowTelephone = true;
    // The model gets a bare pointer, so Icons is declared outside the loop and outlives both
    // models.
    Cars.BitmapContainer = &Icons;
    TKTVDataListLanguage Captions;
    Captions.Lang = QStringLiteral("Deutsch");
    Cars.SetTranslation(Captions);
    Cars.AddDataEntry(ShotCar(QStringLiteral("1")), dmCars, false);
    TKTVDataEntry& CarRow = *Cars.Items()[0]->TagObject();
    P.save();
    // PaintRow draws from the origin, so the canvas is moved instead. Translations add up, and
    // without save and restore the next card would land too low.
    P.translate(0, Y);
    CarPainter->PaintRow(P, Cars, CarRow);
    P.restore();
    // The header band in the skin's colour, the placeholder in the picture box.
    const TKTVListSkin& Skin = Theme == pdtDark ? SkinDark : SkinLight;
    // Probes (300, 10) for the light card and (300, 166) for the dark one. The OR sets the alpha
    // byte, so only the colour is compared.
    EXPECT_EQ(Shot.pixel(300, Y + 10) | 0xFF000000, Skin.FBaseHeaderColor) << "header band";
    const QRgb Background = TDataPainter::BackgroundColor(Theme);
    EXPECT_NE(Shot.pixel(60, Y + 60), Background) << "picture box";
    Y += 100 + 8;

    TKTVDataListModel Searches;
    auto SearchPainter = std::make_unique<TDataPainter>();
    TDataPainter* SP = SearchPainter.get();
    Searches.SetPainter(std::move(SearchPainter));
    Searches.SetDataMode(dmSearches);
    Searches.SetViewMode(vmKTVSearches);
    Searches.SetTheme(Theme);
    Searches.CardWidth = W;
    auto Search = MakeSearch(QStringLiteral("<b>Golf</b> Diesel bis 10.000 €"), 3);
    Search->PostalRadius = QStringLiteral("50");
    Search->PostalCode = QStringLiteral("10115");
    Search->CostsFrom = QStringLiteral("beliebig");
    Search->CostsTo = QStringLiteral("10000");
    Search->IsActive = Search->DoAppNotify = true;
    Searches.AddSearchEntry(std::move(Search));
    P.save();
    P.translate(0, Y);
    SP->PaintRow(P, Searches, *Searches.Items()[0]->TagObject());
    P.restore();
    Y += 40 + 8;
  }
  // Painting must be finished before the image is saved; an empty result from Save counts as a
  // failure.
  P.end();
  EXPECT_FALSE(TScreenshot::Save(Shot).isEmpty());
}

}  // namespace
