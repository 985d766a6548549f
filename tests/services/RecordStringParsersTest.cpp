// The record-string parsers of the eight vehicle types: records split at "|",
// fields at ";", read by each type's layout.

#include "services/search/KTV.Data.Parser.Reply.h"
#include "ReplyParserFixture.h"

#include <functional>
#include <map>
#include <vector>

namespace {

using TRecords = std::vector<std::unique_ptr<TDataEntry>>;
using TRun = std::function<bool(const QString& AData, TRecords& AOut, const QDateTime& ANow)>;

// Hides parser and entry type behind one signature, so that the eight vehicle types fit in one
// table and the tests can loop over them. Each run makes a new parser, so no state passes from one
// run to the next.
template <typename TParser, typename TEntry>
TRun Runner() {
  return [](const QString& AData, TRecords& AOut, const QDateTime& ANow) {
    TParser P;
    // Has to be set before ParseData, which takes the records' date from it. The time is captured
    // by value and so stays fixed for the run.
    P.NowHook = [ANow] { return ANow; };
    _TObjectlist<TEntry> L;
    // The two numbers after the list are the place that distances are measured from, and 5 is the
    // search id expected in SEID. The result is kept until the entries have been moved out in
    // their order, so a failed call shows its leftovers too.
    const bool Result = P.ParseData(AData, L, 48.14, 11.58, 5);
    while (L.Count() > 0) AOut.emplace_back(L.Extract(0));
    return Result;
  };
}

// The car parser is made with its price-history switch.
struct TKFZNoHistory : TKFZParser {
  // Runner creates its parser without arguments, so the switch is fixed here.
  TKFZNoHistory() : TKFZParser(false) {}
};

// Positions count from 0, so the shortest valid record has LastMandatory + 1 fields, which is 39
// for the car. In the other layouts the latitude follows directly; the car has optional positions
// 39 to 45 in between.
struct TType {
  const char* Name;
  TRun Run;
  int LastMandatory;
  int LatPosition;  // Lon follows, then the changed flag
};

const std::vector<TType>& Types() {
  static const std::vector<TType> T = {
      {"car", Runner<TKFZNoHistory, TKFZDataEntry>(), 38, 46},
      {"trailer", Runner<TTumbrilParser, TTumbrilDataEntry>(), 27, 28},
      {"van", Runner<TTruckSmallParser, TTruckSmallDataEntry>(), 36, 37},
      {"truck", Runner<TTruckBigParser, TTruckBigDataEntry>(), 42, 43},
      {"semi-trailer", Runner<TTrailerParser, TTrailerDataEntry>(), 26, 27},
      {"semi-tractor", Runner<TTractorParser, TTractorDataEntry>(), 39, 40},
      {"caravan", Runner<TCamperParser, TCamperDataEntry>(), 38, 39},
      {"motorcycle", Runner<TBikeParser, TBikeDataEntry>(), 29, 30},
  };
  return T;
}

const TType& TypeNamed(const char* AName) {
  for (const TType& T : Types())
    if (QLatin1String(T.Name) == QLatin1String(AName)) return T;
  // A mistyped name in a test ends that test with an exception instead of quietly checking another
  // type.
  throw std::logic_error(AName);
}

// Positions 0 to 14. Position 9, the second telephone number, is empty on purpose: CommonPositions
// expects only "t1" and "t3" in the list.
const QString CommonPart = QStringLiteral("A1;2;x;u;p;a;z;c;t1;;t3;f;12500,5;y;Label");

// A record of ACount fields: the common part, then "v<position>", with the
// given positions that it holds replaced.
QString Record(int ACount, const std::map<int, QString>& AValues = {}) {
  QStringList F = CommonPart.split(u';');
  // Filling starts at position 15 with "v15", so a field read from the wrong place can be
  // recognised by its text. The cut below handles an ACount of less than 15.
  for (int I = int(F.size()); I < ACount; ++I) F << QStringLiteral("v%1").arg(I);
  F = F.mid(0, ACount);
  // Values beyond the end are ignored, not appended. The same map can therefore serve records of
  // several lengths.
  for (const auto& [Pos, V] : AValues)
    if (Pos < ACount) F[Pos] = V;
  return F.join(u';');
}

class RecordStringParsers : public TReplyParserTest {
 protected:
  // Checks the parser's result and hands the records over regardless, so callers can also look at
  // what a failed call left behind.
  TRecords Run(const TType& AType, const QString& AData, bool AResult = true) {
    TRecords Out;
    EXPECT_EQ(AType.Run(AData, Out, Clock), AResult) << AType.Name;
    return Out;
  }
  // The one record that AData gives for the type; nullptr when it gives
  // none or more. The record lives until the next call.
  template <typename TEntry>
  const TEntry* One(const char* AType, const QString& AData) {
    // FLast owns the record behind the returned pointer. The pointer is also null when the record
    // is not of type TEntry.
    FLast = Run(TypeNamed(AType), AData);
    return FLast.size() == 1 ? dynamic_cast<const TEntry*>(FLast[0].get()) : nullptr;
  }

