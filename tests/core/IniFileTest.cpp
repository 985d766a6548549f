/*
 * Checks the INI file class against real files in a temporary home folder and against text set
 * directly in memory. A typical test writes a file, loads it, changes it through the typed writers
 * and compares the text in memory, the bytes on disk or what a second object reads back. Together
 * the tests pin down the file form: names match without case, the first spelling and position
 * stay, and one blank line separates sections on output. They also fix how saving behaves when
 * another object, a held lock or a full disk limit gets in the way.
 */
#include "core/KTV.IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniFile : public TTempHomeTest {
protected:
  QString File() const { return HomePath(QStringLiteral("cfg/config.ini")); }
  // Permission bits of APath, or 0 when stat fails, so a missing file cannot pass for one with
  // mode 0600.
  static unsigned Mode(const QString& APath) {
    struct stat St {};
    if (::stat(QFile::encodeName(APath).constData(), &St) != 0) return 0;
    return St.st_mode & 0777;
  }
};

// Lookups ignore case for sections and keys alike, but a key is found only in its own section:
// maxcars exists under General and not under View.
TEST_F(IniFile, ReadsNamesWithoutCase) {
  WriteTestFile(File(), "[General]\nMaxCars=250\n[View]\nmailnotifyreciever=a@b.de\n");
  TKTVIniFile Ini(File());
  EXPECT_EQ(Ini.ReadInteger(QStringLiteral("general"), QStringLiteral("maxcars"), 0), 250);
  EXPECT_EQ(Ini.ReadString(QStringLiteral("VIEW"), QStringLiteral("MailNotifyReciever"), QString()),
            QStringLiteral("a@b.de"));
  EXPECT_TRUE(Ini.SectionExists(QStringLiteral("gEnErAl")));
  EXPECT_TRUE(Ini.ValueExists(QStringLiteral("general"), QStringLiteral("MAXCARS")));
  EXPECT_FALSE(Ini.ValueExists(QStringLiteral("view"), QStringLiteral("maxcars")));

  // Writing under another spelling changes the existing key in place.
  Ini.WriteInteger(QStringLiteral("GENERAL"), QStringLiteral("maxcars"), 300);
  // The stored spelling MaxCars survives the write through "maxcars". The blank line before [View]
  // was not in the input; it comes from the output form.
  EXPECT_EQ(Ini.Text(), QByteArray("[General]\nMaxCars=300\n\n[View]\nmailnotifyreciever=a@b.de\n"));
}

