#pragma once

// The car's search mask (TKFZSearchEntry, sePKW) as a descriptor.

#include "core/KTV.Defines.Searches.KFZ.h"
#include "masks/KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TKFZSearchEntry>();
