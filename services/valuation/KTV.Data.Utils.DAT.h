#pragma once

// TDATUtils: helpers for the vehicle-valuation page of the DAT service. The
// registration query is built from the dealer's data in settings section
// "dat"; the service's manufacturer ids come from the resource
// "data/datvalues.ini".
//
// Main thread only (the settings store belongs to the thread that made it).

#include <QString>

#include <memory>

class TProperties;
class TPropertiesHandling;

class TDATUtils {
public:
  // Reads the settings snapshot (own position looked up as usual).
  TDATUtils();
  // Works on the given snapshot instead of config.ini.
  explicit TDATUtils(std::unique_ptr<TProperties> AProperties);
  ~TDATUtils();
  TDATUtils(const TDATUtils&) = delete;
  TDATUtils& operator=(const TDATUtils&) = delete;

  // The service asks for no more than what is stored: always true.
  bool LoginDataComplete() const { return true; }

  // "anrede=…&vname=…&…&agb=…": keys, separators and the fixed parts stay as
  // they are; every stored value is percent-encoded on its own
  // (KTV::Text::URLEncode, blank as "%20"), so a typed "=", "&" or "+"
  // stays part of its value instead of changing the parameters.
  QString GenerateLoginString() const;

  // The id of the key of section "datvalues" that occurs in the make name in
  // lower case ("_" in a key stands for a blank); when several keys occur,
  // the last one in the file wins. Keys are expected in lower case. "" when
  // none occurs or the file is missing.
  static QString ManufacturerToID(const QString& AManufacturer);

private:
  std::unique_ptr<TPropertiesHandling> FPropertiesHandling;
  std::unique_ptr<TProperties> FProperties;
};
