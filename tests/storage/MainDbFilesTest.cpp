#include "storage/KTV.Database.Base.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QFile>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

class MainDbFiles : public TTempHomeTest {
protected:
  // Permission bits of a file; -1 when it does not exist.
  static int Mode(const QString& AFileName) {
    struct stat St {};
    if (::stat(QFile::encodeName(AFileName).constData(), &St) != 0) return -1;
    return int(St.st_mode & 07777);
  }
  static void RemoveAll(const QString& AFileName) {
    for (const char* Suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(AFileName + QLatin1String(Suffix));
  }
};

// The main database holds the dealer's searches and vehicles: like config.ini
// it is the user's alone, whatever the umask, and so are its WAL files.
TEST_F(MainDbFiles, FileAndWalAreTheUsersAloneAfterAWrite) {
  const QString File = GetKTVDBFilePath();
  const struct {
    const char* Name;
    mode_t Umask;
    bool Existing;  // made before with the umask's default mode
  } Cases[] = {
      {"fresh, umask 022", 022, false},
      {"fresh, umask 000", 0, false},
      {"existing 0644 file", 022, true},
  };
  for (const auto& C : Cases) {
    RemoveAll(File);
    const mode_t Saved = ::umask(C.Umask);
    const auto Restore = qScopeGuard([Saved] { ::umask(Saved); });
    if (C.Existing) {
      {
        TLiteDB Old(File, QStringLiteral("CreateUTF16"));
        ASSERT_EQ(Old.Exec(QStringLiteral("CREATE TABLE older (x)")), 0);
      }
      ASSERT_EQ(Mode(File), 0644) << C.Name;
    }
    TDBHandling H(true);
    ASSERT_TRUE(H.Connected()) << C.Name;
    ASSERT_EQ(H.DB->Exec(QStringLiteral("INSERT INTO messages (subject) VALUES (?)"), {QStringLiteral("x")}), 1)
        << C.Name << ": " << H.DB->LastError().toStdString();
    EXPECT_EQ(Mode(File), 0600) << C.Name;
    EXPECT_EQ(Mode(File + QStringLiteral("-wal")), 0600) << C.Name;
    EXPECT_EQ(Mode(File + QStringLiteral("-shm")), 0600) << C.Name;
  }
}

}  // namespace
