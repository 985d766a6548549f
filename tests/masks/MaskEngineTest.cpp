// The search-mask engine without a window: the cases every mask shares
// (MaskEngine, one instantiation per vehicle type's descriptor) and the car's
// own (MaskEngineCar), on a small vocabulary and a temporary main database.

#include "masks/KTV.Masks.Spec.KFZ.h"
#include "MaskEngineFixture.h"
#include "FakeDialogs.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the common cases need to know of a type.
struct TMaskEngineCase {
  // Besides choosing the descriptor, this value selects the table read back by the tests and is
  // the number expected in Host.Reloads.
  TSearchEntryType Type;
  QString NewCountryFallback;  // entry 1 of the New country list
  // A multi and a single list that keep values no longer offered, and a
  // value the single list does not offer.
  TMaskFieldId KeptMulti = mfFuel;
  TMaskFieldId KeptSingle = mfGear;
  // Put into the KeptSingle field whatever that field means, so it only has to be a text the list
  // does not offer.
  QString KeptValue = QStringLiteral("Halbautomatik");
};

// GoogleTest finds this function by its name and prints the type's enum name in its messages
// instead of the bytes of the parameter.
void PrintTo(const TMaskEngineCase& ACase, std::ostream* AOut) { *AOut << VehicleTypeInfos[ACase.Type].EnumName; }

// Every TEST_P below runs once for each case instantiated further down, with the fixture's own
// host and database behind it. A new vehicle type gets all these tests by adding one case.
class MaskEngine : public ::testing::TestWithParam<TMaskEngineCase>, protected TMaskEngineFixture {
protected:
  TSearchEntryType T() const { return GetParam().Type; }
};

TEST_P(MaskEngine, UntouchedNewIsTooBroadAndStoresNothing) {
  auto E = NewEngine(T(), mmNew);
  const TMaskSaveResult R = E->Save();
  EXPECT_FALSE(R.Stored);
  EXPECT_EQ(Msg(R), 156);
  // The host supplies message texts; the fixture's one answers with the number itself, so the text
  // shows which message was asked for.
  EXPECT_EQ(R.Message->Text, u"MSG156");
  EXPECT_TRUE(Rows(T()).empty());
  EXPECT_TRUE(Host.Reloads.empty());
}

TEST_P(MaskEngine, APriceBoundStoresOneActiveRowAndReloadsItsOwnType) {
  auto E = NewEngine(T(), mmNew);
  // One price bound is enough to make a search narrow. Many tests below set it only to get past
  // message 156 and reach the rule they are about.
  E->SetText(mfCostsTo, u"5000"_s);
  const TMaskSaveResult R = E->Save();
  ASSERT_TRUE(R.Stored) << Msg(R);
  const auto All = Rows(T());
  ASSERT_EQ(All.size(), 1u);
  EXPECT_TRUE(All[0]->IsActive);
  EXPECT_EQ(All[0]->CostsTo, u"5000");
  // A month that was never checked is stored as "beliebig", not as an empty text or a date.
  EXPECT_EQ(All[0]->ConstructionYearFrom, u"beliebig");
  EXPECT_EQ(All[0]->ConstructionYearTo, u"beliebig");
  EXPECT_EQ(Column(T(), "offeror"), u"0");
  // Exactly one reload, for this type alone: a store must not refresh the lists of the other
  // types.
  EXPECT_EQ(Host.Reloads, std::vector<int>{int(T())});
}

struct TPlaceCase {
  const char* Name;
  const char16_t* Radius;
  const char16_t* PostalCode;
  // The number of the expected message; 0 means that Validate has nothing to object to.
  int Message;
};

TEST_P(MaskEngine, RadiusAndPostalCodeGoTogether) {
  const TPlaceCase Cases[] = {
      {"radius without postal code", u"25 km", u"", 70},
      {"postal code without radius", u"beliebig", u"12345", 71},
      {"both", u"25 km", u"12345", 0},
  };
  for (const TPlaceCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto E = NewEngine(T(), mmNew);
    E->SetText(mfCostsTo, u"5000"_s);
    // Count() is one past the last index, so this call must be ignored and leave the start value
    // in place.
    E->Select(mfRadius, E->Single(mfRadius).Count());  // outside: nothing changes
    for (int I = 0; I < E->Single(mfRadius).Count(); ++I)
      if (E->Single(mfRadius).Text(I) == QString::fromUtf16(C.Radius)) E->Select(mfRadius, I);
    // Makes sure the radius was really found in the list. Otherwise a missing entry would leave
    // "beliebig" selected, and the case would test something else.
    ASSERT_EQ(E->Text(mfRadius), QString::fromUtf16(C.Radius));
    E->SetText(mfPostalCode, QString::fromUtf16(C.PostalCode));
    const std::optional<TMaskMessage> M = E->Validate();
    EXPECT_EQ(M ? M->Number : 0, C.Message);
  }
}

TEST_P(MaskEngine, APriceRangeTheWrongWayRoundNamesItsLabel) {
  auto E = NewEngine(T(), mmNew);
  // As plain texts "10.000" would sort before "5.000" and pass. The expected error shows that the
  // bounds are compared as numbers.
  E->SetText(mfCostsFrom, u"10.000"_s);
  E->SetText(mfCostsTo, u"5.000"_s);
  // Radius and postal code are both set, so neither 70 nor 71 can be the answer and the price
  // range is the only thing wrong.
  E->Select(mfRadius, 2);
  E->SetText(mfPostalCode, u"12345"_s);
  const TMaskSaveResult R = E->Save();
  EXPECT_EQ(Msg(R), 72);
  // Message 72 carries the label of the faulty range, which is itself fetched by number: 74 for
  // the price, 75 for the registration months.
  EXPECT_EQ(R.Message->Text, u"Fehler in 'MSG74'");
  EXPECT_TRUE(Rows(T()).empty());
}

struct TMonthCase {
  QDate From;
  QDate To;
  int Message;
};

// The day does not count. 3 May to 28 May 2018 is the same month and is refused like a reversed
// range, so "from" must lie in an earlier month than "to"; 31 March 2015 to 1 May 2018 passes.
TEST_P(MaskEngine, FirstRegistrationMonthsCompareByMonth) {
  const TMonthCase Cases[] = {
      {QDate(2018, 5, 3), QDate(2018, 5, 28), 72},
      {QDate(2018, 5, 1), QDate(2015, 3, 1), 72},
      {QDate(2015, 3, 31), QDate(2018, 5, 1), 0},
  };
  for (const TMonthCase& C : Cases) {
    SCOPED_TRACE(C.From.toString(Qt::ISODate).toStdString());
    auto E = NewEngine(T(), mmNew);
    E->SetMonth(mfYearFrom, C.From, true);
    E->SetMonth(mfYearTo, C.To, true);
    const TMaskSaveResult R = E->Save();
    EXPECT_EQ(Msg(R), C.Message);
    if (C.Message == 72) { EXPECT_EQ(R.Message->Text, u"Fehler in 'MSG75'"); }
  }
  const auto All = Rows(T());
  // All three cases share one database, so a single row means that the two refused ones stored
  // nothing. The row keeps month and year only.
  ASSERT_EQ(All.size(), 1u);
  EXPECT_EQ(All[0]->ConstructionYearFrom, u"03/2015");
  EXPECT_EQ(All[0]->ConstructionYearTo, u"05/2018");
}

