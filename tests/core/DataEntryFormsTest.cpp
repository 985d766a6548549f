/*
 * Checks the three texts an ad record is turned into: the features line, the JSON for the
 * companion app and the JSON for push messages, and the way back for the first two. FeatureRecord
 * builds a filled record of a given type and TypeTexts holds the features lines expected of it.
 * The JSON tests build their expected text around those same lines, so one changed word can fail
 * more than one group. The sale-service class has no row in that table and gets separate checks.
 * Some tests switch the default format settings halfway, so the order of their statements matters.
 */
#include "DataEntryTestSupport.h"
#include "core/KTV.Defines.Data.Helper.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

class RemoteForm : public TDataEntryTest {};
class NotifyForm : public TDataEntryTest {};
class FeaturesText : public TDataEntryTest {};

// The marketplace host is put in from its constant, so an expected text can be written as one
// literal and still follows the constant. fromUtf8 is needed for umlauts in the literals.
QString Golden(const char* AText) {
  return QString::fromUtf8(AText).replace(QStringLiteral("{MOBILE}"), QLatin1String(MarketplaceHosts::MobileMobile));
}

// Does nothing when the class has no field of that name. FeatureRecord relies on this to set
// mileage, power and fuel on trailers too, which lack them. A name whose member is not a QString
// makes std::get throw.
void SetText(TDataEntry& E, const char* AName, const QString& AValue) {
  if (const TDataFieldDesc* D = FindDataField(E, QLatin1String(AName)))
    E.*std::get<QString TDataEntry::*>(D->Member) = AValue;
}

// A missing field and a false one both give false. A field of another type makes std::get throw,
// so callers check the type first.
bool GetFlag(const TDataEntry& E, const char* AName) {
  const TDataFieldDesc* D = FindDataField(E, QLatin1String(AName));
  return D != nullptr && E.*std::get<bool TDataEntry::*>(D->Member);
}

// The base record of the test support plus mileage, registration, power, fuel
// and every Boolean of the class set (also those that no text shows).
std::unique_ptr<TDataEntry> FeatureRecord(TSearchEntryType AType) {
  auto E = NewDataEntry(AType);
  // FillBase also sets IsMwSt, which is why "MwSt. Ausw." stands in each full text although no
  // flag of the type table stands for it.
  FillBase(*E);
  SetText(*E, "Kilometer", QStringLiteral("150.000 km"));
  SetText(*E, "ConstructionYear", QStringLiteral("03/2015"));
  SetText(*E, "Power", QStringLiteral("110 kW (150 PS)"));
  SetText(*E, "Fuel", QStringLiteral("Diesel"));
  // Flag points to a member pointer, so it takes one dereference to get the member pointer and ->*
  // to reach the field. Setting every flag shows both which words a class writes and which flags
  // it leaves out of its text.
  for (const TDataFieldDesc& D : E->FieldDescs())
    if (auto* Flag = std::get_if<bool TDataEntry::*>(&D.Member)) E.get()->**Flag = true;
  return E;
}

// One row holds the four results of GetFeaturesAsString for a FeatureRecord of that type. A new
// class needs a row here to be covered by the per-type tests of all three groups.
struct TTypeTexts {
  TSearchEntryType Type;
  // Result for (false, false): labelled mileage and registration, the VAT and accident words, then
  // the equipment. Classes without mileage start with "EZ:".
  const char* Full;
  // Result for (false, true): no labels, no VAT or accident word, and the power cut down from "110
  // kW (150 PS)" to "150 PS". Fuel follows for some classes, while the big truck and the tractor
  // leave it out.
  const char* Short;
  // Result for (true, false): the equipment words of the full text without the data in front of
  // them.
  const char* Equipment;
  const char* ShortWords;  // both flags set: the words of the short text
  // Names as the field table spells them, since they are compared with TDataFieldDesc::Name. The
  // tractor's entry therefore has to stay "HasRetader", while the big truck's is "HasRetarder".
  std::vector<const char*> ParsedFlags;  // flags the full text carries back
};

