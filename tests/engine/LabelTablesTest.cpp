// The built-in label-to-id tables: row counts, the value forms of the car
// make-and-model table, and the lookups of TISearchesHandling.

#include "engine/KTV.Data.Convert.h"
#include "engine/KTV.Data.Searches.h"
#include "core/KTV.Classes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// One expected run of the car table: a make and how many rows it holds. The counts of the 107
// entries below add up to 2051, so a row added to the car table means changing its make's count
// here, the 2051 in the two tests that name it, the total 2248 and the tallies by value form.
struct TMakeCount {
  // Zero-terminated UTF-16, so that names such as Königsegg stay exact in constant data;
  // QString::fromUtf16 converts it at the comparison.
  const char16_t* Make;
  int Count;
};

// Make parts of the car table with their row counts, in the order of their first row.
const TMakeCount ExpectedMakes[] = {
    {u"Abarth", 7}, {u"Acura", 7}, {u"Aixam", 5}, {u"Alfa Romeo", 27}, {u"Alpina", 15}, {u"Artega", 2},
    {u"Asia Motors", 2}, {u"Aston Martin", 18}, {u"Audi", 51}, {u"Bentley", 13}, {u"BMW", 109},
    {u"Bugatti", 3}, {u"Buick", 11}, {u"Cadillac", 16}, {u"Chevrolet", 49}, {u"Chrysler", 24},
    {u"Citroen", 41}, {u"Cobra", 1}, {u"Corvette", 11}, {u"Dacia", 9}, {u"Daewoo", 14}, {u"Daihatsu", 17},
    {u"DeTomaso", 3}, {u"Dodge", 18}, {u"Ferrari", 44}, {u"v", 1}, {u"Fiat", 51}, {u"Fisker", 2},
    {u"Ford", 60}, {u"GAC Gonow", 1}, {u"Gemballa", 1}, {u"GMC", 12}, {u"Hamann", 1}, {u"Honda", 27},
    {u"Hummer", 4}, {u"Hyundai", 43}, {u"Infiniti", 13}, {u"Isuzu", 7}, {u"Iveco", 1}, {u"Jaguar", 22},
    {u"Jeep", 12}, {u"Kia", 37}, {u"Königsegg", 3}, {u"KTM", 2}, {u"Lada", 21}, {u"Lamborghini", 12},
    {u"Lancia", 19}, {u"Land Rover", 11}, {u"Lexus", 45}, {u"Ligier", 6}, {u"Lincoln", 7}, {u"Lotus", 13},
    {u"Mahindra", 1}, {u"Maserati", 23}, {u"Maybach", 3}, {u"Mazda", 32}, {u"McLaren", 4},
    {u"Mercedes-Benz", 304}, {u"MG", 11}, {u"MINI", 49}, {u"Mitsubishi", 35}, {u"Morgan", 7}, {u"Nissan", 58},
    {u"NSU", 1}, {u"Oldsmobile", 8}, {u"Opel", 43}, {u"Pagani", 1}, {u"Peugeot", 47}, {u"Piaggio", 1},
    {u"Pontiac", 17}, {u"Plymouth", 1}, {u"Porsche", 29}, {u"Proton", 3}, {u"Renault", 50},
    {u"Rolls Royce", 13}, {u"Rover", 32}, {u"Ruf", 1}, {u"Saab", 10}, {u"Seat", 17}, {u"Skoda", 22},
    {u"Smart", 5}, {u"SpeedART", 1}, {u"Spyker", 1}, {u"Ssangyong", 9}, {u"Subaru", 16}, {u"Suzuki", 20},
    {u"Talbot", 3}, {u"Tata", 9}, {u"TECHART", 1}, {u"Tesla", 2}, {u"Toyota", 48}, {u"Trabant", 1},
    {u"Triumph", 10}, {u"TVR", 4}, {u"Volvo", 42}, {u"VW", 73}, {u"Wartburg", 1}, {u"Westfield", 1},
    {u"Wiesmann", 8}, {u"Szuzuki", 2}, {u"DS", 2}, {u"Infinity", 3}, {u"Rolls-Royce", 1}, {u"Cupra", 5},
    {u"Polestar", 3}, {u"DFSK", 3}, {u"BAIC", 3},
};

