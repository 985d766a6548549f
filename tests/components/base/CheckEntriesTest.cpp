// The check entries a row model builds from its ad: one set per vehicle
// class, the captions of the list's caption set, the break of the first row,
// and which data modes and rows have none.

#include "DataListTestSupport.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"

#include <gtest/gtest.h>

namespace {

// Every caption of the set reads "[<name>]", so a test sees which caption an
// entry took and that it took it from the set, not from the form defaults.
TKTVDataListLanguage MarkedCaptions() {
  TKTVDataListLanguage Captions;
  // C.Member is a pointer to member, so the table entry named Klima sets Captions.Klima to
  // "[Klima]". Captions whose form default is empty, such as Liftgate, get a text this way too and
  // can be told apart.
  for (const TKTVDataListLanguage::TCaption& C : TKTVDataListLanguage::Captions())
    Captions.*C.Member = QStringLiteral("[%1]").arg(QLatin1String(C.Name));
  return Captions;
}

// Every Boolean field the ad's class adds.
void SetAllFlags(TDataEntry& AAd, bool AValue) {
  // The descriptor holds a variant of member pointers, and get_if gives null for fields that
  // aren't Boolean, which are skipped. Flag points to a member pointer: the inner star reads it,
  // and the .* applies it to the ad.
  for (const TDataFieldDesc& D : AAd.FieldDescs())
    if (auto* Flag = std::get_if<bool TDataEntry::*>(&D.Member)) AAd.**Flag = AValue;
}

// Sets one Boolean field by its name. An unknown name fails the test, but ASSERT_NE leaves only
// this helper, so the caller runs on with the flag unset. A name of a field that isn't Boolean
// makes std::get throw.
void SetFlag(TDataEntry& AAd, const char* AName, bool AValue) {
  const TDataFieldDesc* D = FindDataField(AAd, QLatin1String(AName));
  ASSERT_NE(D, nullptr) << AName;
  AAd.*std::get<bool TDataEntry::*>(D->Member) = AValue;
}

// Caption and field are listed separately because their names can differ: HasEPC shows as
// "[ParkAssistance]" on a car and as "[s5]" on a camper. Flag must match the field table's
// spelling exactly, since SetFlag looks it up.
struct TExpected {
  const char* Text;  // "[Caption]" or a fixed text
  const char* Flag;  // the ad's field
};

// The order of Entries is part of the expectation, as the tests compare position by position.
struct TClassCase {
  TSearchEntryType Type;
  std::vector<TExpected> Entries;
  int BreakAfter;  // 1-based position of the entry with DoBreak; 0: none
};

// Built once, on the first call, and shared by the tests through the reference. A new check entry
// needs a line at its exact position here, and BreakAfter must move along if the entry comes
// before the break.
const std::vector<TClassCase>& ClassCases() {
  static const std::vector<TClassCase> Cases = {
      {sePKW,
       {{"[Klima]", "HasAirCondition"}, {"[Navi]", "HasNavigation"}, {"[Leather]", "HasLeather"},
        {"[Xenon]", "HasXenon"}, {"[ParkAssistance]", "HasEPC"}, {"[Sunroof]", "HasSunroof"},
        {"[AluWheels]", "HasAluminiumWheels"}, {"[AllWheel]", "HasAllWheel"}, {"[CrashCar]", "IsCrashCar"},
        {"[ESP]", "HasESP"}, {"[ABS]", "HasABS"}, {"Sportpaket", "HasSportPackage"}},
       6},
      {seTumbril,
       {{"[ABS]", "HasABS"}, {"[EBS]", "HasEBS"}, {"[Crane]", "HasCrane"}, {"[Liftgate]", "HasLiftgate"},
        {"[Suspension]", "HasSuspension"}, {"[DiscBrake]", "HasDiscBrake"}, {"[CrashCar]", "IsCrashCar"}},
       5},
      {seTruckSmall,
       {{"[ABS]", "HasABS"}, {"[Navi]", "HasNavigation"}, {"[Klima]", "HasAirCondition"},
        {"[AllWheel]", "HasAllWheel"}, {"[SlidingDoor]", "HasSlidingDoor"}, {"[Divider]", "HasDivider"},
        {"[s10]", "HasHitch"}, {"[CrashCar]", "IsCrashCar"}},
       6},
      {seTruckBig,
       {{"[ABS]", "HasABS"}, {"[Navi]", "HasNavigation"}, {"[Klima]", "HasAirCondition"},
        {"[AllWheel]", "HasAllWheel"}, {"[Compressor]", "HasCompressor"}, {"[Crane]", "HasCrane"},
        {"[s10]", "HasHitch"}, {"[CrashCar]", "IsCrashCar"}},
       6},
      {seTrailer,
       {{"[ABS]", "HasABS"}, {"[EBS]", "HasEBS"}, {"[Suspension]", "HasSuspension"},
        {"[DiscBrake]", "HasDiscBrake"}, {"[CrashCar]", "IsCrashCar"}},
       0},
      {seTractor,
       {{"[ABS]", "HasABS"}, {"[Navi]", "HasNavigation"}, {"[Klima]", "HasAirCondition"},
        {"[AllWheel]", "HasAllWheel"}, {"[AuxiliaryHeating]", "HasAuxiliaryHeating"}, {"[EBS]", "HasEBS"},
        {"[Hydraulics]", "HasHydraulics"}, {"[Intarder]", "HasIntarder"}, {"[Compressor]", "HasCompressor"},
        {"[Retarder]", "HasRetader"}, {"[FullCasing]", "HasFullCasing"}, {"[CrashCar]", "IsCrashCar"}},
       7},
      {seCamper,
       {{"[ABS]", "HasABS"}, {"[Navi]", "HasNavigation"}, {"[Klima]", "HasAirCondition"},
        {"[AllWheel]", "HasAllWheel"}, {"[s5]", "HasEPC"}, {"Tempo.", "HasTempomat"},
        {"[s14]", "HasCentralLock"}, {"[TV]", "HasTV"}, {"[ParticleFilter]", "HasParticleFilter"},
        {"[s8]", "HasSeatHeating"}, {"[AuxiliaryHeating]", "HasAuxiliaryHeating"}, {"[s10]", "HasHitch"},
        {"[CrashCar]", "IsCrashCar"}},
       8},
      {seBike,
       {{"[ABS]", "HasABS"}, {"[Catalyzer]", "HasCatalyzer"}, {"[Kickstarter]", "HasKickStarter"},
        {"[Electrostarter]", "HasElectricStarter"}, {"[CrashCar]", "IsCrashCar"}},
       0},
  };
  return Cases;
}

// A row with the ad and the marked caption set.
struct TRow {
  // Declared before Row, so it is destroyed after it: the row keeps reading this set through the
  // pointer given to SetTranslation.
  TKTVDataListLanguage Captions = MarkedCaptions();
  TKTVDataEntry Row;
  TDataEntry* Ad = nullptr;

