// The plug-in loader: the folder scan that loads nothing, the list logic on
// entries added for the test (indexes, order, release before close, the
// destructor), and a car ad turned into a plug-in item.

#include "services/plugins/KTV.API.Plugins.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Marketplaces.h"
#include "TestSupport.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <chrono>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every message logged while it exists, whatever its level.
class TLogCapture {
public:
  TLogCapture() {
    GLines = &FLines;
    QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
    FOld = qInstallMessageHandler(&Capture);
  }
  ~TLogCapture() {
    qInstallMessageHandler(FOld);
    QLoggingCategory::setFilterRules(QString());
    GLines = nullptr;
  }
  const QStringList& Lines() const { return FLines; }

private:
  static void Capture(QtMsgType, const QMessageLogContext& AContext, const QString& AText) {
    if (GLines) *GLines << QString::fromUtf8(AContext.category ? AContext.category : "") + QStringLiteral(": ") + AText;
  }
  static inline QStringList* GLines = nullptr;
  QStringList FLines;
  QtMessageHandler FOld = nullptr;
};

// What the fakes were asked, in order: "<plug-in> <call>".
struct TCallLog {
  QStringList Calls;
  std::vector<IKTVItem*> Items;  // the item of every Execute
};

class TFakePlugin final : public IKTVPlugin {
public:
  TFakePlugin(QString AName, TCallLog& ALog) : FName(std::move(AName)), FLog(ALog) {}
  QString GetName() override { return Log(QStringLiteral("GetName")), FName; }
  QString GetAuthor() override { return Log(QStringLiteral("GetAuthor")), FName + QStringLiteral(" author"); }
  QString GetComment() override { return Log(QStringLiteral("GetComment")), FName + QStringLiteral(" comment"); }
  int GetVersion() override { return Log(QStringLiteral("GetVersion")), int(FName.size()) * 10; }
  void Execute(IKTVItem& AItem) override {
    Log(QStringLiteral("Execute"));
    FLog.Items.push_back(&AItem);
  }

private:
  void Log(const QString& ACall) { FLog.Calls << FName + u' ' + ACall; }
  QString FName;
  TCallLog& FLog;
};

// Records the files handed to LoadPlugin and the library handles closed,
// with whether the entry's plug-in object was already gone at that moment.
class TRecordingHandling final : public TKTVPluginHandling {
public:
  void LoadPlugin(const QString& AFilename) override {
    Loaded << AFilename;
    TKTVPluginHandling::LoadPlugin(AFilename);
  }
  std::vector<std::weak_ptr<IKTVPlugin>> Watched;  // by handle - 1
  std::vector<std::pair<quintptr, bool>> Closed;   // handle, plug-in released before
  QStringList Loaded;

protected:
  void CloseLibrary(quintptr AHandle) override {
    if (AHandle == 0) return;
    Closed.emplace_back(AHandle, Watched.at(AHandle - 1).expired());
  }
};

}  // namespace

TEST(Plugins, InterfaceIdsKeepTheirText) {
  EXPECT_EQ(IID_IKTVPlugin.toString(QUuid::WithBraces).toUpper(), u"{BE9A91E0-14DC-4442-B32E-42506D8CF523}");
  EXPECT_EQ(IID_IKTVItem.toString(QUuid::WithBraces).toUpper(), u"{9974395B-8288-4910-B658-D6444A2AFEA0}");
}

// Only "*.dll" files are handed on, subfolders only when asked; nothing is
// loaded and nothing is logged, and a missing folder is passed over.
TEST(Plugins, ScansTheFolderForDllFilesAndLoadsNothing) {
  QTemporaryDir Temp;
  ASSERT_TRUE(Temp.isValid());
  const QString Dir = Temp.path() + QStringLiteral("/plugins/");
  WriteTestFile(Dir + QStringLiteral("a.dll"), "MZ");
  WriteTestFile(Dir + QStringLiteral("sub/b.dll"), "MZ");
  WriteTestFile(Dir + QStringLiteral("c.txt"), "text");
  WriteTestFile(Dir + QStringLiteral("sub/d.so"), "ELF");

  const struct {
    QString Folder;
    bool WithSubDirs;
    QStringList Expected;
  } Cases[] = {
      {Dir, true, {Dir + QStringLiteral("sub/b.dll"), Dir + QStringLiteral("a.dll")}},
      {Dir, false, {Dir + QStringLiteral("a.dll")}},
      {Temp.path() + QStringLiteral("/plugins"), false, {Dir + QStringLiteral("a.dll")}},  // no trailing "/"
      {Temp.path() + QStringLiteral("/missing/"), true, {}},
      {QString(), true, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Folder.toStdString() + (C.WithSubDirs ? " with subfolders" : ""));
    TLogCapture Log;
    TRecordingHandling Recording;
    Recording.LoadPluginsFromDirectoy(C.Folder, C.WithSubDirs);
    EXPECT_EQ(Recording.Loaded, C.Expected);
    EXPECT_EQ(Recording.LoadedCount(), 0);

    TKTVPluginHandling Handling;
    Handling.LoadPluginsFromDirectoy(C.Folder, C.WithSubDirs);
    EXPECT_EQ(Handling.LoadedCount(), 0);
    EXPECT_EQ(Handling.GetPlugin(0), nullptr);
    EXPECT_EQ(Log.Lines(), QStringList());
  }
}

