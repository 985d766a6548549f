// The remote-support form end to end: a fake download server on 127.0.0.1
// as the "remotesupport" service, archives written by TZipWriter holding a
// folder signed with a key pair made here, the real manifest check, unzip,
// a fake launcher and fake dialogs. Also the installer's pure rules (speed
// text, listing, entry checks) by table.

#include "DataModuleFixture.h"
#include "Ed25519KeyPair.h"
#include "FakeDialogs.h"
#include "FakeDownloadServer.h"
#include "core/KTV.App.Clock.h"
#include "services/app/KTV.App.RemoteToolInstall.h"
#include "gui/KTV.GUI.DialogFactory.h"
#include "gui/KTV.OSX.GUI.Forms.RemoteSupport.h"
#include "core/KTV.Paths.h"
#include "platform/KTV.Platform.CodeSignature.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "Screenshot.h"
#include "TZipWriter.h"
#include "TestSupport.h"
#include "WarningCapture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using S = QString;
using TInstall = TRemoteToolInstall;
constexpr qint64 MiB = 1024 * 1024;
// Path the fake server is given the archive under. The request counts in the good-archive test are
// looked up by the same path, so it has to match what the installer asks for.
const QByteArray ArchivePath = "/download/full/VnkQuickSupport.zip";
// Status expected after an HTTP 404, after a failed manifest check and after a refused entry. A
// body that is not a usable ZIP gives a longer text about the download instead.
const S Failed = S("Es ist ein Fehler aufgetreten.");

// Bytes that do not compress or repeat.
QByteArray Noise(qint64 ASize, quint32 ASeed) {
  QByteArray Result(ASize, Qt::Uninitialized);
  // A xorshift state of zero would stay zero for good, so the lowest bit is forced on. The seeds
  // used here (7, 11 and 5) are odd and pass unchanged; an even seed gives the same bytes as the
  // next odd one.
  quint32 X = ASeed | 1;
  for (qint64 I = 0; I < ASize; ++I) {
    X ^= X << 13;
    X ^= X >> 17;
    X ^= X << 5;
    // Keeps the low byte of the 32-bit state. The sequence depends on nothing but the seed, so a
    // test gets the same archive content on each run.
    Result[I] = char(X);
  }
  return Result;
}

// Every path below ARoot (relative), for "nothing changed" checks.
QStringList TreeOf(const S& ARoot) {
  QStringList Paths;
  // Hidden and System bring dot files, pipes, devices and dangling links into the list. Links are
  // listed but not entered, because FollowSymlinks is not given. A root that does not exist gives
  // an empty list, so an empty result means "nothing there" and not "the folder exists".
  QDirIterator It(ARoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) Paths << QDir(ARoot).relativeFilePath(It.next());
  // The order in which a directory is read is not fixed; sorted lists can be compared with each
  // other.
  Paths.sort();
  return Paths;
}

// Fixture for one remote-support form at a time. SetUp puts the server, the key and the fakes in
// place; Serve() sets what is downloaded, Open() or OpenAndStart() creates the form, and
// WaitForEnd() or FormFreed() runs the event loop until the outcome can be checked. Closing codes
// collect in Results over all forms of a test.
class RemoteSupport : public TTempHomeTest {
protected:
  void SetUp() override {
    // The base class comes first because HomePath(), used for the temporary folder below, needs
    // the test's home folder.
    TTempHomeTest::SetUp();
    ASSERT_TRUE(Keys.IsValid());
    ASSERT_FALSE(Server.Origin().isEmpty());
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set is kept apart. TearDown uses it to choose between restoring and unsetting.
    FHadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    FSavedTmpDir = qgetenv("TMPDIR");
    // Points the temporary folder into the test home, so a test can look there for files that
    // should not have been put into a shared place.
    SetTmpDir(HomePath(S("tmp")));
    // The program learns the address of the fake server and the public half of the key pair made
    // for this fixture. Archives signed by Archive() verify against it; nothing has to be signed
    // with a real key.
    TServiceConfig::Configure({{S("remotesupport"), Server.Origin()}},
                              {{S("remotetoolkey"), S::fromLatin1(Keys.PublicKey().toBase64())}});
    Launcher = std::make_shared<TFakeLauncher>();
    Launcher->StartAnswer = true;
    TPlatformServices::SetProcessLauncher(Launcher);
    // The real check and not a fake, so that the changed-byte test exercises the hashes and the
    // signature.
    TPlatformServices::SetCodeSignatureCheck(std::make_shared<TManifestSignatureCheck>());
    Parent.resize(800, 600);
    // A child widget counts as visible in Qt only while its window is shown, and the tests read
    // isVisible() on the form and its buttons.
    Parent.show();
  }
  void TearDown() override {
    // The form goes before the platform services and the configuration it works with are reset.
    // The QPointer turns null when a form deletes itself after closing, so nothing is deleted
    // twice.
    if (Form) delete Form.data();
    Dialogs.ClearAnswers();
    TPlatformServices::Reset();
    TServiceConfig::ResetToDefaults();
    if (FHadTmpDir) qputenv("TMPDIR", FSavedTmpDir);
    else qunsetenv("TMPDIR");
    TTempHomeTest::TearDown();
  }

  static void SetTmpDir(const S& APath) {
    QDir().mkpath(APath);
    qputenv("TMPDIR", QFile::encodeName(APath));
  }

  // The signed application folder ATop as an archive; AChange may alter the
  // writer's input after signing (a changed byte, hostile extra entries).
  struct TTool {
    // Defaults describe an archive that is accepted: one top-level folder with a known name, a
    // program, a file in a subfolder and a name with a blank. A test changes only the part it is
    // about.
    QByteArray Top = "TeamViewerQS.app";
    QMap<QByteArray, QByteArray> Files{{"AppRun", "#!/bin/sh\necho support\n"},
                                       {"lib/libqs.so", QByteArray("\x7f" "ELF\x02\x01", 6) + "code"},
                                       {"share/read me.txt", "Hallo"}};
    // Unix modes of single files (else 0644, AppRun 0755) and of the folder.
    QMap<QByteArray, quint32> Modes;
    quint32 TopMode = TZipWriter::Folder;
  };
  QByteArray Archive(const TTool& ATool, const std::function<void(QMap<QByteArray, QByteArray>&)>& AAfterSigning = {},
                     const std::function<void(TZipWriter&)>& AExtra = {}) {
    QByteArray Manifest;
    // One line per file: the SHA-256 in hex, two blanks, then the path relative to the application
    // folder. QMap iterates in key order, so the manifest is the same for the same files. It is
    // built from ATool.Files before AAfterSigning sees its copy, which is why a later change no
    // longer matches its hash.
    for (auto It = ATool.Files.constBegin(); It != ATool.Files.constEnd(); ++It)
      Manifest += QCryptographicHash::hash(It.value(), QCryptographicHash::Sha256).toHex() + "  " + It.key() + "\n";
    QMap<QByteArray, QByteArray> Files = ATool.Files;
    if (AAfterSigning) AAfterSigning(Files);
    TZipWriter Zip;
    // The folder entry carries TopMode. Subfolders such as lib get no entry from here; they follow
    // from the paths of the files in them.
    Zip.AddEntry(ATool.Top + "/", QByteArray(), ATool.TopMode);
    for (auto It = Files.constBegin(); It != Files.constEnd(); ++It)
      Zip.AddFile(ATool.Top + "/" + It.key(), It.value(),
                  ATool.Modes.value(It.key(), It.key() == "AppRun" ? TZipWriter::ExecutableFile : TZipWriter::RegularFile));
    Zip.AddFile(ATool.Top + "/MANIFEST", Manifest);
    // The signature covers the bytes of the manifest, and the manifest covers the files by their
    // hashes. MANIFEST and MANIFEST.sig are not listed in the manifest themselves.
    Zip.AddFile(ATool.Top + "/MANIFEST.sig", Keys.Sign(Manifest));
    // Extra entries come last and leave the signed part intact, so a refusal is due to the extra
    // entry and not to a broken signature.
    if (AExtra) AExtra(Zip);
    return Zip.Bytes();
  }
  // ARate is in bytes per second: 2 MiB served at a rate of MiB take about two seconds. Calling it
  // again before the next form opens changes what that form downloads.
  void Serve(const QByteArray& ABody, qint64 ARate = 0, int AStatus = 200) {
    Server.SetRoute(ArchivePath, {AStatus, ABody, false, ARate});
  }

