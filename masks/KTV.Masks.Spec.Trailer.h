#pragma once

// The semi-trailer's search mask (TTrailerSearchEntry, seTrailer): the
// trailer's without the axle count, the lift gate and the crane.

#include "KTV.Defines.Searches.Trailer.h"
#include "KTV.Masks.Spec.h"

template <>
const TMaskSpec* DescribedMaskSpec<TTrailerSearchEntry>();
