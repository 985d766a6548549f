/*
 * Converts the rules of a free-text condition to compact JSON, back again, and into a readable
 * sentence. Rules and combination are held as positions in the three label lists; FromText takes
 * its limits from the sizes of those lists and Describe looks the words up in them. Reading is
 * lenient: a bad part falls back to a default instead of failing the whole text.
 */
#include "masks/KTV.Masks.Condition.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// The position AValue names in a list of ACount entries; 0 when it is no
// integer or lies outside the list.
int ListPosition(const nlohmann::json& AValue, int ACount) {
  // A fraction such as 1.0 or a boolean is no integer here and gives 0.
  if (!AValue.is_number_integer()) return 0;
  // Read as 64 bits before the range check: 4294967297 cut to an int first could pass as position
  // 1.
  const auto Position = AValue.get<std::int64_t>();
  return Position >= 0 && Position < ACount ? int(Position) : 0;
}

int IntegerOrZero(const nlohmann::json& AObject, const char* AKey) {
  const auto It = AObject.find(AKey);
  if (It == AObject.end() || !It->is_number_integer()) return 0;
  const auto Value = It->get<std::int64_t>();
  if (Value > INT_MAX || Value < INT_MIN) return 0;
  return int(Value);
}

// The rule fields are public ints that can hold any number, so a position outside the list gives
// an empty label.
QString Label(const QStringList& ALabels, int APosition) {
  return APosition >= 0 && APosition < ALabels.size() ? ALabels.at(APosition) : QString();
}

}  // namespace

const QStringList& TMaskTextCondition::PropertyLabels() {
  // The order is part of the stored format: moving a label changes the meaning of every saved
  // condition, so new ones belong at the end. The same holds for the two lists below.
  static const QStringList Labels{u"Bezeichnung"_s, u"Beschreibung"_s, u"Egal"_s};
  return Labels;
}

const QStringList& TMaskTextCondition::TestLabels() {
  static const QStringList Labels{u"enthält"_s, u"enthält nicht"_s, u"exakt"_s, u"phonetisch"_s};
  return Labels;
}

const QStringList& TMaskTextCondition::CombineLabels() {
  static const QStringList Labels{u"UND"_s, u"ODER"_s};
  return Labels;
}

// One rule with field 0, test 0 and value Leder under combination 0 gives
// {"count":1,"type":0,"cases":[{"field":0,"type":0,"value":"Leder"}]}.
QString TMaskTextCondition::ToJson() const {
  if (Rules.empty()) return {};
  // The ordered type keeps the keys as inserted; plain nlohmann::json would sort them and put
  // "cases" first.
  nlohmann::ordered_json Object;
  Object["count"] = Rules.size();
  Object["type"] = Combine;
  nlohmann::ordered_json Cases = nlohmann::ordered_json::array();
  for (const TMaskTextRule& Rule : Rules) {
    nlohmann::ordered_json Case;
    Case["field"] = Rule.Field;
    Case["type"] = Rule.Test;
    Case["value"] = Rule.Value.toUtf8().toStdString();
    Cases.push_back(std::move(Case));
  }
  Object["cases"] = std::move(Cases);
  // A term holding a broken surrogate (pasted text) is written with the
  // replacement character instead of raising.
  const std::string Text = Object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

TMaskTextCondition TMaskTextCondition::FromText(const QString& AText) {
  TMaskTextCondition Result;
  const QByteArray Utf8 = AText.toUtf8();
  // The last argument switches exceptions off: broken text yields a discarded value, which fails
  // the object test below.
  const nlohmann::json Object = nlohmann::json::parse(Utf8.begin(), Utf8.end(), nullptr, false);
  if (!Object.is_object()) return Result;
  if (const auto It = Object.find("type"); It != Object.end())
    Result.Combine = ListPosition(*It, int(CombineLabels().size()));
  const int Count = IntegerOrZero(Object, "count");
  const auto CasesIt = Object.find("cases");
  if (Count <= 0 || CasesIt == Object.end() || !CasesIt->is_array()) return Result;
  // Count is known to be positive, so the cast cannot wrap. A count of 5 with 2 cases reads 2
  // rows, a count of 1 with 3 cases reads 1.
  const auto Rows = std::min<std::size_t>(std::size_t(Count), CasesIt->size());
  for (std::size_t I = 0; I < Rows; ++I) {
    const nlohmann::json& Case = (*CasesIt)[I];
    TMaskTextRule Rule;
    // A case that is no object still adds a rule with default values, so the number of rows stays
    // as computed.
    if (Case.is_object()) {
      if (const auto It = Case.find("field"); It != Case.end())
        Rule.Field = ListPosition(*It, int(PropertyLabels().size()));
      if (const auto It = Case.find("type"); It != Case.end()) Rule.Test = ListPosition(*It, int(TestLabels().size()));
      if (const auto It = Case.find("value"); It != Case.end() && It->is_string()) {
        const auto& Value = It->get_ref<const std::string&>();
        Rule.Value = QString::fromUtf8(Value.data(), qsizetype(Value.size()));
      }
    }
    Result.Rules.push_back(std::move(Rule));
  }
  return Result;
}

QString TMaskTextCondition::Describe() const {
  QString Text;
  for (std::size_t I = 0; I < Rules.size(); ++I) {
    if (I > 0) Text += u' ' + Label(CombineLabels(), Combine) + u' ';
    Text += Label(PropertyLabels(), Rules[I].Field) + u' ' + Label(TestLabels(), Rules[I].Test) + u' ' + Rules[I].Value;
  }
  return Text;
}

bool TMaskTextCondition::IsCondition(const QString& AText) { return AText.contains(u'{'); }
