// The van and truck masks without a window (MaskEngineVans; the common cases
// run as Vans/MaskEngine): each row runs for the van and for the truck, on the
// small vocabulary and a temporary main database.

#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "MaskEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// What differs between the two types.
struct TVanType {
  TSearchEntryType Type;
  TSearchEntryType Other;  // the other of the two
  const char16_t* NewTitle;
  const char16_t* EditTitle;
  const char16_t* OwnMake;      // only in this type's makes table
  const char16_t* OwnCategory;  // only in this type's categories table
};

// Each test below loops over this table, so a check holds for both types or the trace names the
// one that broke. Other is the type whose table has to stay empty when Type is stored. The texts
// are compared exactly, including the capital B in the first edit title and the small b in the
// second.
const TVanType VanTypes[] = {
    {seTruckSmall, seTruckBig, u"KTV - Neue Suchmaske (Transporter)", u"KTV - Suchmaske Bearbeiten (Transporter)",
     u"VW", u"Pritsche"},
    {seTruckBig, seTruckSmall, u"KTV - Neue Suchmaske (LKW)", u"KTV - Suchmaske bearbeiten (LKW)", u"Volvo",
     u"Sattelzug"},
};

// The case tables hold plain UTF-16 literals; they become a QString here, at the point of
// comparison or input.
QString Str(const char16_t* AText) { return QString::fromUtf16(AText); }

// GoogleTest builds a new fixture object for each test, but the loops over types and cases run
// inside one test. Rows stored by one pass are therefore still in the shared database during the
// next, and checks on counts or on the newest row have to allow for that.
class MaskEngineVans : public ::testing::Test, protected TMaskEngineFixture {
protected:
  // The first entry of that text; -1 when none is.
  template <class L>
  static int IndexOf(const L& AList, const QString& AText) {
    // The comparison is exact, case included. The -1 goes straight into Select or SelectMake in
    // several tests, so those check the resulting text or the stored value afterwards.
    for (int I = 0; I < AList.Count(); ++I)
      if (AList.Text(I) == AText) return I;
    return -1;
  }
  // Stores a search through a New engine after AEdit and reads it back: the
  // row of the highest id.
  std::unique_ptr<TSearchEntry> StoreNewest(TSearchEntryType AType, const std::function<void(TMaskEngine&)>& AEdit) {
    // AEdit has to narrow the search itself, as the callers do with a price, a category or a make
    // with a model, because an untouched mask is refused as too broad.
    StoreNew(AType, AEdit);
    auto All = Rows(AType);
    // Picking by id avoids relying on the order in which the rows are read. A test that stores
    // once per case piles rows up: after the third switch of one type its table holds three, and
    // the highest id is the one just stored.
    const auto Newest =
        std::max_element(All.begin(), All.end(), [](const auto& A, const auto& B) { return A->ID < B->ID; });
    // An empty table gives nullptr, which the callers catch with ASSERT_TRUE. Otherwise the entry
    // is moved out of the local vector, so the caller owns it.
    return Newest == All.end() ? nullptr : std::move(*Newest);
  }
  template <class L>
  static QStringList Texts(const L& AList) {
    // The list order is kept, so comparing the result checks order, count and spelling at once.
    QStringList R;
    for (int I = 0; I < AList.Count(); ++I) R << AList.Text(I);
    return R;
  }
  // Checks exactly the entry AText of a popup list and closes it.
  static void Pick(TMaskEngine& E, TMaskFieldId AId, const QString& AText) {
    const int I = IndexOf(E.Multi(AId), AText);
    // ASSERT leaves Pick only, not the test that called it. A missing label is recorded as a fatal
    // failure, but the caller runs on with its list unchanged.
    ASSERT_GE(I, 0) << AText.toStdString();
    // Clearing comes first because the lists do not start empty: the category has its any entry
    // checked and the country has Deutschland. Left checked, these would remain next to the wanted
    // entry or keep it from being accepted.
    for (int J = 0; J < E.Multi(AId).Count(); ++J) E.SetChecked(AId, J, false);
    E.SetChecked(AId, I, true);
    E.ClosePopup(AId);
  }
  // The one stored search of a type, as its class.
  static const TTruckSearchCriteria& AsTruck(const TSearchEntry& AEntry) {
    // The cast is to a reference, so an entry of another class throws std::bad_cast and fails the
    // test instead of reading foreign memory.
    return dynamic_cast<const TTruckSearchCriteria&>(AEntry);
  }
  int RowCount(TSearchEntryType AType) {
    // The ids arrive in one string separated by bars, so "3|7" counts as 2. The empty string needs
    // its own case, because splitting it still yields one empty part and would count as 1.
    const QString Ids = Column(AType, "ID");
    return Ids.isEmpty() ? 0 : int(Ids.split(u'|').size());
  }
};

