// FastStringReplace against QString::replace on a 1 MB text, in a process
// whose heap earlier work has cut up (as the program's is when it replaces in
// a page), with the fresh pages each side touches per call.

#include "core/StrUtilsEx.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace {

// The program replaces in pages after it has read replies and pages: blocks
// of every size have come and gone, some stay for the process's life, and
// the allocator's thresholds have moved with the large ones. Before the
// first replace benchmark the process is brought into such a state, so that
// these benchmarks never measure a fresh heap only, whose untouched top
// serves any buffer, growing or not, at no cost. Whether a side gets its
// memory fresh from the system shows in its "faults" counter.
void WorkLikeTheProgramFirst() {
  static const bool CDone = [] {
    static auto* Kept = new std::vector<void*>;  // what earlier work leaves behind, for good
    std::mt19937 Rng(20261215);
    std::vector<void*> Live;
    auto Take = [&](size_t ABytes) {
      char* P = static_cast<char*>(std::malloc(ABytes));
      if (!P) return;
      for (size_t I = 0; I < ABytes; I += 4096) P[I] = 1;  // used, as a reply or a page is
      Live.push_back(P);
    };
    for (int I = 0; I < 3000; ++I) {
      const unsigned Kind = Rng() % 100;
      Take(Kind < 90   ? 16 + Rng() % 4000                       // records, strings
           : Kind < 97 ? 4096 + Rng() % 200000                   // rows, small replies
                       : 200000 + Rng() % (Rng() % 2 ? 3000000 : 9000000));  // reply bodies, pages
      if (Live.size() > 50 && Rng() % 2) {
        const size_t K = Rng() % Live.size();
        if (Rng() % 10 == 0) Kept->push_back(Live[K]);
        else std::free(Live[K]);
        Live[K] = Live.back();
        Live.pop_back();
      }
    }
    for (void* P : Live) {
      if (Rng() % 8 == 0) Kept->push_back(P);
      else std::free(P);
    }
    return true;
  }();
  (void)CDone;
}

// Pages the process touched for the first time so far (minor faults): a
// call that counts hundreds gets its memory fresh from the system.
long MinorFaults() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return U.ru_minflt;
}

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
// faster); "ours_us" and "qt_us" are the mean times per call, "ours_faults"
// and "qt_faults" the fresh pages per call.
void SideBySideReplace(benchmark::State& State, int AKind, bool AIgnoreCase) {
  WorkLikeTheProgramFirst();
  using TClock = std::chrono::steady_clock;
  const QString Text = MakeText(int(State.range(0)));
  const QString& New = Replacement(AKind);
  const QString Old = AIgnoreCase ? QStringLiteral("FAHRZEUG") : QStringLiteral("Fahrzeug");
  const TReplaceFlags Flags = rfReplaceAll | (AIgnoreCase ? rfIgnoreCase : 0u);
  const Qt::CaseSensitivity Cs = AIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  TClock::duration Ours{}, Theirs{};
  long OursFaults = 0, TheirsFaults = 0;
  auto RunOurs = [&] {
    const long F0 = MinorFaults();
    const auto T0 = TClock::now();
    QString R = FastStringReplace(Text, Old, New, Flags);
    benchmark::DoNotOptimize(R);
    Ours += TClock::now() - T0;
    OursFaults += MinorFaults() - F0;
  };
  auto RunTheirs = [&] {
    const long F0 = MinorFaults();
    const auto T0 = TClock::now();
    QString R = Text;
    R.replace(Old, New, Cs);
    benchmark::DoNotOptimize(R);
    Theirs += TClock::now() - T0;
    TheirsFaults += MinorFaults() - F0;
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
  State.counters["ours_faults"] = double(OursFaults) / N;
  State.counters["qt_faults"] = double(TheirsFaults) / N;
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
