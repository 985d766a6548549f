// The marketplace page parsers on 1 MB synthetic pages and the entity
// decoder on 100 KB of entities, each with JIT code ("jit:1") and in the
// interpreter ("jit:0").
//
// PageParsers/<parser>/<page>: pages "near_end" (price and number in the
// last kilobyte), "no_match" (filler only), "tel_texts" (1,000
// "Tel.:</span>" and no "</script>": the worst case of the third telephone
// stage, whose script search has no end to find; JIT code answers at once,
// the interpreter reads on from each of the 1,000 starts to the end of the
// page, each start below the match limit) and "script_ids" (the
// third stage's number assembled from 20,000 script-filled spans, each of
// another id). Every run checks the parser's result, so a run that measures
// a wrong result stops with an error.

#include "services/marketplaces/KTV.Data.Parser.Pages.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.RegExpr.h"
#include "core/KTV.SysUtils.h"
#include "SyntheticPages.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <string>

using namespace Qt::StringLiterals;

namespace {

class TEntityDecoder : public TKTVParser {
public:
  using TKTVParser::DecodeHTMLEntities;
};

struct TPageCase {
  const char* Name;
  TSyntheticPageKind Kind;
  double Costs;
  QStringList Mobile;
  QStringList Autoscout;
};

const TPageCase PageCases[] = {
    {"near_end", TSyntheticPageKind::NumbersNearEnd, 12500, {u"49(0)301234"_s}, {u"49301234"_s}},
    {"no_match", TSyntheticPageKind::NoMatch, 0, {}, {}},
    {"tel_texts", TSyntheticPageKind::ManyTelTexts, 0, {}, {}},
    {"script_ids", TSyntheticPageKind::ManyScriptIds, 0, {}, {QString(SyntheticScriptIds - 1, u'1')}},
};

// One parser on the page of ACase; AMobile selects ParseMobileData and the
// Mobile page, otherwise ParseAutoscoutData and the AutoScout24 page.
void ParsePage(benchmark::State& State, const TPageCase& ACase, bool AMobile) {
  TRegExprPattern::SetJitEnabled(State.range(0) != 0);
  const QString Page = AMobile ? SyntheticMobilePage(ACase.Kind) : SyntheticAutoscoutPage(ACase.Kind);
  const QStringList& Numbers = AMobile ? ACase.Mobile : ACase.Autoscout;
  for (auto _ : State) {
    TKFZDataEntry Car;
    const bool Ok = AMobile ? TMobileParser().ParseMobileData(Page, nullptr, Car)
                            : TAutoscoutParser().ParseAutoscoutData(Page, nullptr, Car);
    if (!Ok || Car.Costs != ACase.Costs || Car.Telephone != Numbers) {
      State.SkipWithError("unexpected result");
      break;
    }
  }
  TRegExprPattern::SetJitEnabled(true);
}

void DecodeEntities(benchmark::State& State) {
  TRegExprPattern::SetJitEnabled(State.range(0) != 0);
  const QString Text = SyntheticEntityText(100 * 1024);
  for (auto _ : State) {
    QString Decoded = TEntityDecoder::DecodeHTMLEntities(Text);
    if (Decoded.contains(u"&szlig;"_s) || !Decoded.contains(u"&thorn;"_s)) {
      State.SkipWithError("unexpected result");
      break;
    }
    benchmark::DoNotOptimize(Decoded);
  }
  State.SetBytesProcessed(State.iterations() * Text.size() * 2);
  TRegExprPattern::SetJitEnabled(true);
}

[[maybe_unused]] const bool Registered = [] {
  for (const TPageCase& C : PageCases) {
    for (const bool Mobile : {true, false}) {
      const std::string Name =
          std::string(Mobile ? "PageParsers/ParseMobileData/" : "PageParsers/ParseAutoscoutData/") + C.Name;
      benchmark::RegisterBenchmark(Name.c_str(), [&C, Mobile](benchmark::State& S) { ParsePage(S, C, Mobile); })
          ->ArgName("jit")
          ->Arg(1)
          ->Arg(0)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("PageParsers/DecodeHTMLEntities/100KB", DecodeEntities)
      ->ArgName("jit")
      ->Arg(1)
      ->Arg(0)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
