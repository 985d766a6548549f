/*
 * Holds the state of a search mask without widgets, one TFieldState per field of the spec, and
 * carries it between the dealer's input and a TSearchEntry. Fill resets the fields from the
 * vocabulary and, in an Edit mask, lets Load lay the entry over them, so SetEntry has to come
 * before Fill. The setters then change single states. Save runs Validate, builds a new entry from
 * the states, hands it to the spec's Add or Update and has the host reload the searches.
 */
#include "masks/KTV.Masks.Engine.h"

#include "core/CodeSiteLogging.h"
#include "masks/KTV.App.Messages.h"
#include "core/KTV.Classes.h"
#include "engine/KTV.Data.Searches.h"

#include <algorithm>
#include <exception>

// One struct serves all field kinds; the kind decides which members are used, and the others keep
// their defaults.
struct TMaskEngine::TFieldState {
  // Points into FSpec.Fields, so that vector must not grow or shrink while the engine lives.
  const TMaskField* Field = nullptr;
  QString Text;
  // The choices offered beside a typed bound; Select copies one of them into Text.
  QStringList RangeEntries;
  TMaskSingleChoice Single;
  TMaskChoiceList Multi;
  TMaskMonth Month;
  bool Flag = false;
  quint32 Color = 0;
  // Set while Text shows the notice of an advanced condition instead of a search text; the
  // condition itself is kept elsewhere.
  bool ReadOnly = false;
};

namespace {

// A numeric bound (price, kilometres, power) that the dealer emptied is no
// bound: the checks read it and the search stores it as "beliebig", as if he
// had chosen that entry. Blanks count as empty; any other text stays as typed.
bool IsBoundKind(TMaskFieldKind AKind) { return AKind == fkRange || AKind == fkPower; }

QString BoundOrAny(const QString& AText) { return AText.trimmed().isEmpty() ? TDMMasks::AnyText() : AText; }

// The positions must agree with ByPosition in Build, which maps them back when saving.
int OfferorPosition(TOfferors AValue) {
  switch (AValue) {
    case ofAll: return 0;
    case ofDealer: return 1;
    case ofPrivate: return 2;
  }
  return 0;
}

}  // namespace

TMaskEngine::TMaskEngine(const TMaskSpec& ASpec, TMaskMode AMode, IMaskHost& AHost)
    : FSpec(ASpec), FMode(AMode), FHost(AHost) {
  try {
    // FSearches stays null when this throws, so code that uses it has to allow for that, as
    // FillModels does.
    FSearches = std::make_unique<TDBSearchesHandling>();
  } catch (const Exception& E) {
    // Without the vocabulary the form still opens, with empty lists.
    qCWarning(lcVarnokStorage) << "search mask without vocabulary:" << E.Message();
  }
  // A New mask has no entry, which makes SetEntry do nothing there.
  if (FMode == mmEdit) FEntry = FSpec.NewEntry();
  FStates.resize(FSpec.Fields.size());
  for (size_t I = 0; I < FSpec.Fields.size(); ++I) {
    FStates[I].Field = &FSpec.Fields[I];
    // Other lists keep the default rule, where a checked entry 0 wins; for models a specific
    // choice replaces it.
    if (FSpec.Fields[I].Kind == fkCarModels) FStates[I].Multi = TMaskChoiceList(crSpecificWins);
  }
}

TMaskEngine::~TMaskEngine() = default;

QString TMaskEngine::AdvancedActiveText() { return QStringLiteral("Erweiterte Suche Aktiv!"); }

// ColorIsExtra compares all 32 bits with these values, so a stored colour that differs in the top
// byte alone counts as extra.
const std::array<quint32, 16>& TMaskEngine::HighlightPalette() {
  static const std::array<quint32, 16> Colors = {0xAA0000CC, 0xAA800101, 0xAA018901, 0xAA7D7D01,
                                                 0xAA000081, 0xAA840084, 0xAA008181, 0xAAC1C1C1,
                                                 0xAA828282, 0xAAFE0404, 0xAA05FD05, 0xAAFEFE01,
                                                 0xAA0101FE, 0xAAFE01FE, 0xAA05FDFD, 0xAAFCFCFC};
  return Colors;
}

