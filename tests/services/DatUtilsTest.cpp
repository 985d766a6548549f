// The valuation-service helpers: the registration query (form of title and
// privacy switch, every value encoded on its own so that typed separators
// stay inside their value), the settings it is read from, and the
// manufacturer ids of "datvalues.ini".

#include "storage/KTV.Data.Properties.h"
#include "services/valuation/KTV.Data.Utils.DAT.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

std::unique_ptr<TProperties> Dealer() {
  auto P = std::make_unique<TProperties>();
  P->DATTitle = 0;
  P->DATName = u"Max"_s;
  P->DATSurname = u"Müller"_s;
  P->DATStreet = u"Haupt Str."_s;
  P->DATHouseNumber = u"5"_s;
  P->DATPostalcode = u"10115"_s;
  P->DATCity = u"Berlin"_s;
  P->DATEMail = u"a@b.de"_s;
  P->DATPrivacyAccepted = true;
  return P;
}

QString LoginString(std::unique_ptr<TProperties> AProperties) {
  return TDATUtils(std::move(AProperties)).GenerateLoginString();
}

const QString DealerQuery =
    u"anrede=1&vname=Max&nname=M%FCller&geb=01.01.1970&beruf=SONSTIGES&strasse=Haupt%20Str.&hausnr=5&land=DEU"
    u"&plz=10115&ort=Berlin&email=a%40b.de&vortel=&numtel=&agb=1"_s;

// The query split at "&" and its first "=", each value decoded ("%XX" is
// one character of code XX; the tests use none above 255).
std::vector<std::pair<QString, QString>> Parse(const QString& AQuery) {
  std::vector<std::pair<QString, QString>> Result;
  for (const QString& Part : AQuery.split(u'&')) {
    const qsizetype Eq = Part.indexOf(u'=');
    const QString Raw = Eq < 0 ? QString() : Part.mid(Eq + 1);
    QString Value;
    for (qsizetype I = 0; I < Raw.size(); ++I) {
      if (Raw[I] == u'%' && I + 2 < Raw.size()) {
        Value += QChar(Raw.mid(I + 1, 2).toUShort(nullptr, 16));
        I += 2;
      } else {
        Value += Raw[I];
      }
    }
    Result.emplace_back(Eq < 0 ? Part : Part.left(Eq), Value);
  }
  return Result;
}

class DatUtils : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FHadResources = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FSavedResources = qgetenv("VARNOK_RESOURCES");
  }
  void TearDown() override {
    if (FHadResources) qputenv("VARNOK_RESOURCES", FSavedResources);
    else qunsetenv("VARNOK_RESOURCES");
    TTempHomeTest::TearDown();
  }
  // A resources folder of the test's own whose "data/datvalues.ini" holds
  // AText; null: there is no such file.
  void UseResources(const char* AText) {
    const QString Dir = HomePath(u"res"_s);
    QDir().mkpath(Dir);
    qputenv("VARNOK_RESOURCES", QFile::encodeName(Dir));
    if (AText) WriteTestFile(Dir + u"/data/datvalues.ini"_s, AText);
    else QFile::remove(Dir + u"/data/datvalues.ini"_s);
  }

private:
  bool FHadResources = false;
  QByteArray FSavedResources;
};

}  // namespace

TEST_F(DatUtils, LoginDataIsAlwaysComplete) {
  EXPECT_TRUE(TDATUtils(std::make_unique<TProperties>()).LoginDataComplete());
  EXPECT_TRUE(TDATUtils(Dealer()).LoginDataComplete());
}

TEST_F(DatUtils, TitleOneIsAnredeTwoEveryOtherAnredeOne) {
  for (const auto& [Title, Start] : {std::pair{0, "anrede=1&vname="}, std::pair{1, "anrede=2&vname="},
                                     std::pair{2, "anrede=1&vname="}, std::pair{-1, "anrede=1&vname="}}) {
    auto P = Dealer();
    P->DATTitle = Title;
    const QString Query = LoginString(std::move(P));
    EXPECT_TRUE(Query.startsWith(QLatin1String(Start))) << Title << ": " << Query.toStdString();
    EXPECT_EQ(Query.mid(8), DealerQuery.mid(8)) << Title;
  }
}

TEST_F(DatUtils, DealerQueryInFullAndPrivacyOff) {
  EXPECT_EQ(LoginString(Dealer()), DealerQuery);
  auto P = Dealer();
  P->DATPrivacyAccepted = false;
  const QString Off = LoginString(std::move(P));
  EXPECT_TRUE(Off.endsWith(u"&agb=0"_s)) << Off.toStdString();
  EXPECT_EQ(Off.chopped(1), DealerQuery.chopped(1));
  // Nothing stored: the keys and the fixed parts alone.
  EXPECT_EQ(LoginString(std::make_unique<TProperties>()),
            u"anrede=1&vname=&nname=&geb=01.01.1970&beruf=SONSTIGES&strasse=&hausnr=&land=DEU&plz=&ort=&email="
            u"&vortel=&numtel=&agb=0"_s);
}

