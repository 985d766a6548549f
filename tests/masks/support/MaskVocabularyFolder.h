#pragma once

// A resources folder with a small search vocabulary "ktvdata.db", written
// with the reference-database builder's own table statements, for the tests
// of the search masks. While the object lives, VARNOK_RESOURCES points at it.
//
// Rows: makes "Alle", "Audi", "BMW", "Lada" (no models) for the car and
// "Alle", "Iveco", "MAN", "Sonstige" for every other type (the van adds "VW",
// the truck "Volvo"); Audi models "Alle", "A4", "A6"; BMW models "Alle",
// "3er Reihe (alle)", "320", "118" (so that the two model sorts differ);
// categories "Beliebig", "Kombi, Kleinbus bis 9 Sitze", "Kipper", "Koffer"
// (the van adds "Pritsche", the truck "Sattelzug"); fuels "beliebig",
// "Benzin", "Diesel"; three or four rows in every other list, entry 0 the
// list's "any" row.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

struct TMaskVocabularyOptions {
  // No ktvdata.db at all (the masks open with empty lists).
  bool NoFile = false;
  // The countries table, and every type's categories table, without rows.
  bool EmptyCountries = false;
  bool EmptyCategories = false;
  // Every type's makes table without rows.
  bool EmptyMakes = false;
};

// Writes that vocabulary into AFile (for a resources folder set up elsewhere,
// such as the main window's tests).
void WriteMaskVocabulary(const QString& AFile, const TMaskVocabularyOptions& AOptions = {});

class TMaskVocabularyFolder {
public:
  explicit TMaskVocabularyFolder(const TMaskVocabularyOptions& AOptions = {});
  ~TMaskVocabularyFolder();
  TMaskVocabularyFolder(const TMaskVocabularyFolder&) = delete;
  TMaskVocabularyFolder& operator=(const TMaskVocabularyFolder&) = delete;

  // The folder, with a trailing "/".
  QString Path() const;

private:
  QTemporaryDir FDir;
  QByteArray FSaved;
  bool FHadValue = false;
};