  // Hands out pointers to members of the fixture, so a form must not outlive it; TearDown deletes
  // one that is still open.
  TRemoteSupportDeps Deps() { return {&Dialogs, &Inbox, &Clock}; }
  void Open() {
    // Returns with the form already shown. The callback runs later, when the form closes, and
    // appends its dialog code to Results.
    Form = TRemoteSupportForm::ShowRemoteTool(&Parent, [this](int AResult) { Results << AResult; }, Deps());
    // Shortens the waits before the download and before the install. They have to be set before
    // the start button is clicked.
    Form->StartDelayMs = 1;
    Form->InstallDelayMs = 1;
    // The texts as the form set them on the download's end (its own answer
    // runs first); the next state follows within a millisecond.
    AtDownloadEnd.clear();
    // Qt calls slots in the order they were connected, so this one sees the labels after the form
    // has set them. With Form as the context object the connection ends together with the form.
    QObject::connect(Form->Installer(), &TRemoteToolInstall::DownloadEnded, Form, [this] {
      AtDownloadEnd = {Status(), Form->lblDownloadProgress->text()};
    });
  }
  void OpenAndStart() {
    Open();
    Form->cmdStartDownload->click();
  }
  S Status() const { return Form ? Form->lblDownloadStatus->text() : S(); }
  // Serves events until the download has ended; the status then.
  S WaitForDownloadEnd() {
    // Waits for the recorded texts and not for the label, which soon moves on to the install. The
    // list holds two strings once the signal came, even if both are empty. After a timeout
    // value(0) is an empty string, so the caller's comparison fails without an out-of-range
    // access.
    ServeEventsUntil([&] { return !AtDownloadEnd.isEmpty(); }, 30000);
    return AtDownloadEnd.value(0);
  }
  // Serves events until the form shows a final state.
  void WaitForEnd() {
    // An ASSERT in a helper leaves only the helper, and the test goes on. Tests therefore check
    // Status() after this call.
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          // Two end states count: the abort button reading "Beenden" after a failure or a cancel,
          // or the visible button that starts the tool. IsBusy() must be false as well, so that no
          // work is still running when a test looks at the files.
          return Form && !Form->Installer()->IsBusy() &&
                 ((Form->cmdDownloadAbort->isVisible() && Form->cmdDownloadAbort->text() == S("Beenden")) ||
                  Form->cmdRemoteSupport->isVisible());
        },
        30000))
        << Status().toStdString();
  }
  S FilesDir() const { return KTV::Files::GetKTVFilesDir(); }
  // Serves events, the deferred deletions among them, until the form is gone.
  bool FormFreed() {
    return ServeEventsUntil([&] {
      // Qt holds deleteLater() back until control returns to a suitable event loop; sending the
      // DeferredDelete events here carries it out inside the wait.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return Form.isNull();
    });
  }

  // Members are destroyed in reverse order. Parent, and with it a form that is still its child,
  // goes before the launcher, dialogs, clock, inbox and server declared above it; keep new
  // dependencies of the form above Parent.
  TEd25519KeyPair Keys;
  TFakeDownloadServer Server;
  TMainThreadInbox Inbox;
  TSystemClock Clock;
  TFakeDialogs Dialogs;
  std::shared_ptr<TFakeLauncher> Launcher;
  QWidget Parent;
  QPointer<TRemoteSupportForm> Form;
  QList<int> Results;
  QStringList AtDownloadEnd;  // status and speed text

private:
  bool FHadTmpDir = false;
  QByteArray FSavedTmpDir;
};

// --- rules without a window

TEST_F(RemoteSupport, SpeedTextIsWholeMebibytesPerSecond) {
  // The text says MB, but the unit is 1024 * 1024 bytes. 3 MiB in 1500 ms are 2 per second; 10 MiB
  // in 3000 ms are 3.33, cut to 3; 50 MiB in 400 ms are 125. Zero milliseconds give an empty text,
  // which also avoids a division by zero.
  const struct {
    qint64 Bytes, Ms;
    const char* Text;
  } Cases[] = {
      {0, 0, ""},                       // no time passed: nothing to show
      {5 * MiB, 0, ""},
      {0, 250, "ca. 0 MB/s"},
      {MiB - 1, 1000, "ca. 0 MB/s"},    // whole numbers, cut, not rounded
      {5 * MiB, 1000, "ca. 5 MB/s"},
      {3 * MiB, 1500, "ca. 2 MB/s"},
      {10 * MiB, 3000, "ca. 3 MB/s"},
      {50 * MiB, 400, "ca. 125 MB/s"},
  };
  for (const auto& C : Cases) EXPECT_EQ(TInstall::SpeedText(C.Bytes, C.Ms), S::fromLatin1(C.Text)) << C.Bytes << " " << C.Ms;
}

