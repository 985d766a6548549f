// The advanced free-text condition as text: the exact form written, tolerant
// reading of any text, the words shown to the dealer, and the meaning the
// filters' reader gives the written text.

#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.TextMatch.h"
#include "masks/KTV.Masks.Condition.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Title contains "Leder" AND either text exactly "Xenon".
TMaskTextCondition LederXenon(int ACombine = 0) {
  TMaskTextCondition Condition;
  Condition.Combine = ACombine;
  Condition.Rules = {{0, 0, u"Leder"_s}, {2, 2, u"Xenon"_s}};
  return Condition;
}

constexpr const char* LederXenonText =
    R"({"count":2,"type":0,"cases":[{"field":0,"type":0,"value":"Leder"},{"field":2,"type":2,"value":"Xenon"}]})";

std::string Dump(const TMaskTextCondition& ACondition) {
  // Appended piece by piece: "(" + std::string&& trips GCC 12's -Wrestrict
  // on the inlined insert (a false alarm).
  std::string Text = "combine ";
  Text += std::to_string(ACondition.Combine);
  Text += ' ';
  for (const TMaskTextRule& Rule : ACondition.Rules) {
    Text += '(';
    Text += std::to_string(Rule.Field);
    Text += ',';
    Text += std::to_string(Rule.Test);
    Text += ',';
    Text += Rule.Value.toStdString();
    Text += ')';
  }
  return Text;
}

}  // namespace

TEST(ConditionText, WritesTheCompactTextInKeyOrder) {
  EXPECT_EQ(LederXenon().ToJson(), QString::fromUtf8(LederXenonText));
  EXPECT_EQ(LederXenon(1).ToJson(),
            QString::fromUtf8(LederXenonText).replace(u"\"type\":0,\"cases\""_s, u"\"type\":1,\"cases\""_s));
  EXPECT_EQ(TMaskTextCondition().ToJson(), QString());
  TMaskTextCondition OnlyCombine;
  OnlyCombine.Combine = 1;
  EXPECT_EQ(OnlyCombine.ToJson(), QString()) << "no rule, no text";
}

TEST(ConditionText, ReadsBackWhatItWrote) {
  for (const int Combine : {0, 1}) {
    const TMaskTextCondition Read = TMaskTextCondition::FromText(LederXenon(Combine).ToJson());
    EXPECT_EQ(Read, LederXenon(Combine)) << Dump(Read);
  }
}

TEST(ConditionText, SpecialCharactersRoundTripAsUtf8) {
  TMaskTextCondition Condition;
  Condition.Rules = {{1, 3, u"Öl \"x\" \\ y\tz"_s}};
  const QString Text = Condition.ToJson();
  EXPECT_TRUE(Text.contains(u"Öl"_s)) << Text.toStdString();
  EXPECT_FALSE(Text.contains(u"\\u00d6"_s, Qt::CaseInsensitive)) << Text.toStdString();
  EXPECT_TRUE(Text.contains(u"\\\"x\\\" \\\\ y\\tz"_s)) << Text.toStdString();
  EXPECT_EQ(TMaskTextCondition::FromText(Text), Condition) << Text.toStdString();
  // The text is valid JSON for any other reader too.
  EXPECT_EQ(nlohmann::json::parse(Text.toStdString())["cases"][0]["value"].get<std::string>(),
            std::string("\xC3\x96l \"x\" \\ y\tz"));
}

