/*
 * Checks how KTV::Process starts the updater and the remote tool without running either. The
 * fixture registers two fakes with TPlatformServices, which record what they are asked to do and
 * return a preset answer. A test prepares folders, calls the function and then reads the records
 * through the fixture's own pointers. Those pointers outlive a Reset of the registry, so a test
 * can still prove that nothing was started after the services are gone.
 */
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <vector>

namespace {

using S = QString;

struct TStartCall {
  S Program;
  QStringList Arguments;
  QMap<S, S> Environment;
};

class TFakeLauncher : public IProcessLauncher {
public:
  bool OpenURL(const S& AURL) override {
    URLs << AURL;
    return Answer;
  }
  bool StartDetached(const S& AProgram, const QStringList& AArguments, const QMap<S, S>& AExtra) override {
    // Recorded before the answer is given, so a start that is told to fail still counts in Starts.
    Starts.push_back({AProgram, AArguments, AExtra});
    return Answer;
  }
  QStringList URLs;
  std::vector<TStartCall> Starts;
  // Shared by both methods and read at call time, so a test can change it between two calls.
  bool Answer = true;
};

class TFakeVerifier : public ICodeSignatureCheck {
public:
  bool Verify(const S& AFolder) override {
    // Refused folders are recorded too; the list shows which candidates were checked and in what
    // order.
    Folders << AFolder;
    return Answer;
  }
  QStringList Folders;
  bool Answer = true;
};

class MiscProcess : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    Launcher = std::make_shared<TFakeLauncher>();
    Verifier = std::make_shared<TFakeVerifier>();
    // New fakes for each test, so the recorded lists start empty. TearDown undoes these steps in
    // reverse order.
    TPlatformServices::SetProcessLauncher(Launcher);
    TPlatformServices::SetCodeSignatureCheck(Verifier);
  }
  void TearDown() override {
    TPlatformServices::Reset();
    TTempHomeTest::TearDown();
  }
  // The text values all differ, so two swapped arguments show up in a comparison. DownloadURL
  // holds a blank, quotes and semicolons to prove that it arrives as one unsplit argument.
  static TUpdateInfo SampleInfo() {
    TUpdateInfo I;
    I.LocalVersion = S("1.0.0.1");
    I.NewVersion = S("1.0.0.2");
    I.Required = true;
    I.DownloadURL = S("https://u.example/a b\";rm -rf ~;'x'");
    I.ChangelogURL = S("https://u.example/changes");
    I.AuthKey = S("s3cr3t-key");
    I.Port = 8443;
    I.MinOSVer = S("10.13");
    I.MinVer = S("0.9");
    I.FullUrl = S("https://u.example/full");
    I.DownloadURLNew = S("https://u.example/new");
    return I;
  }
  std::shared_ptr<TFakeLauncher> Launcher;
  std::shared_ptr<TFakeVerifier> Verifier;
};

TEST_F(MiscProcess, StartUpdaterPassesTenSeparateArgumentsAndTheKeyInTheEnvironment) {
  KTV::Process::StartUpdater(SampleInfo());
  ASSERT_EQ(Launcher->Starts.size(), 1u);
  const TStartCall& Call = Launcher->Starts.front();
  const S ExeDir = GetExecutableDirPath();
  // No slash is added here because GetExecutableDirPath already ends with one; the check of
  // argument 4 below relies on the same.
  EXPECT_EQ(Call.Program, ExeDir + S("AutoUpdate.app"));
  // The order is the contract with the updater: the new version comes before the local one, and
  // the empty sixth entry must stay, or the port would move from index 6 to 5.
  const QStringList Expected = {S("1.0.0.2"),
                                S("1.0.0.1"),
                                S("https://u.example/a b\";rm -rf ~;'x'"),
                                S("https://u.example/changes"),
                                ExeDir,
                                S(""),
                                S("8443"),
                                S("10.13"),
                                S("0.9"),
                                S("https://u.example/new")};
  EXPECT_EQ(Call.Arguments, Expected);
  EXPECT_TRUE(Call.Arguments.at(4).endsWith(QLatin1Char('/')));
  EXPECT_EQ(Call.Environment.value(S("VARNOK_UPDATE_AUTHKEY")), S("s3cr3t-key"));
  // Looks for a part of the key, so a key embedded in a longer argument fails as well.
  for (const S& Argument : Call.Arguments) EXPECT_FALSE(Argument.contains(S("s3cr3t"))) << Argument.toStdString();
  for (const S& Argument : Call.Arguments) EXPECT_NE(Argument, S("https://u.example/full"));
}