// Built once on first use and shared by the tests, which only read it. The order of the words
// within a text is part of the expectation.
const std::vector<TTypeTexts>& TypeTexts() {
  static const std::vector<TTypeTexts> Rows = {
      {sePKW,
       "KM: 150.000 km, EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, ESP, Sportpaket, Klima, Alufelgen, Xenon, Leder, "
       "Navi, Einparkhilfe",
       "150.000 km, 03/2015, 150 PS, Diesel, ABS, ESP, Sportpaket, Klima, Alufelgen, Xenon, Leder, Navi",
       "ABS, ESP, Sportpaket, Klima, Alufelgen, Xenon, Leder, Navi, Einparkhilfe",
       "ABS, ESP, Sportpaket, Klima, Alufelgen, Xenon, Leder, Navi",
       {"HasABS", "HasESP", "HasNavigation", "HasAirCondition", "HasAluminiumWheels", "HasXenon", "HasLeather",
        "HasEPC", "IsCrashCar", "HasSportPackage"}},
      {seTumbril, "EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, EBS, Kran, Scheibenbr.",
       "03/2015, ABS, EBS, Kran, Scheibenbr.", "ABS, EBS, Kran, Scheibenbr.",
       "ABS, EBS, Kran, Scheibenbr.",
       {"HasABS", "HasEBS", "HasCrane", "HasDiscBrake", "IsCrashCar"}},
      {seTruckSmall,
       "KM: 150.000 km, EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, Klima, AHK, St.Heiz., Schiebetür, Trennwand, Navi",
       "150.000 km, 03/2015, 150 PS, Diesel, ABS, Klima, AHK, St.Heiz., Schiebetür, Trennwand",
       "ABS, Klima, AHK, St.Heiz., Schiebetür, Trennwand, Navi",
       "ABS, Klima, AHK, St.Heiz., Schiebetür, Trennwand",
       {"HasABS", "HasNavigation", "HasAirCondition", "HasHitch", "HasAuxiliaryHeating", "HasSlidingDoor",
        "HasDivider", "IsCrashCar"}},
      {seTruckBig,
       "KM: 150.000 km, EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, EBS, Klima, Intarder, Kompr., Kran, Retarder, AHK, "
       "St.Heiz., Navi",
       "150.000 km, 03/2015, 150 PS, ABS, EBS, Klima, Intarder, Kompr., Kran, Retarder, AHK",
       "ABS, EBS, Klima, Intarder, Kompr., Kran, Retarder, AHK, St.Heiz., Navi",
       "ABS, EBS, Klima, Intarder, Kompr., Kran, Retarder, AHK",
       {"HasABS", "HasNavigation", "HasAirCondition", "HasHitch", "HasAuxiliaryHeating", "HasEBS", "HasIntarder",
        "HasCompressor", "HasCrane", "HasRetarder", "IsCrashCar"}},
      {seTrailer, "EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, EBS, Scheibenbr.", "03/2015, ABS, EBS, Scheibenbr.",
       "ABS, EBS, Scheibenbr.", "ABS, EBS, Scheibenbr.", {"HasABS", "HasEBS", "HasDiscBrake", "IsCrashCar"}},
      {seTractor,
       "KM: 150.000 km, EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, ESP, Klima, EBS, Intarder, Retarder, Kompr., Navi, "
       "St.Heiz.",
       "150.000 km, 03/2015, 150 PS, ABS, ESP, Klima, EBS, Intarder, Retarder, Kompr.",
       "ABS, ESP, Klima, EBS, Intarder, Retarder, Kompr., Navi, St.Heiz.",
       "ABS, ESP, Klima, EBS, Intarder, Retarder, Kompr.",
       {"HasABS", "HasESP", "HasNavigation", "HasAirCondition", "HasAuxiliaryHeating", "HasEBS", "HasIntarder",
        "HasCompressor", "HasRetader", "IsCrashCar"}},
      {seCamper,
       "KM: 150.000 km, EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, Klima, Einparkhilfe, AHK, Partikelf., St.Heiz., TV, "
       "Navi",
       "150.000 km, 03/2015, 150 PS, Diesel, ABS, Klima, Einparkhilfe, AHK, Partikelf., St.Heiz., TV",
       "ABS, Klima, Einparkhilfe, AHK, Partikelf., St.Heiz., TV, Navi",
       "ABS, Klima, Einparkhilfe, AHK, Partikelf., St.Heiz., TV",
       {"HasABS", "HasNavigation", "HasAirCondition", "HasEPC", "HasHitch", "HasParticleFilter",
        "HasAuxiliaryHeating", "HasTV", "IsCrashCar"}},
      {seBike, "KM: 150.000 km, EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, Kat, Kickstarter, Elek. Starter",
       "150.000 km, 03/2015, 150 PS, Diesel, ABS, Kat, Kickstarter, Elek. Starter",
       "ABS, Kat, Kickstarter, Elek. Starter",
       "ABS, Kat, Kickstarter, Elek. Starter",
       {"HasABS", "HasCatalyzer", "HasKickStarter", "HasElectricStarter", "IsCrashCar"}},
  };
  // The sale-service type is left out because its features line is its own description and not put
  // together from flags.
  return Rows;
}

// ---------------------------------------------------------------------------
// Features text

