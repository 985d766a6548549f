#pragma once

// Saved searches: the criteria an incoming ad must meet. TSearchEntry holds
// what all vehicle types share; one subclass per searchable vehicle type adds
// the criteria of that type (KTV.Defines.Searches.KFZ … .Bike).
//
// Range bounds are texts exactly as the masks wrote them; "beliebig" means
// "no bound".
//
// Each subclass lists its added fields once in a descriptor table
// (TSearchFieldDesc). Assign, comparisons and the database layer walk these
// tables; nobody copies the fields by hand.

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"

#include <QString>

#include <span>
#include <variant>

class TSearchEntry;

// A pointer to one added field of a search subclass. The pointers are taken
// to the subclass member and converted to TSearchEntry members, so one table
// type serves every subclass; a table is only ever applied to objects of its
// own class.
using TSearchFieldMember = std::variant<QString TSearchEntry::*, bool TSearchEntry::*, TOfferors TSearchEntry::*,
                                        TCrashCars TSearchEntry::*>;

struct TSearchFieldDesc {
  const char* Name;           // property name, "PowerFrom"
  TSearchFieldMember Member;  // the field
  const char* Column;         // database column; nullptr until the storage layer names it
};

// Row helper for the descriptor tables: SearchField("HasABS", &TKFZSearchEntry::HasABS).
template <typename TClass, typename TValue>
TSearchFieldDesc SearchField(const char* AName, TValue TClass::*AMember, const char* AColumn = nullptr) {
  static_assert(std::is_base_of_v<TSearchEntry, TClass>);
  return TSearchFieldDesc{AName, static_cast<TValue TSearchEntry::*>(AMember), AColumn};
}

class TSearchEntry : public TPersistent {
public:
  TSearchEntry() = default;

  int32_t ID = 0;  // row id in the search table of its type; 0 until stored

  // Display name: the stored name, or a description built from the criteria
  // when none is stored (nothing is stored by reading).
  QString Name() const;
  void SetName(const QString& AValue) { FName = AValue; }
  // The stored name as it is, without the description rule.
  const QString& StoredName() const { return FName; }

  QString CarLabel;
  QString Model;
  QString CostsFrom;
  QString CostsTo;
  QString ConstructionYearFrom;
  QString ConstructionYearTo;
  QString KilometerFrom;
  QString KilometerTo;
  QString PostalRadius;
  QString PostalCode;
  double Lat = 0;
  double Lon = 0;
  bool IsActive = false;
  QString TextSearch;
  bool HighlightVehicles = false;
  quint32 HighlightColor = 0;  // ARGB
  bool DoEmailNotify = false;
  bool DoAppNotify = false;
  bool DoDirectCall = false;

  // German one-line description of the JSON text-search rules; empty for a
  // plain search text. Throws EJSONError when TextSearch holds "{" but is no
  // JSON object, nests deeper than KTVMaxJsonDepth, or holds a "count",
  // "type" or "field" that is no number in the range of int.
  QString GetTextSearchDesc() const;

  // The fields this class adds to the base, in declaration order; empty for
  // the base class.
  virtual std::span<const TSearchFieldDesc> FieldDescs() const { return {}; }
  // Vehicle type of the class; the bare base, which has none, answers seFlinkmarkt.
  virtual TSearchEntryType SearchEntryType() const { return seFlinkmarkt; }

  // True when every base field and every field of the descriptor table equal
  // AOther's (same class required; stored names compared as stored).
  bool FieldsEqual(const TSearchEntry& AOther) const;

  QString ClassName() const override { return QStringLiteral("TSearchEntry"); }

protected:
  // Copies the base fields from ASource; the name through its reading rule.
  // Without ACopyMileage the target keeps KilometerFrom/KilometerTo.
  void AssignBase(const TSearchEntry& ASource, bool ACopyMileage);
  // Copies every field of this class's descriptor table from ASource, which
  // must be of the same class.
  void AssignFields(const TSearchEntry& ASource);

  // Shared Assign of the subclasses: same class → base fields and table;
  // anything else → TPersistent::Assign (which throws before anything changes).
  template <typename TClass>
  void AssignAs(TPersistent* Source, bool ACopyMileage) {
    auto* S = dynamic_cast<TClass*>(Source);
    if (S == nullptr) {
      TPersistent::Assign(Source);
      return;
    }
    AssignBase(*S, ACopyMileage);
    AssignFields(*S);
  }

  QString FName;
};

// Finds a descriptor row by property name (case-insensitive); null when none.
const TSearchFieldDesc* FindSearchField(const TSearchEntry& AEntry, const QString& AName);
