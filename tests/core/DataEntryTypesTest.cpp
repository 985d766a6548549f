/*
 * Checks the field tables of the ad record classes and what is built on them: the full JSON form,
 * reading it back, copying between records and the checked casts. ClassRows states for each class
 * which fields it must have and which text its type keys must give, and FillType produces the
 * values that text expects. The tests then walk over FieldDescs, so a new field is checked once it
 * is in both the table and the row. The sale-service class has no such row and is tested on its
 * own.
 */
#include "DataEntryTestSupport.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Data.Json.h"

#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

class DataEntryTypes : public TDataEntryTest {};

// The expectation for one class, kept by hand apart from the field table so that a slip in the
// table is noticed.
struct TClassRow {
  TSearchEntryType Type;
  const char* ClassName;
  // The values follow from FillType: "HasABS" has 6 letters, so "hasabs" is true, and
  // "HasNavigation" has 13, so it is false. Fields without a JSON key, such as IsAP or
  // ClimateType, do not appear.
  const char* TypeKeys;  // golden text of "datatype" and the type keys
  // Compared as a set of names, so the order here has no effect on the result. It also differs
  // from the order of the keys in some classes.
  std::vector<const char*> Fields;  // in declaration order
};

// Keys and member names are not always spelled alike: the tractor's HasRetader is written as
// "hasretarder" and the camper's HasSeatHeating as "haseatheating". Both sides are expected
// exactly so.
const std::vector<TClassRow>& ClassRows() {
  static const std::vector<TClassRow> Rows = {
    {sePKW, "TKFZDataEntry",
     R"("datatype":1,"fuel":"Fuel","build":"Build","kilometer":"Kilometer","yoc":"ConstructionYear","power":"Power","color":"Color","gear":"Gear","iscrashcar":true,"hasabs":true,"hasesp":true,"hasnavigation":false,"haselectricwindowlift":false,"hasaircondition":false,"hasaluminiumwheels":true,"hassunroof":true,"hasxenon":true,"hasleather":true,"hasallwheel":false,"hasepc":true,"doors":"5","cubiccapacity":"1598,5","emissionclass":"6","generalinspection":"GeneralInspection","previousowners":"2","hassportpackage":false)",
     {"Fuel", "Build", "Kilometer", "ConstructionYear", "Power", "Color", "Gear", "IsAP", "IsCrashCar", "HasABS", "HasESP", "HasNavigation", "HasElectricWindowLift", "HasAirCondition", "HasAluminiumWheels", "HasSunroof", "HasXenon", "HasLeather", "HasAllWheel", "HasEPC", "Doors", "CubicCapacity", "EmissionClass", "GeneralInspection", "PreviousOwners", "HasSportPackage", "IsRankedArea", "ClimateType"}},
    {seTumbril, "TTumbrilDataEntry",
     R"("datatype":2,"axes":"Axes","yoc":"ConstructionYear","totalweight":"TotalWeight","cargo":"Cargo","iscrashcar":true,"hasabs":true,"hasebs":true,"hascrane":true,"hasliftgate":false,"hassuspension":false,"hasdiscbrake":true)",
     {"ConstructionYear", "Axes", "TotalWeight", "Cargo", "IsCrashCar", "HasABS", "HasEBS", "HasCrane", "HasLiftgate", "HasSuspension", "HasDiscBrake"}},
    {seTruckSmall, "TTruckSmallDataEntry",
     R"("datatype":3,"fuel":"Fuel","build":"Build","kilometer":"Kilometer","yoc":"ConstructionYear","power":"Power","color":"Color","gear":"Gear","totalweight":"TotalWeight","iscrashcar":true,"hasabs":true,"hasnavigation":false,"hasaircondition":false,"hasallwheel":false,"hashitch":true,"hasauxiliaryheating":false,"hasslidingdoor":true,"hasdivider":true,"hascentrallocking":false)",
     {"Fuel", "Build", "Kilometer", "ConstructionYear", "Power", "Color", "Gear", "TotalWeight", "IsAP", "IsCrashCar", "IsCommunalCar", "HasABS", "HasNavigation", "HasAirCondition", "HasAllWheel", "HasHitch", "HasAuxiliaryHeating", "HasSlidingDoor", "HasDivider", "HasCentralLocking"}},
    {seTruckBig, "TTruckBigDataEntry",
     R"("datatype":4,"fuel":"Fuel","build":"Build","kilometer":"Kilometer","yoc":"ConstructionYear","power":"Power","color":"Color","gear":"Gear","drivingcab":"DrivingCab","emissionclass":"EmissionClass","axes":"Axes","totalweight":"TotalWeight","iscrashcar":true,"hasabs":true,"hasnavigation":false,"hasaircondition":false,"hasallwheel":false,"hashitch":true,"hasauxiliaryheating":false,"hasebs":true,"hashydraulics":false,"hasintarder":false,"hascompressor":false,"hascrane":true,"hasliftgate":false,"hasretarder":false)",
     {"Fuel", "Build", "Kilometer", "ConstructionYear", "Power", "Color", "Gear", "DrivingCab", "EmissionClass", "Axes", "TotalWeight", "IsAP", "IsCrashCar", "IsCommunalCar", "HasABS", "HasNavigation", "HasAirCondition", "HasAllWheel", "HasHitch", "HasAuxiliaryHeating", "HasEBS", "HasHydraulics", "HasIntarder", "HasCompressor", "HasCrane", "HasLiftgate", "HasRetarder"}},
    {seTrailer, "TTrailerDataEntry",
     R"("datatype":5,"yoc":"ConstructionYear","axes":"Axes","totalweight":"TotalWeight","cargo":"Cargo","iscrashcar":true,"hasabs":true,"hasebs":true,"hassuspension":false,"hasdiscbrake":true)",
     {"ConstructionYear", "Axes", "TotalWeight", "Cargo", "IsAP", "IsCrashCar", "HasABS", "HasEBS", "HasSuspension", "HasDiscBrake"}},
    {seTractor, "TTractorDataEntry",
     R"("datatype":6,"fuel":"Fuel","build":"Build","kilometer":"Kilometer","yoc":"ConstructionYear","power":"Power","color":"Color","gear":"Gear","drivingcab":"DrivingCab","axes":"Axes","emissionclass":"EmissionClass","iscrashcar":true,"hasabs":true,"hasesp":true,"hasnavigation":false,"hasaircondition":false,"hasallwheel":false,"hasauxiliaryheating":false,"hasebs":true,"hashydraulics":false,"hasintarder":false,"hascompressor":false,"hasretarder":true,"hasfullcasing":false)",
     {"Fuel", "Build", "Kilometer", "ConstructionYear", "Power", "Color", "Gear", "EmissionClass", "DrivingCab", "Axes", "IsCrashCar", "HasABS", "HasESP", "HasNavigation", "HasAirCondition", "HasAllWheel", "HasAuxiliaryHeating", "HasEBS", "HasHydraulics", "HasIntarder", "HasCompressor", "HasRetader", "HasFullCasing"}},
    {seCamper, "TCamperDataEntry",
     R"("datatype":7,"fuel":"Fuel","kilometer":"Kilometer","yoc":"ConstructionYear","power":"Power","color":"Color","gear":"Gear","iscrashcar":true,"hasabs":true,"hasnavigation":false,"hasaircondition":false,"hasepc":true,"hashitch":true,"hasparticlefilter":false,"haseatheating":true,"hasallwheel":false,"hasauxiliaryheating":false,"hastempomat":false,"hascentrallock":true,"hastv":false)",
     {"Fuel", "Kilometer", "ConstructionYear", "Power", "Color", "Gear", "IsAP", "IsCrashCar", "HasABS", "HasNavigation", "HasAirCondition", "HasAllWheel", "HasEPC", "HasHitch", "HasParticleFilter", "HasSeatHeating", "HasAuxiliaryHeating", "HasTempomat", "HasCentralLock", "HasTV"}},
    {seBike, "TBikeDataEntry",
     R"("datatype":8,"fuel":"Fuel","kilometer":"Kilometer","yoc":"ConstructionYear","power":"Power","color":"Color","gear":"Gear","iscrashcar":true,"hasabs":true,"ca":"CA","hascatalyzer":true,"haskickstarter":true,"haselectricstarter":true)",
     {"Fuel", "Kilometer", "ConstructionYear", "Power", "Color", "Gear", "CA", "IsCrashCar", "HasABS", "HasCatalyzer", "HasKickStarter", "HasElectricStarter"}},
  };
  return Rows;
}