// The list position is not the stored value: position 1 is stored as 2 and position 2 as 1.
// Writing the index directly would swap the two kinds of offeror.
TEST_P(MaskEngine, OfferorPositionsAreNotOrdinals) {
  const struct {
    int Position;
    const char16_t* Stored;
  } Cases[] = {{1, u"2"}, {2, u"1"}};
  for (const auto& C : Cases) {
    auto E = NewEngine(T(), mmNew);
    E->Select(mfOfferor, C.Position);
    ASSERT_TRUE(E->Save().Stored);
    // The second pass finds the row of the first still in the table. The column's values are
    // joined with '|', so the last part belongs to the row just stored.
    EXPECT_EQ(Column(T(), "offeror").split(u'|').last(), QString::fromUtf16(C.Stored)) << C.Position;
  }
}

TEST_P(MaskEngine, NewThenEditUnchangedUpdatesTheSameRow) {
  // StoreNew runs these changes on a New mask, saves it and returns the stored search, or nothing
  // if that failed.
  const auto Stored = StoreNew(T(), [](TMaskEngine& E) {
    E.SelectMake(1);
    // A make needs a model: a typed one where the mask has no model list.
    if (E.Spec().Field(mfModel)->Kind == fkText) E.SetText(mfModel, u"Profi Liner"_s);
    E.SetText(mfCostsTo, u"5000"_s);
    E.SetText(mfName, u"Meine Suche"_s);
    E.SetMonth(mfYearFrom, QDate(2015, 3, 1), true);
    E.Select(mfOfferor, 2);
    E.Select(mfRadius, 2);
    E.SetText(mfPostalCode, u"12345"_s);
  });
  ASSERT_TRUE(Stored);
  // Forgets the reload caused by storing the new search, so that the check at the end counts only
  // the one from the edit.
  Host.Reloads.clear();
  auto E = NewEngine(T(), mmEdit, Stored.get());
  const TMaskSaveResult R = E->Save();
  ASSERT_TRUE(R.Stored) << Msg(R);
  const auto All = Rows(T());
  ASSERT_EQ(All.size(), 1u);
  EXPECT_EQ(All[0]->ID, Stored->ID);
  // With no change made, loading into the mask and building the entry again must give back every
  // field as it was.
  EXPECT_TRUE(All[0]->FieldsEqual(*Stored));
  EXPECT_EQ(Host.Reloads, std::vector<int>{int(T())});
}

TEST_P(MaskEngine, SavingInEditActivatesAPausedSearch) {
  auto Stored = StoreNew(T(), [](TMaskEngine& E) { E.SetText(mfCostsTo, u"5000"_s); });
  ASSERT_TRUE(Stored);
  // Pauses the row in the table; the loaded copy is paused below, so row and copy agree before the
  // edit starts. The statement returns no rows, hence the empty callback.
  ASSERT_TRUE(Host.MainDB().DB->ReadRows(
      QStringLiteral("UPDATE %1 SET IsActive = 0;").arg(QLatin1String(VehicleTypeInfos[T()].SearchTable)), {},
      [](const TRowCursor&) {}));
  Stored->IsActive = false;
  auto E = NewEngine(T(), mmEdit, Stored.get());
  ASSERT_TRUE(E->Save().Stored);
  EXPECT_TRUE(Rows(T()).front()->IsActive);
  // The engine's own entry must follow the row; otherwise whoever reads it after the save would
  // still see a paused search.
  EXPECT_TRUE(E->Entry()->IsActive);
}

TEST_P(MaskEngine, AFailedStoreAnswers77AndKeepsTheState) {
  // A host made with false cannot store. Its reload list must stay empty too, because lists are
  // reloaded only after a successful store.
  TFakeMaskHost Offline(false);
  auto E = NewEngine(T(), mmNew, nullptr, &Offline);
  E->SetText(mfCostsTo, u"5000"_s);
  const TMaskSaveResult R = E->Save();
  EXPECT_FALSE(R.Stored);
  EXPECT_EQ(Msg(R), 77);
  EXPECT_TRUE(Offline.Reloads.empty());
  // What was typed is still there after the failure, so the dealer can press save again.
  EXPECT_EQ(E->Text(mfCostsTo), u"5000");

  // An Edit of a search whose row is gone.
  auto Missing = Blank(T());
  // The table is empty, so no row has this id. An update that finds no row counts as a failed
  // store, and it must not insert the search as a new one.
  Missing->ID = 4711;
  auto Ed = NewEngine(T(), mmEdit, Missing.get());
  EXPECT_EQ(Msg(Ed->Save()), 77);
  EXPECT_TRUE(Host.Reloads.empty());
  EXPECT_TRUE(Rows(T()).empty());
}

TEST_P(MaskEngine, CountryFallbackIsEntryOneInNewAndEntryZeroInEdit) {
  for (const TMaskMode Mode : {mmNew, mmEdit}) {
    auto Entry = MaskSpecOf(T()).NewEntry();
    auto E = NewEngine(T(), Mode, Mode == mmEdit ? Entry.get() : nullptr);
    const TMaskChoiceList& L = E->Multi(mfCountry);
    // Takes every mark away, entry 0 first, so that closing the popup has to use the fallback. New
    // falls back to entry 1, the type's home country; Edit falls back to "Beliebig", which keeps
    // an old search without countries unrestricted.
    for (int I = 0; I < L.Count(); ++I) E->SetChecked(mfCountry, I, false);
    E->ClosePopup(mfCountry);
    EXPECT_EQ(E->Text(mfCountry), Mode == mmNew ? u"["_s + GetParam().NewCountryFallback + u"]"_s : u"[Beliebig]"_s)
        << int(Mode);
  }
}

