// The search-mask engine of the trailer, semi-trailer and semi-tractor
// masks: what sets them apart from the car's and from each other (free-text
// model, gross weight, axles, their "too broad" criteria and range checks,
// their switches), and the trailer's axle count, which is stored now.

#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.Tumbril.h"
#include "MaskEngineFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the mask engines for seTumbril, seTrailer and seTractor and checks what comes out: the
// message number from Validate, the entry from Build, or the rows and columns read back after
// Save. The usual path is a new engine (mmNew), some field changes, Save, a read of the stored
// row, then a second engine opened on that entry with mmEdit. Cases that vary only in input sit in
// tables holding a closure that changes the engine, built by the small factories below the class.
// Tests using Only count on one row of the type, so an edit must update its row rather than add
// one.
class MaskEngineTrailers : public ::testing::Test, protected TMaskEngineFixture {
protected:
  // Reads back the single stored entry of a type as its concrete class. Any other row count fails
  // the test and gives null, as does an entry of another class, so callers assert the pointer
  // before using it.
  template <class C>
  std::unique_ptr<C> Only(TSearchEntryType AType) {
    auto All = Rows(AType);
    EXPECT_EQ(All.size(), 1u);
    if (All.size() != 1) return nullptr;
    return std::unique_ptr<C>(dynamic_cast<C*>(All[0].release()));
  }
  // Gives the position of the first entry whose text matches exactly, or -1 when there is none.
  static int IndexOf(const TMaskSingleChoice& L, const QString& AText) {
    for (int I = 0; I < L.Count(); ++I)
      if (L.Text(I) == AText) return I;
    return -1;
  }
  // Selects by visible text, so a test does not depend on the entry's position. ASSERT_GE needs a
  // void function and leaves only this helper: on a missing text the calling test goes on with the
  // selection unchanged.
  static void SelectText(TMaskEngine& E, TMaskFieldId AId, const QString& AText) {
    const int I = IndexOf(E.Single(AId), AText);
    ASSERT_GE(I, 0) << AText.toStdString();
    E.Select(AId, I);
  }
  // Folds the optional message into one number so it can be compared directly: 0 means the input
  // was accepted.
  int Validated(TMaskEngine& E) {
    const std::optional<TMaskMessage> M = E.Validate();
    return M ? M->Number : 0;
  }
};

// Unchecks entry 0 of a check list and checks entry AIndex.
std::function<void(TMaskEngine&)> Pick(TMaskFieldId AId, int AIndex) {
  // Captures by value, here and in the factories below, because the closure is stored in a case
  // table and runs after the parameters are gone.
  return [=](TMaskEngine& E) {
    // Picking does not always leave a single entry checked: for the countries, Pick(mfCountry, 2)
    // ends as "Deutschland;Österreich", because the preset Deutschland stays checked.
    E.SetChecked(AId, 0, false);
    E.SetChecked(AId, AIndex, true);
    E.ClosePopup(AId);
  };
}

std::function<void(TMaskEngine&)> Choose(TMaskFieldId AId, int AIndex) {
  return [=](TMaskEngine& E) { E.Select(AId, AIndex); };
}

std::function<void(TMaskEngine&)> Tick(TMaskFieldId AId) {
  return [=](TMaskEngine& E) { E.SetFlag(AId, true); };
}

std::function<void(TMaskEngine&)> Type(TMaskFieldId AId, const QString& AText) {
  return [=](TMaskEngine& E) { E.SetText(AId, AText); };
}

// One change to an otherwise untouched new mask, and whether the search is still too broad after
// it.
struct TBroadCase {
  TSearchEntryType Type;
  const char* Name;
  std::function<void(TMaskEngine&)> Change;
  bool TooBroad;
};