TEST_F(FeaturesText, AllVariantsPerType) {
  // The first argument drops the data in front of the equipment, the second picks the short word
  // list. For the car the short list ends at "Navi", so "Einparkhilfe" is in the full and
  // equipment texts but not in the two short ones.
  for (const TTypeTexts& Row : TypeTexts()) {
    auto E = FeatureRecord(Row.Type);
    const QString Name = E->ClassName();
    EXPECT_EQ(E->GetFeaturesAsString(false, false), QString::fromUtf8(Row.Full)) << Name.toStdString();
    EXPECT_EQ(E->GetFeaturesAsString(false, true), QString::fromUtf8(Row.Short)) << Name.toStdString();
    EXPECT_EQ(E->GetFeaturesAsString(true, false), QString::fromUtf8(Row.Equipment)) << Name.toStdString();
    EXPECT_EQ(E->GetFeaturesAsString(true, true), QString::fromUtf8(Row.ShortWords)) << Name.toStdString();
  }
}

// A car with few flags set, where the table's records have all of them. It shows that words for
// unset flags leave no gap or stray comma behind, and then uses its texts as input for the parser.
TEST_F(FeaturesText, CarCases) {
  TKFZDataEntry Car;
  Car.Kilometer = QStringLiteral("150.000 km");
  Car.ConstructionYear = QStringLiteral("03/2015");
  Car.Power = QStringLiteral("110 kW (150 PS)");
  Car.Fuel = QStringLiteral("Diesel");
  Car.IsMwSt = true;
  Car.IsCrashCar = true;
  Car.HasABS = true;
  Car.HasNavigation = true;
  Car.HasEPC = true;
  Car.HasSunroof = true;  // never shown
  // This flag has no word in the car's texts either, as the three expected strings below show.
  Car.HasAllWheel = true;
  const QString Full = Car.GetFeaturesAsString(false, false);
  EXPECT_EQ(Full, QStringLiteral("KM: 150.000 km, EZ: 03/2015, MwSt. Ausw., Unfallwagen, ABS, Navi, Einparkhilfe"));
  EXPECT_EQ(Car.GetFeaturesAsString(false, true), QStringLiteral("150.000 km, 03/2015, 150 PS, Diesel, ABS, Navi"));
  EXPECT_EQ(Car.GetFeaturesAsString(true, false), QStringLiteral("ABS, Navi, Einparkhilfe"));

  // Shows when the short text has a power part. An empty text and "0" leave it out, so "0" with
  // "Benzin" gives ", , Benzin". "n/a" and "00" are not taken as empty: the part is written with
  // no figure in it, which gives ", ,  PS" with two blanks.
  const struct {
    const char* Power;
    const char* Fuel;
    const char* Short;
  } PowerCases[] = {
      {"", "", ", "},
      {"n/a", "", ", ,  PS"},
      {"0", "Benzin", ", , Benzin"},
      {"150 PS", "", ", , 150 PS"},
      {"00", "", ", ,  PS"},
  };
  for (const auto& C : PowerCases) {
    TKFZDataEntry E;
    E.Power = QString::fromUtf8(C.Power);
    E.Fuel = QString::fromUtf8(C.Fuel);
    // The leading ", " comes from mileage and registration, which are both empty here but still
    // joined by their separator.
    EXPECT_EQ(E.GetFeaturesAsString(false, true), QString::fromUtf8(C.Short)) << C.Power;
    // The two labels stay when their values are empty, whereas the VAT and accident words
    // disappear with their flags.
    EXPECT_EQ(E.GetFeaturesAsString(false, false), QStringLiteral("KM: , EZ: ")) << C.Power;
    EXPECT_EQ(E.GetFeaturesAsString(true, false), QString()) << C.Power;
  }

  // Parsing the full text restores the labels' values and the five flags.
  TKFZDataEntry Back;
  // Marker values: neither power nor fuel is part of the full text, so the parser has to leave
  // both as they are.
  Back.Power = QStringLiteral("keep");
  Back.Fuel = QStringLiteral("keep too");
  Back.HasESP = true;  // not in the text: cleared
  Back.ParseFeaturesFromString(Full);
  // The value ends before the unit, so "KM: 150.000 km" is read as "150.000" and the field does
  // not equal the source's "150.000 km".
  EXPECT_EQ(Back.Kilometer, QStringLiteral("150.000"));
  EXPECT_EQ(Back.ConstructionYear, QStringLiteral("03/2015"));
  EXPECT_TRUE(Back.IsMwSt);
  EXPECT_TRUE(Back.IsCrashCar);
  EXPECT_TRUE(Back.HasABS);
  EXPECT_TRUE(Back.HasNavigation);
  EXPECT_TRUE(Back.HasEPC);
  // It was true before the call, so the parser does more than switch flags on: a word that is
  // absent switches its flag off.
  EXPECT_FALSE(Back.HasESP);
  EXPECT_EQ(Back.Power, QStringLiteral("keep"));
  EXPECT_EQ(Back.Fuel, QStringLiteral("keep too"));

  // Parsing the short text: no labels, no VAT or accident word.
  Back.ParseFeaturesFromString(Car.GetFeaturesAsString(false, true));
  // Back still held the values of the first parse, so the empty fields prove that an absent label
  // clears its field instead of leaving the old value.
  EXPECT_TRUE(Back.Kilometer.isEmpty());
  EXPECT_TRUE(Back.ConstructionYear.isEmpty());
  EXPECT_FALSE(Back.IsMwSt);
  EXPECT_FALSE(Back.IsCrashCar);
  EXPECT_TRUE(Back.HasABS);
  EXPECT_TRUE(Back.HasNavigation);
  // The source car has the flag, but the short text has no word for it, so reading a short text
  // back loses it.
  EXPECT_FALSE(Back.HasEPC);
  EXPECT_EQ(Back.Power, QStringLiteral("keep"));
  EXPECT_EQ(Back.Fuel, QStringLiteral("keep too"));
}

