// The e-mail block of a matched ad: eleven lines per vehicle type, the
// type's attribute values and equipment words in their order, nothing for
// the sale-service record; and what the queue item copies.

#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "core/KTV.Defines.Marketplaces.h"
#include "services/notify/KTV.Defines.Notify.EMail.h"
#include "core/KTV.VehicleTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using S = QString;

// Sets the named field of AEntry's own class (a text or a flag).
void SetText(TDataEntry& AEntry, const char* AName, const QString& AValue) {
  // The look-up goes by the exact field name within the entry's own class and yields null for a
  // name the class lacks. ASSERT_NE then leaves this helper only: the failure is recorded, but the
  // calling test runs on with the entry unchanged.
  const TDataFieldDesc* D = FindDataField(AEntry, QLatin1String(AName));
  ASSERT_NE(D, nullptr) << AName;
  // Member is a variant of pointers to members of the base class, which is why a field of a
  // derived class can be set through a TDataEntry reference. std::get throws when the named field
  // is not a text.
  AEntry.*std::get<QString TDataEntry::*>(D->Member) = AValue;
}
// Works as SetText does, but for flags: a name that belongs to a text field makes std::get throw
// instead of setting anything.
void SetFlag(TDataEntry& AEntry, const char* AName, bool AValue = true) {
  const TDataFieldDesc* D = FindDataField(AEntry, QLatin1String(AName));
  ASSERT_NE(D, nullptr) << AName;
  AEntry.*std::get<bool TDataEntry::*>(D->Member) = AValue;
}

// Builds the block for AEntry and cuts its text into lines without their line feeds. "a\n" splits
// into "a" and "", and the last part is dropped. An empty text splits into one empty part, so an
// empty block gives an empty list, and callers check the size before they index.
QStringList Lines(TDataEntry& AEntry) {
  const TEMailNotifyDataset Block(AEntry);
  const QString Text = Block.Text();
  // The last part is removed unconditionally below, so a text without a closing line feed would
  // lose a real line unnoticed.
  EXPECT_TRUE(Text.isEmpty() || Text.endsWith(QLatin1Char('\n')));
  QStringList Result = Text.split(QLatin1Char('\n'));
  if (!Result.isEmpty()) Result.removeLast();  // after the last line feed
  return Result;
}

// A car as the data server delivers it, every listed value set.
std::unique_ptr<TKFZDataEntry> Car() {
  auto Car = std::make_unique<TKFZDataEntry>();
  Car->CarLabel = S("BMW 320d Touring");
  // The price is a number that the block has to format, while the kilometres are a text that
  // already carries its thousands point.
  Car->Costs = 12500;
  Car->ConstructionYear = S("03/2015");
  Car->Kilometer = S("120.000");
  Car->Color = S("Schwarz");
  Car->Power = S("140 kW (190 PS)");
  Car->Fuel = S("Diesel");
  Car->Gear = S("Automatik");
  Car->Build = S("Kombi");
  Car->Postalcode = S("10115");
  Car->City = S("Berlin");
  // This marketplace has no address rules of its own, so the link is expected to come out exactly
  // as it is set here.
  Car->Marketplace = mpQuoka;
  Car->SetURL(S("https://x.invalid/ad/77"));
  return Car;
}

// Compares the whole text at once, with the blank lines and the closing line feed, so it fixes the
// layout on which the line numbers of the other tests rest.
TEST(EMailBlock, ACarGivesElevenLinesAsTheDealerReadsThem) {
  auto Ad = Car();
  Ad->HasAirCondition = true;
  Ad->HasABS = true;
  const TEMailNotifyDataset Block(*Ad);
  EXPECT_EQ(Block.Text(), S("BMW 320d Touring\n"
                            "12.500 EUR\n"
                            "\n"
                            "03/2015, 120.000, Schwarz, 140 kW (190 PS), Diesel, Automatik\n"
                            "Klima, ABS\n"
                            "\n"
                            "Standort:\n"
                            "10115 Berlin\n"
                            "\n"
                            "Link:\n"
                            "https://x.invalid/ad/77\n"));
}