TEST_P(MaskEngine, EditKeepsValuesTheListsNoLongerOffer) {
  auto Entry = Blank(T());
  Entry->CarLabel = u"Trabant"_s;
  Entry->Model = u"601"_s;
  const TMaskField* Multi = MaskSpecOf(T()).Field(GetParam().KeptMulti);
  const TMaskField* Single = MaskSpecOf(T()).Field(GetParam().KeptSingle);
  // Field() gives null for a field the type's mask does not have, and both descriptors are used
  // just below.
  ASSERT_TRUE(Multi && Single);
  (*Entry).*std::get<QString TSearchEntry::*>(Multi->Binding) = u"Diesel;Wasserstoff"_s;
  (*Entry).*std::get<QString TSearchEntry::*>(Single->Binding) = GetParam().KeptValue;
  // A radius needs its postal code.
  if (Single->Id == mfRadius) Entry->PostalCode = u"12345"_s;
  Entry->ID = 0;
  // Stores an ordinary search only to get a row with a valid id. The edit then writes the unusual
  // values over that row.
  auto E0 = NewEngine(T(), mmNew);
  E0->SetText(mfCostsTo, u"5000"_s);
  ASSERT_TRUE(E0->Save().Stored);
  Entry->ID = Rows(T()).front()->ID;

  auto E = NewEngine(T(), mmEdit, Entry.get());
  EXPECT_EQ(E->Text(mfMake), u"Trabant");
  // Trabant is not in the make list, so it is appended as an extra entry and selected instead of
  // falling back to "Alle".
  EXPECT_TRUE(E->Single(mfMake).IsExtra(E->Single(mfMake).SelectedIndex()));
  EXPECT_EQ(E->Text(GetParam().KeptMulti), u"[Diesel, Wasserstoff]");
  EXPECT_EQ(E->Text(Single->Id), GetParam().KeptValue);
  // Validation must accept values the lists do not offer. Refusing or dropping them would change
  // an old search merely because it was opened and saved.
  const TMaskSaveResult R = E->Save();
  ASSERT_TRUE(R.Stored) << Msg(R);
  const auto All = Rows(T());
  ASSERT_EQ(All.size(), 1u);
  EXPECT_EQ(All[0]->CarLabel, u"Trabant");
  EXPECT_EQ(All[0]->Model, u"601");
  EXPECT_EQ((*All[0]).*std::get<QString TSearchEntry::*>(Multi->Binding), u"Diesel;Wasserstoff");
  EXPECT_EQ((*All[0]).*std::get<QString TSearchEntry::*>(Single->Binding), GetParam().KeptValue);
}

TEST_P(MaskEngine, EmptyCountriesAndCategoriesStillOpen) {
  // The vocabulary exists, but its country and category tables have no rows. Opening, closing the
  // popup and validating must all cope with empty lists.
  TMaskVocabularyFolder Empty({.EmptyCountries = true, .EmptyCategories = true});
  for (const TMaskMode Mode : {mmNew, mmEdit}) {
    auto Entry = MaskSpecOf(T()).NewEntry();
    std::unique_ptr<TMaskEngine> E;
    ASSERT_NO_THROW(E = NewEngine(T(), Mode, Mode == mmEdit ? Entry.get() : nullptr));
    // Types that use the designed countries do not read the table and still show all 68 entries.
    // The others are only required not to throw.
    if (MaskSpecOf(T()).Field(mfCountry)->Vocabulary == mvDesignedCountries) {
      EXPECT_EQ(E->Multi(mfCountry).Count(), 68);
    }
    E->ClosePopup(mfCountry);
    EXPECT_NO_THROW(E->Validate());
  }
}

// The car keeps the defaults: fuel as the multiple list and gear as the single one.
INSTANTIATE_TEST_SUITE_P(Car, MaskEngine, ::testing::Values(TMaskEngineCase{sePKW, u"Deutschland"_s}));
// The trailer types use the category as their multiple list, and each keeps its odd value in a
// different single list.
INSTANTIATE_TEST_SUITE_P(Trailers, MaskEngine,
                         ::testing::Values(TMaskEngineCase{seTumbril, u"Deutschland"_s, mfCategory, mfAxes},
                                           TMaskEngineCase{seTrailer, u"Deutschland"_s, mfCategory, mfTWFrom},
                                           TMaskEngineCase{seTractor, u"Deutschland"_s, mfCategory, mfGear}));
// The caravan has no gearbox: its radius keeps a value no longer offered.
INSTANTIATE_TEST_SUITE_P(Caravans, MaskEngine,
                         ::testing::Values(TMaskEngineCase{seCamper, u"Deutschland"_s, mfFuel, mfRadius, u"333 km"_s},
                                           TMaskEngineCase{seBike, u"Deutschland"_s}));
INSTANTIATE_TEST_SUITE_P(Vans, MaskEngine,
                         ::testing::Values(TMaskEngineCase{seTruckSmall, u"Deutschland"_s},
                                           TMaskEngineCase{seTruckBig, u"Deutschland"_s}));

// ---------------------------------------------------------------------------
// The car's own cases.

class MaskEngineCar : public ::testing::Test, protected TMaskEngineFixture {
protected:
  std::unique_ptr<TMaskEngine> New() { return NewEngine(sePKW, mmNew); }
  std::unique_ptr<TMaskEngine> Edit(const TKFZSearchEntry& AEntry) { return NewEngine(sePKW, mmEdit, &AEntry); }
  // Finds an entry by its text, so that the tests do not depend on the order of the vocabulary. It
  // returns -1 when the text is missing.
  static int IndexOf(const TMaskSingleChoice& L, const QString& AText) {
    for (int I = 0; I < L.Count(); ++I)
      if (L.Text(I) == AText) return I;
    return -1;
  }
  static int IndexOf(const TMaskChoiceList& L, const QString& AText) {
    for (int I = 0; I < L.Count(); ++I)
      if (L.Text(I) == AText) return I;
    return -1;
  }
  // Returns the one stored car search, which the caller then owns. Any other number of rows fails
  // the test, and an empty table gives null.
  std::unique_ptr<TKFZSearchEntry> Only() {
    auto All = Rows(sePKW);
    EXPECT_EQ(All.size(), 1u);
    if (All.empty()) return nullptr;
    return std::unique_ptr<TKFZSearchEntry>(dynamic_cast<TKFZSearchEntry*>(All[0].release()));
  }
};

TEST_F(MaskEngineCar, StartValues) {
  auto E = New();
  EXPECT_EQ(MaskSpecOf(sePKW).NewTitle, u"KTV - Neue Suchmaske (PKW)");
  EXPECT_EQ(MaskSpecOf(sePKW).EditTitle, u"KTV - Suchmaske bearbeiten");
  EXPECT_EQ(E->Text(mfMake), u"Alle");
  // As long as the make is "Alle" no models are loaded, so the model text is empty and not
  // "[Alle]".
  EXPECT_EQ(E->Text(mfModel), u"");
  for (const TMaskFieldId F : {mfBuild, mfFuel, mfColor}) EXPECT_EQ(E->Text(F), u"[beliebig]") << int(F);
  // Nothing is restricted at the start, while the fallback on closing the emptied popup is
  // Deutschland; the two are separate rules.
  EXPECT_EQ(E->Text(mfCountry), u"[Beliebig]");
  const TMaskChoiceList& C = E->Multi(mfCountry);
  ASSERT_EQ(C.Count(), 68);  // the fixture's table has three
  EXPECT_EQ(C.Text(1), u"Deutschland");
  EXPECT_EQ(C.Text(67), u"Zypern");
  EXPECT_EQ(E->Text(mfCostsFrom), u"beliebig");
  EXPECT_EQ(E->Text(mfPowerTo), u"beliebig");
  EXPECT_FALSE(E->Month(mfYearFrom).Checked);
}

