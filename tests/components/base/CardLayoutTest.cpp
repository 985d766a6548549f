// The object road of the card painter: which objects a vehicle card and a
// search card carry, where, with which texts, colours and pictures, and how
// right-anchored objects follow a wider card.

#include "CardTestSupport.h"
#include "components/base/KTV.GUI.Fonts.h"

#include <QFile>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include <tuple>

namespace {

// ID of the strip behind the title line, kept in one place because the widening and colour tests
// compare with it or look it up.
const QString BaseHeader = QStringLiteral("BaseHeader");

// A test sets the model's switches, theme or Scale first, then adds an ad through CardOf and reads
// the objects of the card that the add has built. Text and Picture find objects that carry no ID;
// the others are reached through FindByID or by their position in Objects().
class CardLayout : public TCardPainterTest {
protected:
  // German dates with a four-digit year (the two-digit form is covered below).
  void SetUp() override {
    // The German settings are copied before the year format is changed, so the shared constant
    // keeps its own form for the tests that use it directly.
    TCardPainterTest::SetUp();
    TFormatSettings German = GermanFormatSettings;
    German.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    SetDefaultFormatSettings(German);
  }

  // A car ad with everything a card shows.
  static std::unique_ptr<TDataEntry> FullCar() {
    // Tests start from this ad and change the one or two fields they are about. Its values come
    // back as card texts: Costs 12345.5 as "12.345,5 €", Distance 12 as "12 km", and the first
    // telephone number as "Tel.: +49301", while the second number has no text of its own. The
    // caller owns the ad until it is moved into the model.
    auto Ad = MakeCar(QStringLiteral("4711"));
    Ad->CarLabel = QStringLiteral("VW Golf 1.4 TSI");
    Ad->Date = EncodeDateTime(2024, 2, 1, 13, 45, 10);
    Ad->Costs = 12345.5;
    Ad->Offeror = ofPrivate;
    Ad->Postalcode = QStringLiteral("10115");
    Ad->City = QStringLiteral("Berlin");
    Ad->Telephone = QStringList{QStringLiteral("49301"), QStringLiteral("0171")};
    Ad->Distance = 12;
    Ad->Marketplace = mpMobile;
    return Ad;
  }
  // Adds the ad as a vehicle row and answers its card.
  TCardLayout& CardOf(std::unique_ptr<TDataEntry> AAd, TDataMode AMode = dmCars) {
    // The ad's ownership passes to the model. The index it answers picks the row, so a test can
    // add several ads in a loop and still get the card of the newest. The result refers to the
    // row's own card rather than a copy, which lets a test widen it in place.
    const int Index = Model.AddDataEntry(std::move(AAd), AMode, false);
    EXPECT_GE(Index, 0);
    return RowAt(Index)->Card;
  }
  // The row entry hangs on the list item as its tag object. AIndex must be an existing row, as
  // nothing here checks it.
  TKTVDataEntry* RowAt(int AIndex) const { return Model.Items()[AIndex]->TagObject(); }
  // The date's left edge on a card AWidth wide: ADesigned from the right
  // edge (122 with time, 67 without), further left when the text in the
  // date's 14 px font needs more room before the edge (less 2).
  static double DateLeft(const QString& AText, double AWidth, double ADesigned) {
    // Rounded up to whole pixels, so a fractional text width never leaves the last character short
    // of room.
    const double Needed = std::ceil(QFontMetricsF(TKTVFonts::Font(14)).horizontalAdvance(AText));
    // The smaller x wins. On a 600 wide card with ADesigned 122 the designed place is 478; a text
    // needing 130 starts at 600 - 2 - 130 = 468 instead, while one needing 110 stays at 478. Both
    // terms grow with AWidth alike, so widening the card shifts the date by the full difference.
    return std::min(AWidth - ADesigned, AWidth - 2 - Needed);
  }
  // Finds the first text object whose text is exactly AText, and answers nullptr if there is none.
  // The pointer leads into the card's own object list, so it must not be kept once that list is
  // built again.
  static const TCardObject* Text(const TCardLayout& ACard, const QString& AText) {
    for (const TCardObject& O : ACard.Objects())
      if (O.Kind == coText && O.Text == AText) return &O;
    return nullptr;
  }
  // Compares whole file names: the slash put in front keeps a name from matching the tail of a
  // longer one. Objects whose picture is not set are passed over.
  static const TCardObject* Picture(const TCardLayout& ACard, const QString& AFileName) {
    for (const TCardObject& O : ACard.Objects())
      if (O.Kind == coImage && !O.PicturePath.isEmpty() && O.PicturePath.endsWith(QLatin1Char('/') + AFileName))
        return &O;
    return nullptr;
  }
};

// The pictures are written before the card is built, because the result depends on the files: a
// marketplace logo without its file is left out, which would shift the later positions, and a
// button without its file is invisible.
TEST_F(CardLayout, AFullVehicleCardHasItsObjectsInOrderAtTheirPlaces) {
  WriteAllCardPictures();
  // Switched on ahead of CardOf, so that the card is built with all three row buttons.
  Model.ShowDelete = Model.ShowParking = Model.ShowTelephone = true;
  const TCardLayout& Card = CardOf(FullCar());
  EXPECT_EQ(Card.Width, 600);
  EXPECT_EQ(Card.Height, 100);
  struct TExpected {
    TCardObjectKind Kind;
    const char* ID;
    QRectF Bounds;  // an empty height: not checked
  };
  // Places counted from the right edge are written relative to W: the logo at 600 - 80 = 520, the
  // delete button at 570, the park button at 545. The title takes 90 % of the width, 540, and the
  // header reaches 40 past the card, to 640.
  const double W = 600;
  // The order is part of the expectation, since the checks below and the widening test address
  // objects by position. An empty ID stands for an object that has none. A new object on the card
  // needs its entry here at the same position.
  const std::vector<TExpected> Expected = {
      {coRectangle, "BaseHeader", QRectF(0, 0, W + 40, 20)},
      {coImage, "", QRectF(3, 0, 35, 20)},
      {coText, "", QRectF(42, 1, W * 0.9, 0)},
      {coText, "", QRectF(DateLeft(QStringLiteral("01.02.2024 13:45:10"), W, 122), 2, W - 2, 0)},
      {coText, "PriceData", QRectF(120, 22, 150, 0)},
      {coImage, "", QRectF(120, 44, 48, 15)},
      {coImage, "PriceCheck", QRectF(170, 44, 48, 15)},
      {coText, "", QRectF(120, 59, 150, 0)},
      {coText, "PhoneData", QRectF(120, 71, 150, 0)},
      {coText, "", QRectF(120, 84, 150, 0)},
      {coImage, "MPPic", QRectF(W - 80, 23, 72, 36)},
      {coImage, "BtnDelete", QRectF(W - 30, 70, 24, 24)},
      {coImage, "BtnPark", QRectF(W - 55, 70, 24, 24)},
      {coImage, "BtnCall", QRectF(W - 80, 70, 24, 24)},
  };
  ASSERT_EQ(Card.Count(), int(Expected.size()));
  for (int I = 0; I < Card.Count(); ++I) {
    SCOPED_TRACE(I);
    const TCardObject& O = Card.Objects()[size_t(I)];
    EXPECT_EQ(O.Kind, Expected[size_t(I)].Kind);
    EXPECT_EQ(O.ID, QLatin1String(Expected[size_t(I)].ID));
    EXPECT_EQ(O.Bounds.x(), Expected[size_t(I)].Bounds.x());
    EXPECT_EQ(O.Bounds.y(), Expected[size_t(I)].Bounds.y());
    // Compared with floating-point tolerance, as the title's width is a product with 0.9.
    EXPECT_DOUBLE_EQ(O.Bounds.width(), Expected[size_t(I)].Bounds.width());
    if (Expected[size_t(I)].Bounds.height() > 0) { EXPECT_EQ(O.Bounds.height(), Expected[size_t(I)].Bounds.height()); }
    if (O.Kind == coText) { EXPECT_FALSE(O.HitTest) << "texts never take clicks"; }
  }
  // The positions are those of the table above: 2 is the title, 3 the date, 4 the price, 7 the
  // town, 8 the telephone, 9 the distance. An object inserted earlier on the card shifts all of
  // these.
  EXPECT_EQ(Card.Objects()[2].Text, QStringLiteral("VW Golf 1.4 TSI"));
  EXPECT_TRUE(Card.Objects()[2].Bold);
  EXPECT_EQ(Card.Objects()[2].FontPixelSize, 14);
  EXPECT_TRUE(Card.Objects()[2].TrimByCharacter);
  EXPECT_EQ(Card.Objects()[3].Text, QStringLiteral("01.02.2024 13:45:10"));
  EXPECT_FALSE(Card.Objects()[3].Bold);
  EXPECT_EQ(Card.Objects()[4].Text, QStringLiteral("12.345,5 €"));
  EXPECT_EQ(Card.Objects()[7].Text, QStringLiteral("10115 Berlin"));
  EXPECT_EQ(Card.Objects()[7].FontPixelSize, 11);
  EXPECT_EQ(Card.Objects()[8].Text, QStringLiteral("Tel.: +49301"));
  EXPECT_EQ(Card.Objects()[9].Text, QStringLiteral("12 km"));
  EXPECT_EQ(Card.Objects()[9].FontPixelSize, 10);
  EXPECT_TRUE(Card.Objects()[9].Italic);
  EXPECT_TRUE(Card.Objects()[1].PicturePath.endsWith(QLatin1String("/infonew_x1.png")));
  EXPECT_TRUE(Card.Objects()[10].PicturePath.endsWith(QLatin1String("/mobile_logo_x1.png")));
  EXPECT_TRUE(Card.Objects()[11].PicturePath.endsWith(QLatin1String("/entrydel_normal_x1.png")));
  EXPECT_TRUE(Card.Objects()[12].PicturePath.endsWith(QLatin1String("/entrypark_normal_x1.png")));
  EXPECT_TRUE(Card.Objects()[13].PicturePath.endsWith(QLatin1String("/entrytel_normal_x1.png")));
  // The price check already has its object and its place while its picture path is still empty.
  EXPECT_TRUE(Card.Objects()[6].PicturePath.isEmpty()) << "the rating picture comes later";
  // Every text of the card is found by the list's search, regardless of case.
  EXPECT_TRUE(RowAt(0)->MatchesSearchText(QStringLiteral("golf 1.4")));
  EXPECT_TRUE(RowAt(0)->MatchesSearchText(QStringLiteral("BERLIN")));
  EXPECT_TRUE(RowAt(0)->MatchesSearchText(QStringLiteral("12.345,5")));
  EXPECT_FALSE(RowAt(0)->MatchesSearchText(QStringLiteral("polo")));
}

TEST_F(CardLayout, RightAnchoredObjectsFollowAWiderCard) {
  WriteAllCardPictures();
  Model.ShowDelete = Model.ShowParking = Model.ShowTelephone = true;
  TCardLayout& Card = CardOf(FullCar());
  // The rectangles are copied, because SetWidth changes the bounds of the very objects the card
  // holds.
  std::vector<QRectF> Before;
  for (const TCardObject& O : Card.Objects()) Before.push_back(O.Bounds);
  // From 600 to 900, so whatever hangs on the right edge has to move by 300: the logo goes from
  // 520 to 820.
  Card.SetWidth(900);
  EXPECT_EQ(Card.Width, 900);
  const QStringList Moving = {QStringLiteral("MPPic"), QStringLiteral("BtnDelete"), QStringLiteral("BtnPark"),
                              QStringLiteral("BtnCall")};
  // The title and the date have no ID and are recognised by their positions, 2 and 3. Whatever is
  // neither named in Moving nor treated by a branch of its own must keep its old bounds exactly.
  for (int I = 0; I < Card.Count(); ++I) {
    SCOPED_TRACE(I);
    const TCardObject& O = Card.Objects()[size_t(I)];
    const QRectF& B = Before[size_t(I)];
    if (Moving.contains(O.ID)) {
      EXPECT_EQ(O.Bounds, B.translated(300, 0));
    } else if (I == 3) {  // the date: at the right edge, W - 2 wide
      // The date both moves and grows: its left edge shifts by 300 with the card, and its width is
      // set anew to the card's width less 2.
      EXPECT_EQ(O.Bounds.x(), B.x() + 300);
      EXPECT_EQ(O.Bounds.width(), 900 - 2);
    } else if (O.ID == BaseHeader) {
      EXPECT_EQ(O.Bounds, QRectF(0, 0, 940, 20));
    } else if (I == 2) {  // the title: 90 % of the width
      EXPECT_EQ(O.Bounds.x(), B.x());
      EXPECT_DOUBLE_EQ(O.Bounds.width(), 810);
    } else {
      EXPECT_EQ(O.Bounds, B) << "left-anchored objects stay";
    }
  }
  // A card built at 900 is the same as one widened to 900.
  Model.CardWidth = 900;
  // The same ad becomes a second row, built from the start with the model's new CardWidth. The
  // first card is still read after this add. Comparing both catches a place computed one way when
  // building and another way in SetWidth.
  const TCardLayout& Fresh = CardOf(FullCar());
  ASSERT_EQ(Fresh.Count(), Card.Count());
  for (int I = 0; I < Card.Count(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Fresh.Objects()[size_t(I)].Bounds.topLeft(), Card.Objects()[size_t(I)].Bounds.topLeft());
    EXPECT_DOUBLE_EQ(Fresh.Objects()[size_t(I)].Bounds.width(), Card.Objects()[size_t(I)].Bounds.width());
  }
}

// The badge needs an ad that is neither changed nor parked; one of the two flags is enough to
// remove it. With the badge, which covers x 3 to 38, the title starts at 42; without it the title
// moves left to 4.
TEST_F(CardLayout, TheBadgeShowsOnlyOnFreshAdsAndMovesTheTitle) {
  WriteAllCardPictures();
  struct TCase {
    bool HasChanged;
    bool IsParked;
    bool Badge;
    double TitleX;
  };
  for (const TCase& C : {TCase{false, false, true, 42}, TCase{true, false, false, 4}, TCase{false, true, false, 4},
                         TCase{true, true, false, 4}}) {
    SCOPED_TRACE(testing::Message() << C.HasChanged << C.IsParked);
    auto Ad = FullCar();
    Ad->HasChanged = C.HasChanged;
    Ad->IsParked = C.IsParked;
    const TCardLayout& Card = CardOf(std::move(Ad));
    const TCardObject* Badge = Picture(Card, QStringLiteral("infonew_x1.png"));
    EXPECT_EQ(Badge != nullptr, C.Badge);
    if (Badge) { EXPECT_EQ(Badge->Bounds, QRectF(3, 0, 35, 20)); }
    const TCardObject* Title = Text(Card, QStringLiteral("VW Golf 1.4 TSI"));
    ASSERT_NE(Title, nullptr);
    EXPECT_EQ(Title->Bounds.x(), C.TitleX);
  }
}

// Shows that the time part decides between the two designed places. Midnight exactly is printed as
// a bare date and starts at 600 - 67 = 533, whereas one second past midnight prints its time and
// starts at 600 - 122 = 478, in both cases further left if the text needs the room.
TEST_F(CardLayout, TheDateTextDecidesItsPlace) {
  struct TCase {
    TDateTime Date;
    QString Text;
    double X;
  };
  for (const TCase& C : {TCase{EncodeDateTime(2024, 2, 1, 13, 45, 10), QStringLiteral("01.02.2024 13:45:10"), 122},
                         TCase{EncodeDate(2024, 2, 1), QStringLiteral("01.02.2024"), 67},
                         TCase{EncodeDateTime(2024, 2, 1, 0, 0, 1), QStringLiteral("01.02.2024 00:00:01"), 122}}) {
    SCOPED_TRACE(C.Text.toStdString());
    auto Ad = FullCar();
    Ad->Date = C.Date;
    const TCardLayout& Card = CardOf(std::move(Ad));
    const TCardObject* Date = Text(Card, C.Text);
    ASSERT_NE(Date, nullptr);
    EXPECT_EQ(Date->Bounds.x(), DateLeft(C.Text, 600, C.X));
    EXPECT_EQ(Date->Bounds.y(), 2);
    EXPECT_TRUE(Date->AnchorRight);
  }
  // The length of the text in the default format decides: a two-digit year
  // with time is still long, without time short.
  TFormatSettings Short = GermanFormatSettings;
  // With two-digit years the long text shrinks to 17 characters and the short one to 8. Both must
  // keep the places of their four-digit forms, which have 19 and 10.
  Short.ShortDateFormat = QStringLiteral("dd.MM.yy");
  SetDefaultFormatSettings(Short);
  // Both tuples deduce to the same type, which the braced range requires, so the text stays a
  // plain character pointer and is wrapped at its use.
  for (const auto& [Date, Shown, X] : {std::tuple{EncodeDateTime(2024, 2, 1, 13, 45, 10), "01.02.24 13:45:10", 122},
                                      std::tuple{EncodeDate(2024, 2, 1), "01.02.24", 67}}) {
    SCOPED_TRACE(Shown);
    auto Ad = FullCar();
    Ad->Date = Date;
    const TCardObject* O = Text(CardOf(std::move(Ad)), QLatin1String(Shown));
    ASSERT_NE(O, nullptr);
    EXPECT_EQ(O->Bounds.x(), DateLeft(QLatin1String(Shown), 600, X));
  }
}

// A private offeror shows as a picture. Any other value in the table, ofAll included, shows as the
// text "Händler" one pixel lower, at 45 instead of 44. The price check needs both a private
// offeror and the type sePKW: a private seTumbril has the badge but no price check.
TEST_F(CardLayout, TheOfferorShowsAsBadgeOrText) {
  WriteAllCardPictures();
  struct TCase {
    TSearchEntryType Type;
    TOfferors Offeror;
    bool Private;
    bool PriceCheck;
  };
  for (const TCase& C : {TCase{sePKW, ofPrivate, true, true}, TCase{seTumbril, ofPrivate, true, false},
                         TCase{seTruckBig, ofPrivate, true, false}, TCase{sePKW, ofDealer, false, false},
                         TCase{sePKW, ofAll, false, false}, TCase{seBike, ofDealer, false, false}}) {
    SCOPED_TRACE(testing::Message() << int(C.Type) << "/" << int(C.Offeror));
    // The list's type is switched together with the ad's, so that the row added next fits the list
    // it goes into.
    Model.SetDataType(C.Type);
    auto Ad = MakeAd(C.Type);
    Ad->Offeror = C.Offeror;
    const TCardLayout& Card = CardOf(std::move(Ad));
    const TCardObject* Badge = Picture(Card, QStringLiteral("privat_de_x1.png"));
    const TCardObject* Dealer = Text(Card, QStringLiteral("Händler"));
    EXPECT_EQ(Badge != nullptr, C.Private);
    EXPECT_EQ(Dealer != nullptr, !C.Private);
    if (Badge) { EXPECT_EQ(Badge->Bounds, QRectF(120, 44, 48, 15)); }
    if (Dealer) {
      EXPECT_EQ(Dealer->Bounds.topLeft(), QPointF(120, 45));
      EXPECT_EQ(Dealer->FontPixelSize, 12);
    }
    EXPECT_EQ(Card.FindByID(QStringLiteral("PriceCheck")) != nullptr, C.PriceCheck);
  }
}

TEST_F(CardLayout, ThePriceIsAGroupedGermanNumberInAnyLocale) {
  struct TCase {
    double Costs;
    const char* Text;
  };
  const TCase Cases[] = {{0, "0 €"},           {12345.5, "12.345,5 €"}, {1234567, "1.234.567 €"},
                         {123, "123 €"},       {12345, "12.345 €"},     {-123, "-123 €"},
                         {-1234.25, "-1.234,25 €"}, {999.99, "999,99 €"}};
  // The English settings are the real trial: the default format changes, and the price text has to
  // stay German all the same.
  for (const TFormatSettings& Settings : {GermanFormatSettings, EnglishFormatSettings}) {
    SetDefaultFormatSettings(Settings);
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Text);
      auto Ad = FullCar();
      Ad->Costs = C.Costs;
      const TCardLayout& Card = CardOf(std::move(Ad));
      const TCardObject* Price = Card.FindByID(QStringLiteral("PriceData"));
      ASSERT_NE(Price, nullptr);
      // Read as UTF-8 because the euro sign is no Latin-1 character, unlike the plain ASCII names
      // that other tests wrap in QLatin1String.
      EXPECT_EQ(Price->Text, QString::fromUtf8(C.Text));
      // The static function must answer the same text as the card, so other users of PriceText
      // show the price just as the card does.
      EXPECT_EQ(TDataPainter::PriceText(C.Costs), QString::fromUtf8(C.Text));
    }
  }
}

