// A pane's buttons whose action cannot be used now (no card chosen, also in
// an empty list) look unusable in every appearance: their text, read from
// the window's rendering, stands out from the button clearly less than the
// same button's text once the action can be used, yet stays legible; a
// usable button's text keeps 4.5 : 1. Light, the program's dark appearance,
// and the dark appearance on a desktop's dark palette (KDE Breeze Dark).

#include "ControlPixels.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ControlPixels;

namespace {

QPalette BreezeDarkPalette() {
  QPalette P;
  for (const auto Group : {QPalette::Active, QPalette::Inactive}) {
    P.setColor(Group, QPalette::Window, QColor(0x29, 0x29, 0x29));
    P.setColor(Group, QPalette::WindowText, QColor(0xFC, 0xFC, 0xFC));
    P.setColor(Group, QPalette::Base, QColor(0x23, 0x26, 0x29));
    P.setColor(Group, QPalette::Text, QColor(0xFC, 0xFC, 0xFC));
    P.setColor(Group, QPalette::Button, QColor(0x31, 0x36, 0x3B));
    P.setColor(Group, QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC));
    P.setColor(Group, QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    P.setColor(Group, QPalette::HighlightedText, QColor(0xFC, 0xFC, 0xFC));
  }
  // Breeze Dark's inactive (disabled) colours from its kdeglobals.
  P.setColor(QPalette::Disabled, QPalette::Window, QColor(0x29, 0x29, 0x29));
  P.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6E, 0x71, 0x75));
  P.setColor(QPalette::Disabled, QPalette::Button, QColor(0x31, 0x36, 0x3B));
  P.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6E, 0x71, 0x75));
  P.setColor(QPalette::Disabled, QPalette::Base, QColor(0x23, 0x26, 0x29));
  P.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6E, 0x71, 0x75));
  return P;
}

const struct {
  const char* Name;
  bool Dark;
  bool Breeze;
} Appearances[] = {{"light", false, false}, {"program's dark", true, false}, {"Breeze Dark", true, true}};

const struct {
  const char* Pane;
  void (TMain::*Show)();
  TListGroup Group;
  std::vector<const char*> Actions;
} Panes[] = {
    {"vehicles",
     &TMain::VehiclesClick,
     lgVehicles,
     {"acVehiclesMakeCall", "acVehiclesPark", "acVehiclesDelete", "acVehiclesOpenHP"}},
    {"parking place",
     &TMain::ParkingPlaceClick,
     lgParking,
     {"acParkingPlaceMakeCall", "acParkingPlaceDelete", "acParkingPlaceOpenHP"}},
};

// Legible, yet clearly below a usable button's text.
constexpr double LegibleAtLeast = 2.5;
constexpr double DisabledAtMost = 4.5;
constexpr double UsableAtLeast = 4.5;
// A disabled button's text stands out at most this share of the usable one's.
constexpr double DimmerShare = 0.6;

}  // namespace

class DisabledLooksDisabled : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    FOriginal = QApplication::palette();
  }
  void TearDown() override {
    TMainWindowTest::TearDown();
    QApplication::setPalette(FOriginal);
  }

  // The button that shows AAction in the window.
  QToolButton* ButtonOf(QAction* AAction) {
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->defaultAction() == AAction && B->isVisible()) return B;
    return nullptr;
  }

  // How far AButton's text stands out from its face in the window's
  // rendering: the face is the button's most frequent colour, the text its
  // pixel that differs most from it.
  double TextContrast(QToolButton* AButton, const std::string& AShotName) {
    QCoreApplication::processEvents();
    const QImage Shot = W().grab().toImage();
    TScreenshot::Save(Shot, QString::fromStdString(AShotName));
    const QRect Box(AButton->mapTo(&W(), QPoint(0, 0)), AButton->size());
    // Inside the border.
    const QRect Inner = Box.adjusted(2, 2, -2, -2);
    const QRgb Face = Dominant(Shot, Inner);
    double Best = 1.0;
    for (int Y = Inner.top(); Y <= Inner.bottom(); ++Y)
      for (int X = Inner.left(); X <= Inner.right(); ++X)
        Best = std::max(Best, Contrast(Shot.pixel(X, Y) | 0xFF000000u, Face));
    return Best;
  }

  QPalette FOriginal;
};

TEST_F(DisabledLooksDisabled, ActionsWithoutAChosenCardAreDrawnDimmerThanUsableOnes) {
  int Checked = 0;
  for (const auto& A : Appearances)
    for (const int Cars : {0, 3}) {
      SCOPED_TRACE(std::string(A.Name) + ", " + std::to_string(Cars) + " vehicles");
      QApplication::setPalette(A.Breeze ? BreezeDarkPalette() : FOriginal);
      FWindow.reset();
      Destroy();
      Make(A.Dark);
      ShowSignedIn();
      for (const auto& P : Panes) {
        if (Cars) AddCars(P.Group, 0, Cars);
        (W().*P.Show)();
        QCoreApplication::processEvents();
        for (const char* Name : P.Actions) {
          const std::string Where = std::string(P.Pane) + " " + Name;
          auto* Action = W().findChild<QAction*>(QLatin1String(Name));
          ASSERT_NE(Action, nullptr) << Where;
          QToolButton* Button = ButtonOf(Action);
          ASSERT_NE(Button, nullptr) << Where;
          ASSERT_FALSE(Action->isEnabled()) << Where << ": usable without a chosen card";
          const std::string Shot = std::string("disabled-") + A.Name + "-" + std::to_string(Cars) + "-" + Name;
          const double Disabled = TextContrast(Button, Shot);
          // The same button once its action can be used.
          Action->setEnabled(true);
          const double Usable = TextContrast(Button, std::string("enabled-") + A.Name + "-" + Name);
          Action->setEnabled(false);
          ++Checked;
          EXPECT_GE(Usable, UsableAtLeast) << Where << ": a usable button's text stands out " << Usable << " : 1";
          EXPECT_LE(Disabled, DisabledAtMost) << Where << ": disabled text stands out " << Disabled << " : 1";
          EXPECT_LE(Disabled, DimmerShare * Usable)
              << Where << ": disabled " << Disabled << " : 1 against usable " << Usable << " : 1";
          EXPECT_GE(Disabled, LegibleAtLeast) << Where << ": disabled text no longer legible, " << Disabled << " : 1";
        }
      }
    }
  EXPECT_EQ(Checked, 3 * 2 * 7);
}
