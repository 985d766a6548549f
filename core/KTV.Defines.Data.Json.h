#pragma once

// JSON reading and writing helpers of the ad records. Readers take a key of
// a JSON object: a missing or null key gives "", false or 0; a value of the
// wrong JSON type throws EJSONError. Every error of the JSON library reaches
// callers as EJSONError.

#include "core/KTV.Classes.h"

#include <QString>

#include <nlohmann/json.hpp>

QString JsonToQString(const std::string& AValue);
std::string QStringToJson(const QString& AValue);

// Deepest nesting of arrays and objects accepted in a JSON text that comes
// from outside (server replies, ad records, rule texts). Deeper texts are
// refused before they are parsed: the library's writer and comparisons
// recurse once per level, and an endless nesting would overflow the stack.
constexpr int KTVMaxJsonDepth = 256;

// True when the arrays and objects of the JSON text AData nest at most
// AMaxDepth levels deep. Strings (with their escapes) are skipped; the text is
// not validated otherwise.
bool JsonNestingWithin(const char* AData, size_t ASize, int AMaxDepth = KTVMaxJsonDepth);

// Parses a JSON text; throws EJSONError when it is no JSON or nests deeper
// than KTVMaxJsonDepth.
nlohmann::json ParseJsonText(const QString& AText);
nlohmann::json ParseJsonBytes(const char* AData, size_t ASize);
// The same without exceptions: a discarded value (is_discarded()) when the
// text is no JSON or nests too deep.
nlohmann::json ParseJsonBytesOrDiscarded(const char* AData, size_t ASize);
// Compact text of a JSON value.
QString DumpJson(const nlohmann::ordered_json& AValue);

QString JsonReadText(const nlohmann::json& AObject, const char* AKey);
// A value where a form holds a text, with the forms' rule that a value that
// is no array or object is read as text: a string as it is; a number as its
// JSON text (an integer without decimal point, 491511234 -> "491511234"; any
// other number in its shortest form, 0.5 -> "0.5", 1e300 -> "1e+300"); a
// Boolean as "true"/"false"; null as "". Arrays and objects throw EJSONError.
QString JsonScalarText(const nlohmann::json& AValue, const char* AKey);
// The same for a key of an object; a missing key reads as "".
QString JsonReadScalarText(const nlohmann::json& AObject, const char* AKey);
bool JsonReadBool(const nlohmann::json& AObject, const char* AKey);
// A JSON integer (or a float without fraction) in the range of 32-bit signed integers.
qint32 JsonReadInt(const nlohmann::json& AObject, const char* AKey);
// Any JSON number.
double JsonReadFloat(const nlohmann::json& AObject, const char* AKey);
// 32 bits given as unsigned (0..4294967295) or signed (-2147483648..-1) value.
quint32 JsonReadUInt32Bits(const nlohmann::json& AObject, const char* AKey);
