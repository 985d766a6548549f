#pragma once

// Search filter: matches one item of a data-server reply against the active
// saved searches of its vehicle type.
//
// One frame serves all vehicle types. A type's filter is a table of check
// rows (TFilterCheckDesc): kind, search property, item key, label
// conversion and how "beliebig" is compared. Each check kind is split in a
// prepare step that depends on the search alone and a test step on the item,
// so prepared checks can later be kept per search. The first failing check
// rejects a search; a check whose property is open passes without reading
// the item. Errors arise only in checks that are reached.

#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.TextMatch.h"
#include "core/KTV.Defines.h"
#include "core/KTV.SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TSearchEntry;

// ---------------------------------------------------------------------------
// Outputs of a filter call, written only when a search matches, from the
// winning search.

struct TFilterOutputs {
  int32_t SearchID = 0;
  bool DoDirectCall = false;
  bool DoEmailNotify = false;
  bool DoAppNotify = false;
  bool HighlightVehicles = false;
  quint32 HighlightColor = 0;
};

// Copies the six outputs from a matching search.
void SetFilterOutputs(const TSearchEntry& AEntry, TFilterOutputs& AOutputs);

// ---------------------------------------------------------------------------
// Label conversions the checks call (operations of the label-to-id tables).

enum TSearchConversion : uint8_t {
  scNone,
  scPowerFrom,      // PowerFromToID
  scPowerTo,        // PowerToToID
  scCountry,        // CountryToID
  scZipRadius,      // ZipRadiusToID
  scBuild,          // BuildToID
  scColor,          // ColorToID
  scFuel,           // FuelToID
  scGear,           // GearToID
  scEmissionClass,  // EmissionClassToID
  scClimatisation,  // ClimatisationTypeToID
  scTotalWeight,    // TWToId
  scCCM,            // CCMToId
  scKMFrom,         // KMFromToID
  scKMTo,           // KMToToID
  scDaysOld,        // DaysOldToID
};

// What the filters need of the label-to-id tables. Implementations are only
// read once built, so the car filter's workers share one without a lock.
class ISearchesLookup {
public:
  virtual ~ISearchesLookup() = default;
  virtual QString ToID(TSearchConversion AOperation, const QString& ALabel, TSearchEntryType AType) const = 0;
  virtual QString ModelToID(const QString& ACarlabel, const QString& ALabel, TSearchEntryType AType) const = 0;
};

// The lookup over a label-to-id table class with the operations
// PowerFromToID … DaysOldToID and ModelToID (TISearchesHandling).
template <typename THandling>
class TSearchesLookupOf : public ISearchesLookup {
public:
  explicit TSearchesLookupOf(const THandling& AHandling) : FHandling(AHandling) {}

  QString ToID(TSearchConversion AOperation, const QString& ALabel, TSearchEntryType AType) const override {
    switch (AOperation) {
      case scPowerFrom: return FHandling.PowerFromToID(ALabel, AType);
      case scPowerTo: return FHandling.PowerToToID(ALabel, AType);
      case scCountry: return FHandling.CountryToID(ALabel, AType);
      case scZipRadius: return FHandling.ZipRadiusToID(ALabel, AType);
      case scBuild: return FHandling.BuildToID(ALabel, AType);
      case scColor: return FHandling.ColorToID(ALabel, AType);
      case scFuel: return FHandling.FuelToID(ALabel, AType);
      case scGear: return FHandling.GearToID(ALabel, AType);
      case scEmissionClass: return FHandling.EmissionClassToID(ALabel, AType);
      case scClimatisation: return FHandling.ClimatisationTypeToID(ALabel, AType);
      case scTotalWeight: return FHandling.TWToId(ALabel, AType);
      case scCCM: return FHandling.CCMToId(ALabel, AType);
      case scKMFrom: return FHandling.KMFromToID(ALabel, AType);
      case scKMTo: return FHandling.KMToToID(ALabel, AType);
      case scDaysOld: return FHandling.DaysOldToID(ALabel, AType);
      case scNone: break;
    }
    return ALabel;
  }
  QString ModelToID(const QString& ACarlabel, const QString& ALabel, TSearchEntryType AType) const override {
    return FHandling.ModelToID(ACarlabel, ALabel, AType);
  }

private:
  const THandling& FHandling;
};

// ---------------------------------------------------------------------------
// Frame of one call

struct TFilterFrame {
  TFormatSettings YoCF;      // "." dates, day.month.year
  TFormatSettings YoCF2;     // "/" dates, day/month/year
  TFormatSettings NumberFS;  // "." as decimal separator (lat, lon)
  TDateTime FDefDate = 0;    // 01.01.1890: what an unreadable date reads as

  static TFilterFrame Prepare();

