#pragma once

// The truck's search mask (TTruckBigSearchEntry, seTruckBig) as a
// descriptor: the van's mask (KTV.Masks.Spec.TruckSmall) for the truck.

#include "core/KTV.Defines.Searches.TruckBig.h"
#include "masks/KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TTruckBigSearchEntry>();
