// Message texts, hints and list captions from a language file: line breaks,
// the language's name, the brand replacement, missing files and keys, and
// the order in which the main window's lists are translated.

#include "app/KTV.GUI.Translation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace {

class TFakeBrand final : public IBranding {
public:
  TFakeBrand(QString AStr1, QString AStr2) : F1(std::move(AStr1)), F2(std::move(AStr2)) {}
  QString Str1() const override { return F1; }
  QString Str2() const override { return F2; }

private:
  QString F1, F2;
};

class Translation : public ::testing::Test {
protected:
  // Writes a language file into this test's own folder.
  QString WriteLang(const QString& AName, const QByteArray& AText) {
    const QString Path = FDir.filePath(AName);
    WriteTestFile(Path, AText);
    return Path;
  }
  QString Missing(const QString& AName) const { return FDir.filePath(AName); }

  QTemporaryDir FDir;
};

// Values are raw: commas, percent signs and other backslashes stay as written.
const QByteArray MessageFile = R"([msg]
7=Zeile1\nZeile2
8=erste
8=zweite
9=\n
10=5%, 3,5 und a\tb und \\n
11=Wirklich löschen?\nJa oder Nein.\nEnde

[hints]
tipp=Ein\nTipp
)";

TEST_F(Translation, MessageTextsTurnBackslashNIntoCrLfAndMissingNumbersIntoEmptyTexts) {
  TTranslationHandling T(WriteLang("English.lng", MessageFile));
  struct TCase {
    int Number;
    QString Expected;
  };
  const TCase Cases[] = {
      {7, "Zeile1\r\nZeile2"},
      {8, "erste"},  // the first of two equal keys
      {9, "\r\n"},
      {10, "5%, 3,5 und a\\tb und \\\r\n"},
      {11, QString::fromUtf8("Wirklich löschen?\r\nJa oder Nein.\r\nEnde")},
      {999, ""},
      {0, ""},
      {-7, ""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(T.GetMSG(C.Number), C.Expected) << C.Number;

  EXPECT_EQ(T.GetHint("tipp"), "Ein\r\nTipp");
  EXPECT_EQ(T.GetHint("TIPP"), "Ein\r\nTipp");  // names compare without case, as in every INI file
  EXPECT_EQ(T.GetHint("fehlt"), "");
  EXPECT_EQ(T.GetHint(""), "");

  // The storage reaches the same texts through its interface.
  const IMessageTexts& Texts = T;
  EXPECT_EQ(Texts.GetMSG(7), "Zeile1\r\nZeile2");
}

TEST_F(Translation, LanguageNameIsTheFileNameLessFourCharactersAndLangTestsDeutschCaseSensitively) {
  struct TCase {
    QString Relative;
    QString CurrentLang;
    QString Lang;
  };
  const TCase Cases[] = {
      {"English.lng", "English", "English"},
      {"deutsch.lng", "deutsch", "English"},
      {"Deutsch.lng", "Deutsch", "Deutsch"},
      {"DEUTSCH.lng", "DEUTSCH", "English"},
      {"Deutsch-Schweiz.lng", "Deutsch-Schweiz", "Deutsch"},
      {"MeinDeutsch.lng", "MeinDeutsch", "Deutsch"},
      {"Deutsch.lang", "Deutsch.", "Deutsch"},  // the last four characters, whatever they are
      {"Englisch.ini", "Englisch", "English"},
      {"Deutsch/English.lng", "English", "English"},  // the folder does not count
      {"Deu.x", "D", "English"},
      {"abc", "", "English"},
  };
  for (const TCase& C : Cases) {
    QDir().mkpath(QFileInfo(FDir.filePath(C.Relative)).path());
    TTranslationHandling T(WriteLang(C.Relative, "[datalist]\n1=E\n"));
    EXPECT_EQ(T.CurrentLang(), C.CurrentLang) << C.Relative.toStdString();
    TKTVDataListLanguage Captions;
    T.TranslateDataList(Captions);
    EXPECT_EQ(Captions.Lang, C.Lang) << C.Relative.toStdString();
    EXPECT_EQ(Captions.EZ, "E");
  }
}

TEST_F(Translation, MissingFileGivesEmptyTextsAndLogsWithoutThrowing) {
  static QStringList Logged;
  Logged.clear();
  const QtMessageHandler Previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& AText) { Logged << AText; });

  std::unique_ptr<TTranslationHandling> T;
  EXPECT_NO_THROW(T = std::make_unique<TTranslationHandling>(Missing("Deutsch.lng")));
  const QStringList AfterMissing = Logged;
  Logged.clear();
  TTranslationHandling Present(WriteLang("English.lng", MessageFile));
  const QStringList AfterPresent = Logged;
  qInstallMessageHandler(Previous);

  EXPECT_TRUE(AfterMissing.join('\n').contains("Error during load!")) << AfterMissing.join('\n').toStdString();
  EXPECT_FALSE(AfterPresent.join('\n').contains("Error during load!"));

  EXPECT_EQ(T->CurrentLang(), "Deutsch");
  for (int N : {1, 7, 33, 120}) EXPECT_EQ(T->GetMSG(N), "");
  EXPECT_EQ(T->GetHint("tipp"), "");
  // Every caption with a key is empty, even where the form has a default.
  TKTVDataListLanguage Captions;
  T->TranslateDataList(Captions);
  for (const auto& C : TKTVDataListLanguage::Captions())
    if (C.Key != nullptr) {
      EXPECT_EQ(Captions.*C.Member, "") << C.Name;
    }
  EXPECT_EQ(Captions.Lang, "Deutsch");
}

