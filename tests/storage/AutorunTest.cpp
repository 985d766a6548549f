#include "DesktopEntryReader.h"
#include "FakeCredentialStore.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Autostart.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// Start at log-in through the desktop's autostart entry: written and removed
// by every save of the settings, in a temporary home whose XDG_CONFIG_HOME
// lies somewhere else than ~/.config, under a strict umask.
class Autorun : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FHadResources = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FResources = qgetenv("VARNOK_RESOURCES");
    // No geodata: the position is not looked up in these tests.
    qputenv("VARNOK_RESOURCES", QFile::encodeName(HomePath(QStringLiteral("resources"))));
    FConfigHome = HomePath(QStringLiteral("elsewhere/config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfigHome));
    FCredentials = std::make_unique<TFakeCredentialStoreScope>();
    FOldMask = ::umask(077);
  }
  void TearDown() override {
    ::umask(FOldMask);
    FCredentials.reset();
    if (FHadResources) qputenv("VARNOK_RESOURCES", FResources);
    else qunsetenv("VARNOK_RESOURCES");
    TTempHomeTest::TearDown();
  }

  QString AutostartDir() const { return FConfigHome + QStringLiteral("/autostart"); }
  QString EntryFile() const { return AutostartDir() + QStringLiteral("/varnok-zuro.desktop"); }
  static QString ConfigFile() { return GetKTVDirPath() + QStringLiteral("config.ini"); }
  static QString Stored(const QString& ASection, const QString& AKey) {
    return TKTVIniFile(ConfigFile()).ReadString(ASection, AKey, QStringLiteral("<none>"));
  }

  // Saves the settings with the switch as given; the store's answer.
  static bool SaveWithSwitch(bool AOn, QString* AError = nullptr) {
    TPropertiesHandling Store;
    TProperties P;
    EXPECT_TRUE(Store.GetProperties(P, true));
    P.StartWithWindows = AOn;
    const bool Saved = Store.SetProperties(P);
    if (AError) *AError = Store.LastError();
    return Saved;
  }

  // The Exec arguments of the entry file (fails the test when unreadable).
  static QStringList ExecOf(const QString& AFile) {
    const TDesktopEntry Entry = ReadDesktopEntry(QString::fromUtf8(ReadTestFile(AFile)));
    EXPECT_EQ(Entry.Error, QString());
    QString Error;
    const QStringList Arguments = SplitExecValue(Entry.Keys.value(QStringLiteral("Exec")), Error);
    EXPECT_EQ(Error, QString()) << "Exec=" << Entry.Keys.value(QStringLiteral("Exec")).toStdString();
    return Arguments;
  }

  QString FConfigHome;

private:
  bool FHadResources = false;
  QByteArray FResources;
  std::unique_ptr<TFakeCredentialStoreScope> FCredentials;
  mode_t FOldMask = 022;
};

TEST_F(Autorun, SavingTheSwitchOnWritesTheEntryForThisExecutableAndOffRemovesIt) {
  // Another program's entry shares the folder and must survive both saves.
  WriteTestFile(AutostartDir() + QStringLiteral("/other.desktop"), "[Desktop Entry]\nType=Application\n");
  ASSERT_EQ(KTV::Autostart::AutorunFileName(), EntryFile());

  QString Error;
  ASSERT_TRUE(SaveWithSwitch(true, &Error)) << Error.toStdString();
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("startwithwindows")), QStringLiteral("1"));
  ASSERT_TRUE(QFileInfo::exists(EntryFile()));
  const TDesktopEntry Entry = ReadDesktopEntry(QString::fromUtf8(ReadTestFile(EntryFile())));
  ASSERT_EQ(Entry.Error, QString());
  EXPECT_EQ(Entry.Keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
  EXPECT_EQ(Entry.Keys.value(QStringLiteral("Name")), QStringLiteral("Varnok Zuro"));
  EXPECT_EQ(Entry.Keys.value(QStringLiteral("Icon")), QStringLiteral("varnok-zuro"));
  EXPECT_EQ(Entry.Keys.value(QStringLiteral("X-GNOME-Autostart-enabled")), QStringLiteral("true"));
  const QString Exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  ASSERT_TRUE(QFileInfo(Exe).isAbsolute());
  EXPECT_EQ(ExecOf(EntryFile()), QStringList{Exe});
  // 0600 whatever the umask (the user's alone); no temporary file left.
  struct stat Info {};
  ASSERT_EQ(::stat(QFile::encodeName(EntryFile()).constData(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0600u);
  EXPECT_EQ(QDir(AutostartDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{QStringLiteral("other.desktop"), QStringLiteral("varnok-zuro.desktop")}));

  ASSERT_TRUE(SaveWithSwitch(false, &Error)) << Error.toStdString();
  EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("startwithwindows")), QStringLiteral("0"));
  EXPECT_FALSE(QFileInfo::exists(EntryFile()));
  EXPECT_TRUE(QFileInfo::exists(AutostartDir() + QStringLiteral("/other.desktop")));
  // Removing an entry that is not there is no failure.
  EXPECT_TRUE(SaveWithSwitch(false, &Error)) << Error.toStdString();
  EXPECT_TRUE(KTV::Autostart::RemoveAutorun());
}