// Each case makes its change on a new mask. Axles, gross weight, countries and the switches leave
// a search too broad, while a category, a price, a month, an offeror or a text is enough; the
// semi-tractor adds gear, kilometres and power to those that suffice.
TEST_F(MaskEngineTrailers, TooBroadCriteriaOfEachType) {
  const std::vector<TBroadCase> Cases = {
      {seTumbril, "untouched", [](TMaskEngine&) {}, true},
      {seTumbril, "an axle count", Choose(mfAxes, 2), true},
      {seTumbril, "gross weight from", Choose(mfTWFrom, 1), true},
      {seTumbril, "gross weight to", Choose(mfTWTo, 3), true},
      {seTumbril, "a country", Pick(mfCountry, 2), true},
      {seTumbril, "lift gate", Tick(mfLiftgate), true},
      {seTumbril, "ABS", Tick(mfABS), true},
      {seTumbril, "crane", Tick(mfCrane), true},
      {seTumbril, "VAT and negotiation",
       [](TMaskEngine& E) {
         E.SetFlag(mfMwSt, true);
         E.SetFlag(mfVB, true);
       },
       true},
      {seTumbril, "a category", Pick(mfCategory, 2), false},
      {seTumbril, "price from", Type(mfCostsFrom, u"5000"_s), false},
      {seTumbril, "price to", Type(mfCostsTo, u"5000"_s), false},
      {seTumbril, "a checked month", [](TMaskEngine& E) { E.SetMonth(mfYearFrom, QDate(2015, 3, 1), true); }, false},
      {seTumbril, "offeror 1", Choose(mfOfferor, 1), false},
      {seTumbril, "accident 1", Choose(mfCrashCars, 1), false},
      {seTumbril, "a text", Type(mfTextSearch, u"Tandem"_s), false},
      {seTumbril, "radius with postal code",
       [](TMaskEngine& E) {
         // Radius and postal code are set together, so this case says something about the pair and
         // nothing about either one alone.
         E.Select(mfRadius, 1);
         E.SetText(mfPostalCode, u"12345"_s);
       },
       false},
      {seTrailer, "untouched", [](TMaskEngine&) {}, true},
      {seTrailer, "ABS", Tick(mfABS), true},
      {seTrailer, "gross weight from", Choose(mfTWFrom, 2), true},
      {seTrailer, "a country", Pick(mfCountry, 2), true},
      {seTrailer, "a category", Pick(mfCategory, 1), false},
      {seTrailer, "a checked month", [](TMaskEngine& E) { E.SetMonth(mfYearTo, QDate(2015, 3, 1), true); }, false},
      {seTractor, "untouched", [](TMaskEngine&) {}, true},
      {seTractor, "an axle count", Choose(mfAxes, 1), true},
      {seTractor, "gross weight to", Choose(mfTWTo, 2), true},
      {seTractor, "an emission class", Choose(mfEmissionClass, 3), true},
      {seTractor, "compressor", Tick(mfCompressor), true},
      {seTractor, "all-wheel drive", Tick(mfAllWheel), true},
      {seTractor, "ABS", Tick(mfABS), true},
      {seTractor, "hydraulics", Tick(mfHydraulic), true},
      {seTractor, "air conditioning", Tick(mfAirCondition), true},
      {seTractor, "a country", Pick(mfCountry, 2), true},
      {seTractor, "a gear", Choose(mfGear, 1), false},
      {seTractor, "kilometres from", Type(mfKilometerFrom, u"50000"_s), false},
      {seTractor, "kilometres to", Type(mfKilometerTo, u"100000"_s), false},
      {seTractor, "power from", Type(mfPowerFrom, u"100 kW (136 PS)"_s), false},
      {seTractor, "power to", Type(mfPowerTo, u"200"_s), false},
      {seTractor, "a category", Pick(mfCategory, 3), false},
      {seTractor, "offeror 2", Choose(mfOfferor, 2), false},
  };
  for (const TBroadCase& C : Cases) {
    SCOPED_TRACE(std::string(VehicleTypeInfos[C.Type].EnumName) + ": " + C.Name);
    // A new engine for each case keeps one change from narrowing the next search.
    auto E = NewEngine(C.Type, mmNew);
    C.Change(*E);
    // 156 is the "too broad" message. Expecting exactly 0 otherwise also proves that no other
    // check objects: an untouched trailer mask gives 156, and the same mask with a price from 5000
    // gives 0.
    EXPECT_EQ(Validated(*E), C.TooBroad ? 156 : 0);
  }
}

