// JSON texts from outside nested too deep, at each place of the core that
// reads one: the text is refused with that place's usual error, no crash.
// Texts at the depth limit still read.

#include "DataEntryTestSupport.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.Defines.Searches.Helper.h"

#include <string>

namespace {

class DeepJsonSites : public TDataEntryTest {};

using S = QString;

std::string Nested(int ADepth, const std::string& AInner = "1") {
  return std::string(size_t(ADepth), '[') + AInner + std::string(size_t(ADepth), ']');
}

QString Text(const std::string& AText) {
  return QString::fromStdString(AText);
}

}  // namespace

TEST_F(DeepJsonSites, CompanionFormOfEveryClass) {
  // The car copies every array element of "phone" into its list: writing out
  // an element 100,000 levels deep recursed once per level.
  const std::string Deep = R"({"carlabel":"new","phone":[)" + Nested(100000) + "]}";
  for (TSearchEntryType Type : {sePKW, seTruckSmall, seBike, seFlinkmarkt}) {
    auto E = NewDataEntry(Type);
    FillBase(*E);
    const QStringList Phones = E->Telephone;
    EXPECT_THROW(E->AssignFromJSON(Text(Deep)), EJSONError) << Type;
    EXPECT_EQ(E->Telephone, Phones) << "a refused text changes nothing";
    EXPECT_NE(E->CarLabel, S("new"));
  }
  // At the limit (object, array, 254 more) the car still reads its phones.
  TKFZDataEntry Car;
  Car.AssignFromJSON(Text(R"({"phone":[)" + Nested(KTVMaxJsonDepth - 2) + "]}"));
  ASSERT_EQ(Car.Telephone.size(), 1);
  EXPECT_TRUE(Car.Telephone.first().startsWith(S("[[")));
}

TEST_F(DeepJsonSites, TextSearchRules) {
  const auto Desc = [](const std::string& ARules) {
    TKFZSearchEntry E;
    E.TextSearch = Text(ARules);
    return E.GetTextSearchDesc();
  };
  // A member the description never reads, nested below the rule object.
  const auto Rules = [](int AExtraDepth) {
    return R"({"count":1,"type":0,"cases":[{"field":0,"type":0,"value":"a","x":)" + Nested(AExtraDepth) + "}]}";
  };
  EXPECT_EQ(Desc(Rules(KTVMaxJsonDepth - 3)), S(R"(Bezeichnung enhält "a")"));
  EXPECT_THROW(Desc(Rules(KTVMaxJsonDepth - 2)), EJSONError);
  EXPECT_THROW(Desc(Rules(100000)), EJSONError);
  EXPECT_THROW(Desc(R"({"count":1,"cases":[{"value":)" + Nested(100000) + "}]}"), EJSONError);
  EXPECT_THROW(Desc("{" + std::string(200000, '[')), EJSONError);
}
