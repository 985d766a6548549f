// Thumbnails as the picture download makes them, and entity decoding of a
// page-sized text.

#include "services/notify/KTV.Threads.Misc.h"
#include "core/KTV.Utils.Misc.Media.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// The JPEG writer is an image plugin: it needs an application object.
void EnsureApplication() {
  static int Argc = 1;
  static char Name[] = "varnok_bench";
  static char* Argv[] = {Name, nullptr};
  static std::unique_ptr<QCoreApplication> App;
  if (!QCoreApplication::instance()) App = std::make_unique<QCoreApplication>(Argc, Argv);
}

void BM_ResizeBitmapToJPGStream(benchmark::State& AState) {
  EnsureApplication();
  QImage Picture(1024, 768, QImage::Format_RGB32);
  QPainter Painter(&Picture);
  Painter.fillRect(Picture.rect(), QColor(40, 90, 160));
  Painter.fillRect(QRect(100, 100, 600, 400), QColor(200, 200, 30));
  Painter.end();
  for (auto _ : AState) {
    TMemoryStream Stream;
    KTV::Media::ResizeBitmapToJPGStream(Picture, Stream, 90, 120, false);
    benchmark::DoNotOptimize(Stream.Size());
  }
}
BENCHMARK(BM_ResizeBitmapToJPGStream)->Unit(benchmark::kMillisecond);

// One picture as the picture job takes it: a 1024 x 768 JPEG decoded,
// fitted into the list's 103 x 70 and written as JPEG quality 70, on one
// thread. Goal: below 10 ms per picture.
void BM_Thumbnail(benchmark::State& AState) {
  EnsureApplication();
  QImage Picture(1024, 768, QImage::Format_RGB32);
  QPainter Painter(&Picture);
  for (int Y = 0; Y < Picture.height(); Y += 16)
    Painter.fillRect(QRect(0, Y, Picture.width(), 16), QColor((Y * 7) % 256, (Y * 3) % 256, 160));
  Painter.fillRect(QRect(100, 100, 600, 400), QColor(200, 200, 30));
  Painter.end();
  QByteArray Jpeg;
  QBuffer Buffer(&Jpeg);
  Buffer.open(QIODevice::WriteOnly);
  if (!Picture.save(&Buffer, "JPEG", 85)) {
    AState.SkipWithError("no JPEG writer");
    return;
  }
  TMemoryStream Stream;
  for (auto _ : AState) {
    if (!TImageDownload::WriteThumbnail(Jpeg, false, Stream)) {
      AState.SkipWithError("the picture did not decode");
      return;
    }
    benchmark::DoNotOptimize(Stream.Size());
  }
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

void BM_HtmlDecode(benchmark::State& AState) {
  QString Page;
  while (Page.size() < 100000)
    Page += QStringLiteral("<td>Gr&ouml;&szlig;e &amp; Preis: 12.500&nbsp;&euro; &#228;&#246; &quot;VB&quot;</td>\n");
  for (auto _ : AState) benchmark::DoNotOptimize(KTV::Text::HtmlDecode(Page));
  AState.SetBytesProcessed(int64_t(AState.iterations()) * Page.size() * 2);
}
BENCHMARK(BM_HtmlDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
