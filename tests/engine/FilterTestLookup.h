#pragma once

// Label lookups of the filter tests: the built-in tables, and the same with
// one model value that does not compile (for the error guard).

#include "KTV.Data.Filter.h"
#include "KTV.Data.Searches.h"

class TFilterTestLookup : public ISearchesLookup {
public:
  QString ToID(TSearchConversion AOperation, const QString& ALabel, TSearchEntryType AType) const override {
    return FLookup.ToID(AOperation, ALabel, AType);
  }
  QString ModelToID(const QString& ACarlabel, const QString& ALabel, TSearchEntryType AType) const override {
    if (ACarlabel == QLatin1String("BMW") && ALabel == QLatin1String("Kaputt")) return QStringLiteral("REGEXP('BMW (3er')");
    return FLookup.ModelToID(ACarlabel, ALabel, AType);
  }

  const TISearchesHandling& Handling() const { return FHandling; }

private:
  TISearchesHandling FHandling;
  TSearchesLookupOf<TISearchesHandling> FLookup{FHandling};
};
