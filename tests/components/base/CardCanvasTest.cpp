// The canvas road of the card painter, through a recording canvas: the
// labelled data rows, the check rows and the picture, with positions taken
// relative to measured text widths.

#include "CardTestSupport.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "components/base/KTV.GUI.Fonts.h"

#include <QBuffer>
#include <QFontMetricsF>

#include <cmath>

namespace {

// Each test puts an ad into the model, has the painter draw one part of its row into a recording
// canvas, and compares the recorded texts and pictures with expected ones. Expected x positions
// are added up from text widths measured in the same fonts the painter should use, so the tests
// hold with whatever font the machine supplies.
class CardCanvas : public TCardPainterTest {
protected:
  void SetUp() override {
    TCardPainterTest::SetUp();
    Regular = TKTVFonts::Font(13);
    Bold = TKTVFonts::Font(13, true);
    // The height of a text box: the font's height without its fraction, plus 2. A font 15.6 high
    // gives L = 17, so the second data row, at 22 + L + 2, starts at 41.
    L = std::trunc(QFontMetricsF(Regular).height()) + 2;
  }
  TKTVDataEntry& AddRow(std::unique_ptr<TDataEntry> AAd) {
    // The row is looked up by the index the model returns, so the helper does not depend on where
    // the model places a new ad.
    const int Index = Model.AddDataEntry(std::move(AAd), dmCars, false);
    return *Model.Items()[Index]->TagObject();
  }
  double Width(const QString& AText, const QFont& AFont) const { return QFontMetricsF(AFont).horizontalAdvance(AText); }
  // Draws the data rows of ARow into the data area (270, 22).
  TRecordingCardCanvas Data(TKTVDataEntry& ARow) {
    TRecordingCardCanvas Canvas;
    // The corner has fractions on purpose: texts are expected at exactly 270 and 22, so the
    // painter has to cut them off. Rounding would give 271 and 23 and fail.
    Painter->DrawMainData(Canvas, Model, ARow, QRectF(QPointF(270.7, 22.9), QPointF(520, 62)), Model.Theme());
    return Canvas;
  }
  // The label/value sequence as drawn: positions checked one after the other.
  void ExpectRow(const TRecordingCardCanvas& ACanvas, size_t& AIndex, double ATop,
                 std::initializer_list<std::pair<const char*, QString>> AFields) {
    // X follows the pen: label width, value width if there is a value, then a gap of 5. An error
    // in one field therefore shows in the ones after it too.
    double X = 270;
    for (const auto& [Label, Value] : AFields) {
      SCOPED_TRACE(Label);
      // An ASSERT leaves only this helper, not the test that called it. The caller's own check of
      // the index against the number of texts catches a row that ended early.
      ASSERT_LT(AIndex, ACanvas.Texts.size());
      // The index belongs to the caller and moves on with each text, so a second call continues
      // where the first row stopped.
      const auto& T = ACanvas.Texts[AIndex++];
      EXPECT_EQ(T.Text, QString::fromUtf8(Label));
      EXPECT_TRUE(T.Font.bold());
      EXPECT_DOUBLE_EQ(T.Box.x(), X);
      EXPECT_EQ(T.Box.y(), ATop);
      EXPECT_EQ(T.Box.height(), L);
      X += Width(T.Text, Bold);
      // An empty value has no record of its own in the canvas. Reading one here would take the
      // next label for a value and shift all later comparisons.
      if (!Value.isEmpty()) {
        ASSERT_LT(AIndex, ACanvas.Texts.size());
        const auto& V = ACanvas.Texts[AIndex++];
        EXPECT_EQ(V.Text, Value);
        EXPECT_FALSE(V.Font.bold());
        EXPECT_DOUBLE_EQ(V.Box.x(), X);
        // Values sit one pixel lower than their bold labels.
        EXPECT_EQ(V.Box.y(), ATop + 1);
        X += Width(Value, Regular);
      }
      X += 5;
    }
  }