// 0 stands for "no message", which lets the case tables state an accepted search and a refused one
// in the same column.
int Number(const std::optional<TMaskMessage>& M) { return M ? M->Number : 0; }

TEST_F(MaskEngineVans, TitlesSizeAndTheTypesOwnMakesAndCategories) {
  for (const TVanType& V : VanTypes) {
    SCOPED_TRACE(VehicleTypeInfos[V.Type].EnumName);
    const TMaskSpec& Spec = MaskSpecOf(V.Type);
    EXPECT_EQ(Spec.Type, V.Type);
    EXPECT_EQ(Spec.NewTitle, Str(V.NewTitle));
    EXPECT_EQ(Spec.EditTitle, Str(V.EditTitle));
    EXPECT_EQ(Spec.DesignSize, QSize(784, 522));
    // The factory in the spec has to create an entry of the same type, or a new search would end
    // up in the other type's table.
    EXPECT_EQ(Spec.NewEntry()->SearchEntryType(), V.Type);

    auto E = NewEngine(V.Type, mmNew);
    // Four entries are the same for both types and the last comes from the type's own table: the
    // truck list ends in Volvo, the van list in VW. A make from the wrong table would change the
    // list and fail here.
    EXPECT_EQ(Texts(E->Single(mfMake)),
              (QStringList{u"Alle"_s, u"Iveco"_s, u"MAN"_s, u"Sonstige"_s, Str(V.OwnMake)}));
    EXPECT_EQ(Texts(E->Multi(mfCategory)), (QStringList{u"Beliebig"_s, u"Kombi, Kleinbus bis 9 Sitze"_s, u"Kipper"_s,
                                                        u"Koffer"_s, Str(V.OwnCategory)}));
    EXPECT_EQ(E->Text(mfMake), u"Alle");
    EXPECT_EQ(E->Text(mfModel), u"");
    // Fields with several choices show their texts in brackets. The any entry is spelled with a
    // capital for the category and a small letter for the fuel, and both spellings matter, since
    // they are also what gets stored.
    EXPECT_EQ(E->Text(mfCategory), u"[Beliebig]");
    EXPECT_EQ(E->Text(mfFuel), u"[beliebig]");
    EXPECT_EQ(E->Text(mfCountry), u"[Deutschland]");
    // The shared lists.
    EXPECT_EQ(Texts(E->Single(mfTWFrom)), (QStringList{u"beliebig"_s, u"3.5 t"_s, u"7.49 t"_s, u"12 t"_s}));
    EXPECT_EQ(Texts(E->Single(mfAxes)), (QStringList{u"beliebig"_s, u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(Texts(E->Single(mfEmissionClass)), (QStringList{u"beliebig"_s, u"Euro 4"_s, u"Euro 5"_s, u"Euro 6"_s}));
    EXPECT_EQ(Texts(E->Multi(mfCountry)), (QStringList{u"Beliebig"_s, u"Deutschland"_s, u"Österreich"_s}));
    // A month bound has a check mark of its own in place of an any entry; unchecked means no
    // bound.
    EXPECT_FALSE(E->Month(mfYearFrom).Checked);
    EXPECT_FALSE(E->Month(mfYearTo).Checked);
    for (const TMaskFieldId F : {mfKilometerFrom, mfKilometerTo, mfPowerFrom, mfPowerTo, mfCostsFrom, mfCostsTo,
                                 mfGear, mfRadius, mfTWTo})
      EXPECT_EQ(E->Text(F), u"beliebig") << int(F);
  }
}

struct TBroadCase {
  const char* Name;
  std::function<void(TMaskEngine&)> Change;
  bool TooBroad;
};

// Each row starts from an untouched mask, which is itself too broad, and changes one criterion.
// The result therefore tells whether that criterion alone is enough to narrow the search.
TEST_F(MaskEngineVans, OnlyTheListedCriteriaNarrowTheSearch) {
  // The inner lambda outlives the call that creates it, so the field id has to be captured by
  // copy; a reference to the parameter would dangle by the time the case runs.
  const auto Flag = [](TMaskFieldId AId) { return [=](TMaskEngine& E) { E.SetFlag(AId, true); }; };
  // Index 0 is the any entry in these lists, so the rows pass 1 or more to make a real choice:
  // mfTWFrom with 1 is "3.5 t", mfEmissionClass with 2 is "Euro 5".
  const auto Choose = [](TMaskFieldId AId, int AIndex) { return [=](TMaskEngine& E) { E.Select(AId, AIndex); }; };
  const std::vector<TBroadCase> Cases = {
      {"untouched", [](TMaskEngine&) {}, true},
      {"gross weight from", Choose(mfTWFrom, 1), true},
      {"gross weight to", Choose(mfTWTo, 3), true},
      {"an axle count", Choose(mfAxes, 2), true},
      {"an emission class", Choose(mfEmissionClass, 2), true},
      {"a country", [](TMaskEngine& E) { Pick(E, mfCountry, u"Österreich"_s); }, true},
      {"ABS", Flag(mfABS), true},
      {"Klima", Flag(mfAirCondition), true},
      {"Kran", Flag(mfCrane), true},
      {"Ladebordwand", Flag(mfLiftgate), true},
      {"AHK", Flag(mfHitch), true},
      {"Allrad", Flag(mfAllWheel), true},
      {"VAT", Flag(mfMwSt), true},
      {"negotiable", Flag(mfVB), true},
      {"e-mail", Flag(mfEmailNotify), true},
      {"a model with make Alle", [](TMaskEngine& E) { E.SetText(mfModel, u"Sprinter"_s); }, true},
      {"a category", [](TMaskEngine& E) { Pick(E, mfCategory, u"Kipper"_s); }, false},
      {"a fuel", [](TMaskEngine& E) { Pick(E, mfFuel, u"Diesel"_s); }, false},
      {"a gear", Choose(mfGear, 1), false},
      {"kilometres from", [](TMaskEngine& E) { E.SetText(mfKilometerFrom, u"50000"_s); }, false},
      {"kilometres to", [](TMaskEngine& E) { E.SetText(mfKilometerTo, u"100000"_s); }, false},
      {"power from", [](TMaskEngine& E) { E.SetText(mfPowerFrom, u"50 kW (68 PS)"_s); }, false},
      {"power to", [](TMaskEngine& E) { E.SetText(mfPowerTo, u"100 kW (136 PS)"_s); }, false},
      {"price from", [](TMaskEngine& E) { E.SetText(mfCostsFrom, u"5000"_s); }, false},
      {"price to", [](TMaskEngine& E) { E.SetText(mfCostsTo, u"20000"_s); }, false},
      {"month from", [](TMaskEngine& E) { E.SetMonth(mfYearFrom, QDate(2015, 3, 1), true); }, false},
      {"month to", [](TMaskEngine& E) { E.SetMonth(mfYearTo, QDate(2018, 1, 1), true); }, false},
      {"offeror 1", Choose(mfOfferor, 1), false},
      {"accident 1", Choose(mfCrashCars, 1), false},
      {"a text", [](TMaskEngine& E) { E.SetText(mfTextSearch, u"Hochdach"_s); }, false},
      {"radius with postal code",
       [](TMaskEngine& E) {
         // The radius needs the postal code as its centre, so this is the one row that fills two
         // fields.
         E.Select(mfRadius, 2);
         E.SetText(mfPostalCode, u"12345"_s);
       },
       false},
  };
  for (const TVanType& V : VanTypes) {
    for (const TBroadCase& C : Cases) {
      SCOPED_TRACE(std::string(VehicleTypeInfos[V.Type].EnumName) + ": " + C.Name);
      // A fresh engine per case keeps the changes from adding up; with a shared one, every row
      // after the first narrowing criterion would pass.
      auto E = NewEngine(V.Type, mmNew);
      C.Change(*E);
      const std::optional<TMaskMessage> M = E->Validate();
      // Message 156 is the refusal as too broad. Validate is called without Save, so the cases
      // leave no rows behind.
      EXPECT_EQ(Number(M), C.TooBroad ? 156 : 0);
    }
  }
}

TEST_F(MaskEngineVans, AMakeNeedsATypedModel) {
  const struct {
    const char* Name;
    const char16_t* Make;
    const char16_t* Model;
    int Message;
  } Cases[] = {
      {"Alle without model", u"Alle", u"", 0},
      {"a make without model", u"MAN", u"", 69},
      {"a make with model", u"MAN", u"TGL 8.180", 0},
  };
  for (const TVanType& V : VanTypes) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(VehicleTypeInfos[V.Type].EnumName) + ": " + C.Name);
      auto E = NewEngine(V.Type, mmNew);
      // The price narrows the search beforehand. Without it the row "Alle without model" would be
      // answered with 156 and say nothing about the rule for makes.
      E->SetText(mfCostsTo, u"5000"_s);
      E->SelectMake(IndexOf(E->Single(mfMake), Str(C.Make)));
      // Guards against a make that is not in the list, where IndexOf would have handed -1 to
      // SelectMake and the expected message would be tested on the wrong make.
      ASSERT_EQ(E->Text(mfMake), Str(C.Make));
      E->SetText(mfModel, Str(C.Model));
      EXPECT_EQ(Number(E->Validate()), C.Message);
    }
  }
}

