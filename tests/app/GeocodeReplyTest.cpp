// The postal code of a reverse-geocoding reply: the first component whose
// first type is "postal_code", results and components in order; anything
// malformed gives "".

#include "services/app/KTV.App.GeocodeReply.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// ATypes goes in as raw JSON, so a row can give any list of types. The name fills both long_name
// and short_name, so these rows don't show which of the two is read.
QString Component(const char* AName, const char* ATypes) {
  return QStringLiteral(R"({"long_name": "%1", "short_name": "%1", "types": %2})")
      .arg(QLatin1String(AName), QLatin1String(ATypes));
}

// The outer list holds the results and each inner list the ready JSON components of one result,
// joined in the order given; the order is what the rows below depend on.
QString Reply(const QList<QStringList>& AResults) {
  QStringList Results;
  for (const QStringList& Components : AResults)
    Results << QStringLiteral(R"({"address_components": [%1], "formatted_address": "x"})")
                   .arg(Components.join(QLatin1Char(',')));
  return QStringLiteral(R"({"results": [%1], "status": "OK"})").arg(Results.join(QLatin1Char(',')));
}

// Only the first type of a component counts: "99999" with sublocality before postal_code is passed
// over, and the search goes on into the next result, where "60311" matches although a further type
// "x" follows.
TEST(GeocodeReply, FirstPostalCodeOverResultsInOrder) {
  const QString Street = Component("Zeil", R"(["route"])");
  const QString City = Component("Frankfurt am Main", R"(["locality", "political"])");
  const struct {
    const char* Name;
    QString Text;
    const char* Expected;
  } Cases[] = {
      {"second result", Reply({{Street, City}, {Street, Component("60311", R"(["postal_code"])")}}), "60311"},
      {"first of two codes", Reply({{Component("60311", R"(["postal_code"])"), Component("60313", R"(["postal_code"])")}}),
       "60311"},
      {"first of two results", Reply({{Component("10115", R"(["postal_code"])")}, {Component("60311", R"(["postal_code"])")}}),
       "10115"},
      {"postal_code not first", Reply({{Component("99999", R"(["sublocality", "postal_code"])"), City}}), ""},
      {"later match after a non-first type",
       Reply({{Component("99999", R"(["sublocality", "postal_code"])")}, {Component("60311", R"(["postal_code", "x"])")}}),
       "60311"},
      {"no postal code", Reply({{Street, City}}), ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(PostalCodeFromReply(C.Text), QLatin1String(C.Expected)) << C.Name;
}

// The rows break the reply one level deeper at a time, from text that is no JSON down to a
// long_name that is a number or absent. The number 60311 is not turned into text.
TEST(GeocodeReply, MalformedRepliesGiveNothing) {
  const char* Cases[] = {
      "no json",
      "",
      "[1, 2]",
      R"({"status": "ZERO_RESULTS"})",
      R"({"results": []})",
      R"({"results": {"address_components": []}})",
      R"({"results": "60311"})",
      R"({"results": [1, "x", null]})",
      R"({"results": [{"address_components": {"types": ["postal_code"], "long_name": "60311"}}]})",
      R"({"results": [{"address_components": [{"types": "postal_code", "long_name": "60311"}]}]})",
      R"({"results": [{"address_components": [{"types": [], "long_name": "60311"}]}]})",
      R"({"results": [{"address_components": [{"types": [7], "long_name": "60311"}]}]})",
      R"({"results": [{"address_components": [{"types": ["postal_code"], "long_name": 60311}]}]})",
      R"({"results": [{"address_components": [{"types": ["postal_code"]}]}]})",
  };
  // QString() also equals an empty string that is not null, so either result passes.
  for (const char* Text : Cases) EXPECT_EQ(PostalCodeFromReply(QString::fromUtf8(Text)), QString()) << Text;
}

}  // namespace