// Pins how the classes differ in the front part of the short text: which of mileage, registration,
// power and fuel each of them writes.
TEST_F(FeaturesText, ShortTextsOfTrailersTrucksAndVans) {
  TTumbrilDataEntry Trailer;
  Trailer.ConstructionYear = QStringLiteral("05/2019");
  Trailer.HasABS = true;
  Trailer.HasDiscBrake = true;
  Trailer.HasLiftgate = true;  // never shown
  // With no mileage field the text starts directly with the registration, without the empty slot a
  // car would have.
  EXPECT_EQ(Trailer.GetFeaturesAsString(false, true), QStringLiteral("05/2019, ABS, Scheibenbr."));
  EXPECT_EQ(Trailer.GetFeaturesAsString(false, false), QStringLiteral("EZ: 05/2019, ABS, Scheibenbr."));

  TTruckBigDataEntry Truck;
  Truck.Fuel = QStringLiteral("Diesel");
  Truck.Power = QStringLiteral("480 PS");
  // Mileage and registration are empty but keep their slots, then comes the power. The fuel is set
  // and still missing, since the big truck does not write it.
  EXPECT_EQ(Truck.GetFeaturesAsString(false, true), QStringLiteral(", , 480 PS"));
  TTruckSmallDataEntry Van;
  Van.Fuel = QStringLiteral("Diesel");
  Van.Power = QStringLiteral("480 PS");
  // Same values as the truck above, but the small truck does write the fuel after the power.
  EXPECT_EQ(Van.GetFeaturesAsString(false, true), QStringLiteral(", , 480 PS, Diesel"));
  TTractorDataEntry Tractor;
  Tractor.Fuel = QStringLiteral("Diesel");
  // An empty power gives no part and the fuel is not written, so just the separator between the
  // two empty slots is left.
  EXPECT_EQ(Tractor.GetFeaturesAsString(false, true), QStringLiteral(", "));
}

// Writes a record with every flag set and reads the text into a new one. What comes back is
// limited to flags that have a word in the full text.
TEST_F(FeaturesText, FullTextRoundTripPerType) {
  for (const TTypeTexts& Row : TypeTexts()) {
    auto E = FeatureRecord(Row.Type);
    auto Back = NewDataEntry(Row.Type);
    Back->ParseFeaturesFromString(E->GetFeaturesAsString(false, false));
    const QString Name = E->ClassName();
    for (const TDataFieldDesc& D : Back->FieldDescs()) {
      // GetFlag needs a bool member, so text and number fields are skipped here.
      if (!std::holds_alternative<bool TDataEntry::*>(D.Member)) continue;
      bool Parsed = false;
      for (const char* F : Row.ParsedFlags) Parsed = Parsed || QLatin1String(F) == QLatin1String(D.Name);
      // Compares in both directions: a flag in the row that was not read fails, and so does a flag
      // that came back without being listed.
      EXPECT_EQ(GetFlag(*Back, D.Name), Parsed) << Name.toStdString() << "." << D.Name;
    }
    EXPECT_TRUE(Back->IsMwSt) << Name.toStdString();
    // Each class in the table has a registration field, so the lookup is dereferenced unchecked.
    // Mileage and fuel are missing in the trailers and are looked up with a test for null.
    EXPECT_EQ(DataFieldText(*Back, *FindDataField(*Back, QStringLiteral("ConstructionYear"))), QStringLiteral("03/2015"));
    if (const TDataFieldDesc* Km = FindDataField(*Back, QStringLiteral("Kilometer"))) {
      EXPECT_EQ(DataFieldText(*Back, *Km), QStringLiteral("150.000")) << Name.toStdString();
    }
    if (const TDataFieldDesc* Fuel = FindDataField(*Back, QStringLiteral("Fuel"))) {
      EXPECT_TRUE(DataFieldText(*Back, *Fuel).isEmpty()) << "fuel is never parsed";
    }
  }
}