TEST_F(RemoteSupport, EntryChecksRefuseWhatCouldWriteElsewhere) {
  using E = TInstall::TListedEntry;
  // Type letters as they stand in the first column of an unzip listing: '-' for a file, 'd' for a
  // folder. The rows for links, devices and pipes use 'l', 'c' and 'p'.
  const QChar F('-'), D('d');
  // Rows marked false each break one rule. "file at the top" uses an allowed name, but as a file
  // and not as a folder. "too large" shows that sizes are added up: the first entry alone reaches
  // MaxUnpackedBytes, and the second adds one byte.
  const struct {
    const char* Name;
    QList<E> Entries;
    bool Ok;
  } Cases[] = {
      {"one folder", {{D, S("TeamViewerQS.app/")}, {F, S("TeamViewerQS.app/AppRun")}}, true},
      {"blanks in names", {{F, S("TeamViewer QuickSupport/sub dir/a b.txt")}}, true},
      {"second name", {{F, S("TeamViewer QuickSupport.app/AppRun")}}, true},
      {"dot dot", {{F, S("../x")}}, false},
      {"dot dot inside", {{F, S("TeamViewerQS.app/../../x")}}, false},
      {"dot part", {{F, S("TeamViewerQS.app/./AppRun")}}, false},
      {"absolute", {{F, S("/tmp/x")}}, false},
      {"backslash", {{F, S("TeamViewerQS.app/..\\..\\x")}}, false},
      {"control character", {{F, S("TeamViewerQS.app/a\nb")}}, false},
      {"link", {{D, S("TeamViewerQS.app/")}, {QChar('l'), S("TeamViewerQS.app/lib")}}, false},
      {"device", {{QChar('c'), S("TeamViewerQS.app/tty")}}, false},
      {"pipe", {{QChar('p'), S("TeamViewerQS.app/fifo")}}, false},
      {"unknown folder", {{F, S("Other.app/AppRun")}}, false},
      {"second top-level folder",
       {{F, S("TeamViewerQS.app/AppRun")}, {F, S("TeamViewer QuickSupport/AppRun")}},
       false},
      {"file at the top", {{F, S("TeamViewerQS.app")}}, false},
      {"nothing", {}, false},
      {"too large", {{F, S("TeamViewerQS.app/a"), TInstall::MaxUnpackedBytes}, {F, S("TeamViewerQS.app/b"), 1}}, false},
  };
  for (const auto& C : Cases) {
    S Top;
    // An empty reason means the entries are accepted. A folder entry is not required: in the
    // "blanks in names" row a single file below an allowed folder is enough.
    const S Reason = TInstall::CheckEntries(C.Entries, Top);
    EXPECT_EQ(Reason.isEmpty(), C.Ok) << C.Name << ": " << Reason.toStdString();
  }
}

TEST_F(RemoteSupport, ListingOfUnzipIsReadEntryByEntry) {
  TZipWriter Zip;
  Zip.AddFolder("TeamViewerQS.app/");
  // The name has one blank in the folder and two in the file name, so a parser that splits at
  // blanks and joins the parts with one blank would change it.
  Zip.AddFile("TeamViewerQS.app/sub dir/a  b.txt", "12345");
  // Links and devices have to come through the parser with their type; refusing them is the task
  // of CheckEntries, which can only do so if the type was read correctly.
  Zip.AddLink("TeamViewerQS.app/lnk", "/etc/passwd");
  Zip.AddEntry("TeamViewerQS.app/tty", QByteArray(), TZipWriter::CharacterDevice);
  const S Path = HomePath(S("l.zip"));
  ASSERT_TRUE(Zip.Save(Path));
  QProcess P;
  // The listing comes from the installed unzip, so the test also notices when its output no longer
  // fits the parser.
  P.start(S("unzip"), {S("-Z"), S("-l"), Path});
  ASSERT_TRUE(P.waitForFinished(10000));
  QList<TInstall::TListedEntry> Entries;
  S Reason;
  ASSERT_TRUE(TInstall::ParseListing(S::fromUtf8(P.readAllStandardOutput()), Entries, Reason)) << Reason.toStdString();
  ASSERT_EQ(Entries.size(), 4);
  EXPECT_EQ(Entries[0].Type, QChar('d'));
  EXPECT_EQ(Entries[1].Name, S("TeamViewerQS.app/sub dir/a  b.txt"));  // blanks kept
  EXPECT_EQ(Entries[1].Size, 5);
  EXPECT_EQ(Entries[2].Type, QChar('l'));
  EXPECT_EQ(Entries[3].Type, QChar('c'));
  // A listing that lost or gained a line is not taken.
  const S Good = S::fromUtf8("Archive:  x.zip\nZip file size: 100 bytes, number of entries: 1\n"
                             "-rw-r--r--  3.0 unx        5 bx        5 stor 24-May-06 10:00 TeamViewerQS.app/a\n"
                             "1 file, 5 bytes uncompressed, 5 bytes compressed:  0.0%\n");
  EXPECT_TRUE(TInstall::ParseListing(Good, Entries, Reason));
  // The header now promises two entries while one line follows. replace() changes the string in
  // place, hence the copy S(Good).
  EXPECT_FALSE(TInstall::ParseListing(S(Good).replace(S("entries: 1"), S("entries: 2")), Entries, Reason));
  // Without the "stor" column the entry line has one field too few and must not be read with its
  // fields shifted.
  EXPECT_FALSE(TInstall::ParseListing(S(Good).replace(S(" stor "), S(" ")), Entries, Reason));
}

TEST_F(RemoteSupport, UnpackedTreeMayHoldOnlyFoldersAndFiles) {
  // Each row adds one thing to a tree that is otherwise accepted. The last row climbs out of the
  // application folder with "/../", so its file lands beside that folder in the root.
  const struct {
    const char* Name;
    std::function<void(const S&)> Make;  // gets the application folder
    bool Ok;
  } Cases[] = {
      {"files and folders", [](const S&) {}, true},
      {"link to a file", [](const S& A) { ::symlink("/etc/passwd", QFile::encodeName(A + S("/lib/p")).constData()); }, false},
      {"link to a folder", [](const S& A) { ::symlink("/tmp", QFile::encodeName(A + S("/share/t")).constData()); }, false},
      {"dangling link", [](const S& A) { ::symlink("nowhere", QFile::encodeName(A + S("/x")).constData()); }, false},
      {"pipe", [](const S& A) { ::mkfifo(QFile::encodeName(A + S("/fifo")).constData(), 0600); }, false},
      {"second top-level entry", [](const S& A) { WriteTestFile(A + S("/../other.txt"), "x"); }, false},
  };
  int N = 0;
  for (const auto& C : Cases) {
    // Every case gets a root of its own (tree1, tree2 and so on), so a link or pipe left by one
    // row cannot spoil the next.
    const S Root = HomePath(S("tree%1").arg(++N));
    const S App = Root + S("/TeamViewerQS.app");
    WriteTestFile(App + S("/AppRun"), "run");
    WriteTestFile(App + S("/lib/libqs.so"), "lib");
    // Made without content, which gives the "link to a folder" row its place and lets the accepted
    // row include an empty folder.
    QDir().mkpath(App + S("/share"));
    C.Make(App);
    const S Reason = TInstall::CheckUnpackedTree(Root, S("TeamViewerQS.app"));
    EXPECT_EQ(Reason.isEmpty(), C.Ok) << C.Name << ": " << Reason.toStdString();
    if (C.Ok) {
      // The folder name has to match in full; a name that is merely the beginning of it is
      // refused.
      EXPECT_FALSE(TInstall::CheckUnpackedTree(Root, S("TeamViewerQS")).isEmpty());  // another name
    }
  }
}

// --- the form against the fake server

