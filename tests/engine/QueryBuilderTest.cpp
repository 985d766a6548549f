// Query addresses of saved searches (TDBSearchQueryHandling) on a small
// ktvdata.db built by the test, with the server address from a fake source.

#include "storage/KTV.Data.Properties.h"
#include "engine/KTV.Data.QueryBuilder.h"
#include "storage/KTV.Data.Security.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "RefDbFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The top-level domain .invalid is reserved and never resolves, so this address serves for text
// comparison alone.
const QString SHost = QStringLiteral("https://data.test.invalid");

// Builds a small reference database whose labels and values the expected addresses are made of,
// then creates the handler on top of it. The server address comes from the member Server, so a
// test can change it between two calls on the same handler. By default fourteen switches exist and
// all are checked.
class QueryBuilder : public TResourcesDirTest {
protected:
  void SetUp() override {
    TResourcesDirTest::SetUp();
    auto DB = CreateDb(QStringLiteral("ktvdata.db"));
    // These tables map the label a user picks to the value that goes into the address: "5.000 €"
    // in price becomes pricefrom=5000.
    const QString NameValue = QStringLiteral(" (ID INTEGER PRIMARY KEY, name TEXT, value TEXT);");
    const QStringList Prefixes = {QStringLiteral("pkw"),     QStringLiteral("tumbril"), QStringLiteral("trucksmall"),
                                  QStringLiteral("truckbig"), QStringLiteral("trailer"), QStringLiteral("tractor"),
                                  QStringLiteral("camper"),  QStringLiteral("bike")};
    // Name and value are bound as parameters; a table name cannot be bound in SQL and is therefore
    // joined into the statement.
    auto Row = [&](const QString& ATable, const QString& AName, const QString& AValue) {
      Exec(*DB, QStringLiteral("INSERT INTO ") + ATable + QStringLiteral(" (name, value) VALUES (?, ?);"),
           {AName, AValue});
    };
    // Each vehicle type gets its own value for the same make: "Marke" becomes "tumbril m" or "bike
    // m". The brand in an address thus shows which table was read, and its blank shows the
    // encoding, as in brand=tumbril%20m.
    for (const QString& P : Prefixes) {
      Exec(*DB, QStringLiteral("CREATE TABLE ") + P + QStringLiteral("_manufacturers") + NameValue);
      Row(P + QStringLiteral("_manufacturers"), QStringLiteral("Marke"), P + QStringLiteral(" m"));
      // The car has no category table; its body type is looked up in pkw_extras_build. The blank
      // in "k 1" makes visible which builders encode this value and which write it as it is.
      if (P != u"pkw") {
        Exec(*DB, QStringLiteral("CREATE TABLE ") + P + QStringLiteral("_extras_categories") + NameValue);
        Row(P + QStringLiteral("_extras_categories"), QStringLiteral("Kipper"), QStringLiteral("k 1"));
      }
    }
    Row(QStringLiteral("pkw_manufacturers"), QStringLiteral("BMW"), QStringLiteral("bmw"));
    for (const char* T : {"pkw_extras_build", "fuel", "price", "kilometer", "power", "radius", "color", "gear", "axes",
                          "cubic_capacity", "totalweight", "emissionclass"})
      Exec(*DB, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(T) + NameValue);
    Row(QStringLiteral("pkw_extras_build"), QStringLiteral("Kombi"), QStringLiteral("5"));
    Row(QStringLiteral("price"), QStringLiteral("5.000 €"), QStringLiteral("5000"));
    Row(QStringLiteral("price"), QStringLiteral("20.000 €"), QStringLiteral("20000"));
    Row(QStringLiteral("kilometer"), QStringLiteral("10.000 km"), QStringLiteral("10000"));
    Row(QStringLiteral("kilometer"), QStringLiteral("150.000 km"), QStringLiteral("150000"));
    // The labels are in PS but the values in kW: 75 PS is stored as 55 and 150 PS as 110, and the
    // address carries the stored value.
    Row(QStringLiteral("power"), QStringLiteral("75 PS"), QStringLiteral("55"));
    Row(QStringLiteral("power"), QStringLiteral("150 PS"), QStringLiteral("110"));
    // The plus sign must reach the address as %2B, because a bare "+" in a query is commonly read
    // as a blank.
    Row(QStringLiteral("fuel"), QStringLiteral("Hybrid"), QStringLiteral("2+3"));
    Row(QStringLiteral("gear"), QStringLiteral("Automatik"), QStringLiteral("1 a"));
    // The "ß" shows the character set of the encoding: it becomes the single Latin-1 byte %DF, not
    // the two bytes of UTF-8.
    Row(QStringLiteral("color"), QStringLiteral("Weiß"), QStringLiteral("weiß"));
    Row(QStringLiteral("axes"), QStringLiteral("2 Achsen"), QStringLiteral("2"));
    Row(QStringLiteral("emissionclass"), QStringLiteral("Euro 6"), QStringLiteral("6"));
    Row(QStringLiteral("cubic_capacity"), QStringLiteral("125 ccm"), QStringLiteral("125"));
    Row(QStringLiteral("cubic_capacity"), QStringLiteral("600 ccm"), QStringLiteral("600"));
    Row(QStringLiteral("totalweight"), QStringLiteral("3,5 t"), QStringLiteral("3500"));
    Row(QStringLiteral("totalweight"), QStringLiteral("7,5 t"), QStringLiteral("7500"));
    Row(QStringLiteral("radius"), QStringLiteral("50 km"), QStringLiteral("50"));

    Exec(*DB, QStringLiteral("CREATE TABLE pkw_models (ID INTEGER PRIMARY KEY, name TEXT, value TEXT, "
                             "manufacturer TEXT, custval1 TEXT);"));
    // Every model is filed under BMW, so a test that wants one of these rows must keep that make
    // in its search.
    auto Model = [&](const QString& AName, const QString& AValue) {
      Exec(*DB,
           QStringLiteral("INSERT INTO pkw_models (name, value, manufacturer, custval1) VALUES (?, ?, 'BMW', '0');"),
           {AName, AValue});
    };
    // The five values each lead to a different treatment: "3er reihe" is written as 3er_reihe, a
    // plain "x" takes the short path without an address, and "X5" is an ordinary model despite its
    // X. "Golf+[gti|gtd]" supplies a free text from its group, and "A[1" has a bracket but no
    // group.
    Model(QStringLiteral("3er Reihe"), QStringLiteral("3er reihe"));
    Model(QStringLiteral("Sondermodell"), QStringLiteral("x"));
    Model(QStringLiteral("X5"), QStringLiteral("X5"));
    Model(QStringLiteral("Gruppe"), QStringLiteral("Golf+[gti|gtd]"));
    Model(QStringLiteral("Klammer"), QStringLiteral("A[1"));
    // Gives up this connection before the handler is created, so the test itself no longer holds
    // the file.
    DB.reset();

    Handling = std::make_unique<TDBSearchQueryHandling>();
    // The lambda reads Server at the time of the call, so assigning a new address in a test takes
    // effect without a new handler. It captures this, so the handler must not outlive the fixture.
    Handling->SetServerSource([this] { return Server; });
    SetSwitches(14, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  }

  void TearDown() override {
    // The handler goes first, before the base class takes down what it set up for the test.
    Handling.reset();
    TResourcesDirTest::TearDown();
  }

  // Replaces the whole list by ACount switches, unchecked except for the positions in AChecked.
  // These positions must be below ACount, because the switch found there is used without a check.
  void SetSwitches(int ACount, std::initializer_list<int> AChecked) {
    Switches.Clear();
    for (int I = 0; I < ACount; ++I) Switches.Add(new TUsedMarketplace(I, false));
    for (int I : AChecked) Switches.Items(I)->Checked = true;
  }

  // A car search with every range open and no wishes.
  static TKFZSearchEntry OpenCar() {
    // The label "beliebig" stands for no restriction: its parameter is still written, but with an
    // empty value, as in "&pricefrom=&priceto=". The radius is a label as well and becomes 50,
    // while the postal code is typed text and passes through.
    TKFZSearchEntry E;
    E.ID = 17;
    E.CarLabel = QStringLiteral("BMW");
    E.Model = QStringLiteral("3er Reihe");
    for (QString* F : {&E.CostsFrom, &E.CostsTo, &E.ConstructionYearFrom, &E.ConstructionYearTo, &E.KilometerFrom,
                       &E.KilometerTo, &E.Build, &E.PowerFrom, &E.PowerTo, &E.Fuel, &E.Gear, &E.Color})
      *F = QStringLiteral("beliebig");
    E.PostalCode = QStringLiteral("80331");
    E.PostalRadius = QStringLiteral("50 km");
    E.Offeror = ofAll;
    E.CrashCars = ccShow;
    return E;
  }

  static QString OpenCarAddress(const QString& APlatforms, const QString& ATail) {
    // The address that OpenCar must give. APlatforms holds codes that each end in "|", and ATail
    // starts at "&showcrashcars", the point where the tests begin to differ. The [LID] mark stays
    // in the address as literal text.
    return SHost + QStringLiteral("/?cmd=GETCARDATA&lid=[LID]&datatype=1&platform=") + APlatforms +
           QStringLiteral("&brand=bmw&model=3er_reihe&pricefrom=&priceto=&build=&powerfrom=&powerto=&ezfrom=&ezto="
                          "&kmfrom=&kmto=&fuel=&gear=&color=&countrycode=D&postalcode=80331&postalradius=50") +
           ATail;
  }

  QString Server = SHost;
  std::unique_ptr<TDBSearchQueryHandling> Handling;
  TUsedMarketplaces Switches;
};

TEST_F(QueryBuilder, OpenCarSearchGivesTheBareAddress) {
  // Switch positions are not marketplace codes: 0, 1 and 4 stand for 1, 2 and 10.
  SetSwitches(14, {0, 1, 4});
  TKFZSearchEntry E = OpenCar();
  E.DoDirectCall = true;
  E.DoEmailNotify = true;
  E.HighlightVehicles = true;
  E.HighlightColor = 0xFF112233;
  TSearchQuery Q;
  ASSERT_TRUE(Handling->GenerateKFZQuery(E, 48.5, 11.25, Q, Switches, 0));
  ASSERT_EQ(Q.URLs.size(), 1);
  EXPECT_EQ(Q.URLs[0], OpenCarAddress(QStringLiteral("1|2|10|"), QStringLiteral("&showcrashcars=1&carviewtype=all")));
  EXPECT_TRUE(Q.AutoText.isEmpty());
  EXPECT_EQ(Q.FreeText, QString());
  EXPECT_TRUE(Q.DoDirectCall);
  EXPECT_TRUE(Q.DoEMailNotify);
  EXPECT_EQ(Q.SearchEntryID, 17);
  EXPECT_EQ(Q.UserLat, 48.5);
  EXPECT_EQ(Q.UserLon, 11.25);
  // the car builder copies no highlighting
  EXPECT_FALSE(Q.HighlightVehicles);
  EXPECT_EQ(Q.HighlightColor, 0u);
  // The builder leaves the marketplace of the query at 0; the chosen platforms are in the address
  // alone.
  EXPECT_EQ(Q.Marketplace, TMarketPlaces(0));
}

TEST_F(QueryBuilder, PlatformParameterReadsTheFirstEightSwitchesByPosition) {
  // The first eight positions stand for the codes 1, 2, 3, 4, 10, 5, 6 and 11, in this order. The
  // output follows the position and not the order of checking, so {7, 6, 5} gives "5|6|11|".
  // Positions from 8 on add nothing, and lists shorter than eight, down to an empty one, must work
  // too.
  struct TCase {
    int Count;
    std::initializer_list<int> Checked;
    const char* Expected;
  };
  const TCase Cases[] = {
      {14, {0, 1, 4}, "&platform=1|2|10|"},
      {14, {}, "&platform="},
      {14, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "&platform=1|2|3|4|10|5|6|11|"},
      {14, {7, 6, 5}, "&platform=5|6|11|"},
      {14, {8, 9, 13}, "&platform="},
      {5, {0, 1, 2, 3, 4}, "&platform=1|2|3|4|10|"},
      {9, {8}, "&platform="},
      {0, {}, "&platform="},
  };
  for (const TCase& C : Cases) {
    SetSwitches(C.Count, C.Checked);
    // the switch's own ID is not read: give every switch a misleading one
    for (int I = 0; I < Switches.Count(); ++I) Switches.Items(I)->ID = 100 + I;
    EXPECT_EQ(TDBSearchQueryHandling::GetPlatformParam(Switches), QString::fromLatin1(C.Expected)) << C.Expected;
    TSearchQuery Q;
    ASSERT_TRUE(Handling->GenerateKFZQuery(OpenCar(), 0, 0, Q, Switches, 0));
    // The following "&brand=" is part of the search text, so an extra code at the end of the list
    // would make the check fail.
    EXPECT_TRUE(Q.URLs.value(0).contains(QString::fromLatin1(C.Expected) + QStringLiteral("&brand=")))
        << Q.URLs.value(0).toStdString();
  }
}

TEST_F(QueryBuilder, OfferorCrashCarsAndViewParameters) {
  struct TCase {
    TOfferors Offeror;
    TCrashCars CrashCars;
    int CarViewAge;
    const char* Tail;
  };
  // A choice that means no restriction leaves its parameter out: ofAll writes no offeror, while
  // private gives 1 and dealer 2. Crash cars are always written, as 0, 1 or 2. The views 0, 1 and
  // 2 become all, new and updated; other values such as 3 or -1 write no carviewtype.
  const TCase Cases[] = {
      {ofAll, ccShow, 0, "&showcrashcars=1&carviewtype=all"},
      {ofPrivate, ccDontShow, 1, "&showcrashcars=0&offeror=1&carviewtype=new"},
      {ofDealer, ccOnlyShow, 2, "&showcrashcars=2&offeror=2&carviewtype=updated"},
      {ofDealer, ccShow, 3, "&showcrashcars=1&offeror=2"},
      {ofAll, ccShow, -1, "&showcrashcars=1"},
  };
  SetSwitches(14, {0});
  for (const TCase& C : Cases) {
    TKFZSearchEntry E = OpenCar();
    E.Offeror = C.Offeror;
    E.CrashCars = C.CrashCars;
    TSearchQuery Q;
    ASSERT_TRUE(Handling->GenerateKFZQuery(E, 0, 0, Q, Switches, C.CarViewAge));
    EXPECT_EQ(Q.URLs.value(0), OpenCarAddress(QStringLiteral("1|"), QString::fromLatin1(C.Tail))) << C.Tail;
  }
}

// Every value set, every wish set, free text, dealer, damaged only, view 2:
// one row per builder checks the parameter order, the encoding rules and the
// wish order; fields that no builder writes are set too.
TEST_F(QueryBuilder, EachBuilderWritesItsParametersAndWishesInOrder) {
  // Fills the fields of the common base class, so one helper serves all eight entry types. Lat and
  // Lon get 1 and 2, while the builders are called with 48.5 and 11.25: the checks at the end
  // prove that the arguments win over the entry.
  auto FillBase = [](TSearchEntry& E, const QString& ALabel, const QString& AModel) {
    E.ID = 5;
    E.CarLabel = ALabel;
    E.Model = AModel;
    E.CostsFrom = QStringLiteral("5.000 €");
    E.CostsTo = QStringLiteral("20.000 €");
    E.ConstructionYearFrom = QStringLiteral("01/2010");
    E.ConstructionYearTo = QStringLiteral("12/2020");
    E.KilometerFrom = QStringLiteral("10.000 km");
    E.KilometerTo = QStringLiteral("150.000 km");
    E.PostalCode = QStringLiteral("80331");
    E.PostalRadius = QStringLiteral("50 km");
    E.TextSearch = QStringLiteral("rost frei");
    E.HighlightVehicles = true;
    E.HighlightColor = 0xFF112233;
    E.DoEmailNotify = true;
    E.DoDirectCall = true;
    E.DoAppNotify = true;
    E.Lat = 1;
    E.Lon = 2;
  };
  const QString Kipper = QStringLiteral("Kipper");
  // Generic over the entry type, because the van and the truck have the same field names. Country,
  // DaysOld and IsVB are set although no parameter in the expected addresses comes from them.
  auto FillTruck = [&](auto& E) {
    E.Category = Kipper;
    E.Fuel = QStringLiteral("Hybrid");
    E.IsMwSt = E.IsVB = true;
    E.TotalWeightFrom = QStringLiteral("3,5 t");
    E.TotalWeightTo = QStringLiteral("7,5 t");
    E.PowerFrom = QStringLiteral("75 PS");
    E.PowerTo = QStringLiteral("150 PS");
    E.Offeror = ofDealer;
    E.EmissionClass = QStringLiteral("Euro 6");
    E.Gear = QStringLiteral("Automatik");
    E.Axes = QStringLiteral("2 Achsen");
    E.CrashCars = ccOnlyShow;
    E.HasHitch = E.HasABS = E.HasLiftgate = E.HasCrane = E.HasAirCondition = E.HasAllWheel = true;
    E.Country = QStringLiteral("Österreich");
    E.DaysOld = QStringLiteral("seit 1 Tag");
  };
  // The block that all eight types share, placed between their own values and their wishes. The
  // country code is D even for the entries whose Country is "Österreich".
  const QString Common = QStringLiteral("&countrycode=D&postalcode=80331&postalradius=50&showcrashcars=2"
                                        "&fulltextsearch=rost%20frei&offeror=2");

  // One row per builder. Values is the part of the address up to the common block and Wishes the
  // part after it. CopiesHighlight is false for the car alone, whose builder leaves the highlight
  // fields of the query untouched.
  struct TCase {
    const char* Name;
    std::function<bool(TDBSearchQueryHandling&, TSearchQuery&)> Run;
    QString Values;
    QString Wishes;
    bool CopiesHighlight;
  };
  std::vector<TCase> Cases;
  Cases.push_back(
      {"car",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // The car writes its gear value raw as "1 a", where the builders below that use a gear
         // write 1%20a. Emission class and climate type are set here but have no parameter in the
         // car address.
         TKFZSearchEntry E;
         FillBase(E, QStringLiteral("BMW"), QStringLiteral("3er Reihe"));
         E.Build = QStringLiteral("Kombi");
         E.Fuel = QStringLiteral("Hybrid");
         E.PowerFrom = QStringLiteral("75 PS");
         E.PowerTo = QStringLiteral("150 PS");
         E.Gear = QStringLiteral("Automatik");
         E.Color = QStringLiteral("Weiß");
         E.Offeror = ofDealer;
         E.CrashCars = ccOnlyShow;
         E.Country = QStringLiteral("Österreich");
         E.EmissionClass = QStringLiteral("Euro 6");
         E.ClimateType = QStringLiteral("Klimaanlage");
         // Of these 22 flags 18 appear in the address, in the builder's order and not in this one.
         // IsVB, IsMetallic, IsNewCar and HasSportPackage add nothing.
         for (bool* F : {&E.IsMwSt, &E.IsVB, &E.IsMetallic, &E.HasAirCondition, &E.HasNavigation, &E.HasLeather,
                         &E.HasXenon, &E.HasParkAssistance, &E.HasSunroof, &E.HasAluminiumWheels, &E.HasSeatHeating,
                         &E.HasHitch, &E.HasESP, &E.HasABS, &E.HasSpeedControl, &E.HasATD, &E.HasCentralLocking,
                         &E.HasParticleFilter, &E.HasAllWheel, &E.IsHA, &E.IsNewCar, &E.HasSportPackage})
           *F = true;
         return H.GenerateKFZQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=1&platform=1|2|3|4|10|5|6|11|&brand=bmw&model=3er_reihe&pricefrom=5000&priceto=20000"
                      "&build=5&powerfrom=55&powerto=110&ezfrom=01/2010&ezto=12/2020&kmfrom=10000&kmto=150000"
                      "&fuel=2%2B3&gear=1 a&color=wei%DF"),
       QStringLiteral("&isvat=1&isha=1&hasaircondition=1&hasabs=1&hashitch=1&hasparkingassistance=1&hasatd=1"
                      "&hasleather=1&hasaluminiumwheels=1&hasnavigation=1&hasparticlefilter=1&hassunroof=1"
                      "&hasseatheating=1&hasesp=1&hastempomat=1&hasxenon=1&hascentrallock=1&hasallwheel=1"),
       false});
  Cases.push_back(
      {"trailer",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // The category is sent under the name build and stays raw, as "k 1". Mileage and axes are
         // set on the entry but have no parameter for this type.
         TTumbrilSearchEntry E;
         FillBase(E, QStringLiteral("Marke"), QStringLiteral("Modell A"));
         E.Category = Kipper;
         E.Axes = QStringLiteral("2 Achsen");
         E.IsMwSt = E.IsVB = E.HasABS = E.HasCrane = E.HasLiftgate = true;
         E.TotalWeightFrom = QStringLiteral("3,5 t");
         E.TotalWeightTo = QStringLiteral("7,5 t");
         E.Offeror = ofDealer;
         E.CrashCars = ccOnlyShow;
         return H.GenerateTumbrilQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=2&platform=1|2|3|4|10|5|6|11|&brand=tumbril%20m&model=Modell%20A&build=k 1"
                      "&pricefrom=5000&priceto=20000&ezfrom=01/2010&ezto=12/2020&twfrom=3500&twto=7500"),
       QStringLiteral("&isvat=1&hasabs=1&hascrane=1&hasliftgate=1"), true});
  Cases.push_back(
      {"van",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // The category is sent as build here too, but encoded: k%201.
         TTruckSmallSearchEntry E;
         FillBase(E, QStringLiteral("Marke"), QStringLiteral("Modell A"));
         FillTruck(E);
         return H.GenerateTruckSmallQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=3&platform=1|2|3|4|10|5|6|11|&brand=trucksmall%20m&model=Modell%20A&build=k%201"
                      "&ezfrom=01/2010&ezto=12/2020&kmfrom=10000&kmto=150000&twfrom=3500&twto=7500&fuel=2%2B3"
                      "&axes=2&powerfrom=55&powerto=110&emissionclass=6&gear=1%20a&pricefrom=5000&priceto=20000"),
       QStringLiteral("&isvat=1&hasabs=1&hascrane=1&hashitch=1&hasaircondition=1&hasallwheel=1&hasliftgate=1"), true});
  Cases.push_back(
      {"truck",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // Same parameter order and wishes as the van, with one difference: the category goes out
         // under its own name and raw.
         TTruckBigSearchEntry E;
         FillBase(E, QStringLiteral("Marke"), QStringLiteral("Modell A"));
         FillTruck(E);
         return H.GenerateTruckBigQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=4&platform=1|2|3|4|10|5|6|11|&brand=truckbig%20m&model=Modell%20A&category=k 1"
                      "&ezfrom=01/2010&ezto=12/2020&kmfrom=10000&kmto=150000&twfrom=3500&twto=7500&fuel=2%2B3"
                      "&axes=2&powerfrom=55&powerto=110&emissionclass=6&gear=1%20a&pricefrom=5000&priceto=20000"),
       QStringLiteral("&isvat=1&hasabs=1&hascrane=1&hashitch=1&hasaircondition=1&hasallwheel=1&hasliftgate=1"), true});
  Cases.push_back(
      {"semi-trailer",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // This type has no mileage parameters although FillBase sets both values, and the price
         // comes last among its own values.
         TTrailerSearchEntry E;
         FillBase(E, QStringLiteral("Marke"), QStringLiteral("Modell A"));
         E.Category = Kipper;
         E.IsMwSt = E.IsVB = E.HasABS = true;
         E.TotalWeightFrom = QStringLiteral("3,5 t");
         E.TotalWeightTo = QStringLiteral("7,5 t");
         E.Offeror = ofDealer;
         E.CrashCars = ccOnlyShow;
         return H.GenerateTrailerQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=5&platform=1|2|3|4|10|5|6|11|&brand=trailer%20m&model=Modell%20A&category=k 1"
                      "&ezfrom=01/2010&ezto=12/2020&twfrom=3500&twto=7500&pricefrom=5000&priceto=20000"),
       QStringLiteral("&isvat=1&hasabs=1"), true});
  Cases.push_back(
      {"semi-tractor",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // The category follows the mileage here instead of the model. The fuel is set but does
         // not appear in the address, unlike for the van and the truck.
         TTractorSearchEntry E;
         FillBase(E, QStringLiteral("Marke"), QStringLiteral("Modell A"));
         E.Category = Kipper;
         E.Fuel = QStringLiteral("Hybrid");
         E.IsMwSt = E.IsVB = true;
         E.PowerFrom = QStringLiteral("75 PS");
         E.PowerTo = QStringLiteral("150 PS");
         E.TotalWeightFrom = QStringLiteral("3,5 t");
         E.TotalWeightTo = QStringLiteral("7,5 t");
         E.Axes = QStringLiteral("2 Achsen");
         E.EmissionClass = QStringLiteral("Euro 6");
         E.Offeror = ofDealer;
         E.Gear = QStringLiteral("Automatik");
         E.CrashCars = ccOnlyShow;
         E.HasAirCondition = E.HasABS = E.HasAllWheel = E.HasHydraulic = E.HasCompressor = true;
         return H.GenerateTractorQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=6&platform=1|2|3|4|10|5|6|11|&brand=tractor%20m&model=Modell%20A&ezfrom=01/2010"
                      "&ezto=12/2020&kmfrom=10000&kmto=150000&category=k 1&powerfrom=55&powerto=110&axes=2"
                      "&twfrom=3500&twto=7500&emissionclass=6&gear=1%20a&pricefrom=5000&priceto=20000"),
       QStringLiteral("&isvat=1&hasabs=1&hasaircondition=1&hasallwheel=1&hashydraulic=1&hascompressor=1"), true});
  Cases.push_back(
      {"caravan",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // Air condition is among the flags set, yet the expected wishes do not contain it. The
         // colour is encoded as for the car.
         TCamperSearchEntry E;
         FillBase(E, QStringLiteral("Marke"), QStringLiteral("Modell A"));
         E.Category = Kipper;
         E.Fuel = QStringLiteral("Hybrid");
         E.IsMwSt = E.IsVB = E.IsMetallic = true;
         E.PowerFrom = QStringLiteral("75 PS");
         E.PowerTo = QStringLiteral("150 PS");
         E.Offeror = ofDealer;
         E.Color = QStringLiteral("Weiß");
         E.CrashCars = ccOnlyShow;
         E.HasAirCondition = E.HasSeatHeating = E.HasHitch = E.HasABS = E.HasSpeedControl = true;
         return H.GenerateCamperQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=7&platform=1|2|3|4|10|5|6|11|&brand=camper%20m&model=Modell%20A&ezfrom=01/2010"
                      "&ezto=12/2020&kmfrom=10000&kmto=150000&category=k 1&fuel=2%2B3&color=wei%DF&powerfrom=55"
                      "&powerto=110&pricefrom=5000&priceto=20000"),
       QStringLiteral("&isvat=1&hasabs=1&hashitch=1&hastempomat=1&hasseatheating=1"), true});
  Cases.push_back(
      {"motorcycle",
       [&](TDBSearchQueryHandling& H, TSearchQuery& Q) {
         // The motorcycle joins the words of a model with an underscore, Modell_A, where the types
         // above from trailer to caravan write Modell%20A. Engine capacity is looked up in its own
         // table and sent as cafrom and cato.
         TBikeSearchEntry E;
         FillBase(E, QStringLiteral("Marke"), QStringLiteral("Modell A"));
         E.Category = Kipper;
         E.Fuel = QStringLiteral("Hybrid");
         E.IsMwSt = E.IsVB = E.IsMetallic = true;
         E.PowerFrom = QStringLiteral("75 PS");
         E.PowerTo = QStringLiteral("150 PS");
         E.CapacityFrom = QStringLiteral("125 ccm");
         E.CapacityTo = QStringLiteral("600 ccm");
         E.Offeror = ofDealer;
         E.Color = QStringLiteral("Weiß");
         E.Gear = QStringLiteral("Automatik");
         E.CrashCars = ccOnlyShow;
         E.HasABS = E.HasCatalyser = E.HasKickStarter = E.HasElectroStarter = true;
         return H.GenerateBikeQuery(E, 48.5, 11.25, Q, Switches, 2);
       },
       QStringLiteral("&datatype=8&platform=1|2|3|4|10|5|6|11|&brand=bike%20m&model=Modell_A&ezfrom=01/2010"
                      "&ezto=12/2020&kmfrom=10000&kmto=150000&category=k 1&color=wei%DF&cafrom=125&cato=600"
                      "&powerfrom=55&powerto=110&fuel=2%2B3&gear=1%20a&pricefrom=5000&priceto=20000"),
       QStringLiteral("&isvat=1&hasabs=1&hascatalyser=1&haskickstarter=1&haselectrostarter=1"), true});

  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each row starts with a fresh query, since the builders append to the address list instead of
    // replacing it.
    TSearchQuery Q;
    ASSERT_TRUE(C.Run(*Handling, Q));
    ASSERT_EQ(Q.URLs.size(), 1);
    // The whole address is compared at once, so a parameter that is missing, doubled or out of
    // place fails the row. View 2 closes each address with carviewtype=updated.
    EXPECT_EQ(Q.URLs[0], SHost + QStringLiteral("/?cmd=GETCARDATA&lid=[LID]") + C.Values + Common + C.Wishes +
                             QStringLiteral("&carviewtype=updated"));
    EXPECT_TRUE(Q.AutoText.isEmpty());
    EXPECT_EQ(Q.FreeText, QStringLiteral("rost frei"));
    EXPECT_TRUE(Q.DoDirectCall);
    EXPECT_TRUE(Q.DoEMailNotify);
    EXPECT_EQ(Q.SearchEntryID, 5);
    EXPECT_EQ(Q.UserLat, 48.5);
    EXPECT_EQ(Q.UserLon, 11.25);
    EXPECT_EQ(Q.HighlightVehicles, C.CopiesHighlight);
    // A query that received no highlighting keeps the colour 0, even though the entry had one set.
    EXPECT_EQ(Q.HighlightColor, C.CopiesHighlight ? 0xFF112233u : 0u);
  }
}

