#pragma once

// The van's search mask (TTruckSmallSearchEntry, seTruckSmall) as a
// descriptor, and the one function both commercial masks are built by: the
// truck's mask (KTV.Masks.Spec.TruckBig) is the van's mask with another
// search class (and with it another type, makes, categories and table) and
// other titles.

#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "masks/KTV.Masks.Spec.h"

#include <type_traits>

// The van-and-truck mask of search class E (a class with the shared criteria
// of both). Its type, and so its make and category lists, is E's; every
// other list is shared by the two.
template <class E>
  requires std::is_base_of_v<TTruckSearchCriteria, E>
TMaskSpecT<E> TruckMaskSpec(const QString& ANewTitle, const QString& AEditTitle);

template <>
const TMaskSpec* DescribedMaskSpec<TTruckSmallSearchEntry>();
