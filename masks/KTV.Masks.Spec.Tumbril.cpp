/*
 * Supplies the criteria and range checks that each TTumbrilMaskSpecOf copies, and the trailer's
 * own descriptor.
 */
#include "masks/KTV.Masks.Spec.Tumbril.h"

#include "masks/KTV.App.Messages.h"

std::vector<TMaskBroadCriterion> TumbrilMaskBroad() {
  const QString Any = QStringLiteral("beliebig");
  return {
      {mfMake, btTextEquals, QStringLiteral("Alle")},
      {mfYearFrom, btMonthUnchecked, {}},
      {mfYearTo, btMonthUnchecked, {}},
      {mfCategory, btEntry0Checked, {}},
      {mfCostsFrom, btTextEquals, Any},
      {mfCostsTo, btTextEquals, Any},
      {mfOfferor, btPosition0, {}},
      {mfCrashCars, btPosition0, {}},
      {mfTextSearch, btTextEmpty, {}},
      {mfRadius, btTextEquals, Any},
  };
}

// The semi-tractor adds entries before and after these two, so their order shows in its list as
// well.
std::vector<TMaskRange> TumbrilMaskRanges() {
  return {
      {mfCostsFrom, mfCostsTo, KTVMsg::MaskRangePrice},
      {mfYearFrom, mfYearTo, KTVMsg::MaskRangeFirstRegistration, true},
  };
}

template <>
const TMaskSpec* DescribedMaskSpec<TTumbrilSearchEntry>() {
  // The empty list keeps every row, so the search class must have the axle, lift gate and crane
  // members.
  static const TTumbrilMaskSpecOf<TTumbrilSearchEntry> Spec(QSize(784, 392), {});
  return &Spec;
}