TEST(ConditionText, ReadsAnyTextWithoutRaising) {
  struct TCase {
    const char* Text;
    int Combine;
    std::vector<TMaskTextRule> Rules;
  };
  const std::vector<TCase> Cases = {
      // Keys in another order.
      {R"({"type":1,"count":1,"cases":[{"value":"a","type":3,"field":1}]})", 1, {{1, 3, u"a"_s}}},
      // "count" above the cases: only the cases there are.
      {R"({"count":3,"type":0,"cases":[{"field":1,"type":1,"value":"a"},{"field":2,"type":3,"value":"b"}]})",
       0,
       {{1, 1, u"a"_s}, {2, 3, u"b"_s}}},
      // "count" below the cases: only "count" of them.
      {R"({"count":1,"type":0,"cases":[{"field":1,"type":1,"value":"a"},{"field":2,"type":3,"value":"b"}]})",
       0,
       {{1, 1, u"a"_s}}},
      {R"({"count":0,"type":1,"cases":[{"field":1,"type":1,"value":"a"}]})", 1, {}},
      {R"({"count":-2,"type":1,"cases":[{"field":1,"type":1,"value":"a"}]})", 1, {}},
      {R"({"count":2,"type":0})", 0, {}},
      {R"({"count":2,"type":0,"cases":{"field":1}})", 0, {}},
      {R"({"count":2,"type":0,"cases":"ab"})", 0, {}},
      {"[1,2]", 0, {}},
      {"{", 0, {}},
      {"Golf GTI", 0, {}},
      {"", 0, {}},
      {"null", 0, {}},
      {"17", 0, {}},
      // Values outside their lists, or of another kind, read entry 0.
      {R"({"count":1,"type":0,"cases":[{"field":7,"type":9,"value":"a"}]})", 0, {{0, 0, u"a"_s}}},
      {R"({"count":1,"type":0,"cases":[{"field":-1,"type":-3,"value":"a"}]})", 0, {{0, 0, u"a"_s}}},
      {R"({"count":1,"type":0,"cases":[{"field":"1","type":2.0,"value":5}]})", 0, {{0, 0, u""_s}}},
      {R"({"count":1,"type":7,"cases":[{"field":2,"type":1,"value":"a"}]})", 0, {{2, 1, u"a"_s}}},
      {R"({"count":"2","type":"1","cases":[{"field":2,"type":1,"value":"a"}]})", 0, {}},
      {R"({"count":1.5,"type":1,"cases":[{"field":2,"type":1,"value":"a"}]})", 1, {}},
      {R"({"count":99999999999,"type":1,"cases":[{"field":2,"type":1,"value":"a"}]})", 1, {}},
      // Cases that are no objects give rows on entry 0 with no term.
      {R"({"count":2,"type":1,"cases":[3,{"field":2,"type":1,"value":"a"}]})", 1, {{0, 0, u""_s}, {2, 1, u"a"_s}}},
      // Escapes of the writer's peers.
      {R"({"count":1,"type":0,"cases":[{"field":0,"type":0,"value":"M\u00fcller \"K\""}]})",
       0,
       {{0, 0, u"Müller \"K\""_s}}},
  };
  for (const TCase& C : Cases) {
    TMaskTextCondition Read;
    EXPECT_NO_THROW(Read = TMaskTextCondition::FromText(QString::fromUtf8(C.Text))) << C.Text;
    TMaskTextCondition Expected;
    Expected.Combine = C.Combine;
    Expected.Rules = C.Rules;
    EXPECT_EQ(Read, Expected) << C.Text << "\n read: " << Dump(Read);
  }
}

TEST(ConditionText, DescribesInGerman) {
  EXPECT_EQ(LederXenon(0).Describe(), u"Bezeichnung enthält Leder UND Egal exakt Xenon"_s);
  EXPECT_EQ(LederXenon(1).Describe(), u"Bezeichnung enthält Leder ODER Egal exakt Xenon"_s);
  TMaskTextCondition Each;
  Each.Combine = 1;
  Each.Rules = {{1, 1, u"Rost"_s}, {0, 3, u"Kombi"_s}, {2, 0, u"Navi"_s}};
  EXPECT_EQ(Each.Describe(),
            u"Beschreibung enthält nicht Rost ODER Bezeichnung phonetisch Kombi ODER Egal enthält Navi"_s);
  EXPECT_EQ(TMaskTextCondition().Describe(), QString());
}

TEST(ConditionText, IsConditionWhenABraceIsAnywhere) {
  const std::vector<std::pair<QString, bool>> Cases = {{u""_s, false},  {u"Golf GTI"_s, false},
                                                       {u"{"_s, true},  {u"Golf {x"_s, true},
                                                       {u"}"_s, false}, {QString::fromUtf8(LederXenonText), true}};
  for (const auto& [Text, Expected] : Cases)
    EXPECT_EQ(TMaskTextCondition::IsCondition(Text), Expected) << Text.toStdString();
}

TEST(ConditionText, FiltersReadTheWrittenMeaning) {
  struct TCase {
    int Combine;
    const char* Label;
    bool Expected;
  };
  // Rule 1: the title contains "Leder"; rule 2: title or description holds
  // the word "Xenon" (here in the description, the item's "address").
  const std::vector<TCase> Cases = {
      {0, "Golf Leder", true},
      {0, "Golf Stoff", false},
      {1, "Golf Stoff", true},
  };
  for (const TCase& C : Cases) {
    const nlohmann::json Item = {{"manufacturer", "VW"}, {"carlabel", C.Label}, {"address", "Xenon Navi"}};
    const TItemReader Reader(Item);
    EXPECT_EQ(EvalTextCondition(LederXenon(C.Combine).ToJson(), Reader), C.Expected)
        << "combine " << C.Combine << " label " << C.Label;
  }
  // Neither rule holds: the either-combination rejects too.
  const nlohmann::json Item = {{"manufacturer", "VW"}, {"carlabel", "Golf Stoff"}, {"address", "Halogen"}};
  EXPECT_FALSE(EvalTextCondition(LederXenon(1).ToJson(), TItemReader(Item)));
  // Field 1 is the description alone: a title word does not count.
  TMaskTextCondition Description;
  Description.Rules = {{1, 0, u"Leder"_s}};
  EXPECT_FALSE(EvalTextCondition(Description.ToJson(),
                                 TItemReader(nlohmann::json{{"carlabel", "Golf Leder"}, {"address", "Navi"}})));
  EXPECT_TRUE(EvalTextCondition(Description.ToJson(),
                                TItemReader(nlohmann::json{{"carlabel", "Golf"}, {"address", "Leder Navi"}})));
}
