// The values of the purchase confirmation without any widget: the vehicle
// fields each class has, the text of every field by its exact name, the
// seller's numbers with their country prefix and the reading of a typed
// price.

#include "app/KTV.App.ReportData.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "core/KTV.VehicleTypes.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Checks the texts of the purchase confirmation by asking for fields by name, with an ad built
// from JSON, a fixed dealer and a fixed date. Ad yields an entry of the wanted class and Value
// passes it to the report together with FBuyer, so a test changes only the ad's members it is
// about. Number and date texts also depend on the process-wide format settings, which the test
// concerned sets itself. The remaining tests call the helpers for seller numbers, typed prices and
// the telephone line directly, with tables of input and expected result.
class ReportValues : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FillReportBuyer(FBuyer);
  }

  // An ad of AType read from its full JSON form, every vehicle field of the
  // report given (a class keeps those it has).
  static std::unique_ptr<TDataEntry> Ad(TSearchEntryType AType, bool ACrash = false) {
    // The mileage is given as text with its thousands dot, and the report is expected to hand it
    // back unchanged instead of formatting a number.
    nlohmann::json J = {{"carlabel", "Label"}, {"costs", 12500}, {"build", "Limousine"}, {"yoc", "03/2019"},
                        {"kilometer", "85.000"}, {"fuel", "Diesel"}, {"iscrashcar", ACrash}};
    return ReportAdFromJson(AType, J);
  }

  QString Value(const QString& AName, const TDataEntry& AEntry, const QString& AMisc = {}) const {
    // The report date is passed in rather than taken from the clock, so ReportDate has one
    // constant text, 07.03.2024.
    return ReportFieldValue(AName, AEntry, FBuyer, AMisc, QDate(2024, 3, 7));
  }

  // The dealer as his settings describe him.
  TProperties FBuyer;
};

TEST_F(ReportValues, EachClassHasTheVehicleFieldsOfItsType) {
  const struct {
    TSearchEntryType Type;
    bool Build, Year, KM, Fuel;
  } Cases[] = {
      {sePKW, true, true, true, true},       {seTumbril, false, true, false, false},
      {seTruckSmall, true, true, true, true}, {seTruckBig, true, true, true, true},
      {seTrailer, false, true, false, false}, {seTractor, true, true, true, true},
      {seCamper, false, true, true, true},    {seBike, false, true, true, true},
  };
  // A searchable type added without a row in this table stops the test here instead of going
  // unchecked.
  ASSERT_EQ(std::size(Cases), size_t(SearchableEntryTypeCount));
  for (const auto& C : Cases) {
    SCOPED_TRACE(VehicleTypeInfos[C.Type].EnumName);
    const auto Entry = Ad(C.Type);
    // The table's row of the class, in type order.
    EXPECT_EQ(ReportFieldTable()[size_t(C.Type)].Type, C.Type);
    // Addresses are compared: the lookup by ad must return the table's own element, not a copy or
    // an equal row of another type.
    EXPECT_EQ(&ReportFieldRow(*Entry), &ReportFieldTable()[size_t(C.Type)]);
    // The document: the ad's value where the type has the field, else "".
    EXPECT_EQ(Value(QStringLiteral("SellerBuild"), *Entry), C.Build ? QStringLiteral("Limousine") : QString());
    EXPECT_EQ(Value(QStringLiteral("SellerConstructionYear"), *Entry), C.Year ? QStringLiteral("03/2019") : QString());
    EXPECT_EQ(Value(QStringLiteral("SellerKM"), *Entry), C.KM ? QStringLiteral("85.000") : QString());
    EXPECT_EQ(Value(QStringLiteral("SellerFuel"), *Entry), C.Fuel ? QStringLiteral("Diesel") : QString());
    // Writing: a field the type lacks is refused, the others land in the ad.
    const bool Has[] = {C.Build, C.Year, C.KM, C.Fuel};
    int I = 0;
    for (const TReportVehicleField F : ReportVehicleFields) {
      EXPECT_EQ(ReportFieldRow(*Entry).Has(F), Has[I]) << I;
      EXPECT_EQ(SetReportVehicleFieldText(*Entry, F, QStringLiteral("neu %1").arg(I)), Has[I]) << I;
      EXPECT_EQ(ReportVehicleFieldText(*Entry, F), Has[I] ? QStringLiteral("neu %1").arg(I) : QString()) << I;
      ++I;
    }
  }
}