  // The 250 ms show whether the parser keeps fractions of a second in the records' dates.
  const QDateTime Clock = QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0, 250), Qt::LocalTime);

 private:
  TRecords FLast;
};

}  // namespace

TEST_F(RecordStringParsers, TextsWithoutRecords) {
  // Pieces too short for a record are skipped without failing the call, so the result stays true
  // with nothing in the list.
  for (const TType& T : Types())
    for (const char* Data : {"", "abc", "a|b|"}) EXPECT_TRUE(Run(T, QString::fromUtf8(Data)).empty()) << T.Name << Data;
}

TEST_F(RecordStringParsers, CommonPositions) {
  for (const TType& T : Types()) {
    SCOPED_TRACE(T.Name);
    const TRecords R = Run(T, Record(T.LastMandatory + 1));
    ASSERT_EQ(R.size(), 1u);
    TDataEntry& E = *R[0];
    EXPECT_EQ(E.IntID, u"A1");
    EXPECT_EQ(int(E.Marketplace), 2);
    EXPECT_EQ(E.URL(), u"u");
    EXPECT_EQ(E.PicURL, u"p");
    EXPECT_EQ(E.Address, u"a");
    EXPECT_EQ(E.Postalcode, u"z");
    EXPECT_EQ(E.City, u"c");
    EXPECT_EQ(E.Telephone, QStringList({QStringLiteral("t1"), QStringLiteral("t3")}));
    EXPECT_EQ(E.Fax, u"f");
    // The comma is the decimal sign here: "12500,5" is read as 12500.5.
    EXPECT_EQ(E.Costs, 12500.5);
    EXPECT_EQ(E.CarLabel, u"Label");
    EXPECT_EQ(E.SEID, 5);
    EXPECT_EQ(E.Offeror, ofDealer);  // "v17" / "v16" is not 1
    // A flag field is off only at "0"; the filler text counts as set.
    EXPECT_TRUE(E.IsMwSt);
  }
}

TEST_F(RecordStringParsers, RecordLengthAndOptionalPositions) {
  for (const TType& T : Types()) {
    SCOPED_TRACE(T.Name);
    const int Lat = T.LatPosition, Changed = T.LatPosition + 2;
    const std::map<int, QString> Tail = {
        {Lat, QStringLiteral("52.52")}, {Lat + 1, QStringLiteral("13,40")}, {Changed, QStringLiteral("1")}};
    // One field short, for the car 38 instead of 39: the record is dropped and the call still
    // succeeds.
    EXPECT_TRUE(Run(T, Record(T.LastMandatory, Tail)).empty());

    // The positions in Tail lie beyond this length, so Record leaves them out and the coordinates
    // stay 0.
    TRecords R = Run(T, Record(T.LastMandatory + 1, Tail));
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(R[0]->Lat, 0);
    EXPECT_EQ(R[0]->Distance, 0);

    // For the car this is 47 fields, ending with position 46. A latitude alone is not taken over,
    // so Lat is 0 although the field holds 52.52.
    R = Run(T, Record(Lat + 1, Tail));  // latitude without longitude
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(R[0]->Lat, 0);

    // With both coordinates present the distance is worked out from the place given in Runner. The
    // longitude is written with a comma to show that both decimal signs are read. The changed flag
    // lies just beyond the end and stays false.
    R = Run(T, Record(Lat + 2, Tail));
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(R[0]->Lat, 52.52);
    EXPECT_EQ(R[0]->Lon, 13.40);
    EXPECT_EQ(R[0]->Distance, 505);
    EXPECT_FALSE(R[0]->HasChanged);

    R = Run(T, Record(Changed + 1, Tail));
    ASSERT_EQ(R.size(), 1u);
    EXPECT_TRUE(R[0]->HasChanged);
  }
}

