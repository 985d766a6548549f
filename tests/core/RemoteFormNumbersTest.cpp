// Numbers and Booleans where a JSON form of the ad records holds a text. The
// forms' rule is that a value that is no array is read as text: a record that
// comes back with "phone":491511234 keeps its phone number instead of being
// refused. Every table below crosses the fields of a form with the JSON kinds.

#include "DataEntryTestSupport.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Data.Json.h"

#include <functional>
#include <optional>
#include <vector>

namespace {

class RemoteFormNumbers : public TDataEntryTest {};

using S = QString;

// One JSON value and what a text field reads from it (nullopt: EJSONError).
struct TTextKind {
  // Raw JSON, so a text carries its own quotes. That is how the tables tell "4" from 4.
  const char* Json;
  std::optional<const char*> Text;
};

// A number is expected as it was written where possible: 18446744073709551615 would be rounded if
// it passed through a double, and 12500.0 keeps its ".0". 1e300 comes out as 1e+300 and null as an
// empty text. Arrays and objects are refused.
const std::vector<TTextKind>& TextKinds() {
  static const std::vector<TTextKind> Kinds = {
      {R"("0151 234")", "0151 234"},
      {"491511234", "491511234"},
      {"-5", "-5"},
      {"0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"12500.5", "12500.5"},
      {"0.1", "0.1"},
      {"1e300", "1e+300"},
      {"12500.0", "12500.0"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {R"(["1"])", std::nullopt},
      {R"({"a":1})", std::nullopt},
  };
  return Kinds;
}

// One JSON value and what a float field kept as text reads from it under a
// German format (nullopt: EJSONError).
struct TNumberKind {
  const char* Json;
  std::optional<double> Value;
};

// A text goes through the German format, so "12500,5" is 12500.5, while a JSON number is taken by
// value. What is neither, such as "abc", true or null, gives 0 and no error; arrays and objects
// are refused.
const std::vector<TNumberKind>& NumberKinds() {
  static const std::vector<TNumberKind> Kinds = {
      {R"("12500")", 12500},
      {R"("12500,5")", 12500.5},
      {R"("abc")", 0},
      {"12500", 12500},
      {"12500.5", 12500.5},  // the value: its text "12500.5" is no German number
      {"-0.25", -0.25},
      {"1e300", 1e300},
      {"true", 0},
      {"null", 0},
      {"[12500]", std::nullopt},
      {"{}", std::nullopt},
  };
  return Kinds;
}

// Puts the value in without quoting or escaping it, so it has to be valid JSON already: price and
// 12500.5 give {"price":12500.5}.
QString Key(const char* AKey, const char* AValue) {
  return S::fromUtf8("{\"") + S::fromUtf8(AKey) + S::fromUtf8("\":") + S::fromUtf8(AValue) + S::fromUtf8("}");
}

// A reader of one form: fills a fresh record from a JSON text and answers the
// field's text.
struct TTextField {
  // Appears in failure messages only; the record type is fixed inside Read.
  const char* Form;
  const char* Key;
  std::function<QString(const QString&)> Read;
};

// TRecord has to be named at the call, since it cannot be deduced from a lambda passed as
// std::function. AGet is captured by value because the returned function outlives this call.
template <typename TRecord>
std::function<QString(const QString&)> RemoteText(std::function<QString(TRecord&)> AGet) {
  return [AGet](const QString& AJson) {
    TRecord R;
    R.AssignFromJSON(AJson);
    return AGet(R);
  };
}

// The counterpart for the full form: the record is created from parsed JSON and a type, instead of
// being filled by AssignFromJSON.
std::function<QString(const QString&)> FullText(TSearchEntryType AType, std::function<QString(TDataEntry&)> AGet) {
  return [AType, AGet](const QString& AJson) {
    const auto R = CreateDataEntryFromJson(AType, ParseJsonText(AJson));
    return AGet(*R);
  };
}

// One phone number comes out as the plain text, so phones fit the same table as single fields. An
// empty list and a list with one empty number both give an empty text, so a test that must tell
// them apart compares the list itself.
QString Phones(const TDataEntry& E) {
  return E.Telephone.join(QLatin1Char('|'));
}

// std::get throws if the member is not a text, so the caller has to check the kind of the field
// first.
QString TypeText(const TDataEntry& E, const TDataFieldDesc& D) {
  return E.*std::get<QString TDataEntry::*>(D.Member);
}

}  // namespace

// Twelve fields are crossed with fourteen kinds of value, and each read starts from a fresh
// record. The phone of the car is not among them, because it also accepts an array and would break
// the rule for ["1"]; CarPhonesTakeEveryKind covers it.
TEST_F(RemoteFormNumbers, TextFieldsOfTheCompanionForm) {
  const std::vector<TTextField> Fields = {
      {"car", "intid", RemoteText<TKFZDataEntry>([](TKFZDataEntry& R) { return R.IntID; })},
      {"car", "carlabel", RemoteText<TKFZDataEntry>([](TKFZDataEntry& R) { return R.CarLabel; })},
      {"car", "url", RemoteText<TKFZDataEntry>([](TKFZDataEntry& R) { return R.URL(); })},
      {"car", "imgurl", RemoteText<TKFZDataEntry>([](TKFZDataEntry& R) { return R.PicURL; })},
      {"van", "carlabel", RemoteText<TTruckSmallDataEntry>([](TTruckSmallDataEntry& R) { return R.CarLabel; })},
      {"van", "url", RemoteText<TTruckSmallDataEntry>([](TTruckSmallDataEntry& R) { return R.URL(); })},
      {"van", "imgurl", RemoteText<TTruckSmallDataEntry>([](TTruckSmallDataEntry& R) { return R.PicURL; })},
      {"van", "phone", RemoteText<TTruckSmallDataEntry>([](TTruckSmallDataEntry& R) { return Phones(R); })},
      {"bike", "phone", RemoteText<TBikeDataEntry>([](TBikeDataEntry& R) { return Phones(R); })},
      {"sale", "carlabel", RemoteText<TFlinkMarktDataEntry>([](TFlinkMarktDataEntry& R) { return R.CarLabel; })},
      {"sale", "url", RemoteText<TFlinkMarktDataEntry>([](TFlinkMarktDataEntry& R) { return R.URL(); })},
      {"sale", "imgurl", RemoteText<TFlinkMarktDataEntry>([](TFlinkMarktDataEntry& R) { return R.PicURL; })},
  };
  for (const TTextField& F : Fields) {
    for (const TTextKind& K : TextKinds()) {
      const QString Json = Key(F.Key, K.Json);
      if (K.Text) EXPECT_EQ(F.Read(Json), S::fromUtf8(*K.Text)) << F.Form << " " << Json.toStdString();
      else EXPECT_THROW(F.Read(Json), EJSONError) << F.Form << " " << Json.toStdString();
    }
  }
}

TEST_F(RemoteFormNumbers, FeaturesTakeNumbersAndBooleansAsText) {
  // A number is no features text the parser knows: nothing is set, nothing is refused.
  for (const TTextKind& K : TextKinds()) {
    const QString Json = Key("features", K.Json);
    // Both records are new in each round, so a flag set by one kind of value cannot carry over to
    // the next.
    TKFZDataEntry Car;
    TFlinkMarktDataEntry Sale;
    if (K.Text) {
      EXPECT_NO_THROW(Car.AssignFromJSON(Json)) << Json.toStdString();
      EXPECT_NO_THROW(Sale.AssignFromJSON(Json)) << Json.toStdString();
      EXPECT_FALSE(Car.HasABS);
      EXPECT_TRUE(Sale.Kilometer.isEmpty());
    } else {
      EXPECT_THROW(Car.AssignFromJSON(Json), EJSONError) << Json.toStdString();
      EXPECT_THROW(Sale.AssignFromJSON(Json), EJSONError) << Json.toStdString();
    }
  }
}

// The car alone takes an array of phone numbers (appended to those it has).
TEST_F(RemoteFormNumbers, CarPhonesTakeEveryKind) {
  for (const TTextKind& K : TextKinds()) {
    const QString Json = Key("phone", K.Json);
    TKFZDataEntry Car;
    // The number already there tells the two behaviours apart: an array adds to the list, a single
    // value replaces it.
    Car.Telephone = QStringList{S("0")};
    // The table marks the array as refused, which does not hold for this field, so it is
    // recognised by its first character before K.Text is looked at.
    if (K.Json[0] == '[') {
      Car.AssignFromJSON(Json);
      EXPECT_EQ(Car.Telephone, QStringList({S("0"), S("1")})) << Json.toStdString();
    } else if (K.Text) {
      Car.AssignFromJSON(Json);
      EXPECT_EQ(Phones(Car), S::fromUtf8(*K.Text)) << Json.toStdString();
    } else {
      EXPECT_THROW(Car.AssignFromJSON(Json), EJSONError) << Json.toStdString();
    }
  }
  // The elements of an array follow the text rule one by one, so 12.5 and true become "12.5" and
  // "true". A null outside an array leaves an empty list, and the "0" is gone.
  const struct {
    const char* Json;
    QStringList Phones;
  } Cases[] = {
      {R"({"phone":[491511234]})", {"0", "491511234"}},
      {R"({"phone":["0151",491511234,12.5,true]})", {"0", "0151", "491511234", "12.5", "true"}},
      {R"({"phone":491511234})", {"491511234"}},
      {R"({"phone":null})", {}},
  };
  for (const auto& C : Cases) {
    TKFZDataEntry Car;
    Car.Telephone = QStringList{S("0")};
    Car.AssignFromJSON(S::fromUtf8(C.Json));
    EXPECT_EQ(Car.Telephone, C.Phones) << C.Json;
  }
}

TEST_F(RemoteFormNumbers, ARefetchedRecordKeepsItsNumbers) {
  TKFZDataEntry Car;
  Car.Telephone = QStringList{S("old")};
  // The id and the phone come as numbers here, next to ordinary texts. The features text still has
  // to be parsed in the same pass: it supplies the ABS flag and the 9 of "KM: 9 km".
  Car.AssignFromJSON(S(R"({"intid":7781,"carlabel":"VW Golf","features":"KM: 9 km, EZ: 1/2020, ABS",)"
                       R"("price":12500,"phone":491511234,"url":"https://a.invalid/1","imgurl":""})"));
  EXPECT_EQ(Car.IntID, S("7781"));
  EXPECT_EQ(Car.Costs, 12500.0);
  // The single number replaces "old" instead of joining it.
  EXPECT_EQ(Car.Telephone, QStringList{S("491511234")});
  EXPECT_TRUE(Car.HasABS);
  EXPECT_EQ(Car.Kilometer, S("9"));

  TTruckSmallDataEntry Van;
  Van.AssignFromJSON(S(R"({"carlabel":"Sprinter","price":12500.5,"phone":491511234})"));
  EXPECT_EQ(Van.Costs, 12500.5);
  EXPECT_EQ(Van.Telephone, QStringList{S("491511234")});
}

TEST_F(RemoteFormNumbers, PricesOfTheCompanionForm) {
  for (const TNumberKind& K : NumberKinds()) {
    const QString Json = Key("price", K.Json);
    for (TSearchEntryType Type : {sePKW, seTruckSmall, seTractor}) {
      auto E = NewDataEntry(Type);
      // A value no row of the table yields. A price that was not read at all would stay at 77 and
      // so differ from one that was read as 0.
      E->Costs = 77;
      if (K.Value) {
        E->AssignFromJSON(Json);
        EXPECT_EQ(E->Costs, *K.Value) << Type << " " << Json.toStdString();
      } else {
        EXPECT_THROW(E->AssignFromJSON(Json), EJSONError) << Type << " " << Json.toStdString();
        // The exception must leave the record with its former price.
        EXPECT_EQ(E->Costs, 77.0) << "a bad text changes nothing";
      }
    }
  }
}

TEST_F(RemoteFormNumbers, BaseKeysOfTheFullForm) {
  std::vector<TTextField> Fields;
  // Enters each key twice, once for a car and once for a sale, so the nine calls below make
  // eighteen rows.
  const auto Text = [&](const char* AKey, std::function<QString(TDataEntry&)> AGet) {
    Fields.push_back({"full", AKey, FullText(sePKW, AGet)});
    Fields.push_back({"full sale", AKey, FullText(seFlinkmarkt, AGet)});
  };
  Text("intid", [](TDataEntry& E) { return E.IntID; });
  Text("url", [](TDataEntry& E) { return E.URL(); });
  Text("picurl", [](TDataEntry& E) { return E.PicURL; });
  Text("carlabel", [](TDataEntry& E) { return E.CarLabel; });
  Text("postalcode", [](TDataEntry& E) { return E.Postalcode; });
  Text("city", [](TDataEntry& E) { return E.City; });
  Text("country", [](TDataEntry& E) { return E.Country; });
  Text("telephone", [](TDataEntry& E) { return Phones(E); });
  Text("desc", [](TDataEntry& E) { return E.Description; });
  for (const TTextField& F : Fields) {
    for (const TTextKind& K : TextKinds()) {
      const QString Json = Key(F.Key, K.Json);
      if (K.Text) EXPECT_EQ(F.Read(Json), S::fromUtf8(*K.Text)) << F.Form << " " << Json.toStdString();
      else EXPECT_THROW(F.Read(Json), EJSONError) << F.Form << " " << Json.toStdString();
    }
  }

  for (const char* Price : {"costs", "oldcosts", "rankedcosts"}) {
    for (const TNumberKind& K : NumberKinds()) {
      const QString Json = Key(Price, K.Json);
      if (!K.Value) {
        EXPECT_THROW(CreateDataEntryFromJson(sePKW, ParseJsonText(Json)), EJSONError) << Json.toStdString();
        // There is no value to compare for a refused kind, and reading the empty optional would be
        // undefined.
        continue;
      }
      const auto E = CreateDataEntryFromJson(sePKW, ParseJsonText(Json));
      // Price is a plain character pointer. Wrapping both sides in S compares the characters;
      // comparing the pointers would not.
      const double Read = S(Price) == S("costs") ? E->Costs : S(Price) == S("oldcosts") ? E->OldCosts : E->RankedCosts();
      EXPECT_EQ(Read, *K.Value) << Json.toStdString();
    }
  }
}

// Every key of every type table: texts by the text rule, integers and floats
// kept as text by the number rules, Booleans as before.
TEST_F(RemoteFormNumbers, TypeKeysOfTheFullForm) {
  // An integer field takes a whole number, as a number or as text. Everything else of a simple
  // kind gives 0 without an error, and that includes 4.0, which is not cut to 4.
  const struct {
    const char* Json;
    qint32 Value;
  } IntKinds[] = {
      {R"("4")", 4}, {"4", 4}, {"-4", -4}, {"4.0", 0}, {"4.5", 0}, {R"("x")", 0}, {"true", 0}, {"null", 0},
  };
  int Texts = 0, Ints = 0, Floats = 0;
  for (TSearchEntryType Type : {sePKW, seTumbril, seTruckSmall, seTruckBig, seTrailer, seTractor, seCamper, seBike}) {
    // Supplies only the field descriptions of its type. The values are read into new entries, so
    // no row sees what an earlier one left behind.
    const auto Probe = NewDataEntry(Type);
    for (const TDataFieldDesc& D : Probe->FieldDescs()) {
      // A field without a key has no place in the JSON form, so there is nothing to read.
      if (D.JsonKey == nullptr) continue;
      const std::string Where = Probe->ClassName().toStdString() + "." + D.JsonKey + " ";
      // Member is a variant of member pointers, and the alternative it holds tells the kind of the
      // field. The branches below follow from that, so a field added to a type table is tested
      // without a change here.
      if (std::holds_alternative<QString TDataEntry::*>(D.Member)) {
        ++Texts;
        for (const TTextKind& K : TextKinds()) {
          const QString Json = Key(D.JsonKey, K.Json);
          if (!K.Text) {
            EXPECT_THROW(CreateDataEntryFromJson(Type, ParseJsonText(Json)), EJSONError) << Where << K.Json;
            continue;
          }
          const auto E = CreateDataEntryFromJson(Type, ParseJsonText(Json));
          EXPECT_EQ(TypeText(*E, D), S::fromUtf8(*K.Text)) << Where << K.Json;
        }
      } else if (const auto* Int = std::get_if<qint32 TDataEntry::*>(&D.Member)) {
        ++Ints;
        for (const auto& K : IntKinds) {
          const auto E = CreateDataEntryFromJson(Type, ParseJsonText(Key(D.JsonKey, K.Json)));
          // The inner star takes the member pointer out of what get_if returned, and ->* applies
          // it to the entry.
          EXPECT_EQ(E.get()->**Int, K.Value) << Where << K.Json;
        }
        // An array is refused even if its one element would be a good value.
        EXPECT_THROW(CreateDataEntryFromJson(Type, ParseJsonText(Key(D.JsonKey, "[4]"))), EJSONError) << Where;
      } else if (const auto* Float = std::get_if<double TDataEntry::*>(&D.Member)) {
        ++Floats;
        for (const TNumberKind& K : NumberKinds()) {
          const QString Json = Key(D.JsonKey, K.Json);
          if (!K.Value) {
            EXPECT_THROW(CreateDataEntryFromJson(Type, ParseJsonText(Json)), EJSONError) << Where << K.Json;
            continue;
          }
          const auto E = CreateDataEntryFromJson(Type, ParseJsonText(Json));
          EXPECT_EQ(E.get()->**Float, *K.Value) << Where << K.Json;
        }
      } else {
        // What is left must be a Boolean. If the variant gained another kind, the null check below
        // would stop the test here.
        const auto* Flag = std::get_if<bool TDataEntry::*>(&D.Member);
        ASSERT_NE(Flag, nullptr);
        EXPECT_TRUE(CreateDataEntryFromJson(Type, ParseJsonText(Key(D.JsonKey, "true"))).get()->**Flag) << Where;
        // The rule does not work in reverse: a text field takes true as text, but a Boolean field
        // refuses the number 1.
        EXPECT_THROW(CreateDataEntryFromJson(Type, ParseJsonText(Key(D.JsonKey, "1"))), EJSONError) << Where;
      }
    }
  }
  // The tables hold every kind, so no branch above went untried.
  EXPECT_GT(Texts, 0);
  EXPECT_GT(Ints, 0);
  EXPECT_GT(Floats, 0);
}
