// A search-mask sheet fades in over the pane that opened it, and what the
// window shows afterwards is the sheet alone: no opacity effect is left on
// the sheet or anything in it, the window's own pixels (its backing store,
// which the platform's screen grab returns) show the sheet exactly as the
// sheet renders itself, nothing of the pane beneath shines through, and in
// the dark appearance the sheet's buttons and its busy indicator are dark.

#include "gui/KTV.App.MaskForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "MaskWindowTestSupport.h"
#include "MaskVocabularyFolder.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

class SheetFadeEnds : public TMaskWindowTest {
protected:
  // A short fade that really runs, right after the sheet shows.
  SheetFadeEnds() : TMaskWindowTest(true) {}

  // The signed-in window on the search-filter pane, its New popup's car
  // entry chosen; the car mask's sheet once its fade is over.
  TKTVMaskForm* OpenCarMask(bool ADark) {
    Make(ADark);
    ShowSignedIn();
    W().MasksClick();
    W().MasksPane().acMasksNew()->trigger();
    QTest::mouseClick(W().MasksPane().NewLabel(0), Qt::LeftButton);
    TStandEntry* Entry = nullptr;
    EXPECT_TRUE(ServeEventsUntil([&] { return (Entry = W().DefaultStand()->Find("TKFZNewMask")) != nullptr; }));
    auto* Form = Entry ? qobject_cast<TKTVMaskForm*>(Entry->Widget()) : nullptr;
    if (!Form) return nullptr;
    QWidget* Main = Form->findChild<QWidget*>(u"lMain"_s);
    // The slide of the sheet and the fade of its content are over.
    EXPECT_TRUE(ServeEventsUntil(
        [&] {
          return Main && Main->isVisible() && !Form->findChild<QPropertyAnimation*>() &&
                 !Entry->ContentBackground()->findChild<QPropertyAnimation*>();
        },
        20000));
    // What the end of the fade scheduled (repaints, deletions) is done.
    EXPECT_TRUE(ServePostedSoFar(15000)) << "what the fade's end posted was not delivered";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return Form;
  }

  // The window's pixels as the platform shows them (not painted anew).
  QImage Shown() {
    QCoreApplication::processEvents();
    return W().screen()->grabWindow(W().winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Share of pixels of AImage (inside ARect) darker than lightness 100.
  static double DarkShare(const QImage& AImage, const QRect& ARect) {
    int Dark = 0, All = 0;
    for (int Y = ARect.top(); Y <= ARect.bottom(); ++Y)
      for (int X = ARect.left(); X <= ARect.right(); ++X) {
        ++All;
        if (QColor(AImage.pixel(X, Y)).lightness() < 100) ++Dark;
      }
    return All ? double(Dark) / All : 0.0;
  }
};

TEST_F(SheetFadeEnds, TheFadedInSheetKeepsNoOpacityEffect) {
  TKTVMaskForm* Form = OpenCarMask(false);
  ASSERT_NE(Form, nullptr);
  QList<QWidget*> All = Form->findChildren<QWidget*>();
  All.prepend(Form);
  for (QWidget* W : All) {
    auto* Opacity = qobject_cast<QGraphicsOpacityEffect*>(W->graphicsEffect());
    EXPECT_TRUE(!Opacity || !Opacity->isEnabled()) << W->objectName().toStdString() << " keeps an opacity effect";
  }
  // Nothing lies over the content once it is shown in full.
  QWidget* Main = Form->findChild<QWidget*>(u"lMain"_s);
  for (QWidget* W : Main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_FALSE(W->isVisible() && W->geometry() == Main->rect() && W->testAttribute(Qt::WA_TransparentForMouseEvents))
        << W->objectName().toStdString() << " still covers the content";
}

// The window's backing store over the sheet's panel equals the panel's own
// rendering (its fill, its edge and the form in it, without anything of the
// pane beneath): each pixel of the pane under it was painted over, and the
// content shows at full strength.
TEST_F(SheetFadeEnds, TheWindowShowsTheSheetAsItRendersItself) {
  TKTVMaskForm* Form = OpenCarMask(false);
  ASSERT_NE(Form, nullptr);
  QWidget* Panel = W().DefaultStand()->Find("TKFZNewMask")->ContentBackground();
  const QImage Screen = Shown();
  const QRect Area(Panel->mapTo(&W(), QPoint(0, 0)), Panel->size());
  const qreal Ratio = Screen.devicePixelRatio();
  const QImage OnScreen =
      Screen.copy(QRect((Area.topLeft() * Ratio), Area.size() * Ratio)).convertToFormat(QImage::Format_RGB32);
  const QImage Own = Panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(OnScreen.size(), Own.size());
  int Differ = 0;
  for (int Y = 0; Y < Own.height(); ++Y)
    for (int X = 0; X < Own.width(); ++X)
      if (OnScreen.pixel(X, Y) != Own.pixel(X, Y)) ++Differ;
  if (Differ) {
    TScreenshot::Save(W(), u"window"_s);
    TScreenshot::Save(*Panel, u"sheet"_s);
  }
  EXPECT_EQ(Differ, 0) << "pixels of the window over the sheet that differ from the sheet's own rendering";
  // The pane's caption lies under the sheet: none of its text shows.
  auto* Caption = W().findChild<QLabel*>(u"lblSearchMasksCaption"_s);
  ASSERT_NE(Caption, nullptr);
  EXPECT_TRUE(Area.intersects(QRect(Caption->mapTo(&W(), QPoint(0, 0)), Caption->size())))
      << "the sheet covers the pane's caption";
}

// In the dark appearance the sheet's buttons and its busy indicator have
// dark backgrounds, as the sheet's panel has; in the light one they stay
// light.
TEST_F(SheetFadeEnds, ButtonsAndTheBusyIndicatorFollowTheAppearance) {
  for (const bool Dark : {true, false}) {
    const char* What = Dark ? "dark" : "light";
    TMaskTimings::HoldMs = 600000;  // the indicator stays
    TKTVMaskForm* Form = OpenCarMask(Dark);
    ASSERT_NE(Form, nullptr) << What;
    auto* Save = Form->findChild<QPushButton*>(u"pcmdSave"_s);
    auto* Busy = Form->findChild<QProgressBar*>(u"aiLoading"_s);
    ASSERT_TRUE(Save && Busy) << What;
    ASSERT_TRUE(Busy->isVisible()) << What;
    const QImage Button = Save->grab().toImage();
    const QImage Bar = Busy->grab().toImage();
    TScreenshot::Save(W(), QString::fromLatin1(What));
    // The button's face left of its text, the bar as a whole (its busy
    // chunk moves).
    const double ButtonDark = DarkShare(Button, QRect(3, 3, 6, Button.height() - 6));
    const double BarDark = DarkShare(Bar, Bar.rect());
    if (Dark) {
      EXPECT_GT(ButtonDark, 0.9) << "the save button's face";
      EXPECT_GT(BarDark, 0.5) << "the busy indicator";
    } else {
      EXPECT_LT(ButtonDark, 0.1) << "the save button's face";
      EXPECT_LT(BarDark, 0.5) << "the busy indicator";
    }
    FWindow.reset();
    Destroy();
    qApp->setStyleSheet(QString());
  }
}

}  // namespace