// Pins what a new mask shows before any input, then which fields each type has. Field returns
// nullptr for a field the type's mask lacks, which is how missing fields are tested here.
TEST_F(MaskEngineTrailers, StartValuesTitlesAndSizes) {
  const struct {
    TSearchEntryType Type;
    const char16_t* Suffix;
    QSize Size;
  } Types[] = {{seTumbril, u"(Anhänger)", QSize(784, 392)},
               {seTrailer, u"(Auflieger)", QSize(784, 392)},
               {seTractor, u"(SZM)", QSize(784, 522)}};
  for (const auto& T : Types) {
    SCOPED_TRACE(VehicleTypeInfos[T.Type].EnumName);
    const TMaskSpec& S = MaskSpecOf(T.Type);
    EXPECT_EQ(S.NewTitle, u"KTV - Neue Suchmaske "_s + QString::fromUtf16(T.Suffix));
    EXPECT_EQ(S.EditTitle, u"KTV - Suchmaske bearbeiten "_s + QString::fromUtf16(T.Suffix));
    EXPECT_EQ(S.DesignSize, T.Size);
    auto E = NewEngine(T.Type, mmNew);
    EXPECT_EQ(E->Text(mfMake), u"Alle");
    // Entry 0 is "Alle" and entry 1 "Iveco"; other tests call SelectMake(1) and SelectMake(2) and
    // rely on this order.
    EXPECT_EQ(E->Single(mfMake).Text(1), u"Iveco");
    EXPECT_EQ(E->Text(mfModel), u"");
    EXPECT_EQ(S.Field(mfModel)->Kind, fkText);
    // The type's own categories and the vocabulary's countries, not the car's designed list.
    EXPECT_EQ(E->Text(mfCategory), u"[Beliebig]");
    EXPECT_EQ(E->Multi(mfCategory).Text(2), u"Kipper");
    EXPECT_EQ(E->Text(mfCountry), u"[Deutschland]");
    EXPECT_EQ(E->Multi(mfCountry).Count(), 3);
    EXPECT_EQ(E->Text(mfTWFrom), u"beliebig");
    EXPECT_EQ(E->Text(mfCostsFrom), u"beliebig");
    EXPECT_EQ(E->Text(mfRadius), u"beliebig");
    EXPECT_FALSE(E->Month(mfYearFrom).Checked);
    EXPECT_FALSE(E->Month(mfYearTo).Checked);
    EXPECT_EQ(S.Field(mfFuel), nullptr);
  }
  // What each type leaves out of the trailer's fields, and what the semi-tractor adds.
  EXPECT_NE(MaskSpecOf(seTumbril).Field(mfAxes), nullptr);
  // The semi-trailer lacks all three of these, while the semi-tractor lacks only the lift gate and
  // the crane and keeps its axle count.
  for (const TMaskFieldId F : {mfAxes, mfLiftgate, mfCrane}) EXPECT_EQ(MaskSpecOf(seTrailer).Field(F), nullptr);
  for (const TMaskFieldId F : {mfLiftgate, mfCrane}) EXPECT_EQ(MaskSpecOf(seTractor).Field(F), nullptr);
  for (const TMaskFieldId F : {mfKilometerFrom, mfPowerTo, mfGear, mfEmissionClass})
    EXPECT_EQ(MaskSpecOf(seTumbril).Field(F), nullptr);
  EXPECT_EQ(NewEngine(seTractor, mmNew)->Text(mfPowerFrom), u"beliebig");
}

