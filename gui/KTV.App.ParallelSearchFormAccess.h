#pragma once

// TParallelSearchFormAccess: how the main window reaches the parallel-search
// form ("TKFZParallelSearch") without linking it. The form is made through
// TSheetForms under its class name; whoever links it registers its creator
// there and installs here the two calls the window needs of it:
//  - DoInit(form): the form prepares itself after the stand has shown it
//    (and, with FDoLoadSearch set, loads FSearchEntry into its controls);
//  - LoadSearch(form, search): the form takes a copy of the search into its
//    own FSearchEntry and sets FDoLoadSearch (the window's search stays the
//    window's).
// Until something is installed both do nothing, and without a registered
// creator the form does not open at all.
//
// The form's objectName is "KFZParallelSearch": the window hides its browser
// while the form is shown (TMain::IsParallelSearchForm). It reports a
// finished search itself: it assigns its search into
// TDMMain::LastParallelSearch, hands its hits to TDMMain::ShowAssetSearch
// (they stay the form's) and closes its sheet.
//
// Main thread only.

#include <functional>

class QWidget;
class TKFZSearchEntry;

class TParallelSearchFormAccess {
public:
  TParallelSearchFormAccess() = delete;

  static constexpr const char* FormClass = "TKFZParallelSearch";

  using TDoInit = std::function<void(QWidget* AForm)>;
  using TLoadSearch = std::function<void(QWidget* AForm, const TKFZSearchEntry& ASearch)>;

  // Replace the calls; an empty function stands for "nothing".
  static void SetDoInit(TDoInit AFn);
  static void SetLoadSearch(TLoadSearch AFn);

  static void DoInit(QWidget* AForm);
  static void LoadSearch(QWidget* AForm, const TKFZSearchEntry& ASearch);
};