TEST_F(RemoteSupport, GoodArchiveIsInstalledAndStartedOnlyThroughItsButton) {
  // The body is kept because its length is compared with the maximum of the progress bar below.
  const QByteArray Body = Archive(TTool());
  Serve(Body);
  OpenAndStart();
  EXPECT_EQ(Form->tcMain->currentWidget(), Form->tiDownload);
  EXPECT_FALSE(Form->bForceClose);
  ASSERT_EQ(WaitForDownloadEnd(), S("Download abgeschlossen."));
  EXPECT_EQ(AtDownloadEnd.value(1), S());  // the speed is gone
  WaitForEnd();
  EXPECT_EQ(Status(), S("Abgeschlossen."));
  EXPECT_TRUE(Form->cmdRemoteSupport->isVisible());
  EXPECT_FALSE(Form->cmdDownloadAbort->isVisible());
  EXPECT_EQ(Form->pbStatus->maximum(), Body.size());  // from the HEAD request
  EXPECT_EQ(Server.Count("HEAD", ArchivePath), 1);
  EXPECT_EQ(Server.Count("GET", ArchivePath), 1);
  const S Installed = FilesDir() + S("/TeamViewerQS.app");
  EXPECT_TRUE(QFileInfo(Installed + S("/AppRun")).isExecutable());
  // Verifies the installed copy, not the unpacked one, so damage done while copying would show
  // here.
  EXPECT_TRUE(TManifestSignatureCheck().Verify(Installed));
  EXPECT_EQ(TreeOf(FilesDir()).filter(S("rtool-incoming")), QStringList());
  // Nothing ran before the dealer asked; the ready state closes only through its button.
  EXPECT_TRUE(Launcher->Starts().empty());
  EXPECT_FALSE(Form->close());
  QTest::keyClick(Form, Qt::Key_Escape);
  EXPECT_TRUE(Form->isVisible());

  // Read before the click, because the click closes the form and the installer goes with it.
  const S Work = Form->Installer()->WorkingFolder();
  Form->cmdRemoteSupport->click();
  EXPECT_EQ(Results, QList<int>{QDialog::Accepted});
  ASSERT_EQ(Launcher->Starts().size(), 1u);
  EXPECT_EQ(Launcher->Starts()[0].Program, Installed + S("/AppRun"));
  ASSERT_TRUE(FormFreed());
  EXPECT_FALSE(QFileInfo::exists(Work));  // the working folder went with the form
}