struct TBroadCase {
  const char* Name;
  std::function<void(TMaskEngine&)> Change;
  // True when message 156 is expected; otherwise Validate must return no message at all.
  bool TooBroad;
};

TEST_F(MaskEngineCar, TooBroadCriteria) {
  auto Pick = [](TMaskFieldId AId, int AIndex) {
    // Captures by copy, because the returned function is run after Pick has ended.
    return [=](TMaskEngine& E) {
      // Entry 0 must go first: while "any" is checked these lists ignore clicks on other entries,
      // and the case would quietly test an untouched mask.
      E.SetChecked(AId, 0, false);
      E.SetChecked(AId, AIndex, true);
      E.ClosePopup(AId);
    };
  };
  // Equipment, country, emission class and climatisation still match too many cars on their own.
  // Each criterion after them is narrow enough alone.
  const std::vector<TBroadCase> Cases = {
      {"untouched", [](TMaskEngine&) {}, true},
      {"one equipment box", [](TMaskEngine& E) { E.SetFlag(mfABS, true); }, true},
      {"a country", Pick(mfCountry, 5), true},
      {"an emission class", [](TMaskEngine& E) { E.Select(mfEmissionClass, 2); }, true},
      {"a climatisation", [](TMaskEngine& E) { E.Select(mfClimatisation, 3); }, true},
      {"gear", [](TMaskEngine& E) { E.Select(mfGear, 1); }, false},
      {"fuel", Pick(mfFuel, 2), false},
      {"body type", Pick(mfBuild, 1), false},
      {"colour", Pick(mfColor, 1), false},
      {"kilometre bound", [](TMaskEngine& E) { E.SetText(mfKilometerTo, u"100000"_s); }, false},
      {"power bound", [](TMaskEngine& E) { E.SetText(mfPowerFrom, u"50 kW (68 PS)"_s); }, false},
      {"a checked month", [](TMaskEngine& E) { E.SetMonth(mfYearTo, QDate(2018, 1, 1), true); }, false},
      {"offeror 1", [](TMaskEngine& E) { E.Select(mfOfferor, 1); }, false},
      {"crash 1", [](TMaskEngine& E) { E.Select(mfCrashCars, 1); }, false},
      {"text golf", [](TMaskEngine& E) { E.SetText(mfTextSearch, u"golf"_s); }, false},
      {"radius with postal code",
       [](TMaskEngine& E) {
         E.Select(mfRadius, 1);
         E.SetText(mfPostalCode, u"12345"_s);
       },
       false},
  };
  for (const TBroadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new engine for each case, so that a criterion is judged alone and not together with the
    // ones before it.
    auto E = New();
    C.Change(*E);
    const std::optional<TMaskMessage> M = E->Validate();
    EXPECT_EQ(M && M->Number == 156, C.TooBroad) << (M ? M->Number : 0);
    // A narrow case must raise no other message either; the radius, for instance, would answer 70
    // without its postal code.
    if (!C.TooBroad) { EXPECT_FALSE(M.has_value()) << M->Number; }
  }
}

TEST_F(MaskEngineCar, AMakeNeedsAModel) {
  auto E = New();
  E->SelectMake(IndexOf(E->Single(mfMake), u"Audi"_s));
  // Audi has models, so the list is filled and "Alle" is checked by the engine. That counts as a
  // chosen model, and make and model together are narrow enough.
  EXPECT_EQ(E->Text(mfModel), u"[Alle]");
  EXPECT_FALSE(E->Validate().has_value());
  E->SelectMake(IndexOf(E->Single(mfMake), u"Lada"_s));
  // Lada has no models in this vocabulary. The list is emptied rather than left with Audi's
  // entries, and the missing model is answered with 69.
  EXPECT_EQ(E->Text(mfModel), u"");
  const std::optional<TMaskMessage> M = E->Validate();
  ASSERT_TRUE(M);
  EXPECT_EQ(M->Number, 69);
}

TEST_F(MaskEngineCar, RangesInOrderAndPowerNormalised) {
  auto E = New();
  E->SetText(mfKilometerFrom, u"150.000"_s);
  E->SetText(mfKilometerTo, u"100.000"_s);
  E->SetText(mfCostsFrom, u"10.000"_s);
  E->SetText(mfCostsTo, u"5.000"_s);
  std::optional<TMaskMessage> M = E->Validate();
  ASSERT_TRUE(M);
  // Kilometres and price are both reversed, but only one message is returned: the kilometre range
  // is checked before the price.
  EXPECT_EQ(M->Text, u"Fehler in 'MSG73'");

  auto P = New();
  P->SetText(mfPowerFrom, u"200 kW (272 PS)"_s);
  P->SetText(mfPowerTo, u"100 kW (136 PS)"_s);
  M = P->Validate();
  ASSERT_TRUE(M);
  EXPECT_EQ(M->Text, u"Fehler in 'MSG76'");

  auto S = New();
  S->SetText(mfPowerFrom, u"50 kW (68 PS)"_s);
  S->SetText(mfPowerTo, u"90"_s);  // typed, saved by keyboard without leaving the field
  ASSERT_TRUE(S->Save().Stored);
  // The bare number is completed to the form the list uses, even though the field was never left:
  // 90 kW is about 122.4 PS, written as 122.
  EXPECT_EQ(Only()->PowerTo, u"90 kW (122 PS)");
}

TEST_F(MaskEngineCar, ModelsFollowTheSortSettingAndTheSpecificWins) {
  for (const bool Alphabetical : {false, true}) {
    // The setting is changed before the engine is made, so each pass fills its model list under
    // its own order.
    Host.Alphabetical = Alphabetical;
    auto E = New();
    E->SelectMake(IndexOf(E->Single(mfMake), u"BMW"_s));
    QStringList Shown;
    for (int I = 0; I < E->Multi(mfModel).Count(); ++I) Shown << E->Multi(mfModel).Text(I);
    // "Alle" stays at index 0 in both orders, as the rule for the models relies on it. When
    // sorted, the series entry comes before the single models, although "118" would sort before
    // "3er" as text.
    EXPECT_EQ(Shown, Alphabetical ? (QStringList{u"Alle"_s, u"3er Reihe (alle)"_s, u"118"_s, u"320"_s})
                                  : (QStringList{u"Alle"_s, u"320"_s, u"3er Reihe (alle)"_s, u"118"_s}));
  }
  auto E = New();
  E->SelectMake(IndexOf(E->Single(mfMake), u"BMW"_s));
  // The host still sorts alphabetically after the loop; looking the model up by its text makes the
  // position irrelevant.
  E->SetChecked(mfModel, IndexOf(E->Multi(mfModel), u"320"_s), true);
  E->ClosePopup(mfModel);
  // Checking a model removes the mark from "Alle" by itself. For the fuel list the same click
  // would have been ignored.
  EXPECT_FALSE(E->Multi(mfModel).IsChecked(0));
  EXPECT_EQ(E->Text(mfModel), u"[320]");
  ASSERT_TRUE(E->Save().Stored);
  EXPECT_EQ(Only()->Model, u"320");
}