const QByteArray BrandFile = R"([msg]
1=KTV und Varnok Zuro und VarnokZuro, ktv und varnok zuro bleiben
2=KTV\nKTV-Dial
[hints]
h=KTV
)";

TEST_F(Translation, WithABrandShortAndLongNamesAreReplacedCaseSensitively) {
  TFakeBrand Brand("XY", "Marke");
  TTranslationHandling T(WriteLang("Deutsch.lng", BrandFile), &Brand);
  EXPECT_EQ(T.GetMSG(1), "XY und Marke und Marke, ktv und varnok zuro bleiben");
  EXPECT_EQ(T.GetMSG(2), "XY\r\nXY-Dial");
  EXPECT_EQ(T.GetHint("h"), "XY");

  // The two written forms of the long name are this edition's name with and
  // without its inner blank.
  const QString Long = QString::fromUtf16(ProductLongName);
  EXPECT_EQ(Long, "Varnok Zuro");
  EXPECT_EQ(QString::fromUtf16(ProductLongNameJoined), QString(Long).remove(' '));

  // Without a brand nothing is replaced.
  TTranslationHandling Plain(WriteLang("English.lng", BrandFile));
  EXPECT_EQ(Plain.GetMSG(1), "KTV und Varnok Zuro und VarnokZuro, ktv und varnok zuro bleiben");
  EXPECT_EQ(Plain.GetHint("h"), "KTV");
}

TEST_F(Translation, LineBreaksAreTurnedBeforeTheBrandIsPutIn) {
  // A brand name holding a backslash and "n" comes through as written.
  TFakeBrand Brand("A\\nB", "");
  TTranslationHandling T(WriteLang("Deutsch.lng", "[msg]\n5=KTV\\nVarnok Zuro!\n"), &Brand);
  EXPECT_EQ(T.GetMSG(5), "A\\nB\r\n!");  // an empty long name makes the words disappear
}

TEST_F(Translation, ReloadSwitchesTheTextsAndTheLanguageAndKeepsTheBrand) {
  TFakeBrand Brand("XY", "Marke");
  TTranslationHandling T(WriteLang("Deutsch.lng", "[msg]\n5=KTV alt\n6=nur alt\n[datalist]\n1=EZ alt\n"), &Brand);
  EXPECT_EQ(T.GetMSG(5), "XY alt");
  T.ReloadTranslation(WriteLang("English.lng", "[msg]\n5=KTV new\n[datalist]\n1=first reg.\n"));
  EXPECT_EQ(T.GetMSG(5), "XY new");
  EXPECT_EQ(T.GetMSG(6), "");  // nothing of the old file stays
  EXPECT_EQ(T.CurrentLang(), "English");
  TKTVDataListLanguage Captions;
  T.TranslateDataList(Captions);
  EXPECT_EQ(Captions.EZ, "first reg.");
  EXPECT_EQ(Captions.Lang, "English");

  T.ReloadTranslation(Missing("Weg.lng"));
  EXPECT_EQ(T.GetMSG(5), "");
  EXPECT_EQ(T.CurrentLang(), "Weg");
}