TEST_F(MiscProcess, StartUpdaterStartsAppRunOfAnUpdaterFolder) {
  // Without a trailing slash, unlike the default folder; argument 4 shows that StartUpdater adds
  // it.
  const S ExeDir = HomePath(S("bin"));
  // A folder of this name makes AppRun inside it the program. AppRun itself is not created, so the
  // launcher is called without it.
  QDir().mkpath(ExeDir + S("/AutoUpdate.app"));
  TUpdateInfo Info = SampleInfo();
  // A negative port is passed on as the text "-1", not left out, so the count stays 10.
  Info.Port = -1;
  KTV::Process::StartUpdater(Info, ExeDir);
  ASSERT_EQ(Launcher->Starts.size(), 1u);
  EXPECT_EQ(Launcher->Starts[0].Program, ExeDir + S("/AutoUpdate.app/AppRun"));
  EXPECT_EQ(Launcher->Starts[0].Arguments.at(4), ExeDir + S("/"));
  EXPECT_EQ(Launcher->Starts[0].Arguments.at(6), S("-1"));
  EXPECT_EQ(Launcher->Starts[0].Arguments.size(), 10);
}

TEST_F(MiscProcess, StartUpdaterWithoutLauncherDoesNothing) {
  TPlatformServices::Reset();
  KTV::Process::StartUpdater(SampleInfo());  // must not crash
  EXPECT_TRUE(Launcher->Starts.empty());
}

TEST_F(MiscProcess, StartRemoteToolTriesTheThreeNamesInOrder) {
  const S Files = KTV::Files::GetKTVFilesDir() + S("/");
  // None of the names: nothing verified, nothing started.
  EXPECT_FALSE(KTV::Process::StartRemoteTool());
  EXPECT_TRUE(Verifier->Folders.isEmpty());
  EXPECT_TRUE(Launcher->Starts.empty());

  // Only the short name.
  QDir().mkpath(Files + S("TeamViewerQS.app"));
  EXPECT_TRUE(KTV::Process::StartRemoteTool());
  ASSERT_EQ(Verifier->Folders, QStringList{Files + S("TeamViewerQS.app")});
  // ASSERT, because Starts[0] below must not be read from an empty vector.
  ASSERT_EQ(Launcher->Starts.size(), 1u);
  EXPECT_EQ(Launcher->Starts[0].Program, Files + S("TeamViewerQS.app/AppRun"));
  EXPECT_TRUE(Launcher->Starts[0].Arguments.isEmpty());

  // The long name with ".app" comes before the short one, the bare long name first of all.
  QDir().mkpath(Files + S("TeamViewer QuickSupport.app"));
  EXPECT_TRUE(KTV::Process::StartRemoteTool());
  EXPECT_EQ(Verifier->Folders.last(), Files + S("TeamViewer QuickSupport.app"));
  QDir().mkpath(Files + S("TeamViewer QuickSupport"));
  EXPECT_TRUE(KTV::Process::StartRemoteTool());
  EXPECT_EQ(Verifier->Folders.last(), Files + S("TeamViewer QuickSupport"));
  EXPECT_EQ(Launcher->Starts.back().Program, Files + S("TeamViewer QuickSupport/AppRun"));

  // A file with a candidate's name is no folder.
  QDir(Files + S("TeamViewer QuickSupport")).removeRecursively();
  // The folder had to be removed first to free the name. The search then moves on to the ".app"
  // folder left from the step above.
  WriteTestFile(Files + S("TeamViewer QuickSupport"), "x");
  EXPECT_TRUE(KTV::Process::StartRemoteTool());
  EXPECT_EQ(Verifier->Folders.last(), Files + S("TeamViewer QuickSupport.app"));
}

TEST_F(MiscProcess, StartRemoteToolStartsNothingUnverified) {
  QDir().mkpath(KTV::Files::GetKTVFilesDir() + S("/TeamViewerQS.app"));
  Verifier->Answer = false;
  EXPECT_FALSE(KTV::Process::StartRemoteTool());
  EXPECT_EQ(Verifier->Folders.size(), 1);
  EXPECT_TRUE(Launcher->Starts.empty());

  // No verifier registered: nothing starts either.
  TPlatformServices::SetCodeSignatureCheck(nullptr);
  EXPECT_FALSE(KTV::Process::StartRemoteTool());
  EXPECT_TRUE(Launcher->Starts.empty());

  // Verified but the start fails: false.
  TPlatformServices::SetCodeSignatureCheck(Verifier);
  Verifier->Answer = true;
  Launcher->Answer = false;
  EXPECT_FALSE(KTV::Process::StartRemoteTool());
  // The one recorded start shows that the launcher was reached, so the false result comes from its
  // answer.
  EXPECT_EQ(Launcher->Starts.size(), 1u);
}

TEST_F(MiscProcess, RegistryStartsEmpty) {
  // SetUp has already registered the fakes; Reset brings back the empty state that this test is
  // about.
  TPlatformServices::Reset();
  EXPECT_EQ(TPlatformServices::ProcessLauncher(), nullptr);
  EXPECT_EQ(TPlatformServices::CodeSignatureCheck(), nullptr);
  EXPECT_EQ(TPlatformServices::SoundPlayer(), nullptr);
  TPlatformServices::SetProcessLauncher(Launcher);
  EXPECT_EQ(TPlatformServices::ProcessLauncher().get(), Launcher.get());
}

}  // namespace
