#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.TextMatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

QString U(const char16_t* S) {
  return QString::fromUtf16(S);
}

struct TMatchCase {
  bool (*Matcher)(const QString&, const QString&);
  const char* Name;
  const char16_t* Pattern;
  const char16_t* Text;
  bool Expected;
};

const TMatchCase CMatchCases[] = {
    // Exact word: must end in a dash, blank, dot or the end of the text.
    {IsWordMatch, "word", u"golf", u"VW Golf", true},
    {IsWordMatch, "word", u"golf", u"VW Golf.", true},
    {IsWordMatch, "word", u"golf", u"VW Golf-Variant", true},
    {IsWordMatch, "word", u"golf", u"VW Golfplatz", false},
    {IsWordMatch, "word", u"olf", u"VW Golf", true},
    {IsWordMatch, "word", u"GOLF", u"vw golf gti", true},
    {IsWordMatch, "word", u"", u"VW Golf", false},
    // Similar sound: a token of lo+1..hi+1 characters with the same code.
    {IsPhoneticMatch, "phonetic", u"Kombi", u"VW Combi Van", true},
    {IsPhoneticMatch, "phonetic", u"Kombi", u"VW Kabine", false},
    {IsPhoneticMatch, "phonetic", u"Kombi", u"Opel Kombiwagen", false},
    {IsPhoneticMatch, "phonetic", u"Kombi", u"Opel KOMBI 1.6", true},
    {IsPhoneticMatch, "phonetic", u"Kombi", u"Opel Kombi", true},
    {IsPhoneticMatch, "phonetic", u"", u"VW Combi Van", false},
    // A digit cannot start a token, and ends one: "2kombi" gives the token "kombi".
    {IsPhoneticMatch, "phonetic", u"Kombi", u"VW 2kombi", true},
    // A token needs lo+1 = 4 characters at least: "kom" is too short.
    {IsPhoneticMatch, "phonetic", u"Kom", u"VW kom", false},
    {IsPhoneticMatch, "phonetic", u"Kom", u"VW komm", true},
    // Model LIKE: the first "$" is any text, "%" needs white space, end or digit.
    {IsModelLike, "modellike", u"vw $golf%", u"VW Golf 1.4", true},
    {IsModelLike, "modellike", u"vw golf%", u"VW Golfplatz", false},
    {IsModelLike, "modellike", u"vw golf%", u"VW Golf", true},
    {IsModelLike, "modellike", u"vw golf%", u"VW Golf7", true},
    {IsModelLike, "modellike", u"VW $Multivan%", u"VW T5 Multivan 2.0", true},
    {IsModelLike, "modellike", u"VW Multivan%", u"VW T5 Multivan 2.0", false},
    // Only the first "$" becomes any text; a second one is the end of the text.
    {IsModelLike, "modellike", u"vw $golf$", u"VW Golf", true},
    {IsModelLike, "modellike", u"vw $golf$", u"VW Golf GTI", false},
    // A "-" is literal in model patterns.
    {IsModelLike, "modellike", u"mercedes-benz a%", u"Mercedes Benz A 160", false},
    // LIKE: "%" any text, "-" a dash, a blank or nothing; unanchored; "." any character.
    {IsLike, "like", u"", u"VW Golf", false},
    {IsLike, "like", u"%golf%", u"VW Golf GTI", true},
    {IsLike, "like", u"golf", u"VW Golf GTI", true},
    {IsLike, "like", u"%t-roc%", u"VW T Roc", true},
    {IsLike, "like", u"%t-roc%", u"VW TRoc", true},
    {IsLike, "like", u"%t-roc%", u"VW T-Roc", true},
    {IsLike, "like", u"Mercedes-Benz", u"Mercedes Benz", true},
    {IsLike, "like", u"Mercedes-Benz", u"MercedesBenz", true},
    {IsLike, "like", u"Mercedes-Benz", u"Mercedes_Benz", false},
    {IsLike, "like", u"g.lf", u"VW Gulf", true},
    {IsLike, "like", u"vw%gti", u"VW Golf GTI", true},
    {IsLike, "like", u"%ÄRA%", u"bmw ära", true},
    // PCRE: look-ahead works.
    {IsPRegExMatch, "pregex", u"((3[\\d]{2}[\\s|id]{1})\\s?)(?!ps|kw|t?km)", u"BMW 320d Touring", true},
    {IsPRegExMatch, "pregex", u"((3[\\d]{2}[\\s|id]{1})\\s?)(?!ps|kw|t?km)", u"BMW 320 PS", false},
    {IsPRegExMatch, "pregex", u"GOLF\\s\\d", u"vw golf 7", true},
};

