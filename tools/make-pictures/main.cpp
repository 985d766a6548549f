// varnok-make-pictures <pictures.json> <output folder>
//
// Renders the interface pictures listed in pictures.json from their SVG
// sources (in the folder of the list) into the output folder. An entry:
//   output      file name; with "scaled" the stem of a pair:
//               <output>_x1.png at the size, <output>_x2.png at twice it
//   source      the SVG file
//   width, height  size in pixels (at scale 1)
//   label       text put in for {{label}} (and a badge's fallback text)
//   marketplace a badge: {{text}} becomes the marketplace's display name,
//               fitted into the badge on one or two lines
// Exits 1 with a message on the first picture it cannot make.

#include "core/KTV.Defines.Marketplaces.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cstdio>
#include <fstream>

namespace {

int Fail(const QString& AMessage) {
  std::fprintf(stderr, "varnok-make-pictures: %s\n", qPrintable(AMessage));
  return 1;
}

QString Escaped(const QString& AText) {
  return AText.toHtmlEscaped();
}

// The families a badge's label asks for, best first.
const QString BadgeFamilies = QStringLiteral("Liberation Sans, DejaVu Sans, sans-serif");

bool IsGenericFamily(const QString& AName) {
  for (const char* Generic : {"serif", "sans-serif", "monospace", "cursive", "fantasy"})
    if (AName.compare(QLatin1String(Generic), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The first family of the list AList (CSS form: comma-separated, names
// maybe quoted) that is installed, that is the font the system really draws
// with when asked for it; a generic family stands for itself; the last name
// when none is found.
QString InstalledFamily(const QString& AList) {
  QString Last;
  for (QString Name : AList.split(QLatin1Char(','))) {
    Name = Name.trimmed();
    if (Name.size() >= 2 && (Name.startsWith(QLatin1Char('"')) || Name.startsWith(QLatin1Char('\''))))
      Name = Name.mid(1, Name.size() - 2);
    if (Name.isEmpty()) continue;
    Last = Name;
    if (IsGenericFamily(Name)) return Name;
    QFont Probe(Name);
    Probe.setPixelSize(14);
    Probe.setStyleStrategy(QFont::NoFontMerging);
    if (QFontInfo(Probe).family().compare(Name, Qt::CaseInsensitive) == 0) return Name;
  }
  return Last;
}

// The SVG renderer takes a font-family attribute as one family name: a list
// names no font at all, and the text is drawn in whatever the system puts in
// its place (wider than the font a label was fitted in, so it runs over its
// badge's edge). Every list becomes its first installed family.
QString WithInstalledFamilies(const QString& ASvg) {
  static const QRegularExpression Attribute(QStringLiteral("font-family=\"([^\"]*)\""));
  QString Result;
  qsizetype From = 0;
  for (QRegularExpressionMatchIterator It = Attribute.globalMatch(ASvg); It.hasNext();) {
    const QRegularExpressionMatch M = It.next();
    Result += ASvg.mid(From, M.capturedStart() - From);
    Result += QStringLiteral("font-family=\"%1\"").arg(InstalledFamily(M.captured(1)).toHtmlEscaped());
    From = M.capturedEnd();
  }
  return Result + ASvg.mid(From);
}

// <text> elements that fit ALabel into a badge of AWidth x AHeight: one line,
// or two (split at the blank nearest the middle) when one would be smaller
// than 10 px; bold, centred, as large as fits up to 14 px, measured in the
// family the renderer will draw with.
QString BadgeText(const QString& ALabel, double AWidth, double AHeight) {
  const QString Family = InstalledFamily(BadgeFamilies);
  auto FittingSize = [&](const QStringList& ALines, double AMaxSize) {
    for (double Size = AMaxSize; Size > 6; Size -= 0.5) {
      QFont F(Family);
      F.setPixelSize(int(Size));
      F.setBold(true);
      const QFontMetricsF M(F);
      bool Fits = true;
      for (const QString& L : ALines) Fits = Fits && M.horizontalAdvance(L) <= AWidth - 10;
      if (Fits) return Size;
    }
    return 6.0;
  };
  QStringList Lines{ALabel};
  double Size = FittingSize(Lines, 14);
  const int Blank = [&] {
    int Best = -1;
    for (int I = 0; I < ALabel.size(); ++I)
      if (ALabel[I] == QLatin1Char(' ') && (Best < 0 || qAbs(I - ALabel.size() / 2) < qAbs(Best - ALabel.size() / 2)))
        Best = I;
    return Best;
  }();
  if (Size < 10 && Blank > 0) {
    Lines = {ALabel.left(Blank), ALabel.mid(Blank + 1)};
    Size = FittingSize(Lines, 13);
  }
  QString Result;
  const double LineStep = Size * 1.15;
  const double FirstBaseline = AHeight / 2 - LineStep * (Lines.size() - 1) / 2 + Size * 0.36;
  for (int I = 0; I < Lines.size(); ++I)
    Result += QStringLiteral("<text x=\"%1\" y=\"%2\" font-family=\"%5\" "
                             "font-size=\"%3\" font-weight=\"bold\" fill=\"#2B3A4A\" text-anchor=\"middle\">%4</text>")
                  .arg(AWidth / 2)
                  .arg(FirstBaseline + I * LineStep)
                  .arg(int(Size))
                  .arg(Escaped(Lines[I]), BadgeFamilies);
  return Result;
}

bool Render(const QByteArray& ASvg, int AWidth, int AHeight, const QString& APath, QString& AError) {
  QSvgRenderer Renderer(ASvg);
  if (!Renderer.isValid()) {
    AError = QStringLiteral("not a valid SVG");
    return false;
  }
  QImage Picture(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  Picture.fill(Qt::transparent);
  {
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::TextAntialiasing);
    Renderer.render(&P, QRectF(0, 0, AWidth, AHeight));
  }
  if (!Picture.save(APath, "PNG")) {
    AError = QStringLiteral("cannot write ") + APath;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Rendering needs fonts, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  if (argc != 3) return Fail(QStringLiteral("usage: varnok-make-pictures <pictures.json> <output folder>"));
  const QString ListPath = QString::fromLocal8Bit(argv[1]);
  const QDir SourceDir = QFileInfo(ListPath).absoluteDir();
  const QDir OutDir(QString::fromLocal8Bit(argv[2]));
  if (!QDir().mkpath(OutDir.absolutePath())) return Fail(QStringLiteral("cannot create ") + OutDir.absolutePath());

  nlohmann::json List;
  try {
    std::ifstream In(argv[1]);
    List = nlohmann::json::parse(In);
  } catch (const std::exception& E) {
    return Fail(ListPath + QStringLiteral(": ") + QString::fromUtf8(E.what()));
  }
  int Written = 0;
  for (const nlohmann::json& Entry : List.at("pictures")) {
    const QString Output = QString::fromStdString(Entry.at("output").get<std::string>());
    const QString Source = SourceDir.filePath(QString::fromStdString(Entry.at("source").get<std::string>()));
    const int Width = Entry.at("width").get<int>();
    const int Height = Entry.at("height").get<int>();
    const bool Scaled = Entry.value("scaled", false);
    QString Label = QString::fromStdString(Entry.value("label", std::string()));

    QFile File(Source);
    if (!File.open(QIODevice::ReadOnly)) return Fail(Output + QStringLiteral(": cannot read ") + Source);
    QString Svg = QString::fromUtf8(File.readAll());
    if (Entry.contains("marketplace")) {
      const QString Name = MarketplaceDisplayName(Entry.at("marketplace").get<int>());
      if (!Name.isEmpty()) Label = Name;
      if (Label.isEmpty()) return Fail(Output + QStringLiteral(": the marketplace has no name and no label is given"));
      Svg.replace(QStringLiteral("{{text}}"), BadgeText(Label, Width, Height));
    }
    Svg.replace(QStringLiteral("{{label}}"), Escaped(Label));
    const QByteArray Bytes = WithInstalledFamilies(Svg).toUtf8();

    struct TTarget {
      QString File;
      int Factor;
    };
    const QList<TTarget> Targets = Scaled ? QList<TTarget>{{Output + QStringLiteral("_x1.png"), 1},
                                                           {Output + QStringLiteral("_x2.png"), 2}}
                                          : QList<TTarget>{{Output, 1}};
    for (const TTarget& T : Targets) {
      QString Error;
      if (!Render(Bytes, Width * T.Factor, Height * T.Factor, OutDir.filePath(T.File), Error))
        return Fail(T.File + QStringLiteral(": ") + Error);
      ++Written;
    }
  }
  std::printf("varnok-make-pictures: %d pictures written to %s\n", Written, qPrintable(OutDir.absolutePath()));
  return 0;
}