void TMaskEngine::SetEntry(const TSearchEntry& AEntry) {
  // Assign takes a pointer to non-const, hence the cast. The field states do not change until Fill
  // runs.
  if (FEntry) FEntry->Assign(const_cast<TSearchEntry*>(&AEntry));
}

// For fields the caller relies on: a missing one throws. FindState is the variant for fields a
// mask may lack.
TMaskEngine::TFieldState& TMaskEngine::State(TMaskFieldId AId) {
  for (TFieldState& S : FStates)
    if (S.Field->Id == AId) return S;
  throw EListError(QStringLiteral("search mask has no field %1").arg(int(AId)));
}

const TMaskEngine::TFieldState* TMaskEngine::FindState(TMaskFieldId AId) const {
  for (const TFieldState& S : FStates)
    if (S.Field->Id == AId) return &S;
  return nullptr;
}

TMaskMessage TMaskEngine::Message(int ANumber) const { return {ANumber, FHost.GetMSG(ANumber)}; }

// Models need no fallback, as their rule brings entry 0 back by itself. Any other list left empty
// falls back to entry 0 in an Edit, but in a New mask to what the field defines, which may be
// nothing.
void TMaskEngine::CloseMulti(TFieldState& AState, const TMaskField& AField, bool AEdit) {
  if (AField.Kind == fkCarModels) {
    AState.Multi.Close(std::nullopt);
    return;
  }
  AState.Multi.Close(AEdit ? 0 : AField.NewFallback);
}

void TMaskEngine::Fill() {
  const QDate Today = QDate::currentDate();
  for (TFieldState& S : FStates) {
    const TMaskField& F = *S.Field;
    QStringList Rows;
    ReadMaskVocabulary(FSearches.get(), F.Vocabulary, FSpec.Type, Rows);
    S.Text.clear();
    S.ReadOnly = false;
    switch (F.Kind) {
      case fkMake:
      case fkSingle:
      case fkOfferor:
      case fkCrashCars: S.Single.SetEntries(Rows); break;
      case fkRange:
      case fkPower:
        S.RangeEntries = Rows;
        // value(0) gives an empty text when the vocabulary has no rows; BoundOrAny later reads
        // that as no bound.
        S.Text = Rows.value(0);
        break;
      case fkMulti:
        S.Multi.SetEntries(Rows);
        // An Edit mask closes its lists in Load instead, once the stored marks are set.
        if (FMode == mmNew) {
          if (FSpec.PreCheckMultiInNew) S.Multi.SetChecked(0, true);
          CloseMulti(S, F, false);
        }
        break;
      // The models depend on the selected make, so they are filled after the loop, when that list
      // is ready wherever it stands in the spec.
      case fkCarModels: S.Multi.SetEntries({}); break;
      case fkMonth: S.Month = {Today, false}; break;
      case fkFlag: S.Flag = false; break;
      case fkColor: S.Color = 0; break;
      case fkText:
      case fkTextSearch: break;
    }
  }
  FAdvancedSearch.clear();
  // An Edit mask fills its models once, for the stored make, in Load.
  const bool Loads = FMode == mmEdit && FEntry;
  if (FindState(mfMake) && !Loads) FillModels();
  if (FMode == mmEdit) Load();
}

// Rebuilds the model list for the selected make and checks entry 0, which discards earlier model
// choices. Without a vocabulary or a make the list ends up empty.
void TMaskEngine::FillModels() {
  TFieldState* Models = nullptr;
  for (TFieldState& S : FStates)
    if (S.Field->Kind == fkCarModels) Models = &S;
  if (Models == nullptr) return;
  QStringList Rows;
  const QString Make = State(mfMake).Single.SelectedText();
  if (FSearches && !Make.isEmpty())
    FSearches->ReadModelsFromLabel(Make, Rows, FSpec.Type, false, FHost.AlphabeticalModelSort());
  Models->Multi.SetEntries(Rows);
  if (Models->Multi.Count() > 0) Models->Multi.SetChecked(0, true);
  Models->Multi.Close(std::nullopt);
}