TEST(TextMatch, MatcherTable) {
  for (const TMatchCase& C : CMatchCases) {
    EXPECT_EQ(C.Matcher(U(C.Pattern), U(C.Text)), C.Expected)
        << C.Name << "(" << U(C.Pattern).toStdString() << ", " << U(C.Text).toStdString() << ")";
  }
}

TEST(TextMatch, UnbalancedParenthesisRaises) {
  EXPECT_THROW(IsLike(QStringLiteral("golf("), QStringLiteral("VW Golf")), EMatchError);
  EXPECT_THROW(IsModelLike(QStringLiteral("vw (golf%"), QStringLiteral("VW Golf")), EMatchError);
  EXPECT_THROW(IsPRegExMatch(QStringLiteral("a)"), QStringLiteral("a")), EMatchError);
  EXPECT_THROW(IsWordMatch(QStringLiteral("[golf"), QStringLiteral("VW Golf")), EMatchError);
  // The error is of the common family.
  try {
    IsLike(QStringLiteral("("), QStringLiteral("x"));
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_FALSE(E.Message().isEmpty());
  }
}

TEST(TextMatch, ExpressionsAreBuiltAsDocumented) {
  EXPECT_EQ(TTextMatcher::LikeExpression(QStringLiteral("%T-Roc%")), QStringLiteral("(.*?)t[-\\s]?roc(.*?)"));
  EXPECT_EQ(TTextMatcher::ModelLikeExpression(QStringLiteral("VW $Golf$%")),
            QStringLiteral("vw (.*?)golf$(\\s|$|\\d)"));
  EXPECT_EQ(TTextMatcher::WordExpression(QStringLiteral("Golf")), QStringLiteral("(.*?)[-\\s\\.]*golf[-\\s\\.]+(.*?)"));
}

// A runaway pattern (nested quantifiers, no literal the engine could check
// in advance) on a long text ends as "no match" within the engine's limits.
TEST(TextMatch, CatastrophicPatternIsNoMatch) {
  const QString Text = QString(10000, QLatin1Char('a'));
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_FALSE(IsLike(QStringLiteral("(a+)+[bc]"), Text));
  EXPECT_FALSE(IsModelLike(QStringLiteral("((a|a)+)+[^a]"), Text));
  EXPECT_FALSE(IsPRegExMatch(QStringLiteral("(a*)*[bc]"), Text));
  // The limits count steps, not time: the bound only turns a runaway (which
  // would not end for ages) into a failure, on a machine of any speed.
  EXPECT_LT(Timer.elapsed(), 30000);
}

TEST(TextMatch, PreparedMatcherIsThreadSafe) {
  const TTextMatcher M = TTextMatcher::Phonetic(QStringLiteral("Kombi"));
  std::atomic<int> Hits{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 200; ++I)
        if (M.Matches(QStringLiteral("VW Combi Van")) && !M.Matches(QStringLiteral("VW Kabine"))) ++Hits;
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Hits.load(), 800);
}

// ---------------------------------------------------------------------------
// Text conditions

nlohmann::json Item(const char* AManufacturer, const char* ACarlabel, const char* AAddress = nullptr) {
  nlohmann::json J = nlohmann::json::object();
  if (AManufacturer) J["manufacturer"] = AManufacturer;
  if (ACarlabel) J["carlabel"] = ACarlabel;
  if (AAddress) J["address"] = AAddress;
  return J;
}

struct TConditionCase {
  const char* TextSearch;
  nlohmann::json Item;
  bool Expected;
};

