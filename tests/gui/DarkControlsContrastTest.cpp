// Check boxes, radio buttons, spin boxes and scroll bars read against what
// lies around them: at least 3 : 1 (non-text contrast) for the outline of
// every check box and radio button, the frame and the arrows of every spin
// box, the handle of every scroll bar against its groove; and in a dark
// appearance no spin button is light. Checked from what is drawn (the
// window's and the dialog's own rendering) in a car search mask as the
// window shows it and in every page of the settings dialog, under the light
// palette, the program's dark appearance on a light desktop palette, and a
// desktop's dark palette (KDE Breeze Dark as its kdeglobals sets it,
// Adwaita dark).

#include "ControlPixels.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "app/KTV.GUI.Translation.h"
#include "storage/KTV.Data.Properties.h"
#include "MaskWindowTestSupport.h"
#include "DesktopPalettes.h"
#include "Screenshot.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ControlPixels;

namespace {

struct TAppearanceCase {
  const char* Name;
  bool Dark;            // the program's appearance
  bool DesktopPalette;  // a desktop's palette replaces the toolkit's own
  QPalette Palette;
};

QPalette Palette(QRgb AWindow, QRgb AText, QRgb ABase, QRgb AButton, QRgb AHighlight) {
  QPalette P;
  for (const auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    P.setColor(Group, QPalette::Window, QColor::fromRgb(AWindow));
    P.setColor(Group, QPalette::WindowText, QColor::fromRgb(AText));
    P.setColor(Group, QPalette::Base, QColor::fromRgb(ABase));
    P.setColor(Group, QPalette::AlternateBase, QColor::fromRgb(AWindow));
    P.setColor(Group, QPalette::Text, QColor::fromRgb(AText));
    P.setColor(Group, QPalette::Button, QColor::fromRgb(AButton));
    P.setColor(Group, QPalette::ButtonText, QColor::fromRgb(AText));
    P.setColor(Group, QPalette::Highlight, QColor::fromRgb(AHighlight));
    P.setColor(Group, QPalette::HighlightedText, QColor::fromRgb(0xFFFCFCFC));
  }
  return P;
}

// What the desktops hand over: Breeze Dark (shared with the display tests),
// Adwaita dark from its GTK theme.
QPalette AdwaitaDark() { return Palette(0xFF353535, 0xFFEEEEEC, 0xFF2D2D2D, 0xFF353535, 0xFF15539E); }

const TAppearanceCase Appearances[] = {
    {"light", false, false, {}},
    {"program's dark", true, false, {}},
    {"Breeze Dark", true, true, BreezeDarkPalette()},
    {"Adwaita dark", true, true, AdwaitaDark()},
};

constexpr double Required = 3.0;

}  // namespace

class DarkControlsContrast : public TMaskWindowTest {
protected:
  void SetUp() override {
    TMaskWindowTest::SetUp();
    TfrProperties::SetAnimationLength(0);
    FOriginal = QApplication::palette();
  }
  void TearDown() override {
    delete FDialog.data();
    FTranslation.reset();
    FStore.reset();
    TfrProperties::SetAnimationLength(300);
    TMaskWindowTest::TearDown();
    QApplication::setPalette(FOriginal);
  }

  // The desktop's palette, then the data module and the window in that
  // appearance, shown and signed in.
  void Start(const TAppearanceCase& ACase) {
    QApplication::setPalette(ACase.DesktopPalette ? ACase.Palette : FOriginal);
    delete FDialog.data();
    FWindow.reset();
    Destroy();
    Make(ACase.Dark);
    ShowSignedIn();
  }

