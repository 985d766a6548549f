/*
 * Checks where the program keeps its folders, how it names and rotates database backups, how it
 * reads version texts, and how it searches folders for files. Each test runs in a temporary home,
 * with the environment variables that could redirect a path cleared first and put back afterwards.
 * Some of the path functions act on the disk as well as returning a path, so several tests look at
 * the files after the call, and the order of the calls matters.
 */
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.Version.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

using S = QString;

// Own HOME/XDG folders (base fixture) plus the temporary-folder variables.
class MiscFolders : public TTempHomeTest {
protected:
  // The base fixture goes first because HomePath is used below. TMPDIR is among the cleared names,
  // so it can be set only after the loop.
  void SetUp() override {
    TTempHomeTest::SetUp();
    for (int I = 0; I < 4; ++I) {
      // qgetenv gives an empty value both for an unset variable and for one set to nothing; the
      // flag lets TearDown restore the right one of the two.
      FHad[I] = qEnvironmentVariableIsSet(Names[I]);
      FSaved[I] = qgetenv(Names[I]);
      qunsetenv(Names[I]);
    }
    qputenv("TMPDIR", HomePath(S("tmp")).toUtf8());
  }
  void TearDown() override {
    for (int I = 0; I < 4; ++I) {
      if (FHad[I]) qputenv(Names[I], FSaved[I]);
      else qunsetenv(Names[I]);
    }
    TTempHomeTest::TearDown();
  }
  // The index into Names is also the index into FHad and FSaved, so a new name needs all three
  // sizes and both loops changed.
  static constexpr const char* Names[4] = {"TMP", "TMPDIR", "TEMP", "VARNOK_RESOURCES"};
  bool FHad[4] = {};
  QByteArray FSaved[4];
};

TEST_F(MiscFolders, ProgramFolders) {
  const S Base = HomeDir() + S("/.local/share/varnok-zuro");
  // The argument makes no difference to the result: 42 gives the same folder as the default.
  EXPECT_EQ(KTV::Files::GetSpecialFolder(), Base);
  EXPECT_EQ(KTV::Files::GetSpecialFolder(42), Base);
  const struct {
    S Path;
    S Expected;
    // Whether a folder must be there once the path has been asked for. The database path is only
    // named: it is neither a folder here nor, as checked after the loop, a file.
    bool Exists;
  } Cases[] = {
      {KTV::Files::GetKTVDir(), Base + S("/zozodadivi/"), true},
      {KTV::Files::GetKTVDBFile(), Base + S("/zozodadivi/varnok.pdb"), false},
      {KTV::Files::GetKTVBackupDir(), Base + S("/zozodadivi/backup/"), true},
      {KTV::Files::GetKTVCacheDir(), Base + S("/zozodadivi/cache/"), true},
      {KTV::Files::GetKTVFilesDir(), Base + S("/zozodadivi/custom_files"), true},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(C.Path, C.Expected);
    EXPECT_EQ(QFileInfo(C.Path).isDir(), C.Exists) << C.Path.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(KTV::Files::GetKTVDBFile()));
  EXPECT_FALSE(KTV::Files::GetKTVFilesDir().endsWith(QLatin1Char('/')));
  EXPECT_EQ(KTV::Files::GetAppsDirectory(), S("/usr/share/applications"));
}

TEST_F(MiscFolders, FoldersFollowAChangedHome) {
  const S Before = KTV::Files::GetKTVDir();
  qputenv("XDG_DATA_HOME", HomePath(S("other")).toUtf8());
  // The environment is read at each call, not remembered from the first: XDG_DATA_HOME takes the
  // place of ~/.local/share, and the rest of the path stays.
  EXPECT_EQ(KTV::Files::GetKTVDir(), HomePath(S("other/varnok-zuro/zozodadivi/")));
  EXPECT_NE(KTV::Files::GetKTVDir(), Before);
}

TEST_F(MiscFolders, ResourcesFolder) {
  qputenv("VARNOK_RESOURCES", HomePath(S("res")).toUtf8());
  EXPECT_EQ(KTV::Files::GetResourcesDir(S("lang")), HomePath(S("res/lang/")));
  // An empty name adds no second slash: "res/", not "res//".
  EXPECT_EQ(KTV::Files::GetResourcesDir(), HomePath(S("res/")));
  EXPECT_EQ(KTV::Files::GetResourcesDir(S("Sounds")), HomePath(S("res/Sounds/")));
}