  QFont Regular, Bold;
  double L = 0;
};

TEST_F(CardCanvas, ACarsDataInTwoRows) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->IntID = QStringLiteral("1");
  Ad->ConstructionYear = QStringLiteral("03/2015");
  Ad->Kilometer = QStringLiteral("120.000");
  Ad->Color = QStringLiteral("Blau");
  Ad->Power = QStringLiteral("81");
  Ad->Build = QStringLiteral("Limousine");
  Ad->Fuel = QStringLiteral("Benzin");
  Ad->Gear = QStringLiteral("Schaltgetriebe");
  TKTVDataEntry& Row = AddRow(std::move(Ad));
  const TRecordingCardCanvas Canvas = Data(Row);
  size_t I = 0;
  ExpectRow(Canvas, I, 22,
            {{"EZ: ", QStringLiteral("03/2015")}, {"KM: ", QStringLiteral("120.000")},
             {"Farbe: ", QStringLiteral("Blau")}, {"KW: ", QStringLiteral("81")}});
  ExpectRow(Canvas, I, 22 + L + 2,
            {{"Aufbau: ", QStringLiteral("Limousine")}, {"Kraftstoff: ", QStringLiteral("Benzin")},
             {"Getriebe: ", QStringLiteral("Schaltgetriebe")}});
  // Seven labels and seven values make 14 texts. A surplus text at the end would only be noticed
  // here.
  EXPECT_EQ(I, Canvas.Texts.size());
  for (const auto& T : Canvas.Texts) EXPECT_EQ(T.Color, SkinLight.FGeneralDataColor);
  // The dark theme draws in its own data colour.
  TRecordingCardCanvas Dark;
  // The model keeps its theme and only the argument says dark, so this shows that the colour
  // follows the argument.
  Painter->DrawMainData(Dark, Model, Row, QRectF(270, 22, 100, 40), pdtDark);
  // Without this check the loop below would pass on a canvas with no texts.
  ASSERT_FALSE(Dark.Texts.empty());
  for (const auto& T : Dark.Texts) EXPECT_EQ(T.Color, SkinDark.FGeneralDataColor);
}

TEST_F(CardCanvas, AnEmptyValueTakesNoRoom) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->ConstructionYear = QStringLiteral("2015");
  Ad->Power = QStringLiteral("81");
  TKTVDataEntry& Row = AddRow(std::move(Ad));
  const TRecordingCardCanvas Canvas = Data(Row);
  const auto* Color = Canvas.Find(QStringLiteral("Farbe: "));
  const auto* Power = Canvas.Find(QStringLiteral("KW: "));
  ASSERT_TRUE(Color && Power);
  // The colour is left empty, so the next label follows after the width of "Farbe: " and the usual
  // gap of 5, with nothing added for the value.
  EXPECT_DOUBLE_EQ(Power->Box.x(), Color->Box.x() + Width(QStringLiteral("Farbe: "), Bold) + 5);
  // No empty value is drawn at all.
  for (const auto& T : Canvas.Texts) EXPECT_FALSE(T.Text.isEmpty());
}

