// The parallel-search form's decisions without a widget: the checks before a
// search starts, the search built from the fields, and a search shown in the
// fields again.

#include "masks/KTV.App.Messages.h"
#include "services/search/KTV.Data.ParallelSearch.h"
#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Database.Helper.h"
#include "masks/KTV.Masks.ParallelSearch.Logic.h"
#include "MaskVocabularyFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// "MSG<n>", and KTVMsg::MaskRangeError with its placeholder.
class TTexts final : public IMessageTexts {
public:
  // The quotes in texts such as "Fehler in 'MSG73'" are in neither template, so they come with the
  // field name the check puts in for %s. That name is itself a message text, and its number shows
  // which field was refused.
  QString GetMSG(int ANumber) const override {
    return ANumber == KTVMsg::MaskRangeError ? u"Fehler in %s"_s : u"MSG%1"_s.arg(ANumber);
  }
};

// The fields as a fresh form shows them: make "Alle", every list on its
// "any" entry (the countries on "Deutschland"), open ranges, months off.
TParallelSearchInput FreshInput() {
  // Each case starts from this input and changes only the fields it is about. It has to pass
  // CheckInput as it stands, or a case would be refused for something it did not set.
  TParallelSearchInput I;
  I.Make = u"Alle"_s;
  I.Models.SetEntries({});
  I.Build.SetEntries({u"beliebig"_s, u"Kombi"_s, u"Limousine"_s});
  I.Fuel.SetEntries({u"beliebig"_s, u"Benzin"_s, u"Diesel"_s});
  I.Color.SetEntries({u"beliebig"_s, u"Blau"_s, u"Rot"_s});
  I.Country.SetEntries({u"Beliebig"_s, u"Deutschland"_s, u"Österreich"_s});
  // SetEntries is followed by a close because closing a list with nothing checked checks its
  // fallback entry: the first one with false, the second one with true, which makes the country
  // "Deutschland".
  for (TMaskChoiceList* L : {&I.Build, &I.Fuel, &I.Color}) CloseParallelList(*L, false);
  CloseParallelList(I.Country, true);
  for (QString* Bound : {&I.CostsFrom, &I.CostsTo, &I.KilometerFrom, &I.KilometerTo, &I.PowerFrom, &I.PowerTo})
    *Bound = u"beliebig"_s;
  I.Radius = u"beliebig"_s;
  I.Gear = u"beliebig"_s;
  I.EmissionClass = u"beliebig"_s;
  // Both bounds hold the same month, which CheckInput refuses when both boxes are on. Only the
  // false flags let a fresh form pass.
  I.YearFrom = {QDate(2026, 3, 14), false};
  I.YearTo = {QDate(2026, 3, 14), false};
  return I;
}

// The fields in which two searches differ, by name.
QStringList DifferentFields(const TSearchEntry& A, const TSearchEntry& B) {
  // An empty list means equal in all compared fields. Names are collected rather than a bool
  // returned, so that a failed comparison prints which fields differ.
  QStringList R;
  const struct {
    const char* Name;
    QString TSearchEntry::*Member;
  } Base[] = {{"CarLabel", &TSearchEntry::CarLabel},
              {"Model", &TSearchEntry::Model},
              {"CostsFrom", &TSearchEntry::CostsFrom},
              {"CostsTo", &TSearchEntry::CostsTo},
              {"ConstructionYearFrom", &TSearchEntry::ConstructionYearFrom},
              {"ConstructionYearTo", &TSearchEntry::ConstructionYearTo},
              {"KilometerFrom", &TSearchEntry::KilometerFrom},
              {"KilometerTo", &TSearchEntry::KilometerTo},
              {"PostalRadius", &TSearchEntry::PostalRadius},
              {"PostalCode", &TSearchEntry::PostalCode},
              {"TextSearch", &TSearchEntry::TextSearch}};
  // F.Member binds before the .* operator, so this reads the member of A and of B that the table
  // row points to.
  for (const auto& F : Base)
    if (A.*F.Member != B.*F.Member) R << QLatin1String(F.Name);
  if (A.IsActive != B.IsActive) R << u"IsActive"_s;
  // The described fields differ in type, so the generic lambda compares each through whichever
  // member pointer its description holds. The descriptions are taken from A alone; B is read
  // through the same ones.
  for (const TSearchFieldDesc& D : A.FieldDescs())
    if (!std::visit([&](auto AMember) { return A.*AMember == B.*AMember; }, D.Member)) R << QLatin1String(D.Name);
  return R;
}

