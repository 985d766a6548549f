/*
 * Checks how the owners of two rebuildable SQLite files, the price history and the file cache
 * index, behave when the file is locked or damaged. Each test walks the table from Files(), puts
 * the file in a known state and opens it through its owner with a given busy timeout.
 * TExclusiveHolder plays the competing connection from a thread of its own. A lock must lead to
 * waiting or to an error that leaves the file alone, while a file of junk must give way to an
 * empty database.
 */
#include "storage/KTV.Database.PriceHistory.h"
#include "core/KTV.Paths.h"
#include "storage/KTV.System.FileCache.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Another connection that holds BEGIN EXCLUSIVE on a file, from a thread of
// its own, until it is released or AHoldMs have passed.
class TExclusiveHolder {
public:
  // Returns only after the thread has either taken the lock or failed to, so a test can ask
  // Locked() at once.
  TExclusiveHolder(const QString& AFileName, int AHoldMs) {
    FThread = std::thread([this, AFileName, AHoldMs] {
      std::unique_ptr<TLiteDB> DB;
      bool Locked = false;
      try {
        DB = std::make_unique<TLiteDB>(AFileName, QStringLiteral("CreateUTF16"));
        Locked = DB->Exec(QStringLiteral("BEGIN EXCLUSIVE")) >= 0;
      } catch (const EDatabaseError&) {
      }
      std::unique_lock<std::mutex> Guard(FLock);
      FState = Locked ? 1 : -1;
      FChanged.notify_all();
      // Waiting gives FLock back, which lets the constructor see FState and Release() set
      // FRelease. The predicate also catches a release that came before the wait began.
      FChanged.wait_for(Guard, std::chrono::milliseconds(AHoldMs), [this] { return FRelease; });
      // Taken before COMMIT, so a connection that gets in after the commit has a later time than
      // this one.
      FReleasing = std::chrono::steady_clock::now();
      Guard.unlock();
      if (Locked) DB->Exec(QStringLiteral("COMMIT"));
    });
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [this] { return FState != 0; });
  }
  ~TExclusiveHolder() { Release(); }

  // Needs no lock, because FState is written once, before the constructor returns.
  bool Locked() const { return FState == 1; }
  // When the holder began to let go (valid after Release).
  std::chrono::steady_clock::time_point Releasing() const { return FReleasing; }
  void Release() {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FRelease = true;
    }
    FChanged.notify_all();
    // The join makes FReleasing final and readable without FLock; the joinable() test lets the
    // destructor call Release() again after a test already did.
    if (FThread.joinable()) FThread.join();
  }

private:
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  // 0 until the attempt is over, then 1 for locked or -1 for failed.
  int FState = 0;
  bool FRelease = false;
  std::chrono::steady_clock::time_point FReleasing;
};

// One of the files the program may build again from nothing.
struct TAuxFile {
  const char* Name;
  std::function<QString()> FileName;
  // Creates the file with one marker row.
  std::function<void()> Seed;
  // Opens the file through its owner and answers the marker ("" when the
  // row is gone). Throws EDatabaseError when the owner cannot open it.
  std::function<QString(int ABusyTimeout)> OpenAndRead;
};

class AuxFileLock : public TTempHomeTest {
protected:
  std::vector<TAuxFile> Files() const {
    const QString CacheDir = HomePath(QStringLiteral("pics"));
    return {
        {"price history", [] { return TDBPriceHistory::FileName(1); },
         [] {
           TDBPriceHistory P(1);
           // ASSERT_EQ leaves only this lambda, not the test that called Seed.
           ASSERT_EQ(P.DB().Exec(QStringLiteral("INSERT INTO stats (pid, vid, price) VALUES (?, ?, ?)"), {1, 42, 9999.0}),
                     1);
         },
         [](int ABusyTimeout) {
           TDBPriceHistory P(1, ABusyTimeout);
           const double Price = P.GetOldPrice(42, 1);
           // A price of 0 counts as no row; the seeded 9999.0 turns into "9999".
           return Price == 0 ? QString() : QString::number(Price);
         }},
        {"file cache", [] { return TKTVFileCache::IndexFileName(); },
         [CacheDir] {
           TKTVFileCache C(CacheDir);
           ASSERT_EQ(C.IndexDB().Exec(QStringLiteral("INSERT INTO cache (type, path, pid) VALUES (?, ?, ?)"),
                                      {1, QStringLiteral("m/a/r/k/e/marker.jpg"), QStringLiteral("marker")}),
                     1);
         },
         [CacheDir](int ABusyTimeout) {
           TKTVFileCache C(CacheDir, ABusyTimeout);
           QStringList Pids;
           EXPECT_TRUE(C.IndexDB().GetResultsAsStrings(QStringLiteral("SELECT pid FROM cache"), Pids));
           return Pids.join(QLatin1Char(','));
         }},
    };
  }
};

