// The shipped search vocabulary (ktvdata.db of the resources folder) as the
// masks rely on it: entry 0 of every list a mask reads is that list's "any"
// row, whose exact text the "too broad" and radius checks compare with, and
// the lists whose positions the masks store keep their order.

#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Database.Helper.h"
#include "masks/KTV.OSX.GUI.DM.Masks.h"
#include "core/KTV.VehicleTypes.h"
#include "MaskVocabularyFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using TReader = void (TDBSearchesHandling::*)(QStringList&, TSearchEntryType);

struct TAnyRowCase {
  const char* Name;
  TReader Reader;
  const char16_t* Any;
  // Only the car reads it (the body-type list is the car's alone).
  bool CarOnly = false;
  // Every type but the car reads it (the car has no category list).
  bool NotCar = false;
};

const std::vector<TAnyRowCase>& AnyRowCases() {
  static const std::vector<TAnyRowCase> Cases = {
      {"price from", &TDBSearchesHandling::ReadCostsFrom, u"beliebig"},
      {"price to", &TDBSearchesHandling::ReadCostsTo, u"beliebig"},
      {"kilometre from", &TDBSearchesHandling::ReadKilometerFrom, u"beliebig"},
      {"kilometre to", &TDBSearchesHandling::ReadKilometerTo, u"beliebig"},
      {"power from", &TDBSearchesHandling::ReadPowerFrom, u"beliebig"},
      {"power to", &TDBSearchesHandling::ReadPowerTo, u"beliebig"},
      {"gross weight from", &TDBSearchesHandling::ReadTWFrom, u"beliebig"},
      {"gross weight to", &TDBSearchesHandling::ReadTWTo, u"beliebig"},
      {"cubic capacity from", &TDBSearchesHandling::ReadCAFrom, u"beliebig"},
      {"cubic capacity to", &TDBSearchesHandling::ReadCATo, u"beliebig"},
      {"axles", &TDBSearchesHandling::ReadAxes, u"beliebig"},
      {"gear", &TDBSearchesHandling::ReadGears, u"beliebig"},
      {"emission class", &TDBSearchesHandling::ReadEmissonClass, u"beliebig"},
      {"fuel", &TDBSearchesHandling::ReadFuel, u"beliebig"},
      {"colour", &TDBSearchesHandling::ReadColors, u"beliebig"},
      {"radius", &TDBSearchesHandling::ReadPostalRadius, u"beliebig"},
      {"car body types", &TDBSearchesHandling::ReadBuild, u"beliebig", true, false},
      {"categories", &TDBSearchesHandling::ReadCategories, u"Beliebig", false, true},
      {"countries", &TDBSearchesHandling::ReadCountries, u"Beliebig"},
      {"climatisation", &TDBSearchesHandling::ReadClimatisationTypes, u"Beliebig"},
  };
  return Cases;
}

QStringList Read(TDBSearchesHandling& AHandler, TReader AReader, TSearchEntryType AType) {
  QStringList L;
  (AHandler.*AReader)(L, AType);
  return L;
}

TEST(MaskVocabulary, EntryZeroOfEveryListIsItsAnyRowForEveryType) {
  TDBSearchesHandling H;
  for (TSearchEntryType T : SearchableEntryTypes) {
    SCOPED_TRACE(FindVehicleTypeInfo(T)->EnumName);
    for (const bool ByName : {false, true}) {
      QStringList Makes;
      H.ReadCarlabels(Makes, T, ByName);
      ASSERT_GE(Makes.size(), 2) << "by name " << ByName;
      EXPECT_EQ(Makes.first(), u"Alle") << "by name " << ByName;
    }
    for (const TAnyRowCase& C : AnyRowCases()) {
      if ((C.CarOnly && T != sePKW) || (C.NotCar && T == sePKW)) continue;
      const QStringList L = Read(H, C.Reader, T);
      ASSERT_GE(L.size(), 2) << C.Name;
      // Exact case: "Beliebig" is not "beliebig" for the checks that compare.
      EXPECT_EQ(L.first(), QString::fromUtf16(C.Any)) << C.Name;
      EXPECT_EQ(L.count(QString::fromUtf16(C.Any)), 1) << C.Name;
    }
  }
}

