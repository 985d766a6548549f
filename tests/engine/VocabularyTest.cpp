// TDBSearchesHandling on a small ktvdata.db built by the test.

#include "engine/KTV.Data.Searches.h"
#include "RefDbFixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

// Builds a small SQLite vocabulary database before each test and checks how TDBSearchesHandling
// turns its rows into lists of labels, and labels back into search values. SetUp must fill
// ktvdata.db first, because the tests construct their handler with no path and expect it to find
// that file. The rows are chosen as edge cases: the same label in two tables, names that differ
// only in case, quotes inside names, and NULL beside empty text. The expectations therefore depend
// on exact IDs, insertion order and row counts, so a row added or moved in SetUp can break several
// tests at once.
class Vocabulary : public TResourcesDirTest {
protected:
  void SetUp() override {
    TResourcesDirTest::SetUp();
    auto DB = CreateDb(QStringLiteral("ktvdata.db"));
    // Rows are inserted out of ID order where the order matters, so a reader
    // that forgets "ORDER BY ID" shows (ID is a plain column, not the rowid).
    const QString NameValue = QStringLiteral(" (ID INTEGER, name TEXT, value TEXT);");
    // These tables share one column layout, so a single CREATE suffix serves them and Row can fill
    // them. There is deliberately no pkw_extras_categories: PlainListsInIdOrder and LabelLookups
    // both rely on that gap to check that a missing table gives an empty result instead of an
    // error.
    for (const char* T : {"pkw_manufacturers", "bike_manufacturers", "pkw_extras_build", "truckbig_extras_categories",
                          "tumbril_extras_categories", "fuel", "price", "kilometer", "power", "radius", "color",
                          "gear", "axes", "cubic_capacity", "totalweight", "emissionclass", "countries"})
      Exec(*DB, QStringLiteral("CREATE TABLE ") + QString::fromLatin1(T) + NameValue);
    // offeror, crashcars and climatisationtypes have no value column, so Row cannot fill them and
    // their rows are written as plain SQL further down.
    Exec(*DB, QStringLiteral("CREATE TABLE offeror (ID INTEGER, name TEXT);"));
    Exec(*DB, QStringLiteral("CREATE TABLE crashcars (ID INTEGER PRIMARY KEY, name TEXT);"));
    Exec(*DB, QStringLiteral("CREATE TABLE climatisationtypes (ID INTEGER PRIMARY KEY, name TEXT);"));
    // ID is an INTEGER PRIMARY KEY, which SQLite assigns itself when an insert leaves it out.
    // Model does leave it out, so the order of the Model calls below becomes the ID order that
    // ModelLists expects for unsorted reading.
    Exec(*DB, QStringLiteral("CREATE TABLE pkw_models (ID INTEGER PRIMARY KEY, name TEXT, value TEXT, "
                             "manufacturer TEXT, custval1 TEXT);"));

    // The table name is joined into the SQL because a placeholder can't stand for an identifier.
    // The other fields are bound, so names with quotes, such as the last fuel row, are stored
    // character for character.
    auto Row = [&](const char* ATable, int AID, const QString& AName, const QString& AValue) {
      Exec(*DB, QStringLiteral("INSERT INTO ") + QString::fromLatin1(ATable) +
                    QStringLiteral(" (ID, name, value) VALUES (?, ?, ?);"),
           {AID, AName, AValue});
    };
    Row("pkw_manufacturers", 1, QStringLiteral("Zeta"), QStringLiteral("z"));
    // "audi" and "Audi" carry different values so that a lookup shows which row it matched:
    // CarlabelToID must return "a-big" for "Audi", which a comparison that ignores case could get
    // wrong.
    Row("pkw_manufacturers", 2, QStringLiteral("audi"), QStringLiteral("a-small"));
    Row("pkw_manufacturers", 3, QStringLiteral("Ärger"), QStringLiteral("ae"));
    // ID 4 keeps "Alle" away from the front in ID order, so finding it first in a sorted list
    // proves that it was moved there. The lower-case "alle" with ID 8 checks that only the exact
    // spelling gets this place.
    Row("pkw_manufacturers", 4, QStringLiteral("Alle"), QStringLiteral("ALL"));
    Row("pkw_manufacturers", 5, QStringLiteral("BMW"), QStringLiteral("bmw"));
    Row("pkw_manufacturers", 6, QStringLiteral("Audi"), QStringLiteral("a-big"));
    Row("pkw_manufacturers", 7, QStringLiteral("beliebig"), QStringLiteral("BL"));
    Row("pkw_manufacturers", 8, QStringLiteral("alle"), QStringLiteral("small-all"));
    Row("bike_manufacturers", 2, QStringLiteral("Honda"), QStringLiteral("h"));
    Row("bike_manufacturers", 1, QStringLiteral("Alle"), QString());

    // "Kombi" is stored here as "5" and for big trucks as "T5", and "Kipper" is "17" or "6"
    // depending on the table. A lookup that picks the wrong table for the entry type therefore
    // returns a visibly wrong value.
    Row("pkw_extras_build", 1, QStringLiteral("Kombi"), QStringLiteral("5"));
    Row("truckbig_extras_categories", 1, QStringLiteral("Kombi"), QStringLiteral("T5"));
    Row("truckbig_extras_categories", 2, QStringLiteral("Kipper"), QStringLiteral("17"));
    Row("tumbril_extras_categories", 1, QStringLiteral("Kipper"), QStringLiteral("6"));

    Row("fuel", 3, QStringLiteral("Diesel"), QStringLiteral("2"));
    Row("fuel", 1, QStringLiteral("beliebig"), QStringLiteral("should-not-be-read"));
    Row("fuel", 2, QStringLiteral("Benzin"), QStringLiteral("1"));
    Row("fuel", 4, QStringLiteral("Die'sel\"; DROP TABLE fuel; --"), QStringLiteral("quoted"));
    Row("power", 1, QStringLiteral("beliebig"), QStringLiteral("PB"));
    Row("power", 2, QStringLiteral("100"), QStringLiteral("100v"));
    // The stored value "from-table" is a marker. PowerFromToID and PowerToToID must answer "55"
    // for this label, which shows that the number is taken from the label text and not from this
    // row.
    Row("power", 3, QStringLiteral("55 kW (75 PS)"), QStringLiteral("from-table"));
    Row("price", 2, QStringLiteral("5000"), QStringLiteral("5000"));
    Row("price", 1, QStringLiteral("beliebig"), QString());
    Row("kilometer", 1, QStringLiteral("10000"), QStringLiteral("10000"));
    Row("radius", 1, QStringLiteral("25 km"), QStringLiteral("25"));
    Row("color", 2, QStringLiteral("Weiss"), QStringLiteral("12"));
    Row("color", 1, QStringLiteral("beliebig"), QString());
    Row("gear", 1, QStringLiteral("Automatik"), QStringLiteral("1"));
    Row("axes", 1, QStringLiteral("mehr als 3"), QStringLiteral("4"));
    Row("cubic_capacity", 1, QStringLiteral("125"), QStringLiteral("125"));
    Row("totalweight", 1, QStringLiteral("3.5 t"), QStringLiteral("3500"));
    Row("emissionclass", 1, QStringLiteral("Euro 6"), QStringLiteral("6"));
    Row("countries", 1, QStringLiteral("Côte d'Ivoire"), QStringLiteral("CI"));
    Row("countries", 2, QStringLiteral("Österreich"), QStringLiteral("AT"));
    Exec(*DB, QStringLiteral("INSERT INTO offeror (ID, name) VALUES (2, 'Privat'), (1, 'Alle Anbieter');"));
    Exec(*DB, QStringLiteral("INSERT INTO crashcars (ID, name) VALUES (1, 'anzeigen');"));
    Exec(*DB, QStringLiteral("INSERT INTO climatisationtypes (ID, name) VALUES (1, 'Beliebig'), (2, 'Klimaanlage');"));

    // ACust is a TSQLParam and not a QString so that a caller can pass a real NULL as well as
    // empty text. The parallel filter treats the two differently.
    auto Model = [&](const QString& AMake, const QString& AName, const QString& AValue, const TSQLParam& ACust) {
      Exec(*DB,
           QStringLiteral("INSERT INTO pkw_models (name, value, manufacturer, custval1) VALUES (?, ?, ?, ?);"),
           {AName, AValue, AMake, ACust});
    };
    const QString BMW = QStringLiteral("BMW");
    Model(BMW, QStringLiteral("X5"), QStringLiteral("X5"), QStringLiteral("0"));
    Model(BMW, QStringLiteral("3er Reihe (alle)"), QStringLiteral("3er"), QStringLiteral("0"));
    Model(BMW, QStringLiteral("Alle"), QString(), QStringLiteral("0"));
    Model(BMW, QStringLiteral("1er"), QStringLiteral("1er"), QStringLiteral("1"));
    // M3 has NULL in custval1 and z4 below has empty text. With parallel filtering M3 disappears
    // and z4 stays.
    Model(BMW, QStringLiteral("M3"), QStringLiteral("M3"), TSQLParam());
    Model(BMW, QStringLiteral("z4"), QStringLiteral("Z4"), QString());
    Model(BMW, QStringLiteral("Modelle ALLE"), QStringLiteral("mall"), QStringLiteral("0"));
    Model(BMW, QStringLiteral("X-REIHE"), QStringLiteral("X"), QStringLiteral("0"));
    Model(BMW, QStringLiteral("a3"), QStringLiteral("a3"), QStringLiteral("0"));
    // The lower-case make holds one model of its own. It must stay out of the "BMW" lists and be
    // the only result for "bmw", which pins the make comparison as case-sensitive.
    Model(QStringLiteral("bmw"), QStringLiteral("Isetta"), QStringLiteral("I"), QStringLiteral("0"));
    // custval1 "2" makes ModelToID return the name "Golf" instead of "g-id" when it is asked for
    // the parallel search. Polo with "0" is the counterpart that keeps its stored value.
    Model(QStringLiteral("VW"), QStringLiteral("Golf"), QStringLiteral("g-id"), QStringLiteral("2"));
    Model(QStringLiteral("VW"), QStringLiteral("Polo"), QStringLiteral("p-id"), QStringLiteral("0"));
  }
};