// Copies the entry into the states. Each binding is a variant of member pointers; get_if gives
// null for another type, and such a field keeps what Fill set.
void TMaskEngine::Load() {
  if (!FEntry) return;
  const TSearchEntry& En = *FEntry;
  const QDate Today = QDate::currentDate();
  TFieldState* Models = nullptr;
  for (TFieldState& S : FStates) {
    const TMaskField& F = *S.Field;
    if (F.Id == mfName) {
      S.Text = En.Name();
      continue;
    }
    const auto* Str = std::get_if<QString TSearchEntry::*>(&F.Binding);
    switch (F.Kind) {
      case fkText:
        if (Str) S.Text = En.*(*Str);
        break;
      case fkMake:
      case fkSingle:
        if (Str) S.Single.SelectStored(En.*(*Str));
        // The make has to be selected before its models can be read.
        if (F.Kind == fkMake) FillModels();
        break;
      case fkRange:
      case fkPower:
        if (Str) S.Text = En.*(*Str);
        break;
      case fkMulti:
        if (Str) S.Multi.LoadStored(En.*(*Str));
        // LoadStored applies no rule, so closing tidies the marks: a stored "beliebig;Diesel"
        // becomes "[beliebig]" where entry 0 is beliebig, and an empty value falls back to entry
        // 0.
        CloseMulti(S, F, true);
        break;
      case fkCarModels: Models = &S; break;
      case fkMonth:
        if (Str) S.Month = TDMMasks::StoredToMonth(En.*(*Str), Today);
        break;
      case fkOfferor:
        if (const auto* M = std::get_if<TOfferors TSearchEntry::*>(&F.Binding)) S.Single.Select(OfferorPosition(En.*(*M)));
        break;
      case fkCrashCars:
        if (const auto* M = std::get_if<TCrashCars TSearchEntry::*>(&F.Binding)) S.Single.Select(int(En.*(*M)));
        break;
      case fkFlag:
        if (const auto* M = std::get_if<bool TSearchEntry::*>(&F.Binding)) S.Flag = En.*(*M);
        break;
      case fkColor:
        if (const auto* M = std::get_if<quint32 TSearchEntry::*>(&F.Binding)) S.Color = En.*(*M);
        break;
      case fkTextSearch:
        if (Str) {
          const QString T = En.*(*Str);
          // A condition is not shown as text. It stays in FEntry->TextSearch, where Build fetches
          // it while the field is read-only.
          S.ReadOnly = T.contains(u'{');
          S.Text = S.ReadOnly ? AdvancedActiveText() : T;
        }
        break;
    }
  }
  // Runs after the loop because the choice field must be loaded first. A choice still at position
  // 0 moves to position 1 when the entry's separate flag is set; a more specific choice stays.
  if (FSpec.Climatisation) {
    TFieldState& Choice = State(FSpec.Climatisation->Choice);
    if (Choice.Single.SelectedIndex() == 0) {
      const auto* M = std::get_if<bool TSearchEntry::*>(&State(FSpec.Climatisation->Flag).Field->Binding);
      if (M && En.*(*M)) Choice.Single.Select(1);
    }
  }
  // The stored models once the model list of the make is there.
  if (Models) {
    if (const auto* Str = std::get_if<QString TSearchEntry::*>(&Models->Field->Binding)) {
      // Done last because FillModels replaces the whole list and would wipe these marks. Stored
      // models the list lacks come back as extra entries.
      Models->Multi.LoadStored(En.*(*Str));
      // An empty stored value leaves nothing checked, and Close without a fallback would keep it
      // so; this selects entry 0.
      if (Models->Multi.CheckedTexts().isEmpty() && Models->Multi.Count() > 0) Models->Multi.SetChecked(0, true);
      Models->Multi.Close(std::nullopt);
    }
  }
}

