// What the program writes below the home is the user's alone: after a
// working day on a fresh home (start, sign-in, an intake with a picture
// kept, a park, the price history, the log, a close with a backup and the
// settings written) under the usual umask 022, nothing below the program
// folder or ~/.config lets group or others in. Also each writer on its
// own, and folders and backups left open by earlier versions.

#include "DataModuleFixture.h"
#include "app/KTV.App.CloseSequence.h"
#include "app/KTV.App.ResultIntake.h"
#include "app/KTV.App.Startup.h"
#include "core/CodeSiteLogging.h"
#include "core/KTV.Classes.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.VehicleTypes.h"
#include "services/app/KTV.App.DBBackup.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.PriceHistory.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "storage/KTV.System.FileCache.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <sys/stat.h>

namespace {

// Every entry at or below ARoot whose mode gives group or others any right
// (as `find ARoot -perm /077` lists them), with its mode.
QStringList OpenToOthers(const QString& ARoot) {
  QStringList Found;
  const auto Check = [&Found](const QString& APath) {
    struct stat St {};
    if (::lstat(QFile::encodeName(APath).constData(), &St) != 0) return;
    if (St.st_mode & 077) Found << QStringLiteral("%1 %2").arg(St.st_mode & 07777, 4, 8, QLatin1Char('0')).arg(APath);
  };
  if (!QFileInfo::exists(ARoot)) return Found;
  Check(ARoot);
  QDirIterator It(ARoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) Check(It.next());
  return Found;
}

mode_t ModeOf(const QString& APath) {
  struct stat St {};
  if (::lstat(QFile::encodeName(APath).constData(), &St) != 0) return 0;
  return St.st_mode & 07777;
}

class PrivateFiles : public TDataModuleTest {
protected:
  void SetUp() override {
    // The usual umask: a file made without an explicit mode is 0644, a
    // folder 0755. The test cannot pass on a strict umask by accident.
    FOldMask = ::umask(022);
    TDataModuleTest::SetUp();
  }
  void TearDown() override {
    Close.reset();
    Routine.reset();
    CodeSite.SetOutputFile(QString());
    TDataModuleTest::TearDown();
    ::umask(FOldMask);
  }

  // Everything below the program folder and ~/.config that others may
  // read, enter or write.
  QStringList Open() const {
    return OpenToOthers(GetDataBaseDir()) + OpenToOthers(HomePath(QStringLiteral(".config")));
  }

