/*
 * Binds the shared trailer template to another search class, leaving out three rows.
 */
#include "masks/KTV.Masks.Spec.Trailer.h"

#include "masks/KTV.Masks.Spec.Tumbril.h"

template <>
const TMaskSpec* DescribedMaskSpec<TTrailerSearchEntry>() {
  static const TTumbrilMaskSpecOf<TTrailerSearchEntry> Spec(QSize(784, 392), {mfAxes, mfLiftgate, mfCrane});
  return &Spec;
}