TEST_F(RemoteSupport, AnOlderCopyIsReplaced) {
  WriteTestFile(FilesDir() + S("/TeamViewerQS.app/AppRun"), "old");
  // A file the new archive does not contain. It would survive if the new files were merely written
  // over the old folder.
  WriteTestFile(FilesDir() + S("/TeamViewerQS.app/stale.txt"), "old");
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  EXPECT_EQ(Status(), S("Abgeschlossen."));
  EXPECT_FALSE(QFileInfo::exists(FilesDir() + S("/TeamViewerQS.app/stale.txt")));
  EXPECT_EQ(ReadTestFile(FilesDir() + S("/TeamViewerQS.app/AppRun")), TTool().Files.value("AppRun"));
  // The older copy and the folder it was moved through are gone.
  EXPECT_EQ(QDir(FilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{S("TeamViewerQS.app")});
}

TEST_F(RemoteSupport, AnOlderCopyUnderAnotherNameDoesNotHideTheNewOne) {
  // Found first by StartRemoteTool, and it does not verify.
  WriteTestFile(FilesDir() + S("/TeamViewer QuickSupport/AppRun"), "old");
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  EXPECT_EQ(Status(), S("Abgeschlossen."));
  EXPECT_EQ(QDir(FilesDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{S("TeamViewerQS.app")});
  Form->cmdRemoteSupport->click();
  ASSERT_EQ(Launcher->Starts().size(), 1u);
  EXPECT_EQ(Launcher->Starts()[0].Program, FilesDir() + S("/TeamViewerQS.app/AppRun"));
}

TEST_F(RemoteSupport, ServerErrorsAndNonArchivesEndInBeenden) {
  // The three bodies fail at different points: the HTTP status, the missing ZIP signature, and
  // content that begins like a ZIP but cannot be read as one.
  const struct {
    const char* Name;
    int Status;
    QByteArray Body;
    S Text;
  } Cases[] = {
      {"404", 404, "missing", Failed},
      {"not a ZIP", 200, "<html>Wartung</html>",
       S::fromUtf8("Es ist ein Fehler beim Download aufgetreten.\r\nBitte probieren Sie es später erneut.")},
      {"ZIP signature but no archive", 200, QByteArray("PK\x03\x04", 4) + "garbage",
       S::fromUtf8("Es ist ein Fehler beim Download aufgetreten.\r\nBitte probieren Sie es später erneut.")},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Serve(C.Body, 0, C.Status);
    OpenAndStart();
    WaitForEnd();
    EXPECT_EQ(Status(), C.Text);
    EXPECT_EQ(Form->cmdDownloadAbort->text(), S("Beenden"));
    // Only the HTML row begins with '<', so one picture is saved for the three cases.
    if (C.Status == 200 && C.Body.startsWith('<')) TScreenshot::Save(*Form, S("download-error"));
    EXPECT_FALSE(Form->cmdRemoteSupport->isVisible());
    EXPECT_FALSE(QFileInfo::exists(Form->Installer()->WorkingFolder() + S("/unpacked")));
    EXPECT_EQ(TreeOf(FilesDir()), QStringList());
    Form->cmdDownloadAbort->click();  // "Beenden" closes with Cancel
    // Form tracks one form. The old one has to be gone before the next round opens another and
    // overwrites the pointer.
    ASSERT_TRUE(FormFreed());
  }
  // One Rejected for each of the three forms, recorded by the callback given in Open().
  EXPECT_EQ(Results, (QList<int>{QDialog::Rejected, QDialog::Rejected, QDialog::Rejected}));
  EXPECT_TRUE(Launcher->Starts().empty());
}

TEST_F(RemoteSupport, OneChangedByteIsNeitherPlacedNorStarted) {
  WriteTestFile(FilesDir() + S("/keep.txt"), "dealer's file");
  const QStringList Before = TreeOf(FilesDir());
  // The first line "#!/bin/sh\n" takes bytes 0 to 9, so byte 12 is the 'h' of "echo". The length
  // of the file stays the same; only its hash tells the difference.
  Serve(Archive(TTool(), [](QMap<QByteArray, QByteArray>& AFiles) { AFiles["AppRun"][12] = 'X'; }));
  OpenAndStart();
  WaitForEnd();
  EXPECT_EQ(Status(), Failed);
  EXPECT_EQ(Form->cmdDownloadAbort->text(), S("Beenden"));
  // The tree is compared as a whole: the existing file is still there and nothing was added beside
  // it.
  EXPECT_EQ(TreeOf(FilesDir()), Before);
  Form->cmdDownloadAbort->click();
  EXPECT_EQ(Results, QList<int>{QDialog::Rejected});
  EXPECT_TRUE(Launcher->Starts().empty());
}

TEST_F(RemoteSupport, HostileEntriesAreRefusedBeforeAnythingIsWritten) {
  // A fresh random name keeps files of other runs out of the result, since one row aims at the
  // real /tmp.
  const S Outside = S("varnok-rs-") + QUuid::createUuid().toString(QUuid::Id128);
  const QByteArray OutsideName = Outside.toUtf8();
  // The paths are chosen to match the checks below. Seen from the "unpacked" folder,
  // "TeamViewerQS.app/../../../" ends beside the working folder and "../" ends inside it.
  const struct {
    const char* Name;
    std::function<void(TZipWriter&)> Extra;
  } Cases[] = {
      {"dot dot", [&](TZipWriter& Z) { Z.AddFile("TeamViewerQS.app/../../../" + OutsideName, "x"); }},
      {"dot dot first", [&](TZipWriter& Z) { Z.AddFile("../" + OutsideName, "x"); }},
      {"absolute", [&](TZipWriter& Z) { Z.AddFile("/tmp/" + OutsideName, "x"); }},
      {"link", [&](TZipWriter& Z) { Z.AddLink("TeamViewerQS.app/escape", "/tmp"); }},
      {"second top-level folder", [&](TZipWriter& Z) { Z.AddFile("TeamViewer QuickSupport/AppRun", "x"); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Serve(Archive(TTool(), {}, C.Extra));
    OpenAndStart();
    WaitForEnd();
    EXPECT_EQ(Status(), Failed);
    const S Work = Form->Installer()->WorkingFolder();
    const S Temp = QFileInfo(Work).absolutePath();
    // Refused before unzip wrote anything.
    EXPECT_FALSE(QFileInfo::exists(Work + S("/unpacked")));
    // The downloaded archive is the only thing in the working folder; a file written by the "dot
    // dot first" row would appear here.
    EXPECT_EQ(TreeOf(Work), QStringList{S("rtool.zip")});
    // The parent holds the working folder and nothing else; a file written by the "dot dot" row
    // would appear here.
    EXPECT_EQ(QDir(Temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QFileInfo(Work).fileName()});
    EXPECT_EQ(TreeOf(HomeDir()).filter(Outside), QStringList());
    EXPECT_FALSE(QFileInfo::exists(S("/tmp/") + Outside));
    EXPECT_EQ(TreeOf(FilesDir()), QStringList());
    Form->cmdDownloadAbort->click();
    ASSERT_TRUE(FormFreed());
  }
  EXPECT_TRUE(Launcher->Starts().empty());
}

TEST_F(RemoteSupport, CancelAskedWhileSlowDownloadRuns) {
  TTool Tool;
  // Noise does not compress, so the archive stays at 2 MiB or more and the rate below keeps the
  // download running long enough to be interrupted.
  Tool.Files["lib/big.bin"] = Noise(2 * MiB, 7);
  const QByteArray Body = Archive(Tool);
  Serve(Body, MiB);  // about two seconds
  // The order matters. "Yes" must find the files folder empty afterwards, while "No" installs into
  // it. Shown() also keeps counting, so one dialog is expected in the first round and two in the
  // second.
  for (const TDialogButton Answer : {TDialogButton::Yes, TDialogButton::No}) {
    SCOPED_TRACE(Answer == TDialogButton::Yes ? "Yes" : "No");
    OpenAndStart();
    // A first progress update proves that data is arriving, so closing and cancelling are tried
    // during the transfer and not before it.
    ASSERT_TRUE(ServeEventsUntil([&] { return Form->ProgressUpdates() > 0; }));
    // While the archive arrives the window does not close.
    EXPECT_FALSE(Form->close());
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->cmdDownloadAbort->isEnabled());
    // Queued before the click, because the question is asked and answered within click().
    Dialogs.QueueAnswer(Answer);
    Form->cmdDownloadAbort->click();
    ASSERT_EQ(Dialogs.Shown().size(), Answer == TDialogButton::Yes ? 1 : 2);
    EXPECT_EQ(Dialogs.Shown().last().Line(),
              S("Confirmation [Yes|No] Soll der Download wirklich abgebrochen werden? -> ") + DialogButtonName(Answer));
    WaitForEnd();
    if (Answer == TDialogButton::Yes) {
      EXPECT_TRUE(Form->bWasCanceled);
      EXPECT_EQ(Status(), S("Abgebrochen."));
      EXPECT_EQ(Form->cmdDownloadAbort->text(), S("Beenden"));
      // Less than the full body on disk shows that the transfer was stopped and not just the
      // display.
      EXPECT_LT(QFileInfo(Form->Installer()->ArchivePath()).size(), Body.size());
      EXPECT_EQ(TreeOf(FilesDir()), QStringList());
      Form->cmdDownloadAbort->click();
      ASSERT_TRUE(FormFreed());
    } else {
      EXPECT_FALSE(Form->bWasCanceled);
      EXPECT_EQ(Status(), S("Abgeschlossen."));
      EXPECT_TRUE(QFileInfo::exists(FilesDir() + S("/TeamViewerQS.app/lib/big.bin")));
    }
  }
  // Only the cancelled form was closed. The one from the second round is still open and is deleted
  // in TearDown.
  EXPECT_EQ(Results, QList<int>{QDialog::Rejected});
  EXPECT_TRUE(Launcher->Starts().empty());
}

TEST_F(RemoteSupport, StartPageClosesAndTheCommandOpensTheForm) {
  // Goes through the factory and not through Open(), so the form is created the way the program's
  // command does it.
  TProgramDialogFactory Factory;
  Factory.ShowRemoteSupportDownload(&Parent);
  auto* Opened = Parent.findChild<TRemoteSupportForm*>();
  ASSERT_NE(Opened, nullptr);
  // From here on TearDown and FormFreed() look after this form as well.
  Form = Opened;
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->windowTitle(), S("Varnok Zuro Remote Support"));
  EXPECT_EQ(Form->size(), QSize(353, 300));
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Form->windowModality(), Qt::WindowModal);
  EXPECT_EQ(Form->tcMain->currentWidget(), Form->tiStart);
  EXPECT_TRUE(Form->cmdStartDownload->isDefault());
  EXPECT_FALSE(Form->cmdDownloadAbort->isEnabled());
  EXPECT_FALSE(Form->cmdRemoteSupport->isVisibleTo(Form));
  QTest::keyClick(Form, Qt::Key_Escape);  // the start page may close
  ASSERT_TRUE(FormFreed());
  EXPECT_TRUE(Launcher->Starts().empty());
}

TEST_F(RemoteSupport, PlantedLinkNamedLikeTheArchiveIsNotWrittenThrough) {
  // A link with the archive's file name is waiting directly in the program's work folder. If the
  // download wrote to that fixed path, the content would go through the link into the victim file.
  const S Victim = HomePath(S("victim.txt"));
  WriteTestFile(Victim, "keep me");
  const S Planted = GetKTVWorkDirPath() + S("rtool.zip");
  ASSERT_EQ(::symlink(QFile::encodeName(Victim).constData(), QFile::encodeName(Planted).constData()), 0);
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  EXPECT_EQ(Status(), S("Abgeschlossen."));
  EXPECT_EQ(ReadTestFile(Victim), QByteArray("keep me"));
  // The link was neither followed nor replaced, because the archive went into a working folder of
  // its own.
  EXPECT_TRUE(QFileInfo(Planted).isSymLink());
  // The working folder is private.
  struct stat St {};
  ASSERT_EQ(::stat(QFile::encodeName(Form->Installer()->WorkingFolder()).constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
}

TEST_F(RemoteSupport, ShellCharactersInTheProgramFolderRunNothing) {
  // Inside a double-quoted shell argument the first quote would end the argument, and "touch
  // pwned" would run as a command. Without a shell it is just an unusual folder name.
  const S Odd = HomePath(S("\"; touch pwned; \""));
  QDir().mkpath(Odd);
  qputenv("XDG_DATA_HOME", QFile::encodeName(Odd));
  // Confirms that the odd folder is really in use; otherwise the checks below would pass without
  // testing anything.
  ASSERT_TRUE(GetKTVWorkDirPath().startsWith(Odd));
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  EXPECT_EQ(Status(), S("Abgeschlossen."));
  // The pattern asks for an entry named exactly "pwned". A plain search would hit the odd folder
  // itself, whose name contains the word.
  EXPECT_EQ(TreeOf(HomeDir()).filter(QRegularExpression(S("(^|/)pwned$"))), QStringList());
  // A relative path: a shell started in the test's current folder would have left the file there.
  EXPECT_FALSE(QFileInfo::exists(S("pwned")));
  EXPECT_FALSE(QFileInfo::exists(Odd + S("/varnok-zuro/temp/pwned")));
}

TEST_F(RemoteSupport, ATemporaryFolderOnAnotherFileSystemChangesNothing) {
  // /dev/shm is a memory file system; the working folder lies in the program
  // folder whatever the temporary folder is.
  struct stat Shm {}, Home {};
  // The device numbers are compared only after both stat() calls have succeeded. If the two
  // folders lie on the same file system there is nothing to show, since a rename fails across file
  // systems and not within one.
  if (::stat("/dev/shm", &Shm) != 0 || ::stat(QFile::encodeName(HomeDir()).constData(), &Home) != 0 ||
      Shm.st_dev == Home.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  QTemporaryDir ShmTmp(S("/dev/shm/varnok-rs-XXXXXX"));
  ASSERT_TRUE(ShmTmp.isValid());
  SetTmpDir(ShmTmp.path());
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  EXPECT_EQ(Status(), S("Abgeschlossen."));
  EXPECT_TRUE(TManifestSignatureCheck().Verify(FilesDir() + S("/TeamViewerQS.app")));
  EXPECT_TRUE(QFileInfo(FilesDir() + S("/TeamViewerQS.app/AppRun")).isExecutable());
}

TEST_F(RemoteSupport, ProgressReachesTheWindowAtMostTenTimesASecond) {
  TTool Tool;
  Tool.Files["lib/big.bin"] = Noise(5 * MiB, 11);
  const QByteArray Body = Archive(Tool);
  // 5 MiB at 6 MiB per second take about 0.8 seconds, so ten updates a second give about eight.
  // The limits of 3 and 15 leave room for a slow machine.
  Serve(Body, 6 * MiB);  // all of it within one second
  OpenAndStart();
  QStringList Speeds;
  // Connecting after the click is early enough, because the download starts from the event loop,
  // which has not run since.
  QObject::connect(Form->Installer(), &TRemoteToolInstall::Progress, &Parent,
          [&Speeds](qint64, const S& ASpeed) { Speeds << ASpeed; });
  ASSERT_EQ(WaitForDownloadEnd(), S("Download abgeschlossen."));
  EXPECT_LE(Form->ProgressUpdates(), 15);
  EXPECT_GE(Form->ProgressUpdates(), 3);
  const QRegularExpression SpeedForm(S("^ca\\. \\d+ MB/s$"));
  // Every update that was sent must carry a speed; the empty text for "no time passed" must not
  // reach the window during the transfer.
  for (const S& Speed : Speeds) EXPECT_TRUE(SpeedForm.match(Speed).hasMatch()) << Speed.toStdString();
  EXPECT_EQ(AtDownloadEnd.value(1), S());
  // Lets the install finish before Speeds, which the connected lambda writes to, goes out of
  // scope.
  WaitForEnd();
}

TEST_F(RemoteSupport, Screenshot) {
  TTool Tool;
  Tool.Files["lib/big.bin"] = Noise(3 * MiB, 5);
  Serve(Archive(Tool), MiB);
  // Opened without starting, so that the start page can be saved first.
  Open();
  TScreenshot::Save(*Form, S("start"));
  Form->cmdStartDownloadClick();
  // The bar counts bytes. Past 1 MiB of about 3 it is partly filled, which makes a useful picture.
  ASSERT_TRUE(ServeEventsUntil([&] { return Form->pbStatus->value() > int(MiB); }));
  TScreenshot::Save(*Form, S("download"));
  WaitForEnd();
  ASSERT_EQ(Status(), S("Abgeschlossen."));
  TScreenshot::Save(*Form, S("finished"));
}

// --- where the work happens and what may be started

// The working folders lie in a private folder of the program folder; what is
// started is a copy that only the user can have changed.
class RemoteSupportFolder : public RemoteSupport {
protected:
  void TearDown() override {
    // The expected owner is a setting of the whole process. Cleared here, it does not reach the
    // next test even if this one stopped before TakeBack().
    SetPrivateOwnerUidForTesting(std::nullopt);
    RemoteSupport::TearDown();
  }
  static QByteArray Native(const S& APath) { return QFile::encodeName(APath); }
  static struct stat LStat(const S& APath) {
    struct stat St {};
    // lstat describes a link itself and not its target. EXPECT is used because ASSERT cannot
    // return from a function with a result; on failure the caller gets a zeroed structure.
    EXPECT_EQ(::lstat(Native(APath).constData(), &St), 0) << APath.toStdString();
    return St;
  }
  // Makes APath someone else's: as root it goes to uid 65534; otherwise the
  // checks are told to expect another user, which makes every folder of the
  // test someone else's.
  static void GiveAway(const S& APath) {
    // Only root may change the owner of a file. lchown acts on a link itself, so its target keeps
    // its owner.
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(Native(APath).constData(), 65534, 65534), 0);
    } else {
      SetPrivateOwnerUidForTesting(::geteuid() + 1);
    }
  }
  static void TakeBack(const S& APath) {
    // Undoes both ways of GiveAway(): the expected user goes back to the default, and as root the
    // path returns to the current user.
    SetPrivateOwnerUidForTesting(std::nullopt);
    if (::geteuid() == 0) ::lchown(Native(APath).constData(), ::geteuid(), ::getegid());
  }
  static S WorkParent() { return GetDataBaseDir() + S("/temp"); }
  S SharedTemp() const { return HomePath(S("tmp")); }
  // A download with its own installer; the end it reported.
  std::optional<TInstall::TDownloadEnd> Download(TInstall& AInstall) {
    // Stays empty if no answer comes within 30 seconds, which callers notice by comparing with an
    // expected value or by has_value().
    std::optional<TInstall::TDownloadEnd> End;
    const auto Connection = QObject::connect(&AInstall, &TInstall::DownloadEnded, &Parent,
                                             [&End](TInstall::TDownloadEnd AEnd, int) { End = AEnd; });
    AInstall.StartDownload();
    ServeEventsUntil([&] { return End.has_value(); }, 30000);
    // The lambda writes to the local End, so the connection must be cut before the function
    // returns.
    QObject::disconnect(Connection);
    return End;
  }
  std::optional<TInstall::TInstallResult> RunInstall(TInstall& AInstall) {
    std::optional<TInstall::TInstallResult> Result;
    const auto Connection = QObject::connect(&AInstall, &TInstall::InstallEnded, &Parent,
                                             [&Result](TInstall::TInstallResult AResult, const S&) { Result = AResult; });
    AInstall.Install();
    ServeEventsUntil([&] { return Result.has_value(); }, 30000);
    // As in Download(): Result is local, and a late signal must not reach it.
    QObject::disconnect(Connection);
    return Result;
  }
};

TEST_F(RemoteSupportFolder, WorkingFoldersArePrivateFoldersOfTheProgramFolder) {
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  ASSERT_EQ(Status(), S("Abgeschlossen."));
  const S Work = Form->Installer()->WorkingFolder();
  EXPECT_EQ(QFileInfo(Work).absolutePath(), WorkParent());
  // Parent and working folder are both checked: whoever may write to the parent could swap the
  // folder inside it, however private that one is.
  for (const S& Folder : {WorkParent(), Work}) {
    const struct stat St = LStat(Folder);
    EXPECT_TRUE(S_ISDIR(St.st_mode)) << Folder.toStdString();
    EXPECT_EQ(St.st_uid, ::geteuid()) << Folder.toStdString();
    EXPECT_EQ(St.st_mode & 0777, 0700u) << Folder.toStdString();
  }
  // Nothing of it in the shared temporary folder.
  EXPECT_EQ(TreeOf(SharedTemp()), QStringList());
}

TEST_F(RemoteSupportFolder, AFolderOthersMadeInTheSharedTemporaryFolderIsNotUsed) {
  // Another user was first: the fixed names exist, open to all.
  const S Shared = SharedTemp() + S("/zozodadivi/temp");
  ASSERT_TRUE(QDir().mkpath(Shared));
  for (const S& Folder : {SharedTemp() + S("/zozodadivi"), Shared}) {
    // Set explicitly, because the umask limits the mode that mkpath gives.
    ASSERT_EQ(::chmod(Native(Folder).constData(), 0777), 0);
    // Without root the folders stay the user's own, but they are still open to all and still must
    // not be used.
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(Native(Folder).constData(), 65534, 65534), 0);
    }
  }
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  EXPECT_EQ(Status(), S("Abgeschlossen."));
  EXPECT_FALSE(Form->Installer()->WorkingFolder().startsWith(SharedTemp()));
  EXPECT_EQ(TreeOf(Shared), QStringList());
  Form->cmdRemoteSupport->click();
  EXPECT_EQ(Launcher->Starts().size(), 1u);
}