TEST(TextCondition, ConditionTable) {
  const std::vector<TConditionCase> Cases = {
      {"", Item("VW", "Polo"), true},
      {"golf", Item("VW", "Golf GTI"), true},
      {"GOLF", Item("VW", "golf gti"), true},
      {"golf", Item("VW", "Polo"), false},
      {"t-roc", Item("VW", "T Roc"), true},
      {"t-roc", Item("VW", "TRoc"), true},
      // The plain text is tested on "manufacturer carlabel" only.
      {"berlin", Item("VW", "Polo", "Berlin"), false},
      {"vw polo", Item("VW", "Polo"), true},
      {"{}", Item("VW", "Polo"), true},
      {R"({"type":1,"count":0,"cases":[]})", Item("VW", "Polo"), false},
      {R"({"type":2,"count":1,"cases":[{"field":0,"type":0,"value":"golf"}]})", Item("VW", "Polo"), true},
      {R"({"type":0,"count":2,"cases":[{"field":0,"type":0,"value":"kombi"},{"field":1,"type":1,"value":"berlin"}]})",
       Item("VW", "Golf Kombi", "Hamburg"), true},
      {R"({"type":0,"count":2,"cases":[{"field":0,"type":0,"value":"kombi"},{"field":1,"type":1,"value":"berlin"}]})",
       Item("VW", "Golf Kombi", "Berlin-Mitte"), false},
      // An address case without an address: reject under type 0, whatever the case type.
      {R"({"type":0,"count":1,"cases":[{"field":1,"type":1,"value":"x"}]})", Item("VW", "Golf"), false},
      {R"({"type":0,"count":1,"cases":[{"field":1,"type":9,"value":"x"}]})", Item("VW", "Golf"), false},
      // ... and it stops type 1 before a later case could hold.
      {R"({"type":1,"count":2,"cases":[{"field":1,"type":0,"value":"x"},{"field":0,"type":0,"value":"golf"}]})",
       Item("VW", "Golf"), false},
      {R"({"type":1,"count":2,"cases":[{"field":0,"type":0,"value":"golf"},{"field":1,"type":0,"value":"x"}]})",
       Item("VW", "Golf"), true},
      // Does not contain "unfall": the case does not hold.
      {R"({"type":0,"count":1,"cases":[{"field":0,"type":1,"value":"unfall"}]})", Item("VW", "Golf Unfallwagen"),
       false},
      {R"({"type":1,"count":1,"cases":[{"field":0,"type":1,"value":"unfall"}]})", Item("VW", "Golf Unfallwagen"),
       false},
      {R"({"type":1,"count":2,"cases":[{"field":0,"type":1,"value":"unfall"},{"field":0,"type":0,"value":"golf"}]})",
       Item("VW", "Golf Unfallwagen"), true},
      // Field 5 and case type 9 are skipped.
      {R"({"type":0,"count":2,"cases":[{"field":5,"type":0,"value":"zzz"},{"field":0,"type":9,"value":"zzz"}]})",
       Item("VW", "Golf"), true},
      {R"({"type":1,"count":2,"cases":[{"field":5,"type":0,"value":"golf"},{"field":0,"type":9,"value":"golf"}]})",
       Item("VW", "Golf"), false},
      // Field 2: label and address together.
      {R"({"type":0,"count":1,"cases":[{"field":2,"type":0,"value":"golf%hamburg"}]})",
       Item("VW", "Golf", "Hamburg"), true},
      // Exact word and similar sound cases.
      {R"({"type":0,"count":1,"cases":[{"field":0,"type":2,"value":"golf"}]})", Item("VW", "Golfplatz"), false},
      {R"({"type":0,"count":1,"cases":[{"field":0,"type":2,"value":"golf"}]})", Item("VW", "Golf-Variant"), true},
      {R"({"type":0,"count":1,"cases":[{"field":0,"type":3,"value":"Kombi"}]})", Item("VW", "Combi Van"), true},
      {R"({"type":0,"count":1,"cases":[{"field":0,"type":3,"value":"Kombi"}]})", Item("VW", "Kabine"), false},
      // Missing keys: "type" 0, "field" 0, case type 0.
      {R"({"count":1,"cases":[{"value":"golf"}]})", Item("VW", "Golf"), true},
      {R"({"count":1,"cases":[{"value":"polo"}]})", Item("VW", "Golf"), false},
      // "count" below the number of cases: only those are read.
      {R"({"type":0,"count":1,"cases":[{"field":0,"type":0,"value":"golf"},{"field":0,"type":0,"value":"(("}]})",
       Item("VW", "Golf"), true},
      // Absent manufacturer reads as "".
      {"golf", Item(nullptr, "Golf"), true},
  };
  for (const TConditionCase& C : Cases) {
    const TItemReader Reader(C.Item);
    EXPECT_EQ(EvalTextCondition(QString::fromUtf8(C.TextSearch), Reader), C.Expected)
        << C.TextSearch << " on " << C.Item.dump();
  }
}

TEST(TextCondition, ErrorsRaise) {
  const nlohmann::json I = Item("VW", "Golf", "Berlin");
  const TItemReader Reader(I);
  // "count" beyond the cases (reached because both cases hold).
  EXPECT_THROW(EvalTextCondition(QStringLiteral(R"({"type":0,"count":3,"cases":[{"value":"golf"},{"value":"vw"}]})"),
                                 Reader),
               EMatchError);
  // "cases" missing with a positive "count".
  EXPECT_THROW(EvalTextCondition(QStringLiteral(R"({"type":0,"count":1})"), Reader), EMatchError);
  // Not a JSON object, not JSON at all.
  EXPECT_THROW(EvalTextCondition(QStringLiteral(R"([{"type":0}])"), Reader), EMatchError);
  EXPECT_THROW(EvalTextCondition(QStringLiteral("golf {"), Reader), EJSONError);
  // A pattern that does not compile, in the plain form and in a case.
  EXPECT_THROW(EvalTextCondition(QStringLiteral("golf("), Reader), EMatchError);
  EXPECT_THROW(EvalTextCondition(QStringLiteral(R"({"type":0,"count":1,"cases":[{"value":"(("}]})"), Reader),
               EMatchError);
  // A type outside 0/1 passes without reading the cases, broken or not.
  EXPECT_TRUE(EvalTextCondition(QStringLiteral(R"({"type":5,"count":3,"cases":[]})"), Reader));
  // An address object cannot be read as text.
  const nlohmann::json Bad = {{"manufacturer", "VW"}, {"carlabel", "Golf"}, {"address", {{"a", 1}}}};
  EXPECT_THROW(EvalTextCondition(QStringLiteral(R"({"count":1,"cases":[{"field":1,"value":"x"}]})"), TItemReader(Bad)),
               EItemValueError);
  // ... but a plain condition does not read the address.
  EXPECT_TRUE(EvalTextCondition(QStringLiteral("golf"), TItemReader(Bad)));
}

// ---------------------------------------------------------------------------
// Rule texts from outside: depth and number ranges

std::string Nested(int ADepth) {
  return std::string(size_t(ADepth), '[') + "1" + std::string(size_t(ADepth), ']');
}

// What a condition answers for VW Golf in Berlin: "true", "false" or the
// family of the error it raises.
std::string Outcome(const std::string& ARules) {
  const nlohmann::json I = Item("VW", "Golf", "Berlin");
  try {
    return EvalTextCondition(QString::fromStdString(ARules), TItemReader(I)) ? "true" : "false";
  } catch (const EJSONError&) {
    return "EJSONError";
  } catch (const EMatchError&) {
    return "EMatchError";
  } catch (const std::exception& E) {
    return E.what();
  }
}

TEST(DeepJsonSites, TextConditionRules) {
  // A member no rule reads, below the case object (three levels deep).
  const auto Rules = [](int AExtraDepth) {
    return R"({"type":0,"count":1,"cases":[{"field":0,"type":0,"value":"golf","x":)" + Nested(AExtraDepth) + "}]}";
  };
  EXPECT_EQ(Outcome(Rules(253)), "true") << "at the depth limit";
  EXPECT_EQ(Outcome(Rules(254)), "EJSONError");
  EXPECT_EQ(Outcome(Rules(100000)), "EJSONError");
  EXPECT_EQ(Outcome(R"({"count":1,"cases":[{"value":)" + Nested(100000) + "}]}"), "EJSONError");
  EXPECT_EQ(Outcome("{" + std::string(200000, '[')), "EJSONError");
}

// "count", "type" and "field" beyond int read like a text that is no number
// (the default), not as the nearest int.
TEST(NumberRanges, TextConditionRuleNumbers) {
  const char* const BeyondInt[] = {
      "2147483648",          "-2147483649",          "4294967296",           "9223372036854775807",
      "9223372036854775808", "-9223372036854775808", "18446744073709551615", "1e19",
      "-1e19",               "1e300",                "-1e300",               "2147483648.0",
  };
  // Each slot in rules where its default and the nearest int answer differently.
  const auto Count = [](const std::string& AValue) {
    return R"({"type":0,"count":)" + AValue +
           R"(,"cases":[{"field":0,"type":0,"value":"golf"},{"field":0,"type":0,"value":"polo"}]})";
  };
  const auto Type = [](const std::string& AValue) {
    return R"({"type":)" + AValue +
           R"(,"count":2,"cases":[{"field":0,"type":0,"value":"golf"},{"field":0,"type":0,"value":"polo"}]})";
  };
  const auto Field = [](const std::string& AValue) {
    return R"({"type":0,"count":1,"cases":[{"field":)" + AValue + R"(,"type":0,"value":"polo"}]})";
  };
  const std::function<std::string(const std::string&)> Slots[] = {Count, Type, Field};
  for (const auto& Slot : Slots) {
    const std::string AsText = Outcome(Slot(R"("x")"));
    ASSERT_NE(AsText, Outcome(Slot("2147483647"))) << "the slot must tell the default from a large number";
    for (const char* Number : BeyondInt) EXPECT_EQ(Outcome(Slot(Number)), AsText) << Slot(Number);
  }
}

}  // namespace