// One change to a fresh input and the refusal it must lead to. Text is compared only when Message
// is not 0.
struct TCheckCase {
  const char* Name;
  std::function<void(TParallelSearchInput&)> Change;
  int Message;  // 0: passes
  QString Text;
};

// Cases with two faults at once pin the order of the checks: kilometres are reported before the
// price, and the first registration before the power.
TEST(ParallelSearchLogic, TheChecksRefuseInTheirOrderWithTheRightMessage) {
  // All range refusals share the number 72, so only the text tells them apart: MSG73 for
  // kilometres, MSG74 for the price, MSG75 for the first registration and MSG76 for the power.
  const QString Km = u"Fehler in 'MSG73'"_s;
  const TCheckCase Cases[] = {
      {"make Alle without model", [](TParallelSearchInput&) {}, 0, {}},
      {"no make", [](TParallelSearchInput& I) { I.Make.clear(); }, 69, u"MSG69"_s},
      {"Audi without model",
       [](TParallelSearchInput& I) {
         // Filling the list checks nothing, not even "Alle". A make other than "Alle" with no
         // model checked is refused with the same number as a missing make.
         I.Make = u"Audi"_s;
         I.Models.SetEntries({u"Alle"_s, u"A4"_s});
       },
       69, u"MSG69"_s},
      {"Audi A4",
       [](TParallelSearchInput& I) {
         I.Make = u"Audi"_s;
         I.Models.SetEntries({u"Alle"_s, u"A4"_s});
         // Index 1 is "A4", as "Alle" stands at 0.
         I.Models.SetChecked(1, true);
       },
       0, {}},
      {"postal code with radius beliebig", [](TParallelSearchInput& I) { I.PostalCode = u"10115"_s; }, 71, u"MSG71"_s},
      {"radius without postal code", [](TParallelSearchInput& I) { I.Radius = u"50 km"_s; }, 70, u"MSG70"_s},
      {"radius with postal code",
       [](TParallelSearchInput& I) {
         // Radius and postal code go together: the two cases above set one without the other and
         // get 71 for the lone code and 70 for the lone radius.
         I.Radius = u"50 km"_s;
         I.PostalCode = u"10115"_s;
       },
       0, {}},
      {"kilometres reversed",
       [](TParallelSearchInput& I) {
         I.KilometerFrom = u"150000"_s;
         I.KilometerTo = u"100000"_s;
       },
       72, Km},
      {"kilometres and price reversed",
       [](TParallelSearchInput& I) {
         // The price is reversed too, 20000 to 5000, yet the answer names the kilometres.
         I.CostsFrom = u"20000"_s;
         I.CostsTo = u"5000"_s;
         I.KilometerFrom = u"150000"_s;
         I.KilometerTo = u"100000"_s;
       },
       72, Km},
      {"price reversed",
       [](TParallelSearchInput& I) {
         I.CostsFrom = u"20000"_s;
         I.CostsTo = u"5000"_s;
       },
       72, u"Fehler in 'MSG74'"_s},
      {"a reversed bound beside beliebig",
       [](TParallelSearchInput& I) { I.KilometerFrom = u"150000"_s; }, 0, {}},
      {"first registration in one month",
       [](TParallelSearchInput& I) {
         // The 1st and the 28th of March 2015 are the same month, and equal months are refused
         // like reversed ones: the day does not count.
         I.YearFrom = {QDate(2015, 3, 1), true};
         I.YearTo = {QDate(2015, 3, 28), true};
       },
       72, u"Fehler in 'MSG75'"_s},
      {"von a year after bis",
       [](TParallelSearchInput& I) {
         I.YearFrom = {QDate(2016, 3, 1), true};
         I.YearTo = {QDate(2015, 3, 1), true};
       },
       72, u"Fehler in 'MSG75'"_s},
      {"von a year before bis",
       [](TParallelSearchInput& I) {
         I.YearFrom = {QDate(2014, 3, 1), true};
         I.YearTo = {QDate(2015, 3, 1), true};
       },
       0, {}},
      {"only one box on",
       [](TParallelSearchInput& I) {
         // The dates are reversed, but a bound whose box is off is open, so there is nothing to
         // compare.
         I.YearFrom = {QDate(2016, 3, 1), true};
         I.YearTo = {QDate(2015, 3, 1), false};
       },
       0, {}},
      {"power reversed",
       [](TParallelSearchInput& I) {
         I.PowerFrom = u"75 kW (102 PS)"_s;
         I.PowerTo = u"60 kW (82 PS)"_s;
       },
       72, u"Fehler in 'MSG76'"_s},
      {"power after the month check",
       [](TParallelSearchInput& I) {
         I.PowerFrom = u"75 kW (102 PS)"_s;
         I.PowerTo = u"60 kW (82 PS)"_s;
         I.YearFrom = {QDate(2016, 3, 1), true};
         I.YearTo = {QDate(2015, 3, 1), true};
       },
       72, u"Fehler in 'MSG75'"_s},
  };
  const TTexts Texts;
  for (const TCheckCase& C : Cases) {
    // A new input for each case keeps one case's change out of the next.
    TParallelSearchInput Input = FreshInput();
    C.Change(Input);
    const std::optional<TMaskMessage> Refused = CheckInput(Input, Texts);
    if (C.Message == 0) {
      EXPECT_FALSE(Refused.has_value()) << C.Name << ": " << (Refused ? Refused->Text.toStdString() : "");
      continue;
    }
    // Refused is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(Refused.has_value()) << C.Name;
    EXPECT_EQ(Refused->Number, C.Message) << C.Name;
    EXPECT_EQ(Refused->Text, C.Text) << C.Name;
  }
}

