#pragma once

// The semi-tractor's search mask (TTractorSearchEntry, seTractor): the
// trailer's without the lift gate and the crane, with the kilometre and power
// ranges, the gear, the emission class and five equipment switches of its
// own. It offers no fuel choice: a search keeps the Fuel a new one has.

#include "core/KTV.Defines.Searches.Tractor.h"
#include "masks/KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TTractorSearchEntry>();
