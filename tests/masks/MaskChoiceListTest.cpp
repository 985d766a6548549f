// The state of the masks' popup check lists and single-choice lists.

#include "masks/KTV.Masks.ChoiceList.h"
#include "masks/KTV.OSX.GUI.DM.Masks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The check marks as a list of bools, for one comparison per state.
std::vector<bool> Checks(const TMaskChoiceList& AList) {
  // The result has one element per entry in list order, extras included, so comparing it also
  // catches a list of the wrong length.
  std::vector<bool> Result;
  for (int I = 0; I < AList.Count(); ++I) Result.push_back(AList.IsChecked(I));
  return Result;
}

// The three-entry list most tests here start from. SetEntries checks nothing, not even entry 0, so
// the marks begin as {false, false, false}.
TMaskChoiceList Fuels() {
  TMaskChoiceList List(crAnyWins);
  List.SetEntries({u"beliebig"_s, u"Benzin"_s, u"Diesel"_s});
  return List;
}

TEST(MaskChoiceList, AnyWinsWhileEntryZeroIsChecked) {
  TMaskChoiceList List = Fuels();
  EXPECT_EQ(Checks(List), (std::vector<bool>{false, false, false}));
  List.SetChecked(0, true);
  // Under crAnyWins a specific entry cannot be checked while entry 0 is: this call and the one for
  // entry 2 below leave the marks at {true, false, false}.
  List.SetChecked(1, true);
  EXPECT_EQ(Checks(List), (std::vector<bool>{true, false, false}));
  List.SetChecked(2, true);
  EXPECT_EQ(Checks(List), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(List.DisplayText(), u"[beliebig]"_s);

  // Once the user unchecks "any", specific entries can be chosen; the
  // texts keep list order, not the order of the clicks.
  List.SetChecked(0, false);
  // Clicked as 2, then 1, yet every text below names Benzin before Diesel, because the texts are
  // built by walking the entries.
  List.SetChecked(2, true);
  List.SetChecked(1, true);
  EXPECT_EQ(Checks(List), (std::vector<bool>{false, true, true}));
  // Close returns the display text. Its fallback, entry 0, plays no part here because two entries
  // are checked.
  EXPECT_EQ(List.Close(0), u"[Benzin, Diesel]"_s);
  EXPECT_EQ(List.DisplayText(), u"[Benzin, Diesel]"_s);
  // The stored form has no brackets and separates with a semicolon, where the display form uses a
  // comma and a space.
  EXPECT_EQ(List.StoredText(), u"Benzin;Diesel"_s);
  EXPECT_EQ(List.CheckedTexts(), (QStringList{u"Benzin"_s, u"Diesel"_s}));
}

TEST(MaskChoiceList, CloseFallsBackWhenNothingIsChecked) {
  struct TCase {
    // The entry Close checks when nothing else is checked; nullopt asks for no fallback at all.
    std::optional<int> Fallback;
    QString Display;
    std::vector<bool> Checked;
  };
  const TCase Cases[] = {
      {0, u"[beliebig]"_s, {true, false, false}},
      {1, u"[Benzin]"_s, {false, true, false}},   // the New forms' country list: entry 1
      {std::nullopt, u"[]"_s, {false, false, false}},
      {3, u"[]"_s, {false, false, false}},         // outside the list: no fallback
      {-1, u"[]"_s, {false, false, false}},
  };
  for (const TCase& C : Cases) {
    // The trace prints -100 for nullopt, so that a failure there is not mistaken for the case
    // whose fallback is -1.
    SCOPED_TRACE(C.Fallback ? *C.Fallback : -100);
    TMaskChoiceList List = Fuels();
    List.SetChecked(1, true);
    List.SetChecked(1, false);  // all unchecked again
    EXPECT_EQ(List.Close(C.Fallback), C.Display);
    EXPECT_EQ(Checks(List), C.Checked);
    // The stored text must agree with the one converted from the display text. That holds for
    // these entries because none of their labels contains a comma.
    EXPECT_EQ(List.StoredText(), TDMMasks::MultiToKTVText(C.Display));
  }
}

TEST(MaskChoiceList, EntryZeroCheckedWithOthersShowsAloneAndCloseUnchecksTheOthers) {
  TMaskChoiceList List = Fuels();
  List.SetChecked(1, true);
  List.SetChecked(2, true);
  List.SetChecked(0, true);  // checking "any" itself leaves the others until the popup closes
  EXPECT_EQ(Checks(List), (std::vector<bool>{true, true, true}));
  // All three marks are set, but a checked entry 0 hides the others from both the display and the
  // stored text.
  EXPECT_EQ(List.DisplayText(), u"[beliebig]"_s);
  EXPECT_EQ(List.StoredText(), u"beliebig"_s);
  // Fallback 1 is not used, since entry 0 counts as checked. Closing is the step that clears the
  // marks of entries 1 and 2.
  EXPECT_EQ(List.Close(1), u"[beliebig]"_s);
  EXPECT_EQ(Checks(List), (std::vector<bool>{true, false, false}));
}

// The opposite rule: checking a specific entry takes the mark away from entry 0, where crAnyWins
// would have refused the click.
TEST(MaskChoiceList, SpecificWinsForTheModels) {
  TMaskChoiceList Models(crSpecificWins);
  Models.SetEntries({u"Alle"_s, u"A4"_s, u"A6"_s});
  Models.SetChecked(0, true);
  EXPECT_EQ(Models.Close(std::nullopt), u"[Alle]"_s);

  Models.SetChecked(1, true);
  EXPECT_EQ(Checks(Models), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Models.Close(std::nullopt), u"[A4]"_s);
  EXPECT_EQ(Models.StoredText(), u"A4"_s);

  Models.SetChecked(2, true);
  EXPECT_EQ(Models.Close(std::nullopt), u"[A4, A6]"_s);
  // Checking "Alle" while models are checked: the models win.
  Models.SetChecked(0, true);
  EXPECT_EQ(Checks(Models), (std::vector<bool>{false, true, true}));

  // Unchecking A6 leaves A4 checked. Unchecking A4 as well leaves no model, and "Alle" gets its
  // mark back at once, without waiting for Close.
  Models.SetChecked(2, false);
  Models.SetChecked(1, false);
  EXPECT_EQ(Checks(Models), (std::vector<bool>{true, false, false}));
  // Unchecking "Alle" with no model checked checks it again.
  Models.SetChecked(0, false);
  EXPECT_EQ(Checks(Models), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(Models.Close(std::nullopt), u"[Alle]"_s);
}

// With two entries, 2 is the first index past the end and -1 lies before the start. Writes there
// are ignored under both rules; reads give false and an empty text.
TEST(MaskChoiceList, IndexOutsideTheListChangesNothing) {
  for (const TMaskChoiceRule Rule : {crAnyWins, crSpecificWins}) {
    TMaskChoiceList List(Rule);
    List.SetEntries({u"beliebig"_s, u"Benzin"_s});
    List.SetChecked(1, true);
    const std::vector<bool> Before = Checks(List);
    List.SetChecked(2, true);
    List.SetChecked(-1, true);
    EXPECT_EQ(Checks(List), Before);
    EXPECT_FALSE(List.IsChecked(5));
    EXPECT_EQ(List.Text(5), QString());
  }
  // In a list without entries even index 0 is outside, so neither SetChecked nor the fallback of
  // Close can set a mark.
  TMaskChoiceList Empty;
  Empty.SetChecked(0, true);
  EXPECT_EQ(Empty.Close(0), u"[]"_s);
  EXPECT_EQ(Empty.StoredText(), QString());
}

TEST(MaskChoiceList, LabelWithACommaIsStoredAsOneLabel) {
  // Stored through the display text, "Kombi, Kleinbus bis 9 Sitze" became
  // two labels that match nothing, and the next edit dropped it.
  const QStringList Vans = {u"beliebig"_s, u"Kastenwagen"_s, u"Kombi, Kleinbus bis 9 Sitze"_s, u"Pritsche"_s};
  TMaskChoiceList List(crAnyWins);
  List.SetEntries(Vans);
  List.SetChecked(2, true);
  EXPECT_EQ(List.Close(0), u"[Kombi, Kleinbus bis 9 Sitze]"_s);
  const QString Stored = List.StoredText();
  // The semicolon is the only separator of the stored form, so the comma inside the label survives
  // and LoadStored sees one part.
  EXPECT_EQ(Stored, u"Kombi, Kleinbus bis 9 Sitze"_s);

  TMaskChoiceList Loaded(crAnyWins);
  Loaded.SetEntries(Vans);
  Loaded.LoadStored(Stored);
  // An unchanged count proves that the stored part matched entry 2. Split at the comma, it would
  // have been appended as extra entries.
  EXPECT_EQ(Loaded.Count(), Vans.size());
  EXPECT_EQ(Checks(Loaded), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(Loaded.Close(0), u"[Kombi, Kleinbus bis 9 Sitze]"_s);

  // Two labels with commas and one without, in list order.
  List.SetChecked(3, true);
  List.SetChecked(1, true);
  EXPECT_EQ(List.StoredText(), u"Kastenwagen;Kombi, Kleinbus bis 9 Sitze;Pritsche"_s);
  Loaded.LoadStored(List.StoredText());
  EXPECT_EQ(Checks(Loaded), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(Loaded.Count(), Vans.size());
}

TEST(MaskChoiceList, LoadStoredKeepsValuesTheListNoLongerOffers) {
  struct TCase {
    QString Stored;
    QStringList Entries;  // after loading
    std::vector<bool> Checked;
    // True for the entries LoadStored had to append because no offered entry equals the stored
    // part.
    std::vector<bool> Extra;
  };
  const QStringList Base = {u"beliebig"_s, u"Benzin"_s, u"Diesel"_s};
  // Loading splits at semicolons and skips empty parts. Each part checks its equal entry or is
  // appended checked: "a;;b" adds entries 3 and 4, "Diesel;" adds none, and a repeated "Benzin" is
  // marked once.
  const TCase Cases[] = {
      {u"Diesel;Kerosin"_s, Base + QStringList{u"Kerosin"_s}, {false, false, true, true}, {false, false, false, true}},
      {u"a;;b"_s, Base + QStringList{u"a"_s, u"b"_s}, {false, false, false, true, true}, {false, false, false, true, true}},
      // exact, case-sensitive comparison
      {u"diesel"_s, Base + QStringList{u"diesel"_s}, {false, false, false, true}, {false, false, false, true}},
      {u"Diesel;"_s, Base, {false, false, true}, {false, false, false}},
      {u";Benzin"_s, Base, {false, true, false}, {false, false, false}},
      {u""_s, Base, {false, false, false}, {false, false, false}},
      {u"Benzin;Benzin"_s, Base, {false, true, false}, {false, false, false}},
      // the rule is not applied on loading; Close shows it
      {u"beliebig;Diesel"_s, Base, {true, false, true}, {false, false, false}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Stored.toStdString());
    TMaskChoiceList List(crAnyWins);
    List.SetEntries(Base);
    List.SetChecked(1, true);  // an earlier state is replaced
    List.LoadStored(C.Stored);
    QStringList Texts;
    std::vector<bool> Extra;
    for (int I = 0; I < List.Count(); ++I) {
      Texts << List.Text(I);
      Extra.push_back(List.IsExtra(I));
    }
    EXPECT_EQ(Texts, C.Entries);
    EXPECT_EQ(Checks(List), C.Checked);
    EXPECT_EQ(Extra, C.Extra);
  }
}

TEST(MaskChoiceList, ExtraEntriesAreSavedUnchangedAndReplacedByTheNextLoad) {
  TMaskChoiceList List = Fuels();
  List.LoadStored(u"Diesel;Kerosin"_s);
  // The appended Kerosin behaves like any checked entry: Close shows it after the offered ones,
  // and the stored text comes back exactly as it was loaded.
  EXPECT_EQ(List.Close(0), u"[Diesel, Kerosin]"_s);
  EXPECT_EQ(List.StoredText(), u"Diesel;Kerosin"_s);

  List.LoadStored(u"Benzin"_s);
  // Loading again first drops Kerosin, the extra of the load before, so the list is back to its
  // three offered entries.
  EXPECT_EQ(List.Count(), 3);
  EXPECT_EQ(List.StoredText(), u"Benzin"_s);

  // A first entry equal to the part is checked, not a later duplicate.
  TMaskChoiceList Twice(crAnyWins);
  Twice.SetEntries({u"beliebig"_s, u"X"_s, u"X"_s});
  Twice.LoadStored(u"X"_s);
  EXPECT_EQ(Checks(Twice), (std::vector<bool>{false, true, false}));
}

TEST(MaskChoiceList, SingleChoiceSelectsStoredTextsAndKeepsUnknownOnes) {
  TMaskSingleChoice Gear;
  // Without entries there is no selection. Setting the entries selects entry 0 by itself, unlike
  // the check list, which starts with no marks.
  EXPECT_EQ(Gear.SelectedIndex(), -1);
  EXPECT_EQ(Gear.SelectedText(), QString());
  Gear.SetEntries({u"beliebig"_s, u"Automatik"_s, u"Schaltgetriebe"_s});
  EXPECT_EQ(Gear.SelectedIndex(), 0);

  Gear.SelectStored(u"Automatik"_s);
  EXPECT_EQ(Gear.SelectedIndex(), 1);
  EXPECT_EQ(Gear.SelectedText(), u"Automatik"_s);

  // An empty stored text says nothing about the choice, so Automatik stays selected.
  Gear.SelectStored(QString());
  EXPECT_EQ(Gear.SelectedIndex(), 1);

  Gear.SelectStored(u"Halbautomatik"_s);
  // The unknown text is appended behind the three offered entries, which gives it index 3, and is
  // selected there.
  ASSERT_EQ(Gear.Count(), 4);
  EXPECT_EQ(Gear.SelectedIndex(), 3);
  EXPECT_TRUE(Gear.IsExtra(3));
  EXPECT_FALSE(Gear.IsExtra(1));
  EXPECT_EQ(Gear.SelectedText(), u"Halbautomatik"_s);

  // case-sensitive; the earlier extra entry goes
  Gear.SelectStored(u"automatik"_s);
  ASSERT_EQ(Gear.Count(), 4);
  EXPECT_EQ(Gear.Text(3), u"automatik"_s);
  EXPECT_EQ(Gear.SelectedIndex(), 3);

  Gear.SelectStored(u"Schaltgetriebe"_s);
  // A stored text the list does offer needs no extra entry, so the one left from "automatik" is
  // removed and the count falls from 4 to 3.
  EXPECT_EQ(Gear.Count(), 3);
  EXPECT_EQ(Gear.SelectedIndex(), 2);

  // Selecting -1 clears the selection, and the text is then empty. Index 7, past the three
  // entries, does not bring a selection back.
  Gear.Select(-1);
  EXPECT_EQ(Gear.SelectedText(), QString());
  Gear.Select(7);
  EXPECT_EQ(Gear.SelectedIndex(), -1);
}

}  // namespace