// Three numberings meet here: the position in the box, the enum value and the number sent. Dealer
// is position 1 but is sent as 2, private is position 2 but is sent as 1, so a position must not
// be passed on as it is. Loading the search has to lead back to the same position.
TEST(ParallelSearchLogic, OfferorAndAccidentCarsMapByTheirTables) {
  const struct {
    int Position;
    TOfferors Offeror;
    int Sent;
  } Offerors[] = {{0, ofAll, 0}, {1, ofDealer, 2}, {2, ofPrivate, 1}};
  const TISearchesHandling Lookups;
  for (const auto& C : Offerors) {
    TParallelSearchInput Input = FreshInput();
    Input.OfferorPosition = C.Position;
    const std::unique_ptr<TKFZSearchEntry> Search = ToSearchEntry(Input);
    EXPECT_EQ(Search->Offeror, C.Offeror) << C.Position;
    EXPECT_EQ(BuildAssetSearchRequest(*Search, Lookups, {}, ParallelOrderDate)["offeror"], C.Sent) << C.Position;
    TParallelSearchInput Loaded = FreshInput();
    LoadSearchEntry(*Search, Loaded);
    EXPECT_EQ(Loaded.OfferorPosition, C.Position);
  }
  // The index in this array is the position in the box.
  const TCrashCars Crash[] = {ccShow, ccDontShow, ccOnlyShow};
  for (int P = 0; P < 3; ++P) {
    TParallelSearchInput Input = FreshInput();
    Input.CrashCarsPosition = P;
    EXPECT_EQ(ToSearchEntry(Input)->CrashCars, Crash[P]) << P;
  }
}