// Walks one engine through the four combinations of make and model. Only a chosen make with an
// empty model is refused, with message 69.
TEST_F(MaskEngineTrailers, AMakeNeedsATypedModelButAlleDoesNot) {
  for (const TSearchEntryType T : {seTumbril, seTrailer, seTractor}) {
    SCOPED_TRACE(VehicleTypeInfos[T].EnumName);
    auto E = NewEngine(T, mmNew);
    // A price makes the search narrow enough; without it the first check would return 156 instead
    // of 0.
    E->SetText(mfCostsTo, u"5000"_s);
    EXPECT_EQ(Validated(*E), 0) << "Alle without a model";
    E->SetText(mfModel, u"Tandem"_s);
    EXPECT_EQ(Validated(*E), 0) << "Alle with a model";
    E->SetText(mfModel, QString());
    E->SelectMake(2);
    EXPECT_EQ(Validated(*E), 69);
    E->SetText(mfModel, u"TGX"_s);
    EXPECT_EQ(Validated(*E), 0);
  }
}

// With a free-text model there is no list to refill, so changing the make must leave the typed
// text alone. The second make chosen, "MAN", is the one stored.
TEST_F(MaskEngineTrailers, TheTypedModelOutlivesAMakeChangeAndIsStored) {
  auto E = NewEngine(seTumbril, mmNew);
  // The quote, umlaut and angle brackets show that the text reaches the database and comes back
  // unaltered; a single quote would end a string literal if it were pasted into SQL.
  E->SetText(mfModel, u"Profi Liner 'Ö' <3>"_s);
  E->SelectMake(1);
  EXPECT_EQ(E->Text(mfModel), u"Profi Liner 'Ö' <3>");
  E->SelectMake(2);
  EXPECT_EQ(E->Text(mfModel), u"Profi Liner 'Ö' <3>");
  ASSERT_TRUE(E->Save().Stored);
  const auto S = Only<TTumbrilSearchEntry>(seTumbril);
  ASSERT_TRUE(S);
  EXPECT_EQ(S->CarLabel, u"MAN");
  EXPECT_EQ(S->Model, u"Profi Liner 'Ö' <3>");
  auto Ed = NewEngine(seTumbril, mmEdit, S.get());
  EXPECT_EQ(Ed->Text(mfModel), u"Profi Liner 'Ö' <3>");
}

// Follows the axle count through the whole cycle: chosen, written to the axes column, shown again
// in an edit and saved once more without a change.
TEST_F(MaskEngineTrailers, TheAxleCountIsStoredShownAndKept) {
  for (const TSearchEntryType T : {seTumbril, seTractor}) {
    SCOPED_TRACE(VehicleTypeInfos[T].EnumName);
    auto E = NewEngine(T, mmNew);
    E->SetText(mfCostsTo, u"5000"_s);
    SelectText(*E, mfAxes, u"2"_s);
    ASSERT_TRUE(E->Save().Stored);
    EXPECT_EQ(Column(T, "axes"), u"2");
    // Rows returns a temporary list, so the entry is moved out before that list is destroyed at
    // the end of the statement.
    const auto Stored = std::move(Rows(T).front());
    auto Ed = NewEngine(T, mmEdit, Stored.get());
    EXPECT_EQ(Ed->Text(mfAxes), u"2");
    // The stored "2" must match one of the list's own entries. An extra entry is what the engine
    // adds for a stored value its list does not offer.
    EXPECT_FALSE(Ed->Single(mfAxes).IsExtra(Ed->Single(mfAxes).SelectedIndex()));
    ASSERT_TRUE(Ed->Save().Stored);
    EXPECT_EQ(Column(T, "axes"), u"2");
    EXPECT_TRUE(Rows(T).front()->FieldsEqual(*Stored));
  }
}

