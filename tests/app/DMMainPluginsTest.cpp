// The data module's plug-in set-up: the registry hands out the real loader,
// and the data module has it scan the folder "plugins" beside the program,
// subfolders included.

#include "DataModuleFixture.h"
#include "services/plugins/KTV.API.Plugins.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Checks plug-in loading from two sides: the loader from the default services is run on a folder
// that holds a file, and TDMMain is built with substitute services whose loader writes down each
// scan request as text. The requests go into a list owned by the services object, because the
// loader belongs to its caller and may be gone when the test reads them.
class TRecordingPluginLoader final : public IPluginLoader {
public:
  explicit TRecordingPluginLoader(QStringList& ACalls) : FCalls(ACalls) {}
  void LoadPluginsFromDirectoy(const QString& ADirectory, bool AWithSubDirs) override {
    FCalls << ADirectory + (AWithSubDirs ? QStringLiteral(" with subfolders") : QStringLiteral(" alone"));
  }

private:
  QStringList& FCalls;
};

class TPluginRecordingServices final : public TNullOnlineServices {
public:
  std::unique_ptr<IPluginLoader> CreatePluginLoader() override {
    return std::make_unique<TRecordingPluginLoader>(Calls);
  }
  QStringList Calls;
};

class Plugins : public TDataModuleTest {};

}  // namespace

TEST_F(Plugins, RegistryHandsOutTheLoaderThatLoadsNothing) {
  const std::unique_ptr<IPluginLoader> Loader = TNullOnlineServices().CreatePluginLoader();
  auto* Handling = dynamic_cast<TKTVPluginHandling*>(Loader.get());
  ASSERT_NE(Handling, nullptr);
  // Gives the scan a file to meet in a subfolder, so that a count of 0 does not merely come from
  // an empty folder.
  WriteTestFile(HomePath(QStringLiteral("plugins/sub/b.dll")), "MZ");
  Loader->LoadPluginsFromDirectoy(HomePath(QStringLiteral("plugins/")), true);
  EXPECT_EQ(Handling->LoadedCount(), 0);
}

TEST_F(Plugins, DataModuleScansThePluginsFolderBesideTheProgram) {
  TPluginRecordingServices Services;
  TDMMainDeps Deps;
  Deps.Dialogs = &Dialogs;
  Deps.Clock = &Clock;
  Deps.OnlineServices = &Services;
  Deps.PostalCodeDialog = &PostalCodeDialog;
  Deps.IPv6Probe = Probe.Function();
  Deps.Exit = [this](int ACode) { ExitCodes << ACode; };
  FDM = std::make_unique<TDMMain>(Deps);
  EXPECT_EQ(Services.Calls,
            QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/ with subfolders")});
  // Services outlives the module here, so a second scan requested during shut-down would still
  // show in the list.
  FDM.reset();
  EXPECT_EQ(Services.Calls.size(), 1);
  EXPECT_TRUE(ExitCodes.isEmpty());
}
