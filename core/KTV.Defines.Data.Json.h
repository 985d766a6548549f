#pragma once

// JSON reading and writing helpers of the ad records. Readers take a key of
// a JSON object: a missing or null key gives "", false or 0; a value of the
// wrong JSON type throws EJSONError. Every error of the JSON library reaches
// callers as EJSONError.

#include "KTV.Classes.h"

#include <QString>

#include <nlohmann/json.hpp>

QString JsonToQString(const std::string& AValue);
std::string QStringToJson(const QString& AValue);

// Parses a JSON text; throws EJSONError when it is no JSON.
nlohmann::json ParseJsonText(const QString& AText);
// Compact text of a JSON value.
QString DumpJson(const nlohmann::ordered_json& AValue);

QString JsonReadText(const nlohmann::json& AObject, const char* AKey);
bool JsonReadBool(const nlohmann::json& AObject, const char* AKey);
// A JSON integer (or a float without fraction) in the range of 32-bit signed integers.
qint32 JsonReadInt(const nlohmann::json& AObject, const char* AKey);
// Any JSON number.
double JsonReadFloat(const nlohmann::json& AObject, const char* AKey);
// 32 bits given as unsigned (0..4294967295) or signed (-2147483648..-1) value.
quint32 JsonReadUInt32Bits(const nlohmann::json& AObject, const char* AKey);
