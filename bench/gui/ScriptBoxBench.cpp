// What a web page's box costs the window thread from its coming until it is
// drawn: the box built over a view of the browser's size (it takes what a
// box shows of the page's texts and lays itself out) and the view with the
// box painted once, by what the page's message holds: N emoji (cars, two
// UTF-16 characters each, in rows of 66 as the box takes them), or words of
// as many characters; a prompt's default the same. Each emoji goes through
// the colour emoji font (fonts-noto-color-emoji), whose glyphs are pictures
// decoded again each time they are measured or drawn: run it once more with
// FONTCONFIG_FILE naming a configuration that rejects that font to see the
// cost without it. The window thread may spend 200 ms at most on the box.
//
// Arguments: the emoji (or their characters' worth of words), whether the
// text is words, whether the box is a prompt with that default.

#include "web/KTV.GUI.ScriptBox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

void BM_ScriptBoxComes(benchmark::State& AState) {
  const int Count = int(AState.range(0));
  const bool Words = AState.range(1) != 0;
  const bool Prompt = AState.range(2) != 0;
  const QString Text = Words ? QStringLiteral("Angebot ").repeated(Count / 4 + 1).left(2 * Count)
                             : QString::fromUcs4(U"\U0001F697", 1).repeated(Count);
  QWidget View;
  View.resize(900, 800);
  View.show();
  QImage Screen(View.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : AState) {
    auto* Box = new TScriptBox(&View, Prompt ? sbPrompt : sbAlert, QStringLiteral("händler.example"), Text,
                               Prompt ? Text : QString(), false, [](const TScriptBoxAnswer&) {});
    {
      QPainter Painter(&Screen);
      View.render(&Painter);
    }
    AState.PauseTiming();
    Box->Cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AState.ResumeTiming();
  }
  AState.SetLabel((Words ? "words of " : "emoji ") + std::to_string(Count) + (Prompt ? ", prompt" : ", alert"));
}

BENCHMARK(BM_ScriptBoxComes)
    ->ArgsProduct({{132, 528, 2112}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
