#pragma once

// TMaskFormAccess: how the main window reaches the search-mask forms without
// linking them. The sixteen forms (a New and an Edit form per vehicle type)
// are made through TSheetForms under their class names; whoever links them
// registers their creators there and installs here the two calls the window
// needs of a form:
//  - DoInit(form): the form fills its option lists and, an Edit form, loads
//    its search (fEntry) into its controls;
//  - AssignEntry(form, search): an Edit form takes a copy of the search into
//    its own fEntry (the window's search stays the window's).
// Until something is installed both do nothing, and without registered
// creators no mask form opens at all.
//
// Main thread only.

#include "core/KTV.Defines.h"

#include <functional>

class QWidget;
class TSearchEntry;

class TMaskFormAccess {
public:
  TMaskFormAccess() = delete;

  using TDoInit = std::function<void(QWidget* AForm)>;
  using TAssignEntry = std::function<void(QWidget* AForm, const TSearchEntry& AEntry)>;

  // Replace the calls; an empty function stands for "nothing".
  static void SetDoInit(TDoInit AFn);
  static void SetAssignEntry(TAssignEntry AFn);

  static void DoInit(QWidget* AForm);
  static void AssignEntry(QWidget* AForm, const TSearchEntry& AEntry);

  // "TKFZNewMask" … "TBikeNewMask" and "TKFZEditMask" … "TBikeEditMask" by
  // vehicle type; null for seFlinkmarkt and values outside the eight.
  static const char* NewMaskClass(TSearchEntryType AType);
  static const char* EditMaskClass(TSearchEntryType AType);
};
