/*
 * Builds the caravan's search mask as one descriptor and supplies parts that other masks take
 * over. The constructor sets type, titles and size, then the rows, then the broadness criteria and
 * range checks, using the helpers in CaravanMask. The truck masks call the same Broad and Ranges,
 * so a change to either reaches them too.
 */
#include "masks/KTV.Masks.Spec.Camper.h"

#include "masks/KTV.App.Messages.h"

namespace CaravanMask {

// The truck masks take this list and overwrite its mfColor entry with a gearbox criterion;
// dropping that entry here would leave them without one and raise no error.
std::vector<TMaskBroadCriterion> Broad() {
  const QString Any = QStringLiteral("beliebig");
  return {
      {mfMake, btTextEquals, QStringLiteral("Alle")},
      {mfYearFrom, btMonthUnchecked, {}},
      {mfYearTo, btMonthUnchecked, {}},
      {mfKilometerFrom, btTextEquals, Any},
      {mfKilometerTo, btTextEquals, Any},
      {mfCategory, btEntry0Checked, {}},
      {mfColor, btEntry0Checked, {}},
      {mfPowerFrom, btTextEquals, Any},
      {mfPowerTo, btTextEquals, Any},
      {mfFuel, btTextEquals, QStringLiteral("[beliebig]")},
      {mfCostsFrom, btTextEquals, Any},
      {mfCostsTo, btTextEquals, Any},
      {mfOfferor, btPosition0, {}},
      {mfCrashCars, btPosition0, {}},
      {mfTextSearch, btTextEmpty, {}},
      {mfRadius, btTextEquals, Any},
  };
}

void Describe(TMaskSpec& ASpec, TSearchEntryType AType, const QString& ATypeName, QSize ASize) {
  ASpec.Type = AType;
  ASpec.NewTitle = QStringLiteral("KTV - Neue Suchmaske (") + ATypeName + u')';
  ASpec.EditTitle = QStringLiteral("KTV - Suchmaske bearbeiten (") + ATypeName + u')';
  ASpec.DesignSize = ASize;
}

// Only the month pair sets the trailing flag; the other pairs keep its default.
std::vector<TMaskRange> Ranges() {
  return {
      {mfKilometerFrom, mfKilometerTo, KTVMsg::MaskRangeKilometer},
      {mfCostsFrom, mfCostsTo, KTVMsg::MaskRangePrice},
      {mfYearFrom, mfYearTo, KTVMsg::MaskRangeFirstRegistration, true},
      {mfPowerFrom, mfPowerTo, KTVMsg::MaskRangePower},
  };
}

}  // namespace CaravanMask

namespace {

using E = TCamperSearchEntry;

class TCamperMaskSpec : public TMaskSpecT<E> {
public:
  TCamperMaskSpec() {
    CaravanMask::Describe(*this, seCamper, QStringLiteral("Wohnwagen"), QSize(784, 479));
    // Must come before the append below: assigning Fields later would throw the appended rows
    // away.
    Fields = CaravanMask::GeneralRows<E>();
    CaravanMask::AppendSwitchesAndMisc<E>(Fields, {
                                                      {mfABS, u"ABS", &E::HasABS},
                                                      {mfSpeedControl, u"Tempomat", &E::HasSpeedControl},
                                                      {mfHitch, u"AHK", &E::HasHitch},
                                                      {mfSeatHeating, u"Sitzheizung", &E::HasSeatHeating},
                                                  });
    Broad = CaravanMask::Broad();
    Ranges = CaravanMask::Ranges();
  }
};

}  // namespace

template <>
const TMaskSpec* DescribedMaskSpec<TCamperSearchEntry>() {
  // Built on the first call; later calls return the same object.
  static const TCamperMaskSpec Spec;
  return &Spec;
}