// The masks store the offeror and the accident choice by position and the
// climatisation by text, and a country list falls back on entry 1.
TEST(MaskVocabulary, ListsReadByPositionKeepTheirOrder) {
  TDBSearchesHandling H;
  for (TSearchEntryType T : SearchableEntryTypes) {
    SCOPED_TRACE(FindVehicleTypeInfo(T)->EnumName);
    const QStringList Countries = Read(H, &TDBSearchesHandling::ReadCountries, T);
    ASSERT_GE(Countries.size(), 2);
    EXPECT_EQ(Countries[1], u"Deutschland");

    // Position 0 any, 1 dealer, 2 private.
    const QStringList Offeror = Read(H, &TDBSearchesHandling::ReadOfferor, T);
    ASSERT_EQ(Offeror.size(), 3) << Offeror.join(u'|').toStdString();
    EXPECT_FALSE(Offeror[0].contains(u"Händler"_s) || Offeror[0].contains(u"Privat"_s)) << Offeror[0].toStdString();
    EXPECT_TRUE(Offeror[1].contains(u"Händler"_s)) << Offeror[1].toStdString();
    EXPECT_TRUE(Offeror[2].contains(u"Privat"_s)) << Offeror[2].toStdString();

    // Positions are the ordinals: show, don't show, only accident vehicles.
    const QStringList Crash = Read(H, &TDBSearchesHandling::ReadCrashCars, T);
    ASSERT_EQ(Crash.size(), 3) << Crash.join(u'|').toStdString();
    EXPECT_TRUE(Crash[0].endsWith(u"anzeigen"_s)) << Crash[0].toStdString();
    EXPECT_TRUE(Crash[1].endsWith(u"ausblenden"_s)) << Crash[1].toStdString();
    EXPECT_TRUE(Crash[2].startsWith(u"Nur "_s)) << Crash[2].toStdString();

    EXPECT_EQ(Read(H, &TDBSearchesHandling::ReadClimatisationTypes, T),
              (QStringList{u"Beliebig"_s, u"Klimaanlage oder Automatik"_s, u"Klimaanlage"_s, u"Klimaautomatik"_s}));
  }
}

// A power bound chosen from the list is stored as shown; the normalisation on
// leaving the field must not turn it into another text.
TEST(MaskVocabulary, EveryPowerLabelIsItsOwnNormalForm) {
  TDBSearchesHandling H;
  for (const TReader R : {&TDBSearchesHandling::ReadPowerFrom, &TDBSearchesHandling::ReadPowerTo}) {
    const QStringList Power = Read(H, R, sePKW);
    ASSERT_GE(Power.size(), 5);
    for (const QString& S : Power) {
      if (S == u"beliebig") continue;
      EXPECT_EQ(TDMMasks::NormalisePower(S), std::optional<QString>(S)) << S.toStdString();
    }
  }
}

}  // namespace

// The small vocabulary of the mask tests, written with the builder's table
// statements, reads through the same readers as the shipped file.
namespace {

QStringList Models(TDBSearchesHandling& AHandler, const QString& AMake, bool AAlphabetical) {
  QStringList L;
  AHandler.ReadModelsFromLabel(AMake, L, sePKW, false, AAlphabetical);
  return L;
}

TEST(MaskVocabularyFolder, ReadersSeeTheFixtureRows) {
  const TMaskVocabularyFolder Folder;
  TDBSearchesHandling H;
  QStringList Makes;
  H.ReadCarlabels(Makes, sePKW, true);
  EXPECT_EQ(Makes, (QStringList{u"Alle"_s, u"Audi"_s, u"BMW"_s, u"Lada"_s}));
  EXPECT_EQ(Models(H, u"Audi"_s, false), (QStringList{u"Alle"_s, u"A4"_s, u"A6"_s}));
  EXPECT_TRUE(Models(H, u"Lada"_s, false).isEmpty());
  // The two model sorts give different orders, so a test can tell which one a mask asked for.
  EXPECT_EQ(Models(H, u"BMW"_s, false), (QStringList{u"Alle"_s, u"320"_s, u"3er Reihe (alle)"_s, u"118"_s}));
  EXPECT_EQ(Models(H, u"BMW"_s, true), (QStringList{u"Alle"_s, u"3er Reihe (alle)"_s, u"118"_s, u"320"_s}));
  EXPECT_EQ(Read(H, &TDBSearchesHandling::ReadFuel, sePKW), (QStringList{u"beliebig"_s, u"Benzin"_s, u"Diesel"_s}));
  EXPECT_TRUE(Read(H, &TDBSearchesHandling::ReadCategories, seTruckSmall).contains(u"Kombi, Kleinbus bis 9 Sitze"_s));
  // Every list a mask reads has its "any" row first, as in the shipped file.
  for (TSearchEntryType T : SearchableEntryTypes)
    for (const TAnyRowCase& C : AnyRowCases()) {
      if ((C.CarOnly && T != sePKW) || (C.NotCar && T == sePKW)) continue;
      const QStringList L = Read(H, C.Reader, T);
      ASSERT_GE(L.size(), 3) << C.Name;
      EXPECT_EQ(L.first(), QString::fromUtf16(C.Any)) << C.Name;
    }
}

TEST(MaskVocabularyFolder, OptionsEmptyTheTablesOrLeaveTheFileOut) {
  {
    const TMaskVocabularyFolder Folder({.EmptyCountries = true, .EmptyCategories = true});
    TDBSearchesHandling H;
    EXPECT_TRUE(Read(H, &TDBSearchesHandling::ReadCountries, sePKW).isEmpty());
    EXPECT_TRUE(Read(H, &TDBSearchesHandling::ReadCategories, seTruckSmall).isEmpty());
    EXPECT_EQ(Read(H, &TDBSearchesHandling::ReadFuel, sePKW).size(), 3);
  }
  {
    const TMaskVocabularyFolder Folder({.NoFile = true});
    EXPECT_THROW(TDBSearchesHandling H, EDatabaseError);
  }
  // The folder gives VARNOK_RESOURCES back: the shipped file is read again.
  TDBSearchesHandling Shipped;
  EXPECT_GT(Read(Shipped, &TDBSearchesHandling::ReadCountries, sePKW).size(), 60);
}

}  // namespace