  explicit TRow(std::unique_ptr<TDataEntry> AAd) {
    // Fetched before the move, because AAd is empty afterwards. The row owns the ad, and Ad only
    // lets a test change its fields before InitCheckEntries.
    Ad = AAd.get();
    Row.SetCarsData(std::move(AAd));
    Row.SetTranslation(&Captions);
  }
};

// Sixteen rows in all, eight classes with the flags on and off. The entries must be there in both
// runs: a missing feature shows as an unticked box, not as a shorter list.
TEST(CheckEntries, EachClassHasItsEntriesInOrderWithTheBreakWithAllFlagsOnAndOff) {
  for (const TClassCase& C : ClassCases()) {
    for (const bool On : {true, false}) {
      SCOPED_TRACE(testing::Message() << VehicleTypeInfos[C.Type].EnumName << (On ? ", all on" : ", all off"));
      TRow R(MakeAd(C.Type));
      SetAllFlags(*R.Ad, On);
      R.Row.InitCheckEntries(dmCars);
      const _TObjectlist<TCheckEntry>& Entries = R.Row.CheckEntries();
      // Stops on a wrong count, so the loop can't index past the expected entries.
      ASSERT_EQ(Entries.Count(), int(C.Entries.size()));
      for (int I = 0; I < Entries.Count(); ++I) {
        SCOPED_TRACE(C.Entries[size_t(I)].Text);
        EXPECT_EQ(Entries[I]->Text, QString::fromUtf8(C.Entries[size_t(I)].Text));
        EXPECT_EQ(Entries[I]->Checked, On);
        EXPECT_FALSE(Entries[I]->Disabled);
        EXPECT_EQ(Entries[I]->DoBreak, I + 1 == C.BreakAfter);
      }
    }
  }
}

// Finds entries wired to each other's flags, which the run with all flags on or all off can't see.
// Each entry gets a fresh row with a single flag set, for example HasXenon, and then only index 3
// of the car's twelve may be ticked.
TEST(CheckEntries, EachEntryTicksForItsOwnFlagAlone) {
  for (const TClassCase& C : ClassCases()) {
    for (size_t On = 0; On < C.Entries.size(); ++On) {
      SCOPED_TRACE(testing::Message() << VehicleTypeInfos[C.Type].EnumName << ", " << C.Entries[On].Flag);
      TRow R(MakeAd(C.Type));
      SetAllFlags(*R.Ad, false);
      SetFlag(*R.Ad, C.Entries[On].Flag, true);
      R.Row.InitCheckEntries(dmCars);
      ASSERT_EQ(R.Row.CheckEntries().Count(), int(C.Entries.size()));
      for (int I = 0; I < R.Row.CheckEntries().Count(); ++I)
        EXPECT_EQ(R.Row.CheckEntries()[I]->Checked, size_t(I) == On) << "entry " << I + 1;
    }
  }
}

// For mpMobile the crash entry is unticked and disabled whatever the ad's flag says; for the other
// marketplace tried here it follows the flag and stays enabled. The remaining eleven entries must
// not be affected in either case.
TEST(CheckEntries, ParallelSearchCarsOfMarketplaceOneShowTheCrashEntryUncheckedAndDisabled) {
  struct TCase {
    TMarketPlaces Marketplace;
    bool IsCrashCar;
    bool Checked;
    bool Disabled;
  };
  for (const TCase& C : {TCase{mpMobile, true, false, true}, TCase{mpMobile, false, false, true},
                         TCase{TMarketPlaces(2), true, true, false}, TCase{TMarketPlaces(2), false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "marketplace " << int(C.Marketplace) << ", crash " << C.IsCrashCar);
    TRow R(MakeAd(sePKW));
    // Must come before IsCrashCar is set, since it would overwrite the case's value. With all the
    // others on, each of them is expected to be ticked.
    SetAllFlags(*R.Ad, true);
    // IsCrashCar is reached through the car class, so the cast holds only because the row was made
    // with sePKW.
    static_cast<TKFZDataEntry*>(R.Ad)->IsCrashCar = C.IsCrashCar;
    R.Ad->Marketplace = C.Marketplace;
    R.Row.InitCheckEntries(dmParallel);
    ASSERT_EQ(R.Row.CheckEntries().Count(), 12);
    for (int I = 0; I < 12; ++I) {
      const TCheckEntry* E = R.Row.CheckEntries()[I];
      // Found by its marked caption rather than by its index, so this check doesn't depend on the
      // order of the entries.
      if (E->Text == QStringLiteral("[CrashCar]")) {
        EXPECT_EQ(E->Checked, C.Checked);
        EXPECT_EQ(E->Disabled, C.Disabled);
      } else {
        EXPECT_TRUE(E->Checked) << E->Text.toStdString();
        EXPECT_FALSE(E->Disabled) << E->Text.toStdString();
      }
    }
  }
  // In the vehicle lists the same ad shows its flag.
  TRow R(MakeAd(sePKW));
  R.Ad->Marketplace = mpMobile;
  static_cast<TKFZDataEntry*>(R.Ad)->IsCrashCar = true;
  R.Row.InitCheckEntries(dmCars);
  // Index 8 is "[CrashCar]", the ninth entry in the car's list above. The rule for mpMobile must
  // not reach dmCars.
  EXPECT_TRUE(R.Row.CheckEntries()[8]->Checked);
  EXPECT_FALSE(R.Row.CheckEntries()[8]->Disabled);
}

TEST(CheckEntries, ModesAndRowsWithoutEntries) {
  struct TCase {
    const char* What;
    TSearchEntryType Type;
    TDataMode Mode;
  };
  // The first two classes do have entries in dmCars, seven and five, so here it is the mode that
  // leaves them out. The car has twelve in dmCars and in dmParallel, but none in these two lists.
  for (const TCase& C : {TCase{"trailer in the parallel search", seTumbril, dmParallel},
                         TCase{"motorcycle in the parallel search", seBike, dmParallel},
                         TCase{"car in a search list", sePKW, dmSearches},
                         TCase{"car in the sale-service list", sePKW, dmFlinkmarkt}}) {
    SCOPED_TRACE(C.What);
    TRow R(MakeAd(C.Type));
    SetAllFlags(*R.Ad, true);
    R.Row.InitCheckEntries(C.Mode);
    EXPECT_EQ(R.Row.CheckEntries().Count(), 0);
  }
  // A search row and a sale-service ad have none in any mode.
  for (const TDataMode Mode : {dmCars, dmParallel, dmSearches, dmFlinkmarkt}) {
    TKTVDataEntry Search;
    Search.SetSearchesData(MakeSearch(QStringLiteral("BMW"), 3));
    Search.InitCheckEntries(Mode);
    EXPECT_EQ(Search.CheckEntries().Count(), 0) << "search, mode " << Mode;
    TKTVDataEntry Sale;
    // Goes in through SetCarsData like a vehicle ad, so the row must decide by the ad's class and
    // not just by whether it holds an ad.
    Sale.SetCarsData(std::make_unique<TFlinkMarktDataEntry>());
    Sale.InitCheckEntries(Mode);
    EXPECT_EQ(Sale.CheckEntries().Count(), 0) << "sale service, mode " << Mode;
  }
}

// Changing a caption has no effect on entries already built; InitCheckEntries must be called again
// after a change of language.
TEST(CheckEntries, TextsAreCopiesOfTheCaptionsAtInitAndAnotherInitReplacesThem) {
  TRow R(MakeAd(seTumbril));
  // Changed after the constructor has called SetTranslation, and still picked up, because the
  // captions are read when the entries are built.
  R.Captions.ABS = QStringLiteral("Antiblockier");
  R.Row.InitCheckEntries(dmCars);
  ASSERT_EQ(R.Row.CheckEntries().Count(), 7);
  EXPECT_EQ(R.Row.CheckEntries()[0]->Text, QStringLiteral("Antiblockier"));
  R.Captions.ABS = QStringLiteral("ABS neu");
  EXPECT_EQ(R.Row.CheckEntries()[0]->Text, QStringLiteral("Antiblockier")) << "a copy, not a reference";
  R.Row.InitCheckEntries(dmCars);
  ASSERT_EQ(R.Row.CheckEntries().Count(), 7) << "replaced, not appended";
  EXPECT_EQ(R.Row.CheckEntries()[0]->Text, QStringLiteral("ABS neu"));
  // A mode without entries must also clear the seven from the call before, or a reused row would
  // keep showing them.
  R.Row.InitCheckEntries(dmSearches);
  EXPECT_EQ(R.Row.CheckEntries().Count(), 0);
}

// No SetTranslation call here: the row has to fall back to the built-in German captions instead of
// needing a set. The break stays on index 5, as it doesn't depend on the captions.
TEST(CheckEntries, WithoutACaptionSetTheFormDefaultsAreShown) {
  TKTVDataEntry Row;
  Row.SetCarsData(MakeAd(sePKW));
  Row.InitCheckEntries(dmCars);
  ASSERT_EQ(Row.CheckEntries().Count(), 12);
  EXPECT_EQ(Row.CheckEntries()[0]->Text, QStringLiteral("Klima"));
  EXPECT_EQ(Row.CheckEntries()[5]->Text, QStringLiteral("Schiebedach"));
  EXPECT_TRUE(Row.CheckEntries()[5]->DoBreak);
  EXPECT_EQ(Row.CheckEntries()[8]->Text, QStringLiteral("Unfallwagen"));
}

}  // namespace