TEST_F(Autorun, ConfigHomeDefaultsToDotConfigWhenUnsetEmptyOrRelative) {
  for (const char* Value : {"", "relative/config"}) {
    qputenv("XDG_CONFIG_HOME", Value);
    EXPECT_EQ(KTV::Autostart::AutorunFileName(), HomePath(QStringLiteral(".config/autostart/varnok-zuro.desktop")))
        << "XDG_CONFIG_HOME=" << Value;
  }
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(KTV::Autostart::AutorunFileName(), HomePath(QStringLiteral(".config/autostart/varnok-zuro.desktop")));
  ASSERT_TRUE(KTV::Autostart::SetAutorun());
  EXPECT_TRUE(QFileInfo::exists(HomePath(QStringLiteral(".config/autostart/varnok-zuro.desktop"))));
}

// How an executable path stands in the Exec key, and that a desktop reading
// it back gets the same path.
TEST_F(Autorun, ExecPathsRoundTripThroughTheQuoting) {
  struct TCase {
    QString Path;
    QString Exec;  // as it stands in the file
  };
  const TCase Cases[] = {
      {QStringLiteral("/opt/varnok-zuro/bin/varnok"), QStringLiteral("/opt/varnok-zuro/bin/varnok")},
      {QStringLiteral("/home/d/My Apps/varnok"), QStringLiteral("\"/home/d/My Apps/varnok\"")},
      {QStringLiteral("/tmp/100%/varnok"), QStringLiteral("/tmp/100%%/varnok")},
      {QStringLiteral("/tmp/a b%f/varnok"), QStringLiteral("\"/tmp/a b%%f/varnok\"")},
      {QStringLiteral("/tmp/say \"hi\"/v"), QStringLiteral("\"/tmp/say \\\\\"hi\\\\\"/v\"")},
      {QStringLiteral("/tmp/back\\slash/v"), QStringLiteral("\"/tmp/back\\\\\\\\slash/v\"")},
      {QStringLiteral("/tmp/$HOME`id`/v"), QStringLiteral("\"/tmp/\\\\$HOME\\\\`id\\\\`/v\"")},
      {QStringLiteral("/tmp/it's;a|b&c(d)*?#~<>/v"), QStringLiteral("\"/tmp/it's;a|b&c(d)*?#~<>/v\"")},
      {QStringLiteral("/tmp/Gebrauchtwagen Müller/v"), QStringLiteral("\"/tmp/Gebrauchtwagen Müller/v\"")},
      {QStringLiteral("/tmp/equals=sign/v"), QStringLiteral("/tmp/equals=sign/v")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path.toStdString());
    EXPECT_EQ(KTV::Autostart::QuoteExecArgument(Case.Path), Case.Exec);
    ASSERT_TRUE(KTV::Autostart::SetAutorun(Case.Path));
    const TDesktopEntry Entry = ReadDesktopEntry(QString::fromUtf8(ReadTestFile(EntryFile())));
    EXPECT_EQ(Entry.Keys.value(QStringLiteral("Exec")), Case.Exec);
    EXPECT_EQ(ExecOf(EntryFile()), QStringList{Case.Path});
  }
}