// Covers rows whose axes column is NULL: reading turns NULL into "beliebig", the mask selects
// entry 0, and saving writes the word into the column.
TEST_F(MaskEngineTrailers, ATrailerStoredWithoutAxlesOpensOnBeliebigAndSavesIt) {
  auto Stored = StoreNew(seTumbril, Type(mfCostsTo, u"5000"_s));
  ASSERT_TRUE(Stored);
  // The UPDATE has no WHERE clause and so touches every row, which is fine with the one row stored
  // above. It yields no rows, hence the empty callback.
  ASSERT_TRUE(Host.MainDB().DB->ReadRows(QStringLiteral("UPDATE ktvsearches_tumbril SET axes = NULL;"), {},
                                         [](const TRowCursor&) {}));
  const auto Read = Only<TTumbrilSearchEntry>(seTumbril);
  ASSERT_TRUE(Read);
  EXPECT_EQ(Read->Axes, u"beliebig");
  auto Ed = NewEngine(seTumbril, mmEdit, Read.get());
  EXPECT_EQ(Ed->Single(mfAxes).SelectedIndex(), 0);
  ASSERT_TRUE(Ed->Save().Stored);
  EXPECT_EQ(Column(seTumbril, "axes"), u"beliebig");
}

// A stored construction year may be a bare year or month/year. "2010" loads as 1 January 2010 and
// is saved as "01/2010", while "03/2015" comes back as it was.
TEST_F(MaskEngineTrailers, AYearAloneLoadsAsJanuaryAndSavesAsAMonth) {
  auto Entry = Blank(seTumbril);
  Entry->ConstructionYearFrom = u"2010"_s;
  Entry->ConstructionYearTo = u"03/2015"_s;
  // The hand-made entry was never stored, so a seed search supplies a real row. Taking over its ID
  // gives the edit a row to save to, and Only confirms afterwards that there is still just one.
  auto Seed = NewEngine(seTumbril, mmNew);
  Seed->SetText(mfCostsTo, u"5000"_s);
  ASSERT_TRUE(Seed->Save().Stored);
  Entry->ID = Rows(seTumbril).front()->ID;
  auto E = NewEngine(seTumbril, mmEdit, Entry.get());
  EXPECT_EQ(E->Month(mfYearFrom), (TMaskMonth{QDate(2010, 1, 1), true}));
  EXPECT_EQ(E->Month(mfYearTo), (TMaskMonth{QDate(2015, 3, 1), true}));
  ASSERT_TRUE(E->Save().Stored);
  const auto S = Only<TTumbrilSearchEntry>(seTumbril);
  ASSERT_TRUE(S);
  EXPECT_EQ(S->ConstructionYearFrom, u"01/2010");
  EXPECT_EQ(S->ConstructionYearTo, u"03/2015");
}

