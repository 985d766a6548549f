/*
 * Checks the search entry classes through the interface they share: the factory NewSearchEntry,
 * the descriptor table from FieldDescs, Assign, FieldsEqual, the generated name, the text search
 * description and the casts. TypeRows holds the expected class name, field order and mileage
 * behaviour for eight search types, and several tests loop over it. FillAll writes values derived
 * from a seed, into the base members by name and into the rest through the descriptor table, so a
 * test can compare two filled entries without listing their fields. Entries from the factory
 * belong to the caller, hence the unique_ptr around them.
 */
#include "core/KTV.Defines.Searches.Helper.h"
#include "TestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace {

// Fills every field of a search (base and descriptor table) with values
// derived from ASeed, so that two seeds give entries that differ everywhere.
void FillAll(TSearchEntry& E, int ASeed) {
  const QString S = QString::number(ASeed);
  E.ID = 100 + ASeed;
  E.SetName(QStringLiteral("Name") + S);
  E.CarLabel = QStringLiteral("Make") + S;
  E.Model = QStringLiteral("Model") + S;
  E.CostsFrom = QStringLiteral("1") + S;
  E.CostsTo = QStringLiteral("2") + S;
  E.ConstructionYearFrom = QStringLiteral("3") + S;
  E.ConstructionYearTo = QStringLiteral("4") + S;
  E.KilometerFrom = QStringLiteral("5") + S;
  E.KilometerTo = QStringLiteral("6") + S;
  E.PostalRadius = QStringLiteral("7") + S;
  E.PostalCode = QStringLiteral("8") + S;
  E.Lat = 50.5 + ASeed;
  E.Lon = 8.25 + ASeed;
  // The flags follow the parity of the seed, so it takes an odd and an even seed to make them
  // differ; the tests use 1 and 2.
  E.IsActive = ASeed % 2 == 1;
  E.TextSearch = QStringLiteral("text") + S;
  E.HighlightVehicles = ASeed % 2 == 1;
  E.HighlightColor = 0xFFA7CCF1u + quint32(ASeed);
  E.DoEmailNotify = ASeed % 2 == 1;
  E.DoAppNotify = ASeed % 2 == 1;
  E.DoDirectCall = ASeed % 2 == 1;
  // N counts the table rows from 1 and shifts the value from row to row. In row 3 a bool becomes
  // false with seed 1 (4 % 2 is 0) and true with seed 2 (5 % 2 is 1); the same sum modulo 3 picks
  // the enum values.
  int N = 0;
  for (const TSearchFieldDesc& D : E.FieldDescs()) {
    ++N;
    // D.Member is a variant of member pointers, so the lambda is compiled for each member type and
    // if constexpr keeps the one assignment that fits. decay_t is needed because decltype of E.*M
    // is a reference. Whatever is neither QString, bool nor TOfferors ends in the last branch as
    // TCrashCars, so a further member type needs a branch of its own.
    std::visit(
        [&](auto M) {
          using V = std::decay_t<decltype(E.*M)>;
          if constexpr (std::is_same_v<V, QString>) E.*M = QString::fromLatin1(D.Name) + S;
          else if constexpr (std::is_same_v<V, bool>) E.*M = (ASeed + N) % 2 == 1;
          else if constexpr (std::is_same_v<V, TOfferors>) E.*M = TOfferors((ASeed + N) % 3);
          else E.*M = TCrashCars((ASeed + N) % 3);
        },
        D.Member);
  }
}

// What the tests expect of one search type. Fields lists the descriptor names in the exact order
// of FieldDescs, and CopiesMileage tells whether Assign carries KilometerFrom and KilometerTo
// over.
struct TTypeRow {
  TSearchEntryType Type;
  const char* ClassName;
  bool CopiesMileage;
  std::vector<const char*> Fields;
};