TEST_F(ReportValues, CrashFlagAndVatComeFromTheAdOfEveryClass) {
  for (const TSearchEntryType Type : SearchableEntryTypes) {
    SCOPED_TRACE(VehicleTypeInfos[Type].EnumName);
    for (const bool Crash : {false, true}) {
      // A new ad for each pass, because the crash flag comes in through the JSON while IsMwSt is
      // set on the finished entry.
      auto Entry = Ad(Type, Crash);
      EXPECT_EQ(Value(QStringLiteral("SellerCarType"), *Entry),
                Crash ? QStringLiteral("Dieses Fahrzeug ist ein Unfallfahrzeug.") : QString());
      Entry->IsMwSt = Crash;  // the two flags apart from each other
      EXPECT_EQ(Value(QStringLiteral("SellerIsMwSt"), *Entry), Crash ? QStringLiteral("MwSt. aus.") : QString());
    }
  }
}

TEST_F(ReportValues, FieldsAnswerByTheirExactName) {
  auto Entry = Ad(sePKW);
  Entry->Telephone = QStringList{QStringLiteral("0171 1111111"), QStringLiteral("0172 2222222")};
  Entry->Fax = QStringLiteral("030 999");
  Entry->Address = QStringLiteral("Peter Verkäufer\nWeg 2");
  Entry->Postalcode = QStringLiteral("80331");
  Entry->City = QStringLiteral("München");
  // Text that looks like markup has to come out exactly as it went in, neither stripped nor
  // escaped.
  Entry->Description = QStringLiteral("<b>kein HTML</b>");
  const struct {
    const char* Name;
    const char* Expected;
  } Cases[] = {
      {"ReportDate", "07.03.2024"},
      {"BuyerCompany", "Autohaus Muster GmbH"},
      {"BuyerName", "Max Muster"},
      {"BuyerAddress", "Hauptstraße 1"},
      {"BuyerPostalCodeCity", "10115 Berlin"},
      {"BuyerTelephone", "Tel.: 030 123456"},
      {"BuyerFax", "Fax: 030 123457"},
      {"BuyerMobile", "Mobil: 0171 7654321"},
      {"BuyerEMail", "info@example.invalid"},
      {"BuyerTaxNUmber", "Steuernummer: 12/345/67890"},
      {"BuyerUStID", "UStID: DE123456789"},
      {"SellerTelephone", "0171 1111111"},
      {"SellerFax", "030 999"},
      {"SellerAddress", "Peter Verkäufer\nWeg 2"},
      {"SellerPostalCodeCity", "80331 München"},
      {"SellerCarLabel", "Label"},
      {"SellerCosts", "12500"},
      {"SellerDescription", "<b>kein HTML</b>"},
      {"SellerElse", "Abholung bis Freitag"},
      // Pictures carry no value; names are compared exactly.
      {"BuyerLogo", ""},
      {"BuyerSign", ""},
      {"buyertaxnumber", ""},
      {"BuyerTaxNumber", ""},
      {"SELLERFAX", ""},
      {" SellerFax", ""},
      {"", ""},
  };
  // The expected texts contain umlauts and are read as UTF-8; the field names are plain ASCII, for
  // which Latin-1 is enough.
  for (const auto& C : Cases)
    EXPECT_EQ(Value(QString::fromLatin1(C.Name), *Entry, QStringLiteral("Abholung bis Freitag")),
              QString::fromUtf8(C.Expected))
        << C.Name;
  // Every field of the data set is served (none forgotten in the table above).
  EXPECT_EQ(ReportFieldNames().size(), 27);
  // The 27 names are the 21 valid ones in the table above, the four vehicle fields and the two
  // flag texts. The flag texts are left out here because they are empty while their flag is off,
  // and the two pictures because they have no text.
  for (const QString& Name : ReportFieldNames())
    if (Name != QLatin1String("BuyerLogo") && Name != QLatin1String("BuyerSign") &&
        Name != QLatin1String("SellerCarType") && Name != QLatin1String("SellerIsMwSt")) {
      // The free text must not be empty here, since SellerElse returns just that and would
      // otherwise fail the check.
      EXPECT_FALSE(Value(Name, *Entry, QStringLiteral("x")).isEmpty()) << Name.toStdString();
    }
}