// Gives nearly every field a value other than its start value, so one lost on the way to the
// database or back shows up. A few switches stay off to prove that setting their neighbours does
// not set them.
TEST_F(MaskEngineTrailers, EveryTrailerFieldIsSavedAndEditedUnchanged) {
  auto S = StoreNew(seTumbril, [this](TMaskEngine& E) {
    E.SetText(mfName, u"Kipper bis 5000"_s);
    E.SelectMake(1);
    E.SetText(mfModel, u"Tandem"_s);
    // Pick only builds the closure; the second pair of brackets runs it on this engine at once.
    Pick(mfCategory, 2)(E);
    SelectText(E, mfTWFrom, u"3.5 t"_s);
    SelectText(E, mfTWTo, u"12 t"_s);
    SelectText(E, mfAxes, u"3"_s);
    E.SetText(mfCostsFrom, u"1000"_s);
    // The price is stored as typed, thousands separator included, and is not reduced to a plain
    // number.
    E.SetText(mfCostsTo, u"5.000"_s);
    E.SetFlag(mfMwSt, true);
    E.Select(mfOfferor, 2);
    E.Select(mfCrashCars, 1);
    E.SetFlag(mfLiftgate, true);
    E.SetFlag(mfCrane, true);
    E.Select(mfRadius, 2);
    E.SetText(mfPostalCode, u"12345"_s);
    Pick(mfCountry, 2)(E);
    E.SetFlag(mfAppNotify, true);
    E.SetFlag(mfHighlight, true);
    E.SetColor(TMaskEngine::HighlightPalette()[3]);
  });
  ASSERT_TRUE(S);
  const auto& T = dynamic_cast<const TTumbrilSearchEntry&>(*S);
  EXPECT_EQ(T.StoredName(), u"Kipper bis 5000");
  EXPECT_EQ(T.CarLabel, u"Iveco");
  EXPECT_EQ(T.Category, u"Kipper");
  EXPECT_EQ(T.TotalWeightFrom, u"3.5 t");
  EXPECT_EQ(T.TotalWeightTo, u"12 t");
  EXPECT_EQ(T.Axes, u"3");
  EXPECT_EQ(T.CostsTo, u"5.000");
  EXPECT_TRUE(T.IsMwSt);
  EXPECT_FALSE(T.IsVB);
  EXPECT_EQ(T.Offeror, ofPrivate);
  EXPECT_EQ(T.CrashCars, ccDontShow);
  EXPECT_TRUE(T.HasLiftgate);
  EXPECT_TRUE(T.HasCrane);
  EXPECT_FALSE(T.HasABS);
  EXPECT_EQ(T.PostalRadius, u"25 km");
  EXPECT_EQ(T.Country, u"Deutschland;Österreich");
  EXPECT_TRUE(T.DoAppNotify);
  EXPECT_FALSE(T.DoEmailNotify);
  EXPECT_EQ(T.HighlightColor, TMaskEngine::HighlightPalette()[3]);
  EXPECT_TRUE(T.IsActive);
  EXPECT_EQ(T.DaysOld, u"");

  // An edit saved without any change must reproduce the stored entry field for field.
  auto Ed = NewEngine(seTumbril, mmEdit, S.get());
  EXPECT_EQ(Ed->Text(mfCountry), u"[Deutschland, Österreich]");
  EXPECT_EQ(Ed->Text(mfOfferor), Ed->Single(mfOfferor).Text(2));
  ASSERT_TRUE(Ed->Save().Stored);
  EXPECT_TRUE(Rows(seTumbril).front()->FieldsEqual(*S));
}

TEST_F(MaskEngineTrailers, ASemiTrailerKeepsItsNotificationsAndAMakeNoLongerOffered) {
  auto S = StoreNew(seTrailer, [](TMaskEngine& E) {
    E.SetText(mfCostsTo, u"5000"_s);
    E.SetFlag(mfAppNotify, true);
    E.SetFlag(mfABS, true);
  });
  ASSERT_TRUE(S);
  EXPECT_TRUE(S->DoAppNotify);
  // Changes only the entry in memory; the row still holds the make from the first save until the
  // edit below writes it.
  S->CarLabel = u"Kögel"_s;
  S->Model = u"Cargo"_s;
  auto Ed = NewEngine(seTrailer, mmEdit, S.get());
  EXPECT_TRUE(Ed->Flag(mfAppNotify));
  EXPECT_TRUE(Ed->Flag(mfABS));
  // Shown as an extra entry, not "Alle": saving something else must not widen the search.
  EXPECT_EQ(Ed->Text(mfMake), u"Kögel");
  EXPECT_TRUE(Ed->Single(mfMake).IsExtra(Ed->Single(mfMake).SelectedIndex()));
  ASSERT_TRUE(Ed->Save().Stored);
  const auto Saved = Only<TTrailerSearchEntry>(seTrailer);
  ASSERT_TRUE(Saved);
  EXPECT_TRUE(Saved->DoAppNotify);
  EXPECT_TRUE(Saved->HasABS);
  EXPECT_EQ(Saved->CarLabel, u"Kögel");
  EXPECT_EQ(Saved->Model, u"Cargo");
}