TEST_F(QueryBuilder, CarModelIdXTakesTheShortPath) {
  TKFZSearchEntry E = OpenCar();
  E.Model = QStringLiteral("Sondermodell");
  // Free text with quotes and braces must arrive in the query unchanged, because the short path
  // builds no address that would need encoding.
  E.TextSearch = QStringLiteral("{\"a\":1}");
  E.DoDirectCall = true;
  E.ID = 9;
  TSearchQuery Q;
  // The short path empties both lists, whereas a normal build adds to what is there. Without these
  // entries the two could not be told apart.
  Q.URLs << QStringLiteral("earlier");
  Q.AutoText << QStringLiteral("earlier");
  // the short path needs no server: a refused address does not matter
  Server = QStringLiteral("http://192.0.2.1");
  ASSERT_TRUE(Handling->GenerateKFZQuery(E, 1.5, 2.5, Q, Switches, 0));
  EXPECT_TRUE(Q.URLs.isEmpty());
  EXPECT_TRUE(Q.AutoText.isEmpty());
  EXPECT_EQ(Q.FreeText, E.TextSearch);
  EXPECT_TRUE(Q.DoDirectCall);
  EXPECT_EQ(Q.SearchEntryID, 9);
  EXPECT_EQ(Q.UserLat, 1.5);
  EXPECT_EQ(Q.UserLon, 2.5);

  // an upper-case X model is no short path for the car
  E.Model = QStringLiteral("X5");
  TSearchQuery Q2;
  // Q2 is used again below: since the refused call must leave it as it was, the address of the
  // second call is found at index 0.
  ASSERT_FALSE(Handling->GenerateKFZQuery(E, 0, 0, Q2, Switches, 0));  // the refused server shows it was tried
  Server = SHost;
  ASSERT_TRUE(Handling->GenerateKFZQuery(E, 0, 0, Q2, Switches, 0));
  EXPECT_TRUE(Q2.URLs.value(0).contains(QStringLiteral("&model=X5&")));
}

