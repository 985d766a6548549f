#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "TestSupport.h"
#include "WarningCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using S = QString;

// The second process of these tests is this test program again, running only
// the disabled test below with VARNOK_INSTANCE_CHILD set:
//   "hold"  - takes the instance, prints "STATE:false", waits for a restore
//             request and exits 0 when it arrived (3 after 20 s without);
//   "probe" - prints "STATE:<answer>" and exits 0.
TEST(InstanceChild, DISABLED_Run) {
  const QByteArray Mode = qgetenv("VARNOK_INSTANCE_CHILD");
  if (Mode.isEmpty()) GTEST_SKIP();
  const bool Running = KTV::Process::IsKTVRunning();
  std::printf("STATE:%s\n", Running ? "true" : "false");
  std::fflush(stdout);
  if (Mode != "hold" || Running) _exit(0);
  QEventLoop Loop;
  bool Restored = false;
  KTV::Process::SetOnRestoreRequested([&] {
    Restored = true;
    Loop.quit();
  });
  QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
  Loop.exec();
  std::printf(Restored ? "RESTORED\n" : "TIMEOUT\n");
  std::fflush(stdout);
  _exit(Restored ? 0 : 3);
}

class Instance : public TTempHomeTest {
protected:
  void TearDown() override {
    KTV::Process::SetOnRestoreRequested(nullptr);
    KTV::Process::ReleaseInstance();
    TTempHomeTest::TearDown();
  }

  // Starts the child in AMode and waits for its "STATE:" line.
  std::unique_ptr<QProcess> StartChild(const char* AMode, S& AState) {
    auto P = std::make_unique<QProcess>();
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(S("VARNOK_INSTANCE_CHILD"), S::fromLatin1(AMode));
    P->setProcessEnvironment(Env);
    P->setProgram(QCoreApplication::applicationFilePath());
    P->setArguments({S("--gtest_filter=InstanceChild.DISABLED_Run"), S("--gtest_also_run_disabled_tests")});
    P->start();
    EXPECT_TRUE(P->waitForStarted(5000));
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < 10000) {
      if (P->canReadLine() || P->waitForReadyRead(100)) {
        const S Line = S::fromUtf8(P->readLine()).trimmed();
        if (Line.startsWith(S("STATE:"))) {
          AState = Line.mid(6);
          return P;
        }
      } else if (P->state() == QProcess::NotRunning) {
        break;
      }
    }
    ADD_FAILURE() << "child gave no state";
    return P;
  }
};