TEST_F(MaskEngineVans, AnEmptyMakeListRefuses69) {
  // Created before the loop so that the engines built inside it find a vocabulary without makes,
  // and kept in scope until the last of them is done.
  TMaskVocabularyFolder NoMakes({.EmptyMakes = true});
  for (const TVanType& V : VanTypes) {
    SCOPED_TRACE(VehicleTypeInfos[V.Type].EnumName);
    auto E = NewEngine(V.Type, mmNew);
    ASSERT_EQ(E->Single(mfMake).Count(), 0);
    ASSERT_GT(E->Multi(mfFuel).Count(), 0) << "only the makes are missing";
    // With a model typed and a price set, neither a missing model nor a search that is too broad
    // can explain the refusal. The 69 has to come from the empty list of makes.
    E->SetText(mfModel, u"Crafter"_s);
    E->SetText(mfCostsTo, u"5000"_s);
    // Save is used here rather than Validate, because the test also has to show that a refused
    // search writes no row.
    const TMaskSaveResult R = E->Save();
    EXPECT_FALSE(R.Stored);
    EXPECT_EQ(Msg(R), 69);
    EXPECT_EQ(RowCount(V.Type), 0);
  }
}

TEST_F(MaskEngineVans, RangesAreCheckedInTheirOrder) {
  const auto Km = [](const char16_t* AFrom, const char16_t* ATo) {
    // The captured values are pointers to string literals. These live as long as the program, so
    // copying the pointer is enough.
    return [=](TMaskEngine& E) {
      E.SetText(mfKilometerFrom, Str(AFrom));
      E.SetText(mfKilometerTo, Str(ATo));
    };
  };
  const auto Months = [](QDate AFrom, QDate ATo) {
    return [=](TMaskEngine& E) {
      // The true checks the month, without which the date would not count as a bound.
      E.SetMonth(mfYearFrom, AFrom, true);
      E.SetMonth(mfYearTo, ATo, true);
    };
  };
  const auto Price = [](TMaskEngine& E) {
    // The bounds have to be compared as numbers. As text "20.000" sorts before "5.000" and the
    // reversed range would look correct.
    E.SetText(mfCostsFrom, u"20.000"_s);
    E.SetText(mfCostsTo, u"5.000"_s);
  };
  const auto Power = [](TMaskEngine& E) {
    E.SetText(mfPowerFrom, u"200 kW (272 PS)"_s);
    E.SetText(mfPowerTo, u"100 kW (136 PS)"_s);
  };
  // Used by several rows, so that each combination is wrong in the same way and differs only in
  // which other ranges are wrong too.
  const auto Backwards = Months(QDate(2016, 3, 1), QDate(2015, 3, 1));
  const struct {
    const char* Name;
    // Rows with several errors apply them in the reverse of the order of checking. "All four
    // wrong" sets power, month, price and kilometres, yet reports 73 for kilometres; dropping that
    // one gives 74 for the price, then 75 for the month and 76 for the power. The reported error
    // thus follows the engine's order and not the order of input.
    std::vector<std::function<void(TMaskEngine&)>> Changes;
    // "The same month" runs from 1 March to 20 March 2015 and is still refused with 75: the day is
    // ignored and the first month has to lie before the second.
    int Label;  // 0: no message
  } Cases[] = {
      {"km 150.000 to 10.000", {Km(u"150.000", u"10.000")}, 73},
      {"km 10.000 to 150.000", {Km(u"10.000", u"150.000")}, 0},
      {"km beliebig to 10.000", {Km(u"beliebig", u"10.000")}, 0},
      {"km 150.000 to beliebig", {Km(u"150.000", u"beliebig")}, 0},
      {"March 2016 to March 2015", {Backwards}, 75},
      {"the same month", {Months(QDate(2015, 3, 1), QDate(2015, 3, 20))}, 75},
      {"March 2015 to March 2016", {Months(QDate(2015, 3, 1), QDate(2016, 3, 1))}, 0},
      {"all four wrong", {Power, Backwards, Price, Km(u"150.000", u"10.000")}, 73},
      {"price, month and power wrong", {Power, Backwards, Price}, 74},
      {"month and power wrong", {Power, Backwards}, 75},
      {"power wrong", {Power}, 76},
  };
  for (const TVanType& V : VanTypes) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(VehicleTypeInfos[V.Type].EnumName) + ": " + C.Name);
      auto E = NewEngine(V.Type, mmNew);
      for (const auto& Change : C.Changes) Change(*E);
      const std::optional<TMaskMessage> M = E->Validate();
      if (C.Label == 0) {
        EXPECT_EQ(Number(M), 0);
        continue;
      }
      // Every range error has the same number, 72. Which range is meant can be seen only in the
      // text, where the label is filled in, for example 'MSG73' for kilometres.
      EXPECT_EQ(Number(M), 72);
      // EXPECT does not stop the test, so a missing message has to be caught before it is
      // dereferenced.
      if (M) {
        EXPECT_EQ(M->Text, u"Fehler in 'MSG%1'"_s.arg(C.Label));
      }
    }
  }
}