// One text holds the odd lines a hand-edited file may contain. Spaces around names and values are
// dropped, the first equals sign splits a line, and lines without a section, a key or an equals
// sign leave no entry. The second header [A] continues section a, which is why "late" lands behind
// "dup".
TEST_F(IniFile, ParsesLinesAsGiven) {
  WriteTestFile(File(),
                "\xEF\xBB\xBF; comment\r\n"
                "orphan=1\r\n"
                "  [ a ]  \r\n"
                "  k = v  \r\n"
                "eq=b=c\r\n"
                "no equals sign\r\n"
                "=nokey\r\n"
                "\r\n"
                "; k=ignored\r\n"
                "dup=first\r\n"
                "[b]\r\n"
                "x=1\r\n"
                "[A]\r\n"
                "dup=second\r\n"
                "late=2\r\n"
                "umlaut=Größe\r\n");
  TKTVIniFile Ini(File());
  EXPECT_EQ(Ini.ReadSections(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // The list is as important for what it lacks: neither "orphan", "no equals sign" nor the
  // commented k shows up, and "dup" appears once at its first position.
  EXPECT_EQ(Ini.ReadSection(QStringLiteral("A")),
            (QStringList{QStringLiteral("k"), QStringLiteral("eq"), QStringLiteral("dup"), QStringLiteral("late"),
                         QStringLiteral("umlaut")}));
  EXPECT_EQ(Ini.ReadString(QStringLiteral("a"), QStringLiteral("k"), QString()), QStringLiteral("v"));
  EXPECT_EQ(Ini.ReadString(QStringLiteral("a"), QStringLiteral("eq"), QString()), QStringLiteral("b=c"));
  EXPECT_EQ(Ini.ReadString(QStringLiteral("a"), QStringLiteral("dup"), QString()), QStringLiteral("first"));
  EXPECT_EQ(Ini.ReadString(QStringLiteral("a"), QStringLiteral("umlaut"), QString()), QStringLiteral("Größe"));
  EXPECT_EQ(Ini.ReadString(QStringLiteral("a"), QStringLiteral("missing"), QStringLiteral("def")),
            QStringLiteral("def"));
  EXPECT_TRUE(Ini.ReadSection(QStringLiteral("none")).isEmpty());
}

// A value counts as a number only if the whole text is a decimal integer in the range of the type
// read; otherwise the caller's default comes back. Nothing is truncated: 4102444800 is above
// 2147483647, so ReadInteger answers 42 while ReadInt64 delivers it. ReadBool is true for every
// nonzero number in the table, including those that only fit 64 bits.
TEST_F(IniFile, TypedReadsTakeWholeNumbersOnly) {
  const struct {
    const char* Value;
    // The defaults 42 and -1 occur in no row as a parsed value, so a result equal to them shows
    // that the default was taken.
    qint32 Integer;  // default 42
    qint64 Int64;    // default -1
    bool Flag;       // default false
  } Cases[] = {
      {"0", 0, 0, false},
      {"1", 1, 1, true},
      {"2", 2, 2, true},
      {"-5", -5, -5, true},
      {"+7", 7, 7, true},
      {"x", 42, -1, false},
      {"", 42, -1, false},
      {"1.5", 42, -1, false},
      {"1,5", 42, -1, false},
      {"0x10", 42, -1, false},
      {"$10", 42, -1, false},
      {"1e3", 42, -1, false},
      {"-", 42, -1, false},
      {"12 3", 42, -1, false},
      {"4102444800", 42, 4102444800LL, true},
      {"-2147483648", -2147483647 - 1, -2147483648LL, true},
      {"2147483648", 42, 2147483648LL, true},
      {"9223372036854775807", 42, 9223372036854775807LL, true},
      {"9223372036854775808", 42, -1, false},
  };
  for (const auto& C : Cases) {
    // A fresh object per row keeps one case from influencing the next; SetText feeds the parser
    // without a file on disk.
    TKTVIniFile Ini(QString{});
    Ini.SetText(QByteArray("[s]\nk=") + C.Value + "\n");
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("s"), QStringLiteral("k"), 42), C.Integer) << C.Value;
    EXPECT_EQ(Ini.ReadInt64(QStringLiteral("s"), QStringLiteral("k"), -1), C.Int64) << C.Value;
    EXPECT_EQ(Ini.ReadBool(QStringLiteral("s"), QStringLiteral("k"), false), C.Flag) << C.Value;
  }
  TKTVIniFile Ini(QString{});
  Ini.SetText("[s]\nflag=x\n");
  // The table used false as the default, which a parsed 0 would give as well. With true it becomes
  // visible that an unreadable or missing value really hands back the default.
  EXPECT_TRUE(Ini.ReadBool(QStringLiteral("s"), QStringLiteral("flag"), true));
  EXPECT_TRUE(Ini.ReadBool(QStringLiteral("s"), QStringLiteral("missing"), true));
  EXPECT_EQ(Ini.ReadInteger(QStringLiteral("other"), QStringLiteral("flag"), 9), 9);
}