// Built on the first call and shared by the tests from then on. A field that is added, removed or
// moved in a class needs the same change here, because FieldListsPerType compares position by
// position.
const std::vector<TTypeRow>& TypeRows() {
  static const std::vector<TTypeRow> Rows = {
      {sePKW, "TKFZSearchEntry", true,
       {"Build",        "Fuel",          "IsMwSt",          "IsVB",          "PowerFrom",   "PowerTo",
        "Offeror",      "Color",         "Gear",            "IsMetallic",    "CrashCars",   "HasAirCondition",
        "HasNavigation", "HasLeather",   "HasXenon",        "HasParkAssistance", "HasSunroof", "HasAluminiumWheels",
        "HasSeatHeating", "HasHitch",    "HasESP",          "HasABS",        "HasSpeedControl", "HasATD",
        "HasCentralLocking", "HasParticleFilter", "HasAllWheel", "IsHA",    "IsNewCar",    "Country",
        "DaysOld",      "EmissionClass", "HasSportPackage", "ClimateType"}},
      {seTumbril, "TTumbrilSearchEntry", false,
       {"Category", "Axes", "IsMwSt", "IsVB", "TotalWeightFrom", "TotalWeightTo", "Offeror", "CrashCars", "HasABS",
        "HasCrane", "HasLiftgate", "DaysOld", "Country"}},
      {seTruckSmall, "TTruckSmallSearchEntry", true,
       {"Category", "Fuel", "IsMwSt", "IsVB", "TotalWeightFrom", "TotalWeightTo", "PowerFrom", "PowerTo", "Offeror",
        "EmissionClass", "Gear", "Axes", "CrashCars", "HasHitch", "HasABS", "HasLiftgate", "HasCrane",
        "HasAirCondition", "HasAllWheel", "DaysOld", "Country"}},
      {seTruckBig, "TTruckBigSearchEntry", true,
       {"Category", "Fuel", "IsMwSt", "IsVB", "TotalWeightFrom", "TotalWeightTo", "PowerFrom", "PowerTo", "Offeror",
        "EmissionClass", "Gear", "Axes", "CrashCars", "HasHitch", "HasABS", "HasLiftgate", "HasCrane",
        "HasAirCondition", "HasAllWheel", "DaysOld", "Country"}},
      {seTrailer, "TTrailerSearchEntry", false,
       {"Category", "IsMwSt", "IsVB", "TotalWeightFrom", "TotalWeightTo", "Offeror", "CrashCars", "HasABS", "DaysOld",
        "Country"}},
      {seTractor, "TTractorSearchEntry", true,
       {"Category", "Fuel", "IsMwSt", "IsVB", "PowerFrom", "PowerTo", "TotalWeightFrom", "TotalWeightTo", "Axes",
        "EmissionClass", "Offeror", "Gear", "CrashCars", "HasAirCondition", "HasABS", "HasAllWheel", "HasHydraulic",
        "HasCompressor", "Country", "DaysOld"}},
      {seCamper, "TCamperSearchEntry", true,
       {"Category", "Fuel", "IsMwSt", "IsVB", "PowerFrom", "PowerTo", "Offeror", "Color", "IsMetallic", "CrashCars",
        "HasAirCondition", "HasSeatHeating", "HasHitch", "HasABS", "HasSpeedControl", "Country", "DaysOld"}},
      {seBike, "TBikeSearchEntry", true,
       {"Category", "Fuel", "IsMwSt", "IsVB", "PowerFrom", "PowerTo", "CapacityFrom", "CapacityTo", "Offeror",
        "Color", "Gear", "IsMetallic", "CrashCars", "HasABS", "HasCatalyser", "HasKickStarter", "HasElectroStarter",
        "DaysOld", "Country"}},
  };
  return Rows;
}