TEST_F(QueryBuilder, MotorcycleShortPathOnLowerCaseXOnly) {
  struct TCase {
    const char* Model;
    bool Short;
  };
  // A lower-case "x" anywhere in the model decides: at the start in "xj 600", at the end in "Fazer
  // fx". An upper-case X does not count. The motorcycle has no model table in this database, so
  // the test is made on the model as given in the search.
  for (const TCase& C : {TCase{"xj 600", true}, TCase{"Fazer fx", true}, TCase{"XJ 600", false},
                         TCase{"Fazer", false}}) {
    TBikeSearchEntry E;
    E.CarLabel = QStringLiteral("Marke");
    E.Model = QString::fromLatin1(C.Model);
    E.TextSearch = QStringLiteral("frei");
    E.HighlightVehicles = true;
    TSearchQuery Q;
    // Shows the two paths apart: the short one removes this entry, the normal one keeps it and
    // puts its address at index 1.
    Q.URLs << QStringLiteral("earlier");
    ASSERT_TRUE(Handling->GenerateBikeQuery(E, 0, 0, Q, Switches, 0)) << C.Model;
    EXPECT_EQ(Q.FreeText, QStringLiteral("frei"));
    EXPECT_TRUE(Q.HighlightVehicles);
    if (C.Short) {
      EXPECT_TRUE(Q.URLs.isEmpty()) << C.Model;
    } else {
      ASSERT_EQ(Q.URLs.size(), 2) << C.Model;
      // The expectation goes through the same encoder as the builder, so this checks that the
      // model is encoded, not how. The literal form is pinned by Modell_A in the test of all
      // builders.
      EXPECT_TRUE(Q.URLs[1].contains(QStringLiteral("&model=") +
                                     KTV::Text::URLEncode(QString::fromLatin1(C.Model), false, true) + u'&'))
          << Q.URLs[1].toStdString();
    }
  }
}