// A car key is make, underscore, model, split at the first underscore: "Kia_pro_cee´d" gives "Kia"
// here and "pro_cee´d" from ModelOf. A model may therefore hold underscores, a make may not.
// Without an underscore indexOf gives -1, and left(-1) returns the whole key.
QString MakeOf(const QString& AKey) { return AKey.left(AKey.indexOf(u'_')); }
// Without an underscore this becomes mid(0), so the whole key comes back as the model too.
QString ModelOf(const QString& AKey) { return AKey.mid(AKey.indexOf(u'_') + 1); }

}  // namespace

// The row count alone would miss a row replaced by a repeat of another, so the keys are also
// gathered in a set and each row is looked up again through its own key.
TEST(LabelTables, EveryTableHasItsRowCountAndNoKeyTwice) {
  TISearchesHandling H;
  const struct {
    TLabelTable Table;
    int Rows;
  } Cases[] = {
      {TLabelTable::Countries, 68},      {TLabelTable::Colors, 14},         {TLabelTable::Fuels, 8},
      {TLabelTable::CTypes, 4},          {TLabelTable::ModelsPKW, 2051},    {TLabelTable::BuildsPKW, 10},
      {TLabelTable::BuildsTumbril, 18},  {TLabelTable::BuildsTruckSmall, 11}, {TLabelTable::BuildsTruckBig, 19},
      {TLabelTable::BuildsTrailer, 18},  {TLabelTable::BuildsTractor, 5},  {TLabelTable::BuildsCamper, 9},
      {TLabelTable::BuildsBike, 13},
  };
  // Cross-checks the expectations themselves: the thirteen counts above must add up to 2248, of
  // which 2051 are car rows and 197 belong to the other twelve tables.
  int Total = 0;
  for (const auto& C : Cases) {
    const TLabelDictionary& D = H.Table(C.Table);
    // Stays in force until the end of this pass of the loop, so a failure in the row loop below
    // also shows which table it came from.
    SCOPED_TRACE(int(C.Table));
    EXPECT_EQ(D.Count(), C.Rows);
    QSet<QString> Keys;
    for (const auto& [Key, Value] : D.Rows()) {
      Keys.insert(Key);
      EXPECT_TRUE(D.ContainsKey(Key));
      EXPECT_EQ(D.Value(Key), Value) << Key.toStdString();  // every row reachable by its key
    }
    // The set drops repeats, so its size reaches the row count only when all keys differ.
    EXPECT_EQ(Keys.size(), C.Rows);
    Total += D.Count();
  }
  EXPECT_EQ(Total, 2248);
}

// The any row must come first, and its spelling differs by table. That matters because lookups
// tell upper from lower case: for cars the build "beliebig" gives "0", while "Beliebig" finds no
// row and gives an empty id. The car model table is left out, as its keys are make and model
// pairs; its counterpart is the "Alle" model, counted in CarTableValueForms.
TEST(LabelTables, AnyRowOfEachTable) {
  TISearchesHandling H;
  const struct {
    TLabelTable Table;
    const char16_t* AnyLabel;
    const char16_t* Value;
  } Cases[] = {
      {TLabelTable::Countries, u"Beliebig", u""},    {TLabelTable::Colors, u"beliebig", u""},
      {TLabelTable::Fuels, u"beliebig", u""},        {TLabelTable::CTypes, u"Beliebig", u""},
      {TLabelTable::BuildsPKW, u"beliebig", u"0"},   {TLabelTable::BuildsTumbril, u"Beliebig", u""},
      {TLabelTable::BuildsTruckSmall, u"Beliebig", u""}, {TLabelTable::BuildsTruckBig, u"Beliebig", u""},
      {TLabelTable::BuildsTrailer, u"Beliebig", u""}, {TLabelTable::BuildsTractor, u"Beliebig", u""},
      {TLabelTable::BuildsCamper, u"Beliebig", u""}, {TLabelTable::BuildsBike, u"Beliebig", u""},
  };
  for (const auto& C : Cases) {
    const TLabelDictionary& D = H.Table(C.Table);
    // Calling front() on an empty list is undefined, so the test has to stop here rather than go
    // on.
    ASSERT_FALSE(D.Rows().empty());
    EXPECT_EQ(D.Rows().front().first, QString::fromUtf16(C.AnyLabel)) << int(C.Table);
    EXPECT_EQ(D.Rows().front().second, QString::fromUtf16(C.Value)) << int(C.Table);
  }
}

