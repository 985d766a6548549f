// refdb-build: writes the two reference databases of the resources folder.
//
//   refdb-build <vocabulary.json> <conversion.json> <output folder>
//
// ktvdata.db  the search vocabulary: makes, car models, body types and the
//             steps of the search masks. Car makes and models, body types,
//             colours, fuels, countries and climatisation types come from the
//             built-in label tables, so every label the masks offer is one the
//             filters understand; the rest comes from vocabulary.json.
// ktvc.db     the label conversion: ten name/value tables, their rows from
//             conversion.json (a marketplace's wording -> the program's label).
//
// Both files are new UTF-16 databases, written under a temporary name and
// renamed into place. The content depends only on the inputs.

#include "engine/KTV.Data.Convert.h"
#include "engine/KTV.Data.Searches.h"
#include "tools/refdb-build/KTV.RefDb.Schema.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

struct TRow {
  QString Name;
  QString Value;
};

class TWriter {
public:
  explicit TWriter(const QString& AFileName) : FFileName(AFileName) {
    QFile::remove(AFileName);
    if (sqlite3_open16(AFileName.utf16(), &FDB) != SQLITE_OK) Fail("open");
    // Must come before the first table.
    Exec(u"PRAGMA encoding = 'UTF-16le';");
    Exec(u"BEGIN;");
  }
  ~TWriter() {
    if (FDB) sqlite3_close(FDB);
  }

  void Finish() {
    Exec(u"COMMIT;");
    if (sqlite3_close(FDB) != SQLITE_OK) Fail("close");
    FDB = nullptr;
  }

  void Exec(const char16_t* ASql, const std::vector<QString>& AParams = {}) {
    sqlite3_stmt* Stmt = nullptr;
    if (sqlite3_prepare16_v2(FDB, ASql, -1, &Stmt, nullptr) != SQLITE_OK) Fail("prepare");
    for (size_t I = 0; I < AParams.size(); ++I) {
      const QString& P = AParams[I];
      if (sqlite3_bind_text16(Stmt, int(I + 1), P.utf16(), int(P.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK) {
        sqlite3_finalize(Stmt);
        Fail("bind");
      }
    }
    const int Rc = sqlite3_step(Stmt);
    sqlite3_finalize(Stmt);
    if (Rc != SQLITE_DONE && Rc != SQLITE_ROW) Fail("step");
  }

  void Exec(const QString& ASql, const std::vector<QString>& AParams = {}) {
    Exec(reinterpret_cast<const char16_t*>(ASql.utf16()), AParams);
  }

  // A table (ID, name, value) with its rows; IDs count from 1 in row order.
  void NameValueTable(const QString& ATable, const std::vector<TRow>& ARows) {
    Exec(RefDbSchema::NameValueTable(ATable));
    for (const TRow& R : ARows) Exec(RefDbSchema::InsertNameValue(ATable), {R.Name, R.Value});
  }

  // A table (ID, name) of labels only.
  void NameTable(const QString& ATable, const std::vector<QString>& ANames) {
    Exec(RefDbSchema::NameTable(ATable));
    for (const QString& N : ANames) Exec(RefDbSchema::InsertName(ATable), {N});
  }

private:
  [[noreturn]] void Fail(const char* AStep) {
    const QString Msg = FDB ? QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(FDB)))
                            : QStringLiteral("out of memory");
    throw std::runtime_error(FFileName.toStdString() + ": " + AStep + ": " + Msg.toStdString());
  }

  QString FFileName;
  sqlite3* FDB = nullptr;
};

QString Q(const json& AValue) {
  if (!AValue.is_string()) throw std::runtime_error("vocabulary: text expected, got " + AValue.dump());
  return QString::fromStdString(AValue.get<std::string>());
}

std::vector<TRow> PairRows(const json& AList, const char* AKey) {
  if (!AList.is_array()) throw std::runtime_error(std::string("vocabulary: list expected for ") + AKey);
  std::vector<TRow> Rows;
  std::set<QString> Seen;
  for (const json& Item : AList) {
    if (!Item.is_array() || Item.size() != 2)
      throw std::runtime_error(std::string("vocabulary: [label, id] expected in ") + AKey);
    TRow R{Q(Item[0]), Q(Item[1])};
    if (!Seen.insert(R.Name).second)
      throw std::runtime_error(std::string("vocabulary: label given twice in ") + AKey);
    Rows.push_back(R);
  }
  return Rows;
}

std::vector<QString> Names(const json& AList, const char* AKey) {
  if (!AList.is_array()) throw std::runtime_error(std::string("vocabulary: list expected for ") + AKey);
  std::vector<QString> Result;
  std::set<QString> Seen;
  for (const json& Item : AList) {
    Result.push_back(Q(Item));
    if (!Seen.insert(Result.back()).second)
      throw std::runtime_error(std::string("vocabulary: label given twice in ") + AKey);
  }
  return Result;
}

std::vector<TRow> DictRows(const TLabelDictionary& ADict) {
  std::vector<TRow> Rows;
  for (const auto& [Key, Value] : ADict.Rows()) Rows.push_back({Key, Value});
  return Rows;
}

// Makes of the car table that name no real manufacturer: a search on them
// could never match, so the masks do not offer them.
const std::set<QString>& DeadCarMakes() {
  static const std::set<QString> Makes = {QStringLiteral("v"), QStringLiteral("Szuzuki"), QStringLiteral("Infinity")};
  return Makes;
}