// Outside 0 … LoadedCount - 1 nothing is found, run or removed, with an
// empty list and with one entry.
TEST(Plugins, IndexesOutsideTheListDoNothing) {
  TCallLog Log;
  TKTVPluginItem Item;
  TKTVPluginHandling Handling;
  Handling.ExecuteAllPlugins(Item);
  for (const int Entries : {0, 1}) {
    if (Entries == 1) Handling.AddLoadedForTest(QStringLiteral("one.dll"), 0, std::make_shared<TFakePlugin>(u"one"_s, Log));
    ASSERT_EQ(Handling.LoadedCount(), Entries);
    Log.Calls.clear();
    for (const int Index : {-1, Entries, Entries + 1, -100}) {
      SCOPED_TRACE(testing::Message() << Entries << " entries, index " << Index);
      EXPECT_EQ(Handling.GetPlugin(Index), nullptr);
      Handling.ExecutePlugin(Index, Item);
      Handling.UnloadPlugin(Index);
      EXPECT_EQ(Handling.LoadedCount(), Entries);
    }
    EXPECT_EQ(Log.Calls, QStringList());
  }
  ASSERT_NE(Handling.GetPlugin(0), nullptr);
  EXPECT_EQ(Handling.GetPlugin(0)->Filename(), u"one.dll");
}

TEST(Plugins, ReadsNameAuthorCommentAndVersionOnce) {
  TCallLog Log;
  TKTVPluginHandling Handling;
  const int Index =
      Handling.AddLoadedForTest(QStringLiteral("/x/seller.dll"), 0, std::make_shared<TFakePlugin>(u"seller"_s, Log));
  const QStringList Asked = {u"seller GetName"_s, u"seller GetAuthor"_s, u"seller GetComment"_s,
                             u"seller GetVersion"_s};
  EXPECT_EQ(Log.Calls, Asked);
  for (int Round = 0; Round < 2; ++Round) {
    const TKTVPlugin* P = Handling.GetPlugin(Index);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Filename(), u"/x/seller.dll");
    EXPECT_EQ(P->Name(), u"seller");
    EXPECT_EQ(P->Author(), u"seller author");
    EXPECT_EQ(P->Comment(), u"seller comment");
    EXPECT_EQ(P->Version(), 60);
  }
  EXPECT_EQ(Log.Calls, Asked);  // the reads above did not ask again
}

TEST(Plugins, ExecutesInListOrderWithTheItem) {
  TCallLog Log;
  TKTVPluginHandling Handling;
  Handling.AddLoadedForTest(QStringLiteral("a.dll"), 0, std::make_shared<TFakePlugin>(u"A"_s, Log));
  Handling.AddLoadedForTest(QStringLiteral("b.dll"), 0, std::make_shared<TFakePlugin>(u"B"_s, Log));
  TKTVPluginItem Item;

  const struct {
    int Index;  // -2: all
    QStringList Calls;
  } Cases[] = {
      {-2, {u"A Execute"_s, u"B Execute"_s}},
      {1, {u"B Execute"_s}},
      {0, {u"A Execute"_s}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Index);
    Log.Calls.clear();
    Log.Items.clear();
    if (C.Index == -2) Handling.ExecuteAllPlugins(Item);
    else Handling.ExecutePlugin(C.Index, Item);
    EXPECT_EQ(Log.Calls, C.Calls);
    EXPECT_EQ(Log.Items, std::vector<IKTVItem*>(size_t(C.Calls.size()), &Item));
  }
}