TEST_F(QueryBuilder, FreeTextFromModelGroupOrTextSearch) {
  struct TCase {
    const char* Model;
    const char* TextSearch;
    const char* ModelParam;
    const char* FreeTextParam;  // nullptr: none written
  };
  // The model is the label, but the bracket rules act on the value stored for it. "Gruppe" stands
  // for "Golf+[gti|gtd]", and its first item beats the text search "golf". A bracket without a
  // group, as in "A[1", switches the free-text parameter off altogether.
  const TCase Cases[] = {
      // "[" but no group: no free-text parameter, even with a text search
      {"Klammer", "golf", "&model=A%5B1&", nullptr},
      // a group of two items: the first one; the model carries it encoded
      {"Gruppe", "golf", "&model=Golf%2B%5Bgti%7Cgtd%5D&", "&fulltextsearch=gti&"},
      // no bracket: the text search, encoded
      {"3er Reihe", "rost frei & ok", "&model=3er_reihe&", "&fulltextsearch=rost%20frei%20%26%20ok&"},
      {"3er Reihe", "", "&model=3er_reihe&", nullptr},
  };
  for (const TCase& C : Cases) {
    TKFZSearchEntry E = OpenCar();
    E.Model = QString::fromLatin1(C.Model);
    E.TextSearch = QString::fromLatin1(C.TextSearch);
    TSearchQuery Q;
    ASSERT_TRUE(Handling->GenerateKFZQuery(E, 0, 0, Q, Switches, 0)) << C.Model;
    const QString URL = Q.URLs.value(0);
    EXPECT_TRUE(URL.contains(QString::fromLatin1(C.ModelParam))) << URL.toStdString();
    // The expected text ends in "&", so the parameter must hold exactly this value and not merely
    // start with it.
    if (C.FreeTextParam) EXPECT_TRUE(URL.contains(QString::fromLatin1(C.FreeTextParam))) << URL.toStdString();
    else EXPECT_FALSE(URL.contains(QStringLiteral("fulltextsearch"))) << URL.toStdString();
    // A group inside the model is already encoded when groups are taken out of the address, so
    // none of its items arrive here.
    EXPECT_TRUE(Q.AutoText.isEmpty()) << C.Model;
    // The query keeps the typed text search even where the address carries an item of the model
    // group instead.
    EXPECT_EQ(Q.FreeText, E.TextSearch);
  }
}