// Folds the rows into runs of equal make, in row order, and compares the runs with ExpectedMakes
// position by position. Moving a make's block within the table therefore fails even when its count
// is right.
TEST(LabelTables, CarTableMakesAndPerMakeCounts) {
  TISearchesHandling H;
  std::vector<std::pair<QString, int>> Makes;
  for (const auto& [Key, Value] : H.Table(TLabelTable::ModelsPKW).Rows()) {
    const QString Make = MakeOf(Key);
    // A make that differs from the last run opens a new one, but only if no earlier run has it.
    // With rows in the order Audi, BMW, Audi, the third would fail here instead of adding a second
    // Audi run with a count of its own.
    if (Makes.empty() || Makes.back().first != Make) {
      for (const auto& M : Makes) ASSERT_NE(M.first, Make) << "rows of a make are not together";
      Makes.emplace_back(Make, 0);
    }
    ++Makes.back().second;
  }
  // Must end the test on a mismatch: the loop below runs over Makes and uses the same index for
  // ExpectedMakes, so surplus makes would read past the end of that array.
  ASSERT_EQ(Makes.size(), std::size(ExpectedMakes));
  for (size_t I = 0; I < Makes.size(); ++I) {
    EXPECT_EQ(Makes[I].first, QString::fromUtf16(ExpectedMakes[I].Make)) << I;
    EXPECT_EQ(Makes[I].second, ExpectedMakes[I].Count) << Makes[I].first.toStdString();
  }
}

TEST(LabelTables, CarTableValueForms) {
  TISearchesHandling H;
  // The tallies check each other. The five forms cover the table: 105 empty + 8 dollar + 39 REGEXP
  // + 7 PREGEXP + 1892 plain = 2051. The rows that follow the rule are 102 "Alle" and 1831 plain
  // ones, 1933 together, which leaves the 118 exceptions.
  int Alle = 0, Exceptions = 0, Plain = 0, PlainByRule = 0, Empty = 0, Dollar = 0, RegExp = 0, PRegExp = 0;
  QSet<QString> MakesWithAlle;
  for (const auto& [Key, Value] : H.Table(TLabelTable::ModelsPKW).Rows()) {
    const QString Model = ModelOf(Key);
    const bool IsAlle = Model == u"Alle";
    if (IsAlle) {
      ++Alle;
      MakesWithAlle.insert(MakeOf(Key));
    }
    // The rule is that "Alle" has an empty value and any other model has itself as its value. Audi
    // "A4" with "A4" follows it; Abarth "500.0" with "500" is an exception, yet still counts as
    // plain below.
    const bool ByRule = IsAlle ? Value.isEmpty() : Value == Model;
    if (!ByRule) ++Exceptions;
    // Each row lands in exactly one form. The two expression forms need both the opening and the
    // closing part, so an expression that lost its closing quote and bracket would be counted as
    // plain and upset two tallies at once.
    if (Value.isEmpty()) ++Empty;
    else if (Value.startsWith(u'$')) ++Dollar;
    else if (Value.startsWith(u"REGEXP('") && Value.endsWith(u"')")) ++RegExp;
    else if (Value.startsWith(u"PREGEXP('") && Value.endsWith(u"')")) ++PRegExp;
    else {
      ++Plain;
      if (ByRule) ++PlainByRule;
    }
  }
  EXPECT_EQ(Alle, 102);
  EXPECT_EQ(Exceptions, 118);
  EXPECT_EQ(Plain, 1892);
  EXPECT_EQ(PlainByRule, 1831);
  // The 102 "Alle" rows plus three models that have no value of their own.
  EXPECT_EQ(Empty, 105);
  EXPECT_EQ(Dollar, 8);
  EXPECT_EQ(RegExp, 39);
  EXPECT_EQ(PRegExp, 7);
  // With 107 makes, and no key twice, 102 "Alle" rows leave exactly five makes without one; these
  // are the five.
  for (const char16_t* M : {u"v", u"Szuzuki", u"DS", u"Infinity", u"Rolls-Royce"})
    EXPECT_FALSE(MakesWithAlle.contains(QString::fromUtf16(M))) << QString::fromUtf16(M).toStdString();
}

