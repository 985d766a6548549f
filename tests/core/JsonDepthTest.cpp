#include "core/KTV.Defines.Data.Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int ADepth, const std::string& AInner = "1") {
  return std::string(size_t(ADepth), '[') + AInner + std::string(size_t(ADepth), ']');
}

bool Within(const std::string& AText, int AMax) {
  return JsonNestingWithin(AText.data(), AText.size(), AMax);
}

}  // namespace

TEST(ReplyBounds, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string Text;
    int Max;
    bool Within;
  } const Cases[] = {
      {Nested(3), 3, true},
      {Nested(4), 3, false},
      {R"({"a":{"b":[1]}})", 3, true},
      {R"({"a":{"b":[[1]]}})", 3, false},
      // brackets inside strings are text
      {R"({"a":"[[[[[[[["})", 1, true},
      // an escaped quote does not end the string, so the brackets after it stay text
      {R"({"a":"\"[[[[[["})", 1, true},
      // an escaped backslash does end it: the brackets after the string count
      {R"({"a":"\\",  "b":[[[1]]]})", 3, false},
      // siblings do not add up
      {R"([[1],[2],[3],[4]])", 2, true},
  };
  for (const Case& C : Cases) EXPECT_EQ(Within(C.Text, C.Max), C.Within) << C.Text;
}

TEST(ReplyBounds, DeepTextsAreRefusedWithoutACrash) {
  const std::string AtLimit = Nested(KTVMaxJsonDepth);
  EXPECT_NO_THROW(ParseJsonBytes(AtLimit.data(), AtLimit.size()));

  const std::string OverLimit = Nested(KTVMaxJsonDepth + 1);
  EXPECT_THROW(ParseJsonBytes(OverLimit.data(), OverLimit.size()), EJSONError);

  const std::string Huge = "{\"phone\":" + Nested(100000) + "}";
  EXPECT_THROW(ParseJsonText(QString::fromStdString(Huge)), EJSONError);
  EXPECT_TRUE(ParseJsonBytesOrDiscarded(Huge.data(), Huge.size()).is_discarded());
  // Unbalanced: a text that never closes is refused as soon as it goes too deep.
  const std::string Open(200000, '[');
  EXPECT_TRUE(ParseJsonBytesOrDiscarded(Open.data(), Open.size()).is_discarded());
}

TEST(ReplyBounds, BrokenTextIsAnErrorNotACrash) {
  const std::string Broken = R"({"lid": 5, "items": [)";
  EXPECT_THROW(ParseJsonBytes(Broken.data(), Broken.size()), EJSONError);
  EXPECT_TRUE(ParseJsonBytesOrDiscarded(Broken.data(), Broken.size()).is_discarded());
  const std::string Good = R"({"lid": 5})";
  EXPECT_EQ(ParseJsonBytes(Good.data(), Good.size())["lid"].get<int>(), 5);
}