TEST_F(MaskEngineVans, AnUntouchedNewSearchStoresTheEntryTextsInItsOwnTable) {
  for (const TVanType& V : VanTypes) {
    SCOPED_TRACE(VehicleTypeInfos[V.Type].EnumName);
    // Both types report to the same host, so the van's reload would otherwise still be listed when
    // the truck's is checked.
    Host.Reloads.clear();
    auto E = NewEngine(V.Type, mmNew);
    // One price is the least this test can change: a mask left fully untouched is refused with
    // 156.
    E->SetText(mfCostsTo, u"5000"_s);
    const TMaskSaveResult R = E->Save();
    ASSERT_TRUE(R.Stored) << Msg(R);
    EXPECT_EQ(Host.Reloads, std::vector<int>{int(V.Type)});
    const auto All = Rows(V.Type);
    ASSERT_EQ(All.size(), 1u);
    ASSERT_EQ(All[0]->SearchEntryType(), V.Type);
    const TTruckSearchCriteria& S = AsTruck(*All[0]);
    EXPECT_EQ(S.CarLabel, u"Alle");
    EXPECT_EQ(S.Model, u"");
    // The entry texts are stored without the brackets of the display and keep each list's own
    // spelling, capital for the category and small for the fuel.
    EXPECT_EQ(S.Category, u"Beliebig");
    EXPECT_EQ(S.Fuel, u"beliebig");
    EXPECT_EQ(S.Country, u"Deutschland");
    // An unchecked month is stored as the any text, not as an empty string or a date.
    EXPECT_EQ(S.ConstructionYearFrom, u"beliebig");
    EXPECT_EQ(S.ConstructionYearTo, u"beliebig");
    EXPECT_EQ(S.Offeror, ofAll);
    EXPECT_EQ(S.CrashCars, ccShow);
    EXPECT_TRUE(S.IsActive);
    EXPECT_EQ(S.CostsTo, u"5000");
    for (const QString& Any : {S.TotalWeightFrom, S.TotalWeightTo, S.Axes, S.EmissionClass, S.Gear, S.PowerFrom,
                               S.KilometerTo, S.PostalRadius})
      EXPECT_EQ(Any, u"beliebig");
    // The exception among the open criteria: this one is stored empty, not as "beliebig".
    EXPECT_EQ(S.DaysOld, u"");
  }
  // Each type wrote its own table only.
  EXPECT_EQ(RowCount(seTruckSmall), 1);
  EXPECT_EQ(RowCount(seTruckBig), 1);
}

