#include "storage/KTV.Database.Base.h"
#include "core/KTV.Paths.h"
#include "MainDbTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <thread>

using namespace MainDbTest;

namespace {

class FakeTexts : public IMessageTexts {
public:
  QString GetMSG(int ANumber) const override {
    if (ANumber == 190) return QStringLiteral("Die Datenbank ist defekt. Das Programm wird beendet.");
    if (ANumber == 191) return QStringLiteral("Die Datenbank kann nicht geöffnet werden. Ohne Datenbank fortfahren?");
    return QString();
  }
};

class FakePrompt : public IDBOpenFailurePrompt {
public:
  explicit FakePrompt(bool AAnswer) : Answer(AAnswer) {}
  bool AskContinue(const QString& AText) override {
    Asked << AText;
    return Answer;
  }
  void ShowFatalAndQuit(const QString& AText) override { Fatal << AText; }
  bool Answer;
  QStringList Asked, Fatal;
};

class MainDbSchema : public TTempHomeTest {
protected:
  void TearDown() override {
    TTempHomeTest::TearDown();
  }
  // Builds varnok.pdb with the given tables of a layout.
  static void BuildFile(const TLayout& ALayout, const QStringList& ATables) {
    TLiteDB DB(GetKTVDirPath() + QStringLiteral("varnok.pdb"), QStringLiteral("CreateUTF16"));
    for (const QString& T : ATables) ASSERT_EQ(DB.Exec(CreateStatement(T, ALayout.value(T))), 0) << DB.LastError().toStdString();
  }
  static QStringList IndexNames(TLiteDB& ADB) {
    QStringList L;
    ADB.GetResultsAsStrings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_%'"), L);
    L.sort();
    return L;
  }
  // Each vehicle table has the listing-id index and now the parking-list index too.
  static QStringList ExpectedIndexes() {
    QStringList L;
    for (const char* S : {"", "_tumbril", "_trucksmall", "_truckbig", "_trailer", "_tractor", "_camper", "_bike"})
      L << QStringLiteral("ix_ktvdata%1_intid").arg(QLatin1String(S))
        << QStringLiteral("ix_ktvdata%1_parked").arg(QLatin1String(S));
    L.sort();
    return L;
  }
  static QString One(TLiteDB& ADB, const QString& AQuery) {
    TResultSet R;
    EXPECT_TRUE(ADB.GetResult(AQuery, R));
    return R.Eof() ? QString() : R.FieldAsString(0);
  }
};

TEST_F(MainDbSchema, FreshFileMatchesTheLayout) {
  const TLayout Fresh = FreshLayout();
  ASSERT_EQ(Fresh.size(), 17);
  TDBHandling H(true);
  ASSERT_TRUE(H.Connected());
  EXPECT_EQ(H.DBPath(), GetKTVDBFilePath());
  EXPECT_EQ(LayoutLines(ReadLayout(*H.DB)), LayoutLines(Fresh));
  const TLayout Got = ReadLayout(*H.DB);
  EXPECT_EQ(Got[QStringLiteral("ktvdata")][8].Name, QStringLiteral("country"));
  EXPECT_EQ(Got[QStringLiteral("ktvdata")][9].Name, QStringLiteral("city"));
  EXPECT_EQ(Got[QStringLiteral("ktvdata_bike")][8].Name, QStringLiteral("city"));
  EXPECT_EQ(Got[QStringLiteral("ktvdata_bike")][9].Name, QStringLiteral("country"));
  EXPECT_EQ(IndexNames(*H.DB), ExpectedIndexes());
  EXPECT_EQ(One(*H.DB, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
  EXPECT_EQ(One(*H.DB, QStringLiteral("PRAGMA synchronous")), QStringLiteral("1"));
  EXPECT_EQ(One(*H.DB, QStringLiteral("PRAGMA encoding")), QStringLiteral("UTF-16le"));
  EXPECT_EQ(One(*H.DB, QStringLiteral("PRAGMA busy_timeout")), QStringLiteral("8000"));
  EXPECT_TRUE(H.ExampleSearchAsked());
  EXPECT_TRUE(H.MessagesTableExists());
  // the structure check left no transaction open
  EXPECT_EQ(H.DB->Exec(QStringLiteral("BEGIN")), 0);
  EXPECT_EQ(H.DB->Exec(QStringLiteral("COMMIT")), 0);
}

TEST_F(MainDbSchema, WorkerObjectsDoNotCheck) {
  TDBHandling Worker(false);
  ASSERT_TRUE(Worker.Connected());
  EXPECT_TRUE(ReadLayout(*Worker.DB).isEmpty());
  EXPECT_FALSE(Worker.ExampleSearchAsked());
}

TEST_F(MainDbSchema, OldLayoutIsUpgradedByAppending) {
  const TLayout Old = OldLayout();
  ASSERT_EQ(Old.size(), 16);
  BuildFile(Old, Old.keys());
  TDBHandling H(true);
  ASSERT_TRUE(H.Connected());
  EXPECT_EQ(LayoutLines(ReadLayout(*H.DB)), LayoutLines(UpgradedLayout()));
  const QList<TCol> Car = ReadLayout(*H.DB).value(QStringLiteral("ktvdata"));
  QStringList LastSix;
  for (qsizetype I = Car.size() - 6; I < Car.size(); ++I) LastSix << Car[I].Name;
  EXPECT_EQ(LastSix, (QStringList{"pricehistory", "cmtreminder", "country", "emissionclass", "doors", "cubiccapacity"}));
  EXPECT_TRUE(H.MessagesTableExists());
  EXPECT_EQ(IndexNames(*H.DB), ExpectedIndexes());
  EXPECT_FALSE(H.ExampleSearchAsked());
}

TEST_F(MainDbSchema, PartialFileGetsTheRestAndTheUpgrade) {
  const TLayout Old = OldLayout();
  BuildFile(Old, {QStringLiteral("ktvdata"), QStringLiteral("ktvsearches_camper"), QStringLiteral("ktvdata_bike")});
  TDBHandling H(true);
  ASSERT_TRUE(H.Connected());
  const TLayout Fresh = FreshLayout();
  const TLayout Upgraded = UpgradedLayout();
  TLayout Expected = Fresh;
  for (const char* T : {"ktvdata", "ktvsearches_camper", "ktvdata_bike"}) Expected[QString::fromLatin1(T)] = Upgraded[QString::fromLatin1(T)];
  EXPECT_EQ(LayoutLines(ReadLayout(*H.DB)), LayoutLines(Expected));
  EXPECT_EQ(IndexNames(*H.DB), ExpectedIndexes());
  EXPECT_FALSE(H.ExampleSearchAsked());
}

TEST_F(MainDbSchema, SecondStartChangesNothing) {
  QStringList First;
  {
    TDBHandling H(true);
    First = MasterRows(*H.DB);
  }
  TDBHandling Again(true);
  EXPECT_EQ(MasterRows(*Again.DB), First);
  EXPECT_FALSE(Again.ExampleSearchAsked());
  EXPECT_TRUE(Again.CheckStructure());
  EXPECT_EQ(MasterRows(*Again.DB), First);
}

TEST_F(MainDbSchema, UpgradedFileIsStableToo) {
  const TLayout Old = OldLayout();
  BuildFile(Old, Old.keys());
  QStringList First;
  {
    TDBHandling H(true);
    First = MasterRows(*H.DB);
  }
  TDBHandling Again(true);
  EXPECT_EQ(MasterRows(*Again.DB), First);
}

TEST_F(MainDbSchema, ColumnChecksOnlyKnowOurTables) {
  TDBHandling H(true);
  EXPECT_TRUE(H.ColumnExists(QStringLiteral("ktvdata"), QStringLiteral("intid")));  // empty table, letter case ignored
  EXPECT_FALSE(H.ColumnExists(QStringLiteral("ktvdata"), QStringLiteral("nope")));
  EXPECT_FALSE(H.ColumnExists(QStringLiteral("sqlite_master"), QStringLiteral("name")));
  EXPECT_FALSE(H.ColumnExists(QStringLiteral("ktvdata\"; DROP TABLE ktvdata; --"), QStringLiteral("id")));
  EXPECT_FALSE(H.AddColumn(QStringLiteral("ktvdata"), QStringLiteral("whatever TEXT; DROP TABLE ktvdata")));
  EXPECT_FALSE(H.AddColumn(QStringLiteral("ktvdata"), QStringLiteral("country")));  // exists already
  EXPECT_TRUE(H.ColumnExists(QStringLiteral("ktvdata"), QStringLiteral("country")));
}

TEST_F(MainDbSchema, DamagedFileAnswerNo) {
  QByteArray Junk(8192, '\0');
  for (char& C : Junk) C = char(QRandomGenerator::global()->bounded(256));
  WriteTestFile(GetKTVDBFilePath(), Junk);
  FakeTexts Texts;
  FakePrompt Prompt(false);
  const std::unique_ptr<TDBHandling> Opened = OpenMainDatabase(true, Prompt, TDBContext{&Texts, {}});
  const TDBHandling& H = *Opened;
  EXPECT_EQ(Prompt.Asked, QStringList{Texts.GetMSG(191)});
  EXPECT_EQ(Prompt.Fatal, QStringList{Texts.GetMSG(190)});
  EXPECT_FALSE(H.Connected());
  EXPECT_EQ(ReadTestFile(GetKTVDBFilePath()), Junk);
}

TEST_F(MainDbSchema, DamagedFileAnswerYesGoesOnWithoutConnection) {
  QByteArray Junk(8192, '\0');
  for (char& C : Junk) C = char(QRandomGenerator::global()->bounded(256));
  WriteTestFile(GetKTVDBFilePath(), Junk);
  FakeTexts Texts;
  FakePrompt Prompt(true);
  const std::unique_ptr<TDBHandling> Opened = OpenMainDatabase(true, Prompt, TDBContext{&Texts, {}});
  TDBHandling& H = *Opened;
  EXPECT_EQ(Prompt.Asked, QStringList{Texts.GetMSG(191)});
  EXPECT_TRUE(Prompt.Fatal.isEmpty());
  ASSERT_FALSE(H.Connected());
  int Id = 77;
  EXPECT_FALSE(H.AddIntID(QStringLiteral("123"), Id, sePKW));
  EXPECT_EQ(Id, 0);
  EXPECT_FALSE(H.EntryAlreadyExists(QStringLiteral("123"), sePKW));
  EXPECT_FALSE(H.DeleteOldData());
  EXPECT_FALSE(H.ResetParking());
  EXPECT_FALSE(H.CheckStructure());
  EXPECT_FALSE(H.CreateTables());
  EXPECT_FALSE(H.MessagesTableExists());
  EXPECT_FALSE(H.ColumnExists(QStringLiteral("ktvdata"), QStringLiteral("id")));
  EXPECT_FALSE(H.ExampleSearchAsked());
  EXPECT_EQ(ReadTestFile(GetKTVDBFilePath()), Junk);
}

TEST_F(MainDbSchema, DamagedFileWithoutPromptGoesOn) {
  WriteTestFile(GetKTVDBFilePath(), QByteArray(4096, 'x'));
  TDBHandling H(true);
  EXPECT_FALSE(H.Connected());
  EXPECT_EQ(H.GetMSG(191), QString());
}

TEST_F(MainDbSchema, AHandlerOnlyReportsAFailedOpen) {
  // Built on any thread, a handler asks nobody: it says why and has no connection.
  WriteTestFile(GetKTVDBFilePath(), QByteArray(4096, 'x'));
  FakeTexts Texts;
  std::unique_ptr<TDBHandling> Worker;
  std::thread([&] { Worker = std::make_unique<TDBHandling>(false, TDBContext{&Texts, {}}); }).join();
  EXPECT_FALSE(Worker->Connected());
  EXPECT_FALSE(Worker->OpenError().isEmpty());
  EXPECT_EQ(Worker->GetMSG(191), Texts.GetMSG(191));
  // A file that opens: nothing to report, and OpenMainDatabase asks nothing.
  QFile::remove(GetKTVDBFilePath());
  FakePrompt Prompt(false);
  const std::unique_ptr<TDBHandling> Good = OpenMainDatabase(true, Prompt);
  EXPECT_TRUE(Good->Connected());
  EXPECT_TRUE(Good->OpenError().isEmpty());
  EXPECT_TRUE(Prompt.Asked.isEmpty());
  EXPECT_TRUE(Prompt.Fatal.isEmpty());
}

TEST_F(MainDbSchema, ValueEncodings) {
  const struct {
    double Value;
    const char* Text;
  } Floats[] = {{48.5, "48.5"}, {-11.25, "-11.25"}, {0, "0"}, {1e20, "1E20"}, {0.1 + 0.2, "0.3"}, {13.3846, "13.3846"}};
  for (const auto& F : Floats) {
    SetDefaultFormatSettings(GermanFormatSettings);
    EXPECT_EQ(TDBHandling::FloatToSQL(F.Value), QString::fromLatin1(F.Text)) << F.Text;
    SetDefaultFormatSettings(EnglishFormatSettings);
    EXPECT_EQ(TDBHandling::FloatToSQL(F.Value), QString::fromLatin1(F.Text)) << F.Text;
  }
  EXPECT_EQ(TDBHandling::CleanText(QStringLiteral("a'b`c{d}")), QStringLiteral("abcd"));
  EXPECT_EQ(TDBHandling::CleanText(QStringLiteral("Grüße \"x\"")), QStringLiteral("Grüße \"x\""));

  const TDateTime Pinned = EncodeDateTime(2024, 3, 15, 12, 0, 0);
  const TDBHandling PinnedClock(HomePath(QStringLiteral("pinned.pdb")), false, TLiteDBOptions{},
                                TDBContext{nullptr, [Pinned] { return Pinned; }});
  for (const TDateTime V : {0.0, 0.5, 0.999}) {
    EXPECT_DOUBLE_EQ(PinnedClock.ValidateDate(V), Pinned - 1.0) << V;
    EXPECT_DOUBLE_EQ(TDBHandling::ValidateDate(V, Pinned), Pinned - 1.0) << V;
  }
  for (const TDateTime V : {1.0, EncodeDate(2023, 1, 2), -1.5})
    EXPECT_DOUBLE_EQ(PinnedClock.ValidateDate(V), V) << V;
  const TDBHandling SystemClock(HomePath(QStringLiteral("system.pdb")), false, TLiteDBOptions{});
  const TDateTime Before = Now();
  const TDateTime Validated = SystemClock.ValidateDate(0);
  const TDateTime After = Now();
  EXPECT_GE(Validated, Before - 1.0);
  EXPECT_LE(Validated, After - 1.0);
}

}  // namespace
