#pragma once

// The table view's columns: per vehicle type the column set (header, width,
// grey text), and per column what a cell shows and how two rows compare.
//
// Cells are computed from the row's ad whenever a view asks; nothing is
// stored. A column is known by its header name; what differs by ad class
// (which field "Aufbau" or "Hubraum" reads) is resolved through the ad's
// class, so one column name serves every type that has it.
//
// Main thread only (the text comparer keeps one collator).

#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.h"
#include "core/KTV.SysUtils.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

class TBitmapContainer;

struct TKTVColumn {
  QString Name;
  int Length = 0;
  bool Grayed = false;
};

// What a column shows and sorts by; one per header name.
enum TKTVColumnKind {
  ckNone,
  ckMarketplace,  // "Börse"
  ckDate,         // "Datum"
  ckLabel,        // "Fahrzeug"
  ckPrice,        // "Preis"
  ckOfferor,      // "Anb."
  ckPostalcode,   // "PLZ"
  ckYear,         // "EZ"
  ckBuild,        // "Aufbau"
  ckKilometer,    // "KM"
  ckGear,         // "Getriebe"
  ckFuel,         // "Kraftstoff"
  ckColor,        // "Farbe"
  ckAxes,         // "Achsen"
  ckTotalWeight,  // "zGG."
  ckCargo,        // "Nutzlast"
  ckCrash,        // "Unfall"
  ckDistance,     // "Entfernung"
  ckEmission,     // "Schadstoffklasse"
  ckCapacity,     // "Hubraum"
  ckDoors,        // "Türen"
};

// How two rows of a column compare.
enum TKTVColumnCompare { cmpInteger, cmpFloat, cmpBoolean, cmpText, cmpDigits, cmpNever };

// The column set of AType in header order; empty for seFlinkmarkt and any
// value outside the eight types.
const QList<TKTVColumn>& TableColumns(TSearchEntryType AType);
// The width a column is built with: cars get 8 pixels more than their set says.
int TableColumnWidth(TSearchEntryType AType, int AColumn);
// The kind of the column named AName; ckNone for an unknown name.
TKTVColumnKind TableColumnKind(const QString& AName);
// How AType's column AKind compares (the car's "Hubraum" as a number, the
// motorcycle's by its digits).
TKTVColumnCompare TableColumnCompare(TSearchEntryType AType, TKTVColumnKind AKind);

// The text a cell shows (the display text of a logo column without logo).
// ANow decides the date's form. Empty for a column the ad's class lacks.
QString TableCellText(const TDataEntry& AAd, TKTVColumnKind AKind, TDateTime ANow);
// The logo or icon of a "Börse" or "Anb." cell, taken by name from
// AContainer; null when there is no container, no name or no such picture
// (the cell then shows its text).
const QImage* TableCellPicture(const TDataEntry& AAd, TKTVColumnKind AKind, const TBitmapContainer* AContainer);
// Every name under which TableCellPicture may look a picture of AKind up
// (the logos of the marketplaces, the two offeror badges); empty for the
// other columns.
QStringList TableCellPictureNames(TKTVColumnKind AKind);
// The texts an "Anb." cell shows without its picture ("Privat", "Händler").
QStringList TableOfferorTexts();
// The name under which the table looks up a marketplace's logo in its
// container ("mobile", "autoscout24", …); empty for a marketplace without one.
QString MarketplaceLogoName(TMarketPlaces AValue);
// "Unfall": the ad's IsCrashCar; false for a class without it.
bool TableCellCrash(const TDataEntry& AAd);

// Compares the left ad with the right one for the column: -1, 0 or 1. Texts
// upper-cased, then in German collation without regard to case.
int TableCompare(const TDataEntry& ALeft, const TDataEntry& ARight, TSearchEntryType AType, TKTVColumnKind AKind);