// Every field of the type table: texts get their property name, Booleans
// are true when the name has an even length; the car's numbers and the
// keyless fields get fixed values.
void FillType(TDataEntry& E) {
  for (const TDataFieldDesc& D : E.FieldDescs()) {
    // The member variant holds pointers to different field types, so the generic lambda is
    // compiled once for each. Number members match neither branch and keep their value until the
    // casts below.
    std::visit(
        [&](auto M) {
          using V = std::decay_t<decltype(E.*M)>;
          if constexpr (std::is_same_v<V, QString>) E.*M = QString::fromLatin1(D.Name);
          else if constexpr (std::is_same_v<V, bool>) E.*M = (std::strlen(D.Name) % 2) == 0;
        },
        D.Member);
  }
  // dynamic_cast gives null for the other classes, so one function can serve them all.
  if (auto* Car = dynamic_cast<TKFZDataEntry*>(&E)) {
    Car->Doors = 5;
    Car->CubicCapacity = 1598.5;
    Car->EmissionClass = 6;
    Car->PreviousOwners = 2;
    // Fields without a JSON key get a value other than the default, so that the round trip test
    // can tell that they were lost.
    Car->IsAP = true;
    Car->IsRankedArea = true;
    Car->ClimateType = 3;
  }
  // Needed because the parity rule alone would leave IsCommunalCar, with its 13 letters, at false.
  if (auto* Van = dynamic_cast<TTruckSmallDataEntry*>(&E)) Van->IsAP = Van->IsCommunalCar = true;
  if (auto* Truck = dynamic_cast<TTruckBigDataEntry*>(&E)) Truck->IsAP = Truck->IsCommunalCar = true;
  if (auto* Semi = dynamic_cast<TTrailerDataEntry*>(&E)) Semi->IsAP = true;
  if (auto* Caravan = dynamic_cast<TCamperDataEntry*>(&E)) Caravan->IsAP = true;
}

