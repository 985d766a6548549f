#pragma once

// What the card painter's tests share: a resources folder of their own
// (VARNOK_RESOURCES points at it for the test) with small pictures written
// on demand, a list model with a real painter at a fixed screen scale, and
// a canvas that records what the painter draws.

#include "DataListTestSupport.h"
#include "components/base/KTV.GUI.CardCanvas.h"
#include "TestSupport.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <vector>

class TCardPainterTest : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    ASSERT_TRUE(FResources.isValid());
    FHadResources = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FSavedResources = qgetenv("VARNOK_RESOURCES");
    qputenv("VARNOK_RESOURCES", FResources.path().toLocal8Bit());
    auto Owned = std::make_unique<TDataPainter>();
    Painter = Owned.get();
    Painter->SetScaleSource([this] { return Scale; });
    Model.SetPainter(std::move(Owned));
    Model.SetViewMode(vmKTV);
    Model.CardWidth = 600;
  }
  void TearDown() override {
    if (FHadResources) qputenv("VARNOK_RESOURCES", FSavedResources);
    else qunsetenv("VARNOK_RESOURCES");
    TTempHomeTest::TearDown();
  }

  // The full path of a file in the test's resources folder.
  QString Resource(const QString& AName) const { return FResources.path() + QLatin1Char('/') + AName; }
  // Writes a PNG of that size (one colour) as AName into the resources folder.
  void WritePicture(const QString& AName, int AWidth = 4, int AHeight = 4, QColor AColor = Qt::red) const {
    QImage Picture(AWidth, AHeight, QImage::Format_ARGB32);
    Picture.fill(AColor);
    ASSERT_TRUE(Picture.save(Resource(AName), "PNG")) << AName.toStdString();
  }
  void WritePictures(std::initializer_list<const char*> ANames) const {
    for (const char* N : ANames) WritePicture(QLatin1String(N));
  }
  // The pictures a vehicle card and a search card can show, at both scales.
  void WriteAllCardPictures() const {
    for (const char* N : {"infonew", "privat_de", "entrydel_normal", "entrypark_normal", "entrytel_normal",
                          "mobile_logo", "autoscout24_logo", "ebay_logo", "ebaykleinanzeigen_logo",
                          "truckscout24_logo", "willhabenat_logo", "gebrauchtwagenat_logo"})
      for (const char* S : {"_x1.png", "_x2.png"}) WritePicture(QLatin1String(N) + QLatin1String(S));
    WritePictures({"quoka_logo.png", "fahrzeugverwaltung_logo.png", "autode_logo.png", "marktde_logo.png",
                   "enable_masks.png", "mailnotify_masks.png", "appnotify_masks.png", "directcall_masks.png",
                   "platzhalter_de.png", "platzhalter_en.png", "platzhalter_no.png", "platzhalter_no_en.png"});
  }

  double Scale = 1.0;
  TKTVDataListModel Model;
  TDataPainter* Painter = nullptr;

private:
  QTemporaryDir FResources;
  QByteArray FSavedResources;
  bool FHadResources = false;
};

// Records the painter's canvas calls; measures like the painting canvas.
class TRecordingCardCanvas : public TMeasuringCardCanvas {
public:
  struct TText {
    QString Text;
    QFont Font;
    quint32 Color;
    QRectF Box;
  };
  struct TPicture {
    QString Name;
    QRectF Target;
    QSize Size;
  };
  std::vector<TText> Texts;
  std::vector<TPicture> Pictures;

  void DrawText(const QString& AText, const QFont& AFont, quint32 AColor, const QRectF& ABox) override {
    Texts.push_back({AText, AFont, AColor, ABox});
  }
  void DrawPicture(const QImage& APicture, const QRectF& ATarget, const QString& AName) override {
    Pictures.push_back({AName, ATarget, APicture.size()});
  }
  // The first recorded text equal to AText; null when none.
  const TText* Find(const QString& AText) const {
    for (const TText& T : Texts)
      if (T.Text == AText) return &T;
    return nullptr;
  }
};