TEST_F(QueryBuilder, GroupInAnUnencodedValueGoesToAutoTextAndLeavesTheAddress) {
  TKFZSearchEntry E = OpenCar();
  // The postal code keeps a group unencoded until the address is complete. Then the items "a b"
  // and "c" move to AutoText without their quotes, and the address is left with 80331.
  E.PostalCode = QStringLiteral("80331+[\"a b\"|c]");
  TSearchQuery Q;
  Q.AutoText << QStringLiteral("kept");
  ASSERT_TRUE(Handling->GenerateKFZQuery(E, 0, 0, Q, Switches, 0));
  EXPECT_EQ(Q.URLs.value(0),
            OpenCarAddress(QStringLiteral("1|2|3|4|10|5|6|11|"), QStringLiteral("&showcrashcars=1&carviewtype=all")));
  // Found items are added behind earlier ones, so AutoText can collect from several calls.
  EXPECT_EQ(Q.AutoText, (QStringList{QStringLiteral("kept"), QStringLiteral("a b"), QStringLiteral("c")}));
}

TEST_F(QueryBuilder, SecondCallAppendsASecondAddress) {
  TKFZSearchEntry E = OpenCar();
  TSearchQuery Q;
  ASSERT_TRUE(Handling->GenerateKFZQuery(E, 0, 0, Q, Switches, 0));
  // The changed offeror and view make the two addresses different, so the checks also prove their
  // order and that the first was not rewritten.
  E.Offeror = ofPrivate;
  ASSERT_TRUE(Handling->GenerateKFZQuery(E, 0, 0, Q, Switches, 1));
  ASSERT_EQ(Q.URLs.size(), 2);
  EXPECT_TRUE(Q.URLs[0].endsWith(QStringLiteral("&showcrashcars=1&carviewtype=all")));
  EXPECT_TRUE(Q.URLs[1].endsWith(QStringLiteral("&showcrashcars=1&offeror=1&carviewtype=new")));
}

