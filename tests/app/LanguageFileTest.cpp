// The shipped German language file: it loads from the resources folder,
// holds a text for every message the program shows and every list caption,
// and no code asks for a message by a bare number.

#include "masks/KTV.App.Messages.h"
#include "app/KTV.GUI.Translation.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Paths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <set>

namespace {

// The checkout: VARNOK_TEST_DATA_DIR is <checkout>/tests/app/data.
QString SourceRoot() { return QDir::cleanPath(QStringLiteral(VARNOK_TEST_DATA_DIR "/../../..")); }

QString ShippedFile() { return GetResourcesDirPath(QStringLiteral("lang")) + QStringLiteral("Deutsch.lng"); }

QByteArray ReadAll(const QString& APath) {
  QFile F(APath);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

TEST(LanguageFile, TheGermanFileLoadsFromTheResourcesFolderAsItIsInTheCheckout) {
  const QByteArray Shipped = ReadAll(ShippedFile());
  ASSERT_FALSE(Shipped.isEmpty()) << ShippedFile().toStdString();
  EXPECT_EQ(Shipped, ReadAll(SourceRoot() + QStringLiteral("/resources/lang/Deutsch.lng")));

  TTranslationHandling T(ShippedFile());
  EXPECT_EQ(T.CurrentLang(), "Deutsch");
  TKTVDataListLanguage Captions;
  T.TranslateDataList(Captions);
  EXPECT_EQ(Captions.Lang, "Deutsch");
  EXPECT_EQ(Captions.sDealer, QString::fromUtf8("Händler"));  // read as UTF-8
  EXPECT_EQ(Captions.SlidingDoor, QString::fromUtf8("Schiebetür"));
}

// The message constants as the header spells them.
std::map<QString, int> ConstantsOfTheHeader() {
  const QString Header = QString::fromUtf8(ReadAll(SourceRoot() + QStringLiteral("/masks/KTV.App.Messages.h")));
  std::map<QString, int> Result;
  static const QRegularExpression Re(QStringLiteral(R"(inline\s+constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;)"));
  for (auto It = Re.globalMatch(Header); It.hasNext();) {
    const auto M = It.next();
    Result[M.captured(1)] = M.captured(2).toInt();
  }
  return Result;
}

TEST(LanguageFile, EveryMessageConstantIsListedOnceAndCoversTheNumbersTheProgramShows) {
  const auto Constants = ConstantsOfTheHeader();
  std::set<int> FromHeader;
  for (const auto& [Name, Number] : Constants) EXPECT_TRUE(FromHeader.insert(Number).second) << Name.toStdString();
  const std::set<int> Listed(KTVMsg::AllMessages.begin(), KTVMsg::AllMessages.end());
  EXPECT_EQ(Listed.size(), KTVMsg::AllMessages.size());  // no number twice
  EXPECT_EQ(Listed, FromHeader);                          // no constant left out of the list

  std::set<int> Expected = {1, 12, 13, 28, 30, 33, 35, 36, 45, 64, 120, 121, 122, 131, 144,
                            149, 150, 156, 157, 161, 165, 166, 190, 191, 211};
  for (int N = 69; N <= 77; ++N) Expected.insert(N);
  for (int N = 138; N <= 143; ++N) Expected.insert(N);
  EXPECT_EQ(Listed, Expected);
}

TEST(LanguageFile, EveryMessageHasAGermanTextAndOnlyTheTemplatesHoldAPlaceholder) {
  TTranslationHandling T(ShippedFile());
  for (int N : KTVMsg::AllMessages) {
    const QString Text = T.GetMSG(N);
    EXPECT_FALSE(Text.trimmed().isEmpty()) << N;
    const int Placeholders = int(Text.count(QStringLiteral("%s")));
    if (N == KTVMsg::ListCount || N == KTVMsg::MaskRangeError)
      EXPECT_EQ(Placeholders, 1) << N;
    else
      EXPECT_EQ(Placeholders, 0) << N;
    EXPECT_FALSE(Text.contains(QStringLiteral("\\n"))) << N;  // every line break marker was turned
  }
  // The file's section of hints is there and empty.
  const TKTVIniFile Ini(ShippedFile());
  EXPECT_TRUE(Ini.SectionExists(QStringLiteral("hints")));
  EXPECT_TRUE(Ini.ReadSection(QStringLiteral("hints")).isEmpty());
  // Nothing but the program's numbers in [msg].
  QSet<QString> Numbers;
  for (int N : KTVMsg::AllMessages) Numbers.insert(QString::number(N));
  for (const QString& Key : Ini.ReadSection(QStringLiteral("msg")))
    EXPECT_TRUE(Numbers.contains(Key)) << Key.toStdString();
}

TEST(LanguageFile, AllCaptionKeysArePresentWithTheFormDefaultsWhereTheFormsGiveOne) {
  const TKTVIniFile Ini(ShippedFile());
  const QStringList Keys = Ini.ReadSection(QStringLiteral("datalist"));
  EXPECT_EQ(Keys.size(), 77);
  int Checked = 0;
  for (const auto& C : TKTVDataListLanguage::Captions()) {
    if (C.Key == nullptr) continue;
    const QString Key = QString::fromLatin1(C.Key);
    ++Checked;
    EXPECT_TRUE(Keys.contains(Key)) << C.Name;
    const QString Value = Ini.ReadString(QStringLiteral("datalist"), Key, QString());
    EXPECT_FALSE(Value.isEmpty()) << C.Name;
    const QString Default = QString::fromUtf16(C.FormDefault);
    if (!Default.isEmpty()) {
      EXPECT_EQ(Value, Default) << C.Name;
    }
  }
  EXPECT_EQ(Checked, 77);
}

// A call of GetMSG with a number where a constant belongs.
bool HasBareMessageNumber(const QString& AText) {
  static const QRegularExpression Re(QStringLiteral(R"(GetMSG\(\s*[-+]?\d)"));
  return Re.match(AText).hasMatch();
}

TEST(LanguageFile, NoSourceOfTheUserInterfaceAsksForAMessageByABareNumber) {
  // The scan itself finds a bare number and lets a constant pass.
  EXPECT_TRUE(HasBareMessageNumber("Dialogs.Confirm(T.GetMSG(33), ...)"));
  EXPECT_TRUE(HasBareMessageNumber("GetMSG( 120)"));
  EXPECT_FALSE(HasBareMessageNumber("GetMSG(KTVMsg::CloseProgram)"));
  EXPECT_FALSE(HasBareMessageNumber("GetMSG(ANumber)"));

  int Files = 0;
  for (const QString Folder : {"app", "components", "masks", "services"}) {
    const QString Path = SourceRoot() + '/' + Folder;
    if (!QDir(Path).exists()) continue;
    QDirIterator It(Path, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext()) {
      const QString File = It.next();
      ++Files;
      EXPECT_FALSE(HasBareMessageNumber(QString::fromUtf8(ReadAll(File)))) << File.toStdString();
    }
  }
  EXPECT_GT(Files, 10);  // the folders were found
}

}  // namespace
