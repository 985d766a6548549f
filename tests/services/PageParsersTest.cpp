// The marketplace page parsers on small hand-made pages, hostile pages and
// the synthetic 1 MB pages of the benchmarks.

#include "core/KTV.Classes.h"
#include "services/marketplaces/KTV.Data.Parser.Pages.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "core/KTV.RegExpr.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"
#include "SyntheticPages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// German number formats and configured marketplace hosts.
class PageParsers : public ::testing::Test {
protected:
  // The prices on the pages are German ("12.500" is twelve thousand five hundred). The configured
  // hosts are the ones the expected page and picture addresses below are made of.
  void SetUp() override {
    SetDefaultFormatSettings(TFormatSettings::Create(u"de-DE"_s));
    TServiceConfig::Configure(
        {{u"autoscout"_s, u"https://www.autoscout.test"_s}, {u"mobilesearch"_s, u"https://suchen.mobile.test"_s}}, {});
  }
  // The format settings, the service configuration and the JIT switch are shared beyond a single
  // test, so each is put back for the next one.
  void TearDown() override {
    TServiceConfig::ResetToDefaults();
    ResetDefaultFormatSettings();
    // The test that compares both modes ends with JIT off.
    TRegExprPattern::SetJitEnabled(true);
  }
};

// The full JSON form without the parse time, which ParseAutoscoutDocument
// and ParseMobileDocumentOld set to now.
QString Snapshot(TDataEntry& AEntry) {
  // The date is zeroed only while the JSON is built and then put back, so the entry leaves as it
  // came. Otherwise two equal records parsed at different moments would differ in this one field.
  const TDateTime Saved = AEntry.Date;
  AEntry.Date = 0;
  const QString Result = AEntry.AsJSON();
  AEntry.Date = Saved;
  return Result;
}

// The expected price is compared exactly. 1 stands for a price that was not touched, and 0 for a
// text that was matched but could not be read as a number.
struct TPriceCase {
  QString Page;
  double Expected;
};

// Each page through AParse on a car whose price was 1.
template <typename TParse>
void ExpectPrices(std::initializer_list<TPriceCase> ACases, TParse AParse) {
  for (const TPriceCase& C : ACases) {
    SCOPED_TRACE(C.Page.toStdString());
    TKFZDataEntry Car;
    // A start value other than 0 is needed to tell "no price found" (still 1) from "price text
    // unreadable" (set to 0).
    Car.Costs = 1;
    EXPECT_TRUE(AParse(C.Page, Car));
    EXPECT_EQ(Car.Costs, C.Expected);
  }
}

// ---------------------------------------------------------------------------
// Mobile

TEST_F(PageParsers, MobileDataReadsPriceAndEachNumberOnce) {
  // Four telephone texts yield two numbers. The first two differ only in the case of "Tel." and
  // both become 49(0)301234; the last two differ in tab, line feed and slash and both become
  // 017155. The upper-case SPAN shows that tag names match in either case.
  const QString Page =
      u"<SPAN class=\"h3 x\">12.500 €</SPAN>"
      u"<p>Tel.: +49 (0)30 1234</span></p><p>tel.: +49 (0)30 1234</span></p>"
      u"<p>Tel.:\t0171 55\n</span></p><p>Tel.: 0171 / 55</span></p>"_s;
  TKFZDataEntry Car;
  EXPECT_TRUE(TMobileParser().ParseMobileData(Page, nullptr, Car));
  EXPECT_EQ(Car.Costs, 12500);
  EXPECT_EQ(Car.Telephone, (QStringList{u"49(0)301234"_s, u"017155"_s}));

  // Not a car: the numbers only.
  TTumbrilDataEntry Trailer;
  // 777 must survive although the page holds a price of 12.500 €.
  Trailer.Costs = 777;
  // The trailer already holds the first number, so parsing keeps it once and appends only the
  // second.
  Trailer.Telephone = QStringList{u"49(0)301234"_s};
  EXPECT_TRUE(TMobileParser().ParseMobileData(Page, nullptr, Trailer));
  EXPECT_EQ(Trailer.Costs, 777);
  EXPECT_EQ(Trailer.Telephone, (QStringList{u"49(0)301234"_s, u"017155"_s}));
}

