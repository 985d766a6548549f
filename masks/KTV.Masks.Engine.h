#pragma once

// The engine of the search masks, and what a mask needs of the program around
// it.
//
// IMaskHost: what a search mask needs of the program around it, without a widget: the
// main thread's database handler, the message texts, the model sort setting,
// the reload of the saved-search lists after a save and the appearance of the
// condition editor. The application implements it over its data module and
// main window; the mask tests use a fake.

#include "masks/KTV.Masks.ChoiceList.h"
#include "masks/KTV.Masks.Spec.h"
#include "masks/KTV.OSX.GUI.DM.Masks.h"

#include <QDate>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;
class TDBHandling;
class TDBSearchesHandling;

class IMaskHost {
public:
  virtual ~IMaskHost() = default;

  // The main thread's shared handler of the main database; a mask stores its
  // search through it (it may have no connection: the store then fails).
  virtual TDBHandling& MainDB() = 0;
  // The message text of that number from the language file.
  virtual QString GetMSG(int ANumber) = 0;
  // The setting "car models in alphabetical order" (the model list's reader).
  virtual bool AlphabeticalModelSort() = 0;
  // After a stored search: reload the saved searches of that vehicle type
  // (TSearchEntryType ordinal) and hand them to that type's result thread.
  virtual void ReloadMasks(int AReloadType) = 0;
  // The program shows its dark appearance.
  virtual bool IsDarkMode() = 0;
  // Gives a tool button of the condition editor the program's style for the
  // current appearance.
  virtual void StyleToolButton(QToolButton& AButton) = 0;
};

// ---------------------------------------------------------------------------
// The engine of a search mask: holds the state of every field of a
// descriptor and decides everything a mask form does (fill, load, the user's
// operations, validate, build, store). The form only shows this state and
// forwards the user's input; nothing here touches a widget.


enum TMaskMode : uint8_t { mmNew, mmEdit };

// A message of the masks by number, with its text from the host.
struct TMaskMessage {
  int Number = 0;
  QString Text;
};

struct TMaskSaveResult {
  // True: the search was stored and the lists reloaded (the form closes).
  bool Stored = false;
  // Why not: the refusing check's message, or KTVMsg::MaskSaveFailed.
  std::optional<TMaskMessage> Message;
};

class TMaskEngine {
public:
  TMaskEngine(const TMaskSpec& ASpec, TMaskMode AMode, IMaskHost& AHost);
  ~TMaskEngine();
  TMaskEngine(const TMaskEngine&) = delete;
  TMaskEngine& operator=(const TMaskEngine&) = delete;

  const TMaskSpec& Spec() const { return FSpec; }
  TMaskMode Mode() const { return FMode; }
  // The text the read-only free-text field shows while it holds a condition.
  static QString AdvancedActiveText();
  // The 16 colours of the highlight picker (ARGB); a loaded colour outside
  // them is shown as an extra swatch.
  static const std::array<quint32, 16>& HighlightPalette();

  // Edit: the search to edit (copied by Assign). Call before Fill.
  void SetEntry(const TSearchEntry& AEntry);
  // Edit: the search as loaded, or as saved after a successful save.
  const TSearchEntry* Entry() const { return FEntry.get(); }
  // New: the advanced condition text.
  const QString& AdvancedSearch() const { return FAdvancedSearch; }

  // Clears and fills every list from the vocabulary and sets the start
  // values; Edit then loads the search (Load).
  void Fill();
  // Edit: shows the search in the fields.
  void Load();

  // ---- state -------------------------------------------------------------
  // What the field shows: the edit text; the selected entry's text of a
  // combo box; the display text of a check list (the models: "" when none is
  // checked); "" for a month, flag or colour.
  QString Text(TMaskFieldId AId) const;
  // The entries of a range or power combo box.
  QStringList RangeEntries(TMaskFieldId AId) const;
  const TMaskSingleChoice& Single(TMaskFieldId AId) const;
  const TMaskChoiceList& Multi(TMaskFieldId AId) const;
  TMaskMonth Month(TMaskFieldId AId) const;
  bool Flag(TMaskFieldId AId) const;
  quint32 Color() const;
  bool ColorIsExtra() const;
  bool TextSearchReadOnly() const;

  // ---- the user's operations ----------------------------------------------
  // Selects a make; with a model list: the models of that make, entry 0 checked.
  void SelectMake(int AIndex);
  void SetChecked(TMaskFieldId AId, int AIndex, bool AOn);
  void ClosePopup(TMaskFieldId AId);
  void Select(TMaskFieldId AId, int AIndex);
  void SetText(TMaskFieldId AId, const QString& AText);
  // A power bound as it reads when the user leaves it.
  void NormalisePower(TMaskFieldId AId);
  void SetMonth(TMaskFieldId AId, const QDate& ADate, bool AChecked);
  void SetFlag(TMaskFieldId AId, bool AOn);
  void SetColor(quint32 AColor);
  // The condition editor was accepted with AText.
  void AcceptAdvanced(const QString& AText);
  // The clear button of the free-text field.
  void ClearTextSearch();

  // ---- save --------------------------------------------------------------
  // The save's checks in order (the power bounds normalised first); the
  // first failing one's message.
  std::optional<TMaskMessage> Validate();
  // A new search of the descriptor's class from the fields; an emptied
  // price, kilometre or power bound is stored as "beliebig".
  std::unique_ptr<TSearchEntry> Build() const;
  // Validate, build, store; on success the host reloads the type's searches.
  TMaskSaveResult Save();

private:
  struct TFieldState;
  TFieldState& State(TMaskFieldId AId);
  const TFieldState* FindState(TMaskFieldId AId) const;
  const TMaskField* FieldOfKind(TMaskFieldId AId) const;
  void FillModels();
  void CloseMulti(TFieldState& AState, const TMaskField& AField, bool AEdit);
  TMaskMessage Message(int ANumber) const;
  bool BroadHolds(const TMaskBroadCriterion& ACriterion) const;

  const TMaskSpec& FSpec;
  TMaskMode FMode;
  IMaskHost& FHost;
  std::unique_ptr<TDBSearchesHandling> FSearches;
  std::unique_ptr<TSearchEntry> FEntry;
  QString FAdvancedSearch;
  std::vector<TFieldState> FStates;
};
