// On the X server, in a window that also holds the web engine's surface, a
// search-mask sheet that faded in shows in the window's pixels exactly as
// the sheet's panel renders itself: nothing of the pane beneath and no
// faint leftover of the fade. The window's pixels are read from its own
// backing store (what the window sends to the screen), so that windows of
// other tests on the shared X server cannot come between.

#include "../gui/MaskWindowTestSupport.h"

#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "web/KTV.GUI.WebBrowser.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "MaskVocabularyFolder.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QPropertyAnimation>

using namespace Qt::Literals::StringLiterals;

namespace {

class SheetFadeEnds : public TMaskWindowTest {
protected:
  SheetFadeEnds() : TMaskWindowTest(true) {}
};

TEST_F(SheetFadeEnds, OnTheXServerTheWindowShowsTheFadedInSheetAsItRendersItself) {
  ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
  TMainDeps Deps;
  auto* Web = new TWebBrowser;
  Deps.BrowserWidget = Web;
  Deps.Browser = Web;
  Make(false, Deps);
  ShowSignedIn();
  W().MasksClick();
  W().MasksPane().acMasksNew()->trigger();
  QTest::mouseClick(W().MasksPane().NewLabel(0), Qt::LeftButton);
  TStandEntry* Entry = nullptr;
  ASSERT_TRUE(ServeEventsUntil([&] { return (Entry = W().DefaultStand()->Find("TKFZNewMask")) != nullptr; }));
  QWidget* Form = Entry->Widget();
  QWidget* Panel = Entry->ContentBackground();
  QWidget* Main = Form->findChild<QWidget*>(u"lMain"_s);
  ASSERT_NE(Main, nullptr);
  ASSERT_TRUE(ServeEventsUntil(
      [&] {
        return Main->isVisible() && !Form->findChild<QPropertyAnimation*>() &&
               !Panel->findChild<QPropertyAnimation*>();
      },
      20000));

  QBackingStore* Store = W().backingStore();
  ASSERT_NE(Store, nullptr);
  ASSERT_EQ(Store->paintDevice()->devType(), int(QInternal::Image)) << "a raster backing store";
  const QRect Area(Panel->mapTo(&W(), QPoint(0, 0)), Panel->size());
  int Differ = -1;
  // The window's repaints after the fade have reached its store.
  const bool Same = ServeEventsUntil(
      [&] {
        const auto* Image = static_cast<const QImage*>(Store->paintDevice());
        const qreal Ratio = Image->devicePixelRatio();
        const QImage Shown = Image->copy(QRect(Area.topLeft() * Ratio, Area.size() * Ratio))
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage Own = Panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (Shown.size() != Own.size()) return false;
        Differ = 0;
        for (int Y = 0; Y < Own.height(); ++Y)
          for (int X = 0; X < Own.width(); ++X)
            if (Shown.pixel(X, Y) != Own.pixel(X, Y)) ++Differ;
        return Differ == 0;
      },
      10000);
  if (!Same) {
    const auto* Image = static_cast<const QImage*>(Store->paintDevice());
    TScreenshot::Save(*Image, u"window"_s);
    TScreenshot::Save(*Panel, u"sheet"_s);
  }
  EXPECT_TRUE(Same) << Differ << " pixels of the window over the sheet differ from the sheet's own rendering";
}

}  // namespace