// The price is taken from a span whose class begins with "h3". No closing tag is needed: the first
// page ends right after the euro sign. An "h2" span is passed over, which leaves the start value
// 1.
TEST_F(PageParsers, MobileDataPriceTable) {
  ExpectPrices(
      {
          {u"<span class=\"h3\">9.990 €"_s, 9990},
          {u"<span class=\"h3 big\">\n<b>850</b>"_s, 1},  // the digits must follow ">" directly
          {u"<span class=\"h3\">1.250.000 €"_s, 1250},    // one separator: the rest stays outside
          {u"<span class=\"h2\">12.500 €"_s, 1},
      },
      [](const QString& APage, TKFZDataEntry& ACar) { return TMobileParser().ParseMobileData(APage, nullptr, ACar); });
}

TEST_F(PageParsers, MobileDocumentOldReadsTheWholeCar) {
  // The page holds one sample for each step of the parser. Its quirks are deliberate test input:
  // pictures out of order, entities, tabs, a long dash and a line break in the middle of the
  // equipment list.
  const QString Page =
      u"<div class=\"priceBlockHeadLine1\"><h1> BMW 320d &mdash; Touring &amp; Sport\t— Edition</h1></div>"
      u"<img alt=\"\" name=\"pic_02\" src=\"https://img3.suchen.mobile.test/b/2.JPG\">"
      u"<img class=\"p\" name=\"pic_01\" src=\"https://img12.suchen.mobile.test/a/b/12.JPG\">"
      u"<span class=\"orange-normal\">12.500&nbsp;EUR</span>"
      u"<p>Kilometer: <strong>125.000&nbsp;km</strong></p>"
      u"<p>EZ: <strong>03/2015</strong></p>"
      u"<p>Kraftstoff: Diesel</p><p>Leistung: 100 kW / 136 PS</p><p>Getriebe: Automatik</p>"
      u"<p>Farbe: <strong>wei&#223;</strong></p>"
      u"<div class=\"firstLine\">Kombi, Gebrauchtfahrzeug</div>"
      u"<p>10115  berlin-mitte<br /></p>"
      u"<p><strong>Ausstattung: </strong> <br />ABS, Klimaanlage, Navigationssystem,\n\rSchiebedach, "
      u"Einparkhilfe</p>"
      u"<p>Preis Verhandlungsbasis, MwSt. ausweisbar</p><p>Privatanbieter</p>"_s;
  TKFZDataEntry Car;
  Car.HasLeather = true;  // set by whether the equipment text names it
  // Taken before the parse, so that the time the parser stamps can be bounded from both sides.
  const TDateTime Before = Now();
  EXPECT_TRUE(TMobileParser().ParseMobileDocumentOld(Page, nullptr, Car,
                                                     u"https://suchen.mobile.test/x?lang=de&id=4711&s=1"_s));
  EXPECT_EQ(Car.Marketplace, mpMobile);
  // The id is read from "&id=4711" in the address and ends before the next "&".
  EXPECT_EQ(Car.IntID, u"4711"_s);
  // The stored address is built anew from the configured host and the id; the "lang" and "s"
  // parameters of the address passed in are gone.
  EXPECT_EQ(Car.URL(), u"https://suchen.mobile.test/fahrzeuge/details.html?id=4711"_s);
  // The picture named pic_01 wins, although pic_02 stands earlier on the page.
  EXPECT_EQ(Car.PicURL, u"https://img12.suchen.mobile.test/a/b/12.JPG"_s);
  EXPECT_GE(Car.Date, Before);
  EXPECT_LE(Car.Date, Now());
  // The entity &mdash; stays because the decoder does not know it, &amp; is decoded, and the
  // literal dash is dropped. The tab and blanks around that dash shrink to one blank.
  EXPECT_EQ(Car.CarLabel, u"BMW 320d &mdash; Touring & Sport Edition"_s);
  EXPECT_EQ(Car.Costs, 12500);
  EXPECT_EQ(Car.Kilometer, u"125.000 km"_s);
  EXPECT_EQ(Car.ConstructionYear, u"03/2015"_s);
  EXPECT_EQ(Car.Fuel, u"Diesel"_s);
  // "100 kW / 136 PS" is rearranged: the kW figure without its unit, then the PS figure in
  // brackets.
  EXPECT_EQ(Car.Power, u"100 (136 PS)"_s);
  EXPECT_EQ(Car.Gear, u"Automatik"_s);
  // The entity is decoded first ("weiß") and then the first letter is raised.
  EXPECT_EQ(Car.Color, u"Weiß"_s);
  EXPECT_EQ(Car.Build, u"Kombi"_s);
  // The page has only the five digits; the country prefix "D-" is added by the parser.
  EXPECT_EQ(Car.Postalcode, u"D-10115"_s);
  // The place keeps its lower case here, whereas the AutoScout24 document parser capitalizes it.
  EXPECT_EQ(Car.City, u"berlin-mitte"_s);
  EXPECT_TRUE(Car.HasABS);
  EXPECT_TRUE(Car.HasAirCondition);
  EXPECT_TRUE(Car.HasNavigation);
  EXPECT_TRUE(Car.HasSunroof);
  // This flag comes from the word "Einparkhilfe", which stands after the line break in the
  // equipment list.
  EXPECT_TRUE(Car.HasEPC);
  // The flag was true before the parse, so equipment flags are overwritten in both directions and
  // not only switched on.
  EXPECT_FALSE(Car.HasLeather);
  EXPECT_FALSE(Car.HasXenon);
  EXPECT_FALSE(Car.IsCrashCar);
  EXPECT_TRUE(Car.IsMwSt);
  EXPECT_TRUE(Car.IsVB);
  EXPECT_EQ(Car.Offeror, ofPrivate);
}