TEST(ParallelSearchLogic, MonthsAreStoredAsMonthAndYearOrBeliebig) {
  TParallelSearchInput Input = FreshInput();
  std::unique_ptr<TKFZSearchEntry> Search = ToSearchEntry(Input);
  EXPECT_EQ(Search->ConstructionYearFrom, u"beliebig");
  EXPECT_EQ(Search->ConstructionYearTo, u"beliebig");
  EXPECT_TRUE(Search->IsActive);
  // The day is dropped when the bound is stored: 14 March 2015 becomes "03/2015", with the month
  // padded to two digits.
  Input.YearFrom = {QDate(2015, 3, 14), true};
  Input.YearTo = {QDate(2016, 11, 2), true};
  Search = ToSearchEntry(Input);
  EXPECT_EQ(Search->ConstructionYearFrom, u"03/2015");
  EXPECT_EQ(Search->ConstructionYearTo, u"11/2016");
}

TEST(ParallelSearchLogic, ALoadedFirstRegistrationBoundReadsAsItsMonth) {
  // Today is handed to LoadSearchEntry so that the results do not depend on the clock. It is the
  // date a bound gets when its stored text names no month: "x" keeps the box on, "beliebig" turns
  // it off. A year alone reads as its January.
  const QDate Today(2026, 3, 14);
  const struct {
    const char16_t* Stored;
    TMaskMonth Month;
  } Cases[] = {
      {u"2015", {QDate(2015, 1, 1), true}},
      {u"03/2015", {QDate(2015, 3, 1), true}},
      {u"x", {Today, true}},
      {u"beliebig", {Today, false}},
  };
  for (const auto& C : Cases) {
    TKFZSearchEntry Search;
    Search.ConstructionYearFrom = QString::fromUtf16(C.Stored);
    Search.ConstructionYearTo = QString::fromUtf16(C.Stored);
    TParallelSearchInput Input = FreshInput();
    LoadSearchEntry(Search, Input, Today);
    EXPECT_EQ(Input.YearFrom, C.Month) << QString::fromUtf16(C.Stored).toStdString();
    EXPECT_EQ(Input.YearTo, C.Month) << QString::fromUtf16(C.Stored).toStdString();
  }
}

TEST(ParallelSearchLogic, AFullSearchComesBackExceptAgeAndOrder) {
  TKFZSearchEntry Full;
  Full.CarLabel = u"Audi"_s;
  // Several choices are stored in one string, separated by semicolons.
  Full.Model = u"A4;A6"_s;
  Full.Build = u"Kombi;Limousine"_s;
  Full.Fuel = u"Diesel"_s;
  Full.Color = u"Blau;Rot"_s;
  Full.Country = u"Österreich"_s;
  Full.CostsFrom = u"1000"_s;
  Full.CostsTo = u"5000"_s;
  Full.KilometerFrom = u"50000"_s;
  Full.KilometerTo = u"150000"_s;
  Full.PowerFrom = u"50 kW (68 PS)"_s;
  Full.PowerTo = u"100 kW (136 PS)"_s;
  Full.ConstructionYearFrom = u"03/2015"_s;
  Full.ConstructionYearTo = u"11/2018"_s;
  Full.Offeror = ofPrivate;
  Full.CrashCars = ccDontShow;
  Full.Gear = u"Automatik"_s;
  Full.PostalRadius = u"50 km"_s;
  Full.PostalCode = u"10115"_s;
  Full.EmissionClass = u"Euro 6"_s;
  Full.TextSearch = u"scheckheft"_s;
  Full.DaysOld = u"seit 7 Tagen"_s;
  Full.IsActive = true;
  // Sets every flag through the table's member pointers, so a flag added to the table takes part
  // in the round trip without a change here.
  for (const TParallelSearchFlag& F : ParallelSearchFlags()) Full.*F.Search = true;

  TParallelSearchInput Input = FreshInput();
  Input.Models.SetEntries({u"Alle"_s, u"A4"_s, u"A6"_s});
  // Differs from the default, ParallelOrderDate, so that a load which reset the order would show.
  Input.OrderPosition = ParallelOrderPrice;
  LoadSearchEntry(Full, Input);
  EXPECT_EQ(Input.ModelText(), u"[A4, A6]");
  EXPECT_EQ(Input.Country.DisplayText(), u"[Österreich]");
  EXPECT_TRUE(Input.SportPackage);
  EXPECT_EQ(Input.OrderPosition, ParallelOrderPrice) << "the order is not loaded";

  const std::unique_ptr<TKFZSearchEntry> Back = ToSearchEntry(Input);
  EXPECT_TRUE(Back->HasSportPackage);
  EXPECT_EQ(Back->DaysOld, u"beliebig") << "the age is not loaded";
  // The expected search is the full one with the age alone replaced, so any other field lost on
  // the way through the form is listed by name.
  TKFZSearchEntry Expected;
  Expected.Assign(&Full);
  Expected.DaysOld = u"beliebig"_s;
  EXPECT_EQ(DifferentFields(*Back, Expected), QStringList());
  // The search sent from a fresh form orders by date.
  EXPECT_EQ(TParallelSearchInput().OrderPosition, ParallelOrderDate);
}