// GetKTVBackupFile returns the path for the next backup and may move files to free it, so it is
// not a plain query. At most two generations exist, and in all four states tried here the returned
// path has no file when the call returns.
TEST_F(MiscFolders, BackupGenerations) {
  const S Dir = KTV::Files::GetKTVBackupDir();
  const S First = Dir + S("backup.pdb");
  const S Second = Dir + S("backup2.pdb");

  // None yet.
  EXPECT_EQ(KTV::Files::GetKTVBackupFile(), First);
  // Only the first.
  WriteTestFile(First, "old");
  EXPECT_EQ(KTV::Files::GetKTVBackupFile(), Second);
  EXPECT_EQ(ReadTestFile(First), QByteArray("old"));
  // Both: the newer becomes the older, the older is gone.
  WriteTestFile(Second, "newer");
  EXPECT_EQ(KTV::Files::GetKTVBackupFile(), Second);
  EXPECT_EQ(ReadTestFile(First), QByteArray("newer"));
  EXPECT_FALSE(QFileInfo::exists(Second));
  // Only the second (the newer): it moves to the older name, so the new
  // copy comes after it, never before.
  QFile::remove(First);
  WriteTestFile(Second, "lonely");
  EXPECT_EQ(KTV::Files::GetKTVBackupFile(), Second);
  EXPECT_EQ(ReadTestFile(First), QByteArray("lonely"));
  EXPECT_FALSE(QFileInfo::exists(Second));
}

TEST_F(MiscFolders, ParseVersion) {
  const struct {
    const char* Text;
    int32_t Parts[4];
  } Cases[] = {
      {"1.2.3.4 (Linux64)", {1, 2, 3, 4}}, {"2.5", {2, 5, 0, 0}},       {"7", {0, 0, 0, 0}},
      {"1.x.3", {1, 0, 3, 0}},             {"1.2.3.4.5", {1, 2, 3, 4}}, {"", {0, 0, 0, 0}},
      {" 3.4.5.6", {0, 0, 0, 0}}, {"3.4.5.6 ", {3, 4, 5, 6}},         {"10.20 beta.7", {10, 20, 0, 0}}, {"1..3", {1, 0, 3, 0}},
      {"99999999999.1", {0, 1, 0, 0}},     {"-1.2", {-1, 2, 0, 0}},
  };
  for (const auto& C : Cases) {
    const TKTVVersion V = KTV::Process::ParseVersion(S(C.Text));
    EXPECT_EQ(V.Major, C.Parts[0]) << C.Text;
    EXPECT_EQ(V.Minor, C.Parts[1]) << C.Text;
    EXPECT_EQ(V.Patch, C.Parts[2]) << C.Text;
    EXPECT_EQ(V.Build, C.Parts[3]) << C.Text;
  }
}

TEST_F(MiscFolders, VersionTexts) {
  const S Full = KTV::Process::GetLocalVersion(false);
  EXPECT_TRUE(Full.endsWith(S(" (Linux64)"))) << Full.toStdString();
  EXPECT_FALSE(KTV::Process::GetVersion().contains(S("Linux")));
  EXPECT_EQ(KTV::Process::GetLocalVersion(true), KTV::Process::GetVersion());
  EXPECT_EQ(Full, KTV::Process::GetVersion() + S(" (Linux64)"));
  EXPECT_EQ(KTV::Process::GetVersion(), S(VARNOK_VERSION_STRING));
  const TKTVVersion V = KTV::Process::ParseVersion(Full);
  // Only the first three parts are compared. The version text must have at least three: "2.5"
  // would be parsed to "2.5.0" and not match.
  EXPECT_EQ(S("%1.%2.%3").arg(V.Major).arg(V.Minor).arg(V.Patch), KTV::Process::GetVersion().section('.', 0, 2));
  EXPECT_EQ(KTV::Process::GetAppVersion(S("/bin/sh")), S(""));
}