// Existing keys change in place, new keys go to the end of their section and new sections to the
// end of the file. So z keeps its first place, x follows it once y is gone, and [a] comes after
// [b] although it was the first one written to.
TEST_F(IniFile, WritesKeepOrderAndForm) {
  WriteTestFile(File(), "[b]\nz=1\ny=2\n");
  TKTVIniFile Ini(File());
  Ini.WriteBool(QStringLiteral("a"), QStringLiteral("flag"), true);
  Ini.WriteBool(QStringLiteral("a"), QStringLiteral("off"), false);
  Ini.WriteInt64(QStringLiteral("B"), QStringLiteral("x"), 4102444800LL);
  Ini.WriteString(QStringLiteral("b"), QStringLiteral("Z"), QStringLiteral("neu"));
  Ini.WriteInteger(QStringLiteral("a"), QStringLiteral("n"), -3);
  Ini.DeleteKey(QStringLiteral("b"), QStringLiteral("y"));
  Ini.DeleteKey(QStringLiteral("nosection"), QStringLiteral("y"));
  // Line breaks in a value would otherwise start new lines in the file and smuggle in a section.
  // Each break, LF or CR LF, becomes a single space, so the value stays on one line.
  Ini.WriteString(QStringLiteral("c"), QStringLiteral("inject"), QStringLiteral("x\n[userdata]\r\npassword=1"));
  const QByteArray Expected = "[b]\nz=neu\nx=4102444800\n\n[a]\nflag=1\noff=0\nn=-3\n\n[c]\ninject=x [userdata] password=1\n";
  EXPECT_EQ(Ini.Text(), Expected);
  EXPECT_TRUE(Ini.Modified());
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_FALSE(Ini.Modified());
  EXPECT_EQ(ReadTestFile(File()), Expected);
  // A saved file is readable and writable for its owner alone.
  EXPECT_EQ(Mode(File()), 0600u);

  // Reading the saved file afresh proves that the bracketed text is still part of a value and did
  // not turn into a header.
  TKTVIniFile Again(File());
  EXPECT_FALSE(Again.SectionExists(QStringLiteral("userdata")));
  EXPECT_EQ(Again.ReadInt64(QStringLiteral("b"), QStringLiteral("x"), 0), 4102444800LL);
}

// A missing file is no error on loading: reads give their defaults, and the file comes into being
// with the first UpdateFile.
TEST_F(IniFile, MissingFileIsEmptyAndTheFirstSaveCreatesIt) {
  TKTVIniFile Ini(File());
  EXPECT_TRUE(Ini.ReadSections().isEmpty());
  EXPECT_EQ(Ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
  Ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_EQ(ReadTestFile(File()), QByteArray("[s]\nk=v\n"));
}

// Both objects load the file before either saves. UpdateFile therefore has to apply its own
// recorded changes to what is on disk now; if B wrote out its loaded copy instead, k1 would
// vanish. Deletions are recorded too, so "gone" disappears even though A's save had just written
// it again.
TEST_F(IniFile, TwoObjectsOnOneFileLoseNothing) {
  WriteTestFile(File(), "[s]\nold=1\ngone=1\n");
  TKTVIniFile A(File());
  TKTVIniFile B(File());
  A.WriteString(QStringLiteral("s"), QStringLiteral("k1"), QStringLiteral("a"));
  B.WriteString(QStringLiteral("s"), QStringLiteral("k2"), QStringLiteral("b"));
  B.DeleteKey(QStringLiteral("s"), QStringLiteral("gone"));
  ASSERT_TRUE(A.UpdateFile());
  ASSERT_TRUE(B.UpdateFile());
  EXPECT_EQ(ReadTestFile(File()), QByteArray("[s]\nold=1\nk1=a\nk2=b\n"));
  // B's in-memory copy now holds A's key too; A sees B's after a reload.
  EXPECT_EQ(B.ReadString(QStringLiteral("s"), QStringLiteral("k1"), QString()), QStringLiteral("a"));
  // A saved before B did, so its memory does not know k2 until Reload.
  EXPECT_FALSE(A.ValueExists(QStringLiteral("s"), QStringLiteral("k2")));
  A.Reload();
  EXPECT_EQ(A.ReadString(QStringLiteral("s"), QStringLiteral("k2"), QString()), QStringLiteral("b"));
}

TEST_F(IniFile, ReloadDropsUnsavedChanges) {
  WriteTestFile(File(), "[s]\nk=disk\n");
  TKTVIniFile Ini(File());
  Ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("memory"));
  Ini.Reload();
  EXPECT_EQ(Ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("disk"));
  EXPECT_FALSE(Ini.Modified());
  // With the change dropped, saving succeeds and must leave the disk value alone; a change still
  // on record would write "memory" here.
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_EQ(ReadTestFile(File()), QByteArray("[s]\nk=disk\n"));
}