// FillBase and FillType together: the record whose full form is BaseGoldenJSON plus the TypeKeys
// of its row.
std::unique_ptr<TDataEntry> FullRecord(TSearchEntryType AType) {
  auto E = NewDataEntry(AType);
  FillBase(*E);
  FillType(*E);
  return E;
}

// Compares each field table with the declared names, then checks the default values and the lookup
// by name.
TEST_F(DataEntryTypes, FieldTables) {
  for (const TClassRow& Row : ClassRows()) {
    auto E = NewDataEntry(Row.Type);
    EXPECT_EQ(E->ClassName(), QLatin1String(Row.ClassName));
    const auto Descs = E->FieldDescs();
    std::set<QString> TableNames;
    std::set<const void*> Members;
    for (const TDataFieldDesc& D : Descs) {
      TableNames.insert(QLatin1String(D.Name));
      // Collects the address of each member. insert() reports false if it is already there, so two
      // table entries that point to the same member fail even if their names differ.
      std::visit([&](auto M) { EXPECT_TRUE(Members.insert(&(E.get()->*M)).second) << D.Name; }, D.Member);
      // The database column, where the storage layer names one, is never empty.
      if (D.Column != nullptr) {
        EXPECT_NE(D.Column[0], '\0') << D.Name;
      }
    }
    std::set<QString> Declared;
    for (const char* F : Row.Fields) Declared.insert(QLatin1String(F));
    // The two sets would hide a name entered twice, so the number of entries is compared as well.
    EXPECT_EQ(Descs.size(), Row.Fields.size()) << Row.ClassName;
    EXPECT_EQ(TableNames, Declared) << Row.ClassName;
    // New records start empty.
    for (const TDataFieldDesc& D : Descs) {
      std::visit([&](auto M) {
        using V = std::decay_t<decltype(E.get()->*M)>;
        // V{} is the empty text, false or zero, depending on the type of the member.
        EXPECT_EQ(E.get()->*M, V{}) << D.Name;
      }, D.Member);
    }
  }
  TKFZDataEntry Car;
  // The lookup ignores upper and lower case, in the name asked for as well as in the table.
  for (const char* Name : {"constructionyear", "KILOMETER", "power"}) {
    const TDataFieldDesc* D = FindDataField(Car, QLatin1String(Name));
    ASSERT_NE(D, nullptr) << Name;
  }
  Car.ConstructionYear = QStringLiteral("03/2015");
  Car.CubicCapacity = 1.5;
  Car.HasABS = true;
  EXPECT_EQ(DataFieldText(Car, *FindDataField(Car, QStringLiteral("constructionyear"))), QStringLiteral("03/2015"));
  // Numbers come out as text with a German comma and true comes out as "1". The round trip and
  // assign tests compare fields through this text.
  EXPECT_EQ(DataFieldText(Car, *FindDataField(Car, QStringLiteral("cubiccapacity"))), QStringLiteral("1,5"));
  EXPECT_EQ(DataFieldText(Car, *FindDataField(Car, QStringLiteral("hasabs"))), QStringLiteral("1"));
  // A field that exists in another class gives null here, so the lookup is bound to the class of
  // the record.
  EXPECT_EQ(FindDataField(Car, QStringLiteral("Axes")), nullptr);
  TTumbrilDataEntry Trailer;
  EXPECT_EQ(FindDataField(Trailer, QStringLiteral("kilometer")), nullptr);
}

