#pragma once

// TVehicleSearchEntryOf: what the search classes of the eight vehicle types
// share. A search class derives from TVehicleSearchEntryOf<itself, its type>
// and brings its criteria, its descriptor table (FieldDescs) and its
// ClassName; Assign and the vehicle type come from here.
//
// ACopyMileage false: the type has no mileage bounds, and Assign leaves the
// target's KilometerFrom/KilometerTo as they are. TBase: the class the
// criteria come from when two types share them (TSearchEntry otherwise).

#include "core/KTV.Defines.Searches.Base.h"

template <typename TDerived, TSearchEntryType AType, bool ACopyMileage = true, typename TBase = TSearchEntry>
class TVehicleSearchEntryOf : public TBase {
  static_assert(std::is_base_of_v<TSearchEntry, TBase>);

public:
  // Same class: every field (the name through its reading rule).
  // Anything else throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override { this->template AssignAs<TDerived>(Source, ACopyMileage); }
  TSearchEntryType SearchEntryType() const override { return AType; }
};