TEST(SearchEntry, FieldListsPerType) {
  for (const TTypeRow& Row : TypeRows()) {
    std::unique_ptr<TSearchEntry> E(NewSearchEntry(Row.Type));
    // Ends the test at once on null, since the lines below dereference E.
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->ClassName(), QLatin1String(Row.ClassName));
    EXPECT_EQ(E->SearchEntryType(), Row.Type);
    const auto Descs = E->FieldDescs();
    // The sizes have to agree before the loop, which indexes Row.Fields with positions taken from
    // Descs.
    ASSERT_EQ(Descs.size(), Row.Fields.size()) << Row.ClassName;
    for (size_t I = 0; I < Descs.size(); ++I) {
      EXPECT_STREQ(Descs[I].Name, Row.Fields[I]) << Row.ClassName << " row " << I;
      // The database column, where there is one, carries the property's name.
      if (Descs[I].Column != nullptr) {
        EXPECT_EQ(QString::fromLatin1(Descs[I].Column).toLower(), QString::fromLatin1(Row.Fields[I]).toLower());
      }
    }
    // Every row points at its own member: filling by table gives distinct texts.
    std::set<const void*> Seen;
    // insert reports false for an address already in the set, so two rows that point at the same
    // member fail here.
    for (const TSearchFieldDesc& D : Descs)
      std::visit([&](auto M) { EXPECT_TRUE(Seen.insert(&(E.get()->*M)).second) << D.Name; }, D.Member);
    const auto CountryAt = std::find_if(Row.Fields.begin(), Row.Fields.end(),
                                        [](const char* F) { return QLatin1String(F) == QLatin1String("Country"); });
    ASSERT_NE(CountryAt, Row.Fields.end());
    // The name is found regardless of case, and the result is compared by address: Descs has to be
    // a view of the very table that FindSearchField searches, not a copy of its rows. For sePKW
    // the expected row is index 29, for seTumbril index 12.
    EXPECT_EQ(FindSearchField(*E, QStringLiteral("country")), &Descs[size_t(CountryAt - Row.Fields.begin())]);
    EXPECT_EQ(FindSearchField(*E, QStringLiteral("NoSuchField")), nullptr);
  }
  // The factory answers null for a type it has no search class for, so callers have to check the
  // result.
  EXPECT_EQ(NewSearchEntry(seFlinkmarkt), nullptr);
}

// A fresh entry has to hold the value-initialised state in each table field: an empty text, false,
// or the enum value 0.
TEST(SearchEntry, NewSearchIsEmpty) {
  for (const TTypeRow& Row : TypeRows()) {
    std::unique_ptr<TSearchEntry> E(NewSearchEntry(Row.Type));
    std::unique_ptr<TSearchEntry> Filled(NewSearchEntry(Row.Type));
    FillAll(*Filled, 1);
    EXPECT_EQ(E->ID, 0);
    EXPECT_FALSE(E->IsActive);
    EXPECT_EQ(E->Lat, 0.0);
    EXPECT_EQ(E->HighlightColor, 0u);
    for (const TSearchFieldDesc& D : E->FieldDescs()) {
      std::visit(
          [&](auto M) {
            using V = std::decay_t<decltype(E.get()->*M)>;
            EXPECT_EQ(E.get()->*M, V{}) << D.Name;
          },
          D.Member);
    }
    // Shows that FieldsEqual can say no. Without this, a version that returned true for everything
    // would also pass the Assign tests that rely on it.
    EXPECT_FALSE(E->FieldsEqual(*Filled));
  }
}