TEST_F(DataEntryTypes, FullFormGolden) {
  for (const TClassRow& Row : ClassRows()) {
    auto E = FullRecord(Row.Type);
    // Joins the open base text, a comma and the type keys, so the comparison covers the order of
    // the keys as well as their values.
    EXPECT_EQ(E->AsJSON(), BaseGoldenJSON() + QLatin1Char(',') + QString::fromUtf8(Row.TypeKeys) + QLatin1Char('}'))
        << Row.ClassName;
  }
  // Special spellings and encodings, set field by field.
  TTractorDataEntry Tractor;
  // The member and its key differ by one letter, so the key is checked by itself here.
  Tractor.HasRetader = true;
  EXPECT_NE(Tractor.AsJSON().indexOf(QStringLiteral("\"hasretarder\":true")), -1);
  TCamperDataEntry Caravan;
  Caravan.HasSeatHeating = true;
  // The next key is part of the search text, which also pins the place of this one.
  EXPECT_NE(Caravan.AsJSON().indexOf(QStringLiteral("\"haseatheating\":true,\"hasallwheel\":false")), -1);
  TKFZDataEntry Car;
  Car.CubicCapacity = 1598.0;
  Car.Doors = -3;
  // The car's numbers are written as texts. A whole value has no decimals, so 1598.0 gives "1598",
  // and a negative number keeps its sign.
  EXPECT_NE(Car.AsJSON().indexOf(QStringLiteral("\"doors\":\"-3\",\"cubiccapacity\":\"1598\"")), -1);
  // Tells the two number formats within one record apart: the price follows this setting, the
  // cubic capacity keeps the comma.
  SetDefaultFormatSettings(EnglishFormatSettings);
  Car.CubicCapacity = 1.25;
  Car.Costs = 2.5;
  const QString Text = Car.AsJSON();
  EXPECT_NE(Text.indexOf(QStringLiteral("\"cubiccapacity\":\"1,25\"")), -1) << "always German";
  EXPECT_NE(Text.indexOf(QStringLiteral("\"costs\":\"2.5\"")), -1) << "the user's format";
}

TEST_F(DataEntryTypes, FullFormRoundTrip) {
  for (const TClassRow& Row : ClassRows()) {
    auto E = FullRecord(Row.Type);
    const QString Text = E->AsJSON();
    // The text goes through a UTF-8 std::string, so names such as "München" are part of the trip.
    const auto R = CreateDataEntryFromJson(Row.Type, nlohmann::json::parse(Text.toStdString()));
    ASSERT_EQ(R->ClassName(), QLatin1String(Row.ClassName));
    // Writing the record that was read gives the same text again, so nothing in the form is lost
    // or changed by reading it.
    EXPECT_EQ(R->AsJSON(), Text) << Row.ClassName;
    for (const TDataFieldDesc& D : R->FieldDescs()) {
      // Fields without a key cannot come back and must hold their default, shown as "0". The
      // second check proves that the source had a value there, as otherwise the first would say
      // nothing.
      if (D.JsonKey != nullptr) {
        EXPECT_EQ(DataFieldText(*R, D), DataFieldText(*E, D)) << Row.ClassName << "." << D.Name;
      } else {
        EXPECT_TRUE(DataFieldText(*R, D) == QStringLiteral("0")) << Row.ClassName << "." << D.Name << " is in no form";
        EXPECT_FALSE(DataFieldText(*E, D) == QStringLiteral("0")) << "the filled record had it set";
      }
    }
    EXPECT_EQ(R->CarLabel, E->CarLabel);
    EXPECT_EQ(R->Costs, E->Costs);
    // FillBase sets a description, but the full form has no key for it.
    EXPECT_TRUE(R->Description.isEmpty());
  }
}

