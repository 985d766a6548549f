/*
 * Connects the vehicle mask forms to the main window and the data module. A host object, one per
 * main window, answers the forms' questions by asking the data module anew at each call.
 * Registration walks the vehicle types at compile time, looks up the new and edit form of each
 * search class and stores factories for them under their class names. It also installs the two
 * callbacks through which other code initialises a form or fills it with an entry.
 */
#include "KTV.App.MaskForms.h"

#include "KTV.App.MaskFormAccess.h"
#include "KTV.App.SheetForms.h"
#include "KTV.Data.Properties.h"
#include "KTV.GUI.FormStand.h"
#include "KTV.GUI.ToolButtonStyles.h"
#include "KTV.OSX.GUI.Forms.Masks.h"
#include "KTV.OSX.GUI.Forms.Masks.Trailers.h"
#include "KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "KTV.VehicleTypes.h"
#include "uDMMain.h"
#include "uMain.h"

#include <stdexcept>

namespace {
const QString GHostName = QStringLiteral("MaskHost");
}

// The main window is the QObject parent and so owns the host, which is deleted along with it.
TMaskHostApp::TMaskHostApp(TMain* AMain) : QObject(AMain), FMain(AMain) { setObjectName(GHostName); }

// Finds the host among the window's direct children and creates it on first use, so later calls
// for the same window return the same object.
TMaskHostApp& TMaskHostApp::Of(TMain& AMain) {
  for (QObject* Child : AMain.children())
    if (auto* Host = dynamic_cast<TMaskHostApp*>(Child)) return *Host;
  return *new TMaskHostApp(&AMain);
}

// Returns a reference and has no neutral value to fall back on, so it throws without a data module
// or handler, where the other queries return an empty text or false.
TDBHandling& TMaskHostApp::MainDB() {
  TDMMain* DM = DMMain();
  if (!DM || !DM->DBHandling()) throw std::runtime_error("no main database handler");
  return *DM->DBHandling();
}

QString TMaskHostApp::GetMSG(int ANumber) {
  TDMMain* DM = DMMain();
  return DM ? DM->GetMSG(ANumber) : QString();
}

bool TMaskHostApp::AlphabeticalModelSort() {
  TDMMain* DM = DMMain();
  return DM && DM->CurrentProperties().EnableAlphabeticalModelSort;
}

void TMaskHostApp::ReloadMasks(int AReloadType) {
  if (FMain) FMain->DoReloadMasks(AReloadType);
}

bool TMaskHostApp::IsDarkMode() {
  TDMMain* DM = DMMain();
  return DM && DM->IsDarkMode();
}

void TMaskHostApp::StyleToolButton(QToolButton& AButton) {
  if (IsDarkMode()) SetToolButtonDarkStyle(AButton);
  else SetToolButtonLightStyle(AButton);
}

namespace {

// The form classes of a search class; none until its type's forms exist.
template <class E>
struct TMaskFormClasses {
  // The default for a search class without a specialisation below; RegisterMaskForms then skips
  // that type. A type gets its forms by one more specialisation naming the pair.
  static constexpr bool Exists = false;
};
template <class N, class Ed>
struct TMaskFormPair {
  static constexpr bool Exists = true;
  using TNew = N;
  using TEdit = Ed;
};
template <>
struct TMaskFormClasses<TKFZSearchEntry> : TMaskFormPair<TKFZNewMask, TKFZEditMask> {};
template <>
struct TMaskFormClasses<TTumbrilSearchEntry> : TMaskFormPair<TTumbrilNewMask, TTumbrilEditMask> {};
template <>
struct TMaskFormClasses<TTrailerSearchEntry> : TMaskFormPair<TTrailerNewMask, TTrailerEditMask> {};
template <>
struct TMaskFormClasses<TTractorSearchEntry> : TMaskFormPair<TTractorNewMask, TTractorEditMask> {};
template <>
struct TMaskFormClasses<TCamperSearchEntry> : TMaskFormPair<TCamperNewMask, TCamperEditMask> {};
template <>
struct TMaskFormClasses<TBikeSearchEntry> : TMaskFormPair<TBikeNewMask, TBikeEditMask> {};
template <>
struct TMaskFormClasses<TTruckSmallSearchEntry> : TMaskFormPair<TTruckSmallNewMask, TTruckSmallEditMask> {};
template <>
struct TMaskFormClasses<TTruckBigSearchEntry> : TMaskFormPair<TTruckBigNewMask, TTruckBigEditMask> {};

template <class TForm>
void RegisterForm() {
  TSheetFormClass Class;
  Class.Create = [](QWidget* AParent) -> QWidget* {
    auto* Main = AParent ? qobject_cast<TMain*>(AParent->window()) : nullptr;
    TDMMain* DM = DMMain();
    // The form needs a TMain as its top-level window and the dialogs of the data module; without
    // any of them no form is created and the result is null.
    if (!Main || !DM || !DM->Dialogs()) return nullptr;
    return new TForm(TMaskHostApp::Of(*Main), *DM->Dialogs(), AParent);
  };
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) {
    // The unchecked cast relies on Init being given a widget made by the Create of the same class
    // record.
    auto* Form = static_cast<TKTVMaskForm*>(AForm);
    Form->FI = AEntry;
    Form->CloseEntry = [](TStandEntry* AShown) {
      AShown->Hide();
      AShown->Close();
    };
  };
  // The key comes from the form's own meta-object, so each form class needs Q_OBJECT: without it
  // the class would inherit its base's name and two forms would register under one key.
  TSheetForms::Register(QLatin1String(TForm::staticMetaObject.className()), std::move(Class));
}

}  // namespace

void RegisterMaskForms() {
  ForEachVehicleType([](auto ATraits) {
    using TSearch = typename decltype(ATraits)::TSearch;
    // Decided at compile time: for a type without forms the branch is discarded, so the missing
    // TNew and TEdit cause no error.
    if constexpr (TMaskFormClasses<TSearch>::Exists) {
      RegisterForm<typename TMaskFormClasses<TSearch>::TNew>();
      RegisterForm<typename TMaskFormClasses<TSearch>::TEdit>();
    }
  });
  TMaskFormAccess::SetDoInit([](QWidget* AForm) {
    // Accepts the wider base class, while the entry callback below needs a TKTVMaskForm; a widget
    // that fails its cast is ignored.
    if (auto* Form = qobject_cast<TKTVMaskBaseForm*>(AForm)) Form->DoInit();
  });
  TMaskFormAccess::SetAssignEntry([](QWidget* AForm, const TSearchEntry& AEntry) {
    if (auto* Form = qobject_cast<TKTVMaskForm*>(AForm)) Form->AssignEntry(AEntry);
  });
}
