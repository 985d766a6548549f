/*
 * Supplies the parallel-search form with its host and makes the form available by class name. The
 * host keeps no data: each call asks the data module again and falls back to a neutral value when
 * there is none. Registration stores a factory and an initialiser, then installs the callbacks
 * that let other code start the form or preload a search.
 */
#include "KTV.App.ParallelSearchForm.h"

#include "KTV.App.ParallelSearchFormAccess.h"
#include "KTV.App.SheetForms.h"
#include "KTV.Data.Properties.h"
#include "KTV.GUI.FormStand.h"
#include "KTV.GUI.Translation.h"
#include "uDMMain.h"

void TParallelSearchHostApp::ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) {
  if (TDMMain* DM = DMMain()) DM->ShowAssetSearch(AHits);
}

void TParallelSearchHostApp::SetLastParallelSearch(const TKFZSearchEntry& ASearch) {
  TDMMain* DM = DMMain();
  // Assign takes a non-const pointer, hence the cast; it must only read from the source, since the
  // caller handed it over as const.
  if (DM && DM->LastParallelSearch()) DM->LastParallelSearch()->Assign(const_cast<TKFZSearchEntry*>(&ASearch));
}

double TParallelSearchHostApp::UserLat() {
  TDMMain* DM = DMMain();
  // Without a data module the coordinate is 0, which a caller cannot tell from a real 0.
  return DM ? DM->CurrentProperties().UserLat : 0;
}

double TParallelSearchHostApp::UserLon() {
  TDMMain* DM = DMMain();
  return DM ? DM->CurrentProperties().UserLon : 0;
}

bool TParallelSearchHostApp::AlphabeticalModelSort() {
  TDMMain* DM = DMMain();
  return DM && DM->CurrentProperties().EnableAlphabeticalModelSort;
}

QString TParallelSearchHostApp::GetMSG(int ANumber) const {
  TDMMain* DM = DMMain();
  return DM ? DM->GetMSG(ANumber) : QString();
}

void TParallelSearchHostApp::TranslateForm(ITranslatableForm& AForm) {
  TDMMain* DM = DMMain();
  if (DM && DM->TranslationHandling()) DM->TranslationHandling()->TranslateForm(AForm);
}

TServiceJobs* TParallelSearchHostApp::Jobs() {
  TDMMain* DM = DMMain();
  return DM ? DM->ServiceJobs() : nullptr;
}

TKTVProxySetting TParallelSearchHostApp::ProxySettings() {
  TDMMain* DM = DMMain();
  return DM ? DM->ProxySettings() : TKTVProxySetting{};
}

// Gives the form its stand entry and the way to close it: the entry is hidden first, then closed.
// The callback receives the entry as an argument and captures nothing.
void AttachParallelSearchForm(TKFZParallelSearch& AForm, TStandEntry* AEntry) {
  AForm.FI = AEntry;
  AForm.CloseEntry = [](TStandEntry* AShown) {
    AShown->Hide();
    AShown->Close();
  };
}

void InstallParallelSearchFormAccess() {
  TParallelSearchFormAccess::SetDoInit([](QWidget* AForm) {
    if (auto* Form = qobject_cast<TKFZParallelSearch*>(AForm)) Form->DoInit();
  });
  TParallelSearchFormAccess::SetLoadSearch([](QWidget* AForm, const TKFZSearchEntry& ASearch) {
    auto* Form = qobject_cast<TKFZParallelSearch*>(AForm);
    if (!Form) return;
    // The search is put into the form before the flag is set, so the flag is never up with the old
    // search still in place.
    Form->FSearchEntry.Assign(const_cast<TKFZSearchEntry*>(&ASearch));
    Form->FDoLoadSearch = true;
  });
}

void RegisterParallelSearchForm() {
  TSheetFormClass Class;
  Class.Create = [](QWidget* AParent) -> QWidget* {
    // Stateless: one host serves every form.
    static TParallelSearchHostApp Host;
    TDMMain* DM = DMMain();
    // Checked before the dialogs are dereferenced; the caller gets null instead of a form.
    if (!DM || !DM->Dialogs()) return nullptr;
    return new TKFZParallelSearch(Host, *DM->Dialogs(), AParent);
  };
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) {
    if (auto* Form = qobject_cast<TKFZParallelSearch*>(AForm)) AttachParallelSearchForm(*Form, AEntry);
  };
  TSheetForms::Register(QLatin1String(TParallelSearchFormAccess::FormClass), std::move(Class));
  InstallParallelSearchFormAccess();
}