TEST_F(RecordStringParsers, Marketplaces) {
  const struct {
    const char* Text;
    int Car;
    int Other;
  } Cases[] = {{"1", 1, 1}, {"4", 4, 4}, {"10", 10, 0}, {"5", 0, 0}, {"0", 0, 0}, {"x", 0, 0}, {"", 0, 0}};
  for (const auto& C : Cases)
    for (const TType& T : Types()) {
      const TRecords R = Run(T, Record(T.LastMandatory + 1, {{1, QString::fromUtf8(C.Text)}}));
      ASSERT_EQ(R.size(), 1u);
      EXPECT_EQ(int(R[0]->Marketplace), QLatin1String(T.Name) == u"car" ? C.Car : C.Other) << T.Name << " " << C.Text;
    }
}

TEST_F(RecordStringParsers, CarLayout) {
  // Position 17 makes the offeror private, 23 with "3" marks a crashed car and 24 with "0" clears
  // IsMwSt. 15, 16, 21 and 22 hold codes that are looked up in the label tables.
  std::map<int, QString> V = {{15, "1"},   {16, "L"}, {17, "1"}, {18, "125000"}, {19, "2019"},
                              {20, "100"}, {21, "9"}, {22, "M"}, {23, "3"},      {24, "0"}};
  for (int I = 28; I <= 38; I += 2) V[I] = QStringLiteral("0");  // every second equipment flag cleared
  const auto* P = One<TKFZDataEntry>("car", Record(39, V));
  ASSERT_NE(P, nullptr);
  const TKFZDataEntry& E = *P;
  EXPECT_EQ(E.Fuel, u"Benzin");
  EXPECT_EQ(E.Build, u"Limousine");
  EXPECT_EQ(E.Offeror, ofPrivate);
  EXPECT_EQ(E.Kilometer, u"125.000 km");
  EXPECT_EQ(E.ConstructionYear, u"2019");
  // 100 kW times about 1.36 is 135.96, rounded to 136.
  EXPECT_EQ(E.Power, u"100 (136 PS)");
  EXPECT_EQ(E.Color, u"Schwarz");
  EXPECT_EQ(E.Gear, u"Schaltgetriebe");
  EXPECT_TRUE(E.IsCrashCar);
  EXPECT_FALSE(E.IsMwSt);
  const bool TKFZDataEntry::*Flags[] = {&TKFZDataEntry::HasABS,          &TKFZDataEntry::HasESP,
                                        &TKFZDataEntry::HasNavigation,   &TKFZDataEntry::HasElectricWindowLift,
                                        &TKFZDataEntry::HasAirCondition, &TKFZDataEntry::HasAluminiumWheels,
                                        &TKFZDataEntry::HasSunroof,      &TKFZDataEntry::HasXenon,
                                        &TKFZDataEntry::HasLeather,      &TKFZDataEntry::HasAllWheel,
                                        &TKFZDataEntry::HasEPC};
  // Even indexes were cleared with "0", odd ones still hold filler text and count as set. With the
  // alternating pattern, a flag read one position too early or too late fails.
  for (size_t I = 0; I < std::size(Flags); ++I) EXPECT_EQ(E.*Flags[I], I % 2 == 1) << "flag at " << 28 + I;
  // No position fills these.
  EXPECT_FALSE(E.IsAP);
  EXPECT_FALSE(E.HasSportPackage);
  EXPECT_EQ(E.Distance, 0);
}