TEST(ParallelSearchLogic, AColourLabelWithACommaStaysOneLabel) {
  TMaskVocabularyFolder Folder;
  {
    // The inner block closes this connection before the vocabulary is read.
    TLiteDB DB(Folder.Path() + u"ktvdata.db"_s, u"CreateUTF16"_s);
    ASSERT_EQ(DB.Exec(u"INSERT INTO color (name, value) VALUES (?, ?)"_s, {u"Grau, metallic"_s, u"grau"_s}), 1);
  }
  TDBSearchesHandling Vocabulary;
  QStringList Colors;
  Vocabulary.ReadColors(Colors, sePKW);
  // Without the label in the list, indexOf below would give -1 as the entry to check.
  ASSERT_TRUE(Colors.contains(u"Grau, metallic"_s));

  TParallelSearchInput Input = FreshInput();
  Input.Color.SetEntries(Colors);
  Input.Color.SetChecked(0, false);
  // "Grau, metallic" is checked before "Rot", yet the stored text names "Rot" first: the order of
  // checking does not count.
  Input.Color.SetChecked(int(Colors.indexOf(u"Grau, metallic"_s)), true);
  Input.Color.SetChecked(int(Colors.indexOf(u"Rot"_s)), true);
  CloseParallelList(Input.Color, false);
  const std::unique_ptr<TKFZSearchEntry> Search = ToSearchEntry(Input);
  EXPECT_EQ(Search->Color, u"Rot;Grau, metallic");

  TParallelSearchInput Loaded = FreshInput();
  Loaded.Color.SetEntries(Colors);
  LoadSearchEntry(*Search, Loaded);
  EXPECT_EQ(Loaded.Color.CheckedTexts(), (QStringList{u"Rot"_s, u"Grau, metallic"_s}));
  // A label split at its comma would match no entry of the list and come back as an extra one. No
  // extras means that both stored colours were found as they are.
  for (int I = 0; I < Loaded.Color.Count(); ++I) EXPECT_FALSE(Loaded.Color.IsExtra(I)) << I;
}

TEST(ParallelSearchLogic, ListsLeftEmptyFallBackAndLoadedStrangersStay) {
  TParallelSearchInput Input = FreshInput();
  EXPECT_EQ(Input.Country.DisplayText(), u"[Deutschland]") << "the country falls back on its second entry";
  EXPECT_EQ(Input.Fuel.DisplayText(), u"[beliebig]");
  // Models: a stored model the make lacks stays checked; nothing stored checks "Alle".
  TMaskChoiceList Models(crSpecificWins);
  Models.SetEntries({u"Alle"_s, u"A4"_s});
  // The list lacks "Q7", which must be kept, or saving the search again would lose it.
  LoadParallelModels(u"A4;Q7"_s, Models);
  EXPECT_EQ(Models.DisplayText(), u"[A4, Q7]");
  // The list still holds the checks of the load before, so loading an empty text also has to clear
  // "A4" and "Q7".
  LoadParallelModels(QString(), Models);
  EXPECT_EQ(Models.DisplayText(), u"[Alle]");
}

}  // namespace