// A range case for the semi-tractor, with the full message text it must produce.
struct TRangeCase {
  const char* Name;
  std::function<void(TMaskEngine&)> Change;
  const char16_t* Message;  // nullptr: accepted
};

// Cases with two wrong ranges show which is reported first: kilometres before the price, and both
// the price and the months before the power. Every range error has the number 72, so only the text
// tells them apart.
TEST_F(MaskEngineTrailers, SemiTractorRangesInTheirOrder) {
  auto Price = [](TMaskEngine& E) {
    // As text "10.000" sorts before "5.000", so a plain string comparison would let this reversed
    // range pass.
    E.SetText(mfCostsFrom, u"10.000"_s);
    E.SetText(mfCostsTo, u"5.000"_s);
  };
  auto Kilometres = [](TMaskEngine& E) {
    E.SetText(mfKilometerFrom, u"150.000"_s);
    E.SetText(mfKilometerTo, u"100.000"_s);
  };
  auto Power = [](TMaskEngine& E) {
    E.SetText(mfPowerFrom, u"200 kW (272 PS)"_s);
    E.SetText(mfPowerTo, u"100 kW (136 PS)"_s);
  };
  auto Months = [](TMaskEngine& E) {
    E.SetMonth(mfYearFrom, QDate(2018, 5, 1), true);
    E.SetMonth(mfYearTo, QDate(2015, 3, 1), true);
  };
  const std::vector<TRangeCase> Cases = {
      {"kilometres", Kilometres, u"Fehler in 'MSG73'"},
      {"kilometres before the price",
       [&](TMaskEngine& E) {
         Price(E);
         Kilometres(E);
       },
       u"Fehler in 'MSG73'"},
      {"price before the power",
       [&](TMaskEngine& E) {
         Power(E);
         Price(E);
       },
       u"Fehler in 'MSG74'"},
      {"months before the power",
       [&](TMaskEngine& E) {
         Power(E);
         Months(E);
       },
       u"Fehler in 'MSG75'"},
      {"power", Power, u"Fehler in 'MSG76'"},
      {"kilometres and power the right way round",
       [](TMaskEngine& E) {
         E.SetText(mfKilometerFrom, u"100.000"_s);
         E.SetText(mfKilometerTo, u"150.000"_s);
         E.SetText(mfPowerFrom, u"100 kW (136 PS)"_s);
         E.SetText(mfPowerTo, u"200 kW (272 PS)"_s);
       },
       nullptr},
  };
  for (const TRangeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto E = NewEngine(seTractor, mmNew);
    C.Change(*E);
    const std::optional<TMaskMessage> M = E->Validate();
    if (!C.Message) {
      // The streamed part is evaluated only when the expectation fails, that is when M holds a
      // message, so reading M->Number is valid there.
      EXPECT_FALSE(M.has_value()) << M->Number;
      continue;
    }
    ASSERT_TRUE(M);
    EXPECT_EQ(M->Number, 72);
    EXPECT_EQ(M->Text, QString::fromUtf16(C.Message));
  }
  // The trailer and the semi-trailer have no kilometre or power check.
  for (const TSearchEntryType T : {seTumbril, seTrailer})
    for (const TMaskRange& R : MaskSpecOf(T).Ranges) EXPECT_TRUE(R.From == mfCostsFrom || R.From == mfYearFrom);
}