// The row is added once and stays; SetTheme alone has to recolour its card. Starting light makes
// the first pass, to dark, a real change, and the second pass proves the way back.
TEST_F(CardLayout, ACardShownWhenTheThemeTurnsTakesTheNewSkin) {
  Model.SetTheme(pdtLight);
  Model.AddDataEntry(FullCar(), dmCars, false);
  TKTVDataEntry* Row = RowAt(0);
  for (const TKTVDataListTheme Theme : {pdtDark, pdtLight}) {
    SCOPED_TRACE(int(Theme));
    const TKTVListSkin& Skin = Theme == pdtDark ? SkinDark : SkinLight;
    Model.SetTheme(Theme);
    // Fetched from the row after the theme has changed, so the colours read are those of the new
    // skin.
    const TCardLayout& Card = Row->Card;
    EXPECT_EQ(Card.FindByID(BaseHeader)->FillColor, Skin.FBaseHeaderColor);
    EXPECT_EQ(Card.FindByID(QStringLiteral("PriceData"))->TextColor, Skin.FGeneralDataColor);
    EXPECT_EQ(Text(Card, QStringLiteral("VW Golf 1.4 TSI"))->TextColor, Skin.FGeneralTextColor);
    EXPECT_EQ(Text(Card, QStringLiteral("10115 Berlin"))->TextColor, Skin.FGeneralDataColor);
  }
  // Guards the loop above: if the two skins shared these colours, a card that was never recoloured
  // would pass as well.
  EXPECT_NE(SkinDark.FBaseHeaderColor, SkinLight.FBaseHeaderColor);
  EXPECT_NE(SkinDark.FGeneralDataColor, SkinLight.FGeneralDataColor);
}

