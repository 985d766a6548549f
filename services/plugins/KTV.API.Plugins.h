#pragma once

// The plug-in loader and its list of loaded plug-ins.
//
// TKTVPluginHandling scans a folder for plug-in files ("*.dll") and hands
// each to LoadPlugin, which loads nothing on this system: a library found
// beside the program would run unchecked code inside it. The list logic
// (execute, unload, look-up) stands ready for entries all the same; tests
// fill it through AddLoadedForTest.
//
// Main thread only.

#include "core/KTV.ObjectList.h"
#include "services/plugins/uKTVShared.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class TKFZDataEntry;

// One loaded plug-in. Name, author, comment and version are asked once, when
// the entry is made.
class TKTVPlugin {
public:
  TKTVPlugin(const QString& AFilename, quintptr AHandle, std::shared_ptr<IKTVPlugin> APlugin);
  TKTVPlugin(const TKTVPlugin&) = delete;
  TKTVPlugin& operator=(const TKTVPlugin&) = delete;

  const QString& Filename() const { return FFilename; }
  // The library handle; 0 for none.
  quintptr Handle() const { return FHandle; }
  // Null once the entry has let go of it (see ReleasePlugin).
  const std::shared_ptr<IKTVPlugin>& Plugin() const { return FPlugin; }
  const QString& Name() const { return FName; }
  const QString& Author() const { return FAuthor; }
  const QString& Comment() const { return FComment; }
  int Version() const { return FVersion; }

  // Drops this entry's reference to the plug-in object. Unloading does it
  // before the library is closed, so that no call reaches a closed library.
  void ReleasePlugin() { FPlugin.reset(); }

private:
  QString FFilename;
  quintptr FHandle = 0;
  std::shared_ptr<IKTVPlugin> FPlugin;
  QString FName;
  QString FAuthor;
  QString FComment;
  int FVersion = 0;
};

// Owns its entries: removing one frees it.
class TKTVPlugins : public _TObjectlist<TKTVPlugin> {};

// A car ad handed to plug-ins; the properties are filled by the host.
class TKTVPluginItem final : public IKTVItem {
public:
  int GetItemMarketplace() override { return ItemMarketplace; }
  double GetItemTime() override { return ItemTime; }
  QString GetItemCarLabel() override { return ItemCarLabel; }
  QString GetItemURL() override { return ItemURL; }
  double GetItemPrice() override { return ItemPrice; }
  QString GetItemPhone() override { return ItemPhone; }

  int ItemMarketplace = 0;
  double ItemTime = 0;
  QString ItemCarLabel;
  QString ItemURL;
  double ItemPrice = 0;
  QString ItemPhone;
};

class TKTVPluginHandling {
public:
  TKTVPluginHandling();
  // Unloads every entry, the first one first.
  virtual ~TKTVPluginHandling();
  TKTVPluginHandling(const TKTVPluginHandling&) = delete;
  TKTVPluginHandling& operator=(const TKTVPluginHandling&) = delete;

  // When ADirectory exists: every "*.dll" file in it (and in its subfolders
  // with AWithSubDirs; a subfolder's files come before the folder's own) is
  // handed to LoadPlugin in that order. A missing folder is no error.
  void LoadPluginsFromDirectoy(const QString& ADirectory, bool AWithSubDirs);
  // Loads nothing on this system (see the unit's comment).
  virtual void LoadPlugin(const QString& AFilename);

  // An index is valid from 0 to LoadedCount() - 1; with any other index
  // UnloadPlugin and ExecutePlugin do nothing and GetPlugin answers null.
  // UnloadPlugin lets go of the plug-in object, then closes its library,
  // then frees the entry.
  void UnloadPlugin(int AIndex);
  void ExecutePlugin(int AIndex, TKTVPluginItem& AItem);
  // Every entry in list order.
  void ExecuteAllPlugins(TKTVPluginItem& AItem);
  TKTVPlugin* GetPlugin(int AIndex) const;
  int LoadedCount() const { return FLoadedPlugins.Count(); }

  // A new item from a car ad: its marketplace code, the monotonic tick count
  // now (ms), its label, its address as URL() gives it (reading the address
  // normalises the stored one, hence no const), its price and no telephone
  // number. Null for a null ad.
  static std::shared_ptr<TKTVPluginItem> KFZEntryToPluginEntry(TKFZDataEntry* AKFZEntry);

  // Adds an entry as loading a library would; nothing else fills the list on
  // this system. Returns its index.
  int AddLoadedForTest(const QString& AFilename, quintptr AHandle, std::shared_ptr<IKTVPlugin> APlugin);

protected:
  // Closes a library handle that loading opened; 0 is no handle.
  virtual void CloseLibrary(quintptr AHandle);

private:
  bool ValidIndex(int AIndex) const { return AIndex >= 0 && AIndex < LoadedCount(); }

  TKTVPlugins FLoadedPlugins;
};