// Builds the expected lists from UTF-16 literals, so names such as "Ärger" don't depend on how
// narrow strings are decoded. Each item must be null-terminated, because fromUtf16 is called
// without a length.
QStringList L(std::initializer_list<const char16_t*> AItems) {
  QStringList R;
  for (const char16_t* S : AItems) R << QString::fromUtf16(S);
  return R;
}

}  // namespace

TEST_F(Vocabulary, MakeListAlleFirstThenNoCaseOrder) {
  TDBSearchesHandling H;
  QStringList List;
  H.ReadCarlabels(List, sePKW, true);
  // Must be an ASSERT: the checks below index into the list, and going on with a shorter one would
  // read out of range.
  ASSERT_EQ(List.size(), 8);
  EXPECT_EQ(List[0], u"Alle");
  // ASCII case only: "audi" and "Audi" sit together (in either order), "alle"
  // is an ordinary make, "Ärger" sorts after every ASCII letter.
  EXPECT_EQ((QSet<QString>{List[2], List[3]}), (QSet<QString>{QStringLiteral("audi"), QStringLiteral("Audi")}));
  EXPECT_EQ(List[1], u"alle");
  EXPECT_EQ(List.mid(4), L({u"beliebig", u"BMW", u"Zeta", u"Ärger"}));

  QStringList ById;
  H.ReadCarlabels(ById, sePKW, false);
  // Without sorting the rows come purely by ID, 1 to 8, and "Alle" stays in fourth place.
  EXPECT_EQ(ById, L({u"Zeta", u"audi", u"Ärger", u"Alle", u"BMW", u"Audi", u"beliebig", u"alle"}));

  QStringList Bikes;
  H.ReadCarlabels(Bikes, seBike, false);
  EXPECT_EQ(Bikes, L({u"Alle", u"Honda"}));
}