QString TMaskEngine::Text(TMaskFieldId AId) const {
  const TFieldState* S = FindState(AId);
  if (S == nullptr) return {};
  switch (S->Field->Kind) {
    case fkMake:
    case fkSingle:
    case fkOfferor:
    case fkCrashCars: return S->Single.SelectedText();
    case fkMulti: return S->Multi.DisplayText();
    // No checked model must read as empty: "[]" would pass as a given model in Validate.
    case fkCarModels: return S->Multi.CheckedTexts().isEmpty() ? QString() : S->Multi.DisplayText();
    case fkMonth:
    case fkFlag:
    case fkColor: return {};
    case fkText:
    case fkRange:
    case fkPower:
    case fkTextSearch: return S->Text;
  }
  return {};
}

QStringList TMaskEngine::RangeEntries(TMaskFieldId AId) const {
  const TFieldState* S = FindState(AId);
  return S ? S->RangeEntries : QStringList();
}

const TMaskSingleChoice& TMaskEngine::Single(TMaskFieldId AId) const {
  // The cast only reuses the throwing lookup; nothing is changed. The reference stays valid with
  // the engine, as FStates is sized once in the constructor.
  return const_cast<TMaskEngine*>(this)->State(AId).Single;
}
const TMaskChoiceList& TMaskEngine::Multi(TMaskFieldId AId) const {
  return const_cast<TMaskEngine*>(this)->State(AId).Multi;
}
TMaskMonth TMaskEngine::Month(TMaskFieldId AId) const {
  const TFieldState* S = FindState(AId);
  return S ? S->Month : TMaskMonth{};
}
bool TMaskEngine::Flag(TMaskFieldId AId) const {
  const TFieldState* S = FindState(AId);
  return S && S->Flag;
}
quint32 TMaskEngine::Color() const {
  const TFieldState* S = FindState(mfHighlightColor);
  return S ? S->Color : 0;
}
bool TMaskEngine::ColorIsExtra() const {
  const quint32 C = Color();
  const auto& P = HighlightPalette();
  // 0 is the value Fill resets to and never counts as an extra colour.
  return C != 0 && std::find(P.begin(), P.end(), C) == P.end();
}
bool TMaskEngine::TextSearchReadOnly() const {
  const TFieldState* S = FindState(mfTextSearch);
  return S && S->ReadOnly;
}

void TMaskEngine::SelectMake(int AIndex) {
  State(mfMake).Single.Select(AIndex);
  // Runs even when the index was refused and the make stayed, so the model choice is reset then
  // too.
  FillModels();
}

void TMaskEngine::SetChecked(TMaskFieldId AId, int AIndex, bool AOn) { State(AId).Multi.SetChecked(AIndex, AOn); }

void TMaskEngine::ClosePopup(TMaskFieldId AId) {
  TFieldState& S = State(AId);
  CloseMulti(S, *S.Field, FMode == mmEdit);
}

void TMaskEngine::Select(TMaskFieldId AId, int AIndex) {
  // The make needs its own path, since its model list has to follow.
  if (AId == mfMake) {
    SelectMake(AIndex);
    return;
  }
  TFieldState& S = State(AId);
  if (S.Field->Kind == fkRange || S.Field->Kind == fkPower) {
    if (AIndex >= 0 && AIndex < S.RangeEntries.size()) S.Text = S.RangeEntries[AIndex];
    return;
  }
  S.Single.Select(AIndex);
}

void TMaskEngine::SetText(TMaskFieldId AId, const QString& AText) {
  TFieldState& S = State(AId);
  // Typing must not replace the notice of an active condition; ClearTextSearch unlocks the field.
  if (S.ReadOnly) return;
  S.Text = AText;
}

void TMaskEngine::NormalisePower(TMaskFieldId AId) {
  TFieldState& S = State(AId);
  // Text that cannot be normalised is replaced by the first entry of the field's list, or by an
  // empty text when there is none.
  if (const std::optional<QString> P = TDMMasks::NormalisePower(S.Text)) S.Text = *P;
  else S.Text = S.RangeEntries.value(0);
}

void TMaskEngine::SetMonth(TMaskFieldId AId, const QDate& ADate, bool AChecked) { State(AId).Month = {ADate, AChecked}; }