// With no number at all the field is empty, so the first element may only be read after checking
// that there is one.
TEST_F(ReportValues, SellerTelephoneIsTheFirstNumberOnly) {
  const struct {
    QStringList Numbers;
    const char* Expected;
  } Cases[] = {
      {{}, ""},
      {{QStringLiteral("0171 1234567")}, "0171 1234567"},
      {{QStringLiteral("0171 1234567"), QStringLiteral("0172 7654321")}, "0171 1234567"},
  };
  for (const auto& C : Cases) {
    auto Entry = Ad(sePKW);
    Entry->Telephone = C.Numbers;
    EXPECT_EQ(Value(QStringLiteral("SellerTelephone"), *Entry), QString::fromLatin1(C.Expected)) << C.Numbers.size();
  }
}

TEST_F(ReportValues, CostsAndDateInTheUserFormat) {
  auto Entry = Ad(sePKW);
  const struct {
    double Costs;
    bool German;
    const char* Expected;
  } Cases[] = {
      {12500, true, "12500"}, {12500.5, true, "12500,5"}, {12500.5, false, "12500.5"}, {0, true, "0"},
  };
  for (const auto& C : Cases) {
    // Value takes no format argument, so the decimal sign follows the process-wide default:
    // 12500.5 gives "12500,5" in German and "12500.5" in English. Neither has a thousands
    // separator or padded decimals.
    SetDefaultFormatSettings(C.German ? GermanFormatSettings : EnglishFormatSettings);
    Entry->Costs = C.Costs;
    EXPECT_EQ(Value(QStringLiteral("SellerCosts"), *Entry), QString::fromLatin1(C.Expected)) << C.Costs;
  }
  // The date's year in full, also where the user's short form has two digits.
  SetDefaultFormatSettings(GermanFormatSettings);
  EXPECT_EQ(Value(QStringLiteral("ReportDate"), *Entry), QStringLiteral("07.03.2024"));
  EXPECT_EQ(ReportDateText(QDate(1999, 12, 31), GermanFormatSettings), QStringLiteral("31.12.1999"));
  EXPECT_EQ(ReportDateText(QDate(2024, 3, 7), EnglishFormatSettings), QStringLiteral("3/7/2024"));
  // A pattern that already has four year digits must keep them as they are. The change is made on
  // a copy, so the shared German settings stay intact for other tests.
  TFormatSettings Full = GermanFormatSettings;
  Full.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
  EXPECT_EQ(ReportDateText(QDate(2024, 3, 7), Full), QStringLiteral("2024-03-07"));
}

// The row is returned by reference, which leaves no null to signal a missing one; an entry outside
// the vehicle classes therefore throws.
TEST_F(ReportValues, AnAdOfNoVehicleClassHasNoRow) {
  TFlinkMarktDataEntry Sale;
  EXPECT_THROW(ReportFieldRow(Sale), EVehicleTypeError);
  TDataEntry Bare;
  EXPECT_THROW(ReportFieldRow(Bare), EVehicleTypeError);
}