// A stored name wins over everything. Otherwise the name is make, space, model and at most one
// suffix: the postal code comes before the price, and the price before year and mileage. A range
// is passed over when both ends are empty or both are "beliebig" in exactly this spelling; one
// filled end is enough to show it, with the empty end left blank. So "1000" and "" give "Preis von
// 1000 bis " although year and mileage are set too.
TEST(SearchEntry, NameRule) {
  const struct {
    const char* Name;
    const char* PostalCode;
    const char* PostalRadius;
    const char* CostsFrom;
    const char* CostsTo;
    const char* YearFrom;
    const char* YearTo;
    const char* KmFrom;
    const char* KmTo;
    const char* Make;
    const char* Model;
    const char* Expected;
  } Cases[] = {
      {"", "12345", "25 km", "1000", "5000", "", "", "", "", "Audi", "A4", "Audi A4 Umkreis 25 km um 12345"},
      {"", "", "", "beliebig", "beliebig", "2010", "beliebig", "", "", "Audi", "A4", "Audi A4 EZ von 2010 bis beliebig"},
      {"", "", "", "", "beliebig", "2010", "", "", "", "Audi", "A4", "Audi A4 Preis von  bis beliebig"},
      {"", "", "", "", "", "", "", "10000", "", "Audi", "A4", "Audi A4 KM von 10000 bis "},
      {"", "", "", "1000", "", "2010", "", "10000", "", "Audi", "A4", "Audi A4 Preis von 1000 bis "},
      {"", "", "", "beliebig", "beliebig", "beliebig", "beliebig", "beliebig", "beliebig", "Audi", "A4", "Audi A4"},
      {"", "", "", "BELIEBIG", "beliebig", "", "", "", "", "Audi", "A4", "Audi A4 Preis von BELIEBIG bis beliebig"},
      {"", "", "25 km", "", "", "", "", "", "", "Audi", "A4", "Audi A4"},  // radius without a postal code
      {"", "", "", "", "", "", "", "", "", "Audi", "A4", "Audi A4"},
      {"", "", "", "", "", "", "", "", "", "", "", " "},
      {"Mein Filter", "12345", "25 km", "1000", "", "", "", "", "", "Audi", "A4", "Mein Filter"},
  };
  for (const auto& C : Cases) {
    TKFZSearchEntry E;
    E.SetName(QString::fromUtf8(C.Name));
    E.PostalCode = QString::fromUtf8(C.PostalCode);
    E.PostalRadius = QString::fromUtf8(C.PostalRadius);
    E.CostsFrom = QString::fromUtf8(C.CostsFrom);
    E.CostsTo = QString::fromUtf8(C.CostsTo);
    E.ConstructionYearFrom = QString::fromUtf8(C.YearFrom);
    E.ConstructionYearTo = QString::fromUtf8(C.YearTo);
    E.KilometerFrom = QString::fromUtf8(C.KmFrom);
    E.KilometerTo = QString::fromUtf8(C.KmTo);
    E.CarLabel = QString::fromUtf8(C.Make);
    E.Model = QString::fromUtf8(C.Model);
    EXPECT_EQ(E.Name(), QString::fromUtf8(C.Expected)) << C.Expected;
    // Name() builds its text on each read, so the stored name must still be what SetName put
    // there.
    EXPECT_EQ(E.StoredName(), QString::fromUtf8(C.Name)) << "reading stores nothing";
  }
}

// Assign reads the source through Name() and stores the result, which freezes a generated name in
// the target. Changing the make or clearing the postal code there no longer alters it, while the
// source keeps its empty stored name.
TEST(SearchEntry, AssignStoresGeneratedName) {
  TKFZSearchEntry Source;
  Source.CarLabel = QStringLiteral("Audi");
  Source.Model = QStringLiteral("A4");
  Source.PostalCode = QStringLiteral("12345");
  Source.PostalRadius = QStringLiteral("25 km");
  TKFZSearchEntry Target;
  Target.Assign(&Source);
  EXPECT_EQ(Target.StoredName(), QStringLiteral("Audi A4 Umkreis 25 km um 12345"));
  EXPECT_TRUE(Source.StoredName().isEmpty());
  Target.CarLabel = QStringLiteral("BMW");
  Target.PostalCode.clear();
  EXPECT_EQ(Target.Name(), QStringLiteral("Audi A4 Umkreis 25 km um 12345"));
}