void TMaskEngine::SetFlag(TMaskFieldId AId, bool AOn) { State(AId).Flag = AOn; }

void TMaskEngine::SetColor(quint32 AColor) { State(mfHighlightColor).Color = AColor; }

void TMaskEngine::AcceptAdvanced(const QString& AText) {
  // Build reads the condition from the same two places, so both have to change together.
  if (FMode == mmEdit && FEntry) FEntry->TextSearch = AText;
  else FAdvancedSearch = AText;
  if (!AText.isEmpty() && AText.contains(u'{')) {
    TFieldState& S = State(mfTextSearch);
    S.ReadOnly = true;
    S.Text = AdvancedActiveText();
  }
}

void TMaskEngine::ClearTextSearch() {
  TFieldState& S = State(mfTextSearch);
  S.Text.clear();
  S.ReadOnly = false;
  // An Edit keeps the search's condition: the editor shows it again, the save takes the empty field.
  if (FMode == mmNew) FAdvancedSearch.clear();
}

// True when the field does not narrow the search. A field the mask lacks cannot narrow it, hence
// true.
bool TMaskEngine::BroadHolds(const TMaskBroadCriterion& C) const {
  const TFieldState* S = FindState(C.Field);
  if (S == nullptr) return true;
  switch (C.Test) {
    // A multi-choice field compares with its display text, so the criterion has to be written with
    // brackets, as "[beliebig]".
    case btTextEquals: return (IsBoundKind(S->Field->Kind) ? BoundOrAny(S->Text) : Text(C.Field)) == C.Text;
    case btMonthUnchecked: return !S->Month.Checked;
    case btEntry0Checked: return S->Multi.IsChecked(0);
    case btPosition0: return S->Single.SelectedIndex() == 0;
    case btTextEmpty: return Text(C.Field).isEmpty();
  }
  return true;
}

// Returns the first failed check, so the order decides which message the dealer sees. Power texts
// may be rewritten on the way, even when the search is then refused.
std::optional<TMaskMessage> TMaskEngine::Validate() {
  // A keyboard save leaves no power field, so normalise as leaving it would.
  for (TFieldState& S : FStates)
    if (S.Field->Kind == fkPower) NormalisePower(S.Field->Id);

  const QString Any = TDMMasks::AnyText();
  const QString Make = Text(mfMake);
  // A typed model counts as given like a checked model; a mask without a
  // model field asks for none.
  const bool ModelGiven = !FindState(mfModel) || !Text(mfModel).isEmpty();
  // The make "Alle" passes without a model; any other make needs one.
  if (!((!Make.isEmpty() && ModelGiven) || Make == u"Alle")) return Message(KTVMsg::MaskMakeModelMissing);

  // Refused only when every criterion holds; one narrowed field is enough to pass. all_of is also
  // true for an empty list, so a spec needs at least one criterion.
  if (std::all_of(FSpec.Broad.begin(), FSpec.Broad.end(), [this](const auto& C) { return BroadHolds(C); }))
    return Message(KTVMsg::MaskSearchTooBroad);

  if (FindState(mfRadius)) {
    const QString Radius = Text(mfRadius);
    const QString Code = Text(mfPostalCode);
    // Radius and postal code go together: both given or both left out.
    if (Radius != Any && Code.isEmpty()) return Message(KTVMsg::MaskRadiusWithoutZip);
    if (Radius == Any && !Code.isEmpty()) return Message(KTVMsg::MaskZipWithoutRadius);
  }

  for (const TMaskRange& R : FSpec.Ranges) {
    bool Error = false;
    if (R.Month) {
      const TMaskMonth From = Month(R.From);
      const TMaskMonth To = Month(R.To);
      // A month range is compared only when both ends are checked; an open end cannot fail.
      Error = From.Checked && To.Checked && TDMMasks::MonthNotBefore(From.Date, To.Date);
    } else {
      const QString From = BoundOrAny(Text(R.From));
      const QString To = BoundOrAny(Text(R.To));
      // A bound left at "any" leaves that side open, so 5000 to beliebig passes without a
      // comparison.
      Error = From != Any && To != Any && TDMMasks::HasLogicalErrors(From, To);
    }
    if (Error)
      return TMaskMessage{KTVMsg::MaskRangeError,
                          TDMMasks::RangeMessage(FHost.GetMSG(KTVMsg::MaskRangeError), FHost.GetMSG(R.LabelMessage))};
  }
  return std::nullopt;
}