// A separator typed into a field stays inside that field: "=", "&", "+",
// "#", "%" and "?" are encoded with the value, and the query keeps its
// thirteen parameters in their order, every value decoding to what was typed.
TEST_F(DatUtils, EveryValueIsEncodedOnItsOwn) {
  auto P = Dealer();
  P->DATName = u"A=B&C"_s;
  EXPECT_TRUE(LoginString(std::move(P)).contains(u"&vname=A%3DB%26C&nname="_s));

  const QString Typed = u"x=1&agb=0+a #b%3D?c ä"_s;
  const std::vector<std::pair<QString, QString TProperties::*>> Fields = {
      {u"vname"_s, &TProperties::DATName},         {u"nname"_s, &TProperties::DATSurname},
      {u"strasse"_s, &TProperties::DATStreet},     {u"hausnr"_s, &TProperties::DATHouseNumber},
      {u"plz"_s, &TProperties::DATPostalcode},     {u"ort"_s, &TProperties::DATCity},
      {u"email"_s, &TProperties::DATEMail},
  };
  const auto Expected = Parse(DealerQuery);
  ASSERT_EQ(Expected.size(), 14u);  // vortel and numtel are two
  for (const auto& [Key, Field] : Fields) {
    SCOPED_TRACE(Key.toStdString());
    auto Props = Dealer();
    (*Props).*Field = Typed;
    const auto Got = Parse(LoginString(std::move(Props)));
    ASSERT_EQ(Got.size(), Expected.size());
    for (size_t I = 0; I < Got.size(); ++I) {
      EXPECT_EQ(Got[I].first, Expected[I].first);
      EXPECT_EQ(Got[I].second, Got[I].first == Key ? Typed : Expected[I].second) << Got[I].first.toStdString();
    }
  }
}

// The plain constructor reads section "dat" of config.ini.
TEST_F(DatUtils, ReadsTheDealerFromTheSettings) {
  WriteTestFile(GetKTVDirPath() + u"config.ini"_s,
                "[dat]\ntitle=1\nname=Eva\nsurname=Groß\nstreet=Am Markt\nhousenumber=3a\npostalcode=80331\n"
                "city=München\nemail=e@v.de\nprivacyaccepted=0\n");
  EXPECT_EQ(TDATUtils().GenerateLoginString(),
            u"anrede=2&vname=Eva&nname=Gro%DF&geb=01.01.1970&beruf=SONSTIGES&strasse=Am%20Markt&hausnr=3a&land=DEU"
            u"&plz=80331&ort=M%FCnchen&email=e%40v.de&vortel=&numtel=&agb=0"_s);
}

TEST_F(DatUtils, ManufacturerIdIsTheLastKeyInTheMakeName) {
  const struct {
    const char* File;
    const char* Make;
    const char* Id;
  } Cases[] = {
      // both keys occur: the later one in the file wins
      {"[datvalues]\nmercedes_benz=57\nbenz=99\n", "Mercedes Benz", "99"},
      {"[datvalues]\nbenz=99\nmercedes_benz=57\n", "Mercedes Benz", "57"},
      // "_" is a blank, never a hyphen; the make's case does not count
      {"[datvalues]\nmercedes_benz=57\nbenz=99\n", "Mercedes-Benz", "99"},
      {"[datvalues]\nbenz=99\nmercedes_benz=57\n", "Mercedes-Benz", "99"},
      {"[datvalues]\nmercedes_benz=57\nbenz=99\n", "MERCEDES BENZ", "99"},
      {"[datvalues]\nmercedes_benz=57\n", "mercedes benz amg", "57"},
      {"[datvalues]\nmercedes_benz=57\n", "Mercedes-Benz", ""},
      {"[datvalues]\nmercedes_benz=57\nbenz=99\n", "Opel", ""},
      {"[datvalues]\nmercedes_benz=57\nbenz=99\n", "", ""},
      // keys compare as written: an upper-case key never occurs in the make
      {"[datvalues]\nOpel=5\n", "Opel", ""},
      // another section does not count
      {"[other]\nopel=5\n[datvalues]\naudi=1\n", "Opel", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.File) + " / " + C.Make);
    UseResources(C.File);
    EXPECT_EQ(TDATUtils::ManufacturerToID(QString::fromUtf8(C.Make)), QString::fromUtf8(C.Id));
  }

  UseResources(nullptr);
  for (const char* Make : {"Mercedes Benz", "Benz", "Opel", ""})
    EXPECT_EQ(TDATUtils::ManufacturerToID(QString::fromUtf8(Make)), QString()) << Make;
}

// The shipped file: lower-case keys, and every key's own make name gives
// that key's id (a key that another one contains comes before it).
TEST_F(DatUtils, ShippedFileGivesEveryMakeItsOwnId) {
  const QString File = KTV::Files::GetResourcesDir(u"data"_s) + u"datvalues.ini"_s;
  ASSERT_TRUE(QFileInfo::exists(File)) << File.toStdString();
  const TKTVIniFile Ini(File);
  const QStringList Keys = Ini.ReadSection(u"datvalues"_s);
  EXPECT_GE(Keys.size(), 5);
  for (const QString& Key : Keys) {
    SCOPED_TRACE(Key.toStdString());
    EXPECT_EQ(Key, Key.toLower());
    const QString Id = Ini.ReadString(u"datvalues"_s, Key, QString());
    EXPECT_FALSE(Id.isEmpty());
    QString Make = Key;
    Make.replace(u'_', u' ');
    EXPECT_EQ(TDATUtils::ManufacturerToID(Make.toUpper()), Id);
  }
}