// Source and target start from seeds 1 and 2, so a field that Assign forgets keeps a differing
// value and FieldsEqual reports it.
TEST(SearchEntry, AssignCopiesEveryFieldOfItsClass) {
  for (const TTypeRow& Row : TypeRows()) {
    std::unique_ptr<TSearchEntry> Source(NewSearchEntry(Row.Type));
    std::unique_ptr<TSearchEntry> Target(NewSearchEntry(Row.Type));
    FillAll(*Source, 1);
    FillAll(*Target, 2);
    Target->Assign(Source.get());
    if (Row.CopiesMileage) {
      EXPECT_TRUE(Target->FieldsEqual(*Source)) << Row.ClassName;
    } else {
      // Without mileage copying the target keeps its own values from seed 2, "5" + "2" and "6" +
      // "2". They are then copied by hand so that FieldsEqual can judge the remaining fields.
      EXPECT_EQ(Target->KilometerFrom, QStringLiteral("52")) << Row.ClassName;
      EXPECT_EQ(Target->KilometerTo, QStringLiteral("62")) << Row.ClassName;
      Target->KilometerFrom = Source->KilometerFrom;
      Target->KilometerTo = Source->KilometerTo;
      EXPECT_TRUE(Target->FieldsEqual(*Source)) << Row.ClassName;
    }
  }
}

// Runs through the 56 ordered pairs of different classes. Before is filled with the same seed as
// Target and serves as its snapshot, so an Assign that copied some fields before throwing would be
// noticed.
TEST(SearchEntry, AssignFromOtherClassThrowsAndChangesNothing) {
  const TSearchEntryType Types[] = {sePKW, seTumbril, seTruckSmall, seTruckBig,
                                    seTrailer, seTractor, seCamper, seBike};
  for (TSearchEntryType TargetType : Types) {
    for (TSearchEntryType SourceType : Types) {
      if (SourceType == TargetType) continue;
      std::unique_ptr<TSearchEntry> Source(NewSearchEntry(SourceType));
      std::unique_ptr<TSearchEntry> Target(NewSearchEntry(TargetType));
      std::unique_ptr<TSearchEntry> Before(NewSearchEntry(TargetType));
      FillAll(*Source, 1);
      FillAll(*Target, 2);
      FillAll(*Before, 2);
      EXPECT_THROW(Target->Assign(Source.get()), EConvertError);
      EXPECT_TRUE(Target->FieldsEqual(*Before));
    }
  }
  // These two classes have the same list of field names, yet Assign refuses: the class decides,
  // not the fields. The message names the source first, then the target.
  TTruckSmallSearchEntry Small;
  TTruckBigSearchEntry Big;
  FillAll(Small, 1);
  try {
    Big.Assign(&Small);
    FAIL() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a TTruckSmallSearchEntry to a TTruckBigSearchEntry"));
  }
  TKFZSearchEntry Car;
  // A null source raises the same exception class as a foreign one.
  EXPECT_THROW(Car.Assign(nullptr), EConvertError);
}

