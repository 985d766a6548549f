#pragma once

// TSheetForms: the forms the main window shows as sheets, by class name.
// The window cannot link every form it shows (the web tools live in the
// browser library, the masks come with their own library), so whoever links
// them registers here, once at start, how a form of the class is made, how
// it takes the data of its sheet and how it starts after the stand has shown
// it. The program's main routine registers the web tools and the report;
// tests register forms of their own.
//
// Main thread only.

#include "app/KTV.App.RowActionData.h"
#include "core/KTV.Defines.h"

#include <QString>

#include <functional>
#include <variant>

class QWidget;
class TDataEntry;
class TStandEntry;

// The data a sheet is given before it is shown. An ad is only read; a form
// that keeps it makes its own copy (of the ad's own class).
using TSheetData = std::variant<std::monostate, TLocationEntry, TRouteEntry, TRailCities, const TDataEntry*>;

struct TSheetFormClass {
  // A new form inside AParent; the stand takes it over when it shows it.
  std::function<QWidget*(QWidget* AParent)> Create;
  // Takes the sheet's data (a form of its class, before it is shown). Empty:
  // the form takes none. Data of another kind is ignored.
  std::function<void(QWidget* AForm, const TSheetData& AData)> HandOver;
  // After the stand has shown the form in AEntry: the form keeps the entry
  // (its FI) and initialises itself (DoInit). Empty: nothing.
  std::function<void(QWidget* AForm, TStandEntry* AEntry)> Init;
};

class TSheetForms {
public:
  TSheetForms() = delete;

  // Registers, or replaces, the class AClassName.
  static void Register(const QString& AClassName, TSheetFormClass AClass);
  static void Unregister(const QString& AClassName);
  // The class AClassName; null when none is registered.
  static const TSheetFormClass* Find(const QString& AClassName);
};

// The purchase confirmation (TReport) as a sheet: it takes a new ad of the
// given ad's own class, assigned from it (no ad: it keeps none), and starts
// with UM_INIT.
TSheetFormClass ReportSheetClass();