TEST_F(QueryBuilder, ServerAddressForms) {
  struct TCase {
    const char* Server;
    const char* Base;  // nullptr: refused
  };
  const TCase Cases[] = {
      {"https://data.test.invalid", "https://data.test.invalid"},
      {"data.test.invalid", "https://data.test.invalid"},
      {"data.test.invalid:8443", "https://data.test.invalid:8443"},
      {"https://data.test.invalid/", "https://data.test.invalid"},
      {"127.0.0.1:18080", "http://127.0.0.1:18080"},
      {"localhost", "http://localhost"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9"},
      {"http://192.0.2.1", nullptr},
      {"http://data.test.invalid", nullptr},
      {"ftp://x", nullptr},
      {"", nullptr},
      {"https://data.test.invalid/path", nullptr},
  };
  for (const TCase& C : Cases) {
    Server = QString::fromLatin1(C.Server);
    if (C.Base) {
      // The flag chooses the command: true asks for GETCARDATA, false for GETIDS. The server part
      // is the same for both.
      EXPECT_EQ(Handling->GetQueryBase(true), QString::fromLatin1(C.Base) + QStringLiteral("/?cmd=GETCARDATA&"))
          << C.Server;
      EXPECT_EQ(Handling->GetQueryBase(false), QString::fromLatin1(C.Base) + QStringLiteral("/?cmd=GETIDS&"))
          << C.Server;
    } else {
      // Called directly, GetQueryBase raises; the Generate methods turn the same refusal into a
      // result of false.
      EXPECT_THROW(Handling->GetQueryBase(true), EQueryAddressError) << C.Server;
    }
  }
}

TEST_F(QueryBuilder, RefusedServerReturnsFalseAndLeavesTheQueryUntouched) {
  for (const char* Refused : {"http://192.0.2.1", "", "ftp://x"}) {
    Server = QString::fromLatin1(Refused);
    // Each value of the entry that could reach the query differs from what the query holds below,
    // so a partial write before the refusal would show. The postal code is a group, which would
    // otherwise add an item to AutoText.
    TKFZSearchEntry E = OpenCar();
    E.TextSearch = QStringLiteral("frei");
    E.DoDirectCall = true;
    E.PostalCode = QStringLiteral("+[a]");
    TSearchQuery Q;
    Q.URLs << QStringLiteral("u");
    Q.AutoText << QStringLiteral("a");
    Q.FreeText = QStringLiteral("f");
    Q.SearchEntryID = 3;
    Q.UserLat = 7;
    EXPECT_FALSE(Handling->GenerateKFZQuery(E, 1, 2, Q, Switches, 0)) << Refused;
    EXPECT_EQ(Q.URLs, QStringList{QStringLiteral("u")});
    EXPECT_EQ(Q.AutoText, QStringList{QStringLiteral("a")});
    EXPECT_EQ(Q.FreeText, QStringLiteral("f"));
    EXPECT_FALSE(Q.DoDirectCall);
    EXPECT_EQ(Q.SearchEntryID, 3);
    EXPECT_EQ(Q.UserLat, 7);
    EXPECT_EQ(Q.UserLon, 0);
  }
  // a source that throws is handled the same way
  Handling->SetServerSource([]() -> QString { throw EConvertError(QStringLiteral("no server")); });
  TSearchQuery Q;
  EXPECT_FALSE(Handling->GenerateTrailerQuery(TTrailerSearchEntry(), 0, 0, Q, Switches, 0));
  EXPECT_TRUE(Q.URLs.isEmpty());
}

TEST_F(QueryBuilder, DefaultSourceReadsServerIniAndWritesNoAccountData) {
  // No source is set on the handler below, so it has to fetch the address from this file. The
  // loopback host has no scheme and therefore gets http.
  WriteTestFile(TServerDataHandling::ServerIniFileName(), "[serverdata]\r\nserver=127.0.0.1:18080\r\n");
  // Account data must exist for this test to mean anything: only then can its absence from the
  // address be shown.
  WriteTestFile(GetKTVDirPath() + QStringLiteral("config.ini"),
                "[userdata]\r\nusername=haendler42\r\npassword=geheim99\r\n");
  TDBSearchQueryHandling Own;
  TSearchQuery Q;
  ASSERT_TRUE(Own.GenerateKFZQuery(OpenCar(), 0, 0, Q, Switches, 0));
  const QString URL = Q.URLs.value(0);
  EXPECT_TRUE(URL.startsWith(QStringLiteral("http://127.0.0.1:18080/?cmd=GETCARDATA&lid=[LID]&datatype=1&")))
      << URL.toStdString();
  // Looks for the parameter names as well as the values, both in plain form and as Base64, since
  // encoded account data would slip past a search for the plain text.
  for (const QString& Secret :
       {QStringLiteral("name="), QStringLiteral("pass="), QStringLiteral("haendler42"), QStringLiteral("geheim99"),
        StrToBase64(QStringLiteral("haendler42")), StrToBase64(QStringLiteral("geheim99"))})
    EXPECT_FALSE(URL.contains(Secret)) << Secret.toStdString();
}

TEST_F(QueryBuilder, ExtractAndRemoveAutoText) {
  struct TCase {
    const char* Text;
    bool Found;
    QStringList Items;
    const char* Removed;
  };
  // ExtractAutoText reads the first group alone, while RemoveAutoText takes out each one:
  // "+[a]x+[b|c]" gives the item "a" and leaves "x". A group ends at the first "]", so "a+[[x]]"
  // keeps one bracket and becomes "a]". Text that would end up empty is returned unchanged.
  // Without "+[" or its closing bracket nothing is found.
  const TCase Cases[] = {
      {"Golf+[gti|gtd]", true, {"gti", "gtd"}, "Golf"},
      {"+[a]x+[b|c]", true, {"a"}, "x"},
      {"+[\"quoted\"]", true, {"quoted"}, "+[\"quoted\"]"},  // nothing would be left
      {"a+[|b||]z", true, {"", "b", ""}, "az"},
      {"a+[[x]]", true, {"x"}, "a]"},
      {"a+[x", false, {}, "a+[x"},
      {"a[x]", false, {}, "a[x]"},
      {"", false, {}, ""},
      {"+[a\nb]", true, {"a\nb"}, "+[a\nb]"},
  };
  for (const TCase& C : Cases) {
    const QString Text = QString::fromUtf8(C.Text);
    // The entry "pre" shows that items are appended, and that a text without a group leaves the
    // list alone.
    QStringList List{QStringLiteral("pre")};
    EXPECT_EQ(TDBSearchQueryHandling::ExtractAutoText(Text, List), C.Found) << C.Text;
    EXPECT_EQ(List, QStringList{QStringLiteral("pre")} + C.Items) << C.Text;
    EXPECT_EQ(TDBSearchQueryHandling::RemoveAutoText(Text), QString::fromUtf8(C.Removed)) << C.Text;
  }
}

TEST_F(QueryBuilder, SplitTextPieces) {
  struct TCase {
    const char* Text;
    QStringList Pieces;
  };
  // Empty pieces at the start and in the middle are kept, but one after the last separator is
  // dropped: "||" gives two pieces, not three, and "a|" gives one. Empty text gives no piece at
  // all. Position-based reading of the result has to allow for this.
  const TCase Cases[] = {
      {"a|b|c", {"a", "b", "c"}}, {"a||b", {"a", "", "b"}}, {"|a", {"", "a"}},
      {"a|", {"a"}},              {"", {}},                 {"abc", {"abc"}},
      {"||", {"", ""}},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(TDBSearchQueryHandling::SplitText(QString::fromLatin1(C.Text), QStringLiteral("|")), C.Pieces)
        << C.Text;
}

// Text typed into a search goes into the address percent-encoded: whatever it
// holds, it stays one parameter value.
class QueryEncoding : public QueryBuilder {
protected:
  // The parameters of an address after its "?", in order, as name and value.
  static std::vector<std::pair<QString, QString>> Parameters(const QString& AURL) {
    std::vector<std::pair<QString, QString>> Result;
    const qsizetype Q = AURL.indexOf(u'?');
    // Splits at each raw "&", so a typed "&" that was not encoded turns up as an extra name. An
    // address without "?" is read from its start, because indexOf then gives -1.
    for (const QString& Part : AURL.mid(Q + 1).split(u'&')) {
      // Only the first "=" divides name and value; a later one stays in the value and shows in the
      // comparison. A part without "=" is taken as a name with an empty value.
      const qsizetype Eq = Part.indexOf(u'=');
      Result.emplace_back(Part.left(Eq), Eq < 0 ? QString() : Part.mid(Eq + 1));
    }
    return Result;
  }
};

TEST_F(QueryEncoding, TypedValuesGiveExactlyOneParameterEach) {
  struct TCase {
    const char* Typed;     // UTF-8
    const char* Expected;  // the parameter's value in the address
  };
  // Characters that structure an address are encoded, and so is "%" itself: "100%26" becomes
  // 100%2526, which decodes to the typed text and not to "100&". Umlauts become one Latin-1 byte,
  // "ö" giving %F6. The slash in "01/2010" is left as it is.
  const TCase Cases[] = {
      {"80331&kmto=999", "80331%26kmto%3D999"},
      {"a=b", "a%3Db"},
      {"80331?x=1", "80331%3Fx%3D1"},
      {"80331#top", "80331%23top"},
      {"803 31", "803%2031"},
      {"100%", "100%25"},
      {"100%26", "100%2526"},
      {"1+2", "1%2B2"},
      {"Köln", "K%F6ln"},
      {"Süd&ezto=2030", "S%FCd%26ezto%3D2030"},
      // an auto-text group stays for the hand-over step, which takes it out;
      // the text around it is encoded
      {"+[a&b=c]&x=1", "%26x%3D1"},
      // normal values stay as they are
      {"80331", "80331"},
      {"01/2010", "01/2010"},
      {"2010", "2010"},
      {"", ""},
  };
  // Points to a member of the base class, so the same list of fields would fit each entry type.
  struct TField {
    const char* Name;
    QString TSearchEntry::*Field;
  };
  const TField Fields[] = {{"postalcode", &TSearchEntry::PostalCode},
                           {"ezfrom", &TSearchEntry::ConstructionYearFrom},
                           {"ezto", &TSearchEntry::ConstructionYearTo}};

  // The plain search supplies the list of parameter names that each typed value is measured
  // against.
  TSearchQuery Reference;
  ASSERT_TRUE(Handling->GenerateKFZQuery(OpenCar(), 0, 0, Reference, Switches, 0));
  std::vector<QString> Names;
  for (const auto& [Name, Value] : Parameters(Reference.URLs.value(0))) Names.push_back(Name);
  // Guards the comparison below: 21 parameters up to postalradius plus showcrashcars and
  // carviewtype. A builder that gains or loses a parameter has to change this number.
  ASSERT_EQ(Names.size(), 23u) << Reference.URLs.value(0).toStdString();

  for (const TField& F : Fields) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(F.Name) + " = " + C.Typed);
      TKFZSearchEntry E = OpenCar();
      // Sets one field at a time and leaves the rest open, so a failure points to the field named
      // in the trace.
      static_cast<TSearchEntry&>(E).*F.Field = QString::fromUtf8(C.Typed);
      TSearchQuery Q;
      ASSERT_TRUE(Handling->GenerateKFZQuery(E, 0, 0, Q, Switches, 0));
      const QString URL = Q.URLs.value(0);
      const auto Params = Parameters(URL);
      std::vector<QString> Got;
      for (const auto& [Name, Value] : Params) Got.push_back(Name);
      // Names and order must both match: "80331&kmto=999" sent raw would add a second kmto as a
      // 24th name.
      EXPECT_EQ(Got, Names) << URL.toStdString();
      for (const auto& [Name, Value] : Params)
        if (Name == QLatin1String(F.Name)) { EXPECT_EQ(Value, QString::fromLatin1(C.Expected)) << URL.toStdString(); }
      EXPECT_FALSE(URL.contains(u'#')) << URL.toStdString();
      // This holds because the search is open: a chosen gear would put the raw value "1 a", with
      // its blank, into a car address.
      EXPECT_FALSE(URL.contains(u' ')) << URL.toStdString();
      // The one "?" is the one that starts the parameters; a typed one must have become %3F.
      EXPECT_EQ(URL.count(u'?'), 1) << URL.toStdString();
    }
  }
}

