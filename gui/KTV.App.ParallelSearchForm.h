#pragma once

// The parallel-search form in the running program: its host over the data
// module (hits, last search, the dealer's position, settings, texts, jobs,
// proxy) and its registration as the sheet "TKFZParallelSearch" with the two
// calls the window makes of it (TParallelSearchFormAccess).
//
// Main thread only.

#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"

// Goes through the data module at every call (WindowContext(); the hits and
// the last search through DMMain()); without a data module it shows nothing,
// reads zeros and defaults, and starts no search.
class TParallelSearchHostApp final : public IParallelSearchHost {
public:
  void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) override;
  void SetLastParallelSearch(const TKFZSearchEntry& ASearch) override;
  double UserLat() override;
  double UserLon() override;
  bool AlphabeticalModelSort() override;
  QString GetMSG(int ANumber) const override;
  void TranslateForm(ITranslatableForm& AForm) override;
  TServiceJobs* Jobs() override;
  TKTVProxySetting ProxySettings() override;
};

// AForm is shown in AEntry: it keeps the entry (FI) and closes it (hide and
// close) when it is done.
void AttachParallelSearchForm(TKFZParallelSearch& AForm, TStandEntry* AEntry);

// The two calls of TParallelSearchFormAccess for the real form: DoInit, and
// LoadSearch (a copy into FSearchEntry, FDoLoadSearch set).
void InstallParallelSearchFormAccess();
// Registers the form's class in TSheetForms (made over TParallelSearchHostApp
// and the data module's dialogs, closing its stand entry itself) and
// installs the access calls.
void RegisterParallelSearchForm();