TEST_F(PageParsers, MobileDocumentOldSingleSteps) {
  // Each page holds the text for one step only. A registration must read like "03/2015", so "3/15"
  // counts as none and gives "Neuwagen". The mileage "1,234.5" loses both separators to become
  // 12345 and is grouped again as "12.345 km". Where a pattern does not match, colour and fuel end
  // up empty.
  const struct {
    const char* Name;
    QString Page;
    QString DURL;
    // A pointer to member lets a single loop check a different text field per case.
    QString TKFZDataEntry::*Field;
    QString Expected;
  } Cases[] = {
      {"no &id= in the address", QString(), u"https://x.test/details.html?id=4711"_s, nullptr, QString()},
      {"no first registration", u"<strong>3/15</strong>"_s, QString(), &TKFZDataEntry::ConstructionYear, u"Neuwagen"_s},
      {"power", u"Motor 100 kW / 136 PS"_s, QString(), &TKFZDataEntry::Power, u"100 (136 PS)"_s},
      {"power over lines", u"55\tkW\n/ ca.\n75 PS"_s, QString(), &TKFZDataEntry::Power, u"55 (75 PS)"_s},
      {"colour in capitals", u"<strong>SCHWARZ</strong>"_s, QString(), &TKFZDataEntry::Color, u"SCHWARZ"_s},
      {"colour with entity", u"<strong>gr&#252;n</strong>"_s, QString(), &TKFZDataEntry::Color, u"Grün"_s},
      {"colour across a line break", u"<strong>schwarz\n</strong>"_s, QString(), &TKFZDataEntry::Color, QString()},
      {"fuel with the i group", u"Kraftstoff: iiElektro"_s, QString(), &TKFZDataEntry::Fuel, u"iiElektro"_s},
      {"fuel group without brackets", u"Gas LPG und CNG"_s, QString(), &TKFZDataEntry::Fuel, u"Gas LPG und CNG"_s},
      {"fuel written with brackets", u"Gas (LPG und CNG)"_s, QString(), &TKFZDataEntry::Fuel, QString()},
      {"mileage", u"<strong>1,234.5&nbsp;km"_s, QString(), &TKFZDataEntry::Kilometer, u"12.345 km"_s},
      {"place", u"12345 Town<br />"_s, QString(), &TKFZDataEntry::City, u"Town"_s},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKFZDataEntry Car;
    // The result is true even for a page on which nothing matches, so it does not tell whether a
    // field was filled.
    EXPECT_TRUE(TMobileParser().ParseMobileDocumentOld(C.Page, nullptr, Car, C.DURL));
    // Only the first case has no field. Its address has "?id=" and not "&id=", so the id is not
    // found and IntID becomes "--".
    if (C.Field)
      EXPECT_EQ(Car.*(C.Field), C.Expected);
    else
      EXPECT_EQ(Car.IntID, u"--"_s);
  }
  // A mileage that is no number after the clean-up.
  TKFZDataEntry Car;
  // Once the comma and the point are removed no digit is left to convert. The exception reaches
  // the caller; it is not turned into a false result.
  EXPECT_THROW(TMobileParser().ParseMobileDocumentOld(u"<strong>.,&nbsp;km"_s, nullptr, Car, QString()), EConvertError);
}

// ---------------------------------------------------------------------------
// AutoScout24

