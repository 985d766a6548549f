#pragma once

// The semi-trailer's search mask (TTrailerSearchEntry, seTrailer): the
// trailer's without the axle count, the lift gate and the crane.

#include "core/KTV.Defines.Searches.Trailer.h"
#include "masks/KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TTrailerSearchEntry>();