TEST_F(RecordStringParsers, TypeSpecificPositions) {
  {
    // Both codes are "K1", which the cab table and the emission table translate differently, so
    // looking one up in the other's table would show. The build code "B" likewise has its own
    // label for each type.
    const auto* E = One<TTruckBigDataEntry>("truck", Record(43, {{23, "K1"}, {24, "K1"}, {16, "B"}}));
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->DrivingCab, u"Nahverkehr");
    EXPECT_EQ(E->EmissionClass, u"Euro 5");
    EXPECT_EQ(E->Build, u"Pritsche");
    EXPECT_TRUE(E->HasRetarder);
  }
  {
    // The truck's positions 23 and 24 are the other way round here: emission class first, then
    // cab. "x" has no label and stays as it is. Position 38 alone is cleared, and its neighbours
    // 37 and 39 must remain set.
    const auto* E = One<TTractorDataEntry>("semi-tractor", Record(40, {{23, "K1"}, {24, "x"}, {38, "0"}, {16, "B"}}));
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->EmissionClass, u"Euro 5");
    EXPECT_EQ(E->DrivingCab, u"x");
    EXPECT_EQ(E->Build, u"Standard");
    EXPECT_FALSE(E->HasRetader);
    EXPECT_TRUE(E->HasCompressor);  // position 37
    EXPECT_TRUE(E->HasFullCasing);  // position 39
    EXPECT_FALSE(E->HasESP);        // no position
  }
  {
    // The weight is taken over as text, without grouping or a unit.
    const auto* E = One<TTruckSmallDataEntry>("van", Record(37, {{27, "0"}, {16, "B"}, {24, "3500"}, {25, "3"}}));
    ASSERT_NE(E, nullptr);
    EXPECT_FALSE(E->IsCommunalCar);
    EXPECT_TRUE(E->HasABS);
    EXPECT_EQ(E->Build, u"Kastenwagen");
    EXPECT_EQ(E->TotalWeight, u"3500");
    EXPECT_TRUE(E->IsCrashCar);
  }
  {
    // This layout has the offeror at 16, where the types above have their build code, and the
    // usage state at 20.
    const auto* E =
        One<TTumbrilDataEntry>("trailer", Record(28, {{16, "1"}, {18, "2"}, {19, "750"}, {20, "3"}, {27, "0"}}));
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->Offeror, ofPrivate);
    EXPECT_EQ(E->Axes, u"2");
    EXPECT_EQ(E->TotalWeight, u"750");
    EXPECT_TRUE(E->IsCrashCar);
    EXPECT_FALSE(E->HasDiscBrake);
    EXPECT_TRUE(E->Cargo.isEmpty());
  }
  {
    // Position 20, the usage state in the trailer layout, is the cargo here.
    const auto* E = One<TTrailerDataEntry>("semi-trailer", Record(27, {{20, "Kühlkoffer"}, {26, "0"}}));
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->Cargo, u"Kühlkoffer");
    EXPECT_FALSE(E->HasDiscBrake);
    EXPECT_FALSE(E->IsAP);
  }
  {
    // 26 and 38 are cleared one by one, while the central lock must stay set.
    const auto* E = One<TCamperDataEntry>("caravan", Record(39, {{26, "0"}, {38, "0"}, {15, "1"}}));
    ASSERT_NE(E, nullptr);
    EXPECT_FALSE(E->IsAP);
    EXPECT_FALSE(E->HasTV);
    EXPECT_TRUE(E->HasCentralLock);
    EXPECT_EQ(E->Fuel, u"Benzin");
  }
  {
    // 35 kW times about 1.36 is 47.6, rounded to 48.
    const auto* E = One<TBikeDataEntry>("motorcycle", Record(30, {{20, "A2"}, {21, "35"}, {22, "9"}, {29, "0"}}));
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->CA, u"A2");
    EXPECT_EQ(E->Power, u"35 (48 PS)");
    EXPECT_EQ(E->Color, u"Schwarz");
    EXPECT_FALSE(E->HasElectricStarter);
    EXPECT_TRUE(E->HasKickStarter);
  }
}