// The changed-costs flag affects the price's colour and no other colour checked here, which is why
// the remaining colours are expected to be the same in both inner passes.
TEST_F(CardLayout, ColoursComeFromTheSkinOfTheTheme) {
  for (const TKTVDataListTheme Theme : {pdtLight, pdtDark}) {
    const TKTVListSkin& Skin = Theme == pdtDark ? SkinDark : SkinLight;
    Model.SetTheme(Theme);
    for (const bool Changed : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(Theme) << Changed);
      // CostsChanged is a row flag the list sets before the card is built
      // again (a rebuild paints every card anew).
      Model.AddDataEntry(FullCar(), dmCars, false);
      // The flag belongs to the row, not to the ad, so it can be set only once the row exists. The
      // card built by the add does not know it yet; ReAddData then builds the card again from the
      // same row entry.
      TKTVDataEntry* Row = RowAt(Model.RowCount() - 1);
      Row->CostsChanged = Changed;
      Model.ReAddData();
      const TCardLayout& Card = Row->Card;
      EXPECT_EQ(Card.FindByID(QStringLiteral("PriceData"))->TextColor,
                Changed ? Skin.FPriceChangedTextColor : Skin.FGeneralDataColor);
      EXPECT_EQ(Card.FindByID(BaseHeader)->FillColor, Skin.FBaseHeaderColor);
      EXPECT_EQ(Card.FindByID(BaseHeader)->StrokeColor, Skin.FBaseHeaderColor);
      EXPECT_EQ(Card.FindByID(QStringLiteral("PhoneData"))->TextColor, Skin.FGeneralTextColor2);
      EXPECT_EQ(Text(Card, QStringLiteral("VW Golf 1.4 TSI"))->TextColor, Skin.FGeneralTextColor);
      EXPECT_EQ(Text(Card, QStringLiteral("10115 Berlin"))->TextColor, Skin.FGeneralDataColor);
      EXPECT_EQ(Text(Card, QStringLiteral("12 km"))->TextColor, Skin.FGeneralTextColor3);
      // Last in the pass, after the final use of Row and Card, so the next combination starts with
      // an empty list.
      Model.ClearAll();
    }
  }
}