TEST_F(CardCanvas, TheFieldsOfEachVehicleType) {
  struct TCase {
    TSearchEntryType Type;
    QStringList Row1;
    QStringList Row2;
  };
  const QStringList Car1 = {"EZ: ", "KM: ", "Farbe: ", "KW: "};
  const QStringList Car2 = {"Aufbau: ", "Kraftstoff: ", "Getriebe: "};
  const QStringList Trailer1 = {"EZ: ", "Achsen: ", "zGG.: ", "Nutzlast: "};
  // An empty second list means the type has a single row. The big truck shows its payload where a
  // car shows the colour, and the camper leaves out the body type.
  for (const TCase& C : {TCase{sePKW, Car1, Car2}, TCase{seTumbril, Trailer1, {}}, TCase{seTruckSmall, Car1, Car2},
                         TCase{seTruckBig, {"EZ: ", "KM: ", "Nutzlast: ", "KW: "}, Car2},
                         TCase{seTrailer, Trailer1, {}}, TCase{seTractor, Car1, Car2},
                         TCase{seCamper, Car1, {"Kraftstoff: ", "Getriebe: "}},
                         TCase{seBike, Car1, {"Hubraum: ", "Kraftstoff: ", "Getriebe: "}},
                         TCase{seFlinkmarkt, {"EZ: ", "KM: ", "KW: "}, {"Aufbau: "}}}) {
    SCOPED_TRACE(int(C.Type));
    // The type is set to match the ad's class, because an ad of another class gets no data rows at
    // all.
    Model.SetDataType(C.Type);
    std::unique_ptr<TDataEntry> Ad =
        C.Type == seFlinkmarkt ? std::make_unique<TFlinkMarktDataEntry>() : MakeAd(C.Type);
    TKTVDataEntry& Row = AddRow(std::move(Ad));
    const TRecordingCardCanvas Canvas = Data(Row);
    QStringList First, Second;
    // Rows are told apart by the labels' y of exactly 22. A value of the first row would be at 23
    // and land in the second list, so this works only with ads whose fields are empty.
    for (const auto& T : Canvas.Texts) (T.Box.y() == 22 ? First : Second) << T.Text;
    EXPECT_EQ(First, C.Row1);
    EXPECT_EQ(Second, C.Row2);
    if (!Second.isEmpty()) { EXPECT_EQ(Canvas.Find(Second.first())->Box.topLeft(), QPointF(270, 22 + L + 2)); }
  }
}

TEST_F(CardCanvas, ValuesComeFromTheirFieldsAsStored) {
  Model.SetDataType(seTruckBig);
  auto Truck = std::make_unique<TTruckBigDataEntry>();
  Truck->TotalWeight = QStringLiteral("18000");
  Truck->Axes = QStringLiteral("3");
  TRecordingCardCanvas Canvas = Data(AddRow(std::move(Truck)));
  const auto* Payload = Canvas.Find(QStringLiteral("Nutzlast: "));
  ASSERT_NE(Payload, nullptr);
  // For a big truck the payload label shows TotalWeight. The trailer below differs: there
  // TotalWeight belongs to "zGG.: " and the payload comes from Cargo.
  const auto* Value = Canvas.Find(QStringLiteral("18000"));
  ASSERT_NE(Value, nullptr);
  EXPECT_DOUBLE_EQ(Value->Box.x(), Payload->Box.x() + Width(QStringLiteral("Nutzlast: "), Bold));

  Model.SetDataType(seTumbril);
  auto Trailer = std::make_unique<TTumbrilDataEntry>();
  Trailer->ConstructionYear = QStringLiteral("2019");
  Trailer->Axes = QStringLiteral("2");
  Trailer->TotalWeight = QStringLiteral("2.700 kg");
  Trailer->Cargo = QStringLiteral("2.000 kg");
  Canvas = Data(AddRow(std::move(Trailer)));
  QStringList Texts;
  for (const auto& T : Canvas.Texts) Texts << T.Text;
  EXPECT_EQ(Texts, (QStringList{"EZ: ", "2019", "Achsen: ", "2", "zGG.: ", "2.700 kg", "Nutzlast: ", "2.000 kg"}));
  // 22 is the y of the labels and 23 that of the values, so anything lower would be a second row.
  for (const auto& T : Canvas.Texts) EXPECT_LE(T.Box.y(), 23) << "a trailer has one row";

  Model.SetDataType(seBike);
  auto Bike = std::make_unique<TBikeDataEntry>();
  Bike->CA = QStringLiteral("998");
  Canvas = Data(AddRow(std::move(Bike)));
  EXPECT_EQ(Canvas.Find(QStringLiteral("Hubraum: "))->Box.topLeft(), QPointF(270, 22 + L + 2));
  // One pixel below its label, which is at 22 + L + 2.
  EXPECT_EQ(Canvas.Find(QStringLiteral("998"))->Box.y(), 22 + L + 3);

  // An ad of another class than the list's type shows no data rows.
  Model.SetDataType(sePKW);
  EXPECT_TRUE(Data(AddRow(std::make_unique<TBikeDataEntry>())).Texts.empty());
}