TEST_F(PageParsers, AutoscoutDataPriceTakesOneThousandsSeparator) {
  // The number must stand between a euro sign and ",-". A price in the millions is left out
  // entirely here, while the mobile parser reads the first two groups of it as 1250.
  ExpectPrices(
      {
          {u"<b>€ 12.500,-</b>"_s, 12500},
          {u"<b>€ 950,-</b>"_s, 950},
          {u"<b>€ 1.250.000,-</b>"_s, 1},  // a million is not read
          {u"<b>€\t12.500,-</b>"_s, 0},    // no blank to cut at: the whole text is no number
          {u"<b>EUR 12.500,-</b>"_s, 1},
      },
      [](const QString& APage, TKFZDataEntry& ACar) {
        return TAutoscoutParser().ParseAutoscoutData(APage, nullptr, ACar);
      });
}

TEST_F(PageParsers, AutoscoutDataDescriptionWithoutTags) {
  TKFZDataEntry Car;
  // The description ends at the first closing div. Tags vanish without a replacement, so only the
  // line feed, and not the <br/>, keeps the two last words apart.
  EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutData(
      u"<div data-type=\"description\">Sehr <b>gepflegt</b><br/>\nScheckheft</div><div>x</div>"_s, nullptr, Car));
  EXPECT_EQ(Car.Description, u"Sehr gepflegt\nScheckheft"_s);
}

// The three telephone stages: the first that finds anything ends the search.
TEST_F(PageParsers, AutoscoutDataTelephoneStages) {
  // Three links with two different numbers: the repeated one is listed once.
  const QString CallLinks =
      u"<span>T</span><a href=\"tel:+49301234\" data-type=\"callLink\">"
      u"<span>T</span><a href=\"tel:+49301234\" data-type=\"callLink\">"
      u"<span>T</span><a href=\"tel:+491715\" data-type=\"callLink\">"_s;
  // The blank stands inside the span ("Tel.: </span>"), which sets this form apart from the third
  // stage's "Tel.:</span>".
  const QString SecondStage = u"<span>Tel.: </span>030 / 555</span><span>Tel.: </span>030 / 555</span>"_s;
  // The script names id1, id2 and id3. The first is dropped, so "999" never shows up, and the
  // texts of the other two are joined: "030" and "12 34" give 0301234.
  const QString ThirdStage =
      u"<span>Tel.:</span><script>$('#id1').x;$('#id2').y;$('#id3').z;</script>"
      u"<span id='id1'>999</span><span id='id2'>030</span><span id='id3'> 12 34</span>"_s;
  // The first two cases put the later stages' texts on the same page, so a search that went on
  // after a hit would add 030555 or 0301234 to the list.
  const struct {
    const char* Name;
    QString Page;
    QStringList Expected;
  } Cases[] = {
      {"call links, later stages skipped", CallLinks + SecondStage + ThirdStage, {u"49301234"_s, u"491715"_s}},
      {"second stage, third skipped", SecondStage + ThirdStage, {u"030555"_s}},
      // The script text with "<" gives way to the spans of the collected ids
      // (the first id dropped).
      {"third stage from the spans", ThirdStage, {u"0301234"_s}},
      // One number per script block, repeats included.
      {"third stage, two script blocks", ThirdStage + u"<span>TEL.:</span>x</script>"_s, {u"0301234"_s, u"0301234"_s}},
      {"third stage, no script end", u"<span>Tel.:</span> 030 1234<br/>"_s, {}},
      {"nothing", u"<p>Telefon 030 1234</p>"_s, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKFZDataEntry Car;
    EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutData(C.Page, nullptr, Car));
    EXPECT_EQ(Car.Telephone, C.Expected);
  }
}

// The page is shared by several tests, which rely on its exact wording: one of them replaces
// phrases in it to switch single steps off. The logo stands before the car picture, so taking
// simply the first image would give the wrong address.
QString AutoscoutPrintPage() {
  return u"<html><body><form action=\"PrintViewArticles.aspx?id=abc123XY\">"
         u"<img src=\"https://static.www.autoscout.test/images/logo.jpg\">"
         u"<img src=\"https://pic7.www.autoscout.test/images/ab/cd/123.jpg\">"
         u"<span>Erstellt am 14.12.2026</span>"
         u"<div id=\"ctl00_bodyContent_articleCaption_lblHead\" class=\"detail-head\">"
         u"  BMW 320d&nbsp;Touring &amp; <b>Sport</b>\n\r</div>"
         u"<span class=\"price\">€ 12.500,-</span>"
         u"<span class=\"km\">125.000 km</span>"
         u"<div id=\"ctl00_bodyContent_customerInfo_privateCustomerInfo_contactAddressPanel\" class=\"addr\">"
         u"<b>Max  Muster</b></p>Hauptstr. 1</p><b>D&nbsp;10115 berlin</b></div>"
         u"<p><b>Fax:</b> 030 / 1235</p>"
         u"<p>Fahrzeugausstattung:<span class=\"e\">ABS</span></p>"
         u"<p>Preis VB, Mwst. ausweisbar</p>"
         u"<div class=\"seller\">Anbieter:<div class=\"n\">Max \"Maxi\"\tMuster;</div></div>"
         u"<div class=\"Info_private\"></div></body></html>"_s;
}

