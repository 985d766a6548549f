/*
 * Adapts four form classes to the uniform callbacks TSheetForms takes. One template wraps a form
 * class, and each registration adds a lambda that picks its own alternative out of the TSheetData
 * variant.
 */
#include "web/KTV.App.WebSheets.h"

#include "gui/KTV.App.SheetForms.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "gui/KTV.GUI.FormStand.h"
#include "web/KTV.OSX.GUI.Forms.DAT.h"
#include "web/KTV.OSX.GUI.Forms.RailInfo.h"
#include "web/KTV.OSX.GUI.Forms.RouteFinder.h"
#include "web/KTV.OSX.GUI.Forms.ViewLocation.h"

namespace {

template <class TForm>
void RegisterWebSheet(std::function<void(TForm&, const TSheetData&)> AHandOver) {
  TSheetFormClass Class;
  Class.Create = [](QWidget* AParent) -> QWidget* { return new TForm(AParent); };
  // The unchecked cast holds only for a widget that this same record's Create made.
  Class.HandOver = [AHandOver](QWidget* AForm, const TSheetData& AData) { AHandOver(static_cast<TForm&>(*AForm), AData); };
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) {
    auto& Form = static_cast<TForm&>(*AForm);
    Form.FI = AEntry;
    Form.DoInit();
  };
  // The key comes from the meta-object, so TForm needs its own Q_OBJECT; without it the base
  // class's name would be registered.
  TSheetForms::Register(QLatin1String(TForm::staticMetaObject.className()), std::move(Class));
}

}  // namespace

void RegisterWebSheets() {
  RegisterWebSheet<TViewLocation>([](TViewLocation& AForm, const TSheetData& AData) {
    // Data of another alternative yields null and leaves fLocation as it was.
    if (const auto* Location = std::get_if<TLocationEntry>(&AData)) AForm.fLocation = *Location;
  });
  RegisterWebSheet<TRouteFinder>([](TRouteFinder& AForm, const TSheetData& AData) {
    if (const auto* Route = std::get_if<TRouteEntry>(&AData)) AForm.fRoute = *Route;
  });
  RegisterWebSheet<TRailInfo>([](TRailInfo& AForm, const TSheetData& AData) {
    if (const auto* Cities = std::get_if<TRailCities>(&AData)) {
      AForm.fCityFrom = Cities->From;
      AForm.fCityTo = Cities->To;
    }
  });
  RegisterWebSheet<TDAT>([](TDAT& AForm, const TSheetData& AData) {
    // The variant holds a pointer, hence the double one: Ad tests the alternative, and the
    // dynamic_cast below also turns away a null ad.
    const TDataEntry* const* Ad = std::get_if<const TDataEntry*>(&AData);
    // Assign takes a non-const source; it only reads it. Only a car is valued.
    if (Ad && dynamic_cast<const TKFZDataEntry*>(*Ad)) AForm.fEntry->Assign(const_cast<TDataEntry*>(*Ad));
  });
}
