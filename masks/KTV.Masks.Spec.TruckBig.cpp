#include "masks/KTV.Masks.Spec.TruckBig.h"

#include "masks/KTV.Masks.Spec.TruckSmall.h"

template <>
const TMaskSpec* DescribedMaskSpec<TTruckBigSearchEntry>() {
  // Lower-case "bearbeiten", as every Edit title but the van's.
  static const auto Spec = TruckMaskSpec<TTruckBigSearchEntry>(QStringLiteral("KTV - Neue Suchmaske (LKW)"),
                                                               QStringLiteral("KTV - Suchmaske bearbeiten (LKW)"));
  return &Spec;
}