TEST_F(PageParsers, AutoscoutDocumentReadsThePrintPage) {
  TKFZDataEntry Car;
  const TDateTime Before = Now();
  EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutDocument(AutoscoutPrintPage(), nullptr, Car));
  EXPECT_EQ(Car.Marketplace, mpAutoScout24);
  // The id comes from the form's action on the page, since this parser is given no address.
  EXPECT_EQ(Car.IntID, u"abc123XY"_s);
  EXPECT_EQ(Car.URL(), u"https://www.autoscout.test/PrintViewArticles.aspx?id=abc123XY"_s);
  EXPECT_EQ(Car.PicURL, u"https://pic7.www.autoscout.test/images/ab/cd/123.jpg"_s);
  EXPECT_GE(Car.Date, Before);
  EXPECT_LE(Car.Date, Now());
  // The blanks in front, the bold tag and the line end are gone, and &nbsp; has become a plain
  // blank.
  EXPECT_EQ(Car.CarLabel, u"BMW 320d Touring & Sport"_s);
  EXPECT_EQ(Car.Costs, 12500);
  // Each </p> turns into CR LF and the double blank into one. The line with the postal code is cut
  // off, as its parts go to the two fields checked next.
  EXPECT_EQ(Car.Address, u"Max Muster\r\nHauptstr. 1\r\n"_s);
  EXPECT_EQ(Car.Postalcode, u"D-10115"_s);
  // The page has "berlin"; this parser raises the first letter.
  EXPECT_EQ(Car.City, u"Berlin"_s);
  EXPECT_EQ(Car.Fax, u"0301235<"_s);  // the "<" that ends the match stays
  EXPECT_TRUE(Car.IsMwSt);
  EXPECT_TRUE(Car.IsVB);
  // The text is that of the seller box. Quotes, semicolon and tab are deleted without a blank in
  // their place, which is why "Maxi" and "Muster" run together.
  EXPECT_EQ(Car.Description, u"Max MaxiMuster"_s);
  EXPECT_EQ(Car.Offeror, ofPrivate);
}

TEST_F(PageParsers, AutoscoutDocumentLeavesWhatThePageDoesNotYield) {
  // Without "Fahrzeugausstattung:" the VAT and price-basis flags stay, and
  // without a mileage the address stays.
  QString Page = AutoscoutPrintPage();
  Page.replace(u"Fahrzeugausstattung:"_s, u"Ausstattung:"_s);
  Page.replace(u"125.000 km"_s, u"125.000 Meilen"_s);
  // The replacement hits two places: the class at the end of the page and the id of the address
  // panel, which contains the same text. The city is found all the same.
  Page.replace(u"Info_private"_s, u"Info_dealer"_s);
  TKFZDataEntry Car;
  // The page says "Mwst. ausweisbar", so a flag that is still false afterwards shows that the step
  // was skipped.
  Car.IsMwSt = false;
  Car.IsVB = true;
  Car.Address = u"alt"_s;
  EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutDocument(Page, nullptr, Car));
  EXPECT_FALSE(Car.IsMwSt);
  EXPECT_TRUE(Car.IsVB);
  EXPECT_EQ(Car.Address, u"alt"_s);
  EXPECT_EQ(Car.Offeror, ofDealer);
  EXPECT_EQ(Car.City, u"Berlin"_s);

  // A page without anything: the fixed values only.
  TKFZDataEntry Empty;
  // With no id on the page the preset one stays, and the address is built from it.
  Empty.IntID = u"alt"_s;
  EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutDocument(QString(), nullptr, Empty));
  EXPECT_EQ(Empty.IntID, u"alt"_s);
  EXPECT_EQ(Empty.URL(), u"https://www.autoscout.test/PrintViewArticles.aspx?id=alt"_s);
  // The parse time is not stamped for a page that yields nothing.
  EXPECT_EQ(Empty.Date, 0);
  EXPECT_TRUE(Empty.Telephone.isEmpty());
  // Dealer is the answer whenever the page has no mark of a private seller.
  EXPECT_EQ(Empty.Offeror, ofDealer);
}