// The words of the features text are used as search patterns without escaping, so "St.Heiz." also
// matches "StxHeizy". Keep this in mind when adding a word with special characters.
TEST_F(FeaturesText, WordsAreMatchedAsPatterns) {
  TTruckSmallDataEntry Van;
  Van.ParseFeaturesFromString(QStringLiteral("KM: 5, EZ: 1/2, StxHeizy, Schiebetür"));
  EXPECT_TRUE(Van.HasAuxiliaryHeating) << "a dot in a word matches any character";
  EXPECT_TRUE(Van.HasSlidingDoor);
  // The value ends before the comma here, as it ends before the blank in "150.000 km".
  EXPECT_EQ(Van.Kilometer, QStringLiteral("5"));
  TBikeDataEntry Bike;
  Bike.ParseFeaturesFromString(QStringLiteral("ABS, Elek. Starter"));
  // The text has no labels at all, and the equipment words are still found.
  EXPECT_TRUE(Bike.HasElectricStarter);
  // "Elek. Starter" does not count as "Kickstarter", although both end alike.
  EXPECT_FALSE(Bike.HasKickStarter);
}

// This class declares a Description of its own that hides the one in TDataEntry, so a record holds
// two texts.
TEST_F(FeaturesText, SaleServiceRecordUsesItsDescription) {
  TFlinkMarktDataEntry F;
  F.Description = QStringLiteral("KM: 12.000 km, EZ: 01/2020, Klima");
  // The base text gets a different value so that the checks can tell which of the two is returned.
  static_cast<TDataEntry&>(F).Description = QStringLiteral("base");
  // Both arguments are without effect for this class: each of the four combinations returns the
  // description unchanged.
  for (bool All : {false, true})
    for (bool Shrinked : {false, true}) EXPECT_EQ(F.GetFeaturesAsString(All, Shrinked), F.Description);
  F.ParseFeaturesFromString(F.Description);
  // The parser fills this class's fields by the same label rules as the car's, again without the
  // unit.
  EXPECT_EQ(F.Kilometer, QStringLiteral("12.000"));
  EXPECT_EQ(F.ConstructionYear, QStringLiteral("01/2020"));
}

// ---------------------------------------------------------------------------
// Companion-app form

const char* const BaseRemoteTail =
    R"("price":"12499,5","phone":"089 1234","url":"https://{MOBILE}/fahrzeuge/details.html?id=123",)"
    R"("imgurl":"https://img.invalid/1.jpg"})";