// The top-level type joins the cases with "und" for 0 and with "oder" for the other values tried,
// 1 and 5. The count, not the length of the array, drives the loop: 3 with two cases leaves a
// trailing " und ", and 1 with two cases shows the first alone. Unknown field and type codes
// become empty words whose spaces remain.
TEST(SearchEntry, TextSearchDescription) {
  const struct {
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"Golf GTI", ""},
      {"", ""},
      {R"({"count":0,"type":0})", ""},
      {R"({"count":2,"type":0,"cases":[{"field":0,"type":0,"value":"a"},{"field":1,"type":1,"value":"b"}]})",
       R"(Bezeichnung enhält "a" und Beschreibung enthält nicht "b")"},
      {R"({"count":2,"type":1,"cases":[{"field":0,"type":0,"value":"a"},{"field":1,"type":1,"value":"b"}]})",
       R"(Bezeichnung enhält "a" oder Beschreibung enthält nicht "b")"},
      {R"({"count":2,"type":5,"cases":[{"field":2,"type":2,"value":"x y"},{"field":0,"type":3,"value":"Mäier"}]})",
       R"(Egal exakt "x y" oder Bezeichnung phonetisch "Mäier")"},
      {R"({"count":1,"type":0,"cases":[{"field":7,"type":9,"value":"z"}]})", R"(  "z")"},
      {R"({"count":3,"type":0,"cases":[{"field":0,"type":0,"value":"a"},{"field":0,"type":0,"value":"b"}]})",
       R"(Bezeichnung enhält "a" und Bezeichnung enhält "b" und )"},
      {R"({"count":1,"type":0,"cases":[{"field":0,"type":0,"value":"a"},{"field":0,"type":0,"value":"b"}]})",
       R"(Bezeichnung enhält "a")"},
      {R"({"count":2,"type":0})", ""},
  };
  for (const auto& C : Cases) {
    TCamperSearchEntry E;
    E.TextSearch = QString::fromUtf8(C.Text);
    EXPECT_EQ(E.GetTextSearchDesc(), QString::fromUtf8(C.Expected)) << C.Text;
  }
  // A brace inside ordinary text, as in "BMW {M3}", is enough to have it parsed as JSON and fail,
  // whereas "Golf GTI" above gives an empty description. An array at the top level and a text in
  // place of a number raise the same error.
  const char* Broken[] = {"{", "BMW {M3}", "[{}]", R"({"count":"x","type":0})",
                          R"({"count":1,"type":0,"cases":[{"field":"0","type":0,"value":"a"}]})"};
  for (const char* B : Broken) {
    TKFZSearchEntry E;
    E.TextSearch = QString::fromUtf8(B);
    EXPECT_THROW(E.GetTextSearchDesc(), EJSONError) << B;
  }
}

// The cast helpers let null through but throw on an entry of another class, so a null result means
// null input and not a wrong type.
TEST(SearchEntry, Casts) {
  EXPECT_EQ(AsKFZSearchEntry(nullptr), nullptr);
  EXPECT_EQ(AsBikeSearchEntry(nullptr), nullptr);
  TTumbrilSearchEntry Tumbril;
  EXPECT_THROW(AsKFZSearchEntry(&Tumbril), EInvalidCast);
  EXPECT_EQ(AsTumbrilSearchEntry(&Tumbril), &Tumbril);

  using TCast = std::function<TSearchEntry*(TSearchEntry*)>;
  // The lambdas bring the different return types down to the base pointer. Their order has to
  // follow the enum values, because the loop below uses one index for both.
  const TCast Casts[] = {
      [](TSearchEntry* E) { return AsKFZSearchEntry(E); },        [](TSearchEntry* E) { return AsTumbrilSearchEntry(E); },
      [](TSearchEntry* E) { return AsTruckSmallSearchEntry(E); }, [](TSearchEntry* E) { return AsTruckBigSearchEntry(E); },
      [](TSearchEntry* E) { return AsTrailerSearchEntry(E); },    [](TSearchEntry* E) { return AsTractorSearchEntry(E); },
      [](TSearchEntry* E) { return AsCamperSearchEntry(E); },     [](TSearchEntry* E) { return AsBikeSearchEntry(E); },
  };
  // Of the 64 combinations, the 8 with equal indexes must return the same object and the other 56
  // must throw.
  for (int T = 0; T < 8; ++T) {
    std::unique_ptr<TSearchEntry> E(NewSearchEntry(TSearchEntryType(T)));
    for (int C = 0; C < 8; ++C) {
      if (C == T) {
        EXPECT_EQ(Casts[C](E.get()), E.get());
      } else {
        EXPECT_THROW(Casts[C](E.get()), EInvalidCast) << T << "/" << C;
      }
    }
  }
}

}  // namespace
