#pragma once

// The descriptor of a search mask: everything in which the masks of the
// vehicle types differ is data here (fields with captions, groups, option
// lists and the search field each is saved into; the "too broad" criteria;
// the range checks; titles and size; the few quirks of single types). The
// engine (KTV.Masks.Engine) runs every mask from its descriptor, so a vehicle
// type gets its mask by a descriptor alone.

#include "storage/KTV.Database.Base.h"
#include "core/KTV.Defines.Searches.Base.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

class TDBSearchesHandling;

enum TMaskFieldKind : uint8_t {
  fkText,        // plain edit (name, postal code)
  fkMake,        // make combo box; with a model list it refills the models
  fkCarModels,   // the car models' check list: the specific entry wins, no fallback
  fkSingle,      // single-choice combo box, saved as the chosen entry's text
  fkRange,       // editable combo box of a numeric bound, saved as shown
  fkPower,       // the same for a power bound, normalised to "kW (PS)" on leaving it
  fkMulti,       // popup check list, saved as its checked entries joined by ";"
  fkMonth,       // month bound with check box
  fkOfferor,     // combo box saved by position: 0 any, 1 dealer, 2 private
  fkCrashCars,   // combo box saved by position as the ordinal
  fkFlag,        // check box
  fkColor,       // highlight colour
  fkTextSearch,  // free text or the advanced condition
};

// Every field a mask of any type shows. The descriptor of a type lists the
// ones its mask has.
enum TMaskFieldId : uint8_t {
  mfName, mfMake, mfModel,
  mfCostsFrom, mfCostsTo, mfKilometerFrom, mfKilometerTo, mfPowerFrom, mfPowerTo,
  mfYearFrom, mfYearTo,
  mfFuel, mfBuild, mfColor, mfCountry, mfCategory,
  mfGear, mfEmissionClass, mfClimatisation, mfRadius, mfOfferor, mfCrashCars,
  mfPostalCode, mfTextSearch, mfHighlightColor,
  mfMwSt, mfVB, mfMetallic, mfAirCondition,
  mfESP, mfATD, mfCentralLocking, mfSeatHeating, mfAluminiumWheels, mfSunroof, mfSpeedControl, mfXenon,
  mfLeather, mfABS, mfHitch, mfNavigation, mfParkAssistance, mfParticleFilter, mfNewCar, mfAllWheel, mfHA,
  mfSportPackage,
  mfDirectCall, mfEmailNotify, mfAppNotify, mfHighlight,
  // Fields only the masks of the other types show.
  mfAxes, mfTWFrom, mfTWTo, mfLiftgate, mfCrane, mfCompressor, mfHydraulic,
  mfCapacityFrom, mfCapacityTo, mfKickStarter, mfCatalyser, mfElectroStarter,
};

enum TMaskGroup : uint8_t { mgGeneral, mgSpecial, mgMisc };
// "Allgemeine Daten", "Besonderheiten", "Sonstiges".
QString MaskGroupCaption(TMaskGroup AGroup);

// Where a field's option list comes from: one reader of TDBSearchesHandling,
// called with the descriptor's vehicle type, or the designed country list.
enum TMaskVocabulary : uint8_t {
  mvNone, mvCarlabels, mvBuild, mvCategories, mvFuel, mvCostsFrom, mvCostsTo, mvKilometerFrom, mvKilometerTo,
  mvPowerFrom, mvPowerTo, mvPostalRadius, mvOfferor, mvCrashCars, mvColors, mvGears, mvAxes, mvCAFrom, mvCATo,
  mvTWFrom, mvTWTo, mvEmissionClass, mvClimatisation, mvCountries,
  // The 68 countries of the built-in label table, in their order; never read
  // from the vocabulary file.
  mvDesignedCountries,
};
// Appends the list's rows to AList. AHandler may be null (no vocabulary
// file): only the designed list then gives rows. mvCarlabels reads ordered by
// name ("Alle" first).
void ReadMaskVocabulary(TDBSearchesHandling* AHandler, TMaskVocabulary AVocabulary, TSearchEntryType AType,
                        QStringList& AList);