// Three obstacles to a save are tried in turn: a held lock, a failing write and a folder without
// write permission. Each time UpdateFile must answer false and the old bytes must still be there,
// so each part relies on the file holding Old when it starts.
TEST_F(IniFile, FailedSaveAnswersFalseAndKeepsTheOldFile) {
  const QByteArray Old = "[s]\nk=old\n";
  WriteTestFile(File(), Old);

  // Another writer holds the lock.
  {
    // The name has to be the file name plus ".lock", the same lock UpdateFile takes; with another
    // name the save would simply succeed.
    QLockFile Other(File() + QStringLiteral(".lock"));
    ASSERT_TRUE(Other.tryLock(0));
    TKTVIniFile Ini(File());
    // Keeps the wait for the held lock down to 100 ms.
    Ini.SetLockTimeout(100);
    Ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("new"));
    EXPECT_FALSE(Ini.UpdateFile());
    EXPECT_EQ(ReadTestFile(File()), Old);
    // Still modified after the failure, which is what lets the same object repeat the save once
    // the lock is free.
    EXPECT_TRUE(Ini.Modified());
    Other.unlock();
    EXPECT_TRUE(Ini.UpdateFile());  // the recorded change was kept
    EXPECT_EQ(ReadTestFile(File()), QByteArray("[s]\nk=new\n"));
    // Puts the old content back for the parts below.
    WriteTestFile(File(), Old);
  }

  // The disk refuses the write half-way (file size limit; works as root too).
  {
    TKTVIniFile Ini(File());
    // 20000 characters are well above the limit of 4096 bytes set below, so the write is bound to
    // hit it.
    Ini.WriteString(QStringLiteral("s"), QStringLiteral("big"), QString(20000, QLatin1Char('x')));
    struct rlimit Saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // fail with an error that UpdateFile can report.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Small = Saved;
    // Only the soft limit is lowered; the hard one stays, so that the old value can be restored
    // without privileges.
    Small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    // The result is kept and checked later, because the limit applies to the whole process and
    // would also hit files the test framework writes.
    const bool Saved1 = Ini.UpdateFile();
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_FALSE(Saved1);
    EXPECT_EQ(ReadTestFile(File()), Old);
    // Hidden files are listed as well: neither a half-written temporary file nor the lock file may
    // remain beside the config.
    EXPECT_EQ(QDir(HomePath(QStringLiteral("cfg"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("config.ini")}));
  }

  // A read-only folder (root may write anyway, so only checked for other users).
  if (::geteuid() != 0) {
    // Without write permission on the folder no file can be created in it, neither a lock nor a
    // temporary one.
    QFile::setPermissions(HomePath(QStringLiteral("cfg")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TKTVIniFile Ini(File());
    Ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("new"));
    EXPECT_FALSE(Ini.UpdateFile());
    // Gives the permission back so that the folder can be cleaned up after the test.
    QFile::setPermissions(HomePath(QStringLiteral("cfg")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadTestFile(File()), Old);
  }
}

TEST_F(IniFile, RepeatedSectionsMergeAndTheFirstKeyWins) {
  // Small sections and ones with many keys are kept differently: both sizes.
  for (const int Filler : {0, 20}) {
    QByteArray Text = "[Main]\nKey=1\n";
    for (int I = 0; I < Filler; ++I) Text += "f" + QByteArray::number(I) + "=x\n";
    // KEY=2 repeats a key within the section and key=3 repeats it in a later part of the same
    // section. Both lose to Key=1, while New=4 is unknown so far and is added. O=2 loses to o=1 in
    // the same way.
    Text += "KEY=2\n[other]\no=1\n[MAIN]\nkey=3\nNew=4\n[Other]\nO=2\n";
    TKTVIniFile Ini(QString{});
    Ini.SetText(Text);
    SCOPED_TRACE(Filler);
    // The first spelling and place of a section and of a key stay.
    EXPECT_EQ(Ini.ReadSections(), (QStringList{QStringLiteral("Main"), QStringLiteral("other")}));
    QStringList MainKeys{QStringLiteral("Key")};
    for (int I = 0; I < Filler; ++I) MainKeys << QStringLiteral("f%1").arg(I);
    MainKeys << QStringLiteral("New");
    EXPECT_EQ(Ini.ReadSection(QStringLiteral("main")), MainKeys);
    EXPECT_EQ(Ini.ReadString(QStringLiteral("mAiN"), QStringLiteral("kEy"), QString()), QStringLiteral("1"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("main"), QStringLiteral("NEW"), QString()), QStringLiteral("4"));
    EXPECT_EQ(Ini.ReadSection(QStringLiteral("OTHER")), QStringList{QStringLiteral("o")});
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("other"), QStringLiteral("O"), 0), 1);

    // Writing under another spelling changes the key in place; deleting one
    // leaves every key behind it readable.
    Ini.WriteString(QStringLiteral("MAIN"), QStringLiteral("KEY"), QStringLiteral("5"));
    Ini.DeleteKey(QStringLiteral("main"), QStringLiteral("key"));
    EXPECT_FALSE(Ini.ValueExists(QStringLiteral("Main"), QStringLiteral("Key")));
    // Only the deleted first key leaves the list; the others keep their order, and the lookups
    // below check that they are still found at their shifted places.
    MainKeys.removeFirst();
    EXPECT_EQ(Ini.ReadSection(QStringLiteral("Main")), MainKeys);
    for (int I = 0; I < Filler; ++I)
      EXPECT_EQ(Ini.ReadString(QStringLiteral("main"), QStringLiteral("F%1").arg(I), QString()), QStringLiteral("x"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("main"), QStringLiteral("new"), QString()), QStringLiteral("4"));
    Ini.WriteString(QStringLiteral("main"), QStringLiteral("key"), QStringLiteral("6"));
    // A deleted key has lost its old place and spelling: written again, it is a new key at the
    // end, spelled as in this call.
    EXPECT_EQ(Ini.ReadSection(QStringLiteral("Main")).last(), QStringLiteral("key"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("KEY"), QString()), QStringLiteral("6"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("NEW"), QString()), QStringLiteral("4"));
  }
}

