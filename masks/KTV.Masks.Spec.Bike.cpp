/*
 * Describes the motorcycle search mask as data, taking most of its rows, criteria and range checks
 * from CaravanMask and adding capacity, gear and the bike's own switches. The constructor does the
 * whole set-up, and DescribedMaskSpec hands out one shared constant instance.
 */
#include "masks/KTV.Masks.Spec.Bike.h"

#include "masks/KTV.Masks.Spec.Camper.h"

namespace {

using E = TBikeSearchEntry;

class TBikeMaskSpec : public TMaskSpecT<E> {
public:
  TBikeMaskSpec() {
    CaravanMask::Describe(*this, seBike, QStringLiteral("Motorrad"), QSize(784, 512));

    const std::vector<TMaskField> Caravan = CaravanMask::GeneralRows<E>();
    // Picks a shared row by its field id, so the order of the bike mask is set by the list below
    // and not by the caravan rows.
    auto Row = [&Caravan](TMaskFieldId AId) { return CaravanMask::Row(Caravan, AId); };
    const auto G = mgGeneral;
    // Both capacity bounds are plain drop-downs of the one capacity list: no
    // typing, and no range check.
    Fields = {
        Row(mfName), Row(mfMake), Row(mfModel), Row(mfYearFrom), Row(mfYearTo), Row(mfKilometerFrom),
        Row(mfKilometerTo), Row(mfCategory), Row(mfColor), Row(mfMetallic),
        {mfCapacityFrom, fkSingle, QStringLiteral("Hubraum von"), G, mvCAFrom, Bind(&E::CapacityFrom)},
        {mfCapacityTo, fkSingle, QStringLiteral("Hubraum bis"), G, mvCAFrom, Bind(&E::CapacityTo)},
        Row(mfPowerFrom), Row(mfPowerTo), Row(mfFuel),
        {mfGear, fkSingle, QStringLiteral("Getriebe"), G, mvGears, Bind(&E::Gear)},
        Row(mfCostsFrom), Row(mfCostsTo), Row(mfMwSt), Row(mfVB), Row(mfOfferor), Row(mfCrashCars),
    };
    // Appends to Fields, so it has to follow the assignment above, which would discard these rows.
    CaravanMask::AppendSwitchesAndMisc<E>(Fields, {
                                                      {mfABS, u"ABS", &E::HasABS},
                                                      {mfKickStarter, u"Kickstarter", &E::HasKickStarter},
                                                      {mfCatalyser, u"Katalysator", &E::HasCatalyser},
                                                      {mfElectroStarter, u"Elektrostarter", &E::HasElectroStarter},
                                                  });

    Broad = CaravanMask::Broad();
    // The gear row is defined here, so its open value joins the shared criteria here as well.
    Broad.push_back({mfGear, btTextEquals, QStringLiteral("beliebig")});
    Ranges = CaravanMask::Ranges();
  }
};

}  // namespace

template <>
const TMaskSpec* DescribedMaskSpec<TBikeSearchEntry>() {
  // Built on the first call and kept until the program ends. TMaskEngine holds its spec by
  // reference, so the object has to outlive the engines using it.
  static const TBikeMaskSpec Spec;
  return &Spec;
}