// The search field a mask field is saved into, as a member of the base class
// (TMaskSpecT::Bind converts and type-checks it).
using TMaskBinding = std::variant<std::monostate, QString TSearchEntry::*, bool TSearchEntry::*,
                                  TOfferors TSearchEntry::*, TCrashCars TSearchEntry::*, quint32 TSearchEntry::*>;

struct TMaskField {
  TMaskFieldId Id;
  TMaskFieldKind Kind;
  QString Caption;
  TMaskGroup Group = mgGeneral;
  TMaskVocabulary Vocabulary = mvNone;
  TMaskBinding Binding;
  // A multi list of a New form: the entry checked when the popup closes with
  // nothing checked (Edit forms always fall back on entry 0).
  int NewFallback = 0;
  // A check box that is never read: its field is always saved as False.
  bool Hidden = false;
};

// One condition of the "too broad" check (KTVMsg::MaskSearchTooBroad): the
// search is too broad when every condition of the descriptor holds.
enum TMaskBroadTest : uint8_t {
  btTextEquals,     // the field's text (selected entry, bound as shown, list display) equals Text
  btMonthUnchecked,
  btEntry0Checked,  // entry 0 of a check list is checked
  btPosition0,      // a combo box on entry 0
  btTextEmpty,
};
struct TMaskBroadCriterion {
  TMaskFieldId Field;
  TMaskBroadTest Test;
  QString Text;
};

// A range check: KTVMsg::MaskRangeError with the label message (one of
// KTVMsg::MaskRangeKilometer to KTVMsg::MaskRangePower) when both bounds are
// set and the lower is greater (numbers), or not a month before the upper
// (months).
struct TMaskRange {
  TMaskFieldId From;
  TMaskFieldId To;
  int LabelMessage;
  bool Month = false;
};

// A car search of older versions kept the air condition as a check box: when
// its climatisation loads as "any" and the flag is set, entry 1 is selected.
struct TMaskClimatisationRule {
  TMaskFieldId Choice;
  TMaskFieldId Flag;
};

class TMaskSpec {
public:
  virtual ~TMaskSpec() = default;

  TSearchEntryType Type = seFlinkmarkt;
  QString NewTitle;
  QString EditTitle;
  QSize DesignSize;
  bool Scrolls = false;
  std::vector<TMaskField> Fields;
  std::vector<TMaskBroadCriterion> Broad;
  std::vector<TMaskRange> Ranges;
  // A New form checks entry 0 of every multi list before it closes it.
  bool PreCheckMultiInNew = false;
  std::optional<TMaskClimatisationRule> Climatisation;

  // The field of that id; null when the mask has none.
  const TMaskField* Field(TMaskFieldId AId) const;

  // An empty search of the descriptor's class.
  virtual std::unique_ptr<TSearchEntry> NewEntry() const = 0;
  // Stores AEntry (of the descriptor's class) as a new row / over its row ID.
  virtual bool Add(TDBHandling& ADB, const TSearchEntry& AEntry) const = 0;
  virtual bool Update(TDBHandling& ADB, const TSearchEntry& AEntry) const = 0;
};

// The descriptor of one search class: bindings are checked against E at
// compile time, and the store calls are E's overloads.
template <class E>
class TMaskSpecT : public TMaskSpec {
public:
  template <class C, class V>
    requires std::is_base_of_v<C, E> && std::is_base_of_v<TSearchEntry, C>
  static TMaskBinding Bind(V C::*AMember) {
    return static_cast<V TSearchEntry::*>(AMember);
  }

  std::unique_ptr<TSearchEntry> NewEntry() const override { return std::make_unique<E>(); }
  bool Add(TDBHandling& ADB, const TSearchEntry& AEntry) const override {
    return ADB.AddSearchEntry(dynamic_cast<const E&>(AEntry));
  }
  bool Update(TDBHandling& ADB, const TSearchEntry& AEntry) const override {
    return ADB.UpdateSearchEntry(dynamic_cast<const E&>(AEntry));
  }
};

// The descriptor of search class E; null while E has none. Each descriptor
// unit specialises it for its class.
template <class E>
const TMaskSpec* DescribedMaskSpec() {
  return nullptr;
}

// The descriptor of a vehicle type; throws EVehicleTypeError for a type that
// has none.
const TMaskSpec& MaskSpecOf(TSearchEntryType AType);