// The language file's keys "1" … "61" in their order.
const QStringList KeyOrder = {
    "EZ", "KM", "Color", "KW", "Build", "Fuel", "Gear", "sPrivate", "sDealer", "Tel", "Klima", "Navi", "Leather",
    "Xenon", "ParkAssistance", "Sunroof", "AluWheels", "AllWheel", "CrashCar", "EFH", "ESP", "ABS", "Hint1", "Hint2",
    "Hint3", "Hint4", "cDeleted", "cUpdate", "Manual", "Automatic", "Power", "Price", "Offeror", "ZIP", "Radius",
    "cTo", "VAT", "VB", "Axes", "TW", "Cargo", "CA", "EBS", "Crane", "Liftgate", "Suspension", "DiscBrake",
    "SlidingDoor", "Divider", "Compressor", "AuxiliaryHeating", "Hydraulics", "Intarder", "Retarder", "FullCasing",
    "Tempomat", "ParticleFilter", "TV", "Catalyzer", "Kickstarter", "Electrostarter"};

QByteArray FullDataList(const QString& APrefix) {
  QByteArray Text = "[datalist]\n";
  for (int I = 1; I <= 61; ++I) Text += (QString::number(I) + '=' + APrefix + QString::number(I) + '\n').toUtf8();
  for (int I = 1; I <= 16; ++I) Text += ("s" + QString::number(I) + '=' + APrefix + 's' + QString::number(I) + '\n').toUtf8();
  return Text;
}

const TKTVDataListLanguage::TCaption* CaptionNamed(const QString& AName) {
  for (const auto& C : TKTVDataListLanguage::Captions())
    if (QString::fromLatin1(C.Name) == AName) return &C;
  return nullptr;
}

TEST_F(Translation, TranslateDataListFillsEveryCaptionFromItsKey) {
  TTranslationHandling T(WriteLang("Deutsch.lng", FullDataList("v")));
  TKTVDataListLanguage Captions;
  T.TranslateDataList(Captions);

  EXPECT_EQ(Captions.EZ, "v1");
  EXPECT_EQ(Captions.Hint1, "v23");
  EXPECT_EQ(Captions.Electrostarter, "v61");
  EXPECT_EQ(Captions.s16, "vs16");
  EXPECT_EQ(Captions.Lang, "Deutsch");  // never read from the file

  ASSERT_EQ(KeyOrder.size(), 61);
  for (int I = 0; I < KeyOrder.size(); ++I) {
    const auto* C = CaptionNamed(KeyOrder[I]);
    ASSERT_NE(C, nullptr) << KeyOrder[I].toStdString();
    EXPECT_EQ(QString::fromLatin1(C->Key), QString::number(I + 1)) << C->Name;
    EXPECT_EQ(Captions.*C->Member, QString("v%1").arg(I + 1)) << C->Name;
  }
  for (int I = 1; I <= 16; ++I) {
    const auto* C = CaptionNamed(QString("s%1").arg(I));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(Captions.*C->Member, QString("vs%1").arg(I));
  }
}

TEST_F(Translation, TranslateDataListGivesAnEmptyCaptionForAMissingKeyEvenWithAFormDefault) {
  TTranslationHandling T(WriteLang("English.lng", "[datalist]\n1=Reg.\n2=Miles\n"));
  TKTVDataListLanguage Captions;
  ASSERT_EQ(Captions.Color, "Farbe");
  Captions.s3 = "vorher";
  T.TranslateDataList(Captions);
  EXPECT_EQ(Captions.EZ, "Reg.");
  EXPECT_EQ(Captions.KM, "Miles");
  EXPECT_EQ(Captions.Color, "");
  EXPECT_EQ(Captions.Manual, "");
  EXPECT_EQ(Captions.s3, "");
  EXPECT_EQ(Captions.Lang, "English");
}