TEST_F(MaskEngineCar, AdvancedConditionAndItsClearing) {
  const QString Json = u"{\"all\":[\"golf\"]}"_s;
  auto E = New();
  E->SetText(mfCostsTo, u"5000"_s);
  // The text field now shows only a fixed notice and takes no typing. The condition itself is kept
  // apart, and Build puts it, not the notice, into the entry.
  E->AcceptAdvanced(Json);
  EXPECT_TRUE(E->TextSearchReadOnly());
  EXPECT_EQ(E->Text(mfTextSearch), u"Erweiterte Suche Aktiv!");
  EXPECT_EQ(E->Build()->TextSearch, Json);
  E->ClearTextSearch();
  EXPECT_TRUE(E->AdvancedSearch().isEmpty());
  ASSERT_TRUE(E->Save().Stored);
  auto Stored = Only();
  EXPECT_EQ(Stored->TextSearch, u"");

  // A stored condition is recognised on loading, so the edit mask opens with the same locked field
  // as after AcceptAdvanced.
  Stored->TextSearch = Json;
  auto Ed = Edit(*Stored);
  EXPECT_TRUE(Ed->TextSearchReadOnly());
  Ed->ClearTextSearch();
  EXPECT_EQ(Ed->Build()->TextSearch, u"");
  // Build makes a new entry from the fields. The loaded entry keeps its condition, so clearing the
  // field has not yet touched the original.
  EXPECT_EQ(Ed->Entry()->TextSearch, Json);
}

TEST_F(MaskEngineCar, EquipmentBoxesEachSetTheirFieldAndTheHiddenOnesNever) {
  int Boxes = 0;
  int Hidden = 0;
  for (const TMaskField& F : MaskSpecOf(sePKW).Fields) {
    if (F.Group != mgSpecial) continue;
    // Every equipment field is bound to a bool member of the entry. A binding of another type
    // would make std::get throw and end the test.
    const auto M = std::get<bool TSearchEntry::*>(F.Binding);
    // One engine for each box, so that the inner loop can demand that every other box is false.
    auto E = New();
    E->SetFlag(F.Id, true);
    const auto Built = E->Build();
    // A hidden box accepts the flag, but Build leaves its member false, so a box the dealer cannot
    // see never ends up in a search.
    EXPECT_EQ((*Built).*M, !F.Hidden) << F.Caption.toStdString();
    // No other box is set by it.
    for (const TMaskField& O : MaskSpecOf(sePKW).Fields)
      if (O.Group == mgSpecial && O.Id != F.Id) {
        EXPECT_FALSE((*Built).*std::get<bool TSearchEntry::*>(O.Binding)) << O.Caption.toStdString();
      }
    ++Boxes;
    Hidden += F.Hidden;
  }
  // The two totals guard the loop itself: if the group were empty or a box lost its group, the
  // checks above would pass without having looked at it.
  EXPECT_EQ(Boxes, 19);
  EXPECT_EQ(Hidden, 1);  // "Klima"
  auto E = New();
  E->SetFlag(mfMetallic, true);
  const auto Built = E->Build();
  const auto* Car = dynamic_cast<const TKFZSearchEntry*>(Built.get());
  ASSERT_TRUE(Car);
  // Setting this flag has no effect on a car's entry: metallic paint is never written from the
  // mask.
  EXPECT_FALSE(Car->IsMetallic);
  EXPECT_FALSE(Car->HasAirCondition);
  EXPECT_EQ(Car->DaysOld, u"");
  EXPECT_EQ(Car->Lat, 0);
  EXPECT_EQ(Car->Lon, 0);
}

TEST_F(MaskEngineCar, EditLoadsAndSavesTheStoredValues) {
  auto Built = Blank(sePKW);
  TKFZSearchEntry& S = dynamic_cast<TKFZSearchEntry&>(*Built);
  S.CostsTo = u"beliebig"_s;
  S.CarLabel = u"Audi"_s;
  S.Model = u"A4"_s;
  // Deliberately not in list order. The edit below must show and store it as Benzin, then Diesel.
  S.Fuel = u"Diesel;Benzin"_s;
  // Two awkward old values: a year without a month and a text that is no date. Both count as a
  // bound that was set, so both months open checked.
  S.ConstructionYearFrom = u"2015"_s;
  S.ConstructionYearTo = u"xx"_s;
  S.PostalRadius = u"25 km"_s;
  S.PostalCode = u"12345"_s;
  S.HasAirCondition = true;
  S.HighlightColor = 0xFF123456;
  // Stores a plain search whose id is then given to S, so that saving S in the edit mask finds a
  // row to update.
  auto Seed = New();
  Seed->SetText(mfCostsTo, u"5000"_s);
  ASSERT_TRUE(Seed->Save().Stored);
  S.ID = Rows(sePKW).front()->ID;

  auto E = Edit(S);
  // S has no name, so the mask proposes one from make, model, radius and postal code. Saving then
  // stores the proposal as the name.
  EXPECT_EQ(E->Text(mfName), u"Audi A4 Umkreis 25 km um 12345") << E->Text(mfName).toStdString();
  EXPECT_EQ(E->Text(mfFuel), u"[Benzin, Diesel]");
  // A bare year opens as 1 January of that year and is therefore saved as 01/2015. The unreadable
  // year opens as today's date.
  EXPECT_EQ(E->Month(mfYearFrom), (TMaskMonth{QDate(2015, 1, 1), true}));
  EXPECT_EQ(E->Month(mfYearTo), (TMaskMonth{QDate::currentDate(), true}));
  // The entry has only the plain air-condition flag and no climate type. The mask translates the
  // flag into the matching list entry, and saving stores it as the type.
  EXPECT_EQ(E->Text(mfClimatisation), u"Klimaanlage oder Automatik");
  EXPECT_EQ(E->Text(mfModel), u"[A4]");
  // The colour is not among those offered. It is kept as an extra one, so saving does not replace
  // it with a listed colour.
  EXPECT_TRUE(E->ColorIsExtra());
  ASSERT_TRUE(E->Save().Stored);
  const auto Stored = Only();
  EXPECT_EQ(Stored->Fuel, u"Benzin;Diesel");
  EXPECT_EQ(Stored->ConstructionYearFrom, u"01/2015");
  EXPECT_EQ(Stored->Model, u"A4");
  EXPECT_EQ(Stored->StoredName(), u"Audi A4 Umkreis 25 km um 12345");
  EXPECT_EQ(Stored->HighlightColor, 0xFF123456u);
  EXPECT_EQ(Stored->ClimateType, u"Klimaanlage oder Automatik");

  S.Model = u"A4;A6"_s;
  EXPECT_EQ(Edit(S)->Text(mfModel), u"[A4, A6]");
  // A climate type that is set takes precedence over the air-condition flag, which is still true
  // in S.
  S.ClimateType = u"Klimaautomatik"_s;
  S.Model = u"Q9"_s;
  S.HighlightColor = 10996977;
  auto E2 = Edit(S);
  EXPECT_EQ(E2->Text(mfClimatisation), u"Klimaautomatik");
  EXPECT_EQ(E2->Text(mfModel), u"[Q9]");
  ASSERT_TRUE(E2->Save().Stored);
  EXPECT_EQ(Only()->Model, u"Q9");
  EXPECT_EQ(Only()->HighlightColor, 10996977u);
}

