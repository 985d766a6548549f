/*
 * Keeps the check marks or the single selection of a search mask's lists and turns them into shown
 * and stored text. SetEntries replaces the list, SetChecked applies the rule to each click, and
 * LoadStored marks what a saved search holds without applying the rule, which Close does
 * afterwards. DisplayText and StoredText both build on ShownTexts, so what is stored matches what
 * is shown.
 */
#include "masks/KTV.Masks.ChoiceList.h"

#include "core/KTV.Utils.Misc.Text.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TMaskChoiceList

TMaskChoiceList::TMaskChoiceList(TMaskChoiceRule ARule) : FRule(ARule) {}

void TMaskChoiceList::SetEntries(const QStringList& AEntries) {
  FEntries.clear();
  FEntries.reserve(size_t(AEntries.size()));
  for (const QString& Text : AEntries) FEntries.push_back({Text, false, false});
}

QString TMaskChoiceList::Text(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FEntries[size_t(AIndex)].Text : QString();
}

bool TMaskChoiceList::IsExtra(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() && FEntries[size_t(AIndex)].Extra;
}

bool TMaskChoiceList::IsChecked(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() && FEntries[size_t(AIndex)].Checked;
}

QStringList TMaskChoiceList::CheckedTexts() const {
  QStringList Result;
  for (const TEntry& E : FEntries)
    if (E.Checked) Result << E.Text;
  return Result;
}

void TMaskChoiceList::UncheckAll() {
  for (TEntry& E : FEntries) E.Checked = false;
}

void TMaskChoiceList::SetChecked(int AIndex, bool AOn) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FEntries[size_t(AIndex)].Checked = AOn;
  // Checking Diesel while entry 0 is checked sets the mark and takes it back at once. Checking
  // entry 0 itself leaves the other marks standing; ShownTexts hides them and Close removes them.
  if (FRule == crAnyWins) {
    if (AIndex != 0 && FEntries[0].Checked) {
      UncheckAll();
      FEntries[0].Checked = true;
    }
    return;
  }
  // The index check above proves at least one entry, so begin() + 1 is valid. With Alle, Golf,
  // Polo: checking Golf clears Alle, and unchecking Golf brings Alle back.
  const bool AnySpecific =
      std::any_of(FEntries.begin() + 1, FEntries.end(), [](const TEntry& E) { return E.Checked; });
  FEntries[0].Checked = !AnySpecific;
}

QStringList TMaskChoiceList::ShownTexts() const {
  if (FRule == crAnyWins && IsChecked(0)) return {FEntries[0].Text};
  return CheckedTexts();
}

QString TMaskChoiceList::DisplayText() const {
  return QLatin1Char('[') + ShownTexts().join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString TMaskChoiceList::StoredText() const { return ShownTexts().join(QLatin1Char(';')); }

QString TMaskChoiceList::Close(std::optional<int> AFallback) {
  if (FRule == crAnyWins && IsChecked(0)) {
    UncheckAll();
    FEntries[0].Checked = true;
  }
  // An absent fallback leaves the list empty and the text "[]".
  if (DisplayText() == QStringLiteral("[]") && AFallback && *AFallback >= 0 && *AFallback < Count()) {
    UncheckAll();
    FEntries[size_t(*AFallback)].Checked = true;
  }
  return DisplayText();
}

// Old extras go before the search, or a value from an earlier load could match again and stay.
void TMaskChoiceList::LoadStored(const QString& AText) {
  FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(), [](const TEntry& E) { return E.Extra; }),
                 FEntries.end());
  UncheckAll();
  for (const QString& Part : KTV::Text::Explode(QStringLiteral(";"), AText, 0)) {
    if (Part.isEmpty()) continue;
    // The search also covers extras appended in this loop, so "X;X" with an unknown X adds one
    // entry, not two.
    const auto It = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.Text == Part; });
    if (It != FEntries.end())
      It->Checked = true;
    else
      FEntries.push_back({Part, true, true});
  }
}

// ---------------------------------------------------------------------------
// TMaskSingleChoice

void TMaskSingleChoice::SetEntries(const QStringList& AEntries) {
  FEntries.clear();
  FEntries.reserve(size_t(AEntries.size()));
  for (const QString& Text : AEntries) FEntries.push_back({Text, false});
  FSelected = FEntries.empty() ? -1 : 0;
}

QString TMaskSingleChoice::Text(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FEntries[size_t(AIndex)].Text : QString();
}

bool TMaskSingleChoice::IsExtra(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() && FEntries[size_t(AIndex)].Extra;
}

void TMaskSingleChoice::Select(int AIndex) {
  // -1 is accepted and clears the selection, after which SelectedText is empty.
  if (AIndex >= -1 && AIndex < Count()) FSelected = AIndex;
}

QString TMaskSingleChoice::SelectedText() const { return Text(FSelected); }

void TMaskSingleChoice::SelectStored(const QString& AText) {
  // Returning before the erase keeps an extra entry that is still selected.
  if (AText.isEmpty()) return;
  // FSelected may point past the end after this; both paths below set it anew.
  FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(), [](const TEntry& E) { return E.Extra; }),
                 FEntries.end());
  const auto It = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.Text == AText; });
  if (It != FEntries.end()) {
    FSelected = int(It - FEntries.begin());
    return;
  }
  FEntries.push_back({AText, true});
  FSelected = Count() - 1;
}