TEST_F(Instance, SecondStartIsRecognisedAndRestoresTheFirst) {
  S State;
  auto First = StartChild("hold", State);
  ASSERT_EQ(State, S("false"));

  EXPECT_TRUE(KTV::Process::IsKTVRunning());
  EXPECT_TRUE(KTV::Process::IsKTVRunning());  // still held by the other process

  EXPECT_TRUE(KTV::Process::RestoreKTV());
  // The child gives up by itself after 20 s (exit code 3): ending before that
  // with code 0 and "RESTORED" shows that the request arrived.
  ASSERT_TRUE(First->waitForFinished(15000));
  EXPECT_EQ(First->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(First->exitCode(), 0);
  EXPECT_TRUE(First->readAll().contains("RESTORED"));
}

TEST_F(Instance, ALockOfAKilledProcessIsTakenOver) {
  S State;
  auto First = StartChild("hold", State);
  ASSERT_EQ(State, S("false"));
  auto Probe = StartChild("probe", State);
  EXPECT_EQ(State, S("true"));
  Probe->waitForFinished(5000);

  First->kill();
  ASSERT_TRUE(First->waitForFinished(5000));

  auto Next = StartChild("probe", State);
  EXPECT_EQ(State, S("false"));
  Next->waitForFinished(5000);
  EXPECT_FALSE(KTV::Process::RestoreKTV());  // nobody listens any more
}

TEST_F(Instance, FirstInstanceInThisProcessServesRestoreOnItsThread) {
  EXPECT_FALSE(KTV::Process::RestoreKTV());
  ASSERT_FALSE(KTV::Process::IsKTVRunning());
  EXPECT_FALSE(KTV::Process::IsKTVRunning());  // the holder itself is no second start

  int Calls = 0;
  Qt::HANDLE CallThread = nullptr;
  KTV::Process::SetOnRestoreRequested([&] {
    ++Calls;
    CallThread = QThread::currentThreadId();
  });
  // The request is sent from another thread; the callback runs here.
  std::unique_ptr<QThread> Sender(QThread::create([] { KTV::Process::RestoreKTV(); }));
  Sender->start();
  QElapsedTimer Timer;
  Timer.start();
  while (Calls == 0 && Timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  Sender->wait();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(CallThread, QThread::currentThreadId());

  // Released: another process may take it.
  KTV::Process::ReleaseInstance();
  S State;
  auto Probe = StartChild("probe", State);
  EXPECT_EQ(State, S("false"));
  Probe->waitForFinished(5000);
}

// Where the lock and the socket lie when the runtime folder is missing or not
// the user's: a private folder below the program folder, never the shared
// temporary folder (TMPDIR here), where another user could take the names.
class InstanceLockFolder : public Instance {
protected:
  void SetUp() override {
    Instance::SetUp();
    FHadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    FSavedTmpDir = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir().mkpath(Shared()));
    ::chmod(Native(Shared()).constData(), 01777);
    qputenv("TMPDIR", Native(Shared()));
  }
  void TearDown() override {
    SetPrivateOwnerUidForTesting(std::nullopt);
    if (FHadTmpDir) qputenv("TMPDIR", FSavedTmpDir);
    else qunsetenv("TMPDIR");
    Instance::TearDown();
  }
  static QByteArray Native(const S& APath) { return QFile::encodeName(APath); }
  S Shared() const { return HomePath(S("shared")); }
  static S RunDir() { return GetDataBaseDir() + S("/run"); }
  static S UserName() {
    const passwd* Pw = ::getpwuid(::geteuid());
    return Pw ? S::fromLocal8Bit(Pw->pw_name) : S();
  }
  // Everything below ARoot (relative paths).
  static QStringList TreeOf(const S& ARoot) {
    QStringList Paths;
    QDirIterator It(ARoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (It.hasNext()) Paths << QDir(ARoot).relativeFilePath(It.next());
    Paths.sort();
    return Paths;
  }
  // A folder APath that is not the user's: as root a folder of uid 65534;
  // otherwise a link to a private folder (the runtime check refuses links
  // as well).
  void MakeForeignFolder(const S& APath) {
    struct stat St {};
    if (::lstat(Native(APath).constData(), &St) == 0) return;  // made before
    if (::geteuid() == 0) {
      ASSERT_TRUE(QDir().mkpath(APath));
      ::chmod(Native(APath).constData(), 0700);
      ASSERT_EQ(::lchown(Native(APath).constData(), 65534, 65534), 0);
    } else {
      const S Target = APath + S(".target");
      ASSERT_TRUE(QDir().mkpath(Target));
      ::chmod(Native(Target).constData(), 0700);
      ASSERT_EQ(::symlink(Native(Target).constData(), Native(APath).constData()), 0);
    }
  }
  // Qt's own fallback for a missing runtime folder, taken by someone else.
  void TakeSharedRuntimeFolder() { MakeForeignFolder(Shared() + S("/runtime-") + UserName()); }
  QStringList InstanceNamesIn(const S& AFolder) const {
    return TreeOf(AFolder).filter(KTV::Process::InstanceIdentifier());
  }

private:
  bool FHadTmpDir = false;
  QByteArray FSavedTmpDir;
};

TEST_F(InstanceLockFolder, WithoutAPrivateRuntimeFolderTheLockLiesInTheOwnRunFolder) {
  const S Lock = KTV::Process::InstanceIdentifier() + S(".lock");
  const struct {
    const char* Name;
    std::function<void()> Setup;
    bool OwnFolder;  // else the runtime folder
  } Cases[] = {
      {"no XDG_RUNTIME_DIR", [&] {
         qunsetenv("XDG_RUNTIME_DIR");
         TakeSharedRuntimeFolder();
       }, true},
      {"XDG_RUNTIME_DIR someone else's", [&] {
         MakeForeignFolder(HomePath(S("foreign-run")));
         qputenv("XDG_RUNTIME_DIR", Native(HomePath(S("foreign-run"))));
         TakeSharedRuntimeFolder();
       }, true},
      {"XDG_RUNTIME_DIR missing", [&] {
         qputenv("XDG_RUNTIME_DIR", Native(HomePath(S("gone/run"))));
         TakeSharedRuntimeFolder();
       }, true},
      {"XDG_RUNTIME_DIR private", [&] {}, false},
  };
  const S Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    qputenv("XDG_RUNTIME_DIR", Native(Runtime));
    C.Setup();
    EXPECT_FALSE(KTV::Process::IsKTVRunning());
    const S Folder = C.OwnFolder ? RunDir() : Runtime;
    EXPECT_TRUE(QFileInfo::exists(Folder + S("/") + Lock));
    if (C.OwnFolder) EXPECT_EQ(PrivateDirProblem(RunDir()), S());
    else EXPECT_FALSE(QFileInfo::exists(RunDir()));
    EXPECT_EQ(InstanceNamesIn(Shared()), QStringList());
    // A second start in the same surroundings finds the first one.
    S State;
    auto Probe = StartChild("probe", State);
    EXPECT_EQ(State, S("true"));
    Probe->waitForFinished(5000);
    KTV::Process::ReleaseInstance();
    QDir(RunDir()).removeRecursively();
  }
}

TEST_F(InstanceLockFolder, AnUnfitOwnFolderIsNotUsed) {
  const S Elsewhere = HomePath(S("elsewhere"));
  const struct {
    const char* Name;
    std::function<void()> Make;
  } Cases[] = {
      {"someone else's", [&] {
         ASSERT_TRUE(QDir().mkpath(RunDir()));
         ::chmod(Native(RunDir()).constData(), 0700);
         if (::geteuid() == 0) ASSERT_EQ(::lchown(Native(RunDir()).constData(), 65534, 65534), 0);
         else SetPrivateOwnerUidForTesting(::geteuid() + 1);
       }},
      {"a link to a private folder", [&] {
         ASSERT_TRUE(QDir().mkpath(Elsewhere));
         ::chmod(Native(Elsewhere).constData(), 0700);
         ASSERT_EQ(::symlink(Native(Elsewhere).constData(), Native(RunDir()).constData()), 0);
       }},
      {"open to all", [&] {
         ASSERT_TRUE(QDir().mkpath(RunDir()));
         ::chmod(Native(RunDir()).constData(), 0777);
       }},
  };
  qunsetenv("XDG_RUNTIME_DIR");
  TakeSharedRuntimeFolder();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    QDir().mkpath(GetDataBaseDir());
    C.Make();
    {
      TWarningCapture Warnings;
      // Runs alone rather than in a folder others can reach.
      EXPECT_FALSE(KTV::Process::IsKTVRunning());
      EXPECT_FALSE(Warnings.Taken().filter(S("Single instance:")).isEmpty())
          << Warnings.Taken().join(S("\n")).toStdString();
    }
    EXPECT_EQ(InstanceNamesIn(Shared()), QStringList());
    EXPECT_EQ(TreeOf(RunDir()), QStringList());
    EXPECT_EQ(TreeOf(Elsewhere), QStringList());
    EXPECT_FALSE(KTV::Process::RestoreKTV());
    KTV::Process::ReleaseInstance();
    SetPrivateOwnerUidForTesting(std::nullopt);
    QFile::remove(RunDir());
    QDir(RunDir()).removeRecursively();
  }
}

}  // namespace