// A single leading zero is replaced by the country of the marketplace: 0664 becomes +43 664 from
// mpWillhaben but +49 664 from mpTruckScout24. Two zeros stand for the plus sign, so 00171 becomes
// +171. A number with neither zero nor plus gets +49, one with a plus keeps its country, and an
// empty one stays empty rather than becoming a bare prefix.
TEST_F(ReportValues, PrefixSellerNumber) {
  const struct {
    const char* Number;
    int Marketplace;
    const char* Expected;
  } Cases[] = {
      // The number as the card shows it and the telephone dials it.
      {"0171 1234567", mpMobile, "+49 171 1234567"},
      {"171 1234567", mpMobile, "+49 171 1234567"},
      {"+49 171 1234567", mpMobile, "+49 171 1234567"},
      {"0049 171 1234567", mpMobile, "+49 171 1234567"},
      {"", mpMobile, ""},
      {"0664 1234567", mpWillhaben, "+43 664 1234567"},
      {"0664 1234567", mpGebrauchtwagen, "+43 664 1234567"},
      // What the reply parser leaves of "+49 664 1234567": German wherever it is offered.
      {" 664 1234567", mpGebrauchtwagen, "+49 664 1234567"},
      {"+43 664 1234567", mpWillhaben, "+43 664 1234567"},
      {"0664 1234567", mpTruckScout24, "+49 664 1234567"},
      {"00171", mpMobile, "+171"},
      {"+49 (0)171 1234567", mpMobile, "+49 171 1234567"},
      {"+ 169 7444079", mpMobile, "+169 7444079"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(PrefixSellerNumber(QString::fromLatin1(C.Number), TMarketPlaces(C.Marketplace)),
              QString::fromLatin1(C.Expected))
        << C.Number << " / " << C.Marketplace;
}

// Thousands signs must split off groups of exactly three digits: "12.500" is 12500 in German,
// while "12.5" and "1.2500" are refused rather than guessed at. Blank input counts as 0, not as an
// error. Signs, exponents and inner spaces are refused, and "12,500.00" is valid only with the
// English settings.
TEST_F(ReportValues, ParseReportPrice) {
  const struct {
    const char* Text;
    bool German;
    std::optional<double> Expected;
  } Cases[] = {
      {"12.500", true, 12500},        {"12.500,50", true, 12500.5},   {"12500", true, 12500},
      {"12500,5", true, 12500.5},     {"", true, 0},                  {"  ", true, 0},
      {" 12.500 ", true, 12500},      {"1.234.567,89", true, 1234567.89}, {"999", true, 999},
      {"12.5", true, std::nullopt},   {"1.23.456", true, std::nullopt}, {"abc", true, std::nullopt},
      {"12,500.00", true, std::nullopt}, {"12.500,5,0", true, std::nullopt}, {".500", true, std::nullopt},
      {"12.", true, std::nullopt},    {"1.2500", true, std::nullopt}, {"12500,", true, std::nullopt},
      {"-500", true, std::nullopt},   {"1E5", true, std::nullopt},    {"12 500", true, std::nullopt},
      {"12,500.00", false, 12500},    {"12500.5", false, 12500.5},    {"12.500,50", false, std::nullopt},
  };
  for (const auto& C : Cases) {
    const std::optional<double> Got =
        ParseReportPrice(QString::fromLatin1(C.Text), C.German ? GermanFormatSettings : EnglishFormatSettings);
    // Comparing presence first separates a refused text from a price of 0, and makes reading both
    // optionals below well defined.
    ASSERT_EQ(Got.has_value(), C.Expected.has_value()) << '"' << C.Text << '"';
    if (Got) { EXPECT_DOUBLE_EQ(*Got, *C.Expected) << C.Text; }
  }
}

// Numbers are joined with a comma and a space. Reading splits at commas, semicolons and line
// breaks, trims each part and drops empty ones, but keeps spaces inside a number, so "0171 1"
// stays one entry.
TEST_F(ReportValues, TelephoneLineRoundTrip) {
  const QStringList Numbers{QStringLiteral("+49 (0)171 1234567"), QStringLiteral("0172 7654321")};
  EXPECT_EQ(ReportTelephoneText(Numbers), QStringLiteral("+49 (0)171 1234567, 0172 7654321"));
  EXPECT_EQ(ReportTelephoneList(ReportTelephoneText(Numbers)), Numbers);
  EXPECT_EQ(ReportTelephoneList(QStringLiteral(" 0171 1;0172 2\n\n0173 3 ,, ")),
            (QStringList{QStringLiteral("0171 1"), QStringLiteral("0172 2"), QStringLiteral("0173 3")}));
  // An empty line gives an empty list, not a list holding one empty number.
  EXPECT_TRUE(ReportTelephoneList(QString()).isEmpty());
}

}  // namespace