// --- Check rows

TEST_F(CardCanvas, CheckRowsWithIconsAndBreaks) {
  TBitmapContainer Icons;
  // Only names, sizes and targets are compared, so the icons' pixels are left unset. The two sizes
  // differ from each other and from 16 x 16 to show which icon was passed on and that it was not
  // cut beforehand.
  Icons.Add(QStringLiteral("checked"), QImage(32, 32, QImage::Format_ARGB32));
  Icons.Add(QStringLiteral("grayed"), QImage(30, 30, QImage::Format_ARGB32));
  // The model gets only the address of this local container, which has to be alive whenever the
  // painter draws.
  Model.BitmapContainer = &Icons;
  TKTVDataEntry& Row = AddRow(MakeCar(QStringLiteral("1")));
  // A car brings check entries of its own; they are removed so that the five below are the whole
  // list.
  Row.CheckEntries().Clear();
  Row.CheckEntries().Add(new TCheckEntry(QStringLiteral("ABS"), true, false));
  Row.CheckEntries().Add(new TCheckEntry(QStringLiteral("Navi"), true, true));
  // Not checked, but with the third argument set, an entry gets the grayed icon. The fourth
  // argument ends the line after it.
  Row.CheckEntries().Add(new TCheckEntry(QStringLiteral("Klima"), false, true, true));
  Row.CheckEntries().Add(new TCheckEntry(QStringLiteral("Unfall"), false, false));
  Row.CheckEntries().Add(new TCheckEntry(QStringLiteral("AHK"), true));
  TRecordingCardCanvas Canvas;
  Painter->DrawCheckData(Canvas, Model, Row, QRectF(QPointF(270.4, 62.8), QPointF(520, 100)), pdtLight);

  // Icons: checked (also with Disabled), grayed, none for unchecked.
  ASSERT_EQ(Canvas.Pictures.size(), 4u);
  EXPECT_EQ(Canvas.Pictures[0].Name, QStringLiteral("checked"));
  EXPECT_EQ(Canvas.Pictures[1].Name, QStringLiteral("checked"));
  EXPECT_EQ(Canvas.Pictures[2].Name, QStringLiteral("grayed"));
  EXPECT_EQ(Canvas.Pictures[3].Name, QStringLiteral("checked"));
  EXPECT_EQ(Canvas.Pictures[2].Size, QSize(30, 30)) << "the whole icon, scaled into 16 x 16";
  for (const auto& P : Canvas.Pictures) EXPECT_EQ(P.Target.size(), QSizeF(16, 16));

  ASSERT_EQ(Canvas.Texts.size(), 5u);
  double X = 270;
  const double Top = 62;
  // Only the first line is walked here, where picture and text have the same index. Each entry
  // takes 20 pixels for the icon, then its text's width and 5 more.
  for (int I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Canvas.Pictures[size_t(I)].Target.topLeft(), QPointF(X, Top));
    X += 20;
    EXPECT_DOUBLE_EQ(Canvas.Texts[size_t(I)].Box.x(), X);
    EXPECT_EQ(Canvas.Texts[size_t(I)].Box.y(), Top);
    EXPECT_EQ(Canvas.Texts[size_t(I)].Box.height(), L);
    X += Width(Canvas.Texts[size_t(I)].Text, Regular) + 5;
  }
  // After the break: back at the left, one line (L, not L + 2) lower. The
  // unchecked entry shows its text after an empty 20-pixel gap.
  EXPECT_EQ(Canvas.Texts[3].Text, QStringLiteral("Unfall"));
  EXPECT_EQ(Canvas.Texts[3].Box.topLeft(), QPointF(270 + 20, Top + L));
  const double AfterUnfall = 270 + 20 + Width(QStringLiteral("Unfall"), Regular) + 5;
  EXPECT_DOUBLE_EQ(Canvas.Pictures[3].Target.x(), AfterUnfall);
  EXPECT_EQ(Canvas.Pictures[3].Target.y(), Top + L);
  EXPECT_DOUBLE_EQ(Canvas.Texts[4].Box.x(), AfterUnfall + 20);
  for (const auto& T : Canvas.Texts) EXPECT_EQ(T.Color, SkinLight.FGeneralDataColor);
  EXPECT_FALSE(Icons.Contains(QStringLiteral("unchecked")));
}