// Checks that power is put into its full form both on request and by Save itself. One kW is about
// 1.36 PS, so 100 becomes "100 kW (136 PS)" and 200 becomes "200 kW (272 PS)".
TEST_F(MaskEngineTrailers, SemiTractorPowerIsNormalisedAndItsSwitchesSetTheirFields) {
  auto E = NewEngine(seTractor, mmNew);
  E->SetText(mfPowerFrom, u"100"_s);
  E->NormalisePower(mfPowerFrom);
  EXPECT_EQ(E->Text(mfPowerFrom), u"100 kW (136 PS)");
  E->SetText(mfPowerTo, u"200"_s);  // saved without leaving the field
  ASSERT_TRUE(E->Save().Stored);
  const auto S = Only<TTractorSearchEntry>(seTractor);
  ASSERT_TRUE(S);
  EXPECT_EQ(S->PowerFrom, u"100 kW (136 PS)");
  EXPECT_EQ(S->PowerTo, u"200 kW (272 PS)");

  // Pairs each switch with the entry field it must set, through a pointer to member, so one loop
  // can compare them all.
  const struct {
    TMaskFieldId Switch;
    bool TTractorSearchEntry::*Field;
  } Switches[] = {{mfCompressor, &TTractorSearchEntry::HasCompressor},
                  {mfAllWheel, &TTractorSearchEntry::HasAllWheel},
                  {mfABS, &TTractorSearchEntry::HasABS},
                  {mfHydraulic, &TTractorSearchEntry::HasHydraulic},
                  {mfAirCondition, &TTractorSearchEntry::HasAirCondition}};
  // "Besonderheiten" shows them in this order.
  std::vector<TMaskFieldId> Shown;
  // The order of the fields in the mask's specification is the display order, so filtering by
  // group is enough to check it.
  for (const TMaskField& F : MaskSpecOf(seTractor).Fields)
    if (F.Group == mgSpecial) Shown.push_back(F.Id);
  EXPECT_EQ(Shown, (std::vector<TMaskFieldId>{mfCompressor, mfAllWheel, mfABS, mfHydraulic, mfAirCondition}));
  // Turns on one switch at a time and compares all five fields. Exactly one may be true, which
  // exposes two switches wired to each other's field as well as one that sets nothing.
  for (const auto& On : Switches) {
    auto Sw = NewEngine(seTractor, mmNew);
    Sw->SetFlag(On.Switch, true);
    const auto Built = Sw->Build();
    // B refers into the object that Built owns, so Built has to stay alive through the
    // comparisons.
    const auto& B = dynamic_cast<const TTractorSearchEntry&>(*Built);
    for (const auto& Other : Switches) EXPECT_EQ(B.*Other.Field, Other.Switch == On.Switch) << int(On.Switch);
  }
}

// The semi-tractor mask has no fuel field, so Fuel has to come out as a default-constructed entry
// has it. Comparing with Fresh avoids repeating that default here.
TEST_F(MaskEngineTrailers, SemiTractorFuelStaysAsANewSearchHasIt) {
  const TTractorSearchEntry Fresh;
  auto E = NewEngine(seTractor, mmNew);
  E->SelectMake(1);
  // A chosen make needs a model, otherwise validation answers 69.
  E->SetText(mfModel, u"TGX"_s);
  SelectText(*E, mfGear, u"Automatik"_s);
  SelectText(*E, mfEmissionClass, u"Euro 6"_s);
  E->SetText(mfKilometerTo, u"150000"_s);
  ASSERT_TRUE(E->Save().Stored);
  auto S = Only<TTractorSearchEntry>(seTractor);
  ASSERT_TRUE(S);
  EXPECT_EQ(S->Fuel, Fresh.Fuel);
  EXPECT_EQ(S->Gear, u"Automatik");
  EXPECT_EQ(S->EmissionClass, u"Euro 6");
  EXPECT_EQ(S->KilometerTo, u"150000");
  // An Edit builds a new search from its fields as well.
  S->Fuel = u"Diesel"_s;
  auto Ed = NewEngine(seTractor, mmEdit, S.get());
  // Only Fuel differs from the stored entry: Build does not carry "Diesel" over but starts again
  // from the default, while the gear, which does have a field, is kept.
  EXPECT_FALSE(Ed->Build()->FieldsEqual(*S));
  EXPECT_EQ(dynamic_cast<const TTractorSearchEntry&>(*Ed->Build()).Fuel, Fresh.Fuel);
  EXPECT_EQ(dynamic_cast<const TTractorSearchEntry&>(*Ed->Build()).Gear, u"Automatik");
}

}  // namespace