// After the loop over the "Tel.:</span>" texts, a second search takes the
// first of them again, cleaned with "Tel.: " (with its blank): a text the
// list already holds is not added a second time.
TEST_F(PageParsers, AutoscoutDocumentSecondTelephonePassAddsOnlyNewText) {
  // In the last case no blank follows the span, so cleaning with "Tel.: " finds nothing to remove.
  // The label stays in the text, "Tel.:0301234<" differs from the entry already listed, and it is
  // added. With two numbers the second search sees only the first again, so nothing is added.
  const struct {
    const char* Name;
    QString Page;
    QStringList Expected;
  } Cases[] = {
      // The entries keep the "<" that ends each match.
      {"same text", u"<span>Tel.:</span> 030 1234<br/>"_s, {u"0301234<"_s}},
      {"same text, two numbers",
       u"<span>Tel.:</span> 030 1234<br/><span>Tel.:</span> 0171 5<br/>"_s,
       {u"0301234<"_s, u"01715<"_s}},
      {"other text", u"<span>Tel.:</span>030 1234<br/>"_s, {u"0301234<"_s, u"Tel.:0301234<"_s}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKFZDataEntry Car;
    EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutDocument(C.Page, nullptr, Car));
    EXPECT_EQ(Car.Telephone, C.Expected);
  }
}

// ---------------------------------------------------------------------------
// WebMobil24, Quoka, Fahrzeugverwaltung

TEST_F(PageParsers, WebMobil24QuokaAndFahrzeugverwaltung) {
  // A line feed ends one number and starts the next, so "030 12\n0171 5" gives two entries.
  const struct {
    QString Page;
    QStringList Expected;
  } WebMobil[] = {
      {u"<p>Tel.: 030 / 12 34</p>"_s, {u"0301234"_s}},
      {u"<p>Tel.: 030 12\n0171 5<"_s, {u"03012"_s, u"01715"_s}},
      {u"<p>Telefon</p>"_s, {u"alt"_s}},
  };
  for (const auto& C : WebMobil) {
    SCOPED_TRACE(C.Page.toStdString());
    TKFZDataEntry Car;
    // Numbers that are found replace the old list; if there are none, "alt" stays.
    Car.Telephone = QStringList{u"alt"_s};
    EXPECT_TRUE(TWebMobil24Parser().ParseWebMobil24Data(C.Page, nullptr, Car));
    EXPECT_EQ(Car.Telephone, C.Expected);
  }

  TKFZDataEntry Car;
  Car.Telephone = QStringList{u"alt"_s};
  // This parser appends to the list instead of replacing it. It takes only the first link, in
  // either case of "tel", and leaves the second one (+4940) out.
  EXPECT_TRUE(
      TQuokaParser().ParseQuokaData(u"<a href=\"TEL://+49301234\">x</a><a href=\"tel://+4940\">"_s, nullptr, Car));
  EXPECT_EQ(Car.Telephone, (QStringList{u"alt"_s, u"49301234"_s}));
  const QString Before = Snapshot(Car);
  // Without the two slashes the link does not count, so the record must stay as it was.
  EXPECT_TRUE(TQuokaParser().ParseQuokaData(u"<a href=\"tel:+49301234\">"_s, nullptr, Car));
  // The document routine reports success and changes nothing, even on a page full of data.
  EXPECT_TRUE(TQuokaParser().ParseQuokaDocument(AutoscoutPrintPage(), nullptr, Car));
  EXPECT_EQ(Snapshot(Car), Before);

  // The same car is used on; its price has not been set by any of the calls before.
  EXPECT_TRUE(TFahrzeugverwaltungParser().ParseFahrzeugverwaltungDocument(
      u"<tr><td width=\"150px\">Preis:</td> <td>12.500&nbsp;EUR</td></tr>"_s, nullptr, Car));
  EXPECT_EQ(Car.Costs, 12500);
}

// ---------------------------------------------------------------------------
// Hostile pages, the seam, threads, JIT