TEST_F(CardLayout, TelephoneAndDistanceTexts) {
  // Traced: "49 (0)30 1234" loses the bracketed zero and becomes +49 30 1234; "0301" swaps its
  // leading zero for the country code and becomes +49 301, even though the second number already
  // has a code. " 167 8210839" has neither, so +49 is put in front. A number with its own plus, "+
  // 169 7444079", gets no 49 and loses the blank behind the plus. An empty list gives a single
  // blank, and the text object remains.
  struct TCase {
    QStringList Phones;
    QString Text;
  };
  // The first number as the telephone dials it: with its country code and
  // without a trunk zero behind it.
  for (const TCase& C : {TCase{{QStringLiteral("49301")}, QStringLiteral("Tel.: +49301")},
                         TCase{{QStringLiteral("49 (0)30 1234")}, QStringLiteral("Tel.: +49 30 1234")},
                         TCase{{QStringLiteral("49")}, QStringLiteral("Tel.: +49")},
                         TCase{{}, QStringLiteral(" ")},
                         TCase{{QStringLiteral("0301"), QStringLiteral("49171")}, QStringLiteral("Tel.: +49 301")},
                         TCase{{QStringLiteral(" 167 8210839")}, QStringLiteral("Tel.: +49 167 8210839")},
                         TCase{{QStringLiteral("+ 169 7444079")}, QStringLiteral("Tel.: +169 7444079")},
                         TCase{{QStringLiteral("4")}, QStringLiteral("Tel.: +49 4")}}) {
    SCOPED_TRACE(C.Text.toStdString());
    auto Ad = FullCar();
    Ad->Telephone = C.Phones;
    // An unset distance is not hidden: 0 is shown as "0 km".
    Ad->Distance = 0;
    const TCardLayout& Card = CardOf(std::move(Ad));
    ASSERT_NE(Card.FindByID(QStringLiteral("PhoneData")), nullptr);
    EXPECT_EQ(Card.FindByID(QStringLiteral("PhoneData"))->Text, C.Text);
    EXPECT_NE(Text(Card, QStringLiteral("0 km")), nullptr);
  }
}