TEST_F(DataEntryTypes, CarNumberKeys) {
  const struct {
    const char* Json;
    int Doors;
    double Cubic;
  } Cases[] = {
      {R"({"doors":"x","cubiccapacity":"1,6"})", 0, 1.6},
      {R"({"doors":"4","cubiccapacity":"1.6"})", 4, 0},
      {R"({"doors":" 3 ","cubiccapacity":"1.600,5"})", 0, 0},  // strict: no blanks, no group separators
      {R"({"doors":"3.0","cubiccapacity":"-2,5"})", 0, -2.5},
      {R"({"doors":"","cubiccapacity":""})", 0, 0},
      {R"({})", 0, 0},
  };
  // Both numbers are read strictly in German notation. "1,6" gives 1.6, but "1.6" gives 0, and so
  // does "1.600,5" because of its group separator. Doors takes whole numbers alone, so "3.0" gives
  // 0. A text that is no number gives 0 and no exception.
  for (const auto& C : Cases) {
    const auto R = TKFZDataEntry::CreateFromJson(nlohmann::json::parse(C.Json));
    EXPECT_EQ(R->Doors, C.Doors) << C.Json;
    EXPECT_EQ(R->CubicCapacity, C.Cubic) << C.Json;
    // Keys missing from the object leave their fields at the default.
    EXPECT_EQ(R->EmissionClass, 0);
    EXPECT_TRUE(R->Fuel.isEmpty());
    EXPECT_FALSE(R->HasABS);
  }
  // Numbers read as text now (RemoteFormNumbers); arrays and objects are still no text.
  EXPECT_THROW(TKFZDataEntry::CreateFromJson(nlohmann::json::parse(R"({"fuel":[5]})")), EJSONError);
  EXPECT_THROW(TKFZDataEntry::CreateFromJson(nlohmann::json::parse(R"({"doors":{"n":5}})")), EJSONError);
  // A Boolean has to be a real JSON Boolean, the text "true" is refused.
  EXPECT_THROW(TBikeDataEntry::CreateFromJson(nlohmann::json::parse(R"({"hasabs":"true"})")), EJSONError);
}

TEST_F(DataEntryTypes, SaleServiceRecord) {
  // A car's full text serves as input, so keys such as "kilometer" and "power" are present. The
  // sale-service class takes over the base fields and leaves its own members empty.
  auto Car = FullRecord(sePKW);
  const auto R = TFlinkMarktDataEntry::CreateFromJson(nlohmann::json::parse(Car->AsJSON().toStdString()));
  EXPECT_EQ(R->AsSearchEntryType(), seFlinkmarkt);
  EXPECT_EQ(R->ID, 42);
  // "carlabel" goes to the base member. The cast is needed to reach it, because the class has a
  // CarLabel of its own that hides it.
  EXPECT_EQ(static_cast<TDataEntry&>(*R).CarLabel, Car->CarLabel);
  EXPECT_TRUE(R->CarLabel.isEmpty());
  EXPECT_TRUE(R->Build.isEmpty());
  EXPECT_TRUE(R->Kilometer.isEmpty());
  EXPECT_TRUE(R->ConstructionYear.isEmpty());
  EXPECT_TRUE(R->Power.isEmpty());
  EXPECT_TRUE(R->Description.isEmpty());
  // There is no full form and no push form for this class, so both throw.
  EXPECT_THROW(R->AsJSON(), EAbstractError);
  EXPECT_THROW(R->AsKTVNotifyJSON(), EAbstractError);
  EXPECT_THROW(R->AsKTVNotifyObject(), EAbstractError);

  TFlinkMarktDataEntry F;
  F.CarLabel = QStringLiteral("own");
  F.Description = QStringLiteral("own text");
  // Data members are not virtual: the type of the reference decides which CarLabel is meant.
  // Through Base it is the base member, through F the one of the class.
  TDataEntry& Base = F;
  Base.CarLabel = QStringLiteral("base");
  EXPECT_EQ(Base.CarLabel, QStringLiteral("base"));
  EXPECT_EQ(F.CarLabel, QStringLiteral("own"));
  EXPECT_TRUE(Base.Description.isEmpty());
  // The base JSON is built from the base member, so the label of the derived class is not in it.
  EXPECT_EQ(F.GetBaseJSON()["carlabel"], "base");

  TFlinkMarktDataEntry Copy;
  // Assign has to copy both labels, the hidden one and the one that hides it.
  Copy.Assign(&F);
  EXPECT_EQ(Copy.CarLabel, QStringLiteral("own"));
  EXPECT_EQ(Copy.Description, QStringLiteral("own text"));
  EXPECT_EQ(static_cast<TDataEntry&>(Copy).CarLabel, QStringLiteral("base"));
}