// Checks the tables of TIConvertHandling for size and distinct keys. In each table listed, the key
// "0" must give "-".
TEST(LabelTables, ConverterTableCounts) {
  TIConvertHandling C;
  const struct {
    TConvertTable Table;
    int Rows;
  } Cases[] = {
      {TConvertTable::Fuels, 9},           {TConvertTable::Colors, 14},          {TConvertTable::BodyTypePKW, 9},
      {TConvertTable::BodyTypeTruckSmall, 32}, {TConvertTable::BodyTypeTruckBig, 30}, {TConvertTable::BodyTypeTractor, 6},
  };
  for (const auto& K : Cases) {
    const TLabelDictionary& D = C.Table(K.Table);
    EXPECT_EQ(D.Count(), K.Rows) << int(K.Table);
    QSet<QString> Keys;
    for (const auto& Row : D.Rows()) Keys.insert(Row.first);
    EXPECT_EQ(Keys.size(), K.Rows) << int(K.Table);
    EXPECT_EQ(D.Value(QStringLiteral("0")), u"-") << int(K.Table);
  }
}

// A refused Add must leave the dictionary as it was: the first value "5" stays and the count
// remains 1.
TEST(LabelTables, DictionaryRefusesAKeyTwice) {
  TLabelDictionary D;
  D.Add(QStringLiteral("Kombi"), QStringLiteral("5"));
  EXPECT_THROW(D.Add(QStringLiteral("Kombi"), QStringLiteral("6")), EListError);
  EXPECT_EQ(D.Value(QStringLiteral("Kombi")), u"5");
  EXPECT_EQ(D.Count(), 1);
  D.Add(QStringLiteral("kombi"), QStringLiteral("7"));  // keys are case-sensitive
  EXPECT_EQ(D.Count(), 2);
  // The third row repeats the first key, so adding in bulk must refuse repeats just as Add does,
  // even when the two rows are not neighbours.
  const TLabelRow Twice[] = {{u"a", u"1"}, {u"b", u"2"}, {u"a", u"3"}};
  TLabelDictionary E;
  EXPECT_THROW(E.AddRows(Twice, 3), EListError);
}