TEST(EMailBlock, LineRulesOfACar) {
  // Each case starts from a fresh car, changes it, and names the one line that must react. Line
  // counts from 1 as a reader would, so the check takes one off for the index.
  const struct {
    const char* What;
    std::function<void(TKFZDataEntry&)> Change;
    int Line;  // 1-based
    QString Expected;
  } Cases[] = {
      {"an empty colour keeps its slot", [](TKFZDataEntry& A) { A.Color.clear(); }, 4,
       S("03/2015, 120.000, , 140 kW (190 PS), Diesel, Automatik")},
      {"all values empty", [](TKFZDataEntry& A) {
         // Six empty values still leave the five separators between them, which makes the expected
         // line five times a comma and a space.
         A.ConstructionYear.clear(); A.Kilometer.clear(); A.Color.clear();
         A.Power.clear(); A.Fuel.clear(); A.Gear.clear();
       }, 4, S(", , , , , ")},
      {"no flag set", [](TKFZDataEntry&) {}, 5, S()},
      {"empty city", [](TKFZDataEntry& A) { A.City.clear(); }, 8, S("10115 ")},
      {"decimals of the price stay", [](TKFZDataEntry& A) { A.Costs = 12500.5; }, 2, S("12.500,5 EUR")},
      {"a small price", [](TKFZDataEntry& A) { A.Costs = 999; }, 2, S("999 EUR")},
      {"a price in the millions", [](TKFZDataEntry& A) { A.Costs = 1234567; }, 2, S("1.234.567 EUR")},
      {"no price", [](TKFZDataEntry& A) { A.Costs = 0; }, 2, S("0 EUR")},
      {"the label as listed", [](TKFZDataEntry& A) { A.CarLabel = S("Mercedes-Benz C 200 «Avantgarde»"); }, 1,
       S("Mercedes-Benz C 200 «Avantgarde»")},
  };
  // The lines that no case changes (3, 6, 7, 9 and 10) are checked every time as well, so an empty
  // value that swallowed or shifted a line would be caught even if the expected text happened to
  // fit.
  for (const auto& C : Cases) {
    auto Ad = Car();
    C.Change(*Ad);
    const QStringList L = Lines(*Ad);
    // Has to be an ASSERT: going on with a shorter list would index past its end.
    ASSERT_EQ(L.size(), 11) << C.What;
    EXPECT_EQ(L[C.Line - 1], C.Expected) << C.What;
    EXPECT_EQ(L[2], S()) << C.What;
    EXPECT_EQ(L[5], S()) << C.What;
    EXPECT_EQ(L[6], S("Standort:")) << C.What;
    EXPECT_EQ(L[8], S()) << C.What;
    EXPECT_EQ(L[9], S("Link:")) << C.What;
  }
}

// Per vehicle type: the attribute fields in their order and the equipment
// flags with their words in their order.
struct TTypeLayout {
  // Selects the data class through NewAd.
  TSearchEntryType Type;
  std::vector<const char*> Attributes;
  std::vector<std::pair<const char*, const char*>> Words;
};

