#pragma once

// The truck's search mask (TTruckBigSearchEntry, seTruckBig) as a
// descriptor: the van's mask (KTV.Masks.Spec.TruckSmall) for the truck.

#include "KTV.Defines.Searches.TruckBig.h"
#include "KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TTruckBigSearchEntry>();