namespace {
// Names the lookup method a case calls, so that one table can drive all fifteen. A failure prints
// the position counted from 0, for example "op 10" for TW; inserting a name in the middle shifts
// those numbers.
enum class TOp {
  Country, Color, Fuel, Climate, Build, Gear, PowerFrom, PowerTo, ZipRadius, Emission, TW, CCM, KMFrom, KMTo, DaysOld
};

struct TLookupCase {
  TOp Op;
  const char16_t* Label;
  // Decides the answer for some lookups: the build "Kipper" is "18" for seTruckSmall, "17" for
  // seTruckBig and "7" for seTrailer.
  TSearchEntryType Type;
  const char16_t* Expected;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// TOp added without a call here.
QString Lookup(const TISearchesHandling& H, TOp AOp, const QString& S, TSearchEntryType T) {
  switch (AOp) {
    case TOp::Country: return H.CountryToID(S, T);
    case TOp::Color: return H.ColorToID(S, T);
    case TOp::Fuel: return H.FuelToID(S, T);
    case TOp::Climate: return H.ClimatisationTypeToID(S, T);
    case TOp::Build: return H.BuildToID(S, T);
    case TOp::Gear: return H.GearToID(S, T);
    case TOp::PowerFrom: return H.PowerFromToID(S, T);
    case TOp::PowerTo: return H.PowerToToID(S, T);
    case TOp::ZipRadius: return H.ZipRadiusToID(S, T);
    case TOp::Emission: return H.EmissionClassToID(S, T);
    case TOp::TW: return H.TWToId(S, T);
    case TOp::CCM: return H.CCMToId(S, T);
    case TOp::KMFrom: return H.KMFromToID(S, T);
    case TOp::KMTo: return H.KMToToID(S, T);
    case TOp::DaysOld: return H.DaysOldToID(S, T);
  }
  // Reached only for a value without a case above; no entry expects "?", so such a case fails
  // instead of passing by chance.
  return QStringLiteral("?");
}
}  // namespace

// Pins down what each lookup does with text it does not know, which differs by method. An unknown
// country or colour gives an empty id, an unknown gear gives "1", a weight without a number gives
// "0", and KMFromToID hands "beliebig" back unchanged.
TEST(LabelTables, LabelLookups) {
  // Spelling counts: " Deutschland" with its leading blank finds nothing. Types without a table of
  // their own get the label back, as "Kombi" does for seFlinkmarkt. For power, the number before
  // "kW" wins over the one before "PS", so "75 kW (102 PS)" gives "75", while "150kW" has no blank
  // after its digits and gives "0".
  const TLookupCase Cases[] = {
      {TOp::Country, u"BELIEBIG", sePKW, u""},
      {TOp::Country, u"beliebig", seBike, u""},
      {TOp::Country, u"österreich", sePKW, u""},
      {TOp::Country, u"Österreich", sePKW, u"AT"},
      {TOp::Country, u"Deutschland", seTumbril, u"DE"},
      {TOp::Country, u"Weißrussland", sePKW, u"BY"},
      {TOp::Country, u" Deutschland", sePKW, u""},
      {TOp::Color, u"Weiß", sePKW, u""},
      {TOp::Color, u"Weiss", sePKW, u"12"},
      {TOp::Color, u"Grün", sePKW, u"7"},
      {TOp::Color, u"beliebig", sePKW, u""},
      {TOp::Fuel, u"andere", sePKW, u"8"},
      {TOp::Fuel, u"Andere", sePKW, u""},
      {TOp::Climate, u"Klimaautomatik", sePKW, u"3"},
      {TOp::Climate, u"Klimaautomatik", seCamper, u"Klimaautomatik"},
      {TOp::Climate, u"Unbekannt", sePKW, u""},
      {TOp::Build, u"Kombi", sePKW, u"5"},
      {TOp::Build, u"Kombi", seTruckBig, u""},
      {TOp::Build, u"Kombi", seFlinkmarkt, u"Kombi"},
      {TOp::Build, u"beliebig", sePKW, u"0"},
      {TOp::Build, u"Beliebig", sePKW, u""},
      {TOp::Build, u"Beliebig", seTumbril, u""},
      {TOp::Build, u"Kleinwagen", sePKW, u"1"},
      {TOp::Build, u"2/3 Türer", sePKW, u"1"},
      {TOp::Build, u"Sportwagen/Coupè", sePKW, u"3"},
      {TOp::Build, u"Sportwagen/Coupé", sePKW, u""},
      {TOp::Build, u"Kipper", seTruckSmall, u"18"},
      {TOp::Build, u"Kipper", seTruckBig, u"17"},
      {TOp::Build, u"Kipper", seTrailer, u"7"},
      {TOp::Build, u"Volumen-SZM", seTractor, u"5"},
      {TOp::Build, u"Wohnwagen", seCamper, u"9"},
      {TOp::Build, u"Trike", seBike, u"20"},
      {TOp::Build, u"Pkw-Anhänger", seTumbril, u"18"},
      {TOp::Gear, u"Beliebig", sePKW, u"1"},
      {TOp::Gear, u"Automatik", sePKW, u"1"},
      {TOp::Gear, u"beliebig", sePKW, u"0"},
      {TOp::Gear, u"Schaltgetriebe", sePKW, u"2"},
      {TOp::Gear, u"schaltgetriebe", sePKW, u"1"},
      {TOp::Gear, u"", sePKW, u"1"},
      {TOp::PowerFrom, u"75 kW (102 PS)", sePKW, u"75"},
      {TOp::PowerTo, u"75 kW (102 PS)", sePKW, u"75"},
      {TOp::PowerFrom, u"150", sePKW, u"150"},
      {TOp::PowerTo, u"150", sePKW, u"150"},
      {TOp::PowerFrom, u"150kW", sePKW, u"0"},
      {TOp::PowerTo, u"150kW", sePKW, u"0"},
      {TOp::PowerFrom, u"102 PS", sePKW, u"102"},
      {TOp::PowerFrom, u"beliebig", sePKW, u"0"},
      {TOp::PowerFrom, u"150kW (204 PS)", sePKW, u"204"},  // the first run followed by a blank
      {TOp::PowerFrom, u"75\tkW", sePKW, u"75"},
      {TOp::PowerFrom, u"75 KW", sePKW, u"75"},               // no "kW": first run
      {TOp::PowerFrom, u"\u0663\u0665 kW", sePKW, u"0"},     // digits are ASCII only
      {TOp::ZipRadius, u"Beliebig", sePKW, u""},
      {TOp::ZipRadius, u"50 km", sePKW, u"50"},
      {TOp::ZipRadius, u"km", sePKW, u"0"},
      {TOp::ZipRadius, u"", sePKW, u"0"},
      {TOp::Emission, u"Euro 6", sePKW, u"6"},
      {TOp::Emission, u"Euro", sePKW, u""},
      {TOp::Emission, u"", sePKW, u""},
      {TOp::Emission, u"BELIEBIG", sePKW, u""},
      {TOp::Emission, u"Euro 5 (EEV)", sePKW, u"5"},
      {TOp::CCM, u"125", seBike, u"125"},
      {TOp::CCM, u"BELIEBIG", seBike, u""},
      {TOp::CCM, u"", seBike, u""},
      {TOp::CCM, u"1.000", seBike, u"1.000"},
      {TOp::KMFrom, u"beliebig", sePKW, u"beliebig"},
      {TOp::KMTo, u"5000", sePKW, u"5000"},
      {TOp::DaysOld, u"beliebig", sePKW, u"0"},
      {TOp::DaysOld, u"Beliebig", sePKW, u"0"},
      {TOp::DaysOld, u"7 Tage", sePKW, u"7"},
      {TOp::DaysOld, u"seit 14 Tagen", sePKW, u"14"},
      {TOp::DaysOld, u"heute", sePKW, u"1"},
      // Total weight in kilograms.
      {TOp::TW, u"3.5 t", seTumbril, u"3500"},
      {TOp::TW, u"12 t", seTumbril, u"12000"},
      {TOp::TW, u"7.49 t", seTumbril, u"7490"},
      {TOp::TW, u"12.25 t", seTumbril, u"12250"},
      {TOp::TW, u"3,5 t", seTumbril, u"3500"},
      {TOp::TW, u"0.75 t", seTumbril, u"750"},
      {TOp::TW, u"bis 2.8 t", seTumbril, u"2800"},
      {TOp::TW, u"1.2345 t", seTumbril, u"1234"},   // 1234.5 kg: a tie goes to even
      {TOp::TW, u"1.2355 t", seTumbril, u"1236"},   // 1235.5 kg: a tie goes to even
      {TOp::TW, u"1.23451 t", seTumbril, u"1235"},  // above the half
      {TOp::TW, u"0.9999 t", seTumbril, u"1000"},   // the carry runs through
      {TOp::TW, u"3. t", seTumbril, u"3000"},
      {TOp::TW, u"", seTumbril, u"0"},
      {TOp::TW, u"Beliebig", seTumbril, u"0"},
      {TOp::TW, u"beliebig", seTumbril, u"0"},
      {TOp::TW, u"schwer", seTumbril, u"0"},
      {TOp::TW, u"..", seTumbril, u"0"},
  };
  TISearchesHandling H;
  for (const TLookupCase& C : Cases) {
    const QString Label = QString::fromUtf16(C.Label);
    EXPECT_EQ(Lookup(H, C.Op, Label, C.Type), QString::fromUtf16(C.Expected))
        << "op " << int(C.Op) << " label «" << Label.toStdString() << "» type " << int(C.Type);
  }
}

// For sePKW the make and model must match a row exactly, including blanks: "A-Klasse ( alle)" is
// found, "A-Klasse ( alle )" is not. The other types tried here return the model unchanged without
// regard to the make, so even "Nobody" with "Golf" gives "Golf".
TEST(LabelTables, CarModelLookups) {
  const struct {
    const char16_t* Make;
    const char16_t* Model;
    TSearchEntryType Type;
    // Empty stands for two outcomes that the result cannot tell apart: a row whose value is empty,
    // such as BMW "Alle", and a pair that has no row, such as BMW "999".
    const char16_t* Expected;
  } Cases[] = {
      {u"Audi", u"A4", sePKW, u"A4"},
      {u"audi", u"A4", sePKW, u""},
      {u"Audi", u"a4", sePKW, u""},
      {u"BMW", u"Alle", sePKW, u""},
      {u"BMW", u"999", sePKW, u""},
      {u"Abarth", u"500.0", sePKW, u"500"},
      {u"Abarth", u"500", sePKW, u""},
      {u"Lexus", u"ES-Serie ( alle )", sePKW, u"ES"},
      {u"Toyota", u"IQ", sePKW, u"iQ"},
      {u"VW", u"Multivan", sePKW, u"$Multivan"},
      {u"Mercedes-Benz", u"A-Klasse ( alle)", sePKW, u"REGEXP('Mercedes-Benz.*\\sA\\s?\\d{2,}')"},
      {u"Mercedes-Benz", u"A-Klasse ( alle )", sePKW, u""},
      {u"Mercedes-Benz", u"S- Klasse ( alle )", sePKW, u"REGEXP('Mercedes-Benz.*\\sS\\s?\\d{2,}')"},
      {u"KTM", u"X-BOW", sePKW, u""},
      {u"VW", u"Golf", seTumbril, u"Golf"},
      {u"VW", u"Golf", seCamper, u"Golf"},
      {u"Nobody", u"Golf", seBike, u"Golf"},
      {u"Kia", u"pro_cee\u00B4d", sePKW,
       u"REGEXP('Kia_.*Pro\\sceed|Kia_.*Pro#ceed|Kia_.*Pro\\scee$d|Kia_.*Pro\\scee\u00B4d')"},
      {u"Kia", u"pro_cee'd", sePKW, u""},
      {u"Kia", u"cee\u00B4d", sePKW, u"cee\u00B4d"},
      {u"BMW", u"1er Reihe (alle)", sePKW, u"PREGEXP('((1[\\d]{2}[\\s|id]{1})\\s?)(?!ps|kw|t?km)')"},
      {u"BMW", u"640.0", sePKW, u"REGEXP('BMW\\s(645|650)\\s[^PS][^KW]')"},
      {u"v", u"275.0", sePKW, u"275"},
      {u"Asia Motors", u"Rocsta", sePKW, u""},
      {u"GMC", u"Acadia", sePKW, u""},
      {u"Rolls-Royce", u"Dawn", sePKW, u"Dawn"},
      {u"Rolls Royce", u"Dawn", sePKW, u""},
      {u"Audi", u"Coupé", sePKW, u"Coupé"},
      {u"Lamborghini", u"Murciélago", sePKW, u"Murciélago"},
      {u"Königsegg", u"Agera", sePKW, u"Agera"},
      {u"VW", u"Käfer", sePKW, u"Käfer"},
      {u"Aixam", u"Scouty R.", sePKW, u"Scouty R."},
  };
  TISearchesHandling H;
  for (const auto& C : Cases) {
    const QString Make = QString::fromUtf16(C.Make), Model = QString::fromUtf16(C.Model);
    EXPECT_EQ(H.ModelToID(Make, Model, C.Type), QString::fromUtf16(C.Expected))
        << Make.toStdString() << " / " << Model.toStdString();
  }
}

// Eight threads build 50 instances each, so 400 constructions overlap with lookups on other
// threads. A race in anything the instances share could show up as a wrong count or id.
TEST(LabelTables, InstancesBuiltOnManyThreadsAnswerAlike) {
  // The threads only count mismatches; the single expectation is made on the test's own thread
  // after the joins. The counter is atomic because all eight threads may raise it at once.
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (int I = 0; I < 8; ++I)
    Threads.emplace_back([&Wrong] {
      for (int N = 0; N < 50; ++N) {
        // Built anew in every pass, because construction while other threads are looking up is the
        // situation under test.
        TISearchesHandling H;
        if (H.Table(TLabelTable::ModelsPKW).Count() != 2051) ++Wrong;
        if (H.ModelToID(QStringLiteral("Audi"), QStringLiteral("A4"), sePKW) != u"A4") ++Wrong;
        if (H.CountryToID(QStringLiteral("Österreich"), sePKW) != u"AT") ++Wrong;
      }
    });
  // Each thread must be joined before Wrong is read and before Threads goes out of scope, since
  // destroying a joinable std::thread ends the program.
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Wrong.load(), 0);
}
