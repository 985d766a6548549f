// The in-memory INI reader on a large file: about 350 KB in 10000 sections of
// two keys (section names in mixed case, as language and update files have
// them), read from disk, and one look-up per section.

#include "core/KTV.IniFile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int SectionCount = 10000;

// Pads the index with zeros to five digits: 42 gives "Offer_00042". Indices up to 9999 fit, so all
// section names have the same length.
QString SectionName(int AIndex) {
  return QStringLiteral("Offer_%1").arg(AIndex, 5, 10, QLatin1Char('0'));
}

class TLargeIni {
public:
  // Section 51, for example, gets Price=1051 and Make=B1, as the makes repeat after 50 sections.
  TLargeIni() {
    QByteArray Text;
    for (int I = 0; I < SectionCount; ++I) {
      Text += '[' + SectionName(I).toUtf8() + "]\n";
      Text += "Price=" + QByteArray::number(1000 + I) + '\n';
      Text += "Make=B" + QByteArray::number(I % 50) + '\n';
    }
    FFileName = FDir.path() + QStringLiteral("/large.ini");
    // The local QFile closes at the end of the constructor, which flushes the text to disk before
    // a benchmark reads it.
    QFile F(FFileName);
    if (F.open(QIODevice::WriteOnly)) F.write(Text);
    FSize = Text.size();
  }
  const QString& FileName() const { return FFileName; }
  qsizetype Size() const { return FSize; }

private:
  // Removes the directory with the file when the object is destroyed, so the object must outlive
  // every reader of FileName().
  QTemporaryDir FDir;
  QString FFileName;
  qsizetype FSize = 0;
};

// Built on the first call and then shared by both benchmarks, so the file is written once per run.
const TLargeIni& LargeIni() {
  static const TLargeIni Ini;
  return Ini;
}

void BM_IniFileRead(benchmark::State& AState) {
  const TLargeIni& Ini = LargeIni();
  for (auto _ : AState) {
    TKTVIniFile File(Ini.FileName());
    benchmark::DoNotOptimize(File.ReadSections().size());
  }
  AState.SetBytesProcessed(AState.iterations() * Ini.Size());
  AState.counters["sections"] = SectionCount;
}
BENCHMARK(BM_IniFileRead)->Unit(benchmark::kMillisecond);

void BM_IniFileLookUps(benchmark::State& AState) {
  // Loaded once before timing; only the look-ups are measured.
  const TKTVIniFile File(LargeIni().FileName());
  QStringList Names;
  // Upper case differs from the file's spelling ("OFFER_00042" against "Offer_00042"), so a hit
  // needs a look-up that ignores case.
  for (int I = 0; I < SectionCount; ++I) Names << SectionName(I).toUpper();
  for (auto _ : AState) {
    qint64 Sum = 0;
    // A miss adds the default 0; if every look-up hits, the sum is 59995000.
    for (const QString& Name : Names) Sum += File.ReadInteger(Name, QStringLiteral("PRICE"), 0);
    benchmark::DoNotOptimize(Sum);
  }
  AState.SetItemsProcessed(AState.iterations() * SectionCount);
}
BENCHMARK(BM_IniFileLookUps)->Unit(benchmark::kMillisecond);

}  // namespace
