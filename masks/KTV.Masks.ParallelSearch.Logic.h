#pragma once

// What the parallel-search form decides without a widget: its controls as
// plain values (TParallelSearchInput), the checks before a search starts,
// and the way between those values and the car search that is sent.
//
// The form keeps one input as the state of its check lists and month
// fields and copies the combo boxes, edits and check boxes into it when the
// dealer clicks "Suchen"; a search to show is loaded into an input first
// and then mirrored into the widgets.

#include "core/KTV.Defines.Searches.KFZ.h"
#include "masks/KTV.Masks.ChoiceList.h"
#include "masks/KTV.Masks.Engine.h"
#include "masks/KTV.OSX.GUI.DM.Masks.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class IMessageTexts;

// Positions of the order list: the service's "order" value.
inline constexpr int ParallelOrderPrice = 0;
inline constexpr int ParallelOrderDate = 1;

struct TParallelSearchInput {
  // The make list's selected entry (empty without a selection).
  QString Make;
  // The make's models: a specific model unchecks "Alle", none left checks it.
  TMaskChoiceList Models{crSpecificWins};
  TMaskChoiceList Build;
  TMaskChoiceList Fuel;
  TMaskChoiceList Color;
  TMaskChoiceList Country;
  // The range boxes as shown ("beliebig" = open).
  QString CostsFrom, CostsTo, KilometerFrom, KilometerTo, PowerFrom, PowerTo;
  TMaskMonth YearFrom, YearTo;
  // Combo positions: offeror 0 any, 1 dealer, 2 private; accident cars the
  // TCrashCars ordinal; order ParallelOrderPrice or ParallelOrderDate.
  int OfferorPosition = 0;
  int CrashCarsPosition = 0;
  int OrderPosition = ParallelOrderDate;
  // Selected entries' texts; the age list starts at "beliebig".
  QString Gear, Radius, EmissionClass;
  QString DaysOld = QStringLiteral("beliebig");
  bool MwSt = false, VB = false, Metallic = false;
  bool ESP = false, ATD = false, CentralLocking = false, AirCondition = false, SeatHeating = false,
       AluminiumWheels = false, Sunroof = false, SpeedControl = false, Xenon = false, Leather = false, ABS = false,
       Hitch = false, Navigation = false, ParkAssistance = false, ParticleFilter = false, NewCar = false,
       AllWheel = false, HA = false, SportPackage = false;
  QString TextSearch;
  QString PostalCode;

  // What the model field shows: "" while no model is checked.
  QString ModelText() const;
};

// One check box of the form: its component name and caption, where it
// shows on the form, and the search flag it stands for.
struct TParallelSearchFlag {
  const char* Component;
  const char16_t* Caption;
  // True: group "Besonderheiten"; false: beside the general data.
  bool Special;
  // Never shown (kept only so that a loaded search keeps the flag).
  bool Hidden;
  bool TParallelSearchInput::*Input;
  bool TKFZSearchEntry::*Search;
};
// In the order the form lays them out.
const std::vector<TParallelSearchFlag>& ParallelSearchFlags();

// The fixed entries of the age list ("beliebig" first, selected at start)
// and of the order list (by position; "Datum" selected at start).
const QStringList& ParallelSearchAgeTexts();
const QStringList& ParallelSearchOrderTexts();

// The checks before a search starts, in order; the first failing one's
// message (texts from ATexts), std::nullopt when the input passes:
//  - KTVMsg::MaskMakeModelMissing unless make and model are given, or the
//    make is "Alle";
//  - KTVMsg::MaskRadiusWithoutZip for a radius without postal code,
//    KTVMsg::MaskZipWithoutRadius for a postal code with radius "beliebig";
//  - KTVMsg::MaskRangeError with, in quotes, KTVMsg::MaskRangeKilometer for
//    kilometres, KTVMsg::MaskRangePrice for price,
//    KTVMsg::MaskRangeFirstRegistration for a first registration whose "von"
//    month is not before its "bis" month (both boxes on),
//    KTVMsg::MaskRangePower for power. A range with a "beliebig" bound is
//    never wrong.
std::optional<TMaskMessage> CheckInput(const TParallelSearchInput& AInput, const IMessageTexts& ATexts);

// The car search of the input; IsActive set. Multi-choice fields are stored
// by the entries' own texts (TMaskChoiceList::StoredText), an unchecked
// month as "beliebig".
std::unique_ptr<TKFZSearchEntry> ToSearchEntry(const TParallelSearchInput& AInput);

// Shows ASearch in AInput. AInput's lists must hold their entries already,
// the models those of the search's make. Stored choices are checked by
// their texts (a value the list lacks is kept as an extra entry); body type,
// fuel and colour fall back on their first entry, the country on its second,
// the models on "Alle". A month bound reads as TDMMasks::StoredToMonth with
// AToday. The age of the ad and the order keep what AInput holds.
void LoadSearchEntry(const TKFZSearchEntry& ASearch, TParallelSearchInput& AInput,
                     const QDate& AToday = QDate::currentDate());

// The popup of a list closed (or its values were set): the any-entry wins,
// and a list left empty checks its fallback (country: entry 1, the others
// entry 0; the models none). Returns the text the field shows.
QString CloseParallelList(TMaskChoiceList& AList, bool ACountry);
// The models of a stored search checked in AModels (entries as they are),
// "Alle" when none matched; the field's text as after closing.
void LoadParallelModels(const QString& AStored, TMaskChoiceList& AModels);