// Between records of one class everything is copied. Between different classes just the base
// fields are.
TEST_F(DataEntryTypes, AssignSameAndOtherClass) {
  for (const TClassRow& Row : ClassRows()) {
    auto Source = FullRecord(Row.Type);
    auto Target = NewDataEntry(Row.Type);
    Target->Assign(Source.get());
    for (const TDataFieldDesc& D : Target->FieldDescs())
      EXPECT_EQ(DataFieldText(*Target, D), DataFieldText(*Source, D)) << Row.ClassName << "." << D.Name;
    EXPECT_EQ(Target->ID, 42);
  }
  for (const TClassRow& TargetRow : ClassRows()) {
    for (const TClassRow& SourceRow : ClassRows()) {
      // Leaves 56 pairs of different classes out of 64.
      if (TargetRow.Type == SourceRow.Type) continue;
      auto Source = FullRecord(SourceRow.Type);
      auto Target = NewDataEntry(TargetRow.Type);
      Target->Assign(Source.get());
      EXPECT_EQ(Target->ID, 42);
      EXPECT_EQ(Target->CarLabel, Source->CarLabel);
      for (const TDataFieldDesc& D : Target->FieldDescs()) {
        const QString V = DataFieldText(*Target, D);
        // Each field of the type table must still have its default, even where both classes have
        // one of the same name, such as Kilometer. Assign therefore does not match fields by name.
        EXPECT_TRUE(V.isEmpty() || V == QStringLiteral("0")) << TargetRow.ClassName << "." << D.Name << " from "
                                                             << SourceRow.ClassName;
      }
    }
  }
  TFlinkMarktDataEntry Sale;
  Sale.CarLabel = QStringLiteral("own");
  TKFZDataEntry Car;
  Car.Assign(&Sale);
  // The sale record's own label is set and its base label is empty, so an empty result shows which
  // of them was read.
  EXPECT_TRUE(Car.CarLabel.isEmpty()) << "the base CarLabel is copied, not the hidden one";
}

TEST_F(DataEntryTypes, CastsAndTypes) {
  using TCast = std::function<TDataEntry*(TDataEntry*)>;
  // The order has to match TSearchEntryType, because the loop below uses the type's number as the
  // index into this array.
  const TCast Casts[] = {
      [](TDataEntry* E) { return AsKFZDataEntry(E); },        [](TDataEntry* E) { return AsTumbrilDataEntry(E); },
      [](TDataEntry* E) { return AsTruckSmallDataEntry(E); }, [](TDataEntry* E) { return AsTruckBigDataEntry(E); },
      [](TDataEntry* E) { return AsTrailerDataEntry(E); },    [](TDataEntry* E) { return AsTractorDataEntry(E); },
      [](TDataEntry* E) { return AsCamperDataEntry(E); },     [](TDataEntry* E) { return AsBikeDataEntry(E); },
      [](TDataEntry* E) { return AsFlinkMarktDataEntry(E); },
  };
  // Null is passed through as null and is no failed cast.
  for (const TCast& Cast : Casts) EXPECT_EQ(Cast(nullptr), nullptr);
  for (int T = 0; T < 9; ++T) {
    auto E = NewDataEntry(TSearchEntryType(T));
    EXPECT_EQ(E->AsSearchEntryType(), TSearchEntryType(T));
    EXPECT_EQ(E->NewOfSameClass()->ClassName(), E->ClassName());
    // Tries each cast on each class, 81 pairs in all. The matching one returns the same object,
    // each other one throws and does not return null.
    for (int C = 0; C < 9; ++C) {
      if (C == T) {
        EXPECT_EQ(Casts[C](E.get()), E.get());
      } else {
        EXPECT_THROW(Casts[C](E.get()), EInvalidCast) << T << "/" << C;
      }
    }
    // Type 8 is the sale-service record, whose AsJSON throws, so it is left out of the "datatype"
    // check.
    if (T < 8) {
      EXPECT_EQ(nlohmann::json::parse(E->AsJSON().toStdString())["datatype"], T + 1);
    }
  }
  TTumbrilDataEntry Tumbril;
  EXPECT_THROW(AsKFZDataEntry(&Tumbril), EInvalidCast);
  // A plain base record has no ad type of its own, so a cast to the car throws, while
  // NewOfSameClass still gives another plain base record.
  TDataEntry Bare;
  EXPECT_THROW(AsKFZDataEntry(&Bare), EInvalidCast);
  EXPECT_EQ(Bare.NewOfSameClass()->ClassName(), QStringLiteral("TDataEntry"));
}

}  // namespace