// Any scale above 1 in the table takes the _x2 picture, as 1.25 shows. Files without such a suffix
// serve all scales: quoka_logo.png is expected at 1.0 and at 2.0 alike.
TEST_F(CardLayout, TheMarketplaceLogoByCode) {
  WriteAllCardPictures();
  struct TCase {
    int Code;
    double Scale;
    const char* File;  // "" for none
  };
  // The last entries are codes for which the card has no logo object at all, neither an empty
  // picture nor a placeholder.
  for (const TCase& C : {TCase{1, 1.0, "mobile_logo_x1.png"},     TCase{1, 1.25, "mobile_logo_x2.png"},
                         TCase{1, 2.0, "mobile_logo_x2.png"},     TCase{2, 1.0, "autoscout24_logo_x1.png"},
                         TCase{5, 1.0, "quoka_logo.png"},         TCase{5, 2.0, "quoka_logo.png"},
                         TCase{6, 1.0, "ebay_logo_x1.png"},       TCase{10, 2.0, "fahrzeugverwaltung_logo.png"},
                         TCase{11, 1.0, "autode_logo.png"},       TCase{12, 2.0, "ebaykleinanzeigen_logo_x2.png"},
                         TCase{13, 1.0, "marktde_logo.png"},      TCase{15, 1.0, "truckscout24_logo_x1.png"},
                         TCase{16, 1.0, "willhabenat_logo_x1.png"}, TCase{17, 2.0, "gebrauchtwagenat_logo_x2.png"},
                         TCase{3, 1.0, ""},  TCase{4, 1.0, ""},  TCase{14, 1.0, ""},  TCase{100, 1.0, ""},
                         TCase{0, 1.0, ""},  TCase{7, 1.0, ""}}) {
    SCOPED_TRACE(testing::Message() << C.Code << " @ " << C.Scale);
    // Must be set before the card is built, since the painter picks the picture file at that
    // moment.
    Scale = C.Scale;
    auto Ad = FullCar();
    // Cast from the bare number, so the table can also hold codes that have no logo.
    Ad->Marketplace = TMarketPlaces(C.Code);
    const TCardLayout& Card = CardOf(std::move(Ad));
    const TCardObject* Logo = Card.FindByID(QStringLiteral("MPPic"));
    if (*C.File == '\0') {
      EXPECT_EQ(Logo, nullptr);
      continue;
    }
    ASSERT_NE(Logo, nullptr);
    EXPECT_EQ(Logo->PicturePath, Resource(QLatin1String(C.File)));
    // The place and size are the same at all scales; the scale changes which file is used, not the
    // card's geometry.
    EXPECT_EQ(Logo->Bounds, QRectF(600 - 80, 23, 72, 36));
    EXPECT_TRUE(Logo->AnchorRight);
  }
}

