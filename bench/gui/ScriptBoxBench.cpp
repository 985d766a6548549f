// What a web page's box costs the window thread from its coming until it is
// drawn: the box built over a view of the browser's size (it takes what a
// box shows of the page's texts and lays itself out) and the view with the
// box painted once, by what the page's message holds: N emoji (cars, two
// UTF-16 characters each, in rows of 66 as the box takes them), or words of
// as many characters (German, or right-to-left with combining marks); a
// prompt's default the same. Each emoji goes through
// the colour emoji font (fonts-noto-color-emoji), whose glyphs are pictures
// decoded again each time they are measured or drawn: run it once more with
// FONTCONFIG_FILE naming a configuration that rejects that font to see the
// cost without it. The window thread may spend 200 ms at most on the box.
//
// Arguments: the emoji (or their characters' worth of words), the text (0
// emoji, 1 German words, 2 right-to-left words with marks), whether the box
// is a prompt with that default.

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
  const int Kind = int(AState.range(1));
  const bool Prompt = AState.range(2) != 0;
  const QString Words = Kind == 1 ? QStringLiteral("Angebot ")
                                  : QString::fromUtf8("بِسْمِ ٱللَّٰهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ ");
  const QString Text = Kind == 0 ? QString::fromUcs4(U"\U0001F697", 1).repeated(Count)
                                 : Words.repeated(2 * Count / Words.size() + 1).left(2 * Count);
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
  AState.SetLabel((Kind == 0   ? "emoji "
                   : Kind == 1 ? "words of "
                               : "marked right-to-left words of ") +
                  std::to_string(Count) + (Prompt ? ", prompt" : ", alert"));
}

BENCHMARK(BM_ScriptBoxComes)
    ->ArgsProduct({{132, 528, 2112}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
