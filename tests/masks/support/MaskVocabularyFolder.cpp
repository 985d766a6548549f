/*
 * Builds a small vocabulary database and points the resources variable at its folder while an
 * object lives. WriteMaskVocabulary creates and fills the tables through one TFixtureWriter; the
 * folder object calls it first, then redirects VARNOK_RESOURCES, and puts the earlier state back
 * when destroyed. The variable belongs to the whole process, so objects whose lives overlap must
 * end in reverse order of creation for the first value to return.
 */
#include "MaskVocabularyFolder.h"

#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Database.Helper.h"
#include "tools/refdb-build/KTV.RefDb.Schema.h"

#include <QFile>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TRows = std::vector<std::pair<QString, QString>>;

// Label and server value alike, except the "any" row, whose value is empty.
TRows Labels(const QString& AAny, std::initializer_list<const char16_t*> AOthers) {
  TRows R{{AAny, QString()}};
  for (const char16_t* S : AOthers) R.push_back({QString::fromUtf16(S), QString::fromUtf16(S)});
  return R;
}

// Runs the builder's statements on one database object, which lives as long as the writer, that is
// for one WriteMaskVocabulary call.
class TFixtureWriter {
public:
  explicit TFixtureWriter(const QString& AFile) : FDB(AFile, QStringLiteral("CreateUTF16")) {}

  // EXPECT lets the remaining statements run after a failure; the message names the statement and
  // the database's error.
  void Exec(const QString& ASql, const TSQLParams& AParams = {}) {
    // Query answers "changed a row", which a table statement never does.
    EXPECT_TRUE(FDB.ReadRows(ASql, AParams, [](const TRowCursor&) {}))
        << ASql.toStdString() << ": " << FDB.LastError().toStdString();
  }
  // Without rows the table is still created, so the Empty options give an empty list and not a
  // missing table.
  void NameValueTable(const QString& ATable, const TRows& ARows) {
    Exec(RefDbSchema::NameValueTable(ATable));
    for (const auto& [Name, Value] : ARows) Exec(RefDbSchema::InsertNameValue(ATable), {Name, Value});
  }
  void NameTable(const QString& ATable, const QStringList& ANames) {
    Exec(RefDbSchema::NameTable(ATable));
    for (const QString& N : ANames) Exec(RefDbSchema::InsertName(ATable), {N});
  }
  // Binds the model's name twice and its make third. A make not named in AModels gets no rows, as
  // happens to "Lada".
  void CarModels(const std::vector<std::pair<QString, QStringList>>& AModels) {
    Exec(QString::fromUtf16(RefDbSchema::CarModelsTable()));
    for (const auto& [Make, Models] : AModels)
      for (const QString& M : Models) Exec(QString::fromUtf16(RefDbSchema::InsertCarModel()), {M, M, Make});
    // Built after the rows, so the inserts need not maintain it.
    Exec(QString::fromUtf16(RefDbSchema::CarModelsIndex()));
  }

private:
  TLiteDB FDB;
};

}  // namespace