TEST_F(PageParsers, HostilePagesEndWithAResult) {
  // The text has 12 characters, so 436,907 repeats are needed to reach the limit of 5,242,880.
  // Each one looks like the start of a telephone number but no digit follows.
  QString TelSpans;
  while (TelSpans.size() < 5 * 1024 * 1024) TelSpans += u"Tel.:</span>"_s;
  // None of these tags is ever closed, and the real numbers come only after them, so a search that
  // gave up early would miss them.
  QString Unbalanced;
  while (Unbalanced.size() < 1024 * 1024)
    Unbalanced += u"<span <span class=\"x\" Tel.: 0 <div data-type=\"description\">"_s;
  const QString MobileNumber = u"<span class=\"h3\">12.500 € Tel.: 030 1234</span>"_s;
  // A low surrogate without its high one in front and a high one without its low one at the end:
  // both are invalid UTF-16, and the number between them must still be read.
  const QString Surrogate = QChar(0xDC00) + MobileNumber + QChar(0xD800);
  const QString AutoscoutNumber = u"<b>€ 12.500,-</b><span>T</span><a href=\"tel:+49301234\" data-type=\"callLink\">"_s;
  QString AutoscoutSurrogate = AutoscoutNumber;
  AutoscoutSurrogate.append(QChar(0xD800));

  const struct {
    const char* Name;
    QString MobilePage;
    QString AutoscoutPage;
    QStringList MobileNumbers;
    QStringList AutoscoutNumbers;
  } Cases[] = {
      {"5 MB of Tel.:</span>", TelSpans, TelSpans, {}, {}},
      {"unbalanced tags, numbers at the end",
       Unbalanced + MobileNumber,
       Unbalanced + AutoscoutNumber,
       {u"0301234"_s},
       {u"49301234"_s}},
      {"lone surrogates", Surrogate, AutoscoutSurrogate, {u"0301234"_s}, {u"49301234"_s}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKFZDataEntry Mobile;
    EXPECT_TRUE(TMobileParser().ParseMobileData(C.MobilePage, nullptr, Mobile));
    EXPECT_EQ(Mobile.Telephone, C.MobileNumbers);
    TKFZDataEntry Autoscout;
    EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutData(C.AutoscoutPage, nullptr, Autoscout));
    EXPECT_EQ(Autoscout.Telephone, C.AutoscoutNumbers);
    // The first case has neither numbers nor a price, so there is no price to compare.
    if (!C.MobileNumbers.isEmpty()) {
      EXPECT_EQ(Mobile.Costs, 12500);
      EXPECT_EQ(Autoscout.Costs, 12500);
    }
  }

  // An empty page changes nothing.
  TKFZDataEntry Car;
  // Filled fields are needed here, as a parser that cleared them would go unnoticed on an empty
  // record.
  Car.Costs = 5;
  Car.Telephone = QStringList{u"1"_s};
  const QString Before = Snapshot(Car);
  EXPECT_TRUE(TMobileParser().ParseMobileData(QString(), nullptr, Car));
  EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutData(QString(), nullptr, Car));
  EXPECT_EQ(Snapshot(Car), Before);
}

TEST_F(PageParsers, PageParsersForwardToTheParsers) {
  TPageParsers Seam;
  // The calls go through the interface, as they would from a caller that knows only IPageParsers.
  IPageParsers& Parsers = Seam;
  const QString MobilePage = u"<span class=\"h3\">9.990 €</span><p>Tel.: 030 1234</span></p>"_s;

  TKFZDataEntry ThroughSeam, Direct;
  EXPECT_TRUE(Parsers.ParseMobileData(MobilePage, nullptr, ThroughSeam));
  EXPECT_TRUE(TMobileParser().ParseMobileData(MobilePage, nullptr, Direct));
  // A fixed value is checked as well, because two records left equally empty would also be equal.
  EXPECT_EQ(ThroughSeam.Costs, 9990);
  EXPECT_EQ(Snapshot(ThroughSeam), Snapshot(Direct));

  TKFZDataEntry PrintSeam, PrintDirect;
  EXPECT_TRUE(Parsers.ParseAutoscoutDocument(AutoscoutPrintPage(), nullptr, PrintSeam));
  EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutDocument(AutoscoutPrintPage(), nullptr, PrintDirect));
  EXPECT_EQ(PrintSeam.IntID, u"abc123XY"_s);
  EXPECT_EQ(Snapshot(PrintSeam), Snapshot(PrintDirect));
}

