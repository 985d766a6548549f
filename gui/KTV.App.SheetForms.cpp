/*
 * Keeps the registered sheet classes in one hash, by class name, and builds the entry for the
 * report, whose callbacks share one form: HandOver and Init cast the widget back to the type
 * Create made.
 */
#include "gui/KTV.App.SheetForms.h"

#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "core/KTV.Threads.Inbox.h"

#include <QHash>

namespace {

// Built at the first call, so it exists before any registration.
QHash<QString, TSheetFormClass>& Classes() {
  static QHash<QString, TSheetFormClass> GClasses;
  return GClasses;
}

}  // namespace

void TSheetForms::Register(const QString& AClassName, TSheetFormClass AClass) {
  AssertMainThread();
  Classes().insert(AClassName, std::move(AClass));
}

void TSheetForms::Unregister(const QString& AClassName) {
  AssertMainThread();
  Classes().remove(AClassName);
}

const TSheetFormClass* TSheetForms::Find(const QString& AClassName) {
  AssertMainThread();
  const auto It = Classes().constFind(AClassName);
  // Points into the hash itself: a later Register or Unregister can invalidate it.
  return It == Classes().constEnd() ? nullptr : &*It;
}

TSheetFormClass ReportSheetClass() {
  TSheetFormClass Class;
  Class.Create = [](QWidget* AParent) -> QWidget* { return new TReport(AParent); };
  Class.HandOver = [](QWidget* AForm, const TSheetData& AData) {
    const TDataEntry* const* Ad = std::get_if<const TDataEntry*>(&AData);
    // Other data or a null ad leaves fEntry untouched.
    if (Ad && *Ad) static_cast<TReport*>(AForm)->fEntry = CopyDataEntry(**Ad);
  };
  Class.Init = [](QWidget* AForm, TStandEntry* AEntry) {
    auto* Report = static_cast<TReport*>(AForm);
    Report->FI = AEntry;
    Report->UM_INIT();
  };
  return Class;
}