TEST_F(MaskEngineCar, WithoutVocabularyTheFormOpensEmptyAndRefuses69) {
  TMaskVocabularyFolder None({.NoFile = true});
  for (const TMaskMode Mode : {mmNew, mmEdit}) {
    TKFZSearchEntry S;
    std::unique_ptr<TMaskEngine> E;
    ASSERT_NO_THROW(E = NewEngine(sePKW, Mode, Mode == mmEdit ? &S : nullptr));
    // Without a vocabulary even the "any" entries are missing, so each list is truly empty.
    // Closing the popup and selecting index 0 below must survive that.
    EXPECT_EQ(E->Single(mfMake).Count(), 0);
    EXPECT_EQ(E->Multi(mfFuel).Count(), 0);
    E->ClosePopup(mfFuel);
    E->Select(mfGear, 0);
    const TMaskSaveResult R = E->Save();
    // An untouched mask normally answers 156. With no make to select, the missing make or model is
    // reported first.
    EXPECT_EQ(Msg(R), 69) << int(Mode);
  }
  EXPECT_TRUE(Host.Reloads.empty());
}

// ---------------------------------------------------------------------------
// The caravan's and the motorcycle's own cases.

class MaskEngineCaravans : public ::testing::Test, protected TMaskEngineFixture {
protected:
  // Selects the entry of that text in a single-choice list.
  static void Choose(TMaskEngine& E, TMaskFieldId AId, const QString& AText) {
    // A text that is not in the list fails the test with its name, instead of leaving the old
    // selection and letting a later check fail for no visible reason.
    const TMaskSingleChoice& L = E.Single(AId);
    for (int I = 0; I < L.Count(); ++I)
      if (L.Text(I) == AText) return E.Select(AId, I);
    ADD_FAILURE() << "no entry " << AText.toStdString();
  }
  // Unchecks "any" and checks entry AIndex of a popup list, then closes it.
  static std::function<void(TMaskEngine&)> Pick(TMaskFieldId AId, int AIndex) {
    return [=](TMaskEngine& E) {
      // The "any" entry has to be unchecked before the specific one, which would otherwise be
      // ignored.
      E.SetChecked(AId, 0, false);
      E.SetChecked(AId, AIndex, true);
      E.ClosePopup(AId);
    };
  }
  // Stores AEntry as a row of its type; its id.
  int Add(TSearchEntry& AEntry) {
    int ID = 0;
    // Writes through the descriptor and not through a mask, so a test can store values that no
    // mask would produce, such as a bare year.
    EXPECT_TRUE(MaskSpecOf(AEntry.SearchEntryType()).Add(Host.MainDB(), AEntry));
    const auto All = Rows(AEntry.SearchEntryType());
    // The last row is taken as the one just added. If nothing was stored the id stays 0, which the
    // callers reject before they go on.
    if (!All.empty()) ID = All.back()->ID;
    AEntry.ID = ID;
    return ID;
  }
};

TEST_F(MaskEngineCaravans, DescriptorsAndNewStartValues) {
  const struct {
    TSearchEntryType Type;
    const char16_t* Suffix;
    QSize Size;
  } Types[] = {{seCamper, u"(Wohnwagen)", QSize(784, 479)}, {seBike, u"(Motorrad)", QSize(784, 512)}};
  for (const auto& T : Types) {
    SCOPED_TRACE(int(T.Type));
    const TMaskSpec& Spec = MaskSpecOf(T.Type);
    EXPECT_EQ(Spec.NewTitle, u"KTV - Neue Suchmaske "_s + QString::fromUtf16(T.Suffix));
    EXPECT_EQ(Spec.EditTitle, u"KTV - Suchmaske bearbeiten "_s + QString::fromUtf16(T.Suffix));
    EXPECT_EQ(Spec.DesignSize, T.Size);
    // Neither type has these car fields. Field() returns null for them, so code shared by the
    // masks must test the result before using it.
    for (const TMaskFieldId None : {mfEmissionClass, mfClimatisation, mfBuild, mfAirCondition})
      EXPECT_EQ(Spec.Field(None), nullptr) << int(None);
    auto E = NewEngine(T.Type, mmNew);
    EXPECT_EQ(E->Text(mfCategory), u"[Beliebig]");
    EXPECT_EQ(E->Text(mfFuel), u"[beliebig]");
    EXPECT_EQ(E->Text(mfColor), u"[beliebig]");
    // Unlike the car, these masks start with Deutschland already checked, not with all countries.
    EXPECT_EQ(E->Text(mfCountry), u"[Deutschland]");
    EXPECT_EQ(E->Text(mfMake), u"Alle");
    EXPECT_TRUE(E->Text(mfModel).isEmpty());
  }
  // This is why the common tests use the radius as the caravan's kept single list.
  EXPECT_EQ(MaskSpecOf(seCamper).Field(mfGear), nullptr);
  auto Bike = NewEngine(seBike, mmNew);
  for (const TMaskFieldId F : {mfGear, mfCapacityFrom, mfCapacityTo}) EXPECT_EQ(Bike->Text(F), u"beliebig") << int(F);
  EXPECT_EQ(Bike->Single(mfCapacityTo).Count(), Bike->Single(mfCapacityFrom).Count()) << "both read one list";
}