// The expectation table for the eight vehicle types, built on the first call and then shared by
// reference. It is written out by hand so that the tests do not take their expectations from the
// code they check. The types really differ: the car lists ABS last and the others first, the
// camper has no gear, and the big truck no colour.
const std::vector<TTypeLayout>& TypeLayouts() {
  static const std::vector<TTypeLayout> Layouts = {
      {sePKW, {"ConstructionYear", "Kilometer", "Color", "Power", "Fuel", "Gear"},
       {{"HasAirCondition", "Klima"}, {"HasNavigation", "Navi"}, {"HasLeather", "Leder"}, {"HasXenon", "Xenon"},
        {"HasEPC", "Einparkhilfe"}, {"HasSunroof", "Schiebedach"}, {"HasAluminiumWheels", "Alufelgen"},
        {"IsCrashCar", "Unfallwagen"}, {"HasElectricWindowLift", "EFH"}, {"HasESP", "ESP"}, {"HasABS", "ABS"}}},
      {seTumbril, {"ConstructionYear", "Axes", "TotalWeight", "Cargo"},
       {{"HasABS", "ABS"}, {"HasEBS", "EBS"}, {"HasCrane", "Kran"}, {"HasLiftgate", "Ladeboardwand"},
        {"HasSuspension", "Luftfederung"}, {"HasDiscBrake", "Scheibenbremsen"}}},
      {seTruckSmall, {"ConstructionYear", "Kilometer", "Color", "Power", "Fuel", "Gear"},
       {{"HasABS", "ABS"}, {"HasNavigation", "Navi"}, {"HasAirCondition", "Klima"}, {"HasAllWheel", "Allrad"},
        {"HasSlidingDoor", "Schiebetür"}, {"HasDivider", "Trennwand"}, {"HasHitch", "AHK"}}},
      {seTruckBig, {"ConstructionYear", "Kilometer", "Power", "Fuel", "Gear"},
       {{"HasABS", "ABS"}, {"HasNavigation", "Navi"}, {"HasAirCondition", "Klima"}, {"HasAllWheel", "Allrad"},
        {"HasCompressor", "Kompressor"}, {"HasCrane", "Kran"}}},
      {seTrailer, {"ConstructionYear", "Axes", "TotalWeight", "Cargo"},
       {{"HasABS", "ABS"}, {"HasEBS", "EBS"}, {"HasSuspension", "Luftfederung"},
        {"HasDiscBrake", "Scheibenbremsen"}}},
      {seTractor, {"ConstructionYear", "Kilometer", "Color", "Power", "Fuel", "Gear"},
       {{"HasABS", "ABS"}, {"HasNavigation", "Navi"}, {"HasAirCondition", "Klima"}, {"HasAllWheel", "Allrad"},
        {"HasAuxiliaryHeating", "Standheizung"}, {"HasEBS", "EBS"}, {"HasHydraulics", "Hydraulik"},
        {"HasIntarder", "Intarder"}, {"HasCompressor", "Kompressor"}, {"HasRetader", "Retarder"},
        {"HasFullCasing", "Vollverkleidung"}}},
      {seCamper, {"ConstructionYear", "Kilometer", "Color", "Power", "Fuel"},
       {{"HasABS", "ABS"}, {"HasNavigation", "Navi"}, {"HasAirCondition", "Klima"}, {"HasAllWheel", "Allrad"},
        {"HasEPC", "Einparkhilfe"}, {"HasTempomat", "Tempomat"}, {"HasParticleFilter", "Partikelfilter"},
        {"HasSeatHeating", "Sitzheizung"}, {"HasAuxiliaryHeating", "Standheizung"}, {"HasHitch", "AHK"},
        {"HasCentralLock", "ZV"}, {"HasTV", "TV"}}},
      {seBike, {"ConstructionYear", "Kilometer", "Color", "Power", "Fuel", "Gear"},
       {{"HasABS", "ABS"}, {"HasCatalyzer", "Katalysator"}, {"HasKickStarter", "Kickstarter"},
        {"HasElectricStarter", "Elektrostarter"}}},
  };
  return Layouts;
}

// Creates an empty ad of the class that belongs to AType. The visitor hands the lambda a traits
// object, whose TData names the class. The return type is spelled out because each instantiation
// would otherwise return a pointer to a different class.
std::unique_ptr<TDataEntry> NewAd(TSearchEntryType AType) {
  return VisitVehicleType(AType, [](auto ATraits) -> std::unique_ptr<TDataEntry> {
    return std::make_unique<typename decltype(ATraits)::TData>();
  });
}

// The word of AFlag in ALayout; "" when the flag does not show.
QString WordOf(const TTypeLayout& ALayout, const QString& AFlag) {
  for (const auto& [Flag, Word] : ALayout.Words)
    if (AFlag == QLatin1String(Flag)) return QString::fromUtf8(Word);
  return QString();
}

