// The running window follows a change of the desktop's dark setting: the
// program's style, the window's fill and style sheet and the lists' theme
// change when the appearance slot reports it, and a report without a change
// leaves the window as it is.

#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

namespace {

class AppearanceWatch : public TMainWindowTest {
protected:
  QString AppStyle(bool ADark) {
    QFile F(ResourcesDir() + (ADark ? QStringLiteral("/styles/app_dark.qss") : QStringLiteral("/styles/app_light.qss")));
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return QString::fromUtf8(F.readAll());
  }
};

TEST_F(AppearanceWatch, TheShownWindowTurnsDarkAndBackWhileItRuns) {
  auto Appearance = std::make_shared<TSwitchableAppearance>();
  TPlatformServices::SetAppearance(Appearance);
  Create();
  TMainDeps Deps;
  Deps.CheckIntegrity = [] { return true; };
  FWindow = std::make_unique<TMain>(Deps);
  AddCars(lgVehicles, 0, 3);
  W().OpenVehicleList(sePKW);
  ShowSignedIn();
  ASSERT_TRUE(Appearance->OnChanged);
  // The style the data module applied before the window existed.
  EXPECT_EQ(qApp->styleSheet(), AppStyle(false)) << "the program's light style at start";
  EXPECT_EQ(W().FillColor(), 0xFFFFFFFFu);

  for (const bool Dark : {true, false}) {
    const char* What = Dark ? "to dark" : "to light";
    Appearance->Dark = Dark;
    Appearance->OnChanged();
    RunQueued();
    EXPECT_EQ(DM().IsDarkMode(), Dark) << What;
    EXPECT_EQ(W().FillColor(), Dark ? 0xFF000000u : 0xFFFFFFFFu) << What;
    EXPECT_EQ(L(lgVehicles, 0)->Theme(), Dark ? pdtDark : pdtLight) << What;
    EXPECT_EQ(qApp->styleSheet(), AppStyle(Dark)) << What;
    QCoreApplication::processEvents();
    TScreenshot::Save(W(), Dark ? QStringLiteral("dark") : QStringLiteral("light"));

    // Reported again without a change: nothing is redone.
    const QString Sheet = W().styleSheet();
    W().setStyleSheet(QStringLiteral("/* kept */"));
    Appearance->OnChanged();
    RunQueued();
    EXPECT_EQ(W().styleSheet(), QStringLiteral("/* kept */")) << What;
    W().setStyleSheet(Sheet);
  }
}

}  // namespace