TEST_F(MaskEngineVans, ANewTruckWritesOnlyItsTableAndItsEditRewritesThatRow) {
  for (const TVanType& V : VanTypes) {
    SCOPED_TRACE(VehicleTypeInfos[V.Type].EnumName);
    // In the shared database the truck pass would find the row stored by the van pass, and the
    // check that the other table is empty would fail.
    TFakeMaskHost Own;  // a main database of its own
    auto New = NewEngine(V.Type, mmNew, nullptr, &Own);
    New->SetText(mfCostsTo, u"5000"_s);
    ASSERT_TRUE(New->Save().Stored);
    const auto Mine = Own.Searches(V.Type);
    ASSERT_EQ(Mine.size(), 1u);
    EXPECT_TRUE(Own.Searches(V.Other).empty());

    // Mine owns the entry that is being edited and has to stay alive past this engine; its id and
    // type are also the reference for the checks that follow.
    auto Edit = NewEngine(V.Type, mmEdit, Mine[0].get(), &Own);
    Edit->SetText(mfCostsTo, u"7500"_s);
    ASSERT_TRUE(Edit->Save().Stored);
    const auto After = Own.Searches(V.Type);
    ASSERT_EQ(After.size(), 1u);
    // One row with the old id and the new price shows that the edit replaced the row and did not
    // add a second.
    EXPECT_EQ(After[0]->ID, Mine[0]->ID);
    EXPECT_EQ(After[0]->CostsTo, u"7500");
    EXPECT_TRUE(Own.Searches(V.Other).empty());
    // Each of the two saves reports one reload of its own type.
    EXPECT_EQ(Own.Reloads, (std::vector<int>{int(V.Type), int(V.Type)}));
  }
}