  std::unique_ptr<TStartupRoutine> Routine;
  std::unique_ptr<TCloseSequence> Close;
  TIdleStreamControl Stream;

private:
  mode_t FOldMask = 022;
};

TEST_F(PrivateFiles, AWorkingDayOnAFreshHomeLeavesNothingOthersCanRead) {
  ASSERT_FALSE(QFileInfo::exists(GetDataBaseDir()));
  // Start: the log's folder as the program's main routine makes it, the
  // data module with its database, caches and settings.
  CodeSiteStartup();
  CodeSite.Logger().DoLog(QStringLiteral("start"));
  StreamSeam = &Stream;
  Create();
  Routine = std::make_unique<TStartupRoutine>(DM());
  Routine->StartDelayMs = 20;
  Routine->SheetWaitMs = 20;
  DM().SetStartupHandler([this](const QString& AUser, const QString& APassword) { Routine->DoInitCreate(AUser, APassword); });

  // Sign-in and the start-up behind it.
  DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
  ASSERT_TRUE(ServeEventsUntil([&] { return Routine->Finished(); }, 20000)) << Routine->Trace().join(u',').toStdString();

  // An intake: one car as a result thread hands it over; its picture kept
  // in the file cache as the intake keeps it.
  {
    auto Batch = std::make_unique<_TObjectlist<TParserData>>();
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->IntID = QStringLiteral("4711");
    Ad->ID = 1;
    Ad->CarLabel = QStringLiteral("BMW 320d");
    TDataThreadNotify N;
    N.VehicleType = sePKW;
    Batch->Add(std::make_unique<TParserData>(std::move(Ad), N));
    DM().UMNEW_DATA_ENTRY(*Batch);
  }
  ASSERT_TRUE(ServeEventsUntil([&] { return DM().Intake()->PendingJobs() == 0; }, 20000));
  ASSERT_NE(DM().FileCache(), nullptr);
  TMemoryStream Picture;
  Picture.SetBytes(QByteArray(5000, 'p'));
  ASSERT_TRUE(DM().FileCache()->AddToCache(QStringLiteral("4711.dat"), Picture, 0));

  // A park of that car.
  QStringList Ids;
  ASSERT_TRUE(DM().DBHandling()->DB->GetResultsAsStrings(
      QStringLiteral("SELECT \"ID\" FROM \"%1\" WHERE \"IntID\" = ?").arg(QLatin1String(VehicleTypeInfos[sePKW].DataTable)),
      Ids, {QStringLiteral("4711")}));
  ASSERT_EQ(Ids.size(), 1);
  ASSERT_TRUE(DM().DBHandling()->SetParkingStatus(Ids[0].toInt(), true, sePKW));

  // The price history a parser keeps, a dial profile, a log line.
  { TDBPriceHistory History(int(sePKW) + 1); }
  auto* Profile = new TKTVRemoteDialProfile();
  Profile->PhoneName = QStringLiteral("Telefon");
  Profile->PairingCode = QStringLiteral("123456");
  DM().CurrentPropertiesRef().KTVRemoteDialProfiles.Add(Profile);
  CodeSite.Logger().DoLog(QStringLiteral("signed in"));

  // A close with a backup; the settings are written after it.
  DM().CurrentPropertiesRef().LastBackup = 0;
  Close = std::make_unique<TCloseSequence>(DM(), [] {});
  Dialogs.QueueAnswer(TDialogButton::Yes);
  EXPECT_FALSE(Close->CloseQuery());
  ASSERT_TRUE(ServeEventsUntil([&] { return !Close->Running(); }, 20000));
  ASSERT_TRUE(Close->Finished());
  Destroy();

  // What was written is there ...
  for (const QString& File :
       {GetKTVDBFilePath(), GetKTVBackupDirPath() + QStringLiteral("backup.pdb"), ConfigFile(),
        GetKTVDirPath() + QStringLiteral("ktvremotedial.dat"), TDBPriceHistory::FileName(int(sePKW) + 1),
        CodeSiteDebugLogFile()})
    EXPECT_TRUE(QFileInfo(File).isFile()) << File.toStdString();
  QStringList Cached;
  KTV::Files::FindAllFiles(Cached, GetKTVCacheDirPath(), QStringLiteral("4711.dat"), true);
  EXPECT_EQ(Cached.size(), 1);
  // ... and the user's alone.
  EXPECT_EQ(Open(), QStringList()) << Open().join(u'\n').toStdString();
}

TEST_F(PrivateFiles, EachWriterMakesItsFilesAndFoldersPrivate) {
  struct TCase {
    const char* Name;
    std::function<QString()> Write;  // answers the file written
  };
  const TCase Cases[] = {
      {"settings file",
       [] {
         TKTVIniFile Ini(GetDataBaseDir() + QStringLiteral("/sub/settings.ini"));
         Ini.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
         Ini.UpdateFile();
         return GetDataBaseDir() + QStringLiteral("/sub/settings.ini");
       }},
      {"picture cache",
       [] {
         TKTVFileCache Cache(GetKTVCacheDirPath());
         TMemoryStream S;
         S.SetBytes(QByteArray(3000, 'x'));
         Cache.AddToCache(QStringLiteral("abcdef.dat"), S, 1);
         return Cache.CacheDirectory() + Cache.GetCachePath(QStringLiteral("abcdef.dat"));
       }},
      {"price history",
       [] {
         { TDBPriceHistory H(3); }
         return TDBPriceHistory::FileName(3);
       }},
      {"dial profiles",
       [] {
         TKTVRemoteDialProfiles L;
         auto* P = new TKTVRemoteDialProfile();
         P->PhoneName = QStringLiteral("x");
         L.Add(P);
         const QString F = GetKTVDirPath() + QStringLiteral("ktvremotedial.dat");
         TKTVRemoteDialProfilesHelper::SaveToFile(L, F);
         return F;
       }},
      {"log",
       [] {
         CodeSiteStartup();
         CodeSite.Logger().DoLog(QStringLiteral("line"));
         return CodeSiteDebugLogFile();
       }},
      {"main database",
       [] {
         TDBHandling DB(true);
         DB.DB->Exec(QStringLiteral("CREATE TABLE t (x)"));
         return GetKTVDBFilePath();
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString File = C.Write();
    ASSERT_TRUE(QFileInfo(File).isFile()) << File.toStdString();
    EXPECT_EQ(ModeOf(File), 0600u);
    EXPECT_EQ(Open(), QStringList()) << Open().join(u'\n').toStdString();
  }
}

TEST_F(PrivateFiles, ABackupAndItsFolderArePrivateAlsoWhereEarlierVersionsLeftThemOpen) {
  // An earlier version's backup folder and generation, open to all.
  const QString Dir = GetKTVBackupDirPath();
  {
    TDBHandling DB(true);
    DB.DB->Exec(QStringLiteral("CREATE TABLE t (x)"));
  }
  ASSERT_TRUE(QFile::copy(GetKTVDBFilePath(), Dir + QStringLiteral("backup.pdb")));
  ASSERT_EQ(::chmod(QFile::encodeName(Dir + QStringLiteral("backup.pdb")).constData(), 0644), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(Dir).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(GetKTVDirPath()).constData(), 0755), 0);

  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    TDBHandling DB(true);
    TDBBackup Backup(nullptr, 1);  // a page per turn: the copy is seen half-way
    qint64 Last = 0;
    std::optional<bool> Result;
    // The copy is private from its first byte, before it has its name.
    Backup.OnProgress = [&](int, int) {
      EXPECT_EQ(ModeOf(TDBBackup::TempFileFor(Dir + QStringLiteral("backup.pdb"))), 0600u);
    };
    ASSERT_TRUE(MakeDBBackup(Backup, DB, Clock, Last, [&](bool AOk) { Result = AOk; }));
    ASSERT_TRUE(ServeEventsUntil([&] { return Result.has_value(); }, 20000));
    EXPECT_TRUE(*Result);
  }
  EXPECT_EQ(ModeOf(Dir), 0700u);
  EXPECT_EQ(ModeOf(Dir + QStringLiteral("backup.pdb")), 0600u);
  EXPECT_EQ(ModeOf(Dir + QStringLiteral("backup2.pdb")), 0600u);
  EXPECT_EQ(Open(), QStringList()) << Open().join(u'\n').toStdString();
}

TEST_F(PrivateFiles, FoldersAboveTheProgramFolderAndLinksAreLeftAlone) {
  // A folder above the program's own keeps the mode its owner chose; one
  // the program makes there is private.
  const QString Above = HomePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(Above));
  ASSERT_EQ(::chmod(QFile::encodeName(Above).constData(), 0755), 0);
  ASSERT_TRUE(MakePrivatePath(Above + QStringLiteral("/new/deeper")));
  EXPECT_EQ(ModeOf(Above), 0755u);
  EXPECT_EQ(ModeOf(Above + QStringLiteral("/new")), 0700u);
  EXPECT_EQ(ModeOf(Above + QStringLiteral("/new/deeper")), 0700u);

  // A link in the program folder to a folder elsewhere: the target's mode
  // is not changed through it.
  ASSERT_TRUE(MakePrivatePath(GetDataBaseDir()));
  ASSERT_TRUE(QFile::link(Above, GetDataBaseDir() + QStringLiteral("/link")));
  MakePrivatePath(GetDataBaseDir() + QStringLiteral("/link"));
  EXPECT_EQ(ModeOf(Above), 0755u);
  WriteTestFile(Above + QStringLiteral("/file"), "x");
  ASSERT_EQ(::chmod(QFile::encodeName(Above + QStringLiteral("/file")).constData(), 0644), 0);
  ASSERT_TRUE(QFile::link(Above + QStringLiteral("/file"), GetDataBaseDir() + QStringLiteral("/filelink")));
  EXPECT_FALSE(MakeFilePrivate(GetDataBaseDir() + QStringLiteral("/filelink")));
  EXPECT_EQ(ModeOf(Above + QStringLiteral("/file")), 0644u);
}

}  // namespace