  // A 1- or 2-digit day and month and a 4-digit (or 2-digit) year separated
  // by AFS's date separator; with AAllowTime an optional time part. Anything
  // else gives FDefDate.
  TDateTime ReadDate(const QString& S, const TFormatSettings& AFS, bool AAllowTime) const;
  // A date of the year 1890 counts as unreadable.
  static bool IsUnreadable(TDateTime ADate);
};

// ---------------------------------------------------------------------------
// Check kinds and descriptor rows

enum class TFilterCheckKind : uint8_t {
  ckMarketplace,    // item "platform" in the thread's marketplace set
  ckTextCondition,  // TextSearch against the item's labels and address
  ckCountry,        // Country labels -> ids against "countrycode"
  ckPostalRadius,   // distance from the search's centre
  ckOfferor,        // private "1" / dealer "2"
  ckToIDList,       // ";"-list of labels -> ids against an item key
  ckMake,           // CarLabel as a LIKE pattern on "manufacturer"
  ckModel,          // Model against "carlabel" (car or sequential form)
  ckRegistration,   // first-registration bound ("MM/YYYY" or year)
  ckRange,          // whole-number bound (an empty or unreadable one is open)
  ckUsageState,     // accident vehicles
  ckGear,           // gear label -> id
  ckClimatisation,  // air condition / climate type
  ckAxes,           // number of axles
  ckFlag,           // equipment flag required
};

enum TOpenRule : uint8_t { orExact, orAnyCase };        // how "beliebig" is compared
enum TBoundSide : uint8_t { bsLower, bsUpper };
enum TModelForm : uint8_t { mfCar, mfSequential };

using TSearchTextGetter = QString (*)(const TSearchEntry&);
using TSearchFlagGetter = bool (*)(const TSearchEntry&);
using TSearchEnumGetter = int (*)(const TSearchEntry&);

struct TFilterCheckDesc {
  TFilterCheckKind Kind;
  const char* Property;              // the search property, for messages
  TSearchTextGetter Text = nullptr;  // text properties
  TSearchFlagGetter Flag = nullptr;  // Boolean properties
  TSearchEnumGetter Enum = nullptr;  // Offeror, CrashCars
  const char* ItemKey = nullptr;
  TSearchConversion Conversion = scNone;
  TSearchEntryType ConversionType = sePKW;
  TOpenRule Open = orExact;
  TBoundSide Bound = bsLower;
  TModelForm ModelForm = mfCar;
  bool RadiusAnyCountry = false;     // postal radius applies whatever Country holds
};

using TFilterTable = std::span<const TFilterCheckDesc>;

// Getters for the rows: TextOf<&TKFZSearchEntry::Build>, FlagOf<…>, EnumOf<…>.
template <typename T>
struct TMemberOf;
template <typename C, typename V>
struct TMemberOf<V C::*> {
  using Class = C;
};

template <auto Member>
QString TextOf(const TSearchEntry& AEntry) {
  using C = typename TMemberOf<decltype(Member)>::Class;
  return static_cast<const C&>(AEntry).*Member;
}
template <auto Member>
bool FlagOf(const TSearchEntry& AEntry) {
  using C = typename TMemberOf<decltype(Member)>::Class;
  return static_cast<const C&>(AEntry).*Member;
}
template <auto Member>
int EnumOf(const TSearchEntry& AEntry) {
  using C = typename TMemberOf<decltype(Member)>::Class;
  return int(static_cast<const C&>(AEntry).*Member);
}

// One label of a model check: its pattern and matcher, or the error that
// building the matcher raised (raised again when the label is reached).
struct TModelPattern {
  QString Pattern;
  std::shared_ptr<const TTextMatcher> Matcher;
  std::exception_ptr Error;
};

// What the prepare step of a check derives from the search alone.
struct TPreparedCheck {
  bool Open = false;             // passes without reading the item
  std::exception_ptr Error;      // raised by the test step
  int Number = 0;                // bound, offeror, k, radius, usage mode
  int Tolerance = 0;             // radius tolerance
  double Lat = 0;                // search centre
  double Lon = 0;
  bool DateBound = false;        // registration: date (true) or year bound
  TDateTime Date = 0;            // registration: bound date
  QString Value;                 // gear id, axes text
  QStringList Ids;               // list ids
  std::shared_ptr<const TTextCondition> Condition;
  std::shared_ptr<const TTextMatcher> Make;
  std::vector<TModelPattern> Models;       // car form: one per label (other platforms)
  std::vector<TModelPattern> ModelsMain;   // car form: one per label, platform 1
  int MakeSlot = -1;             // prepared lists: index of the make's result per item
};

