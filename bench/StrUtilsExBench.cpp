// FastStringReplace against QString::replace on a 1 MB text.

#include "core/StrUtilsEx.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <string>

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

// Both sides run in every iteration, in alternating order, each timed on its
// own: a load on the machine hits both alike. Counter "ratio" is the time of
// QString::replace divided by the time of FastStringReplace (above 1: ours is
// faster); "ours_us" and "qt_us" are the mean times per call.
void SideBySideReplace(benchmark::State& State, int AKind, bool AIgnoreCase) {
  using TClock = std::chrono::steady_clock;
  const QString Text = MakeText(int(State.range(0)));
  const QString& New = Replacement(AKind);
  const QString Old = AIgnoreCase ? QStringLiteral("FAHRZEUG") : QStringLiteral("Fahrzeug");
  const TReplaceFlags Flags = rfReplaceAll | (AIgnoreCase ? rfIgnoreCase : 0u);
  const Qt::CaseSensitivity Cs = AIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  TClock::duration Ours{}, Theirs{};
  auto RunOurs = [&] {
    const auto T0 = TClock::now();
    QString R = FastStringReplace(Text, Old, New, Flags);
    benchmark::DoNotOptimize(R);
    Ours += TClock::now() - T0;
  };
  auto RunTheirs = [&] {
    const auto T0 = TClock::now();
    QString R = Text;
    R.replace(Old, New, Cs);
    benchmark::DoNotOptimize(R);
    Theirs += TClock::now() - T0;
  };
  bool OursFirst = true;
  for (auto _ : State) {
    if (OursFirst) {
      RunOurs();
      RunTheirs();
    } else {
      RunTheirs();
      RunOurs();
    }
    OursFirst = !OursFirst;
  }
  const double OursUs = std::chrono::duration<double, std::micro>(Ours).count();
  const double TheirsUs = std::chrono::duration<double, std::micro>(Theirs).count();
  const double N = double(State.iterations());
  State.counters["ratio"] = OursUs > 0 ? TheirsUs / OursUs : 0.0;
  State.counters["ours_us"] = OursUs / N;
  State.counters["qt_us"] = TheirsUs / N;
}

// Six variants (same length, shorter, longer; exact and ignore-case), each
// with 100 and 100,000 matches in the text.
const bool CRegistered = [] {
  static const char* const CKinds[] = {"Equal", "Shorter", "Longer"};
  for (int Kind = 0; Kind < 3; ++Kind)
    for (bool IgnoreCase : {false, true}) {
      const std::string Name = std::string("SideBySide/Replace/") + CKinds[Kind] +
                               (IgnoreCase ? "/IgnoreCase" : "/CaseSensitive");
      benchmark::RegisterBenchmark(Name.c_str(), SideBySideReplace, Kind, IgnoreCase)
          ->Arg(100)
          ->Arg(100000)
          ->Unit(benchmark::kMicrosecond);
    }
  return true;
}();

}  // namespace