// Checks at scale that lookup and merging give the same answers as in the small tests. ASSERT is
// used inside the loop so that a general fault stops at the first section instead of printing
// thousands of failures.
TEST_F(IniFile, ManySectionsReadAsWritten) {
  // 10000 sections (350 KB), every 100th with many keys; every section also
  // appears a second time in other case further down, with a repeated key
  // (ignored) and a new one (added).
  const int Count = 10000;
  // The a-umlaut makes the case-blind comparison prove itself beyond ASCII, since toUpper and
  // toLower change that letter too.
  const auto Name = [](int I) { return QStringLiteral("Sect\u00e4on_%1").arg(I); };
  const auto Keys = [](int I) { return I % 100 == 0 ? 30 : 2; };
  QByteArray Text;
  for (int I = 0; I < Count; ++I) {
    Text += "[" + Name(I).toUtf8() + "]\n";
    // With at most 30 keys, I * 100 + K is different for every key of the file: key 29 of section
    // 300 holds v30029. A value from a wrong section or key is thus noticed.
    for (int K = 0; K < Keys(I); ++K) Text += "Key" + QByteArray::number(K) + "=v" + QByteArray::number(I * 100 + K) + "\n";
  }
  // The repeated headers are those of sections 0, 7, 14 and so on, in upper case. KEY0 must not
  // replace the first value, and Extra joins the original section.
  for (int I = 0; I < Count; I += 7) Text += "[" + Name(I).toUpper().toUtf8() + "]\nKEY0=again\nExtra=" + QByteArray::number(I) + "\n";
  WriteTestFile(File(), Text);
  TKTVIniFile Ini(File());

  QStringList Names;
  for (int I = 0; I < Count; ++I) Names << Name(I);
  ASSERT_EQ(Ini.ReadSections(), Names);
  QByteArray Expected;
  for (int I = 0; I < Count; ++I) {
    // The input has no blank lines, but the output form puts one before each section except the
    // first.
    if (I > 0) Expected += "\n";
    Expected += "[" + Name(I).toUtf8() + "]\n";
    QStringList SectionKeys;
    for (int K = 0; K < Keys(I); ++K) {
      SectionKeys << QStringLiteral("Key%1").arg(K);
      Expected += "Key" + QByteArray::number(K) + "=v" + QByteArray::number(I * 100 + K) + "\n";
    }
    if (I % 7 == 0) {
      SectionKeys << QStringLiteral("Extra");
      Expected += "Extra=" + QByteArray::number(I) + "\n";
    }
    ASSERT_EQ(Ini.ReadSection(Name(I).toLower()), SectionKeys) << I;
    const int Last = Keys(I) - 1;
    // The last key is the farthest from the start of its section: for section 100 that is key29
    // with v10029, for section 101 key1 with v10101.
    ASSERT_EQ(Ini.ReadString(Name(I).toUpper(), QStringLiteral("key%1").arg(Last), QString()),
              QStringLiteral("v%1").arg(I * 100 + Last))
        << I;
    ASSERT_EQ(Ini.ReadString(Name(I), QStringLiteral("key0"), QString()), QStringLiteral("v%1").arg(I * 100)) << I;
    // Sections that were not repeated must answer the default -1, so an Extra that landed in a
    // neighbouring section is caught.
    ASSERT_EQ(Ini.ReadInteger(Name(I), QStringLiteral("extra"), -1), I % 7 == 0 ? I : -1) << I;
  }
  EXPECT_EQ(Ini.Text(), Expected);
  // Sections run from 0 to 9999, so number 10000 is the first name that must not be found.
  EXPECT_FALSE(Ini.SectionExists(Name(Count)));
}

}  // namespace