TEST_F(MaskEngineCaravans, TooBroadCriteria) {
  // The cases that hold for both types. A model text or the notification switch alone does not
  // narrow a search, while category, fuel and any price, power or kilometre bound do.
  const std::vector<TBroadCase> Shared = {
      {"untouched", [](TMaskEngine&) {}, true},
      {"a country", Pick(mfCountry, 2), true},
      {"a model text", [](TMaskEngine& E) { E.SetText(mfModel, u"Hobby"_s); }, true},
      {"the notifications", [](TMaskEngine& E) { E.SetFlag(mfAppNotify, true); }, true},
      {"category", Pick(mfCategory, 1), false},
      {"fuel", Pick(mfFuel, 2), false},
      {"colour", Pick(mfColor, 1), false},
      {"kilometre bound", [](TMaskEngine& E) { E.SetText(mfKilometerFrom, u"50000"_s); }, false},
      {"power bound", [](TMaskEngine& E) { E.SetText(mfPowerTo, u"100 kW (136 PS)"_s); }, false},
      {"price bound", [](TMaskEngine& E) { E.SetText(mfCostsFrom, u"5000"_s); }, false},
      {"a checked month", [](TMaskEngine& E) { E.SetMonth(mfYearFrom, QDate(2015, 3, 1), true); }, false},
      {"offeror 1", [](TMaskEngine& E) { E.Select(mfOfferor, 1); }, false},
      {"accident 1", [](TMaskEngine& E) { E.Select(mfCrashCars, 1); }, false},
      {"a text", [](TMaskEngine& E) { E.SetText(mfTextSearch, u"Vorzelt"_s); }, false},
      {"radius with postal code",
       [](TMaskEngine& E) {
         E.Select(mfRadius, 1);
         E.SetText(mfPostalCode, u"12345"_s);
       },
       false},
  };
  const std::vector<TBroadCase> Caravan = {
      {"one switch", [](TMaskEngine& E) { E.SetFlag(mfHitch, true); }, true},
  };
  // For a motorcycle the gear narrows the search but the capacity does not.
  const std::vector<TBroadCase> Bike = {
      {"one switch", [](TMaskEngine& E) { E.SetFlag(mfKickStarter, true); }, true},
      {"a capacity", [&](TMaskEngine& E) { Choose(E, mfCapacityFrom, u"500"_s); }, true},
      {"gear Automatik", [&](TMaskEngine& E) { Choose(E, mfGear, u"Automatik"_s); }, false},
  };
  for (const auto& [Type, Own] : {std::pair{seCamper, &Caravan}, std::pair{seBike, &Bike}}) {
    // A copy, so that one type's own cases are not carried over to the next type.
    std::vector<TBroadCase> Cases = Shared;
    Cases.insert(Cases.end(), Own->begin(), Own->end());
    for (const TBroadCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Type == seBike ? " (bike)" : " (caravan)"));
      auto E = NewEngine(Type, mmNew);
      C.Change(*E);
      const std::optional<TMaskMessage> M = E->Validate();
      // Compares the exact number, so a narrow case fails on any message and a broad one must
      // answer 156 and nothing else.
      EXPECT_EQ(M ? M->Number : 0, C.TooBroad ? 156 : 0);
    }
  }
  auto E = NewEngine(seCamper, mmNew);
  E->Select(mfRadius, 1);
  // The incomplete place is named first: the answer is 70, not 156.
  EXPECT_EQ(E->Validate()->Number, 70) << "a radius without postal code";
}

TEST_F(MaskEngineCaravans, AMakeOtherThanAlleNeedsAModelText) {
  for (const TSearchEntryType T : {seCamper, seBike}) {
    auto E = NewEngine(T, mmNew);
    Choose(*E, mfMake, u"MAN"_s);
    ASSERT_TRUE(E->Validate());
    // The make alone is refused. A model text alone is too broad as well, as the cases above show;
    // only the two together pass.
    EXPECT_EQ(E->Validate()->Number, 69) << int(T);
    E->SetText(mfModel, u"TGE"_s);
    EXPECT_FALSE(E->Validate()) << int(T);
  }
}

TEST_F(MaskEngineCaravans, KilometresTheWrongWayRoundUnlessABoundIsOpen) {
  const struct {
    const char16_t* From;
    const char16_t* To;
    int Message;
  } Cases[] = {{u"50.000", u"10.000", 72}, {u"beliebig", u"10.000", 0}, {u"50.000", u"beliebig", 0}};
  for (const auto& C : Cases) {
    auto E = NewEngine(seCamper, mmNew);
    E->SetText(mfKilometerFrom, QString::fromUtf16(C.From));
    E->SetText(mfKilometerTo, QString::fromUtf16(C.To));
    // The comparison is made only when both bounds are numbers. With "beliebig" on either side the
    // range is open and nothing can be reversed.
    const std::optional<TMaskMessage> M = E->Validate();
    EXPECT_EQ(M ? M->Number : 0, C.Message) << QString::fromUtf16(C.From).toStdString();
    if (C.Message) { EXPECT_EQ(M->Text, u"Fehler in 'MSG73'"); }
  }
}

TEST_F(MaskEngineCaravans, TypedPowerAndMotorcycleCapacityAreStoredAsChosen) {
  // The power bound is completed as on the car's mask: the typed 100 becomes "100 kW (136 PS)".
  auto Caravan = StoreNew(seCamper, [](TMaskEngine& E) { E.SetText(mfPowerFrom, u"100"_s); });
  ASSERT_TRUE(Caravan);
  EXPECT_EQ(dynamic_cast<TCamperSearchEntry&>(*Caravan).PowerFrom, u"100 kW (136 PS)");
  // No range check of the capacity: "von" above "bis" is the dealer's choice.
  auto Stored = StoreNew(seBike, [&](TMaskEngine& E) {
    Choose(E, mfCapacityFrom, u"500"_s);
    Choose(E, mfCapacityTo, u"125"_s);
    E.SetText(mfCostsTo, u"5000"_s);
  });
  auto* Bike = dynamic_cast<TBikeSearchEntry*>(Stored.get());
  ASSERT_NE(Bike, nullptr);
  EXPECT_EQ(Bike->CapacityFrom, u"500");
  EXPECT_EQ(Bike->CapacityTo, u"125");
  // A choice nobody made is stored as the list's "any" text and not as an empty one.
  EXPECT_EQ(Bike->Gear, u"beliebig");
}

TEST_F(MaskEngineCaravans, CaravanEditOpensABareYearKeepsIdAndAppNotifyAndNeverStoresMetallic) {
  TCamperSearchEntry S;
  S.SetName(u"Hobby"_s);
  S.CostsTo = u"20000"_s;
  S.ConstructionYearFrom = u"2015"_s;
  S.ConstructionYearTo = u"beliebig"_s;
  S.DoAppNotify = true;
  // Set in the stored row on purpose. The mask has no way to show it, and saving writes it back as
  // false.
  S.IsMetallic = true;
  S.HasHitch = S.HasSeatHeating = true;
  // Saving turns the search active again, so the row read back must differ from S here.
  S.IsActive = false;
  const int ID = Add(S);
  ASSERT_GT(ID, 0);

  auto E = NewEngine(seCamper, mmEdit, &S);
  EXPECT_TRUE(E->Month(mfYearFrom).Checked);
  EXPECT_EQ(E->Month(mfYearFrom).Date, QDate(2015, 1, 1));
  EXPECT_TRUE(E->Flag(mfAppNotify));
  ASSERT_TRUE(E->Save().Stored);
  const auto All = Rows(seCamper);
  ASSERT_EQ(All.size(), 1u);
  const auto& Row = dynamic_cast<const TCamperSearchEntry&>(*All[0]);
  EXPECT_EQ(Row.ID, ID);
  EXPECT_TRUE(Row.DoAppNotify);
  EXPECT_TRUE(Row.IsActive);
  EXPECT_FALSE(Row.IsMetallic);
  // The two switches come back as loaded, and the ones that were off stay off; the edit neither
  // loses nor invents equipment.
  EXPECT_TRUE(Row.HasHitch && Row.HasSeatHeating);
  EXPECT_FALSE(Row.HasABS || Row.HasSpeedControl);
  EXPECT_EQ(Row.ConstructionYearFrom, u"01/2015");
}

