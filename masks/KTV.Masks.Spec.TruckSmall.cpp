#include "masks/KTV.Masks.Spec.TruckSmall.h"

#include "core/KTV.Defines.Searches.TruckBig.h"
#include "masks/KTV.Masks.Spec.Camper.h"

template <class E>
  requires std::is_base_of_v<TTruckSearchCriteria, E>
TMaskSpecT<E> TruckMaskSpec(const QString& ANewTitle, const QString& AEditTitle) {
  using S = TMaskSpecT<E>;
  const QString Any = QStringLiteral("beliebig");
  TMaskSpecT<E> Spec;
  Spec.Type = E().SearchEntryType();
  Spec.NewTitle = ANewTitle;
  Spec.EditTitle = AEditTitle;
  Spec.DesignSize = QSize(784, 522);

  const auto G = mgGeneral;
  Spec.Fields = {
      {mfName, fkText, QStringLiteral("Interner Name"), G, mvNone, {}},
      {mfMake, fkMake, QStringLiteral("Marke*"), G, mvCarlabels, S::Bind(&E::CarLabel)},
      // Free text: choosing a make leaves it as typed.
      {mfModel, fkText, QStringLiteral("Model*"), G, mvNone, S::Bind(&E::Model)},
      {mfCategory, fkMulti, QStringLiteral("Kategorie"), G, mvCategories, S::Bind(&E::Category)},
      {mfYearFrom, fkMonth, QStringLiteral("EZ von"), G, mvNone, S::Bind(&E::ConstructionYearFrom)},
      {mfYearTo, fkMonth, QStringLiteral("EZ bis"), G, mvNone, S::Bind(&E::ConstructionYearTo)},
      {mfKilometerFrom, fkRange, QStringLiteral("Kilometer von"), G, mvKilometerFrom, S::Bind(&E::KilometerFrom)},
      {mfKilometerTo, fkRange, QStringLiteral("Kilometer bis"), G, mvKilometerTo, S::Bind(&E::KilometerTo)},
      {mfTWFrom, fkSingle, QStringLiteral("zGG von"), G, mvTWFrom, S::Bind(&E::TotalWeightFrom)},
      {mfTWTo, fkSingle, QStringLiteral("zGG bis"), G, mvTWTo, S::Bind(&E::TotalWeightTo)},
      {mfFuel, fkMulti, QStringLiteral("Kraftstoff"), G, mvFuel, S::Bind(&E::Fuel)},
      {mfAxes, fkSingle, QStringLiteral("Achsen"), G, mvAxes, S::Bind(&E::Axes)},
      {mfPowerFrom, fkPower, QStringLiteral("Leistung von"), G, mvPowerFrom, S::Bind(&E::PowerFrom)},
      {mfPowerTo, fkPower, QStringLiteral("Leistung bis"), G, mvPowerTo, S::Bind(&E::PowerTo)},
      {mfEmissionClass, fkSingle, QStringLiteral("Schadstoffklasse"), G, mvEmissionClass, S::Bind(&E::EmissionClass)},
      {mfGear, fkSingle, QStringLiteral("Getriebe"), G, mvGears, S::Bind(&E::Gear)},
      {mfCostsFrom, fkRange, QStringLiteral("Preis von"), G, mvCostsFrom, S::Bind(&E::CostsFrom)},
      {mfCostsTo, fkRange, QStringLiteral("Preis bis"), G, mvCostsTo, S::Bind(&E::CostsTo)},
      {mfMwSt, fkFlag, QStringLiteral("MwSt. ausweisbar"), G, mvNone, S::Bind(&E::IsMwSt)},
      {mfVB, fkFlag, QStringLiteral("Verhandlungsbasis"), G, mvNone, S::Bind(&E::IsVB)},
      {mfOfferor, fkOfferor, QStringLiteral("Anbieter"), G, mvOfferor, S::Bind(&E::Offeror)},
      {mfCrashCars, fkCrashCars, QStringLiteral("Unfallfahrzeug"), G, mvCrashCars, S::Bind(&E::CrashCars)},
  };
  // The switches in three rows of two, then the rows of "Sonstiges" as every
  // mask of a motor vehicle but the car's has them.
  CaravanMask::AppendSwitchesAndMisc<E>(Spec.Fields, {
                                                         {mfABS, u"ABS", &E::HasABS},
                                                         {mfAirCondition, u"Klima", &E::HasAirCondition},
                                                         {mfCrane, u"Kran", &E::HasCrane},
                                                         {mfLiftgate, u"Ladebordwand", &E::HasLiftgate},
                                                         {mfHitch, u"AHK", &E::HasHitch},
                                                         {mfAllWheel, u"Allrad", &E::HasAllWheel},
                                                     });

  // The caravan's "too broad" criteria with the gearbox where the caravan
  // has its colours: model, gross weight, axles, emission class, countries,
  // the VAT and negotiation boxes, the switches, the notification boxes and
  // the postal code do not narrow a search enough.
  Spec.Broad = CaravanMask::Broad();
  for (TMaskBroadCriterion& C : Spec.Broad)
    if (C.Field == mfColor) C = {mfGear, btTextEquals, Any};
  // Kilometres, price, first registration, power.
  Spec.Ranges = CaravanMask::Ranges();
  return Spec;
}

template TMaskSpecT<TTruckSmallSearchEntry> TruckMaskSpec<TTruckSmallSearchEntry>(const QString&, const QString&);
template TMaskSpecT<TTruckBigSearchEntry> TruckMaskSpec<TTruckBigSearchEntry>(const QString&, const QString&);

template <>
const TMaskSpec* DescribedMaskSpec<TTruckSmallSearchEntry>() {
  // Capital "B" in the van's Edit title.
  static const auto Spec = TruckMaskSpec<TTruckSmallSearchEntry>(
      QStringLiteral("KTV - Neue Suchmaske (Transporter)"), QStringLiteral("KTV - Suchmaske Bearbeiten (Transporter)"));
  return &Spec;
}
