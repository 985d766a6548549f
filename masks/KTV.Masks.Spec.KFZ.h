#pragma once

// The car's search mask (TKFZSearchEntry, sePKW) as a descriptor.

#include "KTV.Defines.Searches.KFZ.h"
#include "KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TKFZSearchEntry>();