void WriteMaskVocabulary(const QString& AFile, const TMaskVocabularyOptions& AOptions) {
  TFixtureWriter W(AFile);
  W.NameValueTable(QStringLiteral("pkw_manufacturers"),
                   AOptions.EmptyMakes ? TRows{} : Labels(QStringLiteral("Alle"), {u"Audi", u"BMW", u"Lada"}));
  W.CarModels({{QStringLiteral("Audi"), {QStringLiteral("Alle"), QStringLiteral("A4"), QStringLiteral("A6")}},
               {QStringLiteral("BMW"),
                {QStringLiteral("Alle"), QStringLiteral("320"), QStringLiteral("3er Reihe (alle)"), QStringLiteral("118")}}});
  W.NameValueTable(QStringLiteral("pkw_extras_build"), Labels(QStringLiteral("beliebig"), {u"Cabrio/Roadster", u"Kombi", u"Limousine"}));
  // All types but the car share one table layout and differ by prefix. The car's tables are
  // written above, and its pkw_extras_build stays filled even with EmptyCategories.
  for (TSearchEntryType T : SearchableEntryTypes) {
    if (T == sePKW) continue;
    const QString Prefix = TDBSearchesHandling::GetTablePrefix(T);
    // Made anew in each pass, so what the van adds does not reach the truck.
    TRows Makes = Labels(QStringLiteral("Alle"), {u"Iveco", u"MAN", u"Sonstige"});
    TRows Categories = Labels(QStringLiteral("Beliebig"), {u"Kombi, Kleinbus bis 9 Sitze", u"Kipper", u"Koffer"});
    // The van and the truck each have one make and one category of their own.
    if (T == seTruckSmall || T == seTruckBig) {
      // Appended last, behind "Sonstige" and "Koffer", so the positions of the shared rows are the
      // same for every type in this loop.
      const QString Make = T == seTruckSmall ? QStringLiteral("VW") : QStringLiteral("Volvo");
      const QString Category = T == seTruckSmall ? QStringLiteral("Pritsche") : QStringLiteral("Sattelzug");
      Makes.push_back({Make, Make});
      Categories.push_back({Category, Category});
    }
    W.NameValueTable(Prefix + QStringLiteral("_manufacturers"), AOptions.EmptyMakes ? TRows{} : Makes);
    W.NameValueTable(Prefix + QStringLiteral("_extras_categories"), AOptions.EmptyCategories ? TRows{} : Categories);
  }
  W.NameValueTable(QStringLiteral("color"), Labels(QStringLiteral("beliebig"), {u"Blau", u"Rot", u"Schwarz"}));
  W.NameValueTable(QStringLiteral("fuel"), Labels(QStringLiteral("beliebig"), {u"Benzin", u"Diesel"}));
  W.NameValueTable(QStringLiteral("countries"),
                   AOptions.EmptyCountries ? TRows{} : Labels(QStringLiteral("Beliebig"), {u"Deutschland", u"Österreich"}));
  W.NameValueTable(QStringLiteral("climatisationtypes"),
                   Labels(QStringLiteral("Beliebig"), {u"Klimaanlage oder Automatik", u"Klimaanlage", u"Klimaautomatik"}));
  W.NameValueTable(QStringLiteral("price"), Labels(QStringLiteral("beliebig"), {u"5000", u"10000", u"20000"}));
  W.NameValueTable(QStringLiteral("kilometer"), Labels(QStringLiteral("beliebig"), {u"50000", u"100000", u"150000"}));
  W.NameValueTable(QStringLiteral("power"),
                   Labels(QStringLiteral("beliebig"), {u"50 kW (68 PS)", u"100 kW (136 PS)", u"200 kW (272 PS)"}));
  W.NameValueTable(QStringLiteral("radius"), Labels(QStringLiteral("beliebig"), {u"10 km", u"25 km", u"50 km"}));
  W.NameValueTable(QStringLiteral("totalweight"), Labels(QStringLiteral("beliebig"), {u"3.5 t", u"7.49 t", u"12 t"}));
  W.NameValueTable(QStringLiteral("cubic_capacity"), Labels(QStringLiteral("beliebig"), {u"125", u"500", u"1000"}));
  W.NameValueTable(QStringLiteral("emissionclass"), Labels(QStringLiteral("beliebig"), {u"Euro 4", u"Euro 5", u"Euro 6"}));
  W.NameValueTable(QStringLiteral("axes"), Labels(QStringLiteral("beliebig"), {u"1", u"2", u"3"}));
  W.NameValueTable(QStringLiteral("gear"), Labels(QStringLiteral("beliebig"), {u"Automatik", u"Schaltgetriebe"}));
  // These two lists hold bare names, without a server value beside the label.
  W.NameTable(QStringLiteral("offeror"), {QStringLiteral("Alle Anbieter"), QStringLiteral("Händler"), QStringLiteral("Privat")});
  W.NameTable(QStringLiteral("crashcars"), {QStringLiteral("Unfallfahrzeuge anzeigen"),
                                            QStringLiteral("Unfallfahrzeuge ausblenden"),
                                            QStringLiteral("Nur Unfallfahrzeuge")});
}

// With NoFile the variable still points at the folder, which is then empty. The fixtures declare
// their Vocabulary before their Host, so the redirection is in force while the host is built and
// until it is gone.
TMaskVocabularyFolder::TMaskVocabularyFolder(const TMaskVocabularyOptions& AOptions) {
  EXPECT_TRUE(FDir.isValid());
  if (!AOptions.NoFile) WriteMaskVocabulary(Path() + QStringLiteral("ktvdata.db"), AOptions);
  // qgetenv gives an empty array both for an unset variable and for an empty one; the flag keeps
  // the two apart for the destructor.
  FHadValue = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
  FSaved = qgetenv("VARNOK_RESOURCES");
  // The value carries no trailing "/", unlike Path().
  qputenv("VARNOK_RESOURCES", QFile::encodeName(FDir.path()));
}

// The body runs before the members are destroyed, so the variable has left the temporary folder by
// the time FDir removes it.
TMaskVocabularyFolder::~TMaskVocabularyFolder() {
  if (FHadValue) qputenv("VARNOK_RESOURCES", FSaved);
  else qunsetenv("VARNOK_RESOURCES");
}

QString TMaskVocabularyFolder::Path() const { return FDir.path() + QLatin1Char('/'); }