TEST_F(MaskEngineCaravans, MotorcycleEditKeepsValuesNoLongerOfferedAndItsSwitches) {
  TBikeSearchEntry S;
  S.SetName(u"Enduro"_s);
  S.CostsTo = u"8000"_s;
  S.ConstructionYearFrom = S.ConstructionYearTo = u"beliebig"_s;
  S.Gear = u"Halbautomatik"_s;
  // 1300 is missing from the capacity list and 125 is part of it. Both fields read the same list,
  // but only the first one gets an extra entry.
  S.CapacityFrom = u"1300"_s;
  S.CapacityTo = u"125"_s;
  S.HasABS = S.HasCatalyser = S.HasKickStarter = S.HasElectroStarter = true;
  S.DoAppNotify = true;
  const int ID = Add(S);
  ASSERT_GT(ID, 0);

  auto E = NewEngine(seBike, mmEdit, &S);
  for (const TMaskFieldId F : {mfGear, mfCapacityFrom}) {
    const TMaskSingleChoice& L = E->Single(F);
    EXPECT_TRUE(L.IsExtra(L.SelectedIndex())) << int(F);
  }
  EXPECT_EQ(E->Text(mfGear), u"Halbautomatik");
  EXPECT_EQ(E->Text(mfCapacityFrom), u"1300");
  // The extra entry belongs to the one field whose value needed it; 125 is found among the
  // ordinary entries.
  EXPECT_FALSE(E->Single(mfCapacityTo).IsExtra(E->Single(mfCapacityTo).SelectedIndex()));
  ASSERT_TRUE(E->Save().Stored);
  const auto All = Rows(seBike);
  ASSERT_EQ(All.size(), 1u);
  const auto& Row = dynamic_cast<const TBikeSearchEntry&>(*All[0]);
  EXPECT_EQ(Row.ID, ID);
  EXPECT_EQ(Row.Gear, u"Halbautomatik");
  EXPECT_EQ(Row.CapacityFrom, u"1300");
  EXPECT_EQ(Row.CapacityTo, u"125");
  // All four switches and the notification flag pass through the mask unchanged.
  EXPECT_TRUE(Row.HasABS && Row.HasCatalyser && Row.HasKickStarter && Row.HasElectroStarter);
  EXPECT_TRUE(Row.DoAppNotify);
  EXPECT_FALSE(Row.IsMetallic);
}

TEST_F(MaskEngineCaravans, CapacityListsTakeNoTypedText) {
  // The timings apply to all mask forms, not to this one alone, so the test sets them back at its
  // end.
  TMaskTimings::None();
  TFakeDialogs Dialogs;
  TBikeNewMask Form(Host, Dialogs);
  Form.show();
  Form.DoInit();
  // Lets the events queued by showing and initialising the form run before its widgets are
  // examined.
  QCoreApplication::processEvents();
  for (const QString& Name : {u"pecboCapacityFrom"_s, u"pecboCapacityTo"_s, u"pcboGear"_s}) {
    SCOPED_TRACE(Name.toStdString());
    auto* Combo = Form.findChild<QComboBox*>(Name);
    ASSERT_NE(Combo, nullptr);
    EXPECT_FALSE(Combo->isEditable());
    // In a box that is not editable, key presses only search the entries. None fits 750, so the
    // selection and the engine's value stay as they were.
    QTest::keyClicks(Combo, u"750"_s);
    EXPECT_EQ(Combo->currentText(), u"beliebig");
  }
  EXPECT_EQ(Form.Engine().Text(mfCapacityFrom), u"beliebig");
  EXPECT_TRUE(Form.findChild<QComboBox*>(u"pecboPowerFrom"_s)->isEditable()) << "the power bounds take digits";
  TMaskTimings::Designed();
}

// A main database that throws what no handler expects.
class TThrowingMaskHost final : public TFakeMaskHost {
public:
  // An int is no std::exception, so only a handler that catches everything can stop it.
  TDBHandling& MainDB() override { throw 42; }
};

// Lies outside the test because a Qt message handler is a plain function and cannot carry state of
// its own.
QStringList GWarnings;
void CollectWarning(QtMsgType AType, const QMessageLogContext&, const QString& AText) {
  if (AType == QtWarningMsg) GWarnings << AText;
}

TEST_F(MaskEngineCaravans, AnyExceptionWhileStoringIsLoggedAndAnswered77) {
  TThrowingMaskHost Throwing;
  for (const TSearchEntryType T : {seCamper, seBike}) {
    auto E = NewEngine(T, mmNew, nullptr, &Throwing);
    E->SetText(mfCostsTo, u"5000"_s);
    GWarnings.clear();
    // Installed around Save only and put back before the checks, so that nothing but the warnings
    // of the store is collected.
    const QtMessageHandler Previous = qInstallMessageHandler(&CollectWarning);
    const TMaskSaveResult R = E->Save();
    qInstallMessageHandler(Previous);
    EXPECT_FALSE(R.Stored);
    EXPECT_EQ(R.Message ? R.Message->Number : 0, 77) << int(T);
    EXPECT_TRUE(Throwing.Reloads.empty());
    // The failure must leave exactly one line in the log: message 77 tells the dealer only that
    // storing failed, not why.
    EXPECT_EQ(GWarnings.filter(u"storing the search failed"_s).size(), 1) << GWarnings.join(u'|').toStdString();
  }
}

TEST_F(MaskEngineCaravans, TheFreeTextModelTakesWhatTheNameDrops) {
  TMaskTimings::None();
  TFakeDialogs Dialogs;
  TCamperNewMask Form(Host, Dialogs);
  Form.show();
  Form.DoInit();
  QCoreApplication::processEvents();
  // The caravan's model is a text field and not a popup list, although its object name is the same
  // as on masks with a list.
  auto* Model = Form.findChild<QLineEdit*>(u"pcboModel"_s);
  auto* Name = Form.findChild<QLineEdit*>(u"peName"_s);
  ASSERT_TRUE(Model && Name);
  QTest::keyClicks(Model, u"Knaus <Sport>"_s);
  QTest::keyClicks(Name, u"Knaus <Sport>"_s);
  // The typed model reaches the engine unchanged with its angle brackets, while the name field
  // removes them as they are typed.
  EXPECT_EQ(Form.Engine().Text(mfModel), u"Knaus <Sport>");
  EXPECT_EQ(Name->text(), u"Knaus Sport");
  TMaskTimings::Designed();
}

}  // namespace
