// varnok-render-icon <in.svg> <size> <out.png>: renders the program's icon
// as a square PNG of size x size pixels on a transparent background.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  // No window is opened; the offscreen platform keeps the tool working on a
  // build machine without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  const QStringList Args = App.arguments();
  bool SizeOk = false;
  const int Size = Args.size() == 4 ? Args.at(2).toInt(&SizeOk) : 0;
  if (!SizeOk || Size < 16 || Size > 1024) {
    std::fprintf(stderr, "usage: varnok-render-icon <in.svg> <size 16..1024> <out.png>\n");
    return 2;
  }
  QSvgRenderer Renderer(Args.at(1));
  if (!Renderer.isValid()) {
    std::fprintf(stderr, "varnok-render-icon: %s is no valid SVG picture\n", qPrintable(Args.at(1)));
    return 1;
  }
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  {
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Renderer.render(&Painter, QRectF(0, 0, Size, Size));
  }
  const QString Out = Args.at(3);
  QDir().mkpath(QFileInfo(Out).absolutePath());
  QSaveFile File(Out);
  if (!File.open(QIODevice::WriteOnly) || !Image.convertToFormat(QImage::Format_ARGB32).save(&File, "PNG") ||
      !File.commit()) {
    std::fprintf(stderr, "varnok-render-icon: cannot write %s\n", qPrintable(Out));
    return 1;
  }
  return 0;
}