TEST_F(MiscFolders, IsStartFromDMG) {
  const S MarkerDir = HomePath(S("bundle"));
  QDir().mkpath(MarkerDir);
  EXPECT_TRUE(KTV::Process::IsStartFromDMG(S("/Volumes/App/varnok"), MarkerDir));
  WriteTestFile(MarkerDir + S("/ignorerun"), "");
  EXPECT_FALSE(KTV::Process::IsStartFromDMG(S("/Volumes/App/varnok"), MarkerDir));
  // With the marker gone, the refusals that follow come from the path alone: the match is
  // case-sensitive, and "/Volumes" with nothing below it is not enough.
  QFile::remove(MarkerDir + S("/ignorerun"));
  EXPECT_FALSE(KTV::Process::IsStartFromDMG(S("/volumes/App/varnok"), MarkerDir));
  EXPECT_FALSE(KTV::Process::IsStartFromDMG(S("/Volumes"), MarkerDir));
  EXPECT_FALSE(KTV::Process::IsStartFromDMG(S("/usr/bin/varnok")));
  EXPECT_FALSE(KTV::Process::IsStartFromDMG());
}

TEST_F(MiscFolders, FindAllFiles) {
  const S Root = HomePath(S("lang"));
  WriteTestFile(Root + S("/DE.lng"), "");
  WriteTestFile(Root + S("/EN.lng"), "");
  WriteTestFile(Root + S("/readme.txt"), "");
  WriteTestFile(Root + S("/sub/FR.lng"), "");
  WriteTestFile(Root + S("/sub/deeper/IT.lng"), "");
  // A folder whose name fits the mask; it must not turn up among the files.
  QDir().mkpath(Root + S("/folder.lng"));

  QStringList Names;
  KTV::Files::FindAllFiles2(Names, Root, S("*.lng"), false);
  EXPECT_EQ(QSet<S>(Names.begin(), Names.end()), QSet<S>({S("DE"), S("EN")}));
  // The set hides duplicates, so the size is checked too.
  EXPECT_EQ(Names.size(), 2);

  // Appends to what the list already holds.
  QStringList Files{S("keep")};
  // The trailing slash on the root must not show up as a double slash in the results.
  KTV::Files::FindAllFiles(Files, Root + S("/"), S("*.lng"), true);
  // One kept entry plus four files. ASSERT, because the lines below step past the first element.
  ASSERT_EQ(Files.size(), 5);
  EXPECT_EQ(Files.first(), S("keep"));
  const QSet<S> Expected = {Root + S("/DE.lng"), Root + S("/EN.lng"), Root + S("/sub/FR.lng"),
                            Root + S("/sub/deeper/IT.lng")};
  EXPECT_EQ(QSet<S>(Files.begin() + 1, Files.end()), Expected);
  // A subfolder's files come before its parent's.
  EXPECT_LT(Files.indexOf(Root + S("/sub/deeper/IT.lng")), Files.indexOf(Root + S("/sub/FR.lng")));
  EXPECT_LT(Files.indexOf(Root + S("/sub/FR.lng")), Files.indexOf(Root + S("/DE.lng")));
  EXPECT_LT(Files.indexOf(Root + S("/sub/FR.lng")), Files.indexOf(Root + S("/EN.lng")));

  QStringList Flat;
  KTV::Files::FindAllFiles(Flat, Root, S("*.lng"), false);
  EXPECT_EQ(QSet<S>(Flat.begin(), Flat.end()), QSet<S>({Root + S("/DE.lng"), Root + S("/EN.lng")}));

  // With recursion, FindAllFiles2 gives the subfolders' files as full paths.
  QStringList Mixed;
  KTV::Files::FindAllFiles2(Mixed, Root, S("*.lng"), true);
  EXPECT_EQ(QSet<S>(Mixed.begin(), Mixed.end()),
            QSet<S>({S("DE"), S("EN"), Root + S("/sub/FR.lng"), Root + S("/sub/deeper/IT.lng")}));

  QStringList None;
  // A missing folder adds nothing to the list.
  KTV::Files::FindAllFiles(None, HomePath(S("missing")), S("*"), true);
  EXPECT_TRUE(None.isEmpty());
}

}  // namespace