// The expected text is compared as a whole, so key order and escaping count as well. Of FillBase's
// two phone numbers just the first, "089 1234", is in this form.
TEST_F(RemoteForm, GoldenPerClass) {
  for (const TTypeTexts& Row : TypeTexts()) {
    auto E = FeatureRecord(Row.Type);
    QString Expected = QStringLiteral(R"({)");
    // The car is the one class in the table that sends its "intid", and it comes first.
    if (Row.Type == sePKW) Expected += QStringLiteral(R"("intid":"abc123",)");
    Expected += QStringLiteral(R"("carlabel":"VW Golf \"GTI\"","features":")") + QString::fromUtf8(Row.Full) +
                QStringLiteral("\",") + Golden(BaseRemoteTail);
    EXPECT_EQ(E->AsKTVRemoteJSON(), Expected) << E->ClassName().toStdString();
    // The keys are not in alphabetical order, so this also requires the object to keep the order
    // in which they were added.
    EXPECT_EQ(QString::fromStdString(E->AsKTVRemoteObject().dump()), Expected);
  }
  // Spelled out once in full, for the car.
  auto Car = FeatureRecord(sePKW);
  EXPECT_EQ(Car->AsKTVRemoteJSON(),
            Golden(R"({"intid":"abc123","carlabel":"VW Golf \"GTI\"","features":"KM: 150.000 km, EZ: 03/2015, )"
                   R"(MwSt. Ausw., Unfallwagen, ABS, ESP, Sportpaket, Klima, Alufelgen, Xenon, Leder, Navi, )"
                   R"(Einparkhilfe","price":"12499,5","phone":"089 1234",)"
                   R"("url":"https://{MOBILE}/fahrzeuge/details.html?id=123","imgurl":"https://img.invalid/1.jpg"})"));

  // The sale-service record sends the label and description declared in its own class. Price and
  // phone are empty texts although FillBase set both, and there is no "intid".
  TFlinkMarktDataEntry Sale;
  FillBase(Sale);
  Sale.CarLabel = QStringLiteral("Eigenes Label");
  Sale.Description = QStringLiteral("KM: 1 km, EZ: 02/2020");
  EXPECT_EQ(Sale.AsKTVRemoteJSON(),
            Golden(R"({"carlabel":"Eigenes Label","features":"KM: 1 km, EZ: 02/2020","price":"","phone":"",)"
                   R"("url":"https://{MOBILE}/fahrzeuge/details.html?id=123","imgurl":"https://img.invalid/1.jpg"})"));
}

TEST_F(RemoteForm, PricesAddressesAndPhones) {
  // Set before any price is written: with English settings the two classes can be told apart, with
  // German ones both would give "12499,5".
  SetDefaultFormatSettings(EnglishFormatSettings);
  auto Car = FeatureRecord(sePKW);
  auto Van = FeatureRecord(seTruckSmall);
  // The car writes 12499.5 in the user's format, the van keeps the German comma whatever the
  // setting is.
  EXPECT_EQ(Car->AsKTVRemoteObject()["price"], "12499.5");
  EXPECT_EQ(Van->AsKTVRemoteObject()["price"], "12499,5");
  EXPECT_FALSE(Van->AsKTVRemoteObject().contains("intid"));

  Car->Telephone.clear();
  // With no number left the key is still sent, with an empty text as its value.
  EXPECT_EQ(Car->AsKTVRemoteObject()["phone"], "");

  // The car sends its mobile address, the others the normalised one.
  for (TSearchEntryType T : {sePKW, seTruckSmall}) {
    auto E = NewDataEntry(T);
    // The rules that rewrite an address depend on the marketplace, so it is set along with the
    // address.
    E->Marketplace = mpAutoScout24;
    E->SetURL(QStringLiteral("https://x.invalid/classified/abc/?ehid=77"));
    const std::string Url = E->AsKTVRemoteObject()["url"];
    if (T == sePKW) {
      // For the car, the part after "/classified/" moves into the mobile path: "abc" becomes
      // "/angebote/-abc/", and the query "?ehid=77" is kept.
      EXPECT_EQ(QString::fromStdString(Url),
                "https://" + QLatin1String(MarketplaceHosts::AutoScout24Mobile) + "/angebote/-abc/?ehid=77");
    } else {
      EXPECT_EQ(Url, "https://x.invalid/classified/abc/?ehid=77");
    }
  }
}

// Reads the companion-app form into a car, first the phone key by itself, then a complete object.
TEST_F(RemoteForm, CarAssignFromJSON) {
  const struct {
    const char* Json;
    QStringList Phones;
  } Cases[] = {
      {R"({"phone":["1","2"]})", {"0", "1", "2"}},
      {R"({"phone":"5"})", {"5"}},
      {R"({"phone":"5\n6"})", {"5", "6"}},
      {R"({"phone":[]})", {}},
      {R"({"phone":[7]})", {"0", "7"}},
      {R"({})", {}},
  };
  // The car starts with the number "0", which shows what happens to old numbers. A filled array is
  // added to them, with 7 turned into "7". A text replaces them and is split at line breaks, so
  // "5\n6" gives two entries. An empty array or a missing key leaves the list empty.
  for (const auto& C : Cases) {
    TKFZDataEntry Car;
    Car.Telephone = QStringList{QStringLiteral("0")};
    Car.AssignFromJSON(QString::fromUtf8(C.Json));
    EXPECT_EQ(Car.Telephone, C.Phones) << C.Json;
  }

  TKFZDataEntry Car;
  Car.Marketplace = mpMobile;
  Car.Power = QStringLiteral("110 kW (150 PS)");
  // The search host and the second "=2" are both things the mobile rules change when an address is
  // read, as FillBase's address shows. That makes it visible whether the stored text was touched.
  const QString Url = "https://" + QLatin1String(MarketplaceHosts::MobileSearch) + "/x.html?id=1=2";
  Car.AssignFromJSON(QStringLiteral(R"({"intid":"i9","carlabel":"Audi A4","features":"KM: 9 km, EZ: 1/2020, ABS, )"
                                    R"(Unfallwagen","price":"12499,5","phone":"1","url":")") +
                     Url + QStringLiteral(R"(","imgurl":"https://img.invalid/2.jpg"})"));
  EXPECT_EQ(Car.IntID, QStringLiteral("i9"));
  EXPECT_EQ(Car.CarLabel, QStringLiteral("Audi A4"));
  // Read with the German default settings, so the comma is the decimal sign.
  EXPECT_EQ(Car.Costs, 12499.5);
  EXPECT_EQ(Car.PicURL, QStringLiteral("https://img.invalid/2.jpg"));
  // The features text goes through the same parser as in the tests above, so the unit is cut off
  // here too.
  EXPECT_EQ(Car.Kilometer, QStringLiteral("9"));
  EXPECT_EQ(Car.ConstructionYear, QStringLiteral("1/2020"));
  EXPECT_TRUE(Car.HasABS);
  EXPECT_TRUE(Car.IsCrashCar);
  // The form carries the power in no key of its own and the parser skips it, so the earlier value
  // survives.
  EXPECT_EQ(Car.Power, QStringLiteral("110 kW (150 PS)"));
  Car.Marketplace = mpQuoka;  // read the stored text without rules
  EXPECT_EQ(Car.URL(), Url) << "stored exactly as sent";

  Car.AssignFromJSON(QStringLiteral(R"({"price":"abc"})"));
  // The price was 12499.5 before, so a text that is no number sets it to 0 and does not keep the
  // old value or throw.
  EXPECT_EQ(Car.Costs, 0.0);
}

// Differences from the car: the van ignores "intid", reads prices in German format regardless of
// the setting and takes the phone as text alone.
TEST_F(RemoteForm, OtherClassesAssignFromJSON) {
  TTruckSmallDataEntry Van;
  Van.IntID = QStringLiteral("keep");
  Van.Telephone = QStringList{QStringLiteral("0")};
  Van.AssignFromJSON(QStringLiteral(
      R"({"intid":"no","carlabel":"Sprinter","features":"KM: 5 km, EZ: 1/2020, AHK","price":"12499,5","phone":"1\r\n2","url":"u","imgurl":"i"})"));
  EXPECT_EQ(Van.IntID, QStringLiteral("keep"));
  EXPECT_EQ(Van.CarLabel, QStringLiteral("Sprinter"));
  EXPECT_EQ(Van.Costs, 12499.5);
  // "\r\n" counts as one line break, with no empty entry between the numbers, and the old number
  // "0" is replaced.
  EXPECT_EQ(Van.Telephone, QStringList({"1", "2"}));
  EXPECT_TRUE(Van.HasHitch);
  EXPECT_EQ(Van.Kilometer, QStringLiteral("5"));
  Van.AssignFromJSON(QStringLiteral(R"({"price":"abc"})"));
  EXPECT_EQ(Van.Costs, 0.0);
  // From here on the setting is English, so the same text "12499.5" is no number for the van but
  // is one for the car below.
  SetDefaultFormatSettings(EnglishFormatSettings);
  Van.AssignFromJSON(QStringLiteral(R"({"price":"12499.5"})"));
  EXPECT_EQ(Van.Costs, 0.0) << "German always";
  TKFZDataEntry Car;
  Car.AssignFromJSON(QStringLiteral(R"({"price":"12499.5"})"));
  EXPECT_EQ(Car.Costs, 12499.5) << "the user's format";
  EXPECT_THROW(Van.AssignFromJSON(QStringLiteral(R"({"phone":["1"]})")), EJSONError) << "only the car takes arrays";

  TFlinkMarktDataEntry Sale;
  Sale.Telephone = QStringList{QStringLiteral("0")};
  Sale.AssignFromJSON(QStringLiteral(
      R"({"carlabel":"Own","features":"KM: 7 km, EZ: 3/2021","price":"5","phone":"9","url":"u","imgurl":"i"})"));
  // The label lands in the member of the derived class, and the next line checks that the hidden
  // base member stays empty.
  EXPECT_EQ(Sale.CarLabel, QStringLiteral("Own"));
  EXPECT_TRUE(static_cast<TDataEntry&>(Sale).CarLabel.isEmpty());
  EXPECT_EQ(Sale.Kilometer, QStringLiteral("7"));
  EXPECT_EQ(Sale.ConstructionYear, QStringLiteral("3/2021"));
  // Price and phone are in the JSON but are not taken over: the costs stay 0 and the old number
  // "0" stays in the list.
  EXPECT_EQ(Sale.Costs, 0.0);
  EXPECT_EQ(Sale.Telephone, QStringList({"0"}));
  EXPECT_EQ(Sale.PicURL, QStringLiteral("i"));
}

TEST_F(RemoteForm, BadTextsChangeNothing) {
  // Numbers and Booleans now read as text (RemoteFormNumbers); arrays and objects are still bad.
  for (const char* Bad : {"{", "[1]", R"({"carlabel":[5],"price":"1"})", R"({"price":{"v":1}})",
                          R"({"features":[true]})", R"({"carlabel":"x","phone":{"n":"1"}})"}) {
    // The cases cover broken JSON, a top level that is no object, and values of the wrong kind. In
    // the last one a valid label comes before the bad phone, so a record may not be changed until
    // all values have been read.
    auto Car = FeatureRecord(sePKW);
    const QString Before = Car->AsJSON();
    EXPECT_THROW(Car->AssignFromJSON(QString::fromUtf8(Bad)), EJSONError) << Bad;
    // The full form is used as a snapshot, which covers the base and type fields that have a key
    // in it.
    EXPECT_EQ(Car->AsJSON(), Before) << Bad;
  }
}

// ---------------------------------------------------------------------------
// Push form

TEST_F(NotifyForm, GoldenPerClass) {
  // The push form carries the short features text, and unlike the companion-app form it sends all
  // phone numbers, as an array.
  for (const TTypeTexts& Row : TypeTexts()) {
    auto E = FeatureRecord(Row.Type);
    // The number sent is the enum value plus one, so sePKW with value 0 gives 1. arg() applies
    // just to this first literal, before the features text is added, so a percent sign in that
    // text could not be replaced.
    QString Expected = QStringLiteral(R"({"dt":%1,"id":"abc123","cl":"VW Golf \"GTI\"","f":")").arg(int(Row.Type) + 1) +
                       QString::fromUtf8(Row.Short) + QStringLiteral(R"(","c":"12499,5",)");
    // The old price is part of the car's form and of no other class in the table.
    if (Row.Type == sePKW) Expected += QStringLiteral(R"("oc":"13000",)");
    Expected += Golden(R"("p":["089 1234","0171 5678"],"u":"https://{MOBILE}/fahrzeuge/details.html?id=123",)"
                       R"("d":17,"hc":true,"mp":1,"z":"80331","la":48.137,"lo":11.575,"ip":false,"hd":true})");
    EXPECT_EQ(E->AsKTVNotifyJSON(), Expected) << E->ClassName().toStdString();
  }
  auto Car = FeatureRecord(sePKW);
  EXPECT_EQ(Car->AsKTVNotifyJSON(),
            Golden(R"({"dt":1,"id":"abc123","cl":"VW Golf \"GTI\"","f":"150.000 km, 03/2015, 150 PS, Diesel, ABS, )"
                   R"(ESP, Sportpaket, Klima, Alufelgen, Xenon, Leder, Navi","c":"12499,5","oc":"13000",)"
                   R"("p":["089 1234","0171 5678"],"u":"https://{MOBILE}/fahrzeuge/details.html?id=123","d":17,)"
                   R"("hc":true,"mp":1,"z":"80331","la":48.137,"lo":11.575,"ip":false,"hd":true})"));
}

TEST_F(NotifyForm, OldCostsPhonesAndFlags) {
  TKFZDataEntry Car;
  // NaN stands for no old price and drops the key, while 0 is a real value and is sent as "0".
  Car.OldCosts = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Car.AsKTVNotifyObject().contains("oc"));
  Car.OldCosts = 0;
  EXPECT_EQ(Car.AsKTVNotifyObject()["oc"], "0");
  // Without phone numbers the key stays and holds an empty array.
  EXPECT_EQ(Car.AsKTVNotifyObject()["p"], nlohmann::ordered_json::array());
  Car.Offeror = ofPrivate;
  Car.IsCrashCar = false;
  // This value follows Offeror: true for ofPrivate here, false for FillBase's ofDealer in the
  // golden text.
  EXPECT_EQ(Car.AsKTVNotifyObject()["ip"], true);
  EXPECT_EQ(Car.AsKTVNotifyObject()["hd"], false);
  // Values 1 to 7 are the types other than the car, from seTumbril to seBike. The old price is set
  // to 5, so a missing "oc" is due to the class and not to an empty value.
  for (int T = 1; T < 8; ++T) {
    auto E = NewDataEntry(TSearchEntryType(T));
    E->OldCosts = 5;
    const auto J = E->AsKTVNotifyObject();
    EXPECT_FALSE(J.contains("oc")) << T;
    EXPECT_EQ(J["dt"], T + 1);
    // Fifteen keys are the golden text's keys without "oc". A key added to the push form has to be
    // counted here too.
    EXPECT_EQ(J.size(), 15u);
  }
  // As in the companion-app form, the car's prices now follow the English setting while the van's
  // stay German.
  SetDefaultFormatSettings(EnglishFormatSettings);
  Car.Costs = 12499.5;
  Car.OldCosts = 13000.25;
  EXPECT_EQ(Car.AsKTVNotifyObject()["c"], "12499.5");
  EXPECT_EQ(Car.AsKTVNotifyObject()["oc"], "13000.25");
  TTruckSmallDataEntry Van;
  Van.Costs = 12499.5;
  EXPECT_EQ(Van.AsKTVNotifyObject()["c"], "12499,5");

  TFlinkMarktDataEntry Sale;
  // The sale-service class has no push form, so asking for one throws instead of returning an
  // empty object.
  EXPECT_THROW(Sale.AsKTVNotifyObject(), EAbstractError);
}

}  // namespace
