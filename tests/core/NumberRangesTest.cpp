// JSON numbers beyond what a field holds. Each reader checks the range before
// it converts (a double outside the target type is undefined behaviour, which
// the sanitizer build reports), and a number out of range gets the same
// answer as a text that is no number.

#include "DataEntryTestSupport.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.Defines.Searches.Helper.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

class NumberRanges : public TDataEntryTest {};

using S = QString;

// Beyond 32 bits, beyond 64 bits, or both; as integers and as floats.
const char* const BeyondInt[] = {
    "2147483648",          "-2147483649",          "4294967296",           "9223372036854775807",
    "9223372036854775808", "-9223372036854775808", "18446744073709551615", "1e19",
    "-1e19",               "1e300",                "-1e300",               "2147483648.0",
    "-2147483649.5",       "1.8446744073709552e19",
};

// Unix seconds outside the years 1 to 9999, the span of "date".
const char* const BeyondDate[] = {
    "253402300800",        "-62135596801",         "9223372036854775807", "9223372036854775808",
    "-9223372036854775808", "18446744073709551615", "1e19",                "-1e19",
    "1e300",               "-1e300",               "2.6e11",
};

enum TOutcome { oThrows, oValue };

QString DescOf(const std::string& ARules) {
  TKFZSearchEntry E;
  E.TextSearch = QString::fromStdString(ARules);
  return E.GetTextSearchDesc();
}

}  // namespace

TEST_F(NumberRanges, FullFormDate) {
  // A text is refused ...
  EXPECT_THROW(TDataEntry::CreateFromJson(ParseJsonText(S(R"({"date":"x"})"))), EJSONError);
  // ... and so is every number outside the span.
  for (const char* Number : BeyondDate) {
    const std::string Json = std::string(R"({"date":)") + Number + "}";
    EXPECT_THROW(TDataEntry::CreateFromJson(ParseJsonText(QString::fromStdString(Json))), EJSONError) << Json;
    EXPECT_THROW(CreateDataEntryFromJson(sePKW, ParseJsonText(QString::fromStdString(Json))), EJSONError) << Json;
  }
  // Values a JSON text cannot hold but a caller's object can.
  for (const double Odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
    nlohmann::json J = nlohmann::json::object();
    J["date"] = Odd;
    EXPECT_THROW(TDataEntry::CreateFromJson(J), EJSONError) << Odd;
  }
  // The ends of the span and numbers inside it still read.
  const struct {
    const char* Json;
    QDateTime Utc;
  } Good[] = {
      {"2147483648", QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8), Qt::UTC)},
      {"1710509400.9", QDateTime(QDate(2024, 3, 15), QTime(13, 30, 0), Qt::UTC)},
      {"253402300799", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
      {"-62135596800", QDateTime(QDate(1, 1, 1), QTime(0, 0, 0), Qt::UTC)},
  };
  for (const auto& G : Good) {
    const std::string Json = std::string(R"({"date":)") + G.Json + "}";
    const auto E = TDataEntry::CreateFromJson(ParseJsonText(QString::fromStdString(Json)));
    EXPECT_EQ(E->Date, UnixToDateTime(G.Utc.toSecsSinceEpoch(), false)) << Json;
    EXPECT_NE(E->Date, 0.0) << Json;
  }
}

// The integer keys of the full form refuse what does not fit like a text; the
// integer fields kept as text read it as 0 like a text that is no number.
TEST_F(NumberRanges, FullFormIntegers) {
  for (const char* Key : {"id", "marketplace", "offeror", "distance", "seid"}) {
    const std::string Text = std::string("{\"") + Key + "\":\"x\"}";
    EXPECT_THROW(TDataEntry::CreateFromJson(ParseJsonText(QString::fromStdString(Text))), EJSONError) << Text;
    for (const char* Number : BeyondInt) {
      const std::string Json = std::string("{\"") + Key + "\":" + Number + "}";
      EXPECT_THROW(TDataEntry::CreateFromJson(ParseJsonText(QString::fromStdString(Json))), EJSONError) << Json;
    }
  }
  for (const char* Number : BeyondInt) {
    const auto AsText = CreateDataEntryFromJson(sePKW, ParseJsonText(S(R"({"doors":"x","previousowners":"x"})")));
    const auto E = CreateDataEntryFromJson(
        sePKW, ParseJsonText(S(R"({"doors":%1,"previousowners":%1})").arg(QString::fromUtf8(Number))));
    const auto& Car = static_cast<const TKFZDataEntry&>(*E);
    const auto& Ref = static_cast<const TKFZDataEntry&>(*AsText);
    EXPECT_EQ(Car.Doors, Ref.Doors) << Number;
    EXPECT_EQ(Car.PreviousOwners, Ref.PreviousOwners) << Number;
    EXPECT_EQ(Car.Doors, 0) << Number;
  }
}

// "count", "type" and "field" of the text-search rules: a number out of range
// is refused like a text.
TEST_F(NumberRanges, TextSearchRuleNumbers) {
  const std::string Case = R"({"field":0,"type":0,"value":"a"})";
  const auto Rules = [&](const std::string& ACount, const std::string& AType, const std::string& AField) {
    return R"({"count":)" + ACount + R"(,"type":)" + AType + R"(,"cases":[{"field":)" + AField +
           R"(,"type":0,"value":"a"},)" + Case + "]}";
  };
  // In range: a count beyond the cases stops at the last one.
  EXPECT_EQ(DescOf(Rules("2147483647", "0", "0")), S(R"(Bezeichnung enhält "a" und Bezeichnung enhält "a" und )"));
  EXPECT_EQ(DescOf(Rules("1.9", "0", "0")), S(R"(Bezeichnung enhält "a")")) << "a fraction is cut off";
  EXPECT_EQ(DescOf(Rules("-2147483648", "0", "0")), S(""));
  for (int Slot = 0; Slot < 3; ++Slot) {
    const auto At = [&](const std::string& AValue) {
      return Rules(Slot == 0 ? AValue : "1", Slot == 1 ? AValue : "0", Slot == 2 ? AValue : "0");
    };
    EXPECT_THROW(DescOf(At(R"("x")")), EJSONError) << At(R"("x")");
    for (const char* Number : BeyondInt) EXPECT_THROW(DescOf(At(Number)), EJSONError) << At(Number);
  }
}
