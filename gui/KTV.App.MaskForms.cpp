/*
 * Connects the mask forms with the window and the data module. RegisterMaskForms walks the vehicle
 * types, registers a creator and an initialiser for each mask class and installs the two calls of
 * TMaskFormAccess. A creator finds the TMain above its parent and gives the form that window's
 * host, through which the form later reaches messages, settings, database and mask reload. The
 * host asks WindowContext anew whenever it needs the data module and keeps no pointer to it.
 */
#include "gui/KTV.App.MaskForms.h"

#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.ToolButtonStyles.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Trailers.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"
#include "core/KTV.VehicleTypes.h"
#include "gui/uMain.h"

#include <stdexcept>

namespace {
const QString GHostName = QStringLiteral("MaskHost");
}

TMaskHostApp::TMaskHostApp(TMain* AMain) : QObject(AMain), FMain(AMain) { setObjectName(GHostName); }

TMaskHostApp& TMaskHostApp::Of(TMain& AMain) {
  // The class has no Q_OBJECT, so qobject_cast could not single it out; dynamic_cast can. A new
  // host becomes a child of AMain in its constructor, so the next call finds it here and the
  // window deletes it.
  for (QObject* Child : AMain.children())
    if (auto* Host = dynamic_cast<TMaskHostApp*>(Child)) return *Host;
  return *new TMaskHostApp(&AMain);
}

TDBHandling& TMaskHostApp::MainDB() {
  IWindowContext* Context = WindowContext();
  if (!Context || !Context->DBHandling()) throw std::runtime_error("no main database handler");
  return *Context->DBHandling();
}

QString TMaskHostApp::GetMSG(int ANumber) {
  IWindowContext* Context = WindowContext();
  return Context ? Context->GetMSG(ANumber) : QString();
}

bool TMaskHostApp::AlphabeticalModelSort() {
  IWindowContext* Context = WindowContext();
  return Context && Context->CurrentProperties().EnableAlphabeticalModelSort;
}

void TMaskHostApp::ReloadMasks(int AReloadType) {
  // FMain is a QPointer and turns null with the window, in which case the reload is dropped.
  if (FMain) FMain->DoReloadMasks(AReloadType);
}

bool TMaskHostApp::IsDarkMode() {
  IWindowContext* Context = WindowContext();
  return Context && Context->IsDarkMode();
}

void TMaskHostApp::StyleToolButton(QToolButton& AButton) {
  if (IsDarkMode()) SetToolButtonDarkStyle(AButton);
  else SetToolButtonLightStyle(AButton);
}

namespace {

// The form classes of a search class; none until its type's forms exist.
template <class E>
struct TMaskFormClasses {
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
    // window() climbs to the top-level widget, so a parent anywhere inside the main window will
    // do. Without a TMain there, a data module or its dialogs, the creator returns null instead of
    // a form.
    auto* Main = AParent ? qobject_cast<TMain*>(AParent->window()) : nullptr;
    IWindowContext* Context = WindowContext();
    if (!Main || !Context || !Context->Dialogs()) return nullptr;
    return new TForm(TMaskHostApp::Of(*Main), *Context->Dialogs(), AParent);
  };
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) {
    // The cast is unchecked: AForm has to be a TKTVMaskForm, as the forms made by Create above
    // are.
    auto* Form = static_cast<TKTVMaskForm*>(AForm);
    Form->FI = AEntry;
    Form->CloseEntry = [](TStandEntry* AShown) {
      AShown->Hide();
      AShown->Close();
    };
  };
  // The key is the name in the form's own meta object, for example "TKFZNewMask". It has to equal
  // what TMaskFormAccess builds from the vehicle-type list, or the window asks for a name nobody
  // registered.
  TSheetForms::Register(QLatin1String(TForm::staticMetaObject.className()), std::move(Class));
}

}  // namespace

void RegisterMaskForms() {
  ForEachVehicleType([](auto ATraits) {
    using TSearch = typename decltype(ATraits)::TSearch;
    // The primary template has no TNew or TEdit; if constexpr discards these lines for such a
    // type, where a plain if would not compile.
    if constexpr (TMaskFormClasses<TSearch>::Exists) {
      RegisterForm<typename TMaskFormClasses<TSearch>::TNew>();
      RegisterForm<typename TMaskFormClasses<TSearch>::TEdit>();
    }
  });
  TMaskFormAccess::SetDoInit([](QWidget* AForm) {
    // A widget of another class fails the cast and is left alone.
    if (auto* Form = qobject_cast<TKTVMaskBaseForm*>(AForm)) Form->DoInit();
  });
  TMaskFormAccess::SetAssignEntry([](QWidget* AForm, const TSearchEntry& AEntry) {
    if (auto* Form = qobject_cast<TKTVMaskForm*>(AForm)) Form->AssignEntry(AEntry);
  });
}