// No container is set in the model. The room for an icon is kept all the same: the first text
// starts at 270 + 20 = 290.
TEST_F(CardCanvas, WithoutIconsTheTextsStillMove) {
  TKTVDataEntry& Row = AddRow(MakeCar(QStringLiteral("1")));
  Row.CheckEntries().Clear();
  Row.CheckEntries().Add(new TCheckEntry(QStringLiteral("ABS"), true));
  Row.CheckEntries().Add(new TCheckEntry(QStringLiteral("ESP"), false));
  TRecordingCardCanvas Canvas;
  Painter->DrawCheckData(Canvas, Model, Row, QRectF(270, 62, 250, 38), pdtLight);
  EXPECT_TRUE(Canvas.Pictures.empty());
  ASSERT_EQ(Canvas.Texts.size(), 2u);
  EXPECT_EQ(Canvas.Texts[0].Box.x(), 290);
  EXPECT_DOUBLE_EQ(Canvas.Texts[1].Box.x(), 290 + Width(QStringLiteral("ABS"), Regular) + 5 + 20);
}

// A non-empty fMainData stops both the data rows and the check rows. One canvas is used throughout
// without being cleared, so the later counts include what was drawn earlier.
TEST_F(CardCanvas, MainDataTextHidesDataAndChecksButNotThePicture) {
  WriteAllCardPictures();
  TBitmapContainer Icons;
  Icons.Add(QStringLiteral("checked"), QImage(16, 16, QImage::Format_ARGB32));
  Model.BitmapContainer = &Icons;
  auto Ad = MakeCar(QStringLiteral("1"));
  Ad->ConstructionYear = QStringLiteral("2015");
  Ad->HasABS = true;
  TKTVDataEntry& Row = AddRow(std::move(Ad));
  ASSERT_GT(Row.CheckEntries().Count(), 0);
  Row.fMainData = QStringLiteral("x");
  TRecordingCardCanvas Canvas;
  Painter->DrawMainData(Canvas, Model, Row, QRectF(270, 22, 250, 40), pdtLight);
  Painter->DrawCheckData(Canvas, Model, Row, QRectF(270, 62, 250, 38), pdtLight);
  EXPECT_TRUE(Canvas.Texts.empty());
  EXPECT_TRUE(Canvas.Pictures.empty());
  // The ad has neither picture data nor an address, so the one picture recorded is a placeholder
  // from the files written above.
  Painter->DrawVehiclePicture(Canvas, Row, QPointF(10, 25));
  EXPECT_EQ(Canvas.Pictures.size(), 1u);
  // Without the text, both draw.
  Row.fMainData.clear();
  Painter->DrawMainData(Canvas, Model, Row, QRectF(270, 22, 250, 40), pdtLight);
  Painter->DrawCheckData(Canvas, Model, Row, QRectF(270, 62, 250, 38), pdtLight);
  EXPECT_NE(Canvas.Find(QStringLiteral("EZ: ")), nullptr);
  // The placeholder from before plus the tick for ABS.
  EXPECT_EQ(Canvas.Pictures.size(), 2u);
}

// --- The picture

