/*
 * Supplies the parallel-search form with its host and makes it available by class name.
 * RegisterParallelSearchForm puts the creator and initialiser into the sheet registry and installs
 * the access calls, through which other code initialises the form or hands it a search without
 * knowing its class. The host methods each fetch WindowContext when called and fall back to an
 * empty value, or do nothing, without it.
 */
#include "gui/KTV.App.ParallelSearchForm.h"

#include "gui/KTV.App.ParallelSearchFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "app/KTV.GUI.Translation.h"

void TParallelSearchHostApp::ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) {
  if (IWindowContext* Context = WindowContext()) Context->ShowAssetSearch(AHits);
}

void TParallelSearchHostApp::SetLastParallelSearch(const TKFZSearchEntry& ASearch) {
  IWindowContext* Context = WindowContext();
  // Copies the search into the object the data module holds, so ASearch need not outlive the call.
  // Assign takes a non-const pointer, hence the cast.
  if (Context && Context->LastParallelSearch()) Context->LastParallelSearch()->Assign(const_cast<TKFZSearchEntry*>(&ASearch));
}

double TParallelSearchHostApp::UserLat() {
  IWindowContext* Context = WindowContext();
  // Without a data module both coordinates are 0, which a caller cannot tell from a real position
  // at 0/0.
  return Context ? Context->CurrentProperties().UserLat : 0;
}

double TParallelSearchHostApp::UserLon() {
  IWindowContext* Context = WindowContext();
  return Context ? Context->CurrentProperties().UserLon : 0;
}

bool TParallelSearchHostApp::AlphabeticalModelSort() {
  IWindowContext* Context = WindowContext();
  return Context && Context->CurrentProperties().EnableAlphabeticalModelSort;
}

QString TParallelSearchHostApp::GetMSG(int ANumber) const {
  IWindowContext* Context = WindowContext();
  return Context ? Context->GetMSG(ANumber) : QString();
}

void TParallelSearchHostApp::TranslateForm(ITranslatableForm& AForm) {
  IWindowContext* Context = WindowContext();
  if (Context && Context->TranslationHandling()) Context->TranslationHandling()->TranslateForm(AForm);
}

TServiceJobs* TParallelSearchHostApp::Jobs() {
  IWindowContext* Context = WindowContext();
  return Context ? Context->ServiceJobs() : nullptr;
}

TKTVProxySetting TParallelSearchHostApp::ProxySettings() {
  IWindowContext* Context = WindowContext();
  return Context ? Context->ProxySettings() : TKTVProxySetting{};
}

void AttachParallelSearchForm(TKFZParallelSearch& AForm, TStandEntry* AEntry) {
  // FI ties the form to the stand entry that shows it; CloseEntry gets the entry to close as its
  // argument and so captures nothing.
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
    // The form gets its own copy, so later changes to ASearch do not reach it. FDoLoadSearch then
    // marks that copy as waiting to be loaded; DoInit is not called here.
    Form->FSearchEntry.Assign(const_cast<TKFZSearchEntry*>(&ASearch));
    Form->FDoLoadSearch = true;
  });
}

void RegisterParallelSearchForm() {
  TSheetFormClass Class;
  Class.Create = [](QWidget* AParent) -> QWidget* {
    // Stateless: one host serves every form.
    static TParallelSearchHostApp Host;
    // Returns null without a data module or its dialogs, since the form takes the dialogs by
    // reference.
    IWindowContext* Context = WindowContext();
    if (!Context || !Context->Dialogs()) return nullptr;
    return new TKFZParallelSearch(Host, *Context->Dialogs(), AParent);
  };
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) {
    if (auto* Form = qobject_cast<TKFZParallelSearch*>(AForm)) AttachParallelSearchForm(*Form, AEntry);
  };
  // The name is the constant in TParallelSearchFormAccess, so registration and lookup share one
  // spelling.
  TSheetForms::Register(QLatin1String(TParallelSearchFormAccess::FormClass), std::move(Class));
  InstallParallelSearchFormAccess();
}