TEST_F(MaskEngineVans, TwoStoredCategoriesAreCheckedAndShownInListOrder) {
  for (const TVanType& V : VanTypes) {
    SCOPED_TRACE(VehicleTypeInfos[V.Type].EnumName);
    auto S = Blank(V.Type);
    // The stored order is the reverse of the list order on purpose, and the semicolon separates
    // the labels, since a label may itself contain a comma.
    dynamic_cast<TTruckSearchCriteria&>(*S).Category = u"Koffer;Kombi, Kleinbus bis 9 Sitze"_s;
    auto E = NewEngine(V.Type, mmEdit, S.get());
    const TMaskChoiceList& L = E->Multi(mfCategory);
    EXPECT_EQ(L.CheckedTexts(), (QStringList{u"Kombi, Kleinbus bis 9 Sitze"_s, u"Koffer"_s}));
    EXPECT_FALSE(L.IsChecked(0));
    // The display joins with ", ", so two categories look like three here. It cannot be split back
    // into labels; the checked entries and the stored text are what count.
    EXPECT_EQ(E->Text(mfCategory), u"[Kombi, Kleinbus bis 9 Sitze, Koffer]");
    // Building writes the labels in list order. "Koffer;Kombi..." thus comes back as
    // "Kombi...;Koffer", the same selection in a different text.
    EXPECT_EQ(AsTruck(*E->Build()).Category, u"Kombi, Kleinbus bis 9 Sitze;Koffer");
  }
}