// Fills a fresh entry and leaves FEntry alone, so a failed save loses nothing. A field without a
// binding keeps the default of NewEntry, and a hidden flag is stored as false.
std::unique_ptr<TSearchEntry> TMaskEngine::Build() const {
  std::unique_ptr<TSearchEntry> En = FSpec.NewEntry();
  for (const TFieldState& S : FStates) {
    const TMaskField& F = *S.Field;
    if (F.Id == mfName) {
      En->SetName(S.Text);
      continue;
    }
    if (const auto* M = std::get_if<QString TSearchEntry::*>(&F.Binding)) {
      QString& V = (*En).*(*M);
      switch (F.Kind) {
        case fkMake:
        case fkSingle: V = S.Single.SelectedText(); break;
        case fkCarModels: V = S.Multi.CheckedTexts().isEmpty() ? QString() : S.Multi.StoredText(); break;
        case fkMulti: V = S.Multi.StoredText(); break;
        case fkMonth: V = TDMMasks::MonthToStored(S.Month.Date, S.Month.Checked); break;
        case fkRange:
        case fkPower: V = BoundOrAny(S.Text); break;
        case fkTextSearch:
          // While the field is read-only its text is the notice, which must not reach the
          // database; the kept condition is stored instead.
          V = S.ReadOnly ? (FMode == mmEdit && FEntry ? FEntry->TextSearch : FAdvancedSearch) : S.Text;
          break;
        default: V = S.Text; break;
      }
    } else if (const auto* B = std::get_if<bool TSearchEntry::*>(&F.Binding)) {
      (*En).*(*B) = !F.Hidden && S.Flag;
    } else if (const auto* O = std::get_if<TOfferors TSearchEntry::*>(&F.Binding)) {
      static constexpr TOfferors ByPosition[] = {ofAll, ofDealer, ofPrivate};
      const int P = S.Single.SelectedIndex();
      // With no selection the position is -1 and the default of the new entry stays.
      if (P >= 0 && P < 3) (*En).*(*O) = ByPosition[P];
    } else if (const auto* C = std::get_if<TCrashCars TSearchEntry::*>(&F.Binding)) {
      const int P = S.Single.SelectedIndex();
      if (P >= 0 && P < 3) (*En).*(*C) = TCrashCars(P);
    } else if (const auto* Col = std::get_if<quint32 TSearchEntry::*>(&F.Binding)) {
      (*En).*(*Col) = S.Color;
    }
  }
  En->IsActive = true;
  // The new entry takes over the ID, so that Update gets the one of the search being edited.
  if (FMode == mmEdit && FEntry) En->ID = FEntry->ID;
  return En;
}

TMaskSaveResult TMaskEngine::Save() {
  if (std::optional<TMaskMessage> Refused = Validate()) return {false, Refused};
  // Covers building and storing only. The reload below stays outside, so an error there is not
  // reported as a failed save.
  try {
    std::unique_ptr<TSearchEntry> En = Build();
    TDBHandling& DB = FHost.MainDB();
    const bool Ok = FMode == mmNew ? FSpec.Add(DB, *En) : FSpec.Update(DB, *En);
    if (!Ok) return {false, Message(KTVMsg::MaskSaveFailed)};
    // Only after the database accepted the search does the engine's own entry take the new values.
    if (FMode == mmEdit) FEntry->Assign(En.get());
  } catch (...) {
    // Whatever building or storing threw: logged, and the dealer keeps his input.
    CodeSite.SendException(QStringLiteral("Search mask: storing the search failed"));
    return {false, Message(KTVMsg::MaskSaveFailed)};
  }
  // Every mask reloads the searches of its own type, whatever list the window shows.
  FHost.ReloadMasks(int(FSpec.Type));
  return {true, std::nullopt};
}