// Clearing a list before refilling it is the caller's job. A second call on the same list gives
// duplicates, and entries already there stay in front.
TEST_F(Vocabulary, ReadersAppendAndNeverClear) {
  TDBSearchesHandling H;
  QStringList List{QStringLiteral("kept")};
  H.ReadFuel(List, sePKW);
  H.ReadFuel(List, sePKW);
  EXPECT_EQ(List, L({u"kept", u"beliebig", u"Benzin", u"Diesel", u"Die'sel\"; DROP TABLE fuel; --", u"beliebig",
                     u"Benzin", u"Diesel", u"Die'sel\"; DROP TABLE fuel; --"}));
  QStringList Makes;
  H.ReadCarlabels(Makes, sePKW, true);
  H.ReadCarlabels(Makes, sePKW, true);
  EXPECT_EQ(Makes.size(), 16);
  // Sorting covers only the rows of one call. The second block of eight starts at index 8 with its
  // own "Alle"; had the whole list been sorted again, both "Alle" would be at the front and index
  // 8 would hold "beliebig".
  EXPECT_EQ(Makes[8], u"Alle");
}

TEST_F(Vocabulary, PlainListsInIdOrder) {
  TDBSearchesHandling H;
  const struct {
    // A pointer to member lets one loop run readers that share this signature. ReadCarlabels takes
    // an extra bool, so it is tested separately after the loop.
    void (TDBSearchesHandling::*Reader)(QStringList&, TSearchEntryType);
    TSearchEntryType Type;
    QStringList Expected;
  } Cases[] = {
      {&TDBSearchesHandling::ReadCostsFrom, sePKW, L({u"beliebig", u"5000"})},
      {&TDBSearchesHandling::ReadCostsTo, seBike, L({u"beliebig", u"5000"})},
      {&TDBSearchesHandling::ReadKilometerFrom, sePKW, L({u"10000"})},
      {&TDBSearchesHandling::ReadKilometerTo, sePKW, L({u"10000"})},
      {&TDBSearchesHandling::ReadPowerFrom, sePKW, L({u"beliebig", u"100", u"55 kW (75 PS)"})},
      {&TDBSearchesHandling::ReadPowerTo, sePKW, L({u"beliebig", u"100", u"55 kW (75 PS)"})},
      {&TDBSearchesHandling::ReadPostalRadius, sePKW, L({u"25 km"})},
      {&TDBSearchesHandling::ReadOfferor, sePKW, L({u"Alle Anbieter", u"Privat"})},
      {&TDBSearchesHandling::ReadCrashCars, sePKW, L({u"anzeigen"})},
      {&TDBSearchesHandling::ReadColors, sePKW, L({u"beliebig", u"Weiss"})},
      {&TDBSearchesHandling::ReadGears, sePKW, L({u"Automatik"})},
      {&TDBSearchesHandling::ReadAxes, seTruckBig, L({u"mehr als 3"})},
      {&TDBSearchesHandling::ReadCAFrom, seBike, L({u"125"})},
      {&TDBSearchesHandling::ReadCATo, seBike, L({u"125"})},
      {&TDBSearchesHandling::ReadTWFrom, seTumbril, L({u"3.5 t"})},
      {&TDBSearchesHandling::ReadTWTo, seTumbril, L({u"3.5 t"})},
      {&TDBSearchesHandling::ReadEmissonClass, seTruckBig, L({u"Euro 6"})},
      {&TDBSearchesHandling::ReadClimatisationTypes, sePKW, L({u"Beliebig", u"Klimaanlage"})},
      {&TDBSearchesHandling::ReadCountries, sePKW, L({u"Côte d'Ivoire", u"Österreich"})},
      {&TDBSearchesHandling::ReadBuild, sePKW, L({u"Kombi"})},
      {&TDBSearchesHandling::ReadCategories, seTruckBig, L({u"Kombi", u"Kipper"})},
      {&TDBSearchesHandling::ReadCategories, sePKW, QStringList()},        // no such table
      {&TDBSearchesHandling::ReadCategories, seFlinkmarkt, QStringList()}, // no prefix
      {&TDBSearchesHandling::ReadBuild, seCamper, QStringList()},
      {&TDBSearchesHandling::ReadDaysOld, sePKW,
       L({u"beliebig", u"seit 1 Tag", u"seit 2 Tagen", u"seit 3 Tagen", u"seit 7 Tagen", u"seit 14 Tagen",
          u"seit 30 Tagen"})},
      {&TDBSearchesHandling::ReadSortingFilter, sePKW, L({u"Preis", u"Alter (Nur Mobile)"})},
      {&TDBSearchesHandling::ReadConstructionYearFrom, sePKW, QStringList()},
      {&TDBSearchesHandling::ReadConstructionYearTo, sePKW, QStringList()},
  };
  int N = 0;
  for (const auto& C : Cases) {
    // The leading "x" shows in every case that the reader appends. For the cases with an empty
    // expectation it also shows that the list is left untouched.
    QStringList List{QStringLiteral("x")};
    (H.*C.Reader)(List, C.Type);
    EXPECT_EQ(List, QStringList{QStringLiteral("x")} + C.Expected) << "case " << N;
    ++N;
  }
  // Both calls use the same list, so one check at the end covers an entry type without a table
  // prefix and one whose manufacturer table was not created, sorted and unsorted.
  QStringList Makes;
  H.ReadCarlabels(Makes, seFlinkmarkt, true);
  H.ReadCarlabels(Makes, seTractor, false);
  EXPECT_TRUE(Makes.isEmpty());
}