TEST_F(CardLayout, ALogoWithoutItsFileIsLeftOut) {
  WriteAllCardPictures();
  // The removal itself has to succeed, or the missing logo would prove nothing.
  ASSERT_TRUE(QFile::remove(Resource(QStringLiteral("mobile_logo_x1.png"))));
  EXPECT_EQ(CardOf(FullCar()).FindByID(QStringLiteral("MPPic")), nullptr);
  // Looked up again at the next card: once the file is there, the logo is.
  WritePicture(QStringLiteral("mobile_logo_x1.png"));
  // A second card is built for this. The first one is not looked at again, so nothing is said
  // about a logo appearing on a card that already exists.
  EXPECT_NE(CardOf(FullCar()).FindByID(QStringLiteral("MPPic")), nullptr);
}

TEST_F(CardLayout, TheRowButtonsFollowTheListsSwitches) {
  WriteAllCardPictures();
  struct TCase {
    bool Delete, Park, Call;
  };
  // Besides none and all, each switch is tried alone, to show that it brings its own button and no
  // other.
  for (const TCase& C : {TCase{false, false, false}, TCase{true, true, true}, TCase{true, false, false},
                         TCase{false, true, false}, TCase{false, false, true}}) {
    SCOPED_TRACE(testing::Message() << C.Delete << C.Park << C.Call);
    Model.ShowDelete = C.Delete;
    Model.ShowParking = C.Park;
    Model.ShowTelephone = C.Call;
    Scale = 2.0;
    const TCardLayout& Card = CardOf(FullCar());
    // The places are fixed and do not close up: the call button alone still stands at 600 - 80 =
    // 520, with the room of the other two left free. At scale 2 the pictures are the _x2 files
    // while the buttons stay 24 by 24.
    const struct {
      const char* ID;
      bool Shown;
      double X;
      const char* File;
    } Buttons[] = {{"BtnDelete", C.Delete, 600 - 30, "entrydel_normal_x2.png"},
                   {"BtnPark", C.Park, 600 - 55, "entrypark_normal_x2.png"},
                   {"BtnCall", C.Call, 600 - 80, "entrytel_normal_x2.png"}};
    for (const auto& B : Buttons) {
      const TCardObject* O = Card.FindByID(QLatin1String(B.ID));
      // Presence is asserted first; a button that is rightly absent then ends this pass, as there
      // is no object to read.
      ASSERT_EQ(O != nullptr, B.Shown) << B.ID;
      if (!O) continue;
      EXPECT_EQ(O->Bounds, QRectF(B.X, 70, 24, 24));
      EXPECT_EQ(O->PicturePath, Resource(QLatin1String(B.File)));
      EXPECT_TRUE(O->Visible);
      EXPECT_TRUE(O->HitTest);
    }
  }
}

