#pragma once

// Reading the band that marks the current or hovered entry of a list, a
// menu or a drop-down from what the screen shows (the X server's root
// window): the band must stand out from the list around it by 3 : 1 and the
// entry's text from the band by 4.5 : 1. Shared by the display checks of
// the entries' looks, with the appearances they are checked in: light, the
// program's dark appearance, and the dark appearance on a desktop's dark
// palette (KDE Breeze Dark). TEntryBandWindowTest is the main window with
// the real mask forms, shown at the screen's top left corner in one of the
// appearances.

#include "../gui/ControlPixels.h"
#include "../gui/MaskWindowTestSupport.h"

#include "DesktopPalettes.h"
#include "Screenshot.h"
#include "XTestInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace EntryBand {

constexpr int SettleMs = 15000;
// How long a band is given to show after the entry it marks has changed.
constexpr int DrawnMs = 5000;
constexpr uint32_t KeyDown = 0xff54;
constexpr uint32_t KeyUp = 0xff52;

constexpr double BandAgainstList = 3.0;
constexpr double TextAgainstBand = 4.5;

struct TAppearance {
  const char* Name;
  bool Dark;
  bool Breeze;  // the desktop's palette is KDE Breeze Dark
};
inline constexpr TAppearance Appearances[] = {{"light", false, false}, {"dark", true, false}, {"breeze-dark", true, true}};

// What the screen shows inside AGlobal (screen coordinates).
inline QImage GrabScreen(const QRect& AGlobal) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, AGlobal.x(), AGlobal.y(), AGlobal.width(), AGlobal.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// What the screen shows of one entry: the band (the entry's most frequent
// colour), the list around it (the most frequent colour of the list outside
// the entry) and how far the entry's text stands out from the band.
struct TEntryLook {
  QRgb Band = 0, List = 0;
  double BandRatio = 1, TextRatio = 1;
  bool Good() const { return BandRatio >= BandAgainstList && TextRatio >= TextAgainstBand; }
  std::string Text() const {
    return "band " + ControlPixels::Name(Band).toStdString() + " on list " + ControlPixels::Name(List).toStdString() +
           ": " + std::to_string(BandRatio) + " : 1, text on the band " + std::to_string(TextRatio) + " : 1";
  }
};

// AList and AEntry in screen coordinates; AShot, when given, gets the
// picture of the list that was read.
inline TEntryLook Look(const QRect& AList, const QRect& AEntry, QImage* AShot = nullptr) {
  using namespace ControlPixels;
  const QImage Shot = GrabScreen(AList);
  if (AShot) *AShot = Shot;
  const QRect Entry = AEntry.translated(-AList.topLeft());
  TEntryLook L;
  // Inside the entry, off its edges (an outline alone is not a band).
  const QRect Inner = Entry.adjusted(2, 2, -2, -2);
  L.Band = Dominant(Shot, Inner);
  L.List = Dominant(Shot, Shot.rect().adjusted(3, 3, -3, -3), Entry.adjusted(-3, -3, 3, 3));
  L.BandRatio = Contrast(L.Band, L.List);
  for (int Y = Inner.top(); Y <= Inner.bottom(); ++Y)
    for (int X = Inner.left(); X <= Inner.right(); ++X)
      L.TextRatio = std::max(L.TextRatio, Contrast(Shot.pixel(X, Y) | 0xFF000000u, L.Band));
  return L;
}

}  // namespace EntryBand

class TEntryBandWindowTest : public TMaskWindowTest {
protected:
  void SetUp() override {
    TMaskWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(XTestInput::Available());
    FOriginal = QApplication::palette();
  }
  void TearDown() override {
    TMaskWindowTest::TearDown();
    QApplication::setPalette(FOriginal);
  }

  // The signed-in window anew, at the screen's top left corner, with the
  // program's dark appearance or not, on Breeze Dark's palette or not.
  void Start(bool ADark, bool ABreeze) {
    QApplication::setPalette(ABreeze ? BreezeDarkPalette() : FOriginal);
    FWindow.reset();
    Destroy();
    Make(ADark);
    ShowSignedIn();
    W().move(0, 0);
    ASSERT_TRUE(ServeEventsUntil([&] { return W().geometry().topLeft() == QPoint(0, 0); }, EntryBand::SettleMs));
  }

  // Waits (a few seconds at most) for the entry to be drawn as required,
  // then checks it and leaves the screen's picture.
  void ExpectBand(const std::function<QRect()>& AList, const std::function<QRect()>& AEntry, const std::string& AWhere) {
    using namespace EntryBand;
    TEntryLook L;
    ServeEventsUntil(
        [&] {
          QApplication::sync();
          L = Look(AList(), AEntry());
          return L.Good();
        },
        DrawnMs);
    QImage Shot;
    L = Look(AList(), AEntry(), &Shot);
    TScreenshot::Save(Shot, QString::fromStdString("entry-" + AWhere).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('"')));
    ++Checked;
    EXPECT_GE(L.BandRatio, BandAgainstList) << AWhere << ": " << L.Text();
    EXPECT_GE(L.TextRatio, TextAgainstBand) << AWhere << ": " << L.Text();
  }

  QPalette FOriginal;
  int Checked = 0;
};
