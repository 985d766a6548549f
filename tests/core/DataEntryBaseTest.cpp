/*
 * Checks the base record of a vehicle offer: its defaults, the addresses and texts derived from
 * its marketplace, its price comparisons, copying and the JSON form. URL() is no plain getter: for
 * some marketplaces it rewrites the stored field, and ids and copies are taken from the rewritten
 * text. Price answers are computed on a read and then kept, and Assign leaves them alone, so the
 * price tables build a new entry for each row. Prices turn into text by the default format
 * settings, global state that some tests switch between German and English.
 */
#include "DataEntryTestSupport.h"
#include "core/KTV.Defines.Searches.KFZ.h"

#include <cmath>

namespace {

class DataEntryBase : public TDataEntryTest {};

QString H(const char* AHost) {
  return QLatin1String(AHost);
}

TEST_F(DataEntryBase, Defaults) {
  TDataEntry E;
  EXPECT_FALSE(E.HasPicture());
  EXPECT_EQ(E.RankedID, -1);
  EXPECT_EQ(E.Offeror, ofAll);
  EXPECT_EQ(int(E.Marketplace), 0);
  EXPECT_EQ(E.CommentFlags, 0);
  EXPECT_FALSE(E.AlreadyCalled);
  EXPECT_FALSE(E.CommentReminder.Enabled);
  EXPECT_EQ(E.CommentReminder.RemindDateTime, 0.0);
  EXPECT_EQ(E.PriceHistory.Count(), 0);
  EXPECT_TRUE(E.Telephone.isEmpty());
  EXPECT_EQ(E.ID, 0);
  EXPECT_EQ(E.Costs, 0.0);
  EXPECT_EQ(E.ClassName(), QStringLiteral("TDataEntry"));
}

TEST_F(DataEntryBase, MobileAddressRules) {
  const QString Search = H(MarketplaceHosts::MobileSearch);
  const QString Mobile = H(MarketplaceHosts::MobileMobile);
  // In the details.html rows the second "=" goes with all that follows it: "id=123=456" keeps
  // "id=123". "?source=api" is cut as bare text, not as a parameter, so "?source=apix" leaves "x"
  // and "?source=api&id=5" leaves "&id=5". The search host is replaced by the mobile host.
  const struct {
    QString In;
    QString Out;
  } Cases[] = {
      {"https://x.invalid/details.html?id=123=456", "https://x.invalid/details.html?id=123"},
      {"https://x.invalid/details.html?id=abc=", "https://x.invalid/details.html?id=abc"},
      {"https://x.invalid/details.html?x=1=", "https://x.invalid/details.html?x=1"},
      {"https://x.invalid/a=b=c", "https://x.invalid/a=b=c"},  // no "id=" before the values
      {"https://" + Search + "/d.html?source=api&id=5", "https://" + Mobile + "/d.html&id=5"},
      {"https://" + Search + "/d.html?id=5?source=api", "https://" + Mobile + "/d.html?id=5"},
      {"https://" + Search + "/a?source=apix", "https://" + Mobile + "/ax"},
      {"", ""},
  };
  for (const auto& C : Cases) {
    TDataEntry E;
    E.Marketplace = mpMobile;
    E.SetURL(C.In);
    EXPECT_EQ(E.URL(), C.Out) << C.In.toStdString();
    // Since a read changes the field, the second one checks that the rules leave their own result
    // alone in these rows.
    EXPECT_EQ(E.URL(), C.Out) << "second read " << C.In.toStdString();
    EXPECT_EQ(E.URLMobile(), C.Out) << C.In.toStdString();
  }
  // The rules run on every read: only the first "=" and "?source=api" go each time.
  {
    TDataEntry E;
    E.Marketplace = mpMobile;
    E.SetURL("https://" + Search + "/" + Search + "?source=api?source=api==");
    // The first read swaps the first host and drops one "?source=api" and one "=", leaving
    // "?source=api=" at the end. The second read swaps the other host and drops the rest.
    EXPECT_EQ(E.URL(), "https://" + Mobile + "/" + Search + "?source=api=");
    EXPECT_EQ(E.URL(), "https://" + Mobile + "/" + Mobile);
  }
  // The stored field holds the rewritten text: a copy reads it without any rule.
  TDataEntry E;
  E.Marketplace = mpMobile;
  E.SetURL("https://" + Search + "/d.html?id=7?source=api");
  // Called for its side effect: without this read the field would still hold the search host and
  // "?source=api", and the check below would fail.
  E.URL();
  E.Marketplace = mpQuoka;
  EXPECT_EQ(E.URL(), "https://" + Mobile + "/d.html?id=7");
}

TEST_F(DataEntryBase, AutoScout24AddressRules) {
  const QString MobileHost = H(MarketplaceHosts::AutoScout24Mobile);
  // A second "=" with text after it becomes "&ehid=", that text and an added "2": "id=123=456"
  // gives "id=123&ehid=4562". With nothing after it the "=" is just dropped. In the rows with a
  // mobile form, "/classified/abc-def/?ehid=77" turns into "/angebote/-abc-def/?ehid=77" on the
  // mobile host, and what follows the next "&" is left out.
  const struct {
    QString In;
    QString Out;
    // Empty means that no separate mobile form is expected and URLMobile() equals Out.
    QString Mobile;
  } Cases[] = {
      {"https://x.invalid/offer?id=123=456", "https://x.invalid/offer?id=123&ehid=4562", ""},
      {"https://x.invalid/offer?id=123=", "https://x.invalid/offer?id=123", ""},
      {"https://x.invalid/classified/abc-def/?ehid=77", "https://x.invalid/classified/abc-def/?ehid=77",
       "https://" + MobileHost + "/angebote/-abc-def/?ehid=77"},
      {"https://x.invalid/classified/abc/?id=9=77", "https://x.invalid/classified/abc/?id=9&ehid=772", ""},
      {"https://x.invalid/classified/a/b/?ehid=77&x=1", "https://x.invalid/classified/a/b/?ehid=77&x=1",
       "https://" + MobileHost + "/angebote/-a/b/?ehid=77"},
  };
  for (const auto& C : Cases) {
    TDataEntry E;
    E.Marketplace = mpAutoScout24;
    E.SetURL(C.In);
    EXPECT_EQ(E.URL(), C.Out) << C.In.toStdString();
    EXPECT_EQ(E.URLMobile(), C.Mobile.isEmpty() ? C.Out : C.Mobile) << C.In.toStdString();
    // The rewritten address can hold two "=" itself, as in "id=123&ehid=4562", so a rule that ran
    // on its own result would show here.
    EXPECT_EQ(E.URL(), C.Out) << "reading the mobile address changes nothing more";
  }
  // Other marketplaces keep their address as stored.
  for (TMarketPlaces M : {mpQuoka, mpEbay, mpFlinkmarkt, TMarketPlaces(0)}) {
    TDataEntry E;
    E.Marketplace = M;
    E.SetURL(QStringLiteral("https://x.invalid/a?id=1=2="));
    EXPECT_EQ(E.URL(), QStringLiteral("https://x.invalid/a?id=1=2="));
    EXPECT_EQ(E.URLMobile(), QStringLiteral("https://x.invalid/a?id=1=2="));
  }
}

TEST_F(DataEntryBase, PlatformIntID) {
  // For mpMobile a number before ".html" wins over "id=", and an "id=" value counts only if it is
  // numeric. For mpAutoScout24 the value may be any text and runs to the end of the address as
  // URL() returns it: "id=1=2" is first rewritten to "id=1&ehid=22", hence "1&ehid=22". mpQuoka
  // yields no id even where the address has both forms.
  const struct {
    TMarketPlaces Market;
    const char* URL;
    const char* Expected;
  } Cases[] = {
      {mpMobile, "https://x.invalid/fahrzeuge/123456.html", "123456"},
      {mpMobile, "https://x.invalid/details.html?id=42", "42"},
      {mpMobile, "https://x.invalid/77.html?id=42", "77"},
      {mpMobile, "https://x.invalid/details.html?id=abc", ""},
      {mpMobile, "https://x.invalid/nothing", ""},
      {mpAutoScout24, "https://x.invalid/offer?id=abc", "abc"},
      {mpAutoScout24, "https://x.invalid/offer?id=1=2", "1&ehid=22"},
      {mpAutoScout24, "https://x.invalid/offer", ""},
      {mpQuoka, "https://x.invalid/123.html?id=5", ""},
  };
  for (const auto& C : Cases) {
    TDataEntry E;
    E.Marketplace = C.Market;
    E.SetURL(QString::fromUtf8(C.URL));
    EXPECT_EQ(E.GetPlatformIntID(), QString::fromUtf8(C.Expected)) << C.URL;
  }
}

TEST_F(DataEntryBase, PrintURL) {
  const QString MobileSearch = "https://" + H(MarketplaceHosts::MobileSearch);
  const QString AS24 = "https://" + H(MarketplaceHosts::AutoScout24Main);
  const QString Kleinanzeigen = "https://" + H(MarketplaceHosts::EbayKleinanzeigen);
  const struct {
    // An int, so that the table can also hold 50, a code without a platform name.
    int Market;
    QString URL;
    // A missing id does not suppress the print address; its place just stays empty. For
    // mpEbayKleinanzeigen the id is the number before the first "-" of the last path part, 2134 in
    // "2134-216-1". For mpMarktDe only the first "expose.htm" is replaced, and case matters. Some
    // marketplaces return their own address, others an empty text.
    QString Expected;
  } Cases[] = {
      {mpMobile, "https://x.invalid/fahrzeuge/4711.html", MobileSearch + "/fahrzeuge/printView.html?lang=de&id=4711&pageNumber=1"},
      {mpMobile, "https://x.invalid/details.html?id=4711", MobileSearch + "/fahrzeuge/printView.html?lang=de&id=4711&pageNumber=1"},
      {mpMobile, "https://x.invalid/x.html", MobileSearch + "/fahrzeuge/printView.html?lang=de&id=&pageNumber=1"},
      {mpAutoScout24, "https://x.invalid/offer?id=abc-9", AS24 + "/PrintViewArticles.aspx?id=abc-9"},
      {mpAutoScout24, "https://x.invalid/angebote/12345/", AS24 + "/PrintViewArticles.aspx?id=12345"},
      {mpAutoScout24, "https://x.invalid/angebote/x", AS24 + "/PrintViewArticles.aspx?id="},
      {mpQuoka, "https://x.invalid/q?id=1=", "https://x.invalid/q?id=1="},
      {mpFahrzeugverwaltung, "https://x.invalid/f", "https://x.invalid/f"},
      {mpKalaydo, "https://x.invalid/k", "https://x.invalid/k"},
      {mpTruckScout24, "https://x.invalid/t", "https://x.invalid/t"},
      {mpEbayKleinanzeigen, "https://x.invalid/s-anzeige/titel/2134-216-1", Kleinanzeigen + "/s-druckansicht.html?adId=2134"},
      {mpEbayKleinanzeigen, "https://x.invalid/s-anzeige/titel", Kleinanzeigen + "/s-druckansicht.html?adId="},
      {mpMarktDe, "https://x.invalid/a/expose.htm?x=expose.htm", "https://x.invalid/a/drucken.htm?x=expose.htm"},
      {mpMarktDe, "https://x.invalid/a/Expose.htm", "https://x.invalid/a/Expose.htm"},
      {mpAutobild, "https://x.invalid/a", ""},
      {mpWebMobil24, "https://x.invalid/a", ""},
      {mpEbay, "https://x.invalid/a", ""},
      {mpAutoDe, "https://x.invalid/a", ""},
      {mpWillhaben, "https://x.invalid/a", ""},
      {mpGebrauchtwagen, "https://x.invalid/a", ""},
      {mpFlinkmarkt, "https://x.invalid/a", ""},
      {50, "https://x.invalid/a", ""},
  };
  for (const auto& C : Cases) {
    TDataEntry E;
    E.Marketplace = TMarketPlaces(C.Market);
    E.SetURL(C.URL);
    EXPECT_EQ(E.GetPrintURL(), C.Expected) << C.Market << " " << C.URL.toStdString();
  }
}

TEST_F(DataEntryBase, DisplayTextsAndOfferor) {
  // Runs through all 256 codes, so giving a further code a name fails here until the condition
  // below is extended too.
  for (int Code = 0; Code < 256; ++Code) {
    TDataEntry E;
    E.Marketplace = TMarketPlaces(Code);
    const bool Named = (Code >= 1 && Code <= 6) || (Code >= 10 && Code <= 15) || Code == 100;
    EXPECT_EQ(!E.GetPlatformAsString().isEmpty(), Named) << Code;
  }
  TDataEntry E;
  EXPECT_EQ(E.GetOfforerAsString(), QString());
  E.Offeror = ofPrivate;
  EXPECT_EQ(E.GetOfforerAsString(), QStringLiteral("Privat"));
  E.Offeror = ofDealer;
  EXPECT_EQ(E.GetOfforerAsString(), QStringLiteral("Händler"));
}

TEST_F(DataEntryBase, IsCheaper) {
  // Both comparisons follow one rule: the price must not exceed the other, equal prices count as
  // cheaper, and a 0 on either side means unknown and gives false.
  const struct {
    double Costs, Old, Ranked;
    bool Cheaper, CheaperRanked;
  } Cases[] = {
      {5000, 5000, 5000, true, true}, {5000, 0, 0, false, false},   {0, 5000, 5000, false, false},
      {4999, 5000, 6000, true, true}, {5001, 5000, 5000.5, false, false},
  };
  for (const auto& C : Cases) {
    TDataEntry E;
    E.Costs = C.Costs;
    E.OldCosts = C.Old;
    E.SetRankedCosts(C.Ranked);
    EXPECT_EQ(E.IsCheaper(), C.Cheaper) << C.Costs << "/" << C.Old;
    EXPECT_EQ(E.IsCheaperRanked(), C.CheaperRanked) << C.Costs << "/" << C.Ranked;
  }
}

TEST_F(DataEntryBase, ProfitResult) {
  // 0 means a price is missing, 3 that the ranked price is well below the asking price, 1 that it
  // is clearly above, and 2 lies between. The gap needed for 1 is no fixed amount: at 5000 a gap
  // of 500 still gives 2 and 550 gives 1, while at 15000 a gap of 800 still gives 2 and 900 gives
  // 1.
  const struct {
    double Costs, Ranked;
    int Expected;
  } Cases[] = {
      {20000, 21000, 1}, {20000, 20500, 2}, {20000, 19000, 3}, {150000, 153000, 1}, {20000, 0, 0},
      {0, 20000, 0},     {5000, 5500, 2},   {5000, 5550, 1},   {15000, 15800, 2},   {15000, 15900, 1},
      {100000, 101000, 2}, {100000, 102000, 1}, {30000, 30000, 2}, {200000, 200000, 2},
  };
  for (const auto& C : Cases) {
    TDataEntry E;
    E.Costs = C.Costs;
    E.SetRankedCosts(C.Ranked);
    EXPECT_EQ(E.ProfitResult(), C.Expected) << C.Costs << "/" << C.Ranked;
  }
  // 0 is not cached: a later read computes again.
  TDataEntry E;
  E.Costs = 20000;
  EXPECT_EQ(E.ProfitResult(), 0);
  E.SetRankedCosts(21000);
  EXPECT_EQ(E.ProfitResult(), 1);
  E.Costs = 0;  // cached now
  // Computed afresh, a price of 0 would give 0, as in the row {0, 20000, 0}; the 1 comes from the
  // cache.
  EXPECT_EQ(E.ProfitResult(), 1);
}

TEST_F(DataEntryBase, Profit) {
  // The result is ranked price minus price, rounded to two decimals and written without trailing
  // zeros, or "0" if either price is 0. The fractions .125 and .375 are exact in binary, so they
  // are true ties and show the rounding rule: 0.125 goes down to 0.12 and 0.375 up to 0.38.
  const struct {
    double Costs, Ranked;
    const char* German;
    const char* English;
  } Cases[] = {
      {10000, 10250.456, "250,46", "250.46"},
      {10000, 10000.125, "0,12", "0.12"},  // half to even
      {10000, 10000.375, "0,38", "0.38"},
      {9000, 8000, "-1000", "-1000"},
      {0, 8000, "0", "0"},
      {9000, 0, "0", "0"},
      {1001, 1000, "-1", "-1"},
  };
  for (const auto& C : Cases) {
    TDataEntry E;
    E.Costs = C.Costs;
    E.SetRankedCosts(C.Ranked);
    SetDefaultFormatSettings(GermanFormatSettings);
    EXPECT_EQ(E.Profit(), QString::fromUtf8(C.German)) << C.Costs << "/" << C.Ranked;
    // Same entry, no reset in between: the separator must follow the current settings, so the
    // finished text must not be what is cached.
    SetDefaultFormatSettings(EnglishFormatSettings);
    EXPECT_EQ(E.Profit(), QString::fromUtf8(C.English)) << C.Costs << "/" << C.Ranked;
  }
}

TEST_F(DataEntryBase, RankedCostsSetterResetsOnlyProfitCaches) {
  TDataEntry E;
  E.Costs = 20000;
  E.OldCosts = 19000;
  E.SetRankedCosts(21000);
  // This read and the next three fill all four caches, which the rest of the test then tells apart
  // by changing the prices behind them.
  EXPECT_FALSE(E.IsCheaper());
  EXPECT_TRUE(E.IsCheaperRanked());
  EXPECT_EQ(E.Profit(), QStringLiteral("1000"));
  EXPECT_EQ(E.ProfitResult(), 1);
  E.SetRankedCosts(19000);
  EXPECT_EQ(E.Profit(), QStringLiteral("-1000"));
  EXPECT_EQ(E.ProfitResult(), 3);
  // With 20000 against 19000 a new computation would say false; the setter clears Profit and
  // ProfitResult but not this answer.
  EXPECT_TRUE(E.IsCheaperRanked()) << "cached answer kept";
  E.OldCosts = 30000;
  EXPECT_FALSE(E.IsCheaper()) << "cached answer kept";
  E.Costs = 1;
  // From the current prices it would be 19000 - 1 = 18999. Writing Costs or OldCosts directly
  // clears nothing, as they are plain fields.
  EXPECT_EQ(E.Profit(), QStringLiteral("-1000")) << "cached until the next SetRankedCosts";
}

TEST_F(DataEntryBase, Picture) {
  TDataEntry E;
  EXPECT_FALSE(E.HasPicture());
  EXPECT_FALSE(E.HasPicture()) << "asking does not create the stream";
  // Four bytes do not yet count as a picture, the fifth makes it one. A stream that merely exists,
  // or holds next to nothing, is therefore no picture.
  E.Picture()->Write(QByteArray("1234"));
  EXPECT_FALSE(E.HasPicture());
  E.Picture()->Write(QByteArray("5"));
  EXPECT_TRUE(E.HasPicture());
  auto Stream = std::make_unique<TMemoryStream>();
  Stream->Write(QByteArray("abcdefgh"));
  // Kept because the unique_ptr is empty after the move; the comparison shows that the entry took
  // over this very stream rather than a copy.
  TMemoryStream* Raw = Stream.get();
  E.SetPicture(std::move(Stream));
  EXPECT_EQ(E.Picture(), Raw);
  // Null is accepted and drops the current picture.
  E.SetPicture(nullptr);
  EXPECT_FALSE(E.HasPicture());
}

TEST_F(DataEntryBase, AssignCopiesInOrderAndKeepsCaches) {
  TDataEntry Source;
  FillBase(Source);
  Source.Picture()->Write(QByteArray("JPEGDATA"));  // position at the end: Assign rewinds
  TDataEntry Target;
  // The target starts with a history, a telephone number and filled caches of its own, so that the
  // checks can tell what Assign replaces, what it extends and what it leaves.
  Target.PriceHistory.Add(1, EncodeDate(2020, 1, 1));
  Target.Telephone = QStringList{QStringLiteral("old")};
  Target.Costs = 20000;
  Target.OldCosts = 30000;
  Target.SetRankedCosts(21000);
  EXPECT_TRUE(Target.IsCheaper());
  EXPECT_EQ(Target.ProfitResult(), 1);
  EXPECT_EQ(Target.Profit(), QStringLiteral("1000"));

  Target.Assign(&Source);

  EXPECT_EQ(Target.ID, 42);
  EXPECT_EQ(Target.IntID, Source.IntID);
  EXPECT_EQ(Target.Date, Source.Date);
  EXPECT_EQ(Target.Picture()->Bytes(), QByteArray("JPEGDATA"));
  EXPECT_EQ(Source.Picture()->Position(), 0);
  EXPECT_EQ(Target.Marketplace, mpMobile);
  // Assign reads the address through URL(), so the rules run on the source and change its stored
  // field as well; copying is not read-only for the source.
  const QString Normalised = "https://" + H(MarketplaceHosts::MobileMobile) + "/fahrzeuge/details.html?id=123";
  Source.Marketplace = mpQuoka;  // read the source's stored text without rules
  EXPECT_EQ(Source.URL(), Normalised) << "the source's address was normalised";
  Target.Marketplace = mpQuoka;
  EXPECT_EQ(Target.URL(), Normalised);
  EXPECT_EQ(Target.PicURL, Source.PicURL);
  EXPECT_EQ(Target.Costs, 12499.5);
  EXPECT_EQ(Target.CarLabel, Source.CarLabel);
  EXPECT_EQ(Target.Address, Source.Address);
  EXPECT_EQ(Target.Postalcode, Source.Postalcode);
  EXPECT_EQ(Target.City, Source.City);
  EXPECT_EQ(Target.Country, Source.Country);
  EXPECT_EQ(Target.Telephone, Source.Telephone);
  EXPECT_EQ(Target.Fax, Source.Fax);
  EXPECT_EQ(Target.Description, Source.Description);
  EXPECT_EQ(Target.Offeror, ofDealer);
  EXPECT_EQ(Target.Lat, Source.Lat);
  EXPECT_EQ(Target.Lon, Source.Lon);
  EXPECT_TRUE(Target.HasChanged);
  EXPECT_TRUE(Target.IsMwSt);
  EXPECT_FALSE(Target.IsVB);
  EXPECT_EQ(Target.OldCosts, 13000.0);
  EXPECT_EQ(Target.RankedCosts(), 12000.25);
  EXPECT_EQ(Target.LastUpdate, Source.LastUpdate);
  EXPECT_TRUE(Target.IsParked);
  EXPECT_FALSE(Target.IsDeleted);
  EXPECT_EQ(Target.Text, Source.Text);
  EXPECT_EQ(Target.Distance, 17);
  EXPECT_EQ(Target.SEID, 7);
  EXPECT_EQ(Target.Comments, Source.Comments);
  EXPECT_EQ(Target.CommentFlags, 3);
  EXPECT_TRUE(Target.CommentReminder.Enabled);
  EXPECT_EQ(Target.CommentReminder.RemindDateTime, EncodeDate(2024, 4, 1));
  // The history is the exception among the copied fields: the target keeps its own entry of 2020
  // and the source's entry is added after it.
  EXPECT_EQ(Target.PriceHistory.AsStr(), QStringLiteral("1:01.01.2020|13000:01.03.2024"));
  EXPECT_TRUE(Target.HighlightVehicle);
  EXPECT_EQ(Target.HighlightColor, 0xFFA7CCF1u);
  EXPECT_TRUE(Target.AlreadyCalled);
  EXPECT_EQ(Target.RankedID, 5);
  // Caches neither copied nor reset: computed from 20000/30000/21000 before.
  EXPECT_TRUE(Target.IsCheaper());
  // The copied prices are 12499.5 and 12000.25, so a new Profit would be negative. The old answers
  // survive because RankedCosts arrives without the cache reset that SetRankedCosts does.
  EXPECT_EQ(Target.ProfitResult(), 1);
  EXPECT_EQ(Target.Profit(), QStringLiteral("1000"));
  EXPECT_FALSE(Target.IsCheaperRanked()) << "never computed before: computed from the copied values";
}

TEST_F(DataEntryBase, AssignCreatesTheSourcePicture) {
  TDataEntry Source;
  TDataEntry Target;
  Target.Picture()->Write(QByteArray("old picture"));
  Target.Assign(&Source);
  // An empty source picture replaces the old one; the target does not keep a picture that belongs
  // to other data.
  EXPECT_EQ(Target.Picture()->Size(), 0);
  EXPECT_FALSE(Source.HasPicture());
  EXPECT_EQ(Source.Picture()->Size(), 0);
}

TEST_F(DataEntryBase, AssignFromOtherClassThrows) {
  TDataEntry Target;
  FillBase(Target);
  TKFZSearchEntry Search;
  EXPECT_THROW(Target.Assign(&Search), EConvertError);
  EXPECT_THROW(Target.Assign(nullptr), EConvertError);
  // The class is checked before anything is copied: after both failures the id and the history are
  // as FillBase left them.
  EXPECT_EQ(Target.ID, 42);
  EXPECT_EQ(Target.PriceHistory.Count(), 1);
}

TEST_F(DataEntryBase, BaseJSONGolden) {
  TDataEntry E;
  FillBase(E);
  // BaseGoldenJSON() leaves the object open, so the closing brace is added here. Comparing the
  // dumped text fixes the spelling of keys and values, not just their content.
  EXPECT_EQ(QString::fromStdString(E.GetBaseJSON().dump()), BaseGoldenJSON() + QLatin1Char('}'));
  SetDefaultFormatSettings(EnglishFormatSettings);
  const auto J = E.GetBaseJSON();
  // Prices are written as JSON strings, so their decimal separator depends on the format settings
  // at the time of the call.
  EXPECT_EQ(J["costs"], "12499.5");
  EXPECT_EQ(J["rankedcosts"], "12000.25");
  EXPECT_EQ(J.size(), 24u);
}

TEST_F(DataEntryBase, CreateFromJsonReadsTheBaseKeys) {
  const auto R = TDataEntry::CreateFromJson(nlohmann::json::parse((BaseGoldenJSON() + QLatin1Char('}')).toStdString()));
  // Filled by the same helper as the entry behind the golden text, which holds writing and reading
  // to one set of values.
  TDataEntry Expected;
  FillBase(Expected);
  EXPECT_EQ(R->ID, 42);
  EXPECT_EQ(R->IntID, Expected.IntID);
  EXPECT_EQ(R->Date, Expected.Date);
  EXPECT_EQ(R->Marketplace, mpMobile);
  EXPECT_EQ(R->URL(), Expected.URL());
  EXPECT_EQ(R->PicURL, Expected.PicURL);
  EXPECT_EQ(R->Costs, 12499.5);
  EXPECT_EQ(R->CarLabel, Expected.CarLabel);
  EXPECT_EQ(R->Postalcode, Expected.Postalcode);
  EXPECT_EQ(R->City, Expected.City);
  EXPECT_EQ(R->Country, Expected.Country);
  EXPECT_EQ(R->Telephone, Expected.Telephone);
  EXPECT_EQ(R->Offeror, ofDealer);
  EXPECT_EQ(R->Lat, 48.137);
  EXPECT_EQ(R->Lon, 11.575);
  EXPECT_TRUE(R->HasChanged);
  EXPECT_TRUE(R->IsMwSt);
  EXPECT_FALSE(R->IsVB);
  EXPECT_EQ(R->OldCosts, 13000.0);
  EXPECT_EQ(R->RankedCosts(), 12000.25);
  EXPECT_EQ(R->Distance, 17);
  EXPECT_TRUE(R->HighlightVehicle);
  EXPECT_EQ(R->HighlightColor, 0xFFA7CCF1u);
  EXPECT_EQ(R->SEID, 7);
  // Not in the form.
  EXPECT_TRUE(R->Description.isEmpty());
  EXPECT_TRUE(R->Address.isEmpty());
  EXPECT_TRUE(R->Fax.isEmpty());
  EXPECT_EQ(R->LastUpdate, 0.0);
  EXPECT_FALSE(R->IsParked);
  EXPECT_TRUE(R->Comments.isEmpty());
  EXPECT_FALSE(R->CommentReminder.Enabled);
  EXPECT_EQ(R->PriceHistory.Count(), 0);
  EXPECT_FALSE(R->AlreadyCalled);
  EXPECT_EQ(R->RankedID, -1);
}

TEST_F(DataEntryBase, CreateFromJsonEdgeCases) {
  {
    const auto R = TDataEntry::CreateFromJson(nlohmann::json::object());
    EXPECT_EQ(R->ID, 0);
    EXPECT_EQ(R->Date, 0.0);
    EXPECT_TRUE(R->URL().isEmpty());
    EXPECT_TRUE(R->Telephone.isEmpty());
    EXPECT_FALSE(R->HasChanged);
    EXPECT_EQ(R->HighlightColor, 0u);
  }
  {
    // Price text that cannot be read as a number gives 0 instead of an error: "abc", and also
    // "1.234,5" because of its thousands separator, while "12,5" is read. The colour may come as a
    // signed number: -5780239 + 4294967296 is 0xFFA7CCF1.
    const auto R = TDataEntry::CreateFromJson(nlohmann::json::parse(
        R"({"desc":"Text","costs":"abc","oldcosts":"1.234,5","rankedcosts":"12,5","highlightcolor":-5780239,"url":"https://x.invalid/a?id=1=2","marketplace":2,"telephone":"1\r\n2\r3"})"));
    EXPECT_EQ(R->Description, QStringLiteral("Text"));
    EXPECT_EQ(R->Costs, 0.0);
    EXPECT_EQ(R->OldCosts, 0.0);
    EXPECT_EQ(R->RankedCosts(), 12.5);
    EXPECT_EQ(R->HighlightColor, 0xFFA7CCF1u) << "signed form of the same bits";
    EXPECT_EQ(R->Telephone, QStringList({"1", "2", "3"}));
  }
  const char* Wrong[] = {
      // "costs" takes a number now (RemoteFormNumbers); an array is still no text.
      R"({"id":"42"})",         R"({"costs":[12]})",      R"({"haschanged":1})",   R"({"lat":"1"})",
      R"({"highlightcolor":4294967296})", R"({"id":2147483648})", R"({"marketplace":300})", R"({"offeror":3})",
      R"({"date":"x"})",
  };
  // Unlike unreadable price text, a wrong JSON type or a number out of range throws. 4294967296 is
  // one more than 32 bits hold, 2147483648 one more than a signed 32-bit id holds, and 300 does
  // not fit the 256 marketplace codes.
  for (const char* W : Wrong) EXPECT_THROW(TDataEntry::CreateFromJson(nlohmann::json::parse(W)), EJSONError) << W;
  EXPECT_THROW(TDataEntry::CreateFromJson(nlohmann::json::array()), EJSONError);
}

TEST_F(DataEntryBase, DateSurvivesTheRepeatedHourAndMidnightOfTheBaseDate) {
  // The JSON form holds whole Unix seconds in UTC while the entry holds local time, so a round
  // trip converts twice. 02:30 on this day occurs twice, when the clocks go back; whichever
  // instant is written, it must read back as 02:30.
  for (const TDateTime D : {EncodeDateTime(2024, 10, 27, 2, 30, 0), EncodeDateTime(2024, 7, 1, 23, 59, 59),
                            EncodeDateTime(2024, 1, 1, 0, 0, 0)}) {
    TDataEntry E;
    E.Date = D;
    const auto J = E.GetBaseJSON();
    const auto R = TDataEntry::CreateFromJson(nlohmann::json::parse(J.dump()));
    EXPECT_EQ(R->Date, D) << J["date"];
  }
  // Both instants of the repeated hour read as 02:30 local.
  for (const qint64 Unix : {qint64(1729989000), qint64(1729992600)}) {
    nlohmann::json J = {{"date", Unix}};
    EXPECT_EQ(TDataEntry::CreateFromJson(J)->Date, EncodeDateTime(2024, 10, 27, 2, 30, 0)) << Unix;
  }
  TDataEntry E;
  E.Date = EncodeDate(2024, 3, 15);
  EXPECT_EQ(E.GetBaseJSON()["date"], 1710457200) << "midnight local is 23:00 UTC the day before";
}

TEST_F(DataEntryBase, AbstractSlotsAndParserData) {
  TDataEntry E;
  // The base class can be created, but these methods have no body of use there and throw; a
  // derived class has to override those it wants called.
  EXPECT_THROW(E.AssignFromJSON(QStringLiteral("{}")), EAbstractError);
  EXPECT_THROW(E.GetFeaturesAsString(false, false), EAbstractError);
  EXPECT_THROW(E.ParseFeaturesFromString(QString()), EAbstractError);
  EXPECT_THROW(E.AsKTVRemoteJSON(), EAbstractError);
  EXPECT_THROW(E.AsKTVRemoteObject(), EAbstractError);
  EXPECT_THROW(E.AsKTVNotifyJSON(), EAbstractError);
  EXPECT_THROW(E.AsKTVNotifyObject(), EAbstractError);
  EXPECT_THROW(E.AsJSON(), EAbstractError);
  EXPECT_THROW(E.AsSearchEntryType(), EAbstractError);

  // Counts living entries. The base destructor is virtual, so deleting through a TDataEntry
  // pointer still reaches this one and lowers the count.
  struct TCounted : TDataEntry {
    explicit TCounted(int& ALive) : Live(ALive) { ++Live; }
    ~TCounted() override { --Live; }
    int& Live;
  };
  int Live = 0;
  {
    TDataThreadNotify N;
    N.TempDoCall = true;
    N.VehicleType = seBike;
    // The parser data takes over the raw pointer and deletes the entry at the end of the block, so
    // the caller must not delete it again.
    TParserData P(new TCounted(Live), N);
    EXPECT_EQ(Live, 1);
    EXPECT_EQ(P.NotifyData.VehicleType, seBike);
    EXPECT_TRUE(P.NotifyData.TempDoCall);
  }
  EXPECT_EQ(Live, 0);
}

}  // namespace