TEST(EMailBlock, EveryTypeShowsItsAttributesInOrderAndOnlyThem) {
  for (const TTypeLayout& T : TypeLayouts()) {
    auto Ad = NewAd(T.Type);
    ASSERT_TRUE(Ad) << int(T.Type);
    // Every text field of the class holds its own name: a field that is not
    // listed would show up by name.
    for (const TDataFieldDesc& D : Ad->FieldDescs())
      if (std::holds_alternative<QString TDataEntry::*>(D.Member)) SetText(*Ad, D.Name, S("<%1>").arg(D.Name));
    QStringList Expected;
    for (const char* A : T.Attributes) Expected << S("<%1>").arg(QLatin1String(A));
    const QStringList L = Lines(*Ad);
    ASSERT_EQ(L.size(), 11) << Ad->ClassName().toStdString();
    EXPECT_EQ(L[3], Expected.join(S(", "))) << Ad->ClassName().toStdString();
  }
}

TEST(EMailBlock, EveryFlagShowsItsOwnWordOrNothing) {
  for (const TTypeLayout& T : TypeLayouts()) {
    const QString Class = NewAd(T.Type)->ClassName();
    // Counts the flags for which the table has a word. A table entry whose name matches no flag of
    // the class is never met in the loop, so the count stays below the table's size; for the bike
    // it must reach 4.
    int Listed = 0;
    for (const TDataFieldDesc& D : NewAd(T.Type)->FieldDescs()) {
      if (!std::holds_alternative<bool TDataEntry::*>(D.Member)) continue;
      auto Ad = NewAd(T.Type);
      SetFlag(*Ad, D.Name);
      const QString Word = WordOf(T, QLatin1String(D.Name));
      if (!Word.isEmpty()) ++Listed;
      const QStringList L = Lines(*Ad);
      ASSERT_EQ(L.size(), 11) << Class.toStdString() << " " << D.Name;
      EXPECT_EQ(L[4], Word) << Class.toStdString() << " " << D.Name;
    }
    // Every listed flag is a flag of the class.
    EXPECT_EQ(Listed, int(T.Words.size())) << Class.toStdString();
  }
}

// The flags are raised in the order of the field descriptors, yet the words must follow the table:
// a bike gives "ABS, Katalysator, Kickstarter, Elektrostarter".
TEST(EMailBlock, AllFlagsGiveTheWordsInTheirOrder) {
  for (const TTypeLayout& T : TypeLayouts()) {
    auto Ad = NewAd(T.Type);
    for (const TDataFieldDesc& D : Ad->FieldDescs())
      if (std::holds_alternative<bool TDataEntry::*>(D.Member)) SetFlag(*Ad, D.Name);
    QStringList Words;
    for (const auto& W : T.Words) Words << QString::fromUtf8(W.second);
    const QStringList L = Lines(*Ad);
    ASSERT_EQ(L.size(), 11);
    EXPECT_EQ(L[4], Words.join(S(", "))) << Ad->ClassName().toStdString();
  }
  // The caravan's twelve, spelled out.
  TCamperDataEntry Camper;
  // The expected line is a literal here, so this check holds independently of the table above.
  for (const char* F : {"HasABS", "HasNavigation", "HasAirCondition", "HasAllWheel", "HasEPC", "HasTempomat",
                        "HasParticleFilter", "HasSeatHeating", "HasAuxiliaryHeating", "HasHitch", "HasCentralLock",
                        "HasTV"})
    SetFlag(Camper, F);
  EXPECT_EQ(Lines(Camper)[4], S("ABS, Navi, Klima, Allrad, Einparkhilfe, Tempomat, Partikelfilter, Sitzheizung, "
                                "Standheizung, AHK, ZV, TV"));
}

