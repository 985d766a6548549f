/*
 * Derives the semi-tractor's mask from the trailer's by editing the finished lists. The base
 * constructor runs first and fills the rows, criteria and ranges; the derived one then places
 * extra rows next to existing ones through Insert. Each anchor row must therefore survive the
 * base's omission list.
 */
#include "masks/KTV.Masks.Spec.Tractor.h"

#include "masks/KTV.App.Messages.h"
#include "masks/KTV.Masks.Spec.Tumbril.h"

namespace {

using E = TTractorSearchEntry;

// Inserts ARows before (or after) the row AAt of AFields.
void Insert(std::vector<TMaskField>& AFields, TMaskFieldId AAt, bool AAfter, std::vector<TMaskField> ARows) {
  auto It = std::find_if(AFields.begin(), AFields.end(), [AAt](const TMaskField& F) { return F.Id == AAt; });
  // Stops a missing anchor from putting rows at the end, or from stepping past it when AAfter is
  // set.
  if (It == AFields.end()) throw std::logic_error("semi-tractor mask: no row to insert at");
  AFields.insert(AAfter ? It + 1 : It, ARows.begin(), ARows.end());
}

class TTractorMaskSpec : public TTumbrilMaskSpecOf<E> {
public:
  // The axle row stays, unlike in the semi-trailer's mask, because the gearbox and emission rows
  // are anchored to it.
  TTractorMaskSpec() : TTumbrilMaskSpecOf<E>(QSize(784, 522), {mfLiftgate, mfCrane}) {
    const auto G = mgGeneral;
    Insert(Fields, mfAxes, true,
           {{mfGear, fkSingle, QStringLiteral("Getriebe"), G, mvGears, Bind(&E::Gear)},
            {mfEmissionClass, fkSingle, QStringLiteral("Schadstoffklasse"), G, mvEmissionClass,
             Bind(&E::EmissionClass)}});
    // The four rows keep their listed order and end up between the crash-car boxes' neighbour mfVB
    // and mfYearFrom.
    Insert(Fields, mfYearFrom, false,
           {{mfKilometerFrom, fkRange, QStringLiteral("Kilometer von"), G, mvKilometerFrom, Bind(&E::KilometerFrom)},
            {mfKilometerTo, fkRange, QStringLiteral("Kilometer bis"), G, mvKilometerTo, Bind(&E::KilometerTo)},
            {mfPowerFrom, fkPower, QStringLiteral("Leistung von"), G, mvPowerFrom, Bind(&E::PowerFrom)},
            {mfPowerTo, fkPower, QStringLiteral("Leistung bis"), G, mvPowerTo, Bind(&E::PowerTo)}});
    // "Besonderheiten" in the order compressor, all-wheel drive, ABS,
    // hydraulics, air conditioning.
    const auto P = mgSpecial;
    Insert(Fields, mfABS, false,
           {{mfCompressor, fkFlag, QStringLiteral("Kompressor"), P, mvNone, Bind(&E::HasCompressor)},
            {mfAllWheel, fkFlag, QStringLiteral("Allrad"), P, mvNone, Bind(&E::HasAllWheel)}});
    Insert(Fields, mfABS, true,
           {{mfHydraulic, fkFlag, QStringLiteral("Hydraulik"), P, mvNone, Bind(&E::HasHydraulic)},
            {mfAirCondition, fkFlag, QStringLiteral("Klima"), P, mvNone, Bind(&E::HasAirCondition)}});

    // Gear, kilometre and power bounds narrow a search; emission class and
    // the switches do not.
    const QString Any = QStringLiteral("beliebig");
    Broad.insert(Broad.end(), {{mfKilometerFrom, btTextEquals, Any},
                               {mfKilometerTo, btTextEquals, Any},
                               {mfPowerFrom, btTextEquals, Any},
                               {mfPowerTo, btTextEquals, Any},
                               {mfGear, btTextEquals, Any}});
    // The base holds price, then first registration; adding kilometres in front and power behind
    // gives the same order as CaravanMask::Ranges.
    Ranges.insert(Ranges.begin(), {mfKilometerFrom, mfKilometerTo, KTVMsg::MaskRangeKilometer});
    Ranges.push_back({mfPowerFrom, mfPowerTo, KTVMsg::MaskRangePower});
  }
};

}  // namespace

template <>
const TMaskSpec* DescribedMaskSpec<TTractorSearchEntry>() {
  // If the constructor throws, the static stays uninitialised and the next call tries again.
  static const TTractorMaskSpec Spec;
  return &Spec;
}
