// The eight shipped detail-page templates in the browser: each page loads
// with the base URL "about:blank", shows the ad's texts as text (markup in a
// description stays visible as written) and leaves a picture to look at in
// the screenshot folder. The ad's picture comes from a server on 127.0.0.1.

#include "components/base/KTV.Defines.Data.Helper.Detail.h"

#include "core/KTV.Defines.Data.Helper.h"

#include "LoopbackServer.h"
#include "PagePainted.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The colour of the car's shape in the ad's picture.
constexpr QRgb PictureShape = 0xFF2D3E50;

QByteArray PicturePng() {
  QImage Image(640, 420, QImage::Format_RGB32);
  QPainter P(&Image);
  QLinearGradient G(0, 0, 640, 420);
  G.setColorAt(0, QColor("#6a8caf"));
  G.setColorAt(1, QColor("#d9e2ec"));
  P.fillRect(Image.rect(), G);
  P.setBrush(QColor(PictureShape));
  P.setPen(Qt::NoPen);
  P.drawRoundedRect(120, 180, 400, 110, 40, 40);
  P.drawEllipse(170, 260, 80, 80);
  P.drawEllipse(390, 260, 80, 80);
  P.end();
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Bytes;
}

std::unique_ptr<TDataEntry> SampleAd(TSearchEntryType AType, const QString& APicURL) {
  std::unique_ptr<TDataEntry> E = NewDataEntry(AType);
  E->Marketplace = mpMobile;
  E->SetURL("https://www.example.de/fahrzeuge/details.html?id=4711");
  E->PicURL = APicURL;
  E->Costs = 18499.5;
  E->Telephone = QStringList({"0171 1234567"});
  E->Offeror = ofDealer;
  E->Description = "Scheckheftgepflegt, Nichtraucherfahrzeug.\nTÜV neu & Inspektion neu.\n"
                   "<img src=x onerror=alert(1)>";
  if (auto* Car = dynamic_cast<TKFZDataEntry*>(E.get())) {
    Car->CarLabel = "Volkswagen Golf 1.6 TDI Comfortline";
    Car->Kilometer = "123.456 km";
    Car->ConstructionYear = "03/2017";
    Car->Power = "85 kW (116 PS)";
    Car->Fuel = "Diesel";
    Car->Gear = "Schaltgetriebe";
    Car->Build = "Limousine";
    Car->Color = "Grau";
    Car->Doors = 5;
    Car->ClimateType = 3;
    Car->CubicCapacity = 1598;
    Car->HasABS = Car->HasESP = Car->HasNavigation = Car->HasAirCondition = Car->HasEPC = true;
  }
  if (auto* Trailer = dynamic_cast<TTrailerDataEntry*>(E.get())) {
    Trailer->CarLabel = "Schmitz Cargobull SKO 24 Kühlauflieger";
    Trailer->ConstructionYear = "05/2019";
    Trailer->TotalWeight = "39.000 kg";
    Trailer->Axes = "3";
    Trailer->HasABS = Trailer->HasEBS = Trailer->HasDiscBrake = true;
  }
  return E;
}

TEST(DetailPageShots, EachTemplateLoadsInTheBrowserAndShowsTheAdAsText) {
  TLoopbackServer Server;
  const QByteArray Png = PicturePng();
  Server.Server().Get("/pic.png", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(Png.constData(), size_t(Png.size()), "image/png");
  });
  ASSERT_TRUE(Server.Start());
  SetDefaultFormatSettings(GermanFormatSettings);

  const struct {
    TSearchEntryType Type;
    bool Parked, Dark;
    const char* File;
  } Pages[] = {
      {sePKW, false, false, "0.html"},    {sePKW, false, true, "0_dark.html"},
      {sePKW, true, false, "0p.html"},    {sePKW, true, true, "0p_dark.html"},
      {seTrailer, false, false, "1.html"}, {seTrailer, false, true, "1_dark.html"},
      {seTrailer, true, false, "1p.html"}, {seTrailer, true, true, "1p_dark.html"},
  };
  for (const auto& P : Pages) {
    auto Ad = SampleAd(P.Type, Server.URL("/pic.png"));
    ASSERT_EQ(DetailTemplateFileName(*Ad, P.Parked, P.Dark), P.File);
    const QString Html = RenderDataEntryHTML(*Ad, P.Parked, P.Dark);
    ASSERT_FALSE(Html.startsWith("Error:")) << Html.toStdString();

    QWebEngineView View;
    View.resize(1000, 1100);
    QSignalSpy Loaded(&View, &QWebEngineView::loadFinished);
    View.show();
    View.setHtml(Html, QUrl("about:blank"));
    // The bound is what is tested: a local page with a local picture within 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Loaded.count() > 0; }, 20000)) << P.File;
    EXPECT_TRUE(Loaded.first().first().toBool()) << P.File;

    bool Answered = false;
    QString Text;
    View.page()->toPlainText([&](const QString& AText) {
      Text = AText;
      Answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return Answered; }, 20000)) << P.File;
    EXPECT_TRUE(Text.contains(Ad->CarLabel)) << P.File;
    EXPECT_TRUE(Text.contains("18.500 €")) << P.File;  // half to even
    EXPECT_TRUE(Text.contains("<img src=x onerror=alert(1)>")) << P.File;  // shown, not run
    EXPECT_TRUE(Text.contains(P.Parked ? "Inseratsseite u.U. nicht mehr verfügbar."
                                       : "Inseratsseite aktuell noch nicht verfügbar."))
        << P.File;
    EXPECT_EQ(View.title(), Ad->CarLabel) << P.File;
    // The ad's picture is painted: its dark shape shows in the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ImageShowsColour(View.grab().toImage(), PictureShape); }, 15000))
        << P.File << ": the picture was not painted";
    TScreenshot::Save(View, P.File);
  }
  ResetDefaultFormatSettings();
}

}  // namespace