// Single flags with literal expectations, apart from the table. An empty Line5 stands for a flag
// that the class does have, since SetFlag would fail otherwise, but that the block does not show.
TEST(EMailBlock, NamedSingleFlags) {
  const struct {
    TSearchEntryType Type;
    const char* Flag;
    QString Line5;
  } Cases[] = {
      {seTumbril, "HasLiftgate", S("Ladeboardwand")},
      {seTumbril, "HasSuspension", S("Luftfederung")},
      {seTractor, "HasRetader", S("Retarder")},
      {seTractor, "HasESP", S()},
      {sePKW, "HasAllWheel", S()},
      {sePKW, "IsAP", S()},
      {seTruckSmall, "HasAuxiliaryHeating", S()},
      {seTruckSmall, "HasCentralLocking", S()},
      {seTruckSmall, "IsCommunalCar", S()},
      {seTruckBig, "HasHitch", S()},
      {seTruckBig, "HasEBS", S()},
      {seTruckBig, "HasLiftgate", S()},
      {seTruckBig, "HasRetarder", S()},
  };
  for (const auto& C : Cases) {
    auto Ad = NewAd(C.Type);
    SetFlag(*Ad, C.Flag);
    EXPECT_EQ(Lines(*Ad)[4], C.Line5) << Ad->ClassName().toStdString() << " " << C.Flag;
  }
}

// Two things change in the address: the search host gives way to the other one, and the id loses
// everything from its second equals sign, so "123=456" becomes "123".
TEST(EMailBlock, TheLinkIsTheNormalisedAddressAndTheAdKeepsIt) {
  const QString Search = QLatin1String(MarketplaceHosts::MobileSearch);
  const QString Mobile = QLatin1String(MarketplaceHosts::MobileMobile);
  auto Ad = Car();
  // Replaces the marketplace from Car() before the address is set, because the rules applied to
  // the address depend on it.
  Ad->Marketplace = mpMobile;
  Ad->SetURL(S("https://%1/fahrzeuge/details.html?id=123=456").arg(Search));
  const QString Normalised = S("https://%1/fahrzeuge/details.html?id=123").arg(Mobile);
  EXPECT_EQ(Lines(*Ad)[10], Normalised);
  // The stored address is the normalised one now: another marketplace's
  // rules (none) give it back as it is.
  Ad->Marketplace = mpQuoka;
  // If the ad still held the address as it was set, the search host and the long id would come
  // back here.
  EXPECT_EQ(Ad->URL(), Normalised);
}

// Label and price are filled in, so the empty text can only follow from the class of the record
// and not from missing values.
TEST(EMailBlock, TheSaleServiceRecordAndOtherClassesGiveAnEmptyBlock) {
  TFlinkMarktDataEntry Sale;
  Sale.CarLabel = S("Sofa");
  Sale.Costs = 100;
  Sale.Postalcode = S("10115");
  EXPECT_EQ(TEMailNotifyDataset(Sale).Text(), S());
  TDataEntry Base;
  Base.CarLabel = S("Basis");
  EXPECT_EQ(TEMailNotifyDataset(Base).Text(), S());
  // No lines at all, not even the blank ones or the headings.
  EXPECT_TRUE(TEMailNotifyDataset::BuildLines(Sale).isEmpty());
}

// The block must take its text while it is constructed: the ad is destroyed before the text is
// read again.
TEST(EMailBlock, TheBlockKeepsNoLinkToTheAd) {
  auto Ad = Car();
  const TEMailNotifyDataset Block(*Ad);
  const QString Before = Block.Text();
  Ad.reset();
  EXPECT_EQ(Block.Text(), Before);
  // Keeps the comparison above from passing on two empty texts.
  EXPECT_TRUE(Before.startsWith(S("BMW 320d Touring\n")));
}

// Assign accepts any TPersistent and decides by the class of the object at run time, hence the
// casts to the base pointer. The item starts with a text of its own so that the copy is visible.
TEST(EMailBlock, AssignTakesAnotherBlockAndRefusesAnyOtherClass) {
  auto Ad = Car();
  TEMailNotifyDataset Source(*Ad);
  TEMailNotifyDataset Item(S("alt"));
  Item.Assign(static_cast<TPersistent*>(&Source));
  EXPECT_EQ(Item.Text(), Source.Text());
  EXPECT_THROW(Item.Assign(static_cast<TPersistent*>(Ad.get())), EConvertError);
  // A refused assignment must leave the text from the successful one untouched.
  EXPECT_EQ(Item.Text(), Source.Text());
  // Null is not refused like a foreign class: it clears the text.
  Item.Assign(static_cast<TPersistent*>(nullptr));
  EXPECT_EQ(Item.Text(), S());
}

}  // namespace
