#pragma once

// The table statements of the search vocabulary "ktvdata.db". The builder
// writes the shipped file with them and the tests write their small
// vocabularies with them, so that both keep the layout the readers of
// TDBSearchesHandling expect.

#include <QString>

namespace RefDbSchema {

// A list with server ids: (ID, name, value); IDs count from 1 in row order.
inline QString NameValueTable(const QString& ATable) {
  return QStringLiteral("CREATE TABLE ") + ATable +
         QStringLiteral(" (ID INTEGER PRIMARY KEY, name TEXT NOT NULL, value TEXT NOT NULL);");
}
inline QString InsertNameValue(const QString& ATable) {
  return QStringLiteral("INSERT INTO ") + ATable + QStringLiteral(" (name, value) VALUES (?, ?);");
}

// A list of labels only: (ID, name).
inline QString NameTable(const QString& ATable) {
  return QStringLiteral("CREATE TABLE ") + ATable + QStringLiteral(" (ID INTEGER PRIMARY KEY, name TEXT NOT NULL);");
}
inline QString InsertName(const QString& ATable) {
  return QStringLiteral("INSERT INTO ") + ATable + QStringLiteral(" (name) VALUES (?);");
}

// The car models by make; custval1 '1' hides a model from the parallel search.
inline const char16_t* CarModelsTable() {
  return u"CREATE TABLE pkw_models (ID INTEGER PRIMARY KEY, name TEXT NOT NULL, value TEXT NOT NULL, "
         u"manufacturer TEXT NOT NULL, custval1 TEXT);";
}
inline const char16_t* CarModelsIndex() {
  return u"CREATE INDEX pkw_models_manufacturer ON pkw_models (manufacturer);";
}
// Parameters: model, server value, make.
inline const char16_t* InsertCarModel() {
  return u"INSERT INTO pkw_models (name, value, manufacturer, custval1) VALUES (?, ?, ?, '0');";
}

}  // namespace RefDbSchema
