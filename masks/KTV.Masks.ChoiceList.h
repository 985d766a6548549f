#pragma once

// The state behind the choice lists of the search masks, without a widget:
// the popup check lists (fuels, body types, colours, countries, car models…)
// and the single-choice lists (gear, emission class, radius…). A widget shows
// this state and forwards the user's clicks to it.
//
// Entry 0 of every list means "any" ("beliebig", "Beliebig", "Alle").
// A multi-choice value is shown as "[" + entries joined by ", " + "]" and
// stored as the entries joined by ";". A stored value that the vocabulary no
// longer offers is kept as an extra entry, so that an edit of something else
// does not silently widen the search.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// How entry 0 ("any") and the specific entries exclude each other when a
// check mark changes.
enum TMaskChoiceRule {
  // While entry 0 is checked it stays the only checked entry: checking
  // another entry is undone. Specific entries can be chosen after the user
  // unchecks entry 0. Every popup list except the car models.
  crAnyWins,
  // A specific entry checked unchecks entry 0; when none is left, entry 0 is
  // checked again. The car models.
  crSpecificWins
};

class TMaskChoiceList {
public:
  explicit TMaskChoiceList(TMaskChoiceRule ARule = crAnyWins);

  TMaskChoiceRule Rule() const { return FRule; }

  // New entries, nothing checked.
  void SetEntries(const QStringList& AEntries);
  int Count() const { return int(FEntries.size()); }
  QString Text(int AIndex) const;
  // True for an entry that came from a stored value, not from the list.
  bool IsExtra(int AIndex) const;
  bool IsChecked(int AIndex) const;
  // The checked entries' texts in list order.
  QStringList CheckedTexts() const;

  // The user changes one check mark; the rule then adjusts entry 0 and the
  // others. An index outside the list changes nothing.
  void SetChecked(int AIndex, bool AOn);

  // The popup closes: with the any-wins rule and entry 0 checked, the other
  // entries are unchecked. When the display text would be "[]", AFallback
  // (when given and inside the list) becomes the only checked entry.
  // Returns DisplayText().
  QString Close(std::optional<int> AFallback);

  // "[" + checked entries joined by ", " + "]"; with the any-wins rule and
  // entry 0 checked, "[" + entry 0 + "]" whatever else is checked.
  QString DisplayText() const;
  // What a search stores: the entries that DisplayText shows, by their own
  // texts, joined by ";" (a label holding ", " stays one label).
  QString StoredText() const;
  // Checks the entries of a stored value: the parts between ";" each check
  // the first entry equal to them (case-sensitive); a non-empty part equal
  // to no entry is appended as an extra entry and checked; empty parts are
  // skipped. Earlier check marks and extra entries are dropped first. The
  // rule is not applied: Close shows the loaded state.
  void LoadStored(const QString& AText);

private:
  struct TEntry {
    QString Text;
    bool Extra = false;
    bool Checked = false;
  };
  QStringList ShownTexts() const;
  void UncheckAll();

  TMaskChoiceRule FRule;
  std::vector<TEntry> FEntries;
};

// A single-choice list: the stored value is the chosen entry's text.
class TMaskSingleChoice {
public:
  // New entries; entry 0 selected (-1 for an empty list).
  void SetEntries(const QStringList& AEntries);
  int Count() const { return int(FEntries.size()); }
  QString Text(int AIndex) const;
  bool IsExtra(int AIndex) const;

  int SelectedIndex() const { return FSelected; }
  // -1 or an index inside the list; anything else changes nothing.
  void Select(int AIndex);
  // The selected entry's text; empty with no selection.
  QString SelectedText() const;
  // Selects the first entry equal to AText (case-sensitive). An empty text
  // keeps the selection; a text equal to no entry is appended as an extra
  // entry and selected. Extra entries of an earlier call are dropped first.
  void SelectStored(const QString& AText);

private:
  struct TEntry {
    QString Text;
    bool Extra = false;
  };
  std::vector<TEntry> FEntries;
  int FSelected = -1;
};