// Run by the next test in a copy of this program: writes the entry for the
// running executable; with "replaced" after replacing its own file first, as
// an update does while the program runs.
TEST(AutorunChild, DISABLED_Run) {
  const QByteArray Mode = qgetenv("VARNOK_AUTORUN_CHILD");
  if (Mode.isEmpty()) GTEST_SKIP();
  if (Mode == "replaced") {
    const QString Self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(QFile::remove(Self));
    WriteTestFile(Self, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).endsWith(QLatin1String(" (deleted)")));
  }
  std::printf(KTV::Autostart::SetAutorun() ? "WRITTEN\n" : "FAILED\n");
  std::fflush(stdout);
}

// A copy of this test program in a folder whose name holds a blank and a "%"
// names itself in the entry, and a desktop starts it from the Exec it reads.
TEST_F(Autorun, AProgramInAFolderWithABlankAndAPercentNamesItselfInTheEntry) {
  const QString Dir = HomePath(QStringLiteral("Varnok 100% Zuro"));
  ASSERT_TRUE(QDir().mkpath(Dir));
  const QString Copy = Dir + QStringLiteral("/varnok tests");
  for (const char* Mode : {"running", "replaced"}) {
    SCOPED_TRACE(Mode);
    QFile::remove(Copy);
    QFile::remove(EntryFile());
    ASSERT_TRUE(QFile::copy(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), Copy));
    ASSERT_TRUE(QFile::setPermissions(Copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();  // XDG_CONFIG_HOME of this test
    Env.insert(QStringLiteral("VARNOK_AUTORUN_CHILD"), QLatin1String(Mode));
    Child.setProcessEnvironment(Env);
    Child.start(Copy, {QStringLiteral("--gtest_filter=AutorunChild.DISABLED_Run"),
                       QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(Child.waitForFinished(60000)) << Child.errorString().toStdString();
    const QByteArray Out = Child.readAllStandardOutput();
    EXPECT_EQ(Child.exitCode(), 0) << Out.toStdString();
    EXPECT_TRUE(Out.contains("WRITTEN\n")) << Out.toStdString();
    const QStringList Exec = ExecOf(EntryFile());
    ASSERT_EQ(Exec, QStringList{Copy});
    if (std::strcmp(Mode, "running") != 0) continue;
    QProcess Started;
    Started.start(Exec.first(), {QStringLiteral("--gtest_list_tests"), QStringLiteral("--gtest_filter=Autorun.*")});
    ASSERT_TRUE(Started.waitForFinished(60000)) << Started.errorString().toStdString();
    EXPECT_EQ(Started.exitCode(), 0);
    EXPECT_TRUE(Started.readAllStandardOutput().contains("AProgramInAFolderWithABlankAndAPercentNamesItselfInTheEntry"));
  }
}

TEST_F(Autorun, PathsAnEntryCannotNameWriteNothing) {
  ASSERT_TRUE(KTV::Autostart::SetAutorun(QStringLiteral("/opt/varnok/varnok")));
  const QByteArray Before = ReadTestFile(EntryFile());
  const QString Paths[] = {QString(), QStringLiteral("varnok"), QStringLiteral("bin/varnok"),
                           QStringLiteral("/tmp/line\nbreak/varnok"), QStringLiteral("/tmp/tab\t/varnok"),
                           QStringLiteral("/tmp/bad") + QChar::ReplacementCharacter + QStringLiteral("/varnok")};
  for (const QString& Path : Paths) {
    SCOPED_TRACE(Path.toStdString());
    EXPECT_EQ(KTV::Autostart::AutorunEntryText(Path), QString());
    EXPECT_FALSE(KTV::Autostart::SetAutorun(Path));
    EXPECT_EQ(ReadTestFile(EntryFile()), Before);
  }
  EXPECT_EQ(QDir(AutostartDir()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Only the entry itself goes: a symbolic link in its place is replaced or
// removed, never what it points to.
TEST_F(Autorun, ALinkInPlaceOfTheEntryIsReplacedOrRemovedNotFollowed) {
  const QString Elsewhere = HomePath(QStringLiteral("precious.desktop"));
  WriteTestFile(Elsewhere, "keep me\n");
  ASSERT_TRUE(QDir().mkpath(AutostartDir()));
  ASSERT_TRUE(QFile::link(Elsewhere, EntryFile()));
  ASSERT_TRUE(KTV::Autostart::SetAutorun(QStringLiteral("/opt/varnok/varnok")));
  EXPECT_FALSE(QFileInfo(EntryFile()).isSymLink());
  EXPECT_EQ(ReadTestFile(Elsewhere), QByteArray("keep me\n"));

  ASSERT_TRUE(QFile::remove(EntryFile()));
  ASSERT_TRUE(QFile::link(Elsewhere, EntryFile()));
  ASSERT_TRUE(KTV::Autostart::RemoveAutorun());
  EXPECT_FALSE(QFileInfo(EntryFile()).isSymLink());
  EXPECT_EQ(ReadTestFile(Elsewhere), QByteArray("keep me\n"));
}

// The tests run as root, whom permissions do not stop: the folder is made
// unusable by a file in its place or a folder in the entry's place.
TEST_F(Autorun, AnUnusableAutostartFolderFailsTheSaveAndLosesNoOtherSetting) {
  enum TBlock { bFileForFolder, bFolderForEntry };
  struct TCase {
    TBlock Block;
    bool SwitchOn;
  };
  const TCase Cases[] = {{bFileForFolder, true}, {bFolderForEntry, true}, {bFolderForEntry, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "block " << Case.Block << ", switch " << Case.SwitchOn);
    QDir(FConfigHome).removeRecursively();
    QFile::remove(ConfigFile());
    if (Case.Block == bFileForFolder) {
      WriteTestFile(AutostartDir(), "not a folder\n");
    } else {
      WriteTestFile(EntryFile() + QStringLiteral("/inside"), "a folder in the entry's place\n");
    }
    TPropertiesHandling Store;
    TProperties P;
    ASSERT_TRUE(Store.GetProperties(P, true));
    P.StartWithWindows = Case.SwitchOn;
    P.Company = QStringLiteral("Autohaus Beispiel GmbH");
    P.SetMaxCars(500);
    P.UsedMarketplaces[3]->Checked = false;
    EXPECT_FALSE(Store.SetProperties(P));
    EXPECT_TRUE(Store.LastError().contains(EntryFile())) << Store.LastError().toStdString();
    EXPECT_TRUE(Store.LastError().contains(Case.SwitchOn ? QStringLiteral("not switched on")
                                                         : QStringLiteral("not switched off")));
    EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("company")), QStringLiteral("Autohaus Beispiel GmbH"));
    EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("startwithwindows")),
              Case.SwitchOn ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(Stored(QStringLiteral("advanced"), QStringLiteral("maxcars")), QStringLiteral("500"));
    EXPECT_EQ(Stored(QStringLiteral("marketplaces"), QStringLiteral("3")), QStringLiteral("0"));
    if (Case.Block == bFolderForEntry) {
      // Neither replaced nor emptied, and no temporary file left beside it.
      EXPECT_TRUE(QFileInfo::exists(EntryFile() + QStringLiteral("/inside")));
      EXPECT_EQ(QDir(AutostartDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{QStringLiteral("varnok-zuro.desktop")});
    }
  }
}

// Two stores over one config.ini: a store that saves something else after
// the dealer switched start at log-in off keeps it off, entry included.
TEST_F(Autorun, AStoreThatLeftTheSwitchAloneDoesNotUndoAnotherStoresChoice) {
  for (const bool DealerChoice : {false, true}) {
    SCOPED_TRACE(DealerChoice ? "switched on" : "switched off");
    QFile::remove(ConfigFile());
    ASSERT_TRUE(SaveWithSwitch(!DealerChoice));
    ASSERT_EQ(QFileInfo::exists(EntryFile()), !DealerChoice);

    TPropertiesHandling Background;
    TProperties Old;
    ASSERT_TRUE(Background.GetProperties(Old, true));
    ASSERT_TRUE(SaveWithSwitch(DealerChoice));
    ASSERT_EQ(QFileInfo::exists(EntryFile()), DealerChoice);

    Old.Company = QStringLiteral("Autohaus Beispiel GmbH");
    ASSERT_TRUE(Background.SetProperties(Old)) << Background.LastError().toStdString();
    EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("startwithwindows")),
              DealerChoice ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(QFileInfo::exists(EntryFile()), DealerChoice);
    EXPECT_EQ(Stored(QStringLiteral("general"), QStringLiteral("company")), QStringLiteral("Autohaus Beispiel GmbH"));
  }
}

}  // namespace