// Unloading lets go of the plug-in object before its library is closed and
// frees only that entry; the destructor lets go of the rest. The list holds
// the last reference to each fake.
TEST(Plugins, UnloadReleasesThePluginBeforeClosingAndTheDestructorReleasesTheRest) {
  TCallLog Log;
  std::weak_ptr<IKTVPlugin> Second;
  {
    TRecordingHandling Handling;
    for (const char16_t* Name : {u"A", u"B"}) {
      auto Plugin = std::make_shared<TFakePlugin>(QString::fromUtf16(Name), Log);
      Handling.Watched.push_back(Plugin);
      // Handles 1 and 2: CloseLibrary of the recording handler closes nothing.
      Handling.AddLoadedForTest(QString::fromUtf16(Name) + u".dll"_s, Handling.Watched.size(), std::move(Plugin));
    }
    Second = Handling.Watched[1];

    Handling.UnloadPlugin(0);
    EXPECT_TRUE(Handling.Watched[0].expired());
    EXPECT_FALSE(Second.expired());
    ASSERT_EQ(Handling.Closed.size(), 1u);
    EXPECT_EQ(Handling.Closed[0], std::make_pair(quintptr(1), true));
    ASSERT_EQ(Handling.LoadedCount(), 1);
    EXPECT_EQ(Handling.GetPlugin(0)->Filename(), u"B.dll");
    EXPECT_EQ(Handling.GetPlugin(0)->Plugin().get(), Second.lock().get());

    // Unloaded here: the base class's destructor would close handle 2 for real.
    Handling.UnloadPlugin(0);
    EXPECT_TRUE(Second.expired());
    EXPECT_EQ(Handling.Closed.back(), std::make_pair(quintptr(2), true));
  }
  // The destructor of a plain handler with two entries left.
  std::weak_ptr<IKTVPlugin> Watch[2];
  {
    TKTVPluginHandling Handling;
    for (auto& W : Watch) {
      auto Plugin = std::make_shared<TFakePlugin>(u"P"_s, Log);
      W = Plugin;
      Handling.AddLoadedForTest(QStringLiteral("p.dll"), 0, std::move(Plugin));
    }
    EXPECT_FALSE(Watch[0].expired());
    EXPECT_FALSE(Watch[1].expired());
  }
  EXPECT_TRUE(Watch[0].expired());
  EXPECT_TRUE(Watch[1].expired());
}

TEST(Plugins, CarAdBecomesAnItem) {
  EXPECT_EQ(TKTVPluginHandling::KFZEntryToPluginEntry(nullptr), nullptr);

  const QString Search = QLatin1String(MarketplaceHosts::MobileSearch);
  const QString Mobile = QLatin1String(MarketplaceHosts::MobileMobile);
  TKFZDataEntry Ad;
  Ad.Marketplace = mpMobile;
  Ad.SetURL(u"https://"_s + Search + u"/d.html?id=5?source=api"_s);
  Ad.CarLabel = QStringLiteral("BMW 320d Touring");
  Ad.Costs = 12345.5;
  Ad.Telephone = QStringList{QStringLiteral("0301234567")};  // not handed on

  const auto Tick = [] {
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
  };
  const double Before = Tick();
  const std::shared_ptr<TKTVPluginItem> Item = TKTVPluginHandling::KFZEntryToPluginEntry(&Ad);
  const double After = Tick();
  ASSERT_NE(Item, nullptr);

  IKTVItem& I = *Item;
  EXPECT_EQ(I.GetItemMarketplace(), int(mpMobile));
  EXPECT_EQ(I.GetItemCarLabel(), u"BMW 320d Touring");
  EXPECT_EQ(I.GetItemURL(), u"https://"_s + Mobile + u"/d.html?id=5"_s);
  EXPECT_EQ(I.GetItemPrice(), 12345.5);
  EXPECT_EQ(I.GetItemPhone(), QString());
  EXPECT_GE(I.GetItemTime(), Before);
  EXPECT_LE(I.GetItemTime(), After);

  // The properties are the getters' values and can be written.
  Item->ItemPhone = QStringLiteral("0301");
  Item->ItemPrice = 1;
  EXPECT_EQ(I.GetItemPhone(), u"0301");
  EXPECT_EQ(I.GetItemPrice(), 1.0);
}
