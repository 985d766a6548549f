// Fuzz target: the INI reader and writer (TKTVIniFile).
//
// The input is any file content. It is read, its text written and read
// again: the second reading must hold exactly the same sections, keys and
// values, and writing that again must give the same text. Then the file
// goes through the writer on disk: the input is saved as a file, read, a few
// values are changed (an existing key, a new key, a deleted key, with values
// taken from the input), saved, and a fresh reader of the file must see the
// expected content: what the reader read, with the changes, each written
// value as one line without its outer blanks (what a reader keeps of a line).

#include "FuzzSupport.h"

#include "core/KTV.IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

struct TSnapshotSection {
  QString Name;
  std::vector<std::pair<QString, QString>> Entries;
  bool operator==(const TSnapshotSection&) const = default;
};
using TSnapshot = std::vector<TSnapshotSection>;

TSnapshot Snapshot(const TKTVIniFile& AIni) {
  TSnapshot S;
  for (const QString& Section : AIni.ReadSections()) {
    TSnapshotSection Sec{Section, {}};
    for (const QString& Key : AIni.ReadSection(Section))
      Sec.Entries.emplace_back(Key, AIni.ReadString(Section, Key, QStringLiteral("\x01missing")));
    S.push_back(std::move(Sec));
  }
  return S;
}

// Control characters as \x.. so that a report shows them.
QString Visible(const QString& S) {
  QString T;
  for (const QChar C : S)
    T += C.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(C.unicode(), 2, 16, QLatin1Char('0')) : QString(C);
  return T;
}

QString Describe(const TSnapshot& S) {
  QString T;
  for (const TSnapshotSection& Sec : S) {
    T += QLatin1Char('[') + Visible(Sec.Name) + QLatin1String("]\n");
    for (const auto& [K, V] : Sec.Entries)
      T += QLatin1String("  <") + Visible(K) + QLatin1String("> = <") + Visible(V) + QLatin1String(">\n");
  }
  return T;
}

void ExpectSame(const char* AWhat, const TSnapshot& AExpected, const TSnapshot& AActual) {
  if (AExpected == AActual) return;
  FuzzFail(AWhat, QLatin1String("expected:\n") + Describe(AExpected) + QLatin1String("actual:\n") + Describe(AActual));
}

// What a reader keeps of a written value.
QString AsRead(QString AValue) {
  AValue.replace(QLatin1String("\r\n"), QLatin1String(" "));
  AValue.replace(QLatin1Char('\r'), QLatin1Char(' '));
  AValue.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return AValue.trimmed();
}

// The model of the changes: same section and key rules as the reader
// (names without case, order kept, new keys at the end).
void ModelWrite(TSnapshot& S, const QString& ASection, const QString& AKey, const QString& AValue) {
  for (TSnapshotSection& Sec : S)
    if (Sec.Name.compare(ASection, Qt::CaseInsensitive) == 0) {
      for (auto& [K, V] : Sec.Entries)
        if (K.compare(AKey, Qt::CaseInsensitive) == 0) {
          V = AValue;
          return;
        }
      Sec.Entries.emplace_back(AKey, AValue);
      return;
    }
  S.push_back({ASection, {{AKey, AValue}}});
}

void ModelDelete(TSnapshot& S, const QString& ASection, const QString& AKey) {
  for (TSnapshotSection& Sec : S)
    if (Sec.Name.compare(ASection, Qt::CaseInsensitive) == 0) {
      for (auto It = Sec.Entries.begin(); It != Sec.Entries.end(); ++It)
        if (It->first.compare(AKey, Qt::CaseInsensitive) == 0) {
          Sec.Entries.erase(It);
          return;
        }
      return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QByteArray Input = FuzzBytes(AData, ASize);

  // In memory: read, write, read back.
  TKTVIniFile Mem{QString()};
  Mem.SetText(Input);
  const TSnapshot First = Snapshot(Mem);
  const QByteArray Text1 = Mem.Text();
  Mem.SetText(Text1);
  ExpectSame("text written from a reading reads back differently", First, Snapshot(Mem));
  if (Mem.Text() != Text1) FuzzFail("writing a read-back text changes it", QString::fromUtf8(Text1));

  // On disk: the input as a file, changes, a fresh reader.
  const QString Path = FuzzTempDir() + QStringLiteral("/fuzz.ini");
  {
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Input) != Input.size())
      FuzzFail("cannot write the input file");
  }
  TKTVIniFile Disk(Path);
  TSnapshot Expected = Snapshot(Disk);
  ExpectSame("the file reads differently from the same text in memory", First, Expected);

  // Values from the input: its first line, and the whole text (line breaks and all).
  const QString Whole = QString::fromUtf8(Input);
  const QString Line = Whole.section(QLatin1Char('\n'), 0, 0);
  // An existing key gets a new value, another one goes, a new section gets a key.
  if (!Expected.empty() && !Expected.front().Entries.empty()) {
    const QString Section = Expected.front().Name;
    const QString Key = Expected.front().Entries.front().first;
    // A key that starts with "[" (the reader takes it) and a value that ends
    // with "]" would be written as a line that reads back as a section
    // header: the writer refuses such a write and the key keeps its value.
    const bool SectionLike = Key.startsWith(QLatin1Char('[')) && AsRead(Line).endsWith(QLatin1Char(']'));
    Disk.WriteString(Section, Key, Line);
    if (!SectionLike) ModelWrite(Expected, Section, Key, AsRead(Line));
    if (Expected.front().Entries.size() > 1) {
      const QString Gone = Expected.front().Entries.back().first;
      Disk.DeleteKey(Section, Gone);
      ModelDelete(Expected, Section, Gone);
    }
  }
  Disk.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Whole"), Whole);
  ModelWrite(Expected, QStringLiteral("Fuzz"), QStringLiteral("Whole"), AsRead(Whole));
  Disk.WriteInteger(QStringLiteral("Fuzz"), QStringLiteral("Size"), int(ASize));
  ModelWrite(Expected, QStringLiteral("Fuzz"), QStringLiteral("Size"), QString::number(int(ASize)));
  if (!Disk.UpdateFile()) FuzzFail("UpdateFile failed");

  TKTVIniFile Again(Path);
  ExpectSame("a saved file reads back differently", Expected, Snapshot(Again));
  if (Again.ReadInteger(QStringLiteral("fuzz"), QStringLiteral("SIZE"), -1) != int(ASize))
    FuzzFail("an integer written is not read back");
  QFile::remove(Path);
  return 0;
}