TEST_F(Vocabulary, ModelLists) {
  TDBSearchesHandling H;
  const QString BMW = QStringLiteral("BMW");
  QStringList Stored;
  H.ReadModelsFromLabel(BMW, Stored, sePKW, false, false);
  EXPECT_EQ(Stored, L({u"X5", u"3er Reihe (alle)", u"Alle", u"1er", u"M3", u"z4", u"Modelle ALLE", u"X-REIHE", u"a3"}));

  QStringList Sorted;
  H.ReadModelsFromLabel(BMW, Sorted, sePKW, false, true);
  // Sorting forms three groups: the exact "Alle", then names containing "alle" or "Reihe" in
  // whatever case, then the rest. Inside a group the order ignores ASCII case. That is why "3er
  // Reihe (alle)" comes before "1er", and "a3" before "M3".
  EXPECT_EQ(Sorted, L({u"Alle", u"3er Reihe (alle)", u"Modelle ALLE", u"X-REIHE", u"1er", u"a3", u"M3", u"X5", u"z4"}));

  QStringList Parallel;
  H.ReadModelsFromLabel(BMW, Parallel, sePKW, true, false);
  // custval1 "1" and NULL are left out, "" and "0" kept.
  EXPECT_EQ(Parallel, L({u"X5", u"3er Reihe (alle)", u"Alle", u"z4", u"Modelle ALLE", u"X-REIHE", u"a3"}));

  QStringList ParallelSorted;
  H.ReadModelsFromLabel(BMW, ParallelSorted, sePKW, true, true);
  // Filter and sorting combine: the order equals the sorted list above with "1er" and "M3" taken
  // out.
  EXPECT_EQ(ParallelSorted, L({u"Alle", u"3er Reihe (alle)", u"Modelle ALLE", u"X-REIHE", u"a3", u"X5", u"z4"}));

  // Model lists exist only for cars here. Other entry types must add nothing and keep what the
  // list held, whichever flags are set.
  QStringList Other{QStringLiteral("kept")};
  H.ReadModelsFromLabel(BMW, Other, seTruckBig, false, true);
  H.ReadModelsFromLabel(BMW, Other, seBike, true, false);
  EXPECT_EQ(Other, QStringList{QStringLiteral("kept")});

  QStringList ExactMake;
  H.ReadModelsFromLabel(QStringLiteral("bmw"), ExactMake, sePKW, false, false);
  EXPECT_EQ(ExactMake, L({u"Isetta"}));
  QStringList Quoted;
  // The make must be compared as plain text. If it were pasted into the SQL, the OR part would be
  // true for each row and the list would fill up with models of all makes.
  H.ReadModelsFromLabel(QStringLiteral("BMW' OR '1'='1"), Quoted, sePKW, false, false);
  EXPECT_TRUE(Quoted.isEmpty());
}