// A form whose 28 lists record what the translation did to them.
class TRecordingForm final : public ITranslatableForm {
public:
  explicit TRecordingForm(QString AName) : FName(std::move(AName)) {
    for (int I = 0; I < 28; ++I) Lists[size_t(I)].EZ = QStringLiteral("unset");
  }
  QString Name() const override { return FName; }
  TMainCaptionTargets CaptionTargets() override {
    ++Asked;
    TMainCaptionTargets T;
    int I = 0;
    auto Target = [this](int AIndex) {
      return TListCaptionTarget{&Lists[size_t(AIndex)], [this, AIndex] { Updated(AIndex); }};
    };
    for (auto& X : T.VehicleLists) X = Target(I++);
    for (auto& X : T.ParkingLists) X = Target(I++);
    for (auto& X : T.SearchFilterLists) X = Target(I++);
    T.Flinkmarkt = Target(I++);
    T.RankedCars = Target(I++);
    T.TopOffers = Target(I++);
    T.ParallSearchData = Target(I++);
    return T;
  }
  int TranslatedCount() const {
    int N = 0;
    for (const auto& L : Lists) N += L.EZ == QStringLiteral("Erstzulassung") ? 1 : 0;
    return N;
  }

  std::array<TKTVDataListLanguage, 28> Lists;
  std::vector<int> Calls;           // list index per UpdateTranslation call
  std::vector<int> TranslatedThen;  // lists translated at that moment
  int Asked = 0;

private:
  void Updated(int AIndex) {
    Calls.push_back(AIndex);
    TranslatedThen.push_back(TranslatedCount());
    // The list's own captions are filled before its views are told.
    EXPECT_EQ(Lists[size_t(AIndex)].EZ, "Erstzulassung") << AIndex;
  }
  QString FName;
};

TEST_F(Translation, TranslateFormFillsTheMainWindowsListsInOrderAndUpdatesAllButTheSearchFilterLists) {
  TTranslationHandling T(WriteLang("Deutsch.lng", "[datalist]\n1=Erstzulassung\n"));
  TRecordingForm Main("Main");
  T.TranslateForm(Main);

  std::vector<int> Expected;
  for (int I = 0; I < 16; ++I) Expected.push_back(I);
  for (int I = 24; I < 28; ++I) Expected.push_back(I);
  EXPECT_EQ(Main.Calls, Expected);  // 20 calls, none for lists 16 to 23
  // Each call finds exactly the lists up to its own filled: the lists are
  // done one after another, and the search-filter lists before the sale list.
  std::vector<int> ExpectedTranslated;
  for (int I : Expected) ExpectedTranslated.push_back(I + 1);
  EXPECT_EQ(Main.TranslatedThen, ExpectedTranslated);
  EXPECT_EQ(Main.TranslatedCount(), 28);
  for (const auto& L : Main.Lists) EXPECT_EQ(L.Lang, "Deutsch");
}

TEST_F(Translation, TranslateFormLeavesEveryOtherFormAndEveryFrameAsItIs) {
  TTranslationHandling T(WriteLang("Deutsch.lng", "[datalist]\n1=Erstzulassung\n"));
  for (const QString Name : {"Settings", "main", "MainForm", ""}) {
    TRecordingForm Form(Name);
    T.TranslateForm(Form);
    EXPECT_EQ(Form.Asked, 0) << Name.toStdString();
    EXPECT_TRUE(Form.Calls.empty());
    EXPECT_EQ(Form.TranslatedCount(), 0);
    EXPECT_EQ(Form.Lists[0].Color, "Farbe");
  }
  TRecordingForm Frame("Main");
  T.TranslateFrame(Frame);
  EXPECT_EQ(Frame.Asked, 0);
  EXPECT_EQ(Frame.TranslatedCount(), 0);
}

}  // namespace