TEST_F(CardCanvas, ThePictureDataIsDrawnIntoItsBox) {
  QImage Source(40, 30, QImage::Format_RGB32);
  Source.fill(Qt::darkCyan);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(Source.save(&Buffer, "JPG"));
  auto Ad = MakeCar(QStringLiteral("1"));
  Ad->Picture()->SetBytes(Bytes);
  // Names under .invalid are reserved and never resolve, so no picture can come from this address.
  Ad->PicURL = QStringLiteral("https://example.invalid/p.jpg");
  TKTVDataEntry& Row = AddRow(std::move(Ad));
  TRecordingCardCanvas Canvas;
  Painter->DrawVehiclePicture(Canvas, Row, QPointF(10, 25));
  ASSERT_EQ(Canvas.Pictures.size(), 1u);
  EXPECT_EQ(Canvas.Pictures[0].Target, QRectF(10, 25, 104, 68));
  // The recorded size is that of the decoded source; fitting 40 x 30 into the box of 104 x 68 is
  // left to the canvas.
  EXPECT_EQ(Canvas.Pictures[0].Size, QSize(40, 30));
  EXPECT_EQ(Painter->CachedCount(), 0) << "the ad's picture is decoded for the call, never cached";
  // Bytes that are no picture draw nothing (and no placeholder).
  Row.CarsData()->Picture()->SetBytes("garbage");
  Canvas.Pictures.clear();
  Painter->DrawVehiclePicture(Canvas, Row, QPointF(10, 25));
  EXPECT_TRUE(Canvas.Pictures.empty());
}

TEST_F(CardCanvas, ThePlaceholderByAddressAndLanguage) {
  WriteAllCardPictures();
  struct TCase {
    QString Lang;
    bool HasURL;
    const char* File;
  };
  // The address decides between the plain and the "no" placeholder, the language between German
  // and English. An empty language counts as English.
  for (const TCase& C : {TCase{QStringLiteral("Deutsch"), true, "platzhalter_de.png"},
                         TCase{QStringLiteral("English"), true, "platzhalter_en.png"},
                         TCase{QStringLiteral("Deutsch"), false, "platzhalter_no.png"},
                         TCase{QStringLiteral("English"), false, "platzhalter_no_en.png"},
                         TCase{QString(), true, "platzhalter_en.png"}}) {
    SCOPED_TRACE(C.File);
    TKTVDataListLanguage Captions;
    Captions.Lang = C.Lang;
    Model.SetTranslation(Captions);
    auto Ad = MakeCar(QStringLiteral("1"));
    if (C.HasURL) Ad->PicURL = QStringLiteral("https://example.invalid/p.jpg");
    TKTVDataEntry& Row = AddRow(std::move(Ad));
    TRecordingCardCanvas Canvas;
    Painter->DrawVehiclePicture(Canvas, Row, QPointF(10, 25));
    ASSERT_EQ(Canvas.Pictures.size(), 1u);
    EXPECT_EQ(Canvas.Pictures[0].Name, Resource(QLatin1String(C.File)));
    EXPECT_EQ(Canvas.Pictures[0].Target, QRectF(10, 25, 104, 68));
  }
  // A row without caption set takes the English placeholder.
  TKTVDataEntry& Row = AddRow(MakeCar(QStringLiteral("2")));
  // With no caption set there is no language to read, and the painter has to cope with the null
  // pointer. The ad has no address either, hence the "no" form.
  Row.SetTranslation(nullptr);
  TRecordingCardCanvas Canvas;
  Painter->DrawVehiclePicture(Canvas, Row, QPointF(10, 25));
  ASSERT_EQ(Canvas.Pictures.size(), 1u);
  EXPECT_EQ(Canvas.Pictures[0].Name, Resource(QStringLiteral("platzhalter_no_en.png")));
}

// The placeholder files are not written in this test, so the painter finds nothing to load and
// must draw nothing.
TEST_F(CardCanvas, AMissingPlaceholderLeavesTheSpotEmpty) {
  TKTVDataEntry& Row = AddRow(MakeCar(QStringLiteral("1")));
  TRecordingCardCanvas Canvas;
  Painter->DrawVehiclePicture(Canvas, Row, QPointF(10, 25));
  EXPECT_TRUE(Canvas.Pictures.empty());
}

}  // namespace