TEST_F(Vocabulary, LabelLookups) {
  TDBSearchesHandling H;
  using F = QString (TDBSearchesHandling::*)(const QString&, TSearchEntryType);
  // The cases pin where the lookups differ. "beliebig" gives an empty string for fuel in any
  // spelling, "0" for DaysOldToID, but the stored "BL" for CarlabelToID, which has no special case
  // for it. "seit gestern", with no number in it, falls back to "1". CYToToID passes "05/2010"
  // through unchanged. For power, "150kW" without a space gives "0", while "101", which has
  // neither a unit nor a row, gives an empty string.
  const struct {
    F Op;
    const char16_t* Label;
    TSearchEntryType Type;
    const char16_t* Expected;
  } Cases[] = {
      {&TDBSearchesHandling::FuelToID, u"Benzin", sePKW, u"1"},
      {&TDBSearchesHandling::FuelToID, u"BeLiEbIg", sePKW, u""},
      {&TDBSearchesHandling::FuelToID, u"beliebig", sePKW, u""},
      {&TDBSearchesHandling::FuelToID, u"benzin", sePKW, u""},
      {&TDBSearchesHandling::FuelToID, u"Die'sel\"; DROP TABLE fuel; --", sePKW, u"quoted"},
      {&TDBSearchesHandling::CarlabelToID, u"Alle", sePKW, u"ALL"},
      {&TDBSearchesHandling::CarlabelToID, u"beliebig", sePKW, u"BL"},
      {&TDBSearchesHandling::CarlabelToID, u"Audi", sePKW, u"a-big"},
      {&TDBSearchesHandling::CarlabelToID, u"Honda", seBike, u"h"},
      {&TDBSearchesHandling::CarlabelToID, u"Honda", sePKW, u""},
      {&TDBSearchesHandling::CarlabelToID, u"Alle", seFlinkmarkt, u""},
      {&TDBSearchesHandling::PowerFromToID, u"150kW", sePKW, u"0"},
      {&TDBSearchesHandling::PowerFromToID, u"beliebig", sePKW, u""},
      {&TDBSearchesHandling::PowerToToID, u"Beliebig", sePKW, u""},
      {&TDBSearchesHandling::PowerFromToID, u"55 kW (75 PS)", sePKW, u"55"},
      {&TDBSearchesHandling::PowerToToID, u"55 kW (75 PS)", sePKW, u"55"},
      {&TDBSearchesHandling::PowerFromToID, u"100", sePKW, u"100v"},
      {&TDBSearchesHandling::PowerFromToID, u"101", sePKW, u""},
      {&TDBSearchesHandling::DaysOldToID, u"seit 14 Tagen", sePKW, u"14"},
      {&TDBSearchesHandling::DaysOldToID, u"beliebig", sePKW, u"0"},
      {&TDBSearchesHandling::DaysOldToID, u"BELIEBIG", sePKW, u"0"},
      {&TDBSearchesHandling::DaysOldToID, u"seit gestern", sePKW, u"1"},
      {&TDBSearchesHandling::BuildToID, u"Kombi", sePKW, u"5"},
      {&TDBSearchesHandling::BuildToID, u"Kombi", seTruckBig, u"T5"},
      {&TDBSearchesHandling::BuildToID, u"Kipper", seTumbril, u"6"},
      {&TDBSearchesHandling::BuildToID, u"Kombi", seFlinkmarkt, u""},
      {&TDBSearchesHandling::BuildToID, u"Beliebig", seTruckBig, u""},
      {&TDBSearchesHandling::CategoryToID, u"Kipper", seTruckBig, u"17"},
      {&TDBSearchesHandling::CategoryToID, u"Kombi", sePKW, u""},  // no pkw_extras_categories
      {&TDBSearchesHandling::CostsFromToID, u"5000", sePKW, u"5000"},
      {&TDBSearchesHandling::CostsToToID, u"beliebig", sePKW, u""},
      {&TDBSearchesHandling::KMFromToID, u"10000", sePKW, u"10000"},
      {&TDBSearchesHandling::KMToToID, u"20000", sePKW, u""},
      {&TDBSearchesHandling::CYFromToID, u"Beliebig", sePKW, u""},
      {&TDBSearchesHandling::CYToToID, u"05/2010", sePKW, u"05/2010"},
      {&TDBSearchesHandling::GearToID, u"Automatik", sePKW, u"1"},
      {&TDBSearchesHandling::GearToID, u"Schaltgetriebe", sePKW, u""},
      {&TDBSearchesHandling::ColorToID, u"Weiss", sePKW, u"12"},
      {&TDBSearchesHandling::ColorToID, u"Weiß", sePKW, u""},
      {&TDBSearchesHandling::ZipRadiusToID, u"25 km", sePKW, u"25"},
      {&TDBSearchesHandling::TWFromToID, u"3.5 t", seTumbril, u"3500"},
      {&TDBSearchesHandling::TWToToID, u"3,5 t", seTumbril, u""},
      {&TDBSearchesHandling::CAFromToID, u"125", seBike, u"125"},
      {&TDBSearchesHandling::CAToToID, u"125", seBike, u"125"},
      {&TDBSearchesHandling::AxesToID, u"mehr als 3", seTruckBig, u"4"},
      {&TDBSearchesHandling::EmissionClassToID, u"Euro 6", seTruckBig, u"6"},
      {&TDBSearchesHandling::CountryToID, u"Côte d'Ivoire", sePKW, u"CI"},
      {&TDBSearchesHandling::CountryToID, u"Österreich", sePKW, u"AT"},
      {&TDBSearchesHandling::CountryToID, u"Beliebig", sePKW, u""},
  };
  int N = 0;
  for (const auto& C : Cases) {
    // An empty expectation means that no value was found. QString treats null and empty as equal,
    // so this comparison doesn't tell which of the two a lookup returned.
    EXPECT_EQ((H.*C.Op)(QString::fromUtf16(C.Label), C.Type), QString::fromUtf16(C.Expected))
        << "case " << N << " «" << QString::fromUtf16(C.Label).toStdString() << "»";
    ++N;
  }
  // The quoted label changed nothing.
  QStringList Fuels;
  H.ReadFuel(Fuels, sePKW);
  EXPECT_EQ(Fuels.size(), 4);
}

