#pragma once

// The motorcycle's search mask (TBikeSearchEntry, seBike) as a descriptor:
// the caravan's rows in the motorcycle's order, plus the cubic-capacity
// bounds and the gearbox, and switches of its own.

#include "core/KTV.Defines.Searches.Bike.h"
#include "masks/KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TBikeSearchEntry>();