// A label holding ", " is one category through New, Edit and a second save.
TEST_F(MaskEngineVans, ACategoryWithACommaStaysOneLabel) {
  const QString Label = u"Kombi, Kleinbus bis 9 Sitze"_s;
  for (const TVanType& V : VanTypes) {
    SCOPED_TRACE(VehicleTypeInfos[V.Type].EnumName);
    const auto Stored = StoreNewest(V.Type, [&](TMaskEngine& E) { Pick(E, mfCategory, Label); });
    ASSERT_TRUE(Stored);
    EXPECT_EQ(AsTruck(*Stored).Category, Label);

    auto E = NewEngine(V.Type, mmEdit, Stored.get());
    EXPECT_EQ(E->Multi(mfCategory).CheckedTexts(), QStringList{Label});
    // Five are the any entry, three shared categories and the type's own. Had the label been split
    // at its comma, the two halves would match no entry of the list.
    EXPECT_EQ(E->Multi(mfCategory).Count(), 5) << "no extra entry";
    EXPECT_EQ(E->Text(mfCategory), u"["_s + Label + u"]"_s);
    ASSERT_TRUE(E->Save().Stored);
    const auto All = Rows(V.Type);
    ASSERT_EQ(All.size(), 1u);
    EXPECT_EQ(AsTruck(*All[0]).Category, Label);
  }
}

TEST_F(MaskEngineVans, OfferorPositionsStoreAndLoadBothWays) {
  const struct {
    int Position;
    TOfferors Stored;
  } Cases[] = {{0, ofAll}, {1, ofDealer}, {2, ofPrivate}};
  for (const TVanType& V : VanTypes) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(VehicleTypeInfos[V.Type].EnumName) + " position " + std::to_string(C.Position));
      auto E = NewEngine(V.Type, mmNew);
      E->SetText(mfCostsTo, u"5000"_s);
      E->Select(mfOfferor, C.Position);
      // Build returns the entry without storing it, so the round trip from position to value and
      // back runs through the two engines alone and leaves the table empty.
      const auto Built = E->Build();
      EXPECT_EQ(AsTruck(*Built).Offeror, C.Stored);
      auto Ed = NewEngine(V.Type, mmEdit, Built.get());
      EXPECT_EQ(Ed->Single(mfOfferor).SelectedIndex(), C.Position);
    }
  }
}

TEST_F(MaskEngineVans, EachSwitchSetsItsOwnFieldOnly) {
  const struct {
    TMaskFieldId Id;
    // A pointer to member lets one loop read whichever flag belongs to a switch.
    bool TTruckSearchCriteria::*Member;
  } Switches[] = {
      {mfABS, &TTruckSearchCriteria::HasABS},         {mfAirCondition, &TTruckSearchCriteria::HasAirCondition},
      {mfCrane, &TTruckSearchCriteria::HasCrane},     {mfLiftgate, &TTruckSearchCriteria::HasLiftgate},
      {mfHitch, &TTruckSearchCriteria::HasHitch},     {mfAllWheel, &TTruckSearchCriteria::HasAllWheel},
  };
  for (const TVanType& V : VanTypes) {
    int Special = 0;
    // The comparison adds 1 or 0. A seventh switch in this group would fail the count and so point
    // to the table above, which has to list them all.
    for (const TMaskField& F : MaskSpecOf(V.Type).Fields) Special += F.Group == mgSpecial;
    EXPECT_EQ(Special, 6);
    for (const auto& W : Switches) {
      const TMaskField* F = MaskSpecOf(V.Type).Field(W.Id);
      // The caption is read through F in the next step, so a missing field has to end the test
      // first.
      ASSERT_NE(F, nullptr);
      SCOPED_TRACE(std::string(VehicleTypeInfos[V.Type].EnumName) + ": " + F->Caption.toStdString());
      EXPECT_EQ(F->Group, mgSpecial);
      const auto Stored = StoreNewest(V.Type, [&](TMaskEngine& E) {
        E.SetText(mfCostsTo, u"5000"_s);
        E.SetFlag(W.Id, true);
      });
      ASSERT_TRUE(Stored);
      // All six flags are read after each single switch, not just the one that was set. Two
      // switches wired to each other's fields would otherwise go unnoticed in a check of one flag.
      for (const auto& O : Switches) EXPECT_EQ(AsTruck(*Stored).*O.Member, O.Id == W.Id) << int(O.Id);
      auto Ed = NewEngine(V.Type, mmEdit, Stored.get());
      for (const auto& O : Switches) EXPECT_EQ(Ed->Flag(O.Id), O.Id == W.Id) << int(O.Id);
    }
  }
}