// Prepare step: depends on the search (and the fixed formats) only.
TPreparedCheck PrepareCheck(const TFilterCheckDesc& ADesc, const TSearchEntry& AEntry,
                            const ISearchesLookup& ALookup, const TFilterFrame& AFrame);

// Context of the test steps of one call.
struct TFilterContext {
  const TFilterFrame& Frame;
  const TSEMarketplaces& Marketplaces;
  // Prepared lists: the result of every distinct make pattern on this item,
  // by TPreparedCheck::MakeSlot (computed before the searches are checked).
  const std::vector<char>* MakeResults = nullptr;
};

// Test step: the prepared check against the item.
bool TestCheck(const TFilterCheckDesc& ADesc, const TPreparedCheck& APrepared, const TItemReader& AItem,
               const TFilterContext& AContext);

// All checks of a table for one search, in order; the first failure rejects.
bool CheckSearch(TFilterTable ATable, const TSearchEntry& AEntry, const TItemReader& AItem,
                 const ISearchesLookup& ALookup, const TFilterContext& AContext);

// ---------------------------------------------------------------------------
// Kind helpers shared by the checks (and by tests)

// Pattern of the one-text model form: a text with "REGEXP" loses its first
// "REGEXP(", every "'" and its last ")"; any other text becomes
// ACarLabel + " " + text + "%", or text + "%" for the make "Alle".
QString SequentialModelPattern(const QString& ACarLabel, const QString& AModel);
// Model pattern of one model value v of the make ACarLabel (car form).
// AMatcher tells which matcher applies.
QString CarModelPattern(const QString& ACarLabel, const QString& AValue, bool APlatformOne,
                        TTextMatcher::TKind& AMatcher);
// Radius tolerance in km: 10 above 100 km, 5 above 20 km, else 0.
int RadiusTolerance(int ARadius);

// Whole kilometres between two positions in degrees (sphere of 6380 km);
// 0 when the second point is 0,0. Callers pass the search's position first.
int32_t CalcDistance(double Lat1, double Lat2, double Lon1, double Lon2);

// ---------------------------------------------------------------------------
// Loop forms

// CheckSearch inside the per-search guard: an error is logged
// ("MultiParserError: " + message) and counts as no match.
bool CheckSearchGuarded(TFilterTable ATable, const TSearchEntry& AEntry, const TItemReader& AItem,
                        const ISearchesLookup& ALookup, const TFilterContext& AContext);

// Runs ACheck inside the per-search guard: an error is logged (at most once
// a minute per error text) and counts as no match.
bool RunGuarded(const std::function<bool()>& ACheck);
// Logs the exception being handled as a search that could not be checked
// (throttled as above); only inside a catch block.
void LogFilterCheckError();
// The same guard without a std::function: the hot loops call their check
// directly, and the guard costs nothing until a check throws.
template <typename TCheck>
inline bool RunGuardedInline(TCheck&& ACheck) {
  try {
    return ACheck();
  } catch (...) {
    LogFilterCheckError();
    return false;
  }
}

// The parallel loop over ACount indices in runs of 10 on the filter pool (the
// calling thread takes runs too); ACheck is called from any worker and must
// not throw. Returns the lowest index for which ACheck held, or -1.
// AMaxHelpers bounds the pool workers called in (-1: the pool's size; 0: the
// calling thread works every run itself, which gives the same winner).
int RunParallelLoop(int ACount, const std::function<bool(int)>& ACheck, int AMaxHelpers = -1);

// Sequential form: every search is checked in list order (each inside the
// guard), the last matching search gives the outputs.
bool ValidWithFilterSequential(TFilterTable ATable, const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                               std::span<const TSearchEntry* const> AEntries, const ISearchesLookup& ALookup,
                               TFilterOutputs& AOutputs);

// Parallel form: the lowest matching list index wins, under any scheduling.
// Each search is checked inside its own guard: an error is logged
// ("MultiParserError: " + message) and counts as no match.
bool ValidWithFilterParallel(TFilterTable ATable, const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                             std::span<const TSearchEntry* const> AEntries, const ISearchesLookup& ALookup,
                             TFilterOutputs& AOutputs);

// The filter's own thread pool: how many helper threads a parallel loop may
// take besides the calling thread (0: the calling thread alone). The program
// starts with VARNOK_FILTER_THREADS when it holds a whole number >= 0, else
// with the machine's thread count.
void SetFilterPoolSize(int AThreads);
int FilterPoolSize();
// The pool size that AText (VARNOK_FILTER_THREADS) asks for; ADefault when
// it is no whole number >= 0.
int FilterPoolSizeFromText(const QString& AText, int ADefault);

// Test seam: called with each index before it is checked (from any worker).
using TFilterIndexHook = void (*)(int AIndex);
void SetFilterIndexHook(TFilterIndexHook AHook);