// The parsers keep no state: four threads at once give what one gives.
TEST_F(PageParsers, ManyThreadsAtOnceGiveTheSameRecords) {
  const QString Pages[] = {AutoscoutPrintPage(), SyntheticAutoscoutPage(TSyntheticPageKind::NumbersNearEnd, 64 * 1024),
                           SyntheticMobilePage(TSyntheticPageKind::NumbersNearEnd, 64 * 1024)};
  // Each call makes its own parsers and entries; the threads share only the pages, which they just
  // read. Three pages through three parsers give nine snapshots, foreign pages included.
  auto ParseAll = [&Pages] {
    QStringList Result;
    for (const QString& Page : Pages) {
      TKFZDataEntry A, B, C;
      TAutoscoutParser().ParseAutoscoutDocument(Page, nullptr, A);
      TAutoscoutParser().ParseAutoscoutData(Page, nullptr, B);
      TMobileParser().ParseMobileData(Page, nullptr, C);
      Result << Snapshot(A) << Snapshot(B) << Snapshot(C);
    }
    return Result;
  };
  // The reference is computed before any thread starts.
  const QStringList Expected = ParseAll();
  // The slots exist before the threads start and each thread writes only its own, so no lock is
  // needed. Growing the vector while they run would break this.
  std::vector<QStringList> Results(4);
  std::vector<std::thread> Threads;
  // T is captured by value, because the loop changes it while the threads are already running.
  for (size_t T = 0; T < Results.size(); ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 20; ++I) {
        QStringList R = ParseAll();
        // The first differing result is kept for the failure message and ends the thread early.
        if (R != Expected) {
          Results[T] = R;
          return;
        }
      }
      // Reached only if all 20 rounds agreed.
      Results[T] = Expected;
    });
  // All threads must end before the results are read and before the locals they refer to go out of
  // scope.
  for (auto& Th : Threads) Th.join();
  for (const QStringList& R : Results) EXPECT_EQ(R, Expected);
}

// The benchmark's 1 MB pages: with JIT code and in the interpreter, the
// numbers near the end are found (no search of a real page runs into the
// match limit) and a page without them gives none. The third stage's worst
// case runs with JIT code only: the interpreter reads on from each of its
// 1,000 starts to the end of the page (each start below the match limit),
// which takes seconds (see the benchmark); JIT code answers at once.
TEST_F(PageParsers, LargePagesGiveTheSameResultsWithAndWithoutJit) {
  // One kind selects the page for both parsers. For ManyScriptIds the script ids give a single
  // long number made of ones, since the span texts are joined into one entry.
  const struct {
    TSyntheticPageKind Kind;
    double Costs;
    QStringList Mobile;
    QStringList Autoscout;
  } Cases[] = {
      {TSyntheticPageKind::NumbersNearEnd, 12500, {u"49(0)301234"_s}, {u"49301234"_s}},
      {TSyntheticPageKind::NoMatch, 0, {}, {}},
      {TSyntheticPageKind::ManyTelTexts, 0, {}, {}},
      // The spans of 20,000 ids, the first id's left out.
      {TSyntheticPageKind::ManyScriptIds, 0, {}, {QString(SyntheticScriptIds - 1, u'1')}},
  };
  for (const bool Jit : {true, false}) {
    // The switch applies to the patterns as a whole and not to one parser, so it is set before any
    // page of the round is parsed.
    TRegExprPattern::SetJitEnabled(Jit);
    for (const auto& C : Cases) {
      if (!Jit && C.Kind == TSyntheticPageKind::ManyTelTexts) continue;
      SCOPED_TRACE(testing::Message() << "JIT " << Jit << ", kind " << int(C.Kind));
      TKFZDataEntry Mobile, Autoscout;
      EXPECT_TRUE(TMobileParser().ParseMobileData(SyntheticMobilePage(C.Kind), nullptr, Mobile));
      EXPECT_TRUE(TAutoscoutParser().ParseAutoscoutData(SyntheticAutoscoutPage(C.Kind), nullptr, Autoscout));
      EXPECT_EQ(Mobile.Costs, C.Costs);
      EXPECT_EQ(Mobile.Telephone, C.Mobile);
      EXPECT_EQ(Autoscout.Costs, C.Costs);
      EXPECT_EQ(Autoscout.Telephone, C.Autoscout);
      if (C.Kind == TSyntheticPageKind::NumbersNearEnd) { EXPECT_EQ(Autoscout.Description, u"Gepflegt"_s); }
    }
  }
}

}  // namespace