TEST_F(MaskEngineVans, SingleChoicesAreStoredByTextAndSelectedAgain) {
  const struct {
    TMaskFieldId Id;
    QString TTruckSearchCriteria::*Member;
    const char16_t* Text;
  } Cases[] = {
      {mfAxes, &TTruckSearchCriteria::Axes, u"2"},
      {mfTWFrom, &TTruckSearchCriteria::TotalWeightFrom, u"3.5 t"},
      {mfTWTo, &TTruckSearchCriteria::TotalWeightTo, u"12 t"},
      {mfEmissionClass, &TTruckSearchCriteria::EmissionClass, u"Euro 5"},
  };
  for (const TVanType& V : VanTypes) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(VehicleTypeInfos[V.Type].EnumName) + ": " + QString::fromUtf16(C.Text).toStdString());
      const auto Stored = StoreNewest(V.Type, [&](TMaskEngine& E) {
        E.SetText(mfCostsTo, u"5000"_s);
        // The entry is found by its text, so the test does not depend on positions in the
        // vocabulary.
        E.Select(C.Id, IndexOf(E.Single(C.Id), Str(C.Text)));
      });
      ASSERT_TRUE(Stored);
      EXPECT_EQ(AsTruck(*Stored).*C.Member, Str(C.Text));
      auto Ed = NewEngine(V.Type, mmEdit, Stored.get());
      const int Index = Ed->Single(C.Id).SelectedIndex();
      EXPECT_EQ(Ed->Text(C.Id), Str(C.Text));
      // The text alone would not be enough: a stored value the list does not know can be kept as
      // an extra entry with the same text. This shows that the stored text was matched to a
      // regular entry.
      EXPECT_FALSE(Ed->Single(C.Id).IsExtra(Index)) << "the list's own entry";
    }
  }
}

TEST_F(MaskEngineVans, TheModelIsFreeTextThatAMakeChangeLeaves) {
  // Commas, quotation marks and spaces are included because the text has to survive the database
  // and a second engine unchanged.
  const QString Model = u"Sprinter 316 CDI, \"L2H2\" 4x4"_s;
  for (const TVanType& V : VanTypes) {
    SCOPED_TRACE(VehicleTypeInfos[V.Type].EnumName);
    const auto Stored = StoreNewest(V.Type, [&](TMaskEngine& E) {
      E.SetText(mfModel, Model);
      // The make is changed twice after the model is typed. In the car mask a new make refills the
      // list of models; here the model is free text and has to stay.
      E.SelectMake(IndexOf(E.Single(mfMake), u"MAN"_s));
      EXPECT_EQ(E.Text(mfModel), Model);
      E.SelectMake(IndexOf(E.Single(mfMake), Str(V.OwnMake)));
      EXPECT_EQ(E.Text(mfModel), Model);
    });
    ASSERT_TRUE(Stored);
    EXPECT_EQ(Stored->CarLabel, Str(V.OwnMake));
    EXPECT_EQ(Stored->Model, Model);
    auto Ed = NewEngine(V.Type, mmEdit, Stored.get());
    EXPECT_EQ(Ed->Text(mfMake), Str(V.OwnMake));
    EXPECT_EQ(Ed->Text(mfModel), Model);
  }
}

}  // namespace
