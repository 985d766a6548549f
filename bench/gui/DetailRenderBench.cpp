// Detail pages from the shipped templates: 1000 renderings per iteration,
// cycling through ads of all nine classes, parked or not, light or dark (so
// all eight templates). Each rendering copies its ad, as the panes' road
// does. "per_page" is the time of one page. cold:1 reads and compiles the
// template file for every page (the compiled-template cache emptied each time).

#include "components/base/KTV.Defines.Data.Helper.Detail.h"

#include "core/KTV.Defines.Data.Helper.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int PagesPerIteration = 1000;

std::vector<std::unique_ptr<TDataEntry>> MakeAds() {
  std::vector<std::unique_ptr<TDataEntry>> Ads;
  for (int T = 0; T < SearchEntryTypeCount; ++T) {
    std::unique_ptr<TDataEntry> E = NewDataEntry(TSearchEntryType(T));
    E->CarLabel = QStringLiteral("Volkswagen Golf 1.6 TDI Comfortline <%1>").arg(T);
    E->Costs = 12345.6 + T;
    E->Marketplace = mpMobile;
    E->SetURL(QStringLiteral("https://x.invalid/fahrzeuge/details.html?id=%1").arg(300000000 + T));
    E->PicURL = QStringLiteral("https://img.x.invalid/%1.jpg").arg(T);
    E->Telephone = QStringList{QStringLiteral("0171 1234567")};
    E->Offeror = ofDealer;
    QString Text;
    for (int L = 0; L < 12; ++L)
      Text += QStringLiteral("Scheckheftgepflegt, Nichtraucher, 2. Hand & TÜV neu – Zeile %1 <b>\n").arg(L);
    E->Description = Text;
    for (const TDataFieldDesc& D : E->FieldDescs()) {
      if (const auto* M = std::get_if<QString TDataEntry::*>(&D.Member))
        (*E).*(*M) = QStringLiteral("%1 Wert").arg(QString::fromLatin1(D.Name));
      else if (const auto* B = std::get_if<bool TDataEntry::*>(&D.Member))
        (*E).*(*B) = true;  // every equipment word in the features text
    }
    Ads.push_back(std::move(E));
  }
  return Ads;
}

void DetailRender(benchmark::State& State) {
  const auto Ads = MakeAds();
  const bool Cold = State.range(0) != 0;
  qsizetype Bytes = 0;
  for (auto _ : State) {
    for (int I = 0; I < PagesPerIteration; ++I) {
      if (Cold) TTemplateRenderer::ClearCache();
      const TDataEntry& Ad = *Ads[I % Ads.size()];
      const QString Page = RenderDataEntryHTML(Ad, (I / 9) % 2 == 1, (I / 18) % 2 == 1);
      if (Page.startsWith(QLatin1String("Error:"))) {
        State.SkipWithError(Page.toUtf8().constData());
        return;
      }
      Bytes += Page.size();
      benchmark::DoNotOptimize(Page.constData());
    }
  }
  State.counters["per_page"] = benchmark::Counter(double(State.iterations()) * PagesPerIteration,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  State.counters["chars_per_page"] = double(Bytes) / (double(State.iterations()) * PagesPerIteration);
}
BENCHMARK(DetailRender)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