TEST_F(IniFile, KeysThatCannotBeReadBackAreRefusedAndKeepTheirValue) {
  // "[k" is a key the reader takes ("[k=1"); written with "[a]" it would
  // become the section header "[k=[a]" and be lost after a save.
  WriteTestFile(File(), "[a]\n[k=1\nkeep=2\n");
  TKTVIniFile Ini(File());
  ASSERT_EQ(Ini.ReadString(QStringLiteral("a"), QStringLiteral("[k"), QString()), QStringLiteral("1"));
  // Each pair would read back as something else. "[k=x ] " becomes a header once the trailing
  // space is trimmed, "a=b" would give key a with the value "b=v", the line break would split the
  // entry in two, and ";note" would be a comment. A blank name leaves a line without a key.
  struct Case {
    const char* Key;
    const char* Value;
  } const Refused[] = {{"[k", "[a]"}, {"[k", "x ] "}, {"", "v"}, {"  ", "v"}, {"a=b", "v"},
                       {"li\nne", "v"}, {";note", "v"}};
  for (const Case& C : Refused) Ini.WriteString(QStringLiteral("a"), QString::fromUtf8(C.Key), QString::fromUtf8(C.Value));
  // A key starting with "[" is fine with any other value, and a CR inside a
  // key reads back as written (lines end at LF).
  Ini.WriteString(QStringLiteral("a"), QStringLiteral("[j"), QStringLiteral("3"));
  Ini.WriteString(QStringLiteral("a"), QStringLiteral("c\rr"), QStringLiteral("4"));
  ASSERT_TRUE(Ini.UpdateFile());

  // A second object reads the saved file, since the point is what survives the disk. "[k" still
  // holds 1, so a refused write leaves the earlier value alone instead of deleting it.
  TKTVIniFile Again(File());
  EXPECT_EQ(Again.ReadSections(), QStringList{QStringLiteral("a")});
  EXPECT_EQ(Again.ReadSection(QStringLiteral("a")),
            (QStringList{QStringLiteral("[k"), QStringLiteral("keep"), QStringLiteral("[j"), QStringLiteral("c\rr")}));
  EXPECT_EQ(Again.ReadString(QStringLiteral("a"), QStringLiteral("c\rr"), QString()), QStringLiteral("4"));
  EXPECT_EQ(Again.ReadString(QStringLiteral("a"), QStringLiteral("[k"), QString()), QStringLiteral("1"));
  EXPECT_EQ(Again.ReadString(QStringLiteral("a"), QStringLiteral("[j"), QString()), QStringLiteral("3"));
}
