// FastStringReplace against QString::replace on a 1 MB text.

#include "StrUtilsEx.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

constexpr qsizetype TextSize = 1 << 20;  // UTF-16 units

// A text of TextSize units with AMatches evenly spread occurrences of "Fahrzeug".
QString MakeText(int AMatches) {
  const QString Word = QStringLiteral("Fahrzeug");
  const QString Filler = QStringLiteral("Kilometerstand Erstzulassung Leistung ");
  QString Text;
  Text.reserve(TextSize);
  const qsizetype Stride = TextSize / AMatches;
  while (Text.size() < TextSize) {
    const qsizetype Target = qMin(TextSize, Text.size() + Stride - Word.size());
    while (Text.size() < Target) Text += Filler.left(qMin(Filler.size(), Target - Text.size()));
    if (Text.size() + Word.size() <= TextSize) Text += Word;
    else Text += QString(TextSize - Text.size(), QLatin1Char('x'));
  }
  return Text;
}

const QString& Replacement(int AKind) {
  static const QString Equal = QStringLiteral("Vehikel!");          // same length
  static const QString Shorter = QStringLiteral("Kfz");
  static const QString Longer = QStringLiteral("Kraftfahrzeuge");
  return AKind == 0 ? Equal : (AKind == 1 ? Shorter : Longer);
}

void Args(benchmark::internal::Benchmark* B) {
  for (int Matches : {100, 100000})
    for (int Kind : {0, 1, 2})
      for (int IgnoreCase : {0, 1}) B->Args({Matches, Kind, IgnoreCase});
}

void BM_FastStringReplace(benchmark::State& State) {
  const QString Text = MakeText(int(State.range(0)));
  const QString& New = Replacement(int(State.range(1)));
  const QString Old = State.range(2) ? QStringLiteral("FAHRZEUG") : QStringLiteral("Fahrzeug");
  const TReplaceFlags Flags = rfReplaceAll | (State.range(2) ? rfIgnoreCase : 0u);
  for (auto _ : State) {
    QString R = FastStringReplace(Text, Old, New, Flags);
    benchmark::DoNotOptimize(R);
  }
  State.SetBytesProcessed(qint64(State.iterations()) * Text.size() * 2);
}
BENCHMARK(BM_FastStringReplace)->Apply(Args)->Unit(benchmark::kMicrosecond);

void BM_QStringReplace(benchmark::State& State) {
  const QString Text = MakeText(int(State.range(0)));
  const QString& New = Replacement(int(State.range(1)));
  const QString Old = State.range(2) ? QStringLiteral("FAHRZEUG") : QStringLiteral("Fahrzeug");
  const Qt::CaseSensitivity Cs = State.range(2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  for (auto _ : State) {
    QString R = Text;
    R.replace(Old, New, Cs);
    benchmark::DoNotOptimize(R);
  }
  State.SetBytesProcessed(qint64(State.iterations()) * Text.size() * 2);
}
BENCHMARK(BM_QStringReplace)->Apply(Args)->Unit(benchmark::kMicrosecond);

}  // namespace