TEST_F(RecordStringParsers, DecimalFieldsUnderEveryLocale) {
  const struct {
    const char* Text;
    double Value;
  } Cases[] = {{"52.5", 52.5}, {"52,5", 52.5}, {"52", 52}, {"52.5.1", 0}, {"52,5,1", 0}, {"", 0}, {"x", 0}};
  const TType& Car = TypeNamed("car");
  // The decimal sign must not depend on the default settings: comma and point are both read under
  // either locale. Text with two separators gives 0, not the part that could be read.
  for (const TFormatSettings* FS : {&GermanFormatSettings, &EnglishFormatSettings})
    for (const auto& C : Cases) {
      SCOPED_TRACE(FS->LocaleName.toStdString() + " " + C.Text);
      SetDefaultFormatSettings(*FS);
      const TRecords R = Run(Car, Record(48, {{46, QString::fromUtf8(C.Text)}, {47, QString::fromUtf8(C.Text)}}));
      ASSERT_EQ(R.size(), 1u);
      EXPECT_EQ(R[0]->Lat, C.Value);
      EXPECT_EQ(R[0]->Lon, C.Value);
    }
}

TEST_F(RecordStringParsers, SeveralRecordsAndTheirDate) {
  const TType& Car = TypeNamed("car");
  // The middle record has 38 fields and is skipped without stopping the rest. The "|" at the end
  // leaves an empty last piece, which adds nothing.
  const TRecords Multi =
      Run(Car, Record(39, {{0, "first"}}) + u'|' + Record(38) + u'|' + Record(39, {{0, "second"}}) + u'|');
  ASSERT_EQ(Multi.size(), 2u);
  EXPECT_EQ(Multi[0]->IntID, u"first");
  EXPECT_EQ(Multi[1]->IntID, u"second");
  EXPECT_EQ(Multi[0]->Date, QDateTimeToDateTime(Clock));
  EXPECT_EQ(Multi[1]->Date, QDateTimeToDateTime(Clock));

  const TRecords Single = Run(Car, Record(39));
  ASSERT_EQ(Single.size(), 1u);
  // A text holding a single record gets the clock less six seconds, 09:59:54.250 instead of
  // 10:00:00.250, while both records above carry the clock unchanged.
  EXPECT_EQ(Single[0]->Date, QDateTimeToDateTime(Clock.addMSecs(-6000)));
}

TEST_F(RecordStringParsers, WithoutGeodataDistancesAreZero) {
  // The file is removed before Run creates its parser. Coordinates are still read and only the
  // distance falls back to 0; ParseJSON, in contrast, fails without this database.
  ASSERT_TRUE(QFile::remove(Resource("geo.db")));
  const TRecords R = Run(TypeNamed("car"), Record(48, {{46, "52.52"}, {47, "13.40"}}));
  ASSERT_EQ(R.size(), 1u);
  EXPECT_EQ(R[0]->Lat, 52.52);
  EXPECT_EQ(R[0]->Distance, 0);
}

TEST_F(RecordStringParsers, LabelFileThatIsNoDatabaseEndsTheCall) {
  ASSERT_TRUE(QFile::remove(Resource("ktvc.db")));
  WriteTestFile(Resource("ktvc.db"), QByteArray("this is not a database file, just text"));
  // A label file that exists but cannot be read as a database fails the whole call for every type,
  // even though the record itself is complete.
  for (const TType& T : Types()) EXPECT_TRUE(Run(T, Record(T.LastMandatory + 1), /*AResult=*/false).empty()) << T.Name;
}