  // The car New mask, opened from the New popup as the dealer opens it and
  // filled.
  QWidget* OpenCarMask() {
    W().MasksClick();
    W().MasksPane().acMasksNew()->trigger();
    QTest::mouseClick(W().MasksPane().NewLabel(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    TStandEntry* E = W().DefaultStand()->Find("TKFZNewMask");
    if (!E) return nullptr;
    QWidget* Form = E->Widget();
    EXPECT_TRUE(QTest::qWaitFor([Form] { return !Form->parentWidget()->findChild<QPropertyAnimation*>(); }, 20000));
    QCoreApplication::processEvents();
    return Form;
  }

  // The settings dialog over the window, as the menu opens it.
  TfrProperties* OpenSettings() {
    FStore = std::make_unique<TPropertiesHandling>();
    FTranslation = std::make_unique<TTranslationHandling>(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    FDialog = new TfrProperties(&W());
    FDialog->fTranslationHandling = FTranslation.get();
    FDialog->fPropertiesHandling = FStore.get();
    FDialog->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FDialog));
    QCoreApplication::processEvents();
    return FDialog;
  }

  // Every check box, radio button and spin box of ARoot that shows (and
  // can be used) in AShot, the rendering of AWindow.
  void CheckShownControls(QWidget* ARoot, QWidget* AWindow, const QImage& AShot, const std::string& AWhere,
                          bool ADark) {
    auto InShot = [&](QWidget* AW, const QRect& ARect) { return QRect(AW->mapTo(AWindow, ARect.topLeft()), ARect.size()); };
    for (QAbstractButton* B : ARoot->findChildren<QAbstractButton*>()) {
      const bool Radio = qobject_cast<QRadioButton*>(B);
      if (!(Radio || qobject_cast<QCheckBox*>(B)) || !B->isVisibleTo(AWindow) || !B->isEnabled()) continue;
      if (B->visibleRegion().isEmpty()) continue;
      QStyleOptionButton Option;
      Option.initFrom(B);
      Option.text = B->text();
      Option.state |= B->isChecked() ? QStyle::State_On : QStyle::State_Off;
      const QRect Indicator = InShot(
          B, B->style()->subElementRect(Radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &Option, B));
      const QRgb Around = Surrounding(AShot, Indicator);
      // Where the indicator is drawn: what stands out round the style's
      // rectangle (not the caption beside it); a shape that is not there
      // counts as nothing.
      const QRect Drawn = StandingBounds(AShot, Indicator.adjusted(-3, -3, 0, 3), Around, Required);
      const bool Whole = Drawn.width() >= Indicator.width() - 4 && Drawn.height() >= Indicator.height() - 4;
      const double Share = !Whole ? 0.0
                           : Radio ? CircleShare(AShot, Drawn, Around, Required)
                                   : EdgeShare(AShot, Drawn, Around, Required);
      ++Checked;
      EXPECT_GE(Share, 0.85) << AWhere << ": " << (Radio ? "radio button " : "check box ")
                             << B->objectName().toStdString() << " \"" << B->text().toStdString() << "\""
                             << (B->isChecked() ? " (on)" : " (off)") << ": its outline stands out from "
                             << Name(Around).toStdString() << " along " << int(Share * 100) << " % of it";
    }
    for (QAbstractSpinBox* S : ARoot->findChildren<QAbstractSpinBox*>()) {
      if (!S->isVisibleTo(AWindow) || !S->isEnabled() || S->visibleRegion().isEmpty()) continue;
      const QRect Box = InShot(S, S->rect());
      const QRgb Around = Surrounding(AShot, Box, 1);
      const double Share = EdgeShare(AShot, Box, Around, Required, 4);
      ++Checked;
      EXPECT_GE(Share, 0.85) << AWhere << ": spin box " << S->objectName().toStdString() << ": its frame stands out from "
                             << Name(Around).toStdString() << " along " << int(Share * 100) << " % of it";
      // The buttons at its right end: the arrow in each stands out from the
      // button's face.
      const QRect Buttons(Box.right() - 17, Box.top() + 2, 15, Box.height() - 4);
      for (const QRect& Half : {QRect(Buttons.left(), Buttons.top(), Buttons.width(), Buttons.height() / 2),
                                QRect(Buttons.left(), Buttons.top() + Buttons.height() / 2, Buttons.width(),
                                      Buttons.height() - Buttons.height() / 2)}) {
        const QRgb Face = Dominant(AShot, Half);
        EXPECT_GE(CountStanding(AShot, Half, Face, Required), 6)
            << AWhere << ": spin box " << S->objectName().toStdString() << ": no arrow stands out from its button "
            << Name(Face).toStdString();
        if (ADark) {
          EXPECT_LT(Luminance(Face), 0.2) << AWhere << ": spin box " << S->objectName().toStdString()
                                          << ": a light button " << Name(Face).toStdString() << " in the dark";
        }
      }
    }
  }

  // Every scroll bar of ARoot (also of its popup lists), drawn on its own
  // with a range: the handle against the groove.
  void CheckScrollBars(QWidget* ARoot, const std::string& AWhere) {
    for (QScrollBar* Bar : ARoot->findChildren<QScrollBar*>()) {
      const bool Vertical = Bar->orientation() == Qt::Vertical;
      // The bar as its style draws it, with a range, on its window's colour.
      QStyleOptionSlider Option;
      Option.initFrom(Bar);
      Option.subControls = QStyle::SC_All;
      Option.orientation = Bar->orientation();
      if (!Vertical) Option.state |= QStyle::State_Horizontal;
      Option.minimum = 0;
      Option.maximum = 100;
      Option.pageStep = 10;
      Option.singleStep = 1;
      Option.sliderPosition = Option.sliderValue = 0;
      const int Extent = Bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, &Option, Bar);
      Option.rect = Vertical ? QRect(0, 0, Extent, 160) : QRect(0, 0, 160, Extent);
      QImage Shot(Option.rect.size(), QImage::Format_ARGB32_Premultiplied);
      Shot.fill(Bar->palette().color(QPalette::Window));
      {
        QPainter Painter(&Shot);
        Bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &Option, &Painter, Bar);
      }
      const QRect Slider =
          Bar->style()->subControlRect(QStyle::CC_ScrollBar, &Option, QStyle::SC_ScrollBarSlider, Bar);
      const QRect Groove =
          Bar->style()->subControlRect(QStyle::CC_ScrollBar, &Option, QStyle::SC_ScrollBarGroove, Bar);
      ASSERT_FALSE(Slider.isEmpty()) << AWhere;
      const QRgb Handle = Dominant(Shot, QRect(Slider.center() - QPoint(2, 2), QSize(5, 5)));
      const QRect Far = Vertical ? QRect(Groove.left(), Groove.bottom() - 30, Groove.width(), 30)
                                 : QRect(Groove.right() - 30, Groove.top(), 30, Groove.height());
      const QRgb Track = Dominant(Shot, Far);
      ++Checked;
      EXPECT_GE(Contrast(Handle, Track), Required)
          << AWhere << ": scroll bar of " << (Bar->parentWidget() && Bar->parentWidget()->parentWidget()
                                                  ? Bar->parentWidget()->parentWidget()->objectName().toStdString()
                                                  : std::string())
          << ": handle " << Name(Handle).toStdString() << " on groove " << Name(Track).toStdString();
    }
  }

  int Checked = 0;
  QPalette FOriginal;
  std::unique_ptr<TPropertiesHandling> FStore;
  std::unique_ptr<TTranslationHandling> FTranslation;
  QPointer<TfrProperties> FDialog;
};

