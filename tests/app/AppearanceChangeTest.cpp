// The data module follows the desktop's appearance: a change to another
// setting than the one applied restyles the program (style file, the
// window's theme with the caches cleared), a change callback with the same
// setting does nothing, and the callback is removed when the data module
// goes. Detail pages follow it as long as the data module exists.

#include "DataModuleFixture.h"
#include "app/KTV.App.DetailPage.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "components/base/KTV.GUI.Template.h"
#include "core/KTV.Threads.Inbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

namespace {

class AppearanceWatch : public TDataModuleTest {
protected:
  // The appearance has to be in place before a test calls Create(), because creating the data
  // module is what sets OnChanged on it.
  void SetUp() override {
    TDataModuleTest::SetUp();
    Appearance = std::make_shared<TSwitchableAppearance>();
    TPlatformServices::SetAppearance(Appearance);
  }
  std::shared_ptr<TSwitchableAppearance> Appearance;
};

TEST_F(AppearanceWatch, AnotherSettingRestylesTheProgramTheSameOneChangesNothing) {
  Create();
  ASSERT_FALSE(DM().IsDarkMode());
  ASSERT_TRUE(Appearance->OnChanged);
  const QStringList ToDark{QStringLiteral("ApplyAppStyle(app_dark.qss)"), QStringLiteral("UpdateTheme(true)")};
  const QStringList ToLight{QStringLiteral("ApplyAppStyle(app_light.qss)"), QStringLiteral("UpdateTheme(true)")};
  // The rows run in order on one data module, so each starts from the DarkAfter of the row before.
  // The last row still has Dark set but CanDark off: coming from dark, that counts as a change to
  // light and restyles once.
  struct {
    const char* Name;
    bool CanDark, Dark;
    QStringList Calls;
    bool DarkAfter;
  } const Cases[] = {
      {"light to dark", true, true, ToDark, true},
      {"dark again", true, true, {}, true},
      {"dark to light", true, false, ToLight, false},
      {"light again", true, false, {}, false},
      {"dark again from light", true, true, ToDark, true},
      {"dark mode no longer offered", false, true, ToLight, false},
  };
  for (const auto& C : Cases) {
    Appearance->CanDark = C.CanDark;
    Appearance->Dark = C.Dark;
    // Drops what Create() or the previous row recorded, so that the exact comparison below sees
    // this row's calls alone.
    Shell.ClearCalls();
    Appearance->OnChanged();
    EXPECT_TRUE(Shell.Calls().isEmpty()) << C.Name << ": the body runs later, not inside the callback";
    RunQueued();
    EXPECT_EQ(Shell.Calls(), C.Calls) << C.Name;
    EXPECT_EQ(DM().IsDarkMode(), C.DarkAfter) << C.Name;
  }
  // The recorded calls name only the style file, so its folder is checked here, on the last sheet
  // applied.
  EXPECT_TRUE(Shell.LastStylePath().startsWith(ResourcesDir())) << Shell.LastStylePath().toStdString();
}

TEST_F(AppearanceWatch, TheCallbackGoesWithTheDataModule) {
  Create();
  // A copy, since the member is expected to be empty once the data module is gone.
  std::function<void()> Saved = Appearance->OnChanged;
  Appearance->Dark = true;
  // Queues a restyle for a real change, light to dark, while the data module still exists.
  // Destroy() comes before the queue runs, so the body must find nothing left to do.
  Saved();
  Destroy();
  EXPECT_FALSE(Appearance->OnChanged);
  Shell.ClearCalls();
  RunQueued();
  EXPECT_TRUE(Shell.Calls().isEmpty()) << Shell.Calls().join(u',').toStdString();
}

TEST_F(AppearanceWatch, DetailPagesTakeTheTemplatesOfTheCurrentAppearance) {
  // Each template holds its own file name, so the rendered page tells which one was picked.
  for (const char* Name : {"0.html", "0_dark.html"})
    WriteTestFile(ResourcesDir() + QStringLiteral("/templates/") + QLatin1String(Name), QByteArray(Name));
  TTemplateRenderer::ClearCache();
  auto Page = [this] {
    const std::unique_ptr<TDataEntry> Ad = NewDataEntry(sePKW);
    QString Html;
    RenderDetailPageAsync(*DM().Inbox(), *Ad, /*AParked=*/false, [&](const QString& AHtml) { Html = AHtml; });
    // The page arrives through the callback, which writes to the local Html, so the lambda waits
    // for it before returning.
    EXPECT_TRUE(Serve([&] { return !Html.isEmpty(); }));
    return Html;
  };
  Create();
  EXPECT_EQ(Page(), QStringLiteral("0.html"));
  Appearance->Dark = true;
  Appearance->OnChanged();
  RunQueued();
  ASSERT_TRUE(DM().IsDarkMode());
  EXPECT_EQ(Page(), QStringLiteral("0_dark.html"));
  Destroy();
  TTemplateRenderer::ClearCache();
}

}  // namespace