void WriteVocabulary(const QString& AFileName, const json& AVocabulary) {
  TISearchesHandling Labels;
  TWriter W(AFileName);

  // Cars: makes and models from the make-and-model table.
  std::vector<TRow> Makes{{QStringLiteral("Alle"), QString()}};
  std::set<QString> SeenMakes;
  W.Exec(RefDbSchema::CarModelsTable());
  for (const auto& [Key, Value] : Labels.Table(TLabelTable::ModelsPKW).Rows()) {
    const qsizetype Sep = Key.indexOf(u'_');
    const QString Make = Key.left(Sep);
    const QString Model = Key.mid(Sep + 1);
    if (DeadCarMakes().count(Make)) continue;
    if (SeenMakes.insert(Make).second) Makes.push_back({Make, Make});
    W.Exec(RefDbSchema::InsertCarModel(), {Model, Model, Make});
  }
  W.Exec(RefDbSchema::CarModelsIndex());
  W.NameValueTable(QStringLiteral("pkw_manufacturers"), Makes);
  W.NameValueTable(QStringLiteral("pkw_extras_build"), DictRows(Labels.Table(TLabelTable::BuildsPKW)));

  // The seven other types: makes from the vocabulary, body types built in.
  const json& OtherMakes = AVocabulary.at("manufacturers");
  for (TSearchEntryType T : SearchableEntryTypes) {
    if (T == sePKW) continue;
    const QString Prefix = TDBSearchesHandling::GetTablePrefix(T);
    const std::string Key = Prefix.toStdString();
    std::vector<TRow> Rows;
    for (const QString& Name : Names(OtherMakes.at(Key), Key.c_str()))
      Rows.push_back({Name, Name == u"Alle" ? QString() : Name});
    if (Rows.empty() || Rows.front().Name != u"Alle")
      throw std::runtime_error("vocabulary: the makes of " + Key + " must begin with \"Alle\"");
    W.NameValueTable(Prefix + QStringLiteral("_manufacturers"), Rows);
    W.NameValueTable(Prefix + QStringLiteral("_extras_categories"), DictRows(*Labels.BuildTable(T)));
  }

  // Shared tables.
  W.NameValueTable(QStringLiteral("color"), DictRows(Labels.Table(TLabelTable::Colors)));
  W.NameValueTable(QStringLiteral("fuel"), DictRows(Labels.Table(TLabelTable::Fuels)));
  W.NameValueTable(QStringLiteral("countries"), DictRows(Labels.Table(TLabelTable::Countries)));
  W.NameValueTable(QStringLiteral("climatisationtypes"), DictRows(Labels.Table(TLabelTable::CTypes)));
  for (const char* Table : {"price", "kilometer", "power", "radius", "totalweight", "cubic_capacity",
                            "emissionclass", "axes", "gear"})
    W.NameValueTable(QString::fromLatin1(Table), PairRows(AVocabulary.at(Table), Table));
  W.NameTable(QStringLiteral("offeror"), Names(AVocabulary.at("offeror"), "offeror"));
  W.NameTable(QStringLiteral("crashcars"), Names(AVocabulary.at("crashcars"), "crashcars"));

  W.Finish();
}

// Every table of the label conversion must be given (an empty list is
// allowed); a table the program does not know is an error.
void WriteConversion(const QString& AFileName, const json& ARows) {
  if (!ARows.is_object()) throw std::runtime_error("conversion: object expected");
  for (const auto& [Key, Value] : ARows.items())
    if (Key != "_comment" && !TConvertHandling::TableNames().contains(QString::fromStdString(Key)))
      throw std::runtime_error("conversion: unknown table " + Key);
  TWriter W(AFileName);
  for (const QString& Table : TConvertHandling::TableNames()) {
    const std::string Key = Table.toStdString();
    W.Exec(QStringLiteral("CREATE TABLE ") + Table + QStringLiteral(" (name TEXT NOT NULL, value TEXT NOT NULL);"));
    for (const TRow& R : PairRows(ARows.at(Key), Key.c_str()))
      W.Exec(QStringLiteral("INSERT INTO ") + Table + QStringLiteral(" (name, value) VALUES (?, ?);"), {R.Name, R.Value});
  }
  W.Finish();
}

// Writes under "<name>.tmp" and renames over the target.
template <typename F>
void WriteAtomically(const QString& ATarget, F AWrite) {
  const QString Temp = ATarget + QStringLiteral(".tmp");
  try {
    AWrite(Temp);
    std::filesystem::rename(std::filesystem::path(Temp.toStdString()),
                            std::filesystem::path(ATarget.toStdString()));
  } catch (...) {
    QFile::remove(Temp);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: refdb-build <vocabulary.json> <conversion.json> <output folder>\n");
    return 2;
  }
  try {
    const auto Read = [](const char* APath) {
      std::ifstream In(APath);
      if (!In) throw std::runtime_error(std::string("cannot read ") + APath);
      return json::parse(In);
    };
    const json Vocabulary = Read(argv[1]);
    const json Conversion = Read(argv[2]);
    const QString OutDir = QDir::cleanPath(QString::fromLocal8Bit(argv[3]));
    if (!QDir().mkpath(OutDir)) throw std::runtime_error("cannot create " + OutDir.toStdString());
    WriteAtomically(OutDir + QStringLiteral("/ktvdata.db"),
                    [&](const QString& F) { WriteVocabulary(F, Vocabulary); });
    WriteAtomically(OutDir + QStringLiteral("/ktvc.db"), [&](const QString& F) { WriteConversion(F, Conversion); });
  } catch (const std::exception& E) {
    std::fprintf(stderr, "refdb-build: %s\n", E.what());
    return 1;
  }
  return 0;
}
