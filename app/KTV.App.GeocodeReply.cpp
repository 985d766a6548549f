/*
 * Digs the postal code out of a geocoding reply by walking results, then address components, and
 * returns the first match. Each level's type is checked before it is used, so malformed parts are
 * skipped and a reply without a match gives an empty string.
 */
#include "KTV.App.GeocodeReply.h"

#include <nlohmann/json.hpp>

QString PostalCodeFromReply(const QString& AJsonText) {
  // With exceptions switched off, bad JSON yields a discarded value, which fails the is_object
  // test below.
  const nlohmann::json Reply = nlohmann::json::parse(AJsonText.toStdString(), nullptr, false);
  if (!Reply.is_object()) return {};
  const auto Results = Reply.find("results");
  if (Results == Reply.end() || !Results->is_array()) return {};
  for (const nlohmann::json& Result : *Results) {
    if (!Result.is_object()) continue;
    const auto Components = Result.find("address_components");
    if (Components == Result.end() || !Components->is_array()) continue;
    for (const nlohmann::json& Component : *Components) {
      if (!Component.is_object()) continue;
      const auto Types = Component.find("types");
      if (Types == Component.end() || !Types->is_array() || Types->empty()) continue;
      const nlohmann::json& First = Types->front();
      // Only the first type counts: ["postal_code", "political"] matches, ["political",
      // "postal_code"] does not.
      if (!First.is_string() || First.get_ref<const std::string&>() != "postal_code") continue;
      const auto Name = Component.find("long_name");
      if (Name == Component.end() || !Name->is_string()) continue;
      return QString::fromStdString(Name->get<std::string>());
    }
  }
  return {};
}