TEST_F(RemoteSupportFolder, AnUnfitWorkFolderIsNotUsed) {
  const S Elsewhere = HomePath(S("elsewhere"));
  // Each row leaves one defect at the place of the work folder, so the refusal can be traced to
  // it. The link, for instance, points to a folder that is itself private.
  const struct {
    const char* Name;
    std::function<void()> Make;  // makes the work folder of the program folder
  } Cases[] = {
      {"someone else's", [&] {
         ASSERT_TRUE(QDir().mkpath(WorkParent()));
         ::chmod(Native(WorkParent()).constData(), 0700);
         GiveAway(WorkParent());
       }},
      {"a link to a private folder", [&] {
         ASSERT_TRUE(QDir().mkpath(Elsewhere));
         ::chmod(Native(Elsewhere).constData(), 0700);
         ASSERT_EQ(::symlink(Native(Elsewhere).constData(), Native(WorkParent()).constData()), 0);
       }},
      {"open to the group", [&] {
         ASSERT_TRUE(QDir().mkpath(WorkParent()));
         ::chmod(Native(WorkParent()).constData(), 0770);
       }},
      {"open to all", [&] {
         ASSERT_TRUE(QDir().mkpath(WorkParent()));
         ::chmod(Native(WorkParent()).constData(), 0777);
       }},
      {"a file", [&] { WriteTestFile(WorkParent(), "x"); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The folder above must exist, or the row that makes a link could not create it.
    QDir().mkpath(GetDataBaseDir());
    C.Make();
    {
      TWarningCapture Warnings;
      TInstall Install(Inbox, Clock);
      EXPECT_FALSE(Install.IsValid());
      EXPECT_EQ(Install.WorkingFolder(), S());
      // Exactly one warning: the refusal is reported once and not repeated within the constructor.
      EXPECT_EQ(Warnings.Taken().filter(S("Remote support: no working folder")).size(), 1)
          << Warnings.Taken().join(S("\n")).toStdString();
    }
    // The form still opens when its installer has no working folder, but it offers no download.
    Open();
    EXPECT_FALSE(Form->cmdStartDownload->isEnabled());
    delete Form.data();
    // Nothing was made in it or through it.
    EXPECT_EQ(TreeOf(WorkParent()), QStringList());
    EXPECT_EQ(TreeOf(Elsewhere), QStringList());
    // Ownership is put back first. remove() then takes away a link or a file, and
    // removeRecursively() a real folder, so the next row starts from nothing.
    TakeBack(WorkParent());
    QFile::remove(WorkParent());
    QDir(WorkParent()).removeRecursively();
  }
  // Left by an earlier run and private: used.
  ASSERT_TRUE(QDir().mkpath(WorkParent()));
  ::chmod(Native(WorkParent()).constData(), 0700);
  TInstall Install(Inbox, Clock);
  EXPECT_TRUE(Install.IsValid());
}

TEST_F(RemoteSupportFolder, AWorkingFolderSwappedAfterItWasMadeIsNotUsed) {
  const S Victim = HomePath(S("victim"));
  // Each row passes all checks but one. The foreign folder has mode 0700 and a copy of the good
  // archive, so only its owner is wrong; in the last row only the mode is wrong. The folder is
  // therefore judged again before each step and not just when it is made.
  const struct {
    const char* Name;
    bool DownloadFirst;
    std::function<void(const S&, const S&)> Swap;  // the working folder, where it went
  } Cases[] = {
      {"a link before the download", false,
       [&](const S& AWork, const S&) { ASSERT_EQ(::symlink(Native(Victim).constData(), Native(AWork).constData()), 0); }},
      {"a link to itself before the install", true,
       [&](const S& AWork, const S& AAway) { ASSERT_EQ(::symlink(Native(AAway).constData(), Native(AWork).constData()), 0); }},
      {"someone else's folder before the install", true,
       [&](const S& AWork, const S& AAway) {
         ASSERT_TRUE(QDir().mkdir(AWork));
         ::chmod(Native(AWork).constData(), 0700);
         ASSERT_TRUE(QFile::copy(AAway + S("/rtool.zip"), AWork + S("/rtool.zip")));
         GiveAway(AWork);
       }},
      {"a folder open to all before the install", true,
       [&](const S& AWork, const S& AAway) {
         ASSERT_TRUE(QDir().mkdir(AWork));
         ::chmod(Native(AWork).constData(), 0777);
         ASSERT_TRUE(QFile::copy(AAway + S("/rtool.zip"), AWork + S("/rtool.zip")));
       }},
  };
  Serve(Archive(TTool()));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(QDir().mkpath(Victim));
    TInstall Install(Inbox, Clock);
    ASSERT_TRUE(Install.IsValid());
    const S Work = Install.WorkingFolder();
    // A sibling path keeps the renames within one file system; the genuine folder waits there
    // until it is put back.
    const S Away = Work + S(".away");
    if (C.DownloadFirst) {
      ASSERT_EQ(Download(Install), TInstall::TDownloadEnd::Completed);
    }
    ASSERT_TRUE(QDir().rename(Work, Away));
    C.Swap(Work, Away);
    TWarningCapture Warnings;
    if (C.DownloadFirst) {
      const auto Result = RunInstall(Install);
      ASSERT_TRUE(Result.has_value());
      // Which failure is reported is left open; what counts is that nothing was installed.
      EXPECT_NE(*Result, TInstall::TInstallResult::Installed);
    } else {
      EXPECT_EQ(Download(Install), TInstall::TDownloadEnd::Failed);
    }
    EXPECT_FALSE(Warnings.Taken().filter(S("working folder is not used")).isEmpty())
        << Warnings.Taken().join(S("\n")).toStdString();
    EXPECT_EQ(TreeOf(Victim), QStringList());
    EXPECT_EQ(TreeOf(FilesDir()), QStringList());
    EXPECT_TRUE(Launcher->Starts().empty());
    // Put back, so that the installer removes only its own folder.
    TakeBack(Work);
    // A link is removed as a link. Emptying it recursively would reach through it into the folder
    // it points to, here the genuine one.
    if (QFileInfo(Work).isSymLink()) QFile::remove(Work);
    else QDir(Work).removeRecursively();
    ASSERT_TRUE(QDir().rename(Away, Work));
  }
}

TEST_F(RemoteSupportFolder, TheStartedTreeIsACopyOfTheCheckedOne) {
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  ASSERT_EQ(Status(), S("Abgeschlossen."));
  const S Checked = Form->Installer()->WorkingFolder() + S("/unpacked/TeamViewerQS.app/AppRun");
  const S Installed = FilesDir() + S("/TeamViewerQS.app/AppRun");
  // The checked tree stays where it was checked; what a descriptor opened on
  // it writes never reaches the installed tree.
  ASSERT_TRUE(QFileInfo::exists(Checked));
  // Device and inode together identify a file. If they differ, the installed program is neither a
  // hard link to the checked file nor the same file moved.
  const struct stat A = LStat(Checked), B = LStat(Installed);
  EXPECT_FALSE(A.st_dev == B.st_dev && A.st_ino == B.st_ino);
  QFile Open(Checked);
  // Truncating rewrites the existing file in place, so a shared inode would show the new text at
  // the installed path too.
  ASSERT_TRUE(Open.open(QIODevice::WriteOnly | QIODevice::Truncate));
  Open.write("#!/bin/sh\necho taken over\n");
  Open.close();
  EXPECT_EQ(ReadTestFile(Installed), TTool().Files.value("AppRun"));
  Form->cmdRemoteSupport->click();
  ASSERT_EQ(Launcher->Starts().size(), 1u);
  EXPECT_EQ(Launcher->Starts()[0].Program, Installed);
}

TEST_F(RemoteSupportFolder, GroupAndOtherWriteIsTakenAwayOnTheCopy) {
  TTool Tool;
  // 0100000 marks a regular file and 04000 is set-user-id; 040777 below is a folder open to all.
  // The archive is correctly signed, as the manifest covers content and not modes.
  Tool.Modes["AppRun"] = 0104777;  // set-user-id and open to all
  Tool.Modes["share/read me.txt"] = 0100666;
  Tool.TopMode = 040777;
  Serve(Archive(Tool));
  OpenAndStart();
  WaitForEnd();
  ASSERT_EQ(Status(), S("Abgeschlossen."));
  const S App = FilesDir() + S("/TeamViewerQS.app");
  // The mask 07777 includes the set-user-id, set-group-id and sticky bits, so the comparison also
  // proves that 04000 is gone.
  EXPECT_EQ(LStat(App).st_mode & 07777, 0755u);
  EXPECT_EQ(LStat(App + S("/AppRun")).st_mode & 07777, 0755u);
  EXPECT_EQ(LStat(App + S("/share/read me.txt")).st_mode & 07777, 0644u);
  EXPECT_EQ(LStat(App + S("/lib/libqs.so")).st_mode & 07777, 0644u);
  EXPECT_EQ(OwnTreeProblem(App), S());
  Form->cmdRemoteSupport->click();
  EXPECT_EQ(Launcher->Starts().size(), 1u);
}

TEST_F(RemoteSupportFolder, ATreeSomeoneElseCouldChangeIsNotStarted) {
  Serve(Archive(TTool()));
  OpenAndStart();
  WaitForEnd();
  ASSERT_EQ(Status(), S("Abgeschlossen."));
  const S App = FilesDir() + S("/TeamViewerQS.app");
  // The path and mode are captured by value, since the returned function runs later, in the loop.
  const auto Mode = [](const S& APath, mode_t AMode) { return [APath, AMode] { ::chmod(Native(APath).constData(), AMode); }; };
  // Each change is undone before the next, so one cause is tested at a time. The files folder is
  // among the rows because write access to it is enough to exchange the whole application folder.
  const struct {
    const char* Name;
    std::function<void()> Change, Undo;
  } Cases[] = {
      {"a file writable by others", Mode(App + S("/share/read me.txt"), 0646), Mode(App + S("/share/read me.txt"), 0644)},
      {"the program writable by the group", Mode(App + S("/AppRun"), 0775), Mode(App + S("/AppRun"), 0755)},
      {"a folder writable by others", Mode(App + S("/lib"), 0757), Mode(App + S("/lib"), 0755)},
      {"the application folder writable by the group", Mode(App, 0775), Mode(App, 0755)},
      {"the files folder writable by others", Mode(FilesDir(), 0777), Mode(FilesDir(), 0755)},
      {"a file of someone else", [&] { GiveAway(App + S("/lib/libqs.so")); }, [&] { TakeBack(App + S("/lib/libqs.so")); }},
      {"the application folder of someone else", [&] { GiveAway(App); }, [&] { TakeBack(App); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Change();
    {
      TWarningCapture Warnings;
      // Called directly and not through the form's button, so the tree is checked at the start
      // itself and not only after the install.
      EXPECT_FALSE(KTV::Process::StartRemoteTool());
      EXPECT_FALSE(Warnings.Taken().filter(S("Remote support: not started")).isEmpty())
          << Warnings.Taken().join(S("\n")).toStdString();
    }
    EXPECT_TRUE(Launcher->Starts().empty());
    C.Undo();
  }
  // As installed it starts.
  EXPECT_TRUE(KTV::Process::StartRemoteTool());
  ASSERT_EQ(Launcher->Starts().size(), 1u);
  EXPECT_EQ(Launcher->Starts()[0].Program, App + S("/AppRun"));
}

}  // namespace
