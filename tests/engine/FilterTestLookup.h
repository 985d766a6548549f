/*
 * Supplies the filter tests with a label lookup and a way to fill search entries from plain
 * strings. TFilterTestLookup owns a TISearchesHandling and passes its calls on to a lookup built
 * over it, except for one pair of car label and model, which it answers itself with a REGEXP text.
 * SetProperty takes a field name at run time, tries the base fields, then the descriptor table of
 * the entry, and throws when neither knows the name.
 */
#pragma once

// Label lookups of the filter tests: the built-in tables, and the same with
// one model value that does not compile (for the error guard); and the
// setter the per-type filter tests build their searches with.

#include "engine/KTV.Data.Filter.h"
#include "engine/KTV.Data.Searches.h"
#include "core/KTV.Defines.Searches.Base.h"

#include <QString>

#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

class TFilterTestLookup : public ISearchesLookup {
public:
  QString ToID(TSearchConversion AOperation, const QString& ALabel, TSearchEntryType AType) const override {
    return FLookup.ToID(AOperation, ALabel, AType);
  }
  QString ModelToID(const QString& ACarlabel, const QString& ALabel, TSearchEntryType AType) const override {
    // The pattern opens a parenthesis and never closes it, so it cannot compile. Both labels must
    // match exactly, and AType plays no part.
    if (ACarlabel == QLatin1String("BMW") && ALabel == QLatin1String("Kaputt")) return QStringLiteral("REGEXP('BMW (3er')");
    return FLookup.ModelToID(ACarlabel, ALabel, AType);
  }

  const TISearchesHandling& Handling() const { return FHandling; }

private:
  TISearchesHandling FHandling;
  // Built from FHandling, so FHandling has to stay declared above it: members are initialised in
  // the order of their declaration.
  TSearchesLookupOf<TISearchesHandling> FLookup{FHandling};
};

// Sets one property by name: base fields directly, the class's own through
// its descriptor table. Booleans take "1"/"0", enumerations their names.
inline void SetProperty(TSearchEntry& E, const char* AName, const char* AValue) {
  const QString N = QString::fromLatin1(AName);
  const QString V = QString::fromUtf8(AValue);
  // Base and BaseNames run in parallel: index 2 is CostsFrom in both. A new field has to go to the
  // same position in each.
  QString* Base[] = {&E.CarLabel, &E.Model, &E.CostsFrom, &E.CostsTo, &E.ConstructionYearFrom, &E.ConstructionYearTo,
                     &E.KilometerFrom, &E.KilometerTo, &E.PostalRadius, &E.PostalCode, &E.TextSearch};
  const char* BaseNames[] = {"CarLabel", "Model", "CostsFrom", "CostsTo", "ConstructionYearFrom",
                             "ConstructionYearTo", "KilometerFrom", "KilometerTo", "PostalRadius", "PostalCode",
                             "TextSearch"};
  for (size_t I = 0; I < std::size(BaseNames); ++I)
    if (N == QLatin1String(BaseNames[I])) {
      *Base[I] = V;
      return;
    }
  if (N == QLatin1String("Lat")) {
    E.Lat = V.toDouble();
    return;
  }
  if (N == QLatin1String("Lon")) {
    E.Lon = V.toDouble();
    return;
  }
  const TSearchFieldDesc* D = FindSearchField(E, N);
  if (!D) throw std::runtime_error(std::string("no property ") + AName);
  std::visit(
      [&](auto Member) {
        using TMember = decltype(Member);
        if constexpr (std::is_same_v<TMember, QString TSearchEntry::*>) {
          E.*Member = V;
        } else if constexpr (std::is_same_v<TMember, bool TSearchEntry::*>) {
          // Only "1" gives true; "true" or an empty text gives false.
          E.*Member = V == QLatin1String("1");
        } else if constexpr (std::is_same_v<TMember, TOfferors TSearchEntry::*>) {
          // A name that is neither of the two falls back to ofAll.
          E.*Member = V == QLatin1String("ofPrivate") ? ofPrivate : V == QLatin1String("ofDealer") ? ofDealer : ofAll;
        } else {
          E.*Member = V == QLatin1String("ccOnlyShow") ? ccOnlyShow : V == QLatin1String("ccDontShow") ? ccDontShow
                                                                                                          : ccShow;
        }
      },
      D->Member);
}