// Unlike the logo, a button is not dropped when its file is missing. It keeps its place and its
// clicks and is merely marked as not visible, and the two neighbours are not affected.
TEST_F(CardLayout, AButtonWithoutItsPictureIsInvisibleButTakesClicks) {
  WriteAllCardPictures();
  ASSERT_TRUE(QFile::remove(Resource(QStringLiteral("entrypark_normal_x1.png"))));
  Model.ShowDelete = Model.ShowParking = Model.ShowTelephone = true;
  const TCardLayout& Card = CardOf(FullCar());
  const TCardObject* Park = Card.FindByID(QStringLiteral("BtnPark"));
  ASSERT_NE(Park, nullptr);
  EXPECT_FALSE(Park->Visible);
  EXPECT_TRUE(Park->HitTest);
  EXPECT_EQ(Park->Bounds, QRectF(600 - 55, 70, 24, 24));
  EXPECT_TRUE(Card.FindByID(QStringLiteral("BtnDelete"))->Visible);
  EXPECT_TRUE(Card.FindByID(QStringLiteral("BtnCall"))->Visible);
}

// The ad carries a colour in both passes. With the highlight off the indicator must still be 0, so
// the flag decides and not the colour.
TEST_F(CardLayout, TheIndicatorShowsTheHighlightColour) {
  for (const bool Highlight : {true, false}) {
    auto Ad = FullCar();
    Ad->HighlightVehicle = Highlight;
    Ad->HighlightColor = 0xFF12AB34;
    EXPECT_EQ(CardOf(std::move(Ad)).IndicatorColor, Highlight ? 0xFF12AB34u : 0u);
  }
}

TEST_F(CardLayout, OtherModesBuildNoObjects) {
  WriteAllCardPictures();
  for (const TDataMode Mode : {dmParallel, dmFlinkmarkt}) {
    SCOPED_TRACE(int(Mode));
    // The list's mode and the mode passed with the ad are the same here, so the empty card comes
    // from the mode itself and not from a mismatch.
    Model.SetDataMode(Mode);
    const TCardLayout& Card = CardOf(FullCar(), Mode);
    EXPECT_EQ(Card.Count(), 0);
    EXPECT_EQ(Card.IndicatorColor, 0u);
  }
  // A search row in a vehicle list, an ad row in a search list: nothing either.
  Model.SetDataMode(dmCars);
  // The view shows searches while the data mode is back at dmCars. In this mixture the search row
  // is added but its card gets no objects; the search card test below sets both modes to searches.
  Model.SetViewMode(vmKTVSearches);
  Model.AddSearchEntry(MakeSearch(QStringLiteral("x"), 1));
  EXPECT_EQ(RowAt(Model.RowCount() - 1)->Card.Count(), 0);
}

// ---------------------------------------------------------------------------
// Search cards

std::unique_ptr<TSearchEntry> Search(const QString& AName) {
  // The second argument is fixed, as the tests using this helper do not check it.
  return MakeSearch(AName, 7);
}