TEST_F(DarkControlsContrast, EveryControlOfTheCarMaskStandsOutFromItsPanel) {
  for (const TAppearanceCase& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Start(A);
    QWidget* Form = OpenCarMask();
    ASSERT_NE(Form, nullptr);
    const int Before = Checked;
    const QImage Shot = W().grab().toImage();
    TScreenshot::Save(Shot, QString::fromLatin1(A.Name).replace(u' ', u'_').remove(u'\''));
    CheckShownControls(Form, &W(), Shot, std::string("car mask, ") + A.Name, A.Dark);
    CheckScrollBars(Form, std::string("car mask, ") + A.Name);
    // The mask's check boxes, month fields and the lists' scroll bars.
    EXPECT_GE(Checked - Before, 20) << A.Name;
  }
}

TEST_F(DarkControlsContrast, EveryControlOfTheSettingsDialogStandsOutOnEveryPage) {
  for (const TAppearanceCase& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Start(A);
    TfrProperties* Dialog = OpenSettings();
    ASSERT_NE(Dialog, nullptr);
    auto* Pages = Dialog->findChild<QStackedWidget*>(u"tcMain"_s);
    ASSERT_NE(Pages, nullptr);
    const int Before = Checked;
    for (int I = 0; I < Pages->count(); ++I) {
      Pages->setCurrentIndex(I);
      QCoreApplication::processEvents();
      const QImage Shot = Dialog->grab().toImage();
      const std::string Where = std::string("settings page ") + std::to_string(I) + ", " + A.Name;
      if (I == 0 || I == 3)
        TScreenshot::Save(Shot, QStringLiteral("page%1-").arg(I) + QString::fromLatin1(A.Name).replace(u' ', u'_').remove(u'\''));
      CheckShownControls(Pages->widget(I), Dialog, Shot, Where, A.Dark);
    }
    CheckScrollBars(Dialog, std::string("settings, ") + A.Name);
    EXPECT_GE(Checked - Before, 20) << A.Name;
    delete FDialog.data();
  }
}
