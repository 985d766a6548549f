/*
 * Keeps the loaded plug-ins in one list, FLoadedPlugins, and reaches them by index for running,
 * looking up and unloading. A folder scan passes its file names to LoadPlugin, which a subclass
 * may override. Unloading shifts the later entries down by one, so an index is good only until the
 * next removal. KFZEntryToPluginEntry builds the item that the execute calls pass on.
 */
#include "services/plugins/KTV.API.Plugins.h"

#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QDir>
#include <QStringList>

#include <chrono>

#include <dlfcn.h>

// APlugin has been moved from by the time the body runs, so the body tests FPlugin. A null plug-in
// leaves the texts empty and the version 0.
TKTVPlugin::TKTVPlugin(const QString& AFilename, quintptr AHandle, std::shared_ptr<IKTVPlugin> APlugin)
    : FFilename(AFilename), FHandle(AHandle), FPlugin(std::move(APlugin)) {
  if (FPlugin) {
    FName = FPlugin->GetName();
    FAuthor = FPlugin->GetAuthor();
    FComment = FPlugin->GetComment();
    FVersion = FPlugin->GetVersion();
  }
}

// ---------------------------------------------------------------------------

TKTVPluginHandling::TKTVPluginHandling() = default;

// Index 0 is taken each time because deletion moves the next entry there. At this point a virtual
// call reaches this class's own CloseLibrary, no longer a subclass's.
TKTVPluginHandling::~TKTVPluginHandling() {
  while (LoadedCount() > 0) UnloadPlugin(0);
}

void TKTVPluginHandling::LoadPluginsFromDirectoy(const QString& ADirectory, bool AWithSubDirs) {
  if (ADirectory.isEmpty() || !QDir(ADirectory).exists()) return;
  QStringList Files;
  KTV::Files::FindAllFiles(Files, ADirectory, QStringLiteral("*.dll"), AWithSubDirs);
  for (const QString& File : Files) LoadPlugin(File);
}

void TKTVPluginHandling::LoadPlugin(const QString& AFilename) {
  Q_UNUSED(AFilename);
}

void TKTVPluginHandling::UnloadPlugin(int AIndex) {
  if (!ValidIndex(AIndex)) return;
  // Entry belongs to the list and dies in Delete, so its handle has to be read before that.
  TKTVPlugin* Entry = FLoadedPlugins.Items(AIndex);
  Entry->ReleasePlugin();
  CloseLibrary(Entry->Handle());
  FLoadedPlugins.Delete(AIndex);
}

void TKTVPluginHandling::ExecutePlugin(int AIndex, TKTVPluginItem& AItem) {
  if (!ValidIndex(AIndex)) return;
  if (const auto& Plugin = FLoadedPlugins.Items(AIndex)->Plugin()) Plugin->Execute(AItem);
}

void TKTVPluginHandling::ExecuteAllPlugins(TKTVPluginItem& AItem) {
  for (int I = 0; I < LoadedCount(); ++I) ExecutePlugin(I, AItem);
}

TKTVPlugin* TKTVPluginHandling::GetPlugin(int AIndex) const {
  return ValidIndex(AIndex) ? FLoadedPlugins.Items(AIndex) : nullptr;
}

std::shared_ptr<TKTVPluginItem> TKTVPluginHandling::KFZEntryToPluginEntry(TKFZDataEntry* AKFZEntry) {
  if (!AKFZEntry) return nullptr;
  auto Item = std::make_shared<TKTVPluginItem>();
  Item->ItemMarketplace = int(AKFZEntry->Marketplace);
  // The clock of the program's tick counts: monotonic, unaffected by changes
  // of the time of day.
  Item->ItemTime = double(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  Item->ItemCarLabel = AKFZEntry->CarLabel;
  Item->ItemURL = AKFZEntry->URL();
  Item->ItemPrice = AKFZEntry->Costs;
  return Item;
}

int TKTVPluginHandling::AddLoadedForTest(const QString& AFilename, quintptr AHandle,
                                         std::shared_ptr<IKTVPlugin> APlugin) {
  // The list takes over the entry; the index returned is the one the other calls expect.
  return FLoadedPlugins.Add(std::make_unique<TKTVPlugin>(AFilename, AHandle, std::move(APlugin)));
}

void TKTVPluginHandling::CloseLibrary(quintptr AHandle) {
  if (AHandle != 0) dlclose(reinterpret_cast<void*>(AHandle));
}