// The radius part needs a postal code. A pair is dropped when both its ends are empty or both are
// "beliebig"; otherwise both ends are printed as they stand, so an empty start leaves two blanks
// in "Preis von  bis 5000". The parts keep the order radius, price, year, mileage and are joined
// with a comma, without one at the start or end when parts are missing.
TEST_F(CardLayout, TheCriteriaLine) {
  struct TCase {
    const char* Name;
    QString Radius, Code, CostsFrom, CostsTo, YearFrom, YearTo, KmFrom, KmTo;
    QString Line;
  };
  const QString Any = QStringLiteral("beliebig");
  const TCase Cases[] = {
      {"postal code only", "50", "10115", "", "", "", "", "", "", "Umkreis 50 um 10115"},
      {"radius without code", "50", "", "", "", "", "", "", "", ""},
      {"prices both any", "", "", Any, Any, "", "", "", "", ""},
      {"price from empty", "", "", "", "5000", "", "", "", "", "Preis von  bis 5000"},
      {"price one any", "", "", Any, "5000", "", "", "", "", "Preis von beliebig bis 5000"},
      {"years", "", "", "", "", "2010", Any, "", "", "EZ von 2010 bis beliebig"},
      {"mileage", "", "", "", "", "", "", "10000", "90000", "KM von 10000 bis 90000"},
      {"all four", "25", "80331", "1000", "9000", "2012", "2020", Any, "150000",
       "Umkreis 25 um 80331, Preis von 1000 bis 9000, EZ von 2012 bis 2020, KM von beliebig bis 150000"},
      {"none", "", "", "", "", "", "", "", "", ""},
      {"all any", "", "", Any, Any, Any, Any, Any, Any, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto S = Search(QStringLiteral("n"));
    S->PostalRadius = C.Radius;
    S->PostalCode = C.Code;
    S->CostsFrom = C.CostsFrom;
    S->CostsTo = C.CostsTo;
    S->ConstructionYearFrom = C.YearFrom;
    S->ConstructionYearTo = C.YearTo;
    S->KilometerFrom = C.KmFrom;
    S->KilometerTo = C.KmTo;
    // The line is computed from the entry alone, so no row or card is needed here.
    EXPECT_EQ(TDataPainter::CriteriaLine(*S), C.Line);
  }
}

TEST_F(CardLayout, ASearchCardHasItsTitleSubtitleAndFourSwitches) {
  WriteAllCardPictures();
  // Both the data mode and the view mode are set to searches before the entry is added; with the
  // data mode at dmCars the card would stay empty.
  Model.SetDataMode(dmSearches);
  Model.SetViewMode(vmKTVSearches);
  auto S = Search(QStringLiteral("<b>Golf</b> Diesel"));
  S->PostalRadius = QStringLiteral("50");
  S->PostalCode = QStringLiteral("10115");
  // The four states alternate, so a switch that reads its neighbour's field shows the wrong state.
  S->IsActive = true;
  S->DoEmailNotify = false;
  S->DoAppNotify = true;
  S->DoDirectCall = false;
  S->HighlightVehicles = true;
  S->HighlightColor = 0xFF0000FF;
  Model.AddSearchEntry(std::move(S));
  TCardLayout& Card = RowAt(0)->Card;
  EXPECT_EQ(Card.Height, 40);
  // The title keeps its markup unchanged, and TitleIsHtml tells that it is to be read as such. The
  // criteria line becomes the subtitle.
  EXPECT_EQ(Card.Title, QStringLiteral("<b>Golf</b> Diesel"));
  EXPECT_TRUE(Card.TitleIsHtml);
  EXPECT_EQ(Card.SubTitle, QStringLiteral("Umkreis 50 um 10115"));
  EXPECT_EQ(Card.IndicatorColor, 0xFF0000FFu);

  const int W = 600;
  const int SW = TDataPainter::SwitchWidth;
  const int M = TDataPainter::SwitchMarginRight;
  // The margin is pinned to its number, while the switch's width and height are taken from the
  // painter, so those two can change without touching the places expected below.
  EXPECT_EQ(M, 10);
  const struct {
    const char* ID;
    bool State;
    const char* Icon;
  } Expected[] = {{"SearchEnable", true, "enable_masks.png"},
                  {"MailNotifyEnable", false, "mailnotify_masks.png"},
                  {"AppNotifyEnable", true, "appnotify_masks.png"},
                  {"DirectcallEnable", false, "directcall_masks.png"}};
  ASSERT_EQ(Card.Count(), 8);
  for (int I = 0; I < 4; ++I) {
    SCOPED_TRACE(Expected[I].ID);
    const TCardObject& Switch = Card.Objects()[size_t(2 * I)];
    // The icon is 16 by 16 and ends 3 before its switch. In the 40 high card it starts at y = (40
    // - 16) / 2 + 1 = 13, one below the exact middle.
    const TCardObject& Icon = Card.Objects()[size_t(2 * I + 1)];
    EXPECT_EQ(Switch.Kind, coSwitch);
    EXPECT_EQ(Switch.ID, QLatin1String(Expected[I].ID));
    EXPECT_EQ(Switch.Checked, Expected[I].State);
    EXPECT_TRUE(Switch.HitTest);
    // Right-aligned: x counts from the right edge less its margin, 0, -(w + 30), -2 (w + 30), ...
    EXPECT_EQ(Switch.Bounds, QRectF(W - M - SW - I * (SW + 30), (40 - TDataPainter::SwitchHeight) / 2, SW,
                                    TDataPainter::SwitchHeight));
    EXPECT_EQ(Icon.Kind, coImage);
    EXPECT_EQ(Icon.PicturePath, Resource(QLatin1String(Expected[I].Icon)));
    // The icon stands just before its own switch, far from the one before it.
    EXPECT_EQ(Icon.Bounds, QRectF(Switch.Bounds.x() - 3 - 16, (40 - 16) / 2 + 1, 16, 16));
    // The fourth switch is the leftmost and has no neighbour to measure against.
    if (I < 3) {
      // That neighbour ends 30 before this switch and the icon starts 19 before it, which leaves
      // 11 free on the far side against 3 on the near one; 3 is below 11 / 2, so the icon clearly
      // belongs to its own switch.
      const double Before = Switch.Bounds.x() - (SW + 30) + SW;  // right edge of the next switch to the left
      EXPECT_LT(Switch.Bounds.x() - Icon.Bounds.right(), (Icon.Bounds.left() - Before) / 2);
    }
  }
  // The switches and their icons stay at the right edge of a wider card.
  Card.SetWidth(800);
  EXPECT_EQ(Card.FindByID(QStringLiteral("SearchEnable"))->Bounds.x(), 800 - M - SW);
  // Object 7 is the icon of the fourth switch, the leftmost object of the row; if it follows the
  // edge, the whole chain of offsets does.
  EXPECT_EQ(Card.Objects()[7].Bounds.x(), 800 - M - SW - 3 * (SW + 30) - 3 - 16);
  // The list's search finds the name and the criteria.
  EXPECT_TRUE(RowAt(0)->MatchesSearchText(QStringLiteral("golf")));
  EXPECT_TRUE(RowAt(0)->MatchesSearchText(QStringLiteral("umkreis 50")));
}

// The painter takes the scale anew for each card it builds and reports the latest through Scale().
// A change therefore reaches the next card, while the card in row 0 keeps the picture chosen at
// 1.0.
TEST_F(CardLayout, TheScaleIsTakenAtEveryPaint) {
  WriteAllCardPictures();
  Scale = 1.0;
  EXPECT_TRUE(CardOf(FullCar()).FindByID(QStringLiteral("MPPic"))->PicturePath.endsWith(QLatin1String("_x1.png")));
  EXPECT_EQ(Painter->Scale(), 1.0);
  Scale = 2.0;
  EXPECT_TRUE(CardOf(FullCar()).FindByID(QStringLiteral("MPPic"))->PicturePath.endsWith(QLatin1String("_x2.png")));
  EXPECT_EQ(Painter->Scale(), 2.0);
  // Cards built earlier keep theirs.
  EXPECT_TRUE(RowAt(0)->Card.FindByID(QStringLiteral("MPPic"))->PicturePath.endsWith(QLatin1String("_x1.png")));
}

}  // namespace
