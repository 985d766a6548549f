/*
 * Converts between JSON and the Qt types of the ad records, with strict type checks. Text is
 * measured for nesting depth first and parsed only afterwards, so the depth limit holds before the
 * library builds any value. The key readers share one lookup that treats missing and null alike,
 * then check the type and, for integers, the range. Failures surface as EJSONError, except in the
 * parser that returns a discarded value instead.
 */
#include "core/KTV.Defines.Data.Json.h"

#include <cmath>
#include <limits>

namespace {

// The result points into AObject, so it is valid only while that object lives unchanged. A root
// that is an array or a plain value throws, whereas a missing key is a normal null result.
const nlohmann::json* Find(const nlohmann::json& AObject, const char* AKey) {
  if (!AObject.is_object()) throw EJSONError(QStringLiteral("JSON value is no object"));
  const auto It = AObject.find(AKey);
  if (It == AObject.end() || It->is_null()) return nullptr;
  return &*It;
}

[[noreturn]] void WrongType(const char* AKey, const char* AWanted) {
  throw EJSONError(QStringLiteral("JSON value \"%1\" is no %2").arg(QLatin1String(AKey), QLatin1String(AWanted)));
}

// The library also reports unsigned values as integers, so the first test has to exclude them;
// otherwise a number above the signed 64-bit maximum would turn negative instead of being refused.
qint64 ReadWhole(const nlohmann::json& V, const char* AKey) {
  if (V.is_number_integer() && !V.is_number_unsigned()) return V.get<qint64>();
  if (V.is_number_unsigned()) {
    const auto U = V.get<quint64>();
    if (U > quint64(std::numeric_limits<qint64>::max())) WrongType(AKey, "integer in range");
    return qint64(U);
  }
  if (V.is_number_float()) {
    const double D = V.get<double>();
    // The bound lies just below 2^53, where doubles still hold each whole number exactly, and
    // keeps the cast in range. 3.0 gives 3, while 3.5 and 1e300 throw.
    if (std::isfinite(D) && D == std::trunc(D) && std::fabs(D) < 9.0e15) return qint64(D);
  }
  WrongType(AKey, "integer");
}

}  // namespace

QString JsonToQString(const std::string& AValue) {
  return QString::fromStdString(AValue);
}

std::string QStringToJson(const QString& AValue) {
  return AValue.toStdString();
}

// Scans the bytes once with a counter instead of recursing, so hostile depth costs no stack. With
// a limit of 1, "[[1]]" fails at the second bracket, while "[1,[" inside a string would not count.
bool JsonNestingWithin(const char* AData, size_t ASize, int AMaxDepth) {
  int Depth = 0;
  bool InString = false;
  for (size_t I = 0; I < ASize; ++I) {
    const char C = AData[I];
    if (InString) {
      if (C == '\\') ++I;  // the escaped character cannot end the string
      else if (C == '"') InString = false;
      continue;
    }
    switch (C) {
      case '"': InString = true; break;
      case '[':
      case '{':
        if (++Depth > AMaxDepth) return false;
        break;
      case ']':
      case '}':
        // A surplus closing bracket must not push the counter below zero, or later openings would
        // be undercounted; the parser rejects such text itself.
        if (Depth > 0) --Depth;
        break;
      default: break;
    }
  }
  return true;
}

nlohmann::json ParseJsonBytes(const char* AData, size_t ASize) {
  if (!JsonNestingWithin(AData, ASize))
    throw EJSONError(QStringLiteral("JSON text nests deeper than %1 levels").arg(KTVMaxJsonDepth));
  try {
    return nlohmann::json::parse(AData, AData + ASize);
  } catch (const nlohmann::json::exception& E) {
    throw EJSONError(QString::fromUtf8(E.what()));
  }
}

nlohmann::json ParseJsonBytesOrDiscarded(const char* AData, size_t ASize) {
  // Too deep and malformed look the same to the caller, who has to test is_discarded() before
  // using the value.
  if (!JsonNestingWithin(AData, ASize)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(AData, AData + ASize, nullptr, false);
}

nlohmann::json ParseJsonText(const QString& AText) {
  const std::string Text = AText.toStdString();
  return ParseJsonBytes(Text.data(), Text.size());
}

QString DumpJson(const nlohmann::ordered_json& AValue) {
  // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
  // would throw a library exception here.
  return QString::fromStdString(AValue.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString JsonReadText(const nlohmann::json& AObject, const char* AKey) {
  const nlohmann::json* V = Find(AObject, AKey);
  if (V == nullptr) return QString();
  if (!V->is_string()) WrongType(AKey, "text");
  return JsonToQString(V->get_ref<const std::string&>());
}

QString JsonScalarText(const nlohmann::json& AValue, const char* AKey) {
  switch (AValue.type()) {
    case nlohmann::json::value_t::null:
      return QString();
    case nlohmann::json::value_t::string:
      return JsonToQString(AValue.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
      return AValue.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // The library writes integers as digits and other numbers in their
      // shortest form that reads back to the same value.
      return QString::fromStdString(AValue.dump());
    default:
      WrongType(AKey, "text");
  }
}

QString JsonReadScalarText(const nlohmann::json& AObject, const char* AKey) {
  const nlohmann::json* V = Find(AObject, AKey);
  return V == nullptr ? QString() : JsonScalarText(*V, AKey);
}

bool JsonReadBool(const nlohmann::json& AObject, const char* AKey) {
  const nlohmann::json* V = Find(AObject, AKey);
  if (V == nullptr) return false;
  if (!V->is_boolean()) WrongType(AKey, "Boolean");
  return V->get<bool>();
}

// A whole number can pass the 64-bit read and still fail here: 2147483648 throws, and so does
// 1e10.
qint32 JsonReadInt(const nlohmann::json& AObject, const char* AKey) {
  const nlohmann::json* V = Find(AObject, AKey);
  if (V == nullptr) return 0;
  const qint64 Value = ReadWhole(*V, AKey);
  if (Value < std::numeric_limits<qint32>::min() || Value > std::numeric_limits<qint32>::max())
    WrongType(AKey, "32-bit integer");
  return qint32(Value);
}

double JsonReadFloat(const nlohmann::json& AObject, const char* AKey) {
  const nlohmann::json* V = Find(AObject, AKey);
  if (V == nullptr) return 0;
  if (!V->is_number()) WrongType(AKey, "number");
  return V->get<double>();
}

quint32 JsonReadUInt32Bits(const nlohmann::json& AObject, const char* AKey) {
  const nlohmann::json* V = Find(AObject, AKey);
  if (V == nullptr) return 0;
  const qint64 Value = ReadWhole(*V, AKey);
  if (Value < std::numeric_limits<qint32>::min() || Value > qint64(std::numeric_limits<quint32>::max()))
    WrongType(AKey, "32-bit value");
  // The conversion wraps modulo 2^32, so -1 becomes 4294967295 and -2147483648 becomes 2147483648,
  // keeping the bit pattern of a signed value.
  return quint32(Value);
}