// Every type writes the postal code and the construction years through the
// same rule.
TEST_F(QueryEncoding, EveryTypeEncodesTheTypedValues) {
  // Touches base class fields only, so it fits all three entry types below. Each typed value
  // carries a character that would break out of its parameter: "&" in two of them and "#" in the
  // third.
  auto Fill = [](TSearchEntry& E) {
    E.CarLabel = QStringLiteral("Marke");
    E.Model = QStringLiteral("Modell");
    E.PostalCode = QStringLiteral("80331&a=1");
    E.ConstructionYearFrom = QStringLiteral("2010&b=2");
    E.ConstructionYearTo = QStringLiteral("2020 #");
  };
  // Wraps each builder together with its own entry type behind one signature, so the loop below
  // can run the same checks on all three.
  std::vector<std::pair<const char*, std::function<bool(TSearchQuery&)>>> Builders;
  Builders.emplace_back("van", [&](TSearchQuery& Q) {
    TTruckSmallSearchEntry E;
    Fill(E);
    return Handling->GenerateTruckSmallQuery(E, 0, 0, Q, Switches, 0);
  });
  Builders.emplace_back("trailer", [&](TSearchQuery& Q) {
    TTumbrilSearchEntry E;
    Fill(E);
    return Handling->GenerateTumbrilQuery(E, 0, 0, Q, Switches, 0);
  });
  Builders.emplace_back("motorcycle", [&](TSearchQuery& Q) {
    TBikeSearchEntry E;
    Fill(E);
    return Handling->GenerateBikeQuery(E, 0, 0, Q, Switches, 0);
  });
  for (const auto& [Name, Build] : Builders) {
    SCOPED_TRACE(Name);
    TSearchQuery Q;
    ASSERT_TRUE(Build(Q));
    const QString URL = Q.URLs.value(0);
    // The closing "&" in the expected text proves that the value ends there and that the next
    // parameter follows directly.
    EXPECT_TRUE(URL.contains(QStringLiteral("&postalcode=80331%26a%3D1&"))) << URL.toStdString();
    EXPECT_TRUE(URL.contains(QStringLiteral("&ezfrom=2010%26b%3D2&"))) << URL.toStdString();
    EXPECT_TRUE(URL.contains(QStringLiteral("&ezto=2020%20%23&"))) << URL.toStdString();
    // If the typed "&" had stayed raw, these names would appear as parameters of their own.
    for (const char* Added : {"&a=", "&b="}) EXPECT_FALSE(URL.contains(QLatin1String(Added))) << URL.toStdString();
  }
}

}  // namespace