// Must keep the order of the entries in Files(), as the tests index both with the same I.
const QString Marker[] = {QStringLiteral("9999"), QStringLiteral("marker")};

TEST_F(AuxFileLock, OpenWaitsForAWriterAndKeepsTheData) {
  const auto Cases = Files();
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TAuxFile& F = Cases[I];
    F.Seed();
    ASSERT_EQ(F.OpenAndRead(DefaultBusyTimeout), Marker[I]) << F.Name;

    QString Read;
    {
      // An open that did not wait would be done before the 300 ms are over, so Opened would lie
      // before Releasing and the comparison below would fail.
      TExclusiveHolder Holder(F.FileName(), 300);
      ASSERT_TRUE(Holder.Locked()) << F.Name;
      EXPECT_NO_THROW(Read = F.OpenAndRead(DefaultBusyTimeout)) << F.Name;
      const auto Opened = std::chrono::steady_clock::now();
      Holder.Release();
      // The open could only go on once the other connection let go.
      EXPECT_GE(Opened, Holder.Releasing()) << F.Name;
    }
    EXPECT_EQ(Read, Marker[I]) << F.Name;
    EXPECT_EQ(F.OpenAndRead(DefaultBusyTimeout), Marker[I]) << F.Name << ": the stored row is still there";
  }
}

TEST_F(AuxFileLock, ALockBeyondTheTimeOutFailsAndDeletesNothing) {
  const auto Cases = Files();
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TAuxFile& F = Cases[I];
    F.Seed();
    const QByteArray Before = ReadTestFile(F.FileName());
    ASSERT_FALSE(Before.isEmpty()) << F.Name;
    {
      // The hold of 60 s far outlasts the 150 ms given to the open, so the lock is still there
      // when the file is compared.
      TExclusiveHolder Holder(F.FileName(), 60000);
      ASSERT_TRUE(Holder.Locked()) << F.Name;
      bool Thrown = false;
      try {
        F.OpenAndRead(150);
      } catch (const EDatabaseError& E) {
        Thrown = true;
        // A busy file must not be reported as damaged, since a damaged one is made anew.
        EXPECT_FALSE(E.IsDamagedFile()) << F.Name << ": " << E.Message().toStdString();
      }
      EXPECT_TRUE(Thrown) << F.Name;
      EXPECT_TRUE(QFileInfo::exists(F.FileName())) << F.Name;
      EXPECT_EQ(ReadTestFile(F.FileName()), Before) << F.Name;
      Holder.Release();
    }
    EXPECT_EQ(F.OpenAndRead(DefaultBusyTimeout), Marker[I]) << F.Name;
  }
}

TEST_F(AuxFileLock, GarbageIsMadeAnewEmpty) {
  const auto Cases = Files();
  for (const TAuxFile& F : Cases) {
    QByteArray Junk(4096, '\0');
    for (char& C : Junk) C = char(QRandomGenerator::global()->bounded(256));
    Junk.replace(0, 6, "junk!!");  // never the SQLite header by chance
    WriteTestFile(F.FileName(), Junk);
    // Differs from the empty answer, so an open that throws is not mistaken for an empty database.
    QString Read = QStringLiteral("<not opened>");
    EXPECT_NO_THROW(Read = F.OpenAndRead(DefaultBusyTimeout)) << F.Name;
    EXPECT_EQ(Read, QString()) << F.Name;
    EXPECT_TRUE(ReadTestFile(F.FileName()).startsWith("SQLite format 3")) << F.Name;
  }
}

}  // namespace