TEST_F(Vocabulary, ModelToId) {
  TDBSearchesHandling H;
  // For cars the pair of make and model must match a row, otherwise the result is empty, even if
  // another make has that model. For other entry types the model name itself comes back without a
  // match, as with "Whatever" for an unknown make.
  const struct {
    const char16_t* Make;
    const char16_t* Model;
    TSearchEntryType Type;
    bool FromParallel;
    const char16_t* Expected;
  } Cases[] = {
      {u"BMW", u"X5", sePKW, false, u"X5"},
      {u"BMW", u"3er Reihe (alle)", sePKW, false, u"3er"},
      {u"BMW", u"3er Reihe (alle)", sePKW, true, u"3er"},
      {u"BMW", u"Golf", sePKW, false, u""},  // stored under another make
      {u"BMW", u"Unbekannt", sePKW, false, u""},
      {u"VW", u"Golf", sePKW, true, u"Golf"},   // custval1 "2": the name
      {u"VW", u"Golf", sePKW, false, u"g-id"},
      {u"VW", u"Polo", sePKW, true, u"p-id"},
      {u"VW", u"Golf", seBike, false, u"Golf"},
      {u"Nobody", u"Whatever", seTruckBig, true, u"Whatever"},
      {u"BMW' OR '1'='1", u"X5", sePKW, false, u""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(H.ModelToID(QString::fromUtf16(C.Make), QString::fromUtf16(C.Model), C.Type, C.FromParallel),
              QString::fromUtf16(C.Expected))
        << QString::fromUtf16(C.Make).toStdString() << " / " << QString::fromUtf16(C.Model).toStdString();
}

TEST_F(Vocabulary, CreateOnMissingFileRaisesAndCreatesNothing) {
  // Undoes part of SetUp for this test only; the fixture builds the database again before the next
  // one.
  QFile::remove(ResourcePath(QStringLiteral("ktvdata.db")));
  ASSERT_FALSE(QFileInfo::exists(ResourcePath(QStringLiteral("ktvdata.db"))));
  EXPECT_THROW(TDBSearchesHandling H, EDatabaseError);
  // SQLite by default creates a missing file when it opens it. An empty database left behind here
  // would hide the missing file from the next start, so the failed constructor must leave nothing
  // on disk.
  EXPECT_FALSE(QFileInfo::exists(ResourcePath(QStringLiteral("ktvdata.db"))));
}

TEST_F(Vocabulary, OpensReadOnly) {
  TDBSearchesHandling H;
  // A negative result from Exec signals failure. The statement itself is valid, since ID is a
  // plain column that may stay NULL, so a writable connection would accept it and only the
  // read-only mode can make it fail.
  EXPECT_LT(H.DB->Exec(QStringLiteral("INSERT INTO fuel (name, value) VALUES ('x', 'y');")), 0);
  QStringList Fuels;
  H.ReadFuel(Fuels, sePKW);
  // Still the four rows from SetUp, so the refused insert left no trace, and the handler can go on
  // reading after the error.
  EXPECT_EQ(Fuels.size(), 4);
}
